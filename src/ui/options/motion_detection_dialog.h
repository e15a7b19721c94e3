#pragma once
// UI_Options_MotionDetect: "Motion Detection", where the user sets up the
// frame-difference test that decides, during a capture, which frames are
// saved: noise compensation, background, performance, the frames kept after
// motion stops and the sensitivity, and whether motion detection is offered
// for captures ("Activate"). Most settings take effect at once, so that a
// test run on the live stream shows them: the test runs the stream through
// the capture path, and every detection arrives as an event with the number
// of changed pixels, which can also set the sensitivity ("Auto
// Sensitivity"). OK keeps the settings; Cancel and the close box put back
// those the dialog opened with. The settings are not stored in a file.
//
// A running or stopping test keeps the dialog open. A test ends when the
// engine confirms it at its next frame; if no frame comes within a few
// seconds of the stop (a stalled or unplugged camera), the dialog ends the
// test itself and can then close.
//
// The opener makes the dialog on the heap and runs it modally; every closing
// path ends the modal run with 0 and destroys the dialog, so the opener never
// deletes it. User-interface thread only.

#include <cstdint>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "capture/motion_settings.h"

struct Capture_State;

namespace Korvinex {
class Cam_Processor;
class Video_Engine;
}  // namespace Korvinex

class UI_Options_MotionDetect : public wxDialog {
public:
    // processor: null when no camera is connected (no test can run then);
    // engine: the capture engine that runs the tests, or null.
    UI_Options_MotionDetect(const wxString& title, Capture_State& state, Korvinex::Cam_Processor* processor,
                            bool capture_running, Korvinex::Video_Engine* engine = nullptr);
    ~UI_Options_MotionDetect() override;

    enum {
        Id_Slider = 0,
        Id_Sensitivity_Box = 1,
        Id_Frames_After = 2,
        Id_Activate = 3,
        Id_Auto = 4,
        Id_Ok = 5,
        Id_Cancel = 6,
        Id_Reset_Counter = 7,
        Id_Test = 8,
        Id_Reset_Auto = 9,
        Id_Noise = 10,
        Id_Background = 11,
        Id_Performance = 12,
        Id_Scale = 13,
        Id_Test_Ended = 1000065,
        Id_Motion_Detected = 1000067,
    };

    // Window names of the boxes without an id of their own.
    static constexpr const char* Value_Name = "auto_value";
    static constexpr const char* Detections_Name = "detections";

    static constexpr const char* Text_Stop_Test = "Stop test before closing this dialog";
    static constexpr const char* Text_Capturing = "Stop capturing to use the option";

    // The slider's range of a sensitivity scale (0 "Normal" to 4 "Scale 4"),
    // and the scale a sensitivity falls in.
    static int Scale_Minimum(int scale);
    static int Scale_Maximum(int scale);
    static int Scale_Of(int32_t sensitivity);

    // How long a stopped test may take to end before the dialog ends it.
    void Set_Stop_Grace_Ms(int ms) { stop_grace_ms = ms; }

private:
    void Build_Layout();
    void Load_Fields(bool capture_running);
    void Disable_Test_Controls();
    void Apply_Scale_Range(int scale);
    void Set_Sensitivity(int32_t value);
    void Show_Sensitivity(int value);
    void End_Test_Display();
    bool Refuse_While_Testing();
    void Close_Dialog();

    void On_Close(wxCloseEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void Accept(wxCommandEvent& event);
    void On_Start_Stop_Test(wxCommandEvent& event);
    void On_Reset_Counter(wxCommandEvent& event);
    void On_Auto_Sensitivity(wxCommandEvent& event);
    void On_Reset_Auto(wxCommandEvent& event);
    void On_Slider(wxScrollEvent& event);
    void On_Scale_Choice(wxCommandEvent& event);
    void On_Background_Choice(wxCommandEvent& event);
    void On_Noise_Choice(wxCommandEvent& event);
    void On_Performance_Choice(wxCommandEvent& event);
    void On_Frames_After_Text(wxCommandEvent& event);
    void On_Test_Ended(wxCommandEvent& event);
    void Run_Test(wxCommandEvent& event);
    void On_Stop_Timeout(wxTimerEvent& event);

    Capture_State& state;
    Motion_Settings& settings;
    Korvinex::Cam_Processor* processor;
    Korvinex::Video_Engine* engine;
    Motion_Values saved_settings;
    bool test_active = false;
    bool test_started = false;
    bool auto_requested = false;
    int32_t last_diff = 0;
    int32_t detection_count = 0;
    int stop_grace_ms = 5000;
    wxTimer stop_timer;
    wxFont font;

    wxChoice* noise_choice = nullptr;
    wxChoice* background_choice = nullptr;
    wxChoice* performance_choice = nullptr;
    wxTextCtrl* frames_after_text = nullptr;
    wxChoice* scale_choice = nullptr;
    wxSlider* sensitivity_slider = nullptr;
    wxTextCtrl* sensitivity_box = nullptr;
    wxButton* auto_button = nullptr;
    wxTextCtrl* value_text = nullptr;
    wxButton* reset_auto_button = nullptr;
    wxButton* test_button = nullptr;
    wxTextCtrl* detections_box = nullptr;
    wxButton* reset_counter_button = nullptr;
    wxCheckBox* activate_check = nullptr;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Shows the dialog for the records given, with the engine (if any) sending
// it the test's events while it is open. Returns when it has closed.
void Run_Motion_Detection_Dialog(Capture_State* state, Korvinex::Cam_Processor* processor, bool capture_running,
                                 Korvinex::Video_Engine* engine);
