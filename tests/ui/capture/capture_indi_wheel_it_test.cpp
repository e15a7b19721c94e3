// The capture window with a filter wheel on an INDI server (Debian's filter
// wheel simulator): it lists the wheel's own names, turns the wheel when a
// filter is chosen, and names the run's files after the filter, as with any
// wheel.

#include <string>
#include <vector>

#include <wx/choice.h>

#include "cameras/makers/filterwheel/indi_filterwheel.h"
#include "indi/indi_fw.h"
#include "indi/indi_test_clients.h"
#include "ui/capture/capture_fixture.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;
using W = UI__Capture_Dialog;

TEST_F(Capture_Window_Test, AnIndiWheelServesTheWindowAsAnyWheel) {
    Indi_Test_Server server({"indi_simulator_wheel"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Following<Korvinex_INDI::indi_fw> client(server, "Filter Simulator");
    ASSERT_TRUE(client.ready);
    // The slots and their names are two properties, and the names may come
    // a moment after the slots.
    ASSERT_TRUE(Wait_Until_Works([&] {
        client.client->Get_Slot_Count();
        std::vector<std::string> names;
        client.client->Get_Filter_Details(names);
    }));
    Korvinex::indi_FilterWheel wheel(client.client.get());
    wheel.Discover_Wheels();
    wheel.Connect(0);

    Open(12, false, &wheel);
    auto* filters = Control<wxChoice>(W::Id_Filter);
    ASSERT_NE(filters, nullptr);
    EXPECT_TRUE(filters->IsShownOnScreen());
    ASSERT_EQ(filters->GetCount(), 8u);
    EXPECT_EQ(filters->GetString(3), "H_Alpha");
    EXPECT_EQ(filters->GetSelection(), 0) << "the wheel stands at its first slot";

    Choose(W::Id_Filter, 3);
    EXPECT_EQ(client.client->Get_Current_Slot(), 3) << "the choice waited for the wheel";
    EXPECT_EQ(wheel.Get_Position(), 4);
    EXPECT_EQ(dialogs_.Message_Boxes(), 0);
    EXPECT_TRUE(Control(W::Id_Capture)->IsEnabled());

    settings_.run_duration_opt = 3;
    Click(W::Id_Capture);
    EXPECT_EQ(settings_.prefix, "Moon_H_Alpha");
    Post(1000009, 2);
    Pump_For(50ms);
    EXPECT_EQ(settings_.prefix, "Moon");
}

}  // namespace
}  // namespace kvx_test
