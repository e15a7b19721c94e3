#include "output/save_handler.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <sys/stat.h>
#include <time.h>

#include "capture/capture_state.h"
#include "core/log.h"
#include "core/records.h"
#include "output/capture_facts.h"
#include "output/output_file.h"
#include "output/output_formats.h"
#include "output/png_processor.h"
#include "output/tiff_processor.h"

using Korvinex::Output_Engine;

namespace {

const char Invalid_Format_Text[] =
    "You have selected an invalid output format. Perhaps this file format has not yet been implemented, please "
    "contact the software developer for more information.";

// A quotation mark or ampersand in a path shown in a message is preceded by
// an ampersand.
std::string Quoted(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '&') out += '&';
        out += c;
    }
    return out + "\"";
}

// Creates one folder (its parent must exist) unless something of that name
// exists. The mode leaves the permissions to the user's umask. Returns 0, or
// the error number; created tells whether a folder was made.
int Make_Folder(const std::string& path, bool& created) {
    created = false;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return 0;
    if (errno != ENOENT) return errno;
    if (::mkdir(path.c_str(), 0777) == 0) {
        created = true;
        return 0;
    }
    return errno == EEXIST ? 0 : errno;
}

}  // namespace

Save_Handler::Save_Handler(Capture_Settings* settings, Capture_State* state, int32_t colour_mode, uint16_t width,
                           uint16_t height, uint16_t planes, uint16_t ser_colour_id, uint16_t bits_per_sample,
                           int32_t frame_interval_ms)
    : settings_(settings),
      state_(state),
      colour_mode_(colour_mode),
      frame_interval_(frame_interval_ms),
      width_(width),
      height_(height),
      planes_(planes),
      ser_colour_id_(ser_colour_id),
      bits_per_sample_(bits_per_sample) {
    Log_Line("[SAVE_HANDLER] Constructed Save Handler, constructor 1", 33);
}

Save_Handler::Save_Handler(Capture_Settings* settings, uint16_t width, uint16_t height, bool png)
    : width_(width), height_(height), planes_(3), bits_per_sample_(8) {
    try {
        if (png)
            writer_ = std::make_unique<Korvinex::PNG_Processor>(settings, width, height, &error_text_);
        else
            writer_ = std::make_unique<Korvinex::TIFF_Processor>(settings, width, height, &error_text_);
    } catch (const std::runtime_error& e) {
        error_text_ = e.what();
        throw;
    }
    Log_Line("[SAVE_HANDLER] Constructed Save Handler, constructor 3", 33);
}

Save_Handler::~Save_Handler() {
    Stop_Queue();
    writer_.reset();
    Log_Line("[SAVE_HANDLER] Destroyed Save Handler", 34);
}

void Save_Handler::Fail(const std::string& text) {
    error_text_ = text;
    throw std::runtime_error(error_text_);
}

void Save_Handler::Fail_Write(const std::string& text) {
    write_failed_ = true;
    failure_overwrite_ = false;
    failure_text_ = text;
    Fail(text);
}

void Save_Handler::Fail_Overwrite() {
    write_failed_ = true;
    failure_overwrite_ = true;
    failure_text_.clear();
    throw Korvinex::OverWrite_Exception();
}

void Save_Handler::Repeat_Failure() const {
    if (failure_overwrite_) throw Korvinex::OverWrite_Exception();
    throw std::runtime_error(failure_text_);
}

void Save_Handler::Build_Save_Path(int camera_mode) {
    Log_Line("[SAVE_HANDLER] Creating directories", 37);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[40], time_text[40];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    std::snprintf(time_text, sizeof time_text, "%02d-%02d-%02d", local.tm_hour, local.tm_min, local.tm_sec);

    const std::string& top = settings_->path;
    auto make = [&](const std::string& folder, const char* created_text) {
        bool created = false;
        const int error = Make_Folder(folder, created);
        if (error != 0) {
            const std::string reason = Korvinex::System_Error_Text(error);
            Log_Line("SAVE: Unable to create the subdirectory: " + top + settings_->Sub_Folder + " (" + reason + ")",
                     31);
            Fail("Unable to create directories. The exact error is detailed below:\n\n" + reason + "\n\n" +
                 Quoted(folder));
        }
        if (created && created_text) Log_Line(created_text + folder, 31);
    };

    make(top, "[SAVE_HANDLER] Created the top level directory: ");
    settings_->Sub_Folder = std::string("/") + date;
    make(top + settings_->Sub_Folder, "[SAVE_HANDLER] Created the date level directory: ");

    const Korvinex::Run_Facts run = Korvinex::Read_Run_Facts(*state_);
    if (run.separate_folders && Korvinex::Is_Image_Format(run.output_format)) {
        std::string name;
        switch (run.folder_option) {
            case 0: name = time_text; break;
            case 1: name = std::string(date) + "__" + time_text; break;
            case 2: name = "Snapshot"; break;
            default: break;
        }
        settings_->Sub_Folder = std::string("/") + date + "/" + name;
        make(top + settings_->Sub_Folder, "[SAVE_HANDLER] Created the date level directory: ");
    }
    if (camera_mode == 4 && colour_mode_ == 0) make(top + settings_->Sub_Folder + "/DSLR_RAW", nullptr);

    Log_Line("[SAVE_HANDLER] Full save path is: " + top + settings_->Sub_Folder, 37);
    Log_Line("[SAVE_HANDLER] Created all directories", 37);
}

int32_t Save_Handler::Expected_Frames() const {
    const Korvinex::Run_Facts run = Korvinex::Read_Run_Facts(*state_);
    switch (run.capture_mode) {
        case 0: return settings_->run_duration_frames + 200;
        case 2: return settings_->run_duration_tlaps_intervals + 200;
        case 1: {
            // The run's length at the rate of the last frames, or at the
            // playback rate when the engine has no interval.
            const int64_t seconds = int64_t(settings_->run_duration_min) * 60 + settings_->run_duration_sec;
            const int64_t rate = settings_->avi_frame_rate > 0 ? settings_->avi_frame_rate : 30;
            const int64_t frames = frame_interval_ > 0 ? seconds * 1000 / frame_interval_ : seconds * rate;
            return int32_t(std::min<int64_t>(frames + 200, INT32_MAX));
        }
        default: return 0;
    }
}

void Save_Handler::Create_Writer(const std::vector<Korvinex::Control_Limits>* control_ranges) {
    Stop_Queue();
    writer_.reset();
    Korvinex::Writer_Request request;
    request.settings = settings_;
    request.state = state_;
    request.control_ranges = control_ranges;
    request.width = width_;
    request.height = height_;
    request.planes = planes_;
    request.bits_per_sample = bits_per_sample_;
    request.ser_colour_id = ser_colour_id_;
    request.error_text = &error_text_;
    const int32_t format = Korvinex::Read_Run_Facts(*state_).output_format;
    if (format == 0 || format == 1) request.expected_frames = Expected_Frames();
    try {
        writer_ = writer_maker_ ? writer_maker_(format, request) : Korvinex::Make_Writer(format, request);
    } catch (const std::runtime_error& e) {
        Fail(e.what());
    }
    if (!writer_) Fail(Invalid_Format_Text);
    if (!name_tag_.empty()) writer_->Add_Name_Tag(name_tag_);
    if (whole_files_) writer_->Write_Whole_Files();
    // A capture's frames may go out while the next one is prepared; a
    // snapshot (4) or an image for the plate solver (5) is one frame that
    // must be on disk when its write returns.
    const int32_t mode = Korvinex::Read_Run_Facts(*state_).capture_mode;
    if (!whole_files_ && mode != 4 && mode != 5) {
        writer_->Overlap_Writes();
        Start_Queue();
    }
}

void Save_Handler::Start_Queue() {
    const std::size_t frame_bytes =
        std::size_t(width_) * height_ * planes_ * (bits_per_sample_ > 8 ? 2 : 1);
    const std::size_t memory = queue_memory_ != 0 ? queue_memory_ : Korvinex::Frame_Queue::Default_Memory_Bound();
    queue_sink_.owner = this;
    try {
        queue_ = std::make_unique<Korvinex::Frame_Queue>(queue_sink_, frame_bytes,
                                                         Korvinex::Frame_Queue::Slots_For(frame_bytes, memory));
    } catch (const std::exception& e) {
        // Without the queue every frame is written as it comes, as before.
        Log_Line(std::string("[SAVE_HANDLER] Frames are written as they come, no queue could be made: ") + e.what(),
                 35);
        return;
    }
    Log_Line("[SAVE_HANDLER] Frames wait for the writer in a queue of " + std::to_string(queue_->Slots()) +
                 " frames",
             37);
}

void Save_Handler::Stop_Queue() {
    if (!queue_) return;
    queue_->Finish();
    unwritten_ += queue_->Take_Unwritten();
    if (queue_->Failed() && !write_failed_) queue_failed_ = true;
    queue_.reset();
}

bool Save_Handler::Queue_Sink::Write_Queued(const void* frame, bool sixteen_bit, const Korvinex::Frame_Facts& facts) {
    Korvinex::Output_Engine& writer = *owner->writer_;
    writer.Set_Frame_Facts(&facts);
    bool ok = false;
    try {
        ok = sixteen_bit ? writer.Write_Frame_16(static_cast<const uint16_t*>(frame))
                         : writer.Write_Frame_8(static_cast<const uint8_t*>(frame));
    } catch (const Korvinex::OverWrite_Exception&) {
        owner->queue_overwrite_ = true;
    } catch (const std::exception& e) {
        owner->error_text_ = e.what();
    }
    writer.Set_Frame_Facts(nullptr);
    return ok;
}

std::string Save_Handler::Frame_Failure_Text() const {
    return error_text_ + " while saving to the following path:\n\n" + settings_->path + settings_->Sub_Folder;
}

void Save_Handler::Fail_Queued_Write() {
    // Told once: the capture ends with it.
    queue_failed_ = false;
    if (queue_overwrite_) {
        queue_overwrite_ = false;
        Fail_Overwrite();
    }
    Fail_Write(Frame_Failure_Text());
}

int32_t Save_Handler::Take_Dropped_Frames() {
    const int32_t n = dropped_;
    dropped_ = 0;
    return n;
}

int32_t Save_Handler::Frames_Not_Yet_Written() const {
    if (!queue_) return unwritten_;
    return unwritten_ + queue_->Unwritten() + static_cast<int32_t>(queue_->Waiting());
}

int32_t Save_Handler::Wait_For_Writes(int32_t seen, std::chrono::milliseconds limit) const {
    if (!queue_) return 0;
    if (seen < 0) return static_cast<int32_t>(queue_->Waiting());
    return static_cast<int32_t>(queue_->Wait_For_Change(static_cast<std::size_t>(seen), limit));
}

int32_t Save_Handler::Take_Unwritten_Frames() {
    if (queue_) unwritten_ += queue_->Take_Unwritten();
    const int32_t n = unwritten_;
    unwritten_ = 0;
    return n;
}

void Save_Handler::Open_Writer(const std::vector<Korvinex::Control_Limits>* control_ranges) {
    Create_Writer(control_ranges);
    // Behind a motion gate the container opens with the first frame the gate
    // passes: a capture or a motion test in which nothing moves leaves no
    // empty file behind and takes no file index.
    container_pending_ = motion_gate_ != nullptr;
    if (!container_pending_) Open_Container();
}

void Save_Handler::Open_Container() {
    container_pending_ = false;
    if (!writer_->Open_Container())
        Fail_Write("Unable to initialise the " + writer_->Container_Name() +
                   " container object. The exact error is detailed below\n\n" + error_text_);
}

void Save_Handler::Finish_Writer(int32_t frame_count) {
    if (!writer_) return;
    // The frames still queued go out first; a queued write that failed is
    // told once the container holds what was written.
    Stop_Queue();
    if (write_failed_) {
        // Told already: the container keeps what was written before it.
        Finish_Container(frame_count, true);
        return;
    }
    if (queue_failed_) {
        const bool overwrite = queue_overwrite_;
        const std::string write_failure = Frame_Failure_Text();
        Finish_Container(frame_count, true);
        queue_failed_ = false;
        queue_overwrite_ = false;
        if (overwrite) Fail_Overwrite();
        Fail_Write(write_failure);
    }
    Finish_Container(frame_count, false);
}

void Save_Handler::Finish_Container(int32_t frame_count, bool quiet) {
    const std::string name = writer_->Container_Name();
    const std::string player = name == "AVI" ? "VirtualDUB running under WINE." : "SER Player.";
    // A writer of one file per frame fails here only when the last frame's
    // write, still going out, failed: told as any failed frame.
    const bool closed = writer_->Close_Container(frame_count);
    if (closed) return;
    if (quiet) {
        Log_Line("[SAVE_HANDLER] Unable to close the file after a failed write: " + error_text_, 31);
        return;
    }
    if (name.empty()) Fail_Write(Frame_Failure_Text());
    Fail_Write("Unable to finalise the " + name + " container object. The exact error is detailed below:\n\n" +
               error_text_ + "\n\nIt might be possible to fix this by loading the " + name + " file into " + player);
}

bool Save_Handler::Update_Writer() {
    if (!writer_) return true;
    if (queue_) queue_->Drain();
    // A failed queued write is told by the next write or the close.
    if (queue_ && queue_->Failed()) {
        Log_Line("[SAVE_HANDLER] Unable to update the " + writer_->Container_Name() + " container: " + error_text_,
                 31);
        return false;
    }
    if (writer_->Update_Container()) return true;
    Log_Line("[SAVE_HANDLER] Unable to update the " + writer_->Container_Name() + " container: " + error_text_, 31);
    return false;
}

void Save_Handler::Add_Name_Tag(const std::string& tag) {
    // The frames queued take the names they came for; a tagged file (a
    // master) is on disk when its write returns.
    Stop_Queue();
    name_tag_ += tag;
    if (writer_) writer_->Add_Name_Tag(tag);
}

void Save_Handler::Write_Whole_Files() {
    // A whole file is on disk when its write returns.
    Stop_Queue();
    whole_files_ = true;
    if (writer_) writer_->Write_Whole_Files();
}

const std::string& Save_Handler::Raw_File_Path() {
    static const std::string none;
    if (!writer_) return none;
    if (queue_) queue_->Drain();
    writer_->Raw_File_Name();
    return writer_->Raw_File_Path();
}

void Save_Handler::Skip_Frame(int32_t& counter) {
    ++counter;
    Enforce_Run_Limits(counter);
}

void Save_Handler::Write_Frame_8(const uint8_t* frame, int32_t& counter) { Write_Frame(frame, counter); }

void Save_Handler::Write_Frame_16(const uint16_t* frame, int32_t& counter) { Write_Frame(frame, counter); }

template <typename Sample>
void Save_Handler::Write_Frame(const Sample* frame, int32_t& counter) {
    // After a failed write nothing more is written: every later frame is
    // told the first failure, word for word.
    if (write_failed_) Repeat_Failure();
    if (motion_gate_) {
        if constexpr (sizeof(Sample) == 1)
            motion_gate_->Load_Frame(frame, planes_);
        else
            motion_gate_->Load_Frame_16(frame, planes_);
        // Captures and the motion options' test run alike keep only the
        // frames the gate passes: a test in a still scene writes nothing.
        if (!motion_gate_->Detect()) return;
    }
    // A time-lapse waiting for its next group lets the frame go at once:
    // the camera's next frame is not held up.
    const int32_t mode = Korvinex::Read_Run_Facts(*state_).capture_mode;
    if (mode == 2 && Korvinex::Timelapse_Paused(*state_)) return;
    if (!writer_) Fail("No writer has been opened for this capture.");

    bool ok;
    if (mode == 5 && planes_ == 3) {
        Write_Solver_Image(frame);
        return;
    }
    if (container_pending_) Open_Container();
    if (queue_failed_) Fail_Queued_Write();
    const std::size_t frame_bytes = std::size_t(width_) * height_ * planes_ * sizeof(Sample);
    // A frame larger than the slots (16-bit sums in a capture that began
    // with 8-bit frames) is written as it comes, after those queued, and
    // only when every one of them (and any write still going out behind the
    // writer) went out: else the failure is told.
    if (queue_ && frame_bytes > queue_->Slot_Bytes()) {
        queue_->Drain();
        if (queue_->Failed()) {
            queue_failed_ = true;
            Fail_Queued_Write();
        }
        if (!writer_->Update_Container()) Fail_Write(Frame_Failure_Text());
    }
    if (queue_ && frame_bytes <= queue_->Slot_Bytes()) {
        // What the frame's file says of it is read now, as it is handed
        // over, not when the writer comes to it.
        const Korvinex::Frame_Facts facts = Korvinex::Read_Frame_Facts(*state_);
        switch (queue_->Push(frame, frame_bytes, sizeof(Sample) == 2, facts)) {
            case Korvinex::Frame_Queue::Pushed::Queued:
                ++counter;
                Enforce_Run_Limits(counter);
                return;
            case Korvinex::Frame_Queue::Pushed::Full:
                ++dropped_;
                return;
            case Korvinex::Frame_Queue::Pushed::Failed:
                queue_failed_ = true;
                Fail_Queued_Write();
        }
    }
    if constexpr (sizeof(Sample) == 1)
        ok = writer_->Write_Frame_8(frame);
    else
        ok = writer_->Write_Frame_16(frame);
    if (!ok) Fail_Write(Frame_Failure_Text());
    if (mode != 5) {
        ++counter;
        Enforce_Run_Limits(counter);
    }
}

void Save_Handler::Enforce_Run_Limits(int32_t written) {
    const Korvinex::Run_Facts run = Korvinex::Read_Run_Facts(*state_);
    const int32_t frame_limit = state_->frame_limit.load();
    const int64_t byte_limit = state_->byte_limit.load();
    const bool timelapse = run.capture_mode == 2;
    bool stop = (run.capture_mode == 0 || timelapse) && frame_limit > 0 && written >= frame_limit;
    // A time-lapse group ends with its last frame here, not when the capture
    // window hears of it: the frames the camera makes meanwhile wait for the
    // next group. The groups before this one in the same file were each
    // ended at their size, so the count tells where a group ends.
    const int32_t group_limit = state_->group_limit.load();
    if (timelapse && group_limit > 0 && written > 0 && written % group_limit == 0) {
        state_->timelapse_pause.store(true);
        state_->groups_ended.fetch_add(1);
        if (state_->group_files.load()) stop = true;
    }
    if (run.output_format == 1 && byte_limit > 0) {
        const int64_t frame_bytes = int64_t(width_) * height_ * planes_ * ((bits_per_sample_ + 7) / 8);
        stop = stop || int64_t(written) * frame_bytes > byte_limit;
    }
    if (stop) state_->stop_after_frame.store(true);
}

template <typename Sample>
void Save_Handler::Write_Solver_Image(const Sample* frame) {
    // The plate solver takes one plane: each pixel the mean of its samples.
    const std::size_t pixels = std::size_t(width_) * height_;
    std::vector<Sample> grey(pixels);
    const uint32_t top = sizeof(Sample) == 1 ? 255 : 65535;
    for (std::size_t i = 0; i < pixels; ++i) {
        const uint32_t mean = (uint32_t(frame[3 * i]) + frame[3 * i + 1] + frame[3 * i + 2]) / 3;
        grey[i] = Sample(mean > top ? top : mean);
    }
    Korvinex::TIFF_Processor tiff(settings_, state_, width_, height_, bits_per_sample_, 1, &error_text_);
    bool ok;
    if constexpr (sizeof(Sample) == 1)
        ok = tiff.Write_Frame_8(grey.data());
    else
        ok = tiff.Write_Frame_16(grey.data());
    if (!ok) Fail_Write(Frame_Failure_Text());
}

void Save_Handler::Write_Image(const uint8_t* image) {
    if (!writer_ || !writer_->Write_Frame_8(image)) throw std::runtime_error(error_text_);
}
