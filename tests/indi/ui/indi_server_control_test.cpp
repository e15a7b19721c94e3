// The INDI server control's decisions, on a scripted host: how exit codes,
// usage texts and process lists are judged, which processes a kill may
// reach, and how a closed SSH session is answered.
#include "indi/ui/indi_server_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

#include "indi/ui/scripted_host.h"

namespace {

using kvx_test::Args;
using kvx_test::Scripted_Host;

// Runs the server control's searches, starts, kills and path changes without a real server and
// checks what it asked of the host and told the user. Each test first sets what the scripted host
// will answer and which processes exist, calls the control, then reads the host's recorded runs,
// starts and FIFO lines and the view's recorded logs, states and questions. The control works on
// the fixture's own host and view, so a loop resets them by assigning fresh objects to the same
// variables. This text is the default server output, and the version is read from it.
const char* const Usage =
    "2026-12-18T02:31:09: startup: indiserver\nUsage: indiserver [options] driver [driver ...]\n"
    "Purpose: server for local and remote INDI drivers\nINDI Library: 1.9.9\nCode 1.9.9-tgz. "
    "Protocol 1.7.\nOptions:\n";

// Keeps what the control shows in the order of the calls, and answers its two questions from
// kill_answer and path_answer, which a test sets beforehand. The default answers are "do not kill"
// and Cancel.
class Recording_View : public Server_Control_View {
public:
    std::vector<std::pair<std::string, int>> logs;
    std::vector<int> states;
    std::vector<std::string> state_texts;
    std::vector<std::string> paths;
    std::vector<std::string> questions;
    int led_off = 0;
    int modes_shown = 0;
    int drivers_populated = 0;
    bool kill_answer = false;
    std::optional<std::string> path_answer;  // none: Cancel

    void Log(const std::string& text, int level) override { logs.emplace_back(text, level); }
    void Set_State(int state) override { states.push_back(state); }
    void Show_Server_State(const std::string& text) override { state_texts.push_back(text); }
    void Show_Path(const std::string& root) override { paths.push_back(root); }
    void Server_Led_Off() override { ++led_off; }
    void Show_Mode() override { ++modes_shown; }
    bool Ask_Kill_Foreign_Server(const std::string& message) override {
        questions.push_back(message);
        return kill_answer;
    }
    // Cancel returns false and leaves root untouched. An empty path_answer is a different case:
    // the user pressed OK with an empty field.
    bool Ask_Server_Path(std::string& root) override {
        if (!path_answer) return false;
        root = *path_answer;
        return true;
    }
    void Populate_Drivers() override { ++drivers_populated; }

    // Finds an exact text and level anywhere in the log, so it proves neither the order of
    // messages nor how often one came.
    bool Logged(const std::string& text, int level) const {
        return std::find(logs.begin(), logs.end(), std::make_pair(text, level)) != logs.end();
    }
    // Gives -1 when no state was set, because back() on an empty vector is undefined.
    int Last_State() const { return states.empty() ? -1 : states.back(); }
};

// args is the whole command line with the program first; own is false for a process of another
// user.
Host_Process Server(long pid, bool own, const Args& args) {
    return Host_Process{pid, own, args};
}

class Server_Control_Test : public ::testing::Test {
protected:
    Scripted_Host host;
    Recording_View view;
    // Must stay below host and view: members are built in the order of declaration, and the
    // control is given both.
    Indi_Server_Control control{host, view};

    // Gives this code and output to any program whose path ends in "indiserver", whatever root it
    // lies under; other programs succeed silently. The lambda copies its values because it is
    // called after this function has returned.
    void Answer_Server_With(unsigned code, const std::string& output = Usage) {
        host.answer = [=](const Args& args) -> std::pair<unsigned, std::string> {
            // "indiserver" has 10 letters, so for "/usr/bin/indiserver" (19) the comparison starts
            // at 9. The length test comes first because size() - 10 would wrap round for a short
            // name such as "rm", and compare would throw.
            if (args[0].size() >= 10 && args[0].compare(args[0].size() - 10, 10, "indiserver") == 0)
                return {code, output};
            return {0, ""};
        };
    }
};

TEST_F(Server_Control_Test, FindServerJudgesTheServersExitCode) {
    struct Case {
        unsigned code;
        const char* log;
        int state;
    };
    // Codes 0 and 2 both count as a found server, 1 and 127 as none there, and other codes as one
    // that cannot run. The last row holds the largest 32-bit value, which must be printed as
    // unsigned and not as -1.
    const Case cases[] = {
        {0, "Found server on Host = Local at: /usr/bin/indiserver", Server_State_Stopped},
        {2, "Found server on Host = Local at: /usr/bin/indiserver", Server_State_Stopped},
        {1, "Server not found.", Server_State_Unusable},
        {127, "Server not found.", Server_State_Unusable},
        {126, "Server cannot run. Exit code was: 126", Server_State_Unusable},
        {4294967295u, "Server cannot run. Exit code was: 4294967295", Server_State_Unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        view = Recording_View();
        Answer_Server_With(c.code);
        control.Find_Server();
        EXPECT_TRUE(view.Logged("Searching for Server, please wait...", Log_Level_INDI));
        EXPECT_TRUE(view.Logged(c.log, Log_Level_INDI));
        EXPECT_EQ(view.Last_State(), c.state);
        const bool found = c.state == Server_State_Stopped;
        // The output holds a version in every case, so its absence from the log in the failing
        // cases comes from the exit code alone.
        EXPECT_EQ(view.Logged("Server Version: 1.9.9", Log_Level_INDI), found);
        EXPECT_EQ(view.paths, found ? std::vector<std::string>{"/usr"} : std::vector<std::string>{});
    }
}

TEST_F(Server_Control_Test, TheVersionIsTheTextBetweenItsMarkers) {
    // A line end of any of the three kinds is cut from the version. A text lacking either "INDI
    // Library: " or "Code" gives ERR, while "Code" standing before the library marker does no
    // harm.
    const std::pair<const char*, const char*> cases[] = {
        {Usage, "1.9.9"},
        {"INDI Library: 2.0.4\r\nCode 2.0.4-tgz.", "2.0.4"},
        {"INDI Library: 1.9.9\rCode", "1.9.9"},
        {"Code first, then INDI Library: 1.8.1", "1.8.1"},
        {"INDI Library: 1.9.9 and nothing more", "ERR"},
        {"Usage: indiserver\nCode 1.9.9", "ERR"},
        {"", "ERR"},
    };
    for (const auto& c : cases) {
        view = Recording_View();
        Answer_Server_With(2, c.first);
        control.Show_Server_Version();
        EXPECT_TRUE(view.Logged(std::string("Server Version: ") + c.second, Log_Level_INDI)) << c.first;
    }
}

TEST_F(Server_Control_Test, RefreshShowsEveryServerOnOneLine) {
    control.Refresh_Server_State();
    EXPECT_TRUE(control.server_checked);
    EXPECT_TRUE(view.Logged("Server is not running at Host = Local", Log_Level_INDI));
    EXPECT_EQ(view.state_texts.back(), "Not Running");
    EXPECT_EQ(view.Last_State(), Server_State_Stopped);
    // Drivers are filled in only once a server runs.
    EXPECT_EQ(view.drivers_populated, 0);

    // The two differ in owner, path and options, yet both are listed: showing servers is not
    // limited to those a kill may reach.
    host.processes = {Server(101, true, {"/usr/bin/indiserver", "-f", "/tmp/kvxFIFO"}),
                      Server(202, false, {"indiserver", "-p", "7625"})};
    control.Refresh_Server_State();
    EXPECT_TRUE(view.Logged("Server is running at Host = Local, process id is 101 202", Log_Level_INDI));
    EXPECT_EQ(view.state_texts.back(), "Running: ( PID 101 202 )");
    EXPECT_EQ(view.Last_State(), Server_State_Running);
    // Once for the refresh, not once for each of the two servers.
    EXPECT_EQ(view.drivers_populated, 1);
}

TEST_F(Server_Control_Test, KillServerEndsOnlyTheServerOfThisProgramsFifo) {
    // Only 10 qualifies: it is the user's own and the argument after -f is exactly the FIFO's
    // path. 11 would slip in if a prefix were enough, 13 has no -f, and 14 ends with -f, so there
    // is no next argument to read.
    host.processes = {
        Server(10, true, {"/usr/bin/indiserver", "-f", "/tmp/kvxFIFO"}),
        Server(11, true, {"/usr/bin/indiserver", "-f", "/tmp/kvxFIFO2"}),
        Server(12, false, {"/usr/bin/indiserver", "-f", "/tmp/kvxFIFO"}),  // another user's
        Server(13, true, {"/usr/bin/indiserver", "-v", "indi_simulator_ccd"}),
        Server(14, true, {"/usr/bin/indiserver", "-f"}),
    };
    control.Kill_Server();
    ASSERT_EQ(host.runs.size(), 1u);
    EXPECT_EQ(host.runs[0], (Args{"kill", "10"}));
    EXPECT_TRUE(view.Logged("Killing INDI Server...", Log_Level_INDI));
    EXPECT_TRUE(view.Logged("Killed INDI Server at Host = Local", Log_Level_INDI));

    // The scripted kill has removed 10 from the list, so this second call finds nothing to end.
    // The exception is caught by hand because its text matters, which EXPECT_THROW does not check.
    try {
        control.Kill_Server();
        ADD_FAILURE() << "killed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to find INDI pid");
    }

    // A bare program name and further options after the FIFO still make a match. With kill_code
    // set, the host reports failure and leaves the process in its list.
    host.processes.push_back(Server(15, true, {"indiserver", "-f", "/tmp/kvxFIFO", "-p", "7624"}));
    host.kill_code = 1;
    try {
        control.Kill_Server();
        ADD_FAILURE() << "killed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to kill INDI server: Exit Code = 1");
    }
}

TEST_F(Server_Control_Test, AServerOfAnotherProgramIsKilledOnlyWhenTheUserSaysSo) {
    EXPECT_TRUE(control.Check_Foreign_Server()) << "no server";
    // One server on this program's FIFO is enough to pass without a question, even with a foreign
    // one beside it.
    host.processes = {Server(10, true, {"/usr/bin/indiserver", "-f", "/tmp/kvxFIFO"}),
                      Server(12, true, {"/usr/bin/indiserver", "indi_simulator_ccd"})};
    EXPECT_TRUE(control.Check_Foreign_Server()) << "this program's server runs";
    EXPECT_TRUE(view.questions.empty());

    // 14 names the right FIFO but belongs to another user, so it counts as foreign like 12, which
    // has no FIFO.
    host.processes = {Server(12, true, {"/usr/bin/indiserver", "indi_simulator_ccd"}),
                      Server(14, false, {"indiserver", "-f", "/tmp/kvxFIFO"})};
    control.Set_Host(host, "LOCAL");
    EXPECT_FALSE(control.Check_Foreign_Server());
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.questions[0],
              "A running INDI server has been found at host LOCAL with pid 12 14\n\nThis INDI server is "
              "not compatible with the Korvinex FIFO.\n\nThis is normally because you have manually "
              "started an INDI server. You can either use this server in the usual way or kill it and "
              "configure a new server from this UI.\n\nDo you want to kill the existing INDI server?");
    // Refusing leaves the server alone: the LED goes off, the state becomes unavailable and the
    // host is asked to run nothing.
    EXPECT_EQ(view.led_off, 1);
    EXPECT_TRUE(view.Logged("Using a manually configured INDI Server ( pid 12 14 )", Log_Level_INDI));
    EXPECT_TRUE(view.Logged("Exit this UI", Log_Level_INDI));
    EXPECT_EQ(view.Last_State(), Server_State_Unavailable);
    EXPECT_TRUE(host.runs.empty());

    // Both processes are still listed after the refusal, so the same question comes again and is
    // now answered with yes.
    view.kill_answer = true;
    EXPECT_TRUE(control.Check_Foreign_Server());
    ASSERT_EQ(host.runs.size(), 1u);
    EXPECT_EQ(host.runs[0], (Args{"kill", "12", "14"})) << "exactly the servers in the question";
}

TEST_F(Server_Control_Test, StartServerMakesAPrivateFifoThenStartsTheServerOnIt) {
    control.current_root = "/opt/indi";
    control.fifo_path = "/tmp/test_fifo";
    control.Start_Server();
    // The order matters: a leftover must go before mkfifo, which fails on an existing path. Mode
    // 600 keeps the FIFO to its owner, and the two tests then check that the path is a FIFO and
    // belongs to the user. Comparing the whole list also rules out extra commands.
    const std::vector<Args> expected_runs = {{"rm", "-f", "/tmp/test_fifo"},
                                             {"mkfifo", "-m", "600", "/tmp/test_fifo"},
                                             {"test", "-p", "/tmp/test_fifo"},
                                             {"test", "-O", "/tmp/test_fifo"}};
    EXPECT_EQ(host.runs, expected_runs);
    ASSERT_EQ(host.starts.size(), 1u);
    EXPECT_EQ(host.starts[0].first, (Args{"/opt/indi/bin/indiserver", "-f", "/tmp/test_fifo"}));
    // The libraries must come from the same root as the server. Linux's loader reads the first
    // variable and macOS's the second.
    EXPECT_EQ(host.starts[0].second, (Args{"LD_LIBRARY_PATH=/opt/indi/lib64:/opt/indi/lib",
                                           "DYLD_LIBRARY_PATH=/opt/indi/lib64:/opt/indi/lib"}));
    EXPECT_TRUE(view.Logged("Starting INDI, please wait...", Log_Level_INDI));
    EXPECT_EQ(view.Last_State(), Server_State_Stopped) << "refreshed (the scripted server never runs)";
}

TEST_F(Server_Control_Test, ThePortAndSocketOptionsGoToTheServer) {
    // Port and socket add -p and -u only when set; the previous test, which sets neither, expects
    // a command line without them.
    control.server_port = 17624;
    control.local_socket = "/tmp/kvx_test_socket";
    control.Start_Server();
    ASSERT_EQ(host.starts.size(), 1u);
    EXPECT_EQ(host.starts[0].first, (Args{"/usr/bin/indiserver", "-f", "/tmp/kvxFIFO", "-p", "17624", "-u",
                                          "/tmp/kvx_test_socket"}));
}

TEST_F(Server_Control_Test, AFailedStepStopsTheStartAndSaysSo) {
    struct Case {
        const char* failing;  // the program that fails
        unsigned code;
        unsigned start_code;
        unsigned reported;
    };
    // Each row fails one step, in the order the start runs them. In the last row the empty name
    // matches no program, so the preparation succeeds and the detached start itself fails.
    const Case cases[] = {
        {"rm", 1, 0, 1},
        {"mkfifo", 1, 0, 1},
        {"test -p", 1, 0, 1},  // something else than a FIFO is there
        {"test -O", 1, 0, 1},  // a FIFO of another user
        {"", 0, 127, 127},     // the server cannot be started
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        host = Scripted_Host();
        view = Recording_View();
        const std::string failing = c.failing;
        host.answer = [&](const Args& args) -> std::pair<unsigned, std::string> {
            std::string name = args[0];
            // Both checks run the program "test", so its flag is added to tell them apart.
            if (name == "test") name += " " + args[1];
            return {name == failing ? c.code : 0, ""};
        };
        host.start_code = c.start_code;
        control.Start_Server();
        // Only the last row, with its nonzero start_code, gets as far as starting the server; a
        // failed preparation must end before that.
        EXPECT_EQ(host.starts.size(), c.start_code != 0 ? 1u : 0u);
        EXPECT_TRUE(view.Logged("Unable to create fifo file. Exit code was: " + std::to_string(c.reported),
                                Log_Level_INDI));
        EXPECT_EQ(view.state_texts, std::vector<std::string>{"Not Running"});
        // Unlike a successful start, a failed one sets no state, so no refresh follows it.
        EXPECT_TRUE(view.states.empty());
    }
}

TEST_F(Server_Control_Test, AClosedSessionIsAnsweredWithoutRunningAnything) {
    // In this condition the scripted host throws Host_Not_Connected from each operation, and the
    // control must answer that itself: an exception escaping from it would fail the test.
    host.remote = true;
    host.connected = false;
    control.Set_Host(host, "");
    view.path_answer = "/opt/remote";

    control.Find_Server();
    EXPECT_TRUE(view.logs.empty()) << "nothing is searched";

    control.Refresh_Server_State();
    EXPECT_TRUE(view.Logged("Not Connected", Log_Level_SSH));
    EXPECT_EQ(view.Last_State(), Server_State_Unavailable);

    // A start on a closed session ends as unusable, whereas the refresh above ends as unavailable.
    control.Start_Server();
    EXPECT_EQ(view.Last_State(), Server_State_Unusable);

    // Cleared so that the "Not Connected" of the refresh cannot satisfy or spoil the checks below.
    view = Recording_View();
    view.path_answer = "/opt/remote";
    control.Show_Server_Version();
    EXPECT_TRUE(view.logs.empty());
    EXPECT_EQ(view.Last_State(), Server_State_Unavailable);
    EXPECT_FALSE(control.Check_Foreign_Server());
    EXPECT_TRUE(view.logs.empty());

    // The new root is kept although it cannot be validated now. It goes to the remote root because
    // the host is remote, and the local one stays.
    control.Set_Server_Path();
    EXPECT_TRUE(view.Logged("Not Connected", Log_Level_INDI));
    EXPECT_EQ(control.remote_root, "/opt/remote");
    EXPECT_EQ(control.local_root, "/usr");
    EXPECT_EQ(view.Last_State(), Server_State_Unavailable);
    EXPECT_TRUE(host.runs.empty());
}

TEST_F(Server_Control_Test, SetPathKeepsTheNewRootAndValidatesIt) {
    // Cancel and an empty answer end alike: the mode and the old root are shown again, and nothing
    // is validated.
    control.Set_Server_Path();  // Cancel
    view.path_answer = "";
    control.Set_Server_Path();  // OK with nothing
    EXPECT_EQ(view.modes_shown, 2);
    EXPECT_EQ(view.paths, (std::vector<std::string>{"/usr", "/usr"}));
    EXPECT_TRUE(view.logs.empty());

    view = Recording_View();
    view.path_answer = "/opt/not indi";
    // Exit code 0 would pass as a found server, so it is the output, which is not the server's
    // usage text, that makes this binary invalid.
    Answer_Server_With(0, "some other program");
    control.Set_Server_Path();
    EXPECT_TRUE(view.Logged("Validating INDI server, please wait...", Log_Level_INDI));
    EXPECT_TRUE(view.Logged("Invalid binary", Log_Level_INDI));
    EXPECT_EQ(view.Last_State(), Server_State_Unavailable);
    // An invalid binary does not bring the old root back; the local root changes too, as the host
    // is local.
    EXPECT_EQ(control.current_root, "/opt/not indi");
    EXPECT_EQ(control.local_root, "/opt/not indi");
    EXPECT_EQ(control.remote_root, "/usr");
    EXPECT_EQ(host.runs.back(), Args{"/opt/not indi/bin/indiserver"}) << "the root as one argument";

    view = Recording_View();
    view.path_answer = "/opt/indi";
    Answer_Server_With(2);
    control.Set_Server_Path();
    EXPECT_TRUE(view.Logged("INDI server appears to be valid", Log_Level_INDI));
    // A valid binary is followed by the usual search, now under the new root.
    EXPECT_TRUE(view.Logged("Found server on Host = Local at: /opt/indi/bin/indiserver", Log_Level_INDI));
    EXPECT_EQ(view.paths.back(), "/opt/indi");
}

TEST_F(Server_Control_Test, HostTextNamesTheRemoteHost) {
    EXPECT_EQ(control.Host_Text(), "Host = Local");
    // The given name counts only for a remote host; a local one reads "Local".
    host.remote = true;
    control.Set_Host(host, "obs1");
    EXPECT_EQ(control.Host_Text(), "Host = obs1");
}

TEST_F(Server_Control_Test, DriversAreStartedAndStoppedThroughTheFifo) {
    control.Start_Driver("indi_simulator_focus", "Focus A");
    control.Stop_Driver("indi_simulator_focus", "Focus A");
    // A driver is a plain name looked up in the root's bin folder, so one with path parts is
    // refused.
    EXPECT_THROW(control.Start_Driver("../../bin/sh", "Focus A"), std::runtime_error);
    // The FIFO takes one command per line with the label in quotes. This label would close its
    // quotes and begin a second command, so it is refused.
    EXPECT_THROW(control.Stop_Driver("indi_simulator_focus", "A\"\nstart /bin/sh -n \"B"), std::runtime_error);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/tmp/kvxFIFO", "start /usr/bin/indi_simulator_focus -n \"Focus A\"\n"},
        {"/tmp/kvxFIFO", "stop /usr/bin/indi_simulator_focus \"Focus A\"\n"},
    };
    // Start puts -n before the label and stop does not. Two lines in all show that the refused
    // calls wrote nothing.
    EXPECT_EQ(host.fifo_lines, expected);
}

}  // namespace
