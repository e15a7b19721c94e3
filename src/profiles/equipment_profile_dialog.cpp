/*
 * Keeps a list of telescope setups in the equipment database and shows the optical figures of the
 * selected one. Two panels share the dialog, one visible at a time: the list page, and an edit
 * page used for both adding and updating. A row selection sets selected_name_, the key that
 * editing, deleting and activating work on. Edited texts pass through Validate_Entry to the
 * database, after which the list is loaded afresh. Standard exceptions that an action does not
 * handle itself are reported by On_Button. Export and import carry the same five texts per profile
 * through a file.
 */
#include "profiles/equipment_profile_dialog.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/valtext.h>

#include "capture/cam_processor.h"
#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/paths.h"
#include "core/settings.h"
#include "profiles/equipment_rules.h"
#include "profiles/kvx_database.h"

namespace {

std::string Narrow(const wxString& text) { return std::string(text.ToUTF8()); }
wxString Wide(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

// The number of a stored text; 0 when it is no number.
double Number_Of(const wxString& text) {
    double value = 0.0;
    return Read_Decimal_Number(Narrow(text), value) ? value : 0.0;
}

// NONE stands for no reducer or barlow and becomes 1.0, the factor that leaves a focal length
// unchanged. Other texts are read as numbers, so 0.63 gives 0.63 and an unreadable text gives 0.
double Factor_Of(const wxString& text) { return text == "NONE" ? 1.0 : Number_Of(text); }

wxString G(double value) { return wxString::Format("%g", value); }

wxTextValidator Digits_And_Point() { return Include_List_Validator("0123456789."); }

}  // namespace

UI_Equipment_Profile::UI_Equipment_Profile(Korvinex::Cam_Processor* processor)
    : wxDialog(nullptr, wxID_ANY, "Korvinex - Equipment Profile", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      processor_(processor) {
    // The fonts come first because the page builders hand them to their controls. Both pages must
    // exist before Open_Database runs, since that clears the edit entries and fills the list.
    Set_App_Font(dialog_font_, 8, Font_Family_Default, false);
    Set_App_Font(summary_font_, 8, Font_Family_Teletype, false);
    SetFont(dialog_font_);
    top_sizer_ = new wxBoxSizer(wxVERTICAL);
    Build_List_Page();
    Build_Edit_Page();
    SetSizer(top_sizer_);

    Bind(wxEVT_CLOSE_WINDOW, &UI_Equipment_Profile::On_Close, this);
    // The handlers are bound to the dialog by id, and the button events travel up to it from the
    // panels. Id_Add and Id_Update are both bound although a single button carries them in turn.
    for (int id : {Id_Add_New, Id_Edit_Selected, Id_Delete_Selected, Id_Add, Id_Update, Id_Export, Id_Import, Id_Set})
        Bind(wxEVT_BUTTON, &UI_Equipment_Profile::On_Button, this, id);
    for (int id : {Id_OK, Id_Cancel}) Bind(wxEVT_BUTTON, &UI_Equipment_Profile::On_Page_Control, this, id);
    for (int id : {Id_Reducer_Choice, Id_Barlow_Choice})
        Bind(wxEVT_CHOICE, &UI_Equipment_Profile::On_Page_Control, this, id);
    Bind(wxEVT_LIST_ITEM_SELECTED, &UI_Equipment_Profile::Show_Optics_Summary, this, Id_List);

    Open_Database();
}

UI_Equipment_Profile::~UI_Equipment_Profile() = default;

void UI_Equipment_Profile::Build_List_Page() {
    list_page_ = new wxPanel(this);
    auto* page = new wxBoxSizer(wxVERTICAL);
    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    equipment_list = new wxListCtrl(list_page_, Id_List, wxDefaultPosition, wxDefaultSize,
                                    wxLC_REPORT | wxLC_SINGLE_SEL);
    equipment_list->SetFont(dialog_font_);
    Set_List_Columns();
    summary_box = new wxListBox(list_page_, wxID_ANY, wxDefaultPosition, wxSize(-1, 300));
    summary_box->SetFont(summary_font_);
    summary_box->SetMinSize(wxSize(-1, 300));
    lists->Add(equipment_list, 2, wxEXPAND | wxALL, 3);
    lists->Add(summary_box, 1, wxEXPAND | wxALL, 3);
    page->Add(lists, 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(Make_Button(list_page_, Id_Add_New, "Add New", dialog_font_, 0), 0, wxALL, 3);
    buttons->Add(Make_Button(list_page_, Id_Set, "Set", dialog_font_, 0), 0, wxALL, 3);
    buttons->AddStretchSpacer();
    for (const auto& b : {std::make_pair(Id_Edit_Selected, "Edit Selected"),
                          std::make_pair(Id_Delete_Selected, "Delete Selected"), std::make_pair(Id_Import, "Import"),
                          std::make_pair(Id_Export, "Export"), std::make_pair(Id_OK, "OK")})
        buttons->Add(Make_Button(list_page_, b.first, b.second, dialog_font_, 0), 0, wxALL, 3);
    page->Add(buttons, 0, wxEXPAND);
    list_page_->SetSizer(page);
    top_sizer_->Add(list_page_, 1, wxEXPAND);
}

void UI_Equipment_Profile::Build_Edit_Page() {
    edit_page_ = new wxPanel(this);
    auto* page = new wxBoxSizer(wxVERTICAL);
    std::vector<yqStaticText*> labels;
    // Collects the labels so that Equalise_Label_Sizes can treat them together once all rows
    // exist, and returns the sizer so that the caller can put the entry beside the label.
    const auto row = [&](const wxString& label) {
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        labels.push_back(Make_Static_Text(edit_page_, label, dialog_font_));
        sizer->Add(labels.back(), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
        page->Add(sizer, 0, wxEXPAND);
        return sizer;
    };
    // A free text refuses the comma because Export_Text ends each field with one. A numeric entry
    // accepts digits and the point; the word NONE gets into it through ChangeValue, which does not
    // pass the typing filter.
    const auto entry = [&](wxBoxSizer* sizer, bool numeric, int proportion, const wxString& unit) {
        auto* text = new wxTextCtrl(edit_page_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0,
                                    numeric ? Digits_And_Point() : Exclude_List_Validator(","));
        text->SetFont(dialog_font_);
        sizer->Add(text, proportion, wxEXPAND | wxALL, 3);
        if (!unit.empty()) sizer->Add(Make_Static_Text(edit_page_, unit, dialog_font_), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
        return text;
    };
    name_entry = entry(row("Profile Name:"), false, 1, "");
    name_entry->SetMinSize(wxSize(350, Standard_Row_Height()));
    focal_length_entry = entry(row("Focal Length:"), true, 1, "mm");
    aperture_entry = entry(row("Aperture:"), true, 1, "mm");
    // Index 0 is NO and index 1 is YES; On_Page_Control and Edit_Equipment rely on these
    // positions. The choice is handed back through the pointer, the entry as the return value.
    const auto factor_row = [&](const wxString& label, int id, wxChoice** choice) {
        wxBoxSizer* sizer = row(label);
        *choice = Make_Choice(edit_page_, id, dialog_font_);
        (*choice)->Append("NO");
        (*choice)->Append("YES");
        (*choice)->SetSelection(0);
        sizer->Add(*choice, 0, wxALL, 3);
        return entry(sizer, true, 0, "");
    };
    reducer_entry = factor_row("Focal Reducer:", Id_Reducer_Choice, &reducer_choice);
    barlow_entry = factor_row("Barlow:", Id_Barlow_Choice, &barlow_choice);
    Equalise_Label_Sizes(labels);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    confirm_button = Make_Button(edit_page_, Id_Add, "Add Equipment", dialog_font_, 0);
    buttons->Add(confirm_button, 1, wxALL, 3);
    buttons->Add(Make_Button(edit_page_, Id_Cancel, "Cancel", dialog_font_, 0), 0, wxALL, 3);
    page->Add(buttons, 0, wxEXPAND);
    edit_page_->SetSizer(page);
    top_sizer_->Add(edit_page_, 1, wxEXPAND);
    // Both pages sit in the same sizer, which leaves hidden windows out of the layout, so hiding
    // one gives the other the whole area.
    edit_page_->Hide();
}

void UI_Equipment_Profile::Error_Box(const wxString& caption, const wxString& text) {
    wxMessageBox(text, caption, wxOK | wxICON_ERROR, this);
}

// Shows the list page before touching the database, so that the dialog is in a defined state when
// opening fails. In that case database_ stays null, which On_Button and Load_Equipment_List test
// for.
void UI_Equipment_Profile::Open_Database() {
    Show_List_Page();
    try {
        database_ = std::make_unique<Kvx_Database>(Kvx_Database::Equipment_Profile);
        Load_Equipment_List();
    } catch (const std::exception& e) {
        // Load_Equipment_List reports its own standard exceptions, so what arrives here comes from
        // opening the database, with database_ still null.
        if (database_ == nullptr)
            Error_Box("Database Error",
                      "A critical error occurred while accessing the equipment databases. The exact error is "
                      "detailed below:\n\n" +
                          Wide(e.what()));
    }
    Set_List_Buttons(false);
}

void UI_Equipment_Profile::Set_List_Columns() {
    const char* const names[] = {"Profile Name", "Focal Length", "Aperture", "Reducer", "Barlow"};
    const int widths[] = {250, 100, 100, 100, 100};
    for (int i = 0; i < 5; ++i) equipment_list->InsertColumn(i, names[i], wxLIST_FORMAT_LEFT, widths[i]);
}

void UI_Equipment_Profile::Set_List_Buttons(bool enabled) {
    // FindWindow looks the buttons up by id among the child windows and gives null for an unknown
    // one, so this may run only after Build_List_Page has created all three.
    for (int id : {Id_Delete_Selected, Id_Edit_Selected, Id_Set}) FindWindow(id)->Enable(enabled);
}

void UI_Equipment_Profile::Load_Equipment_List() {
    if (database_ == nullptr) return;
    try {
        std::vector<std::string> fields;
        database_->Get_Equipment_Profiles(fields);
        // Checked before the list is touched, so a malformed result leaves the old rows in place.
        // Two profiles arrive as 10 texts, the first at indices 0 to 4, the second at 5 to 9.
        if (fields.size() % 5 != 0) throw std::out_of_range("equipment profiles come in fives");
        // ClearAll removes the columns along with the rows, so they are set up again before a row
        // is inserted.
        equipment_list->ClearAll();
        Set_List_Columns();
        std::string active;
        database_->Get_Active_Equipment(active);
        for (size_t i = 0; i < fields.size(); i += 5) {
            // Each profile goes in at row 0 and pushes the earlier ones down, so A, B, C from the
            // database appears as C, B, A. Columns 1 to 4 are filled on row 0 before the next
            // insertion moves it.
            equipment_list->InsertItem(0, Wide(fields[i]));
            for (int column = 1; column < 5; ++column) equipment_list->SetItem(0, column, Wide(fields[i + column]));
        }
        // The active profile is looked up by name once all rows are in, because row numbers shift
        // with each insertion.
        for (long row = 0; row < equipment_list->GetItemCount(); ++row)
            if (Narrow(equipment_list->GetItemText(row)) == active)
                equipment_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Set_List_Buttons(false);
    } catch (const std::exception& e) {
        Error_Box("Database Error", "Unable to process the equipment database.\n\n" + Wide(e.what()));
    }
}

// Works from the texts shown in the row, without a new query, so it depends on the column order of
// Set_List_Columns. It also stores selected_name_ and then enables the buttons that act on it.
void UI_Equipment_Profile::Show_Optics_Summary(wxListEvent& event) {
    const long row = event.GetIndex();
    wxString texts[5];
    for (int column = 0; column < 5; ++column) texts[column] = equipment_list->GetItemText(row, column);
    selected_name_ = Narrow(texts[0]);
    Set_List_Buttons(true);

    const double focal_length = Number_Of(texts[1]);
    const double aperture = Number_Of(texts[2]);
    const double reducer = Factor_Of(texts[3]);
    const double barlow = Factor_Of(texts[4]);
    using namespace Korvinex_INDI;
    // Barlow comes before reducer in this call, the reverse of the column order; swapping them
    // would apply each factor as the other. The result is kept because the field of view below
    // needs it too.
    const double effective = maths_.Telescope_Figure(Figure_Effective_Focal_Length, focal_length, aperture, barlow, reducer);
    const auto figure = [&](int kind) { return maths_.Telescope_Figure(kind, focal_length, aperture, barlow, reducer); };

    summary_box->Clear();
    summary_box->Append("Equipment          : " + texts[0]);
    summary_box->Append("FL (Native)        : " + texts[1] + " ( mm )");
    summary_box->Append("FL (Effective)     : " + G(effective) + " ( mm )");
    summary_box->Append("Ratio (Native)     : " + G(figure(Figure_Focal_Ratio)) + " ( ratio )");
    summary_box->Append("Ratio (Effective)  : " + G(figure(Figure_Effective_Focal_Ratio)) + " ( ratio )");
    summary_box->Append("Aperture           : " + texts[2] + " ( mm )");
    if (texts[3] != "NONE") summary_box->Append("Reducer            : " + texts[3]);
    if (texts[4] != "NONE") summary_box->Append("Barlow             : " + texts[4]);
    summary_box->Append("Dawes Limit        : " + G(figure(Figure_Dawes_Limit)) + " ( arc seconds )");
    summary_box->Append("Rayleigh Limit     : " + G(figure(Figure_Rayleigh_Limit)) + " ( arc seconds )");
    summary_box->Append("Limiting Magnitude : " + G(figure(Figure_Limiting_Magnitude)) + " ( magnitude )");
    // The field of view needs the camera's frame size and pixel size. Each axis is worked out on
    // its own, width with pixel_x and height with pixel_y, and with the effective focal length, so
    // a reducer or barlow is taken into account.
    if (processor_ != nullptr) {
        double pixel_x = 0, pixel_y = 0;
        processor_->Get_Pixel_Size(pixel_x, pixel_y);
        uint16_t width = 0, height = 0;
        processor_->Get_Frame_Size(width, height);
        if (pixel_x > 0 && pixel_y > 0) {
            summary_box->Append("FOV Width          : " + G(maths_.Field_Of_View(width, effective, pixel_x)) + " ( degrees )");
            summary_box->Append("FOV Height         : " + G(maths_.Field_Of_View(height, effective, pixel_y)) + " ( degrees )");
        } else {
            // A camera that does not know its pixel size gives no field.
            summary_box->Append("FOV Width          : Unknown pixel size");
            summary_box->Append("FOV Height         : Unknown pixel size");
        }
    } else {
        summary_box->Append("Field of view      : Camera not Connected");
    }
}

void UI_Equipment_Profile::On_Button(wxCommandEvent& event) {
    const int id = event.GetId();
    // Add New only opens the edit page and needs no database. The other buttons handled here stop
    // at this point, so the cases below can use database_ without a test.
    if (database_ == nullptr && id != Id_Add_New) {
        Error_Box("Database Error", "Unable to update the database.\n\nThe equipment database is not open.");
        return;
    }
    try {
        switch (id) {
            case Id_Add_New:
                // Show_List_Page leaves both factor entries empty, and an earlier edit may have
                // left them enabled. They are put back to NO and NONE here; otherwise a profile
                // without reducer or barlow would reach Validate_Entry with empty texts.
                reducer_choice->SetSelection(0);
                barlow_choice->SetSelection(0);
                barlow_entry->ChangeValue("NONE");
                barlow_entry->Disable();
                reducer_entry->ChangeValue("NONE");
                reducer_entry->Disable();
                Show_Edit_Page();
                break;
            case Id_Edit_Selected:
            case Id_Update: Edit_Equipment(id); break;
            case Id_Delete_Selected:
                if (selected_name_.empty()) break;
                database_->Delete_Equipment(selected_name_);
                database_->Set_Active_Equipment("");
                // A deleted name must not remain as the key, or Edit and Set would go on working
                // with a profile that is gone.
                selected_name_.clear();
                Load_Equipment_List();
                break;
            case Id_Add: Add_Equipment(); break;
            case Id_Export: Export_Equipment(); break;
            case Id_Import: Import_Equipment(); break;
            case Id_Set:
                if (!selected_name_.empty()) database_->Set_Active_Equipment(selected_name_);
                // Set stays disabled after use until the next row selection enables it again
                // through Set_List_Buttons.
                FindWindow(Id_Set)->Disable();
                break;
            default: break;
        }
    } catch (const std::exception& e) {
        Error_Box("Database Error", "Unable to update the database.\n\n" + Wide(e.what()));
    }
}

void UI_Equipment_Profile::On_Page_Control(wxCommandEvent& event) {
    const auto factor = [](wxChoice* choice, wxTextCtrl* entry) {
        // YES empties the entry for typing. NO writes NONE, the text that Factor_Of and
        // Edit_Equipment recognise as no factor fitted.
        if (choice->GetSelection() == 1) {
            entry->ChangeValue("");
            entry->Enable();
        } else {
            entry->ChangeValue("NONE");
            entry->Disable();
        }
    };
    switch (event.GetId()) {
        case Id_OK: End(0); break;
        case Id_Cancel: Show_List_Page(); break;
        case Id_Reducer_Choice: factor(reducer_choice, reducer_entry); break;
        case Id_Barlow_Choice: factor(barlow_choice, barlow_entry); break;
        default: break;
    }
}

void UI_Equipment_Profile::On_Close(wxCloseEvent&) { End(1); }

// The result is 0 from the OK button and 1 from the window's close box. EndModal is valid only
// during a modal run, and Destroy defers the deletion, so the calling handler can still return.
void UI_Equipment_Profile::End(int result) {
    if (IsModal()) EndModal(result);
    Destroy();
}

bool UI_Equipment_Profile::Validate_Entry() {
    // The same rules as an imported profile meets; a pasted text passes the
    // typing filters.
    const std::string problem = Equipment_Profile_Problem(
        {Narrow(name_entry->GetValue()), Narrow(focal_length_entry->GetValue()), Narrow(aperture_entry->GetValue()),
         Narrow(reducer_entry->GetValue()), Narrow(barlow_entry->GetValue())});
    // An empty answer means that no rule was broken. Otherwise the message is shown and the
    // entries stay as typed, ready to be corrected.
    if (problem.empty()) return true;
    wxMessageBox(Wide(problem), "Invalid Entry", wxOK | wxICON_ERROR, this);
    return false;
}

// Catches nothing itself: an exception from the database goes to On_Button and skips the two calls
// at the end, so the edit page stays open with the user's texts.
void UI_Equipment_Profile::Add_Equipment() {
    if (!Validate_Entry()) return;
    database_->Add_Equipment(Narrow(name_entry->GetValue()), Narrow(focal_length_entry->GetValue()),
                             Narrow(aperture_entry->GetValue()), Narrow(reducer_entry->GetValue()),
                             Narrow(barlow_entry->GetValue()));
    Load_Equipment_List();
    Show_List_Page();
}

// Serves two steps of one edit. Id_Edit_Selected loads the stored fields into the edit page and
// returns; Id_Update, sent later by the confirm button, validates the entries and stores them.
void UI_Equipment_Profile::Edit_Equipment(int id) {
    if (selected_name_.empty()) return;
    if (id == Id_Edit_Selected) {
        std::vector<std::string> fields;
        database_->Get_Equipment(selected_name_, fields);
        // Tested before any control is changed, so the list page stays up when the profile cannot
        // be found. On_Button shows the message.
        if (fields.size() < 5) throw std::out_of_range("The profile \"" + selected_name_ + "\" is no longer stored.");
        confirm_button->SetLabel("Update");
        // The new id makes the next press of this button arrive in On_Button as Id_Update.
        // Show_List_Page turns it back to Id_Add, which is why Add New need not touch it.
        confirm_button->SetId(Id_Update);
        name_entry->ChangeValue(Wide(fields[0]));
        focal_length_entry->ChangeValue(Wide(fields[1]));
        aperture_entry->ChangeValue(Wide(fields[2]));
        const auto factor = [](const std::string& text, wxChoice* choice, wxTextCtrl* entry) {
            const bool fitted = text != "NONE";
            choice->SetSelection(fitted ? 1 : 0);
            entry->ChangeValue(fitted ? Wide(text) : wxString("NONE"));
            entry->Enable(fitted);
        };
        factor(fields[3], reducer_choice, reducer_entry);
        factor(fields[4], barlow_choice, barlow_entry);
        Show_Edit_Page();
        return;
    }
    if (!Validate_Entry()) return;
    // The first argument is the name the profile was selected under, the second the name now in
    // the entry. Renaming A to B therefore passes A, then B.
    database_->Update_Equipment(selected_name_, Narrow(name_entry->GetValue()), Narrow(focal_length_entry->GetValue()),
                                Narrow(aperture_entry->GetValue()), Narrow(reducer_entry->GetValue()),
                                Narrow(barlow_entry->GetValue()));
    Load_Equipment_List();
    Show_List_Page();
}

void UI_Equipment_Profile::Show_Edit_Page() {
    edit_page_->Show();
    list_page_->Hide();
    // Runs after the visibility has changed, because the sizer counts only shown panels. The
    // dialog is then fitted to the new page and centred by its new size.
    top_sizer_->Layout();
    Fit_Client_Area(this);
    Centre();
}

// Also resets the edit page, so callers must have read and stored the entries before they call it.
// The choices and the enabled state of the factor entries are left as they are; whoever opens the
// edit page sets them.
void UI_Equipment_Profile::Show_List_Page() {
    for (wxTextCtrl* entry : {name_entry, focal_length_entry, aperture_entry, reducer_entry, barlow_entry})
        entry->ChangeValue("");
    edit_page_->Hide();
    list_page_->Show();
    confirm_button->SetLabel("Add");
    confirm_button->SetId(Id_Add);
    top_sizer_->Layout();
    Fit_Client_Area(this);
    Centre();
}

// ---- The export file.

std::string UI_Equipment_Profile::Export_Text(const std::vector<std::string>& fields) {
    // Ends every field with a comma, the last one too, and puts no line break between profiles.
    // The fields A, 2032, 203, NONE, NONE become "A,2032,203,NONE,NONE," and the next profile's
    // name follows directly.
    std::string text;
    for (const std::string& field : fields) text += field + ",";
    return text;
}

std::vector<std::string> UI_Equipment_Profile::Import_Fields(const std::string& text) {
    return Equipment_Export_Fields(text);
}

std::string UI_Equipment_Profile::Export_Path(const std::string& chosen) {
    // Compares the text after the last dot, with case: /d/set.kvx stays, /d/set.txt becomes
    // /d/set.txt.kvx and /d/set.KVX becomes /d/set.KVX.kvx. A dot in a folder name is no obstacle:
    // /a.b/set gives b/set as the extension, so .kvx is added.
    const size_t dot = chosen.rfind('.');
    const std::string extension = dot == std::string::npos ? chosen : chosen.substr(dot + 1);
    return extension == "kvx" ? chosen : chosen + ".kvx";
}

wxString UI_Equipment_Profile::Ask_Export_Path() {
    wxFileDialog dialog(this, "Specify path for the export file", wxStandardPaths::Get().GetUserDataDir(), "",
                        "Kvx Exports (*.kvx)|*", wxFD_SAVE);
    // Cancelling gives an empty string, which Export_Equipment takes as the sign to stop without a
    // message.
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

wxString UI_Equipment_Profile::Ask_Import_Path() {
    wxFileDialog dialog(this, "Select the equipment file to import", wxStandardPaths::Get().GetUserDataDir(), "",
                        "Kvx Exports (*.kvx)|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

void UI_Equipment_Profile::Export_Equipment() {
    const wxString chosen = Ask_Export_Path();
    if (chosen.empty()) return;
    const std::string path = Export_Path(Narrow(chosen));
    std::vector<std::string> fields;
    try {
        database_->Get_Equipment_Profiles(fields);
        if (fields.size() % 5 != 0) throw std::out_of_range("equipment profiles come in fives");
    } catch (const std::exception& e) {
        Error_Box("Database Error",
                  "Unable to export the equipment database. The exact error is detailed below:\n\n" + Wide(e.what()));
        return;
    }
    // A profile stored with a comma in its name would be read back as other
    // fields: nothing is written until it is renamed.
    for (size_t i = 0; i < fields.size(); i += 5) {
        for (size_t k = i; k < i + 5; ++k) {
            if (fields[k].find(',') == std::string::npos) continue;
            Error_Box("Export Data", "Unable to export the equipment database. The profile \"" + Wide(fields[i]) +
                                         "\" cannot be written: " + Equipment_Name_Comma_Refusal +
                                         "\n\nPlease edit the profile and export again.");
            return;
        }
    }
    // The whole file goes to a temporary name beside it and replaces the
    // old one only once it is written.
    const std::string bytes = Export_Text(fields);
    const std::string temporary = path + ".part";
    int error = 0;
    // Being in the same folder keeps the temporary file on the target's file system, as rename
    // requires. O_TRUNC drops whatever is already stored under the temporary name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
    } else {
        size_t done = 0;
        // write may take fewer bytes than offered: of 1000 bytes with a first result of 600, the
        // next call offers the remaining 400. A call broken off by a signal, EINTR, is repeated
        // with the same range.
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            done += static_cast<size_t>(n);
        }
        // close can report a late write error, so its result counts too, but an earlier error is
        // kept. The rename is tried only while error is still 0, so a failed write leaves the
        // existing export file as it was.
        if (::close(fd) != 0 && error == 0) error = errno;
        if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
        if (error != 0) ::unlink(temporary.c_str());
    }
    if (error != 0) {
        wxMessageBox("Error while exporting the equipment database. The exact error is detailed below:\n\n" +
                         Wide(std::strerror(error)),
                     "Export Data", wxOK | wxICON_ERROR, this);
        return;
    }
    wxMessageBox("Successfully exported the equipment database.", "Export Data", wxOK | wxICON_INFORMATION, this);
}

void UI_Equipment_Profile::Import_Equipment() {
    const wxString chosen = Ask_Import_Path();
    if (chosen.empty()) return;
    const std::string path = Narrow(chosen);
    const auto refuse = [&](const std::string& why) {
        wxMessageBox("Unable to import the equipment file. Nothing was imported. The exact error is detailed "
                     "below:\n\n" +
                         Wide(why),
                     "Import Data", wxOK | wxICON_ERROR, this);
    };
    // The file is only read; anything but a regular file of sane size is
    // refused before it is read.
    struct stat st;
    // This early look only spares reading an oversized file. When stat fails or the path is no
    // regular file, control goes on to Read_Regular_File, which reports failure with its own
    // reason.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) > Import_Limit) {
        refuse("The file is larger than " + std::to_string(Import_Limit / 1024) + " KiB.");
        return;
    }
    std::string text, reason;
    if (!Read_Regular_File(path, text, reason)) {
        refuse(reason);
        return;
    }
    // The bytes as read decide: the file may have grown since it was looked at.
    std::vector<Equipment_Profile_Fields> profiles;
    try {
        // The whole text is parsed before the database is asked for anything, so a format error
        // reported for the last profile stops the import just as one in the first does.
        profiles = Read_Equipment_Export(text);
    } catch (const std::runtime_error& e) {
        refuse(e.what());
        return;
    }
    // Every name is checked before anything is added, so that a file that
    // cannot be taken whole changes nothing.
    try {
        std::vector<std::string> names;
        database_->Get_Equipment_Names(names);
        // Starts with the stored names and grows with each name from the file, so the insert below
        // fails both for a clash with the database and for a repeat within the file. With A
        // stored, a file holding B, C, B is refused at its third profile.
        std::set<std::string> taken(names.begin(), names.end());
        for (const Equipment_Profile_Fields& profile : profiles) {
            if (!taken.insert(profile.name).second) {
                refuse("The profile \"" + profile.name + "\": Name already exists, please chose an different name.");
                return;
            }
        }
        std::vector<std::string> added;
        try {
            for (const Equipment_Profile_Fields& p : profiles) {
                database_->Add_Equipment(p.name, p.focal_length, p.aperture, p.reducer, p.barlow);
                // Noted only after the insert has returned, so the removal below touches just the
                // profiles that this run has added.
                added.push_back(p.name);
            }
        } catch (...) {
            // Takes back the profiles added before the failure. A delete that throws is passed
            // over so that the remaining ones are still tried, and the rethrow hands the original
            // exception to the outer catch for the message.
            for (const std::string& name : added) {
                try {
                    database_->Delete_Equipment(name);
                } catch (const std::exception&) {
                }
            }
            throw;
        }
    } catch (const std::exception& e) {
        Error_Box("Database Error",
                  "Unable to import the equipment file. Nothing was imported. The exact error is detailed below:\n\n" +
                      Wide(e.what()));
        return;
    }
    wxMessageBox("Successfully imported " + std::to_string(profiles.size()) + " equipment profiles.", "Import Data",
                 wxOK | wxICON_INFORMATION, this);
    // Reads the list anew from the database, so the imported profiles appear and the active one is
    // selected again.
    Load_Equipment_List();
}
