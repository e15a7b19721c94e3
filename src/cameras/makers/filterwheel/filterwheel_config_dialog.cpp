/*
 * Wraps the filter names panel in a dialog for a wheel that is already connected. Neither button
 * writes anything itself: Cancel and the close box mark the panel as cancelled, OK does not, and
 * the panel acts on that mark when it is destroyed with the dialog.
 */
#include "cameras/makers/filterwheel/filterwheel_config_dialog.h"

#include <wx/sizer.h>

#include "cameras/makers/filterwheel/filter_names_panel.h"
#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/paths.h"

wxBEGIN_EVENT_TABLE(UI__FilterWheel_Config, wxDialog)
    EVT_CLOSE(UI__FilterWheel_Config::On_Close)
    EVT_BUTTON(UI__FilterWheel_Config::Id_Ok, UI__FilterWheel_Config::On_Ok)
    EVT_BUTTON(UI__FilterWheel_Config::Id_Cancel, UI__FilterWheel_Config::On_Cancel)
wxEND_EVENT_TABLE()

UI__FilterWheel_Config::UI__FilterWheel_Config(const wxString& title, Korvinex::FilterWheel_Engine* wheel)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      wheel(wheel) {
    Set_App_Font(dialog_font, 8, Font_Family_Default, false);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    names_panel = new yqPanel_Filter_Names(this);
    sizer->Add(names_panel, 0, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    ok_button = Make_Button(this, Id_Ok, "OK", dialog_font, 0);
    cancel_button = Make_Button(this, Id_Cancel, "Cancel", dialog_font, 0);
    ok_button->SetDefault();
    buttons->Add(ok_button, 1, wxEXPAND | wxRIGHT, 5);
    buttons->Add(cancel_button, 1, wxEXPAND);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 5);

    Update_Control_Sizes(this);
    SetSizerAndFit(sizer);
    Centre(wxBOTH);
    names_panel->Populate(wheel);
}

void UI__FilterWheel_Config::Select_Filter(int slot) { names_panel->Select_Slot(slot); }

void UI__FilterWheel_Config::On_Ok(wxCommandEvent&) {
    // EndModal is valid only while the dialog runs modally. OK and Cancel both return 0, so the
    // result of ShowModal does not tell them apart.
    if (IsModal()) EndModal(0);
}

void UI__FilterWheel_Config::Cancel() {
    // The mark has to be set before the panel is destroyed, since its destructor reads it.
    names_panel->Set_Cancelled(1);
    if (IsModal()) EndModal(0);
}

void UI__FilterWheel_Config::On_Cancel(wxCommandEvent&) { Cancel(); }

void UI__FilterWheel_Config::On_Close(wxCloseEvent&) { Cancel(); }
