#pragma once
// UI__Options_3: "Camera Timeout Options", how the main window watches the
// connected camera: whether the connection monitor resets a camera that
// stops delivering frames, whether its time-outs grow with heavy processing,
// its short and long exposure time-outs, the plain camera time-out used
// while the monitor is off (or none at all), and the dropped frames after
// which a long exposure reports an error. The record is written only by a
// successful OK.
//
// The opener makes the dialog on the heap and runs it modally: OK ends the
// run with 1, Cancel and the close box with 0, and every closing path then
// destroys the dialog, so the opener never deletes it. User-interface thread.

#include <array>
#include <cstdint>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/textctrl.h>

struct Connection_Monitor_Settings;

// The text's number as the dialog reads it: an optional minus sign and the
// decimal digits that follow, up to the first other character; 0 when there
// are no digits. Held within the 32-bit range.
int32_t Leading_Signed_Number(const wxString& text);

class UI__Options_3 : public wxDialog {
public:
    UI__Options_3(const wxString& title, Connection_Monitor_Settings* settings);
    ~UI__Options_3() override = default;

    enum {
        Id_Ok = 10000,
        Id_Cancel = 10001,
        Id_Monitor = 10002,
        Id_Adaptive = 10003,
        Id_No_Timeout = 10004,
        Id_Camera_Timeout = 10005,
    };

    // Window names of the entry boxes.
    static constexpr const char* Short_Name = "short_timeout";
    static constexpr const char* Long_Name = "long_timeout";
    static constexpr const char* Camera_Name = "camera_timeout";
    static constexpr const char* Error_After_Name = "error_after";

    static constexpr const char* Text_Infinite = "Infinite";
    static constexpr const char* Text_Empty_Field = "Please make sure that all fields are populated.";
    static constexpr const char* Text_Zero = "Values cannot be zero";
    static constexpr const char* Text_Negative =
        "The camera timeout must be a number of seconds, or -1 for no timeout.";

private:
    void Build_Layout();
    void Build_Tooltips();
    void Load_Fields();
    void Update_States();
    void Close_Dialog(int result);

    void On_Close(wxCloseEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void Accept(wxCommandEvent& event);
    void On_Monitor_Check(wxCommandEvent& event);
    void On_No_Timeout_Check(wxCommandEvent& event);
    void On_Camera_Timeout_Text(wxCommandEvent& event);

    Connection_Monitor_Settings* settings;
    wxFont font;
    wxFont text_font;
    std::array<wxString, 7> tooltips;
    // The camera time-out last typed, shown again when "Do not timeout the
    // connection" is unticked.
    wxString remembered_timeout = "30";
    int wrap_width = 350;

    wxCheckBox* monitor_check = nullptr;
    wxCheckBox* adaptive_check = nullptr;
    wxCheckBox* no_timeout_check = nullptr;
    wxTextCtrl* short_field = nullptr;
    wxTextCtrl* long_field = nullptr;
    wxTextCtrl* camera_field = nullptr;
    wxTextCtrl* error_after_field = nullptr;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;

    wxDECLARE_EVENT_TABLE();
};
