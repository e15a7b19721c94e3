#pragma once
// The camera profiles dialog. Mode 1 ("Create New Profile") asks for the
// name of a new profile, creates it empty, makes it the current profile and
// hands the name back; the opener then writes the camera's settings into it.
// Mode 2 ("Manage Profiles") lists the stored profiles, shows every stored
// value of one in words, and renames, deletes and sets the current
// ("default") profile. It works on its own connection to the profile
// database and never talks to the camera.
//
// The opener runs it modally; every way out ends the modal run with 0 and
// destroys the dialog afterwards, so the opener reads only new_name_out and
// cancelled_flag and never deletes it.

#include <memory>
#include <string>
#include <wx/dialog.h>
#include <wx/font.h>

class profiles_db;
class wxButton;
class wxChoice;
class wxGrid;
class wxTextCtrl;

class UI_Profiles : public wxDialog {
public:
    enum Mode { Mode_New = 1, Mode_Manage = 2 };
    enum Ids {
        Id_Close = 100,  // "Cancel" in mode 1, "OK" in mode 2
        Id_Add = 101,
        Id_Delete_Selected = 102,
        Id_Rename = 103,
        Id_Delete_All = 104,
        Id_Grid = 105,
        Id_Set_Default = 106,
        Id_Profile_Choice = 107,
    };
    static constexpr int Grid_Rows = 40;

    // Opens the profile database (its error leaves the constructor) and, in
    // mode 2, shows the current profile. exposure_units: the camera's units
    // per millisecond; show_percent: camera values as percent of their range.
    UI_Profiles(const wxString& title, std::string* new_name_out, int mode, int exposure_units,
                bool* cancelled_flag, bool show_percent);
    ~UI_Profiles() override;

private:
    void Build_New_Mode();
    void Build_Manage_Mode();

    void On_Close(wxCloseEvent& event);
    void On_Close_Button(wxCommandEvent& event);
    void Add_Profile(wxCommandEvent& event);
    void On_Delete_Selected(wxCommandEvent& event);
    void On_Delete_All(wxCommandEvent& event);
    void Set_Default(wxCommandEvent& event);
    void On_Rename(wxCommandEvent& event);
    void On_Select_Profile(wxCommandEvent& event);

    void Delete_Profiles(bool all);
    void Rename_Profile(const std::string& new_name);
    void Load_Profile_List();
    void Show_Profile(bool from_current);
    int Fill_Primary_Rows(const std::string& name, int row);
    int Fill_Camera_Rows(const std::string& name, int row);
    int Fill_Function_Rows(const std::string& name, int row);
    int Fill_Preview_Row(const std::string& name, int row);
    int Fill_Software_Rows(const std::string& name, int row);
    // One grid row; rows past the grid's end are not written.
    int Put_Row(int row, const wxString& label, const wxString& value);
    std::string Selected_Name() const;
    // Ends the modal run and destroys the dialog once the run has returned.
    void End_Dialog();
    void Show_Database_Error(const std::exception& e);
    void Show_Critical_Error(const std::exception& e);

    std::unique_ptr<profiles_db> database;
    wxFont dialog_font;
    std::string* new_name_out;
    bool* cancelled_flag;
    int mode;
    int exposure_units;
    bool show_percent;
    bool default_set = true;

    wxTextCtrl* name_entry = nullptr;
    wxChoice* profile_choice = nullptr;
    wxGrid* grid = nullptr;
    wxButton* set_default_button = nullptr;
    wxButton* rename_button = nullptr;
    wxButton* delete_selected_button = nullptr;
    wxButton* delete_all_button = nullptr;

    wxDECLARE_EVENT_TABLE();
};
