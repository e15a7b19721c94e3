/*
 * Takes a Lumenera camera from listing to close and turns library failures into log lines and
 * exceptions. Count_Cameras has to run first, since opening and naming check their index against
 * its count. Open_Camera stores the handle that the later calls use, and Apply_Frame_Setup fills
 * the format that Take_Frame and Set_Roi build on. Both fetch methods hand Take_Frame to
 * base-class helpers as the source of raw bytes. End_Camera_Loop marks the end, stops the stream
 * and decides whether Close_Camera may release the handle.
 */
#include "cameras/makers/lucam_processor.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "capture/capture_state.h"
#include "core/log.h"

namespace Korvinex {

namespace {

// Program ids this processor answers itself.
constexpr int Id_Auto_Exposure = 60042;
constexpr int Id_One_Shot_Exposure = 60043;
constexpr int Id_One_Shot_Gain = 60044;
constexpr int Id_Auto_Gain = 60045;
constexpr int Id_Digital_White_Balance = 60046;
constexpr int Id_One_Shot_White_Balance = 60047;
constexpr int Id_Stream_Mode = 60048;
constexpr int Id_Option_36 = 60049;
constexpr int Id_Greyscale_Transform = 60050;
constexpr int Id_Option_22 = 60051;
constexpr int Id_Bit_Mapping = 60052;
constexpr int Id_Flip = 950002;
constexpr int Id_Exposure_Mode = 950003;
constexpr int Id_Software_Auto_Wb = 2021072801;

// The brightness that one-shot exposure and one-shot gain both aim for; 255 is the top of the
// uint8_t range.
constexpr uint8_t One_Shot_Target = 255;
// Slept once per refused request, so that a caller which asks again at once does not keep a core
// busy.
constexpr auto Loop_Ended_Pause = std::chrono::milliseconds(1);

// Program control number on the left, id for the methods below on the right: control 4 becomes
// LUCAM_PROP_GAIN, control 46 becomes 60042. Library properties and the processor's own ids meet
// in the same switch statements, so a new own id must differ from each property. No row leads to
// LUCAM_PROP_EXPOSURE, because exposure is written through Set_Exposure.
const Control_Map_Row Lucam_Control_Map[] = {
    {4, LUCAM_PROP_GAIN},         {5, LUCAM_PROP_GAMMA},          {6, LUCAM_PROP_BRIGHTNESS},
    {9, LUCAM_PROP_HUE},          {10, LUCAM_PROP_SATURATION},    {11, LUCAM_PROP_GAIN_RED},
    {13, LUCAM_PROP_GAIN_BLUE},   {21, Id_Stream_Mode},           {22, Id_Option_22},
    {36, Id_Option_36},           {37, Id_Greyscale_Transform},   {40, Id_Bit_Mapping},
    {41, Id_Flip},                {45, Id_Auto_Gain},             {46, Id_Auto_Exposure},
    {47, Id_Digital_White_Balance}, {49, Id_One_Shot_Gain},       {50, Id_One_Shot_Exposure},
    {51, Id_One_Shot_White_Balance}, {77, Id_Exposure_Mode},
};

struct Error_Name {
    uint32_t code;
    const char* name;
};

// The codes have gaps and are searched from the top, so the order of rows is free. Code 12, for
// example, has no row and comes out as its number.
const Error_Name Lucam_Error_Names[] = {
    {0, "LucamNoError"},
    {1, "LucamNoSuchIndex"},
    {2, "LucamSnapshotNotSupported"},
    {3, "LucamInvalidPixelFormat"},
    {4, "LucamSubsamplingZero"},
    {5, "LucamBusy"},
    {6, "LucamFailedToSetSubsampling"},
    {7, "LucamFailedToSetStartPosition"},
    {8, "LucamPixelFormatNotSupported"},
    {9, "LucamInvalidFrameFormat"},
    {10, "LucamPreparationFailed"},
    {11, "LucamCannotRun"},
    {14, "LucamNotRunning"},
    {16, "LucamCannotSetupFrameFormat"},
    {18, "LucamCameraNotFound"},
    {19, "LucamTimeout"},
    {20, "LucamPropertyUnknown"},
    {21, "LucamPropertyUnsupported"},
    {28, "LucamUndeterminedFrameFormat"},
    {29, "LucamInvalidParameter"},
    {30, "LucamNotEnoughResources"},
    {46, "Insufficient Light"},
    {66, "Too much light"},
    {68, "LucamUnknownCameraModel"},
    {71, "LucamAlreadyInitialised"},
    {79, "LucamUnexpectedError"},
    {80, "LucamStreamingStopped"},
    {85, "LucamUnknownError"},
};

// The labels of the properties whose ranges are logged, 13 characters each.
const char* Control_Label(int sdk_id) {
    switch (sdk_id) {
        case LUCAM_PROP_BRIGHTNESS: return "BRIGHTNESS : ";
        case LUCAM_PROP_CONTRAST: return "CONTRAST   : ";
        case LUCAM_PROP_HUE: return "HUE        : ";
        case LUCAM_PROP_SATURATION: return "SATURATION : ";
        case LUCAM_PROP_GAMMA: return "GAMMA      : ";
        case LUCAM_PROP_EXPOSURE: return "EXPOSURE   : ";
        case LUCAM_PROP_GAIN: return "GAIN       : ";
        case LUCAM_PROP_GAIN_RED: return "RED        : ";
        case LUCAM_PROP_GAIN_BLUE: return "BLUE       : ";
        case LUCAM_PROP_GAIN_GREEN1: return "GREEN1     : ";
        case LUCAM_PROP_GAIN_GREEN2: return "GREEN2     : ";
        // Null tells Log_Control_Values that the property has no label.
        default: return nullptr;
    }
}

// The properties the program writes: the library's own, scaled by 1000.
bool Is_Written_Property(int sdk_id) {
    switch (sdk_id) {
        case LUCAM_PROP_BRIGHTNESS:
        case LUCAM_PROP_CONTRAST:
        case LUCAM_PROP_HUE:
        case LUCAM_PROP_SATURATION:
        case LUCAM_PROP_GAMMA:
        case LUCAM_PROP_GAIN:
        case LUCAM_PROP_GAIN_RED:
        case LUCAM_PROP_GAIN_BLUE:
        case LUCAM_PROP_GAIN_GREEN1:
        case LUCAM_PROP_GAIN_GREEN2: return true;
        // LUCAM_PROP_EXPOSURE ends here too: Set_Control does not write it, since only
        // Set_Exposure also keeps exposure_ms_ in step for the snapshots.
        default: return false;
    }
}

}  // namespace

std::string Lucam_Error_Name(uint32_t code) {
    for (const Error_Name& e : Lucam_Error_Names)
        if (e.code == code) return e.name;
    return "The error code was: " + std::to_string(code);
}

lucam_Processor::lucam_Processor() = default;

// The camera is closed by the capture thread (Close_Camera), not here.
lucam_Processor::~lucam_Processor() = default;

// ---- Errors.

void lucam_Processor::Raise_Error(const std::string& context, uint32_t code) {
    // Callers read the code right after the failed call and pass it in, because a further library
    // call could replace it. Code 19 with "Unable to set exposure" throws "Unable to set exposure
    // | LucamTimeout".
    const std::string name = Lucam_Error_Name(code);
    Log_Line("[LUM] " + context + " error code was: " + name, 31);
    throw std::runtime_error(context + " | " + name);
}

// For faults the processor finds itself, where the library has no code to name. The exception
// carries the text without the log prefix.
void lucam_Processor::Raise_Error_Text(const std::string& text) {
    Log_Line("[LUM] " + text, 31);
    throw std::runtime_error(text);
}

// ---- Listing and opening.

int lucam_Processor::Count_Cameras() {
    const int32_t count = LucamNumCameras();
    if (count < 0) {
        Log_Line("[LUM] Driver returned a negative number", 31);
        return 0;
    }
    // Limited before the cast: 65536 would wrap to 0 and look like no camera at all.
    camera_count_ = static_cast<uint16_t>(count > 65535 ? 65535 : count);
    return camera_count_;
}

// Each failed test throws, so callers may use the index afterwards without a further check. With
// two cameras counted, 0 and 1 pass and 2 ends in error 2; a count of 0 ends in error 1 whatever
// the index.
void lucam_Processor::Check_Camera_Index(int index) {
    if (camera_count_ == 0) Raise_Error_Text("Internal error in the Lumenera subsystem, error 1");
    if (index < 0 || index >= camera_count_) Raise_Error_Text("Internal error in the Lumenera subsystem, error 2");
}

std::string lucam_Processor::Get_Camera_Name_At(int index) {
    Check_Camera_Index(index);
    return Parse_Camera_Details(index);
}

std::string lucam_Processor::Parse_Camera_Details(int index) {
    // The list need only reach the wanted entry: index 2 asks for three records. A negative index
    // is not caught here, so callers run Check_Camera_Index first.
    std::vector<LUCAM_VERSION> versions(static_cast<size_t>(index) + 1);
    const int32_t listed = LucamEnumCameras(versions.data(), static_cast<uint32_t>(versions.size()));
    if (listed == -1) Raise_Error("Unable to parse camera details", LucamGetLastError());
    // A camera unplugged since the count leaves its entry unfilled.
    if (listed <= index) Raise_Error_Text("Internal error in the Lumenera subsystem, error 2");
    // The id stands for the model, not the single camera, so two cameras of one model get the same
    // name.
    const uint32_t model = versions[static_cast<size_t>(index)].cameraid;
    if (model == 423) return "LuCam: Infinity 2-2C";
    return "LuCam: " + std::to_string(model);
}

void lucam_Processor::Open_Camera(int camera) {
    Check_Camera_Index(camera);
    Log_Line("[LUM] Attempting to open the camera", 37);
    // A second open keeps the handle in use; opening again would overwrite it and leave the first
    // one without an owner.
    if (open_.load()) {
        Log_Line_Value("[LUM] Camera already open: ", camera, 37);
        return;
    }
    // The library numbers cameras from 1, the listing from 0: index 0 opens camera 1.
    LUCAM_HANDLE handle = LucamCameraOpen(static_cast<uint32_t>(camera) + 1);
    if (handle == nullptr) Raise_Error("Unable to open camera", LucamGetLastError());
    // Read_Control works through handle_, so the handle is stored before the sizes are read.
    handle_ = handle;
    try {
        max_width_ = static_cast<uint16_t>(Read_Control(LUCAM_PROP_MAX_WIDTH));
        max_height_ = static_cast<uint16_t>(Read_Control(LUCAM_PROP_MAX_HEIGHT));
    } catch (const std::exception&) {
        // Left open, the camera would refuse the next attempt.
        LucamCameraClose(handle_);
        handle_ = nullptr;
        throw;
    }
    // Both values are constants here, not read from the camera.
    max_binning_ = 2;
    adc_bits_ = 12;
    // The name the listing gave the camera, for the status line and the files' headers.
    try {
        camera_name_ = Parse_Camera_Details(camera);
    } catch (const std::exception&) {
        // A failed name lookup costs only the name; the camera stays open and usable.
        camera_name_.clear();
    }
    // Set last, so that an attempt which threw earlier still counts as closed and can be repeated
    // from the start.
    open_.store(true);
    Log_Line_Value("[LUM] Opened camera number: ", camera, 37);
}

// The list is fixed and needs no library call. The codes in it are what Apply_Frame_Setup later
// writes into the frame format.
void lucam_Processor::Discover_Pixel_Formats() {
    formats_ = {{"Uncompressed", "RAW 8", Raw8}, {"Uncompressed", "RAW 16", Raw16}};
    format_count_ = static_cast<uint16_t>(formats_.size());
}

// The last entry is the full sensor size that Open_Camera read, so the camera has to be open
// before this runs.
void lucam_Processor::Discover_Resolutions() {
    resolutions_ = {{320, 240}, {640, 480}, {800, 600}, {1280, 960}, {1280, 1024}, {1600, 1200},
                    {max_width_, max_height_}};
    resolution_count_ = static_cast<uint16_t>(resolutions_.size());
}

// ---- Frame set-up and streaming.

void lucam_Processor::Apply_Frame_Setup(bool&) {
    Log_Line("[LUM] Initialising the camera", 37);
    float rate = 0.0f;
    // Starting from the camera's current format keeps the fields that are not set below, such as
    // the offsets, at values the camera itself reported.
    if (!LucamGetFormat(handle_, &format_, &rate)) Raise_Error("Unable to get format information", LucamGetLastError());
    // Asked first without an array, just for the count that sizes the list; the second call fills
    // it. Entries start at 0, so one that stays unfilled cannot win the search for the fastest
    // rate.
    const uint32_t rates = LucamEnumAvailableFrameRates(handle_, 1, nullptr);
    if (rates == 0) Raise_Error("Unable to get frame rate information", LucamGetLastError());
    std::vector<float> list(rates, 0.0f);
    LucamEnumAvailableFrameRates(handle_, rates, list.data());
    // Keeps the highest rate: from a start of 0, a list of 7.5, 15 and 30 leaves 30. Set_Roi uses
    // the same rate when it sets the format again.
    for (float r : list)
        if (r > frame_rate_) frame_rate_ = r;

    format_.pixelFormat = static_cast<uint32_t>(pixel_format_);
    format_.width = frame_width_;
    format_.height = frame_height_;
    // With no subsampling the frame has exactly width times height pixels, which the size check in
    // Take_Frame relies on.
    format_.subSampleX = 1;
    format_.subSampleY = 1;
    if (!LucamSetFormat(handle_, &format_, frame_rate_))
        Raise_Error("Unable to set the format information", LucamGetLastError());

    // Take_Frame renews the timeout and the format before each snapshot. If the mode changes only
    // after a set-up in video mode, the trigger and buffering fields still hold the zeros they
    // were constructed with.
    if (exposure_mode_.load() != 1) {
        snapshot_.useHwTrigger = 0;
        snapshot_.timeout = 1000.0f;
        snapshot_.format = format_;
        snapshot_.bufferlastframe = 0;
    }

    float minimum = 0.0f;
    float maximum = 0.0f;
    float def = 0.0f;
    int32_t flags = 0;
    // A failure is not raised here: -1 is stored instead, and Get_Control_Range then keeps the
    // maximum the library gives it at that moment.
    if (LucamPropertyRange(handle_, LUCAM_PROP_EXPOSURE, &minimum, &maximum, &def, &flags)) {
        char text[64];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(maximum));
        Log_Line(std::string("[LUM] Found exposure max value: ") + text, 37);
        exposure_max_.store(maximum);
    } else {
        Log_Line("[LUM] Unable to find max exposure value, too early, will try again later", 37);
        exposure_max_.store(-1.0f);
    }
    // Lifted only at the end of a successful set-up. After an earlier loop end, a set-up that
    // throws leaves frame requests blocked.
    Mark_Loop_Ended(false);
    ended_logged_.store(false);
    Log_Line("[LUM] Camera is initialised", 37);
}

void lucam_Processor::Start_Streaming() {
    // Snapshots need no running stream, so outside video mode this returns without an error and
    // callers need not check the mode.
    if (exposure_mode_.load() != 1) return;
    Log_Line("[LUM] Starting streaming", 37);
    if (streaming_.load()) {
        Log_Line("[LUM] Streaming already active", 37);
        return;
    }
    if (!LucamStreamVideoControl(handle_, LUCAM_START_STREAMING, nullptr))
        Raise_Error("Unable to activate streaming", LucamGetLastError());
    // Recorded only once the library has agreed, so a failed start can be tried again instead of
    // being skipped as already active.
    streaming_.store(true);
    Log_Line("[LUM] Streaming started", 37);
}

// End_Camera_Loop and Set_Roi call this while they hold the lifetime lock. It looks at the stream
// flag and not at the exposure mode, so a stream started in video mode is still stopped after a
// switch to snapshots.
void lucam_Processor::Stop_Streaming() {
    Log_Line("[LUM] Stopping streaming", 37);
    if (!streaming_.load()) {
        Log_Line("[LUM] Streaming not active", 37);
        return;
    }
    if (!LucamStreamVideoControl(handle_, LUCAM_STOP_STREAMING, nullptr))
        Raise_Error("Unable to activate streaming", LucamGetLastError());
    streaming_.store(false);
    Log_Line("[LUM] Streaming stopped", 37);
}

void lucam_Processor::End_Camera_Loop(int allow_close) {
    // The capture thread may be closing the camera: the stop waits for that.
    const auto lifetime = Lock_Camera_Lifetime();
    Log_Line("[LUM] Ending camera loop", 37);
    // Raised before the stream stops: a frame request that fails because of the stop then finds
    // the loop ended and returns false instead of raising an error.
    Mark_Loop_Ended(true);
    // Close_Camera tests this; with 0 the camera stays open after the loop. It is stored before
    // the stop, which may throw.
    close_allowed_.store(allow_close != 0);
    // camera_mutex_ is not taken for this call. Take_Frame holds it while it waits for a frame,
    // and the stop must be able to reach the library during that wait.
    Stop_Streaming();
    Log_Line("[LUM] Ending camera loop complete", 37);
}

void lucam_Processor::Close_Camera() {
    Log_Line("[LUM] Attempting to close camera, waiting for lock", 37);
    const auto lifetime = Lock_Camera_Lifetime();
    // A second close ends here as well, so the handle is not given back twice.
    if (!close_allowed_.load() || !open_.load()) {
        Log_Line("[LUM] Camera is not currently open or is not going to be closed", 37);
        return;
    }
    // Waits until a running frame request has left the library, so the handle is not closed under
    // it. The lifetime lock comes first, then this mutex; code that needs both must keep that
    // order or two threads can block each other.
    std::lock_guard<std::mutex> hold(camera_mutex_);
    if (!LucamCameraClose(handle_)) Raise_Error("Unable to close the camera", LucamGetLastError());
    // Changed only after the library has closed the camera; if it refuses, the handle and the open
    // flag stay for another attempt.
    open_.store(false);
    // Were this left true, the next Start_Streaming would take the stream for active and skip the
    // start.
    streaming_.store(false);
    handle_ = nullptr;
    Log_Line("[LUM] Camera is closed", 37);
}

// Has no way to reconnect, so each call reports the camera as offline by throwing.
void lucam_Processor::Reset_Connection() {
    Log_Line("LUM] Connection monitor not implemented", 35);
    throw std::runtime_error("Camera offline, connection monitor not implemented");
}

// ---- Fetching.

bool lucam_Processor::Take_Frame(uint8_t* destination) {
    // Once the loop has ended the stream is stopped: nothing is waited for.
    if (Loop_Ended()) {
        std::this_thread::sleep_for(Loop_Ended_Pause);
        // The exchange returns the earlier value, so just the first refused request writes the
        // line; Apply_Frame_Setup arms it again.
        if (!ended_logged_.exchange(true)) Log_Line("[LUM] Blocking exposure", 37);
        return false;
    }
    std::lock_guard<std::mutex> hold(camera_mutex_);
    // The library writes a whole frame of the format: never more than the
    // engine's buffer holds.
    const uint64_t frame = static_cast<uint64_t>(format_.width) * format_.height * (format_.pixelFormat == Raw16 ? 2 : 1);
    const uint32_t buffer = frame_bytes_.load();
    // A recorded size of 0 counts as not known, and no comparison is made.
    if (buffer > 0 && buffer < frame) Raise_Error_Text("The frame is larger than its buffer");
    // Stamped before the request, so the time marks the start of the wait and not the arrival of
    // the frame.
    if (state_ != nullptr && state_->output_format.load() == 5) Stamp_Frame_Time();
    LUCAM_BOOL taken = 0;
    if (exposure_mode_.load() == 1) {
        taken = LucamTakeVideo(handle_, 1, destination);
    } else {
        // A snapshot exposes for the exposure in force and may take a
        // second more than that to arrive.
        const float exposure = exposure_ms_.load();
        // Set anew for each snapshot, because Set_Exposure stores the value only in exposure_ms_.
        // An exposure of 250 ms gives a timeout of 1250 ms.
        snapshot_.exposure = exposure;
        snapshot_.gain = 1.0f;
        snapshot_.timeout = exposure + 1000.0f;
        snapshot_.format = format_;
        taken = LucamTakeSnapshot(handle_, &snapshot_, destination);
    }
    if (taken) return true;
    // Read straight after the failed request, before another library call can replace the code.
    const uint32_t code = LucamGetLastError();
    // The stream was stopped under the request: the loop is ending.
    if (Loop_Ended()) return false;
    Raise_Error("Exposure error", code);
}

// Take_Frame goes along as a callback that fills the buffer it is given and answers false when
// there is no frame.
void lucam_Processor::Fetch_Frame_8(uint8_t* destination) {
    Fetch_Into_8(destination, 0, [this](uint8_t* buffer) { return Take_Frame(buffer); });
}

// The callback sees the 16-bit frame as plain bytes, since the library's calls take a byte pointer
// for both depths.
void lucam_Processor::Fetch_Frame_16(uint16_t* destination) {
    Fetch_Into_16(destination, [this](uint8_t* buffer) { return Take_Frame(buffer); });
}

// ---- Controls.

void lucam_Processor::Set_Exposure(int64_t exposure) {
    // The library counts milliseconds.
    const float ms = static_cast<float>(exposure) / 1000.0f;
    if (!LucamSetProperty(handle_, LUCAM_PROP_EXPOSURE, ms, 0)) Raise_Error("Unable to set exposure", LucamGetLastError());
    // Stored only after the camera has accepted it, so a refused exposure does not change later
    // snapshots.
    exposure_ms_.store(ms);
    Log_Exposure_Change(LUCAM_PROP_EXPOSURE, exposure, "[LUM]", true, true);
}

void lucam_Processor::Set_Control(int sdk_id, int value, const std::string&) {
    // The one-shot and white-balance calls measure over a window; starting at 0, 0 with the
    // frame's own size, it covers the whole frame.
    const uint32_t w = frame_width_;
    const uint32_t h = frame_height_;
    LUCAM_BOOL done = 1;
    switch (sdk_id) {
        case Id_One_Shot_Exposure: done = LucamOneShotAutoExposure(handle_, One_Shot_Target, 0, 0, w, h); break;
        case Id_One_Shot_Gain: done = LucamOneShotAutoGain(handle_, One_Shot_Target, 0, 0, w, h); break;
        case Id_Digital_White_Balance: done = LucamDigitalWhiteBalance(handle_, 0, 0, w, h); break;
        case Id_One_Shot_White_Balance: done = LucamOneShotAutoWhiteBalance(handle_, 0, 0, w, h); break;
        // Nothing is sent to the camera here; Take_Frame reads the mode when it asks for a frame.
        case Id_Stream_Mode: exposure_mode_.store(value); return;
        // These ids are accepted and ignored, with no library call and no error.
        case Id_Auto_Exposure:
        case Control_Not_Available:
        case Id_Software_Auto_Wb: return;
        default:
            // Own ids without a case, such as Id_Flip, end here with a log line instead of
            // reaching the library as if they were properties.
            if (!Is_Written_Property(sdk_id)) {
                Log_Line("[LUCAM] Control invalid, fall-through", 37);
                return;
            }
            // The program's values are the library's times 1000.
            done = LucamSetProperty(handle_, static_cast<uint32_t>(sdk_id), static_cast<float>(value) / 1000.0f, 0);
            if (done) Log_Exposure_Change(sdk_id, value, "[LUM]", false, true);
            break;
    }
    if (!done) Raise_Error("Control error ", LucamGetLastError());
}

int lucam_Processor::Read_Control(int sdk_id) {
    // A control without a mapping gets the marker back, and the camera is not asked.
    if (sdk_id == Control_Not_Available) return Control_Not_Available;
    float value = 0.0f;
    int32_t flags = 0;
    if (!LucamGetProperty(handle_, static_cast<uint32_t>(sdk_id), &value, &flags))
        Raise_Error("Unable to get control value", LucamGetLastError());
    // The two sizes are pixel counts and stay unscaled, as Open_Camera needs them: a width of 1600
    // returns 1600, while a gain of 1.5 returns 1500.
    if (sdk_id == LUCAM_PROP_MAX_WIDTH || sdk_id == LUCAM_PROP_MAX_HEIGHT) return static_cast<int>(value);
    return static_cast<int>(value * 1000.0f);
}

void lucam_Processor::Get_White_Balance(int& red, int& green, int& blue, int& white_balance) {
    // Red and blue come from the camera and a failed read throws; the other two outputs are set to
    // 0.
    red = Read_Control(LUCAM_PROP_GAIN_RED);
    green = 0;
    blue = Read_Control(LUCAM_PROP_GAIN_BLUE);
    white_balance = 0;
}

void lucam_Processor::Log_Control_Values(int sdk_id, double minimum, double maximum) {
    const char* label = Control_Label(sdk_id);
    std::ostringstream text;
    text << "[LUM] Control values: ";
    if (label == nullptr)
        Log_Line("[LUM] show_ctrl_values_in_control - not found", 37);
    else
        text << label << minimum << " | " << maximum;
    Log_Line(text.str(), 37);
}

bool lucam_Processor::Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum, int& step) {
    step = 1;
    float low = 0.0f;
    float high = 0.0f;
    float def = 0.0f;
    int32_t flags = 0;
    // The marker is tested first, so it is not passed to the library. Either failure leaves a
    // range of zeros with step 1.
    if (sdk_id == Control_Not_Available ||
        !LucamPropertyRange(handle_, static_cast<uint32_t>(sdk_id), &low, &high, &def, &flags)) {
        default_value = minimum = maximum = 0;
        return false;
    }
    // Scaled in double, because a float cannot hold each whole number above 16,777,216.
    double scaled_low = static_cast<double>(low) * 1000.0;
    double scaled_high = static_cast<double>(high) * 1000.0;
    const double scaled_def = static_cast<double>(def) * 1000.0;
    const float stored_max = exposure_max_.load();
    // For exposure, a maximum noted at set-up takes precedence over the one just read; the -1
    // stored when that failed leaves the library's value in place.
    if (sdk_id == LUCAM_PROP_EXPOSURE && stored_max > 0.0f) scaled_high = static_cast<double>(stored_max) * 1000.0;
    Log_Control_Values(sdk_id, scaled_low, scaled_high);
    minimum = static_cast<int>(scaled_low);
    maximum = static_cast<int>(scaled_high);
    default_value = static_cast<int>(scaled_def);
    Log_Exposure_Range(sdk_id, maximum, minimum, default_value, "[LUM]", sdk_id == LUCAM_PROP_EXPOSURE);
    return true;
}

bool lucam_Processor::Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum, int& step) {
    Log_Line("[LUCAM] Discovering exposure capabilities", 37);
    int def = 0;
    int low = 0;
    int high = 0;
    // The scaled range turns the library's milliseconds into microseconds: a minimum of 0.5 ms
    // arrives as 500. The results are only widened to 64 bits afterwards.
    if (!Get_Control_Range(LUCAM_PROP_EXPOSURE, def, low, high, step)) {
        default_value = minimum = maximum = 0;
        step = 1;
        return false;
    }
    default_value = def;
    minimum = low;
    maximum = high;
    return true;
}

int lucam_Processor::Map_Control_Id(int control) { return Map_From_Table(Lucam_Control_Map, control); }

// Own ids are answered from constants or the frame format; other ids are put to the library, which
// needs an open camera.
bool lucam_Processor::Is_Control_Available(int sdk_id) {
    switch (sdk_id) {
        case Id_One_Shot_Exposure:
        case Id_One_Shot_Gain:
        case Id_Digital_White_Balance:
        case Id_One_Shot_White_Balance:
        case Id_Stream_Mode:
        case Id_Flip: return true;
        case Id_Auto_Exposure:
        case Id_Auto_Gain:
        case Id_Option_36:
        case Id_Greyscale_Transform:
        case Id_Exposure_Mode:
        case Control_Not_Available: return false;
        // These depend on the chosen pixel format, so the answer has to be asked for again after a
        // change of format.
        case Id_Option_22:
        case Id_Bit_Mapping: return pixel_format_ == Raw16;
        case Id_Software_Auto_Wb: return Needs_Debayer();
        default: {
            float low = 0.0f;
            float high = 0.0f;
            float def = 0.0f;
            int32_t flags = 0;
            // Only the success of the query counts; the limits it returns are dropped.
            return LucamPropertyRange(handle_, static_cast<uint32_t>(sdk_id), &low, &high, &def, &flags) != 0;
        }
    }
}

// ---- Region of interest.

void lucam_Processor::Set_Roi() {
    const int x = state_ != nullptr ? state_->roi_x.load() : 0;
    const int y = state_ != nullptr ? state_->roi_y.load() : 0;
    // Offsets stay on whole Bayer cells.
    format_.xOffset = static_cast<uint32_t>(x + (x & 1));
    format_.yOffset = static_cast<uint32_t>(y + (y & 1));
    // The stream is stopped and started again without a loop end between.
    const auto lifetime = Lock_Camera_Lifetime();
    Stop_Streaming();
    const LUCAM_BOOL set = LucamSetFormat(handle_, &format_, frame_rate_);
    // Saved before the restart, whose own library call could replace it. The stream is started
    // again even if the format was refused, and the error is raised after that.
    const uint32_t code = set ? 0 : LucamGetLastError();
    Start_Streaming();
    if (!set) Raise_Error("Unable to set the format information", code);
}

int lucam_Processor::Get_Roi_Start(int& x, int& y) {
    x = y = 0;
    return 1;
}

void lucam_Processor::Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) {
    is_16_bit = pixel_format_ == Raw16;
    // The same constant as adc_bits_ in Open_Camera; the two have to change together.
    adc_bits = 12;
}

}  // namespace Korvinex
