#pragma once
// Korvinex::SER_Processor: a capture as one SER video file: the 178-byte
// header ("LUCAM-RECORDER"), the frames one after another, and a trailer of
// one UTC time stamp per frame when time stamps are on.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/output_engine.h"
#include "output/output_file.h"
#include "output/write_behind.h"

namespace Korvinex {

class SER_Processor : public Output_Engine {
public:
    SER_Processor(Capture_Settings* settings, uint16_t width, uint16_t height, int32_t colour_id,
                  uint16_t bits_per_sample, std::string* error_text);
    // A file still open (a capture that ended without Close_Container) is
    // completed with the frames written so far, so that it stays readable.
    ~SER_Processor() override;

    bool Open_Container() override;
    bool Write_Frame_8(const uint8_t* frame) override;
    bool Write_Frame_16(const uint16_t* frame) override;
    bool Close_Container(int32_t frame_count) override;
    std::string Container_Name() const override;
    // Writes the number of frames written so far into the header's count.
    bool Update_Container() override;
    // 16-bit files: each frame's byte-order pass overlaps the write of the
    // frame before it.
    void Overlap_Writes() override;

    int32_t Frames_Written() const { return frames_written_; }
    uint64_t Frame_Bytes() const { return frame_bytes_; }

    // Tick values: 100 ns since 0001-01-01 00:00:00.
    static int64_t Utc_Ticks(int64_t unix_milliseconds);
    // The offset of local time from UTC in seconds, read from a "%z" text
    // such as "+0100" or "-0330".
    static int32_t Offset_From_Zone_Text(const char* zone);

    static constexpr int Header_Size = 178;
    static constexpr int Frame_Count_Position = 38;

private:
    // The write of one converted frame on the writer's thread.
    struct Frame_Job : Write_Behind::Job {
        SER_Processor* owner = nullptr;
        const void* data = nullptr;
        int64_t stamp = 0;  // the frame's time stamp, ticks
        bool Run() override { return owner->Append_Frame(data, stamp, owner->behind_error_); }
    };

    bool Write_Frame_Bytes(const void* data);
    // The time stamp of the frame being written: the time it was taken
    // when the owner gave one, else now.
    int64_t Frame_Stamp() const;
    // Appends one frame, counts it, keeps its time stamp and writes the
    // count into the header; on a failure the text goes into failure.
    bool Append_Frame(const void* data, int64_t stamp, std::string& failure);
    // Counts a frame written whole, keeps its time stamp and writes the
    // count into the header.
    bool Frame_Counted(int64_t stamp, std::string& failure);
    bool Write_Count(std::string& failure);
    // Waits for the write in flight; false (error text set) while an
    // overlapped write's failure has not been told by a write or a close
    // (tell: this call tells it).
    bool Overlapped_Writes_Done(bool tell);
    bool Finish(int32_t frame_count);

    std::string file_id_ = "LUCAM-RECORDER";
    std::string observer_;
    std::string instrument_;
    std::string telescope_;
    int32_t lu_id_ = 0;
    int32_t colour_id_ = 0;
    int32_t little_endian_ = 0;
    int64_t date_time_ = 0;
    int64_t date_time_utc_ = 0;
    Output_File file_;
    uint64_t frame_bytes_ = 0;
    // Two when writes overlap: one is written while the next is filled.
    std::unique_ptr<uint16_t[]> conversion_[2];
    int next_conversion_ = 0;
    std::vector<int64_t> time_stamps_;
    bool time_stamps_on_ = false;
    int32_t frames_written_ = 0;
    int32_t frames_in_header_ = 0;  // the count on disk
    bool overlap_ = false;
    bool overlap_failed_ = false;  // kept: every later call tells it
    std::string behind_error_;     // the failure of an overlapped write
    Frame_Job job_;
    // Last: ends (waiting for the frame in flight) before what it writes.
    Write_Behind behind_;
};

}  // namespace Korvinex
