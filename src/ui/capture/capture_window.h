#pragma once
// UI__Capture_Dialog: the modeless capture window titled "Vuvadur". It turns
// the live stream of the capture engine into a recorded run: it checks the
// settings, copies them into the shared Capture_State, raises and lowers the
// engine's flags (capturing, stop after this frame, the time-lapse hold),
// counts the frames the engine reports as saved, keeps the time, ends the run
// at its frame, time or group limit and reports the result. It never writes
// a file itself: the engine and its save handler do.
//
// The window is built here (capture_window.cpp), runs captures
// (capture_run_controller.cpp), edits the capture settings
// (capture_window_settings.cpp) and fills its status grid (capture status
// texts). Everything runs on the user-interface thread; the capture thread
// only reads the flags and posts notifications to the window.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "capture/video_engine.h"
#include "core/kvx_timer.h"
#include "core/notify.h"
#include "ui/capture/capture_status_texts.h"
#include "ui/capture/engine_links.h"

struct Capture_Settings;
struct Capture_State;

namespace Korvinex {
class Cam_Processor;
class FilterWheel_Engine;
}  // namespace Korvinex

// Notification ids the capture window posts to the main window.
namespace Capture_Window_Notice {
constexpr int Run_State = 1000047;         // 1 started or resumed, 2 paused, 0 ended
constexpr int Take_Focus = 1000070;        // after a run started
constexpr int Frames_Captured = 1000055;   // the count so far
constexpr int Take_Dslr_Photo = 1000021;   // digital cameras: fire the next exposure
constexpr int Dslr_Idle = 1000015;         // digital cameras: the run is over
constexpr int Dslr_Cancel = 1000016;       // digital cameras: end the running sequence
constexpr int Window_Closing = 1000040;
constexpr int Debayer_Or_Preview = 1000057;  // 1 full colour chosen, 2 fast preview switched off
constexpr int Filter_Changed = 1000046;
constexpr int Pause_Monitor = 1000059;
}  // namespace Capture_Window_Notice

// Notification ids the capture window receives.
namespace Capture_Window_Event {
constexpr int Capture_Ended = 1000009;   // engine: value, frames saved
constexpr int Capture_Finishing = 1000011;  // engine: value, frames still to write to the file
constexpr int Frames_Saved = 1000010;    // engine: value, frames saved so far
constexpr int Capture_Error = 1000005;   // engine: text
constexpr int Dslr_Failed = 1000008;     // main window: the digital camera sequence failed
constexpr int Warning = 1000002;         // engine: text
constexpr int Shortcut_Key = 1000042;    // preview: value, the key code
constexpr int Exposure_Changed = 1000061;  // main window
}  // namespace Capture_Window_Event

// The AVI data of a "AVI (Linux / Registax)" run stays just under 1.95 GiB.
constexpr int64_t Registax_Avi_Budget = 2092031999;

class UI__Capture_Dialog : public wxFrame {
public:
    // Control ids.
    enum {
        Id_Capture = 1000,
        Id_Stop = 1001,
        Id_Pause = 1002,
        Id_Advanced = 1003,
        Id_Avi_Options = 1004,
        Id_Ser_Options = 1005,
        Id_Fits_Options = 1006,
        Id_Setup = 1007,
        Id_Name_Filters = 1008,
        Id_Close = 1009,
        Id_Motion_Setup = 1011,
        Id_Prefix = 1100,
        Id_Index = 1101,
        Id_Save_Format = 1200,
        Id_Run_Mode = 1201,
        Id_Filter = 1202,
        Id_Dslr_Output = 1203,
        Id_Motion = 1204,
        Id_Timestamp = 1300,
        Id_Auto_Minimise = 1301,
        Id_Path = 1302,
        Id_Timer = 1303,
    };

    // The window is not shown here. The engine is read once through the
    // address of the main window's engine pointer.
    UI__Capture_Dialog(wxWindow* parent, const wxString& title, Capture_Settings* settings, Capture_State* state,
                       Korvinex::Video_Engine** engine_address, Korvinex::FilterWheel_Engine* wheel,
                       Korvinex::Cam_Processor* processor, uint16_t frame_width, uint16_t frame_height,
                       uint16_t channels, uint16_t camera_mode, bool wheel_connected,
                       const uint16_t* frame_interval_ms);
    ~UI__Capture_Dialog() override;

    // ---- Called by the main window.
    void Setup_Save_Formats(bool sixteen, const std::string& camera_name);
    void Load_Settings();
    void Set_Filter_Wheel(bool show, Korvinex::FilterWheel_Engine* wheel);
    void Update_Motion_Detection(bool show);
    // The main window freed its engine or made a new one (a restart of the
    // camera loop, the connection monitor's reset): the window drops the
    // engine it held, takes the one now in place, if any, and has it post
    // its capture notices here.
    void Engine_Changed();
    // True refuses the close: a run is active. Otherwise Confirm_Close decides.
    bool Can_Close();
    // 0 allows the window to close (and tells the main window), 1 refuses.
    int Confirm_Close();

    // ---- Read-only views (the main window and tests).
    bool Is_Run_Active() const { return run_active; }
    bool Is_Paused() const { return paused; }
    // The run is being stopped, or its file finished: it takes no frames more.
    bool Is_Run_Ending() const { return cancelling || finishing; }
    bool Is_Finishing() const { return finishing; }
    wxString Status_Text(int row, int column) const;

private:
    // ---- Construction and layout.
    void Build();
    void Build_Path_Panel();
    void Build_Settings_Panel();
    void Build_Dslr_Row(wxWindow* panel, wxBoxSizer* inner);
    void Build_Filter_Rows(wxWindow* panel, wxBoxSizer* inner);
    void Build_Motion_Panel();
    void Build_Status_Grid();
    void Build_Button_Row();
    void Fill_Filter_Rows_At_Build();
    void Show_Construction_Notices();
    void Set_Window_Icon();

    // ---- The run.
    void Start_Capture();
    bool Check_Timelapse_Timing();
    bool Validate_Start(int index);
    bool Validate_Names();
    void Check_Run_Limits(int seconds_left);
    void Toggle_Pause();
    void Cancel_Capture();
    void Finish_Run();
    void Show_Complete_Notice(const wxString& text);
    void Clear_Run_Limits();
    void Restore_From_Icon();
    void Set_Cell(int row, int column, const wxString& text);
    void Clear_Grid();
    int64_t Exposure_Ms() const;

    void On_Close_Window(wxCloseEvent& event);
    void On_Close_Button(wxCommandEvent& event);
    void On_Capture_Button(wxCommandEvent& event);
    void On_Pause_Button(wxCommandEvent& event);
    void On_Stop_Button(wxCommandEvent& event);
    void On_Timer(Kvx_TimerEvent& event);
    void On_Capture_Complete(wxCommandEvent& event);
    void On_Capture_Finishing(wxCommandEvent& event);
    void On_Group_Progress(wxCommandEvent& event);
    void On_Critical_Error(wxCommandEvent& event);
    void On_Run_Aborted(wxCommandEvent& event);
    void On_Warning(wxCommandEvent& event);
    void On_Shortcut_Key(wxCommandEvent& event);
    void On_Exposure_Changed(wxCommandEvent& event);

    // ---- Settings.
    void Set_Output_Extension();
    void Set_Options_Button();
    wxString Fits_Extension() const;
    void Sync_Master_Colour_Order(int format);
    void Refresh_Dslr_Choice();
    void Set_Dslr_Output_Mode();
    void Enable_Controls(bool enable);
    void Fill_Filter_Choice();
    void Fill_Program_Choice();
    void Apply_Settings_To_State();

    void On_Save_Format(wxCommandEvent& event);
    void On_Run_Mode(wxCommandEvent& event);
    void Move_Filter_Wheel(wxCommandEvent& event);
    void Apply_Dslr_Output(wxCommandEvent& event);
    void On_Motion_Choice(wxCommandEvent& event);
    void On_Avi_Options(wxCommandEvent& event);
    void On_Ser_Options(wxCommandEvent& event);
    void On_Fits_Options(wxCommandEvent& event);
    void On_Setup(wxCommandEvent& event);
    void On_Advanced(wxCommandEvent& event);
    void On_Name_Filters(wxCommandEvent& event);
    void On_Motion_Options(wxCommandEvent& event);
    void On_Prefix_Changed(wxCommandEvent& event);
    void On_Index_Changed(wxCommandEvent& event);
    void On_Directory(wxFileDirPickerEvent& event);
    void On_Timestamp(wxCommandEvent& event);

    // ---- Status texts.
    void Show_Run_Status();
    void Show_Configuration();
    void Show_Cells(const Status_Cells& cells);
    // Every cell shown whole: the columns take their texts' widths and the
    // window grows to the grid when it must.
    void Fit_Status_Grid();

    // ---- Members (construction sets them; run state starts at zero).
    Capture_Settings* settings = nullptr;
    Capture_State* state = nullptr;
    Korvinex::Video_Engine* engine = nullptr;
    // Where the main window keeps its engine: the window leaves an engine
    // that the main window has already replaced alone.
    Korvinex::Video_Engine** engine_address = nullptr;
    Korvinex::FilterWheel_Engine* wheel = nullptr;
    Korvinex::Calibration_Port* calibration = nullptr;
    Korvinex::Cam_Processor* processor = nullptr;
    bool run_active = false;
    bool paused = false;
    bool early_stop = false;
    bool sixteen_bit = false;
    bool wheel_connected = false;
    bool cancelling = false;
    bool cancel_rejected = false;
    // The capture has ended and its file is being finished (the writer was
    // behind): the run's end is reported once the file is whole.
    bool finishing = false;
    // A writer error was reported during this run: its end is no success.
    bool run_failed = false;
    int32_t frames_saved = 0;
    uint16_t camera_mode = 0;
    uint16_t frame_width = 0;
    uint16_t frame_height = 0;
    uint16_t channels = 0;
    uint16_t adc_mapping = 0;
    int32_t elapsed_seconds = 0;
    int32_t shown_dropped = 0;  // the dropped frames the status grid shows
    const uint16_t* frame_interval_ms = nullptr;
    std::string saved_prefix;
    // The filter name was appended to the prefix for this run.
    bool prefix_tagged = false;
    std::unique_ptr<KvxTimer> timer;
    Event_Target main_window;
    int32_t group_frames = 0;
    int32_t group_index = 0;
    int32_t group_total = 0;
    // The groups this window has started in the run.
    int32_t groups_started = 0;
    bool next_group_now = false;
    bool group_split = false;
    wxFont control_font;
    wxFont status_font;
    wxFont cell_font;

    wxTextCtrl* prefix_text = nullptr;
    wxTextCtrl* index_text = nullptr;
    wxCheckBox* timestamp_check = nullptr;
    wxButton* advanced_button = nullptr;
    wxChoice* save_format_choice = nullptr;
    wxButton* options_button = nullptr;
    wxChoice* run_mode_choice = nullptr;
    wxButton* setup_button = nullptr;
    wxChoice* dslr_output_choice = nullptr;
    wxChoice* filter_choice = nullptr;
    wxChoice* program_choice = nullptr;
    wxButton* name_filters_button = nullptr;
    wxChoice* motion_choice = nullptr;
    wxButton* motion_setup_button = nullptr;
    wxGrid* status_grid = nullptr;
    wxCheckBox* auto_minimise_check = nullptr;
    wxButton* capture_button = nullptr;
    wxButton* pause_button = nullptr;
    wxButton* stop_button = nullptr;
    wxButton* close_button = nullptr;
    wxBoxSizer* filter_sizer = nullptr;
    wxBoxSizer* dslr_sizer = nullptr;
    wxBoxSizer* motion_sizer = nullptr;
    wxBoxSizer* main_sizer = nullptr;
    wxDirPickerCtrl* path_picker = nullptr;

    wxDECLARE_EVENT_TABLE();
};
