/*
 * Edits the telescope, camera and observer texts and the time stamp choice held in the caller's
 * `Capture_Settings`. The constructor builds the controls and copies the settings into them; after
 * that the dialog works on the controls alone. `Accept` is the one place that writes back, and it
 * does so only after every text is filled in and has been converted, so the settings change
 * together or not at all. Cancel and the close box thus have nothing to undo.
 */
#include "ui/options/ser_metadata_dialog.h"

#include <string>
#include <vector>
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

// clang-format off
wxBEGIN_EVENT_TABLE(UI_Options_SER, wxDialog)
    EVT_CLOSE(UI_Options_SER::On_Close)
    EVT_BUTTON(UI_Options_SER::Id_Ok, UI_Options_SER::Accept)
    EVT_BUTTON(UI_Options_SER::Id_Cancel, UI_Options_SER::On_Cancel)
    EVT_TEXT(UI_Options_SER::Id_Text, UI_Options_SER::On_Text_Changed)
wxEND_EVENT_TABLE()
// clang-format on

UI_Options_SER::UI_Options_SER(const wxString& title, Capture_Settings* settings)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxSTAY_ON_TOP | wxDIALOG_NO_PARENT),
      settings(settings) {
    // The font is needed by `Build_Layout`, and `Load_Values` needs the fields it creates. Fitting
    // comes last, when the controls have their font, texts and sizes.
    Set_App_Font(font, 8, Font_Family_Default, false);
    Build_Layout();
    Load_Values();
    Update_Control_Sizes(this);
    GetSizer()->Fit(this);
    Layout();
    Centre(wxBOTH);
}

void UI_Options_SER::Build_Layout() {
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* panel = Option_Dialog::Group_Panel(this);
    auto* rows = new wxBoxSizer(wxVERTICAL);

    std::vector<yqStaticText*> labels;
    // Builds one labelled row and returns its field. All three fields share `Id_Text`, so one
    // event table entry serves them; the window name tells them apart. The label is also collected
    // for the common width set below.
    const auto row = [&](const char* label_text, const char* name) {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        yqStaticText* label = Option_Dialog::Label(panel, label_text, font);
        labels.push_back(label);
        auto* field = new wxTextCtrl(panel, Id_Text, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, name);
        field->SetFont(font);
        field->SetMaxLength(Text_Limit);
        field->SetMinSize(wxSize(250, Standard_Row_Height()));
        field->SetMaxSize(Option_Dialog::Row_Max());
        line->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        line->Add(field, 1, wxEXPAND);
        rows->Add(line, 0, wxEXPAND | wxALL, 5);
        return field;
    };
    telescope_text = row("Telescope:", Telescope_Name);
    camera_text = row("Camera:", Camera_Name);
    observer_text = row("Observer:", Observer_Name);
    // Has to follow the last row, since it works on the labels collected so far.
    Equalise_Label_Sizes(labels);

    time_stamps_check = new wxCheckBox(panel, Id_Time_Stamps, "Use SER timestamps");
    time_stamps_check->SetFont(font);
    time_stamps_check->SetMinSize(wxSize(-1, Standard_Row_Height()));
    // Holds only until `Load_Values` puts the stored choice in its place.
    time_stamps_check->SetValue(true);
    rows->Add(time_stamps_check, 0, wxEXPAND | wxALL, 5);

    panel->SetSizer(rows);
    main_sizer->Add(panel, 1, wxEXPAND | wxALL, 5);
    main_sizer->Add(Option_Dialog::Ok_Cancel_Row(this, font, Id_Ok, "OK", ok_button, Id_Cancel, "Cancel",
                                                 cancel_button),
                    0, wxEXPAND | wxALL, 5);
    SetSizer(main_sizer);
}

void UI_Options_SER::Load_Values() {
    // Set as typed text is, so each raises the text-changed check.
    telescope_text->SetValue(wxString(settings->telescope_name.c_str(), wxConvLibc));
    // The settings hold bytes in the encoding of the user's locale. Bytes that cannot be decoded
    // give an empty field, which `Accept` then refuses until the user fills it.
    camera_text->SetValue(wxString(settings->camera_name.c_str(), wxConvLibc));
    observer_text->SetValue(wxString(settings->observer_name.c_str(), wxConvLibc));
    time_stamps_check->SetValue(settings->ser_time_stamps);
}

// The null check covers a text event that arrives before the first field has been assigned in
// `Build_Layout`.
void UI_Options_SER::On_Text_Changed(wxCommandEvent&) {
    // Only the telescope field's length is watched, whichever field changed.
    if (telescope_text == nullptr || telescope_text->GetValue().length() != Text_Limit - 1) return;
    // Reached when the telescope text is exactly 39 characters long, one below `Text_Limit`;
    // lengths of 38 and 40 bring no message. As `Load_Values` raises the same event, a stored text
    // of 39 characters shows it while the dialog is being built.
    wxMessageDialog box(this, Text_Length_Warning, "Warning", wxOK | wxICON_WARNING);
    box.ShowModal();
}

void UI_Options_SER::Accept(wxCommandEvent&) {
    // Only truly empty fields are refused; a single space counts as filled in. The return leaves
    // the dialog open with the entries kept.
    if (camera_text->IsEmpty() || observer_text->IsEmpty() || telescope_text->IsEmpty()) {
        wxMessageDialog box(this, Text_Incomplete, "Critical Error", wxOK | wxICON_ERROR);
        box.ShowModal();
        return;
    }
    // A text the language setting cannot hold is refused, not stored empty.
    std::string telescope, observer, camera;
    // Pairs each field with its local result and the name used in the error message. The order
    // decides which problem is reported first: telescope, observer, then camera.
    const struct {
        wxTextCtrl* field;
        std::string* out;
        const char* name;
    } fields[] = {{telescope_text, &telescope, "Telescope field"},
                  {observer_text, &observer, "Observer field"},
                  {camera_text, &camera, "Camera field"}};
    for (const auto& f : fields) {
        // The first failure ends the attempt. Texts already converted sit in locals, so the
        // settings are still untouched.
        if (!To_Locale_Text(f.field->GetValue(), *f.out)) {
            wxMessageDialog box(this, Conversion_Problem(f.name, "a SER file header"), "Error", wxOK | wxICON_ERROR);
            box.ShowModal();
            return;
        }
    }
    // From here nothing can be refused any more, so the four settings are stored as one set.
    settings->telescope_name = telescope;
    settings->observer_name = observer;
    settings->camera_name = camera;
    settings->ser_time_stamps = time_stamps_check->GetValue();
    Close_Dialog();
}

void UI_Options_SER::On_Cancel(wxCommandEvent&) { Close_Dialog(); }

void UI_Options_SER::On_Close(wxCloseEvent&) { Close_Dialog(); }

void UI_Options_SER::Close_Dialog() {
    // `EndModal` may be called only while the dialog runs modally; `Destroy` is needed either way,
    // because the opener does not delete the dialog.
    if (IsModal()) EndModal(0);
    Destroy();
}
