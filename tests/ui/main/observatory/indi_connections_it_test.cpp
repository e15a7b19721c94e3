// The connection areas of the mount, focuser and filter wheel panels against
// indiserver with Debian's simulators: server, device list, device connect
// and disconnect read back from the server, the server lost and a second
// server afterwards, the typed port, and a device going away beside the one
// in use.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "indi/indi_client.h"
#include "indi/indi_test_clients.h"
#include "indi/scripted_driver.h"
#include "ui/main/observatory/observatory_test_support.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;

struct Kind_Case {
    int kind;
    const char* device;
    const char* device_type;  // as the lost-server warning names it
    int disconnect_id;        // the device button's while connected
    const char* driver;
};

const Kind_Case Kinds[] = {
    {0, "Telescope Simulator", "MOUNT", 30029, "indi_simulator_telescope"},
    {3, "Focuser Simulator", "Focuser Device", 30033, "indi_simulator_focus"},
    {2, "Filter Simulator", "Filter Wheel", 30035, "indi_simulator_wheel"},
};

const std::vector<std::string> Simulators = {"indi_simulator_telescope", "indi_simulator_focus",
                                             "indi_simulator_wheel"};

// A focuser that deletes its CONNECTION switch and defines it again.
const char* const Flapping_Focuser = R"({"devices": [{"name": "Flapping Focuser", "interface": 8, "camera": false}]})";

class Connections_Test : public Observatory_Test {
protected:
    // The on-screen log, oldest first, for a failure's message.
    static std::string Log_Lines(Observatory_Window* w) {
        std::string text;
        const wxArrayString lines = w->Kvx_Log_List->GetStrings();
        for (size_t i = lines.size(); i-- > 0;) text += std::string(lines[i].utf8_str()) + "\n";
        return text;
    }

    // Connects the focuser panel to the server, chooses the flapping
    // focuser and has it withdraw its switch; the client's connects wait up
    // to the limit.
    static ::testing::AssertionResult Choose_Withdrawn_Focuser(Observatory_Window* w, const Indi_Test_Server& server,
                                                               std::chrono::milliseconds limit) {
        if (!Connect_Server(w, 3, server.Host(), wxString::Format("%d", server.Port())))
            return ::testing::AssertionFailure() << "the server did not connect";
        Device_Panel& panel = w->Panel(3);
        if (!Pump_Until([&] { return panel.device_choice->FindString("Flapping Focuser") != wxNOT_FOUND; }, 10s))
            return ::testing::AssertionFailure() << "the focuser is not offered";
        Choose(panel.device_choice, "Flapping Focuser");
        Korvinex_INDI::indi_client* client = w->Client(3);
        client->Set_Connection_Wait(limit);
        Send_Switch(*client, "Flapping Focuser", "SCRIPT_ACTION", "WITHDRAW_CONNECTION");
        if (!Pump_Until([&] { return !client->getDevice("Flapping Focuser").getProperty("CONNECTION").isValid(); },
                        10s))
            return ::testing::AssertionFailure() << "the switch was not withdrawn";
        return ::testing::AssertionSuccess();
    }
};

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

// The driver of a device in use stops while the server stays: the user is
// told once, naming the device, and the panel goes back to a server without
// that device; once the server offers it again it is chosen and connects.
// Each server also runs a device whose name comes first: the client library
// keeps the device of a stopped driver, unless it is the first by name.
TEST_F(Connections_Test, ADeviceWhoseDriverStopsIsToldOnceAndConnectsAgainWhenItComesBack) {
    const std::map<int, const char*> first_by_name = {
        {0, "indi_simulator_focus"}, {3, "indi_simulator_wheel"}, {2, "indi_simulator_dome"}};
    // The mount asks for the observing site each time it connects: "No".
    Observatory_Window* w = Open_Observatory({wxID_NO, wxID_NO});
    int warnings = 0;
    std::vector<std::unique_ptr<Indi_Test_Server>> servers;
    for (const Kind_Case& c : Kinds) {
        SCOPED_TRACE(c.device);
        servers.push_back(std::make_unique<Indi_Test_Server>(std::vector<std::string>{first_by_name.at(c.kind), c.driver}));
        Indi_Test_Server& server = *servers.back();
        ASSERT_TRUE(server.Started()) << server.Error();
        ASSERT_TRUE(Connect_Device(w, c.kind, server, c.device));
        Device_Panel& panel = w->Panel(c.kind);
        Korvinex_INDI::indi_client* client = w->Client(c.kind);

        ASSERT_TRUE(server.Send(std::string("stop ") + c.driver + "\n"));
        ASSERT_TRUE(Pump_Until([&] { return Count_Shown("Warning") == warnings + 1; }, 15s));
        ++warnings;
        Pump_For(300ms);
        EXPECT_EQ(Count_Shown("Warning"), warnings) << "one box";
        EXPECT_TRUE(Shown_Text(wxString("The INDI server no longer offers the device \"") + c.device +
                               "\" (device type: " + c.device_type + "): its driver has stopped."));
        EXPECT_FALSE(Shown_Text("The INDI server unexpectedly terminated"));
        EXPECT_EQ(panel.device_choice->FindString(c.device), wxNOT_FOUND);
        EXPECT_EQ(panel.device_button->GetLabel(), "Connect");
        EXPECT_FALSE(panel.device_button->IsEnabled()) << "nothing to connect";
        EXPECT_EQ(panel.server_button->GetLabel(), "Disconnect INDI Server") << "the server stays";
        EXPECT_EQ(w->Client(c.kind), client);
        switch (c.kind) {
            case 0: EXPECT_FALSE(w->Mount_Goto_Button->IsEnabled()); break;
            case 3: EXPECT_FALSE(w->Focuser_Stop_Button->IsEnabled()); break;
            default: EXPECT_FALSE(w->Filter_Combo->IsEnabled()); break;
        }

        ASSERT_TRUE(server.Send(std::string("start ") + c.driver + "\n"));
        ASSERT_TRUE(Pump_Until([&] {
            return panel.device_choice->GetStringSelection() == c.device && panel.device_button->IsEnabled();
        }, 15s)) << "the device is chosen again when it comes back\n" << Log_Lines(w);
        Click(panel.device_button);
        ASSERT_TRUE(Pump_Until([&] { return panel.device_button->GetLabel() == "Disconnect"; }, 15s));
        EXPECT_EQ(Device_Value(server, std::string(c.device) + ".CONNECTION.CONNECT"), "On");
    }
    EXPECT_EQ(Count_Shown("Warning"), 3);
}

// Another driver of the device's kind stops while the device is in use.
// Told of that, Debian's client library drops the first device it holds by
// name in place of the stopped one, here the device in use, and refuses its
// reports from then on. The program has the server describe the device
// again: a command from the panel reaches the device, the panel shows what
// the device reports, and nothing is told or reset.
TEST_F(Connections_Test, AnotherDriverStoppingLeavesTheDeviceInUseAnswering) {
    Scripted_Driver second_wheel(R"({"devices": [{"name": "Second Wheel", "interface": 16, "camera": false}]})");
    struct Case {
        int kind;
        const char* device;  // in use, first by name
        std::string driver;
        std::string stopped_driver;
        const char* stopped_device;
        std::function<void(Observatory_Window*)> command;
        std::function<bool(Observatory_Window*)> reported;  // the device's answer shows
    };
    const Case cases[] = {
        {0, "Telescope Simulator", "indi_simulator_telescope", KVX_TEST_MOUNT, "Test Mount",
         [](Observatory_Window* w) { Click(w->Mount_Track_On_Button); },
         [](Observatory_Window* w) { return w->Mount_Tracking_Field->GetValue() == "Tracking ON"; }},
        {3, "Focuser Simulator", "indi_simulator_focus", KVX_TEST_FOCUSER, "Test Focuser",
         [](Observatory_Window* w) {
             w->Focuser_Set_Spin->SetValue(51000);
             Enter(w->Focuser_Set_Spin);
         },
         [](Observatory_Window* w) { return w->Focuser_Position_Text->GetLabel() == "51000" && !w->Focuser_Moving; }},
        {2, "Filter Simulator", "indi_simulator_wheel", second_wheel.Path(), "Second Wheel",
         [](Observatory_Window* w) {
             w->Filter_Combo->SetSelection(2);
             Use(w->Filter_Combo, wxEVT_COMBOBOX);
         },
         [](Observatory_Window* w) { return w->Filter_Slot == 2 && Logged(w, "Filter changed to: Blue"); }},
    };
    // The mount asks for the observing site when it connects: "No".
    Observatory_Window* w = Open_Observatory({wxID_NO});
    std::vector<std::unique_ptr<Indi_Test_Server>> servers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        servers.push_back(std::make_unique<Indi_Test_Server>(std::vector<std::string>{c.driver, c.stopped_driver}));
        Indi_Test_Server& server = *servers.back();
        ASSERT_TRUE(server.Started()) << server.Error();
        ASSERT_TRUE(Connect_Device(w, c.kind, server, c.device));
        Device_Panel& panel = w->Panel(c.kind);
        ASSERT_TRUE(Pump_Until([&] { return panel.device_choice->FindString(c.stopped_device) != wxNOT_FOUND; }));
        const size_t boxes = Shown().size();

        ASSERT_TRUE(server.Send("stop " + c.stopped_driver + "\n"));
        ASSERT_TRUE(Pump_Until([&] { return Logged(w, wxString("Removed Device: ") + c.stopped_device); }, 15s));
        c.command(w);
        EXPECT_TRUE(Pump_Until([&] { return c.reported(w); }, 30s)) << "the device's report did not come\n"
                                                                    << Log_Lines(w);
        Pump_For(300ms);
        EXPECT_EQ(Shown().size(), boxes) << Shown().back().caption << ": " << Shown().back().text;
        EXPECT_EQ(panel.device_choice->GetStringSelection(), c.device);
        EXPECT_EQ(panel.device_button->GetLabel(), "Disconnect");
        EXPECT_EQ(Count_Logged(w, wxString("Added Device: ") + c.device), 1) << "offered anew";
    }
}

// A connect that must wait for its device's switch holds nothing: what the
// window has queued behind the click is handled at once, and the request
// goes once the switch is back.
TEST_F(Connections_Test, TheWindowAnswersWhileAConnectWaitsForItsDevicesSwitch) {
    Scripted_Driver driver(Flapping_Focuser);
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    Observatory_Window* w = Open_Observatory();
    // Far longer than the window may take to answer: a window held by the
    // wait answers only after it.
    ASSERT_TRUE(Choose_Withdrawn_Focuser(w, server, std::chrono::minutes(2)));
    Device_Panel& panel = w->Panel(3);

    // The user clicks "Connect", and another event waits behind the click.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point posted = Clock::now();
    Clock::time_point handled{};
    auto* click = new wxCommandEvent(wxEVT_BUTTON, panel.device_button->GetId());
    click->SetEventObject(panel.device_button);
    panel.device_button->GetEventHandler()->QueueEvent(click);
    w->CallAfter([&] { handled = Clock::now(); });
    ASSERT_TRUE(Pump_Until([&] { return handled != Clock::time_point{}; }, 30s));
    EXPECT_LT(handled - posted, 1s) << "the event behind the click waited for the connect";
    EXPECT_TRUE(Logged(w, "Attempting to connect to device: Flapping Focuser, please wait..."));
    EXPECT_FALSE(panel.device_button->IsEnabled()) << "the connect is under way";
    EXPECT_EQ(Count_Shown("Device Connection"), 0);

    Send_Switch(*w->Client(3), "Flapping Focuser", "SCRIPT_ACTION", "RESTORE_CONNECTION");
    ASSERT_TRUE(Pump_Until([&] { return panel.device_button->GetLabel() == "Disconnect"; }, 15s));
    EXPECT_TRUE(Logged(w, "Connected to Flapping Focuser and is being watched"));
    EXPECT_TRUE(Shown().empty());
}

// The server, or the device, goes while a connect waits for the device's
// switch: one event, one box, and the refusal in the log.
TEST_F(Connections_Test, AConnectWaitingWhenTheServerOrTheDeviceGoesIsToldOnce) {
    Scripted_Driver driver(Flapping_Focuser);
    struct Case {
        const char* name;
        std::function<void(Indi_Test_Server&)> go;
        const char* box;      // the caption of the one box
        const char* refusal;  // in the log
    };
    const Case cases[] = {
        {"server lost", [](Indi_Test_Server& s) { s.Stop(); }, "Warning",
         "the connection to the INDI server was lost"},
        {"device removed", [&](Indi_Test_Server& s) { s.Send("stop " + driver.Path() + "\n"); }, "Device Connection",
         "the INDI server has removed the device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Indi_Test_Server server({driver.Path()});
        ASSERT_TRUE(server.Started()) << server.Error();
        Observatory_Window* w = Open_Observatory();
        ASSERT_TRUE(Choose_Withdrawn_Focuser(w, server, std::chrono::minutes(2)));
        Click(w->Panel(3).device_button);
        c.go(server);
        ASSERT_TRUE(Pump_Until([&] { return Logged(w, c.refusal); }, 30s)) << "no refusal well before the limit";
        ASSERT_TRUE(Pump_Until([&] { return !Shown().empty(); }, 10s));
        Pump_For(500ms);
        ASSERT_EQ(Shown().size(), 1u) << Shown()[1].caption << ": " << Shown()[1].text;
        EXPECT_EQ(Shown()[0].caption, c.box) << Shown()[0].text;
        EXPECT_TRUE(Close(w));
        window_ = nullptr;
    }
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
