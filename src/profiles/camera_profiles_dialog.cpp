// The camera profiles dialog: naming a new profile (mode 1) and the profile
// manager (mode 2) with its read-only table of one profile's stored values.

#include "profiles/camera_profiles_dialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "core/control_sizes.h"
#include "core/log.h"
#include "core/message_box.h"
#include "core/paths.h"
#include "core/screen_fit.h"
#include "core/yq_widgets.h"
#include "profiles/profile_ctrl.h"
#include "profiles/profile_texts.h"
#include "profiles/profiles_db.h"

using namespace Profile_Texts;

// clang-format off
wxBEGIN_EVENT_TABLE(UI_Profiles, wxDialog)
    EVT_CLOSE(UI_Profiles::On_Close)
    EVT_BUTTON(UI_Profiles::Id_Close, UI_Profiles::On_Close_Button)
    EVT_BUTTON(UI_Profiles::Id_Add, UI_Profiles::Add_Profile)
    EVT_BUTTON(UI_Profiles::Id_Delete_Selected, UI_Profiles::On_Delete_Selected)
    EVT_BUTTON(UI_Profiles::Id_Delete_All, UI_Profiles::On_Delete_All)
    EVT_BUTTON(UI_Profiles::Id_Set_Default, UI_Profiles::Set_Default)
    EVT_BUTTON(UI_Profiles::Id_Rename, UI_Profiles::On_Rename)
    EVT_CHOICE(UI_Profiles::Id_Profile_Choice, UI_Profiles::On_Select_Profile)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// A width of -1 sets no minimum, so the sizer decides it; the height alone is fixed, to the
// standard row.
wxSize Row_Size() { return wxSize(-1, Standard_Row_Height()); }

// The parent window owns the button and deletes it, so callers may drop the pointer, as they do
// for Cancel and OK.
wxButton* Button(wxWindow* parent, int id, const wxString& label, const wxFont& font) {
    auto* button = new wxButton(parent, id, label);
    button->SetFont(font);
    button->SetMinSize(Row_Size());
    return button;
}

// An index past the end and a stored empty value both count as missing, so the Fill functions need
// no size check of their own for short results.
bool Has(const Profile_Values& values, size_t at) { return at < values.size() && values[at].has_value(); }
// A missing value reads as 0. Where a stored 0 must be told from no value, Has has to be asked
// first; for the show flags the two mean the same and Get alone is enough.
int64_t Get(const Profile_Values& values, size_t at) { return Has(values, at) ? *values[at] : 0; }

}  // namespace

// new_name_out and cancelled_flag may be null; otherwise they must outlive the dialog, which
// writes to them as it ends. An exposure_units of 0 or less becomes 1. The database object is made
// in the initialiser list because Build_Manage_Mode already reads from it.
UI_Profiles::UI_Profiles(const wxString& title, std::string* new_name_out, int mode, int exposure_units,
                         bool* cancelled_flag, bool show_percent)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxSTAY_ON_TOP),
      database(std::make_unique<profiles_db>()),
      new_name_out(new_name_out),
      cancelled_flag(cancelled_flag),
      mode(mode),
      exposure_units(exposure_units > 0 ? exposure_units : 1),
      show_percent(show_percent) {
    // The font comes before the builders, which hand dialog_font to the controls they make.
    Set_App_Font(dialog_font, 8, Font_Family_Default, false);
    SetFont(dialog_font);
    if (mode == Mode_New) Build_New_Mode();
    if (mode == Mode_Manage) Build_Manage_Mode();
    // A mode that is neither of the two builds nothing and leaves the dialog without a sizer,
    // hence the test.
    if (GetSizer() != nullptr) GetSizer()->SetSizeHints(this);
    // Within the screen: on one too small the grid shows fewer rows.
    Fit_Client_Area(this);
    // Centred last, once the size is final; a later change of size would put it off centre.
    Centre(wxBOTH);
}

UI_Profiles::~UI_Profiles() {
    if (database) database->Close();
}

// Builds the name box. Both buttons have the same proportion and so share the width equally.
void UI_Profiles::Build_New_Mode() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* label = new yqStaticText(this, wxID_ANY, "Enter Profile Name", 0);
    label->Set_Label_Font(dialog_font);
    name_entry = new wxTextCtrl(this, wxID_ANY, wxEmptyString);
    name_entry->SetFont(dialog_font);
    name_entry->SetMinSize(wxSize(300, Standard_Row_Height()));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    wxButton* add = Button(this, Id_Add, "Add", dialog_font);
    // Makes Enter in the name box act as Add.
    add->SetDefault();
    buttons->Add(add, 1, wxEXPAND | wxRIGHT, 3);
    buttons->Add(Button(this, Id_Close, "Cancel", dialog_font), 1, wxEXPAND | wxLEFT, 3);
    sizer->Add(label, 0, wxALL, 5);
    sizer->Add(name_entry, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 5);
    SetSizer(sizer);
}

// Builds the manager. The choice, the buttons and the grid must all exist before the profile list
// is loaded at the end, because loading fills the choice and the grid at once.
void UI_Profiles::Build_Manage_Mode() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* first_row = new wxBoxSizer(wxHORIZONTAL);
    auto* label = new yqStaticText(this, wxID_ANY, "Current Profile:", 0);
    label->Set_Label_Font(dialog_font);
    profile_choice = new wxChoice(this, Id_Profile_Choice);
    profile_choice->SetFont(dialog_font);
    profile_choice->SetMinSize(Row_Size());
    first_row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    first_row->Add(profile_choice, 1, wxEXPAND, 0);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    set_default_button = Button(this, Id_Set_Default, "Set Default", dialog_font);
    rename_button = Button(this, Id_Rename, "Rename", dialog_font);
    delete_selected_button = Button(this, Id_Delete_Selected, "Delete Selected Profile", dialog_font);
    // Enter therefore starts a delete, which still asks for confirmation in Delete_Profiles.
    delete_selected_button->SetDefault();
    delete_all_button = Button(this, Id_Delete_All, "Delete All Profiles", dialog_font);
    for (wxButton* button : {set_default_button, rename_button, delete_selected_button, delete_all_button})
        buttons->Add(button, 1, wxEXPAND | wxRIGHT, 3);

    grid = new wxGrid(this, Id_Grid);
    grid->CreateGrid(Grid_Rows, 2, wxGrid::wxGridSelectCells);
    grid->SetDefaultCellFont(dialog_font);
    grid->SetLabelFont(dialog_font);
    grid->SetColLabelValue(0, "Control Name");
    grid->SetColLabelValue(1, "Value");
    grid->SetRowLabelSize(30);
    grid->SetColLabelSize(20);
    grid->EnableGridLines(true);
    grid->EnableEditing(false);
    grid->SetMinSize(wxSize(-1, 500));
    Let_Give_Way(grid, wxSize(-1, 5 * Standard_Row_Height()));

    sizer->Add(first_row, 0, wxEXPAND | wxALL, 5);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    // The grid alone has a proportion above 0, so it takes up the height gained or lost when the
    // dialog is resized.
    sizer->Add(grid, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
    sizer->Add(Button(this, Id_Close, "OK", dialog_font), 0, wxEXPAND | wxALL, 5);
    SetSizer(sizer);
    Load_Profile_List();
}

// ---------------------------------------------------------------------------
// Ending

void UI_Profiles::End_Dialog() {
    // EndModal may be called only during a modal run. The result is 0 however the dialog ends, so
    // the opener learns the outcome from new_name_out and cancelled_flag.
    if (IsModal()) EndModal(0);
    // Deferred by the toolkit until the modal run has returned to the opener.
    Destroy();
}

// Serves Cancel in mode 1 and OK in mode 2, as both buttons carry Id_Close.
void UI_Profiles::On_Close_Button(wxCommandEvent&) {
    // default_set turns false when one of several profiles is deleted. The dialog then stays open
    // until Set_Default succeeds or the remaining profiles are deleted.
    if (!default_set) {
        wxMessageBox("You have deleted a profile, please select a new default", "Information",
                     wxOK | wxICON_INFORMATION, this);
        return;
    }
    if (cancelled_flag != nullptr) *cancelled_flag = true;
    End_Dialog();
}

// Handles the window's own close box. Returning without End_Dialog keeps the dialog open, since
// nothing else destroys it.
void UI_Profiles::On_Close(wxCloseEvent&) {
    if (!default_set) {
        wxMessageBox("You have deleted a profile, please select a new default", "Information",
                     wxOK | wxICON_INFORMATION, this);
        return;
    }
    // Closing a new profile's name box is a cancel: nothing was added, and
    // the opener must not write a profile without a name.
    if (mode == Mode_New && cancelled_flag != nullptr) *cancelled_flag = true;
    End_Dialog();
}

// Reports failed changes and failed reads of the camera, function, preview and software values.
// Text that is not valid UTF-8 converts to an empty string, leaving just the first sentence.
void UI_Profiles::Show_Database_Error(const std::exception& e) {
    wxMessageBox("The requested operation has failed.\n\n" + wxString::FromUTF8(e.what()), "Database Error",
                 wxOK | wxICON_ERROR, this);
}

// Used when the profile list, the current profile or the primary values cannot be read.
void UI_Profiles::Show_Critical_Error(const std::exception& e) {
    wxMessageBox("Unable to load values.\n\n" + wxString::FromUTF8(e.what()), "Critical Error",
                 wxOK | wxICON_ERROR, this);
}

// ---------------------------------------------------------------------------
// Mode 1

void UI_Profiles::Add_Profile(wxCommandEvent&) {
    // The name box is made in Build_New_Mode, so the manager has none.
    if (name_entry == nullptr) return;
    if (name_entry->GetValue().empty()) {
        wxMessageBox("You must enter a name", "Data Error", wxOK | wxICON_INFORMATION, this);
        return;
    }
    const std::string name = Profile_Name_Narrow(name_entry->GetValue());
    try {
        database->Add_Profile(name);
        // The profile has to exist before it can be made current. If either call throws, the
        // dialog stays open with the typed name and new_name_out is not written.
        database->Set_Current_Profile(name);
    } catch (const std::exception& e) {
        Show_Database_Error(e);
        return;
    }
    if (new_name_out != nullptr) *new_name_out = name;
    End_Dialog();
}

// ---------------------------------------------------------------------------
// Mode 2: the list and the table

std::string UI_Profiles::Selected_Name() const {
    // Gives an empty name when there is no choice control or nothing is selected in it.
    return profile_choice != nullptr ? Profile_Name_Narrow(profile_choice->GetStringSelection()) : std::string();
}

// Appends to the choice without clearing it, so a caller that reloads the list must clear it
// first, as Rename_Profile does.
void UI_Profiles::Load_Profile_List() {
    try {
        std::vector<std::string> names;
        database->Get_Profile_Names(names);
        for (const std::string& name : names) profile_choice->Append(Profile_Name_Text(name));
        const std::string current = database->Get_Current_Profile();
        // The choice is unsorted and was filled in the order of names, so an index in one is an
        // index in the other: with names A, B, C and C current, entry 2 is selected. A current
        // name not in the list selects nothing.
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == current) {
                profile_choice->SetSelection(static_cast<int>(i));
                break;
            }
        }
    } catch (const std::exception& e) {
        Show_Critical_Error(e);
    }
    // SetSelection sends no choice event, so the table has to be filled here.
    Show_Profile(true);
    // The second argument applies the width to the columns that already exist, not just to new
    // ones.
    grid->SetDefaultColSize(300, true);
}

// Writes one table row and returns the next free one. At Grid_Rows the text is dropped and row
// comes back unchanged, so further calls are dropped too and callers need no check for a full
// grid.
int UI_Profiles::Put_Row(int row, const wxString& label, const wxString& value) {
    if (row >= Grid_Rows) return row;
    grid->SetCellValue(row, 0, label);
    grid->SetCellValue(row, 1, value);
    return row + 1;
}

// With from_current the name comes from the database, otherwise from the choice. If the current
// name cannot be read, it stays empty and the blocks are still asked for with it.
void UI_Profiles::Show_Profile(bool from_current) {
    // Empties the cells but keeps the rows, so a profile with fewer values does not show the tail
    // of the one before.
    grid->ClearGrid();
    std::string name;
    if (from_current) {
        try {
            name = database->Get_Current_Profile();
        } catch (const std::exception& e) {
            Show_Critical_Error(e);
        }
    } else {
        name = Selected_Name();
    }
    // Each block starts where the one before stopped; a block whose values
    // cannot be read adds no rows and the others still show theirs.
    int row = Fill_Primary_Rows(name, 0);
    row = Fill_Camera_Rows(name, row);
    row = Fill_Function_Rows(name, row);
    row = Fill_Preview_Row(name, row);
    Fill_Software_Rows(name, row);
}

// Unlike the other blocks, this one writes its four rows even when the read fails, then with empty
// texts and a resolution of 0 x 0.
int UI_Profiles::Fill_Primary_Rows(const std::string& name, int row) {
    std::string camera;
    std::string format;
    int32_t width = 0;
    int32_t height = 0;
    try {
        database->Get_Primary(camera, format, width, height, name);
    } catch (const std::exception& e) {
        Show_Critical_Error(e);
        // The read may have filled some of these before it threw; resetting them keeps a half-read
        // profile out of the table.
        camera.clear();
        format.clear();
        width = 0;
        height = 0;
    }
    row = Put_Row(row, "PROFILE NAME", Profile_Name_Text(name));
    row = Put_Row(row, "Camera Name", Profile_Name_Text(camera));
    row = Put_Row(row, "Pixel Format", Profile_Name_Text(format));
    return Put_Row(row, "Resolution", std::to_string(width) + " x " + std::to_string(height));
}

// All three reads come before the first row, so if one fails, none of the camera values are shown.
int UI_Profiles::Fill_Camera_Rows(const std::string& name, int row) {
    Profile_Values camera;
    Profile_Values autos;
    Profile_Values exposure;
    try {
        database->Get_Camera_Values(camera, name);
        database->Get_Auto_Values(autos, name);
        database->Get_Exposure_Values(exposure, name);
    } catch (const std::exception& e) {
        Show_Database_Error(e);
        return row;
    }
    // Value 2 is the show flag; missing or 0 leaves the row out.
    if (Has(exposure, 0) && Get(exposure, 2) != 0)
        row = Put_Row(row, "Exposure", Exposure_Text(Get(exposure, 0), exposure_units));
    // Groups of five: value, control number, show flag and two more values for the text. Adding 5
    // on the left avoids an unsigned wrap on an empty result, and an incomplete last group is
    // skipped: 12 values give groups at 0 and 5, as 10 + 5 exceeds 12.
    for (size_t at = 0; at + 5 <= camera.size(); at += 5) {
        if (Get(camera, at + 2) == 0 || !Has(camera, at) || !Has(camera, at + 1)) continue;
        const int number = static_cast<int>(Get(camera, at + 1));
        const std::string label = Camera_Label(number);
        // A number without a label still gets a row, reading Error in both columns. Number 3 is
        // tested first because its value is an exposure and needs the exposure units.
        std::string text = "Error";
        if (number == 3)
            text = Exposure_Text(Get(camera, at), exposure_units);
        else if (label != "Error")
            text = Control_Value_Text(Get(camera, at), Get(camera, at + 3), Get(camera, at + 4), show_percent);
        row = Put_Row(row, label, text);
    }
    // Groups of three: value, control number, show flag. The value itself is not tested, so a
    // missing one is shown as 0 would be.
    for (size_t at = 0; at + 3 <= autos.size(); at += 3) {
        if (Get(autos, at + 2) == 0 || !Has(autos, at + 1)) continue;
        const std::string label = Auto_Label(static_cast<int>(Get(autos, at + 1)));
        row = Put_Row(row, label, label == "Error" ? "Error" : Active_Text(Get(autos, at)));
    }
    return row;
}

// Groups of three as for the automatic controls, but here a missing value drops the row.
int UI_Profiles::Fill_Function_Rows(const std::string& name, int row) {
    Profile_Values values;
    try {
        database->Get_Function_Values(values, name);
    } catch (const std::exception& e) {
        Show_Database_Error(e);
        return row;
    }
    for (size_t at = 0; at + 3 <= values.size(); at += 3) {
        if (Get(values, at + 2) == 0 || !Has(values, at) || !Has(values, at + 1)) continue;
        std::string label;
        std::string text;
        Function_Row(static_cast<int>(Get(values, at + 1)), Get(values, at), label, text);
        row = Put_Row(row, label, text);
    }
    return row;
}

// Uses the first value alone. After a successful read the row is written even for an empty result,
// with Error as its text.
int UI_Profiles::Fill_Preview_Row(const std::string& name, int row) {
    Profile_Values values;
    try {
        database->Get_Preview_Values(values, name);
    } catch (const std::exception& e) {
        Show_Database_Error(e);
        return row;
    }
    return Put_Row(row, "Display Performance", Has(values, 0) ? Preview_Text(Get(values, 0)) : "Error");
}

int UI_Profiles::Fill_Software_Rows(const std::string& name, int row) {
    Profile_Values values;
    try {
        database->Get_Software_Values(values, name);
    } catch (const std::exception& e) {
        Show_Database_Error(e);
        return row;
    }
    // Pairs of value and control number, with no show flag; Software_Row decides instead whether a
    // pair gets a row.
    for (size_t at = 0; at + 2 <= values.size(); at += 2) {
        if (!Has(values, at) || !Has(values, at + 1)) continue;
        const int number = static_cast<int>(Get(values, at + 1));
        std::string label;
        std::string text;
        if (!Software_Row(number, Get(values, at), label, text)) continue;
        row = Put_Row(row, label, text);
        // With the software controls off their values are not shown.
        if (number == 999000 && Get(values, at) == 0) break;
    }
    return row;
}

// Turns the three buttons that need a selection back on after a delete. Delete All is left alone:
// it goes off when no profile remains, and then there is nothing to pick.
void UI_Profiles::On_Select_Profile(wxCommandEvent&) {
    Show_Profile(false);
    delete_selected_button->Enable(true);
    rename_button->Enable(true);
    set_default_button->Enable(true);
}

// ---------------------------------------------------------------------------
// Mode 2: deleting, renaming, the default

void UI_Profiles::On_Delete_Selected(wxCommandEvent&) { Delete_Profiles(false); }

void UI_Profiles::On_Delete_All(wxCommandEvent&) { Delete_Profiles(true); }

// Both delete buttons end here. The selected name is taken first, for the question and the delete,
// because the list is cleared further down.
void UI_Profiles::Delete_Profiles(bool all) {
    const wxString selected = profile_choice->GetStringSelection();
    const int answer =
        all ? wxMessageBox("This option will delete all profiles.\n\nDo you want to continue?", "Delete All Profiles",
                           wxYES_NO | wxICON_QUESTION, this)
            : wxMessageBox("Delete:" + selected + "\n\nDo you want to delete this profile and its associated data?",
                           "Delete Profile", wxYES_NO | wxICON_QUESTION, this);
    if (answer != wxYES) return;
    // The rebuilt list has no selection, so the buttons acting on one stay off until
    // On_Select_Profile.
    delete_selected_button->Enable(false);
    set_default_button->Enable(false);
    rename_button->Enable(false);

    std::vector<std::string> names;
    try {
        if (all) {
            // Deletes the names listed in the choice; names stays empty in this branch, so the
            // list ends up empty.
            for (unsigned i = 0; i < profile_choice->GetCount(); ++i)
                database->Delete_Profile(Profile_Name_Narrow(profile_choice->GetString(i)));
            delete_all_button->Enable(false);
            // With no profile left there is no default to choose, so closing must be allowed
            // again.
            default_set = true;
        } else {
            // Counted before the delete, while the list still holds the profile: 1 means none will
            // remain, 3 means two will and a default must be chosen, whichever profile was
            // deleted.
            const unsigned before = profile_choice->GetCount();
            database->Delete_Profile(Profile_Name_Narrow(selected));
            database->Get_Profile_Names(names);
            if (before <= 1) {
                delete_all_button->Enable(false);
                default_set = true;
            } else {
                default_set = false;
            }
        }
    } catch (const std::exception& e) {
        Show_Database_Error(e);
        return;
    }
    // Reached only when the deletes succeeded; after an error the list and the table stay as they
    // were.
    profile_choice->Clear();
    for (const std::string& name : names) profile_choice->Append(Profile_Name_Text(name));
    grid->ClearGrid();
}

void UI_Profiles::Set_Default(wxCommandEvent&) {
    try {
        database->Set_Current_Profile(Selected_Name());
        // Set after the call, so a failure leaves the flag as it was and a pending choice of
        // default still holds the dialog open.
        default_set = true;
    } catch (const std::exception& e) {
        Show_Database_Error(e);
    }
}

void UI_Profiles::On_Rename(wxCommandEvent&) {
    wxString answer;
    {
        // The inner block destroys the question box before the rename, which may open an error box
        // of its own.
        YQ_MessageBox box(this);
        box.Ask_Text("Rename Profile", "Enter new name for: " + profile_choice->GetStringSelection(), answer);
    }
    if (answer.empty()) return;
    Rename_Profile(Profile_Name_Narrow(answer));
}

// Makes the renamed profile the current one, whichever was current before; the reload selects by
// current name and so lands on it again.
void UI_Profiles::Rename_Profile(const std::string& new_name) {
    try {
        // The old name comes from the choice, so this must run before the list is cleared, and the
        // new name must exist before it can be made current.
        database->Rename_Profile(Selected_Name(), new_name);
        database->Set_Current_Profile(new_name);
    } catch (const std::exception& e) {
        Show_Database_Error(e);
        return;
    }
    profile_choice->Clear();
    Load_Profile_List();
}
