// The main window object and its start-up: records to their start values,
// settings read, debug log opened, timers created, the window built, its
// choices filled, the version check and the notices.

#include "ui/main/window/korvinex_capture.h"

#include "capture/engine_parts.h"
#include "core/lookup_tables.h"

#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <wx/dcmemory.h>
#include <wx/msgdlg.h>
#include <wx/splash.h>

#include "app/system_info.h"
#include "app/version_check.h"
#include "cameras/makers/filterwheel/filterwheel_engine.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "core/message_box.h"
#include "core/paths.h"
#include "core/texts.h"
#include "ui/main/window/cpu_extensions.h"
#include "ui/main/window/main_ids.h"

namespace {

// Adds the system's reason to an exception's text. It reads errno itself, so the caller clears
// errno before the work that may fail and calls this before anything else can change it. With
// errno at 0 the brackets stay empty, as in "text ()".
std::string Error_With_Errno(const std::string& text) {
    const std::string system = errno != 0 ? Errno_Text() : std::string();
    return text + " (" + system + ")";
}

// The window icon: 100 by 100 pixels, a dark disc with a ringed planet.
wxIcon Make_Window_Icon() {
    wxBitmap bitmap(100, 100, 32);
    {
        // The inner block ends the drawing context, and with it the hold on the bitmap, before the
        // icon is copied; a bitmap still selected into a context must not be used elsewhere.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxColour(20, 24, 40)));
        dc.Clear();
        dc.SetPen(wxPen(wxColour(230, 180, 90), 4));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // Ring and planet share the centre 50, 50: 8 + 84 / 2 and 38 + 24 / 2. The planet is
        // painted later, so it covers the middle of the ring.
        dc.DrawEllipse(8, 38, 84, 24);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(210, 150, 70)));
        dc.DrawCircle(50, 50, 22);
    }
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    return icon;
}

// The splash image: 639 by 477 pixels with the program's name.
wxBitmap Make_Splash_Bitmap() {
    wxBitmap bitmap(639, 477, 24);
    wxMemoryDC dc(bitmap);
    dc.GradientFillLinear(wxRect(0, 0, 639, 477), wxColour(8, 10, 28), wxColour(30, 40, 80),
                          wxSOUTH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(255, 255, 255)));
    const int stars[][2] = {{40, 60},  {120, 30},  {200, 90},  {330, 40},  {420, 110},
                            {520, 50}, {600, 140}, {80, 200},  {560, 260}, {30, 330},
                            {610, 380}, {150, 420}, {470, 430}, {300, 150}, {380, 300}};
    for (const auto& s : stars) dc.DrawCircle(s[0], s[1], 1);
    dc.SetPen(wxPen(wxColour(230, 180, 90), 5));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // The ring's centre is the planet's, 319, 200: 209 + 220 / 2 and 170 + 60 / 2. Moving one
    // means moving the other.
    dc.DrawEllipse(209, 170, 220, 60);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(210, 150, 70)));
    dc.DrawCircle(319, 200, 55);
    wxFont title;
    Set_App_Font(title, 26, Font_Family_Default, false);
    title.MakeBold();
    dc.SetFont(title);
    dc.SetTextForeground(wxColour(240, 240, 240));
    const wxString name = Product_Title;
    const wxSize extent = dc.GetTextExtent(name);
    // Centred by the measured width: a name 301 pixels wide starts at (639 - 301) / 2 = 169. The
    // font has to be set before the text is measured, or the extent belongs to another font.
    dc.DrawText(name, (639 - extent.GetWidth()) / 2, 300);
    wxFont small;
    Set_App_Font(small, 10, Font_Family_Default, false);
    dc.SetFont(small);
    system_info info;
    const wxString version = "Version " + info.Get_Version();
    const wxSize version_extent = dc.GetTextExtent(version);
    dc.DrawText(version, (639 - version_extent.GetWidth()) / 2, 350);
    // The returned bitmap shares its data with this one, so the drawing context lets go of it
    // first.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

// The base class receives the addresses of two members that are constructed only after it, so its
// constructor may keep the pointers but must not read through them. The body goes from data to
// widgets: records get their start values, the settings file overrides them, the log opens in the
// folder the settings name, and only then are timers and controls made. Each of the three early
// returns leaves a window that is already on its way out.
UI__Korvinex_Capture::UI__Korvinex_Capture(const wxString& title)
    : Korvinex_Primary_UI(title, &capture_state, &capture_settings) {
    engine = nullptr;
    filter_wheel = nullptr;
    capture_thread.reset();
    solver_backup = nullptr;
    capture_state.camera_name.clear();
    capture_state.last_frame_time.exchange(std::chrono::system_clock::time_point{});
    capture_state.Reset();

    capture_settings.Set_Defaults();

    calibration_setup = Calibration_Setup();
    v4l2_settings = V4L2_Buffer_Settings();
    preview_mode.exchange(1);
    monitor_settings = Connection_Monitor_Settings();

    window_title = title;
    SetIcon(Make_Window_Icon());

    // Has to come before Log_System_Info, which builds the log's name from capture_settings.path,
    // and before Build_Main_UI, which is given the preview mode that reading the file may change.
    Load_Settings();
    Log_System_Info();
    Install_Filter_Names_Opener();

    std::fill(feature_flags.begin(), feature_flags.begin() + 78, 0);
    feature_flags[79] = 1;
    feature_flags[88] = 1;
    for (bool& minimised : section_minimised) minimised = false;
    control_ranges.fill(-9999);

    exposure_timer = new KvxTimer(this, Main_Id::Timer_Exposure);
    monitor_timer = new KvxTimer(this, Main_Id::Timer_Monitor);
    progress_timer = new KvxTimer(this, Main_Id::Timer_Progress);

    long_exposure_flag = &long_exposure_mode;
    try {
        Build_Main_UI(&preview_mode);
    } catch (...) {
        wxMessageBox("Critical Error\n\nThe application has not been able to determine the correct "
                     "preview mode. Try deleting the configuration files located at:\n\n"
                     "$HOME/.Korvinex\n\nIf this error continues please contact the software "
                     "developer.",
                     "Critical Error", wxOK | wxICON_ERROR, nullptr);
        Log_Line("[UI] Unable to determine the correct preview mode, application closing", 31);
        // Destroy only queues the window for deletion, so the constructor can still return a whole
        // object; the destructor runs later and frees the timers made above.
        Destroy();
        return;
    }
    // The switch to the hardware preview has already shut the window down
    // for a restart: nothing more is shown.
    if (closing.load()) return;

    Set_Tooltips();
    Populate_Choices();
    Relayout();
    Startup_Version_Check();
    // Startup_Version_Check returns nothing, so a wish to leave shows here as the pending
    // deletion; without this test the steps below would go on setting up a window about to be
    // freed.
    if (IsBeingDeleted()) return;

    SetStatusText(Cores_Text(), 1);
    Show_Cpu_Notice();
    Menu_Check(Main_Id::Menu_Debug_Mode, Log_To_File);
    Restore_Minimised_Panels();
    Log_Line("[MAIN] Constructed Main Application", 33);
}

UI__Korvinex_Capture::~UI__Korvinex_Capture() {
    Log_Line("[MAIN] Destroyed Main Application", 34);
    // Shutdown_Main has shut the timers down and freed them; a window that
    // ended during its construction still has them.
    for (KvxTimer** timer : {&exposure_timer, &progress_timer, &monitor_timer, &cooler_timer}) {
        // The list holds the addresses of the members, so the members themselves become null.
        // Deleting a null timer does nothing, which covers both ways a window can end and a cooler
        // timer that was never made.
        delete *timer;
        *timer = nullptr;
    }
    delete solver_backup;
    solver_backup = nullptr;
    // The wheel is let go of, so that the library does not keep it open.
    if (filter_wheel != nullptr) {
        // An exception that leaves a destructor ends the program, so a std::exception from Close
        // is only logged and the wheel object is still deleted.
        try {
            filter_wheel->Close();
        } catch (const std::exception& e) {
            Log_Line(std::string("[MAIN] Unable to close the filter wheel: ") + e.what(), 31);
        }
        delete filter_wheel;
        filter_wheel = nullptr;
    }
}

// Counts hardware threads, so a processor with 4 cores of 2 threads each shows 8; the library
// returns 0 when it cannot tell, and the text then reads "CORES: 0".
wxString UI__Korvinex_Capture::Cores_Text() const {
    return wxString::Format("CORES: %u", std::thread::hardware_concurrency());
}

// ---------------------------------------------------------------------------
// Start-up steps

void UI__Korvinex_Capture::Load_Settings() {
    // The main configuration and the FITS metadata are read in separate try blocks, so unreadable
    // metadata does not cost the user the main settings. A std::exception from either is shown and
    // logged, and start-up goes on.
    Log_Line("[MAIN] Attempting to load user supplied defaults", 37);
    try {
        errno = 0;
        capture_settings.Read_File(monitor_settings, v4l2_settings, preview_mode);
        // With fix_timeouts set after the read, the file is written back at once. A failure of
        // this write lands in the same catch as a failed read, so defaults then replace the values
        // just read.
        if (capture_settings.fix_timeouts)
            capture_settings.Write_File(monitor_settings, v4l2_settings, preview_mode);
        Log_Line("[MAIN] Successfully loaded main config", 37);
    } catch (const std::exception& e) {
        // Taken before the resets and the message box, as those calls may change errno.
        const std::string reason = Error_With_Errno(e.what());
        // The read can fail part way, with some records already filled, so everything passed to
        // Read_File is put back to its start values rather than left half loaded.
        capture_settings.Set_Defaults();
        monitor_settings = Connection_Monitor_Settings();
        v4l2_settings = V4L2_Buffer_Settings();
        preview_mode.exchange(1);
        wxMessageBox("Main configuration has not been loaded.\n\nThis is normal for the first run "
                     "of the software. A reasonable set of defaults have been applied, please "
                     "check the main options to make sure that they are appropriate.\n\nIf you "
                     "continue to receive this message then run the software in debugging mode "
                     "for diagnostic information.",
                     "Information", wxOK | wxICON_INFORMATION, this);
        Log_Line("[UI] Unable to load user config, the exact error is: " + reason, 31);
        First_Run = true;
    }
    try {
        capture_settings.fits.Read_File();
    } catch (const std::exception& e) {
        wxMessageBox(wxString("Error reading fits metadata information.\n\n") +
                         wxString::FromUTF8(e.what()),
                     "Error", wxOK | wxICON_INFORMATION, this);
        Log_Line(std::string("[UI] Unable to load FITS metadata, the exact error is: ") + e.what(),
                 31);
    }
}

// std::tm counts years from 1900 and months from 0, hence the two additions. The numbers are not
// padded: hour 7, minute 5 and second 9 end the name in "__7-5-9.log", so sorting names as text
// need not follow time.
std::string UI__Korvinex_Capture::Debug_Log_Name(const std::string& save_folder,
                                                 const std::tm& start) {
    return save_folder + "/kvx_log_" + std::to_string(start.tm_year + 1900) + "-" +
           std::to_string(start.tm_mon + 1) + "-" + std::to_string(start.tm_mday) + "__" +
           std::to_string(start.tm_hour) + "-" + std::to_string(start.tm_min) + "-" +
           std::to_string(start.tm_sec) + ".log";
}

namespace {

// Creates the save folder with its missing parents, owner-only, when it does
// not exist. Returns false, with the reason, when it cannot be made.
bool Ensure_Save_Folder(const std::string& path, std::string& reason, bool& created) {
    namespace fs = boost::filesystem;
    created = false;
    boost::system::error_code ec;
    // An existing path is accepted with its permissions untouched. When the test itself fails,
    // creation is still tried, and the error reported is the one from that attempt.
    if (fs::exists(path, ec) && !ec) return true;
    ec.clear();
    fs::create_directories(path, ec);
    if (!ec) fs::permissions(path, fs::owner_all, ec);
    // Covers both steps: ec holds the error of the creation or, when that went well, of the
    // permission change. In either case created stays false.
    if (ec) {
        reason = ec.message();
        return false;
    }
    created = true;
    return true;
}

}  // namespace

// Does nothing unless debugging mode is on. The folder is made before the log is opened, because
// opening a file does not create missing parents.
void UI__Korvinex_Capture::Log_System_Info() {
    if (!Log_To_File) return;
    const std::time_t now = std::time(nullptr);
    std::tm start{};
    localtime_r(&now, &start);
    const std::string name = Debug_Log_Name(capture_settings.path, start);

    // The log goes into the save folder, which a first run has not made yet.
    std::string reason;
    bool created = false;
    const bool folder_ok = Ensure_Save_Folder(capture_settings.path, reason, created);

    wxMessageBox(wxString("WARNING: You have started Korvinex Vuvadur in debugging mode. This mode "
                          "is intended to help the developer track down problems and so this mode "
                          "should not be routinely used. The debugging file will be written to "
                          "the following path:\n\n") +
                     wxString::FromUTF8(name) +
                     "\n\nYou can disable the debugging mode by unchecking it in the Options "
                     "drop-down menu.",
                 "Debugging Mode", wxOK | wxICON_INFORMATION, this);

    if (!Open_Log_File(name)) {
        // The folder's error is added only when making the folder failed; otherwise reason is
        // empty and the message names just the file.
        Log_Line("[MAIN] Unable to open the debug log file " + name +
                     (folder_ok ? std::string() : ": " + reason),
                 31);
        return;
    }
    system_info info;
    Log_File_Write_Block(System_Info_Log_Block(info));
    // Reported only now that the log is open, although the folder was made earlier.
    if (created) Log_Line("[MAIN]: Created the top level directory: " + capture_settings.path, 37);
}

void UI__Korvinex_Capture::Startup_Version_Check() {
    bool exit_request = false;
    // The check is given the address of exit_request, which is therefore declared first and
    // outlives it. The flag is read straight after construction, so the check must have its answer
    // by then.
    auto check = std::make_unique<Version_Check>("Auto Version Check",
                                                 &capture_settings.version_check, &exit_request,
                                                 false);
    Menu_Check(Main_Id::Menu_Version_Check, capture_settings.version_check);
    if (exit_request) {
        check.reset();
        Log_Line("[MAIN] Leaving for the download page", 37);
        // Raised before Destroy because the deletion is deferred: handlers that test closing, such
        // as the cooler interval's, then do nothing in the meantime.
        closing.exchange(true);
        Destroy();
        return;
    }
    try {
        // The check had a pointer to version_check and may have changed it, so the settings are
        // saved here. A failed save is only logged and does not stop the start.
        capture_settings.Write_File(monitor_settings, v4l2_settings, preview_mode);
    } catch (const std::exception&) {
        Log_Line("[MAIN] Unable to save configuration", 31);
    }
    check.reset();
    Show_Splash_Screen();
}

void UI__Korvinex_Capture::Show_Splash_Screen() {
    // No pointer is kept: the splash screen shows itself and is destroyed by its own timeout after
    // 3500 milliseconds.
    new wxSplashScreen(Make_Splash_Bitmap(), wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT, 3500,
                       nullptr, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxSIMPLE_BORDER | wxSTAY_ON_TOP);
}

void UI__Korvinex_Capture::Show_Cpu_Notice() {
    // The demosaic and the other frame steps use what the processor has; the
    // notice is true only where it has none of the four.
    if (!Cpu_Notice_Due(Detect_Cpu_Extensions())) return;
    Show_Notice_Once(this, Show_Again_Cpu_Extensions, "Information",
                     "Korvinex has been unable to detect any advanced CPU instruction set "
                     "extensions. When available, Korvinex can take advantage of SSE3, SSSE3, AVX "
                     "and AVX2.\n\nKorvinex will only use SSE and SSE2 on this CPU, therefore "
                     "performance might be limited.",
                     YQ_MB_Notice_Dont_Show);
}

void UI__Korvinex_Capture::Restore_Minimised_Panels() {
    // Unsplit hides the pane it is given and leaves the other in the whole space. The IsSplit test
    // skips a pane that is already hidden, and the button's label and tip change only together
    // with the pane.
    if (capture_settings.ctrl_right_minimised && splitter_right->IsSplit()) {
        splitter_right->Unsplit(right_panel);
        column_right_button->SetLabel(wxString::FromUTF8(" \xE2\x97\x80"));  // " ◀"
        column_right_button->SetToolTip("Click to show controls");
    }
    if (capture_settings.ctrl_left_minimised && splitter_left->IsSplit()) {
        splitter_left->Unsplit(left_panel);
        column_left_button->SetLabel(wxString::FromUTF8(" \xE2\x96\xB6"));  // " ▶"
        column_left_button->SetToolTip("Click to show controls");
    }
    if (capture_settings.ctrl_bottom_minimised && splitter_bottom->IsSplit()) {
        splitter_bottom->Unsplit(log_panel);
        column_bottom_button->SetLabel(wxString::FromUTF8(" \xE2\x96\xB2"));  // " ▲"
        column_bottom_button->SetToolTip("Click to show controls");
    }
}

// ---------------------------------------------------------------------------
// Small shared operations

void UI__Korvinex_Capture::Set_Font_Size() {
    static const char* const names[4] = {"Small", "Medium", "Large", "Largest"};
    // Only 1 to 3 are taken as they are; anything else, such as 0, -1 or 7, becomes 0, "Small",
    // which keeps the index inside both four-entry arrays.
    const int size = capture_settings.font_size >= 1 && capture_settings.font_size <= 3
                         ? capture_settings.font_size
                         : 0;
    const int items[4] = {Main_Id::Menu_Font_Small, Main_Id::Menu_Font_Medium,
                          Main_Id::Menu_Font_Large, Main_Id::Menu_Font_Largest};
    for (int i = 0; i < 4; ++i) Menu_Check(items[i], i == size);
    Log_Line(std::string("[MAIN] Font size is ") + names[size], 37);
}

void UI__Korvinex_Capture::Show_Calibration_State() {
    const char* text = "CALIBRATION: NONE";
    // Both masters are tested first, since either single test below would also match and hide the
    // other one.
    if (calibration_setup.flat_on && calibration_setup.dark_on)
        text = "CALIBRATION: BOTH";
    else if (calibration_setup.dark_on)
        text = "CALIBRATION: DARK";
    else if (calibration_setup.flat_on)
        text = "CALIBRATION: FLAT";
    SetStatusText(text, 4);
    // The histogram's "Calibration Corrected" box follows every change.
    if (histogram != nullptr) histogram->Update_Calibration_Option();
}

void UI__Korvinex_Capture::Start_Capture_Thread() {
    // A fresh flag for every thread, shared with it: a late store by an earlier thread reaches
    // only its own flag and cannot mark the new thread as done.
    auto done = std::make_shared<std::atomic<bool>>(false);
    capture_thread_done = done;
    Korvinex::Video_Engine* running_engine = engine;
    // Raised here, before the thread exists: the thread only reads it, so a
    // stop asked for before the thread runs is never undone.
    capture_state.running.exchange(true);
    ++capture_threads_started;
    // Any earlier thread must have been joined by now, since replacing a std::thread that is still
    // joinable ends the program. The lambda holds copies of the engine pointer and the flag, not
    // the window, so engine must be set beforehand and must outlive the loop.
    capture_thread = std::make_unique<std::thread>([running_engine, done] {
        running_engine->Main_Thread();
        done->store(true);
    });
}
