// The INDI filter wheel as the program's wheels are used (found, connected,
// moved, asked its position) against Debian's filter wheel simulator, and
// what it does when there is no wheel or the wheel goes away on the way.
#include "cameras/makers/filterwheel/indi_filterwheel.h"

#include <gtest/gtest.h>

#include <thread>

#include "indi/indi_fw.h"
#include "indi/indi_test_clients.h"

namespace {

using Korvinex::indi_FilterWheel;
using Korvinex_INDI::indi_fw;
using kvx_test::Failure_Of;
using kvx_test::Following;
using kvx_test::Indi_Test_Server;
using namespace std::chrono_literals;

class Indi_Wheel : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<Indi_Test_Server>(std::vector<std::string>{"indi_simulator_wheel"});
        ASSERT_TRUE(server->Started()) << server->Error();
        client = std::make_unique<Following<indi_fw>>(*server, "Filter Simulator");
        ASSERT_TRUE(client->ready);
        // The names may arrive after the device is ready, and the wheel is connected just once
        // below, so they have to be there first.
        ASSERT_TRUE(kvx_test::Wait_Until_Works([&] {
            std::vector<std::string> names;
            client->client->Get_Filter_Details(names);
        }));
        wheel = std::make_unique<indi_FilterWheel>(client->client.get());
        // Discovery fills the list from which Connect(0) takes its wheel, so the two cannot be
        // swapped.
        wheel->Discover_Wheels();
        wheel->Connect(0);
    }

    // Members are destroyed in reverse order: the wheel, which was given a bare pointer to the
    // client, goes first, then the client, then the server.
    std::unique_ptr<Indi_Test_Server> server;
    std::unique_ptr<Following<indi_fw>> client;
    std::unique_ptr<indi_FilterWheel> wheel;
};

TEST_F(Indi_Wheel, IsTheFollowedWheelWithItsOwnNames) {
    EXPECT_EQ(wheel->Get_Wheel_Count(), 1);
    EXPECT_EQ(wheel->Get_Wheel_Name(0), "Filter Simulator");
    ASSERT_EQ(wheel->Get_Slot_Count(), 8);
    // Slots count from 0 and positions from 1: slot 0 is "Red", and the wheel standing there
    // reports position 1.
    EXPECT_EQ(wheel->Get_Filter_Name(0), "Red");
    EXPECT_EQ(wheel->Get_Filter_Name(7), "Luminance");
    EXPECT_EQ(wheel->Get_Exposure_Ratio(3), 1.0);
    EXPECT_EQ(wheel->Get_Position(), 1);

    // New names from the wheel keep the program's ratios.
    wheel->Set_Filter("Red", 0, 2.5);
    // The renaming goes past the wheel, straight through the client. Refresh_Names then takes over
    // "Lum", while the ratio of 2.5 set for slot 0 must survive.
    client->client->Rename_Filter("Lum", 0);
    ASSERT_TRUE(client->window.Wait_For_Match(
        [](const Kvx_INDI_Event& e) { return e.GetId() == INDI_Filter_Names && e.Flag; }));
    wheel->Refresh_Names();
    EXPECT_EQ(wheel->Get_Filter_Name(0), "Lum");
    EXPECT_EQ(wheel->Get_Exposure_Ratio(0), 2.5);
}

TEST_F(Indi_Wheel, MovesAndWaitsUntilTheWheelStands) {
    // Slot 4 is asked for and position 5 comes back, while the INDI client itself goes on counting
    // from 0. With eight slots, 0 to 7 are valid.
    EXPECT_EQ(wheel->Move_To_Slot(4), 5);
    EXPECT_EQ(wheel->Get_Position(), 5);
    EXPECT_EQ(client->client->Get_Current_Slot(), 4);
    EXPECT_EQ(wheel->Move_To_Slot(4), 5) << "already there";
    EXPECT_EQ(wheel->Move_To_Slot(0), 1);
    EXPECT_EQ(Failure_Of([&] { wheel->Move_To_Slot(8); }), "Invalid Filter Index");
    EXPECT_EQ(Failure_Of([&] { wheel->Move_To_Slot(-1); }), "Invalid Filter Index");
}

TEST_F(Indi_Wheel, AWheelGoingAwayOnTheWayEndsTheMove) {
    // Move_To_Slot blocks until the move ends, so the driver is stopped from a second thread,
    // after 150 ms of a turn of about half a second.
    std::thread stopper([&] {
        std::this_thread::sleep_for(150ms);
        server->Send("stop indi_simulator_wheel\n");
    });
    const std::string failure = Failure_Of([&] { wheel->Move_To_Slot(7); });
    stopper.join();
    // The move either ended first or gave up when the wheel went.
    if (!failure.empty()) {
        // Failure_Of gives an empty text when nothing was thrown, which here means the move had
        // ended before the driver stopped.
        EXPECT_EQ(failure, "E2 ( Unable to get the current filter slot ) - INumberVectorProperty is null");
    }
    ASSERT_TRUE(client->window.Wait_For(INDI_Device_Removed, "Filter Simulator"));
    // With the wheel gone, asking the position answers -1 instead of throwing; a move, in
    // contrast, must fail.
    EXPECT_TRUE(kvx_test::Wait_Until([&] { return wheel->Get_Position() == -1; }));
    EXPECT_FALSE(Failure_Of([&] { wheel->Move_To_Slot(1); }).empty());
}

TEST_F(Indi_Wheel, AMoveTheWheelNeverFinishesGivesUpAtTheLimit) {
    // The limit lies below the turning time, so the move has to give up. The message rounds 300 ms
    // up to 1 second and names slot 7 as position 8.
    wheel->Set_Wait_Limit(300ms);
    wheel->Set_Poll_Interval(20ms);
    // The simulator turns for about half a second.
    EXPECT_EQ(Failure_Of([&] { wheel->Move_To_Slot(7); }), "The filter wheel did not reach position 8 within 1 seconds.");
}

TEST(Indi_Wheel_Without_Device, SaysWhatIsMissing) {
    indi_FilterWheel none(nullptr);
    EXPECT_EQ(Failure_Of([&] { none.Discover_Wheels(); }),
              "INDI Filter wheel device is null. Make sure that the INDI server and device are connected.");
    EXPECT_EQ(none.Get_Position(), -1);
    // A client without a connection gets one step further than no client at all: the error now
    // comes from asking for the device's name. The list of wheels stays empty.
    indi_fw client(nullptr);
    indi_FilterWheel unconnected(&client);
    EXPECT_EQ(Failure_Of([&] { unconnected.Discover_Wheels(); }), "E4 ( Unable to get device name ) - Not connected");
    EXPECT_EQ(unconnected.Get_Wheel_Count(), 0);
}

}  // namespace
