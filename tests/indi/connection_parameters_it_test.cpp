// Device connection parameters read from and sent to Debian's INDI
// simulators, and the notifications their changes come back as.
#include <gtest/gtest.h>

#include <stdexcept>

#include "indi/indi_client.h"
#include "indi/indi_event_recorder.h"
#include "support/indi_server.h"

namespace {

using Korvinex_INDI::indi_client;
using kvx_test::INDI_Event_Recorder;
using kvx_test::Indi_Test_Server;
using kvx_test::Wait_Until;
using namespace std::chrono_literals;

// Whether what the client keeps of the device shows the property yet
// (DRIVER_INFO, DEVICE_BAUD_RATE or DEVICE_ADDRESS).
bool Shows(indi_client& client, const std::string& device, const std::string& property) {
    // The client reads the parameters of the device named last, so the name is set on each try.
    client.Set_Device_Name(device);
    Connection_Parameters record;
    try {
        client.Get_Connection_Parameters(record);
    } catch (const std::runtime_error&) {
        // The read throws while the client does not yet hold enough of the device. For a caller
        // that polls, this means "not yet" and not a failure.
        return false;
    }
    if (property == "DEVICE_BAUD_RATE") return !record.Baud_Rates.empty();
    if (property == "DEVICE_ADDRESS") return record.Mode == Connection_Network;
    // The driver name reads "Error" until the driver information has arrived.
    return record.Driver_Exec != "Error";
}

// A client of one kind that follows one simulator once its connection
// properties have arrived.
struct Following_Client {
    // A constructor can't use the ASSERT macros, so the outcome goes into ready and the caller has
    // to check it before reading. The device is announced before all its properties are there,
    // hence the second wait for the one the test needs.
    Following_Client(const Indi_Test_Server& server, int32_t kind, const std::string& device,
                     const char* last_property)
        : client(&window, kind, "[INDI-TEST] ") {
        client.Connect_Server(server.Host(), server.Port());
        ready = window.Wait_For(INDI_Device_Added, device) &&
                Wait_Until([&] { return Shows(client, device, last_property); });
    }
    Connection_Parameters Read() {
        Connection_Parameters record;
        client.Get_Connection_Parameters(record);
        return record;
    }
    // The client is built with a pointer to the window and posts its notifications there, so the
    // window is declared first: it exists before the client and is destroyed after it.
    INDI_Event_Recorder window;
    indi_client client;
    bool ready = false;
};

// One simulator with a serial connection, and a client following its device.
class Serial_Simulator : public ::testing::Test {
protected:
    // An ASSERT here ends only this function, not the test that called it. The tests therefore
    // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with a client that is not
    // ready.
    void Follow(const std::string& driver, int32_t kind, const std::string& device) {
        server = std::make_unique<Indi_Test_Server>(std::vector<std::string>{driver});
        ASSERT_TRUE(server->Started()) << server->Error();
        following = std::make_unique<Following_Client>(*server, kind, device, "DEVICE_BAUD_RATE");
        ASSERT_TRUE(following->ready);
    }
    // Declared before the client so that the client is destroyed while its server is still
    // running.
    std::unique_ptr<Indi_Test_Server> server;
    std::unique_ptr<Following_Client> following;
};

// The position in this list is the Baud_Index of a record: 0 is 9600 and 4 is 115200.
const std::vector<std::string> Baud_Rates = {"9600", "19200", "38400", "57600", "115200", "230400"};

TEST(Connection_Parameters, EachSimulatorDescribesHowItIsAttached) {
    Indi_Test_Server server(
        {"indi_simulator_telescope", "indi_simulator_ccd", "indi_simulator_focus", "indi_simulator_wheel"});
    ASSERT_TRUE(server.Started()) << server.Error();
    struct Case {
        int32_t kind;
        const char* device;
        const char* ready_with;  // the property to wait for
        const char* exec;
        const char* interface;
        int32_t mode;
    };
    const Case cases[] = {
        {INDI_Kind_Mount, "Telescope Simulator", "DEVICE_BAUD_RATE", "indi_simulator_telescope",
         "Mount Device", Connection_Serial},
        {INDI_Kind_Focuser, "Focuser Simulator", "DEVICE_BAUD_RATE", "indi_simulator_focus",
         "Focuser Device", Connection_Serial},
        {INDI_Kind_Camera, "CCD Simulator", "DRIVER_INFO", "indi_simulator_ccd", "Camera Device",
         Connection_Usb},
        {INDI_Kind_Filter_Wheel, "Filter Simulator", "DRIVER_INFO", "indi_simulator_wheel",
         "Filter Wheel Device", Connection_Usb},
    };
    // The four drivers share one server, and each case gets a new client of its own kind, so
    // nothing kept for one device can show up in the record of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Following_Client following(server, c.kind, c.device, c.ready_with);
        ASSERT_TRUE(following.ready);
        const Connection_Parameters record = following.Read();
        EXPECT_EQ(record.Driver_Name, c.device);
        EXPECT_EQ(record.Driver_Exec, c.exec);
        EXPECT_EQ(record.Driver_Version, "1.0");
        EXPECT_EQ(record.Interface, c.interface);
        EXPECT_EQ(record.Mode, c.mode);
        if (c.mode == Connection_Serial) {
            EXPECT_EQ(record.Connection_Modes, (std::vector<std::string>{"Serial", "Network"}));
            EXPECT_EQ(record.Connection_Mode_Index, 0);
            EXPECT_EQ(record.Serial_Port, "/dev/ttyUSB0");
            EXPECT_EQ(record.Baud_Rates, Baud_Rates);
            EXPECT_EQ(record.Baud_Index, 0);
        } else {
            // A device without a choice of connection has an empty list, and -1 stands for no
            // selection.
            EXPECT_EQ(record.Connection_Mode_Index, -1);
            EXPECT_TRUE(record.Connection_Modes.empty());
        }
    }
}

TEST_F(Serial_Simulator, SerialSettingsAreSentAndComeBackAsNotifications) {
    ASSERT_NO_FATAL_FAILURE(Follow("indi_simulator_focus", INDI_Kind_Focuser, "Focuser Simulator"));
    Connection_Parameters record = following->Read();
    record.Serial_Port = "/dev/ttyACM3";
    record.Baud_Index = 4;
    following->client.Set_Connection_Parameters(record);

    auto& window = following->window;
    EXPECT_TRUE(window.Wait_For(INDI_Parameter_Changed,
                                "Device Port changed to /dev/ttyACM3 for device Focuser Simulator"));
    EXPECT_TRUE(window.Wait_For(INDI_Parameter_Changed,
                                "Baud Rate changed to 115200 for device Focuser Simulator"));
    // Read after both notifications, because the settings have to make the trip to the driver and
    // back before the client's own copy can be relied on.
    const Connection_Parameters after = following->Read();
    EXPECT_EQ(after.Serial_Port, "/dev/ttyACM3");
    EXPECT_EQ(after.Baud_Index, 4);
}

TEST_F(Serial_Simulator, AMountSwitchedToNetworkTakesAnAddressAndProtocol) {
    ASSERT_NO_FATAL_FAILURE(Follow("indi_simulator_telescope", INDI_Kind_Mount, "Telescope Simulator"));
    auto& window = following->window;

    Connection_Parameters record = following->Read();
    // Sends nothing but the connection mode. Index 1 is "Network" in the list of modes; the
    // notification names the same choice by the driver's own word, CONNECTION_TCP.
    record.Mode_Only = true;
    record.Connection_Mode_Index = 1;
    record.Serial_Port = "/dev/ttyS9";  // not sent with the mode alone
    following->client.Set_Connection_Parameters(record);
    ASSERT_TRUE(window.Wait_For(INDI_Parameter_Changed,
                                "Connection Mode changed to CONNECTION_TCP for device Telescope Simulator"));
    // The event is counted before the list is copied, since it comes after its text and could
    // otherwise be missing from the copy.
    ASSERT_TRUE(Wait_Until([&] { return window.Count(INDI_Connection_Mode_Changed) == 1; }));
    const auto events = window.All();
    // Written as i + 1 < size because size() - 1 would wrap round for an empty list.
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        if (events[i].GetString().StartsWith("Connection Mode changed")) {
            EXPECT_EQ(events[i + 1].GetId(), INDI_Connection_Mode_Changed) << "the mode change follows its text";
        }
    }
    // One change in all: the mode. A second one would mean that the serial port had been sent
    // along with it.
    EXPECT_EQ(window.With_Id(INDI_Parameter_Changed).size(), 1u);

    // The address property appears after the switch to network, so a record read at once could
    // still describe the serial connection.
    ASSERT_TRUE(Wait_Until([&] { return Shows(following->client, "Telescope Simulator", "DEVICE_ADDRESS"); }));
    Connection_Parameters network = following->Read();
    EXPECT_EQ(network.Mode, Connection_Network);
    EXPECT_EQ(network.Connection_Mode_Index, 1);
    EXPECT_EQ(network.Protocol, 0);
    EXPECT_EQ(network.Address, "");

    // With the flag off, the address, the port and the protocol are sent too. Protocol 1 is UDP,
    // as the notification below confirms.
    network.Mode_Only = false;
    network.Address = "192.168.1.50";
    network.Port = "9999";
    network.Protocol = 1;
    following->client.Set_Connection_Parameters(network);
    EXPECT_TRUE(window.Wait_For(INDI_Parameter_Changed, "Address change to IP=192.168.1.50 Port=9999"));
    EXPECT_TRUE(window.Wait_For(INDI_Parameter_Changed, "Protocol changed to UDP for device Telescope Simulator"));
    const Connection_Parameters after = following->Read();
    EXPECT_EQ(after.Address, "192.168.1.50");
    EXPECT_EQ(after.Port, "9999");
    EXPECT_EQ(after.Protocol, 1);
}

// A record the device would refuse in part is refused whole: the port is
// not changed when the baud rate is out of range.
TEST_F(Serial_Simulator, ARefusedRecordSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(Follow("indi_simulator_focus", INDI_Kind_Focuser, "Focuser Simulator"));
    Connection_Parameters record = following->Read();
    record.Serial_Port = "/dev/ttyACM3";
    // An index of -1 points at no baud rate. The port in the same record is valid, so it would be
    // changed if the client sent the fields one by one and checked each just before sending it.
    record.Baud_Index = -1;
    EXPECT_THROW(following->client.Set_Connection_Parameters(record), std::runtime_error);
    // There is no event to wait for when nothing should happen, so the driver gets half a second
    // in which a wrongly sent setting would come back as a notification.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(following->window.Count(INDI_Parameter_Changed), 0u);
    EXPECT_EQ(following->Read().Serial_Port, "/dev/ttyUSB0");
}

}  // namespace
