// The staged program started from its launcher: the main window's first run
// in an empty home folder. Boxes are answered only by closing the one window
// meant, so that tests sharing the display are not disturbed.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
// Built from Stage, which must stay above it: globals in one source file are initialised in the
// order they are written.
const std::string Launcher = Stage + "/bin/korvinex";
// The limit holds for each wait, not for a whole test: a test that waits for the notice and then
// for a log line may take up to 60 seconds.
constexpr auto Start_Limit = std::chrono::seconds(30);

// A file that cannot be opened gives an empty string, so it shows up as a failed Contains and not
// as an exception.
std::string Read_File(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

using kvx_test::Close_Window;
using kvx_test::Window_Name;
using kvx_test::Windows_Of;

// Polls every 100 ms for a window of the process with exactly this title. Returns 0, which is no
// valid X window, both when the time runs out and when the process is gone, so callers must check
// for it before closing the window.
unsigned long Wait_Window(pid_t pid, const std::string& name) {
    const auto end = std::chrono::steady_clock::now() + Start_Limit;
    while (std::chrono::steady_clock::now() < end) {
        for (unsigned long w : Windows_Of(pid))
            if (Window_Name(w) == name) return w;
        // Signal 0 delivers nothing and only asks whether the pid exists, which ends the wait
        // early once the process is gone.
        if (::kill(pid, 0) != 0) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}


class Home {
public:
    Home() {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array.
        char pattern[] = "/tmp/kvx_main_it_XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Home() {
        // The overload with an error code reports failures without throwing; an exception leaving
        // a destructor would end the whole test process.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string Settings() const { return path + "/.Korvinex/korvinex_settings.conf"; }
    std::string path;
};

using kvx_test::Program_Run;

TEST(Main_Window_Start, FirstRunNoticeThenTheSettingsFilesAndTheSaveFolder) {
    // Declared before the run, so it is destroyed after it and the folder outlasts the Program_Run
    // object.
    Home home;
    Program_Run run({Launcher, "-D2"}, home);
    const unsigned long notice = Wait_Window(run.pid, "Information");
    ASSERT_NE(notice, 0u) << run.Output();
    // Nothing is written while the first-run notice is open.
    EXPECT_FALSE(fs::exists(home.Settings()));
    Close_Window(notice);

    // Written after the version check, before the window is shown.
    const auto end = std::chrono::steady_clock::now() + Start_Limit;
    // Waiting for the log line, not for the file to appear, keeps the check below from reading a
    // half-written file. On a timeout the loop just ends and the expectations report what is
    // missing.
    while (!Contains(run.Output(), "[HELPER] Successfully written the main configuration") &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(Contains(Read_File(home.Settings()), "fix_timeouts=false"));
    EXPECT_TRUE(fs::is_directory(home.path + "/Korvinex_DATA"));
    const std::string output = run.Output();
    EXPECT_TRUE(Contains(output, "[UI] Unable to load user config, the exact error is: ")) << output;
    EXPECT_TRUE(Contains(output, "[UI-02] First time run, using install defaults\n")) << output;
    // If the first message is missing, find gives npos, the largest value, and the comparison
    // fails as well.
    EXPECT_LT(output.find("[UI_INIT] Initialising the UI"),
              output.find("[HELPER] Successfully written the main configuration"))
        << output;
}

TEST(Main_Window_Start, FifosInPlaceOfTheSettingsFilesStartWithDefaults) {
    // A FIFO used to hold the program before any window, deaf to SIGTERM.
    Home home;
    const std::string folder = home.path + "/.Korvinex";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // Opening a FIFO for reading normally blocks until a writer opens it, and this test never
    // opens one for writing.
    for (const char* name : {"/korvinex_settings.conf", "/debug_state", "/korvinex_fits_metadata.conf",
                             "/korvinex_fits_metadata_custom.conf"})
        ASSERT_EQ(::mkfifo((folder + name).c_str(), 0600), 0) << name;
    Program_Run run({Launcher, "-D2"}, home);
    const unsigned long notice = Wait_Window(run.pid, "Information");
    ASSERT_NE(notice, 0u) << run.Output();
    Close_Window(notice);
    const auto end = std::chrono::steady_clock::now() + Start_Limit;
    while (!Contains(run.Output(), "[UI-02] First time run") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string output = run.Output();
    EXPECT_TRUE(Contains(output, "[HELPER] Error reading main configuration: " + home.Settings() +
                                     ": not a regular file (a FIFO)"))
        << output;
    EXPECT_TRUE(Contains(output, "[UI-02] First time run, using install defaults\n")) << output;
}

}  // namespace
