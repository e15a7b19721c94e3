/*
 * Builds a small modal form, passes what the user typed to the client, and stores the values once
 * a connection has succeeded. The constructor sets the font, makes the controls, binds the events
 * and fills the fields, in that order, because each step uses what an earlier one made. Cancel,
 * the close box and a successful connect all end in Finish, while a failed connect shows a message
 * and returns to the open form.
 */
#include "indi/ui/indi_server_login_dialog.h"

#include <cstdlib>
#include <libindi/baseclient.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/paths.h"
#include "core/records.h"

// Keeps both pointers as given and uses them without a null check, so client and config must be
// valid and outlive the dialog.
UI_Indi_Connect::UI_Indi_Connect(INDI::BaseClient* client, Adv_Config* config)
    : wxDialog(nullptr, wxID_ANY, "INDI Server Login", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      config(config),
      client(client) {
    Set_App_Font(font, 8, Font_Family_Default, false);
    Build_Layout();
    Bind_Events();
    Fill_Fields();
}

void UI_Indi_Connect::Build_Layout() {
    auto* note = new yqStaticText(this, wxID_ANY,
                                  "Depending on the speed of your network and/or the speed of your computer, this "
                                  "UI can take a several seconds to initialise.",
                                  0);
    note->Wrap(300);

    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* panel = Make_Panel(this, panel_sizer, false);
    auto* host_label = Make_Static_Text(panel, "Host Name:", font);
    auto* port_label = Make_Static_Text(panel, "Port:", font);
    Equalise_Label_Sizes(std::vector<yqStaticText*>{host_label, port_label});
    host_field = Make_Text_Ctrl(panel, wxID_ANY, font, true);
    host_field->SetName(Host_Name);
    host_field->SetMinSize(wxSize(200, Standard_Row_Height()));
    port_field = Make_Text_Ctrl(panel, wxID_ANY, font, true);
    port_field->SetName(Port_Name);
    for (const auto& row : {std::make_pair(host_label, host_field), std::make_pair(port_label, port_field)}) {
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(row.first, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        sizer->Add(row.second, 1, wxEXPAND);
        panel_sizer->Add(sizer, 0, wxEXPAND | wxALL, 5);
    }
    // Takes up the spare height of the panel, so the two rows stay together at the top when the
    // user enlarges the dialog.
    panel_sizer->AddStretchSpacer();

    auto* connect = Make_Button(this, Id_Connect, "Connect", font, 0);
    connect->SetDefault();
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(connect, 1, wxEXPAND | wxRIGHT, 3);
    buttons->Add(Make_Button(this, Id_Cancel, "Cancel", font, 0), 1, wxEXPAND);

    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    main_sizer->Add(note, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    main_sizer->Add(panel, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    main_sizer->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizer(main_sizer);
    Fit_Client_Area(this);
    Layout();
    Centre(wxBOTH);
}

void UI_Indi_Connect::Bind_Events() {
    // The event is not skipped, so wxWidgets' own close handling does not run as well and Finish
    // alone ends the dialog.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(1); });
    Bind(wxEVT_BUTTON, &UI_Indi_Connect::On_Button, this, Id_Connect);
    Bind(wxEVT_BUTTON, &UI_Indi_Connect::On_Button, this, Id_Cancel);
}

void UI_Indi_Connect::Fill_Fields() {
    // ChangeValue sends no text event, unlike SetValue. The host is held as UTF-8 in the
    // configuration, and On_Button converts it back the same way.
    host_field->ChangeValue(wxString::FromUTF8(config->ip_gui));
    port_field->ChangeValue(wxString::Format("%d", static_cast<int>(config->port_gui)));
}

void UI_Indi_Connect::On_Button(wxCommandEvent& event) {
    if (event.GetId() == Id_Cancel) {
        Finish(1);
        return;
    }
    if (event.GetId() != Id_Connect) return;
    // The leading digits, as strtol reads them ("7624abc" is 7624).
    const long port = std::strtol(port_field->GetValue().ToStdString().c_str(), nullptr, 10);
    const std::string host = host_field->GetValue().ToStdString();
    client->setServer(host.c_str(), static_cast<unsigned int>(port));
    if (client->connectServer()) {
        // Stored after the connect has succeeded, so a failed try leaves the earlier host and port
        // in the configuration.
        config->ip_gui = std::string(host_field->GetValue().ToUTF8());
        config->port_gui = static_cast<int32_t>(port);
        Finish(0);
        return;
    }
    wxMessageBox("Unable to connect to the INDI server at the following address:\n\nHost = " +
                     host_field->GetValue() + "\nPort = " + port_field->GetValue() +
                     "\n\nCheck INDI Server and try the request again.",
                 "Error", wxOK | wxICON_ERROR, this);
}

void UI_Indi_Connect::Finish(int result) {
    // EndModal may be called for a dialog in its modal loop only, hence the test. Destroy puts off
    // the deletion of a top-level window until pending events are done, so the handler that called
    // Finish can still return through this object.
    if (IsModal()) EndModal(result);
    Destroy();
}
