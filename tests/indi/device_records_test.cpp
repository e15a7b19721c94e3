// What a client keeps of its server's devices, without a server: when a
// device is ready to be offered, what counts as connected, and that the
// copies handed out are the client's own.
#include "indi/device_records.h"

#include <gtest/gtest.h>

#include <thread>

#include <libindi/indipropertytext.h>

#include "indi/indi_device_builder.h"
#include "support/joined_thread.h"

namespace {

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

}  // namespace
