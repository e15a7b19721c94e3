// The INDI connection helper without a server: kinds, errors, the texts of
// its notifications, and what it reads from and sends to a device's
// connection properties.
#include "indi/indi_helper.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "indi/indi_device_builder.h"
#include "indi/indi_event_recorder.h"
#include "support/indi_server.h"
#include "support/log_capture.h"

namespace {

using Korvinex_INDI::Device_Name_Slot;
using Korvinex_INDI::indi_helper;
using kvx_test::INDI_Device_Builder;

// The trailing space belongs to the tag, because the expected log lines are made by joining it
// directly to the message.
const char* const Tag = "[INDI-FOCUSER] ";

// Both helpers share one client and differ only in the window pointer. The one with a window posts
// events to it; the temporary one has nowhere to post, so it logs or throws instead.
class Helper_Test : public ::testing::Test {
protected:
    // The client and the recorder are declared before the helpers that hold their addresses, so
    // they are built first and destroyed last. A helper can have a connect waiting on another
    // thread, which makes this order matter.
    INDI::BaseClient client;
    kvx_test::INDI_Event_Recorder window;
    indi_helper helper{&client, &window, INDI_Kind_Focuser, Tag};
    indi_helper temporary{&client, nullptr, INDI_Kind_Focuser, Tag};
};

TEST(Indi_Helper, EachKindHasItsNameAndInterfaceFlag) {
    struct Case {
        int32_t kind;
        const char* name;
        uint16_t flag;
    };
    // The flags are single bits, 1, 2, 8 and 16, so they can be combined in one number. Kind 7 is
    // none of the four and gives the name "Error" and flag 0, which matches no device.
    const Case cases[] = {
        {INDI_Kind_Mount, "Mount", 1},         {INDI_Kind_Camera, "Camera", 2},
        {INDI_Kind_Filter_Wheel, "Filter Wheel", 16}, {INDI_Kind_Focuser, "Focuser", 8},
        {7, "Error", 0},
    };
    INDI::BaseClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        indi_helper helper(&client, nullptr, c.kind, Tag);
        EXPECT_EQ(helper.Kind_Name(), c.name);
        EXPECT_EQ(Korvinex_INDI::Interface_Flag(c.kind), c.flag);
    }
}

TEST_F(Helper_Test, ThrowErrorLogsInRedWithTheTagAndThrowsTheTextAlone) {
    kvx_test::Log_Stderr_Capture log;
    // The red escape sequence is written only with colour on. The flag is global, so it is set
    // back to false below and later tests log without colour.
    Log_Colour = true;
    try {
        helper.Throw_Error("E9 ( Unable to set backlash value ) - boom");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The tag and the colour go to the log only; whoever catches the exception gets the bare
        // text.
        EXPECT_STREQ(e.what(), "E9 ( Unable to set backlash value ) - boom");
    }
    Log_Colour = false;
    EXPECT_NE(log.Text().find("\033[1;31m[INDI-FOCUSER] E9 ( Unable to set backlash value ) - boom"),
              std::string::npos);
}

TEST_F(Helper_Test, AClientWithoutAWindowLogsEachNotificationAndQueuesNothing) {
    kvx_test::Log_File_Capture log;
    INDI::PropertySwitch switches(1);
    // The properties are filled by hand with an element that is on and a port text, so the calls
    // below receive complete properties and the missing window is the one thing that stops them.
    switches[0].fill("9600", "9600", ISS_ON);
    switches.fill("Focuser Simulator", "DEVICE_BAUD_RATE", "", "", IP_RW, ISR_1OFMANY, 0, IPS_OK);
    INDI::PropertyText texts(1);
    texts[0].fill("PORT", "Port", "/dev/ttyUSB0");
    texts.fill("Focuser Simulator", "DEVICE_PORT", "", "", IP_RW, 0, IPS_OK);
    INDI::BaseDevice device;

    // Each notification has its own code, A1 to A7, so the log tells which one had no window to go
    // to.
    const std::pair<const char*, std::function<void()>> notices[] = {
        {"A1", [&] { temporary.Server_Connected(); }},
        {"A2", [&] { temporary.Server_Disconnected(-1); }},
        {"A3", [&] { temporary.Device_Added("Focuser Simulator"); }},
        {"A4", [&] { temporary.Device_Removed("Focuser Simulator"); }},
        {"A5", [&] { temporary.On_Connection_Switch(device, switches); }},
        {"A6", [&] { temporary.On_Parameter_Changed(switches, "Baud Rate"); }},
        {"A7", [&] { temporary.On_Address_Changed(texts, "Device Port"); }},
    };
    for (const auto& notice : notices) {
        notice.second();
        EXPECT_TRUE(log.Has(std::string(Tag) + "Event pointer is null: " + notice.first)) << notice.first;
    }
    // The recorder is the other helper's window. It must stay empty, and the ordinary "Connected"
    // line must not be logged either when the event could not be posted.
    EXPECT_EQ(window.Size(), 0u);
    EXPECT_FALSE(log.Has(std::string(Tag) + "Connected to INDI Server"));
}

TEST_F(Helper_Test, ServerNoticesCarryHostAndPortAndTheExitCode) {
    // This only stores the host and port in the client and opens no connection. The notices take
    // their text from these stored values.
    client.setServer("127.0.0.1", 7624);
    helper.Server_Connected();
    helper.Server_Disconnected(-1);

    const auto events = window.All();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].GetId(), INDI_Server_Connected);
    EXPECT_EQ(events[0].GetString(), "127.0.0.1 on 7624");
    EXPECT_EQ(events[1].GetId(), INDI_Server_Disconnected);
    EXPECT_EQ(events[1].GetString(), "127.0.0.1 on 7624");
    // The exit code travels in its own field and not in the text, which is the same for both
    // notices.
    EXPECT_EQ(events[1].Exit_Code, -1);
    for (const auto& e : events) EXPECT_EQ(e.Device_Kind, INDI_Kind_Focuser);
}

TEST_F(Helper_Test, ConnectionParameterNoticesSayWhatChanged) {
    INDI_Device_Builder builder("Focuser Simulator");
    // The baud rate has its second element on, so its notice says 19200. The connection type has
    // none on, which must be reported as "none" and not fail.
    builder.Switch("DEVICE_BAUD_RATE", {{"9600", "9600", false}, {"19200", "19200", true}})
        .Switch("CONNECTION_TYPE", {{"TCP", "TCP", false}, {"UDP", "UDP", false}})
        .Text("DEVICE_PORT", {{"PORT", "/dev/ttyACM0"}})
        .Text("DEVICE_ADDRESS", {{"ADDRESS", "10.0.0.2"}, {"PORT", "9999"}});
    // An address without a PORT element makes the address notice carry an error text. It is still
    // posted under the same event id, so a window receives it like the others.
    INDI_Device_Builder no_port("Dome");
    no_port.Text("DEVICE_ADDRESS", {{"ADDRESS", "10.0.0.2"}});
    INDI::BaseDevice& device = builder.Device();

    helper.On_Parameter_Changed(device.getSwitch("DEVICE_BAUD_RATE"), "Baud Rate");
    helper.On_Parameter_Changed(device.getSwitch("CONNECTION_TYPE"), "Protocol");
    helper.On_Address_Changed(device.getText("DEVICE_PORT"), "Device Port");
    helper.On_Address_Changed(device.getText("DEVICE_ADDRESS"), "Address");
    helper.On_Address_Changed(no_port.Device().getText("DEVICE_ADDRESS"), "Address");

    // The texts stand in the order of the calls above, as they are compared by index. A
    // DEVICE_PORT notice names the device; an address notice gives IP and port instead.
    const wxString expected[] = {
        "Baud Rate changed to 19200 for device Focuser Simulator",
        "Protocol changed to none for device Focuser Simulator",
        "Device Port changed to /dev/ttyACM0 for device Focuser Simulator",
        "Address change to IP=10.0.0.2 Port=9999",
        "Error getting IP or Port, IUFindText is null",
    };
    const auto events = window.All();
    ASSERT_EQ(events.size(), 5u);
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].GetId(), INDI_Parameter_Changed) << i;
        EXPECT_EQ(events[i].GetString(), expected[i]) << i;
    }
}

TEST_F(Helper_Test, DeviceOperationsWithoutANameOrServerSendNothing) {
    kvx_test::Log_File_Capture log;
    Device_Name_Slot followed;
    followed.Set("Focuser Simulator");
    // An empty name and a device the client does not know both answer false instead of throwing.
    EXPECT_FALSE(helper.Is_Device_Connected(""));
    EXPECT_FALSE(helper.Is_Device_Connected("Focuser Simulator"));
    // Watching an empty name still overwrites the slot, so the device followed before is dropped.
    helper.Watch_Device("", followed);
    EXPECT_TRUE(log.Has(std::string(Tag) + "Watching Device: "));
    EXPECT_EQ(followed.Get(), "");
}

// A device whose CONNECTION switch the server has not sent cannot be asked
// to connect: the request is refused in words, never dropped unsaid. A
// connect waits for the switch, off the caller's thread when there is a
// window to tell (1100043), on it otherwise; a disconnect does not wait.
TEST_F(Helper_Test, AConnectionRequestThatCannotBeSentIsRefused) {
    const std::string not_described =
        "Unable to connect to device: Focuser Simulator, the INDI server has not described how to connect it. "
        "Please try again.";
    // No server is connected, so the CONNECTION switch never comes and the wait always runs its
    // full length. 20 ms keeps the test short.
    helper.Connection_Wait = std::chrono::milliseconds(20);
    temporary.Connection_Wait = std::chrono::milliseconds(20);
    {
        Device_Name_Slot followed;
        // With a window the call returns without throwing and the refusal arrives later as an
        // event, so it has to be waited for. The event carries the device name in Text_1 and the
        // reason as its integer.
        EXPECT_NO_THROW(helper.Connect_Device("Focuser Simulator", followed));
        EXPECT_EQ(followed.Get(), "Focuser Simulator") << "the device is followed all the same";
        const auto refused = window.Wait_For(INDI_Connect_Refused, not_described);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->Text_1, "Focuser Simulator");
        EXPECT_EQ(refused->GetInt(), Connect_Timed_Out);
        EXPECT_EQ(refused->Device_Kind, INDI_Kind_Focuser);
    }
    // These two throw straight to the caller: the connect because its helper has no window, the
    // disconnect even though its helper has one.
    const std::pair<std::function<void(Device_Name_Slot&)>, std::string> cases[] = {
        {[&](Device_Name_Slot& s) { temporary.Connect_Device("Focuser Simulator", s); }, not_described},
        {[&](Device_Name_Slot& s) { helper.Disconnect_Device("Focuser Simulator", s); },
         "Unable to disconnect from device: Focuser Simulator, the INDI server has not described its connection."},
    };
    for (const auto& c : cases) {
        Device_Name_Slot followed;
        try {
            c.first(followed);
            ADD_FAILURE() << "sent";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.second);
        }
        EXPECT_EQ(followed.Get(), "Focuser Simulator") << "the device is followed all the same";
    }
    // The one event is from the block above. The two thrown refusals must not be posted as well,
    // or the user would be told twice.
    EXPECT_EQ(window.Count(INDI_Connect_Refused), 1u);
}

// A connect still waiting when it is given up (a new connect, the client
// going) ends then, and posts nothing.
TEST_F(Helper_Test, AWaitingConnectGivenUpEndsAtOnceAndPostsNothing) {
    // Two minutes is far longer than the test should take, so the wait can end here only by being
    // given up, not by running out.
    helper.Connection_Wait = std::chrono::minutes(2);
    Device_Name_Slot followed;
    helper.Connect_Device("Focuser Simulator", followed);
    // The first wait must be under way before the second request, otherwise there would be nothing
    // for that request to replace.
    ASSERT_TRUE(kvx_test::Wait_Until([&] { return helper.Records.Waits_Under_Way() == 1; }));
    // A second request takes the place of the first.
    helper.Connect_Device("Focuser Simulator", followed);
    // The count has to come back to 1. Had the first wait been left running beside the second, it
    // would stay at 2.
    ASSERT_TRUE(kvx_test::Wait_Until([&] { return helper.Records.Waits_Under_Way() == 1; }));
    // The count is read right after this call without polling, so Stop_Connect_Wait must have
    // ended the wait by the time it returns.
    helper.Stop_Connect_Wait();
    EXPECT_EQ(helper.Records.Waits_Under_Way(), 0);
    EXPECT_EQ(window.Count(INDI_Connect_Refused), 0u);
}

TEST_F(Helper_Test, DisconnectEmptiesTheFollowedDeviceOnlyForAClientWithAWindow) {
    kvx_test::Log_File_Capture log;
    client.setServer("127.0.0.1", 7624);
    Device_Name_Slot followed;
    followed.Set("Focuser Simulator");
    // The temporary helper goes first because the slot still has to hold its name for this check;
    // the other helper empties it. A temporary connection must not make the main client forget its
    // device.
    temporary.Disconnect_Server(followed);
    EXPECT_EQ(followed.Get(), "Focuser Simulator");
    EXPECT_TRUE(log.Has(std::string(Tag) + "Temporary INDI server disconnected"));
    helper.Disconnect_Server(followed);
    EXPECT_EQ(followed.Get(), "");
    EXPECT_TRUE(log.Has(std::string(Tag) + "Disconnecting from 127.0.0.1 port 7624"));
}

TEST_F(Helper_Test, AFailedConnectionIsThrownWithHostAndPort) {
    kvx_test::Log_File_Capture log;
    // A port found to be free has no listener, so the connection is refused without depending on
    // what runs on the machine.
    const int port = kvx_test::Indi_Test_Server::Free_Port();
    struct Case {
        indi_helper* helper;
        std::string host;
        int port;
    };
    // Port 0, port 70000 (above the highest, 65535) and an empty host all end in the same message
    // as a refused connection, with the host and port as they were given.
    const Case cases[] = {
        {&helper, "127.0.0.1", port},  // nothing listens there
        {&temporary, "127.0.0.1", port},
        {&helper, "127.0.0.1", 0},
        {&helper, "127.0.0.1", 70000},
        {&helper, "", 7624},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
        try {
            c.helper->Connect_Server(c.host, c.port);
            ADD_FAILURE() << "connected";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Failed connection: " + c.host + " on " +
                                                 std::to_string(c.port) + " failed, check host and port");
        }
    }
    EXPECT_TRUE(log.Has(std::string(Tag) + "Connecting to 127.0.0.1 on port " + std::to_string(port)));
    EXPECT_TRUE(log.Has(std::string(Tag) + "Connected to temporary INDI server"));
}

// ---- Connection parameters of hand-made devices ----

Connection_Parameters Read(indi_helper& helper, INDI::BaseDevice& device,
                           Connection_Parameters record = Connection_Parameters()) {
    // The record is a copy, so the caller's stays as it was and the filled one is returned. A test
    // can pass a prefilled record to see which fields reading leaves alone. Exceptions pass
    // through to the test.
    helper.Read_Parameters(device, record);
    return record;
}

TEST_F(Helper_Test, TheInterfaceTextFollowsTheFirstMatchingFlag) {
    // The text is a bit mask in decimal. 5 is 4 + 1 and holds the mount bit. 22 is 16 + 4 + 2, so
    // both camera and filter wheel match, and the camera is taken because it is tested first. 0
    // and 32 hold none of the four bits.
    const std::pair<const char*, const char*> cases[] = {
        {"5", "Mount Device"},     {"22", "Camera Device"},        {"8", "Focuser Device"},
        {"16", "Filter Wheel Device"}, {"0", "Error"},             {"32", "Error"},
    };
    for (const auto& c : cases) {
        INDI_Device_Builder builder("Device");
        builder.Driver("indi_device", c.first);
        EXPECT_EQ(Read(helper, builder.Device()).Interface, c.second) << c.first;
    }
}

// A device the client library builds anew has no DRIVER_INFO until that
// part of its description comes; its kind is then the one the records kept.
TEST_F(Helper_Test, ADeviceWithoutDriverInfoIsOfTheKindItsKeptDriverInfoSays) {
    struct Case {
        const char* name;
        const char* kept;     // the flags of the DRIVER_INFO kept, or none
        const char* on_device;  // the flags of the device's own, or none
        bool own;
    };
    // 24 is 16 + 8, so it includes the focuser's bit and the device counts as the helper's own
    // although it is a wheel too. With neither kept nor own flags the answer is no.
    const Case cases[] = {
        {"nothing known", nullptr, nullptr, false},
        {"kept a focuser", "8", nullptr, true},
        {"kept a camera", "2", nullptr, false},
        {"kept a focuser and a wheel", "24", nullptr, true},
        // The device's own flags, once defined, are what counts.
        {"the device says camera", "8", "2", false},
        {"the device says focuser", "2", "8", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new helper for each row, since kept records would otherwise carry over and decide the
        // next row.
        indi_helper fresh{&client, &window, INDI_Kind_Focuser, Tag};
        if (c.kept != nullptr) {
            INDI_Device_Builder before("Focuser Simulator");
            before.Driver("indi_simulator_focus", c.kept);
            // The property kept here comes from a different device object with the same name. The
            // name is what links it to the rebuilt device below.
            fresh.Records.Keep(before.Device().getProperty("DRIVER_INFO"));
        }
        INDI_Device_Builder rebuilt("Focuser Simulator");
        rebuilt.Switch("CONNECTION", {{"CONNECT", "Connect", true}, {"DISCONNECT", "Disconnect", false}});
        if (c.on_device != nullptr) rebuilt.Driver("indi_simulator_focus", c.on_device);
        EXPECT_EQ(fresh.Is_Own_Kind(rebuilt.Device()), c.own);
    }
}

TEST_F(Helper_Test, ADeviceIsReadAsNetworkSerialOrUsbByItsProperties) {
    kvx_test::Log_File_Capture log;
    // This device has the network properties and the serial ones. The network must win, and the
    // serial port then reads "Error" instead of /dev/ttyUSB0.
    INDI_Device_Builder both("Both");
    both.Driver("indi_both", "1")
        .Switch("CONNECTION_TYPE", {{"TCP", "TCP", false}, {"UDP", "UDP", true}})
        .Text("DEVICE_ADDRESS", {{"ADDRESS", "192.168.0.7"}, {"PORT", "10001"}})
        .Switch("DEVICE_BAUD_RATE", {{"9600", "9600", true}})
        .Text("DEVICE_PORT", {{"PORT", "/dev/ttyUSB0"}});
    const Connection_Parameters network = Read(helper, both.Device());
    EXPECT_EQ(network.Mode, Connection_Network);
    EXPECT_EQ(network.Address, "192.168.0.7");
    EXPECT_EQ(network.Port, "10001");
    // Protocol is the index of the element that is on: TCP is 0 and UDP is 1.
    EXPECT_EQ(network.Protocol, 1);
    EXPECT_EQ(network.Serial_Port, "Error") << "the serial fields are not read";
    EXPECT_EQ(network.Driver_Exec, "indi_both");
    EXPECT_TRUE(log.Has(std::string(Tag) + "Connection mode is NETWORK"));

    INDI_Device_Builder serial("Serial");
    serial.Switch("CONNECTION_MODE", {{"CONNECTION_SERIAL", "Serial", true}, {"CONNECTION_TCP", "Network", false}})
        .Switch("DEVICE_BAUD_RATE", {{"9600", "9600", true}, {"19200", "19200", false}, {"38400", "38400", true}})
        .Text("DEVICE_PORT", {{"PORT", "/dev/ttyACM1"}});
    const Connection_Parameters by_serial = Read(helper, serial.Device());
    EXPECT_EQ(by_serial.Mode, Connection_Serial);
    EXPECT_EQ(by_serial.Baud_Rates, (std::vector<std::string>{"9600", "19200", "38400"}));
    EXPECT_EQ(by_serial.Baud_Index, 2) << "the last element that is on";
    EXPECT_EQ(by_serial.Serial_Port, "/dev/ttyACM1");
    // The modes are listed by their labels, "Serial" and "Network", not by element names such as
    // CONNECTION_SERIAL.
    EXPECT_EQ(by_serial.Connection_Modes, (std::vector<std::string>{"Serial", "Network"}));
    EXPECT_EQ(by_serial.Connection_Mode_Index, 0);
    EXPECT_EQ(by_serial.Driver_Name, "Error") << "no DRIVER_INFO";

    INDI_Device_Builder none_on("Serial");
    none_on.Switch("DEVICE_BAUD_RATE", {{"9600", "9600", false}}).Text("DEVICE_PORT", {{"PORT", "/dev/ttyS0"}});
    // The record is filled beforehand to show what reading leaves alone. With no rate on,
    // Baud_Index stays 4, and with no CONNECTION_MODE the mode list stays too. The mode index is
    // set to -1, so a caller must not use it to index the list it still holds.
    Connection_Parameters earlier;
    earlier.Baud_Index = 4;
    earlier.Connection_Modes = {"kept"};
    earlier.Connection_Mode_Index = 1;
    const Connection_Parameters kept = Read(helper, none_on.Device(), earlier);
    EXPECT_EQ(kept.Baud_Index, 4);
    EXPECT_EQ(kept.Connection_Modes, std::vector<std::string>{"kept"});
    EXPECT_EQ(kept.Connection_Mode_Index, -1);

    // A DEVICE_PORT alone does not make a device serial. Without a baud rate or a connection type
    // it is read as USB.
    INDI_Device_Builder usb("Camera");
    usb.Driver("indi_camera", "2").Text("DEVICE_PORT", {{"PORT", "/dev/video0"}});
    EXPECT_EQ(Read(helper, usb.Device()).Mode, Connection_Usb);
    EXPECT_TRUE(log.Has(std::string(Tag) + "Connection mode is USB"));
}

TEST_F(Helper_Test, AnIncompleteNetworkAddressIsAReadError) {
    INDI_Device_Builder no_address("A");
    // CONNECTION_TYPE alone is enough to have the device read as a network one, so reading goes on
    // to the address and fails there. ENR-1 means the whole address property is missing, ENR-0
    // that it lacks an element.
    no_address.Switch("CONNECTION_TYPE", {{"TCP", "TCP", true}});
    INDI_Device_Builder no_port("B");
    no_port.Switch("CONNECTION_TYPE", {{"TCP", "TCP", true}}).Text("DEVICE_ADDRESS", {{"ADDRESS", "host"}});
    const std::pair<INDI::BaseDevice, const char*> cases[] = {
        {no_address.Device(), "ENR-1: ITextVectorProperty is null"},
        {no_port.Device(), "ENR-0: IUFindText output is null"},
    };
    for (const auto& c : cases) {
        try {
            // Reading takes a reference that is not const, and the table is const, so the device
            // is copied first.
            INDI::BaseDevice device = c.first;
            Read(helper, device);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.second);
        }
    }
}

// A record that a device refuses changes nothing on the device.
TEST_F(Helper_Test, ARefusedRecordLeavesTheDeviceAsItWas) {
    // Serial at 9600 baud with index 0 on in both switches is the state that must survive the
    // refusals checked after the loop.
    INDI_Device_Builder serial("Serial");
    serial.Switch("CONNECTION_MODE", {{"CONNECTION_SERIAL", "Serial", true}, {"CONNECTION_TCP", "Network", false}})
        .Switch("DEVICE_BAUD_RATE", {{"9600", "9600", true}, {"19200", "19200", false}})
        .Text("DEVICE_PORT", {{"PORT", "/dev/ttyUSB0"}});
    INDI_Device_Builder serial_no_port("Serial");
    // The property exists but its element is NAME instead of PORT, so the lookup of the property
    // succeeds and that of the element fails.
    serial_no_port.Switch("DEVICE_BAUD_RATE", {{"9600", "9600", true}}).Text("DEVICE_PORT", {{"NAME", "x"}});
    INDI_Device_Builder network("Network");
    network.Switch("CONNECTION_TYPE", {{"TCP", "TCP", true}, {"UDP", "UDP", false}})
        .Text("DEVICE_ADDRESS", {{"ADDRESS", "10.0.0.1"}, {"PORT", "10001"}});
    INDI_Device_Builder network_no_address("Network");
    network_no_address.Switch("CONNECTION_TYPE", {{"TCP", "TCP", true}});
    INDI_Device_Builder network_no_port("Network");
    network_no_port.Switch("CONNECTION_TYPE", {{"TCP", "TCP", true}})
        .Text("DEVICE_ADDRESS", {{"ADDRESS", "10.0.0.1"}});
    INDI_Device_Builder usb("Camera");

    // The values all differ from what the devices hold, so anything written before a refusal would
    // show in the checks at the end. Each row then changes only the field it is about.
    auto record = [](int32_t mode, auto change) {
        Connection_Parameters r;
        r.Mode = mode;
        r.Serial_Port = "/dev/ttyACM9";
        r.Address = "192.168.9.9";
        r.Port = "4030";
        r.Baud_Index = 1;
        r.Protocol = 1;
        r.Connection_Mode_Index = 1;
        change(r);
        return r;
    };
    auto same = [](Connection_Parameters&) {};
    struct Case {
        const char* text;
        // A copied BaseDevice shares its properties with the original, so a write through this
        // copy would be visible through the builder's device.
        INDI::BaseDevice device;
        Connection_Parameters record;
    };
    // Missing properties are reported before ranges. The serial device without a port has a single
    // rate, so index 1 is out of range there as well, yet ESS-02 is expected. For two rates the
    // valid indexes are 0 and 1, which makes -1 and 2 the nearest refused values.
    const Case cases[] = {
        {"ESS-03: ( ITextVectorProperty or ISwitchVectorProperty ) is null ", usb.Device(),
         record(Connection_Serial, same)},
        {"ESS-02: ( IUFindText ) is null ", serial_no_port.Device(), record(Connection_Serial, same)},
        {"ESS-01: ( Serial out of range )", serial.Device(),
         record(Connection_Serial, [](Connection_Parameters& r) { r.Baud_Index = -1; })},
        {"ESS-01: ( Serial out of range )", serial.Device(),
         record(Connection_Serial, [](Connection_Parameters& r) { r.Baud_Index = 2; })},
        {"ENS-04: ( ITextVectorProperty or ISwitchVectorProperty ) is null ", serial.Device(),
         record(Connection_Network, same)},
        {"ENS-03: ( IUFindText ) is null ", network_no_address.Device(), record(Connection_Network, same)},
        {"ENS-01: ( IUFindText ) is null ", network_no_port.Device(), record(Connection_Network, same)},
        {"ENS-02: ( Network protocol out of range )", network.Device(),
         record(Connection_Network, [](Connection_Parameters& r) { r.Protocol = -1; })},
        {"ENS-06: ( ITextVectorProperty ) is null ", usb.Device(),
         record(Connection_Serial, [](Connection_Parameters& r) { r.Mode_Only = true; })},
        {"ENS-05: ( Network protocol out of range )", serial.Device(),
         record(Connection_Serial, [](Connection_Parameters& r) {
             // Mode_Only is decided before Mode: the record says serial, yet the errors are ENS-05
             // and ENS-06. Only CONNECTION_MODE matters on this path, and a mode index of -1, as
             // reading can leave it, is refused.
             r.Mode_Only = true;
             r.Connection_Mode_Index = -1;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            helper.Apply_Parameters(c.device, c.record);
            ADD_FAILURE() << "applied";
        } catch (const std::runtime_error& e) {
            // The texts are compared exactly, including the space that ends some of them.
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    // Read through the builders after all rows have run, so a partial write by any of the refused
    // records to these two devices would be seen here.
    EXPECT_EQ(kvx_test::Text_Of(serial.Device(), "DEVICE_PORT", "PORT"), "/dev/ttyUSB0");
    EXPECT_EQ(kvx_test::On_Index(serial.Device(), "DEVICE_BAUD_RATE"), 0);
    EXPECT_EQ(kvx_test::On_Index(serial.Device(), "CONNECTION_MODE"), 0);
    EXPECT_EQ(kvx_test::Text_Of(network.Device(), "DEVICE_ADDRESS", "ADDRESS"), "10.0.0.1");
    EXPECT_EQ(kvx_test::On_Index(network.Device(), "CONNECTION_TYPE"), 0);
}

TEST_F(Helper_Test, ARecordOfNeitherNetworkNorSerialIsOnlyLogged) {
    kvx_test::Log_File_Capture log;
    INDI_Device_Builder usb("Camera");
    Connection_Parameters record;
    // A USB device has no parameters to send, so the mode fits neither branch. The call logs an
    // error and returns instead of throwing as the refused records do.
    record.Mode = Connection_Usb;
    EXPECT_NO_THROW(helper.Apply_Parameters(usb.Device(), record));
    EXPECT_TRUE(log.Has(std::string(Tag) + "Connection parameters error"));
}

TEST_F(Helper_Test, AnUnknownDeviceIsRefusedByName) {
    Connection_Parameters record;
    try {
        // The client has no devices, so the lookup by name fails before the record is touched.
        // Reading reports ER-01 and writing EW-01, which tells the two apart in a log.
        helper.Get_Connection_Parameters("No Such Device", record);
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ER-01: ( Unable to get connection parameters ) BaseDevice is null");
    }
    try {
        helper.Set_Connection_Parameters("No Such Device", record);
        ADD_FAILURE() << "applied";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "EW-01: ( Unable to set connection parameters ) BaseDevice is null");
    }
}

}  // namespace
