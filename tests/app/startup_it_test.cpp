// The staged program started as a user starts it: through its launcher or
// not, with its debug switches and debug state, one instance per user, the
// signals that close or end it, libgphoto2's driver folders, and a restart.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/startup.h"
#include "support/private_display.h"
#include "support/program_run.h"
#include "support/program_windows.h"
#include "support/process.h"

namespace {

// The started programs get an X server of their own.
const auto* const private_display =
    ::testing::AddGlobalTestEnvironment(new kvx_test::Private_Display);

namespace fs = std::filesystem;

const std::string Stage = KVX_STAGE_DIR;
const std::string Launcher = Stage + "/bin/korvinex";
const std::string Program = Stage + "/bin/korvinex-vuvadur";
const std::string Main_Title = "Korvinex Vuvadur (2.1.0) for Linux (x86-64)";
const std::string Debug_Title = "Korvinex Vuvadur (2.1.0) (debug) for Linux (x86-64)";
// How long a start may take before the test gives up on it. Every wait ends
// as soon as what it waits for comes; a sanitised build starting on a busy
// machine took over 30 s.
constexpr int Start_Limit_Ms = 120000;

std::string Read_File(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A home folder of its own: the settings, the debug state and the
// single-instance lock of a run live there. Its main settings file keeps the
// main window's start-up notices (first run, processor) out of the way; a
// bare home has no settings at all.
class Home_Folder_Fixture {
public:
    explicit Home_Folder_Fixture(bool bare = false) {
        char pattern[] = "/tmp/kvx_home_XXXXXX";
        path = ::mkdtemp(pattern);
        if (!bare) Write_Settings("");
    }
    // The main settings file: the notice switch and the given lines of the
    // General section.
    void Write_Settings(const std::string& general_lines) const {
        fs::create_directories(path + "/.Korvinex");
        std::ofstream(path + "/.Korvinex/korvinex_settings.conf")
            << "[General]\ncpu_warn=false\n" << general_lines;
    }
    ~Home_Folder_Fixture() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    void Write_Debug_State(const std::string& text) const {
        fs::create_directories(path + "/.Korvinex");
        std::ofstream(path + "/.Korvinex/debug_state") << text;
    }
    std::string path;
};

using kvx_test::Close_Window;
using kvx_test::Run_Process;
using kvx_test::Window_Name;
using kvx_test::Windows_Of;

// The first visible window of the process whose name is the given one
// (any name when empty); 0 when none appears in time. The main window's
// information boxes that come before it ("Information", "Debugging Mode")
// are answered on the way, unless one of them is the window waited for.
unsigned long Wait_Window(pid_t pid, const std::string& name, int limit_ms = Start_Limit_Ms,
                          bool any_name = false) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < end) {
        for (unsigned long w : Windows_Of(pid)) {
            const std::string found = Window_Name(w);
            if (any_name || found == name) return w;
            if (found == "Information" || found == "Debugging Mode") Close_Window(w);
        }
        if (::kill(pid, 0) != 0) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// The process's children (the crash handler's message process).
std::vector<pid_t> Children_Of(pid_t pid) {
    std::vector<pid_t> children;
    std::error_code ignored;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::ifstream list(task.path() / "children");
        pid_t child = 0;
        while (list >> child) children.push_back(child);
    }
    return children;
}

using kvx_test::Program_Run;

std::vector<std::string> Launcher_Env() { return {"KVX_LAUNCHER"}; }

std::vector<std::string> Probe_Env(const std::string& mode) {
    return {std::string("KVX_LAUNCHER=") + Launcher_Value, "KVX_PROBE=" + mode};
}

// A line of a process's status file ("SigBlk", "State", ...), or "" when
// the process or the line is not there.
std::string Status_Line(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, key.size() + 1, key + ":") != 0) continue;
        const auto value = line.find_first_not_of(" \t", key.size() + 1);
        return value == std::string::npos ? "" : line.substr(value);
    }
    return "";
}

// The crash message and the process that shows it.
struct Crash_Message {
    unsigned long window = 0;
    pid_t shown_by = -1;
    // What the program and its children were doing when no message came.
    std::string state;
};

// The crash message, shown by a process the crashed program started. Gives
// up at once when the program has ended without one.
Crash_Message Wait_Crash_Message(pid_t program) {
    Crash_Message found;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Start_Limit_Ms);
    while (std::chrono::steady_clock::now() < end) {
        for (pid_t child : Children_Of(program)) {
            const unsigned long message = Wait_Window(child, "Application Terminated", 200);
            if (message != 0) return {message, child, ""};
        }
        if (!Alive(program)) {
            found.state = "the program ended without a message";
            return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    found.state = "program " + Status_Line(program, "State");
    const bool x_answers = !Run_Process({"xdotool", "getmouselocation"}, {}, 5000).timed_out;
    found.state += x_answers ? "; the X server answers" : "; the X server does not answer";
    for (pid_t child : Children_Of(program)) {
        std::ifstream wchan("/proc/" + std::to_string(child) + "/wchan");
        std::string waits_in;
        wchan >> waits_in;
        found.state += "; child " + std::to_string(child) + " " + Status_Line(child, "State") + " in " + waits_in;
        // Where it waits, where a debugger is at hand.
        found.state += "\n" + Run_Process({"gdb", "-p", std::to_string(child), "-batch", "-ex", "thread apply all bt"},
                                           {}, 20000)
                                   .output;
    }
    return found;
}

TEST(Launcher, DirectStartIsRefusedWithAMessageBox) {
    for (const char* value : std::vector<const char*>{"", "k7x", "k7vv", nullptr}) {
        Home_Folder_Fixture home;
        std::vector<std::string> env = {"KVX_LAUNCHER"};
        if (value != nullptr) env = {std::string("KVX_LAUNCHER=") + value};
        Program_Run run({Program}, home, env);
        ASSERT_GT(run.pid, 0);
        // Titled "Message", although that is the toolkit's own default caption.
        const unsigned long box = Wait_Window(run.pid, "Message");
        ASSERT_NE(box, 0u) << "no message box titled \"Message\"";
        // The program waits for the user.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(Alive(run.pid));
        ASSERT_TRUE(Close_Window(box));
        const auto result = run.Wait();
        EXPECT_FALSE(result.timed_out);
        EXPECT_NE(result.exit_code, 0);
        const std::string output = run.Output();
        // Refused before anything else: no banner, no driver folders.
        EXPECT_FALSE(Contains(output, "Camlibs are:")) << output;
        EXPECT_TRUE(Contains(output, "--------->>>> Application ended")) << output;
    }
}

struct Switch_Case {
    const char* name;
    std::vector<std::string> args;
    bool verbose;
    bool colour;
};

void PrintTo(const Switch_Case& c, std::ostream* out) { *out << c.name; }

class Debug_Switch : public ::testing::TestWithParam<Switch_Case> {};

TEST_P(Debug_Switch, DecidesTheLogLinesAndTheTitle) {
    const Switch_Case& c = GetParam();
    Home_Folder_Fixture home;
    std::vector<std::string> argv = {Launcher};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Program_Run run(argv, home, Launcher_Env());
    const unsigned long window = Wait_Window(run.pid, c.verbose ? Debug_Title : Main_Title);
    ASSERT_NE(window, 0u) << run.Output();
    ::kill(run.pid, SIGTERM);
    const auto result = run.Wait();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0);
    const std::string output = run.Output();

    // Always on standard error: the banner, the driver folders, the last line.
    EXPECT_TRUE(Contains(output, "Korvinex Vuvadur")) << output;
    EXPECT_TRUE(Contains(output, "Camlibs are: " + Stage + "/bin/../gphoto/2.5.29 | " + Stage +
                                     "/bin/../gphoto/0.12.0\n"))
        << output;
    EXPECT_TRUE(Contains(output, "--------->>>> Application ended\n")) << output;

    const bool colour_lines = Contains(output, "\033[1;37m[INIT] Exiting Application\033[0m\n");
    const bool plain_lines = Contains(output, "\n[INIT] Exiting Application\n");
    EXPECT_EQ(colour_lines, c.verbose && c.colour) << output;
    EXPECT_EQ(plain_lines, c.verbose && !c.colour) << output;
    if (c.verbose) {
        // Closed in order: the window's shutdown before the application's end.
        const auto signal_line = output.find("[INIT] Application terminated: SIGTERM: Termination signal");
        const auto shutdown_line = output.find("[MAIN] Starting shutdown procedure");
        const auto exit_line = output.find("[INIT] Exiting Application");
        ASSERT_NE(signal_line, std::string::npos) << output;
        EXPECT_LT(signal_line, shutdown_line);
        EXPECT_LT(shutdown_line, exit_line);
        EXPECT_TRUE(Contains(output, "[VERSION_CHECK] Error Couldn't connect to server")) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, Debug_Switch,
    ::testing::Values(Switch_Case{"None", {}, false, false},
                      Switch_Case{"D1", {"-D1"}, true, true},
                      Switch_Case{"D2", {"-D2"}, true, false},
                      Switch_Case{"LowerCase", {"-d1"}, false, false},
                      Switch_Case{"Longer", {"-D1x"}, false, false},
                      Switch_Case{"OnlyTheFirstCounts", {"-D2", "-D1"}, true, false}),
    [](const ::testing::TestParamInfo<Switch_Case>& info) { return std::string(info.param.name); });

TEST(Debug_State, FileTurnsTheDebuggingModeOn) {
    for (const auto& [text, on] : std::vector<std::pair<std::string, bool>>{{"1", true}, {"0", false}}) {
        Home_Folder_Fixture home;
        home.Write_Debug_State(text);
        Program_Run run({Launcher}, home, Launcher_Env());
        EXPECT_NE(Wait_Window(run.pid, on ? Debug_Title : Main_Title), 0u) << text;
        ::kill(run.pid, SIGTERM);
        EXPECT_EQ(run.Wait().exit_code, 0);
        // The debug state alone writes no log lines to standard error.
        EXPECT_FALSE(Contains(run.Output(), "[INIT]")) << run.Output();
    }
}

TEST(Termination, InterruptClosesTheWindowInOrder) {
    Home_Folder_Fixture home;
    Program_Run run({Launcher, "-D2"}, home, Launcher_Env());
    ASSERT_NE(Wait_Window(run.pid, Debug_Title), 0u);
    ::kill(run.pid, SIGINT);
    const auto result = run.Wait();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.signal, 0);
    const std::string output = run.Output();
    EXPECT_TRUE(Contains(output, "[INIT] Application terminated: SIGINT: Interrupt from keyboard\n"))
        << output;
    const auto shutdown = output.find("[MAIN] Starting shutdown procedure");
    ASSERT_NE(shutdown, std::string::npos) << output;
    EXPECT_LT(shutdown, output.find("[INIT] Exiting Application")) << output;
}

TEST(Termination, SettingsAreWrittenOnTheWayOut) {
    Home_Folder_Fixture home;
    const std::string settings = home.path + "/.Korvinex/korvinex_settings.conf";
    home.Write_Settings("version_check=false\nfont_size=1\n");
    Program_Run run({Launcher, "-D2"}, home, Launcher_Env());
    ASSERT_NE(Wait_Window(run.pid, Debug_Title), 0u) << run.Output();
    // Only the write at the end can bring the file back.
    ASSERT_TRUE(fs::remove(settings));
    ::kill(run.pid, SIGTERM);
    EXPECT_EQ(run.Wait().exit_code, 0);
    const std::string output = run.Output();
    EXPECT_TRUE(Contains(output, "[VERSION_CHECK] Disabled\n")) << output;
    const std::string written = Read_File(settings);
    EXPECT_TRUE(Contains(written, "version_check=false")) << written;
    EXPECT_TRUE(Contains(written, "font_size=1")) << written;
}

struct Open_Dialog_Case {
    const char* probe;
    const char* title;
    const char* cancelled;  // logged when the dialog's caller has its answer
};

// A close request while a modal dialog is open ends the dialog as its Cancel
// would, lets its caller finish, and closes the window in order: nobody has
// to answer it.
TEST(Termination, OpenDialogsAreCancelledAndTheWindowClosesInOrder) {
    const Open_Dialog_Case cases[] = {
        {"question", "Probe Question", "[PROBE] Question answered"},
        {"dialog", "Probe Dialog", "[PROBE] Dialog cancelled"},
        {"connect", "Connect Camera", "[CONNECT] UI Cancelled, all objects destroyed"},
    };
    for (const Open_Dialog_Case& c : cases) {
        SCOPED_TRACE(c.probe);
        Home_Folder_Fixture home;
        Program_Run run({KVX_STARTUP_PROBE, "-D2"}, home, Probe_Env(c.probe));
        ASSERT_NE(Wait_Window(run.pid, c.title), 0u) << run.Output();
        ::kill(run.pid, SIGTERM);
        const auto result = run.Wait(10000);
        EXPECT_FALSE(result.timed_out) << "still running with the dialog open";
        EXPECT_EQ(result.exit_code, 0);
        const std::string output = run.Output();
        const auto cancelled = output.find(c.cancelled);
        const auto shutdown = output.find("[MAIN] Starting shutdown procedure");
        ASSERT_NE(cancelled, std::string::npos) << output;
        ASSERT_NE(shutdown, std::string::npos) << output;
        EXPECT_LT(cancelled, shutdown);
        EXPECT_LT(shutdown, output.find("[INIT] Exiting Application")) << output;
    }
}

// A window with a book closed while an assistive technology listens to its
// pages (the desktop's accessibility bridge does): the toolkit's
// accessibility layer then asks the book for the tab of each page it has just
// taken out, and fails an assertion each time. The program lets its toolkit
// wrapper drop those reports, and only those.
TEST(Toolkit_Diagnostics, ABookClosedWhileItsPagesAreListenedToFailsNoAssertion) {
    Home_Folder_Fixture home;
    Program_Run run({KVX_STARTUP_PROBE, "-D2"}, home, Probe_Env("book"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Start_Limit_Ms);
    while (!Contains(run.Output(), "[PROBE] Book closed") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(Contains(run.Output(), "[PROBE] Book closed")) << run.Output();
    ::kill(run.pid, SIGTERM);
    EXPECT_EQ(run.Wait().exit_code, 0);
    const std::string output = run.Output();
    EXPECT_TRUE(Contains(output, "[PROBE] Pages listened to: 2")) << output;
    EXPECT_FALSE(Contains(output, "gtk_notebook_get_tab_label")) << output;
    EXPECT_TRUE(Contains(output, "Gtk-WARNING")) << output;
    EXPECT_TRUE(Contains(output, "probe: a warning of the toolkit's")) << output;
}

struct Later_Boxes_Case {
    const char* probe;
    const char* ready;  // logged before the first box opens, or null
    const char* first_box;
    std::vector<std::string> answers;  // logged in this order before the shutdown
};

void PrintTo(const Later_Boxes_Case& c, std::ostream* out) { *out << c.probe; }

class Later_Boxes : public ::testing::TestWithParam<Later_Boxes_Case> {};

// Once a close request has been taken, a handler that asks one box after
// another runs through to its end: the box open is cancelled, every later
// one answers at once as its Cancel (or No) would, and the window closes in
// order with its settings written.
TEST_P(Later_Boxes, AnswerAtOnceAsCancelOnceClosingHasBegun) {
    const Later_Boxes_Case& c = GetParam();
    Home_Folder_Fixture home;
    const std::string settings = home.path + "/.Korvinex/korvinex_settings.conf";
    home.Write_Settings("version_check=false\nfont_size=1\n");
    Program_Run run({KVX_STARTUP_PROBE, "-D2"}, home, Probe_Env(c.probe));
    ASSERT_NE(Wait_Window(run.pid, Debug_Title), 0u) << run.Output();
    if (c.ready != nullptr) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Start_Limit_Ms);
        while (!Contains(run.Output(), c.ready) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(Contains(run.Output(), c.ready)) << run.Output();
    }
    ASSERT_NE(Wait_Window(run.pid, c.first_box), 0u) << run.Output();
    ASSERT_TRUE(fs::remove(settings));
    ::kill(run.pid, SIGTERM);
    const auto result = run.Wait(20000);
    EXPECT_FALSE(result.timed_out) << "still running with a box open\n" << run.Output();
    EXPECT_EQ(result.exit_code, 0);
    const std::string output = run.Output();
    const auto shutdown = output.find("[MAIN] Starting shutdown procedure");
    ASSERT_NE(shutdown, std::string::npos) << output;
    std::string::size_type last = 0;
    for (const std::string& answer : c.answers) {
        const auto at = output.find(answer);
        ASSERT_NE(at, std::string::npos) << answer << "\n" << output;
        EXPECT_LE(last, at) << answer;
        EXPECT_LT(at, shutdown) << answer;
        last = at;
    }
    EXPECT_LT(shutdown, output.find("[INIT] Exiting Application")) << output;
    EXPECT_TRUE(Contains(Read_File(settings), "font_size=1")) << "settings not written";
}

INSTANTIATE_TEST_SUITE_P(
    Termination, Later_Boxes,
    ::testing::Values(
        Later_Boxes_Case{"notices", nullptr, "Probe Notice 1",
                         {"[PROBE] Probe Notice 1: Cancel", "[PROBE] Probe Notice 2: Cancel",
                          "[PROBE] Probe Question: No"}},
        // The capture window's undebayered-data question, then its
        // region-of-interest notice: neither may hold up the close.
        Later_Boxes_Case{"capture", "[PROBE] Opening the capture window", "Information",
                         {"[PROBE] Opening the capture window", "[PROBE] Capture window opened"}}),
    [](const ::testing::TestParamInfo<Later_Boxes_Case>& info) { return std::string(info.param.probe); });

TEST(Single_Instance, SecondStartAsksAndNoEndsIt) {
    Home_Folder_Fixture home;
    Program_Run first({Launcher}, home, Launcher_Env());
    ASSERT_NE(Wait_Window(first.pid, Main_Title), 0u) << first.Output();

    Program_Run second({Launcher, "-D2"}, home, Launcher_Env());
    const unsigned long question = Wait_Window(second.pid, "Waring");
    ASSERT_NE(question, 0u) << second.Output();
    ASSERT_TRUE(Close_Window(question));
    const auto refused = second.Wait();
    EXPECT_NE(refused.exit_code, 0);
    EXPECT_FALSE(refused.timed_out);
    EXPECT_TRUE(Contains(second.Output(), "[INIT] Multiple versions running")) << second.Output();
    EXPECT_FALSE(Contains(second.Output(), "[MAIN] Constructed Main Application"));

    // Another user (another home) starts beside it without a question.
    Home_Folder_Fixture other_home;
    Program_Run other({Launcher}, other_home, Launcher_Env());
    EXPECT_NE(Wait_Window(other.pid, Main_Title), 0u) << other.Output();

    EXPECT_TRUE(Alive(first.pid));
    ::kill(first.pid, SIGTERM);
    ::kill(other.pid, SIGTERM);
    EXPECT_EQ(first.Wait().exit_code, 0);
    EXPECT_EQ(other.Wait().exit_code, 0);

    // Once the first has ended, the lock is free again.
    Program_Run later({Launcher}, home, Launcher_Env());
    EXPECT_NE(Wait_Window(later.pid, Main_Title), 0u) << later.Output();
    ::kill(later.pid, SIGTERM);
    EXPECT_EQ(later.Wait().exit_code, 0);
}

TEST(Single_Instance, TerminationDuringTheQuestionEndsAtOnce) {
    Home_Folder_Fixture home;
    Program_Run first({Launcher}, home, Launcher_Env());
    ASSERT_NE(Wait_Window(first.pid, Main_Title), 0u);
    Program_Run second({Launcher, "-D2"}, home, Launcher_Env());
    ASSERT_NE(Wait_Window(second.pid, "Waring"), 0u);
    ::kill(second.pid, SIGTERM);
    const auto result = second.Wait(10000);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(Contains(second.Output(), "[INIT] Application terminated: SIGTERM")) << second.Output();
    ::kill(first.pid, SIGTERM);
    EXPECT_EQ(first.Wait().exit_code, 0);
}

TEST(Crash, MessageFromItsOwnProcessThenStatusOne) {
    struct Case {
        int signal_number;
        const char* text;
    };
    // Sent from outside, so the signal's code names no fault.
    for (const Case& c : {Case{SIGSEGV, "SIGSEGV: Segmentation Fault"},
                          Case{SIGFPE, "SIGFPE: Unknown floating point error"},
                          Case{SIGABRT, "SIGABRT: Abort signal"}}) {
        Home_Folder_Fixture home;
        Program_Run run({Launcher, "-D2"}, home, Launcher_Env());
        ASSERT_NE(Wait_Window(run.pid, Debug_Title), 0u);
        ::kill(run.pid, c.signal_number);
        const Crash_Message message = Wait_Crash_Message(run.pid);
        ASSERT_NE(message.window, 0u) << c.text << ": " << message.state << "\n" << run.Output();
        // The message process starts as any program starts: the signal,
        // blocked while its handler runs, is not blocked there.
        EXPECT_EQ(Status_Line(message.shown_by, "SigBlk"), "0000000000000000") << c.text;
        // The program waits until the user has closed the message.
        EXPECT_TRUE(Alive(run.pid));
        ASSERT_TRUE(Close_Window(message.window));
        const auto result = run.Wait();
        EXPECT_EQ(result.exit_code, 1) << c.text;
        const std::string output = run.Output();
        EXPECT_TRUE(Contains(output, std::string("[INIT] Application terminated: ") + c.text + "\n"))
            << output;
        // Ended without exit handlers: the entry point's last line is missing.
        EXPECT_FALSE(Contains(output, "Application ended")) << output;
    }
}

TEST(Crash, LogLineReachesTheDebugLogFile) {
    Home_Folder_Fixture home;
    Program_Run run({KVX_STARTUP_PROBE}, home, Probe_Env("debug_log"));
    ASSERT_NE(Wait_Window(run.pid, Main_Title), 0u) << run.Output();
    const std::string log = home.path + "/kvx_probe.log";
    ASSERT_TRUE(Contains(Read_File(log), "[PROBE] Log file open\n"));
    ::kill(run.pid, SIGSEGV);
    const Crash_Message message = Wait_Crash_Message(run.pid);
    ASSERT_NE(message.window, 0u) << message.state << "\n" << run.Output();
    ASSERT_TRUE(Close_Window(message.window));
    EXPECT_EQ(run.Wait().exit_code, 1);
    EXPECT_TRUE(Contains(Read_File(log),
                         "[PROBE] Log file open\n[INIT] Application terminated: SIGSEGV: "
                         "Segmentation Fault\n"))
        << Read_File(log);
    // Without the verbose switch nothing goes to standard error.
    EXPECT_FALSE(Contains(run.Output(), "[INIT]")) << run.Output();
}

TEST(Main_Window, FailedConstructionIsReportedAndEndsTheStart) {
    Home_Folder_Fixture home;
    Program_Run run({KVX_STARTUP_PROBE}, home, Probe_Env("throw"));
    const unsigned long box = Wait_Window(run.pid, "Critical Error");
    ASSERT_NE(box, 0u) << run.Output();
    ASSERT_TRUE(Close_Window(box));
    const auto result = run.Wait();
    EXPECT_NE(result.exit_code, 0);
    EXPECT_TRUE(Contains(run.Output(), "\033[1;33mUnhandled Exception: probe failure\033[0m\n"))
        << run.Output();
}

TEST(Font_Size, ReadFromTheMainSettingsFile) {
    struct Case {
        const char* name;
        const char* settings;  // nullptr: no file
        const char* line;
    };
    for (const Case& c :
         {Case{"no file", nullptr, "[INT] Unable to discover user font size: "},
          Case{"no key", "version_check=true\n", "[INT] Unable to discover user font size: "},
          Case{"not a number", "font_size=large\n", "[INT] Unable to discover user font size: "},
          Case{"size 2", "font_size=2\n", "[INIT] Got font size addition: 2\n"}}) {
        Home_Folder_Fixture home(c.settings == nullptr);
        if (c.settings != nullptr) home.Write_Settings(c.settings);
        Program_Run run({Launcher, "-D2"}, home, Launcher_Env());
        if (c.settings == nullptr) {
            // Without settings the main window shows its first-run notices,
            // after the font size was asked for.
            ASSERT_NE(Wait_Window(run.pid, "Information"), 0u) << c.name;
            ::kill(run.pid, SIGKILL);
            run.Wait();
        } else {
            ASSERT_NE(Wait_Window(run.pid, Debug_Title), 0u) << c.name;
            ::kill(run.pid, SIGTERM);
            EXPECT_EQ(run.Wait().exit_code, 0);
        }
        EXPECT_TRUE(Contains(run.Output(), c.line)) << c.name << "\n" << run.Output();
    }
}

TEST(Gphoto_Environment, SetOnlyForStagedFoldersClosedToOthers) {
    struct Case {
        const char* name;
        bool make_folders;
        mode_t mode;
        bool set;
    };
    for (const Case& c : {Case{"no folders", false, 0, false}, Case{"closed", true, 0755, true},
                          Case{"open to all", true, 0777, false},
                          Case{"open to the group", true, 0775, false}}) {
        Home_Folder_Fixture home;
        const std::string tree = home.path + "/install";
        fs::create_directories(tree + "/bin");
        fs::copy_file(Program, tree + "/bin/korvinex-vuvadur");
        ::chmod((tree + "/bin/korvinex-vuvadur").c_str(), 0755);
        if (c.make_folders) {
            for (const char* version : {"2.5.29", "0.12.0"}) {
                const std::string folder = tree + "/gphoto/" + version;
                fs::create_directories(folder);
                ::chmod(folder.c_str(), c.mode);
            }
        }
        Program_Run run({tree + "/bin/korvinex-vuvadur"}, home,
                {std::string("KVX_LAUNCHER=") + Launcher_Value});
        ASSERT_NE(Wait_Window(run.pid, Main_Title), 0u) << c.name << run.Output();
        ::kill(run.pid, SIGTERM);
        EXPECT_EQ(run.Wait().exit_code, 0);
        const std::string expected =
            c.set ? "Camlibs are: " + tree + "/bin/../gphoto/2.5.29 | " + tree +
                        "/bin/../gphoto/0.12.0\n"
                  : "Camlibs are: libgphoto2 defaults\n";
        EXPECT_TRUE(Contains(run.Output(), expected)) << c.name << "\n" << run.Output();
        if (c.make_folders) {
            for (const char* version : {"2.5.29", "0.12.0"})
                ::chmod((tree + "/gphoto/" + version).c_str(), 0755);
        }
    }
}

TEST(Restart, StartsTheProgramAgainAsANewProcess) {
    // The restarted program is the grandchild's orphan: adopt it to wait for it.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    Home_Folder_Fixture home;
    const std::string probe = KVX_STARTUP_PROBE;
    Program_Run first({probe, "-D2"}, home, Probe_Env("restart"));
    const auto first_end = first.Wait();
    EXPECT_EQ(first_end.exit_code, 0) << first.Output();

    const std::string notes = home.path + "/restart_probe";
    std::vector<pid_t> runs;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (runs.size() < 2 && std::chrono::steady_clock::now() < end) {
        runs.clear();
        std::ifstream in(notes);
        pid_t pid = 0;
        while (in >> pid) runs.push_back(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(runs.size(), 2u) << first.Output();
    EXPECT_EQ(runs[0], first.pid);
    const pid_t second = runs[1];
    EXPECT_NE(second, first.pid);

    // The new run: the program's own absolute path with the arguments the
    // user started it with, so the debug switch stays on.
    EXPECT_NE(Wait_Window(second, Debug_Title, 60000), 0u) << first.Output();
    const std::string command_line = Read_File("/proc/" + std::to_string(second) + "/cmdline");
    EXPECT_EQ(command_line, fs::canonical(probe).string() + std::string(1, '\0') + "-D2" + std::string(1, '\0'));
    EXPECT_TRUE(Contains(first.Output(), "[INIT] Restarted ")) << first.Output();

    ::kill(second, SIGTERM);
    const auto second_end = kvx_test::Wait_Process(second, 60000);
    EXPECT_FALSE(second_end.timed_out);
    if (second_end.timed_out) {
        ::kill(second, SIGKILL);
        kvx_test::Wait_Process(second, 10000);
    }
    EXPECT_EQ(second_end.exit_code, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
