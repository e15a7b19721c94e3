/*
 * Holds the settings in memory from construction to shutdown. The constructor loads them, lets
 * Version_Check work on its part of them, and then either saves them or schedules a close. Closing
 * the window leads to Shutdown_Main, which saves them again before the window goes.
 */
#include "app/placeholder_main_window.h"

#include <memory>
#include <stdexcept>
#include <wx/app.h>
#include <wx/msgdlg.h>

#include "app/startup.h"
#include "app/version_check.h"
#include "core/log.h"

Placeholder_Main_Window::Placeholder_Main_Window(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(1120, 690)) {
    Bind(wxEVT_CLOSE_WINDOW, &Placeholder_Main_Window::On_Close_Window, this);
    Load_Settings();
    Log_Line("[MAIN] Constructed Main Application", 37);
    Startup_Version_Check();
}

Placeholder_Main_Window::~Placeholder_Main_Window() = default;

void Placeholder_Main_Window::Load_Settings() {
    // A failure in the read or the write-back resets all four objects, so that no half-read
    // mixture stays in use.
    try {
        capture_settings_.Read_File(monitor_settings_, v4l2_settings_, preview_mode_);
        if (capture_settings_.fix_timeouts) {
            capture_settings_.Write_File(monitor_settings_, v4l2_settings_, preview_mode_);
        }
    } catch (const std::exception& e) {
        capture_settings_.Set_Defaults();
        monitor_settings_ = Connection_Monitor_Settings();
        v4l2_settings_ = V4L2_Buffer_Settings();
        preview_mode_ = 1;
        Log_Line(std::string("[UI] Unable to load user config, the exact error is: ") + e.what(),
                 31);
    }
    // Placed after the try block, so the FITS rows are also read when the main settings fell back
    // to their defaults.
    capture_settings_.fits.Read_File();
}

bool Placeholder_Main_Window::Save_Settings() {
    try {
        capture_settings_.Write_File(monitor_settings_, v4l2_settings_, preview_mode_);
        return true;
    } catch (const std::exception& e) {
        Log_Line(std::string("[MAIN] Unable to save the settings: ") + e.what(), 31);
    }
    return false;
}

// The flag is tested straight after construction, so Version_Check must have set it by the time
// its constructor returns.
void Placeholder_Main_Window::Startup_Version_Check() {
    bool exit_flag = false;
    auto check = std::make_unique<Version_Check>("Auto Version Check",
                                                 &capture_settings_.version_check, &exit_flag,
                                                 false);
    if (exit_flag) {
        // The user went to the download page: the program closes once it runs.
        CallAfter([this] { Close(true); });
        // Nothing is saved here because the scheduled close saves through Shutdown_Main. The close
        // is deferred since this method runs inside the window's constructor.
        return;
    }
    Save_Settings();
}

void Placeholder_Main_Window::Shutdown_Main(bool restart) {
    // Destroy only schedules the deletion, so another close event can still arrive and must not
    // save twice.
    if (shut_down_) return;
    shut_down_ = true;
    Log_Line("[MAIN] Shutting down the main window", 34);
    bool saved = Save_Settings();
    // Caught separately, so the FITS rows are attempted even after the main settings failed, and
    // one message covers both.
    try {
        capture_settings_.fits.Write_File();
    } catch (const std::exception& e) {
        Log_Line(std::string("[MAIN] Unable to save the FITS header rows: ") + e.what(), 31);
        saved = false;
    }
    if (!saved) {
        wxMessageBox("The settings could not be saved. Run in debugging mode for the exact error.",
                     "Error", wxOK | wxICON_ERROR, this);
    }
    if (restart) {
        // The request is made before the main loop is told to end, so it is already in place when
        // the loop returns.
        if (auto* app = dynamic_cast<Korvinex_Startup*>(wxTheApp)) app->Request_Restart();
        if (wxTheApp != nullptr) wxTheApp->ExitMainLoop();
    }
    Destroy();
}

void Placeholder_Main_Window::On_Key(wxKeyEvent& event) { event.Skip(); }

void Placeholder_Main_Window::On_Close_Window(wxCloseEvent&) { Shutdown_Main(false); }
