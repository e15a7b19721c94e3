#pragma once
// The program's main window for as long as the full capture window is not
// part of the program: a frame with the program's title that loads the main
// settings, runs the start-up version check, and shuts down in order (the
// settings written), restarting the program when asked.

#include <atomic>
#include <cstdint>
#include <wx/event.h>
#include <wx/frame.h>

#include "core/records.h"

class Placeholder_Main_Window : public wxFrame {
public:
    explicit Placeholder_Main_Window(const wxString& title);
    ~Placeholder_Main_Window() override;

    // Ends the main window: writes the settings, then, with restart, asks
    // the application object to start the program again and ends the main
    // loop; finally destroys the window. Runs once.
    void Shutdown_Main(bool restart);

    // Key events of every window, passed on by the application object. This
    // window has no keyboard actions of its own; the event goes on as usual.
    void On_Key(wxKeyEvent& event);

    const Capture_Settings& Settings() const { return capture_settings_; }

protected:
    void Load_Settings();
    void Startup_Version_Check();
    // Writes the main settings; false (logged) when they could not be written.
    bool Save_Settings();

private:
    void On_Close_Window(wxCloseEvent& event);

    Capture_Settings capture_settings_;
    Connection_Monitor_Settings monitor_settings_;
    V4L2_Buffer_Settings v4l2_settings_;
    std::atomic<int32_t> preview_mode_{1};
    bool shut_down_ = false;
};
