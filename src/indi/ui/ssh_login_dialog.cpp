/*
 * Builds the SSH login window and ties its fields to three stores: the advanced configuration, the
 * settings database and the shared SSH_Session record. The constructor lays out the controls,
 * opens the database and lets Fill_Fields load host, port, user and the decrypted password.
 * On_Button sends each button to Connect, Disconnect, Save_And_Close or Finish. The connected flag
 * of the session record decides which buttons and fields are enabled, both at opening and after a
 * login or logout. OK, Cancel and the close box all leave through Finish.
 */
#include "indi/ui/ssh_login_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/valtext.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/records.h"
#include "core/text_crypto.h"
#include "profiles/kvx_database.h"

namespace {

// The number the text begins with (0 for none). One too large for an int
// reads as the largest int, so that it is refused as out of range instead
// of wrapping round into a port of its own.
int Leading_Number(const wxString& text) {
    // Text without leading digits, such as an emptied port field, gives 0. Where long has 64 bits,
    // 4294967318 would turn into port 22 in a plain cast to int; the clamp makes it 2147483647
    // instead.
    const long value = std::strtol(text.ToStdString().c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::string To_Utf8(const wxString& text) {
    return std::string(text.ToUTF8());
}

}  // namespace

UI_SSH_Login::UI_SSH_Login(SSH_Session* session_holder, Adv_Config* config)
    : wxDialog(nullptr, wxID_ANY, "SSH Login", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      session_holder(session_holder),
      config(config) {
    // The font has to be set before Build_Layout hands it to the controls, and the fields must
    // exist before Fill_Fields writes to them.
    Set_App_Font(font, 8, Font_Family_Default, false);
    Build_Layout();
    Bind(wxEVT_CLOSE_WINDOW, &UI_SSH_Login::On_Close, this);
    // Button clicks are command events and climb from the panel to the dialog, so one binding per
    // id here also catches the buttons that sit on the panel.
    for (int id : {Id_Cancel, Id_Ok, Id_Connect, Id_Disconnect}) Bind(wxEVT_BUTTON, &UI_SSH_Login::On_Button, this, id);
    // A database that does not open leaves the pointer null and the dialog usable: connecting does
    // not need it, and Fill_Fields and Save_And_Close test for null before they use it.
    try {
        database = new Kvx_Database(Kvx_Database::INDI_Configurator);
    } catch (const std::exception& e) {
        database = nullptr;
        wxMessageBox("A critical error occurred while processing the database. The exact error is detailed "
                     "below:\n\n" +
                         wxString::FromUTF8(e.what()),
                     "SSH Connection", wxOK | wxICON_INFORMATION, this);
    }
    Fill_Fields();
}

UI_SSH_Login::~UI_SSH_Login() {
    delete database;
}

void UI_SSH_Login::Build_Layout() {
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* panel = Make_Panel(this, panel_sizer, false);

    auto* host_label = Make_Static_Text(panel, "SSH Host:", font);
    host_field = Make_Text_Ctrl(panel, wxID_ANY, font, true);
    host_field->SetName(Host_Name);
    auto* port_label = Make_Static_Text(panel, "SSH Port:", font);
    // The validator lets digits through but sets no range, so Leading_Number can still return 0 or
    // a number above 65535.
    port_field = Make_Text_Ctrl_Value(panel, wxID_ANY, Include_List_Validator("0123456789"), font, false);
    port_field->SetName(Port_Name);
    auto* user_label = Make_Static_Text(panel, "SSH User:", font);
    user_field = Make_Text_Ctrl(panel, wxID_ANY, font, true);
    user_field->SetName(User_Name);
    auto* password_label = Make_Static_Text(panel, "SSH Password:", font);
    password_field = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxTE_PASSWORD, wxDefaultValidator, Password_Name);
    password_field->SetFont(font);
    password_field->SetMinSize(wxSize(50, Standard_Row_Height()));
    // Labels are matched by column, host with user and port with password, so that the fields of
    // the two rows line up.
    Equalise_Label_Sizes(std::vector<yqStaticText*>{host_label, user_label});
    Equalise_Label_Sizes(std::vector<yqStaticText*>{port_label, password_label});

    const auto row = [&](yqStaticText* first_label, wxTextCtrl* first, yqStaticText* second_label,
                         wxTextCtrl* second) {
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(first_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        sizer->Add(first, 1, wxEXPAND | wxRIGHT, 10);
        sizer->Add(second_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        sizer->Add(second, 1, wxEXPAND);
        panel_sizer->Add(sizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    };
    row(host_label, host_field, port_label, port_field);
    row(user_label, user_field, password_label, password_field);

    connect_button = Make_Button(panel, Id_Connect, "Connect", font, 0);
    disconnect_button = Make_Button(panel, Id_Disconnect, "Disconnect", font, 0);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(connect_button, 1, wxEXPAND | wxRIGHT, 3);
    buttons->Add(disconnect_button, 1, wxEXPAND);
    panel_sizer->Add(buttons, 0, wxEXPAND | wxALL, 5);

    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    main_sizer->Add(panel, 0, wxEXPAND | wxALL, 5);
    main_sizer->Add(Make_Static_Text(this, "SSH Log", font), 0, wxLEFT | wxRIGHT, 5);
    log_list = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(400, 100), 0, nullptr, wxLB_SINGLE,
                             wxDefaultValidator, Log_Name);
    log_list->SetFont(font);
    log_list->SetMinSize(wxSize(400, 100));
    // The log is the one item with a vertical share, so it takes the height gained when the window
    // is enlarged.
    main_sizer->Add(log_list, 1, wxEXPAND | wxALL, 5);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(Make_Button(this, Id_Ok, "OK", font, 0), 1, wxEXPAND | wxRIGHT, 3);
    bottom->Add(Make_Button(this, Id_Cancel, "Cancel", font, 0), 0, wxEXPAND);
    main_sizer->Add(bottom, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    SetSizer(main_sizer);
    Fit_Client_Area(this);
    Centre(wxBOTH);
}

// Loads the saved settings without raising text events, since ChangeValue sends none. A failure
// with the password leaves its field empty and the rest of the dialog working.
void UI_SSH_Login::Fill_Fields() {
    host_field->ChangeValue(wxString::FromUTF8(config->ssh_host));
    port_field->ChangeValue(wxString::Format("%u", static_cast<unsigned>(config->ssh_port)));
    user_field->ChangeValue(wxString::FromUTF8(config->ssh_user));

    password_field->ChangeValue(wxEmptyString);
    std::string stored;
    try {
        // Thrown to share the handler below with a failing read; stored then stays empty and the
        // decryption step is skipped.
        if (database == nullptr) throw std::runtime_error("the settings database is not open");
        stored = database->Get_SSH_Password();
    } catch (const std::exception& e) {
        Log_Line(tag + "Unable to read the stored SSH password, the field stays empty: " + e.what(), 37);
    }
    bool refused = false;  // a password is stored but cannot be read back
    if (!stored.empty()) {
        try {
            // A missing key and a text that does not decrypt end in the same handler, so both set
            // refused and lead to the one message at the end.
            const std::optional<Text_Cipher_Key> key = Read_Text_Key();
            if (!key) throw Stored_Text_Refused("the key file cannot be read");
            password_field->ChangeValue(wxString::FromUTF8(Decrypt_Text(stored, *key)));
        } catch (const std::exception& e) {
            refused = true;
            Log_Line(tag + "The stored SSH password was refused, the field stays empty: " + e.what(), 37);
        }
    }

    // The connection may already be open from an earlier run of the dialog; the window then starts
    // with Disconnect enabled and the fields locked.
    const bool connected = session_holder->connected;
    // The explicit wxString picks the overload: a bare literal converts equally well to wxString
    // and std::string, and the call would be ambiguous.
    Log(wxString(connected ? "SSH: Connected" : "SSH: Disconnected"));
    connect_button->Enable(!connected);
    disconnect_button->Enable(connected);
    Enable_Fields(!connected);

    // Nothing of a refused password is kept or sent: the field is empty and
    // waits for the user to type the password again.
    if (refused) {
        // A disabled field cannot take the focus, hence the test.
        if (!connected) password_field->SetFocus();
        wxMessageBox(Stored_Password_Refused_Text, "SSH Connection", wxOK | wxICON_WARNING, this);
    }
}

// Puts the newest line on top and selects it, so it is in view without scrolling, and copies it to
// the program log.
void UI_SSH_Login::Log(const wxString& text) {
    log_list->Insert(text, 0);
    log_list->SetSelection(0);
    Log_Line(tag + To_Utf8(text), 37);
}

void UI_SSH_Login::Log(const std::string& text) {
    Log(wxString::FromUTF8(text));
}

// The fields are locked while connected, so the login details cannot be edited under an open
// connection. Save_And_Close can still read them.
void UI_SSH_Login::Enable_Fields(bool on) {
    for (wxTextCtrl* field : {user_field, password_field, host_field, port_field}) field->Enable(on);
}

// Ssh_Connect receives the dialog as its view and can ask the user through this method. No is the
// default button and an answer other than wxYES counts as a refusal, so pressing Enter out of
// habit does not accept an unknown key.
bool UI_SSH_Login::Trust_Host_Key(const std::string& host, const std::string& key_type,
                                  const std::string& fingerprint) {
    const wxString text = wxString::FromUTF8(
        "The computer " + host +
        " is not in your list of known hosts, so it cannot yet be told whether it is the computer you "
        "mean.\n\nIts " +
        key_type + " host key has the fingerprint:\n\n" + fingerprint +
        "\n\nCompare it with the fingerprint of that computer's host key (\"ssh-keygen -lf\" on the "
        "computer itself). Do you trust this computer and want its key stored in your known hosts?");
    return wxMessageBox(text, "SSH Connection", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, this) == wxYES;
}

// Reads the fields as they stand, saved or not. On failure they are opened for another try and the
// buttons keep their state; on success the two buttons swap and the fields are locked.
void UI_SSH_Login::Connect() {
    if (session_holder->connected) return;
    Ssh_Login_Details login;
    login.host = To_Utf8(host_field->GetValue());
    login.port = Leading_Number(port_field->GetValue());
    login.user = To_Utf8(user_field->GetValue());
    login.password = To_Utf8(password_field->GetValue());
    if (!Ssh_Connect(*session_holder, login, *this)) {
        Enable_Fields(true);
        return;
    }
    connect_button->Disable();
    disconnect_button->Enable();
    Enable_Fields(false);
}

// Closes the shared record first, then returns the controls to the state Fill_Fields gives an
// unconnected dialog.
void UI_SSH_Login::Disconnect() {
    Ssh_Close(*session_holder);
    connect_button->Enable();
    disconnect_button->Disable();
    Log(wxString("SSH: Disconnected"));
    Enable_Fields(true);
}

// Host, user and port go into the configuration record before the password is dealt with, so they
// are kept even when making the key or encrypting fails. A database error is just logged, an
// earlier failure shows a message, and in both cases the dialog still closes with 0.
void UI_SSH_Login::Save_And_Close() {
    try {
        config->ssh_host = To_Utf8(host_field->GetValue());
        config->ssh_user = To_Utf8(user_field->GetValue());
        config->ssh_port = Leading_Number(port_field->GetValue());
        const std::string password = To_Utf8(password_field->GetValue());
        // An empty password needs no key, so none is made for it.
        const std::string encrypted = password.empty() ? std::string()
                                                       : Encrypt_Text(password, Read_Or_Create_Text_Key());
        try {
            if (database == nullptr) throw std::runtime_error("the settings database is not open");
            // An empty text is handed over too, in place of the old password; Fill_Fields takes an
            // empty stored text as no password.
            database->Store_SSH_Password(encrypted);
        } catch (const std::exception& e) {
            Log_Line(tag + "Unable to write the encrypted password to the database: " + e.what(), 37);
        }
    } catch (const std::exception& e) {
        wxMessageBox("Unable to write the settings to the configuration files. The exact error is detailed "
                     "below.\n\n" +
                         wxString::FromUTF8(e.what()),
                     "SSH Connection", wxOK | wxICON_INFORMATION, this);
    }
    Finish(0);
}

// EndModal is valid just for a dialog that is running modally. Destroy puts off deleting a
// top-level window until pending events are handled, so the button or close handler that called
// this can still return.
void UI_SSH_Login::Finish(int result) {
    if (IsModal()) EndModal(result);
    Destroy();
}

void UI_SSH_Login::On_Button(wxCommandEvent& event) {
    switch (event.GetId()) {
        case Id_Connect:
            Connect();
            break;
        case Id_Disconnect:
            Disconnect();
            break;
        case Id_Cancel:
            Finish(1);
            break;
        case Id_Ok:
            Save_And_Close();
            break;
        default:
            break;
    }
}

void UI_SSH_Login::On_Close(wxCloseEvent&) {
    Finish(1);
}
