#pragma once
// UI__Options_AVI: "AVI Options", the playback frame rate that AVI files
// declare in their headers. The rate changes nothing in the camera or in how
// many frames are captured. OK stores the chosen rate into the settings'
// avi_frame_rate; Cancel and the close box store nothing.
//
// The opener makes the dialog on the heap and runs it modally; every closing
// path ends the modal run with 0 and destroys the dialog, so the opener never
// deletes it. User-interface thread only.

#include <cstdint>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/font.h>

struct Capture_Settings;

class UI__Options_AVI : public wxDialog {
public:
    UI__Options_AVI(const wxString& title, Capture_Settings* settings);
    ~UI__Options_AVI() override = default;

    enum { Id_Rate = 10000, Id_Ok = 10001, Id_Cancel = 10002 };

    // The choice's row of a stored rate: 5, 10, 15, 20, 25 and 30 fps have
    // their own rows, any other rate shows as the last row, "60 fps".
    static int Rate_Row(int32_t rate);
    // The rate of a row: rows 0 to 5 give 5 to 30 fps, any other row 60.
    static int32_t Row_Rate(int row);

private:
    void Build_Layout();
    void Load_Fields();
    void Close_Dialog();

    void On_Close(wxCloseEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void Accept(wxCommandEvent& event);

    Capture_Settings* settings;
    wxFont font;
    wxChoice* rate_choice = nullptr;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;

    wxDECLARE_EVENT_TABLE();
};
