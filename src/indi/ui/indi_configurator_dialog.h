#pragma once
// UI_Indi_Configurator: "INDI Configurator", where the user chooses whether
// INDI runs on this computer or on a remote one reached over the program's
// SSH connection, logs in to the remote computer, finds, starts and kills the
// INDI server, and keeps per host a list of INDI drivers (picked from the
// driver catalogue, named, started and stopped through the server's control
// FIFO, removed). The server side is Indi_Server_Control; this class is its
// view and holds the driver list (indi_configurator_drivers.cpp).
//
// The main window makes the dialog on the heap with its advanced
// configuration and SSH connection and runs it modally; OK stores the mode
// and both INDI roots in the configuration, the close box discards them.
// Either way the modal run ends with 0 and the dialog destroys itself.
//
// User-interface thread only, except the catalogue copy: a worker thread
// owned by the dialog copies the remote catalogue files while an
// application-modal progress window keeps everything else waiting, and hands
// its result back with the event Id_Files_Ready.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/listbox.h>
#include <wx/progdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "core/drawn_widgets.h"
#include "indi/ui/indi_server_control.h"
#include "indi/ui/private_files.h"
#include "indi/ui/ssh_session.h"

struct Adv_Config;
class Kvx_Database;

class UI_Indi_Configurator : public wxDialog, private Server_Control_View {
public:
    // The hosts are this computer and the remote computer over
    // session_holder unless others are given (they must outlive the dialog).
    UI_Indi_Configurator(Adv_Config* config, SSH_Session* session_holder, Server_Host* local_host = nullptr,
                         Server_Host* remote_host = nullptr);
    ~UI_Indi_Configurator() override;

    enum {
        Id_Mode = 1000,
        Id_Driver = 1001,
        Id_Ok = 1002,
        Id_Start_Server = 1003,
        Id_Kill_Server = 1004,
        Id_Add_Driver = 1006,
        Id_Start_Driver = 1007,
        Id_Stop_Driver = 1008,
        Id_Remove_Driver = 1009,
        Id_Login = 1010,
        Id_Apply = 1011,
        Id_Set_Path = 1012,
        Id_Custom_Name = 1013,
        Id_Pulse_Timer = 1014,
        Id_Files_Ready = 1015,
    };

    // Window names of the two read-only fields (the log list is "listBox").
    static constexpr const char* Path_Name = "indi_path";
    static constexpr const char* State_Name = "indi_server_state";

    // One line on the server log, newest first, with the level's tag.
    void Log(const std::string& text, int level) override;
    void Set_State(int state) override;
    void Show_Mode() override;
    void Initialise();
    void Apply_Mode();

    // ---- The driver list of the current host.
    void Populate_Drivers() override;
    void Select_Driver();
    void Show_Driver_State();
    void Start_Stop_Driver(bool start);
    void Remove_Driver();
    // "Add Driver": lists the catalogue files and hands them to the worker.
    void Fetch_Catalogue();
    // Id_Files_Ready: lets the user pick a driver and stores it.
    void Add_Driver(wxCommandEvent& event);
    // "Apply": stores the custom name of the selected driver.
    void Apply_Custom_Name();

    // The longest a driver may take to appear or go after a start or stop.
    static constexpr int Driver_Settle_Ms = 2000;

private:
    void Build_Layout();
    void Bind_Events();
    void Finish(int result);
    Server_Host& Current_Host() { return mode == 1 ? *remote_host : *local_host; }
    // The executable of the device selected in the driver choice.
    std::string Selected_Executable(std::string& device) const;
    bool Driver_Runs(const std::string& executable);
    void End_Progress();
    // The worker: the catalogue files of the listing, copied to folder when remote.
    void Fetch_Driver_Files(std::string listing, bool remote, std::string host, std::string folder);

    void On_Button(wxCommandEvent& event);
    void On_Pulse_Timer(wxTimerEvent& event);

    // Server_Control_View
    void Show_Server_State(const std::string& text) override;
    void Show_Path(const std::string& root) override;
    void Server_Led_Off() override;
    bool Ask_Kill_Foreign_Server(const std::string& message) override;
    bool Ask_Server_Path(std::string& root) override;

    wxFont font;
    wxTextCtrl* state_text = nullptr;
    wxTextCtrl* path_text = nullptr;
    wxTextCtrl* custom_name_text = nullptr;
    wxChoice* mode_choice = nullptr;
    wxChoice* driver_choice = nullptr;
    wxButton* start_server_button = nullptr;
    wxButton* kill_server_button = nullptr;
    wxButton* add_driver_button = nullptr;
    wxButton* start_driver_button = nullptr;
    wxButton* remove_driver_button = nullptr;
    wxButton* login_button = nullptr;
    wxButton* apply_button = nullptr;
    wxButton* set_path_button = nullptr;
    wxListBox* log_list = nullptr;
    yqLED* server_led = nullptr;
    yqLED* driver_led = nullptr;
    yqLED* ssh_led = nullptr;
    wxProgressDialog* progress = nullptr;
    Adv_Config* config;
    SSH_Session* session_holder;
    Kvx_Database* database = nullptr;
    wxString selected_device;
    std::string log_tag = "[UI_IndiSetup] ";
    std::string host_text = "LOCAL";
    std::map<std::string, std::string> driver_by_device;
    std::vector<wxString> xml_files;
    wxTimer* pulse_timer = nullptr;
    int mode = 0;

    std::unique_ptr<Server_Host> own_local_host;
    std::unique_ptr<Server_Host> own_remote_host;
    Server_Host* local_host;
    Server_Host* remote_host;
    Indi_Server_Control control;
    // Where remote catalogue files are copied; made on the first copy.
    std::unique_ptr<Private_Temp_Folder> copy_folder;
    std::thread fetch_worker;
    std::mutex fetch_lock;
    std::vector<wxString> fetched_files;   // fetch_lock
    std::vector<std::string> fetch_log;    // fetch_lock
};
