// The filter wheel client against Debian's filter wheel simulator: slots and
// names as the wheel holds them, moves, renaming (all at once or one slot)
// with its range checks, and the events the wheel's answers come back as.
#include "indi/indi_fw.h"

#include <gtest/gtest.h>

#include <thread>

#include "indi/indi_test_clients.h"

namespace {

using Korvinex_INDI::indi_fw;
using kvx_test::Failure_Of;
using kvx_test::Following;
using kvx_test::Indi_Test_Server;
using kvx_test::Wait_Until;
using namespace std::chrono_literals;

// Names stand in slot order, so an index here is the zero-based slot number the client uses.
// "Luminance" at index 7 is the last of the eight.
const std::vector<std::string> Simulator_Names = {"Red", "Green", "Blue", "H_Alpha", "SII", "OIII", "LPR", "Luminance"};
const std::string Range_Text = "Slot count out of range";

// Each test runs on a new fixture, so SetUp starts its own server and client, and what one test
// leaves in the recorder or the names does not reach the next through these objects.
class Wheel_Simulator : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<Indi_Test_Server>(std::vector<std::string>{"indi_simulator_wheel"});
        ASSERT_TRUE(server->Started()) << server->Error();
        wheel = std::make_unique<Following<indi_fw>>(*server, "Filter Simulator");
        ASSERT_TRUE(wheel->ready);
        // Flag tells a definition from a change: it is false when the names are first announced
        // and true once the wheel reports new ones. Names_After_Change relies on that difference.
        auto names = wheel->window.Wait_For_Match([](const Kvx_INDI_Event& e) { return e.GetId() == INDI_Filter_Names; });
        ASSERT_TRUE(names) << "the names' definition is announced";
        EXPECT_FALSE(names->Flag);
        EXPECT_EQ(names->Device_Kind, INDI_Kind_Filter_Wheel);
        // The slot count is read from another property than the names, so having the names does
        // not prove it is there. Get_Slot_Count throws until then, hence the polling.
        ASSERT_TRUE(kvx_test::Wait_Until_Works([&] { Client().Get_Slot_Count(); }));
    }
    indi_fw& Client() { return *wheel->client; }
    kvx_test::INDI_Event_Recorder& Window() { return wheel->window; }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        Client().Get_Filter_Details(names);
        return names;
    }
    // Waits for the wheel to report its names changed, then reads them.
    std::vector<std::string> Names_After_Change() {
        // Requiring Flag keeps the definition event from SetUp from ending this wait before the
        // rename has been answered.
        auto changed =
            Window().Wait_For_Match([](const Kvx_INDI_Event& e) { return e.GetId() == INDI_Filter_Names && e.Flag; });
        EXPECT_TRUE(changed) << "the wheel reports the new names";
        // Without this, a second rename in the same test would match the event of the first and
        // read the names too early.
        Window().Clear();
        return Names();
    }

    // Members are destroyed in reverse order, so the client goes before the server it is connected
    // to.
    std::unique_ptr<Indi_Test_Server> server;
    std::unique_ptr<Following<indi_fw>> wheel;
};

TEST_F(Wheel_Simulator, ReadsItsSlotsNamesAndDevice) {
    EXPECT_EQ(Client().Get_Slot_Count(), 8);
    EXPECT_EQ(Client().Get_Current_Slot(), 0) << "FILTER_SLOT 1 is the first slot";
    EXPECT_EQ(Client().Get_Device_Name(), "Filter Simulator");
    std::vector<std::string> names;
    Client().Get_Filter_Details(names);
    EXPECT_EQ(names, Simulator_Names);
    // The same vector is passed again on purpose: 8 names from the first call plus 8 from the
    // second make 16.
    Client().Get_Filter_Details(names);
    EXPECT_EQ(names.size(), 16u) << "appended to, never cleared";

    Client().Disconnect_Device("Filter Simulator");
    // The disconnect takes effect some time after the call returns, so the failure is polled for.
    EXPECT_TRUE(Wait_Until([&] {
        return Failure_Of([&] { Client().Get_Device_Name(); }) == "E4 ( Unable to get device name ) - Not connected";
    }));
    EXPECT_TRUE(Wait_Until([&] { return !Failure_Of([&] { Client().Get_Current_Slot(); }).empty(); }))
        << "a disconnected wheel leaves nothing to use";
}

TEST_F(Wheel_Simulator, ChangesFilterAndReportsTheSlotFromZero) {
    Client().Change_Filter(2);
    auto moved = Window().Wait_For_Match([](const Kvx_INDI_Event& e) { return e.GetId() == INDI_Filter_Slot && e.Int_2 == 2; });
    ASSERT_TRUE(moved);
    // The event names the slot, but the wheel may still count as turning, so both conditions are
    // awaited before the slot is read.
    EXPECT_TRUE(Wait_Until([&] { return Client().Read_Wheel().slot == 2 && !Client().Read_Wheel().turning; }));
    EXPECT_EQ(Client().Get_Current_Slot(), 2);
}

TEST_F(Wheel_Simulator, RenamesAllFiltersOrTheFirstOnes) {
    const std::vector<std::string> all = {"L", "R", "G", "B", "Ha", "S2", "O3", "Dark"};
    std::vector<std::string> first_two = all;
    first_two[0] = "Lum";
    first_two[1] = "Red";
    struct Case {
        std::vector<std::string> names;
        bool refused;
        std::vector<std::string> after;  // the wheel's names afterwards
    };
    // The rows share one wheel and their order matters. The refused ones come first and must leave
    // the simulator's names; the last builds on the third, giving Lum, Red, G, B, Ha, S2, O3,
    // Dark.
    const Case cases[] = {
        {{}, true, Simulator_Names},
        {std::vector<std::string>(9, "X"), true, Simulator_Names},  // more names than slots
        {all, false, all},
        {{"Lum", "Red"}, false, first_two},  // the other slots keep theirs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.size());
        const std::string failure = Failure_Of([&] { Client().Rename_All_Filters(c.names); });
        if (c.refused) {
            EXPECT_EQ(failure, "E5 ( Unable to set filter names ) - " + Range_Text);
            // Nothing went to the wheel.
            std::this_thread::sleep_for(300ms);
            for (const auto& e : Window().With_Id(INDI_Filter_Names)) EXPECT_FALSE(e.Flag);
            EXPECT_EQ(Names(), c.after);
        } else {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(Names_After_Change(), c.after);
        }
    }
}

TEST_F(Wheel_Simulator, RenamesOneSlotWithinTheWheel) {
    // Valid slots run from 0 to 7, so 8 and -1 are the nearest values outside on either side.
    EXPECT_EQ(Failure_Of([&] { Client().Rename_Filter("Nope", 8); }), "E4 ( Unable to rename filter ) - " + Range_Text);
    EXPECT_EQ(Failure_Of([&] { Client().Rename_Filter("Nope", -1); }), "E4 ( Unable to rename filter ) - " + Range_Text);
    Client().Rename_Filter("Near IR", 7);
    std::vector<std::string> expected = Simulator_Names;
    expected[7] = "Near IR";
    EXPECT_EQ(Names_After_Change(), expected);
}

}  // namespace
