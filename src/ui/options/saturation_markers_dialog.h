#pragma once
// UI_Options_Saturatiton (the name is spelled so): "Saturation Sensitivity",
// where the user switches the preview's saturation markers on or off and
// sets how far below full scale a sample counts as saturated. The dialog
// edits the two Capture_State fields live, so the preview shows the effect
// while the slider moves; OK keeps the values, Cancel and the close box put
// back those the dialog opened with. Nothing is stored in a settings file.
//
// The opener makes it on the heap and runs it modally; every closing path
// ends the modal run with 0 and destroys the dialog, so the opener never
// deletes it. User-interface thread only.

#include <cstdint>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

struct Capture_State;

// Capture_State.saturation_markers holds 0 (off), 1 (on) or 2 (off, with the
// preview still to let go of its marker image). Only 1 draws markers.
bool Saturation_Markers_On(int32_t value);
// The value that switches the markers on or off from the current one: on is
// 1; off asks the preview to let go (2) unless the markers are off already.
int32_t Saturation_Markers_Value(bool on, int32_t current);

// The largest threshold the slider offers: 3000 for 16-bit formats, else 255.
int Saturation_Slider_Max(bool sixteen_bit);

class UI_Options_Saturatiton : public wxDialog {
public:
    UI_Options_Saturatiton(const wxString& title, Capture_State& state, bool sixteen_bit);
    ~UI_Options_Saturatiton() override = default;

    enum { Id_Ok = 10000, Id_Cancel = 10001, Id_Slider = 10002, Id_Markers = 10003 };

    static constexpr const char* Value_Name = "threshold";

private:
    void Build_Layout();
    void Load_Fields();

    void On_Close(wxCloseEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void Accept(wxCommandEvent& event);
    void On_Markers_Check(wxCommandEvent& event);
    void On_Slider(wxCommandEvent& event);

    // Switches the markers and, when that changes them, has the preview
    // rebuild (or drop) its overlay at once.
    void Set_Markers(bool on);
    void Close_Dialog();

    Capture_State& state;
    int32_t saved_threshold;
    bool saved_markers;
    bool sixteen_bit;
    wxFont font;
    wxFont text_font;
    int wrap_width = 300;
    wxCheckBox* markers_check = nullptr;
    wxSlider* threshold_slider = nullptr;
    wxTextCtrl* value_field = nullptr;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;

    wxDECLARE_EVENT_TABLE();
};
