/*
 * Drives Atik cameras through the library's AtikCamera objects. A listing fills a table shared by
 * all processors of this class, opening takes an object from it and reads its capabilities, and
 * later answers about size, colour, cooler and sensors rest on that record. A fetch is one
 * blocking exposure: start, timed wait, readout, copy. The wait sits on a condition variable, so
 * Cancel_Exposure and End_Camera_Loop can end it from another thread. Cameras must be listed
 * before one is opened, and Apply_Frame_Setup must run before the fetches of a new stream.
 */
#include "cameras/makers/atikcm_processor.h"

#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "capture/capture_state.h"
#include "core/log.h"

// The camera class library reads this flag (its own verbose log); the
// program keeps it off.
bool AtikDebug = false;

namespace Korvinex {

namespace {

// The processor's own control ids.
constexpr int Id_Offset = 3;
constexpr int Id_Temperature = 4;
constexpr int Id_Fast_Preview = 5;
constexpr int Id_Sensor_Choice = 6;
constexpr int Id_Sensor_Count = 7;
constexpr int Id_Shutter_State = 8;
constexpr int Id_Shutter_Mode = 9;
constexpr int Id_Cooler_Status = 10;
constexpr int Id_Cooler_Switch = 11;
constexpr int Id_Set_Point = 12;
constexpr int Id_Cooler_Power = 13;
constexpr int Id_Option_36 = 14;
constexpr int Id_Option_22 = 15;
constexpr int Id_Bit_Mapping = 16;
constexpr int Id_Flip = 950002;
constexpr int Id_Exposure_Mode = 950003;
constexpr int Id_Software_Auto_Wb = 2021072801;

// Stands for a missing reading; as a temperature it lies below absolute zero, so it cannot be
// mistaken for a real one.
constexpr int Cannot_Read = -9999;
// Both the size of the shared table and the limit handed to the library's listing, which writes
// straight into that table.
constexpr int Most_Cameras = 10;
// Camera type of the cameras whose offset can be set.
constexpr int Camera_Type_With_Offset = SONY_SCI;

// Left the program's control number, right the id the switches below use: control 25 becomes 12,
// the set point. A new row outside 15 to 77 also needs the bounds in Map_Control_Id widened.
const Control_Map_Row Atikcm_Control_Map[] = {
    {15, Id_Offset},        {22, Id_Option_22},       {23, Id_Fast_Preview},  {24, Id_Cooler_Switch},
    {25, Id_Set_Point},     {26, Id_Cooler_Power},    {27, Id_Cooler_Status}, {28, Id_Sensor_Count},
    {29, Id_Temperature},   {30, Id_Sensor_Choice},   {34, Id_Shutter_State}, {35, Id_Shutter_Mode},
    {36, Id_Option_36},     {40, Id_Bit_Mapping},     {41, Id_Flip},          {77, Id_Exposure_Mode},
};

// The library's camera objects, shared by every processor of this class and
// filled by each listing; the objects belong to the library.
struct Camera_Table {
    // Guards the array of pointers only, not the camera objects they point to.
    std::mutex mutex;
    std::array<AtikCamera*, Most_Cameras> cameras{};
};

Camera_Table& The_Table() {
    // Built on first use, which the language makes thread-safe, so the order of static
    // initialisation does not matter.
    static Camera_Table table;
    return table;
}

// The index is not checked here. Callers run Check_Camera_Index first, against a count that
// Count_Cameras clamps to the table's size. A slot no listing has filled gives null.
AtikCamera* Table_Entry(int index) {
    Camera_Table& t = The_Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    return t.cameras[static_cast<size_t>(index)];
}

// Rounds towards zero: -10.7 becomes -10, not -11.
int Truncated(float value) { return static_cast<int>(std::trunc(value)); }

}  // namespace

atikcm_Processor::atikcm_Processor() : atik_Processor("[ATIK_CM]", "ATIK_CK] Colour mode is ") { AtikDebug = false; }

// The capture thread closes the camera (Close_Camera); the object is let go
// here.
atikcm_Processor::~atikcm_Processor() {
    if (camera_ != nullptr) camera_->release();
}

// Adds the library's last error to the context, as in "CCD Read - " and the library's text, so it
// has to be called right after the failing call. Without a camera object the context stands alone.
void atikcm_Processor::Raise_Error(const std::string& context) const {
    std::string text = context;
    if (camera_ != nullptr) {
        const char* error = camera_->getLastError();
        text += " - " + std::string(error != nullptr ? error : "");
    }
    Log_Line(Tag() + " " + text, 31);
    throw std::runtime_error(text);
}

// Turns a missing object into an exception instead of a null dereference. It checks the pointer
// only, not whether the camera has been opened.
AtikCamera& atikcm_Processor::Camera() const {
    if (camera_ == nullptr) Raise_Text("The camera is not open");
    return *camera_;
}

// ---- Listing and opening.

int atikcm_Processor::Count_Cameras() {
    Camera_Table& t = The_Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    // The clamp turns a negative result into 0 and keeps the count within the table, which later
    // index checks rely on.
    const int count = std::clamp(AtikCamera::list(t.cameras.data(), Most_Cameras), 0, Most_Cameras);
    camera_count_.store(static_cast<uint16_t>(count));
    return count;
}

std::string atikcm_Processor::Get_Camera_Name_At(int index) {
    Check_Camera_Index(index);
    // Asking for a name also makes this entry the current object; Open_Camera chooses again by its
    // own index.
    camera_ = Table_Entry(static_cast<uint16_t>(index));
    if (camera_ == nullptr) Raise_Text("Internal error in the ATIK subsystem");
    const char* name = camera_->name();
    return name != nullptr ? name : "";
}

void atikcm_Processor::Open_Camera(int camera) {
    Check_Camera_Index(camera);
    Log_Line_Value("[ATIK_CM] Opening camera number", camera, 37);
    camera_ = Table_Entry(camera);
    if (camera_ == nullptr) Raise_Text("Internal error in the ATIK subsystem");
    // A repeated opening ends here, without calling open() or reading the capabilities a second
    // time.
    if (is_open_.load()) {
        Log_Line("[ATIK_CM]: Camera already open", 37);
        return;
    }
    if (!camera_->open()) {
        is_open_.store(false);
        Log_Line("[ATIK_CM] Error opening the camera", 37);
        Raise_Error("Unable to connect to the camera");
    }
    try {
        const char* name = camera_->name();
        camera_name_ = name != nullptr ? name : "";
        max_binning_ = 4;
        // A camera that cannot tell keeps no capabilities (a zero record).
        const char* text = nullptr;
        // The record and the type are filled in locals and copied only on success, so a failed
        // call cannot leave half-written capabilities behind.
        AtikCapabilities capabilities{};
        int type = camera_type_;
        if (camera_->getCapabilities(&text, &type, &capabilities)) {
            capabilities_ = capabilities;
            camera_type_ = type;
            Log_Line("[ATIK_CM] Connected", 37);
        } else {
            capabilities_ = AtikCapabilities{};
        }
        is_open_.store(true);
        // Comes after the capabilities, because they decide whether a set point is asked for. It
        // throws when the status cannot be read, and the opening then fails as a whole.
        Read_Cooling_Status();
    } catch (...) {
        // Left open, the camera would refuse the next attempt.
        is_open_.store(false);
        camera_->close();
        throw;
    }
    Log_Line("[ATIK_CM] Camera is now open", 37);
}

void atikcm_Processor::Discover_Resolutions() {
    if (camera_count_.load() == 0 || camera_ == nullptr) Raise_Text("Internal error while processing the Atik camera");
    // The casts to unsigned would turn a negative pixel count into a huge one, so negative counts
    // are raised to 0 first.
    const uint16_t width = camera_->imageWidth(static_cast<unsigned>(std::max(capabilities_.pixelCountX, 0)), 1);
    const uint16_t height = camera_->imageHeight(static_cast<unsigned>(std::max(capabilities_.pixelCountY, 0)), 1);
    resolutions_ = {{width, height}};
    resolution_count_ = 1;
    max_width_ = 0;
    max_height_ = 0;
}

void atikcm_Processor::Close_Camera() {
    // A repeated close only logs. The object itself is kept until the destructor releases it.
    if (is_open_.load() && camera_ != nullptr) {
        camera_->close();
        is_open_.store(false);
        Log_Line("[ATIK_CM] Closed camera", 34);
    } else {
        Log_Line("[ATIK_CM] Camera already closed or not is not going to be closed", 34);
    }
}

// ---- Fetching.

void atikcm_Processor::Apply_Frame_Setup(bool&) {
    Take_Cancel();  // a cancel of the last stream has nothing left to end
    // Lowers the flag End_Camera_Loop raised; otherwise every fetch of the new stream would return
    // at its first check.
    Mark_Loop_Ended(false);
}

void atikcm_Processor::End_Camera_Loop(int) {
    // The flag goes up before the cancel, so the fetch that follows the woken one already finds
    // the loop ended. Cancel_Exposure(0) lifts the block, so it is this flag that holds later
    // fetches back.
    Mark_Loop_Ended(true);
    Cancel_Exposure(0);
}

// Reads and clears the flag under one lock, so each cancel is used up once and none slips in
// between the two steps.
bool atikcm_Processor::Take_Cancel() {
    std::lock_guard<std::mutex> hold(wait_mutex_);
    const bool cancelled = cancelled_;
    cancelled_ = false;
    return cancelled;
}

// Sleeps for the exposure time and returns true as soon as a cancel arrives: with 5000 ms and a
// cancel after 1200 ms it returns after about 1200. The predicate ignores spurious wake-ups and
// also sees a cancel raised just before the wait began. A negative time counts as 0.
bool atikcm_Processor::Wait_Exposure(int64_t milliseconds) {
    std::unique_lock<std::mutex> hold(wait_mutex_);
    wait_changed_.wait_for(hold, std::chrono::milliseconds(std::max<int64_t>(0, milliseconds)),
                           [this] { return cancelled_; });
    const bool cancelled = cancelled_;
    cancelled_ = false;
    return cancelled;
}

void atikcm_Processor::Fetch_Frame_16(uint16_t* destination) {
    if (exposure_blocked_.load() || Loop_Ended()) {
        Log_Blocked(" Exposure is currently blocked");
        No_Frame_Pause();
        return;
    }
    Clear_Blocked_Log();
    // A cancel that came between two exposures has nothing left to end.
    if (Take_Cancel()) {
        No_Frame_Pause();
        return;
    }
    // Both settings are read once, so a change made during the exposure takes effect with the next
    // one.
    const bool long_exposure = long_exposure_.load();
    const bool automatic_shutter = shutter_setting_.load() == Shutter_Automatic;
    if (automatic_shutter) {
        Log_Line("[ATIK_CM] Shutter is now open", 37);
        Open_Shutter();
    }
    // Whatever way the exposure ends, an automatic shutter closes after it.
    struct Shutter_Closer {
        atikcm_Processor* self;
        bool armed;
        void Close() {
            // Close can run twice, once by hand and once from the destructor. The flag drops
            // before the call, so a shutter that fails to close is not tried again.
            if (!armed) return;
            armed = false;
            self->Close_Shutter();
            Log_Line("[ATIK_CM] Shutter is now closed", 37);
        }
        ~Shutter_Closer() {
            // A destructor that throws while another exception is unwinding would end the program,
            // so a failure stays inside.
            try {
                Close();
            } catch (const std::exception&) {
                // Already logged; the exposure's own end is what is reported.
            }
        }
    } closer{this, automatic_shutter};

    // A failed start throws from here, and the closer then shuts an automatic shutter again.
    if (!Camera().startExposure(false)) Raise_Error("Exposure");
    if (long_exposure) {
        Log_Line("[ATIK_CM] Capturing", 37);
        Post_Exposure_Started();
    }
    // Stamped before the wait, so the time belongs to the start of the exposure and not to its
    // download.
    if (state_ != nullptr && state_->output_format.load() == 5) Stamp_Frame_Time();

    // The shared state's exposure comes first; the value kept by Set_Exposure only serves a
    // processor without a state.
    const int64_t exposure = state_ != nullptr ? state_->exposure.load() : exposure_ms_.load();
    const bool cancelled = Wait_Exposure(exposure);
    // Closed by hand so that the shutter is shut before the readout; the destructor would act only
    // after it. Here a failure to close does end the fetch with an exception.
    closer.Close();

    // Reading the sensor out also ends a cancelled exposure on the camera.
    if (long_exposure) Log_Line("[ATIK_CM] Downloading data", 37);
    // The same binning is used for both axes, and the whole sensor is read.
    const unsigned bin = binning_;
    if (!Camera().readCCD(0, 0, static_cast<unsigned>(std::max(capabilities_.pixelCountX, 0)),
                          static_cast<unsigned>(std::max(capabilities_.pixelCountY, 0)), bin, bin))
        Raise_Error("CCD Read");
    if (cancelled) {
        // The readout has been done, but no image is copied and the destination stays untouched.
        Note_No_Frame();
        return;
    }
    // The destination must hold frame_width_ * frame_height_ samples of 16 bits, the same number
    // Measure_Levels walks through.
    if (!Camera().getImage(destination, static_cast<unsigned>(frame_width_) * frame_height_))
        Raise_Error("Databuffer");
    Measure_Levels(destination);
}

// ---- Cancel.

bool atikcm_Processor::Cancel_Exposure(int request) {
    // A non-zero request also blocks the fetches that follow, until Set_Exposure or a call with 0
    // lifts the block; 0 ends just the current exposure.
    exposure_blocked_.store(request != 0);
    if (state_ != nullptr) state_->cancel_exposure.store(true);
    {
        std::lock_guard<std::mutex> hold(wait_mutex_);
        // Set under the mutex, so the waiting fetch cannot miss it between testing the flag and
        // falling asleep.
        cancelled_ = true;
    }
    wait_changed_.notify_all();
    Log_Line("[ATIK_CM] Exposure Cancelled", 37);
    return true;
}

// ---- Controls.

void atikcm_Processor::Set_Exposure(int64_t exposure) {
    // Negative values become 0, and the upper limit of an int is about 24.8 days in milliseconds.
    exposure_ms_.store(static_cast<int>(std::clamp<int64_t>(exposure, 0, INT_MAX)));
    // A new exposure time lifts the block a cancel left behind.
    exposure_blocked_.store(false);
    Log_Exposure_Change(0, exposure, Tag(), true, true);
}

void atikcm_Processor::Send_Shutter(bool open) {
    if (!Camera().setShutter(open))
        Raise_Error(open ? "Unable to open the camera shutter" : "Unable to close the camera shutter");
}

// A refusal is not thrown: the flag falls back to false, so Read_Control reports 0 whatever was
// asked for.
void atikcm_Processor::Set_Preview(bool on) {
    if (Camera().setPreviewMode(on)) {
        preview_mode_.store(on);
        return;
    }
    // The text the camera's refusal is logged with.
    Log_Line("[ATIK_CM] Cooler failed to activate", 31);
    preview_mode_.store(false);
}

void atikcm_Processor::Set_Cooling(int sdk_id, float value) {
    Log_Line("ATIK_CM] Setting cooler", 37);
    // The id is tested before the value, so a set point of 0 degrees is sent as a set point and
    // not taken for switching off. Of the switch's values, 1 goes to setCooling and any other
    // starts the warm-up.
    if (sdk_id == Id_Cooler_Power) {
        Log_Line("[ATIK_CM] Setpower cooler not implemented", 37);
    } else if (sdk_id == Id_Set_Point || value == 1.0f) {
        // The set point, or the cooler switched on.
        if (!Camera().setCooling(value)) {
            Log_Line("[ATIK_CM] Unable to activate the cooler", 31);
            Raise_Error("Unable to set the cooling value");
        }
        Log_Line("[ATIK_CM] Cooler value has been set", 31);
    } else if (!Camera().initiateWarmUp()) {
        Log_Line("[ATIK_CM] Unable to initiate warmup", 31);
        Raise_Error("Unable to set the cooling value");
    }
    // Refreshes the cached status after the command, since Read_Control answers the cooler's
    // controls from that cache. This throws as well when the status cannot be read.
    Read_Cooling_Status();
}

void atikcm_Processor::Set_Control(int sdk_id, int value, const std::string&) {
    switch (sdk_id) {
        case Id_Offset: {
            // The library takes gain and offset in one call, so the current brightness goes along
            // as the gain; without a state it is 0.
            const int gain = state_ != nullptr ? state_->control_values.brightness.load() : 0;
            if (!Camera().setGainOffset(gain, value)) Raise_Error("Offset Not Working");
            return;
        }
        case Id_Fast_Preview: Set_Preview(value != 0); break;
        case Id_Sensor_Choice: temperature_sensor_.store(value); break;
        case Id_Shutter_State: Operate_Shutter(value); break;
        case Id_Shutter_Mode:
            // The shutter itself stays where it is.
            if (value != 0) {
                // Takes effect at the next fetch, which reads the setting before it starts the
                // exposure.
                shutter_setting_.store(Shutter_Automatic);
                Log_Line("[ATIK_CM] Shutter is now in automatic mode", 37);
            } else {
                shutter_setting_.store(Shutter_Closed);
                Log_Line("[ATIK_CM] Shutter is now in manual mode", 37);
            }
            break;
        case Id_Cooler_Switch:
        case Id_Set_Point:
        case Id_Cooler_Power: Set_Cooling(sdk_id, static_cast<float>(value)); break;
        // Accepted without effect and without the log line below. Map_Control_Id gives
        // Control_Not_Available for numbers outside its range, so such a request ends here
        // quietly.
        case Control_Not_Available:
        case Id_Software_Auto_Wb: return;
        default: Raise_Text("Control not implemented");
    }
    Log_Exposure_Change(sdk_id, value, Tag(), false, false);
}

void atikcm_Processor::Read_Cooling_Status() {
    int state = 0;
    float set_point = 0.0f;
    float power = 0.0f;
    // Only a cooler with a set point is asked for one; for others the pointer is null and the
    // value stays 0.
    const bool with_set_point = capabilities_.cooler == COOLER_SETPOINT;
    if (!Camera().getCoolingStatus(&state, with_set_point ? &set_point : nullptr, &power)) {
        // The cache is reset before the throw, so later reads give 0, 0 and -9999 instead of
        // outdated values.
        set_point_.store(0);
        cooler_power_.store(0);
        cooling_state_.store(Cannot_Read);
        Log_Line("[ATIK_CM] Unable to get cooler status", 31);
        Raise_Error("Unable to get cooling status");
    }
    set_point_.store(Truncated(set_point));
    cooler_power_.store(Truncated(power));
    // A state outside the known range is dropped, and the last known one stays.
    if (state >= COOLING_INACTIVE && state <= WARMING_UP) cooling_state_.store(state);
}

double atikcm_Processor::Read_Temperature() {
    // A camera without a sensor gets the marker value and no exception; Read_Control passes it on
    // as Cannot_Read.
    if (capabilities_.tempSensorCount == 0) return -9999.0;
    float temperature = 0.0f;
    if (!Camera().getTemperatureSensorStatus(static_cast<unsigned>(temperature_sensor_.load()), &temperature)) {
        Log_Line("[ATIK_CM] Unable to get the temperature", 31);
        Raise_Error("Unable to get the temperature");
    }
    return temperature;
}

double atikcm_Processor::Get_Sensor_Temperature() { return Read_Temperature(); }

int atikcm_Processor::Read_Control(int sdk_id) {
    switch (sdk_id) {
        case Id_Temperature: {
            // Reading the temperature also refreshes the cooler's cache. The status, set point and
            // power below come from that cache and are as old as the last refresh.
            Read_Cooling_Status();
            const double temperature = Read_Temperature();
            // Whole degrees, cut towards zero: -12.7 is reported as -12.
            return temperature <= -9999.0 ? Cannot_Read : static_cast<int>(std::trunc(temperature));
        }
        case Id_Fast_Preview: return preview_mode_.load() ? 1 : 0;
        case Id_Sensor_Count: return capabilities_.tempSensorCount;
        case Id_Shutter_State: return shutter_setting_.load();
        case Id_Cooler_Status: return cooling_state_.load();
        case Id_Set_Point: return set_point_.load();
        case Id_Cooler_Power: return cooler_power_.load();
        default: return Cannot_Read;
    }
}

int atikcm_Processor::Map_Control_Id(int control) {
    // The bounds are the lowest and highest control numbers in the table; gaps between its rows
    // are left to the lookup.
    if (control < 15 || control > 77) return Control_Not_Available;
    return Map_From_Table(Atikcm_Control_Map, control);
}

bool atikcm_Processor::Is_Control_Available(int sdk_id) {
    switch (sdk_id) {
        case Id_Temperature: return capabilities_.tempSensorCount >= 1;
        case Id_Fast_Preview: return true;
        case Id_Shutter_State: return capabilities_.hasShutter;
        case Id_Cooler_Switch: return capabilities_.cooler != COOLER_NONE;
        case Id_Set_Point: return capabilities_.cooler == COOLER_SETPOINT;
        case Id_Bit_Mapping:
            // The 16-bit samples are used as they come.
            if (state_ != nullptr) state_->adc_mapping.store(1);
            // Asking is enough to fix the mapping in the shared state; the control itself is not
            // offered.
            return false;
        case Id_Flip: return true;
        case Id_Software_Auto_Wb: return Needs_Debayer();
        default: return false;
    }
}

bool atikcm_Processor::Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum, int& step) {
    // Set even when the answer is false; the other three values are then left as the caller passed
    // them.
    step = 1;
    if (sdk_id == Id_Offset && camera_type_ == Camera_Type_With_Offset) {
        default_value = 100;
        minimum = 0;
        maximum = 512;
        Log_Exposure_Range(sdk_id, maximum, minimum, default_value, "ATIK_CM", false);
        return true;
    }
    if (sdk_id == Id_Set_Point) return Set_Point_Range(default_value, minimum, maximum);
    return false;
}

// ---- Queries.

bool atikcm_Processor::Needs_Debayer() {
    const int mode = colour_mode_.load();
    // The user's choice overrides the camera's own report, which only counts while the mode is
    // Colour_Ask.
    if (mode != Colour_Ask) return mode == Colour_Colour;
    return capabilities_.colour != COLOUR_NONE;
}

int atikcm_Processor::Get_Sensor_Kind() {
    // Has to agree with Needs_Debayer: 0 exactly where that returns true, and 2 otherwise, also
    // for a mode outside the three known ones.
    switch (colour_mode_.load()) {
        case Colour_Colour: return 0;
        case Colour_Ask: return capabilities_.colour == COLOUR_NONE ? 2 : 0;
        default: return 2;
    }
}

std::string atikcm_Processor::Get_Sdk_Version() { return "ATIK SDK: 1.32 (Cloudmakers)"; }

void atikcm_Processor::Get_Pixel_Size(double& x, double& y) {
    // A camera that gave no capabilities reports a size of 0 by 0, so a caller should not divide
    // by it unchecked.
    x = capabilities_.pixelSizeX;
    y = capabilities_.pixelSizeY;
}

}  // namespace Korvinex
