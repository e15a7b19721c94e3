#include "output/ser_processor.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/log.h"
#include "core/records.h"
#include "output/byte_order.h"
#include "output/sample_kernels.h"

namespace Korvinex {

namespace {

constexpr int64_t Ticks_At_1970 = 621355968000000000LL;
constexpr std::size_t Table_Start = 500000;

void Put_Text_40(uint8_t* at, const std::string& text) {
    std::memset(at, ' ', 40);
    std::memcpy(at, text.data(), text.size() < 40 ? text.size() : 40);
}

}  // namespace

SER_Processor::SER_Processor(Capture_Settings* settings, uint16_t width, uint16_t height, int32_t colour_id,
                             uint16_t bits_per_sample, std::string* error_text)
    : Output_Engine(settings, error_text, width, height, (colour_id == 100 || colour_id == 101) ? 3 : 1,
                    bits_per_sample) {
    Log_Line("[SER] Constructing SER Object", 33);
    extensions_ = {".ser"};
    Prepare_Path(settings);
    observer_ = settings->observer_name;
    instrument_ = settings->camera_name;
    telescope_ = settings->telescope_name;
    colour_id_ = colour_id;
    frame_bytes_ = uint64_t(width) * height * planes_ * (bits_per_sample > 8 ? 2 : 1);
    if (bits_per_sample > 8) conversion_[0].reset(new uint16_t[frame_bytes_ / 2]);
    job_.owner = this;
    time_stamps_on_ = settings->ser_time_stamps;
    if (time_stamps_on_) time_stamps_.reserve(Table_Start);
    Log_Parameters("[SER] Parameters: ", width, height, planes_, frame_bytes_, 37);
}

SER_Processor::~SER_Processor() {
    if (!behind_.Stop()) overlap_failed_ = true;
    if (file_.Is_Open()) {
        Log_Line_Value("[SER] Vuvadur ended before the file was closed, completing it with frames: ",
                       frames_written_, 35);
        if (!Finish(frames_written_) && error_text_) Log_Line("[SER] Unable to complete the file: " + *error_text_, 31);
    }
    Log_Line("[SER] Destroyed SER Object", 34);
}

std::string SER_Processor::Container_Name() const { return "SER"; }

int64_t SER_Processor::Utc_Ticks(int64_t unix_milliseconds) { return unix_milliseconds * 10000 + Ticks_At_1970; }

int32_t SER_Processor::Offset_From_Zone_Text(const char* zone) {
    // "+hhmm": the sign and hours, then the minutes carrying the same sign.
    if (std::strlen(zone) < 5) return 0;
    const char hours[4] = {zone[0], zone[1], zone[2], 0};
    const char minutes[4] = {zone[0], zone[3], zone[4], 0};
    return int32_t(std::strtol(hours, nullptr, 10) * 3600 + std::strtol(minutes, nullptr, 10) * 60);
}

bool SER_Processor::Open_Container() {
    Next_File_Name(false);
    if (!file_.Create(Path(), "[SER] ")) {
        Set_Error("Unable to open SER container: " + System_Error_Text(errno));
        return false;
    }

    const auto now = std::chrono::system_clock::now();
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    date_time_utc_ = Utc_Ticks(ms);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char zone[16] = {0};
    std::strftime(zone, sizeof zone, "%z", &local);
    date_time_ = date_time_utc_ + int64_t(Offset_From_Zone_Text(zone)) * 10000000;

    uint8_t header[Header_Size];
    std::memcpy(header, file_id_.data(), 14);
    Put_LE32(header + 14, uint32_t(lu_id_));
    Put_LE32(header + 18, uint32_t(colour_id_));
    Put_LE32(header + 22, uint32_t(little_endian_));
    Put_LE32(header + 26, width_);
    Put_LE32(header + 30, height_);
    Put_LE32(header + 34, bits_per_sample_);
    Put_LE32(header + Frame_Count_Position, 0);
    Put_Text_40(header + 42, observer_);
    Put_Text_40(header + 82, instrument_);
    Put_Text_40(header + 122, telescope_);
    Put_LE64(header + 162, uint64_t(date_time_));
    Put_LE64(header + 170, uint64_t(date_time_utc_));
    if (!file_.Write(header, sizeof header)) {
        Set_Error("SER writer header String Error 1: " + System_Error_Text(errno));
        return false;
    }
    return true;
}

int64_t SER_Processor::Frame_Stamp() const {
    if (const Frame_Facts* given = Given_Facts(); given != nullptr && given->taken_ns > 0)
        return Utc_Ticks(given->taken_ns / 1000000);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return Utc_Ticks(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

bool SER_Processor::Write_Frame_Bytes(const void* data) {
    std::string failure;
    if (Append_Frame(data, Frame_Stamp(), failure)) return true;
    Set_Error(failure);
    return false;
}

bool SER_Processor::Append_Frame(const void* data, int64_t stamp, std::string& failure) {
    if (!file_.Is_Open()) {
        failure = "Frame Write Error 1: " + System_Error_Text(EBADF);
        return false;
    }
    const int64_t before = file_.Position();
    if (!file_.Write(data, frame_bytes_)) {
        const int error = errno;
        // Drop the partial frame so the file keeps whole frames only.
        file_.Truncate_To(before);
        failure = "Frame Write Error 1: " + System_Error_Text(error);
        return false;
    }
    return Frame_Counted(stamp, failure);
}

bool SER_Processor::Frame_Counted(int64_t stamp, std::string& failure) {
    ++frames_written_;
    if (time_stamps_on_) time_stamps_.push_back(stamp);
    // Every frame: a capture killed at any moment leaves a header that
    // counts every whole frame on disk, at most the one being written less.
    // One 4-byte write costs a few microseconds against a frame's write.
    return Write_Count(failure);
}

bool SER_Processor::Write_Count(std::string& failure) {
    // Readers take the number of frames from the header: keep it true on
    // disk while the capture runs, so that a capture that dies still shows
    // its frames. The time-stamp trailer comes at the close.
    if (!file_.Is_Open() || frames_written_ == frames_in_header_) return true;
    uint8_t count[4];
    Put_LE32(count, uint32_t(frames_written_));
    if (!file_.Write_At(count, 4, Frame_Count_Position)) {
        failure = "SER writer frame count Integer Error 3: " + System_Error_Text(errno);
        return false;
    }
    frames_in_header_ = frames_written_;
    return true;
}

bool SER_Processor::Update_Container() {
    if (!Overlapped_Writes_Done(false)) return false;
    std::string failure;
    if (Write_Count(failure)) return true;
    Set_Error(failure);
    return false;
}

void SER_Processor::Overlap_Writes() {
    if (bits_per_sample_ <= 8 || overlap_) return;
    conversion_[1].reset(new uint16_t[frame_bytes_ / 2]);
    overlap_ = true;
}

bool SER_Processor::Overlapped_Writes_Done(bool tell) {
    if (!behind_.Wait()) overlap_failed_ = true;
    if (!overlap_failed_) return true;
    Set_Error(behind_error_);
    // A write or a close that answers false has told the engine, which ends
    // the capture; an update only logs, so the failure is kept for the next.
    if (tell) overlap_failed_ = false;
    return false;
}

bool SER_Processor::Write_Frame_8(const uint8_t* frame) {
    // A 16-bit file takes 16-bit frames only: an 8-bit frame is half the size.
    if (bits_per_sample_ > 8) return Output_Engine::Write_Frame_16(nullptr);
    return Write_Frame_Bytes(frame);
}

bool SER_Processor::Write_Frame_16(const uint16_t* frame) {
    if (bits_per_sample_ <= 8) return Output_Engine::Write_Frame_16(frame);
    if (!file_.Is_Open()) {
        Set_Error("Frame Write Error 1: " + System_Error_Text(EBADF));
        return false;
    }
    // The header declares big-endian samples: high byte first.
    uint16_t* converted = conversion_[next_conversion_].get();
    if (!overlap_) {
        // A piece at a time through the start of the buffer, so that the
        // write finds the converted samples still in the processor's cache.
        const std::size_t samples = frame_bytes_ / 2;
        const int64_t before = file_.Position();
        for (std::size_t done = 0; done < samples; done += Conversion_Piece_Samples) {
            const std::size_t n = std::min(Conversion_Piece_Samples, samples - done);
            Swap_Bytes_16(frame + done, converted, n);
            if (!file_.Write(converted, n * 2)) {
                const int error = errno;
                file_.Truncate_To(before);
                Set_Error("Frame Write Error 1: " + System_Error_Text(error));
                return false;
            }
        }
        std::string failure;
        if (Frame_Counted(Frame_Stamp(), failure)) return true;
        Set_Error(failure);
        return false;
    }
    // Overlapped: the whole frame is converted, then written with one call
    // on the writer's thread.
    Swap_Bytes_16(frame, converted, frame_bytes_ / 2);
    // The frame before this one was being written meanwhile; its failure is
    // this call's.
    if (!Overlapped_Writes_Done(true)) return false;
    job_.data = converted;
    job_.stamp = Frame_Stamp();
    behind_.Start(job_);
    next_conversion_ ^= 1;
    return true;
}

bool SER_Processor::Close_Container(int32_t frame_count) {
    if (!file_.Is_Open()) return true;
    return Finish(frame_count);
}

bool SER_Processor::Finish(int32_t frame_count) {
    // The frame in flight goes out first; a failed overlapped write is this
    // close's failure, and the file is still completed with what it holds.
    std::string failure;
    if (!behind_.Stop()) overlap_failed_ = true;
    if (overlap_failed_) failure = behind_error_;
    overlap_failed_ = false;
    // The header's count must describe the frames in the file, or readers
    // would look for the trailer in the wrong place.
    if (frame_count != frames_written_)
        Log_Line("[SER] Frame count at close (" + std::to_string(frame_count) + ") differs from the frames written (" +
                     std::to_string(frames_written_) + "); the header records the frames written",
                 35);
    if (time_stamps_on_ && !time_stamps_.empty()) {
        const int64_t frames_end = file_.Position();
        std::vector<uint8_t> trailer(time_stamps_.size() * 8);
        for (std::size_t i = 0; i < time_stamps_.size(); ++i) Put_LE64(&trailer[i * 8], uint64_t(time_stamps_[i]));
        if (!file_.Write(trailer.data(), trailer.size())) {
            failure = "SER writer trailer String Error 2: " + System_Error_Text(errno);
            // A file without a trailer is still whole; a part of one is not.
            file_.Truncate_To(frames_end);
        }
    }
    uint8_t count[4];
    Put_LE32(count, uint32_t(frames_written_));
    if (!file_.Write_At(count, 4, Frame_Count_Position) && failure.empty())
        failure = "SER writer frame count Integer Error 2: " + System_Error_Text(errno);
    if (!file_.Close() && failure.empty()) failure = "SER Close Error: " + System_Error_Text(errno);
    if (failure.empty()) return true;
    Set_Error(failure);
    if (!error_text_) Log_Line("[SER] " + failure, 31);
    return false;
}

}  // namespace Korvinex
