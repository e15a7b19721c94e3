/*
 * Runs an Atik camera through the Artemis library, from connecting to it to copying out finished
 * 16-bit frames. Open_Camera reads the sensor size, colour type and cooler state that later
 * queries answer from, and Apply_Frame_Setup then sets the binning and clears the flags that would
 * hold a fetch back. Each fetch passes through Expose, Poll_Exposure and Download, with
 * camera_mutex_ held from the start of the exposure to the end of the copy. A cancel or the end of
 * the loop does not wait for that lock: it sets atomic flags which the polling loop reads.
 * Controls arrive as the program's numbers, are mapped to the ids below, and are answered partly
 * by the library and partly from stored values.
 */
#include "cameras/makers/artemis_processor.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "capture/capture_state.h"
#include "core/log.h"

namespace Korvinex {

namespace {

// The processor's own control ids.
constexpr int Id_Temperature = 2;
// Counted from 0 here, while the library counts sensors from 1; Read_Temperature adds the one.
constexpr int Id_Sensor_Choice = 3;
// Answered from the count that Is_Control_Available stores when asked about Id_Temperature, so
// that question has to come first.
constexpr int Id_Sensor_Count = 4;
constexpr int Id_Shutter_State = 5;
constexpr int Id_Shutter_Mode = 6;
constexpr int Id_Fast_Preview = 8;
constexpr int Id_Cooler_Switch = 9;
constexpr int Id_Set_Point = 10;
constexpr int Id_Cooler_Power = 11;
constexpr int Id_Cooler_Status = 12;
// This id and the next have rows in the map, but Is_Control_Available answers false for them and
// Set_Control raises an error.
constexpr int Id_Option_36 = 13;
constexpr int Id_Option_22 = 14;
constexpr int Id_Wb_Red = 15;
constexpr int Id_Wb_Green = 16;
constexpr int Id_Wb_Blue = 17;
constexpr int Id_Bit_Mapping = 18;
constexpr int Id_Flip = 950002;
constexpr int Id_Exposure_Mode = 950003;
// Has no row in the map below. Set_Control accepts it without doing anything, and it counts as
// available on a colour sensor only.
constexpr int Id_Software_Auto_Wb = 2021072801;

// Returned in place of a reading, so a caller must compare with it before using the value. As a
// temperature it lies below absolute zero and cannot be mistaken for a real one.
constexpr int Cannot_Read = -9999;
// Sets how soon a finished image, a stop or a timeout is noticed, at the price of one round of
// library calls per step.
constexpr auto Poll_Step = std::chrono::milliseconds(1);

// Pairs the program's control number with the id used here. Map_Control_Id turns away numbers
// outside 11 to 77 before looking here, so a row beyond those ends also needs its bounds moved.
const Control_Map_Row Artemis_Control_Map[] = {
    {11, Id_Wb_Red},          {12, Id_Wb_Green},      {13, Id_Wb_Blue},       {22, Id_Option_22},
    {23, Id_Fast_Preview},    {24, Id_Cooler_Switch}, {25, Id_Set_Point},     {26, Id_Cooler_Power},
    {27, Id_Cooler_Status},   {28, Id_Sensor_Count},  {29, Id_Temperature},   {30, Id_Sensor_Choice},
    {34, Id_Shutter_State},   {35, Id_Shutter_Mode},  {36, Id_Option_36},     {40, Id_Bit_Mapping},
    {41, Id_Flip},            {77, Id_Exposure_Mode},
};

// Indexed directly by the library's result code, so the order must stay that of the codes, with
// ARTEMIS_OK at 0.
const char* const Artemis_Error_Names[] = {
    "ARTEMIS_OK",           "ARTEMIS_INVALID_PARAMETER", "ARTEMIS_NOT_CONNECTED",   "ARTEMIS_NOT_IMPLEMENTED",
    "ARTEMIS_NO_RESPONSE",  "ARTEMIS_INVALID_FUNCTION",  "ARTEMIS_NOT_INITIALISED", "ARTEMIS_OPERATION_FAILED",
};

// The bits of the cooler's flags, in the order the library gives them.
struct Cooling_Flag_Line {
    // A mask to be tested with &, not a bit position.
    uint8_t bit;
    const char* text;
};
const Cooling_Flag_Line Cooling_Flag_Lines[] = {
    {ARTEMIS_COOLING_INFO_HASCOOLING, "[ATIK_ARTEMIS] Is Cooler Available: "},
    {ARTEMIS_COOLING_INFO_CONTROLLABLE, "[ATIK_ARTEMIS] Is Controllable: "},
    {ARTEMIS_COOLING_INFO_ONOFFCOOLINGCONTROL, "[ATIK_ARTEMIS] Is On/Off available: "},
    {ARTEMIS_COOLING_INFO_POWERLEVELCONTROL, "[ATIK_ARTEMIS] Is Setpower Cooler: "},
    {ARTEMIS_COOLING_INFO_SETPOINTCONTROL, "[ATIK_ARTEMIS] Is Setpoint Cooler: "},
    {ARTEMIS_COOLING_INFO_WARMINGUP, "[ATIK_ARTEMIS] Is Cooler Warming: "},
    {ARTEMIS_COOLING_INFO_COOLINGON, "[ATIK_ARTEMIS] Is Cooler On: "},
    {ARTEMIS_COOLING_INFO_SETPOINTCOOLING, "[ATIK_ARTEMIS] Setpoint Status: "},
};

// A text field of a library record, which may lack its terminator.
template <std::size_t N>
std::string Field_Text(const char (&field)[N]) {
    // The length stops at the first terminator or at N, so a field filled to its last byte is not
    // read past its end.
    return std::string(field, strnlen(field, N));
}

}  // namespace

// Takes any code: 4 gives ARTEMIS_NO_RESPONSE, while -1 or 8 falls outside the table and gives the
// fallback text.
std::string Artemis_Error_Name(int code) {
    constexpr int count = static_cast<int>(sizeof Artemis_Error_Names / sizeof Artemis_Error_Names[0]);
    return code >= 0 && code < count ? Artemis_Error_Names[code] : "UNDEFINED ERROR";
}

artemis_Processor::artemis_Processor() : atik_Processor("[ATIK_ARTEMIS]", "[ATIK_ARTEMIS] Colour mode is ") {}

// The capture thread closes the camera (Close_Camera), not the destructor.
artemis_Processor::~artemis_Processor() = default;

// Does not return, so code after a failed result check can count on success. The name of the code
// goes to the log only; the exception carries just the context.
void artemis_Processor::Raise_Error(const std::string& context, int code) const {
    Log_Line(Tag() + " " + context + " : " + Artemis_Error_Name(code), 31);
    throw std::runtime_error(context);
}

// ---- Listing and opening.

int artemis_Processor::Count_Cameras() {
    // The count is kept in 16 bits: a negative answer becomes 0 instead of wrapping round to a
    // large number.
    const int count = std::clamp(ArtemisDeviceCount(), 0, 65535);
    camera_count_.store(static_cast<uint16_t>(count));
    return count;
}

std::string artemis_Processor::Get_Camera_Name_At(int index) {
    Check_Camera_Index(index);
    return Device_Name(static_cast<uint16_t>(index));
}

// A failed lookup gives the text "Error" and does not throw, so Connect still succeeds when only
// the name is unavailable.
std::string artemis_Processor::Device_Name(int index) {
    char name[255] = {};
    if (!ArtemisDeviceName(index, name)) return "Error";
    return Field_Text(name);
}

void artemis_Processor::Set_Preview_Mode(int value) {
    Log_Line("[ATIK_ARTEMIS] Setting the preview mode, waiting for lock", 37);
    const int result = ArtemisSetPreview(handle_, value != 0);
    if (result != ARTEMIS_OK) Raise_Error("Unable to change the preview mode", result);
    // Stored only after the library has accepted the mode, so Read_Control reports the last mode
    // that took effect.
    preview_mode_.store(value != 0);
    Log_Line_Value("[ATIK_ARTEMIS] Preview mode has been set to ", value, 37);
}

// Opening an open camera changes nothing, even if another number is asked for. On failure the
// handle is released and cleared before the exception goes on, so a later call starts afresh.
void artemis_Processor::Open_Camera(int camera) {
    Log_Line_Value("[ATIK_ARTEMIS] Opening camera number: ", camera, 37);
    if (is_open_.load()) {
        Log_Line("[ATIK_ARTEMIS] Camera is already open", 37);
        return;
    }
    handle_ = ArtemisConnect(camera);
    if (handle_ == nullptr) Raise_Text("Unable to connect to the atik camera");
    try {
        Connect(camera);
    } catch (...) {
        // Left connected, the camera would refuse the next attempt.
        ArtemisDisconnect(handle_);
        handle_ = nullptr;
        throw;
    }
    // Flags left from an earlier session would block the first fetch or make it return without a
    // frame. is_open_ is set last, once the camera's data has been read completely.
    cancel_request_.store(false);
    exposure_blocked_.store(false);
    stop_.store(false);
    is_open_.store(true);
    Log_Line("[ATIK_ARTEMIS] Camera is now open", 37);
}

// Needs a connected handle_. A failure part way leaves some fields already changed, which is why
// Open_Camera drops the connection and leaves is_open_ false.
void artemis_Processor::Connect(int camera) {
    ARTEMISPROPERTIES properties{};
    int result = ArtemisProperties(handle_, &properties);
    if (result != ARTEMIS_OK) Raise_Error("Unable to get the camera properties, ", result);
    properties_ = properties;
    result = ArtemisBin(handle_, binning_, binning_);
    if (result != ARTEMIS_OK) Raise_Error("Unable to set the binning parameters", result);
    colour_sensor_.store(Read_Colour_Properties());
    Read_Cooling_Info();
    // The sizes are held in 16 bits, so the library's int is limited first: without that, 65537
    // pixels would turn into 1.
    max_width_ = static_cast<uint16_t>(std::clamp(properties_.nPixelsX, 0, 65535));
    max_height_ = static_cast<uint16_t>(std::clamp(properties_.nPixelsY, 0, 65535));
    camera_name_ = Device_Name(camera);
    max_binning_ = 4;
}

// Only Colour_Ask puts the question to the camera; the two forced modes answer without a library
// call. When asked, RGGB is the one answer that counts as colour, and an unknown type is treated
// as greyscale.
bool artemis_Processor::Read_Colour_Properties() {
    switch (colour_mode_.load()) {
        case Colour_Ask: {
            int colour_type = 0;
            // The library call wants somewhere to put these four values; they are not used
            // afterwards.
            int unused[4] = {};
            const int result =
                ArtemisColourProperties(handle_, &colour_type, &unused[0], &unused[1], &unused[2], &unused[3]);
            if (result != ARTEMIS_OK) Raise_Error("Unable to get the colour properties from the camera", result);
            if (colour_type == ARTEMIS_COLOUR_RGGB) {
                Log_Line("[ATIK_ARTEMIS] Camera is colour", 37);
                return true;
            }
            Log_Line(colour_type == ARTEMIS_COLOUR_NONE
                         ? "[ATIK_ARTEMIS] Camera is greyscale"
                         : "[ATIK_ARTEMIS] Unable to determine if the camera is colour or greyscale, assuming greyscale",
                     37);
            return false;
        }
        case Colour_Mono: Log_Line("[ATIK_ARTEMIS] Forcing grayscale mode", 37); return false;
        case Colour_Colour: Log_Line("[ATIK_ARTEMIS] Forcing colour mode", 37); return true;
        default: Raise_Text("Unable to determine sensor type");
    }
}

// Refreshes the stored cooler state from which the cooler controls are answered. A failed call is
// not an error: with no flags set, Is_Control_Available reports the cooler controls as absent and
// Close_Camera skips the warm-up.
void artemis_Processor::Read_Cooling_Info() {
    int flags = 0;
    int level = 0;
    int minimum = 0;
    int maximum = 0;
    int set_point = 0;
    if (ArtemisCoolingInfo(handle_, &flags, &level, &minimum, &maximum, &set_point) != ARTEMIS_OK) {
        Log_Line("[ATIK_ARTEMIS] Unable to get cooler status, assuming no cooler.", 37);
        // The failed call may have filled in some of the values, so all five go back to zero
        // together.
        flags = level = minimum = maximum = set_point = 0;
    }
    cooling_flags_.store(static_cast<uint8_t>(flags & 0xFF));
    cooling_level_.store(level);
    cooling_min_level_.store(minimum);
    cooling_max_level_.store(maximum);
    cooling_set_point_.store(set_point);
    Log_Cooling_Flags();
}

void artemis_Processor::Log_Cooling_Flags() {
    const uint8_t flags = cooling_flags_.load();
    for (const Cooling_Flag_Line& line : Cooling_Flag_Lines) Log_Line_Value(line.text, (flags & line.bit) ? 1 : 0, 37);
}

// Offers the full sensor as the single resolution. Count_Cameras must have found a camera before
// this, and Connect must have read the size.
void artemis_Processor::Discover_Resolutions() {
    if (camera_count_.load() == 0) Raise_Text("Internal error while processing the Atik camera");
    resolutions_ = {{max_width_, max_height_}};
    resolution_count_ = 1;
}

// ---- Closing.

void artemis_Processor::End_Camera_Loop(int) {
    // The loop is marked as ended before the stop is raised. The other way round, a running
    // exposure could use up the stop and the next fetch could start a new exposure before seeing
    // the mark. Apply_Frame_Setup undoes both.
    Mark_Loop_Ended(true);
    stop_.store(true);
    Log_Line("[ATIK_ARTEMIS] Ending camera loop", 37);
}

// An exposure holds camera_mutex_ until its image is copied, so this waits for it to finish.
// Calling End_Camera_Loop first makes the polling stop early and keeps the wait short.
void artemis_Processor::Close_Camera() {
    Log_Line("[ATIK ARTEMIS] Closing camera and warming up the sensor", 37);
    Log_Line("[ATIK ARTEMIS] Waiting for lock", 37);
    std::lock_guard<std::mutex> hold(camera_mutex_);
    if (!is_open_.load()) {
        Log_Line("[ATIK_ARTEMIS] Camera is not open", 37);
        return;
    }
    // A camera without a cooler has nothing to warm up; a failed warm-up is
    // reported once the camera is let go, so that it can be opened again.
    int warm_up = ARTEMIS_OK;
    if (cooling_flags_.load() & ARTEMIS_COOLING_INFO_HASCOOLING) {
        warm_up = ArtemisCoolerWarmUp(handle_);
        if (warm_up != ARTEMIS_OK)
            Log_Line("[ATIK_ARTEMIS] Unable to start the warm up procedure", 31);
        else
            Log_Line("[ATIK_ARTEMIS] Sensor is warming", 37);
    }
    // When disconnecting fails, the handle and is_open_ are kept, so the camera still counts as
    // open and closing can be tried again.
    if (ArtemisDisconnect(handle_)) {
        is_open_.store(false);
        handle_ = nullptr;
        Log_Line("[ATIK_ARTEMIS] Camera is now disconnected", 37);
    } else {
        Log_Line("[ATIK_ARTEMIS] Error occurred during disconnection", 37);
    }
    if (warm_up != ARTEMIS_OK) Raise_Error("Unable to start the warm up procedure", warm_up);
}

// ---- Frame set-up and fetching.

void artemis_Processor::Apply_Frame_Setup(bool&) {
    // The camera bins as the frame size says, so that it delivers frames of
    // that size.
    std::lock_guard<std::mutex> hold(camera_mutex_);
    const int result = ArtemisBin(handle_, binning_, binning_);
    if (result != ARTEMIS_OK) Raise_Error("Unable to set the binning parameters", result);
    // Done only after the library has taken the binning: if that fails, a loop that had ended
    // stays ended.
    stop_.store(false);
    cancel_request_.store(false);
    Mark_Loop_Ended(false);
    Log_Line("[ATIK_ARTEMIS] Camera set: Resolution: " + std::to_string(frame_width_) + " x " +
                 std::to_string(frame_height_) + " Binning Level: " + std::to_string(binning_) +
                 " Format: " + std::to_string(pixel_format_),
             37);
}

void artemis_Processor::Fetch_Frame_16(uint16_t* destination) {
    // A block set by Cancel_Exposure lasts until something clears it, such as Set_Exposure or
    // Reapply_Exposure; an ended loop lasts until the next Apply_Frame_Setup.
    if (exposure_blocked_.load() || Loop_Ended()) {
        Log_Blocked(" Exposure is currently blocked");
        No_Frame_Pause();
        return;
    }
    Clear_Blocked_Log();
    // A cancel that came between two exposures has nothing left to stop.
    if (stop_.exchange(false)) {
        cancel_request_.store(false);
        No_Frame_Pause();
        return;
    }
    // False means the exposure was stopped on request. Failures do not come this way: they leave
    // as exceptions.
    if (!Expose(destination)) Note_No_Frame();
}

// Returns true with a full frame in destination and false after a requested stop; start, polling
// and download errors are thrown. The closer is declared before the lock, so on every way out the
// lock is released first and the shutter closes after that.
bool artemis_Processor::Expose(uint16_t* destination) {
    const bool long_exposure = long_exposure_.load();
    if (long_exposure) Log_Line("[ATIK_ARTEMIS] Starting exposure", 37);
    const bool automatic_shutter = shutter_setting_.load() == Shutter_Automatic;
    if (automatic_shutter) Open_Shutter();
    // Whatever way the exposure ends, an automatic shutter closes after it.
    struct Shutter_Closer {
        artemis_Processor* self;
        // Fixed when the exposure starts, so changing the shutter mode meanwhile does not leave
        // the shutter opened here without its closing.
        bool armed;
        ~Shutter_Closer() {
            if (!armed) return;
            // The destructor may run while another exception is on its way; letting a second one
            // out would end the program.
            try {
                self->Close_Shutter();
            } catch (const std::exception&) {
                // Already logged; the exposure's own end is what is reported.
            }
        }
    } closer{this, automatic_shutter};

    if (long_exposure) Post_Exposure_Started();
    if (state_ != nullptr && state_->output_format.load() == 5) Stamp_Frame_Time();

    std::lock_guard<std::mutex> hold(camera_mutex_);
    const int result = ArtemisStartExposureMS(handle_, exposure_ms_.load());
    if (result != ARTEMIS_OK) Raise_Error("Unable to start exposure", result);
    // The engine's exposure is divided down to milliseconds to match the deadline; without an
    // engine state the value given to the library is used. An exposure of 2000 ms may thus take
    // 2000 ms plus watchdog_margin_, counted from after the start call.
    const int64_t exposure = state_ != nullptr ? state_->exposure.load() / Get_Exposure_Units() : exposure_ms_.load();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(0, exposure)) + watchdog_margin_;

    // A false return needs no clean-up here, since Abandon_Exposure has already dealt with the
    // camera. Errors from polling, including the timeout, and from the download do need the stop
    // below.
    try {
        if (!Poll_Exposure(deadline, long_exposure)) return false;
        Download(destination);
    } catch (...) {
        // Leave the camera free for the next exposure.
        ArtemisStopExposure(handle_);
        throw;
    }
    if (long_exposure) Log_Line("[ATIK_ARTEMIS] Exposure complete", 37);
    return true;
}

// The image is checked before the stop flag, so a frame finished at the moment of a stop is still
// delivered. The stop then stays set and the next fetch uses it up without exposing.
bool artemis_Processor::Poll_Exposure(std::chrono::steady_clock::time_point deadline, bool long_exposure) {
    bool downloading_seen = false;
    for (;;) {
        if (ArtemisImageReady(handle_)) return true;
        if (stop_.load()) {
            Log_Line("[ATIK_ARTEMIS] Forced exposure termination", 37);
            Abandon_Exposure();
            return false;
        }
        const int camera_state = ArtemisCameraState(handle_);
        // The camera went idle: the image is there or the exposure is gone,
        // which the download tells.
        if (camera_state == CAMERA_IDLE) return true;
        if (camera_state == CAMERA_DOWNLOADING && !downloading_seen) {
            downloading_seen = true;
            if (long_exposure) Log_Line("[ATIK_ARTEMIS] Exposure complete, downloading", 37);
        }
        if (camera_state == CAMERA_ERROR) {
            Log_Line("[ATIK_ARTEMIS] Exposure error", 37);
            Raise_Text("Exposure error");
        }
        // Tested at the end of a round, so an image that is ready is taken even when the deadline
        // has passed.
        if (std::chrono::steady_clock::now() >= deadline) {
            Log_Line("[ATIK_ARTEMIS] Exposure timed out", 31);
            throw Artemis_Exposure_Timeout{};
        }
        std::this_thread::sleep_for(Poll_Step);
    }
}

// Uses up both flags so that the next exposure does not inherit them. Only a cancel is passed on
// to the engine; a stop from End_Camera_Loop just ends the exposure. If the library refuses the
// stop, that is logged and not thrown.
void artemis_Processor::Abandon_Exposure() {
    const bool cancelled = cancel_request_.exchange(false);
    stop_.store(false);
    if (ArtemisImageReady(handle_)) return;  // nothing left running on the camera
    const int result = ArtemisStopExposure(handle_);
    if (result != ARTEMIS_OK) {
        Log_Line("[ATIK_ARTEMIS] Unable to stop the exposure : " + Artemis_Error_Name(result), 31);
        return;
    }
    if (cancelled) {
        Log_Line("[ATIK_ARTEMIS] Exposure is being cancelled", 37);
        if (state_ != nullptr) state_->cancel_exposure.store(true);
    }
}

// Needs room in destination for frame_width_ times frame_height_ samples of 16 bits. The size
// reported by the library is checked before anything is copied.
void artemis_Processor::Download(uint16_t* destination) {
    if (long_exposure_.load()) Log_Line("[ATIK_ARTEMIS] Download complete, processing", 37);
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int bin_x = 0;
    int bin_y = 0;
    const int result = ArtemisGetImageData(handle_, &x, &y, &width, &height, &bin_x, &bin_y);
    if (result != ARTEMIS_OK) Raise_Error("Unable to get image data", result);
    const auto* image = static_cast<const uint16_t*>(ArtemisImageBuffer(handle_));
    if (image == nullptr) Raise_Text("Image data buffer was null");
    // The destination holds the frame size: an image smaller than that is
    // refused, a larger one gives its top-left part.
    if (width < frame_width_ || height < frame_height_) {
        Log_Line("[ATIK_ARTEMIS] The camera delivered " + std::to_string(width) + " x " + std::to_string(height) +
                     " for a frame of " + std::to_string(frame_width_) + " x " + std::to_string(frame_height_),
                 31);
        Raise_Text("Unable to get image data");
    }
    // With equal widths the rows follow one another without gaps and one copy is enough; surplus
    // rows at the bottom are left out.
    if (width == frame_width_) {
        std::memcpy(destination, image, static_cast<size_t>(frame_width_) * frame_height_ * 2);
    } else {
        // Source and destination rows have different lengths. For an image 1000 wide and a frame
        // 992 wide, row 2 is read from sample 2000 and written to sample 1984.
        for (size_t row = 0; row < frame_height_; ++row)
            std::memcpy(destination + row * frame_width_, image + row * static_cast<size_t>(width),
                        static_cast<size_t>(frame_width_) * 2);
    }
    Measure_Levels(destination);
}

// ---- Cancel.

bool artemis_Processor::Cancel_Exposure(int request) {
    // A non-zero request also blocks later fetches; zero ends the current exposure only and lets
    // the next fetch go ahead.
    exposure_blocked_.store(request != 0);
    // The engine sees the cancel before the fetch is told to end.
    if (state_ != nullptr) state_->cancel_exposure.store(true);
    // Must be set before stop_: the polling reacts to stop_ and then reads this flag, so the
    // opposite order could let a cancel pass for a plain stop. No lock is taken, because the
    // running exposure holds it.
    cancel_request_.store(true);
    stop_.store(true);
    return true;
}

// Lifts the block left by a cancel and drops any stop not yet acted on, so the next fetch exposes
// again.
void artemis_Processor::Reapply_Exposure() {
    stop_.store(false);
    exposure_blocked_.store(false);
}

// ---- Controls.

void artemis_Processor::Set_Exposure(int64_t exposure) {
    // The library call takes an int of milliseconds: 3000000000 is held to 2147483647 and a
    // negative value becomes 0. An exposure already started keeps the length it was given.
    exposure_ms_.store(static_cast<int>(std::clamp<int64_t>(exposure, 0, INT_MAX)));
    exposure_blocked_.store(false);
    stop_.store(false);
    Log_Exposure_Change(0, exposure, Tag(), true, true);
}

void artemis_Processor::Send_Shutter(bool open) {
    const int result = open ? ArtemisOpenShutter(handle_) : ArtemisCloseShutter(handle_);
    if (result != ARTEMIS_OK)
        Raise_Error(open ? "Unable to open the camera shutter" : "Unable to close the camera shutter", result);
}

// Failures throw out of the switch, so the state is read again only after a command was accepted.
// Ids other than the set point and the power are handled as the on/off switch.
void artemis_Processor::Set_Cooling(int sdk_id, int value) {
    Log_Line("ATIK_ARTEMIS] Setting cooler", 37);
    int result = ARTEMIS_OK;
    switch (sdk_id) {
        case Id_Set_Point:
            result = ArtemisSetCooling(handle_, value);
            if (result != ARTEMIS_OK) Raise_Error("Unable to control the cooler", result);
            Log_Line_Value("[ATIK_ARTEMIS] Cooler Setpoint value is : ", value, 37);
            break;
        case Id_Cooler_Power: {
            // The main window gives the power in percent; the library takes
            // a level of its own range.
            const int low = cooling_min_level_.load();
            const int high = cooling_max_level_.load();
            const int percent = std::clamp(value, 0, 100);
            // With levels from 20 to 220, 25 percent gives 20 + 200 * 25 / 100 = 70. When the
            // library gave no usable range, the value is passed on unchanged as a level.
            const int level = high > low ? low + (high - low) * percent / 100 : value;
            result = ArtemisSetCoolingPower(handle_, level);
            if (result != ARTEMIS_OK) Raise_Error("Unable to set the cooler power", result);
            Log_Line_Value("[ATIK_ARTEMIS] Cooler Setpower value is : ", value, 37);
            break;
        }
        default:
            // Only 1 asks for cooling; 0 and any other value start the warm-up.
            if (value == 1) {
                result = ArtemisSetCooling(handle_, 1);
                if (result != ARTEMIS_OK) Raise_Error("Unable to control the cooler", result);
                Log_Line("[ATIK_ARTEMIS] Turning cooler on", 37);
            } else {
                if (ArtemisCoolerWarmUp(handle_) != ARTEMIS_OK) Raise_Text("Warming sensor instruction failed");
                Log_Line("[ATIK_ARTEMIS] Warming sensor", 37);
            }
            break;
    }
    Read_Cooling_Info();
}

// Cases that end in break are logged at the bottom, while white balance and unavailable controls
// return silently. Preview, cooler and shutter state changes also lift an exposure block, but only
// once they have succeeded, since a failure throws first.
void artemis_Processor::Set_Control(int sdk_id, int value, const std::string&) {
    switch (sdk_id) {
        case Id_Sensor_Choice: temperature_sensor_.store(value); break;
        case Id_Shutter_State:
            Operate_Shutter(value);
            exposure_blocked_.store(false);
            break;
        case Id_Shutter_Mode:
            if (value != 0) {
                Log_Line("[ATIK_ARTEMIS] Shutter is now in automatic mode", 37);
                shutter_setting_.store(Shutter_Automatic);
            } else {
                Log_Line("[ATIK_ARTEMIS] Shutter is now in manual mode", 37);
                Operate_Shutter(0);
                // In manual mode Expose leaves the shutter alone, because it opens and closes it
                // only under Shutter_Automatic.
                shutter_setting_.store(Shutter_Closed);
            }
            break;
        case Id_Fast_Preview:
            Set_Preview_Mode(value);
            exposure_blocked_.store(false);
            break;
        case Id_Cooler_Switch:
        case Id_Set_Point:
        case Id_Cooler_Power:
            Set_Cooling(sdk_id, value);
            exposure_blocked_.store(false);
            break;
        case Id_Wb_Red:
        case Id_Wb_Green:
        case Id_Wb_Blue:
        case Control_Not_Available:
        case Id_Software_Auto_Wb: return;
        default: Raise_Text("Control not implemented");
    }
    Log_Exposure_Change(sdk_id, value, Tag(), false, false);
}

bool artemis_Processor::Read_Temperature(int& degrees) {
    // Sensor 0 answers the number of sensors: the sensors are numbered from 1.
    int value = 0;
    // On failure degrees is left untouched, so callers must look at the result and supply their
    // own substitute.
    if (ArtemisTemperatureSensorInfo(handle_, temperature_sensor_.load() + 1, &value) != ARTEMIS_OK) return false;
    // The division rounds towards zero: 1250 gives 12 and -1250 gives -12, not -13.
    degrees = value / 100;  // hundredths of a degree, truncated
    return true;
}

// Reading the temperature also refreshes the cooler state. Set point, power and status come from
// stored values, so they are only as recent as the last temperature reading here or the last
// cooler change.
int artemis_Processor::Read_Control(int sdk_id) {
    switch (sdk_id) {
        case Id_Temperature: {
            Read_Cooling_Info();
            int degrees = 0;
            return Read_Temperature(degrees) ? degrees : Cannot_Read;
        }
        case Id_Sensor_Count: return temperature_sensor_count_.load();
        case Id_Shutter_State: return shutter_setting_.load();
        case Id_Fast_Preview: return preview_mode_.load() ? 1 : 0;
        case Id_Set_Point: return cooling_set_point_.load();
        case Id_Cooler_Power: {
            // In percent of the library's range of levels.
            const int low = cooling_min_level_.load();
            const int high = cooling_max_level_.load();
            const int level = cooling_level_.load();
            // The reverse of the sum in Set_Cooling: level 70 in a range of 20 to 220 gives 25.
            // Both round down, so a value may come back one lower: with levels 0 to 255, 50
            // percent is sent as 127 and read as 49.
            return high > low ? (std::clamp(level, low, high) - low) * 100 / (high - low) : level;
        }
        case Id_Cooler_Status: {
            const uint8_t flags = cooling_flags_.load();
            // Tested first, so a cooler that reports both warming up and being on counts as
            // warming up.
            if (flags & ARTEMIS_COOLING_INFO_WARMINGUP) return 3;
            return (flags & ARTEMIS_COOLING_INFO_COOLINGON) ? 1 : 0;
        }
        default: return Cannot_Read;
    }
}

// Gives whole degrees despite the double, and unlike Read_Control does not refresh the cooler
// state.
double artemis_Processor::Get_Sensor_Temperature() {
    int degrees = 0;
    return Read_Temperature(degrees) ? static_cast<double>(degrees) : -9999.0;
}

int artemis_Processor::Map_Control_Id(int control) {
    if (control < 11 || control > 77) return Control_Not_Available;
    return Map_From_Table(Artemis_Control_Map, control);
}

// Not a pure question: asking about the temperature stores the sensor count and may throw, and
// asking about the bit mapping writes to the engine state. The cooler and property answers rest on
// what was read when the camera was opened or last refreshed.
bool artemis_Processor::Is_Control_Available(int sdk_id) {
    const uint8_t cooling = cooling_flags_.load();
    switch (sdk_id) {
        case Id_Temperature: {
            int count = 0;
            const int result = ArtemisTemperatureSensorInfo(handle_, 0, &count);
            if (result != ARTEMIS_OK) Raise_Error("Unable to discover temperature sensors", result);
            temperature_sensor_count_.store(count);
            return count > 0;
        }
        case Id_Shutter_State: return (properties_.cameraflags & ARTEMIS_PROPERTIES_CAMERAFLAGS_HAS_SHUTTER) != 0;
        case Id_Fast_Preview: return (properties_.cameraflags & ARTEMIS_PROPERTIES_CAMERAFLAGS_PREVIEW) != 0;
        case Id_Cooler_Switch: return (cooling & ARTEMIS_COOLING_INFO_HASCOOLING) != 0;
        case Id_Set_Point: return (cooling & ARTEMIS_COOLING_INFO_SETPOINTCONTROL) != 0;
        case Id_Cooler_Power: return (cooling & ARTEMIS_COOLING_INFO_POWERLEVELCONTROL) != 0;
        case Id_Bit_Mapping:
            // The 16-bit samples are used as they come.
            if (state_ != nullptr) state_->adc_mapping.store(1);
            return false;
        case Id_Flip: return true;
        case Id_Software_Auto_Wb: return colour_sensor_.load();
        default: return false;
    }
}

// Only the set point has a range. For other ids step is still set to 1, but the remaining outputs
// keep whatever the caller put there.
bool artemis_Processor::Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum, int& step) {
    step = 1;
    if (sdk_id != Id_Set_Point) return false;
    return Set_Point_Range(default_value, minimum, maximum);
}

// ---- Queries.

int artemis_Processor::Get_Bayer_Pattern() { return camera_name_ == "Atik 320E" ? 0 : 3; }

std::string artemis_Processor::Get_Sdk_Version() {
    return "ATIK SDK: " + std::to_string(ArtemisDLLVersion()) + " (Artemis)";
}

// The size in microns as read by Connect, for a single sensor pixel: the current binning is not
// multiplied in.
void artemis_Processor::Get_Pixel_Size(double& x, double& y) {
    x = properties_.PixelMicronsX;
    y = properties_.PixelMicronsY;
}

}  // namespace Korvinex
