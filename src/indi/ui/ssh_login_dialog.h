#pragma once
// UI_SSH_Login: "SSH Login", where the user opens and closes the program's
// SSH connection to a remote computer and keeps the login details. Host,
// port and user go into the main window's advanced configuration (written to
// its settings file when the main window closes); the password goes into the
// settings database at once, encrypted with the program's key file. Connect
// checks the remote computer's host key before anything is sent (an unknown
// key is shown by its fingerprint and stored only after the user accepts it,
// a changed key is refused) and logs in with the user's SSH keys or the
// password. The connection outlives the dialog.
//
// The opener makes the dialog on the heap and runs it modally: 0 after OK,
// 1 after Cancel or the close box. Every way out ends the modal run and
// destroys the dialog, so the opener never deletes it. User-interface thread
// only; Connect blocks it for the login (bounded).

#include <string>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "indi/ui/ssh_login.h"
#include "indi/ui/ssh_session.h"

struct Adv_Config;
class Kvx_Database;

class UI_SSH_Login : public wxDialog, private Ssh_Login_View {
public:
    UI_SSH_Login(SSH_Session* session_holder, Adv_Config* config);
    ~UI_SSH_Login() override;

    enum { Id_Connect = 0, Id_Disconnect = 1, Id_Cancel = 2, Id_Ok = 3 };

    // Window names of the fields and the log list.
    static constexpr const char* Host_Name = "ssh_host";
    static constexpr const char* Port_Name = "ssh_port";
    static constexpr const char* User_Name = "ssh_user";
    static constexpr const char* Password_Name = "ssh_password";
    static constexpr const char* Log_Name = "ssh_log";

    // Shown when the stored password cannot be read back: it was changed or
    // damaged after it was saved, or its key file is gone.
    static constexpr const char* Stored_Password_Refused_Text =
        "The stored SSH password cannot be used: it was changed or damaged after it was saved, or the "
        "key it was saved with is missing. It has not been sent anywhere.\n\nPlease enter the password "
        "again; it is stored anew when you press OK.";

    void Connect();
    void Disconnect();
    void Log(const wxString& text);
    void Enable_Fields(bool on);

private:
    void Build_Layout();
    void Fill_Fields();
    void Save_And_Close();
    void Finish(int result);

    void On_Button(wxCommandEvent& event);
    void On_Close(wxCloseEvent& event);

    // Ssh_Login_View
    void Log(const std::string& text) override;
    bool Trust_Host_Key(const std::string& host, const std::string& key_type,
                        const std::string& fingerprint) override;

    wxFont font;
    wxTextCtrl* user_field = nullptr;
    wxTextCtrl* password_field = nullptr;
    wxTextCtrl* host_field = nullptr;
    wxTextCtrl* port_field = nullptr;
    wxButton* connect_button = nullptr;
    wxButton* disconnect_button = nullptr;
    wxListBox* log_list = nullptr;
    SSH_Session* session_holder;
    Adv_Config* config;
    Kvx_Database* database = nullptr;
    std::string tag = "[UI_SSH] ";
};
