#pragma once
// UI__Options_1: where captures are saved and how their files are named: the
// save folder, the object name (the prefix of every file name), the running
// file index, time stamps in file names and a sub-folder per capture run. It
// edits the main window's Capture_Settings in place when the user confirms
// with OK; Cancel and the close box store nothing. The opener keeps the
// dialog (on its stack) and shows it modally.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

struct Capture_Settings;

class UI__Options_1 : public wxDialog {
public:
    UI__Options_1(const wxString& title, Capture_Settings* settings);
    ~UI__Options_1() override = default;

    enum {
        Id_Ok = 10000,
        Id_Cancel = 10001,
        Id_Change = 10002,
        Id_Path = 10003,
        Id_Prefix = 10004,
        Id_Index = 10005,
        Id_Timestamp = 10006,
        Id_Directories = 10007,
        Id_Stamp_Form = 10008,
    };

    // The example line as it stands (for the user, and for tests).
    wxString Example_Text() const { return example_text->GetValue(); }

private:
    void Build();
    void Load_Fields();
    void Update_Example();
    bool Accept();

    void On_Close(wxCloseEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void On_OK(wxCommandEvent& event);
    void Choose_Folder(wxCommandEvent& event);
    void On_Stamp_Form(wxCommandEvent& event);
    void On_Timestamp_Toggle(wxCommandEvent& event);
    void On_Directory_Toggle(wxCommandEvent& event);
    void Check_Prefix(wxCommandEvent& event);
    void On_Path_Changed(wxCommandEvent& event);

    Capture_Settings* settings;
    wxFont app_font;
    wxTextCtrl* path_text = nullptr;
    wxButton* change_button = nullptr;
    wxTextCtrl* prefix_text = nullptr;
    wxTextCtrl* index_text = nullptr;
    wxCheckBox* timestamp_check = nullptr;
    wxRadioButton* time_radio = nullptr;
    wxRadioButton* date_time_radio = nullptr;
    wxTextCtrl* example_text = nullptr;
    wxCheckBox* directories_check = nullptr;
    wxChoice* folder_naming_choice = nullptr;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;

    wxDECLARE_EVENT_TABLE();
};
