/*
 * Drives SVBONY cameras through the SVB library, from counting and opening them to fetching frames
 * and closing. The cameras are counted before one is opened; frame set-up, streaming and fetches
 * follow, and a closing call works only after a final loop end has permitted it. A fetch holds the
 * camera mutex until it has a frame, gives up or throws. Methods that must interrupt it therefore
 * raise the abort and not-ready flags first and take the mutex afterwards. Controls go to the
 * library without that mutex, translated from program ids and units. Library failures are mostly
 * logged and thrown as text.
 */
#include "cameras/makers/svb_processor.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "capture/capture_state.h"
#include "core/log.h"

namespace Korvinex {

namespace {

// Program ids this processor answers itself.
constexpr int Id_Auto_Exposure = 20200401;
constexpr int Id_Auto_Gain = 20200402;
constexpr int Id_Auto_White_Balance = 20200403;
constexpr int Id_One_Push_White_Balance = 20200404;
constexpr int Id_Option_36 = 20200405;
constexpr int Id_Greyscale_Transform = 20200406;
constexpr int Id_Option_22 = 20200407;
constexpr int Id_Software_Controls = 20200408;
constexpr int Id_Stream_Mode = 20200409;
constexpr int Id_Bit_Mapping = 20200410;
constexpr int Id_Cooler_State = 20200411;
constexpr int Id_Flip = 950002;
constexpr int Id_Exposure_Mode = 950003;
constexpr int Id_Software_Auto_Wb = 2021072801;

// The longest single wait inside the library. Fetch_Frame looks at the abort flag between waits,
// so this also bounds how late it notices a cancel while no frame arrives.
constexpr int Video_Wait_Ms = 1000;
// Keeps a caller that fetches in a loop from spinning at full speed while fetches are blocked.
constexpr auto Not_Ready_Pause = std::chrono::milliseconds(1);

// The left number is the control id given to Map_Control_Id, the right one the sdk_id the other
// methods expect. For example, 25 becomes SVB_TARGET_TEMPERATURE, while 46 becomes
// Id_Auto_Exposure, which Set_Control turns into an exposure write with the automatic flag.
const Control_Map_Row Svb_Control_Map[] = {
    {2, SVB_FRAME_SPEED_MODE},    {4, SVB_GAIN},
    {5, SVB_GAMMA},               {7, SVB_CONTRAST},
    {8, SVB_SHARPNESS},           {10, SVB_SATURATION},
    {11, SVB_WB_R},               {12, SVB_WB_G},
    {13, SVB_WB_B},               {15, SVB_BLACK_LEVEL},
    {21, Id_Stream_Mode},         {22, Id_Option_22},
    {24, SVB_COOLER_ENABLE},      {25, SVB_TARGET_TEMPERATURE},
    {26, SVB_COOLER_POWER},       {27, Id_Cooler_State},
    {29, SVB_CURRENT_TEMPERATURE}, {36, Id_Option_36},
    {37, Id_Greyscale_Transform}, {40, Id_Bit_Mapping},
    {41, Id_Flip},                {45, Id_Auto_Gain},
    {46, Id_Auto_Exposure},       {47, Id_Auto_White_Balance},
    {51, Id_One_Push_White_Balance}, {55, Id_Software_Controls},
    {77, Id_Exposure_Mode},
};

struct Error_Name {
    int code;
    const char* name;
};

// Searched by code and not used as an index, so the gap between 17 and 20 does no harm.
const Error_Name Svb_Error_Names[] = {
    {0, "SVB_SUCCESS"},
    {1, "SVB_ERROR_INVALID_INDEX"},
    {2, "SVB_ERROR_INVALID_ID"},
    {3, "SVB_ERROR_INVALID_CONTROL_TYPE"},
    {4, "SVB_ERROR_CAMERA_CLOSED"},
    {5, "SVB_ERROR_CAMERA_REMOVED"},
    {6, "SVB_ERROR_INVALID_PATH"},
    {7, "SVB_ERROR_INVALID_FILEFORMAT"},
    {8, "SVB_ERROR_INVALID_SIZE"},
    {9, "SVB_ERROR_INVALID_IMGTYPE"},
    {10, "SVB_ERROR_OUTOF_BOUNDARY"},
    {11, "SVB_ERROR_TIMEOUT"},
    {12, "SVB_ERROR_INVALID_SEQUENCE"},
    {13, "SVB_ERROR_BUFFER_TOO_SMALL"},
    {14, "SVB_ERROR_VIDEO_MODE_ACTIVE"},
    {15, "SVB_ERROR_EXPOSURE_IN_PROGRESS"},
    {16, "SVB_ERROR_GENERAL_ERROR"},
    {17, "SVB_ERROR_INVALID_MODE"},
    {20, "SVB_ERROR_END"},
};

// The library's output image type of a pixel-format code; -1 for none.
int Image_Type_Of(int code) {
    // The -1 lets Apply_Frame_Setup refuse an unknown format before it has changed anything in the
    // camera.
    switch (code) {
        case svb_Processor::Rgb24: return SVB_IMG_RGB24;
        case svb_Processor::Raw8: return SVB_IMG_RAW8;
        case svb_Processor::Raw16: return SVB_IMG_RAW16;
        case svb_Processor::Mono8: return SVB_IMG_Y8;
        case svb_Processor::Mono16: return SVB_IMG_Y16;
        default: return -1;
    }
}

// A text field of a library record, which may lack its terminator.
template <std::size_t N>
std::string Field_Text(const char (&field)[N]) {
    // strnlen stops after N characters, so a field filled to its last byte is not read past its
    // end.
    return std::string(field, strnlen(field, N));
}

}  // namespace

// A code missing from the table, such as 18, still gives a printable text, so the Raise methods
// can pass on whatever the library returns.
std::string Svb_Error_Name(int code) {
    for (const Error_Name& e : Svb_Error_Names)
        if (e.code == code) return e.name;
    return "Undefined Error";
}

svb_Processor::svb_Processor() = default;

// The camera is closed by the capture thread (Close_Camera), not here.
svb_Processor::~svb_Processor() = default;

// ---- Errors.

void svb_Processor::Raise_Error(const std::string& context, int code) {
    // The thrown text leaves out the log prefix: a failed open with code 5 throws "Unable to open
    // the camera : SVB_ERROR_CAMERA_REMOVED".
    const std::string text = context + " : " + Svb_Error_Name(code);
    Log_Line("[SVB] " + text, 37);
    throw std::runtime_error(text);
}

// For failures found here and not reported by the library, so there is no code to name.
void svb_Processor::Raise_Text(const std::string& text) {
    Log_Line("SVB: " + text, 31);
    throw std::runtime_error(text);
}

// Throws the bare error name without context; Set_Exposure reports its failures this way.
void svb_Processor::Raise_Name(int code) {
    const std::string text = Svb_Error_Name(code);
    Log_Line("[SVB] " + text, 31);
    throw std::runtime_error(text);
}

// ---- Listing and opening.

int svb_Processor::Count_Cameras() {
    int count = SVBGetNumOfConnectedCameras();
    if (count < 0) count = 0;  // a failed count counts as none
    // Keeps the count within the 16-bit camera_count_, where a larger number would wrap.
    if (count > 65535) count = 65535;
    camera_count_ = static_cast<uint16_t>(count);
    return count;
}

// Judges an index by the count Count_Cameras last stored, not by a fresh look at the bus. The
// cameras must have been counted first, and one plugged in later is refused until they are counted
// again.
void svb_Processor::Check_Index(int index) {
    if (camera_count_ == 0) Raise_Text("No SVB cameras found");
    if (index < 0 || index >= camera_count_) Raise_Text("Internal error in the SVB subsystem");
}

std::string svb_Processor::Get_Camera_Name_At(int index) {
    Check_Index(index);
    SVB_CAMERA_INFO info{};
    const int result = SVBGetCameraInfo(&info, index);
    if (result != SVB_SUCCESS) Raise_Error("Unable to get the camera name", result);
    return Field_Text(info.FriendlyName);
}

// Members are written only after the library has opened the camera and delivered its properties,
// so a failed attempt leaves them as they were. If a camera is already open, the call returns
// without an error and keeps that camera, whichever index was asked for.
void svb_Processor::Open_Camera(int camera) {
    Check_Index(camera);
    Log_Line("[SVB] Opening camera", 33);
    if (is_open_.load()) {
        Log_Line("[SVB] Camera is already open", 37);
        return;
    }
    SVB_CAMERA_INFO info{};
    int result = SVBGetCameraInfo(&info, camera);
    if (result != SVB_SUCCESS) Raise_Error("Unable to get the camera name", result);
    // The index is only a place in the library's list; the calls from here on want the camera's
    // own id.
    const int id = info.CameraID;
    const std::string name = Field_Text(info.FriendlyName);

    result = SVBOpenCamera(id);
    if (result != SVB_SUCCESS) Raise_Error("Unable to open the camera", result);
    SVB_CAMERA_PROPERTY properties{};
    result = SVBGetCameraProperty(id, &properties);
    if (result != SVB_SUCCESS) {
        // Left open, the camera would refuse the next attempt.
        SVBCloseCamera(id);
        Raise_Error("Unable to get camera properties", result);
    }
    SVBSetAutoSaveParam(id, false);  // the library's own saving stays off; its answer says nothing more

    properties_ = properties;
    // The supported binnings end at the first zero, so {1, 2, 4, 0} counts as 3. The bound of 16
    // ends the walk when no entry is zero.
    int bins = 0;
    while (bins < 16 && properties_.SupportedBins[bins] != 0) ++bins;
    binning_count_ = bins;
    max_binning_ = bins;
    camera_name_ = name;
    camera_id_.exchange(id);
    // Sizes are kept in 16 bits; a larger value is held at 65535 instead of wrapping to a small
    // one.
    max_width_ = static_cast<uint16_t>(properties_.MaxWidth > 65535 ? 65535 : properties_.MaxWidth);
    max_height_ = static_cast<uint16_t>(properties_.MaxHeight > 65535 ? 65535 : properties_.MaxHeight);
    // Reads camera_name_, so the name has to be stored before this.
    adc_bits_ = Adc_Bits_Of_Name();
    // Raised after camera_id_ is stored: Stop_Streaming and Get_Dropped_Frames test this flag and
    // then use the id.
    is_open_.exchange(true);
    colour_sensor_.exchange(properties_.IsColorCam);
    Log_Line("[SVB] Camera is now open", 37);
}

// The list depends on the sensor kind that Open_Camera stored, so the camera must be open first.
// Only colour cameras get the RGB and raw formats, which lets Is_Raw_Bayer decide by the format
// code alone.
void svb_Processor::Discover_Pixel_Formats() {
    formats_.clear();
    if (colour_sensor_.load()) {
        formats_ = {{"Uncompressed", "RGB24 (8-bit)", Rgb24},
                    {"Uncompressed", "RAW 8", Raw8},
                    {"Uncompressed", "RAW 16", Raw16},
                    {"Uncompressed", "MONO8", Mono8}};
    } else {
        formats_ = {{"Uncompressed", "MONO8", Mono8}, {"Uncompressed", "MONO16", Mono16}};
    }
    format_count_ = static_cast<uint16_t>(formats_.size());
}

void svb_Processor::Discover_Resolutions() { Build_Resolution_List(); }

void svb_Processor::Class_Cleanup() {
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<Resolution_Entry>().swap(resolutions_);
    std::vector<Pixel_Format_Entry>().swap(formats_);
}

// ---- Frame set-up and streaming.

void svb_Processor::Apply_Frame_Setup(bool&) {
    Log_Line("[SVB] Initialising the camera", 33);
    const int image_type = Image_Type_Of(pixel_format_);
    if (image_type < 0) Raise_Text("Unable to set camera format, unknown colour space mode");
    // Read once, so that the mode given to the library and trigger_active_ agree even if
    // Set_Control changes video_mode_ meanwhile.
    const bool video = video_mode_.load();
    Log_Line(video ? "[SVB] Will operate in video mode" : "[SVB] Will operate in trigger mode", 37);

    const int id = camera_id_.load();
    // The frame starts at the sensor's corner here; Set_Roi moves it to the chosen start.
    int result = SVBSetROIFormat(id, 0, 0, frame_width_, frame_height_, binning_);
    if (result != SVB_SUCCESS) Raise_Error("Unable to set the camera format", result);
    result = SVBSetCameraMode(id, video ? SVB_MODE_NORMAL : SVB_MODE_TRIG_SOFT);
    if (result != SVB_SUCCESS) Raise_Error("Unable to set the camera mode", result);
    // Fetch_Frame goes by this flag and not by video_mode_, since a mode chosen later is not yet
    // in force in the camera.
    trigger_active_.exchange(!video);
    result = SVBSetOutputImageType(id, image_type);
    if (result != SVB_SUCCESS) Raise_Error("Unable to set the pixel format", result);
    int count = 0;
    result = SVBGetNumOfControls(id, &count);
    if (result != SVB_SUCCESS) Raise_Error("Unable to obtain the number of supported controls", result);
    // Cached for Read_Control_Caps, which walks this many entries on each query.
    control_count_.exchange(count);

    // A starting exposure of 30 ms. The call also lowers the abort and not-ready flags when it
    // succeeds.
    Set_Exposure(30000);
    abort_.exchange(false);
    not_ready_.exchange(false);
    // Fetch_Frame drops its frames while Loop_Ended() holds, so the mark of an earlier loop has to
    // be taken back before new fetches.
    Mark_Loop_Ended(false);
    // From here Close_Camera leaves the camera open until End_Camera_Loop is called with a
    // non-zero argument.
    close_allowed_.exchange(false);
    Log_Line("[SVB] Camera initialised", 37);
    Log_Line("[SVB] Camera set: Resolution: " + std::to_string(frame_width_) + " x " +
                 std::to_string(frame_height_) + " Binning Level: " + std::to_string(binning_) +
                 " Format: " + std::to_string(pixel_format_),
             37);
}

void svb_Processor::Start_Streaming() {
    Log_Line("[SVB] Starting Streaming", 33);
    const int result = SVBStartVideoCapture(camera_id_.load());
    if (result != SVB_SUCCESS) Raise_Error("Unable to start streaming", result);
    Log_Line("[SVB] Camera is streaming", 37);
}

void svb_Processor::Stop_Streaming() {
    Log_Line("[SVB] Stopping streaming", 34);
    // A camera the capture thread has closed streams nothing.
    if (!is_open_.load()) {
        Log_Line("[SVB] Camera is closed, nothing to stop", 37);
        return;
    }
    const int result = SVBStopVideoCapture(camera_id_.load());
    if (result != SVB_SUCCESS) Raise_Error("Unable to stop streaming", result);
    Log_Line("[SVB] Streaming stopped", 37);
}

// Zero pauses and any other value resumes. The long-exposure flag is read once so that both halves
// of the method act on the same mode.
void svb_Processor::Pause_Streaming(int resume) {
    const bool long_exposure = long_exposure_.load();
    if (long_exposure) Post_Exposure_Restarted();
    if (resume == 0) {
        // Streaming itself goes on; the fetches stop taking frames.
        not_ready_.exchange(true);
        abort_.exchange(true);
        return;
    }
    // Resuming a long exposure starts a new one; should the cancel fail,
    // the fetches are let through all the same.
    if (!long_exposure || !Cancel_Exposure(0)) {
        not_ready_.exchange(false);
        abort_.exchange(false);
    }
}

// Only 1 switches the mode on; any other value switches it off. The mode decides whether
// Cancel_Exposure does anything and whether the fetch watchdog can fire.
void svb_Processor::Set_Long_Exposure_Mode(int on) {
    if (on == 1) {
        long_exposure_.exchange(true);
        Post_Usb_Value(1);
        Log_Line("[SVB] Long Exposure Mode: ACTIVE", 37);
    } else {
        long_exposure_.exchange(false);
        Post_Usb_Value(0);
        Log_Line("[SVB] Short Exposure Mode: ACTIVE", 37);
    }
}

// The flags go up before the camera mutex is requested, because a running fetch holds that mutex
// and leaves early only when it sees them. The lifetime lock is taken before the camera mutex, as
// in Close_Camera; the opposite order in one of them could deadlock.
void svb_Processor::End_Camera_Loop(int final) {
    // The capture thread may be closing the camera: the stop waits for that.
    const auto lifetime = Lock_Camera_Lifetime();
    Log_Line("[SVB] Ending camera loop", 37);
    Mark_Loop_Ended(true);
    not_ready_.exchange(true);
    abort_.exchange(true);
    // Stored before Stop_Streaming, which may throw, so the permission to close stands even when
    // the stop fails.
    close_allowed_.exchange(final != 0);
    Stop_Streaming();
    // The fetch has left by the time the lock is ours.
    std::lock_guard<std::mutex> hold(camera_mutex_);
    Log_Line("[SVB] Ending camera loop complete", 37);
}

// Waits for a running fetch and then closes only if the last loop end was final and the camera is
// still open; a repeated call just logs. If the library refuses, is_open_ stays set and the call
// can be made again.
void svb_Processor::Close_Camera() {
    Log_Line("[SVB] Closing camera, waiting for lock", 34);
    const auto lifetime = Lock_Camera_Lifetime();
    std::lock_guard<std::mutex> hold(camera_mutex_);
    if (close_allowed_.load() && is_open_.load()) {
        const int result = SVBCloseCamera(camera_id_.load());
        if (result != SVB_SUCCESS) Raise_Error("Unable to close the camera", result);
        is_open_.exchange(false);
        Log_Line("[SVB] Camera closed", 37);
    } else {
        Log_Line("[SVB] Camera is not going to be closed", 37);
    }
}

// Makes a running fetch leave and then checks that the library still counts a camera. The flags
// stay up on return, so fetches deliver nothing until a call such as Set_Exposure or a resume
// lowers them.
void svb_Processor::Reset_Connection() {
    not_ready_.exchange(true);
    abort_.exchange(true);
    retrigger_.exchange(true);
    std::lock_guard<std::mutex> hold(camera_mutex_);
    if (SVBGetNumOfConnectedCameras() <= 0) Raise_Text("No SVB cameras found on the USB bus");
    Log_Line("[SVB] Forced connection reset", 35);
}

// ---- Fetching.

void svb_Processor::Send_Trigger(int id) {
    const int result = SVBSendSoftTrigger(id);
    if (result != SVB_SUCCESS) Raise_Error("Exposure Error", result);
}

// Returns true with a frame in the buffer and false when it was blocked or cancelled, which is no
// error. Library errors and an overrun of the watchdog are thrown.
bool svb_Processor::Fetch_Frame(uint8_t* buffer) {
    if (not_ready_.load()) {
        std::this_thread::sleep_for(Not_Ready_Pause);
        // The exchange returns the old value, so the line is written on the first blocked fetch
        // and not again until a fetch has got through.
        if (!not_ready_logged_.exchange(true)) Log_Line("[SVB] Blocking exposure", 37);
        return false;
    }
    not_ready_logged_.exchange(false);

    const bool long_exposure = long_exposure_.load();
    if (long_exposure) Post_Exposure_Started();
    if (state_ != nullptr && state_->output_format.load() == 5) Stamp_Frame_Time();
    // The watchdog: the exposure plus the margin, counted from now.
    const int64_t exposure_ms = state_ != nullptr ? state_->exposure.load() / Get_Exposure_Units() : 0;
    // Set before the mutex is taken, so time spent waiting for another holder counts against the
    // limit too.
    const auto watchdog_end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(exposure_ms) + watchdog_margin_;

    // Held over the whole wait for a frame. Methods that take this mutex after raising abort_ rely
    // on it: once they own it, the fetch has left.
    std::lock_guard<std::mutex> hold(camera_mutex_);
    const int id = camera_id_.load();
    const bool trigger = trigger_active_.load();
    // In trigger mode the camera exposes on request, so each fetch asks for its own frame.
    if (trigger) Send_Trigger(id);
    for (;;) {
        // An exposure longer than one wait simply times out several times: 5 seconds take about
        // five rounds. The abort test comes before the result is looked at, so even a successfully
        // delivered frame is dropped after a cancel.
        const int result = SVBGetVideoData(id, buffer, static_cast<long>(frame_bytes_.load()), Video_Wait_Ms);
        // A frame that a cancel cut short is no frame.
        if (abort_.load() || Loop_Ended()) {
            Log_Line("[SVB] Exposure terminated", 37);
            return false;
        }
        if (result == SVB_SUCCESS) return true;
        if (result != SVB_ERROR_TIMEOUT) Raise_Error("Exposure Error", result);
        // Taking the flag with an exchange sends one trigger per request. Reset_Connection raises
        // abort_ as well, so its request may outlive the interrupted fetch and be served at the
        // first timeout of a later one.
        if (trigger && retrigger_.exchange(false)) Send_Trigger(id);
        // Applies only if long-exposure mode was on when the fetch began; otherwise timeouts
        // repeat until a frame, an error or an abort ends the loop.
        if (long_exposure && std::chrono::steady_clock::now() >= watchdog_end) {
            std::fputs("Throwing\n", stderr);
            throw Svb_Exposure_Overrun;
        }
    }
}

void svb_Processor::Fetch_Frame_8(uint8_t* destination) {
    // Three bytes for RGB24, one for the 8-bit formats, and 0 for a format that has no 8-bit
    // layout.
    const int bytes_per_pixel = pixel_format_ == Rgb24 ? 3 : (pixel_format_ == Raw8 || pixel_format_ == Mono8) ? 1 : 0;
    Fetch_Into_8(destination, bytes_per_pixel, [this](uint8_t* buffer) { return Fetch_Frame(buffer); });
}

void svb_Processor::Fetch_Frame_16(uint16_t* destination) {
    Fetch_Into_16(destination, [this](uint8_t* buffer) { return Fetch_Frame(buffer); });
}

// ---- Cancel.

bool svb_Processor::Cancel_Exposure(int request) {
    // Works only in long-exposure mode; otherwise it returns false and changes nothing. A non-zero
    // request keeps later fetches blocked after the cancel, while 0 lets the next one start. On
    // success the camera is left at 1 ms until Set_Exposure or Reapply_Exposure writes another
    // value.
    if (!long_exposure_.load()) return false;
    Log_Line("[SVB] Cancelling", 37);
    // Raised before the exposure is shortened: the frame the running exposure
    // then ends with is dropped, and the engine already sees a cancel.
    const bool was_not_ready = not_ready_.exchange(request != 0);
    abort_.exchange(true);
    const bool was_cancelled = state_ != nullptr && state_->cancel_exposure.exchange(true);
    // A 1 ms exposure makes the running one end soon.
    const int result = SVBSetControlValue(camera_id_.load(), SVB_EXPOSURE, 1000, false);
    // The exposure runs on, so the flags are rolled back; otherwise its frame would be dropped
    // although nothing was cancelled.
    if (result != SVB_SUCCESS) {
        Log_Line("[SVB[ Unable to cancel exposure", 31);
        abort_.exchange(false);
        not_ready_.exchange(was_not_ready);
        if (state_ != nullptr) state_->cancel_exposure.exchange(was_cancelled);
        return false;
    }
    Log_Exposure_Change(SVB_EXPOSURE, 1000, "[SVB]", true, true);
    // The fetch leaves ("Exposure terminated") by the time the lock is ours.
    std::lock_guard<std::mutex> hold(camera_mutex_);
    // Lowered only once the lock is held. Any earlier, the running fetch could miss the flag and
    // hand out the shortened frame as a good one.
    abort_.exchange(false);
    Log_Line("[SVB] Exposure cancelled", 37);
    return true;
}

// ---- Controls.

void svb_Processor::Set_Exposure(int64_t exposure) {
    // If the library refuses the value, the throw comes before the flags are lowered, so blocked
    // fetches stay blocked. A successful change also lets fetches through again after a cancel or
    // pause.
    const int result = SVBSetControlValue(camera_id_.load(), SVB_EXPOSURE, static_cast<long>(exposure), false);
    if (result != SVB_SUCCESS) Raise_Name(result);
    abort_.exchange(false);
    not_ready_.exchange(false);
    Log_Exposure_Change(SVB_EXPOSURE, exposure, "[SVB]", true, true);
}

// Writes the program's current exposure to the camera again. A refusal is only logged, so callers
// need not expect an exception from the library's answer.
void svb_Processor::Reapply_Exposure() {
    try {
        Set_Exposure(state_ != nullptr ? state_->exposure.load() : 0);
    } catch (const std::exception&) {
        Log_Line("[SVB] Unable to re-apply exposure", 31);
    }
}

// The library takes the value and the automatic flag in one call, so callers pass the current
// setting along with the switch.
void svb_Processor::Set_Auto_Control(int sdk_id, long value, bool automatic) {
    const int result = SVBSetControlValue(camera_id_.load(), sdk_id, value, automatic);
    // The white balance components of a camera that cannot balance itself
    // are no reason to fail.
    if (result != SVB_SUCCESS && sdk_id != SVB_WB_R && sdk_id != SVB_WB_G && sdk_id != SVB_WB_B)
        Raise_Error("Unable to set the requested automatic control, the control id was: " +
                        std::to_string(sdk_id),
                    result);
}

// Ids with a meaning of their own are dealt with in the switch and return; those that break out
// are written to the library as manual values. The text parameter is not used.
void svb_Processor::Set_Control(int sdk_id, int value, const std::string&) {
    const bool on = value != 0;
    const Control_Values* values = state_ != nullptr ? &state_->control_values : nullptr;
    long sent = value;
    switch (sdk_id) {
        // A target of -10 degrees is sent as -100; Read_Control and Read_Control_Caps divide by
        // ten on the way back.
        case SVB_TARGET_TEMPERATURE: sent = static_cast<long>(value) * 10; break;  // tenths of a degree
        // These ids are accepted and ignored, so setting them is not an error.
        case SVB_COOLER_POWER:
        case Control_Not_Available:
        case Id_Software_Auto_Wb: return;
        case Id_Auto_Exposure:
            Set_Auto_Control(SVB_EXPOSURE, state_ != nullptr ? static_cast<long>(state_->exposure.load()) : 0, on);
            return;
        case Id_Auto_Gain: Set_Auto_Control(SVB_GAIN, values ? values->gain.load() : 0, on); return;
        case Id_Auto_White_Balance:
            Set_Auto_Control(SVB_WB_R, values ? values->wb_red.load() : 0, on);
            Set_Auto_Control(SVB_WB_G, values ? values->wb_green.load() : 0, on);
            Set_Auto_Control(SVB_WB_B, values ? values->wb_blue.load() : 0, on);
            return;
        case Id_One_Push_White_Balance: {
            const int result = SVBWhiteBalanceOnce(camera_id_.load());
            if (result != SVB_SUCCESS) Raise_Error("Unable to set one touch white balance", result);
            return;
        }
        case Id_Stream_Mode:
            // Takes effect at the next frame set-up.
            video_mode_.exchange(on);
            return;
        default: break;
    }
    const int result = SVBSetControlValue(camera_id_.load(), sdk_id, sent, false);
    if (result != SVB_SUCCESS)
        Raise_Error("Unable to set  Control: " + std::to_string(sdk_id) + " Value " + std::to_string(sent),
                    result);
    Log_Exposure_Change(sdk_id, sent, "[SVB]", false, true);
}

int svb_Processor::Read_Control(int sdk_id) {
    long value = 0;
    bool is_auto = false;
    switch (sdk_id) {
        case Id_Stream_Mode: return 1;
        case Control_Not_Available: return -9999;
        case Id_Cooler_State: {
            const int result = SVBGetControlValue(camera_id_.load(), SVB_COOLER_ENABLE, &value, &is_auto);
            if (result != SVB_SUCCESS) Raise_Error("Unable to get a control value from the camera", result);
            return value == 1 ? 1 : 0;
        }
        default: break;
    }
    const int result = SVBGetControlValue(camera_id_.load(), sdk_id, &value, &is_auto);
    if (result != SVB_SUCCESS) Raise_Error("Unable to get a control value from the camera", result);
    switch (sdk_id) {
        case SVB_COOLER_ENABLE: return value == 1 ? 1 : 0;
        case SVB_TARGET_TEMPERATURE:
        // Whole degrees, cut towards zero: -105 reads as -10. Get_Sensor_Temperature keeps the
        // fraction and gives -10.5.
        case SVB_CURRENT_TEMPERATURE: return static_cast<int>(value / 10);
        default: return static_cast<int>(value);
    }
}

void svb_Processor::Get_White_Balance(int& red, int& green, int& blue, int& white_balance) {
    red = Read_Control(SVB_WB_R);
    green = Read_Control(SVB_WB_G);
    blue = Read_Control(SVB_WB_B);
    white_balance = 0;
}

// Gives -1 when no camera is open or the library cannot answer, so that 0 still means no dropped
// frames.
int svb_Processor::Get_Dropped_Frames(int reset) {
    int dropped = 0;
    if (!is_open_.load() || SVBGetDroppedFrames(camera_id_.load(), &dropped) != SVB_SUCCESS) return -1;
    return Dropped_Since_Reset(dropped, reset);
}

double svb_Processor::Get_Sensor_Temperature() {
    long value = 0;
    bool is_auto = false;
    const int result = SVBGetControlValue(camera_id_.load(), SVB_CURRENT_TEMPERATURE, &value, &is_auto);
    if (result != SVB_SUCCESS) Raise_Error("Unable to get a control value from the camera", result);
    return static_cast<double>(value) / 10.0;
}

int svb_Processor::Map_Control_Id(int control) { return Map_From_Table(Svb_Control_Map, control); }

// Answers the program's own ids from the sensor kind, the pixel format and the exposure, and looks
// up the rest in the camera's list. Several answers change with the format, so they hold only
// until another one is chosen.
bool svb_Processor::Is_Control_Available(int sdk_id) {
    switch (sdk_id) {
        case Id_Flip:
        case Id_Auto_Exposure:
        case Id_Auto_Gain: return true;
        case Id_Exposure_Mode:
            // The division drops fractions, so the quotient must reach 3001 before the control is
            // offered; exactly 3000 is not enough.
            return state_ != nullptr && state_->exposure.load() / Get_Exposure_Units() > 3000;
        case Id_Auto_White_Balance:
        case Id_One_Push_White_Balance:
        case Id_Software_Auto_Wb: return colour_sensor_.load();
        case Id_Option_36:
        case Id_Greyscale_Transform: return pixel_format_ == Rgb24;
        case Id_Option_22:
        case Control_Not_Available: return false;
        case Id_Software_Controls:
            return pixel_format_ == Rgb24 || pixel_format_ == Raw8 || pixel_format_ == Mono8;
        case Id_Stream_Mode: return properties_.IsTriggerCam;
        case Id_Bit_Mapping: return pixel_format_ == Raw16 || pixel_format_ == Mono16;
        default: {
            long default_value = 0;
            long minimum = 0;
            long maximum = 0;
            // Only the presence of the control matters here; the limits are thrown away.
            return Read_Control_Caps(sdk_id, default_value, minimum, maximum);
        }
    }
}

// Capabilities are stored by index and not by control id, so the list is walked until the id turns
// up. False means that no readable entry has it; the output values are then left untouched.
bool svb_Processor::Read_Control_Caps(int sdk_id, long& default_value, long& minimum, long& maximum) {
    const int id = camera_id_.load();
    int count = control_count_.load();
    // Zero means that the count has not been read, as when a control is queried before the first
    // frame set-up.
    if (count == 0) {
        const int result = SVBGetNumOfControls(id, &count);
        if (result != SVB_SUCCESS) Raise_Error("Unable to obtain the number of supported controls", result);
        control_count_.exchange(count);
    }
    for (int index = 0; index < count; ++index) {
        SVB_CONTROL_CAPS caps{};
        // One unreadable entry is skipped so that controls listed after it can still be found.
        if (SVBGetControlCaps(id, index, &caps) != SVB_SUCCESS) {
            std::fputs("---------------------------------- failed\n", stderr);
            continue;
        }
        if (caps.ControlType != sdk_id) continue;
        minimum = caps.MinValue;
        maximum = caps.MaxValue;
        switch (sdk_id) {
            // Fixed defaults take the place of the library's for the white balance components;
            // their limits still come from the camera.
            case SVB_WB_R:
            case SVB_WB_B: default_value = 41; break;
            case SVB_WB_G: default_value = 25; break;
            // The limits are turned into whole degrees to match what Set_Control accepts: a
            // maximum of 400 becomes 40.
            case SVB_TARGET_TEMPERATURE:
                default_value = 0;
                minimum /= 10;
                maximum /= 10;
                break;
            default: default_value = caps.DefaultValue; break;
        }
        return true;
    }
    return false;
}

// When the control is missing, the default and both limits are set to Control_Not_Available, so a
// caller that ignores the result does not read stale numbers.
bool svb_Processor::Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum,
                                      int& step) {
    step = 1;
    long def = 0;
    long low = 0;
    long high = 0;
    if (sdk_id == Control_Not_Available || !Read_Control_Caps(sdk_id, def, low, high)) {
        default_value = minimum = maximum = Control_Not_Available;
        return false;
    }
    default_value = static_cast<int>(def);
    minimum = static_cast<int>(low);
    maximum = static_cast<int>(high);
    Log_Exposure_Range(sdk_id, high, low, def, "SVB", false);
    return true;
}

bool svb_Processor::Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                            int& step) {
    Log_Line("[SVB] Discovering exposure capabilities", 37);
    step = 1;
    long def = 0;
    long low = 0;
    long high = 0;
    // On failure only step has been written; the caller's default and limits keep their values.
    if (!Read_Control_Caps(SVB_EXPOSURE, def, low, high)) {
        Log_Line("[SVB] Get exposure failed", 31);
        return false;
    }
    default_value = def;
    minimum = low;
    maximum = high;
    Log_Exposure_Range(SVB_EXPOSURE, high, low, def, "SVB", true);
    return true;
}

// ---- Region of interest.

// The region keeps the frame's binning.
void svb_Processor::Set_Roi() {
    // Only the start comes from the shared state; the size stays that of the current frame.
    // Without a state the region starts at 0, 0.
    const int x = state_ != nullptr ? state_->roi_x.load() : 0;
    const int y = state_ != nullptr ? state_->roi_y.load() : 0;
    const int result = SVBSetROIFormat(camera_id_.load(), x, y, frame_width_, frame_height_, binning_);
    if (result != SVB_SUCCESS) Raise_Error("Unable to set the camera format", result);
}

int svb_Processor::Get_Roi_Start(int& x, int& y) {
    // Half the frame size, not the start used by Set_Roi: a 1920 x 1080 frame gives 960 and 540.
    x = frame_width_ >> 1;
    y = frame_height_ >> 1;
    return 1;
}

// ---- Queries.

int svb_Processor::Get_Sensor_Kind() {
    // 2 stands for a camera without a colour sensor, 1 for a colour camera delivering RGB24 and 0
    // for a colour camera in its other formats.
    if (!colour_sensor_.load()) return 2;
    return pixel_format_ == Rgb24 ? 1 : 0;
}

bool svb_Processor::Needs_Debayer() { return pixel_format_ != Mono8 && properties_.IsColorCam; }

bool svb_Processor::Is_Raw_Bayer() { return pixel_format_ == Raw8 || pixel_format_ == Raw16; }

std::string svb_Processor::Get_Sdk_Version() {
    // A null pointer must not reach the string concatenation, so it is replaced by an empty text.
    const char* version = SVBGetSDKVersion();
    return std::string("SVBONY SDK: ") + (version != nullptr ? version : "");
}

void svb_Processor::Get_Pixel_Size(double& x, double& y) {
    float size = -1.0f;  // unknown unless the library answers
    // The result is not checked because size already holds -1 for a failed call. The library gives
    // one number, which serves for both directions.
    SVBGetSensorPixelSize(camera_id_.load(), &size);
    x = size;
    y = size;
}

int svb_Processor::Adc_Bits_Of_Name() const {
    // Twelve characters cover the maker and the model number, so a suffix after "SVBONY SV405"
    // makes no difference. Shorter or empty names are allowed by substr and give 12 bits.
    const std::string family = camera_name_.substr(0, 12);
    return family == "SVBONY SV405" || family == "SVBONY SV605" ? 14 : 12;
}

void svb_Processor::Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) {
    is_16_bit = pixel_format_ == Raw16 || pixel_format_ == Mono16;
    adc_bits = Adc_Bits_Of_Name();
}

void svb_Processor::Bin_Frame_Size(uint16_t& width, uint16_t& height, uint16_t binning) {
    // A binning of 0 is taken as 1, which avoids a division by zero.
    if (binning == 0) binning = 1;
    unsigned w = width / binning;
    unsigned h = height / binning;
    // Binning by 3 rarely divides evenly, so the width is cut to a multiple of 8 and the height to
    // an even number: 4144 x 2825 first gives 1381 x 941 and then 1376 x 940.
    if (binning == 3) {
        w -= w % 8;
        if (h % 2 != 0) --h;
    }
    width = static_cast<uint16_t>(w);
    height = static_cast<uint16_t>(h);
}

}  // namespace Korvinex
