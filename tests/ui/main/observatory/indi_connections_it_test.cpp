// The connection areas of the mount, focuser and filter wheel panels against
// indiserver with Debian's simulators: server, device list, device connect
// and disconnect read back from the server, the server lost and a second
// server afterwards, the typed port, and a device going away beside the one
// in use.
#include <gtest/gtest.h>

#include "indi/indi_client.h"
#include "ui/main/observatory/observatory_test_support.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;

struct Kind_Case {
    int kind;
    const char* device;
    const char* device_type;  // as the lost-server warning names it
    int disconnect_id;        // the device button's while connected
};

const Kind_Case Kinds[] = {
    {0, "Telescope Simulator", "MOUNT", 30029},
    {3, "Focuser Simulator", "Focuser Device", 30033},
    {2, "Filter Simulator", "Filter Wheel", 30035},
};

const std::vector<std::string> Simulators = {"indi_simulator_telescope", "indi_simulator_focus",
                                             "indi_simulator_wheel"};

class Connections_Test : public Observatory_Test {};

TEST_F(Connections_Test, KindsConnectTheirDevicesAndFollowTheServerGoingAndComingBack) {
    Indi_Test_Server server(Simulators);
    ASSERT_TRUE(server.Started()) << server.Error();
    // The mount asks for the observing site: "No".
    Observatory_Window* w = Open_Observatory({wxID_NO});

    for (const Kind_Case& c : Kinds) {
        SCOPED_TRACE(c.device);
        ASSERT_TRUE(Connect_Device(w, c.kind, server, c.device));
        Device_Panel& panel = w->Panel(c.kind);
        EXPECT_EQ(Device_Value(server, std::string(c.device) + ".CONNECTION.CONNECT"), "On");
        EXPECT_EQ(panel.device_button->GetId(), c.disconnect_id);
        EXPECT_FALSE(panel.setup_button->IsEnabled()) << "no connection setup while connected";
        EXPECT_FALSE(panel.host_field->IsEnabled());
        EXPECT_TRUE(Logged(w, wxString("Connected to ") + c.device + " and is being watched"));
    }
    EXPECT_EQ(Count_Shown("Geographical Location"), 1) << "asked once, for the mount";
    // Each kind's list holds only devices of its kind.
    EXPECT_EQ(w->Panel(3).device_choice->GetCount(), 1u);
    EXPECT_EQ(w->Panel(2).device_choice->GetCount(), 1u);

    // The focuser disconnected from its panel: the server has it off, the
    // panel offers to connect it again.
    Click(w->Panel(3).device_button);
    ASSERT_TRUE(Device_Reaches(server, "Focuser Simulator.CONNECTION.CONNECT", "Off"));
    ASSERT_TRUE(Pump_Until([&] { return w->Panel(3).device_button->GetLabel() == "Connect"; }));
    EXPECT_TRUE(w->Panel(3).device_button->IsEnabled());
    EXPECT_TRUE(w->Panel(3).setup_button->IsEnabled());
    EXPECT_FALSE(w->Focuser_Stop_Button->IsEnabled());

    // The server dies: every kind is told once and back at "no server".
    server.Stop();
    ASSERT_TRUE(Pump_Until([&] { return Count_Shown("Warning") == 3; }, 15s));
    Pump_For(300ms);
    EXPECT_EQ(Count_Shown("Warning"), 3);
    for (const Kind_Case& c : Kinds) {
        SCOPED_TRACE(c.device);
        Device_Panel& panel = w->Panel(c.kind);
        EXPECT_TRUE(Shown_Text(wxString("The INDI server unexpectedly terminated for device type: ") + c.device_type +
                               "\n\nINDI services are no longer available."));
        EXPECT_EQ(w->Client(c.kind), nullptr);
        EXPECT_EQ(panel.server_button->GetLabel(), "Connect INDI Server");
        EXPECT_TRUE(panel.server_button->IsEnabled());
        EXPECT_TRUE(panel.host_field->IsEnabled());
        EXPECT_EQ(panel.device_choice->GetCount(), 0u);
        EXPECT_FALSE(panel.device_choice->IsEnabled());
        EXPECT_FALSE(panel.device_button->IsEnabled());
        EXPECT_EQ(panel.device_button->GetLabel(), "Connect");
    }
    EXPECT_EQ(w->Focuser_Position_Text->GetLabel(), "No Data");
    EXPECT_FALSE(w->Filter_Combo->IsEnabled());

    // A new server on another port: the panels connect again with new clients.
    Indi_Test_Server again(Simulators);
    ASSERT_TRUE(again.Started()) << again.Error();
    for (const Kind_Case& c : Kinds) {
        SCOPED_TRACE(c.device);
        ASSERT_TRUE(Connect_Device(w, c.kind, again, c.device));
        EXPECT_EQ(Device_Value(again, std::string(c.device) + ".CONNECTION.CONNECT"), "On");
    }
    EXPECT_EQ(w->Advanced_Config.port_focuser, again.Port()) << "the port typed is kept";

    // Disconnecting on purpose shows no warning.
    const int warnings = Count_Shown("Warning");
    for (const Kind_Case& c : Kinds) Click(w->Panel(c.kind).server_button);
    ASSERT_TRUE(Pump_Until([&] {
        for (const Kind_Case& c : Kinds)
            if (w->Client(c.kind) != nullptr) return false;
        return true;
    }));
    EXPECT_EQ(Count_Shown("Warning"), warnings);
    EXPECT_TRUE(Logged(w, "return code is: 0"));
}

TEST_F(Connections_Test, ThePortIsReadAsTypedAndAFailedAttemptKeepsTheClient) {
    Indi_Test_Server server({"indi_simulator_focus"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Observatory_Window* w = Open_Observatory();
    Device_Panel& panel = w->Panel(3);
    const int stored_port = w->Advanced_Config.port_focuser;

    // Letters only: nothing is tried, the button comes back, the settings stay.
    panel.port_field->SetValue("abc");
    Click(panel.server_button);
    EXPECT_TRUE(panel.server_button->IsEnabled());
    EXPECT_EQ(panel.server_button->GetLabel(), "Connect INDI Server");
    EXPECT_EQ(w->Advanced_Config.port_focuser, stored_port);

    // Nothing listens there: the client's text is logged and the client stays.
    panel.port_field->SetValue(wxString::Format("%d", Indi_Test_Server::Free_Port()));
    Click(panel.server_button);
    Korvinex_INDI::indi_client* first = w->Client(3);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Logged(w, "failed, check host and port"));
    EXPECT_TRUE(panel.server_button->IsEnabled());

    // Digits followed by letters: the digits are the port; the log shows the text.
    const wxString typed = wxString::Format("%dxyz", server.Port());
    ASSERT_TRUE(Connect_Server(w, 3, server.Host(), typed));
    EXPECT_EQ(w->Client(3), first) << "the same client tries again";
    EXPECT_TRUE(Logged(w, "on " + typed + ", please wait..."));
    EXPECT_EQ(w->Advanced_Config.port_focuser, server.Port());

    // An empty field holds the button back; filling it gives it back.
    Click(panel.server_button);
    ASSERT_TRUE(Pump_Until([&] { return w->Client(3) == nullptr; }));
    panel.host_field->SetValue("");
    EXPECT_FALSE(panel.server_button->IsEnabled());
    EXPECT_TRUE(w->Panel(2).server_button->IsEnabled()) << "other kinds are not affected";
    panel.host_field->SetValue("127.0.0.1");
    EXPECT_TRUE(panel.server_button->IsEnabled());
}

TEST_F(Connections_Test, AnotherDeviceGoingAwayLeavesTheOneInUseConnected) {
    Indi_Test_Server server({"indi_simulator_focus", KVX_TEST_FOCUSER});
    ASSERT_TRUE(server.Started()) << server.Error();
    Observatory_Window* w = Open_Observatory();
    ASSERT_TRUE(Connect_Device(w, 3, server, "Focuser Simulator"));
    Device_Panel& panel = w->Panel(3);
    ASSERT_TRUE(Pump_Until([&] { return panel.device_choice->GetCount() == 2; }));

    // The server's notice that the other focuser went (stopping its driver
    // leaves the client library's copy of the device behind, which is not
    // what this test is about).
    Kvx_INDI_Event* removed = New_INDI_Event(INDI_Device_Removed, INDI_Kind_Focuser);
    removed->SetString("Test Focuser");
    w->GetEventHandler()->QueueEvent(removed);
    ASSERT_TRUE(Pump_Until([&] { return Logged(w, "Removed Device: Test Focuser"); }, 10s));
    EXPECT_EQ(panel.device_choice->GetCount(), 1u);
    EXPECT_EQ(panel.device_choice->GetStringSelection(), "Focuser Simulator");
    EXPECT_EQ(panel.device_button->GetLabel(), "Disconnect");
    EXPECT_TRUE(w->Focuser_Stop_Button->IsEnabled());
    EXPECT_TRUE(w->Focuser_Set_Spin->IsEnabled());
}

// A device the server announces while another is being connected, and
// again while that one is in use, leaves the chosen one chosen: it is
// watched once connected and stays connected.
TEST_F(Connections_Test, ADeviceAppearingLeavesTheChosenOneChosen) {
    Indi_Test_Server server({"indi_simulator_focus"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Observatory_Window* w = Open_Observatory();
    ASSERT_TRUE(Connect_Server(w, 3, server.Host(), wxString::Format("%d", server.Port())));
    Device_Panel& panel = w->Panel(3);
    ASSERT_TRUE(Pump_Until([&] { return panel.device_choice->FindString("Focuser Simulator") != wxNOT_FOUND; }, 10s));
    const auto announce = [&](const char* name) {
        Kvx_INDI_Event* added = New_INDI_Event(INDI_Device_Added, INDI_Kind_Focuser);
        added->SetString(name);
        w->GetEventHandler()->QueueEvent(added);
    };

    Choose(panel.device_choice, "Focuser Simulator");
    Click(panel.device_button);
    // Queued now, it comes before the server confirms the connection.
    announce("Test Focuser");
    ASSERT_TRUE(Pump_Until([&] { return panel.device_button->GetLabel() == "Disconnect"; }, 15s));
    EXPECT_TRUE(Logged(w, "Connected to Focuser Simulator and is being watched"));
    EXPECT_EQ(panel.device_choice->GetStringSelection(), "Focuser Simulator");

    announce("Another Focuser");
    ASSERT_TRUE(Pump_Until([&] { return Logged(w, "Added Device: Another Focuser"); }, 10s));
    EXPECT_EQ(panel.device_choice->GetCount(), 3u);
    EXPECT_EQ(panel.device_choice->GetStringSelection(), "Focuser Simulator");
    EXPECT_EQ(panel.device_button->GetLabel(), "Disconnect");
    EXPECT_TRUE(panel.device_button->IsEnabled());
    EXPECT_TRUE(w->Focuser_Stop_Button->IsEnabled());
}

}  // namespace
}  // namespace kvx_test
