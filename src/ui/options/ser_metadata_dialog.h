#pragma once
// UI_Options_SER: "Observer Information", the three texts of the SER file
// header (telescope, camera, observer) and whether SER files end with the
// time stamp of every frame. OK stores the four settings once every text is
// filled in; Cancel and the close box store nothing. The SER writer puts
// each text into its 40-byte header field.
//
// The opener makes the dialog on the heap and runs it modally; every closing
// path ends the modal run with 0 and destroys the dialog, so the opener never
// deletes it. User-interface thread only.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/textctrl.h>

struct Capture_Settings;

class UI_Options_SER : public wxDialog {
public:
    UI_Options_SER(const wxString& title, Capture_Settings* settings);
    ~UI_Options_SER() override = default;

    enum { Id_Ok = 10000, Id_Cancel = 10001, Id_Time_Stamps = 10002, Id_Text = 10003 };

    // Window names of the three text fields.
    static constexpr const char* Telescope_Name = "telescope";
    static constexpr const char* Camera_Name = "camera";
    static constexpr const char* Observer_Name = "observer";

    // The header's text fields hold 40 bytes.
    static constexpr int Text_Limit = 40;

    static constexpr const char* Text_Length_Warning = "The SER file format only allows up to 40 characters.";
    static constexpr const char* Text_Incomplete = "Please complete all fields on this form before continuing.";

private:
    void Build_Layout();
    void Load_Values();
    void Close_Dialog();

    void On_Close(wxCloseEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void Accept(wxCommandEvent& event);
    void On_Text_Changed(wxCommandEvent& event);

    Capture_Settings* settings;
    wxFont font;
    wxTextCtrl* telescope_text = nullptr;
    wxTextCtrl* camera_text = nullptr;
    wxTextCtrl* observer_text = nullptr;
    wxCheckBox* time_stamps_check = nullptr;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;

    wxDECLARE_EVENT_TABLE();
};
