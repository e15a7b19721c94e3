#pragma once
// A home folder of the test's own for the main window's settings files, a
// version-check server address that answers at once, the message boxes
// answered by a recorder, log lines captured from standard error, and the
// window closed and deleted at the end.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <wx/display.h>
#include <wx/log.h>
#include <wx/splash.h>
#include <wx/weakref.h>

#include "core/dialog_test_support.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/records.h"
#include "support/gui_support.h"
#include "support/message_box_recorder.h"
#include "ui/main/window/korvinex_capture.h"

namespace kvx_test {

inline std::string Read_Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

inline unsigned Mode_Of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return 0xFFFF;
    return st.st_mode & 07777;
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The main window's size settings of a first run as users meet it: under a
// window manager the program's own choice (maximised); on a bare display,
// where nothing maximises it, the fixed start size.
inline std::string First_Run_Size() {
    return Managed_Display() ? "" : "start_size_auto=false";
}

// Whether the window manager has put its frame around the shown window.
inline bool Framed(wxTopLevelWindow* window) {
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    GdkWindow* gdk = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    if (gdk == nullptr) return false;
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    return frame.height > gdk_window_get_height(gdk);
}

// What a failed wait saw of the window, for its message.
inline std::string Managed_State(wxTopLevelWindow* window) {
    const wxRect r = window->GetScreenRect();
    const wxRect area = wxDisplay(window).GetClientArea();
    return std::string("shown ") + (window->IsShownOnScreen() ? "yes" : "no") + ", framed " +
           (Framed(window) ? "yes" : "no") + ", maximised " + (window->IsMaximized() ? "yes" : "no") + ", window " +
           std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.x) + "," +
           std::to_string(r.y) + ", screen's free area " + std::to_string(area.width) + "x" +
           std::to_string(area.height) + " at " + std::to_string(area.x) + "," + std::to_string(area.y);
}

// Waits until the shown window is on the screen and, where a manager runs,
// until it has framed the window and maximised or restored it as asked: the
// window then has the size the manager gave it, and the events of that size
// are handled. On a bare display nothing maximises a window. A window that
// leaves a size (its client size before it was restored or maximised) is
// waited for until it has left it: the manager's word on the window's state
// can come before the new size.
inline bool Wait_Managed(wxTopLevelWindow* window, bool maximised, wxSize leaving = wxDefaultSize) {
    const bool managed = Managed_Display();
    const bool done = Pump_Until(
        [&] {
            if (!window->IsShownOnScreen()) return false;
            if (!managed) return true;
            if (!Framed(window) || window->IsMaximized() != maximised) return false;
            if (leaving != wxDefaultSize && window->GetClientSize() == leaving) return false;
            // The toolkit's idea of a framed window's position lags; its size
            // (the frame included) is the manager's.
            const wxRect area = wxDisplay(window).GetClientArea();
            return maximised == (window->GetSize() == area.GetSize());
        },
        std::chrono::seconds(20));
    for (int i = 0; i < 3; ++i) Pump_Events();
    return done;
}

// Opens the protected parts of the main window to the tests.
class Test_Window : public UI__Korvinex_Capture {
public:
    using UI__Korvinex_Capture::UI__Korvinex_Capture;
    using UI__Korvinex_Capture::sm_eventTable;
    using Korvinex_Primary_UI_02::Set_Panel_Mode;
    using UI__Korvinex_Capture::Reset_Status_Bar;
};

class Main_Window_Test : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kvx_main_test_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home_ = pattern;
        const char* old = std::getenv("HOME");
        had_home_ = old != nullptr;
        if (had_home_) old_home_ = old;
        ::setenv("HOME", home_.c_str(), 1);
        // Nothing listens there: the version check fails at once.
        ::setenv("KVX_VERSION_CHECK_SERVER", "http://127.0.0.1:9", 1);
        Show_Again_Flags.fill(true);
        Log_To_File = false;
        // The installed fonts are those of the staged program.
        Override_Executable_Folder(std::string(KVX_STAGE_DIR) + "/bin");
        // The toolkit's own messages go to standard error, as in the program.
        delete wxLog::SetActiveTarget(new wxLogStderr());
    }

    void TearDown() override {
        no_stray_.reset();
        // Whatever the shutdown asks is answered, never left on screen.
        if (!recorder_) recorder_ = std::make_unique<Message_Box_Recorder>();
        Close_All();
        Stop_Log();
        Log_To_File = false;
        Close_Log_File();
        ::unsetenv("KVX_VERSION_CHECK_SERVER");
        Override_Executable_Folder("");
        if (had_home_)
            ::setenv("HOME", old_home_.c_str(), 1);
        else
            ::unsetenv("HOME");
        boost::system::error_code ec;
        boost::filesystem::permissions(Settings_Dir(), boost::filesystem::owner_all, ec);
        boost::filesystem::remove_all(home_, ec);
    }

    std::string Settings_Dir() const { return home_ + "/.Korvinex"; }
    std::string Settings_File(const std::string& name) const {
        return Settings_Dir() + "/" + name + ".conf";
    }
    std::string Data_Dir() const { return home_ + "/Korvinex_DATA"; }

    // A main settings file that reads without the first-run notice, with the
    // CPU notice already switched off, and the given further lines.
    void Write_Settings(const std::string& general_lines, const std::string& other = "",
                        const std::string& save_folder = "") {
        boost::filesystem::create_directories(Settings_Dir());
        std::ofstream(Settings_File("korvinex_settings"))
            << "[General]\ncpu_warn=false\nversion_check=false\n"
            << general_lines << "\n[Filename_Parameters]\npath="
            << (save_folder.empty() ? Data_Dir() : save_folder)
            << "\n[FirstRun]\nfix_timeouts=false\nstartup_size=false\n"
            << other;
    }

    // Builds a main window with the message boxes answered in turn; the
    // boxes shown are kept in Shown().
    Test_Window* Open(std::deque<int> answers = {}) {
        recorder_ = std::make_unique<Message_Box_Recorder>(std::move(answers));
        auto* window = new Test_Window("Korvinex Vuvadur (test)");
        windows_.emplace_back(window);
        // The splash screen is not looked at here; it would only lie over
        // the windows of other tests on the shared display.
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* splash = dynamic_cast<wxSplashScreen*>(top)) splash->Destroy();
        return window;
    }
    const std::vector<Shown_Message>& Shown() const { return recorder_->Shown(); }
    int Count_Shown(const wxString& caption) const {
        int n = 0;
        for (const Shown_Message& m : Shown()) n += m.caption == caption;
        return n;
    }
    // The first message box shown with the caption, or null.
    const Shown_Message* Box(const wxString& caption) const {
        for (const Shown_Message& m : Shown())
            if (m.caption == caption) return &m;
        return nullptr;
    }
    // The program's own dialogs really open, for a Modal_Answerer to work
    // them: the recorder, which would answer them unseen, steps aside, and a
    // stray message box still fails the test.
    void Let_Dialogs_Open() {
        recorder_.reset();
        no_stray_ = std::make_unique<dialog_test::No_Stray_Message_Box>();
    }
    // Answers the message boxes from now on, in turn.
    void Answer(std::deque<int> answers) {
        recorder_ = std::make_unique<Message_Box_Recorder>(std::move(answers));
    }

    // Shuts the window down as the close path does and waits until the
    // toolkit has deleted it.
    bool Close(Test_Window* window) {
        wxWeakRef<Test_Window> ref(window);
        if (ref && !ref->IsBeingDeleted()) ref->Shutdown_Main(false);
        return Pump_Until([&] { return !ref; });
    }

    void Close_All() {
        for (auto& ref : windows_) {
            if (ref && !ref->IsBeingDeleted()) ref->Shutdown_Main(false);
        }
        Pump_Until([&] {
            for (auto& ref : windows_)
                if (ref) return false;
            return true;
        });
        windows_.clear();
        recorder_.reset();
    }

    // Log lines go to standard error, without colour, while captured.
    void Start_Log() {
        Log_Verbose = true;
        Log_Colour = false;
        ::testing::internal::CaptureStderr();
        capturing_ = true;
    }
    std::string Stop_Log() {
        if (!capturing_) return std::string();
        capturing_ = false;
        Log_Verbose = false;
        return ::testing::internal::GetCapturedStderr();
    }

    std::string home_;
    std::unique_ptr<Message_Box_Recorder> recorder_;
    std::unique_ptr<dialog_test::No_Stray_Message_Box> no_stray_;

private:
    std::vector<wxWeakRef<Test_Window>> windows_;
    std::string old_home_;
    bool had_home_ = false;
    bool capturing_ = false;
};

}  // namespace kvx_test
