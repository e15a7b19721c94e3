// Start-up rules that need no display: the debug state file, the signal
// texts, the driver folders libgphoto2 may be pointed at, and the version
// comparison of the version check.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/fatal_signals.h"
#include "app/startup.h"
#include "app/version_check.h"
#include "core/log.h"

namespace {

// `file` holds the whole text of the state file, line ends included, and `on` the switch state
// that text must give.
struct Debug_State_Case {
    const char* file;
    bool on;
};

// Lines without a leading integer are passed over, and the first integer found settles the matter,
// with non-zero meaning on. For "abc\n0\n1" the first line is skipped, the second gives 0, and the
// 1 is not reached, so the result is off. Trailing text does no harm ("1abc"), leading text does
// ("x1"). A number too large for an int counts as off: 2147483647 is on, 2147483648 is not.
TEST(Debug_State, FirstLineHoldingAnIntegerDecides) {
    const Debug_State_Case cases[] = {
        {"1", true},
        {"0", false},
        {"2", true},
        {"-1", true},
        {" 1", true},
        {"1abc", true},
        {"abc\n1", true},
        {"abc\n0\n1", false},
        {"\n\n1\n", true},
        {"", false},
        {"abc", false},
        {"+0", false},
        {"99999999999", false},
        {"2147483648", false},
        {"2147483647", true},
        {"x1", false},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.file);
        EXPECT_EQ(Debug_State_From(in), c.on) << "file: \"" << c.file << "\"";
    }
}

// The switch is looked for at index 1 alone and must match in full, case included. With "-D2"
// before "-D1" the first wins, giving verbose without colour; with "--" in front, "-D1" goes
// unnoticed.
TEST(Debug_Switch, OnlyTheExactFirstArgumentCounts) {
    struct Case {
        std::vector<std::string> args;
        bool verbose;
        bool colour;
    };
    const Case cases[] = {
        {{"kvx"}, false, false},
        {{"kvx", "-D1"}, true, true},
        {{"kvx", "-D2"}, true, false},
        {{"kvx", "-d1"}, false, false},
        {{"kvx", "-D1x"}, false, false},
        {{"kvx", "-D2", "-D1"}, true, false},
        {{"kvx", "--", "-D1"}, false, false},
    };
    for (const auto& c : cases) {
        // Both switches are globals, so each case starts with them off; a true left by "-D1" could
        // otherwise hide a failure in the next case.
        Log_Verbose = false;
        Log_Colour = false;
        std::vector<char*> argv;
        // argv takes pointers to writable characters, which the const case cannot give. The
        // pointers lead into this copy, so it must stay alive and unchanged until the parse is
        // done.
        std::vector<std::string> args = c.args;
        for (auto& a : args) argv.push_back(a.data());
        // As with the argv of main, a null pointer ends the list and is not counted in the size
        // passed below.
        argv.push_back(nullptr);
        Parse_Debug_Switch(static_cast<int>(args.size()), argv.data());
        const std::string first = args.size() > 1 ? args[1] : "(none)";
        EXPECT_EQ(Log_Verbose, c.verbose) << first;
        EXPECT_EQ(Log_Colour, c.colour) << first;
    }
    // Leaves the globals off for the tests that run later in this process.
    Log_Verbose = false;
    Log_Colour = false;
}

// The code matters where one signal has several causes: SIGFPE and SIGILL pick their text by it.
// Codes without a text of their own, zero and negative ones among them, fall back to a general
// text for that signal, as SIGFPE does for 0, 9 and -6.
TEST(Fatal_Signals, SignalTextsByNumberAndCode) {
    struct Case {
        int signal_number;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {SIGINT, 0, "SIGINT: Interrupt from keyboard"},
        {SIGTERM, 0, "SIGTERM: Termination signal"},
        {SIGABRT, 0, "SIGABRT: Abort signal"},
        {SIGSEGV, 1, "SIGSEGV: Segmentation Fault"},
        {SIGFPE, 1, "SIGFPE: integer divide by zero"},
        {SIGFPE, 2, "SIGFPE: integer overflow"},
        {SIGFPE, 3, "SIGFPE: floating-point divide by zero"},
        {SIGFPE, 7, "SIGFPE: floating-point invalid operation"},
        {SIGFPE, 8, "SIGFPE: subscript out of range"},
        {SIGFPE, 0, "SIGFPE: Unknown floating point error"},
        {SIGFPE, 9, "SIGFPE: Unknown floating point error"},
        {SIGFPE, -6, "SIGFPE: Unknown floating point error"},
        {SIGILL, 1, "SIGILL: illegal opcode"},
        {SIGILL, 5, "SIGILL: privileged opcode"},
        {SIGILL, 7, "SIGILL: Illegal Instruction"},
        {SIGILL, 8, "SIGILL: internal stack error"},
        {SIGILL, 0, "SIGILL: Illegal Instruction"},
        {SIGUSR1, 0, "Unknown signal"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fatal_Signal_Text(c.signal_number, c.code), c.text)
            << c.signal_number << "/" << c.code;
    }
}

// SIGTERM has a heading of its own, while SIGILL and SIGSEGV share one and differ in the body. The
// texts are compared letter by letter, so a change of wording in the program needs the same change
// here.
TEST(Fatal_Signals, MessagesByKindOfSignal) {
    const auto term = Fatal_Signal_Message(SIGTERM, "SIGTERM: Termination signal");
    EXPECT_EQ(term.primary, "Terminated");
    EXPECT_EQ(term.secondary,
              "Korvinex has received a termination singal\n\nSIGTERM: Termination signal\n\n"
              "This is usually due to user termination.");

    const auto ill = Fatal_Signal_Message(SIGILL, "SIGILL: illegal opcode");
    EXPECT_EQ(ill.primary, "Application Terminated");
    // rfind with position 0 can match only at the start, so this checks the opening of the text
    // and leaves the rest of it open.
    EXPECT_EQ(ill.secondary.rfind("Korvinex Vuvadur has terminated with the following error.\n\n"
                                  ">>> SIGILL: illegal opcode <<<\n\nThis is could be due to",
                                  0),
              0u)
        << ill.secondary;

    // A text with format directives is shown as it is.
    const auto segv = Fatal_Signal_Message(SIGSEGV, "%s%n");
    EXPECT_EQ(segv.primary, "Application Terminated");
    EXPECT_EQ(segv.secondary,
              "Korvinex Vuvadur has terminated with the following error:\n\n%s%n\n\nIf this "
              "continues to happen, then please note as much detail as possible and then contact "
              "the software developer.\n\nRun the the software in debugging mode to produce more "
              "information.");
}

// The handler is called as a plain function, so no signal is raised and the test process keeps
// running. It leaves the signal number behind, and taking the number resets it to 0. The later
// SIGINT shows that a new request is still recorded after one was taken.
TEST(Fatal_Signals, CloseRequestIsTakenOnce) {
    siginfo_t info{};
    On_Fatal_Signal(SIGTERM, &info, nullptr);
    EXPECT_EQ(Take_Close_Request(), SIGTERM);
    EXPECT_EQ(Take_Close_Request(), 0);
    On_Fatal_Signal(SIGINT, &info, nullptr);
    EXPECT_EQ(Take_Close_Request(), SIGINT);
}

// Gives each test a temporary folder of its own. Clean-up knows only the entries "drivers" and
// "link"; a test that makes anything else must remove it itself, since rmdir fails on a folder
// that is not empty.
class Gphoto_Folders : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/kvx_gphoto_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        ::chmod(root_.c_str(), 0755);
    }
    void TearDown() override {
        ::chmod((root_ + "/drivers").c_str(), 0755);
        ::rmdir((root_ + "/drivers").c_str());
        ::unlink((root_ + "/link").c_str());
        ::rmdir(root_.c_str());
    }
    std::string root_;
};

// Both the folder and its parent count, because whoever may write to the parent can put another
// folder in its place. Thus 0755 inside 0755 passes, 0775 fails for group writing, 0757 for
// writing by others, and 0755 inside 0777 fails through the parent alone.
TEST_F(Gphoto_Folders, OnlyFoldersClosedToOthersAreUsed) {
    const std::string drivers = root_ + "/drivers";
    EXPECT_FALSE(Gphoto_Folder_Usable(drivers)) << "missing";
    // The umask may take bits from the mode given to mkdir, so the loop sets the exact modes with
    // chmod.
    ASSERT_EQ(::mkdir(drivers.c_str(), 0700), 0);
    struct Case {
        mode_t folder;
        mode_t parent;
        bool usable;
    };
    const Case cases[] = {
        {0755, 0755, true}, {0700, 0700, true},  {0775, 0755, false},
        {0757, 0755, false}, {0755, 0777, false}, {0755, 0775, false},
    };
    for (const auto& c : cases) {
        ::chmod(drivers.c_str(), c.folder);
        ::chmod(root_.c_str(), c.parent);
        EXPECT_EQ(Gphoto_Folder_Usable(drivers), c.usable)
            << std::oct << c.folder << " in " << c.parent;
    }
    ::chmod(root_.c_str(), 0755);
    ::chmod(drivers.c_str(), 0755);
    // A link is judged by the folder it leads to.
    ASSERT_EQ(::symlink(drivers.c_str(), (root_ + "/link").c_str()), 0);
    // On Linux a link's own mode reads as 0777, so a check of the link itself would fail here.
    EXPECT_TRUE(Gphoto_Folder_Usable(root_ + "/link"));
    ::chmod(drivers.c_str(), 0777);
    EXPECT_FALSE(Gphoto_Folder_Usable(root_ + "/link"));
}

TEST(Version_Compare, PartByPart) {
    struct Case {
        const char* reply;
        const char* running;
        Version_Outcome outcome;
    };
    const Case cases[] = {
        {"2.1.0", "2.1.0", Version_Outcome::Same_Version},
        {"2.1.0\n", "2.1.0", Version_Outcome::Same_Version},
        {"2.1.0\r\n", "2.1.0", Version_Outcome::Same_Version},
        {"2.2", "2.1.0", Version_Outcome::Newer_Release},
        {"2.1.0.1", "2.1.0", Version_Outcome::Newer_Release},
        {"3", "2.1.0", Version_Outcome::Newer_Release},
        {"2.1.10", "2.1.9", Version_Outcome::Newer_Release},
        {"02.01.00", "2.1.0", Version_Outcome::Same_Version},
        {"2.1", "2.1.0", Version_Outcome::Running_Higher},
        {"2.0.10", "2.1.0", Version_Outcome::Running_Higher},
        {"1.99.99", "2.1.0", Version_Outcome::Running_Higher},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Compare_Version_Parts(c.reply, c.running), c.outcome) << c.reply;
    }
}

// A single line end is accepted but a second is not, and neither are signs, spaces or empty parts.
// The comparison makes this check itself and throws, so a malformed reply cannot pass for an old
// version.
TEST(Version_Compare, RepliesThatAreNotDottedNumbersAreRefused) {
    for (const char* reply : {"", "\n", "abc", "2.1.x", "2..1", ".2.1", "2.1.", "2.1.0\n\n",
                              " 2.1.0", "+2.1", "-2.1", "2.1.0 beta", "2,1,0", "\x1b[31m2.2",
                              "<html>"}) {
        EXPECT_FALSE(Is_Dotted_Version(reply)) << reply;
        EXPECT_THROW(Compare_Version_Parts(reply, "2.1.0"), std::invalid_argument) << reply;
    }
    // A part beyond 32 bits cannot be compared.
    EXPECT_TRUE(Is_Dotted_Version("2.99999999999"));
    // The shape is right but the number does not fit, so the exception differs from the one for
    // malformed text; callers have to be ready for both.
    EXPECT_THROW(Compare_Version_Parts("2.99999999999", "2.1.0"), std::out_of_range);
}

// libcurl takes any return value other than the bytes offered as a failed write and ends the
// transfer. The byte count is size times count: 12 and then 4 * 2 = 8 make 20, which fills the
// limit exactly.
TEST(Version_Reply, WriteCallbackStopsBeyondTheLimit) {
    std::string reply;
    char bytes[32] = "0123456789012345678901234567890";
    EXPECT_EQ(Curl_Write_To_String(bytes, 1, 12, &reply), 12u);
    EXPECT_EQ(Curl_Write_To_String(bytes, 4, 2, &reply), 8u);
    EXPECT_EQ(reply.size(), Version_Reply_Limit);
    // One byte more fails the transfer and keeps nothing of it.
    EXPECT_EQ(Curl_Write_To_String(bytes, 1, 1, &reply), 0u);
    EXPECT_EQ(reply.size(), Version_Reply_Limit);
    std::string empty;
    // A first piece of 21 bytes is refused whole, not cut down to the 20 that would fit.
    EXPECT_EQ(Curl_Write_To_String(bytes, 1, 21, &empty), 0u);
    EXPECT_TRUE(empty.empty());
}

TEST(Version_Settings, FileAddressAndServerFromTheEnvironment) {
    EXPECT_EQ(Version_File_Address("https://a.example"), "https://a.example/version_check_linux.html");
    EXPECT_EQ(Version_File_Address("https://a.example/"), "https://a.example/version_check_linux.html");
    const Version_Check_Settings defaults;
    EXPECT_EQ(defaults.server.rfind("https://", 0), 0u);
    EXPECT_EQ(defaults.download_page.rfind("https://", 0), 0u);
    EXPECT_NE(defaults.download_page.find(
                  "/astronomy/linux-macos-windows/downloads#downloads-current-version"),
              std::string::npos);
    EXPECT_LE(defaults.connect_timeout_ms, 5000);
    EXPECT_LE(defaults.total_timeout_ms, 10000);

    ::unsetenv("KVX_VERSION_CHECK_SERVER");
    // The variable is cleared first because the shell running the tests may have set it. The
    // settings are read from the environment at each call, so the change below takes effect at
    // once.
    EXPECT_EQ(Current_Version_Check_Settings().server, defaults.server);
    ::setenv("KVX_VERSION_CHECK_SERVER", "http://127.0.0.1:8080", 1);
    EXPECT_EQ(Current_Version_Check_Settings().server, "http://127.0.0.1:8080");
    ::unsetenv("KVX_VERSION_CHECK_SERVER");
}

}  // namespace
