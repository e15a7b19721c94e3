// The INDI server control with Debian's indiserver, on this computer and on
// a remote computer over SSH (the test's own sshd on loopback): find it, read
// its version, start it on a FIFO of the test's own, start and stop
// simulator drivers through the FIFO, see them run, and kill it.
#include "indi/ui/indi_server_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "indi/indi_client.h"
#include "indi/indi_event_recorder.h"
#include "indi/ui/host_makers.h"
#include "indi/ui/local_server_host.h"
#include "support/indi_server.h"

namespace {

using namespace std::chrono_literals;

// Takes the place of the user interface: what the control logs and the states it sets are kept in
// call order for the checks, the other display calls do nothing, and the two questions get fixed
// answers without a dialog.
class Recording_View : public Server_Control_View {
public:
    std::vector<std::pair<std::string, int>> logs;
    std::vector<int> states;
    // The root handed out by Ask_Server_Path, so a test sets it before calling Set_Server_Path.
    std::string path_answer;

    void Log(const std::string& text, int level) override { logs.emplace_back(text, level); }
    void Set_State(int state) override { states.push_back(state); }
    void Show_Server_State(const std::string&) override {}
    void Show_Path(const std::string&) override {}
    void Server_Led_Off() override {}
    void Show_Mode() override {}
    bool Ask_Kill_Foreign_Server(const std::string&) override { return false; }
    bool Ask_Server_Path(std::string& root) override {
        root = path_answer;
        return true;
    }
    void Populate_Drivers() override {}

    bool Logged(const std::string& text) const {
        return std::any_of(logs.begin(), logs.end(), [&](const auto& l) { return l.first == text; });
    }
    // regex_match has to cover the whole log text, so a pattern that should allow more text around
    // it needs its own ".*".
    bool Logged_Matching(const std::string& pattern) const {
        const std::regex re(pattern);
        return std::any_of(logs.begin(), logs.end(), [&](const auto& l) { return std::regex_match(l.first, re); });
    }
};

// A control on a host with a FIFO, port and socket of the test's own;
// whatever server it started is killed at the end, also when the test
// fails. The remote computer is this one, so its processes are looked at here.
template <class Maker>
class Server_Control_It : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(maker.Start());
        host = maker.Make();
        // The control is given the host and the view by reference; it is declared after both, so
        // it is destroyed before them.
        control = std::make_unique<Indi_Server_Control>(*host, view);
        control->Set_Host(*host, host->Is_Remote() ? "127.0.0.1" : "LOCAL");
        ASSERT_FALSE(folder.empty());
        control->fifo_path = folder + "/kvxFIFO";
        control->local_socket = folder + "/socket";
        control->server_port = kvx_test::Indi_Test_Server::Free_Port();
    }
    // Runs even when an ASSERT in SetUp has failed, and control is still null if the maker did not
    // start, hence the null check. The FIFO path among the arguments picks out the test's server,
    // so other indiserver processes are left running.
    void TearDown() override {
        for (const Host_Process& p : here.Find_Processes("indiserver"))
            if (control && std::find(p.args.begin(), p.args.end(), control->fifo_path) != p.args.end())
                kill(static_cast<pid_t>(p.pid), SIGKILL);
    }

    std::vector<long> Own_Servers() {
        std::vector<long> pids;
        for (const Host_Process& p : here.Find_Processes("indiserver"))
            if (p.own && std::find(p.args.begin(), p.args.end(), control->fifo_path) != p.args.end())
                pids.push_back(p.pid);
        return pids;
    }

    Maker maker;
    std::unique_ptr<Server_Host> host;
    Local_Server_Host here;
    Recording_View view;
    std::unique_ptr<Indi_Server_Control> control;
    // Must stay above folder: members are initialised in declaration order, and folder reads its
    // path from temp.
    kvx_test::Temp_Folder temp{"kvx_control"};
    const std::string folder = temp.Path();
};

// Each test below runs once for every type in Host_Makers, so its body has to hold for a local and
// a remote host.
TYPED_TEST_SUITE(Server_Control_It, kvx_test::Host_Makers, kvx_test::Host_Maker_Names);

TYPED_TEST(Server_Control_It, StartsItsServerRunsDriversThroughTheFifoAndKillsIt) {
    Indi_Server_Control& control = *this->control;
    Recording_View& view = this->view;
    const std::string where = this->host->Is_Remote() ? "Host = 127.0.0.1" : "Host = Local";
    // An INDI root of the test's own, so that its driver is told apart from
    // other tests' simulators by its path.
    control.current_root = this->folder + "/root";
    std::string made;
    // The folders are made through the host but the links directly on this computer, which works
    // because both see the same file system.
    ASSERT_EQ(this->host->Run({"mkdir", "-p", control.current_root + "/bin"}, made, false), 0u);
    for (const char* program : {"indiserver", "indi_simulator_focus"})
        ASSERT_EQ(symlink((std::string("/usr/bin/") + program).c_str(),
                          (control.current_root + "/bin/" + program).c_str()),
                  0);
    control.Start_Server();
    const std::vector<long> pids = this->Own_Servers();
    ASSERT_EQ(pids.size(), 1u) << "the server runs on the test's FIFO";
    // The word boundaries keep a process id from matching inside a longer one: 123 is not found in
    // 1234.
    EXPECT_TRUE(view.Logged_Matching("Server is running at " + where + ", process id is .*\\b" +
                                      std::to_string(pids[0]) + "\\b.*"));
    EXPECT_EQ(view.states.back(), Server_State_Running);
    struct stat fifo;
    // lstat does not follow links, so a symbolic link to a FIFO would fail the next check.
    ASSERT_EQ(lstat(control.fifo_path.c_str(), &fifo), 0);
    EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
    // The mask drops the file type bits: a mode of 010600 becomes 0600, read and write for the
    // owner alone.
    EXPECT_EQ(fifo.st_mode & 0777, 0600u);
    EXPECT_EQ(fifo.st_uid, geteuid());

    kvx_test::INDI_Event_Recorder window;
    Korvinex_INDI::indi_client client(&window, INDI_Kind_Focuser, "[INDI-FOCUSER] ");
    // The server may not be listening yet; a refused connection throws, which counts as "not yet"
    // and leads to another try.
    ASSERT_TRUE(kvx_test::Wait_Until([&] {
        try {
            client.Connect_Server("127.0.0.1", control.server_port);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }));
    // The driver's state is read from the host's processes.
    const std::string driver = control.current_root + "/bin/indi_simulator_focus";
    const auto driver_runs = [&] { return !this->host->Find_Processes_Containing(driver).empty(); };
    // Without this check, a driver that was already running would let the wait after Start_Driver
    // pass for the wrong reason.
    EXPECT_FALSE(driver_runs());
    control.Start_Driver("indi_simulator_focus", "Focus A");
    EXPECT_TRUE(window.Wait_For(INDI_Device_Added, "Focus A"));
    EXPECT_TRUE(kvx_test::Wait_Until(driver_runs));
    control.Stop_Driver("indi_simulator_focus", "Focus A");
    EXPECT_TRUE(window.Wait_For(INDI_Device_Removed, "Focus A"));
    // The client's removal event and the end of the process are separate things, so the process
    // list is polled as well.
    EXPECT_TRUE(kvx_test::Wait_Until([&] { return !driver_runs(); }));

    control.Kill_Server();
    EXPECT_TRUE(view.Logged("Killed INDI Server at " + where));
    // Checked without waiting, so the server has to be gone by the time Kill_Server returns.
    EXPECT_TRUE(this->Own_Servers().empty());
    EXPECT_TRUE(window.Wait_For_Match([](const Kvx_INDI_Event& e) { return e.GetId() == INDI_Server_Disconnected; }));

    // With the server dead nothing reads the FIFO. Start_Driver must then throw, not block as a
    // plain open for writing would; reaching the line after it fails the test.
    try {
        control.Start_Driver("indi_simulator_focus", "Focus B");
        ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "No INDI server reads the control FIFO " + control.fifo_path);
    }
}

TYPED_TEST(Server_Control_It, FindsTheServerAndItsVersionInARootWithBlanks) {
    Indi_Server_Control& control = *this->control;
    const std::string where = this->host->Is_Remote() ? "Host = 127.0.0.1" : "Host = Local";
    // A shell that got this name unquoted would split it at the blanks, end the command at the
    // semicolon and try to run $(root).
    const std::string root = this->folder + "/my indi; $(root) 'x'";
    std::string output;
    ASSERT_EQ(this->host->Run({"mkdir", "-p", root + "/bin"}, output, false), 0u);
    // symlink takes the path literally, so it fails here if the host's Run created a folder with
    // an altered name.
    ASSERT_EQ(symlink("/usr/bin/indiserver", (root + "/bin/indiserver").c_str()), 0);

    this->view.path_answer = root;
    control.Set_Server_Path();
    EXPECT_TRUE(this->view.Logged("INDI server appears to be valid"));
    EXPECT_TRUE(this->view.Logged("Found server on " + where + " at: " + root + "/bin/indiserver"));
    EXPECT_TRUE(this->view.Logged_Matching("Server Version: [0-9]+\\.[0-9]+\\.[0-9]+"));
    EXPECT_EQ(this->host->Is_Remote() ? control.remote_root : control.local_root, root);

    // Assigning to the same object empties the record while the control goes on using it, so the
    // checks below see only the second search.
    this->view = Recording_View();
    // This folder is not created, so the search has to fail there and must not fall back on the
    // root found before or on /usr/bin.
    control.current_root = this->folder + "/empty";
    control.Find_Server();
    EXPECT_TRUE(this->view.Logged("Server not found."));
    EXPECT_EQ(this->view.states.back(), Server_State_Unusable);
}

}  // namespace
