#pragma once
// The main window: the one object of UI__Korvinex_Capture. It owns the
// connected camera (processor, engine and capture thread), the records that
// the rest of the program reads and writes, and the window's timers, and it
// handles every control, menu item, timer and notification of the window
// through its static event table.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <wx/event.h>
#include <wx/splitter.h>

#include "capture/capture_state.h"
#include "core/kvx_timer.h"
#include "core/records.h"
#include "core/reply_queue.h"
#include "ui/capture/snapshot_control.h"
#include "ui/main/window/main_records.h"
#include "ui/main/layout/primary_ui.h"
#include "ui/main/processing/software_values.h"

namespace Korvinex {
class Video_Engine;
class FilterWheel_Engine;
}  // namespace Korvinex
struct Software_Lookup_Tables;
struct Snapshot_Record;
struct SDL_Window;
namespace Korvinex {
class Cam_Processor;
class Engine_Part_Maker;
class Output_Engine;
struct Writer_Request;
}  // namespace Korvinex
class UI__Capture_Dialog;
class UI__Calibration_Frames;
class profile_ctrl;
struct Run_Progress;

class UI__Korvinex_Capture : public Korvinex_Primary_UI {
public:
    // Builds and starts the whole window; never throws. When the preview
    // mode cannot be set up, or the version check asked to leave, the
    // window destroys itself (deferred) before returning.
    explicit UI__Korvinex_Capture(const wxString& title);
    ~UI__Korvinex_Capture() override;

    // ---- Services to the observatory panels and the layout.
    void Reset_Save_Parameters() override;
    void Take_Solver_Image(wxWindow* target, const wxString& folder) override;
    void Start_INDI_Camera() override;
    void Set_Camera_Control(uint16_t control, int value) override;
    bool Master_Reset_If_Connected() override;
    void Apply_External_Frame_Size(uint16_t width, uint16_t height) override;
    void Shutdown_And_Exit() override;
    bool Is_Capture_Running() const override;

    // Key events of every window, passed on by the application object.
    void On_Key(wxKeyEvent& event);

    // ---- Close, shutdown and reset.
    // Asks "Confirm Close" and shuts down when the user agrees; a close that
    // cannot be refused (confirm false) is not put to the user.
    void Request_Close(bool confirm = true);
    // Ends the main window: timers, settings, camera, then the window
    // itself; with restart the program starts again once it has ended.
    void Shutdown_Main(bool restart);
    // Tears the camera and stream down and brings the window back to the
    // state of a fresh start, without closing it.
    void Master_Reset();

    // ---- Start-up steps and the start state.
    void Load_Settings();
    void Log_System_Info();
    void Populate_Choices();
    void Startup_Version_Check();
    void Show_Cpu_Notice();
    void Set_Font_Size();
    void Show_Calibration_State();
    void Relayout();
    void Resize_Preview(bool fit);
    void Set_Preview_Size(int width, int height);
    // The canvas's minimum back to the toolkit's default, before a new fit.
    void Clear_Preview_Size();

    // Runs the engine's loop on the capture thread; the thread object is
    // kept until the loop has been told to end and the thread is joined.
    void Start_Capture_Thread();

    // The debug log file's name for a start at the given local time.
    static std::string Debug_Log_Name(const std::string& save_folder, const std::tm& start);

    // ---- Camera and records (see the member table of the main window).
    Korvinex::Video_Engine* engine = nullptr;
    std::unique_ptr<std::thread> capture_thread;
    // Set by the capture thread as its very last act.
    std::shared_ptr<std::atomic<bool>> capture_thread_done;
    Korvinex::FilterWheel_Engine* filter_wheel = nullptr;
    Solver_Save_Backup* solver_backup = nullptr;
    Reply_Queue reply_queue;
    Capture_State capture_state;
    Capture_Settings capture_settings;
    Connection_Monitor_Settings monitor_settings;
    Calibration_Setup calibration_setup;
    V4L2_Buffer_Settings v4l2_settings;  // "v4l2_buffers" keys
    std::atomic<int32_t> preview_mode{1};  // 1 OpenGL preview, 0 SDL preview
    Software_Lookup_Tables* lookup_tables = nullptr;
    wxString window_title;
    KvxTimer* exposure_timer = nullptr;  // 17001
    KvxTimer* progress_timer = nullptr;  // 17002
    int progress_step_ms = 500;
    KvxTimer* cooler_timer = nullptr;    // 17003, made on demand
    KvxTimer* monitor_timer = nullptr;   // 17004
    void* preview_widget = nullptr;
    std::array<uint8_t, 90> feature_flags{};
    int16_t camera_mode = -1;
    std::array<int32_t, 54> control_ranges{};
    Snapshot_Record* snapshot_record = nullptr;
    std::atomic<bool> camera_connected{false};
    std::atomic<bool> camera_streaming{false};
    std::atomic<bool> fatal_error{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> loop_active{false};
    std::atomic<bool> lookup_tables_ready{false};
    std::atomic<bool> stream_failed{false};

    // Working members of the feature handlers, with their start values.
    uint16_t shown_frame_ms = 1;
    uint16_t frame_sample_index = 0;
    uint16_t fast_fps_count = 0;
    // The last 21 frames' times in microseconds, for the median rate.
    std::array<uint32_t, 21> frame_time_samples{};
    bool monitor_on = true;
    bool connection_problem = false;
    int32_t monitor_timeout_ms = 0;
    int64_t exposure_min = -9999;
    int64_t exposure_max = -9999;
    int64_t exposure_default = -9999;
    int32_t binning_level = 1;
    bool resolution_changed = false;
    bool binning_changed = false;
    bool dslr_no_shutter_speeds = false;
    bool dialog_photo_request = false;
    bool dslr_photo_busy = false;
    bool dslr_bulb_mode = false;
    bool shutter_loop_on = false;
    bool dslr_live_view_on = false;
    int32_t dslr_choice_selection = 0;
    int32_t cooler_update_selection = 0;
    int32_t cooler_state_selection = Control_Not_Set;  // until a switch reaches the camera
    int32_t cooling_fan_selection = Control_Not_Set;
    int32_t dew_heater_selection = Control_Not_Set;
    int32_t exposure_mode_selection = 1;  // "Video Mode"
    bool usb_bandwidth_auto = true;
    bool usb_speed_auto = true;
    int32_t dropped_frames = 0;
    bool long_exposure_mode = false;
    // A fit of the preview after a sash move waits for the splitter to
    // finish its own handling (On_Sash_Moved).
    bool sash_fit_pending = false;
    // The panes are fitted to a new window size once the splitters have it.
    bool pane_fit_pending = false;
    UI__Capture_Dialog* capture_dialog = nullptr;
    // How long the forced shutdown waits for a capture thread that was told
    // to end before it ends the program instead.
    int forced_stop_wait_ms = 5000;
    bool shutdown_started = false;
    // The shutdown waits, with the window answering, for the files of
    // captures still being finished; restart as asked of Shutdown_Main.
    bool shutdown_waits_for_files = false;
    bool shutdown_restart = false;

protected:
    // Working members back to the constructor's start values (master reset).
    void Clear_System_Variables();
    void Stop_Timers();
    void Stop_Worker_Threads();
    void Reset_Status_Bar();
    // Stops the capture loop, joins the capture thread and frees the camera
    // objects; shared by the master reset and the orderly shutdown.
    void Tear_Down_Camera(bool clear_connected, const char* failure_text);
    // The shutdown after a fatal error: the capture thread is told to end and
    // given forced_stop_wait_ms; a thread that still runs ends the program.
    void Force_Stop_Camera();
    void Restore_Minimised_Panels();
    void Show_Splash_Screen();
    void Write_Settings_For_Exit(bool store_geometry);
    // The last step of the shutdown: the restart asked for, and the window goes.
    void Finish_Shutdown();
    wxString Cores_Text() const;

    // ---- Handlers (the event table lists which event reaches which).
    void On_Toggle_Section_Intensity(wxCommandEvent& event);
    void On_Toggle_Section_Camera(wxCommandEvent& event);
    void On_Toggle_Section_Exposure(wxCommandEvent& event);
    void On_Toggle_Section_Colour(wxCommandEvent& event);
    void On_Toggle_Section_Histogram(wxCommandEvent& event);
    void On_Toggle_Section_Preview(wxCommandEvent& event);
    void On_Toggle_Section_Misc(wxCommandEvent& event);
    void On_Toggle_Section_Profiles(wxCommandEvent& event);
    void On_Toggle_Section_Thermal(wxCommandEvent& event);
    void On_Capture_Button(wxCommandEvent& event);
    void On_Reset_Dropped_Frames(wxCommandEvent& event);
    void On_Auto_WB_Button(wxCommandEvent& event);
    void On_Auto_Exposure_Button(wxCommandEvent& event);
    void On_Auto_Gain_Button(wxCommandEvent& event);
    void On_Software_WB_Button(wxCommandEvent& event);
    void On_Custom_Resolution_Button(wxCommandEvent& event);
    void On_Misc_Button(wxCommandEvent& event);
    void On_Fire_Shutter(wxCommandEvent& event);
    void On_Cancel_Exposure_Button(wxCommandEvent& event);
    void On_Shutter_Loop(wxCommandEvent& event);
    void On_USB_Speed_Auto(wxCommandEvent& event);
    void On_USB_Bandwidth_Auto(wxCommandEvent& event);
    void On_One_Touch(wxCommandEvent& event);
    void On_Live_View(wxCommandEvent& event);
    void On_Take_Snapshot(wxCommandEvent& event);
    void On_Snapshot_Config(wxCommandEvent& event);
    void On_Expose_Now(wxCommandEvent& event);
    void On_Dslr_Resync(wxCommandEvent& event);
    void On_Profile_Button(wxCommandEvent& event);
    void On_Toggle_Column(wxCommandEvent& event);
    void On_Connect_Camera(wxCommandEvent& event);

    void On_Menu_Open(wxMenuEvent& event);
    void On_Menu_Close(wxMenuEvent& event);
    void On_Close_Window(wxCloseEvent& event);
    void On_System_Colour_Changed(wxSysColourChangedEvent& event);
    void On_Size(wxSizeEvent& event);
    void On_Maximize(wxMaximizeEvent& event);

    void On_Menu_Exit(wxCommandEvent& event);
    void On_About(wxCommandEvent& event);
    void On_System_Information(wxCommandEvent& event);
    void On_Output_Options(wxCommandEvent& event);
    void On_Run_Duration(wxCommandEvent& event);
    void On_Connection_Monitor_Options(wxCommandEvent& event);
    void On_Snapshot_Settings(wxCommandEvent& event);
    void On_Motion_Detection(wxCommandEvent& event);
    void On_Version_Check_Toggle(wxCommandEvent& event);
    void On_Font_Size(wxCommandEvent& event);
    void On_Units_Menu(wxCommandEvent& event);
    void On_System_Log(wxCommandEvent& event);
    void On_Calibration_Flats(wxCommandEvent& event);
    void On_Calibration_Darks(wxCommandEvent& event);
    void On_Calibration_Bias(wxCommandEvent& event);
    void On_Realtime_Calibration(wxCommandEvent& event);
    void On_Saturation_Colour(wxCommandEvent& event);
    void On_Saturation_Sensitivity(wxCommandEvent& event);
    void On_Reticle_Colour(wxCommandEvent& event);
    void On_Show_Reticle(wxCommandEvent& event);
    void On_Reticle_Type(wxCommandEvent& event);
    void On_Custom_Reticle(wxCommandEvent& event);
    void On_Show_Saturation(wxCommandEvent& event);
    void On_Filter_Wheel_Connect(wxCommandEvent& event);
    void On_Filter_Wheel_Disconnect(wxCommandEvent& event);
    void On_Filter_Wheel_Config(wxCommandEvent& event);
    void On_Use_Filter_Ratios(wxCommandEvent& event);
    void On_Hardware_Acceleration(wxCommandEvent& event);
    void On_Donate(wxCommandEvent& event);
    void On_Check_Version(wxCommandEvent& event);
    void On_Frame_Lag(wxCommandEvent& event);
    void On_Remember_Size(wxCommandEvent& event);
    void On_Toggle_Connection_Monitor(wxCommandEvent& event);
    void On_Debug_Mode(wxCommandEvent& event);
    void On_Disconnect_Camera(wxCommandEvent& event);
    void On_Reset_Notices(wxCommandEvent& event);
    void On_Panning(wxCommandEvent& event);
    void On_Metadata(wxCommandEvent& event);
    void On_Dark_Mode(wxCommandEvent& event);

    void On_Slider_Release(wxScrollEvent& event);
    void On_Slider_Scroll(wxScrollEvent& event);
    void On_Stretch_Slider(wxScrollEvent& event);
    void On_Zoom_Slider(wxScrollEvent& event);
    void On_Exposure_Slider(wxScrollEvent& event);

    void On_Progress_Step(Kvx_TimerEvent& event);
    void On_Connection_Monitor(Kvx_TimerEvent& event);
    void On_Cooler_Timer(Kvx_TimerEvent& event);
    void On_Timer_Tick(Kvx_TimerEvent& event);

    void On_Exposure_Scale(wxCommandEvent& event);
    void On_Resolution_Choice(wxCommandEvent& event);
    void On_Pixel_Format_Choice(wxCommandEvent& event);
    void On_Frame_Integration_Choice(wxCommandEvent& event);
    void On_Temperature_Sensor(wxCommandEvent& event);
    void On_Bayer_Pattern_Choice(wxCommandEvent& event);
    void On_Debayer_Algorithm_Choice(wxCommandEvent& event);
    void On_Debayer_Mode_Choice(wxCommandEvent& event);
    void On_Bit_Mapping_Choice(wxCommandEvent& event);
    void On_Preview_Option(wxCommandEvent& event);
    void On_Binning_Choice(wxCommandEvent& event);
    void On_Shutter_Mode(wxCommandEvent& event);
    void On_Dslr_Choice(wxCommandEvent& event);
    void On_Adc_Bits_Choice(wxCommandEvent& event);
    void On_Dslr_Processing_Choice(wxCommandEvent& event);
    void On_Display_Scale(wxCommandEvent& event);
    void On_Exposure_Mode_Choice(wxCommandEvent& event);
    void On_Cooler_Update_Interval(wxCommandEvent& event);
    void On_Exposure_Delay(wxCommandEvent& event);
    void On_Brightness_16(wxCommandEvent& event);
    void On_Profile_Choice(wxCommandEvent& event);
    void On_Thermal_Choice(wxCommandEvent& event);

    void On_Greyscale_Check(wxCommandEvent& event);
    void On_Software_Controls_Check(wxCommandEvent& event);
    void On_Software_Save_Check(wxCommandEvent& event);
    void On_Auto_Bayer_Check(wxCommandEvent& event);
    void On_Histogram_Toggled(wxCommandEvent& event);
    void On_Camera_Check(wxCommandEvent& event);
    void On_Display_Performance_Check(wxCommandEvent& event);
    void On_Software_WB_Option(wxCommandEvent& event);
    void On_Flip_Check(wxCommandEvent& event);

    void On_Software_Text_Enter(wxCommandEvent& event);
    void On_Zoom_Text_Enter(wxCommandEvent& event);
    void On_Exposure_Text_Enter(wxCommandEvent& event);
    void On_Cooler_Power(wxCommandEvent& event);
    void On_Text_Enter(wxCommandEvent& event);

    void On_Run_Option_Changed(wxCommandEvent& event);
    void On_Capture_Thread_Ended(wxCommandEvent& event);
    // A capture's file that was finished behind the camera is done; a close
    // that waited for it goes on.
    void On_Capture_File_Finished(wxCommandEvent& event);
    void On_Warning(wxCommandEvent& event);
    void On_Critical_Error(wxCommandEvent& event);
    void On_Startup_Error(wxCommandEvent& event);
    void On_Unsupported_Format(wxCommandEvent& event);
    void On_Capture_Card_Question(wxCommandEvent& event);
    void On_Frame(wxCommandEvent& event);
    void On_Shutter_State(wxCommandEvent& event);
    void On_Fast_Preview_State(wxCommandEvent& event);
    void On_Dropped_Frames(wxCommandEvent& event);
    // The "Dropped Frames:" field and its count; 0 when a camera connects
    // or disconnects, so that no camera shows another's count.
    void Show_Dropped_Frames(int32_t count);
    void On_Enable_Exposure_Slider(wxCommandEvent& event);
    void On_Bayer_Detected(wxCommandEvent& event);
    void On_Roi_Sync(wxCommandEvent& event);
    void On_Capture_Dialog_Closed(wxCommandEvent& event);
    void On_Filter_Moved(wxCommandEvent& event);
    void On_Capture_Progress(wxCommandEvent& event);
    void On_Focus_Request(wxCommandEvent& event);
    void On_Exposure_Started(wxCommandEvent& event);
    void On_Exposure_Stopped(wxCommandEvent& event);
    void On_Exposure_Restarted(wxCommandEvent& event);
    void On_Time_Remaining(wxCommandEvent& event);
    void On_Connection_Lost(wxCommandEvent& event);
    void On_V4L2_Reinitialise(wxCommandEvent& event);
    void On_Pause_Connection_Monitor(wxCommandEvent& event);
    void On_Preview_Error(wxCommandEvent& event);
    void On_Control_Read_Back(wxCommandEvent& event);
    void On_Snapshot_Done(wxCommandEvent& event);
    void On_Snapshot_Write_Error(wxCommandEvent& event);
    void On_Exposure_Error(wxCommandEvent& event);
    void On_Dslr_Frame_Size(wxCommandEvent& event);
    void On_Exposure_Finished(wxCommandEvent& event);
    void On_Dslr_Downloading(wxCommandEvent& event);
    void On_Dialog_Photo_Request(wxCommandEvent& event);
    void On_Exposure_Mode_Buttons(wxCommandEvent& event);
    void On_Cancel_Request(wxCommandEvent& event);
    void On_Dslr_Error(wxCommandEvent& event);
    void On_Error_Text(wxCommandEvent& event);
    void On_Battery_Warning(wxCommandEvent& event);
    void On_Bulb_Time(wxCommandEvent& event);
    void On_Delay_Countdown_Text(wxCommandEvent& event);
    void On_Delay_State(wxCommandEvent& event);
    void On_Usb_Long_Mode(wxCommandEvent& event);
    void Set_ROI(wxCommandEvent& event);
    void On_INDI_Format_Changed(wxCommandEvent& event);
    void On_Battery_Level(wxCommandEvent& event);

    void On_Sash_Moved(wxSplitterEvent& event);

    // ---- Camera connection and stream start.
public:
    // Takes the connected processor's camera and starts its stream.
    void Camera_Connected(uint8_t monitor_switch, unsigned support_level);
    bool Start_Stream();
    bool Init_Camera_Engine(std::string& error_text);
    void Build_Lookup_Tables();
    void Show_Performance_Tip();
    void Stream_Started();
    void Show_Depth();
    // Asks the camera what it offers and records it (see ui/main/controls/main_controls.cpp).
    void Populate_Controls();
    void Discover_Exposure_Range();
    void Discover_Bayer();
    bool Control_Offered(int control);
    // Restarts the capture loop with the chosen frame set-up (see ui/main/camera/main_stream.cpp).
    bool Restart_After_Change(bool from_indi);
    // One restart at a time: a restart asked for while one runs (from the
    // event loop of a box it shows) is refused, and an INDI camera's change
    // that came meanwhile is followed once the running one is done.
    bool Reset_Camera_Loop(bool keep_setup);
    bool Reset_Camera_Loop_Once(bool keep_setup);
    // After a restart: the INDI camera's image size, should it have changed
    // while the stream restarted, is taken by one more restart.
    void Follow_INDI_Change();
    void Reinitialise_Camera();
    bool End_Loop_Argument();
    void Stop_Capture_Thread();
    void Stop_Engine();
    // Once the camera has gone: the preview's canvas is hidden until the
    // next engine shows it, and the bare preview area shows in its place.
    void Hide_Preview_Canvas();
    // With the capture thread joined: the engine's capture ends whole and the
    // capture window shows why, before the stream restarts.
    void End_Capture_For_Restart();
    // An INDI camera's image size set outside the program, applied by the
    // restart it asks for once the old loop (and a capture it held) ended;
    // zero while none waits.
    uint16_t external_width = 0;
    uint16_t external_height = 0;
    // A restart is running; an INDI camera's change came during it.
    bool loop_restarting = false;
    bool indi_change_waiting = false;
    // The resolution choice reads the frame size the camera now runs (see
    // ui/main/camera/main_stream.cpp).
    void Show_Frame_Size_Choice();
    // Capture threads started, and end notices taken: a notice of a thread
    // that a newer one has replaced must not mark the new stream stopped.
    uint64_t capture_threads_started = 0;
    uint64_t capture_thread_ends_seen = 0;
    int format_selection = 0;
    int resolution_selection = 0;
    int binning_selection = 0;
    uint16_t custom_width = 0;
    uint16_t custom_height = 0;
    bool high_megapixel = false;
    std::string camera_name;
    std::atomic<bool> performance_tip_shown{false};

protected:
    // Opens the camera connection dialog on the slot and the three values;
    // 0 when the user connected, 1 when cancelled.
    virtual int Run_Connection_Dialog(std::unique_ptr<Korvinex::Cam_Processor>* slot,
                                      int* startup_delay, int* support_level, bool* monitor_switch);
    // The engine of the camera mode; throws when the mode has none in this build.
    virtual Korvinex::Video_Engine* Make_Engine(int mode);
    void Clear_Failed_Stream();

    std::unique_ptr<Korvinex::Engine_Part_Maker> part_maker;
    // How the save handler of a capture makes its writer; empty: the writer
    // of the output format (tests put a slow disk here).
    std::function<std::unique_ptr<Korvinex::Output_Engine>(int32_t, const Korvinex::Writer_Request&)>
        capture_writer_maker;
    SDL_Window* sdl_window = nullptr;
    std::vector<int32_t> gamma_table;
    std::vector<int32_t> contrast_table;
    std::vector<int32_t> brightness_table;
    std::unique_ptr<Software_Lookup_Tables> lookup_table_views;

    wxDECLARE_EVENT_TABLE();

    // ---- Exposure scale, slider and typed entry (ui/main/exposure/main_exposure.cpp) ----
public:
    // Sets the exposure controls up from the camera's range (camera units).
    void Setup_Exposure_Controls(int64_t default_value, int64_t maximum, int64_t minimum,
                                 int step);
    // -1 digital still camera, 1 the value waits for the slider's release,
    // 0 a short exposure was applied.
    int Apply_Short_Exposure();
    // The long-exposure and apply-on-release path.
    void Apply_Exposure(bool reselect);
    // Fills the exposure scale choice and gives the slider bounds of the
    // item it selects (camera units).
    void Exposure_Range_Labels(int64_t& low, int64_t& high);
    // Applies the range item the exposure scale choice shows.
    void Select_Exposure_Range();
    // The smaller of the camera's maximum and ms milliseconds (camera units).
    int64_t Cap_Exposure_Ms(int ms);
    // The slider over the camera's whole range, typed values ruling; with
    // select_item the choice shows "Text Entry Mode".
    void Enter_Text_Entry_Mode(bool select_item);
    // The value field's texts for a short exposure and for a camera that
    // cannot set its exposure by value.
    wxString Show_Short_Exposure_Text(int ms);
    wxString Native_Exposure_Text(int64_t value);
    // Typed exposures (ui/main/exposure/exposure_entry.cpp): the text, then the value in
    // milliseconds (also used for the exposure of a camera profile).
    void Parse_Exposure_Text(const wxString& text);
    void Parse_Typed_Exposure(int ms);
    void Show_Exposure_Format_Help();
    // The applied exposure back in the value field.
    void Show_Current_Exposure();
    // The progress bar's "Filter Ratio: ..." text while filter exposure ratios
    // are in use.
    void Show_Filter_Ratio();
    int exposure_range_index = 0;

protected:
    // The connected camera's exposure units per millisecond (1 without a camera).
    int Exposure_Units() const;
    // A camera is connected and sets its exposure by value.
    bool Exposure_Settable() const;
    // The exposure slider's value in whole milliseconds.
    int Slider_Exposure_Ms() const;
    // Sets the slider to the bounds of the range item, keeping its value
    // inside them; with apply the value is applied as the range asks. False
    // when the item is no range.
    bool Set_Exposure_Range(const wxString& item, bool apply);
    // ---- end of exposure scale, slider and typed entry ----



    // ---- Exposure modes, countdown and delay (ui/main/exposure/main_exposure_modes.cpp) ----
public:
    // The frame time of a long exposure that was cancelled.
    static constexpr int Long_Exposure_Cancelled = -9999;
    // Back to streaming: the camera leaves single exposures (a camera that
    // refuses ends the capture loop) and the controls return to short mode.
    void Leave_Long_Exposure_Mode();
    void Show_Short_Exposure_Mode();
    // The bar full at the exposure in milliseconds, which the countdown takes.
    void Show_Full_Progress();
    // A frame of a long exposure (frame_ms, or Long_Exposure_Cancelled)
    // arrived: the countdown waits for the next exposure at its full length.
    void Long_Exposure_Progress(int frame_ms);
    // Only while a bulb exposure is set up.
    void Cancel_Bulb_Exposure();
    // A digital still camera's short, long or bulb mode from its shutter speed.
    void Set_Exposure_Mode();
    // The shutter speed of the index in whole seconds; 0 when not a number.
    int DSLR_Choice_Value(int index);
    // The next photo of the shutter loop.
    void Take_DSLR_Photo();
    // The capture button back after a refused photo, unless a dialog asked for it.
    void Release_Capture_Button_After_Photo();
    // The exposure row's label, which live view renames.
    wxWindow* Exposure_Row_Label();
    void Restore_Exposure_After_Live_View();
    void Show_Dslr_Choice_Error(const std::string& text);
    // Closing while a bulb exposure runs: the exposure is cancelled, then
    // the program shuts down.
    void Cancel_Bulb();
    int32_t lv_saved_slider = 0;
    wxString lv_saved_exposure_text;
    int32_t exposure_remaining_ms = 0;
    int32_t bulb_seconds = 0;

protected:
    void Show_Progress_Text(const wxString& text);
    void Layout_Progress_Row();
    // The bar's range and value.
    void Show_Progress_Full(int32_t value);
    // Exposure_Ms held to 32 bits.
    int32_t Exposure_Ms_32() const;
    // "Filter Ratio 1.5 = " while filter ratios are in use, "Filter Error"
    // when the wheel cannot tell, else nothing.
    wxString Filter_Ratio_Prefix();
    // The shutter button back to "Fire Shutter" with its own id.
    void Set_Shutter_Button_To_Fire();
    // ---- end of exposure modes, countdown and delay ----



    // ---- Value sliders, typed values, read-back, zoom and units
    // (ui/main/controls/main_values.cpp) ----
public:
    // Shows one value slider's position in its field, stores it in the
    // capture state and posts the control's change; returns the position (0
    // for the region-of-interest sliders and for any other slider).
    int Store_Slider_Value(int slider_id);
    // Sets one control on the camera now, from the user-interface thread
    // (long exposure mode and the cooler target); the change posted for this
    // control, and only that one, is taken back.
    void Set_Control_Direct(int control, int value);
    // The cooler target temperature slider's last position.
    int32_t cooler_target = 0;

protected:
    // The slider's value stored and posted; in long exposure mode also set
    // on the camera at once (except for a digital still camera). False for a
    // slider that is not a value slider.
    bool Store_And_Apply(int slider_id);
    // The cooler target's field and last position follow its slider.
    void On_Cooler_Target_Scroll();
    yqSlider* Value_Slider(int slider_id) const;
    wxTextCtrl* Value_Field(int slider_id) const;
    // The field's text for a position: percent of the control's range in
    // percentage units, the position otherwise.
    wxString Value_Field_Text(int control, int position, bool percent_allowed) const;
    // ---- end of value sliders ----



    // ---- Control discovery and population (ui/main/controls/main_controls.cpp) ----
public:
    // Sends the values held in Capture_State to the camera (first frame).
    void Set_Default_Controls();
    // The Capture_State value of generic control 1 to 17; 0 for any other.
    int64_t Control_Value(int control);
    void Apply_Qhy_Default(int control, int sdk_id, int value);
    // One value row (controls 4 to 17) from the camera's range and default.
    void Setup_Image_Control(int control, int minimum, int maximum, int default_value);
    void Setup_Value_Control(int default_value, int maximum, int minimum, yqSlider* slider,
                             yqTextCtrl* field, int control, std::atomic<int32_t>* value);
    void Discover_Auto_Modes();
    void Discover_Bandwidth();
    void Discover_High_Speed();
    void Discover_Thermal();
    void Discover_Fast_Preview();
    void Discover_Shutter_State();
    void Discover_Binning();
    void Discover_Roi();
    void Discover_Bit_Mapping();
    void Discover_Flip();
    void Discover_Greyscale_Transform();
    void Reset_Software_Controls();
    void Discover_Control_36();
    void Discover_Control_22();
    // Digital still cameras.
    void Setup_Dslr_Controls();
    void Discover_Shutter_Speeds();
    bool Discover_Dslr_Parameter(int kind);
    void Discover_Dslr_Choice(int kind);
    void Setup_Dslr_Depth();
    // Reads the thermal values the camera offers into the Thermal section.
    void Poll_Cooler_Status();
    // The cooler target the user had when a restart began; sent again with
    // the cooler, fan and heater selections.
    int32_t remembered_cooler_target = Control_Not_Set;
    // The remembered index of each digital camera parameter choice, by kind
    // minus 11500.
    std::array<int32_t, 9> dslr_choice_remembered{};
    // ---- end of control discovery and population ----



    // ---- Camera loop restarts and format changes (ui/main/camera/main_stream.cpp) ----
public:
    // The checks a change asked for by the user must pass before the loop
    // restarts: no capture recording, the realtime calibration question and
    // the end of a running long exposure. False when the change is refused.
    bool Restart_Allowed();
    // A capture is under way: a run of the capture window (paused or between
    // time-lapse groups too), a snapshot, an image for the plate solver, a
    // motion test or a calibration capture.
    bool Capture_Recording() const;
    // While a capture records, tells the user that the change must wait for
    // its end and answers true; otherwise false.
    bool Refuse_During_Capture();
    // The restart itself, once allowed; false when the camera could not be
    // stopped or opened again (the choices then show what the camera has).
    bool Restart_Accepted(bool from_indi);
    // False when a running long exposure cannot be ended for the change.
    bool End_Long_Exposure();
    // Asks whether a change that invalidates the loaded calibration masters
    // may go on; true when the user refused.
    bool Confirm_Calibration_Change();
    // Binning back to 1x1.
    void Reset_Binning();
    // Runs the custom resolution dialog on custom_width and custom_height;
    // true when the user confirmed a size.
    bool Ask_Custom_Resolution();
    // Re-send the thermal values with the next defaults.
    bool restore_thermal = false;
    // ---- end of camera loop restarts ----



    // ---- Panels, sections and preview sizing
    // (ui/main/layout/main_relayout.cpp, ui/main/layout/main_sizing.cpp) ----
public:
    // The fitted view of a frame in a panel, both in physical pixels: the
    // zoom never enlarges the frame; percent is the zoom in whole percent,
    // halves rounded away from zero.
    struct Preview_Fit {
        double zoom = 1.0;
        double width = 0.0;
        double height = 0.0;
        int percent = 100;
    };
    static Preview_Fit Fit_Preview(uint16_t frame_width, uint16_t frame_height,
                                   uint16_t panel_width, uint16_t panel_height);
    // Shows each grouping frame of the Camera section while one of its rows is shown.
    void Update_Group_Frames();

protected:
    // One section minimise button (section index as in section_minimised).
    void Toggle_Section(int index);
    // ---- end of panels, sections and preview sizing ----



    // ---- Connection monitor (ui/main/camera/main_monitor.cpp) ----
public:
    // Arms the connection monitor's deadline for the next frame.
    void Start_Connection_Monitor();
    // The adaptive addition to the deadline in milliseconds.
    int32_t Compute_Adaptive_Timeouts();
    // monitor_timeout_ms as text: "8050 ms".
    std::string Monitor_Timeout_Text() const;
    // The camera stopped delivering: the capture loop ends, the camera is
    // reset, opened and started again; a reset that fails is tried again on
    // the monitor's timer, and after the last try the user is asked.
    void Connection_Monitor_Failure();
    // The camera is offline: its controls are withdrawn and disabled.
    void Withdraw_Camera_Controls();
    uint8_t filter_wheel_connected = 0;
    // Failed resets since the last one that worked.
    int32_t monitor_retries = 0;
    // The wait before the next reset attempt.
    int monitor_retry_ms = 250;
    // A failed reset waits for its next attempt on the monitor's timer.
    bool monitor_reset_waiting = false;
    // When the deadline last set on the monitor's timer runs out: an event
    // handled sooner was queued for an earlier deadline that a frame (or a
    // restart) has since pushed back.
    std::chrono::steady_clock::time_point monitor_due{};

protected:
    // Starts the monitor's timer with a new deadline period_ms from now.
    void Arm_Monitor_Timer(int period_ms);
    // The next reset attempt follows on the monitor's timer.
    void Wait_For_Reset_Attempt();
    // Shows the camera time-out options on monitor_settings; 1 when the
    // user confirmed them, 0 when nothing changed.
    virtual int Run_Monitor_Options_Dialog();
    // ---- end of connection monitor ----



    // ---- Automatic exposure and gain, region of interest and USB
    // (ui/main/controls/main_auto_roi.cpp) ----
public:
    // Asks the camera to switch its automatic exposure (gain) on or off and
    // shows the rows for the new mode; a camera that refuses gets a notice,
    // and the flag and the rows go back to the mode before the request.
    void Set_Auto_Exposure(bool on);
    void Set_Auto_Gain(bool on);
    // The rows' look: on locks the manual control at its minimum and shows
    // "AUTO"; off unlocks it and, with restore, shows the value Capture_State
    // holds.
    void Show_Auto_Exposure_State(bool on, bool restore);
    void Show_Auto_Gain_State(bool on, bool restore);
    // The 16-bit brightness multiplier from choice 12074 (1: not active).
    void Apply_Brightness_16();

protected:
    // Pixels one Shift+arrow key moves the region of interest.
    static constexpr int Roi_Nudge_Step = 2;
    // Moves the region's origin by the given steps, held within the room the
    // region-of-interest sliders give, and asks the capture thread to apply it.
    void Nudge_Roi(int step_x, int step_y);
    // ---- end of automatic exposure and gain, region of interest and USB ----



    // ---- Colour, debayer and flip options (ui/main/processing/main_colour.cpp) ----
public:
    // Applies the debayer mode choice: the capture state, the output text,
    // the algorithm choice (set to the mode's usual algorithm with
    // set_algorithm) and the engine's re-read of the colour mode.
    void Apply_Debayer_Mode(bool set_algorithm);
    // The algorithm choice into the capture state.
    void Apply_Debayer_Algorithm();
    // The Bayer pattern choice into the capture state; automatic detection ends.
    void Apply_Bayer_Pattern();
    // Only informs: a pattern or debayer change may spoil calibrated work.
    void Warn_Calibration_Debayer();
    // A stream (re)started: a new engine integrates as the choice says, with
    // the locks of integration.
    void Resume_Frame_Integration();
    // The last accepted entries of the debayer mode, 16-bit mapping and frame
    // integration choices, put back when a change is refused; -1 until the
    // user first changes the choice (the start state then holds).
    int32_t debayer_mode_selection = -1;
    int32_t bit_mapping_selection = -1;
    int32_t integration_selection = 0;
    // The camera's own 16-bit state while frames are integrated; -1 otherwise.
    int own_16_bit_format = -1;

protected:
    // Frame integration off: the display-performance slider and the debayer
    // mode choice come back and the camera delivers its own depth again.
    void Stop_Frame_Integration();
    // Integrates frames of the entry (1 to 11); false when the engine
    // cannot, after the user was told why.
    bool Start_Frame_Integration(int selection);
    // The entry of the debayer mode choice that shows the capture state's mode.
    int Debayer_Entry_In_Use() const;
    // ---- end of colour, debayer and flip options ----



    // ---- Software image controls, greyscale transform and histogram
    // (ui/main/processing/main_software.cpp, ui/main/processing/main_histogram.cpp) ----
public:
    // The "Software Controls" box and its "Apply to Saved Data" box applied.
    void Toggle_Software_Controls();
    void Update_Software_Save();
    // Shows the rows of the selected 16-bit preview transform with their ranges.
    void Update_Stretch_Mode();
    // The display-performance slider's name; with apply also its level.
    void Update_Display_Performance(bool apply);
    void Start_Greyscale_Transform();
    // Hands the stream to the histogram panel and (re)starts it.
    void Start_Histogram();
    // Stops the histogram and lets go of the capture engine it reads, before
    // that engine is deleted.
    void Stop_Histogram();
    // The two ArcSinH stretch sliders' coarse and current ranges.
    Software_Values::Slider_Range stretch_range = Software_Values::Stretch_Start;
    Software_Values::Slider_Range black_point_range = Software_Values::Black_Point_Start;
    const char* black_point_format = "%0.5f";

protected:
    // The software slider's row: its field and the capture state.
    void Software_Slider_Row(int slider_id);
    // The gamma, brightness and contrast sliders' positions into the capture state.
    void Store_Software_Rows();
    // The coefficient and stretch rows of the selected transform.
    void Show_Transform_Rows();
    // Queues a scroll event of the slider to this window, as if it moved.
    void Post_Slider_Scroll(wxSlider* slider);
    // The right control column back when it was hidden.
    void Show_Right_Column();
    // Keeps the sash positions of the splitter of that id (wxID_ANY: all
    // three) in the settings, each counted from its pane's edge.
    void Store_Pane_Sizes(int splitter_id);
    // ---- end of software image controls, greyscale transform and histogram ----



    // ---- Thermal controls (ui/main/thermal/main_thermal.cpp) ----
    // ---- end of thermal controls ----



    // ---- White balance and one-touch controls (ui/main/controls/main_white_balance.cpp) ----
public:
    // Switches the camera's automatic white balance on or off; a camera that
    // refuses keeps the mode it had, and the rows show that mode.
    void White_Balance(bool automatic);
    // The white balance rows' look for the mode: locked at "AUTO", or free.
    void Show_Auto_WB(bool automatic);
    // USB bandwidth (1) or speed (2) to the camera by its automatic flag: in
    // automatic mode the camera decides and the row shows its value; in
    // manual mode the camera gets the stored value.
    void Apply_USB_Auto(int control);

protected:
    // The white balance fields and the one-touch button follow the mode.
    void Enable_Manual_WB(bool manual);
    // Flips one USB control's automatic flag and applies it.
    void Toggle_USB_Auto(int control);
    // The "Apply to saved data" option can work with the colour set-up: a
    // Bayer camera must be debayered in full.
    bool Software_WB_Save_Allowed() const;
    // Redraws the last frame when no new one may come soon.
    void Request_Redraw_If_Waiting();
    // ---- end of white balance and one-touch controls ----



    // ---- Markers and guides (ui/main/menus/main_markers.cpp) ----
protected:
    // The colour dialog for the reticle (true) or the saturation markers
    // (false), opened on the current colour; whatever closes it, the colour
    // it then holds becomes the new one (Cancel leaves the opening colour).
    void Pick_Colour(bool reticle);
    // The Red, Green, Blue and Custom Colour items of either colour menu.
    void Choose_Colour(bool reticle, int id);
    // ---- end of markers and guides ----



    // ---- Filter wheel menu and filter exposure ratios
    // (ui/main/filter_wheel/main_filter_wheel.cpp) ----
public:
    // The menu's position items, one per slot ("Position: 2 : Red"), made
    // anew; with remove_old the items made before go first.
    void Build_Filter_Menu(bool remove_old);
    // The exposure in camera units for a ratio (the slider's value times the
    // ratio, held within the camera's limits and the exposure mode).
    int64_t Compute_Filter_Exposure(double ratio);
    // The exposure for the wheel's current slot while ratios are used, the
    // slider's otherwise.
    void Apply_Filter_Ratios();
    // Moves the wheel to the slot of a position item.
    void Move_Filter(int item_id);
    // Closes and deletes the wheel; the menu and the exposure return to
    // their state without a wheel. A wheel that cannot be closed stays.
    void Close_Filter_Wheel();
    // A wheel still connected after a master reset gets its menu back.
    void Restore_Filter_Wheel_Menu();
    // The configuration dialog for the capture window's "Name Filters".
    static void Install_Filter_Names_Opener();
    static constexpr int First_Filter_Position_Item = 10053;

protected:
    // Show the connection dialog on filter_wheel and filter_wheel_connected,
    // and the configuration dialog on the wheel, modally.
    virtual void Run_Filter_Wheel_Connect_Dialog();
    virtual void Run_Filter_Wheel_Config_Dialog();
    void On_Filter_Position(wxCommandEvent& event);
    void Remove_Filter_Items();
    // Cancels the running long exposure for a new exposure: done, the
    // countdown takes the new exposure in full (and with clear_text the
    // progress text goes); refused, the new one follows the running one.
    void Cancel_For_Filter_Exposure(bool clear_text);
    // Tells an open capture window which wheel there is now.
    void Show_Wheel_In_Capture_Window();
    // Position items in the menu.
    int filter_position_items = 0;
    // ---- end of filter wheel menu ----



    // ---- Options, help and settings menus (ui/main/menus/main_menus.cpp) ----
protected:
    // Asks "Debugging Mode" and writes the debug state file read at the next start.
    void Toggle_Debug_Mode();
    // The version check the user asked for; ticks the start-up check item afterwards.
    void Run_Manual_Version_Check();
    // ---- end of options, help and settings menus ----



    // ---- Calibration menu (ui/main/capture/main_calibration.cpp) ----
public:
    // The calibration dialog for a kind (0 flat, 1 dark, 2 bias), on its
    // load side or its capture side; afterwards the realtime items, the
    // flips and the status bar follow the calibration record.
    void Open_Calibration_Dialog(uint16_t kind, bool load);
    // False when realtime calibration must stay off because the user keeps
    // the stream flipped.
    bool Check_Flip_For_Calibration();
    // Before the engine goes: its masters go with it, so the calibration
    // record, the menu, the flips and the status bar say that nothing is
    // loaded, and an open calibration dialog lets go of the engine.
    void Forget_Calibration_Masters();

protected:
    // Runs the dialog modally (tests answer it themselves).
    virtual int Run_Calibration_Dialog(UI__Calibration_Frames& dialog);
    // The flip controls are locked while a master is loaded.
    void Show_Flip_For_Calibration();
    UI__Calibration_Frames* calibration_dialog = nullptr;
    // ---- end of calibration menu ----



    // ---- Camera profiles (ui/main/menus/main_profiles.cpp) ----
public:
    // One action of the profile section: a button's id, or 12075 for a
    // choice in "Profile:". Whatever fails is shown in the "Critical Error" box.
    void Apply_Profile(int id);
    // Refills the profile choice; "Manage", "Save" and "Load" follow its selection.
    void Fill_Profile_Choice(profile_ctrl& controller);
    // Checks the profile against the connected camera and applies it.
    void Apply_Profile_Values(profile_ctrl& controller, const std::string& name);
    // One stored value onto the window's controls: the exposure in camera
    // units, choices by entry index.
    void Apply_Profile_Control(int id, int64_t value);

protected:
    // The stored exposure as typed, or in camera units when it is no whole
    // number of milliseconds.
    void Apply_Profile_Exposure(int64_t value);
    // Runs the handler the event table has for a control, as a user's change would.
    void Run_Control_Handler(wxWindow* control, wxEventType type, int value);
    // ---- end of camera profiles ----



    // ---- Capture window and snapshots (ui/main/capture/main_capture.cpp) ----
public:
    // Asked before the main window closes: true when the capture window is
    // open and refuses to close (a run or a cancellation is in progress).
    bool Capture_Window_Refuses_Close();
    // Destroys the capture window, if open, before the engine it uses goes.
    void Close_Capture_Window();
    // Tells an open capture window that the engine was freed or a new one
    // made: it must never use the one it was given after a restart freed it.
    void Capture_Window_Engine_Changed();
    // Whether the capture window is open with a run under way.
    bool Capture_Window_Run_Active();
    // Whether the capture a connection-monitor reset interrupted is still
    // wanted: the capture window's run goes on (it is not being stopped or
    // its file finished), a snapshot or plate-solver image is still due, or
    // the capture is not the capture window's.
    bool Interrupted_Capture_Awaited();
    // The capture window's run ends now in error, the window showing why.
    void Capture_Window_Run_Failed(const std::string& why);

protected:
    // Capture_State.exposure in milliseconds.
    int64_t Exposure_Ms() const;
    void Show_Run_Progress(const Run_Progress& progress);
    void Restore_After_Snapshot();

    Snapshot_Control snapshot;
    // ---- end of capture window and snapshots ----
};
