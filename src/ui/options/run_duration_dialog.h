#pragma once
// UI__Options_2: how a capture run ends: after a number of frames, after a
// time, as a time-lapse of frame groups, or by hand. It edits the run fields
// of the main window's Capture_Settings in place when the user confirms with
// OK; Cancel and the close box store nothing. Only the panel of the chosen
// mode is shown. The opener keeps the dialog and shows it modally.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

struct Capture_Settings;

class UI__Options_2 : public wxDialog {
public:
    UI__Options_2(const wxString& title, Capture_Settings* settings);
    ~UI__Options_2() override = default;

    enum { Id_Ok = 10000, Id_Cancel = 10001, Id_Mode = 10002 };

    // Window names of the fields, for tests and accessibility tools.
    static constexpr const char* Frames_Name = "frames";
    static constexpr const char* Minutes_Name = "minutes";
    static constexpr const char* Seconds_Name = "seconds";
    static constexpr const char* Groups_Name = "groups";
    static constexpr const char* Group_Frames_Name = "group_frames";
    static constexpr const char* Interval_Minutes_Name = "interval_minutes";
    static constexpr const char* Interval_Seconds_Name = "interval_seconds";
    static constexpr const char* Timer_Stop_Name = "timer_stop";
    static constexpr const char* Separate_Files_Name = "separate_files";
    static constexpr const char* Immediate_Start_Name = "immediate_start";

    // The panel of a run mode (0 to 3).
    wxPanel* Mode_Panel(int mode) const { return panels[mode < 0 || mode > 3 ? 3 : mode]; }

private:
    void Build();
    void Load_Fields();
    void Show_Mode_Panel();
    // Sizes the window to its content, the frame outside it.
    void Fit_Client_Area();
    bool Accept();

    void On_Close(wxCloseEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void On_OK(wxCommandEvent& event);
    void On_Mode(wxCommandEvent& event);

    wxFont app_font;
    wxChoice* mode_choice = nullptr;
    wxTextCtrl* frames_text = nullptr;
    wxSpinCtrl* minutes_spin = nullptr;
    wxSpinCtrl* seconds_spin = nullptr;
    wxTextCtrl* groups_text = nullptr;
    wxTextCtrl* group_frames_text = nullptr;
    wxSpinCtrl* interval_minutes_spin = nullptr;
    wxSpinCtrl* interval_seconds_spin = nullptr;
    wxCheckBox* timer_stop_check = nullptr;
    wxCheckBox* separate_files_check = nullptr;
    wxCheckBox* immediate_start_check = nullptr;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;
    wxPanel* panels[4] = {nullptr, nullptr, nullptr, nullptr};
    wxBoxSizer* panel_sizers[4] = {nullptr, nullptr, nullptr, nullptr};
    wxBoxSizer* main_sizer = nullptr;
    Capture_Settings* settings;

    wxDECLARE_EVENT_TABLE();
};
