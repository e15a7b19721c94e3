#pragma once
// The record through which the user-interface thread and the capture thread
// agree on what the camera should do and what it is doing. The main window
// embeds one by value and hands its address to the processor, the engine, the
// preview, the histogram and the capture log.
//
// Every numeric field is an atomic of its width and every flag an atomic
// byte; writers use sequentially consistent exchanges, readers plain loads.
// Only the camera name (written while no capture thread runs) and the motion
// settings pointer (set once, when the motion options first open) are plain
// members.
//
// Change protocol: the main window writes the new value into its field first
// and then posts the change's code (Post_Control_Change, Post_Exposure_Change,
// Post_Change). The codes waiting for the capture thread form a set: changes
// of different controls made within one frame are all applied, and a control
// changed twice is applied once with its latest value. The capture thread
// takes the codes one by one at the top of each turn (Take_Pending_Change) and
// applies each, reading the value field after taking the code, so a change
// that arrives while the previous one is applied waits for the next turn.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "capture/motion_settings.h"

// Marks a control value that was never set.
constexpr std::int32_t Control_Not_Set = -9999;

// Codes of Capture_State.pending_change.
namespace Pending_Change {
constexpr std::int32_t None = 0;
constexpr std::int32_t Bandwidth = 1;
constexpr std::int32_t High_Speed_Mode = 2;
constexpr std::int32_t Exposure = 3;
constexpr std::int32_t Gain = 4;
constexpr std::int32_t Gamma = 5;
constexpr std::int32_t Brightness = 6;
constexpr std::int32_t Contrast = 7;
constexpr std::int32_t Sharpness = 8;
constexpr std::int32_t Hue = 9;
constexpr std::int32_t Saturation = 10;
constexpr std::int32_t Wb_Red = 11;
constexpr std::int32_t Wb_Green = 12;
constexpr std::int32_t Wb_Blue = 13;
constexpr std::int32_t White_Balance = 14;
constexpr std::int32_t Black_Level = 15;
constexpr std::int32_t Colour_Temp = 16;
constexpr std::int32_t Colour_Tint = 17;
constexpr std::int32_t Redetect_Bayer = 41;
constexpr std::int32_t Apply_Roi = 44;
constexpr std::int32_t Read_Back_Gain = 70;
constexpr std::int32_t Read_Back_Exposure = 71;
constexpr std::int32_t Read_Back_White_Balance = 72;
}  // namespace Pending_Change

// The set of pending change codes (1 to 127), one bit per code, safe for one
// thread adding codes while another takes them.
class Pending_Changes {
public:
    // Codes outside 1 to 127 are ignored.
    void Add(std::int32_t code);
    // True when the code was pending.
    bool Remove(std::int32_t code);
    bool Contains(std::int32_t code) const;
    bool Empty() const;
    // Removes and returns the lowest pending code other than except; 0 when
    // there is none.
    std::int32_t Take_Lowest(std::int32_t except);
    void Clear();

private:
    static bool Valid(std::int32_t code) { return code > 0 && code < 128; }
    std::atomic<std::uint64_t> words_[2] = {{0}, {0}};
};

// The control name the engine passes to Set_Control and uses in its messages
// for control codes 1, 2 and 4 to 17 ("Gain", "WB - Red", ...); "" for any
// other code.
const char* Control_Name(std::int32_t code);

// Camera control values, 32-bit signed each, in the camera's own units.
struct Control_Values {
    std::atomic<std::int32_t> gain{Control_Not_Set};
    std::atomic<std::int32_t> gamma{Control_Not_Set};
    std::atomic<std::int32_t> brightness{Control_Not_Set};
    std::atomic<std::int32_t> contrast{Control_Not_Set};
    std::atomic<std::int32_t> sharpness{Control_Not_Set};
    std::atomic<std::int32_t> saturation{Control_Not_Set};
    std::atomic<std::int32_t> hue{Control_Not_Set};
    std::atomic<std::int32_t> white_balance{Control_Not_Set};
    std::atomic<std::int32_t> wb_red{Control_Not_Set};
    std::atomic<std::int32_t> wb_blue{Control_Not_Set};
    std::atomic<std::int32_t> wb_green{Control_Not_Set};
    std::atomic<std::int32_t> black_level{Control_Not_Set};
    std::atomic<std::int32_t> colour_temp{Control_Not_Set};
    std::atomic<std::int32_t> colour_tint{Control_Not_Set};
    // Kept across a reset.
    std::atomic<std::int32_t> bandwidth{Control_Not_Set};
    std::atomic<std::int32_t> high_speed_mode{Control_Not_Set};
};

struct Pixel_Size {
    std::atomic<double> x{-1.0};
    std::atomic<double> y{-1.0};
};

// One flag: an atomic byte.
using State_Flag = std::atomic<bool>;

struct Capture_State {
    Capture_State() = default;
    Capture_State(const Capture_State&) = delete;
    Capture_State& operator=(const Capture_State&) = delete;

    // Sets every field that has a start value back to it; the fields kept
    // across a reset (capture mode, ADC mapping, bandwidth, high speed mode,
    // the run settings copied from the capture settings, transfer buffers,
    // failure count, streaming, last frame time, digital camera save mode,
    // motion settings pointer) keep theirs; the state's own motion settings
    // return to their defaults. Runs on the user-interface thread.
    void Reset();

    // The motion settings: the record motion_settings points to, or, while
    // it points nowhere, a record of the state's own made with the defaults.
    // User-interface thread.
    Motion_Settings& Make_Motion_Settings();

    // Change protocol, user-interface side: value first, code second.
    // Post_Control_Change writes the value into the field the code names
    // (codes 1, 2 and 4 to 17); other codes are posted without a value.
    void Post_Control_Change(std::int32_t code, std::int32_t value);
    void Post_Exposure_Change(std::int64_t value);
    void Post_Change(std::int32_t code);

    // Change protocol, capture side: takes the lowest pending code, 0 when
    // none. The bayer re-detection (41) is never taken here: the capture loop
    // runs it and then clears it with Clear_Pending_Change.
    std::int32_t Take_Pending_Change();
    // Removes one code from the pending set, leaving every other change in
    // place; false when it was not pending.
    bool Clear_Pending_Change(std::int32_t code);
    // True while the change of the code waits for the capture thread.
    bool Is_Change_Pending(std::int32_t code) const;
    bool Has_Pending_Change() const { return !pending_change.Empty(); }

    // The value field of a control code (1, 2 and 4 to 17), or null.
    std::atomic<std::int32_t>* Control_Field(std::int32_t code);

    // Control values.
    std::atomic<std::int64_t> exposure{0};  // camera units
    Control_Values control_values;

    // Modes and numbers.
    std::atomic<std::int32_t> flip_mode{0};
    std::atomic<std::int32_t> capture_mode{0};   // kept
    std::atomic<std::int32_t> output_format{0};
    Pending_Changes pending_change;
    std::atomic<std::int32_t> bayer_pattern{0};
    std::atomic<std::int32_t> debayer_mode{1};
    std::atomic<std::int32_t> debayer_algorithm{1026};
    std::atomic<std::int32_t> adc_mapping{0};    // kept
    std::atomic<std::int32_t> roi_x{0};
    std::atomic<std::int32_t> roi_y{0};
    std::atomic<std::int32_t> realtime_calibration{6};
    std::atomic<std::int32_t> calibration_gather{0};
    std::atomic<std::int32_t> calibration_count{0};
    State_Flag separate_directories{false};          // kept
    std::atomic<std::int32_t> directory_option{0};       // kept
    std::atomic<std::int32_t> timelapse_interval_ms{0};  // kept
    std::atomic<std::int32_t> transfer_buffers{0};       // kept
    std::atomic<std::int32_t> error_after_frames{0};     // kept
    std::atomic<std::int32_t> exposure_delay{0};  // seconds; -1 waits for the trigger
    std::atomic<std::int32_t> software_wb{0};     // 2 on
    std::atomic<std::int32_t> monitor_resets{0};  // camera resets made by the connection monitor
    // Frames the run of the capture window lost: dropped by the camera while
    // it recorded, or refused because the writer had fallen too far behind.
    // The engine adds to it; the capture window clears it when a run starts.
    std::atomic<std::int32_t> dropped_frames{0};
    Pixel_Size pixel_size;                        // micrometres
    std::string camera_name;  // written only while no capture thread runs
    std::atomic<std::chrono::system_clock::time_point> last_frame_time{};  // kept
    // Null until the motion options dialog first opens (Make_Motion_Settings).
    // Set once and kept: a reset puts the values of the state's own record
    // back to their defaults instead of freeing it, so that no reader (the
    // capture window, a motion detector) is left holding a freed address.
    Motion_Settings* motion_settings = nullptr;
    // Digital cameras: 0 raw files only, 1 raw files and the output format,
    // 2 the output format only. Kept.
    std::atomic<std::int32_t> dslr_save_mode{0};

    // Flags.
    State_Flag greyscale{false};
    State_Flag colour_mode_changed{true};
    State_Flag capture_card{false};
    State_Flag capturing{false};
    State_Flag stop_after_frame{false};
    State_Flag save_rgb{false};
    State_Flag raw_bayer{false};
    State_Flag auto_bayer{true};
    State_Flag running{true};
    State_Flag control_47_on{false};
    State_Flag control_46_on{false};
    State_Flag control_45_on{false};
    State_Flag show_calibration{true};
    State_Flag new_frame{false};
    State_Flag capture_log_written{false};
    State_Flag streaming{false};  // kept
    State_Flag exposure_refused{false};
    State_Flag integration{false};
    State_Flag stream_confirmed{false};
    State_Flag display_performance{true};
    State_Flag cancel_exposure{false};
    State_Flag photo_request{false};
    State_Flag motion_test{false};
    State_Flag roi_enabled{false};
    State_Flag delay_trigger{false};
    State_Flag delay_enabled{false};
    State_Flag measure_level{false};
    State_Flag wb_refresh{true};
    State_Flag endpoint_trim{false};
    State_Flag snapshot{false};
    State_Flag live_view{false};           // digital cameras
    State_Flag end_live_view{false};       // the main window asks live view to end
    State_Flag defaults_set{false};        // the camera's default control values are set
    State_Flag controls_populated{false};  // the control panel is built
    State_Flag connection_failed{false};   // the engine reported a lost connection

    // Read by the output files: the FITS header and the time-lapse gate of
    // the save handler. Written by the engine from the processor and by the
    // capture window; kept across a reset.
    std::atomic<std::int32_t> exposure_units{1};     // exposure units per millisecond
    std::atomic<std::int32_t> binning{1};
    std::atomic<double> sensor_temperature{-255.0};  // degrees C; -255: no sensor
    State_Flag timelapse_pause{false};               // between two time-lapse groups

    // The limits of a capture run, enforced by the save handler on the
    // capture thread as it counts the frames it writes, so that a camera
    // faster than the user interface never saves past them: it raises
    // stop_after_frame with the frame that reaches the frame limit (frame
    // limit runs) or that takes the frame data past the byte limit ("AVI
    // (Linux / Registax)"). 0: no limit. The capture window sets them when a
    // run starts and clears them when it ends.
    std::atomic<std::int32_t> frame_limit{0};
    std::atomic<std::int64_t> byte_limit{0};
    // Time-lapse runs: the frames of one group. The frame that completes a
    // group raises timelapse_pause and, when each group goes into a file of
    // its own (group_files), stop_after_frame; the capture window starts the
    // next group when its interval is up. A run whose groups share one file
    // ends at its frame_limit (every group's frames). 0: no groups.
    std::atomic<std::int32_t> group_limit{0};
    State_Flag group_files{false};
    // The groups the capture thread has ended in this run: the capture
    // window starts a group only once the one before has ended here.
    std::atomic<std::int32_t> groups_ended{0};

    // ---- Preview and display. The main window writes the user's choices;
    // the preview's render thread reads them each turn and clears the request
    // flags (display_changed, view_changed, refresh_preview, markers_changed,
    // pan_changed) after acting on them; the preview canvases write the pan,
    // reticle and rectangle input. Reset_Preview_Fields gives the start values.
    State_Flag software_controls_active{false};  // the non-destructive software controls
    State_Flag software_controls_saved{false};   // the processors apply them to the data
    std::atomic<float> software_gain{1.0f};
    std::atomic<std::int32_t> software_gamma{10};       // row of the gamma table
    std::atomic<std::int32_t> software_contrast{256};   // row of the contrast table
    std::atomic<std::int32_t> software_brightness{256}; // row of the brightness table
    State_Flag wb_brightness_correction{true};  // "Brightness Compensation"
    // 0 "Clipping", 1 "LINEAR", 2 "ArcSinH Stretch", 3 "ArcSinH 1", 4 "ArcSinH 2", 7 logarithmic.
    std::atomic<std::int32_t> display_transform{1};
    std::atomic<double> transform_coefficient{0.1};
    std::atomic<double> asinh_stretch{1.0};
    std::atomic<double> asinh_black_point{0.2};
    std::atomic<std::int32_t> brightness_16{1};    // multiplier of 16-bit samples; 1 not active
    std::atomic<std::int32_t> display_quality{1};  // 1 full size; q shows 1/q of each side
    State_Flag display_changed{false};  // display performance or quality changed
    State_Flag view_changed{false};     // zoom or canvas size changed
    State_Flag refresh_preview{false};  // convert the current frame again
    State_Flag markers_changed{false};  // saturation colour or switch changed
    State_Flag equalise_preview{false};
    State_Flag negative_preview{false};
    // 0 off, 1 on, 2 switch-off requested (the preview writes 0 once it let go).
    std::atomic<std::int32_t> saturation_markers{0};
    std::atomic<std::int32_t> saturation_threshold{0};  // distance below full scale
    std::atomic<std::int32_t> saturation_colour[3]{255, 0, 0};  // red, green, blue
    State_Flag show_reticle{false};
    // 0 concentric, 1 crosshair, 2 thirds, 3 edge and centre, 4 perimeter, 5 custom.
    std::atomic<std::int32_t> reticle_type{5};
    std::atomic<std::int32_t> reticle_colour[3]{0, 255, 0};
    struct Offset {
        std::atomic<float> x;
        std::atomic<float> y;
    };
    Offset reticle_offset{{1.0f}, {1.0f}};  // from the view centre, view pixels
    std::atomic<double> display_scale{1.0};  // displayed pixels per frame pixel
    std::atomic<double> content_scale{1.0};  // physical pixels per window pixel
    Offset pan_offset{{0.0f}, {0.0f}};       // one pan step of the OpenGL preview
    State_Flag pan_changed{false};
    State_Flag image_exceeds_view{false};
    // The rectangle dragged on the preview, view pixels; after a confirmed
    // region of interest the start holds its origin in frame pixels.
    struct Rectangle {
        std::atomic<std::int32_t> start_x;
        std::atomic<std::int32_t> start_y;
        std::atomic<std::int32_t> end_x;
        std::atomic<std::int32_t> end_y;
    };
    Rectangle roi_drag_rect{{0}, {0}, {0}, {0}};
    struct Size {
        std::atomic<std::int32_t> width;
        std::atomic<std::int32_t> height;
    };
    Size roi_size{{0}, {0}};  // frame pixels, of the confirmed region
    State_Flag roi_drawing{false};

    // Digital cameras: the raw decoder's processing of camera raw files
    // (black point, in-camera white balance); set by the main window.
    State_Flag dslr_processing{true};

private:
    void Reset_Preview_Fields();

    std::unique_ptr<Motion_Settings> own_motion_settings_;
};

static_assert(sizeof(State_Flag) == 1, "a flag is one byte");
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "64-bit atomics must be lock-free");
static_assert(std::atomic<double>::is_always_lock_free, "double atomics must be lock-free");
static_assert(std::atomic<std::chrono::system_clock::time_point>::is_always_lock_free,
              "the frame time must be lock-free");
