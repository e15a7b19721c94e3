// What a client keeps of its server's devices, without a server: when a
// device is ready to be offered, what counts as connected, and that the
// copies handed out are the client's own.
#include "indi/device_records.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include <libindi/indipropertytext.h>

#include "indi/indi_device_builder.h"
#include "indi/indi_event_recorder.h"
#include "support/joined_thread.h"

namespace {

using Korvinex_INDI::Connection_Wait_End;
using Korvinex_INDI::Device_Records;
using namespace std::chrono_literals;

INDI::Property Connection(const char* device, bool connect, IPState state) {
    INDI::PropertySwitch vector(2);
    vector[0].fill("CONNECT", "Connect", connect ? ISS_ON : ISS_OFF);
    vector[1].fill("DISCONNECT", "Disconnect", connect ? ISS_OFF : ISS_ON);
    vector.fill(device, "CONNECTION", "Connection", "Main Control", IP_RW, ISR_1OFMANY, 60, state);
    return vector;
}

INDI::Property Text(const char* device, const char* name, const char* element, const char* value) {
    INDI::PropertyText vector(1);
    vector[0].fill(element, element, value);
    vector.fill(device, name, name, "Connection", IP_RW, 60, IPS_IDLE);
    return vector;
}

INDI::Property Driver_Info(const char* device) { return Text(device, "DRIVER_INFO", "DRIVER_INTERFACE", "8"); }

TEST(Device_Records, ADeviceIsReadyOnceBothItsDriverAndItsConnectionAreKnownInEitherOrder) {
    struct Case {
        const char* name;
        bool connection_first;
    };
    for (const Case& c : {Case{"driver first", false}, Case{"connection first", true}}) {
        SCOPED_TRACE(c.name);
        Device_Records records;
        const INDI::Property first = c.connection_first ? Connection("Focuser", false, IPS_IDLE) : Driver_Info("Focuser");
        const INDI::Property second = c.connection_first ? Driver_Info("Focuser") : Connection("Focuser", false, IPS_IDLE);
        ASSERT_TRUE(records.Keep(first));
        EXPECT_FALSE(records.Take_Announcement("Focuser"));
        EXPECT_EQ(records.Connection_Switch("Focuser", 0ms).isValid(), c.connection_first);
        ASSERT_TRUE(records.Keep(second));
        EXPECT_TRUE(records.Take_Announcement("Focuser"));
        EXPECT_FALSE(records.Take_Announcement("Focuser")) << "announced once";
        // A property defined again does not announce the device again ...
        records.Drop("Focuser", "CONNECTION");
        records.Keep(Connection("Focuser", false, IPS_IDLE));
        EXPECT_FALSE(records.Take_Announcement("Focuser"));
        // ... a device that went away and came back does.
        records.Drop_Device("Focuser");
        EXPECT_FALSE(records.Is_Known("Focuser"));
        records.Keep(Driver_Info("Focuser"));
        records.Keep(Connection("Focuser", false, IPS_IDLE));
        EXPECT_TRUE(records.Take_Announcement("Focuser"));
    }
}

TEST(Device_Records, OnlyTheDevicesConnectionPropertiesAreKept) {
    Device_Records records;
    EXPECT_FALSE(records.Keep(Text("Focuser", "FOCUS_NAME", "NAME", "x")));
    EXPECT_FALSE(records.Is_Known("Focuser"));
    EXPECT_TRUE(records.Keep(Text("Focuser", "DEVICE_PORT", "PORT", "/dev/ttyUSB0")));
    EXPECT_TRUE(records.Is_Known("Focuser"));
    EXPECT_FALSE(records.Is_Known("Wheel"));
}

TEST(Device_Records, ConnectedMeansConnectOnAndTheSwitchOk) {
    struct Case {
        bool connect;
        IPState state;
        bool connected;
    };
    const Case cases[] = {
        {true, IPS_OK, true}, {true, IPS_BUSY, false}, {true, IPS_ALERT, false}, {false, IPS_OK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.connect) + " " + std::to_string(c.state));
        Device_Records records;
        records.Keep(Connection("Focuser", c.connect, c.state));
        EXPECT_EQ(records.Is_Connected("Focuser"), c.connected);
        EXPECT_FALSE(records.Is_Connected("Wheel"));
    }
}

TEST(Device_Records, ACopyHandedOutIsItsHoldersAlone) {
    Device_Records records;
    records.Keep(Connection("Focuser", false, IPS_IDLE));
    records.Keep(Text("Focuser", "DEVICE_PORT", "PORT", "/dev/ttyUSB0"));
    INDI::PropertySwitch connection = records.Connection_Switch("Focuser", 0ms);
    ASSERT_TRUE(connection.isValid());
    connection.reset();
    connection[0].setState(ISS_ON);
    connection.setState(IPS_OK);
    EXPECT_FALSE(records.Is_Connected("Focuser")) << "changing the copy changes nothing kept";

    INDI::ParentDevice device(INDI::ParentDevice::Valid);
    ASSERT_TRUE(records.Copy_Device("Focuser", device));
    EXPECT_STREQ(device.getDeviceName(), "Focuser");
    EXPECT_EQ(kvx_test::Text_Of(device, "DEVICE_PORT", "PORT"), "/dev/ttyUSB0");
    records.Keep(Text("Focuser", "DEVICE_PORT", "PORT", "/dev/ttyACM0"));
    EXPECT_EQ(kvx_test::Text_Of(device, "DEVICE_PORT", "PORT"), "/dev/ttyUSB0") << "a later report leaves it";
    INDI::ParentDevice later(INDI::ParentDevice::Valid);
    ASSERT_TRUE(records.Copy_Device("Focuser", later));
    EXPECT_EQ(kvx_test::Text_Of(later, "DEVICE_PORT", "PORT"), "/dev/ttyACM0");
    INDI::ParentDevice none(INDI::ParentDevice::Valid);
    EXPECT_FALSE(records.Copy_Device("Wheel", none));
}

TEST(Device_Records, AWaitForTheConnectionSwitchEndsWhenItComesOrAtItsLimit) {
    Device_Records records;
    EXPECT_FALSE(records.Connection_Switch("Focuser", 20ms).isValid());
    kvx_test::Joined_Thread listener([&] {
        std::this_thread::sleep_for(50ms);
        records.Keep(Driver_Info("Focuser"));
        records.Keep(Connection("Focuser", false, IPS_IDLE));
    });
    // Far longer than the switch takes to come: the wait ends with it.
    const INDI::PropertySwitch connection = records.Connection_Switch("Focuser", std::chrono::minutes(5));
    ASSERT_TRUE(connection.isValid());
    EXPECT_STREQ(connection.getDeviceName(), "Focuser");
}

// A wait for the switch of a device that goes away, or whose server does,
// or whose waiter gives up, ends then and says which; so does a wait that
// begins after it went. A device described again can be waited for as
// before.
TEST(Device_Records, AWaitForTheConnectionSwitchEndsWhenTheDeviceOrTheServerGoes) {
    struct Case {
        const char* name;
        std::function<void(Device_Records&, std::atomic<bool>&)> go;
        Connection_Wait_End end;
        bool lasting;  // a wait that begins afterwards ends alike
    };
    const Case cases[] = {
        {"device removed", [](Device_Records& r, std::atomic<bool>&) { r.Drop_Device("Focuser"); },
         Connection_Wait_End::Device_Removed, true},
        {"server lost", [](Device_Records& r, std::atomic<bool>&) { r.Forget(); }, Connection_Wait_End::Server_Lost,
         true},
        {"waiter gave up",
         [](Device_Records& r, std::atomic<bool>& cancel) {
             cancel = true;
             r.Wake_Waits();
         },
         Connection_Wait_End::Cancelled, false},
    };
    // The limit is far longer than anything here takes, so that a wait that
    // was not woken and ran to it cannot be mistaken for one that was.
    const auto limit = std::chrono::seconds(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device_Records records;
        records.Keep(Driver_Info("Focuser"));
        records.Keep(Driver_Info("Wheel"));
        Connection_Wait_End end = Connection_Wait_End::Found;
        EXPECT_FALSE(records.Connection_Switch("Focuser", 0ms, &end).isValid());
        EXPECT_EQ(end, Connection_Wait_End::Timed_Out) << "the device is there, its switch not yet";

        // The device (or server) goes while the wait is under way: only a
        // wake-up then ends it before its limit.
        std::atomic<bool> cancel{false};
        std::atomic<bool> ended{false};
        INDI::PropertySwitch during(INDI::Property{});
        Connection_Wait_End during_end = Connection_Wait_End::Found;
        kvx_test::Joined_Thread waiter(
            [&] {
                during = records.Connection_Switch("Focuser", limit, &during_end, &cancel);
                ended = true;
            },
            // Should the test fail first, the switch coming ends the wait.
            [&] { records.Keep(Connection("Focuser", false, IPS_IDLE)); });
        ASSERT_TRUE(kvx_test::Wait_Until([&] { return records.Waits_Under_Way() == 1; }));
        c.go(records, cancel);
        EXPECT_TRUE(kvx_test::Wait_Until([&] { return ended.load(); }, std::chrono::seconds(10)))
            << "the wait was not woken";
        waiter.Join();
        EXPECT_EQ(records.Waits_Under_Way(), 0);
        EXPECT_FALSE(during.isValid());
        EXPECT_EQ(during_end, c.end);
        if (c.lasting) {
            EXPECT_FALSE(records.Connection_Switch("Focuser", limit, &end).isValid());
            EXPECT_EQ(end, c.end) << "a wait that begins after it also ends at once";
        }

        records.Keep(Driver_Info("Focuser"));
        EXPECT_FALSE(records.Connection_Switch("Focuser", 0ms, &end).isValid());
        EXPECT_EQ(end, Connection_Wait_End::Timed_Out) << "described again";
        records.Keep(Connection("Focuser", false, IPS_IDLE));
        EXPECT_TRUE(records.Connection_Switch("Focuser", 0ms, &end).isValid());
        EXPECT_EQ(end, Connection_Wait_End::Found);
    }
    // Another device going away leaves the wait alone.
    Device_Records records;
    records.Keep(Driver_Info("Focuser"));
    records.Drop_Device("Wheel");
    Connection_Wait_End end = Connection_Wait_End::Found;
    EXPECT_FALSE(records.Connection_Switch("Focuser", 0ms, &end).isValid());
    EXPECT_EQ(end, Connection_Wait_End::Timed_Out);
}

}  // namespace
