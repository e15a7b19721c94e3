#pragma once
// UI__V4L2Buffers_Options: "Frame Lag Control", how many transfer buffers the
// V4L2 processor asks the video driver for. Fewer buffers mean less delay
// between exposure and display, more buffers a steadier frame rate. The user
// picks 1 to 42 on the slider, applies it ("Apply Configuration": the main
// window restarts the camera so that the processor requests the new count),
// watches the preview, and OK keeps the applied count for this run and, with
// "Save Settings" ticked, for later starts too. It acts only on V4L2 and USB
// video class cameras (camera mode 0); for others Apply does nothing and OK
// only closes.
//
// The opener makes the dialog on the heap and runs it modally; every closing
// path ends the modal run with 0 and destroys the dialog, so the opener never
// deletes it. User-interface thread only.

#include <cstdint>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "core/notify.h"

struct Capture_State;
struct V4L2_Buffer_Settings;

// The main window restarts a V4L2 camera with the buffer count in force.
constexpr int Event_V4L2_Reinitialise = 1000058;

class UI__V4L2Buffers_Options : public wxDialog {
public:
    UI__V4L2Buffers_Options(const wxString& title, int camera_mode, Capture_State* state,
                            V4L2_Buffer_Settings* buffers, wxEvtHandler* main_window);
    ~UI__V4L2Buffers_Options() override = default;

    enum { Id_Ok = 10000, Id_Apply = 10001, Id_Default = 10002, Id_Slider = 10003 };

    // Window names of the two read-only fields and the check box.
    static constexpr const char* Count_Name = "buffer_count";
    static constexpr const char* Preset_Field_Name = "preset";
    static constexpr const char* Save_Name = "save_settings";

    static constexpr int Minimum_Buffers = 1;
    static constexpr int Maximum_Buffers = 42;
    static constexpr int Default_Buffers = 32;

    // The name of the kind of setting a buffer count is.
    static const char* Preset_Text(int count);

    using wxDialog::Close;

private:
    void Build_Layout();
    void Init_Values();
    void Preset_Name();
    void Close_Dialog();

    void Close(wxCloseEvent& event);
    void Accept(wxCommandEvent& event);
    void V4L2_Optimise(wxCommandEvent& event);
    void Restore_Default(wxCommandEvent& event);
    void Slider_Moved(wxScrollEvent& event);

    bool applied = false;
    int camera_mode;
    Capture_State* state;
    V4L2_Buffer_Settings* buffers;
    wxFont font;
    wxFont text_font;
    wxButton* ok_button = nullptr;
    wxButton* apply_button = nullptr;
    wxButton* default_button = nullptr;
    wxTextCtrl* count_field = nullptr;
    wxTextCtrl* preset_field = nullptr;
    wxSlider* slider = nullptr;
    wxCheckBox* save_check = nullptr;
    Event_Target main_window;
    int wrap_width = 350;

    wxDECLARE_EVENT_TABLE();
};
