/*
 * Finds digital cameras through libgphoto2, holds the connection to one of them and answers for
 * its parameters and capabilities. Count_Cameras comes first: it fills the lists that Open_Camera
 * and Get_Camera_Name index. Discovering a parameter then fills the record from which the count
 * and text getters answer and against which Set_Control checks its value. Closing, cleanup and
 * discovery take capture_mutex_ to keep off the camera while another thread uses it, whereas a
 * bulb cancel works through atomics and the timer signal without that lock.
 */
#include "cameras/system/dslr_processor.h"

#include <stdexcept>

#include <libraw/libraw.h>
#include <gphoto2/gphoto2-context.h>
#include <gphoto2/gphoto2-list.h>
#include <gphoto2/gphoto2-result.h>
#include <gphoto2/gphoto2-version.h>

#include "cameras/system/dslr_kinds.h"
#include "capture/capture_state.h"
#include "core/kvx_timer.h"
#include "core/log.h"

namespace Korvinex {

namespace {

const char* const No_Cameras = "No DSLR cameras found";
const char* const Internal_Error = "Internal error in the DSLR subsystem";
const char* const Initialisation_Error =
    "DSLR Initialisation Error\n\nThe application has been unable to initialise libgphoto2, this "
    "could be because camlibs or iolibs are not being loaded.\n\nYou should start the "
    "application with the launcher and not the korvinex_capture binary. The exact error is "
    "detailed below:\n\n";

// Feature numbers of the camera interface this processor answers.
constexpr int Feature_Flip = 950002;
constexpr int Feature_Exposure_Mode = 950003;
constexpr int Feature_Software_Auto_Wb = 2021072801;
// Capabilities that only Is_Control_Available answers.
constexpr int Control_Adc_Mapping = 13;
constexpr int Control_11509 = 11509;
constexpr int Control_Debayer = 11510;
constexpr int Control_11511 = 11511;

// A libgphoto2 list and context made for one detection, released on every
// way out.
struct Detection {
    GPContext* context = gp_context_new();
    CameraList* list = nullptr;
    // The list is still null if gp_list_new failed, hence the tests.
    ~Detection() {
        if (list != nullptr) gp_list_free(list);
        if (context != nullptr) gp_context_unref(context);
    }
};

}  // namespace

// The bulb timer is made with the processor, so that a cancel from the
// user-interface thread never meets it half made.
dslr_Processor::dslr_Processor(Gphoto_Io& io) : bulb_timer_(std::make_unique<KvxTimer>()), io_(io) {
    Reset_Parameters();
}

dslr_Processor::~dslr_Processor() {
    camera_names_.clear();
    Reset_Parameters();
    Release_Camera();
}

// Zero is refused first because the table uses it for kinds without choices; it would otherwise
// match battery level at kind 0. Id 11503, for example, gives kind 5. Each row with a nonzero id
// also has a slot, which is why callers use Slot_Of without testing for -1. A new row must keep to
// that.
int dslr_Processor::Kind_Of_Id(int sdk_id) {
    if (sdk_id == 0) return -1;
    for (int kind = 0; kind < Dslr_Kinds::Kind_Count; ++kind)
        if (Dslr_Kinds::Kinds[static_cast<unsigned>(kind)].control_id == sdk_id) return kind;
    return -1;
}

// Assigning a fresh record drops choices, counts, current indexes and image size together, so none
// of them can outlive the others.
void dslr_Processor::Reset_Parameters() {
    parameters_ = Dslr_Parameters();
}

// ---- Listing.

uint16_t dslr_Processor::Count_Cameras() {
    Detection found;
    int result = gp_list_new(&found.list);
    if (result < GP_OK) Raise_Error(Gphoto_Text(result));
    gp_list_reset(found.list);
    // A negative result is a libgphoto2 error code and is raised, while 0 is an ordinary answer
    // meaning that no camera is attached.
    const int count = io_.Autodetect(found.list, found.context);
    // Nothing found: no earlier camera can be opened by its index any more.
    if (count <= 0) camera_count_ = 0;
    if (count < 0) throw std::runtime_error(Initialisation_Error + Gphoto_Text(count));
    if (count == 0) return 0;

    // The count is kept in 16 bits. Without the cap, 70000 entries would wrap to 4464 and disagree
    // with the lists.
    const int listed = count > 65535 ? 65535 : count;
    std::vector<std::string> names(static_cast<std::size_t>(listed));
    std::vector<std::string> ports(static_cast<std::size_t>(listed));
    for (int i = 0; i < listed; ++i) {
        const char* name = nullptr;
        const char* port = nullptr;
        // An unreadable entry keeps its place as "Error", or with an empty port, so that one index
        // means the same camera in all three lists.
        names[static_cast<std::size_t>(i)] =
            gp_list_get_name(found.list, i, &name) >= GP_OK && name != nullptr ? name : "Error";
        if (gp_list_get_value(found.list, i, &port) >= GP_OK && port != nullptr)
            ports[static_cast<std::size_t>(i)] = port;
    }
    // Two copies are needed: Get_Camera_Name may replace an entry of camera_names_ with the model
    // the camera reports, while Connect_Camera must select by the name found in detection. The
    // copy has to precede the move.
    camera_names_ = names;
    camera_models_ = std::move(names);
    camera_ports_ = std::move(ports);
    camera_count_ = static_cast<uint16_t>(listed);
    Log_Line_Value("[DSLR] Number of DSLR cameras found: ", listed, 37);
    return camera_count_;
}

// Callers index the lists straight after this check, so it must not return for a bad index. After
// a detection that found nothing, the zero count refuses every index even though the old lists are
// still filled.
void dslr_Processor::Check_Camera_Index(int index) {
    if (camera_count_ == 0) Raise_Error(No_Cameras);
    if (index < 0 || index >= camera_count_) Raise_Error(Internal_Error);
}

std::string dslr_Processor::Get_Camera_Name(int index) {
    Check_Camera_Index(index);
    const std::size_t n = static_cast<std::size_t>(index);
    // A name containing "USB" is taken as generic, and the camera is opened to ask for its model.
    // The answer replaces the listed name, so later calls normally need no probe. On failure the
    // listed name stays, and the next call tries again.
    if (camera_names_[n].find("USB") != std::string::npos) {
        Log_Line("[DSLR] Got generic camera name, probing deeper for correct name", 37);
        try {
            Open_Camera(index);
            Read_Parameter(Dslr_Camera_Model);
            camera_names_[n] = camera_model_;
            // The camera stays open under the name found.
            camera_name_ = camera_model_;
            Log_Line("[DSLR] Got camera name", 37);
        } catch (const std::exception&) {
            return "Error";
        }
    }
    return camera_names_[n];
}

// ---- The connection.

void dslr_Processor::Open_Camera(int index) {
    Check_Camera_Index(index);
    Log_Line_Value("[DSLR] Opening camera: ", index, 37);
    if (camera_open_.load()) {
        if (open_index_ == index) {
            Log_Line_Value("[DSLR] Camera already open ", index, 37);
            return;
        }
        // Another camera is open (a name was probed): it is closed, so that
        // the camera asked for is the one opened.
        Log_Line_Value("[DSLR] Closing the camera opened before: ", open_index_, 37);
        Close_Camera();
    }
    // Set before connecting, because Connect_Camera takes the model and port from the lists by
    // open_index_.
    open_index_ = index;
    const std::size_t n = static_cast<std::size_t>(index);

    // Connect_Camera raises allocation and selection errors itself; only the result of the
    // initialisation comes back to be handled here.
    const int result = Connect_Camera("Unable to allocated memory for the DSLR camera.");
    if (result < GP_OK) {
        Log_Line_Value("[DSLR] gp_camera_init failed, returned: ", result, 31);
        Release_Camera();
        Raise_Error_Code(Gphoto_Text(result),
                         "Check to see if the camera is mounted in the filesystem. If so, unmount "
                         "and restart the software.",
                         false);
    }
    Log_Line("[DSLR] Passed gp_camera_init()", 37);
    camera_name_ = camera_names_[n];

    // A camera that does not tell its image size is still opened, with 640 x 480 as a provisional
    // frame size.
    try {
        Read_Parameter(Dslr_Image_Size);
        const auto width = static_cast<uint16_t>(parameters_.image_width);
        const auto height = static_cast<uint16_t>(parameters_.image_height);
        Set_Frame_Size(width, height, 1);
        max_width_ = width;
        max_height_ = height;
        Log_Line("[DSLR] read_widget()", 37);
    } catch (...) {
        Log_Line("[DSLR] Unable to establish image size, will take a photo before connection completes",
                 37);
        Set_Frame_Size(640, 480, 1);
        max_width_ = 640;
        max_height_ = 480;
    }
    last_size_.store(0);
    // Set last, so an opening that raised an error leaves the camera marked as closed.
    camera_open_.store(true);
    Log_Line_Value("[DSLR] Opened camera: ", index, 37);
}

// Creates the camera object, selects model and port, then initialises, in that order, since the
// selection decides which device the initialisation talks to. The first two failures release what
// was made before raising; after a failed initialisation the caller releases.
int dslr_Processor::Connect_Camera(const char* allocation_error) {
    const std::size_t n = static_cast<std::size_t>(open_index_);
    context_ = gp_context_new();
    int result = io_.Camera_New(&camera_);
    if (result < GP_OK || camera_ == nullptr) {
        // Cleared so that Release_Camera does not unreference a camera that was not made.
        camera_ = nullptr;
        Release_Camera();
        Raise_Error_Code(Gphoto_Text(result), allocation_error, true);
    }
    // The camera chosen, by the model and port it was found with: with two
    // cameras attached, libgphoto2 would otherwise open the first it finds.
    result = io_.Camera_Select(camera_, camera_models_[n].c_str(), camera_ports_[n].c_str(), context_);
    if (result < GP_OK) {
        Log_Line_Value("[DSLR] Unable to select the camera on its port, returned: ", result, 31);
        Release_Camera();
        Raise_Error_Code(Gphoto_Text(result),
                         "Unable to select the camera " + camera_models_[n] + " on port " +
                             camera_ports_[n] + ". Check that it is still connected.",
                         true);
    }
    Log_Line("[DSLR] Passed gp_context_new(), trying gp_camera_init()", 37);
    result = io_.Camera_Init(camera_, context_);
    // Remembers whether Release_Camera owes the camera an exit call.
    camera_initialised_ = result >= GP_OK;
    return result;
}

// Exits only an initialised camera, and drops the context last because the exit still uses it. The
// pointers are cleared, so a second call does nothing. It takes no lock itself: Close_Camera and
// Class_Cleanup already hold capture_mutex_, and a std::mutex must not be locked twice by one
// thread.
void dslr_Processor::Release_Camera() {
    if (camera_ != nullptr) {
        if (camera_initialised_) io_.Camera_Exit(camera_, context_);
        io_.Camera_Unref(camera_);
        camera_ = nullptr;
    }
    if (context_ != nullptr) {
        gp_context_unref(context_);
        context_ = nullptr;
    }
    camera_initialised_ = false;
}

void dslr_Processor::Close_Camera() {
    // Not while a parameter is read or written on the other thread.
    std::lock_guard<std::mutex> hold(capture_mutex_);
    if (!camera_open_.load()) {
        Log_Line("[DSLR] Camera not open", 37);
        return;
    }
    Reset_Parameters();
    Release_Camera();
    camera_open_.store(false);
    Log_Line("[DSLR] Closed Camera", 37);
}

// Unlike Close_Camera, this runs whether or not a camera is open and also forgets the detected
// cameras, so Count_Cameras must run again before the next opening.
void dslr_Processor::Class_Cleanup() {
    std::lock_guard<std::mutex> hold(capture_mutex_);
    Reset_Parameters();
    camera_names_.clear();
    camera_models_.clear();
    camera_ports_.clear();
    camera_count_ = 0;
    Release_Camera();
    camera_open_.store(false);
    Log_Line("[DSLR] Cleaned up camera objects", 37);
}

void dslr_Processor::Reset_Connection() {
    Log_Line("[DSLR] Forced Close", 37);
    Raise_Error("Connection reset not implemented for this camera type");
}

// ---- Formats and sizes.

void dslr_Processor::Discover_Pixel_Formats() {
    // The last numbers, 0 for raw and 1 for JPEG, agree with the values that pixel_format_ is
    // compared with in Get_Bit_Depth_Info and Is_Control_Available.
    formats_ = {{"Uncompressed", "Camera RAW", 0}, {"Compressed", "JPEG", 1}};
    format_count_ = static_cast<uint16_t>(formats_.size());
}

// Offers a single resolution, the current frame size; after an opening without a known image size
// that is 640 x 480.
void dslr_Processor::Discover_Resolutions() {
    if (camera_count_ == 0) Raise_Error("Internal error while processing the DSLR camera");
    resolutions_ = {{frame_width_, frame_height_}};
    resolution_count_ = 1;
    max_width_ = frame_width_;
    max_height_ = frame_height_;
}

void dslr_Processor::Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) {
    is_16_bit = pixel_format_ == 0;
    adc_bits = 12;
}

std::string dslr_Processor::Get_Sdk_Version() {
    // libgphoto2 returns an array of strings ended by null, with the version first. If it is
    // missing, only the prefix is returned.
    const char** versions = gp_library_version(GP_VERSION_SHORT);
    return std::string("Libgphoto SDK: ") +
           (versions != nullptr && versions[0] != nullptr ? versions[0] : "");
}

// ---- Parameters.

void dslr_Processor::Set_Control(int sdk_id, int value, const std::string&) {
    // However this ends, live-view images are taken again afterwards.
    struct Changing_Guard {
        std::atomic<bool>& flag;
        ~Changing_Guard() { flag.store(false); }
    } changing{settings_changing_};
    if (resize_seen_.load() && state_ != nullptr && state_->live_view.load()) {
        // The flag goes up before the wait. The lock is released again at the end of this block,
        // so during the write it is the flag, not the mutex, that holds live view back.
        settings_changing_.store(true);
        // Waits for the live-view image in progress.
        std::lock_guard<std::mutex> wait(live_view_mutex_);
    }
    const int kind = Kind_Of_Id(sdk_id);
    if (kind >= 0) {
        const std::size_t slot = static_cast<std::size_t>(Dslr_Kinds::Slot_Of(kind));
        // A value equal to the recorded index is not sent to the camera again.
        if (value != parameters_.current_index[slot]) {
            // The value picks one of the choices last discovered.
            if (value < 0 || value >= parameters_.choice_count[slot]) Raise_Error(Internal_Error);
            Write_Parameter(kind, value, false);
            // Recorded only after the write returned. If the write raises an error, the old index
            // stays and a retry with the same value is sent again.
            parameters_.current_index[slot] = value;
            if (kind == Dslr_Shutter_Speed) cancel_requested_.store(0);
        }
    } else if (sdk_id == Control_Not_Available || sdk_id == Feature_Software_Auto_Wb) {
        return;
    } else {
        Log_Line("[DSLR] Unable to set parameters, fallen though function", 31);
    }
    Log_Line("[DSLR] Set control: " + std::to_string(sdk_id) + " Value: " + std::to_string(value), 37);
}

// The exposure is an index into the shutter speed choices, not a time. Values beyond 32 bits
// become -1, which Set_Control does not accept as a new choice; a plain cast could turn 4294967298
// into the valid index 2.
void dslr_Processor::Set_Exposure(int64_t exposure) {
    const int value = exposure < INT32_MIN || exposure > INT32_MAX ? -1 : static_cast<int>(exposure);
    Set_Control(Dslr_Id_Shutter_Speed, value, "");
}

void dslr_Processor::Discover_Dslr_Parameters(int sdk_id) {
    std::lock_guard<std::mutex> hold(capture_mutex_);
    Log_Line("[DSLR] Discovering parameters", 37);
    const int kind = Kind_Of_Id(sdk_id);
    if (kind < 0) {
        Log_Line("[DSLR] No parameters to return", 37);
        return;
    }
    // Called with capture_mutex_ held, so Read_Parameter must not lock it again.
    Read_Parameter(kind);
    Log_Line("[DSLR] Got parameters", 37);
}

// Answers from the last discovery without asking the camera. For an unknown id it returns -1 and
// leaves current as the caller set it.
int dslr_Processor::Get_Dslr_Choice_Count(int sdk_id, int& current) {
    const int kind = Kind_Of_Id(sdk_id);
    if (kind < 0) {
        Log_Line("[DSLR] Unable to get parameters, fallen though function", 31);
        return -1;
    }
    const std::size_t slot = static_cast<std::size_t>(Dslr_Kinds::Slot_Of(kind));
    current = parameters_.current_index[slot];
    return parameters_.choice_count[slot];
}

std::string dslr_Processor::Get_Dslr_Choice_Text(int sdk_id, int index) {
    const int kind = Kind_Of_Id(sdk_id);
    if (kind < 0) return "Err";
    const std::vector<std::string>& choices =
        parameters_.choices[static_cast<std::size_t>(Dslr_Kinds::Slot_Of(kind))];
    if (index < 0 || static_cast<std::size_t>(index) >= choices.size()) Raise_Error(Internal_Error);
    return choices[static_cast<std::size_t>(index)];
}

std::string dslr_Processor::Get_Dslr_Value_Text(int sdk_id) {
    if (sdk_id == Dslr_Id_Bulb) {
        // Testing the flag first answers during bulb mode without the camera read in
        // Is_Control_Available, which would have to wait for capture_mutex_.
        if (bulb_mode_.load()) return "Active";
        return Is_Control_Available(Dslr_Id_Bulb) ? "Inactive" : "Not supported by camera";
    }
    const int kind = Kind_Of_Id(sdk_id);
    if (kind < 0) return "Err";
    const std::size_t slot = static_cast<std::size_t>(Dslr_Kinds::Slot_Of(kind));
    const std::vector<std::string>& choices = parameters_.choices[slot];
    const int current = parameters_.current_index[slot];
    // The index must lie within the texts actually held; otherwise the parameter counts as not
    // supported.
    if (parameters_.choice_count[slot] < 1 || current < 0 ||
        static_cast<std::size_t>(current) >= choices.size())
        return "Not Supported";
    return choices[static_cast<std::size_t>(current)];
}

// ---- Capabilities.

int dslr_Processor::Map_Control_Id(int control) {
    switch (control) {
        case 22: return Control_11511;
        case 36: return Control_11509;
        case 37: return Control_Debayer;
        case 40: return Control_Adc_Mapping;
        case 41: return Feature_Flip;
        case 77: return Feature_Exposure_Mode;
        default: return Control_Not_Available;
    }
}

bool dslr_Processor::Is_Control_Available(int sdk_id) {
    switch (sdk_id) {
        case Control_Adc_Mapping:
            // 16-bit samples are left as the camera delivers them.
            if (state_ != nullptr) state_->adc_mapping.store(1);
            return false;
        case Dslr_Id_Shutter_Speed: return true;
        case Dslr_Id_Aperture:
        case Dslr_Id_Iso:
        case Dslr_Id_Image_Format:
        case Dslr_Id_White_Balance:
        case Dslr_Id_Power_Off_Time:
            // A parameter counts as available only with at least two choices, as a single one
            // leaves nothing to set. The count comes from the last discovery, so asking earlier
            // can give a different answer.
            return parameters_.choice_count[static_cast<std::size_t>(
                       Dslr_Kinds::Slot_Of(Kind_Of_Id(sdk_id)))] > 1;
        case Dslr_Id_Bulb:
            // The read itself is the test: an exception means unsupported. Callers must not hold
            // capture_mutex_ here.
            try {
                // Not while an exposure uses the camera on the other thread.
                std::lock_guard<std::mutex> hold(capture_mutex_);
                Read_Parameter(Dslr_Bulb_Open);
                return true;
            } catch (const std::exception& e) {
                Log_Line(std::string("[DSLR] tethered bulb does not appear to be supported for by "
                                     "the camera: ") +
                             e.what(),
                         37);
                return false;
            }
        case Control_Debayer:
            // Format 1 always offers this control, while format 0 offers it only when the shared
            // debayer mode is 2.
            if (pixel_format_ == 1) return true;
            if (pixel_format_ == 0) return state_ != nullptr && state_->debayer_mode.load() == 2;
            return false;
        case Feature_Flip: return pixel_format_ != 0;
        default: return false;
    }
}

// A stored -1 is reported as pattern 0, so callers do not receive a negative number.
int dslr_Processor::Get_Bayer_Pattern() { return bayer_pattern_ == -1 ? 0 : bayer_pattern_; }

void dslr_Processor::Get_White_Balance(int& red, int& green, int& blue, int& white_balance) {
    red = 0;
    green = 0;
    blue = 0;
    white_balance = 0;
}

// ---- Exposure settings of the engine and the main window.

bool dslr_Processor::Cancel_Exposure(int request) {
    if (!bulb_mode_.load()) return false;
    cancel_requested_.store(static_cast<uint8_t>(request));
    // The flag holds the cancel for a wait that has not begun yet; the
    // signal ends one that runs.
    bulb_cancelled_.store(true);
    bulb_timer_->Signal();
    if (state_ != nullptr) state_->cancel_exposure.store(true);
    Log_Line("[DSLR] Cancelling bulb exposure", 37);
    return true;
}

void dslr_Processor::Set_Long_Exposure_Mode(int on) {
    // Exactly 1 in the low 16 bits turns the mode on; 0 or 2 turns it off.
    bulb_mode_.store(static_cast<uint16_t>(on) == 1);
}

void dslr_Processor::Set_Raw_File_Name(const std::string& file_name) {
    // The name is stored before the flag is raised, so a reader that sees the flag finds the new
    // name.
    raw_file_stem_ = file_name;
    raw_file_pending_.store(true);
}

}  // namespace Korvinex
