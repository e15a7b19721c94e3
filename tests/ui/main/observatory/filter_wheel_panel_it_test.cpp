// The filter wheel panel against indiserver with Debian's wheel simulator:
// the names listed, a filter chosen and the wheel turned, the current filter
// renamed by Enter, and the naming dialog when the server goes while it is
// open.
#include <gtest/gtest.h>

#include "core/dialog_test_support.h"
#include "ui/main/observatory/observatory_test_support.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;

const char* const Slot = "Filter Simulator.FILTER_SLOT.FILTER_SLOT_VALUE";

class Filter_Wheel_Panel_Test : public Observatory_Test {
protected:
    ::testing::AssertionResult Connect_Wheel(Observatory_Window* w, const Indi_Test_Server& server) {
        auto connected = Connect_Device(w, 2, server, "Filter Simulator");
        if (!connected) return connected;
        if (!Pump_Until([&] { return w->Filter_Combo->GetCount() == 8; }, 10s))
            return ::testing::AssertionFailure() << "the names did not come";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(Filter_Wheel_Panel_Test, ListsTurnsAndRenamesTheCurrentFilter) {
    Indi_Test_Server server({"indi_simulator_wheel"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Observatory_Window* w = Open_Observatory();
    ASSERT_TRUE(Connect_Wheel(w, server));
    EXPECT_EQ(w->Filter_Combo->GetString(0), "Red");
    EXPECT_EQ(w->Filter_Combo->GetString(7), "Luminance");
    EXPECT_EQ(w->Filter_Combo->GetSelection(), 0);
    EXPECT_EQ(w->Filter_Slot, 0);
    EXPECT_TRUE(Logged(w, "Added filters to list, current filter is: Red"));
    EXPECT_TRUE(w->Filter_Rename_Button->IsEnabled());

    // The third item is FILTER_SLOT 3.
    w->Filter_Combo->SetSelection(2);
    Use(w->Filter_Combo, wxEVT_COMBOBOX);
    EXPECT_TRUE(Logged(w, "Attempting to change filter to: Blue"));
    ASSERT_TRUE(Device_Reaches(server, Slot, "3"));
    ASSERT_TRUE(Pump_Until([&] { return Logged(w, "Filter changed to: Blue"); }, 10s));
    EXPECT_EQ(w->Filter_Combo->GetSelection(), 2);
    EXPECT_EQ(w->Filter_Slot, 2);

    // Enter without a change sends nothing.
    Enter(w->Filter_Combo);
    EXPECT_FALSE(Logged(w, "Attempting to rename filter"));

    // A new name over the current filter renames that slot only.
    w->Filter_Combo->SetValue("Deep Blue");
    Enter(w->Filter_Combo);
    EXPECT_EQ(Count_Logged(w, "Attempting to rename filter"), 1);
    ASSERT_TRUE(Device_Reaches(server, "Filter Simulator.FILTER_NAME.FILTER_SLOT_NAME_3", "Deep Blue"));
    ASSERT_TRUE(Pump_Until([&] { return Logged(w, "Filter successfully Renamed"); }, 10s));
    EXPECT_EQ(w->Filter_Combo->GetString(2), "Deep Blue");
    EXPECT_EQ(w->Filter_Combo->GetSelection(), 2);
    EXPECT_EQ(Device_Value(server, "Filter Simulator.FILTER_NAME.FILTER_SLOT_NAME_2"), "Green");

    // Disconnected: the list and its button are off.
    Click(w->Filter_Wheel_Panel.device_button);
    ASSERT_TRUE(Pump_Until([&] { return w->Filter_Wheel_Panel.device_button->GetLabel() == "Connect"; }, 10s));
    EXPECT_FALSE(w->Filter_Combo->IsEnabled());
    EXPECT_FALSE(w->Filter_Rename_Button->IsEnabled());
}

TEST_F(Filter_Wheel_Panel_Test, TheNamingDialogEndsWhenTheServerGoes) {
    Indi_Test_Server server({"indi_simulator_wheel"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Observatory_Window* w = Open_Observatory();
    ASSERT_TRUE(Connect_Wheel(w, server));

    // The dialog really opens; the server dies while it is shown.
    recorder_ = std::make_unique<Message_Box_Recorder>(std::deque<int>{}, true);
    bool stopped = false;
    dialog_test::Modal_Answerer answer(std::vector<dialog_test::Modal_Answerer::Step>{[&](wxDialog*) {
        server.Stop();
        stopped = true;
    }});
    Click(w->Filter_Rename_Button);
    EXPECT_TRUE(stopped) << "the dialog was not shown";
    EXPECT_EQ(w->Filter_Naming_Dialog, nullptr);
    EXPECT_EQ(w->INDI_Filter_Wheel, nullptr);
    EXPECT_TRUE(Shown_Text("The INDI server unexpectedly terminated for device type: Filter Wheel"));
    Pump_For(200ms);
    for (wxWindow* top : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(top);
        EXPECT_FALSE(dialog != nullptr && dialog->IsShown() && !dialog->IsBeingDeleted())
            << "still open: " << dialog->GetTitle();
    }
}

}  // namespace
}  // namespace kvx_test
