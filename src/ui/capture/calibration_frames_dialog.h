#pragma once
// UI__Calibration_Frames: the modal "Calibration Frames" dialog, for one
// frame kind (flat, dark or bias). On its capture side it has the capture
// engine save a number of frames of the kind and their average, the master;
// on its load side it loads a master dark or flat from a TIFF or FITS file
// into the engine's calibration engine and switches its realtime correction
// on and off.
//
// The dialog never writes a file itself: it primes Capture_State and the
// main window's Capture_Settings and sets the gather state; the engine saves
// every frame and the master and reports through notifications. The file
// naming it changes for its captures is put back when it goes.
//
// Built in calibration_frames_dialog.cpp; the captures run in
// calibration_frames_capture.cpp, the masters are loaded in
// calibration_frames_masters.cpp. Everything runs on the user-interface
// thread.

#include <cstdint>
#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "core/notify.h"
#include "ui/capture/calibration_setup.h"

struct Capture_Settings;
struct Capture_State;

namespace Korvinex {
class Cam_Processor;
class Video_Engine;
class Calibration_Port;
}  // namespace Korvinex

class UI__Calibration_Frames : public wxDialog {
public:
    // Control ids.
    enum {
        Id_Ok = 10000,
        Id_Cancel = 10001,
        Id_Change_Path = 10002,
        Id_Capture = 10003,
        Id_Pause = 10004,
        Id_Stop = 10005,
        Id_Locate = 10006,
        Id_Deactivate = 10007,
        Id_Exposure = 10008,
        Id_Mode = 10009,
        Id_Format = 10010,
        Id_Activate = 10011,
        Id_Level_Timer = 10012,
        Id_Side = 10013,
    };
    // Frame kinds.
    enum { Kind_Flat = 0, Kind_Dark = 1, Kind_Bias = 2 };
    // Notifications it posts to the main window (digital cameras).
    static constexpr int Take_Dslr_Photo = 1000021;
    static constexpr int Dslr_Idle = 1000015;

    // load_mode: open on the load side. load_unavailable: the main window
    // allows no realtime calibration for the set-up (the load side is off).
    // Makes the engine's calibration engine when it has none; throws
    // std::runtime_error when it cannot.
    UI__Calibration_Frames(wxWindow* parent, const wxString& title, Capture_Settings* capture_settings,
                           Calibration_Setup* calibration_status, Korvinex::Cam_Processor* camera_processor,
                           Korvinex::Video_Engine* video_engine, Capture_State* capture_state, int frame_kind,
                           int load_mode, uint16_t camera_mode, bool load_unavailable, int exposure_event_id);
    ~UI__Calibration_Frames() override;

    // What "Locate" does with the file the user chose: reads, checks and
    // installs the master, or shows why it cannot; true when installed.
    bool Load_Master_File(const wxString& path);

    // The engine is going away under the dialog (the camera was lost): the
    // dialog lets go of it and of its calibration engine, ends a capture and
    // can only be closed.
    void Engine_Gone();

    // ---- Read-only views (tests).
    bool Is_Capture_Running() const { return capture_running; }
    bool Has_Ended() const { return ended; }

private:
    // ---- Construction and layout (calibration_frames_dialog.cpp).
    void Build(int kind, int load_mode, bool load_unavailable);
    void Init_Controls(int kind);
    void Build_Panels(int kind);
    void Build_Mode_Radios(wxBoxSizer* sizer, wxWindow* parent, int kind);
    void Build_Capture_Instructions(wxBoxSizer* sizer, wxWindow* parent, int kind);
    void Build_Level_Panel(wxBoxSizer* sizer, wxWindow* parent);
    void Build_Capture_Fields(wxBoxSizer* sizer, wxWindow* parent);
    void Build_Load_Instructions(wxBoxSizer* sizer, wxWindow* parent, int kind);
    void Build_Master_Panel(wxBoxSizer* sizer, wxWindow* parent);
    void Build_Mode_Panel(wxBoxSizer* sizer, wxWindow* parent);
    void Build_Status_List(wxBoxSizer* sizer, wxWindow* parent);
    void Build_Dialog_Buttons(wxBoxSizer* sizer, wxWindow* parent);
    // The dialog's end: the modal loop returns 0.
    void End_Dialog();

    // ---- Captures (calibration_frames_capture.cpp).
    void Set_Realtime_Mode(bool flat, bool dark);
    void Set_Idle_Controls(bool idle);
    wxString Colour_Text();
    void Show_Capture_Requirements();
    void Show_Progress(int count);
    void Show_Mean_Level();
    void Wait_For_Level_Measure();
    bool Check_Fields();
    void Start_Capture();
    void Report_End(int count);
    bool Confirm_Close();
    void Set_Status_Lines(const wxArrayString& lines, const wxFont& font);

    void On_Close(wxCloseEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void On_OK(wxCommandEvent& event);
    void On_Capture(wxCommandEvent& event);
    void On_Pause(wxCommandEvent& event);
    void On_Stop(wxCommandEvent& event);
    void On_Change_Path(wxCommandEvent& event);
    void On_Mode_Radio(wxCommandEvent& event);
    void On_Level_Timer(wxTimerEvent& event);
    void On_Exposure_Enter(wxCommandEvent& event);
    void On_Capture_Finished(wxCommandEvent& event);
    void On_Frames_Saved(wxCommandEvent& event);
    void On_Save_Error(wxCommandEvent& event);
    void On_Warning(wxCommandEvent& event);

    // ---- Masters (calibration_frames_masters.cpp).
    void Show_Load_Requirements();
    bool Load_Master(const std::string& path, int file_type);
    bool Validate_Master(int width, int height, int planes, int bits);
    void Install_Dark_16(const uint16_t* samples, int width, int height, int planes);
    void Install_Dark_8(const uint8_t* samples, int width, int height, int planes);
    void Install_Flat_16(const uint16_t* samples, int width, int height, int planes);
    void Install_Flat_8(const uint8_t* samples, int width, int height, int planes);
    template <typename T>
    void Install_Dark(const T* samples, int width, int height, int planes);
    template <typename T>
    void Install_Flat(const T* samples, int width, int height, int planes);
    void Installed(const char* line);
    // The frames are saved blue first (8-bit AVI and BMP): so must the masters be.
    bool Blue_First_Frames() const;
    // A new three-plane master in the order of the engine's masters.
    template <typename V>
    std::vector<V> Oriented(std::vector<V> master, int planes) const;
    void Remove_Master();
    // Keeps the engine's masters and colour order as they were when the
    // dialog opened, before its first install changes them; Cancel puts
    // them back.
    void Keep_Opening_Masters();
    void Restore_Opening_Masters();

    void On_Locate(wxCommandEvent& event);
    void On_Deactivate(wxCommandEvent& event);
    void On_Activate(wxCommandEvent& event);
    void On_Mode_Choice(wxCommandEvent& event);

    // ---- Members.
    wxWindow* main_window = nullptr;
    wxFont control_font;
    wxFont large_font;
    wxListBox* status_list = nullptr;
    wxTimer* level_timer = nullptr;
    wxPanel* capture_panel = nullptr;
    wxPanel* load_panel = nullptr;
    wxPanel* level_panel = nullptr;
    wxBoxSizer* top_sizer = nullptr;

    wxRadioButton* load_radio = nullptr;
    wxRadioButton* capture_radio = nullptr;
    wxTextCtrl* level_text = nullptr;
    wxTextCtrl* exposure_text = nullptr;
    wxTextCtrl* path_text = nullptr;
    wxTextCtrl* filename_text = nullptr;
    wxButton* change_path_button = nullptr;
    wxTextCtrl* frames_text = nullptr;
    wxChoice* format_choice = nullptr;
    wxButton* capture_button = nullptr;
    wxButton* pause_button = nullptr;
    wxButton* stop_button = nullptr;
    wxTextCtrl* master_path_text = nullptr;
    wxButton* locate_button = nullptr;
    wxButton* deactivate_button = nullptr;
    wxChoice* mode_choice = nullptr;
    wxCheckBox* activate_check = nullptr;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;

    wxString title_text;
    int32_t wrap_width = 400;
    int32_t exposure_event_id = 0;
    Korvinex::Calibration_Port* calibration_engine = nullptr;
    Korvinex::Video_Engine* video_engine = nullptr;
    Korvinex::Cam_Processor* camera_processor = nullptr;
    Capture_Settings* capture_settings = nullptr;
    Capture_State* capture_state = nullptr;
    Calibration_Setup* calibration_status = nullptr;
    bool changes_pending = false;
    bool capture_running = false;
    bool colour_data = false;
    bool sixteen_bit = false;
    bool flat_loaded = false;
    bool dark_loaded = false;
    bool mode_changed = false;
    bool cancel_requested = false;
    // The engine reported an error during this capture: its end is no success.
    bool save_failed = false;
    bool ended = false;
    int32_t frame_count = 0;
    int32_t data_channels = 1;
    int32_t frame_kind = 0;
    int32_t last_progress = 0;
    uint16_t camera_mode = 0;
    uint16_t frame_width = 0;
    uint16_t frame_height = 0;
    std::string connected_camera_name;
    std::string saved_path;
    std::string saved_prefix;
    std::string saved_extension;
    int32_t saved_index = 0;
    int32_t saved_output_format = 0;
    int32_t saved_capture_mode = 0;
    // The masters as they were when the dialog opened (see Keep_Opening_Masters).
    bool opening_masters_kept = false;
    int opening_colour_order = 1;
    std::vector<int32_t> opening_dark;
    std::vector<double> opening_flat;
    Event_Target main_target;

    wxDECLARE_EVENT_TABLE();
};
