/*
 * Saves a focuser position, fixed when the dialog is built, under a name the user types. The
 * constructor lays out the controls, binds the events and shows the position. ADD runs
 * Add_Profile, which writes to the database and ends with 0; Close and the window's close box end
 * with 1. All of them go through End, which acts once.
 */
#include "ui/mount/focus_presets_dialog.h"

#include <exception>
#include <string>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "core/control_sizes.h"
#include "core/paths.h"
#include "profiles/kvx_database.h"

UI_FocusProfiles::UI_FocusProfiles(int position)
    : wxDialog(nullptr, wxID_ANY, "Focus Profiles", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      position_(position) {
    Set_App_Font(small_font_, 8, Font_Family_Default, false);
    Set_App_Font(large_font_, 10, Font_Family_Default, false);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* fields = new wxFlexGridSizer(2, 2, 3, 3);
    fields->AddGrowableCol(1, 1);
    fields->Add(Make_Static_Text(this, "Focus Value:", large_font_), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    value_label = Make_Static_Text(this, "No Data", large_font_);
    fields->Add(value_label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    fields->Add(Make_Static_Text(this, "Profile Name:", small_font_), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    name_entry = new wxTextCtrl(this, wxID_ANY);
    name_entry->SetFont(small_font_);
    name_entry->SetMinSize(wxSize(300, Standard_Row_Height()));
    fields->Add(name_entry, 1, wxEXPAND | wxALL, 3);
    top->Add(fields, 1, wxEXPAND | wxALL, 3);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    wxButton* add = Make_Button(this, Id_Add, "ADD", small_font_, 0);
    // As the default button, ADD also answers the Enter key.
    add->SetDefault();
    buttons->Add(add, 0, wxALL, 3);
    buttons->AddStretchSpacer();
    buttons->Add(Make_Button(this, Id_Close, "Close", small_font_, 0), 0, wxALL, 3);
    top->Add(buttons, 0, wxEXPAND | wxALL, 3);
    SetSizer(top);

    Bind(wxEVT_CLOSE_WINDOW, &UI_FocusProfiles::On_Close, this);
    Bind(wxEVT_BUTTON, &UI_FocusProfiles::On_Close_Button, this, Id_Close);
    Bind(wxEVT_BUTTON, &UI_FocusProfiles::Add_Profile, this, Id_Add);
    Show_Position();
    Fit_Client_Area(this);
    Centre(wxBOTH);
}

// The number can be wider or narrower than the No Data text it replaces, so the dialog is laid out
// again.
void UI_FocusProfiles::Show_Position() {
    value_label->SetLabel(wxString::Format("%d", position_));
    Layout();
}

// The preset is added before it is made active, since activation refers to it by name. If either
// step throws, the message is shown and the dialog stays open with the typed name.
void UI_FocusProfiles::Add_Profile(wxCommandEvent&) {
    try {
        Kvx_Database database(Kvx_Database::Focus_Database);
        // Stored as UTF-8, so the name comes back exactly as typed.
        const std::string name(name_entry->GetValue().ToUTF8());
        database.Add_Focus_Profile(name, position_);
        database.Set_Active_Focus_Profile(name);
    } catch (const std::exception& e) {
        wxMessageBox(wxString::FromUTF8(e.what()), "Database Error", wxOK | wxICON_ERROR, this);
        return;
    }
    End(0);
}

void UI_FocusProfiles::On_Close_Button(wxCommandEvent&) { End(1); }

void UI_FocusProfiles::On_Close(wxCloseEvent&) { End(1); }

// Only the first call acts; without the flag, a later close event could end and destroy the dialog
// again.
void UI_FocusProfiles::End(int result) {
    if (ended_) return;
    ended_ = true;
    if (IsModal()) EndModal(result);
    Destroy();
}
