/*
 * Operates cameras through the POA library and reads frames from one continuous exposure.
 * Open_Camera keeps the id and property record that later calls rely on, Apply_Frame_Setup works
 * out how many bytes a frame has, and Start_Streaming begins the exposure. Fetches are steered by
 * flags: not_ready_ and the loop-end mark turn a request away before it reaches the library, and
 * abort_ drops a frame that a cancel cut short. A cancel writes a very short exposure through
 * Set_Exposure, which also clears not_ready_. Close_Camera refuses until End_Camera_Loop has
 * marked the loop as ended.
 */
#include "cameras/makers/p1_processor.h"

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "capture/capture_state.h"
#include "core/log.h"

namespace Korvinex {

namespace {

// Program ids this processor answers itself.
constexpr int Id_Auto_Exposure = 1000;
// These numbers share the switch statements below with the POA_ ids, so a new one must differ from
// each of those.
constexpr int Id_Auto_Gain = 1001;
constexpr int Id_Auto_White_Balance = 1002;
constexpr int Id_Option_36 = 1003;
constexpr int Id_Bit_Mapping = 1004;
constexpr int Id_Cooler_State = 1005;
constexpr int Id_Flip = 950002;
constexpr int Id_Exposure_Mode = 950003;
constexpr int Id_Software_Auto_Wb = 2021072801;

// Fan and dew heater: the user's steps 0..10 are tens of percent.
constexpr int Id_Heater_Power = POA_HEATER_POWER;
constexpr int Id_Fan_Power = POA_FAN_POWER;

// Stands in for a value that could not be read; Get_Sensor_Temperature returns the same number as
// a double.
constexpr int Cannot_Read = -9999;
// The limit between set-up and the first Set_Exposure: 1,000,000 ms is 1000 seconds, so a long
// exposure already running is not cut off by a short wait.
constexpr int Setup_Read_Timeout_Ms = 1000000;
// Keeps a caller that asks again at once from spinning while fetches are turned away.
constexpr auto Not_Ready_Pause = std::chrono::milliseconds(1);

// Program control number on the left, id on the right. Controls 24 and 27 both end at the
// library's POA_COOLER, but 27 goes by an own id that Read_Control_Value translates.
const Control_Map_Row P1_Control_Map[] = {
    {1, POA_USB_BANDWIDTH_LIMIT}, {3, POA_EXPOSURE},      {4, POA_GAIN},
    {11, POA_WB_R},               {12, POA_WB_G},         {13, POA_WB_B},
    {15, POA_OFFSET},             {24, POA_COOLER},       {25, POA_TARGET_TEMP},
    {26, POA_COOLER_POWER},       {27, Id_Cooler_State},  {29, POA_TEMPERATURE},
    {32, Id_Fan_Power},           {33, Id_Heater_Power},  {36, Id_Option_36},
    {40, Id_Bit_Mapping},         {41, Id_Flip},          {45, Id_Auto_Gain},
    {46, Id_Auto_Exposure},       {47, Id_Auto_White_Balance}, {77, Id_Exposure_Mode},
};

POAConfigValue Int_Value(int64_t value) {
    POAConfigValue v;
    // The value is a union, so its bytes are cleared first; those that intValue does not cover
    // then hold no leftovers.
    std::memset(&v, 0, sizeof v);
    v.intValue = static_cast<long>(value);
    return v;
}

int Bytes_Per_Pixel(int code) {
    switch (code) {
        case p1_Processor::Raw8:
        case p1_Processor::Mono8: return 1;
        case p1_Processor::Raw16: return 2;
        case p1_Processor::Rgb24: return 3;
        // A code without a known size gives 0, and Apply_Frame_Setup then leaves image_bytes_ as
        // it was.
        default: return 0;
    }
}

// The camera name: the text at the start of the record, which may lack its terminator.
std::string Name_Of(const POACameraProperties& p) {
    return std::string(p.cameraModelName, strnlen(p.cameraModelName, sizeof p.cameraModelName));
}

}  // namespace

p1_Processor::p1_Processor() = default;

// The camera is closed by the capture thread (Close_Camera), not here.
p1_Processor::~p1_Processor() = default;

// ---- Errors.

void p1_Processor::Raise_Error(const std::string& context, int code) {
    const char* text = POAGetErrorString(code);
    // A null pointer cannot be appended to a std::string, hence the substitute text.
    Raise_Error_Text(context + ": " + (text != nullptr ? text : "unknown error"));
}

// Library errors and the processor's own both end here. The log line gets the prefix, the
// exception only the text.
void p1_Processor::Raise_Error_Text(const std::string& text) {
    Log_Line("[P1] Error: " + text, 31);
    throw std::runtime_error(text);
}

// ---- Listing and opening.

int p1_Processor::Count_Cameras() {
    int count = POAGetCameraCount();
    // Limited at both ends before the narrowing cast: -1 would otherwise turn into 65535 cameras,
    // and 65536 into none.
    if (count < 0) count = 0;
    if (count > 65535) count = 65535;
    camera_count_ = static_cast<uint16_t>(count);
    return count;
}

// Relies on an earlier Count_Cameras: with a count of 0 each index is refused. With three cameras,
// 0 to 2 pass and 3 throws.
void p1_Processor::Check_Camera_Index(int index) {
    if (camera_count_ == 0) Raise_Error_Text("No P1 cameras found");
    if (index < 0 || index >= camera_count_) Raise_Error_Text("Internal error in the P1 subsystem");
}

std::string p1_Processor::Get_Camera_Name_At(int index) {
    POACameraProperties properties{};
    // Asks the library by index without looking at camera_count_, so a listing works before
    // Open_Camera; an index the library rejects ends in an exception.
    const int result = POAGetCameraProperties(index, &properties);
    if (result != POA_OK) Raise_Error("Unable to count cameras", result);
    return Name_Of(properties);
}

void p1_Processor::Open_Camera(int camera) {
    Check_Camera_Index(camera);
    Log_Line("[P1] Opening Camera", 37);
    // An open camera keeps its id and record; the index passed in has no effect then.
    if (open_.load()) {
        Log_Line("[P1] Camera is already open", 37);
        return;
    }
    // The library's id of the listed camera: the index while no camera
    // before it was unplugged.
    POACameraProperties properties{};
    int result = POAGetCameraProperties(camera, &properties);
    if (result != POA_OK) Raise_Error("Unable to get camera properties", result);
    const int id = properties.cameraID;

    // If the open fails there is nothing to undo. From here on, each failure path has to close the
    // camera before it throws.
    result = POAOpenCamera(id);
    if (result != POA_OK) Raise_Error("Unable to open the camera", result);
    Log_Line("[P1] Camera open", 37);
    result = POAInitCamera(id);
    if (result != POA_OK) {
        // Left open, the camera would refuse the next attempt.
        POACloseCamera(id);
        Raise_Error("Initialisation of the camera failed", result);
    }
    Log_Line("[P1] Camera initialised", 37);
    // This call takes the listing index again, not the id. The record that is kept is the one read
    // after initialisation.
    result = POAGetCameraProperties(camera, &properties);
    if (result != POA_OK) {
        POACloseCamera(id);
        Raise_Error("Unable to get camera properties", result);
    }

    properties_ = properties;
    camera_id_.exchange(id);
    camera_name_ = Name_Of(properties_);
    // The sizes are held in 16 bits, so larger ones are limited instead of wrapping round.
    max_width_ = static_cast<uint16_t>(properties_.maxWidth > 65535 ? 65535 : properties_.maxWidth);
    max_height_ = static_cast<uint16_t>(properties_.maxHeight > 65535 ? 65535 : properties_.maxHeight);
    adc_bits_ = properties_.bitDepth;
    // The list of bin levels ends at the first 0: 1, 2, 3, 4, 0 gives 4. The limit of 8 stops the
    // walk when the list is full and has no closing 0.
    int bins = 0;
    while (bins < 8 && properties_.bins[bins] != 0) ++bins;
    max_binning_ = bins;
    // Set once the id and the record are in place, since methods that test open_ go on to use
    // them.
    open_.exchange(true);
    Log_Line_Value("[P1] Found bins: ", bins, 37);
    Log_Line("[P1] Camera open, initialised and ready", 37);
}

void p1_Processor::Discover_Pixel_Formats() {
    formats_.clear();
    // Taken from the record that Open_Camera stored, so the camera has to be open first. A 12-bit
    // sensor gets a 16-bit format, an 8-bit one does not.
    const bool deep = properties_.bitDepth > 8;
    if (properties_.isColorCamera) {
        formats_ = {{"Uncompressed", "RGB-24", Rgb24}, {"Uncompressed", "MONO-8", Mono8}, {"Uncompressed", "RAW-8", Raw8}};
        if (deep) formats_.push_back({"Uncompressed", "RAW-16", Raw16});
    } else {
        // A monochrome camera uses the raw codes under MONO labels; the code Mono8 is offered for
        // colour cameras only. Is_Control_Available depends on this distinction.
        formats_ = {{"Uncompressed", "MONO-8", Raw8}};
        if (deep) formats_.push_back({"Uncompressed", "MONO-16", Raw16});
    }
    format_count_ = static_cast<uint16_t>(formats_.size());
}

void p1_Processor::Discover_Resolutions() { Build_Resolution_List(); }

// Only logs; the camera itself is released in Close_Camera.
void p1_Processor::Class_Cleanup() { Log_Line("[P1] Cleaning up", 37); }

// ---- Frame set-up and streaming.

void p1_Processor::Apply_Frame_Setup(bool&) {
    Log_Line("[P1] Setting resolution", 37);
    // A closed camera is logged and not raised, and the flags below stay as they were.
    if (!open_.load()) {
        Log_Line("[P1] Camera is not open, aborting", 37);
        return;
    }
    const int id = camera_id_.load();
    // The bin level comes first, because the image size that follows is counted in binned pixels.
    int result = POASetImageBin(id, binning_);
    if (result != POA_OK) Raise_Error("Unable to set binning level", result);
    result = POASetImageSize(id, frame_width_, frame_height_);
    if (result != POA_OK) Raise_Error("Unable to set resolution", result);
    Log_Line("[P1] Resolution set", 37);
    result = POASetImageFormat(id, pixel_format_);
    if (result != POA_OK) Raise_Error("Unable to set the pixel format", result);
    const int bytes = Bytes_Per_Pixel(pixel_format_);
    // 1920 x 1080 in Rgb24 comes to 6,220,800 bytes. Take_Frame passes this number to the library
    // as the size of the read.
    if (bytes > 0) image_bytes_.store(static_cast<int32_t>(frame_width_) * frame_height_ * bytes);
    // A limit of 0 lets the camera deliver frames as fast as it can.
    Set_Config(POA_FRAME_LIMIT, 0, false, "Unable to the the frame limit value");
    // Holds until Set_Exposure works out a timeout that fits the exposure.
    read_timeout_ms_.store(Setup_Read_Timeout_Ms);
    // A new stream: fetches wait for the camera again.
    abort_.store(false);
    not_ready_.store(false);
    // Besides admitting fetches, this makes Close_Camera refuse until End_Camera_Loop has run
    // again.
    Mark_Loop_Ended(false);
}

void p1_Processor::Start_Streaming() {
    Log_Line("[P1] Starting streaming", 37);
    // The 0 asks for continuous frames instead of a single one, so one start serves the fetches
    // that follow.
    const int result = POAStartExposure(camera_id_.load(), 0);
    if (result != POA_OK) Raise_Error("Unable to start streaming", result);
    Log_Line("[P1] Entering streaming mode", 37);
}

// The camera is not told of this; the flag makes Take_Frame announce the start of each exposure.
// Values other than 1 choose the short mode.
void p1_Processor::Set_Long_Exposure_Mode(int on) {
    if (on == 1) {
        long_exposure_.store(true);
        Log_Line("[P1] Long Exposure Mode: ACTIVE", 37);
    } else {
        long_exposure_.store(false);
        Log_Line("[P1] Short Exposure Mode: ACTIVE", 37);
    }
}

void p1_Processor::End_Camera_Loop(int) {
    // The capture thread may be closing the camera: the cancel waits for that.
    const auto lifetime = Lock_Camera_Lifetime();
    Log_Line("[P1] Ending camera loop", 37);
    // Raised before the cancel, so that new fetches are turned away while the running exposure is
    // being shortened.
    not_ready_.store(true);
    Mark_Loop_Ended(true);
    // A fetch already waiting inside the library then returns soon, instead of sitting out a long
    // exposure.
    Cancel_Exposure(0);
    // The cancel's new exposure lets reads through again; the loop has ended.
    not_ready_.store(true);
    Log_Line("[PI] Ending camera loop complete", 37);
}

void p1_Processor::Close_Camera() {
    Log_Line("[P1] Attempting to close the camera", 37);
    const auto lifetime = Lock_Camera_Lifetime();
    // The loop must have been ended first; otherwise the camera stays open and no error is raised.
    if (!open_.load() || !Loop_Ended()) {
        Log_Line("[P1] Not closing or camera already closed", 37);
        return;
    }
    not_ready_.store(true);
    const int id = camera_id_.load();
    // The exposure is stopped before the camera is closed. If either call fails, open_ stays true
    // and the close can be tried again.
    int result = POAStopExposure(id);
    if (result != POA_OK) Raise_Error("Unable to stop exposure", result);
    result = POACloseCamera(id);
    if (result != POA_OK) Raise_Error("Unable to close camera", result);
    open_.store(false);
    Log_Line("[P1] Camera closed", 37);
}

void p1_Processor::Reset_Connection() {
    Log_Line("[PI] Connection Reset", 37);
    // Nothing is reopened here. A return without an exception means just that the running exposure
    // was cut short, or that this was tried, and that at least one camera is on the bus.
    Cancel_Exposure(0);
    if (POAGetCameraCount() == 0) Raise_Error_Text("Camera not found on the bus");
}

// ---- Fetching.

bool p1_Processor::Take_Frame(uint8_t* destination) {
    if (not_ready_.load() || Loop_Ended()) {
        std::this_thread::sleep_for(Not_Ready_Pause);
        if (!not_ready_logged_.exchange(true)) Log_Line("[P1] Not ready to expose", 37);
        return false;
    }
    // A request that gets through arms the log line again, so each blocked stretch is logged once
    // and not once per request.
    not_ready_logged_.store(false);
    if (state_ != nullptr && state_->output_format.load() == 5) Stamp_Frame_Time();
    // Posted before the blocking read, so the start is announced while the exposure is still
    // running.
    if (long_exposure_.load()) Post_Exposure_Started();

    // The library is told the room the engine's buffer has: a frame larger
    // than that is refused rather than written past it.
    long room = image_bytes_.load();
    const uint32_t buffer = frame_bytes_.load();
    // A buffer size of 0 counts as not known and keeps the full image size. For an image of
    // 6,220,800 bytes and a buffer of 2,073,600, the library is told 2,073,600.
    if (buffer > 0 && buffer < static_cast<uint32_t>(room)) room = static_cast<long>(buffer);
    // Held for the whole read, so two fetches cannot read at once. Cancel_Exposure does not take
    // it, as it would then wait for the very frame it is meant to cut short.
    std::lock_guard<std::mutex> hold(camera_mutex_);
    const int result = POAGetImageData(camera_id_.load(), destination, room, read_timeout_ms_.load());
    // A frame that a cancel cut short is no frame.
    if (abort_.exchange(false)) return false;
    if (result != POA_OK) Raise_Error("Exposure error", result);
    return true;
}

void p1_Processor::Fetch_Frame_8(uint8_t* destination) {
    // The library reads 8-bit frames straight into the engine's buffer.
    Fetch_Into_8(destination, 0, [this](uint8_t* buffer) { return Take_Frame(buffer); });
}

// The same callback serves both depths; the library fills bytes, and the base class is told here
// that they form 16-bit samples.
void p1_Processor::Fetch_Frame_16(uint16_t* destination) {
    Fetch_Into_16(destination, [this](uint8_t* buffer) { return Take_Frame(buffer); });
}

// ---- Cancel.

bool p1_Processor::Cancel_Exposure(int request) {
    // A request other than 0 holds new fetches back while the short exposure is written;
    // Set_Exposure then lifts that. The earlier value is kept for the failure path.
    const bool was_not_ready = not_ready_.exchange(request != 0);
    Log_Line("[P1] Cancelling exposure", 37);
    // Raised before the exposure is shortened: the frame the running
    // exposure then ends with is dropped, and the engine already sees a cancel.
    abort_.store(true);
    // The earlier state is remembered, so a failed attempt does not wipe out a cancel that was
    // already pending.
    const bool was_cancelled = state_ != nullptr && state_->cancel_exposure.exchange(true);
    try {
        // 1000 microseconds, so the running exposure ends after about a millisecond. The short
        // value stays in the camera until an exposure is written again, as Reapply_Exposure does.
        Set_Exposure(1000);
    } catch (const std::exception& e) {
        // The exposure runs on and its frame still counts: nothing was cancelled.
        Log_Line(std::string("[P1] Unable to cancel exposure") + e.what(), 37);
        abort_.store(false);
        not_ready_.store(was_not_ready);
        if (state_ != nullptr) state_->cancel_exposure.store(was_cancelled);
        return false;
    }
    // The read under way, or else the next one, drops its frame.
    Log_Line("[P1] Exposure successfully cancelled", 37);
    return true;
}

// ---- Controls.

void p1_Processor::Set_Config(int config, int64_t value, bool automatic, const std::string& context) {
    const int result = POASetConfig(camera_id_.load(), config, Int_Value(value), automatic ? 1 : 0);
    if (result != POA_OK) Raise_Error(context, result);
}

void p1_Processor::Set_Exposure(int64_t exposure) {
    // Throws before the timeout and not_ready_ are touched, so a refused exposure changes neither.
    Set_Config(POA_EXPOSURE, exposure, false, "Unable to set exposure");
    // The timeout follows the exposure in state_, not the argument: 2,000,000 microseconds there
    // gives 3000 ms, even while a cancel writes its short value. Without a state it is 1000 ms.
    const int64_t exposure_ms = state_ != nullptr ? state_->exposure.load() / 1000 : 0;
    read_timeout_ms_.store(static_cast<int32_t>(exposure_ms + 1000));
    // Lets fetches through again, which is why End_Camera_Loop raises the flag a second time after
    // its cancel.
    not_ready_.store(false);
}

// Writes the exposure from state_ back to the camera, for instance over the short one a cancel
// left. A failure is logged and not passed on, so callers cannot tell from the return whether it
// worked.
void p1_Processor::Reapply_Exposure() {
    try {
        Set_Exposure(state_ != nullptr ? state_->exposure.load() : 0);
    } catch (const std::exception&) {
        Log_Line("[P1] Unable to re-apply exposure", 31);
    }
}

void p1_Processor::Set_Auto_Control(int program_id, int on) {
    const bool automatic = on != 0;
    switch (program_id) {
        case Id_Auto_Exposure:
            // The library takes a value together with the auto flag. Passing the current one means
            // that switching auto off leaves the camera at the user's exposure.
            Set_Config(POA_EXPOSURE, state_ != nullptr ? state_->exposure.load() : 0, automatic,
                       "Unable to toggle auto exposure");
            return;
        case Id_Auto_Gain:
            Set_Config(POA_GAIN, state_ != nullptr ? state_->control_values.gain.load() : 0, automatic,
                       "Unable to toggle auto gain");
            return;
        case Id_Auto_White_Balance:
            // The three channels are switched one after the other; if one is refused, those before
            // it stay switched.
            Set_Config(POA_WB_R, 0, automatic, "Unable to toggle auto white balance RED");
            Set_Config(POA_WB_G, 0, automatic, "Unable to toggle auto white balance GREEN");
            Set_Config(POA_WB_B, 0, automatic, "Unable to toggle auto white balance BLUE");
            return;
        default: Raise_Error_Text("Unable to set the auto control");
    }
}

void p1_Processor::Set_Control(int sdk_id, int value, const std::string&) {
    const std::string v = std::to_string(value);
    switch (sdk_id) {
        case POA_COOLER:
            // Any value other than 1 turns the cooler off.
            Set_Config(POA_COOLER, value == 1 ? 1 : 0, false, "Unable to set set the cooler state " + v);
            return;
        case Id_Heater_Power:
            // The heater has a switch and a power level: step 3 turns it on and then sets 30
            // percent, while 0 only turns it off and leaves the level alone.
            if (value != 0) {
                Set_Config(POA_HEATER, 1, false, "Unable to set turn on the dew heater to: " + v);
                Set_Config(POA_HEATER_POWER, static_cast<int64_t>(value) * 10, false,
                           "Unable to set set the dew heater to " + v);
            } else {
                Set_Config(POA_HEATER, 0, false, "Unable to set turn off the dew heater");
            }
            return;
        case Id_Fan_Power:
            // The fan has no separate switch here: step 0 writes 0 percent and step 10 writes 100.
            Set_Config(POA_FAN_POWER, static_cast<int64_t>(value) * 10, false, "Unable to set set the cooler fan " + v);
            return;
        case Id_Auto_Exposure:
        case Id_Auto_Gain:
        case Id_Auto_White_Balance: Set_Auto_Control(sdk_id, value); return;
        // Not a setting of the library, so it must not fall through to the general write below.
        case Id_Software_Auto_Wb: return;
        default: break;
    }
    // The remaining ids are passed on as library settings with the value unscaled; one that the
    // library refuses ends in an exception.
    Set_Config(sdk_id, value, false,
               "Unable to set the value for control  ID: control " + std::to_string(sdk_id) + " Value: " + v);
}

int p1_Processor::Read_Control_Value(int sdk_id) {
    if (sdk_id == Control_Not_Available) return Cannot_Read;
    // The own id for the cooler state is unknown to the library, so the switch setting is read in
    // its place.
    const int config = sdk_id == Id_Cooler_State ? POA_COOLER : sdk_id;
    POAConfigValue value;
    std::memset(&value, 0, sizeof value);
    int is_auto = 0;
    // Unlike a write, a failed read is not raised: callers get -9999 and have to test for it.
    if (POAGetConfig(camera_id_.load(), config, &value, &is_auto) != POA_OK) return Cannot_Read;
    if (sdk_id == Id_Cooler_State) return static_cast<int>(value.intValue);
    switch (sdk_id) {
        // The temperature sits in the float member of the union, the others in the integer one.
        // The cast drops the fraction, so -10.7 gives -10; Get_Sensor_Temperature keeps it.
        case POA_TEMPERATURE: return static_cast<int>(value.floatValue);
        case POA_COOLER_POWER:
        case POA_TARGET_TEMP:
        case POA_COOLER:
        case POA_HEATER_POWER:
        case POA_FAN_POWER: return static_cast<int>(value.intValue);
        default: return Cannot_Read;  // gain and exposure cannot be read back
    }
}

int p1_Processor::Read_Control(int sdk_id) { return Read_Control_Value(sdk_id); }

int p1_Processor::Get_Dropped_Frames(int reset) {
    int dropped = 0;
    // The open test runs first, so the library is not asked about a closed camera; both failures
    // answer -1.
    if (!open_.load() || POAGetDroppedImagesCount(camera_id_.load(), &dropped) != POA_OK) return -1;
    return Dropped_Since_Reset(dropped, reset);
}

double p1_Processor::Get_Sensor_Temperature() {
    POAConfigValue value;
    std::memset(&value, 0, sizeof value);
    int is_auto = 0;
    if (POAGetConfig(camera_id_.load(), POA_TEMPERATURE, &value, &is_auto) != POA_OK) return -9999.0;
    return value.floatValue;
}

void p1_Processor::Get_White_Balance(int& red, int& green, int& blue, int& white_balance) {
    red = green = blue = white_balance = 0;
}

// Walks the camera's list of settings by index until the id matches. An id that is not listed
// gives zeros and false and leaves step untouched, while a library failure throws.
bool p1_Processor::Read_Config_Attributes(int config, int64_t& minimum, int64_t& maximum, int64_t& default_value,
                                          int& step) {
    const int id = camera_id_.load();
    int count = 0;
    int result = POAGetConfigsCount(id, &count);
    if (result != POA_OK) Raise_Error("Unable to parse camera attributes, error 1", result);
    for (int index = 0; index < count; ++index) {
        POAConfigAttributes attributes{};
        result = POAGetConfigAttributes(id, index, &attributes);
        if (result != POA_OK) Raise_Error("Unable to parse camera attributes, error 2", result);
        if (attributes.configID != config) continue;
        // The type tells which member of the union holds the limits; reading the other would
        // misread the same bytes. Float limits lose their fraction.
        if (attributes.valueType == VAL_FLOAT) {
            minimum = static_cast<int64_t>(attributes.minValue.floatValue);
            maximum = static_cast<int64_t>(attributes.maxValue.floatValue);
            default_value = static_cast<int64_t>(attributes.defaultValue.floatValue);
        } else {
            minimum = attributes.minValue.intValue;
            maximum = attributes.maxValue.intValue;
            default_value = attributes.defaultValue.intValue;
        }
        step = 1;
        return true;
    }
    minimum = maximum = default_value = 0;
    return false;
}

bool p1_Processor::Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum, int& step) {
    int64_t low = 0;
    int64_t high = 0;
    int64_t def = 0;
    const bool found = Read_Config_Attributes(sdk_id, low, high, def, step);
    minimum = static_cast<int>(low);
    maximum = static_cast<int>(high);
    default_value = static_cast<int>(def);
    // Reported in the user's steps, because Set_Control multiplies by 10 before writing. The
    // return value still tells whether the camera lists the setting.
    if (sdk_id == Id_Heater_Power || sdk_id == Id_Fan_Power) {
        minimum = 0;
        maximum = 10;
    }
    return found;
}

bool p1_Processor::Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum, int& step) {
    // The order of the outputs changes here: this method has the default first, the helper has it
    // last. They share one type, so a mix-up would compile unnoticed.
    return Read_Config_Attributes(POA_EXPOSURE, minimum, maximum, default_value, step);
}

int p1_Processor::Map_Control_Id(int control) { return Map_From_Table(P1_Control_Map, control); }

bool p1_Processor::Is_Control_Available(int sdk_id) {
    switch (sdk_id) {
        case Id_Flip: return true;
        // Depends on the exposure in force, so the answer can change during a run; a quotient of
        // exactly 3000 is not enough.
        case Id_Exposure_Mode: return state_ != nullptr && state_->exposure.load() / Get_Exposure_Units() > 3000;
        case Control_Not_Available: return false;
        case Id_Auto_Exposure:
        case Id_Auto_Gain: return true;
        case Id_Auto_White_Balance:
        case Id_Software_Auto_Wb: return Needs_Debayer();
        case Id_Option_36:
            // On a monochrome camera Raw8 is the finished 8-bit picture, so the option applies; on
            // a colour camera the same code is an undecoded Bayer frame, and it does not.
            if (pixel_format_ == Raw8) return !properties_.isColorCamera;
            return pixel_format_ == Rgb24 || pixel_format_ == Mono8;
        case Id_Bit_Mapping: return pixel_format_ == Raw16;
        default: {
            int64_t low = 0;
            int64_t high = 0;
            int64_t def = 0;
            int step = 0;
            // A control exists if the camera lists it; the limits are dropped. A library failure
            // comes out as an exception, not as false.
            return Read_Config_Attributes(sdk_id, low, high, def, step);
        }
    }
}

// ---- Region of interest.

void p1_Processor::Set_Roi() {
    const int x = state_ != nullptr ? state_->roi_x.load() : 0;
    const int y = state_ != nullptr ? state_->roi_y.load() : 0;
    const int result = POASetImageStartPos(camera_id_.load(), x + 1, y + 1);
    if (result != POA_OK) Raise_Error("ROI Error", result);
}

int p1_Processor::Get_Roi_Start(int& x, int& y) {
    if (POAGetImageStartPos(camera_id_.load(), &x, &y) == POA_OK) return 1;
    // Both are reset on failure, so the caller does not see a half-written position.
    x = y = 0;
    return 0;
}

bool p1_Processor::Has_Roi_Start() {
    int x = 0;
    int y = 0;
    // Asks the camera each time and drops the position; only the success of the read counts.
    return Get_Roi_Start(x, y) != 0;
}

// ---- Queries.

bool p1_Processor::Needs_Debayer() { return pixel_format_ != Mono8 && properties_.isColorCamera != 0; }

bool p1_Processor::Is_Raw_Bayer() {
    // Rgb24 and Mono8 are already converted when they arrive, so only the two raw codes still
    // carry the colour mosaic.
    return properties_.isColorCamera != 0 && (pixel_format_ == Raw8 || pixel_format_ == Raw16);
}

std::string p1_Processor::Get_Sdk_Version() {
    const char* version = POAGetSDKVersion();
    return std::string("PlayerOne SDK: ") + (version != nullptr ? version : "");
}

// The record has a single size, so pixels count as square.
void p1_Processor::Get_Pixel_Size(double& x, double& y) { x = y = properties_.pixelSize; }

void p1_Processor::Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) {
    is_16_bit = pixel_format_ == Raw16;
    adc_bits = properties_.bitDepth;
}

void p1_Processor::Bin_Frame_Size(uint16_t& width, uint16_t& height, uint16_t binning) {
    // Treating 0 as 1 avoids a division by zero and leaves the size as it is.
    if (binning == 0) binning = 1;
    unsigned w = width / binning;
    unsigned h = height / binning;
    // Level 3 can turn even sizes into odd ones, so the result is rounded down to even: 1936 x
    // 1096 gives 645 x 365 and then 644 x 364.
    if (binning == 3) {
        if (w % 2 != 0) --w;
        if (h % 2 != 0) --h;
    }
    width = static_cast<uint16_t>(w);
    height = static_cast<uint16_t>(h);
}

}  // namespace Korvinex
