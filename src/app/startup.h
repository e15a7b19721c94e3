#pragma once
// The program's entry and its application object: the launcher check, the
// debug switches and debug state, SDL video, the signal handling, the system
// banner, libgphoto2's driver folders, the user's font size, one instance per
// user, the main window, and the restart of the program when the main window
// asks for it.
//
// The application object stands below the main window, which uses its
// services (the About dialogs, the version check, the system information, the
// SDL state, the restart): it never names the window's class. The program's
// entry point, which links both, makes the window for it.

#include <chrono>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/snglinst.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "app/system_info.h"

class wxDialog;
class wxKeyEvent;

// True when SDL's video subsystem started; without it the SDL preview is refused.
extern bool Sdl_Available;

// The value the launcher gives KVX_LAUNCHER.
extern const char Launcher_Value[];

// "-D1" as the first argument: verbose log lines in colour on standard error;
// "-D2": verbose without colour. No other argument is read.
void Parse_Debug_Switch(int argc, char** argv);

// Starts SDL's video subsystem and sets Sdl_Available.
void Init_Sdl_Video();

// The entry point's work: debug switch, SDL video, the toolkit's run of the
// application object, then the log file closed and the closing line written.
// Returns the toolkit's result as the exit status. With the crash-report
// argument it only shows the termination message of a crashed run.
int Korvinex_Main(int argc, char** argv);

// The standard string-to-integer reading of a line: leading blanks, an
// optional sign and decimal digits, anything after them ignored; false when
// there are no digits or the value is outside 32 bits.
bool Leading_Int(const std::string& line, int& value);

// The debug state file's meaning: the first line that holds an integer
// decides (not 0: on); no such line: off.
bool Debug_State_From(std::istream& in);

// A libgphoto2 driver folder is used only when it is a folder that neither
// its group nor others can write to, in a folder that is just as closed.
bool Gphoto_Folder_Usable(const std::string& folder);

// Keeps the arguments after the program's name, which a restart passes on.
void Keep_Start_Arguments(int argc, char** argv);

// Starts the running program's own executable again, by its absolute path,
// with the arguments it was started with (Keep_Start_Arguments) and this
// process's environment. False when it could not.
bool Start_Program_Again();

class Modal_Dialog_Counter;

// The main window as the application object holds it: the frame it shows and
// closes, and the handler every key pressed in the program is handed to.
struct Main_Window_Handle {
    wxFrame* frame = nullptr;
    std::function<void(wxKeyEvent&)> on_key;
};

class Korvinex_Startup : public wxApp {
public:
    Korvinex_Startup();
    ~Korvinex_Startup() override;

    bool OnInit() override;
    int OnExit() override;
    int FilterEvent(wxEvent& event) override;

    // The main window's shutdown asks for a new start of the program after this one ends.
    void Request_Restart() { Restart_Requested = true; }

    bool Check_Launcher();
    void Read_Debug_State();
    void Print_System_Banner();
    void Set_Gphoto_Environment();
    void Report_Env_Failure(const std::string& value, const std::string& name);
    int Read_Font_Size_Addition();
    bool Create_Main_Window();
    void Report_Unhandled_Exception(const std::string& text);

protected:
    // Builds the main window with its title; supplied by the program's entry
    // point (and by the tests' stand-in program).
    virtual Main_Window_Handle Construct_Main_Window(const wxString& title) = 0;

private:
    void On_Close_Request_Timer(wxTimerEvent& event);

    system_info Sys_Info;
    std::unique_ptr<wxSingleInstanceChecker> Instance_Checker;
    bool Restart_Requested = false;
    wxWeakRef<wxFrame> Main_Window;
    std::function<void(wxKeyEvent&)> main_window_keys_;
    bool main_window_shown_ = false;
    // SIGINT or SIGTERM received and not yet answered: the open modal
    // dialogs are cancelled first, innermost first, then the main window
    // closes in order.
    int pending_close_signal_ = 0;
    wxTimer close_request_timer_;
    std::unique_ptr<Modal_Dialog_Counter> modal_dialogs_;
    // The modal dialog a close request is ending (its serial among the
    // dialogs opened), how often it was asked and when.
    unsigned long cancelling_serial_ = 0;
    int cancel_attempt_ = 0;
    std::chrono::steady_clock::time_point cancel_started_{};
};
