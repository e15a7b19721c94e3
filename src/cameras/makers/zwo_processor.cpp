/*
 * Drives ZWO cameras through the ASI library: it lists and opens them, applies the frame format
 * and delivers images from the video stream or from single exposures. Opening comes first, because
 * it stores the camera id and the properties that the later calls answer from. A fetch that
 * reaches the camera holds the camera mutex throughout, while atomic flags raised by other calls
 * make it return early or throw. Generic control numbers pass through a table to library ids or to
 * ids handled here. Most failed library calls end as a red log line and a std::runtime_error.
 */
#include "cameras/makers/zwo_processor.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "capture/capture_state.h"
#include "core/log.h"

namespace Korvinex {

namespace {

// Program ids this processor answers itself; they never reach the library.
constexpr int Id_Auto_Exposure = 26;
constexpr int Id_Auto_Gain = 27;
constexpr int Id_Auto_White_Balance = 28;
constexpr int Id_Cooler_State = 29;
constexpr int Id_Sensor_Count = 30;
constexpr int Id_Greyscale_Transform = 31;
constexpr int Id_Option_36 = 32;
constexpr int Id_Option_22 = 33;
constexpr int Id_Software_Controls = 34;
constexpr int Id_Bit_Mapping = 35;
constexpr int Id_Flip = 950002;
constexpr int Id_Exposure_Mode = 950003;
constexpr int Id_Software_Auto_Wb = 2021072801;

// The library's image types under local names. pixel_format_ is compared with these and handed
// unchanged to ASISetROIFormat.
constexpr int Code_Raw8 = ASI_IMG_RAW8;
constexpr int Code_Rgb24 = ASI_IMG_RGB24;
constexpr int Code_Raw16 = ASI_IMG_RAW16;
constexpr int Code_Y8 = ASI_IMG_Y8;

// The longest single wait inside ASIGetVideoData. Video_Fetch looks at the abort flag between such
// waits, not during one.
constexpr int Video_Wait_Ms = 1000;
constexpr auto Poll_Pause = std::chrono::milliseconds(1);
constexpr auto Lost_Camera_Pause = std::chrono::milliseconds(10);

// Generic control numbers to the library's and this processor's ids.
const Control_Map_Row Zwo_Control_Map[] = {
    {1, ASI_BANDWIDTHOVERLOAD}, {2, ASI_HIGH_SPEED_MODE},
    {3, ASI_EXPOSURE},          {4, ASI_GAIN},
    {5, ASI_GAMMA},             {6, ASI_OFFSET},
    {11, ASI_WB_R},             {13, ASI_WB_B},
    {22, Id_Option_22},         {24, ASI_COOLER_ON},
    {25, ASI_TARGET_TEMP},      {26, ASI_COOLER_POWER_PERC},
    {27, Id_Cooler_State},      {28, Id_Sensor_Count},
    {29, ASI_TEMPERATURE},      {32, ASI_FAN_ON},
    {33, ASI_ANTI_DEW_HEATER},  {36, Id_Option_36},
    {37, Id_Greyscale_Transform}, {40, Id_Bit_Mapping},
    {41, Id_Flip},              {45, Id_Auto_Gain},
    {46, Id_Auto_Exposure},     {47, Id_Auto_White_Balance},
    {55, Id_Software_Controls}, {77, Id_Exposure_Mode},
};

// "1, 31, 0" becomes "1.31.0".
std::string Tidy_Version(const char* text) {
    // A null text gives an empty string, so Get_Sdk_Version then returns only its prefix. Blanks
    // and tabs are dropped wherever they stand, not just after commas.
    std::string out;
    if (text == nullptr) return out;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == ',')
            out += '.';
        else if (*c != ' ' && *c != '\t')
            out += *c;
    }
    return out;
}

}  // namespace

std::string Asi_Error_Name(int code) {
    switch (code) {
        case 0: return "Success";
        case 1: return "Invalid Index";
        case 2: return "Invalid ID";
        case 3: return "Invalid Control Type";
        case 4: return "Camera Closed";
        case 5: return "Camera Removed";
        case 6: return "Invalid Camera Path";
        case 7: return "Invalid File Format";
        case 8: return "Invalid Size";
        case 9: return "Invalid Image Type";
        case 10: return "Out of Boundary";
        case 11: return "Camera Timeout";
        case 12: return "Invalid Sequence";
        case 13: return "Buffer too small";
        case 14: return "Video mode Active";
        case 15: return "Exposure in progress";
        case 16: return "General Error";
        default: return "Undefined Error";
    }
}

zwo_Processor::zwo_Processor() = default;

// The camera is closed by the capture thread (Close_Camera), not here.
zwo_Processor::~zwo_Processor() = default;

// ---- Errors.

void zwo_Processor::Raise_Error(const std::string& context, int code) {
    // One string serves both the log and the exception, so a caught message matches the logged one
    // apart from the "[ZWO] " prefix.
    const std::string text = context + ": " + Asi_Error_Name(code);
    Log_Line("[ZWO] " + text, 31);
    throw std::runtime_error(text);
}

void zwo_Processor::Raise_Text(const std::string& text) {
    Log_Line("[ZWO] " + text, 31);
    throw std::runtime_error(text);
}

void zwo_Processor::Raise_Name(int code) {
    const std::string text = Asi_Error_Name(code);
    Log_Line("[ZWO] " + text, 31);
    throw std::runtime_error(text);
}

void zwo_Processor::Raise_Lost(const std::string& context, int code) {
    // The callers are fetches that still hold camera_mutex_, so a mode switch or a close waits out
    // this pause as well.
    std::this_thread::sleep_for(Lost_Camera_Pause);
    Raise_Error(context, code);
}

// ---- Listing and opening.

int zwo_Processor::Count_Cameras() {
    // The count is also kept for Check_Index. Until this has run, camera_count_ is 0 and every
    // index is refused.
    int count = ASIGetNumOfConnectedCameras();
    if (count < 0) count = 0;
    camera_count_ = static_cast<uint16_t>(count);
    return count;
}

void zwo_Processor::Check_Index(int index) {
    // The index is judged against the last Count_Cameras, not against a fresh count. With two
    // cameras counted, 0 and 1 pass, while -1 and 2 throw.
    if (camera_count_ == 0) Raise_Text("No ZWO cameras found");
    if (index < 0 || index >= camera_count_) Raise_Text("Internal error in the ZWO subsystem");
}

std::string zwo_Processor::Get_Camera_Name_At(int index) {
    Check_Index(index);
    // Read into a record of its own: listing other cameras must not change
    // what the opened camera's processor knows of it.
    ASI_CAMERA_INFO info{};
    const int result = ASIGetCameraProperty(&info, index);
    if (result != ASI_SUCCESS) Raise_Error("Unable to get camera properties", result);
    return info.Name;
}

void zwo_Processor::Open_Camera(int camera) {
    Check_Index(camera);
    Log_Line("[ZWO] Opening Camera", 37);
    // On this path nothing is sent to the camera, and properties_ and camera_id_ keep the values
    // of the first opening.
    if (is_open_.load()) {
        Log_Line_Value("[ZWO] Camera already open: ", camera, 37);
        // A loop that was ended to change the frame set-up starts again on
        // the open camera: its next loop must be let through.
        abort_.exchange(false);
        // End_Camera_Loop raised this flag. Left up, it would make Fetch_Frame return without
        // touching the camera.
        not_ready_.exchange(false);
        Mark_Loop_Ended(false);
        return;
    }
    // Reads straight into properties_, the record behind the later answers on colour, USB speed,
    // pixel size and bit depth.
    int result = ASIGetCameraProperty(&properties_, camera);
    if (result != ASI_SUCCESS) Raise_Error("Unable to get camera properties", result);
    // The library's id of the camera at this listing index; it differs from
    // the index once a camera listed before it has been unplugged.
    const int id = properties_.CameraID;
    result = ASIOpenCamera(id);
    if (result != ASI_SUCCESS) Raise_Error("Connect error", result);

    // SupportedBins ends with a zero unless all 16 places are used, so the limit is tested before
    // the entry is read. {1, 2, 3, 4, 0} gives 4.
    int bins = 0;
    while (bins < 16 && properties_.SupportedBins[bins] != 0) ++bins;
    binning_count_ = bins;
    max_binning_ = bins;
    camera_name_ = properties_.Name;
    camera_id_.exchange(id);
    is_open_.exchange(true);
    abort_.exchange(false);
    not_ready_.exchange(false);
    max_width_ = static_cast<uint16_t>(properties_.MaxWidth);
    max_height_ = static_cast<uint16_t>(properties_.MaxHeight);
    adc_bits_ = properties_.BitDepth;

    // The library wants this after ASIOpenCamera and before control or capture calls.
    result = ASIInitCamera(id);
    if (result != ASI_SUCCESS) Raise_Error("Cannot initialise the connected camera", result);
    Log_Line_Value("[ZWO] Camera successfully opened and initialised: ", camera, 37);
}

// Needs the properties read by Open_Camera. Colour and mono sensors share the RAW 8 and RAW 16
// codes, so pixel_format_ alone cannot tell a mono image from a Bayer one; tests that care must
// ask Colour_Sensor too.
void zwo_Processor::Discover_Pixel_Formats() {
    formats_.clear();
    if (Colour_Sensor()) {
        formats_ = {{"Uncompressed", "RAW 8", Code_Raw8},
                    {"Uncompressed", "RAW 16", Code_Raw16},
                    {"Uncompressed", "RGB24 (8-bit)", Code_Rgb24},
                    {"Uncompressed", "Y800", Code_Y8}};
    } else {
        formats_ = {{"Uncompressed", "MONO 8", Code_Raw8}, {"Uncompressed", "MONO 16", Code_Raw16}};
    }
    format_count_ = static_cast<uint16_t>(formats_.size());
}

void zwo_Processor::Discover_Resolutions() { Build_Resolution_List(); }

// Swapping with an empty temporary gives the lists' memory back, whereas clear() would keep the
// capacity.
void zwo_Processor::Class_Cleanup() {
    // The row counts stay as they were.
    std::vector<Resolution_Entry>().swap(resolutions_);
    std::vector<Pixel_Format_Entry>().swap(formats_);
}

// ---- Frame set-up and streaming.

void zwo_Processor::Apply_Frame_Setup(bool&) {
    const int id = camera_id_.load();
    // The library expects width and height as they are after binning: a sensor 4000 pixels wide
    // can be set to at most 2000 at binning 2.
    const int result = ASISetROIFormat(id, frame_width_, frame_height_, binning_, pixel_format_);
    if (result != ASI_SUCCESS) Raise_Error("Cannot set the camera parameters", result);

    // Bandwidth and high speed mode start at 0 with their automatic mode off.
    // A camera without one of them is no reason to stop.
    bool refused = false;
    for (const int control : {ASI_BANDWIDTHOVERLOAD, ASI_HIGH_SPEED_MODE}) {
        // The try stands inside the loop so that the second control is still set when the first is
        // refused. Set_Auto_Control has already logged the exact error by then.
        try {
            Set_Auto_Control(control, 0, false);
        } catch (const std::exception&) {
            refused = true;
        }
    }
    if (refused) Log_Line("[ZWO] Unable to deactivate auto usb controls", 31);

    Log_Line("[ZWO] Camera set: Resolution: " + std::to_string(frame_width_) + " x " +
                 std::to_string(frame_height_) + " Binning Level: " + std::to_string(binning_) +
                 " Format: " + std::to_string(pixel_format_),
             37);
}

void zwo_Processor::Start_Streaming() {
    // Nothing is started on the camera in this mode, since each fetch starts its own exposure.
    if (long_exposure_.load()) {
        Log_Line("[ZWO] Entering long exposure mode", 37);
    } else {
        const int result = ASIStartVideoCapture(camera_id_.load());
        if (result != ASI_SUCCESS) Raise_Error("Unable to start streaming", result);
        video_active_.exchange(true);
        Log_Line("[ZWO] Entered streaming mode", 37);
    }
    // Both marks must be down, or Video_Fetch returns before asking for a frame. They are lowered
    // only after a successful start, so a start that throws leaves them as they were.
    abort_.exchange(false);
    Mark_Loop_Ended(false);
    // A camera whose region cannot be moved streams its centred region.
    if (Has_Roi_Start()) Set_Roi();
}

void zwo_Processor::Pause_Streaming(int resume) {
    const int id = camera_id_.load();
    // Nonzero resumes and zero pauses. video_active_ is left alone by both, so Stop_Streaming
    // still issues its stop call for a paused stream.
    if (resume != 0) {
        if (long_exposure_.load()) return;
        const int result = ASIStartVideoCapture(id);
        if (result != ASI_SUCCESS) Raise_Error("Unable to start streaming", result);
        // Lowered only once the stream runs again; if the restart throws, fetches stay blocked.
        not_ready_.exchange(false);
        Log_Line("[ZWO] stream is now unpaused", 37);
        return;
    }
    if (long_exposure_.load()) {
        Post_Exposure_Restarted();
        return;
    }
    // Raised before the stop, so that new fetches return at once instead of waiting on a stream
    // that is going away.
    not_ready_.exchange(true);
    const int result = ASIStopVideoCapture(id);
    if (result != ASI_SUCCESS) Raise_Error("Unable to stop streaming", result);
    Log_Line("[ZWO] stream is now paused", 37);
}

void zwo_Processor::Stop_Streaming() {
    abort_.exchange(true);
    Log_Line("[ZWO] Stopping streaming", 37);
    // The cancel below takes camera_mutex_, which is not recursive. A caller must therefore not
    // hold that mutex when it stops streaming.
    if (long_exposure_.load()) {
        Cancel_Exposure(1);
        Log_Line("[ZWO] Stopped streaming in long exposure mode", 34);
    } else if (video_active_.load()) {
        const int result = ASIStopVideoCapture(camera_id_.load());
        if (result != ASI_SUCCESS) Raise_Error("Unable to stop streaming", result);
        // Lowered only after the library agreed. A failed stop throws with the flag still up, so a
        // later stop tries again.
        video_active_.exchange(false);
        Log_Line("[ZWO] Stopped streaming", 34);
    } else {
        Log_Line("[ZWO] Streaming was not active", 34);
    }
}

void zwo_Processor::Set_Long_Exposure_Mode(int on) {
    abort_.exchange(true);
    not_ready_.exchange(true);
    std::lock_guard<std::mutex> hold(camera_mutex_);
    const int id = camera_id_.load();
    // Only 1 selects long exposure; any other value goes to video.
    if (on == 1) {
        // The result is ignored because there may be no exposure to stop. The video call after it
        // decides whether the switch worked.
        ASIStopExposure(id);
        const int result = ASIStopVideoCapture(id);
        if (result != ASI_SUCCESS) Raise_Error("Unable to stop streaming", result);
        // The mode flags change only after the library call has succeeded, so a switch that throws
        // leaves long_exposure_ at the previous mode.
        video_active_.exchange(false);
        long_exposure_.exchange(true);
        Post_Usb_Value(1);
        Log_Line("[ZWO] Long Exposure Mode: ACTIVE", 37);
    } else {
        // Ends an exposure that may still be running before video starts; as above, its result
        // does not matter.
        ASIStopExposure(id);
        const int result = ASIStartVideoCapture(id);
        if (result != ASI_SUCCESS) Raise_Error("Unable to start video capture", result);
        video_active_.exchange(true);
        Post_Usb_Value(0);
        long_exposure_.exchange(false);
        Log_Line("[ZWO] Short Exposure Mode: ACTIVE", 37);
    }
    // A failed switch leaves both flags set: fetches deliver nothing until
    // the next successful switch, exposure change or stream start.
    not_ready_.exchange(false);
    abort_.exchange(false);
}

void zwo_Processor::End_Camera_Loop(int final) {
    // The capture thread may be closing the camera: the stop waits for that.
    const auto lifetime = Lock_Camera_Lifetime();
    Log_Line("[ZWO] Ending camera loop", 37);
    // The marks go up before Stop_Streaming because its cancel waits for the fetch to release
    // camera_mutex_, and the fetch leaves its poll on abort_ or Loop_Ended().
    Mark_Loop_Ended(true);
    abort_.exchange(true);
    not_ready_.exchange(true);
    // With final at 0 the camera stays open: Close_Camera then only logs, and the next Open_Camera
    // takes its short path on the open camera. Any other value lets Close_Camera close it.
    close_allowed_.exchange(final != 0);
    Log_Line("[ZWO] Stopping streaming stop, waiting for lock", 37);
    Stop_Streaming();
    Log_Line("[ZWO] Ending camera loop complete", 37);
}

void zwo_Processor::Close_Camera() {
    Log_Line("[ZWO] Closing camera, waiting for lock", 34);
    // The lifetime lock comes first and camera_mutex_ second. End_Camera_Loop reaches the mutex in
    // the same order through Cancel_Exposure; reversing the two here could deadlock both threads.
    const auto lifetime = Lock_Camera_Lifetime();
    // Raised before waiting for camera_mutex_, since a fetch may hold it and needs the flag to let
    // go.
    abort_.exchange(true);
    std::lock_guard<std::mutex> hold(camera_mutex_);
    // A second close finds is_open_ down and only logs, so the library is not asked to close the
    // same camera twice.
    if (close_allowed_.load() && is_open_.load()) {
        const int result = ASICloseCamera(camera_id_.load());
        if (result != ASI_SUCCESS) Raise_Error("Unable to close the camera", result);
        // Changed only after a successful close; when the library refuses, the camera still counts
        // as open and closing can be tried again.
        is_open_.exchange(false);
        // A closed camera streams nothing: a later loop end has nothing to stop.
        video_active_.exchange(false);
        Log_Line("[ZWO] Camera Closed", 34);
    } else {
        Log_Line("[ZWO] Camera already closed or not is not going to be closed", 34);
    }
}

// Lifts the ban that End_Camera_Loop(0) placed on closing, so that the next Close_Camera really
// closes.
void zwo_Processor::Allow_Close() { close_allowed_.exchange(true); }

// The camera stays open; only the exposure is cancelled. The cancel leaves abort_ and not_ready_
// raised, so fetches bring no frame until a call such as Set_Exposure lowers them.
void zwo_Processor::Reset_Connection() {
    Log_Line("[ZWO] Force connection reset", 35);
    Cancel_Exposure(1);
}

// ---- Fetching.

bool zwo_Processor::Fetch_Frame(uint8_t* buffer) {
    // Tested before the mutex is taken, so a paused camera does not make fetches queue for it. The
    // short sleep keeps a caller that asks again at once from spinning.
    if (not_ready_.load()) {
        // exchange returns the old value, so only the first fetch of a spell finds false and logs.
        // The next fetch that gets past this test re-arms the message.
        if (!not_ready_logged_.exchange(true)) Log_Line("[ZWO] Not ready for new frame", 37);
        std::this_thread::sleep_for(Poll_Pause);
        return false;
    }
    not_ready_logged_.exchange(false);

    std::lock_guard<std::mutex> hold(camera_mutex_);
    const int id = camera_id_.load();
    // This size is all the library learns about the buffer, so the caller's buffer must hold at
    // least frame_bytes_ bytes.
    const long size = static_cast<long>(frame_bytes_.load());
    // Read under the mutex, which a mode switch also holds while it changes the flag. The mode
    // therefore cannot change in the middle of a fetch.
    if (long_exposure_.load()) return Long_Exposure_Fetch(id, buffer, size);
    return Video_Fetch(id, buffer, size);
}

bool zwo_Processor::Long_Exposure_Fetch(int id, uint8_t* buffer, long size) {
    Post_Exposure_Started();
    if (state_ != nullptr && state_->output_format.load() == 5) Stamp_Frame_Time();
    // The second argument says that this is not a dark frame, so a camera with a mechanical
    // shutter opens it.
    int result = ASIStartExposure(id, false);
    if (result == ASI_ERROR_CAMERA_REMOVED || result == ASI_ERROR_CAMERA_CLOSED)
        Raise_Lost("Exposure start error", result);
    if (result != ASI_SUCCESS) Raise_Error("Exposure start error", result);

    // Starting as working makes the loop ask the camera at least once.
    int status = ASI_EXP_WORKING;
    while (status == ASI_EXP_WORKING) {
        result = ASIGetExpStatus(id, &status);
        // A camera that no longer answers ends the exposure here instead of
        // leaving the poll to run until someone cancels it.
        if (result == ASI_ERROR_CAMERA_REMOVED || result == ASI_ERROR_CAMERA_CLOSED)
            Raise_Lost("Exposure error", result);
        if (result != ASI_SUCCESS) {
            // Leave the camera ready for the next exposure.
            ASIStopExposure(id);
            Raise_Error("Exposure error", result);
        }
        // The flags are tested after the status. If an abort arrives together with a finished
        // exposure, status is already ASI_EXP_SUCCESS and the image is still downloaded; if the
        // exposure was running, status stays ASI_EXP_WORKING and the test after the loop throws.
        if (abort_.load() || Loop_Ended()) break;
        if (status == ASI_EXP_WORKING) std::this_thread::sleep_for(Poll_Pause);
    }
    // A cancelled exposure ends here too.
    if (status != ASI_EXP_SUCCESS) Raise_Text("Exposure error");

    // A failed download would leave the previous image in the buffer.
    result = ASIGetDataAfterExp(id, buffer, size);
    if (result != ASI_SUCCESS) Raise_Error("Exposure error", result);
    return true;
}

bool zwo_Processor::Video_Fetch(int id, uint8_t* buffer, long size) {
    if (state_ != nullptr && state_->output_format.load() == 5) Stamp_Frame_Time();
    // There is no retry limit. The loop ends with a frame, with false on an abort or ended loop,
    // or with an exception when the camera is gone; a timeout merely starts another round.
    for (;;) {
        if (abort_.load() || Loop_Ended()) {
            std::this_thread::sleep_for(Poll_Pause);
            return false;
        }
        const int result = ASIGetVideoData(id, buffer, size, Video_Wait_Ms);
        if (result == ASI_SUCCESS) return true;
        if (result == ASI_ERROR_CAMERA_REMOVED || result == ASI_ERROR_CAMERA_CLOSED)
            Raise_Lost("Unable to get a frame from the camera", result);
        // An empty wait or a passing failure: try again, without spinning.
        std::this_thread::sleep_for(Poll_Pause);
    }
}

void zwo_Processor::Fetch_Frame_8(uint8_t* destination) {
    // RGB24 gives 3, RAW 16 gives 0, and RAW 8 and Y800 give 1. The fetch goes along as a
    // callback, which receives the buffer to fill from Fetch_Into_8.
    const int bytes_per_pixel = pixel_format_ == Code_Rgb24 ? 3 : pixel_format_ == Code_Raw16 ? 0 : 1;
    Fetch_Into_8(destination, bytes_per_pixel, [this](uint8_t* buffer) { return Fetch_Frame(buffer); });
}

void zwo_Processor::Fetch_Frame_16(uint16_t* destination) {
    Fetch_Into_16(destination, [this](uint8_t* buffer) { return Fetch_Frame(buffer); });
}

// ---- Cancel.

bool zwo_Processor::Cancel_Exposure(int request) {
    const bool on = request != 0;
    abort_.exchange(on);
    not_ready_.exchange(on);
    Log_Line("[ZWO] Attempting to cancel exposure", 37);
    // In video mode the two flags are the whole cancel, and the answer is false. True is returned
    // only when the library has stopped a long exposure.
    if (!long_exposure_.load()) {
        Log_Line("[ZWO] Short Exposure Cancelled", 37);
        return false;
    }
    Post_Exposure_Stopped();
    // Raised before the exposure is stopped: the fetch it ends throws at
    // once, and the engine must already see that this was a cancel.
    if (state_ != nullptr) state_->cancel_exposure.exchange(true);
    const int result = ASIStopExposure(camera_id_.load());
    if (result == ASI_SUCCESS) {
        // The fetch has let go of the camera by the time the lock is ours.
        std::lock_guard<std::mutex> hold(camera_mutex_);
        Log_Line("[ZWO] Long exposure cancelled", 37);
        return true;
    }
    Log_Line("[ZWO[ Long exposure cancel failed: " + Asi_Error_Name(result), 31);
    // The exposure was not stopped, so the mark is withdrawn; otherwise a later fetch error could
    // pass for a cancel.
    if (state_ != nullptr) state_->cancel_exposure.exchange(false);
    return false;
}

// ---- Controls.

void zwo_Processor::Set_Auto_Control(int sdk_id, long value, bool automatic) {
    // The library takes the value and the automatic flag in one call, so switching the automatic
    // mode also writes the value.
    const int result = ASISetControlValue(camera_id_.load(), sdk_id, value, automatic);
    if (result != ASI_SUCCESS)
        Raise_Error("Unable to set the requested automatic control, the control id was: " +
                        std::to_string(sdk_id),
                    result);
}

void zwo_Processor::Set_Control(int sdk_id, int value, const std::string&) {
    const bool on = value != 0;
    switch (sdk_id) {
        // The stored exposure goes along with the switch so that toggling the automatic mode does
        // not replace it with another value. Gain and white balance below follow the same pattern.
        case Id_Auto_Exposure:
            Set_Auto_Control(ASI_EXPOSURE, state_ != nullptr ? static_cast<long>(state_->exposure.load()) : 0,
                             on);
            return;
        case Id_Auto_Gain:
            Set_Auto_Control(ASI_GAIN, state_ != nullptr ? state_->control_values.gain.load() : 0, on);
            return;
        // White balance consists of two library controls. Red is set first, and if it throws, blue
        // is left as it was.
        case Id_Auto_White_Balance:
            Set_Auto_Control(ASI_WB_R, state_ != nullptr ? state_->control_values.wb_red.load() : 0,
                             on);
            Set_Auto_Control(ASI_WB_B, state_ != nullptr ? state_->control_values.wb_blue.load() : 0,
                             on);
            return;
        // These are accepted without an error, and nothing is sent to the camera.
        case Control_Not_Available:
        case Id_Software_Auto_Wb: return;
        default: break;
    }
    // Passing false means that setting a value by hand also switches off the automatic mode of
    // that control.
    const int result = ASISetControlValue(camera_id_.load(), sdk_id, value, false);
    if (result != ASI_SUCCESS) Raise_Error("Unable to set control ID " + std::to_string(sdk_id), result);
    Log_Exposure_Change(sdk_id, value, "[ZWO]", false, true);
}

void zwo_Processor::Set_Exposure(int64_t exposure) {
    Log_Line("[ZWO] Discovering exposure capabilities", 37);
    // ASI_EXPOSURE is in microseconds: 2000000 stands for two seconds.
    const int result =
        ASISetControlValue(camera_id_.load(), ASI_EXPOSURE, static_cast<long>(exposure), false);
    if (result != ASI_SUCCESS) Raise_Name(result);
    // A new exposure time also ends the blocked state left by a cancel, but only after the camera
    // has accepted it.
    abort_.exchange(false);
    not_ready_.exchange(false);
    Log_Exposure_Change(ASI_EXPOSURE, exposure, "[ZWO]", true, true);
}

void zwo_Processor::Get_Control_Value(int sdk_id, int& value, int automatic) {
    Set_Auto_Control(sdk_id, 0, automatic != 0);
    long read = 0;
    bool is_auto = false;
    const int result = ASIGetControlValue(camera_id_.load(), sdk_id, &read, &is_auto);
    if (result != ASI_SUCCESS) Raise_Error("Unable to get a control value from the camera", result);
    value = static_cast<int>(read);
}

int zwo_Processor::Read_Control(int sdk_id) {
    const int id = camera_id_.load();
    long value = 0;
    bool is_auto = false;
    switch (sdk_id) {
        case Id_Sensor_Count: return 1;
        // -9999 stands for "no reading" here and in the temperature case, where a failed read
        // returns it instead of throwing.
        case Control_Not_Available: return -9999;
        case ASI_TEMPERATURE:
            if (ASIGetControlValue(id, ASI_TEMPERATURE, &value, &is_auto) != ASI_SUCCESS) return -9999;
            // The library reports tenths of a degree, and integer division cuts towards zero: 237
            // gives 23 and -57 gives -5. Get_Sensor_Temperature keeps the fraction.
            return static_cast<int>(value / 10);
        // This id is the processor's own, so the read is redirected to the library's cooler
        // switch.
        case Id_Cooler_State: {
            const int result = ASIGetControlValue(id, ASI_COOLER_ON, &value, &is_auto);
            if (result != ASI_SUCCESS)
                Raise_Error("Unable to get control info, the id was: " + std::to_string(ASI_COOLER_ON),
                            result);
            return static_cast<int>(value);
        }
        default: {
            const int result = ASIGetControlValue(id, sdk_id, &value, &is_auto);
            if (result != ASI_SUCCESS)
                Raise_Error("Unable to get control info, the id was: " + std::to_string(sdk_id),
                            result);
            return static_cast<int>(static_cast<int32_t>(value));
        }
    }
}

void zwo_Processor::Get_White_Balance(int& red, int& green, int& blue, int& white_balance) {
    // The zeros stand for whatever the camera does not offer. Only red and blue are read, so green
    // and white_balance stay 0.
    red = green = blue = white_balance = 0;
    if (Is_Control_Available(ASI_WB_R)) red = Read_Control(ASI_WB_R);
    if (Is_Control_Available(ASI_WB_B)) blue = Read_Control(ASI_WB_B);
}

// Generic 29 becomes ASI_TEMPERATURE, a library id, while 46 becomes Id_Auto_Exposure, which
// Set_Control turns into a call on ASI_EXPOSURE.
int zwo_Processor::Map_Control_Id(int control) { return Map_From_Table(Zwo_Control_Map, control); }

bool zwo_Processor::Is_Control_Available(int sdk_id) {
    // Several answers depend on the current pixel_format_, so an answer obtained before a format
    // change may no longer hold after it.
    switch (sdk_id) {
        case Id_Auto_Exposure:
        case Id_Auto_Gain:
        case Id_Option_22:
        case Id_Flip: return true;
        case Id_Auto_White_Balance:
        case Id_Software_Auto_Wb: return Needs_Debayer();
        case Id_Greyscale_Transform: return pixel_format_ == Code_Rgb24;
        case Id_Option_36:
            if (pixel_format_ == Code_Rgb24 || pixel_format_ == Code_Y8) return true;
            // RAW 8 counts only on a mono sensor, because on a colour sensor it is still a Bayer
            // mosaic.
            if (pixel_format_ == Code_Raw8) return !Colour_Sensor();
            return false;
        case Id_Software_Controls:
            return pixel_format_ == Code_Raw8 || pixel_format_ == Code_Rgb24 ||
                   pixel_format_ == Code_Y8;
        // With a 12-bit converter, RAW 16 has four spare bits per sample to map; a 16-bit
        // converter leaves none.
        case Id_Bit_Mapping: return pixel_format_ == Code_Raw16 && adc_bits_ != 16;
        case Control_Not_Available:
        case Id_Exposure_Mode: return false;
        // Ids not listed above are looked up in the camera's own control list; the range that
        // comes back is dropped.
        default: {
            long default_value = 0;
            long minimum = 0;
            long maximum = 0;
            return Read_Control_Caps(sdk_id, default_value, minimum, maximum);
        }
    }
}

bool zwo_Processor::Read_Control_Caps(int sdk_id, long& default_value, long& minimum,
                                      long& maximum) {
    const int id = camera_id_.load();
    int count = 0;
    int failure = ASIGetNumOfControls(id, &count);
    if (failure == ASI_SUCCESS) {
        // The library hands out capabilities by position, not by control id, so the list is walked
        // until the type matches. The outputs are written only on a match.
        for (int index = 0; index < count; ++index) {
            ASI_CONTROL_CAPS caps{};
            const int result = ASIGetControlCaps(id, index, &caps);
            if (result != ASI_SUCCESS) {
                failure = result;
                // One unreadable entry does not end the search. Its error is kept and logged only
                // if the control is not found in the rest of the list.
                continue;
            }
            if (caps.ControlType == sdk_id) {
                default_value = caps.DefaultValue;
                minimum = caps.MinValue;
                maximum = caps.MaxValue;
                return true;
            }
        }
    }
    // A control the camera does not have is an answer, not a failure.
    if (failure != ASI_SUCCESS) Log_Line("[ZWO] Unable to get exposure " + Asi_Error_Name(failure), 31);
    return false;
}

bool zwo_Processor::Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum,
                                      int& step) {
    // The step is set even when the answer is false; the other three outputs are written only on
    // success.
    step = 1;
    if (sdk_id == Control_Not_Available) return false;
    long def = 0;
    long low = 0;
    long high = 0;
    if (!Read_Control_Caps(sdk_id, def, low, high)) return false;
    default_value = static_cast<int>(def);
    minimum = static_cast<int>(low);
    maximum = static_cast<int>(high);
    Log_Exposure_Range(sdk_id, high, low, def, "ZWO", false);
    return true;
}

bool zwo_Processor::Discover_Exposure_Range(int64_t& default_value, int64_t& minimum,
                                            int64_t& maximum, int& step) {
    step = 1;
    long def = 0;
    long low = 0;
    long high = 0;
    if (!Read_Control_Caps(ASI_EXPOSURE, def, low, high)) {
        Log_Line("[ZWO] Get exposure failed", 31);
        return false;
    }
    // These outputs are 64 bits wide and in microseconds, whereas Get_Control_Range narrows its
    // values to int.
    default_value = def;
    minimum = low;
    maximum = high;
    Log_Exposure_Range(ASI_EXPOSURE, high, low, def, "ZWO", true);
    return true;
}

// These are the two controls that Apply_Frame_Setup sets with their automatic mode off. Automatic
// exposure, gain and white balance run through ids of their own in Set_Control.
bool zwo_Processor::Has_Auto_Mode(int sdk_id) {
    return sdk_id == ASI_BANDWIDTHOVERLOAD || sdk_id == ASI_HIGH_SPEED_MODE;
}

// 47 is a generic control number, not a library id; Zwo_Control_Map leads it to
// Id_Auto_White_Balance.
bool zwo_Processor::Is_Control_Enabled(int control) { return control == 47; }

double zwo_Processor::Get_Sensor_Temperature() {
    long value = 0;
    bool is_auto = false;
    const int result = ASIGetControlValue(camera_id_.load(), ASI_TEMPERATURE, &value, &is_auto);
    if (result != ASI_SUCCESS)
        Raise_Error("Unable to get control value for the sensor temperature", result);
    // The value comes in tenths of a degree Celsius: -105 gives -10.5. Unlike Read_Control, this
    // method throws when the read fails.
    return static_cast<double>(value) / 10.0;
}

int zwo_Processor::Get_Dropped_Frames(int reset) {
    // The library counts the frames its video stream dropped since the
    // stream started.
    int dropped = 0;
    // -1 means that no count is available. is_open_ is tested first, so the library is not called
    // for a camera that is not open.
    if (!is_open_.load() || ASIGetDroppedFrames(camera_id_.load(), &dropped) != ASI_SUCCESS) return -1;
    return Dropped_Since_Reset(dropped, reset);
}

// ---- Region of interest.

void zwo_Processor::Set_Roi() {
    int x = state_ != nullptr ? state_->roi_x.load() : 0;
    int y = state_ != nullptr ? state_->roi_y.load() : 0;
    // Odd starts move up to the next even pixel: 101 becomes 102 and 100 stays. An even start
    // keeps the 2 x 2 colour mosaic in step with the pattern that Get_Bayer_Pattern reports.
    if (x % 2 != 0) ++x;
    if (y % 2 != 0) ++y;
    const int result = ASISetStartPos(camera_id_.load(), x, y);
    if (result != ASI_SUCCESS) Raise_Error("Unable to set the ROI value", result);
}

int zwo_Processor::Get_Roi_Start(int& x, int& y) {
    const int result = ASIGetStartPos(camera_id_.load(), &x, &y);
    if (result == ASI_SUCCESS) return 1;
    // This code is taken to mean that the camera has no movable region, which is an answer and not
    // a failure. Has_Roi_Start reads it the same way; other errors throw.
    if (result == ASI_ERROR_INVALID_CONTROL_TYPE) {
        x = Control_Not_Available;
        y = Control_Not_Available;
        return 0;
    }
    Raise_Error("Unable to get ROI information", result);
}

bool zwo_Processor::Has_Roi_Start() {
    int x = 0;
    int y = 0;
    const int result = ASIGetStartPos(camera_id_.load(), &x, &y);
    if (result == ASI_SUCCESS) return true;
    if (result == ASI_ERROR_INVALID_CONTROL_TYPE) return false;
    Raise_Error("Unable to get ROI information", result);
}

// ---- Queries.

int zwo_Processor::Get_Bayer_Pattern() {
    // The numbers are not the library's own. There GR is 2 and GB is 3, while here GR gives 3 and
    // GB falls to the default 2, so the enum value cannot be returned directly. A mono sensor
    // gives -1.
    if (!Colour_Sensor()) return -1;
    switch (properties_.BayerPattern) {
        case ASI_BAYER_RG: return 0;
        case ASI_BAYER_BG: return 1;
        case ASI_BAYER_GR: return 3;
        default: return 2;
    }
}

int zwo_Processor::Get_Sensor_Kind() {
    // 2 covers mono sensors and Y800. On a colour sensor, RGB24 gives 1 and the raw formats give
    // 0.
    if (!Needs_Debayer()) return 2;
    return pixel_format_ == Code_Rgb24 ? 1 : 0;
}

// True for RGB24 as well, although its pixels already carry three colours. Is_Raw_Bayer is the
// narrower test, for data that is still a mosaic.
bool zwo_Processor::Needs_Debayer() { return Colour_Sensor() && pixel_format_ != Code_Y8; }

bool zwo_Processor::Is_Raw_Bayer() {
    return Colour_Sensor() && (pixel_format_ == Code_Raw8 || pixel_format_ == Code_Raw16);
}

std::string zwo_Processor::Get_Sdk_Version() {
    return "ZWO SDK: " + Tidy_Version(ASIGetSDKVersion());
}

void zwo_Processor::Get_Pixel_Size(double& x, double& y) {
    // The library gives a single size in micrometres for square pixels, and binning is not applied
    // to it.
    x = properties_.PixelSize;
    y = properties_.PixelSize;
}

void zwo_Processor::Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) {
    // The flag describes the delivered format and the number describes the converter: RAW 16 from
    // a 12-bit camera gives true and 12.
    is_16_bit = pixel_format_ == Code_Raw16;
    adc_bits = properties_.BitDepth;
}

void zwo_Processor::Bin_Frame_Size(uint16_t& width, uint16_t& height, uint16_t binning) {
    // Zero counts as no binning, which also keeps the divisions below from dividing by zero.
    if (binning == 0) binning = 1;
    unsigned w = width / binning;
    unsigned h = height / binning;
    // USB 3 trims the width to a multiple of 8 and the height to an even number: 2008 x 1506 at
    // binning 2 gives 1004 x 753 and then 1000 x 752. USB 2 narrows only the width: 1300 x 960
    // becomes 1296 x 960, which is 1215 times 1024 pixels.
    if (Is_Usb3_Camera()) {
        w -= w % 8;
        h -= h % 2;
    } else {
        // USB 2: the pixel count must be a multiple of 1024.
        while (w > 0 && (static_cast<unsigned long>(w) * h) % 1024 != 0) --w;
    }
    width = static_cast<uint16_t>(w);
    height = static_cast<uint16_t>(h);
}

}  // namespace Korvinex
