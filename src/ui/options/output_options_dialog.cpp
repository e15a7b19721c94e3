/*
 * Builds a modal dialog over the file-naming fields of Capture_Settings and writes them back on
 * OK. The constructor creates the controls, loads them from the record and then computes the
 * example line; the order matters because filling a text field raises an event whose handler uses
 * the other fields. Later edits go through the event table to the example line, while the record
 * stays as it was until Accept has passed its last check. The settings pointer is borrowed, so the
 * record must outlive the dialog.
 */
#include "ui/options/output_options_dialog.h"

#include <ctime>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/paths.h"
#include "core/records.h"
#include "core/yq_widgets.h"
#include "output/output_engine.h"
#include "ui/options/dialog_parts.h"
#include "ui/options/name_checks.h"

namespace {

// Counted in characters of the text, not in encoded bytes: a path of 200 is taken, one of 201 is
// refused.
constexpr int Longest_Chosen_Path = 200;

wxSize Field_Min() { return wxSize(300, Standard_Row_Height()); }
using Option_Dialog::Group_Panel;
using Option_Dialog::Label;
using Option_Dialog::Row_Max;

void Error_Box(wxWindow* parent, const wxString& text) {
    wxMessageBox(text, "Error", wxOK | wxICON_ERROR, parent);
}

}  // namespace

// The two stamp radio buttons share one id, so a single entry serves both. The object name and the
// index share a handler too, which tells them apart by the event's id.
wxBEGIN_EVENT_TABLE(UI__Options_1, wxDialog)
    EVT_CLOSE(UI__Options_1::On_Close)
    EVT_BUTTON(UI__Options_1::Id_Cancel, UI__Options_1::On_Cancel)
    EVT_BUTTON(UI__Options_1::Id_Ok, UI__Options_1::On_OK)
    EVT_BUTTON(UI__Options_1::Id_Change, UI__Options_1::Choose_Folder)
    EVT_RADIOBUTTON(UI__Options_1::Id_Stamp_Form, UI__Options_1::On_Stamp_Form)
    EVT_CHECKBOX(UI__Options_1::Id_Timestamp, UI__Options_1::On_Timestamp_Toggle)
    EVT_CHECKBOX(UI__Options_1::Id_Directories, UI__Options_1::On_Directory_Toggle)
    EVT_TEXT(UI__Options_1::Id_Prefix, UI__Options_1::Check_Prefix)
    EVT_TEXT(UI__Options_1::Id_Index, UI__Options_1::Check_Prefix)
    EVT_TEXT(UI__Options_1::Id_Path, UI__Options_1::On_Path_Changed)
wxEND_EVENT_TABLE()

UI__Options_1::UI__Options_1(const wxString& title, Capture_Settings* settings)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxSTAY_ON_TOP),
      settings(settings) {
    // The font must be set before Build, which hands it to the controls as it makes them.
    Set_App_Font(app_font, 8, Font_Family_Default, false);
    Build();
    Load_Fields();
    Update_Example();
}

void UI__Options_1::Build() {
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);

    // Group 1: folder, object name and index.
    auto* files_panel = Group_Panel(this);
    auto* files_sizer = new wxBoxSizer(wxVERTICAL);
    auto* path_label = Label(files_panel, "Save Folder:", app_font);
    auto* prefix_label = Label(files_panel, "Object Name:", app_font);
    auto* index_label = Label(files_panel, "File Index:", app_font);
    path_text = new wxTextCtrl(files_panel, Id_Path, wxEmptyString);
    prefix_text = new wxTextCtrl(files_panel, Id_Prefix, wxEmptyString);
    index_text = new wxTextCtrl(files_panel, Id_Index, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                Numeric_Entry_Validator(false));
    change_button = new wxButton(files_panel, Id_Change, "&Change");
    change_button->SetFont(app_font);
    change_button->SetMinSize(wxSize(-1, Standard_Row_Height()));
    for (wxTextCtrl* field : {path_text, prefix_text, index_text}) {
        field->SetFont(app_font);
        field->SetMinSize(Field_Min());
        field->SetMaxSize(Row_Max());
    }
    // Each row is a sizer of its own, so only labels of equal width make the three fields start at
    // the same left edge.
    Equalise_Label_Sizes(std::vector<yqStaticText*>{path_label, prefix_label, index_label});
    // The field has proportion 1 and takes the spare width of the row. Rows without a button pass
    // nullptr, which also drops the gap to the right of the field.
    auto add_row = [&](yqStaticText* label, wxTextCtrl* field, wxButton* button) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
        row->Add(field, 1, wxEXPAND | (button ? wxRIGHT : 0), 3);
        if (button) row->Add(button, 0, wxEXPAND);
        files_sizer->Add(row, 0, wxEXPAND | wxALL, 8);
    };
    add_row(path_label, path_text, change_button);
    add_row(prefix_label, prefix_text, nullptr);
    add_row(index_label, index_text, nullptr);
    files_panel->SetSizer(files_sizer);
    main_sizer->Add(files_panel, 0, wxEXPAND | wxALL, 8);

    // Group 2: time stamps.
    auto* stamp_panel = Group_Panel(this);
    auto* stamp_sizer = new wxBoxSizer(wxHORIZONTAL);
    timestamp_check = new wxCheckBox(stamp_panel, Id_Timestamp, "Use Timestamp", wxDefaultPosition, wxDefaultSize,
                                     wxALIGN_RIGHT);
    // wxRB_GROUP opens the group and the next radio button joins it, so choosing one form clears
    // the other.
    time_radio = new wxRadioButton(stamp_panel, Id_Stamp_Form, "HH_MM_SS", wxDefaultPosition, wxDefaultSize,
                                   wxRB_GROUP);
    date_time_radio = new wxRadioButton(stamp_panel, Id_Stamp_Form, "YY_MM_DD__HH_MM_SS");
    for (wxWindow* w : std::initializer_list<wxWindow*>{timestamp_check, time_radio, date_time_radio}) {
        w->SetFont(app_font);
        stamp_sizer->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxALL, 8);
    }
    stamp_panel->SetSizer(stamp_sizer);
    main_sizer->Add(stamp_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    // Group 3: the example.
    auto* example_panel = Group_Panel(this);
    auto* example_sizer = new wxBoxSizer(wxVERTICAL);
    example_sizer->Add(Label(example_panel, "Example of Output File:", app_font), 0, wxLEFT | wxRIGHT | wxTOP, 8);
    example_text = new wxTextCtrl(example_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxTE_READONLY);
    example_text->SetFont(app_font);
    example_text->SetMinSize(wxSize(-1, Standard_Row_Height()));
    example_text->SetMaxSize(Row_Max());
    example_sizer->Add(example_text, 0, wxEXPAND | wxALL, 8);
    example_panel->SetSizer(example_sizer);
    main_sizer->Add(example_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    // Group 4: a folder per capture run.
    auto* folder_panel = Group_Panel(this);
    auto* folder_sizer = new wxBoxSizer(wxVERTICAL);
    directories_check = new wxCheckBox(folder_panel, Id_Directories, "Save Image Sets into Separate Directories");
    directories_check->SetFont(app_font);
    folder_sizer->Add(directories_check, 0, wxALL, 8);
    auto* naming_row = new wxBoxSizer(wxHORIZONTAL);
    naming_row->Add(Label(folder_panel, "Folder Naming Rules:", app_font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    folder_naming_choice = new wxChoice(folder_panel, wxID_ANY);
    folder_naming_choice->SetFont(app_font);
    folder_naming_choice->SetMinSize(wxSize(-1, Standard_Row_Height()));
    folder_naming_choice->SetMaxSize(Row_Max());
    naming_row->Add(folder_naming_choice, 1, wxEXPAND);
    folder_sizer->Add(naming_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    folder_panel->SetSizer(folder_sizer);
    main_sizer->Add(folder_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    // Group 5: the buttons.
    auto* buttons = Option_Dialog::Ok_Cancel_Row(this, app_font, Id_Ok, "&OK", ok_button, Id_Cancel,
                                                 "Cance&l", cancel_button);
    main_sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    Update_Control_Sizes(this);
    // Sets the size hints as well as the size, so the user can enlarge the window but not shrink
    // it below its content.
    SetSizerAndFit(main_sizer);
    Layout();
    Centre(wxBOTH);
}

void UI__Options_1::Load_Fields() {
    // The position in this list is the value kept in save_directory_option: 0 for the time, 1 for
    // date and time. The entries must be there before SetSelection below.
    folder_naming_choice->Append("Time Stamp (H:M)");
    folder_naming_choice->Append("Date and Time Stamp (YY-MM-DD H:M)");

    // The object name resets the index field on its way in; the stored index
    // is written afterwards.
    path_text->SetValue(wxString(settings->path.c_str(), wxConvLibc));
    // Decodes with the locale's encoding, the reverse of To_Locale_Text in Accept, so a stored
    // name reads back as it was typed. SetValue raises a text event here, and with it
    // Check_Prefix.
    prefix_text->SetValue(wxString(settings->prefix.c_str(), wxConvLibc));

    timestamp_check->SetValue(settings->timestamp_toggle);
    directories_check->SetValue(settings->save_directory_toggle);
    time_radio->SetValue(settings->timestamp_std);
    date_time_radio->SetValue(settings->timestamp_adv);
    const int option = settings->save_directory_option;
    // A stored value other than 1 selects the first entry; Accept likewise writes only 0 or 1.
    folder_naming_choice->SetSelection(option == 1 ? 1 : 0);

    // With a stored index of 42 the field goes to 1 while the object name loads and to 42 here.
    // Placed before the object name, this line would be undone and OK would store 1.
    index_text->SetValue(wxString::Format("%d", settings->index));

    // Disabled controls keep their values and Accept still stores them, so the chosen form is back
    // when the user ticks the box again.
    time_radio->Enable(timestamp_check->GetValue());
    date_time_radio->Enable(timestamp_check->GetValue());
    folder_naming_choice->Enable(directories_check->GetValue());
}

// Gathers the fields as they stand into File_Name_Parts and lets File_Name compose the text, so
// the naming rules are not repeated here. The fields need not be valid yet: an empty index counts
// as 0, and "0042" as 42. The text is UTF-8 on the way in and out, unlike the locale encoding used
// for the settings.
void UI__Options_1::Update_Example() {
    // The name the next file gets, named as the writers name their files.
    const std::string prefix = prefix_text->GetValue().utf8_string();
    Korvinex::File_Name_Parts parts;
    parts.prefix = prefix;
    parts.index = int32_t(Leading_Number(index_text->GetValue()));
    parts.stamped = timestamp_check->GetValue();
    parts.with_date = date_time_radio->GetValue();
    // The stamp shows the moment of this update; no timer keeps it running afterwards.
    parts.when = std::time(nullptr);
    parts.extension = settings->extension;
    example_text->ChangeValue(wxString::FromUTF8(Korvinex::File_Name(parts)));
}

// Serves both the object name and the index field. A changed object name starts the count again at
// 1, and either change renews the example. A name of 31 characters or more brings the warning and
// leaves index and example as they were.
void UI__Options_1::Check_Prefix(wxCommandEvent& event) {
    // Events raised while the fields are being built come before the example field.
    if (example_text == nullptr || prefix_text == nullptr || index_text == nullptr) return;
    if (prefix_text->GetValue().length() > 30) {
        wxMessageBox("Warning.\n\nThe file prefix cannot be longer than 30 characters", "Warning",
                     wxOK | wxICON_INFORMATION, this);
        return;
    }
    // SetValue raises a second text event, which re-enters this handler with Id_Index. The id test
    // keeps that inner call from resetting the index again, and so ends the recursion after one
    // step. An index typed by hand is left alone for the same reason.
    if (event.GetId() == Id_Prefix) index_text->SetValue("1");
    Update_Example();
}

void UI__Options_1::On_Path_Changed(wxCommandEvent&) {
    // The tooltip shows the whole path when the field is too narrow for it. The pointer is still
    // null if an event arrives while the field is being constructed.
    if (path_text) path_text->SetToolTip(path_text->GetValue());
}

void UI__Options_1::On_Stamp_Form(wxCommandEvent&) { Update_Example(); }

void UI__Options_1::On_Timestamp_Toggle(wxCommandEvent&) {
    time_radio->Enable(timestamp_check->GetValue());
    date_time_radio->Enable(timestamp_check->GetValue());
    Update_Example();
}

// The example shows a file name without its folder, so it needs no update here.
void UI__Options_1::On_Directory_Toggle(wxCommandEvent&) {
    folder_naming_choice->Enable(directories_check->GetValue());
}

// The chooser starts at the home folder, whatever the field holds. The chosen path goes only into
// the field; it reaches the settings through Accept like a typed one.
void UI__Options_1::Choose_Folder(wxCommandEvent&) {
    wxDirDialog chooser(this, "Select you image save location", wxGetHomeDir());
    chooser.ShowModal();
    const wxString chosen = chooser.GetPath();
    if (chosen.length() > Longest_Chosen_Path) {
        wxMessageBox("Warning.\n\nThe file path cannot be longer than 200 characters.", "Warning",
                     wxOK | wxICON_INFORMATION, this);
        return;
    }
    if (chosen.empty()) return;
    path_text->SetValue(chosen);
    path_text->SetToolTip(chosen);
}

// Checks the fields one by one and stops at the first problem: the user gets its message, the
// dialog stays open and the settings are untouched. The record is written only after the last
// check, so it never holds a mix of old and new values from a refused entry.
bool UI__Options_1::Accept() {
    if (path_text->GetValue().empty()) {
        Error_Box(this, "Please enter a path for your data.");
        return false;
    }
    if (prefix_text->GetValue().empty()) {
        Error_Box(this, "Please enter a prefix for your file name.");
        return false;
    }
    if (index_text->GetValue().empty()) {
        Error_Box(this, "Please enter an index for your file name.");
        return false;
    }
    // Leading_Number stops at 2147483647 instead of wrapping, so an entry such as 99999999999 is
    // still seen as too high. 99000 passes and 99001 is refused.
    const int index = Leading_Number(index_text->GetValue());
    if (index > 99000) {
        Error_Box(this, "File index too high, the maximum value is 99000.");
        return false;
    }
    // Runs after the test for an empty name, which has a message of its own. A name such as "a/b"
    // is refused here, because the slash would make part of it a folder.
    const wxString prefix_problem = File_Prefix_Problem(prefix_text->GetValue());
    if (!prefix_problem.empty()) {
        Error_Box(this, prefix_problem);
        return false;
    }
    // The conversions go into locals because the second can fail after the first has succeeded;
    // writing straight to the record would then leave a new path beside an old prefix.
    std::string path;
    std::string prefix;
    if (!To_Locale_Text(path_text->GetValue(), path)) {
        Error_Box(this, Conversion_Problem("save folder"));
        return false;
    }
    if (!To_Locale_Text(prefix_text->GetValue(), prefix)) {
        Error_Box(this, Conversion_Problem("object name"));
        return false;
    }

    settings->path = path;
    settings->prefix = prefix;
    settings->index = index;
    settings->timestamp_toggle = timestamp_check->GetValue();
    settings->timestamp_std = time_radio->GetValue();
    settings->timestamp_adv = date_time_radio->GetValue();
    settings->save_directory_toggle = directories_check->GetValue();
    // GetSelection gives -1 when nothing is selected, which is stored as 0 like the first entry.
    settings->save_directory_option = folder_naming_choice->GetSelection() == 1 ? 1 : 0;
    return true;
}

void UI__Options_1::On_OK(wxCommandEvent&) {
    if (Accept()) EndModal(0);
}

// OK and Cancel both end with 0, so the opener cannot tell them apart by the result of ShowModal;
// only the settings show whether something was stored.
void UI__Options_1::On_Cancel(wxCommandEvent&) { EndModal(0); }

void UI__Options_1::On_Close(wxCloseEvent&) {
    // EndModal may be called only while the dialog is shown modally.
    if (IsModal()) EndModal(0);
}
