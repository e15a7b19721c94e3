// The digital camera processor's exposures: a photograph timed by the camera
// or a bulb exposure timed here, the wait for the camera's events (bounded as
// a whole, not only per wait), the download and deletion of the file on the
// camera, the camera's raw file kept on disk, and live view with its end.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <gphoto2/gphoto2-file.h>
#include <gphoto2/gphoto2-result.h>

#include "cameras/system/dslr_kinds.h"
#include "cameras/system/dslr_processor.h"
#include "capture/capture_state.h"
#include "core/kvx_timer.h"
#include "core/log.h"
#include "output/output_engine.h"
#include "output/output_file.h"

namespace Korvinex {

namespace {

const char* const Bulb_Timeout_Text =
    "Unable to get image from the camera.\n\nCheck that the 'Vuvadur Target' parameter is set "
    "correctly. If it is set to 'Memory Card' then there must be a memory card installed in the "
    "camera.\n\nError = event timeout";
const char* const Timeout_Text = "Unable to get image from the camera, event timeout";
const char* const Unknown_Event_Text =
    "Unable to get image from the camera, an unknown event error occurred";

// Wait_For_Capture's answer when the wait itself failed, or the camera ended
// a remote capture without naming its file.
constexpr int Event_Failed = -1;

constexpr int Output_Fits = 5;

// The longest extension taken from a camera's file name.
constexpr std::size_t Max_Extension = 8;

// A text of the camera's may fill its array without an end: at most one
// byte less than the array is taken, and the copy always ends.
template <std::size_t N>
void Copy_Text(char (&to)[N], const char (&from)[N]) {
    const std::size_t length = strnlen(from, N - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

void Copy_Path(CameraFilePath& to, const CameraFilePath& from) {
    std::memset(&to, 0, sizeof to);
    Copy_Text(to.name, from.name);
    Copy_Text(to.folder, from.folder);
}

// Writes the file whole under a temporary name and then gives it its name,
// which is never taken from an earlier file: GP_OK, or a libgphoto2 result
// with the reason.
int Write_Whole_File(const std::string& path, const uint8_t* data, std::size_t size, std::string& reason) {
    try {
        Output_File file;
        if (file.Create(path, "[DSLR] ", false, true) && file.Write(data, size) && file.Close()) return GP_OK;
        const int error = errno;
        reason = System_Error_Text(error);
        if (error != EEXIST) return GP_ERROR_OS_FAILURE;
    } catch (const OverWrite_Exception&) {
    }
    reason = Gphoto_Text(GP_ERROR_FILE_EXISTS);
    return GP_ERROR_FILE_EXISTS;
}

}  // namespace

// ---- Camera files.

dslr_Processor::Camera_File::~Camera_File() { Release(); }

void dslr_Processor::Camera_File::Release() {
    if (file != nullptr) gp_file_free(file);
    file = nullptr;
    data = nullptr;
    size = 0;
}

void dslr_Processor::New_File(Camera_File& photo) {
    photo.Release();
    const int result = gp_file_new(&photo.file);
    if (result < GP_OK || photo.file == nullptr) {
        photo.file = nullptr;
        Raise_Error_Code(Gphoto_Text(result), "Unable to create the camera file object.", true);
    }
}

void dslr_Processor::Take_File_Data(Camera_File& photo) {
    const char* data = nullptr;
    unsigned long size = 0;
    const int result = gp_file_get_data_and_size(photo.file, &data, &size);
    if (result < GP_OK || data == nullptr || size == 0)
        Raise_Error_Code(Gphoto_Text(result < GP_OK ? result : GP_ERROR_CORRUPTED_DATA),
                         "Unable to process the image for internal memory usage.", true);
    photo.data = reinterpret_cast<const uint8_t*>(data);
    photo.size = size;
}

// ---- The exposures of the engine.

void dslr_Processor::Report_Battery() {
    Read_Parameter(Dslr_Battery_Level);
    Post_Int_Event(parameters_.battery_level, Event_Dslr_Battery_Level);
}

int dslr_Processor::Expose_Frame_16(uint16_t** destination) {
    if (cancel_requested_.load() != 0) Log_Line("[DSLR] Not ready", 37);
    std::lock_guard<std::mutex> hold(capture_mutex_);
    Report_Battery();
    Camera_File photo;
    Take_Photo(photo);
    if (raw_file_pending_.load()) Save_Raw_File(photo);
    Decode_Raw(destination, photo.data, photo.size);
    return resize_pending_.load() ? 1 : 0;
}

int dslr_Processor::Expose_Frame_8(uint8_t** destination) {
    if (cancel_requested_.load() != 0) Log_Line("[DSLR] Not ready", 37);
    std::lock_guard<std::mutex> hold(capture_mutex_);
    Report_Battery();
    Camera_File image;
    if (state_ != nullptr && state_->live_view.load()) {
        if (!Live_View_Frame(image)) {
            Note_No_Frame();
            return resize_pending_.load() ? 1 : 0;
        }
    } else {
        Take_Photo(image);
    }
    Decode_Jpeg(destination, image.data, image.size);
    return resize_pending_.load() ? 1 : 0;
}

void dslr_Processor::End_Camera_Loop(int) {
    // A bulb exposure closes its shutter now and delivers what it has.
    if (!bulb_mode_.load()) return;
    bulb_cancelled_.store(true);
    bulb_timer_->Signal();
}

// ---- One photograph.

void dslr_Processor::Take_Photo(Camera_File& photo) {
    Log_Line("[DSLR] Taking photograph", 37);
    Check_Battery();
    // A cancel belongs to the exposure it was made for: left set, it would
    // pass a later photograph's failure off as a cancel.
    if (state_ != nullptr) state_->cancel_exposure.store(false);
    const int64_t exposure = state_ != nullptr ? state_->exposure.load() : 0;
    const bool fits = state_ != nullptr && state_->output_format.load() == Output_Fits;
    CameraFilePath path;
    std::memset(&path, 0, sizeof path);
    if (bulb_mode_.load()) {
        Bulb_Exposure();
        const int event = Wait_For_Capture(path, true);
        if (event == GP_EVENT_TIMEOUT) Raise_Error(Bulb_Timeout_Text);
        if (event != GP_EVENT_CAPTURE_COMPLETE) Raise_Error(Unknown_Event_Text);
    } else {
        if (exposure > 1000) Post_Exposure_Started();
        if (fits) Stamp_Frame_Time();
        const int result = io_.Capture(camera_, GP_CAPTURE_IMAGE, &path, context_);
        if (result < GP_OK) {
            if (exposure > 1000) Post_Exposure_Stopped();
            Raise_Capture_Error(result);
        }
        if (exposure > 1000) Post_Exposure_Stopped();
        Post_Int_Event(0, Event_Dslr_Downloading);
        const int event = Wait_For_Capture(path, false);
        if (event == GP_EVENT_TIMEOUT) Raise_Error(Timeout_Text);
        if (event != GP_EVENT_CAPTURE_COMPLETE) Raise_Error(Unknown_Event_Text);
    }
    Log_Line("[DSLR] Got camera event, waiting", 37);
    Remember_File_Extension(path.name);
    Download(path, photo);
    Log_Line("[DSLR] Got photo, waiting for download", 37);
}

void dslr_Processor::Bulb_Exposure() {
    // A cancel meant for an earlier exposure does not cut this one short.
    bulb_cancelled_.store(false);
    Write_Parameter(Dslr_Bulb_Open, 0, true);
    Post_Exposure_Started();
    if (state_ != nullptr && state_->output_format.load() == Output_Fits) Stamp_Frame_Time();

    const int64_t units = std::max(1, Get_Exposure_Units());
    const int64_t exposure = state_ != nullptr ? std::max<int64_t>(0, state_->exposure.load()) / units : 0;
    const int duration = static_cast<int>(std::min<int64_t>(exposure, INT_MAX));
    // The wait is taken in short slices: a cancel that comes between two of
    // them is held by its flag.
    constexpr int Slice_Ms = 200;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (bulb_cancelled_.load()) {
            Log_Line("[DSLR] Exposure cancelled, processing data", 37);
            break;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        if (elapsed >= duration) break;
        bulb_timer_->Wait_Signal(static_cast<int>(std::min<int64_t>(Slice_Ms, duration - elapsed)));
    }

    Post_Exposure_Stopped();
    Write_Parameter(Dslr_Bulb_Close, 0, true);
    Post_Int_Event(0, Event_Dslr_Downloading);
}

int dslr_Processor::Wait_For_Capture(CameraFilePath& path, bool remote) {
    Log_Line("[DSLR] Waiting for the camera", 37);
    // However many events the camera sends, the wait ends: a camera that
    // never finishes the capture would otherwise hold the capture thread
    // and every parameter write behind it.
    const int64_t exposure = state_ != nullptr ? std::max<int64_t>(0, state_->exposure.load()) : 0;
    const auto deadline = io_.Now() + Dslr_Event_Allowance + std::chrono::milliseconds(exposure);
    CameraFilePath announced;
    std::memset(&announced, 0, sizeof announced);
    bool file_announced = false;
    for (;;) {
        if (io_.Now() >= deadline) {
            Log_Line("[DSLR] The camera kept sending events without finishing the capture", 31);
            return GP_EVENT_TIMEOUT;
        }
        CameraEventType type = GP_EVENT_UNKNOWN;
        void* data = nullptr;
        const int result = io_.Wait_For_Event(camera_, Dslr_Event_Wait_Ms, &type, &data, context_);
        const std::unique_ptr<void, decltype(&std::free)> owned(data, &std::free);
        if (result < GP_OK) {
            Report_Status(result, Dslr_Event_Wait_Failed, "DSLR event error");
            return Event_Failed;
        }
        switch (type) {
            case GP_EVENT_UNKNOWN:
                Log_Line("[DSLR] Camera processing frame, waiting...", 37);
                break;
            case GP_EVENT_TIMEOUT:
                Log_Line("[DSLR] Event Timeout, unable to get image from camera", 31);
                return GP_EVENT_TIMEOUT;
            case GP_EVENT_FILE_ADDED:
                if (remote && data != nullptr) {
                    Copy_Path(announced, *static_cast<const CameraFilePath*>(data));
                    file_announced = true;
                }
                Log_Line("[DSLR] File added to camera memory", 37);
                break;
            case GP_EVENT_FOLDER_ADDED:
                Log_Line("[DSLR] Folder added to camera memory", 37);
                break;
            case GP_EVENT_CAPTURE_COMPLETE:
                if (!remote) {
                    Log_Line("[DSLR] Exposure Cycle Complete, image file ready", 37);
                    return GP_EVENT_CAPTURE_COMPLETE;
                }
                if (!file_announced) {
                    Log_Line("[DSLR] Exposure Cycle Complete, but the camera named no file", 31);
                    return Event_Failed;
                }
                Copy_Path(path, announced);
                Log_Line(std::string("[DSLR] Exposure Cycle Complete, internal file name is: ") +
                             path.folder + path.name,
                         37);
                return GP_EVENT_CAPTURE_COMPLETE;
            default:
                Log_Line("[DSLR] Event Error", 31);
                return static_cast<int>(type);
        }
    }
}

void dslr_Processor::Download(const CameraFilePath& path, Camera_File& photo) {
    New_File(photo);
    int result = io_.File_Get(camera_, path.folder, path.name, GP_FILE_TYPE_NORMAL, photo.file, context_);
    if (result < GP_OK)
        Raise_Error_Code(Gphoto_Text(result), "Unable to get the image file from the camera.", true);
    Take_File_Data(photo);
    result = io_.File_Delete(camera_, path.folder, path.name, context_);
    if (result < GP_OK) Report_Status(result, Dslr_Photo_Not_Deleted, "Deleting file from camera");
}

// ---- The camera's raw file.

void dslr_Processor::Remember_File_Extension(const char* name) {
    if (pixel_format_ != 0) return;
    // The name comes from the camera: only a plain extension of letters and
    // digits is put after the engine's file name, never anything that could
    // lead elsewhere on disk.
    raw_file_extension_.clear();
    const std::string file(name != nullptr ? name : "");
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos) return;
    const std::string extension = file.substr(dot + 1);
    if (extension.empty() || extension.size() > Max_Extension) return;
    for (const char c : extension)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return;
    raw_file_extension_ = "." + extension;
}

void dslr_Processor::Save_Raw_File(const Camera_File& photo) {
    const std::string path = raw_file_stem_ + raw_file_extension_;
    raw_file_pending_.store(false);
    std::string reason;
    int failure = GP_ERROR_BAD_PARAMETERS;
    if (raw_file_stem_.empty())
        reason = "no file name was given for the camera's raw file";
    else
        failure = Write_Whole_File(path, photo.data, photo.size, reason);
    if (failure == GP_OK) {
        Log_Line("[DSLR] Saved the camera raw file: " + path, 37);
        return;
    }
    Log_Line("[DSLR] Unable to save the camera raw file " + path + ": " + reason, 31);
    if (state_ != nullptr && state_->dslr_save_mode.load() == 0)
        Raise_Error_Text("Unable to save the camera RAW file. \n\nError = " + reason, true);
    Report_Status(failure, Dslr_Raw_Not_Saved, "Saving raw file");
}

// ---- Live view.

bool dslr_Processor::Live_View_Frame(Camera_File& preview) {
    if (settings_changing_.load()) return false;
    std::lock_guard<std::mutex> hold(live_view_mutex_);
    New_File(preview);
    const int result = io_.Capture_Preview(camera_, preview.file, context_);
    if (result < GP_OK) Raise_Capture_Error(result);
    Take_File_Data(preview);
    if (state_ != nullptr && state_->end_live_view.load()) {
        preview.Release();
        End_Live_View();
        return false;
    }
    return true;
}

void dslr_Processor::End_Live_View() {
    Log_Line("[DSLR] Terminating Live View", 37);
    state_->live_view.store(false);
    state_->end_live_view.store(false);
    // The camera leaves live view when its connection is made anew.
    Release_Camera();
    const int result = Connect_Camera("Unable to reallocated memory for the DSLR camera.");
    if (result < GP_OK) {
        Release_Camera();
        camera_open_.store(false);
        Raise_Error_Text(Gphoto_Text(result), false);
    }
    // The camera is told its ISO setting again.
    const std::size_t iso = static_cast<std::size_t>(Dslr_Kinds::Slot_Of(Dslr_Iso));
    const int current = parameters_.current_index[iso];
    if (current >= 0 && current < parameters_.choice_count[iso]) Write_Parameter(Dslr_Iso, current, true);
    Log_Line("[DSLR] Live view terminated", 37);
}

}  // namespace Korvinex
