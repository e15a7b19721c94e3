#pragma once
// The program's main window for as long as the full capture window is not
// part of the program: a frame with the program's title that runs the
// start-up version check and shuts down in order, restarting the program
// when asked.

#include <wx/event.h>
#include <wx/frame.h>

class Placeholder_Main_Window : public wxFrame {
public:
    explicit Placeholder_Main_Window(const wxString& title);
    ~Placeholder_Main_Window() override;

    // Ends the main window: its shutdown work, then, with restart, asks the
    // application object to start the program again and ends the main loop;
    // finally destroys the window. Runs once.
    void Shutdown_Main(bool restart);

    // Key events of every window, passed on by the application object. This
    // window has no keyboard actions of its own; the event goes on as usual.
    void On_Key(wxKeyEvent& event);

    // The "General.version_check" setting.
    bool Version_Check_Enabled() const { return version_check_; }

protected:
    void Startup_Version_Check();

private:
    void On_Close_Window(wxCloseEvent& event);

    bool version_check_ = true;
    bool shut_down_ = false;
};
