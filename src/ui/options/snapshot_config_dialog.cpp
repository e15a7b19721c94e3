/*
 * Edits the object name, running index and file format of snapshots through pointers to the
 * caller's data. The controls are filled once by `Load_Fields`; after that the name and index live
 * in the text fields until `Accept` has checked them and writes them back with the format. Name
 * and index are coupled: any change of the name field, typed or set by code, resets the index to
 * 0, so code that sets both must set the index last. Two buttons open further dialogs on the same
 * settings record. Unlike a dialog that destroys itself, this one only ends its modal run and
 * stays with its opener.
 */
#include "ui/options/snapshot_config_dialog.h"

#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/paths.h"
#include "core/records.h"
#include "core/yq_widgets.h"
#include "ui/options/dialog_parts.h"
#include "ui/options/name_checks.h"
#include "ui/options/option_dialog_openers.h"
#include "ui/options/output_options_dialog.h"

namespace {

using Option_Dialog::Label;
using Option_Dialog::Row_Max;

// Blocks until the user dismisses it; the configuration dialog stays open behind it with its
// entries intact.
void Refusal(const wxString& text) {
    wxMessageBox(text, "Error", wxOK | wxICON_INFORMATION | wxCENTRE, nullptr);
}

}  // namespace

// The index field has no entry here, so typing an index triggers nothing.
wxBEGIN_EVENT_TABLE(UI_SnapShot_Prefix, wxDialog)
    EVT_CLOSE(UI_SnapShot_Prefix::On_Close)
    EVT_BUTTON(UI_SnapShot_Prefix::Id_Ok, UI_SnapShot_Prefix::On_Ok)
    EVT_BUTTON(UI_SnapShot_Prefix::Id_Cancel, UI_SnapShot_Prefix::On_Cancel)
    EVT_BUTTON(UI_SnapShot_Prefix::Id_Change_Path, UI_SnapShot_Prefix::Change_Default_Path)
    EVT_BUTTON(UI_SnapShot_Prefix::Id_Metadata, UI_SnapShot_Prefix::Open_Metadata)
    EVT_TEXT(UI_SnapShot_Prefix::Id_Name, UI_SnapShot_Prefix::On_Name_Changed)
    EVT_CHOICE(UI_SnapShot_Prefix::Id_Format, UI_SnapShot_Prefix::On_Format_Change)
wxEND_EVENT_TABLE()

UI_SnapShot_Prefix::UI_SnapShot_Prefix(Capture_Settings* settings, wxString* object_name, int32_t* snapshot_index)
    : wxDialog(nullptr, wxID_ANY, "Snapshot Configuration", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxSTAY_ON_TOP),
      settings(settings),
      object_name(object_name),
      snapshot_index(snapshot_index) {
    Set_App_Font(app_font, 8, Font_Family_Default, false);
    Build();
    Load_Fields();
}

void UI_SnapShot_Prefix::Build() {
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    auto* panel = Option_Dialog::Group_Panel(this);
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);

    auto* name_label = Label(panel, "Object Name:", app_font);
    auto* index_label = Label(panel, "Snapshot Index:", app_font);
    auto* format_label = Label(panel, "Save Format:", app_font);
    // Runs before the rows are put together, so the three fields start at the same left edge.
    Equalise_Label_Sizes(std::vector<yqStaticText*>{name_label, index_label, format_label});

    // `index_text` is still null at this moment, which is why `On_Name_Changed` tests it.
    name_text = new wxTextCtrl(panel, Id_Name, wxEmptyString);
    index_text = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                Numeric_Entry_Validator(false), Index_Name);
    for (wxTextCtrl* field : {name_text, index_text}) {
        field->SetFont(app_font);
        field->SetMinSize(wxSize(250, Standard_Row_Height()));
        field->SetMaxSize(Row_Max());
    }
    format_choice = new wxChoice(panel, Id_Format);
    format_choice->SetFont(app_font);
    format_choice->SetMinSize(wxSize(75, Standard_Row_Height()));
    format_choice->SetMaxSize(Row_Max());
    metadata_button = new wxButton(panel, Id_Metadata, "Metadata");
    path_button = new wxButton(panel, Id_Change_Path, "Change Default Path");
    for (wxButton* b : {metadata_button, path_button}) {
        b->SetFont(app_font);
        b->SetMinSize(wxSize(-1, Standard_Row_Height()));
        b->SetMaxSize(Row_Max());
    }

    // Places a label and a field that takes the spare width, with an optional extra control behind
    // it. The field gets its right border only when there is such a control.
    auto add_row = [&](yqStaticText* label, wxWindow* field, wxWindow* extra) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
        row->Add(field, 1, wxEXPAND | (extra ? wxRIGHT : 0), 3);
        if (extra) row->Add(extra, 0, wxEXPAND);
        panel_sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    };
    add_row(name_label, name_text, nullptr);
    add_row(index_label, index_text, nullptr);
    add_row(format_label, format_choice, metadata_button);
    panel_sizer->Add(path_button, 0, wxEXPAND | wxALL, 8);
    panel->SetSizer(panel_sizer);
    main_sizer->Add(panel, 0, wxEXPAND | wxALL, 8);

    auto* buttons = Option_Dialog::Ok_Cancel_Row(this, app_font, Id_Ok, "OK", ok_button, Id_Cancel, "Cancel",
                                                 cancel_button);
    main_sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    Update_Control_Sizes(this);
    SetSizerAndFit(main_sizer);
    Layout();
    Centre(wxBOTH);
}

// Setting the name runs `On_Name_Changed` at once, so the index must follow: in the opposite order
// a stored index of 12 would show as 0.
void UI_SnapShot_Prefix::Load_Fields() {
    name_text->SetValue(*object_name);  // sets the index field to "0"
    index_text->SetValue(wxString::Format("%d", *snapshot_index));
    // The row order is relied on elsewhere: `On_Format_Change` takes row 1 for FITS, and `Accept`
    // turns rows back into format numbers.
    format_choice->Append("TIFF");
    format_choice->Append("FITS");
    format_choice->Append("PNG");
    const int format = settings->snapshot_format;
    // 4 selects TIFF, 5 FITS, and every other number PNG. A stored 7 would thus show as PNG and
    // become 6 on OK.
    format_choice->SetSelection(format == 4 ? 0 : format == 5 ? 1 : 2);
    // Selecting a row from code raises no choice event, so the button has to be set here as well.
    metadata_button->Enable(format == 5);
}

void UI_SnapShot_Prefix::On_Name_Changed(wxCommandEvent&) {
    // There is no comparison with the earlier name: typing a letter and deleting it again also
    // leaves the index at 0.
    if (index_text) index_text->SetValue("0");
}

void UI_SnapShot_Prefix::On_Format_Change(wxCommandEvent&) {
    metadata_button->Enable(format_choice->GetSelection() == 1);
}

void UI_SnapShot_Prefix::Open_Metadata(wxCommandEvent&) {
    Open_Option_Dialog(Dialog_Openers().fits, "FITS Metadata", static_cast<wxWindow*>(this), settings);
}

void UI_SnapShot_Prefix::Change_Default_Path(wxCommandEvent&) {
    {
        // The options dialog lives on the stack, and the inner block ends it before the name field
        // is touched.
        UI__Options_1 options("Output Options", settings);
        options.ShowModal();
    }
    // Whatever was in the name field is replaced by the prefix from the settings, however the
    // options dialog ended. This also resets the index to 0.
    name_text->SetValue(wxString(settings->prefix.c_str(), wxConvLibc));
}

// Returns false after telling the user what is wrong. The caller's data is written only once all
// checks have passed, so a refusal leaves it as it was.
bool UI_SnapShot_Prefix::Accept() {
    if (name_text->GetValue().empty()) {
        Refusal("You must enter a value for the object name");
        return false;
    }
    if (index_text->GetValue().empty()) {
        Refusal("You must enter a value for the file name index");
        return false;
    }
    // An empty answer means the name is acceptable; otherwise it is the message to show.
    const wxString problem = File_Prefix_Problem(name_text->GetValue());
    if (!problem.empty()) {
        Refusal(problem);
        return false;
    }
    *object_name = name_text->GetValue();
    *snapshot_index = Leading_Number(index_text->GetValue());
    const int row = format_choice->GetSelection();
    // The reverse of the mapping in `Load_Fields`: rows 0, 1 and 2 give 4, 5 and 6.
    settings->snapshot_format = row == 0 ? 4 : row == 1 ? 5 : 6;
    return true;
}

void UI_SnapShot_Prefix::On_Ok(wxCommandEvent&) {
    // After a refusal the dialog keeps running, so the user can correct the entry.
    if (Accept()) EndModal(0);
}

// Gives the same result as OK, so the opener cannot tell from it whether anything was stored.
void UI_SnapShot_Prefix::On_Cancel(wxCommandEvent&) { EndModal(0); }

// The close box ends the dialog as Cancel does.
void UI_SnapShot_Prefix::On_Close(wxCloseEvent&) {
    // Outside a modal run a close request does nothing, and the window is not destroyed in either
    // case.
    if (IsModal()) EndModal(0);
}
