/*
 * Shows the stored AVI frame rate as a row of a drop-down list and turns the selected row back
 * into a rate when OK is pressed. The constructor builds the controls before it loads them,
 * because loading fills and selects in the list that building creates. The settings record is read
 * while the dialog opens and written in Accept alone. All three handlers end in Close_Dialog.
 */
#include "ui/options/avi_frame_rate_dialog.h"

#include <wx/panel.h>
#include <wx/sizer.h>

#include "core/control_sizes.h"
#include "core/paths.h"
#include "core/records.h"
#include "core/yq_widgets.h"
#include "ui/options/dialog_parts.h"

namespace {

// The index is the row number in the choice, so the order must match the texts that Load_Fields
// appends. The seventh row, 60, has no entry here: both conversions fall back to it.
const int32_t Row_Rates[] = {5, 10, 15, 20, 25, 30};
constexpr int Row_Count = 7;

}  // namespace

// Looks for an exact match and never rounds to the nearest rate: 25 gives row 4, while 12 gives
// row 6.
int UI__Options_AVI::Rate_Row(int32_t rate) {
    for (int row = 0; row < 6; ++row)
        if (Row_Rates[row] == rate) return row;
    return 6;
}

// The range test also covers wxNOT_FOUND (-1), so a choice without a selection yields 60 instead
// of indexing outside the table.
int32_t UI__Options_AVI::Row_Rate(int row) { return row >= 0 && row < 6 ? Row_Rates[row] : 60; }

// clang-format off
wxBEGIN_EVENT_TABLE(UI__Options_AVI, wxDialog)
    EVT_CLOSE(UI__Options_AVI::On_Close)
    EVT_BUTTON(UI__Options_AVI::Id_Cancel, UI__Options_AVI::On_Cancel)
    EVT_BUTTON(UI__Options_AVI::Id_Ok, UI__Options_AVI::Accept)
wxEND_EVENT_TABLE()
// clang-format on

UI__Options_AVI::UI__Options_AVI(const wxString& title, Capture_Settings* settings)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP | wxDIALOG_NO_PARENT),
      settings(settings) {
    Set_App_Font(font, 8, Font_Family_Default, false);
    Build_Layout();
    Load_Fields();
}

void UI__Options_AVI::Build_Layout() {
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* group = Option_Dialog::Group_Panel(this);
    auto* rows = new wxBoxSizer(wxVERTICAL);
    for (const char* text : {"Changes the playback speed of the AVI File.", "It does not effect the camera's speed or",
                             "the data collection rate."})
        rows->Add(Option_Dialog::Label(group, text, font), 0, wxLEFT | wxRIGHT | wxTOP, 5);

    rate_choice = new wxChoice(group, Id_Rate);
    rate_choice->SetFont(font);
    rate_choice->SetMinSize(wxSize(-1, Standard_Row_Height()));
    rate_choice->SetMaxSize(Option_Dialog::Row_Max());
    rate_choice->SetToolTip(
        "Specify a frame rate for the AVI file. This function does\n\not effect the camera's speed or data "
        "collection rate but is required for a valid AVI file.");
    rows->Add(rate_choice, 0, wxEXPAND | wxALL, 5);
    group->SetSizer(rows);
    main_sizer->Add(group, 0, wxEXPAND | wxALL, 5);

    // OK is not the default button: Enter stores no rate by accident.
    main_sizer->Add(Option_Dialog::Ok_Cancel_Row(this, font, Id_Ok, "OK", ok_button, Id_Cancel, "Cancel",
                                                 cancel_button, false),
                    0, wxEXPAND | wxALL, 5);

    SetSizer(main_sizer);
    Update_Control_Sizes(this);
    main_sizer->Fit(this);
    Layout();
    Centre(wxBOTH);
}

void UI__Options_AVI::Load_Fields() {
    for (const char* item : {"5 fps", "10 fps", "15 fps", "20 fps", "25 fps", "30 fps", "60 fps"})
        rate_choice->Append(item);
    static_assert(Row_Count == 7, "one row per offered rate");
    rate_choice->SetSelection(Rate_Row(settings->avi_frame_rate));
}

// A stored rate without a row of its own is replaced here even if the user touched nothing: 12
// opens on row 6 and is stored as 60.
void UI__Options_AVI::Accept(wxCommandEvent&) {
    settings->avi_frame_rate = Row_Rate(rate_choice->GetSelection());
    Close_Dialog();
}

void UI__Options_AVI::On_Cancel(wxCommandEvent&) { Close_Dialog(); }

void UI__Options_AVI::On_Close(wxCloseEvent&) { Close_Dialog(); }

void UI__Options_AVI::Close_Dialog() {
    // EndModal is valid only during a modal run, so a dialog shown any other way skips straight to
    // its destruction.
    if (IsModal()) EndModal(0);
    // Deferred by the toolkit until the modal run has returned to the opener.
    Destroy();
}
