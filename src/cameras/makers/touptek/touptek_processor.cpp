/*
 * Finds and opens a camera, sets up its frames and translates the program's controls into library
 * calls. Opening reads the sensor size and ADC depth, on which the format list, the sample shift
 * and several control ranges depend, so it comes before the rest. Apply_Frame_Setup then turns the
 * chosen format, size and binning into library options and into the atomics that the delivery
 * threads read. A control number is first mapped to a family id, and that id then drives the
 * availability, range, read and set functions. Setting functions log and throw when the library
 * refuses; reading functions log and answer with -9999, false or zeros.
 */
#include "cameras/makers/touptek/touptek_processor.h"

#include <climits>
#include <map>
#include <stdexcept>

#include "capture/capture_state.h"
#include "core/log.h"

namespace Korvinex {

namespace {

// The family's control ids.
enum Toup_Family_Id {
    Id_Auto_Exposure = 1,
    Id_Gain = 2,
    Id_Brightness = 3,
    Id_Contrast = 4,
    Id_Gamma = 5,
    Id_Hue = 6,
    Id_Saturation = 7,
    Id_One_Push_Wb = 8,
    Id_Colour_Temp = 9,
    Id_Tint = 10,
    Id_Cooler = 11,
    Id_Sensor_Temperature = 12,
    Id_Cooler_State = 13,
    Id_Target_Temperature = 14,
    Id_Cooler_Power = 15,
    Id_Fan = 16,
    Id_Heater = 17,
    Id_Temperature_Sensors = 18,
    Id_Usb_Speed = 19,
    Id_Black_Level = 20,
    Id_Stream_Mode = 21,
    Id_Bit_Mapping = 22,
    Id_Flip = 950002,
    Id_Exposure_Mode = 950003,
    // Set_Control accepts this id without calling the library.
    Id_Software_Auto_Wb = 2021072801,
};

// The library's options (Toup_Option).
enum Toup_Option : unsigned {
    // 1 asks for unprocessed sensor data, 0 for the library's processed colour; each format row
    // carries its value.
    Option_Raw = 4,
    Option_Bit_Depth = 6,
    Option_Fan = 7,
    Option_Cooler = 8,
    Option_Rgb = 12,
    // In tenths of a degree, while the control works in whole degrees, so the value is multiplied
    // by 10 when set and divided by 10 when read.
    Option_Target_Temperature = 15,
    Option_Black_Level = 21,
    // Takes the binning level itself, 1 to 4.
    Option_Binning = 23,
    Option_Pixel_Format = 26,
    Option_Byte_Order = 42,
    Option_Heater_Max = 54,
    Option_Heater = 55,
    Option_Cooler_Power = 57,
};

// Model flags.
constexpr uint64_t Flag_Mono = 0x10;
// Is_Control_Available tests these flags one by one to decide which cooling controls the model
// offers.
constexpr uint64_t Flag_Temperature = 0x400;
constexpr uint64_t Flag_Fan = 0x10000;
constexpr uint64_t Flag_Cooler = 0x20000;
constexpr uint64_t Flag_Heater = 0x8000000000ull;

// The left number is the program's control, the right one the family id: control 29 becomes 12,
// the sensor temperature. Map_Control_Id turns away numbers outside 2 to 77 before it looks here,
// so a row beyond those ends needs the limits moved as well.
const Control_Map_Row Toup_Control_Map[] = {
    {2, Id_Usb_Speed},          {4, Id_Gain},
    {5, Id_Gamma},              {6, Id_Brightness},
    {7, Id_Contrast},           {9, Id_Hue},
    {10, Id_Saturation},        {15, Id_Black_Level},
    {16, Id_Colour_Temp},       {17, Id_Tint},
    {21, Id_Stream_Mode},       {24, Id_Cooler},
    {25, Id_Target_Temperature}, {26, Id_Cooler_Power},
    {27, Id_Cooler_State},      {28, Id_Temperature_Sensors},
    {29, Id_Sensor_Temperature}, {32, Id_Fan},
    {33, Id_Heater},            {40, Id_Bit_Mapping},
    {41, Id_Flip},              {46, Id_Auto_Exposure},
    {51, Id_One_Push_Wb},       {77, Id_Exposure_Mode},
};

// One pixel format: what the library is told and what the frames hold.
struct Format_Row {
    // The value compared with pixel_format_ and put into the format list.
    int code;
    const char* label;
    // Bits of a whole pixel, not of a sample: RGB 48 is three samples of 16. It is passed to the
    // pull calls and, divided by 8, gives the bytes a pixel takes in the buffers.
    int pull_bits;
    // Sent as Option_Raw.
    int raw_flag;
    // Sent as Option_Bit_Depth: 0 for formats with 8-bit samples, 1 for those with 16-bit samples.
    int bit_depth_flag;
};

// The order of the rows is the order of the format list. MONO and RAW rows send the same values to
// the library; which of them is offered depends on the sensor.
const Format_Row Toup_Formats[] = {
    {touptek_Processor::Raw8, "RAW 8", 8, 1, 0},     {touptek_Processor::Raw16, "RAW 16", 16, 1, 1},
    {touptek_Processor::Rgb24, "RGB 24", 24, 0, 0},  {touptek_Processor::Rgb48, "RGB 48", 48, 0, 1},
    {touptek_Processor::Mono8, "MONO 8", 8, 1, 0},   {touptek_Processor::Mono16, "MONO 16", 16, 1, 1},
};

// Null for a code that has no row, which the caller has to test.
const Format_Row* Format_Of(int code) {
    for (const Format_Row& row : Toup_Formats)
        if (row.code == code) return &row;
    return nullptr;
}

// The library's result texts, made once when the program starts and never
// changed: the library's thread reads them too.
const std::map<int32_t, std::string> Toup_Error_Texts = {
    {0, "Operation successful"},
    {1, "Operation failed"},
    {static_cast<int32_t>(0x80004005u), "Unspecified failure"},
    {static_cast<int32_t>(0x80070005u), "access denied"},
    {static_cast<int32_t>(0x80070057u), "Invalid"},
    {static_cast<int32_t>(0x80004001u), "Not supported"},
    {static_cast<int32_t>(0x80004002u), "Interface not supported"},
    {static_cast<int32_t>(0x80004003u), "Invalid pointer"},
    {static_cast<int32_t>(0x8000ffffu), "Unexpected failure"},
    {static_cast<int32_t>(0x8007000eu), "Out of memory"},
    {static_cast<int32_t>(0x8001010eu), "Thread error"},
    {static_cast<int32_t>(0x8007001fu), "device not responding"},
};

}  // namespace

// An unknown code gives an empty text, so messages then show empty brackets. The library's
// failures are negative because the top bit is set: 0x80070005 as an int finds "access denied".
std::string Toup_Error_Text(int code) {
    const auto found = Toup_Error_Texts.find(code);
    return found == Toup_Error_Texts.end() ? std::string() : found->second;
}

// A brand number without an adapter leaves adapter_ null and the tags empty; Count_Cameras then
// reports 0.
touptek_Processor::touptek_Processor(int brand) : adapter_(TOUP::Make_Adapter(brand)) {
    if (adapter_) log_tag_ = adapter_->Log_Tag();
    // "[TOUPCAM] " without its brackets and blank.
    bare_tag_ = log_tag_;
    while (!bare_tag_.empty() && (bare_tag_.back() == ' ' || bare_tag_.back() == ']')) bare_tag_.pop_back();
    // The test for empty comes first because front() on an empty string is undefined.
    if (!bare_tag_.empty() && bare_tag_.front() == '[') bare_tag_.erase(0, 1);
}

touptek_Processor::~touptek_Processor() {
    // The library keeps calling back until the handle is closed.
    if (open_.load() && adapter_) {
        try {
            adapter_->Close();
        } catch (...) {
            // The adapters never throw; nothing may leave a destructor.
        }
        open_.store(false);
    }
    // Released only after the handle is closed, so no callback can still be writing into a buffer.
    handover_.Release();
}

// ---- Errors and logging.

void touptek_Processor::Log(const std::string& text, int colour) const { Log_Line(log_tag_ + text, colour); }

// Never returns. Callers rely on that, for example in the default branch of a switch, where the
// code after it needs a valid value.
void touptek_Processor::Raise_Error(const std::string& text) {
    Log(text, 31);
    throw std::runtime_error(text);
}

void touptek_Processor::Raise_Library_Error(const std::string& text, int result) {
    Raise_Error(text + " (" + Toup_Error_Text(result) + ")");
}

// Adds the result text and the family id, as in "(access denied) control id is 2".
void touptek_Processor::Raise_Control_Error(const std::string& text, int id, int result) {
    Raise_Error(text + " (" + Toup_Error_Text(result) + ")" + " control id is " + std::to_string(id));
}

// ---- Listing and opening.

int touptek_Processor::Count_Cameras() {
    if (!adapter_) return 0;
    int count = adapter_->Enum_Devices();
    // A failed listing counts as no cameras.
    if (count < 0) count = 0;
    // The stored count has 16 bits, so it is capped; Check_Camera_Index compares with it later.
    camera_count_ = static_cast<uint16_t>(count > 65535 ? 65535 : count);
    return count;
}

std::string touptek_Processor::Get_Camera_Name_At(int index) {
    return adapter_ ? adapter_->Device_Display_Name(index) : std::string();
}

// Valid indexes run from 0 to the count of the last Count_Cameras call minus 1, so a listing must
// come first. With no cameras the message says so; an index outside the list is reported as an
// internal error.
void touptek_Processor::Check_Camera_Index(int index) {
    const std::string brand = adapter_ ? adapter_->Brand_Name() : std::string();
    if (camera_count_ == 0) Raise_Error("No " + brand + " cameras found");
    if (index < 0 || index >= camera_count_) Raise_Error("Internal error in the " + brand + " subsystem");
}

void touptek_Processor::Open_Camera(int camera) {
    Check_Camera_Index(camera);
    Log("Opening Camera", 33);
    // Opening again is not an error: the camera that is open stays open and nothing is read anew.
    if (open_.load()) {
        Log_Line_Value(log_tag_ + "Camera already open: ", camera, 37);
        return;
    }
    // Open takes an index into the adapter's device table, so the table is filled afresh right
    // before it.
    if (adapter_->Enum_Devices() <= 0) Raise_Error("No cameras found");
    Log("passed enum", 37);
    if (adapter_->Open(camera) == nullptr) throw std::runtime_error("Camera handle is null");
    Log("passed cam open", 37);

    // From here a failure closes the handle again: the processor is not
    // open, and the library would refuse the next opening of the camera.
    try {
        int width = 0;
        int height = 0;
        const int result = adapter_->Get_Resolution(0, width, height);
        if (result < 0) Raise_Library_Error("Get resolution failed", result);
        // Both sides are kept in 16-bit fields below, so anything outside 1 to 65535 is refused.
        // The code 0x80070057 only supplies the text "Invalid" for the message.
        if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
            Raise_Library_Error("Get resolution failed", static_cast<int>(0x80070057u));
        Log("got max resolution: " + std::to_string(width) + "x" + std::to_string(height), 37);
        colour_sensor_.exchange(!adapter_->Model_Has_Flag(Flag_Mono));

        // The shift moves the ADC's top bit to bit 15, that is 16 minus the depth: 12 bits gives
        // 4, 14 bits gives 2. Depths 8 and 16 are not shifted, and any other depth ends the
        // opening.
        const int depth = adapter_->Get_MaxBitDepth();
        uint16_t shift = 0;
        switch (depth) {
            case 8:
            case 16: shift = 0; break;
            case 10: shift = 6; break;
            case 12: shift = 4; break;
            case 14: shift = 2; break;
            default: Raise_Error("Unable to determine the ADC bit depth");
        }
        adc_depth_.exchange(depth);
        sample_shift_.exchange(shift);
        adc_bits_ = depth;

        max_width_ = static_cast<uint16_t>(width);
        max_height_ = static_cast<uint16_t>(height);
        // Compares the requested size with the maximum, so both maxima must be stored first.
        Check_Size_Change();
        camera_name_ = adapter_->Device_Display_Name(camera);
    } catch (...) {
        // The same exception goes on to the caller once the handle is closed.
        adapter_->Close();
        throw;
    }
    // Set only when everything has been read. From here the destructor and Close_Camera know that
    // there is a handle to close.
    open_.exchange(true);
    exposures_blocked_.exchange(false);
    wait_aborted_.exchange(false);
    // A new handle has no delivery yet; the first wait starts one.
    callback_started_.exchange(false);
    Mark_Loop_Ended(false);
    Log_Line_Value(log_tag_ + "Camera successfully opened and initialised: ", camera, 37);
}

void touptek_Processor::Discover_Pixel_Formats() {
    formats_.clear();
    for (const Format_Row& row : Toup_Formats) {
        const bool mono_code = row.code == Mono8 || row.code == Mono16;
        // A mono sensor keeps only the MONO rows and a colour sensor only the others. On a colour
        // sensor the right side is false, so MONO 8 with mono_code true is skipped and RAW 8 is
        // kept. A colour camera thus lists four formats, a mono camera two.
        if (mono_code != !colour_sensor_.load()) continue;
        formats_.push_back({"Uncompressed", row.label, row.code});
    }
    format_count_ = static_cast<uint16_t>(formats_.size());
    Log_Line_Value(log_tag_ + "discovered pixel formats, number of formats found ", format_count_, 37);
}

void touptek_Processor::Discover_Resolutions() { Build_Resolution_List(); }

void touptek_Processor::Check_Size_Change() {
    // Binning up to 4 is offered only at the full sensor size; Apply_Frame_Setup refuses a level
    // above 1 at any other size.
    max_binning_ = (requested_width_ == max_width_ && requested_height_ == max_height_) ? 4 : 1;
}

void touptek_Processor::Class_Cleanup() { Log("Class cleanup", 35); }

void touptek_Processor::Close_Camera() {
    Log("Closing camera, waiting for lock", 34);
    // Flags and wake come before the lock below: a video wait holds that lock and would otherwise
    // keep it until its frame came.
    exposures_blocked_.exchange(true);
    wait_aborted_.exchange(true);
    handover_.Wake();
    // A video wait holds the lock until it has ended.
    std::lock_guard<std::mutex> hold(frame_mutex_);
    // The handle is closed only if End_Camera_Loop allowed it and the camera is open, so a second
    // call does no harm. The blocking flags stay set until the next opening or set-up.
    if (close_allowed_.load() && open_.load()) {
        // The library's thread has ended once the handle is closed.
        adapter_->Close();
        open_.exchange(false);
        Log("Camera Closed", 34);
    } else {
        Log("Camera already closed or not is not going to be closed", 34);
    }
}

// ---- Frame set-up.

void touptek_Processor::Apply_Frame_Setup(bool&) {
    // The order is: hold and free the buffers, send the options, store what the delivery threads
    // read, match the delivery, then let frames in again. An error on the way leaves the hand-over
    // held, so no frame is written until a later set-up reaches Resume.
    Log("Initialising the camera", 37);
    // No frame lands in the buffers while they are made anew.
    handover_.Hold();
    Free_Frame_Buffers();

    // An unknown format keeps the earlier values here and is refused by the switch further down.
    if (const Format_Row* row = Format_Of(pixel_format_)) {
        pull_bits_.exchange(row->pull_bits);
        raw_flag_ = row->raw_flag;
        bit_depth_flag_ = row->bit_depth_flag;
    } else if (pull_bits_.load() < 0) {
        Raise_Error("Unable to establish bitdepth parameters");
    }
    Log("discovered bit params bitness = " + std::to_string(pull_bits_.load()) +
            " raw value = " + std::to_string(raw_flag_) + " bitdepth = " + std::to_string(bit_depth_flag_),
        37);

    // The library bins the whole sensor: a binned frame is the sensor's
    // size divided by the level, so binning is taken only at the full size
    // (the frames would not fit the buffers otherwise).
    const bool full_size = requested_width_ == max_width_ && requested_height_ == max_height_;
    if (binning_ < 1 || binning_ > 4 || (binning_ > 1 && !full_size)) Raise_Error("Binn initialisation error");
    int result = 0;
    // The region is sent only without binning. With binning the frame size is already the divided
    // one: a sensor 4000 wide gives frames 2000 wide at level 2, and sent as a region that would
    // cut out part of the sensor.
    if (binning_ == 1) {
        result = adapter_->Put_Roi(0, 0, frame_width_, frame_height_);
        if (result < 0) Raise_Library_Error("Failed to set the ROI / Resolution", result);
        Log("Discovered ROI values", 37);
    }
    result = adapter_->Put_Option(Option_Binning, binning_);
    if (result < 0) Raise_Library_Error("TOUP_OPTION_BINNING failed", result);
    Log_Line_Value(log_tag_ + "Discovered binning values ", binning_, 37);
    result = adapter_->Put_Option(Option_Raw, raw_flag_);
    if (result < 0) Raise_Library_Error("TOUP_OPTION_RAW failed", result);
    Log_Line_Value(log_tag_ + "Discovered RAW values ", raw_flag_, 37);
    result = adapter_->Put_Option(Option_Bit_Depth, bit_depth_flag_);
    if (result < 0) Raise_Library_Error("TOUPOPTION_BITDEPTH failed", result);
    Log_Line_Value(log_tag_ + "Discovered bitdepth values ", bit_depth_flag_, 37);

    // Throws with the given text when the library refuses, so the steps after it run only if the
    // option was accepted.
    const auto option = [this](unsigned number, int value, const char* failure) {
        const int r = adapter_->Put_Option(number, value);
        if (r < 0) Raise_Library_Error(failure, r);
    };
    // Used for the two RGB formats only.
    const auto flip = [this] {
        const int r = adapter_->Put_VFlip(1);
        if (r < 0) Raise_Library_Error("Set flip failed", r);
    };
    // Each case stores three things for the delivery: samples a pixel, bits a sample and pull or
    // push. The fetches work out their sizes from the channels, and Start_Callback chooses the
    // callback by the push mode.
    switch (pixel_format_) {
        case Raw8:
            Log_Line_Value(log_tag_ + "operating in RAW8 - colour mode is ", channels_.load(), 37);
            channels_.exchange(1);
            buffer_bit_depth_.exchange(8);
            push_mode_.exchange(0);
            break;
        case Raw16:
            Log_Line_Value(log_tag_ + "operating in RAW16 - colour mode is ", channels_.load(), 37);
            channels_.exchange(1);
            buffer_bit_depth_.exchange(16);
            push_mode_.exchange(0);
            break;
        case Rgb24:
            option(Option_Rgb, 0, "TOUP_OPTION_RGB failed");
            flip();
            option(Option_Byte_Order, 0, "TOUP_OPTION_BYTEORDER failed");
            buffer_bit_depth_.exchange(8);
            channels_.exchange(3);
            push_mode_.exchange(0);
            Log_Line_Value(log_tag_ + "Operating in RGB24 - colour mode is ", 3, 37);
            break;
        // The only format that is pushed. Push_Image counts on three 16-bit samples a pixel, and
        // Fetch_Frame_8 returns no frame in this mode.
        case Rgb48:
            option(Option_Rgb, 1, "TOUP_OPTION_RGB failed");
            option(Option_Pixel_Format, 0, "TOUP_OPTION_PIXEL_FORMAT failed");
            option(Option_Byte_Order, 0, "TOUP_OPTION_BYTEORDER failed");
            flip();
            buffer_bit_depth_.exchange(16);
            channels_.exchange(3);
            push_mode_.exchange(1);
            Log_Line_Value(log_tag_ + "operating in RGB48 - colour mode is ", 3, 37);
            break;
        case Mono8:
            channels_.exchange(1);
            buffer_bit_depth_.exchange(8);
            push_mode_.exchange(0);
            break;
        case Mono16:
            Log_Line_Value(log_tag_ + "operating in MONO16 - colour mode is ", channels_.load(), 37);
            channels_.exchange(1);
            buffer_bit_depth_.exchange(16);
            push_mode_.exchange(0);
            break;
        default: Raise_Error("Unable to initialise pixel format");
    }

    // Must follow the switch, which has just stored the push mode it compares.
    Match_Delivery_To_Setup();
    // Every set-up starts at 10 ms, until the caller sets another exposure.
    Set_Exposure(10000);
    exposures_blocked_.exchange(false);
    wait_aborted_.exchange(false);
    Mark_Loop_Ended(false);
    // The frame buffers: one frame each, as the library delivers it.
    handover_.Resume(static_cast<size_t>(frame_width_) * frame_height_ * static_cast<size_t>(pull_bits_.load() / 8));
    Log("Camera set: Resolution: " + std::to_string(frame_width_) + " x " + std::to_string(frame_height_) +
            " Binning Level: " + std::to_string(binning_) + " Format: " + std::to_string(pixel_format_),
        37);
    Log("Primary parameters have been set", 37);
}

// ---- Exposure.

void touptek_Processor::Set_Exposure(int64_t exposure) {
    // The library takes an unsigned 32-bit number of microseconds. Negative times become 0, and
    // times above 4,294,967,295, about 71.6 minutes, are capped there instead of wrapping round to
    // a short exposure.
    const unsigned microseconds =
        static_cast<unsigned>(exposure < 0 ? 0 : (exposure > UINT_MAX ? UINT_MAX : exposure));
    const int result = adapter_->Put_ExpoTime(microseconds);
    // Done before the result is looked at, so a refused exposure does not leave the capture thread
    // blocked.
    exposures_blocked_.exchange(false);
    if (result < 0) Raise_Library_Error("Control exposure error", result);
    Log_Exposure_Change(0, exposure, bare_tag_.empty() ? "" : "[" + bare_tag_ + "]", true, true);
}

// For callers that must go on whatever happens: the failure is logged and not passed on. Without a
// capture state the exposure sent is 0.
void touptek_Processor::Reapply_Exposure() {
    try {
        Set_Exposure(state_ != nullptr ? state_->exposure.load() : 0);
    } catch (const std::exception&) {
        Log("Unable to re-apply exposure", 31);
    }
}

bool touptek_Processor::Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                                int& step) {
    Log("Discovering exposure capabilities", 37);
    unsigned low = 0;
    unsigned high = 0;
    unsigned def = 0;
    const int result = adapter_->Get_ExpTimeRange(low, high, def);
    if (result < 0) {
        Log("Failed to get exposure range " + Toup_Error_Text(result), 31);
        // On failure the caller gets zeros together with false, never half of an answer.
        default_value = minimum = maximum = 0;
        step = 0;
        return false;
    }
    // 50 ms, whatever the library suggests.
    default_value = 50000;
    minimum = low;
    maximum = high;
    Log_Exposure_Range(0, maximum, minimum, default_value, bare_tag_, true);
    return true;
}

// ---- Controls.

int touptek_Processor::Map_Control_Id(int control) {
    // 2 and 77 are the lowest and highest control numbers in the table.
    if (control < 2 || control > 77) return Control_Not_Available;
    return Map_From_Table(Toup_Control_Map, control);
}

// Sends the controls that need one plain library call and shares one result check among them. Ids
// it does not know are left alone without an error.
void touptek_Processor::Put_Control(int id, int value) {
    int result = 0;
    // Null without a capture state; the colour cases below then send 0 for the partner value.
    const Control_Values* values = state_ != nullptr ? &state_->control_values : nullptr;
    switch (id) {
        case Id_Auto_Exposure:
            result = adapter_->Put_AutoExpoEnable(value);
            // Leaving automatic exposure sends the stored exposure again, because the automatic
            // may have left the camera at a time of its own.
            if (value == 0)
                result = adapter_->Put_ExpoTime(static_cast<unsigned>(state_ != nullptr ? state_->exposure.load() : 0));
            break;
        case Id_Gain: result = adapter_->Put_ExpoAGain(value); break;
        case Id_Brightness: result = adapter_->Put_Brightness(value); break;
        case Id_Contrast: result = adapter_->Put_Contrast(value); break;
        case Id_Gamma: result = adapter_->Put_Gamma(value); break;
        case Id_Hue: result = adapter_->Put_Hue(value); break;
        case Id_Saturation: result = adapter_->Put_Saturation(value); break;
        // A one-time action: the value is not sent, and the callback ignores the measured result.
        case Id_One_Push_Wb: result = adapter_->Awb_Once(&touptek_Processor::Awb_Result_Callback, this); break;
        // The library takes temperature and tint together, so changing one has to repeat the other
        // from the stored values. Setting 5658 with a stored tint of 639 sends (5658, 639).
        case Id_Colour_Temp: result = adapter_->Put_TempTint(value, values ? values->colour_tint.load() : 0); break;
        case Id_Tint: result = adapter_->Put_TempTint(values ? values->colour_temp.load() : 0, value); break;
        default: return;
    }
    if (result < 0) {
        Log_Line_Value(log_tag_ + "Set control error: Value ", value, 31);
        Raise_Control_Error("Control error ", id, result);
    }
    Log_Exposure_Change(id, value, "[" + bare_tag_ + "]", false, true);
}

void touptek_Processor::Set_Control(int sdk_id, int value, const std::string&) {
    // The number sent is a parameter of its own because it can differ from the control's value, as
    // the target temperature does.
    const auto option = [&](unsigned number, int sent) {
        const int result = adapter_->Put_Option(number, sent);
        if (result < 0) Raise_Control_Error("Control error ", sdk_id, result);
    };
    // Notes the change in the control's own units, after the library has accepted it.
    const auto accepted = [&] { Log_Exposure_Change(sdk_id, value, "[" + bare_tag_ + "]", false, true); };
    switch (sdk_id) {
        case Id_Auto_Exposure:
        case Id_Gain:
        case Id_Brightness:
        case Id_Contrast:
        case Id_Gamma:
        case Id_Hue:
        case Id_Saturation:
        case Id_One_Push_Wb:
        case Id_Colour_Temp:
        case Id_Tint: Put_Control(sdk_id, value); return;
        case Id_Cooler:
            option(Option_Cooler, value);
            Log_Line_Value(log_tag_ + "Cooler state set to ", value, 37);
            accepted();
            return;
        case Id_Target_Temperature:
            Log_Line_Value(log_tag_ + "Setting target temperature to ", value, 37);
            // Whole degrees to tenths: -10 is sent as -100.
            option(Option_Target_Temperature, value * 10);
            Log_Line_Value(log_tag_ + "Target temperature has been set to ", value, 37);
            accepted();
            return;
        case Id_Fan:
            option(Option_Fan, value);
            Log_Line_Value(log_tag_ + "Fan set to ", value, 37);
            accepted();
            return;
        case Id_Heater:
            option(Option_Heater, value);
            Log_Line_Value(log_tag_ + "Dew heater set to ", value, 37);
            accepted();
            return;
        case Id_Usb_Speed: {
            const int result = adapter_->Put_Speed(value);
            if (result < 0) Raise_Control_Error("Control error ", sdk_id, result);
            Log_Line_Value(log_tag_ + "Set USB speed to ", value, 37);
            return;
        }
        case Id_Black_Level: option(Option_Black_Level, value); return;
        // Stops the waits and stores the new mode; no library option is sent at this point.
        case Id_Stream_Mode: Set_Stream_Mode(value); return;
        // Accepted without a library call and without a message.
        case Id_Cooler_Power:
        case Id_Software_Auto_Wb:
        case Control_Not_Available: return;
        default:
            // The read-only values, the flip and the exposure mode.
            Log_Line_Value(log_tag_ + "Unable to set control (fall-through)", sdk_id, 37);
            return;
    }
}

// Returns the option's number unscaled, so it suits levels and percentages but not the
// temperatures, which are divided by 10 in Read_Control. -9999 means that there was no answer.
int touptek_Processor::Read_Option(unsigned option, const char* reading, const char* failing) {
    int value = 0;
    const int result = adapter_->Get_Option(option, value);
    if (result < 0) {
        Log(failing + std::string(" ") + Toup_Error_Text(result), 31);
        return -9999;
    }
    Log_Line_Value(log_tag_ + reading, value, 31);
    return value;
}

int touptek_Processor::Read_Control(int sdk_id) {
    // Answered from the processor's own field, so it works while exposures are blocked too.
    if (sdk_id == Id_Stream_Mode) return stream_mode_.load();
    // While the exposures are blocked the camera is being set up: its
    // values cannot be read now, which is not the same as reading 0.
    if (exposures_blocked_.load()) return -9999;
    switch (sdk_id) {
        case Id_Sensor_Temperature: {
            int16_t tenths = 0;
            const int result = adapter_->Get_Temperature(tenths);
            if (result < 0) {
                Log("Unable to get temperature " + Toup_Error_Text(result), 31);
                return -9999;
            }
            // Integer division cuts towards zero: 127 tenths give 12, and -125 give -12.
            return tenths / 10;
        }
        case Id_Cooler_State: {
            int value = 0;
            const int result = adapter_->Get_Option(Option_Cooler, value);
            if (result < 0) {
                Log("unable to get cooler status " + Toup_Error_Text(result), 31);
                return -9999;
            }
            // Any value other than 0 counts as on, so the result fits a switch.
            value = value != 0 ? 1 : 0;
            Log_Line_Value(log_tag_ + "Getting default cooler state ", value, 31);
            return value;
        }
        case Id_Target_Temperature: {
            int value = 0;
            const int result = adapter_->Get_Option(Option_Target_Temperature, value);
            if (result < 0) {
                Log("unable to get cooler target temperature " + Toup_Error_Text(result), 31);
                return -9999;
            }
            Log_Line_Value(log_tag_ + "Getting default target temperature ", value / 10, 31);
            return value / 10;
        }
        case Id_Cooler_Power: return Read_Option(Option_Cooler_Power, "Getting default cooler power ", "unable to get cooler power");
        case Id_Fan: return Read_Option(Option_Fan, "Getting default cooler fan speed ", "unable to get fan speed");
        case Id_Heater:
            return Read_Option(Option_Heater, "Getting default dew heater value ", "unable to get dew heater value");
        // A fixed answer; the camera is not asked.
        case Id_Temperature_Sensors: return 1;
        default: return -9999;
    }
}

// Some answers come from the model's flags, others from the pixel format and the sensor. They can
// change with the format, so they hold only for the set-up in force when asked.
bool touptek_Processor::Is_Control_Available(int sdk_id) {
    switch (sdk_id) {
        case Id_Auto_Exposure:
        case Id_Stream_Mode:
        case Id_Flip: return true;
        // The library's white balance works on its processed colour; raw frames bypass it.
        case Id_One_Push_Wb: return Colour_Processed_Format();
        case Id_Cooler:
        case Id_Target_Temperature: return adapter_->Model_Has_Flag(Flag_Cooler);
        case Id_Sensor_Temperature: return adapter_->Model_Has_Flag(Flag_Temperature);
        // No flag is tested for this one: it is offered if the library answers the option at all.
        case Id_Cooler_Power: {
            int value = 0;
            return adapter_->Get_Option(Option_Cooler_Power, value) >= 0;
        }
        case Id_Fan: return adapter_->Model_Has_Flag(Flag_Fan);
        case Id_Heater: return adapter_->Model_Has_Flag(Flag_Heater);
        // Mapping shifts samples up to 16 bits, so it has a meaning only for 16-bit formats and an
        // ADC that does not already fill them.
        case Id_Bit_Mapping: return Sixteen_Bit_Format() && adc_depth_.load() != 16;
        // The counterpart of the one-push balance: for frames of a colour sensor that the library
        // leaves unprocessed.
        case Id_Software_Auto_Wb: return colour_sensor_.load() && !Processed_Format();
        default: return false;
    }
}

// Gives a control's limits, either fixed or asked from the camera. The outputs are written only
// when the control is offered; Get_Control_Range zeroes them otherwise.
bool touptek_Processor::Range_Of(int id, int& default_value, int& minimum, int& maximum) {
    // Returns its first argument, so one call both decides whether the control is offered and
    // fills in the range.
    const auto fixed = [&](bool offered, int def, int low, int high) {
        if (!offered) return false;
        default_value = def;
        minimum = low;
        maximum = high;
        return true;
    };
    switch (id) {
        case Id_Gain: {
            uint16_t low = 0;
            uint16_t high = 0;
            uint16_t def = 0;
            const int result = adapter_->Get_ExpoAGainRange(low, high, def);
            if (result < 0) {
                Log_Line_Value(log_tag_ + "Unable to set control " + Toup_Error_Text(result) + " ", id, 31);
                return false;
            }
            return fixed(true, def, low, high);
        }
        case Id_Brightness:
        // The picture controls act on the library's processing, so they are offered only for
        // processed formats; hue, saturation, temperature and tint need colour as well.
        case Id_Contrast: return fixed(Processed_Format(), 0, -100, 100);
        case Id_Gamma: return fixed(Processed_Format(), 100, 20, 180);
        case Id_Hue: return fixed(Colour_Processed_Format(), 0, -180, 180);
        case Id_Saturation: return fixed(Colour_Processed_Format(), 128, 0, 255);
        case Id_Colour_Temp: return fixed(Colour_Processed_Format(), 5658, 2000, 15000);
        case Id_Tint: return fixed(Colour_Processed_Format(), 639, 200, 2500);
        case Id_Target_Temperature: {
            int tenths = 0;
            // Without an answer the set point shows as 0 degrees.
            if (adapter_->Get_Option(Option_Target_Temperature, tenths) < 0) tenths = 0;
            // The default is the set point now in the camera, in whole degrees: -100 tenths show
            // as -10.
            return fixed(true, tenths / 10, -30, 30);
        }
        case Id_Fan: {
            const int high = adapter_->Get_FanMaxSpeed();
            int def = 0;
            // The default is the present level, or the highest one if the camera does not tell.
            if (adapter_->Get_Option(Option_Fan, def) < 0) def = high;
            Log(std::string("TOUPTEK_COOLER_FAN = ") + "MIN = " + std::to_string(0) + " MAX = " +
                    std::to_string(high) + " Default = " + std::to_string(def),
                37);
            return fixed(true, def, 0, high);
        }
        case Id_Heater: {
            int high = 1;
            int def = 1;
            // Without an answer the heater is treated as a plain switch with the levels 0 and 1.
            if (adapter_->Get_Option(Option_Heater_Max, high) < 0) high = 1;
            if (adapter_->Get_Option(Option_Heater, def) < 0) def = 1;
            Log(std::string("TOUP_OPTION_HEAT = ") + "MIN = " + std::to_string(0) + " MAX = " +
                    std::to_string(high) + " Default = " + std::to_string(def),
                37);
            return fixed(true, def, 0, high);
        }
        case Id_Usb_Speed: {
            const int high = adapter_->Get_MaxSpeed();
            // With a top level of 0 there is nothing to choose, and a negative result is a
            // failure; neither gives a range.
            if (high < 1) return false;
            uint16_t speed = 0;
            const int result = adapter_->Get_Speed(speed);
            if (result < 0) {
                Log_Line_Value(log_tag_ + "Unable to set control " + Toup_Error_Text(result) + " ", id, 31);
                return false;
            }
            return fixed(true, speed, 0, high);
        }
        case Id_Black_Level: {
            int current = 0;
            // The current level is read only to learn whether the camera has the option; the
            // default returned is always 3.
            if (adapter_->Get_Option(Option_Black_Level, current) < 0) return false;
            // The 8-bit limit of 31 grows with the ADC's depth, by 2 to the power of depth minus
            // 8: 10 bits gives 31 * 4 = 124, 12 bits 31 * 16 = 496, 14 bits 31 * 64 = 1984 and 16
            // bits 31 * 256 = 7936.
            int high = 31;
            if (Sixteen_Bit_Format()) {
                switch (adc_depth_.load()) {
                    case 10: high = 124; break;
                    case 12: high = 496; break;
                    case 14: high = 1984; break;
                    default: high = 7936; break;
                }
            }
            return fixed(true, 3, 0, high);
        }
        default: break;
    }
    Log_Line_Value(log_tag_ + "Unable to parse control number ", id, 31);
    return false;
}

// The step is 1 for every control. All values are zeroed at the start and again after a failure,
// so false comes with zeros. A control that is not available returns before Range_Of could log it
// as unknown.
bool touptek_Processor::Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum, int& step) {
    step = 1;
    default_value = minimum = maximum = 0;
    if (sdk_id == Control_Not_Available) return false;
    const bool found = Range_Of(sdk_id, default_value, minimum, maximum);
    if (!found) default_value = minimum = maximum = 0;
    return found;
}

void touptek_Processor::Get_White_Balance(int& red, int& green, int& blue, int& white_balance) {
    red = green = blue = white_balance = 0;
}

// ---- Temperatures.

double touptek_Processor::Get_Sensor_Temperature() {
    // Unlike Read_Control it keeps the tenths, so 127 gives 12.7, and it asks the camera even
    // while exposures are blocked.
    int16_t tenths = 0;
    const int result = adapter_->Get_Temperature(tenths);
    if (result < 0) {
        Log("Unable to get temperature " + Toup_Error_Text(result), 31);
        return -9999.0;
    }
    return tenths / 10.0;
}

// ---- Region of interest.

void touptek_Processor::Set_Roi() {
    int x = state_ != nullptr ? state_->roi_x.load() : 0;
    int y = state_ != nullptr ? state_->roi_y.load() : 0;
    // Negative starts are clamped before the rounding, so -3 becomes 0.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // Odd starts go up to the next even number, 101 to 102. On a sensor with a 2 x 2 colour
    // pattern an even start also keeps the order of the colours.
    if (x % 2 != 0) ++x;
    if (y % 2 != 0) ++y;
    // One region change at a time; the lock covers the library call and the frame size it reads.
    std::lock_guard<std::mutex> hold(roi_mutex_);
    const int result = adapter_->Put_Roi(static_cast<unsigned>(x), static_cast<unsigned>(y), frame_width_, frame_height_);
    if (result < 0) Raise_Library_Error("Failed to set ROI", result);
}

// Returns 1 and the corner on success. On failure it returns 0 and leaves x and y as the caller
// had them.
int touptek_Processor::Get_Roi_Start(int& x, int& y) {
    unsigned left = 0;
    unsigned top = 0;
    unsigned width = 0;
    unsigned height = 0;
    const int result = adapter_->Get_Roi(left, top, width, height);
    if (result < 0) {
        Log("Unable to initialise ROI " + Toup_Error_Text(result), 37);
        return 0;
    }
    x = static_cast<int>(left);
    y = static_cast<int>(top);
    return 1;
}

// Asks for the corner and throws it away: a camera that answers has a region start.
bool touptek_Processor::Has_Roi_Start() {
    int x = 0;
    int y = 0;
    return Get_Roi_Start(x, y) != 0;
}

// ---- Queries.

std::string touptek_Processor::Get_Sdk_Version() { return adapter_ ? adapter_->Sdk_Version_Text() : ""; }

void touptek_Processor::Get_Pixel_Size(double& x, double& y) {
    // Without an answer the size shows as 0.
    float width = 0.0f;
    float height = 0.0f;
    // Both are reset on failure, in case the library filled in only one.
    if (adapter_->Get_PixelSize(0, width, height) < 0) width = height = 0.0f;
    x = width;
    y = height;
}

void touptek_Processor::Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) {
    // The two answers are independent: a 16-bit format on a 12-bit sensor gives true and 12.
    is_16_bit = Sixteen_Bit_Format();
    adc_bits = adc_depth_.load();
}

}  // namespace Korvinex
