/*
 * Runs the window from which an INDI server and its drivers are started and stopped, on the local
 * computer or over SSH. The constructor builds and binds the controls and then looks for a server;
 * later clicks and choices arrive in On_Button, which passes them to control or to a method of the
 * dialog and turns exceptions into log lines. Show_Mode gives control the host that fits the mode.
 * Set_State sets the controls from one state number through the State_Rows table. Finish closes
 * the window, and the destructor then waits for the worker and releases what the dialog owns.
 */
#include "indi/ui/indi_configurator_dialog.h"

#include <algorithm>
#include <iterator>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textdlg.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/records.h"
#include "indi/ui/local_server_host.h"
#include "indi/ui/ssh_login_dialog.h"
#include "indi/ui/ssh_server_host.h"
#include "profiles/kvx_database.h"

#include <libssh/sftp.h>

namespace {

// What a state does to a control: turns it off or on, or leaves it.
enum Change : char { Off, On, Keep };

// The controls of each state; an LED "on" is ready.
struct State_Row {
    // The rows of State_Rows are filled by position, so a field added or moved here needs the same
    // change in each row. Set_State takes the first row whose state matches.
    int state;
    Change start_server, kill_server, add_driver, start_driver, remove_driver, set_path;
    Change driver_choice;
    // Emptying is separate from turning off: the row for a running server disables the driver
    // choice but keeps its entries.
    bool driver_choice_emptied;
    Change custom_name;
    bool custom_name_emptied;
    Change driver_runs;  // the start button reads "Stop Driver" (on) or "Start Driver" (off)
    Change server_led, driver_led, ssh_led;
    bool state_text_off;  // emptied and off
    bool path_text_off;
};

// clang-format off
const State_Row State_Rows[] = {
    // state  start kill add  driver remove path  choice      custom      runs  server driver ssh   state  path
    {Server_State_Unusable,
              Off,  Off, Off, Off,   Off,   On,   Off, true,  Off, true,  Keep, Off,   Off,   Keep, true,  true},
    {Server_State_Running,
              Off,  On,  On,  Off,   Off,   Off,  Off, false, Off, true,  Keep, On,    Keep,  Keep, false, false},
    {Server_State_Stopped,
              On,   Off, Off, Off,   Off,   On,   Off, true,  Off, true,  Keep, Off,   Off,   Keep, false, false},
    {6,       Keep, Keep, Keep, On,  Off,   Off,  Keep, false, Off, false, On,  Keep,  On,    Keep, false, false},
    {7,       Keep, Keep, Keep, On,  On,    Keep, Keep, false, On,  false, Off, Keep,  Off,   Keep, false, false},
    {Server_State_Unavailable,
              Off,  Off, Off, Off,   Off,   Keep, Off, false, Off, false, Keep, Off,   Off,   Off,  true,  false},
};
// clang-format on

// The tags of the server log's levels.
const char* const Level_Tags[] = {"[SSH] ", "[CMD] ", "[DATABASE] ", "[INDI] ", "[ERROR] "};

// The default host is made by the caller in either case; when a host was given, the default one is
// destroyed on return and the owning member stays null.
std::unique_ptr<Server_Host> Own_Host(Server_Host* given, std::unique_ptr<Server_Host> made) {
    return given != nullptr ? nullptr : std::move(made);
}

}  // namespace

// A host passed in is used but not owned; a null one is replaced by a default that the dialog
// owns. The session holder must not be null even when a remote host is given, because it is
// dereferenced to build the default. In the control initialiser, this-> selects the member, since
// the parameter of the same name may be null.
UI_Indi_Configurator::UI_Indi_Configurator(Adv_Config* config, SSH_Session* session_holder,
                                           Server_Host* local_host, Server_Host* remote_host)
    : wxDialog(nullptr, wxID_ANY, "INDI Configurator", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      config(config),
      session_holder(session_holder),
      own_local_host(Own_Host(local_host, std::make_unique<Local_Server_Host>())),
      own_remote_host(Own_Host(remote_host, std::make_unique<Ssh_Server_Host>(*session_holder))),
      local_host(local_host != nullptr ? local_host : own_local_host.get()),
      remote_host(remote_host != nullptr ? remote_host : own_remote_host.get()),
      control(*this->local_host, *this) {
    Set_App_Font(font, 8, Font_Family_Default, false);
    Build_Layout();
    Bind_Events();
    // The controls must exist by now, because Initialise writes to the choice, the text fields,
    // the LEDs and the log.
    Initialise();
    pulse_timer = new wxTimer(this, Id_Pulse_Timer);
}

UI_Indi_Configurator::~UI_Indi_Configurator() {
    // Destroying a std::thread that is still joinable terminates the program. The join comes first
    // so that nothing below is freed while the worker runs, and the destructor blocks until the
    // worker has ended.
    if (fetch_worker.joinable()) fetch_worker.join();
    if (pulse_timer != nullptr) pulse_timer->Stop();
    delete pulse_timer;
    delete progress;
    // The database is null when opening it failed, and deleting a null pointer does nothing.
    delete database;
    // The file transfer was this dialog's; the connection stays the main window's.
    if (session_holder->sftp != nullptr) {
        // The holder outlives the dialog, so its pointer is cleared as well; otherwise it would
        // keep pointing at the freed SFTP session.
        sftp_free(session_holder->sftp);
        session_holder->sftp = nullptr;
    }
}

void UI_Indi_Configurator::Build_Layout() {
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);

    auto* mode_row = new wxBoxSizer(wxHORIZONTAL);
    mode_row->Add(Make_Static_Text(this, "Mode:", font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    mode_choice = Make_Choice(this, Id_Mode, font);
    mode_row->Add(mode_choice, 1, wxEXPAND | wxRIGHT, 3);
    login_button = Make_Button(this, Id_Login, "Server Login", font, 0);
    mode_row->Add(login_button, 0, wxEXPAND | wxRIGHT, 3);
    ssh_led = Make_LED(this, font);
    mode_row->Add(ssh_led, 0, wxEXPAND);
    main_sizer->Add(mode_row, 0, wxEXPAND | wxALL, 5);

    // The server panel.
    auto* server_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* server_panel = Make_Panel(this, server_sizer, false);
    auto* server_first = new wxBoxSizer(wxHORIZONTAL);
    server_first->Add(Make_Static_Text(server_panel, "INDI Path:", font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    path_text = Make_Text_Ctrl(server_panel, wxID_ANY, font, false);
    path_text->SetName(Path_Name);
    server_first->Add(path_text, 1, wxEXPAND | wxRIGHT, 5);
    server_first->Add(Make_Static_Text(server_panel, "INDI Server State:", font), 0,
                      wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    state_text = Make_Text_Ctrl(server_panel, wxID_ANY, font, false);
    state_text->SetName(State_Name);
    server_first->Add(state_text, 1, wxEXPAND | wxRIGHT, 3);
    server_led = Make_LED(server_panel, font);
    server_first->Add(server_led, 0, wxEXPAND);
    auto* server_second = new wxBoxSizer(wxHORIZONTAL);
    start_server_button = Make_Button(server_panel, Id_Start_Server, "Start Server", font, 0);
    kill_server_button = Make_Button(server_panel, Id_Kill_Server, "Kill Server", font, 0);
    set_path_button = Make_Button(server_panel, Id_Set_Path, "Set Path", font, 0);
    set_path_button->SetToolTip(
        "Use this control to set the path to the INDI server if it is installed in a non-standard directory.");
    server_second->Add(start_server_button, 0, wxEXPAND | wxRIGHT, 3);
    server_second->Add(kill_server_button, 0, wxEXPAND);
    server_second->AddStretchSpacer();
    server_second->Add(set_path_button, 0, wxEXPAND);
    server_sizer->Add(server_first, 0, wxEXPAND | wxALL, 5);
    server_sizer->Add(server_second, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    main_sizer->Add(server_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    // The driver panel.
    auto* driver_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* driver_panel = Make_Panel(this, driver_sizer, false);
    auto* driver_label = Make_Static_Text(driver_panel, "INDI Driver:", font);
    auto* custom_label = Make_Static_Text(driver_panel, "Custom Name:", font);
    // Equal label sizes make the driver choice and the custom name field below it start at the
    // same column.
    Equalise_Label_Sizes(std::vector<yqStaticText*>{driver_label, custom_label});
    auto* driver_first = new wxBoxSizer(wxHORIZONTAL);
    driver_first->Add(driver_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    driver_choice = Make_Choice(driver_panel, Id_Driver, font);
    driver_first->Add(driver_choice, 1, wxEXPAND | wxRIGHT, 3);
    // This one button serves for starting and stopping; Set_State changes its label and its id
    // together.
    start_driver_button = Make_Button(driver_panel, Id_Start_Driver, "Start Driver", font, 0);
    driver_first->Add(start_driver_button, 0, wxEXPAND | wxRIGHT, 3);
    remove_driver_button = Make_Button(driver_panel, Id_Remove_Driver, "Remove Driver", font, 0);
    driver_first->Add(remove_driver_button, 0, wxEXPAND | wxRIGHT, 3);
    driver_led = Make_LED(driver_panel, font);
    driver_first->Add(driver_led, 0, wxEXPAND);
    auto* driver_second = new wxBoxSizer(wxHORIZONTAL);
    driver_second->Add(custom_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    custom_name_text = Make_Text_Ctrl(driver_panel, Id_Custom_Name, font, true);
    driver_second->Add(custom_name_text, 1, wxEXPAND | wxRIGHT, 3);
    apply_button = Make_Button(driver_panel, Id_Apply, "Apply", font, 0);
    driver_second->Add(apply_button, 0, wxEXPAND);
    add_driver_button = Make_Button(driver_panel, Id_Add_Driver, "Add Driver", font, 0);
    driver_sizer->Add(driver_first, 0, wxEXPAND | wxALL, 5);
    driver_sizer->Add(driver_second, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    driver_sizer->Add(add_driver_button, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
    main_sizer->Add(driver_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    main_sizer->Add(Make_Static_Text(this, "Server Log", font), 0, wxLEFT | wxRIGHT, 5);
    log_list = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(500, 200), 0, nullptr, wxLB_SINGLE,
                             wxDefaultValidator, "listBox");
    log_list->SetFont(font);
    log_list->SetMinSize(wxSize(500, 200));
    // The log is the only item of the main sizer with a proportion above 0, so it takes the extra
    // height when the dialog is enlarged.
    main_sizer->Add(log_list, 1, wxEXPAND | wxALL, 5);
    main_sizer->Add(Make_Button(this, Id_Ok, "OK", font, 0), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    SetSizer(main_sizer);
    Fit_Client_Area(this);
    Layout();
    Centre(wxBOTH);
}

void UI_Indi_Configurator::Bind_Events() {
    // The close box returns the same 0 as OK but skips the copying into config that the Id_Ok case
    // does.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(0); });
    Bind(wxEVT_TIMER, &UI_Indi_Configurator::On_Pulse_Timer, this, Id_Pulse_Timer);
    // No control of the layout has Id_Files_Ready; the event serves as a notice to the dialog,
    // which runs Add_Driver on the user-interface thread.
    Bind(wxEVT_TEXT, &UI_Indi_Configurator::Add_Driver, this, Id_Files_Ready);
    // Id_Stop_Driver is bound although no button is created with it, because the start button
    // takes that id while a driver runs.
    for (int id : {Id_Ok, Id_Start_Server, Id_Kill_Server, Id_Add_Driver, Id_Start_Driver, Id_Stop_Driver,
                   Id_Remove_Driver, Id_Login, Id_Apply, Id_Set_Path})
        Bind(wxEVT_BUTTON, &UI_Indi_Configurator::On_Button, this, id);
    Bind(wxEVT_CHOICE, &UI_Indi_Configurator::On_Button, this, Id_Mode);
    Bind(wxEVT_CHOICE, &UI_Indi_Configurator::On_Button, this, Id_Driver);
    // This fires when the user types. ChangeValue, used for the dialog's own updates, sends no
    // wxEVT_TEXT.
    Bind(wxEVT_TEXT, &UI_Indi_Configurator::On_Button, this, Id_Custom_Name);
}

// The newest entry goes to the top and is selected, which keeps it in view. Level 3 gives the tag
// "[INDI] "; a level outside 0 to 4, such as 5, gives no tag. The text must be UTF-8, and log_tag
// is added only to the Log_Line copy.
void UI_Indi_Configurator::Log(const std::string& text, int level) {
    const std::string tag = level >= 0 && level <= 4 ? Level_Tags[level] : "";
    log_list->Insert(wxString::FromUTF8(tag + text), 0);
    log_list->SetSelection(0);
    Log_Line(log_tag + tag + text, 3);
}

// The common part runs for every state, then the matching row is applied on top of it. State 6,
// for example, enables the start button as "Stop Driver" with Id_Stop_Driver, disables Remove
// Driver, Set Path and the custom name, and lights the driver LED, while the server buttons stay
// as they were.
void UI_Indi_Configurator::Set_State(int state) {
    // Both fields are enabled first because a row can only turn them off; without this they would
    // stay grey after leaving a state that disabled them.
    path_text->Enable();
    state_text->Enable();
    apply_button->Disable();
    const auto found = std::find_if(std::begin(State_Rows), std::end(State_Rows),
                                    [state](const State_Row& row) { return row.state == state; });
    // 9, a driver list without a selection: the common part only; 4 only
    // once a server search has finished.
    if (found == std::end(State_Rows) || (state == Server_State_Running && !control.server_checked)) return;
    // Keep lets the driver states 6 and 7 be laid over a server state without disturbing the
    // server's buttons and LED.
    const State_Row& row = *found;
    const auto apply = [](wxWindow* control_window, Change change) {
        if (change != Keep) control_window->Enable(change == On);
    };
    const auto light = [](yqLED* led, Change change) {
        if (change == On) led->Set_Ready();
        if (change == Off) led->Set_Off();
    };
    apply(start_server_button, row.start_server);
    apply(kill_server_button, row.kill_server);
    apply(add_driver_button, row.add_driver);
    apply(start_driver_button, row.start_driver);
    apply(remove_driver_button, row.remove_driver);
    apply(set_path_button, row.set_path);
    apply(driver_choice, row.driver_choice);
    if (row.driver_choice_emptied) driver_choice->Clear();
    apply(custom_name_text, row.custom_name);
    // SetValue would send wxEVT_TEXT here, and the Id_Custom_Name case would enable Apply again
    // right after it was disabled above.
    if (row.custom_name_emptied) custom_name_text->ChangeValue(wxEmptyString);
    if (row.driver_runs != Keep) {
        const bool runs = row.driver_runs == On;
        start_driver_button->SetLabel(runs ? "Stop Driver" : "Start Driver");
        // The id decides which case of On_Button the next click reaches, so it has to change along
        // with the label.
        start_driver_button->SetId(runs ? Id_Stop_Driver : Id_Start_Driver);
    }
    light(server_led, row.server_led);
    light(driver_led, row.driver_led);
    light(ssh_led, row.ssh_led);
    if (row.state_text_off) {
        state_text->ChangeValue(wxEmptyString);
        state_text->Disable();
    }
    if (row.path_text_off) path_text->Disable();
}

// Brings the host, its root path and the login controls in line with the mode. It does not look
// for a server; Initialise and Apply_Mode do that afterwards.
void UI_Indi_Configurator::Show_Mode() {
    if (mode == 0) {
        login_button->Hide();
        ssh_led->Hide();
        host_text = "LOCAL";
        control.current_root = control.local_root;
        control.Set_Host(*local_host, host_text);
        Log("Mode is LOCAL", Log_Level_INDI);
    } else {
        login_button->Show();
        ssh_led->Show();
        // Without a connection the remote host is still handed to control, but with an empty
        // host_text, and the server LED goes out because nothing is known of a server there.
        if (session_holder->connected) {
            ssh_led->Set_Ready();
            ssh_led->SetToolTip("SSH is Active");
            host_text = config->ssh_host;
            Log("Mode is REMOTE", Log_Level_INDI);
            Log("Connected", Log_Level_SSH);
        } else {
            server_led->Set_Off();
            ssh_led->Set_Off();
            ssh_led->SetToolTip("SSH is Inactive");
            host_text.clear();
            Log("Mode is REMOTE", Log_Level_INDI);
            Log("Not Connected", Log_Level_SSH);
        }
        control.current_root = control.remote_root;
        control.Set_Host(*remote_host, host_text);
    }
    path_text->ChangeValue(wxString::FromUTF8(control.current_root));
    // The login button and the SSH LED were hidden or shown above, so the mode row has to be laid
    // out again.
    Layout();
}

void UI_Indi_Configurator::Initialise() {
    // A database that cannot be opened does not stop the dialog: the failure is logged and the
    // pointer stays null, so code that uses the database must test it.
    try {
        database = new Kvx_Database(Kvx_Database::INDI_Drivers);
        Log("Initialised", Log_Level_Database);
    } catch (const std::exception& e) {
        database = nullptr;
        Log(e.what(), Log_Level_Database);
    }
    control.local_root = config->path_local;
    control.remote_root = config->path_remote;
    mode_choice->Clear();
    mode_choice->Append("Local Computer");
    mode_choice->Append("Remote Computer");
    // A stored mode other than 1 counts as local, which keeps the value a valid index into the two
    // choices.
    mode = config->connect_mode == 1 ? 1 : 0;
    mode_choice->SetSelection(mode);
    control.current_root = mode == 1 ? control.remote_root : control.local_root;
    // This has to come before Show_Mode: the row turns the SSH LED off, and Show_Mode lights it
    // again when the session is connected. In the other order a live connection would look
    // inactive.
    Set_State(Server_State_Unavailable);
    Show_Mode();
    path_text->ChangeValue(wxString::FromUTF8(control.current_root));
    try {
        // The search is skipped when Check_Foreign_Server returns false. An exception from either
        // call is logged, so the dialog still opens.
        if (control.Check_Foreign_Server()) control.Find_Server();
    } catch (const std::exception& e) {
        Log(e.what(), Log_Level_Error);
    }
}

// Used after a change of mode and after a login. Unlike in Initialise, a failure also resets the
// controls, because they may still show the state of the host used before.
void UI_Indi_Configurator::Apply_Mode() {
    Show_Mode();
    try {
        if (control.Check_Foreign_Server()) control.Find_Server();
    } catch (const std::exception& e) {
        Log(e.what(), Log_Level_Error);
        Set_State(Server_State_Unavailable);
    }
}

// One handler serves the buttons, both choices and the custom name field, told apart by id alone.
// The try block covers every case, so a method called from here can report failure by throwing.
void UI_Indi_Configurator::On_Button(wxCommandEvent& event) {
    try {
        switch (event.GetId()) {
            case Id_Mode:
                // No selection gives wxNOT_FOUND, which is not 1 and therefore counts as local.
                mode = mode_choice->GetSelection() == 1 ? 1 : 0;
                Apply_Mode();
                break;
            case Id_Driver:
                Select_Driver();
                break;
            case Id_Ok:
                // The mode and both roots are copied together when OK is pressed, and before
                // Finish, because the opener may read config as soon as the modal run ends.
                config->connect_mode = mode;
                config->path_local = control.local_root;
                config->path_remote = control.remote_root;
                Finish(0);
                break;
            case Id_Start_Server:
                control.Start_Server();
                break;
            case Id_Kill_Server:
                // The state is read again after the kill, so the controls follow what is found and
                // not what was asked for.
                control.Kill_Server();
                control.Refresh_Server_State();
                break;
            case Id_Add_Driver:
                Fetch_Catalogue();
                break;
            case Id_Start_Driver:
                Start_Stop_Driver(true);
                break;
            case Id_Stop_Driver:
                Start_Stop_Driver(false);
                break;
            case Id_Remove_Driver:
                Remove_Driver();
                break;
            case Id_Login: {
                auto* login = new UI_SSH_Login(session_holder, config);
                // Any result other than 0 leaves the mode and the host untouched.
                if (login->ShowModal() == 0) Apply_Mode();
                break;
            }
            case Id_Apply:
                Apply_Custom_Name();
                break;
            case Id_Set_Path:
                control.Set_Server_Path();
                break;
            case Id_Custom_Name:
                apply_button->Enable();
                break;
            default:
                break;
        }
    } catch (const Host_Not_Connected&) {
        // A lost connection is handled apart from other errors because it also makes the server
        // and driver controls unusable; the handler below only logs and leaves the controls as
        // they are.
        Log("Not Connected", Log_Level_SSH);
        Set_State(Server_State_Unavailable);
    } catch (const std::exception& e) {
        Log(e.what(), Log_Level_Error);
    }
}

void UI_Indi_Configurator::On_Pulse_Timer(wxTimerEvent&) {
    // The timer may fire while there is no progress window, so the pointer is tested on each tick.
    if (progress != nullptr) progress->Pulse();
}

// The timer is stopped first so that it does not tick while the window waits for deletion. The
// null test covers a call made before the constructor has created the timer. As Destroy puts off
// the deletion, the calling handler returns before the destructor joins the worker.
void UI_Indi_Configurator::Finish(int result) {
    if (pulse_timer != nullptr) pulse_timer->Stop();
    if (IsModal()) EndModal(result);
    Destroy();
}

void UI_Indi_Configurator::Show_Server_State(const std::string& text) {
    // The text must be valid UTF-8, since FromUTF8 turns an invalid sequence into an empty string.
    state_text->ChangeValue(wxString::FromUTF8(text));
}

void UI_Indi_Configurator::Show_Path(const std::string& root) {
    path_text->ChangeValue(wxString::FromUTF8(root));
}

void UI_Indi_Configurator::Server_Led_Off() {
    server_led->Set_Off();
}

bool UI_Indi_Configurator::Ask_Kill_Foreign_Server(const std::string& message) {
    // Blocks until the user answers; anything but Yes, including closing the box, counts as a
    // refusal.
    return wxMessageBox(wxString::FromUTF8(message), "INDI Configurator", wxYES_NO | wxICON_QUESTION, this) == wxYES;
}

// The root is both input and output: it is offered as the starting text and is overwritten only on
// OK. After Cancel it is unchanged and the result is false. The text comes back as typed, even
// when empty, so true means confirmed and not that the path exists.
bool UI_Indi_Configurator::Ask_Server_Path(std::string& root) {
    wxTextEntryDialog dialog(this, "Specify the path to the root of your INDI server installation.",
                             "Set the path to your INDI server.", wxString::FromUTF8(root),
                             wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK) return false;
    root = std::string(dialog.GetValue().ToUTF8());
    return true;
}
