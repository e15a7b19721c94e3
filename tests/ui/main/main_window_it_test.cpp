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
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/private_display.h"
#include "support/program_run.h"
#include "support/process.h"

namespace {

// The started programs get an X server of their own.
const auto* const private_display =
    ::testing::AddGlobalTestEnvironment(new kvx_test::Private_Display);

namespace fs = std::filesystem;

// Stays above Launcher, which is built from it: constants in one file are initialised in the order
// they are defined.
const std::string Stage = KVX_STAGE_DIR;
const std::string Launcher = Stage + "/bin/korvinex";
// Bounds each wait separately, so a run that misses both the notice and the log line takes about
// twice this long.
constexpr auto Start_Limit = std::chrono::seconds(30);

// A file that cannot be opened gives an empty string, so the caller's text check fails instead of
// throwing.
std::string Read_File(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<unsigned long> Windows_Of(pid_t pid) {
    const auto found = kvx_test::Run_Process(
        {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, {}, 10000);
    // The search prints one window number per line. Lines that start with anything but a digit are
    // skipped, because std::stoul throws on text without a number.
    std::vector<unsigned long> windows;
    std::istringstream lines(found.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            windows.push_back(std::stoul(line));
    return windows;
}

// The line end printed after the name is cut off, since Wait_Window compares the whole title with
// ==.
std::string Window_Name(unsigned long window) {
    auto name = kvx_test::Run_Process({"xdotool", "getwindowname", std::to_string(window)}, {},
                                      10000)
                    .output;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

// Polls the visible windows of the process until one has exactly this title. Returns 0 both when
// the time runs out and when the process is gone.
unsigned long Wait_Window(pid_t pid, const std::string& name) {
    const auto end = std::chrono::steady_clock::now() + Start_Limit;
    while (std::chrono::steady_clock::now() < end) {
        for (unsigned long w : Windows_Of(pid))
            if (Window_Name(w) == name) return w;
        // Signal 0 sends nothing and only asks whether the process exists, so a program that died
        // at start does not cost the full limit.
        if (::kill(pid, 0) != 0) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

// Asks a window to close as a window manager does.
void Close_Window(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    // A close request is a WM_PROTOCOLS client message whose first 32-bit item is the
    // WM_DELETE_WINDOW atom and whose second is a time. The program handles it as a close by the
    // user and can still run its own code.
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

// Declared before the Program_Run in the test, so it is destroyed after it: the folder is removed
// only once the run object is gone.
class Home {
public:
    Home() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/kvx_main_it_XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Home() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string Settings() const { return path + "/.Korvinex/korvinex_settings.conf"; }
    std::string path;
};

using kvx_test::Program_Run;

TEST(Main_Window_Start, FirstRunNoticeThenTheSettingsFilesAndTheSaveFolder) {
    Home home;
    Program_Run run({Launcher, "-D2"}, home);
    const unsigned long notice = Wait_Window(run.pid, "Information");
    ASSERT_NE(notice, 0u) << run.Output();
    // Nothing is written while the first-run notice is open.
    EXPECT_FALSE(fs::exists(home.Settings()));
    Close_Window(notice);

    // Written after the version check, before the window is shown.
    const auto end = std::chrono::steady_clock::now() + Start_Limit;
    // Running out of time is no failure here; the checks below then fail and print the output.
    while (!Contains(run.Output(), "[HELPER] Successfully written the main configuration") &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(Contains(Read_File(home.Settings()), "fix_timeouts=false"));
    EXPECT_TRUE(fs::is_directory(home.path + "/Korvinex_DATA"));
    // Copied once, so that the text and order checks below all look at the same output while the
    // program may still be writing.
    const std::string output = run.Output();
    EXPECT_TRUE(Contains(output, "[UI] Unable to load user config, the exact error is: ")) << output;
    EXPECT_TRUE(Contains(output, "[UI-02] First time run, using install defaults\n")) << output;
    EXPECT_LT(output.find("[UI_INIT] Initialising the UI"),
              output.find("[HELPER] Successfully written the main configuration"))
        << output;
}

}  // namespace
