// The shared part of the INDI device clients against a real indiserver with
// Debian's simulator drivers: server connection and its end, devices
// arriving and going, device connections and messages, each as the queued
// notification the main window gets.
#include "indi/indi_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <wx/thread.h>

#include "indi/indi_event_recorder.h"
#include "indi/indi_focuser.h"
#include "indi/indi_test_clients.h"
#include "indi/scripted_driver.h"
#include "support/gui_support.h"
#include "support/indi_server.h"
#include "support/joined_thread.h"
#include "support/log_capture.h"

namespace {

using Korvinex_INDI::indi_client;
using kvx_test::INDI_Event_Recorder;
using kvx_test::Indi_Test_Server;
using namespace std::chrono_literals;

const std::vector<std::string> All_Simulators = {"indi_simulator_telescope", "indi_simulator_ccd",
                                                 "indi_simulator_focus", "indi_simulator_wheel"};

std::string Server_Text(const Indi_Test_Server& server) {
    return server.Host() + " on " + std::to_string(server.Port());
}

// A client of one kind connected to the test's server, recording what it sends.
struct Connected_Client {
    Connected_Client(const Indi_Test_Server& server, int32_t kind)
        : client(&window, kind, "[INDI-TEST] ") {
        client.Connect_Server(server.Host(), server.Port());
    }
    INDI_Event_Recorder window;
    indi_client client;
};

TEST(Indi_Client, EachKindHearsOfTheDevicesOfItsKind) {
    Indi_Test_Server server(All_Simulators);
    ASSERT_TRUE(server.Started()) << server.Error();
    struct Case {
        int32_t kind;
        std::set<std::string> devices;
    };
    // The CCD simulator also has a filter wheel in it (interface 22).
    const Case cases[] = {
        {INDI_Kind_Mount, {"Telescope Simulator"}},
        {INDI_Kind_Camera, {"CCD Simulator"}},
        {INDI_Kind_Filter_Wheel, {"Filter Simulator", "CCD Simulator"}},
        {INDI_Kind_Focuser, {"Focuser Simulator"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Connected_Client connected(server, c.kind);
        EXPECT_TRUE(connected.client.Is_Server_Connected());
        ASSERT_TRUE(kvx_test::Wait_Until([&] { return connected.window.Count(INDI_Device_Added) >= c.devices.size(); }));
        std::this_thread::sleep_for(300ms);  // no device of another kind follows

        const auto events = connected.window.All();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front().GetId(), INDI_Server_Connected) << "the connection comes first";
        EXPECT_EQ(events.front().GetString(), Server_Text(server));
        std::set<std::string> added;
        for (const auto& e : connected.window.With_Id(INDI_Device_Added))
            added.insert(e.GetString().ToStdString());
        EXPECT_EQ(added, c.devices);
        for (const auto& e : events) EXPECT_EQ(e.Device_Kind, c.kind);
        EXPECT_GT(connected.window.From_Other_Threads(), 0u) << "devices arrive on the listening thread";
    }
}

TEST(Indi_Client, DevicesConnectDisconnectAndReconnectWhenWatched) {
    Indi_Test_Server server({"indi_simulator_focus"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Connected_Client connected(server, INDI_Kind_Focuser);
    indi_client& client = connected.client;
    INDI_Event_Recorder& window = connected.window;
    const std::string name = "Focuser Simulator";
    ASSERT_TRUE(window.Wait_For(INDI_Device_Added, name));

    // Watching a device that is not connected sends nothing to it.
    client.Watch_Device(name);
    EXPECT_EQ(client.Followed_Device(), name);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(window.Count(INDI_Device_Connection), 0u);

    client.Connect_Device(name);
    auto connected_event = window.Wait_For_Match(
        [&](const Kvx_INDI_Event& e) { return e.GetId() == INDI_Device_Connection && e.GetInt() == 0; });
    ASSERT_TRUE(connected_event);
    EXPECT_EQ(connected_event->GetString(), name);
    EXPECT_TRUE(client.Is_Device_Connected(name));
    EXPECT_FALSE(client.Is_Device_Connected("No Such Focuser"));

    // Watching a connected device re-connects it: off, then on again.
    window.Clear();
    client.Watch_Device(name);
    ASSERT_TRUE(kvx_test::Wait_Until([&] {
        const auto changes = window.With_Id(INDI_Device_Connection);
        bool off = false;
        for (const auto& e : changes) {
            if (e.GetInt() == 1) off = true;
            if (off && e.GetInt() == 0) return true;
        }
        return false;
    }));

    window.Clear();
    client.Disconnect_Device(name);
    ASSERT_TRUE(window.Wait_For_Match(
        [&](const Kvx_INDI_Event& e) { return e.GetId() == INDI_Device_Connection && e.GetInt() == 1; }));
    EXPECT_TRUE(kvx_test::Wait_Until([&] { return !client.Is_Device_Connected(name); }));
}

// A server may forward a driver's first answer in pieces: DRIVER_INFO, and
// the CONNECTION switch only with the next piece. A device is offered once
// it can be connected, and a connect asked for before then waits for the
// switch; neither is lost.
TEST(Indi_Client, AConnectIsSentOnceTheDevicesConnectionSwitchCame) {
    kvx_test::Scripted_Driver driver(
        R"({"devices": [{"name": "Slow Focuser", "interface": 8, "camera": false, "connection_delay_ms": 300}]})");
    for (const bool when_offered : {true, false}) {
        SCOPED_TRACE(when_offered ? "connected as soon as offered" : "connected before the server described it");
        Indi_Test_Server server({driver.Path()});
        ASSERT_TRUE(server.Started()) << server.Error();
        Connected_Client connected(server, INDI_Kind_Focuser);
        if (when_offered) {
            ASSERT_TRUE(connected.window.Wait_For(INDI_Device_Added, "Slow Focuser"));
        }
        ASSERT_NO_THROW(connected.client.Connect_Device("Slow Focuser"));
        EXPECT_TRUE(connected.window.Wait_For_Match([&](const Kvx_INDI_Event& e) {
            return e.GetId() == INDI_Device_Connection && e.GetInt() == 0 && e.GetString() == "Slow Focuser";
        }));
        EXPECT_TRUE(connected.client.Is_Device_Connected("Slow Focuser"));
        EXPECT_EQ(connected.window.Count(INDI_Device_Added), 1u) << "offered once";
    }
}

// A client whose connect waits far longer than a test takes for a
// CONNECTION switch that does not come: a wait that ran to its limit cannot
// be mistaken for one that ended on what the server did.
class Patient_Client : public indi_client {
public:
    static constexpr auto Limit = std::chrono::minutes(2);
    explicit Patient_Client(wxEvtHandler* window) : indi_client(window, INDI_Kind_Focuser, "[INDI-TEST] ") {
        Set_Connection_Wait(Limit);
    }
    bool Knows(const std::string& device) const { return Helper->Records.Is_Known(device); }
    bool Has_Switch(const std::string& device) const {
        return Helper->Records.Connection_Switch(device, 0ms).isValid();
    }
    int Waits() const { return Helper->Records.Waits_Under_Way(); }
};

// The server describes a device but never its CONNECTION switch; a connect
// waits for it, without holding the caller. The device or the server going
// away ends the wait then, and the refusal that comes says which.
TEST(Indi_Client, AConnectWaitingForTheSwitchEndsWhenTheDeviceOrTheServerGoes) {
    kvx_test::Scripted_Driver driver(
        R"({"devices": [{"name": "Silent Focuser", "interface": 8, "camera": false, "connection_delay_ms": -1}]})");
    struct Case {
        const char* name;
        std::function<bool(Indi_Test_Server&)> go;
        const char* refusal;
        int why;
    };
    const Case cases[] = {
        {"device removed", [&](Indi_Test_Server& s) { return s.Send("stop " + driver.Path() + "\n"); },
         "Unable to connect to device: Silent Focuser, the INDI server has removed the device.",
         Connect_Device_Removed},
        {"server lost",
         [](Indi_Test_Server& s) {
             s.Stop();
             return true;
         },
         "Unable to connect to device: Silent Focuser, the connection to the INDI server was lost. INDI services "
         "are no longer available.",
         Connect_Server_Lost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Indi_Test_Server server({driver.Path()});
        ASSERT_TRUE(server.Started()) << server.Error();
        INDI_Event_Recorder window;
        Patient_Client client(&window);
        client.Connect_Server(server.Host(), server.Port());
        ASSERT_TRUE(kvx_test::Wait_Until([&] { return client.Knows("Silent Focuser"); }));

        ASSERT_NO_THROW(client.Connect_Device("Silent Focuser"));
        EXPECT_EQ(client.Followed_Device(), "Silent Focuser");
        ASSERT_TRUE(kvx_test::Wait_Until([&] { return client.Waits() == 1; })) << "the wait is under way";
        ASSERT_TRUE(c.go(server));
        // Far below the wait's limit: the refusal comes on the event.
        const auto refused = window.Wait_For(INDI_Connect_Refused, c.refusal, 30s);
        ASSERT_TRUE(refused) << "no refusal well before the wait's limit";
        EXPECT_EQ(refused->GetInt(), c.why);
        EXPECT_EQ(refused->Text_1, "Silent Focuser");
        EXPECT_EQ(client.Waits(), 0);
        EXPECT_EQ(window.Count(INDI_Connect_Refused), 1u);
    }
}

// A driver may delete its CONNECTION switch and define it again. A connect
// asked for meanwhile returns at once, waits for the switch and is sent when
// it comes; the device is offered only once.
TEST(Indi_Client, AConnectAskedWhileTheSwitchIsWithdrawnIsSentWhenItComesBack) {
    kvx_test::Scripted_Driver driver(
        R"({"devices": [{"name": "Flapping Focuser", "interface": 8, "camera": false}]})");
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    INDI_Event_Recorder window;
    Patient_Client client(&window);
    client.Connect_Server(server.Host(), server.Port());
    ASSERT_TRUE(window.Wait_For(INDI_Device_Added, "Flapping Focuser"));
    ASSERT_TRUE(client.Has_Switch("Flapping Focuser"));

    kvx_test::Send_Switch(client, "Flapping Focuser", "SCRIPT_ACTION", "WITHDRAW_CONNECTION");
    ASSERT_TRUE(kvx_test::Wait_Until([&] { return !client.Has_Switch("Flapping Focuser"); }));
    // Were the wait the caller's, the switch would never come back (the
    // test restores it only afterwards) and the call would end at the limit.
    ASSERT_NO_THROW(client.Connect_Device("Flapping Focuser"));
    ASSERT_TRUE(kvx_test::Wait_Until([&] { return client.Waits() == 1; })) << "the request waits";
    EXPECT_FALSE(client.Is_Device_Connected("Flapping Focuser"));

    kvx_test::Send_Switch(client, "Flapping Focuser", "SCRIPT_ACTION", "RESTORE_CONNECTION");
    EXPECT_TRUE(window.Wait_For_Match([&](const Kvx_INDI_Event& e) {
        return e.GetId() == INDI_Device_Connection && e.GetInt() == 0 && e.GetString() == "Flapping Focuser";
    }));
    EXPECT_TRUE(client.Is_Device_Connected("Flapping Focuser"));
    EXPECT_EQ(client.Waits(), 0);
    EXPECT_EQ(window.Count(INDI_Device_Added), 1u) << "offered once";
    EXPECT_EQ(window.Count(INDI_Connect_Refused), 0u);
}

TEST(Indi_Client, DeviceMessagesArriveAsTheirText) {
    Indi_Test_Server server({"indi_simulator_telescope"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Connected_Client connected(server, INDI_Kind_Mount);
    ASSERT_TRUE(connected.window.Wait_For(INDI_Device_Added, "Telescope Simulator"));
    connected.client.Connect_Device("Telescope Simulator");
    EXPECT_TRUE(connected.window.Wait_For_Match([](const Kvx_INDI_Event& e) {
        return e.GetId() == INDI_Device_Message && e.GetString().Contains("Telescope simulator is online.");
    }));
}

TEST(Indi_Client, AStoppedDriverRemovesItsDevice) {
    Indi_Test_Server server({"indi_simulator_focus", "indi_simulator_wheel"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Connected_Client connected(server, INDI_Kind_Focuser);
    ASSERT_TRUE(connected.window.Wait_For(INDI_Device_Added, "Focuser Simulator"));
    connected.client.Watch_Device("Focuser Simulator");

    ASSERT_TRUE(server.Send("stop indi_simulator_wheel\n"));
    ASSERT_TRUE(server.Send("stop indi_simulator_focus\n"));
    EXPECT_TRUE(connected.window.Wait_For(INDI_Device_Removed, "Focuser Simulator"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(connected.window.Count(INDI_Device_Removed), 1u) << "the wheel is not a focuser";
}

// A device whose driver stops, and then starts again, is offered again and
// connects. The client library keeps the device of a stopped driver, with
// its properties, when it is not the first of the server's devices by name
// (the filter wheel comes before the focuser here).
TEST(Indi_Client, ADeviceWhoseDriverStopsIsOfferedAgainWhenItComesBackAndConnects) {
    Indi_Test_Server server({"indi_simulator_wheel", "indi_simulator_focus"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Connected_Client connected(server, INDI_Kind_Focuser);
    INDI_Event_Recorder& window = connected.window;
    ASSERT_TRUE(window.Wait_For(INDI_Device_Added, "Focuser Simulator"));
    connected.client.Set_Device_Name("Focuser Simulator");
    connected.client.Watch_Device("Focuser Simulator");
    connected.client.Connect_Device("Focuser Simulator");
    ASSERT_TRUE(kvx_test::Wait_Until([&] { return connected.client.Is_Device_Connected("Focuser Simulator"); }));

    ASSERT_TRUE(server.Send("stop indi_simulator_focus\n"));
    ASSERT_TRUE(window.Wait_For(INDI_Device_Removed, "Focuser Simulator"));
    EXPECT_FALSE(connected.client.Is_Device_Connected("Focuser Simulator"));
    window.Clear();
    ASSERT_TRUE(server.Send("start indi_simulator_focus\n"));
    ASSERT_TRUE(window.Wait_For(INDI_Device_Added, "Focuser Simulator")) << "not offered again";
    connected.client.Connect_Device("Focuser Simulator");
    EXPECT_TRUE(window.Wait_For_Match([](const Kvx_INDI_Event& e) {
        return e.GetId() == INDI_Device_Connection && e.GetInt() == 0 && e.GetString() == "Focuser Simulator";
    }));
    EXPECT_TRUE(kvx_test::Wait_Until([&] { return connected.client.Is_Device_Connected("Focuser Simulator"); }));
}

// Told that a driver stopped, Debian's client library erases the first
// device it holds by name in place of the stopped one: here the focuser in
// use, whose reports it then refuses. The client has the server describe
// the device again: it goes on taking requests and reporting them, and
// nothing offers, connects or defines it anew to the window.
TEST(Indi_Client, ADeviceTheLibraryDropsForAnotherStoppedDriverGoesOnReporting) {
    Indi_Test_Server server({"indi_simulator_focus", KVX_TEST_FOCUSER});
    ASSERT_TRUE(server.Started()) << server.Error();
    kvx_test::Log_File_Capture log;
    kvx_test::Following<Korvinex_INDI::indi_focuser> focuser(server, "Focuser Simulator");
    ASSERT_TRUE(focuser.ready);
    INDI_Event_Recorder& window = focuser.window;
    Korvinex_INDI::indi_focuser& client = *focuser.client;
    ASSERT_TRUE(window.Wait_For(INDI_Device_Added, "Test Focuser"));
    ASSERT_TRUE(kvx_test::Wait_Until_Works([&] { client.Get_Max_Position(false); }));
    ASSERT_TRUE(window.Wait_For_Match([](const Kvx_INDI_Event& e) { return e.GetId() == INDI_Focuser_First_Position; }));
    window.Clear();

    ASSERT_TRUE(server.Send(std::string("stop ") + KVX_TEST_FOCUSER + "\n"));
    ASSERT_TRUE(window.Wait_For(INDI_Device_Removed, "Test Focuser"));
    client.Set_Position(50500);
    EXPECT_TRUE(window.Wait_For_Match([](const Kvx_INDI_Event& e) {
        return e.GetId() == INDI_Focuser_Position && e.Int_2 == 50500 && !e.Flag;
    }, 30s)) << "the focuser's reports do not reach the client";
    EXPECT_EQ(client.Get_Position(), 50500);
    EXPECT_TRUE(log.Has("[INDI-FOCUSER] Asked the INDI server to describe the device Focuser Simulator again"));
    EXPECT_TRUE(client.Is_Device_Connected("Focuser Simulator"));
    EXPECT_EQ(window.Count(INDI_Device_Removed), 1u);
    for (const int id : {INDI_Device_Added, INDI_Device_Connection, INDI_Focuser_First_Position})
        EXPECT_EQ(window.Count(id), 0u) << "event " << id;
}

TEST(Indi_Client, ARequestedDisconnectIsReportedUnlessQuiet) {
    Indi_Test_Server server({"indi_simulator_focus"});
    ASSERT_TRUE(server.Started()) << server.Error();
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        Connected_Client connected(server, INDI_Kind_Focuser);
        ASSERT_TRUE(connected.window.Wait_For(INDI_Device_Added, "Focuser Simulator"));
        connected.client.Watch_Device("Focuser Simulator");

        connected.client.Disconnect_Server(quiet);
        EXPECT_FALSE(connected.client.Is_Server_Connected());
        EXPECT_EQ(connected.client.Followed_Device(), "");
        std::this_thread::sleep_for(300ms);
        const auto ends = connected.window.With_Id(INDI_Server_Disconnected);
        if (quiet) {
            EXPECT_TRUE(ends.empty());
        } else {
            ASSERT_EQ(ends.size(), 1u);
            EXPECT_EQ(ends[0].Exit_Code, 0);
            EXPECT_EQ(ends[0].GetString(), Server_Text(server));
        }
    }
}

// After a quiet disconnect the client connects again; the server then going
// away is reported, and the client connects to a new server.
TEST(Indi_Client, AServerGoingAwayIsReportedAndTheClientConnectsAgain) {
    auto server = std::make_unique<Indi_Test_Server>(std::vector<std::string>{"indi_simulator_focus"});
    ASSERT_TRUE(server->Started()) << server->Error();
    Connected_Client connected(*server, INDI_Kind_Focuser);
    indi_client& client = connected.client;
    client.Disconnect_Server(true);
    client.Connect_Server(server->Host(), server->Port());
    ASSERT_TRUE(connected.window.Wait_For(INDI_Device_Added, "Focuser Simulator"));
    const std::string text = Server_Text(*server);

    server->Stop();
    auto lost = connected.window.Wait_For(INDI_Server_Disconnected, text);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->Exit_Code, -1);
    EXPECT_FALSE(client.Is_Server_Connected());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(connected.window.Count(INDI_Server_Disconnected), 1u);

    Indi_Test_Server next({"indi_simulator_focus"});
    ASSERT_TRUE(next.Started()) << next.Error();
    connected.window.Clear();
    ASSERT_NO_THROW(client.Connect_Server(next.Host(), next.Port()));
    EXPECT_TRUE(client.Is_Server_Connected());
    EXPECT_TRUE(connected.window.Wait_For(INDI_Server_Connected, Server_Text(next)));
    EXPECT_TRUE(connected.window.Wait_For(INDI_Device_Added, "Focuser Simulator"));
}

// The tests' own servers: one started on a port another server holds is
// not taken for started because that port answers; it moves to a port of
// its own, where its own drivers are.
TEST(Indi_Test_Server, APortAnotherServerHoldsIsNotTakenForItsOwn) {
    Indi_Test_Server first({"indi_simulator_focus"});
    ASSERT_TRUE(first.Started()) << first.Error();
    Indi_Test_Server second({"indi_simulator_wheel"}, first.Port());
    ASSERT_TRUE(second.Started()) << second.Error();
    EXPECT_NE(second.Port(), first.Port());
    Connected_Client connected(second, INDI_Kind_Filter_Wheel);
    EXPECT_TRUE(connected.window.Wait_For(INDI_Device_Added, "Filter Simulator"));
}

TEST(Indi_Client, AServerThatDoesNotAnswerIsAnErrorAndNoNotification) {
    INDI_Event_Recorder window;
    indi_client client(&window, INDI_Kind_Camera, "[INDI-CAMERA] ");
    const int port = Indi_Test_Server::Free_Port();
    try {
        client.Connect_Server("127.0.0.1", port);
        FAIL() << "connected";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed connection: 127.0.0.1 on " + std::to_string(port) + " failed, check host and port");
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(window.Size(), 0u);
    EXPECT_FALSE(client.Is_Server_Connected());
}

TEST(Indi_Client, AClientWithoutAWindowWorksAndPostsNothing) {
    kvx_test::Log_File_Capture log;
    Indi_Test_Server server({"indi_simulator_focus"});
    ASSERT_TRUE(server.Started()) << server.Error();
    indi_client client(nullptr, INDI_Kind_Focuser, "[INDI-FOCUSER] ");
    client.Connect_Server(server.Host(), server.Port());
    ASSERT_TRUE(kvx_test::Wait_Until([&] { return log.Has("[INDI-FOCUSER] Event pointer is null: A3"); }));
    EXPECT_TRUE(log.Has("[INDI-FOCUSER] Connected to temporary INDI server"));
    EXPECT_TRUE(log.Has("[INDI-FOCUSER] Event pointer is null: A1"));
    client.Disconnect_Server(false);
    EXPECT_TRUE(log.Has("[INDI-FOCUSER] Event pointer is null: A2"));
}

// A real window: the notifications are handled later, on the user-interface thread.
TEST(Indi_Client, NotificationsAreHandledOnTheUserInterfaceThread) {
    Indi_Test_Server server({"indi_simulator_wheel"});
    ASSERT_TRUE(server.Started()) << server.Error();
    wxEvtHandler window;
    std::vector<std::pair<int, bool>> handled;  // id, on the main thread
    for (int id : {INDI_Server_Connected, INDI_Device_Added})
        window.Bind(Kvx_INDI_Event_Type,
                    [&](Kvx_INDI_Event& e) { handled.emplace_back(e.GetId(), wxIsMainThread()); }, id);
    indi_client client(&window, INDI_Kind_Filter_Wheel, "[INDI-FW] ");
    client.Connect_Server(server.Host(), server.Port());
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return handled.size() >= 2; }, 10s));
    EXPECT_EQ(handled[0].first, INDI_Server_Connected);
    EXPECT_EQ(handled[1].first, INDI_Device_Added);
    for (const auto& h : handled) EXPECT_TRUE(h.second);
    client.Disconnect_Server(true);
}

// The main window deletes a client in the handler of its server's end; the
// listening thread may still be finishing that report.
TEST(Indi_Client, AClientDeletedRightAfterItsServerWentAwayIsSafe) {
    for (int round = 0; round < 3; ++round) {
        Indi_Test_Server server({"indi_simulator_focus"});
        ASSERT_TRUE(server.Started()) << server.Error();
        INDI_Event_Recorder window;
        auto client = std::make_unique<indi_client>(&window, INDI_Kind_Focuser, "[INDI-FOCUSER] ");
        client->Connect_Server(server.Host(), server.Port());
        ASSERT_TRUE(window.Wait_For(INDI_Device_Added, "Focuser Simulator"));
        server.Stop();
        ASSERT_TRUE(window.Wait_For_Match([](const Kvx_INDI_Event& e) { return e.GetId() == INDI_Server_Disconnected; }));
        client.reset();
    }
}

}  // namespace
