/*
 * Drives QHY cameras through the QHYCCD library, either polling a live stream or exposing one
 * frame at a time. Count_Cameras comes first, since opening checks its index against that count;
 * Open_Camera then detects what the camera can do, Apply_Frame_Setup sends format, binning, size
 * and exposure, and Start_Streaming begins the live stream if one is wanted. Each frame is fetched
 * with camera_mutex_ held, while other threads steer the fetch through two atomics: not_ready_
 * turns new reads away and abort_ ends a live poll. Control changes reach the library through
 * Set_Param and the steps stored per control. Close_Camera acts only after End_Camera_Loop has
 * raised ending_.
 */
#include "cameras/makers/qhy_processor.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

#include "capture/capture_state.h"
#include "core/log.h"

namespace Korvinex {

namespace {

// Program ids this processor answers itself.
constexpr int Id_Option_36 = 68;
// These ids share the switches of Set_Control, Read_Control and Is_Control_Available with the
// library's own control ids. A new one must differ from every library id passed through there, or
// it would capture that control's calls.
constexpr int Id_Greyscale_Transform = 69;
constexpr int Id_Cooler_State = 70;
constexpr int Id_Sensor_Count = 71;
constexpr int Id_Target_Temperature = 72;
constexpr int Id_Cooler_Power = 73;
constexpr int Id_Option_22 = 74;
constexpr int Id_Stream_Mode = 75;
constexpr int Id_Software_Controls = 76;
constexpr int Id_Bit_Mapping = 77;
constexpr int Id_Flip = 950002;
constexpr int Id_Exposure_Mode = 950003;
constexpr int Id_Software_Auto_Wb = 2021072801;

// The library's temperature sensor stands behind this id.
constexpr int Id_Temperature_Sensor = CAM_HUMIDITY_SENSOR;

// Blocked_Pause keeps a caller that retries at once from spinning while reads are turned away.
// Live_Poll_Pause limits an empty live stream to at most 10,000 polls a second.
constexpr auto Blocked_Pause = std::chrono::milliseconds(10);
constexpr auto Live_Poll_Pause = std::chrono::microseconds(100);

// Left is the program's control number, right the id the other methods receive as sdk_id: either a
// library control or one of the ids above. A control needs its row here before Map_Control_Id can
// find it.
const Control_Map_Row Qhy_Control_Map[] = {
    {1, CONTROL_USBTRAFFIC},  {2, CONTROL_SPEED},
    {4, CONTROL_GAIN},        {5, CONTROL_GAMMA},
    {6, CONTROL_BRIGHTNESS},  {7, CONTROL_CONTRAST},
    {11, CONTROL_WBR},        {12, CONTROL_WBG},
    {13, CONTROL_WBB},        {21, Id_Stream_Mode},
    {22, Id_Option_22},       {24, CONTROL_COOLER},
    {25, Id_Target_Temperature}, {26, Id_Cooler_Power},
    {27, Id_Cooler_State},    {28, Id_Sensor_Count},
    {29, CONTROL_CURTEMP},    {36, Id_Option_36},
    {37, Id_Greyscale_Transform}, {40, Id_Bit_Mapping},
    {41, Id_Flip},            {46, CONTROL_AUTOEXPOSURE},
    {47, CONTROL_AUTOWHITEBALANCE}, {55, Id_Software_Controls},
    {77, Id_Exposure_Mode},
};

// A result code as the log shows it: QHYCCD_ERROR is -1.
std::string Code_Text(uint32_t code) { return std::to_string(static_cast<int32_t>(code)); }

// A double from the library or a range, brought into an int: NaN and
// values no int holds are refused.
bool To_Int(double value, int& out) {
    // Both int limits are exact as doubles, so the comparison itself cannot round. The test must
    // precede the cast, because casting a double that no int holds is undefined behaviour.
    if (!std::isfinite(value) || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        return false;
    // The cast cuts toward zero: 12.9 becomes 12 and -12.9 becomes -12.
    out = static_cast<int>(value);
    return true;
}

// Unlike To_Int this never refuses: infinities and oversized values become the nearest int limit,
// and NaN becomes 0. It serves range limits, where a cut-off value is still usable.
int Clamped_Int(double value) {
    if (std::isnan(value)) return 0;
    if (value <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (value >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

}  // namespace

// If this throws, the object was never built and its destructor does not run, so the library's
// resources are released only after a successful start.
qhy_Processor::qhy_Processor() {
    if (InitQHYCCDResource() != QHYCCD_SUCCESS) Raise_Text("Unable to allocate sdk resources");
    SetQHYCCDLogLevel(0);
}

// The camera is closed by the capture thread (Close_Camera), not here.
qhy_Processor::~qhy_Processor() { ReleaseQHYCCDResource(); }

// ---- Errors.

void qhy_Processor::Raise_Text(const std::string& text) {
    Log_Line("[QHY] " + text, 31);
    throw std::runtime_error(text);
}

// The code is shown signed, so a QHYCCD_ERROR appears as "code is -1" and not as 4294967295.
void qhy_Processor::Raise_Error(const std::string& text, uint32_t code) {
    Raise_Text(text + " - code is " + Code_Text(code));
}

// ---- Listing and opening.

int qhy_Processor::Count_Cameras() {
    const uint32_t count = ScanQHYCCD();
    // Tested before the count is cut to 16 bits: QHYCCD_ERROR is the largest uint32_t and would
    // otherwise pass as 65535 cameras.
    if (count == QHYCCD_ERROR) Raise_Text("Error scanning for QHY cameras");
    camera_count_ = static_cast<uint16_t>(count > 65535 ? 65535 : count);
    return camera_count_;
}

// Checks against the count stored by the last Count_Cameras, not against a new scan. With 2
// cameras counted, indexes 0 and 1 pass.
void qhy_Processor::Check_Index(int index) {
    if (camera_count_ == 0) Raise_Text("No QHY cameras found");
    if (index < 0 || index >= camera_count_) Raise_Text("Internal error in the QHY subsystem");
}

namespace {

// The camera id text at a listing index, bounded to what the library may write.
uint32_t Query_Id(int index, std::string& id) {
    // One byte more than the library's id length, all zero at the start, so the text stays
    // terminated even when an id fills the whole length.
    char text[QHYCCD_ID_LENGTH + 1] = {};
    const uint32_t result = GetQHYCCDId(static_cast<uint32_t>(index), text);
    id.assign(text, strnlen(text, QHYCCD_ID_LENGTH));
    return result;
}

}  // namespace

std::string qhy_Processor::Get_Camera_Name_At(int index) {
    Check_Index(index);
    std::string id;
    const uint32_t result = Query_Id(index, id);
    if (result != QHYCCD_SUCCESS) Raise_Error("Unable to query the QHY camera name", result);
    // The last dash is the one to cut at, because model names can hold dashes themselves:
    // "QHY5LII-C-xyz" gives "QHY5LII-C". Cutting at the first would lose the "-C" that Open_Camera
    // compares.
    const size_t dash = id.rfind('-');
    if (dash == std::string::npos) Raise_Text("Unable to query the QHY camera name");
    return id.substr(0, dash);
}

void qhy_Processor::Open_Camera(int camera) {
    Check_Index(camera);
    Log_Line("[QHY] Preparing to open QHY Camera", 37);
    // Opening an open camera is no error. The handle and the detected properties stay, and only
    // the two flags that hold back reads are lowered.
    if (is_open_.load()) {
        Log_Line_Value("[QHY] Camera already open: ", camera, 37);
        abort_.exchange(false);
        not_ready_.exchange(false);
        return;
    }
    if (InitQHYCCDResource() != QHYCCD_SUCCESS) Raise_Text("Unable to allocate sdk resources");
    // The signed cast lets one test cover both outcomes: an empty bus gives 0 and a failed scan
    // gives -1.
    if (static_cast<int32_t>(ScanQHYCCD()) < 1) Raise_Error("No QHY cameras found on the bus", 0);
    std::string id;
    const uint32_t queried = Query_Id(camera, id);
    if (queried != QHYCCD_SUCCESS) Raise_Error("Unable to query the QHY camera ID", queried);
    const size_t dash = id.rfind('-');
    if (dash == std::string::npos) Raise_Text("Unable to query the QHY camera ID");
    // OpenQHYCCD takes a writable char pointer, so it gets a copy. The untouched id still supplies
    // the camera name further down.
    std::string text = id;
    qhyccd_handle* handle = OpenQHYCCD(&text[0]);
    if (handle == nullptr) Raise_Text("QHY camera handle is null");
    // Published before the detection starts, because Library_Has reads handle_ and not the local
    // variable.
    handle_.exchange(handle);

    try {
        // A camera without live video is forced to single frames, whatever live_mode_ asked for.
        // live_mode_ is the wanted mode and library_live_ the one the library was last given;
        // Apply_Frame_Setup compares the two.
        if (!Library_Has(CAM_LIVEVIDEOMODE)) {
            live_mode_.exchange(false);
            live_capable_.exchange(false);
            library_live_.exchange(false);
        } else {
            live_capable_.exchange(true);
            const uint32_t result = SetQHYCCDStreamMode(handle, live_mode_.load() ? 1 : 0);
            if (result != QHYCCD_SUCCESS) Raise_Error("Unable to set stream mode", result);
            library_live_.exchange(live_mode_.load());
            Log_Line_Value("[QHY] Set exposure mode to ", live_mode_.load() ? 1 : 0, 37);
        }
        // Comes after the stream mode: the library expects the mode to be chosen before the camera
        // is initialised.
        uint32_t result = InitQHYCCD(handle);
        if (result != QHYCCD_SUCCESS) Raise_Error("Unable to initialise the Camera", result);
        double chip_width = 0;
        double chip_height = 0;
        uint32_t image_width = 0;
        uint32_t image_height = 0;
        double pixel_width = -1.0;
        double pixel_height = -1.0;
        uint32_t bits = 0;
        result = GetQHYCCDChipInfo(handle, &chip_width, &chip_height, &image_width, &image_height,
                                   &pixel_width, &pixel_height, &bits);
        if (result != QHYCCD_SUCCESS) Raise_Error("Unable to get parameters from the camera", result);
        pixel_width_ = pixel_width;
        pixel_height_ = pixel_height;

        // Counts the supported modes, and the count serves as the highest binning too: 1x1 and 2x2
        // alone give 2.
        int bins = 0;
        for (int control : {CAM_BIN1X1MODE, CAM_BIN2X2MODE, CAM_BIN3X3MODE, CAM_BIN4X4MODE})
            if (Library_Has(control)) ++bins;
        binning_count_ = bins;
        max_binning_ = bins;

        Log_Line("[QHY] Detecting camera type", 37);
        // For CAM_COLOR the library answers with the Bayer order rather than with success, so
        // Library_Has cannot be used here. A result outside the BAYER_ codes, an error included,
        // means a greyscale sensor.
        const uint32_t colour = IsQHYCCDControlAvailable(handle, CAM_COLOR);
        if (colour >= BAYER_GB && colour <= BAYER_RG) {
            bayer_code_ = static_cast<int>(colour);
            colour_sensor_.exchange(true);
            Log_Line("[QHY] Camera is colour", 37);
        } else {
            colour_sensor_.exchange(false);
            Log_Line("[QHY] Camera is greyscale", 37);
        }
        bits16_capable_.exchange(Library_Has(CONTROL_TRANSFERBIT));

        camera_name_ = id.substr(0, dash);
        max_width_ = static_cast<uint16_t>(image_width > 65535 ? 65535 : image_width);
        max_height_ = static_cast<uint16_t>(image_height > 65535 ? 65535 : image_height);
        adc_bits_ = 12;
        // For these two models the temperature reads as not available, and the close paths drop
        // the handle without calling CloseQHYCCD.
        no_sensor_model_.exchange(camera_name_ == "QHY5LII-C" || camera_name_ == "QHY5LII-M");
    } catch (...) {
        // Left open, the camera would refuse the next attempt.
        CloseQHYCCD(handle);
        // Cleared so that no later call works on the closed handle. is_open_ is still false at
        // this point, and the caller gets the original exception.
        handle_.exchange(nullptr);
        throw;
    }
    // Raised only once detection has succeeded as a whole. Lowering abort_ and not_ready_ comes
    // last and is what lets fetches run.
    is_open_.exchange(true);
    Log_Line_Value("[QHY] Camera is now open: ", camera, 37);
    abort_.exchange(false);
    not_ready_.exchange(false);
}

// Built from what Open_Camera detected, so it must run after it. A colour camera with 16-bit
// transfer gets three formats, a greyscale one without it only MONO 8, which shares the code Raw8.
void qhy_Processor::Discover_Pixel_Formats() {
    formats_.clear();
    const bool sixteen = bits16_capable_.load();
    if (colour_sensor_.load()) {
        formats_ = {{"Uncompressed", "RGB24 (8-bit)", Rgb24}, {"Uncompressed (8-bit)", "RAW 8", Raw8}};
        if (sixteen) formats_.push_back({"Uncompressed (16-bit)", "RAW 16", Raw16});
    } else {
        formats_ = {{"Uncompressed (8-bit)", "MONO 8", Raw8}};
        if (sixteen) formats_.push_back({"Uncompressed (16-bit)", "MONO 16", Raw16});
    }
    format_count_ = static_cast<uint16_t>(formats_.size());
}

void qhy_Processor::Discover_Resolutions() { Build_Resolution_List(); }

// ---- Frame set-up and streaming.

void qhy_Processor::Apply_Frame_Setup(bool&) {
    Log_Line("[QHY] Initialising the camera", 37);
    qhyccd_handle* handle = handle_.load();
    uint32_t result = QHYCCD_SUCCESS;
    // A stream mode chosen since the camera opened reaches the library here;
    // live streaming must stop before the mode can change.
    const bool live = live_mode_.load();
    if (live_capable_.load() && live != library_live_.load()) {
        // The exchange stops the stream only if it was running and marks it as stopped in the same
        // step, so that Start_Streaming begins it again in the new mode.
        if (live_active_.exchange(false)) StopQHYCCDLive(handle);
        result = SetQHYCCDStreamMode(handle, live ? 1 : 0);
        if (result != QHYCCD_SUCCESS) Raise_Error("Unable to set stream mode", result);
        library_live_.exchange(live);
    }
    // Rgb24 counts as 8 bits, since the depth is per colour channel. Cameras without
    // CONTROL_TRANSFERBIT are never sent a depth.
    const int bits = pixel_format_ == Raw16 ? 16 : 8;
    if (bits16_capable_.load()) {
        result = SetQHYCCDBitsMode(handle, static_cast<uint32_t>(bits));
        if (result != QHYCCD_SUCCESS) Raise_Error("Unable to set the bit depth", result);
    }
    result = SetQHYCCDBinMode(handle, binning_, binning_);
    if (result != QHYCCD_SUCCESS) Raise_Error("Unable to set the binning level", result);
    // The window starts at the sensor's origin here. Set_Roi moves it later and keeps the same
    // size.
    result = SetQHYCCDResolution(handle, 0, 0, frame_width_, frame_height_);
    if (result != QHYCCD_SUCCESS) Raise_Error("Unable to set the camera resolution", result);
    // The library converts to colour only for Rgb24. For the raw formats the conversion is
    // switched off explicitly, since an earlier set-up may have left it on.
    if (colour_sensor_.load()) {
        result = SetQHYCCDDebayerOnOff(handle, pixel_format_ == Rgb24);
        if (result != QHYCCD_SUCCESS) Raise_Error("Unable to activate internal debayering", result);
    }
    // Last on purpose: besides sending the exposure it lowers not_ready_, which a change of stream
    // mode leaves raised, so reads resume only when the rest of the set-up is in place.
    Set_Exposure(state_ != nullptr ? state_->exposure.load() : 0);
    Log_Line("[QHY] Camera set: Resolution: " + std::to_string(frame_width_) + " x " +
                 std::to_string(frame_height_) + " Binning Level: " + std::to_string(binning_) +
                 " Format: " + std::to_string(pixel_format_) + " Bits: " + std::to_string(bits),
             37);
    Log_Line("[QHY] Primary parameters have been set", 37);
}

// Begins the stream only if the camera can stream, live mode is chosen and no stream runs yet, so
// repeated calls do no harm. In single frame mode there is nothing to start: each fetch begins its
// own exposure.
void qhy_Processor::Start_Streaming() {
    Log_Line("[QHY] Starting Streaming", 37);
    if (!live_capable_.load()) {
        Log_Line("[QHY] Streaming not supported, operating in single frame mode", 37);
        return;
    }
    if (!live_mode_.load()) {
        Log_Line("[QHY] Operating in single frame mode", 37);
        return;
    }
    if (live_active_.load()) {
        Log_Line("[QHY] Streaming is already active", 37);
        return;
    }
    const uint32_t result = BeginQHYCCDLive(handle_.load());
    if (result != QHYCCD_SUCCESS) Raise_Error("Unable to start the streaming mode", result);
    live_active_.exchange(true);
    Log_Line("[QHY] Streaming has started", 37);
}

// Nonzero resumes, zero pauses, and single frame mode has no stream to pause. Resuming begins the
// stream before letting reads in.
void qhy_Processor::Pause_Streaming(int resume) {
    if (!live_mode_.load()) return;
    if (resume != 0) {
        const uint32_t result = BeginQHYCCDLive(handle_.load());
        if (result != QHYCCD_SUCCESS) Raise_Error("Unable to start the streaming mode", result);
        not_ready_.exchange(false);
        Log_Line("[QHY] stream is now unpaused", 37);
        return;
    }
    // Raised before the stream stops, so that a read beginning from now on returns without a frame
    // instead of polling a stopped stream.
    not_ready_.exchange(true);
    const uint32_t result = StopQHYCCDLive(handle_.load());
    if (result != QHYCCD_SUCCESS) Raise_Error("Unable to terminate streaming mode", result);
    if (long_exposure_.load()) Post_Exposure_Restarted();
    Log_Line("[QHY] stream is now paused", 37);
}

// Any value other than 1 means short exposures. The cancel with 1 ends the running frame and keeps
// reads blocked until the flags are lowered at the end, so no frame starts while the mode is
// changing.
void qhy_Processor::Set_Long_Exposure_Mode(int on) {
    Cancel_Exposure(1);
    if (on == 1) {
        long_exposure_.exchange(true);
        Post_Usb_Value(1);
        Log_Line("[QHY] Long Exposure Mode: ACTIVE", 37);
    } else {
        // Replaces the long exposure the camera still holds until the real short one is set. A
        // failure is only logged, because the mode change must go through regardless.
        if (SetQHYCCDParam(handle_.load(), CONTROL_EXPOSURE, 1000.0) != QHYCCD_SUCCESS)
            Log_Line("[QHY] Unable to set the temporary exposure after leaving long exposure mode", 31);
        long_exposure_.exchange(false);
        Post_Usb_Value(0);
        Log_Line("[QHY] Short Exposure Mode: ACTIVE", 37);
    }
    abort_.exchange(false);
    not_ready_.exchange(false);
}

void qhy_Processor::End_Camera_Loop(int) {
    // The capture thread may be closing the camera: the cancel waits for that.
    const auto lifetime = Lock_Camera_Lifetime();
    Log_Line("[QHY] Ending camera loop, waiting for lock", 37);
    // Close_Camera refuses to close until this is set.
    ending_.exchange(true);
    Cancel_Exposure(1);
    // A successful Cancel_Exposure lowers abort_ again, so both flags are raised once more to keep
    // the camera quiet until it is closed.
    not_ready_.exchange(true);
    abort_.exchange(true);
    Log_Line("[QHY] Ending camera loop complete", 37);
}

// Taking the handle out by exchange means it can be closed only once: a second call finds null and
// does nothing. The caller holds camera_mutex_, so no fetch is using the handle.
void qhy_Processor::Close_Handle() {
    qhyccd_handle* handle = handle_.exchange(nullptr);
    if (handle != nullptr && !no_sensor_model_.load()) {
        const uint32_t result = CloseQHYCCD(handle);
        if (result != QHYCCD_SUCCESS) Log_Line("[QHY] Unable to release camera - code is " + Code_Text(result), 31);
    }
}

void qhy_Processor::Close_Camera() {
    Log_Line("[QHY] Attempting to close the camera", 34);
    // Taken before camera_mutex_, as in End_Camera_Loop, where the cancel takes the second lock.
    // Both must keep this order or they could deadlock.
    const auto lifetime = Lock_Camera_Lifetime();
    if (!ending_.load() || !is_open_.load()) {
        Log_Line("[QHY] Camera already closed or not is not going to be closed", 34);
        return;
    }
    // These steps come before the lock because a running fetch holds camera_mutex_ until it
    // returns. Without them the close would wait for the whole exposure, or for a live frame that
    // may not come.
    not_ready_.exchange(true);
    const uint32_t cancelled = CancelQHYCCDExposing(handle_.load());
    if (cancelled != QHYCCD_SUCCESS) Log_Line("[QHY] Unable to cancel exposure - code is " + Code_Text(cancelled), 31);
    abort_.exchange(true);
    std::lock_guard<std::mutex> hold(camera_mutex_);
    if (!no_sensor_model_.load()) {
        const uint32_t result = CloseQHYCCD(handle_.load());
        // The throw leaves handle_ and is_open_ as they were, so the camera still counts as open
        // after a failed release.
        if (result != QHYCCD_SUCCESS) Raise_Error("Unable to release camera", result);
    }
    handle_.exchange(nullptr);
    is_open_.exchange(false);
    live_active_.exchange(false);
    Log_Line("[QHY] Camera Closed", 34);
}

// The camera is reopened (Open_Camera) after the reset: a handle still open
// is closed first, since releasing the library's resources leaves it stale.
void qhy_Processor::Reset_Connection() {
    Log_Line("[QHY] Force connection reset", 35);
    if (!live_mode_.load() && long_exposure_.load())
        Raise_Text("Connection to camera lost, connection monitor not implemented for long exposure frame mode.");
    if (is_open_.load()) {
        // Makes the running fetch give way before the lock is taken. Both flags stay raised after
        // the reset, and Open_Camera lowers them.
        not_ready_.exchange(true);
        abort_.exchange(true);
        std::lock_guard<std::mutex> hold(camera_mutex_);
        Close_Handle();
        is_open_.exchange(false);
        live_active_.exchange(false);
    }
    // Release, initialise and scan rebuild the library's view of the bus from nothing, in the
    // order Open_Camera relies on as well.
    ReleaseQHYCCDResource();
    if (InitQHYCCDResource() != QHYCCD_SUCCESS) Raise_Text("Unable to allocate sdk resources");
    if (static_cast<int32_t>(ScanQHYCCD()) < 1) Raise_Text("No QHY cameras found on the bus");
    Log_Line("[QHY] Force connection completed", 35);
}

// ---- Fetching.

bool qhy_Processor::Blocked() {
    // Leaving the blocked state rearms the log line, so the next spell is reported again.
    if (!not_ready_.load()) {
        not_ready_logged_.exchange(false);
        return false;
    }
    // The exchange returns the old value, so only the first blocked read of a spell writes the
    // line.
    if (!not_ready_logged_.exchange(true)) Log_Line("[QHY] Blocking exposure while parameters are changed", 37);
    std::this_thread::sleep_for(Blocked_Pause);
    return true;
}

// The two tests are independent: the announcement depends on long exposure mode, while the frame
// time is stamped for output format 5 in short exposure mode too.
void qhy_Processor::Stamp_Long_Exposure() {
    if (long_exposure_.load()) Post_Exposure_Started();
    if (state_ != nullptr && state_->output_format.load() == 5) Stamp_Frame_Time();
}

bool qhy_Processor::Fetch_Live_Frame(uint8_t* buffer) {
    if (Blocked()) return false;
    if (fix_pending_.load()) {
        Exposure_Time_Fix(buffer);
        throw Qhy_Exposure_Fix;
    }
    Stamp_Long_Exposure();
    qhyccd_handle* handle = handle_.load();
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 0;
    uint32_t channels = 0;
    // The pause is between polls that found no frame: a frame in hand goes
    // to the engine at once.
    while (!abort_.load()) {
        const uint32_t result = GetQHYCCDLiveFrame(handle, &width, &height, &bits, &channels, buffer);
        // Every other result counts as "no frame yet", an error included. Only a frame or abort_
        // ends the loop, so whoever needs camera_mutex_ must raise abort_ first.
        if (result == QHYCCD_SUCCESS) return true;
        std::this_thread::sleep_for(Live_Poll_Pause);
    }
    // Reached only by an abort: the buffer holds no frame to use.
    return false;
}

bool qhy_Processor::Fetch_Single_Frame(uint8_t* buffer) {
    if (Blocked()) return false;
    // Raised by a change of gain or exposure in long exposure mode. Throwing instead of returning
    // true keeps the throwaway frame in the buffer from being taken for a picture. The flag is
    // lowered by then, so the next fetch is a normal one.
    if (fix_pending_.load()) {
        Exposure_Time_Fix(buffer);
        throw Qhy_Exposure_Fix;
    }
    qhyccd_handle* handle = handle_.load();
    // Only QHYCCD_ERROR is a failure here. The library has other nonzero results for a started
    // exposure, so a test against QHYCCD_SUCCESS would refuse good ones.
    if (ExpQHYCCDSingleFrame(handle) == QHYCCD_ERROR) Raise_Error("Unable to start long exposure mode", QHYCCD_ERROR);
    // After the start, so that an exposure the camera refused is never announced.
    Stamp_Long_Exposure();
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 0;
    uint32_t channels = 0;
    // Blocks until the exposure has been read out. A cancel makes it fail, and the throw below
    // then reaches an engine that already sees cancel_exposure raised.
    const uint32_t result = GetQHYCCDSingleFrame(handle, &width, &height, &bits, &channels, buffer);
    if (result != QHYCCD_SUCCESS) Raise_Error("Unable to get exposure", result);
    return true;
}

// The mode is looked up for each frame. Callers hold camera_mutex_, which is how Cancel_Exposure
// and the close paths know that no fetch is running.
bool qhy_Processor::Fetch_Frame(uint8_t* buffer) {
    return live_mode_.load() ? Fetch_Live_Frame(buffer) : Fetch_Single_Frame(buffer);
}

// A short exposure taken and thrown away, so that the camera runs the new
// exposure time from the next frame on.
void qhy_Processor::Exposure_Time_Fix(uint8_t* buffer) {
    Log_Line("[QHY] Running exposure time fix", 37);
    qhyccd_handle* handle = handle_.load();
    // Both helpers log a failure and carry on, so the sequence always reaches its end, where the
    // wanted exposure is restored and the flag lowered.
    auto cancel = [handle] {
        const uint32_t result = CancelQHYCCDExposing(handle);
        if (result != QHYCCD_SUCCESS)
            Log_Line("[QHY] Exposure length fix - unable to cancel exposure " + Code_Text(result), 31);
    };
    auto apply = [handle](double exposure) {
        const uint32_t result = SetQHYCCDParam(handle, CONTROL_EXPOSURE, exposure);
        if (result != QHYCCD_SUCCESS)
            Log_Line("[QHY] Exposure length fix - unable to apply exposure " + Code_Text(result), 31);
    };
    cancel();
    // A raw library value, sent without the control's step, just to make the spent frame short.
    apply(100.0);
    cancel();
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 0;
    uint32_t channels = 0;
    ExpQHYCCDSingleFrame(handle);
    GetQHYCCDSingleFrame(handle, &width, &height, &bits, &channels, buffer);  // the frame is spent
    // Puts back the exposure the user chose, scaled as in Set_Exposure: 5000 with a step of 1 goes
    // out as 5000.0.
    apply(static_cast<double>(state_ != nullptr ? state_->exposure.load() : 0) * Step_Of(CONTROL_EXPOSURE));
    fix_pending_.exchange(false);
}

void qhy_Processor::Fetch_Frame_8(uint8_t* destination) {
    std::lock_guard<std::mutex> hold(camera_mutex_);
    // Rgb24 takes 3 bytes per pixel and Raw8 takes 1; any other format gives 0.
    const int bytes_per_pixel = pixel_format_ == Rgb24 ? 3 : pixel_format_ == Raw8 ? 1 : 0;
    Fetch_Into_8(destination, bytes_per_pixel, [this](uint8_t* buffer) { return Fetch_Frame(buffer); });
}

void qhy_Processor::Fetch_Frame_16(uint16_t* destination) {
    std::lock_guard<std::mutex> hold(camera_mutex_);
    Fetch_Into_16(destination, [this](uint8_t* buffer) { return Fetch_Frame(buffer); });
}

// ---- Cancel.

bool qhy_Processor::Cancel_Exposure(int request) {
    // Read once, so that one call follows one path even if the mode changes meanwhile. The caller
    // must not hold camera_mutex_: it is locked below and is not recursive.
    const bool live = live_mode_.load();
    // Raised before the fetch is told to end: the fetch it ends throws at
    // once, and the engine must already see that this was a cancel.
    const bool was_cancelled = !live && state_ != nullptr && state_->cancel_exposure.exchange(true);
    // Raised before the library is told to cancel, so that no new read starts an exposure between
    // the two.
    not_ready_.exchange(true);
    abort_.exchange(true);
    if (!live) {
        Post_Exposure_Stopped();
        const uint32_t result = CancelQHYCCDExposing(handle_.load());
        if (result != QHYCCD_SUCCESS) {
            // A cancel that failed must not look like one to the engine, so the flag returns to
            // its earlier value, which may have been true from a previous cancel.
            if (state_ != nullptr) state_->cancel_exposure.exchange(was_cancelled);
            Log_Line("[QHY] Unable to cancel exposure - code is " + Code_Text(result), 31);
            return false;
        }
    }
    {
        // The running fetch has returned by the time the lock is ours.
        std::lock_guard<std::mutex> hold(camera_mutex_);
        // In live mode this is the first time the flag is raised, when the fetch has already
        // ended.
        if (state_ != nullptr) state_->cancel_exposure.exchange(true);
    }
    abort_.exchange(false);
    // A request of 0 lets reads go on at once, as after a gain or exposure change. Any other value
    // keeps them blocked until the caller lowers the flag.
    not_ready_.exchange(request != 0);
    return true;
}

// ---- Controls.

double qhy_Processor::Step_Of(int control) const {
    // A lock of its own, because Exposure_Time_Fix asks for a step while the fetch holds
    // camera_mutex_. Sharing that mutex would deadlock, and other callers would wait out an
    // exposure.
    std::lock_guard<std::mutex> hold(steps_mutex_);
    auto it = control_steps_.find(control);
    return it == control_steps_.end() ? 1.0 : it->second;
}

// Guarantees that Step_Of never returns zero, a negative number or NaN, so ranges and readings can
// be divided by it unchecked.
void qhy_Processor::Set_Step(int control, double step) {
    std::lock_guard<std::mutex> hold(steps_mutex_);
    // A step no number divides by counts as 1.
    control_steps_[control] = std::isfinite(step) && step > 0 ? step : 1.0;
}

// Needs handle_ to be set. It suits controls that answer with success, not CAM_COLOR, whose answer
// is a code.
bool qhy_Processor::Library_Has(int control) const {
    return IsQHYCCDControlAvailable(handle_.load(), control) == QHYCCD_SUCCESS;
}

bool qhy_Processor::Cooler_Available() {
    if (!Library_Has(CONTROL_COOLER)) return false;
    // Also the only place that raises cooler_found_: Read_Control reports a cooler state only
    // after a query has come through here.
    if (!cooler_found_.exchange(true)) Log_Line("[QHY] Found cooler", 37);
    return true;
}

// "value" is what the library gets, already scaled, while "shown" is the user's number for the
// log. A refusal throws, so the callers' lowering of not_ready_ is then skipped.
void qhy_Processor::Set_Param(int control, double value, bool is_exposure, int64_t shown) {
    const uint32_t result = SetQHYCCDParam(handle_.load(), control, value);
    if (result != QHYCCD_SUCCESS) Raise_Text("Unable to set control value: " + Code_Text(result));
    Log_Exposure_Change(control, shown, "[QHY]", is_exposure, true);
}

void qhy_Processor::Set_Control(int sdk_id, int value, const std::string&) {
    switch (sdk_id) {
        case Control_Not_Available:
        case Id_Software_Auto_Wb: return;
        case Id_Stream_Mode:
            abort_.exchange(true);
            not_ready_.exchange(true);
            // Must run before live_mode_ changes, because the cancel picks its path by the mode
            // the running fetch was started in. The library learns the new mode only in
            // Apply_Frame_Setup, and reads stay blocked until then.
            Cancel_Exposure(1);
            if (value != 0 && value != 1) Raise_Text("Invalid video mode");
            live_mode_.exchange(value == 1);
            Log_Line_Value("[QHY] Setting exposure mode to: ", value, 37);
            return;
        // The set point (degrees) and the cooler power go to the library as
        // they are.
        case Id_Target_Temperature:
            // Kept because Read_Control answers the set point from here and does not ask the
            // library.
            target_temperature_.exchange(value);
            Set_Param(CONTROL_COOLER, value, false, value);
            not_ready_.exchange(false);
            return;
        // Written through CONTROL_MANULPWM but read back through CONTROL_CURPWM, so a reading
        // shows the power in use and not the number set.
        case Id_Cooler_Power:
            Set_Param(CONTROL_MANULPWM, value, false, value);
            not_ready_.exchange(false);
            return;
        case CONTROL_GAIN:
            // A long exposure already running would finish with the old gain. It is cancelled, and
            // the next fetch spends a short frame before the new value counts.
            if (!live_mode_.load() && long_exposure_.load()) {
                Cancel_Exposure(0);
                fix_pending_.exchange(true);
            }
            break;
        default: break;
    }
    // The user's number counts steps: 25 with a step of 0.5 goes out as 12.5. Until
    // Get_Control_Range has stored a step, 1 is used.
    Set_Param(sdk_id, static_cast<double>(value) * Step_Of(sdk_id), false, value);
    not_ready_.exchange(false);
}

void qhy_Processor::Set_Exposure(int64_t exposure) {
    Set_Param(CONTROL_EXPOSURE, static_cast<double>(exposure) * Step_Of(CONTROL_EXPOSURE), true, exposure);
    if (!live_mode_.load() && long_exposure_.load()) {
        Cancel_Exposure(0);
        // Raised after the cancel, which has waited for the running fetch. Raised earlier, it
        // could be lowered by an Exposure_Time_Fix still at work in that fetch, and the new
        // exposure would miss its own.
        fix_pending_.exchange(true);
    }
    not_ready_.exchange(false);
}

// Reads without scaling. -9999 stands for "no value": the library's error answer, 4294967295 as a
// double, fits no int and ends up here.
int qhy_Processor::Read_Param(int control) {
    int value = 0;
    if (!To_Int(GetQHYCCDParam(handle_.load(), control), value)) return -9999;
    return value;
}

int qhy_Processor::Read_Control(int sdk_id) {
    switch (sdk_id) {
        case Id_Cooler_State: return cooler_found_.load() ? 4 : -9999;
        case Id_Sensor_Count: return 1;
        case Id_Target_Temperature: return target_temperature_.load();
        case Id_Cooler_Power: return Read_Param(CONTROL_CURPWM);
        case Id_Option_22: return Read_Param(Id_Option_22);
        case Id_Stream_Mode: return live_mode_.load() ? 1 : 0;
        case Control_Not_Available: return -9999;
        default: break;
    }
    // Shown as the user sets it: in steps of the control.
    int value = 0;
    // The reverse of Set_Control: 12.5 with a step of 0.5 reads as 25.
    if (!To_Int(GetQHYCCDParam(handle_.load(), sdk_id) / Step_Of(sdk_id), value)) return -9999;
    return value;
}

void qhy_Processor::Get_White_Balance(int& red, int& green, int& blue, int& white_balance) {
    // A channel the camera lacks stays 0, and white_balance itself is always 0 here.
    red = green = blue = white_balance = 0;
    if (Is_Control_Available(CONTROL_WBR)) red = Read_Control(CONTROL_WBR);
    if (Is_Control_Available(CONTROL_WBG)) green = Read_Control(CONTROL_WBG);
    if (Is_Control_Available(CONTROL_WBB)) blue = Read_Control(CONTROL_WBB);
}

double qhy_Processor::Get_Sensor_Temperature() {
    if (no_sensor_model_.load()) return -273.2;
    const double value = GetQHYCCDParam(handle_.load(), CONTROL_CURTEMP);
    // The library's failure answer is no temperature.
    if (!std::isfinite(value) || value >= static_cast<double>(QHYCCD_ERROR)) return -273.2;
    return value;
}

int qhy_Processor::Map_Control_Id(int control) { return Map_From_Table(Qhy_Control_Map, control); }

bool qhy_Processor::Is_Control_Available(int sdk_id) {
    switch (sdk_id) {
        // Asks for the sensor's own id and not for CONTROL_CURTEMP, though the value is later read
        // through the latter.
        case CONTROL_CURTEMP: return !no_sensor_model_.load() && Library_Has(Id_Temperature_Sensor);
        case Id_Option_36:
            // The answer follows the current pixel format: yes for Rgb24, no for Raw16, and for
            // Raw8 only on a greyscale sensor. It must be asked again after a format change.
            if (pixel_format_ == Rgb24) return true;
            if (pixel_format_ == Raw16) return false;
            return !colour_sensor_.load();
        case Id_Greyscale_Transform: return pixel_format_ == Rgb24;
        case Id_Target_Temperature:
        case Id_Cooler_Power: return Cooler_Available();
        case Id_Option_22:
        case Id_Flip: return true;
        case Id_Stream_Mode: return live_capable_.load();
        case Id_Software_Controls: return pixel_format_ == Raw8 || pixel_format_ == Rgb24;
        case Id_Bit_Mapping: return pixel_format_ == Raw16;
        case Id_Exposure_Mode:
        case Control_Not_Available: return false;
        case Id_Software_Auto_Wb: return colour_sensor_.load();
        case CONTROL_COOLER: return Cooler_Available();
        default: return Library_Has(sdk_id);
    }
}

bool qhy_Processor::Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum,
                                      int& step) {
    if (sdk_id == Control_Not_Available) return false;
    step = 1;
    // A fixed range in degrees, given without asking the library.
    if (sdk_id == Id_Target_Temperature) {
        minimum = -30;
        maximum = 30;
        default_value = 0;
        return true;
    }
    // The cooler power is set through the library's manual power.
    const bool power = sdk_id == Id_Cooler_Power;
    if (!(power ? Cooler_Available() : Library_Has(sdk_id))) {
        Log_Line_Value("[QHY] Control failed, control ID was: ", sdk_id, 31);
        return false;
    }
    // The step is stored under the library's control, not under the program id that was asked for.
    const int control = power ? CONTROL_MANULPWM : sdk_id;
    double low = 0;
    double high = 0;
    double library_step = 1;
    if (GetQHYCCDParamMinMaxStep(handle_.load(), control, &low, &high, &library_step) != QHYCCD_SUCCESS)
        Raise_Text("Unable to get the QHY control parameters for control ID: " + std::to_string(sdk_id));
    // More than a query: the step stored here is the one Set_Control and Read_Control scale by
    // afterwards.
    Set_Step(control, library_step);
    // Fetched back rather than used directly, so that an unusable step has already become 1.
    // Limits of 0 and 100 with a step of 0.5 give the user 0 to 200.
    const double scale = Step_Of(control);
    minimum = Clamped_Int(low / scale);
    maximum = Clamped_Int(high / scale);
    switch (control) {
        case CONTROL_WBR: default_value = 38; break;
        case CONTROL_WBB: default_value = 37; break;
        case CONTROL_WBG: default_value = 26; break;
        case CONTROL_GAIN: default_value = minimum + 5; break;
        case CONTROL_SPEED: default_value = pixel_format_ == Raw16 ? 0 : 1; break;
        case CONTROL_USBTRAFFIC: default_value = 0; break;
        case CONTROL_EXPOSURE:
            // Exposure is handled unscaled, so the step just stored is replaced by 1 and the
            // limits are taken again without the division. A negative upper limit is replaced by
            // 600000000.
            Set_Step(CONTROL_EXPOSURE, 1.0);
            minimum = Clamped_Int(low);
            maximum = high < 0 ? 600000000 : Clamped_Int(high);
            default_value = 5000;
            break;
        // The middle of the range, added in 64 bits because two large limits would overflow an
        // int: 0 and 200 give 100.
        default: default_value = static_cast<int>((static_cast<int64_t>(maximum) + minimum) / 2); break;
    }
    Log_Exposure_Range(sdk_id, maximum, minimum, default_value, "QHY", false);
    return true;
}

bool qhy_Processor::Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                            int& step) {
    Log_Line("[QHY] Discovering exposure capabilities", 37);
    step = 1;
    double low = 0;
    double high = 0;
    double library_step = 1;
    const uint32_t result = GetQHYCCDParamMinMaxStep(handle_.load(), CONTROL_EXPOSURE, &low, &high, &library_step);
    if (result != QHYCCD_SUCCESS) {
        Log_Line("[QHY] Unable to get exposure values " + Code_Text(result), 31);
        // All three are zeroed, so a caller that ignores the result still finds defined values.
        default_value = minimum = maximum = 0;
        return false;
    }
    // Guards the two divisions below against zero, negative and NaN steps.
    if (!std::isfinite(library_step) || library_step <= 0) library_step = 1;
    minimum = static_cast<int64_t>(low / library_step);
    maximum = static_cast<int64_t>(high / library_step);
    default_value = 5000;
    // From here on Set_Exposure sends the user's number as it is.
    Set_Step(CONTROL_EXPOSURE, 1.0);
    Log_Exposure_Range(0, maximum, minimum, 5000, "QHY", true);
    return true;
}

// ---- Region of interest.

void qhy_Processor::Set_Roi() {
    int x = state_ != nullptr ? state_->roi_x.load() : 0;
    int y = state_ != nullptr ? state_->roi_y.load() : 0;
    // Odd starts move up to the next even one, since an odd start would shift the colour pattern
    // of a Bayer sensor. The clamp comes afterwards: 7 becomes 8, and -3 becomes -2 and then 0.
    if (x % 2 != 0) ++x;
    if (y % 2 != 0) ++y;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    const uint32_t result = SetQHYCCDResolution(handle_.load(), static_cast<uint32_t>(x),
                                                static_cast<uint32_t>(y), frame_width_, frame_height_);
    if (result != QHYCCD_SUCCESS) Raise_Error("Unable to set the ROI Information", result);
    // Stored only once the library has accepted them, so Get_Roi_Start reports the window in use
    // and not a refused one.
    roi_x_.exchange(x);
    roi_y_.exchange(y);
}

int qhy_Processor::Get_Roi_Start(int& x, int& y) {
    x = roi_x_.load();
    y = roi_y_.load();
    if (x % 2 != 0) ++x;
    if (y % 2 != 0) ++y;
    return 1;
}

// ---- Queries.

int qhy_Processor::Get_Bayer_Pattern() {
    // BAYER_RG has no case of its own: it shares 0 with the default, which a camera without a
    // known pattern gets too.
    switch (bayer_code_) {
        case BAYER_GB: return 2;
        case BAYER_GR: return 3;
        case BAYER_BG: return 1;
        default: return 0;
    }
}

// 2 is greyscale, 1 is colour already converted by the library, and 0 is raw colour that still
// needs converting.
int qhy_Processor::Get_Sensor_Kind() {
    if (!colour_sensor_.load()) return 2;
    return pixel_format_ == Rgb24 ? 1 : 0;
}

bool qhy_Processor::Is_Raw_Bayer() {
    return colour_sensor_.load() && (pixel_format_ == Raw8 || pixel_format_ == Raw16);
}

std::string qhy_Processor::Get_Sdk_Version() {
    uint32_t year = 0;
    uint32_t month = 0;
    uint32_t day = 0;
    uint32_t subday = 0;
    GetQHYCCDSDKVersion(&year, &month, &day, &subday);  // the result code says nothing more
    // The library gives the year in two digits, so 24 is shown as 2024. The fourth number is read
    // but left out of the text.
    return "QHY SDK: 20" + std::to_string(year) + " / " + std::to_string(month) + " / " + std::to_string(day);
}

void qhy_Processor::Get_Pixel_Size(double& x, double& y) {
    x = pixel_width_;
    y = pixel_height_;
}

void qhy_Processor::Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) {
    is_16_bit = pixel_format_ == Raw16;
    // A fixed 12, like adc_bits_ in Open_Camera; the depth reported with the chip information is
    // not used.
    adc_bits = 12;
}

}  // namespace Korvinex
