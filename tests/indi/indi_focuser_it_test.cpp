// The focuser client against Debian's focuser simulator (absolute moves,
// position reports, the maximum) and against the test focuser driver for
// what the simulator lacks (stop, sync, reverse, backlash, a property
// deleted while connected, the device going away in the middle of a move).
#include "indi/indi_focuser.h"

#include <gtest/gtest.h>

#include <thread>

#include "indi/indi_device_builder.h"
#include "indi/indi_test_clients.h"
#include "support/log_capture.h"

namespace {

using Korvinex_INDI::indi_focuser;
using kvx_test::Failure_Of;
using kvx_test::Following;
using kvx_test::Indi_Test_Server;
using kvx_test::Wait_Until;
using kvx_test::Wait_Until_Works;
using namespace std::chrono_literals;

bool Is(const Kvx_INDI_Event& e, int id) { return e.GetId() == id; }

// The last position report, or null.
std::unique_ptr<Kvx_INDI_Event> Last_Position(const kvx_test::INDI_Event_Recorder& window) {
    // With_Id hands back copies in the order they were queued, so back() is the newest report. The
    // result is a copy as well and stays valid when the recorder is cleared or grows.
    const auto reports = window.With_Id(INDI_Focuser_Position);
    return reports.empty() ? nullptr : std::make_unique<Kvx_INDI_Event>(reports.back());
}

// One server carries two clients of the same simulator: one without a window, which can be checked
// through its log and its getters, and one followed through its events. The quiet client is
// connected and looked up first.
TEST(Indi_Focuser_Simulator, MovesToAbsolutePositionsAndReportsWhenItStands) {
    Indi_Test_Server server({"indi_simulator_focus"});
    ASSERT_TRUE(server.Started()) << server.Error();
    // A client without a window follows the same device and posts nothing.
    // It logs, in place of the device's announcement, that it has no window:
    // the device is looked up after that (the client library adds a device
    // to its list on its own thread, and a look-up that meets the addition
    // is not safe).
    kvx_test::Log_File_Capture log;
    indi_focuser quiet(nullptr);
    quiet.Connect_Server(server.Host(), server.Port());
    ASSERT_TRUE(Wait_Until([&] { return log.Has("[INDI-FOCUSER] Event pointer is null: A3"); }));
    ASSERT_TRUE(quiet.getDevice("Focuser Simulator").isValid());
    quiet.Watch_Device("Focuser Simulator");

    Following<indi_focuser> focuser(server, "Focuser Simulator");
    ASSERT_TRUE(focuser.ready);
    indi_focuser& client = *focuser.client;
    // The recorder keeps what came before the wait began, so this finds the first position even if
    // it was queued while the client was still connecting.
    auto first = focuser.window.Wait_For_Match([](const Kvx_INDI_Event& e) { return Is(e, INDI_Focuser_First_Position); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Int_2, 50000);
    EXPECT_GE(first->Int_1, 50000) << "the position's own maximum";
    ASSERT_TRUE(Wait_Until_Works([&] { client.Get_Max_Position(false); }));
    const int maximum = client.Get_Max_Position(false);
    EXPECT_EQ(maximum, 100000);
    EXPECT_EQ(client.Get_Position(), 50000);
    // The second client fills its own properties on its own connection, so the first client being
    // ready says nothing about this one.
    ASSERT_TRUE(Wait_Until_Works([&] { quiet.Get_Position(); }));
    EXPECT_EQ(quiet.Get_Position(), 50000);

    client.Set_Position(50500);
    // The number alone is not enough: the flag is set while the focuser moves, so the end of the
    // move is the target position together with a cleared flag.
    auto arrived = focuser.window.Wait_For_Match(
        [](const Kvx_INDI_Event& e) { return Is(e, INDI_Focuser_Position) && e.Int_2 == 50500 && !e.Flag; });
    ASSERT_TRUE(arrived) << "the move ends with the position reported standing";
    EXPECT_EQ(client.Get_Position(), 50500);

    // Beyond the maximum nothing is sent: the focuser stays where it is.
    focuser.window.Clear();
    // With a maximum of 100000 this asks for 100001, the smallest value that must be refused.
    EXPECT_EQ(Failure_Of([&] { client.Set_Position(maximum + 1); }),
              "The focus value of " + std::to_string(maximum + 1) + " is beyond the maximum currently configured.");
    // The absence of an event cannot be waited for, so the test allows half a second in which a
    // wrongly sent move would show up as position reports. The Clear above makes the expected
    // count 0.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(focuser.window.Count(INDI_Focuser_Position), 0u);

    // What the simulator lacks fails with the client's own texts.
    EXPECT_EQ(Failure_Of([&] { client.Stop(); }),
              "E4 ( Unable to stop focus movement ) ISwitchVectorProperty is null");
    EXPECT_EQ(Failure_Of([&] { client.Sync(100); }),
              "E5 ( Unable to sync the focuser position ) INumberVectorProperty is null");
    EXPECT_EQ(Failure_Of([&] { client.Set_Reverse(true); }),
              "E6 ( Unable to reverse motion ) ISwitchVectorProperty is null");
}

// The test focuser at 1000 with FOCUS_MAX 5000 of 10000, followed by a client.
class Test_Focuser : public ::testing::Test {
protected:
    // A fatal assertion here ends SetUp, and GoogleTest then skips the test body, so the tests can
    // use server and focuser without checking them for null.
    void SetUp() override {
        server = std::make_unique<Indi_Test_Server>(std::vector<std::string>{KVX_TEST_FOCUSER});
        ASSERT_TRUE(server->Started()) << server->Error();
        focuser = std::make_unique<Following<indi_focuser>>(*server, "Test Focuser");
        ASSERT_TRUE(focuser->ready);
        // The backlash switch comes after every property the tests use.
        ASSERT_TRUE(focuser->window.Wait_For_Match([](const Kvx_INDI_Event& e) { return Is(e, INDI_Focuser_Backlash); }));
    }
    indi_focuser& Client() { return *focuser->client; }
    kvx_test::INDI_Event_Recorder& Window() { return focuser->window; }
    // Steps per 100 ms of the driver's moves.
    void Set_Speed(int steps) { kvx_test::Send_Number(Client(), "Test Focuser", "TEST_SPEED", "STEPS_PER_TICK", steps); }
    // Gives the index of the element that is on in the client's view of the device, or -1 when the
    // property is missing or has none on.
    int Device_Switch_On(const char* property) {
        return kvx_test::On_Index(Client().getDevice("Test Focuser"), property);
    }

    // Members are destroyed in reverse order, so the client in focuser goes before the server it
    // is connected to. Keep server declared first.
    std::unique_ptr<Indi_Test_Server> server;
    std::unique_ptr<Following<indi_focuser>> focuser;
};

TEST_F(Test_Focuser, ReportsItsStartAndReadsItsValues) {
    struct Expected {
        int id;
        int32_t int_2;
    };
    // -3.7 degrees is reported as -3; the backlash steps and position as they are.
    for (const Expected& e : {Expected{INDI_Focuser_First_Position, 1000}, Expected{INDI_Focuser_Temperature, -3},
                              Expected{INDI_Focuser_Backlash_Steps, 25}}) {
        // Each wait searches from the first recorded event, so the order in which the driver sends
        // these values does not matter.
        auto event = Window().Wait_For_Match([&](const Kvx_INDI_Event& x) { return Is(x, e.id); });
        ASSERT_TRUE(event) << e.id;
        EXPECT_EQ(event->Int_2, e.int_2) << e.id;
        EXPECT_EQ(event->Device_Kind, INDI_Kind_Focuser);
    }
    auto toggle = Window().Wait_For_Match([](const Kvx_INDI_Event& e) { return Is(e, INDI_Focuser_Backlash); });
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->Flag);
    // The argument chooses the source: true reads the position property's own maximum, false the
    // FOCUS_MAX value, which is the one that bounds Set_Position.
    EXPECT_EQ(Client().Get_Max_Position(true), 10000);
    EXPECT_EQ(Client().Get_Max_Position(false), 5000);
    EXPECT_EQ(Client().Get_Backlash(), 25);
}

TEST_F(Test_Focuser, StopEndsAMoveShortOfItsTarget) {
    // At 10 steps per 100 ms the 4000 steps from 1000 to 5000 would take 40 seconds, so the stop
    // falls well inside the move.
    Set_Speed(10);
    Client().Set_Position(5000);  // exactly the maximum: sent
    // A report beyond the start with the flag set proves that the focuser is under way; a stop
    // sent earlier could be handled before the move had begun.
    ASSERT_TRUE(Window().Wait_For_Match(
        [](const Kvx_INDI_Event& e) { return Is(e, INDI_Focuser_Position) && e.Flag && e.Int_2 > 1000; }));
    Client().Stop();
    ASSERT_TRUE(Window().Wait_For_Match([](const Kvx_INDI_Event& e) { return Is(e, INDI_Focuser_Stopped); }));
    // Four of the driver's ticks: a focuser still moving would report again in this time, and the
    // last report would then carry the flag.
    std::this_thread::sleep_for(400ms);
    const auto last = Last_Position(Window());
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->Flag) << "standing after the stop";
    EXPECT_LT(last->Int_2, 5000);
    EXPECT_EQ(Client().Get_Position(), last->Int_2);
}

TEST_F(Test_Focuser, SyncMakesTheGivenNumberThePosition) {
    // 1234 differs from the start at 1000, so the report awaited below cannot be the one from
    // connecting.
    Client().Sync(1234);
    auto synced = Window().Wait_For_Match(
        [](const Kvx_INDI_Event& e) { return Is(e, INDI_Focuser_Position) && e.Int_2 == 1234; });
    ASSERT_TRUE(synced);
    EXPECT_FALSE(synced->Flag) << "a sync does not move";
    EXPECT_EQ(Client().Get_Position(), 1234);
}

TEST_F(Test_Focuser, ReverseAndBacklashSwitchTheDevice) {
    // Enabling comes before disabling so that the second wait has to see a change from index 0 to
    // 1, whatever the driver started with.
    Client().Set_Reverse(true);
    EXPECT_TRUE(Wait_Until([&] { return Device_Switch_On("FOCUS_REVERSE_MOTION") == 0; })) << "INDI_ENABLED";
    Client().Set_Reverse(false);
    EXPECT_TRUE(Wait_Until([&] { return Device_Switch_On("FOCUS_REVERSE_MOTION") == 1; })) << "INDI_DISABLED";

    // The start already posted a cleared backlash flag and 25 steps. Without this the wait for the
    // disabled switch could match that old event, and the count at the end would be 2.
    Window().Clear();
    Client().Set_Backlash(true, 40);
    EXPECT_TRUE(Window().Wait_For_Match([](const Kvx_INDI_Event& e) { return Is(e, INDI_Focuser_Backlash) && e.Flag; }));
    EXPECT_TRUE(Window().Wait_For_Match(
        [](const Kvx_INDI_Event& e) { return Is(e, INDI_Focuser_Backlash_Steps) && e.Int_2 == 40; }));
    // Disabling leaves the steps alone.
    Client().Set_Backlash(false, 99);
    EXPECT_TRUE(Window().Wait_For_Match([](const Kvx_INDI_Event& e) { return Is(e, INDI_Focuser_Backlash) && !e.Flag; }));
    // Leaves time for a report of the 99 steps to arrive if they were sent after all. The one
    // counted below is the report of 40.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Client().Get_Backlash(), 40);
    EXPECT_EQ(Window().Count(INDI_Focuser_Backlash_Steps), 1u);
}

TEST_F(Test_Focuser, TheBoundFollowsTheMaximumTheDeviceReports) {
    EXPECT_EQ(Failure_Of([&] { Client().Set_Position(5001); }),
              "The focus value of 5001 is beyond the maximum currently configured.");
    Client().Set_Max_Position(8000);
    // The bound changes with the device's report and not with the call, so the move to 8000 has to
    // wait for it. The first event with this id is the one compared, which also requires that
    // connecting posts none.
    auto reported = Window().Wait_For_Match([](const Kvx_INDI_Event& e) { return Is(e, INDI_Focuser_Maximum); });
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->Int_2, 8000);
    // More than the 7000 steps from 1000 to 8000, so the move does not use up the time limit of
    // the wait.
    Set_Speed(100000);
    Client().Set_Position(8000);
    EXPECT_TRUE(Window().Wait_For_Match(
        [](const Kvx_INDI_Event& e) { return Is(e, INDI_Focuser_Position) && e.Int_2 == 8000 && !e.Flag; }));
}

TEST_F(Test_Focuser, APropertyDeletedWhileConnectedIsNoLongerUsed) {
    ASSERT_TRUE(Wait_Until([&] { return Client().getDevice("Test Focuser").getSwitch("TEST_ACTIONS").isValid(); }));
    kvx_test::Send_Switch(Client(), "Test Focuser", "TEST_ACTIONS", "DELETE_ABORT");
    // Two things have to happen: the client library drops the property from its device, and the
    // client drops what it holds itself. The second may come later, so it is polled through the
    // text that Stop fails with.
    ASSERT_TRUE(Wait_Until([&] { return !Client().getDevice("Test Focuser").getProperty("FOCUS_ABORT_MOTION").isValid(); }));
    EXPECT_TRUE(Wait_Until([&] {
        return Failure_Of([&] { Client().Stop(); }) ==
               "E4 ( Unable to stop focus movement ) ISwitchVectorProperty is null";
    }));
    EXPECT_EQ(Client().Get_Position(), 1000) << "the other properties stay";
}

TEST_F(Test_Focuser, ADeviceGoingAwayInTheMiddleOfAMoveLeavesNothingToUse) {
    // At 5 steps per 100 ms the 3000 steps to 4000 would take a minute, so the device is still
    // moving when its driver is stopped.
    Set_Speed(5);
    Client().Set_Position(4000);
    ASSERT_TRUE(Window().Wait_For_Match([](const Kvx_INDI_Event& e) { return Is(e, INDI_Focuser_Position) && e.Flag; }));
    // The command names the driver by the same string it was started with; the server itself goes
    // on running, as the last check confirms.
    ASSERT_TRUE(server->Send(std::string("stop ") + KVX_TEST_FOCUSER + "\n"));
    ASSERT_TRUE(Window().Wait_For(INDI_Device_Removed, "Test Focuser"));
    // The removal is reported first, then the copies go.
    EXPECT_TRUE(Wait_Until([&] {
        return Failure_Of([&] { Client().Get_Position(); }) ==
               "E2 ( Unable to get focus position ) INumberVectorProperty is null";
    }));
    // The bound is tested before the property, so reaching E8 with 10 shows that the known maximum
    // outlives the device. A bound fallen back to 0 would give the text about the maximum instead.
    EXPECT_EQ(Failure_Of([&] { Client().Set_Position(10); }),
              "E8 ( Unable to set focuser position ) - INumberVectorProperty is null");
    EXPECT_EQ(Failure_Of([&] { Client().Stop(); }),
              "E4 ( Unable to stop focus movement ) ISwitchVectorProperty is null");
    EXPECT_TRUE(Client().Is_Server_Connected()) << "the server stays";
}

TEST_F(Test_Focuser, TheEndOfTheServerLeavesNothingToUse) {
    // Shows that the value was readable before the server ended, so that the failure below is due
    // to the disconnection.
    EXPECT_EQ(Client().Get_Backlash(), 25);
    server->Stop();
    ASSERT_TRUE(Window().Wait_For_Match([](const Kvx_INDI_Event& e) { return Is(e, INDI_Server_Disconnected); }));
    // Unlike after a device removal there is no polling here: by the time the disconnection is
    // reported, the properties must already be gone.
    EXPECT_EQ(Failure_Of([&] { Client().Get_Backlash(); }),
              "E3 ( Unable to get focus backlash value ) INumberVectorProperty is null");
    EXPECT_EQ(Failure_Of([&] { Client().Set_Backlash(true, 3); }),
              "E9 ( Unable to set backlash value ) - INumberVectorProperty or ISwitchVectorProperty is null");
}

}  // namespace
