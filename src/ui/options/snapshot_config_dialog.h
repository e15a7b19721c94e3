#pragma once
// UI_SnapShot_Prefix: the snapshot's object name, running index and format
// (TIFF, FITS or PNG). It edits the main window's data in place when the user
// confirms with OK; Cancel and the close box store nothing. From it the user
// reaches the FITS header settings and the output options (save folder). The
// opener keeps the dialog and shows it modally.

#include <cstdint>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/textctrl.h>

struct Capture_Settings;

class UI_SnapShot_Prefix : public wxDialog {
public:
    // The object name and the snapshot index are the main window's (the
    // index is Capture_Settings.snapshot_index of the same record).
    UI_SnapShot_Prefix(Capture_Settings* settings, wxString* object_name, int32_t* snapshot_index);
    ~UI_SnapShot_Prefix() override = default;

    enum {
        Id_Ok = 1000,
        Id_Cancel = 1001,
        Id_Change_Path = 1002,
        Id_Metadata = 1003,
        Id_Format = 1004,
        Id_Name = 1005,
    };
    static constexpr const char* Index_Name = "snapshot_index";

private:
    void Build();
    void Load_Fields();
    bool Accept();

    void On_Close(wxCloseEvent& event);
    void On_Ok(wxCommandEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void Change_Default_Path(wxCommandEvent& event);
    void Open_Metadata(wxCommandEvent& event);
    void On_Name_Changed(wxCommandEvent& event);
    void On_Format_Change(wxCommandEvent& event);

    Capture_Settings* settings;
    wxString* object_name;
    int32_t* snapshot_index;
    wxFont app_font;
    wxTextCtrl* name_text = nullptr;
    wxTextCtrl* index_text = nullptr;
    wxChoice* format_choice = nullptr;
    wxButton* metadata_button = nullptr;
    wxButton* path_button = nullptr;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;

    wxDECLARE_EVENT_TABLE();
};
