#pragma once
// Korvinex::AVI_Processor: an 8-bit capture as one uncompressed AVI video
// with OpenDML (AVI 2.0) extensions: a first RIFF "AVI " list with the
// headers, frames and the legacy "idx1" index, then as many RIFF "AVIX"
// lists as the capture needs, a super index ("indx") and standard indexes
// ("ix00").
//
// Two variants: 0 "AVI (Standard)" and 1 "AVI (Linux / Registax)"; they
// differ in the RIFF data limit, the room of the first standard index and
// the sign of the height in "strf".

#include <cstdint>
#include <string>
#include <vector>

#include "output/output_engine.h"
#include "output/output_file.h"

namespace Korvinex {

class AVI_Processor : public Output_Engine {
public:
    // expected_frames only sizes the first allocation of the writer's tables;
    // they grow as the capture needs.
    AVI_Processor(Capture_Settings* settings, uint16_t width, uint16_t height, int32_t expected_frames,
                  uint16_t planes, bool linux_registax, std::string* error_text);
    // A file still open (a capture that ended without Close_Container) is
    // completed with the frames written so far, so that it stays playable.
    ~AVI_Processor() override;

    bool Open_Container() override;
    bool Write_Frame_8(const uint8_t* frame) override;
    bool Close_Container(int32_t frame_count) override;
    std::string Container_Name() const override;
    // Writes the counts, the list sizes and the indexes that have their
    // place already for the frames written so far.
    bool Update_Container() override;

    uint32_t Frame_Bytes() const { return frame_bytes_; }
    uint32_t Frames_Per_Riff() const { return frames_per_riff_; }
    uint32_t First_Index_Body() const { return first_index_body_; }
    int64_t First_Frame_Data() const { return First_Index + 8 + first_index_body_ + 8; }
    std::size_t Index_Segments() const { return segments_.size(); }
    std::size_t Riff_Lists() const { return 1 + avix_starts_.size(); }

    // Fixed places in the file.
    static constexpr int64_t Avih_Total_Frames = 48;
    static constexpr int64_t Strh_Length = 140;
    static constexpr int64_t Super_Index = 212;
    static constexpr uint32_t Super_Index_Body = 32248;
    static constexpr uint32_t Super_Index_Entries = (Super_Index_Body - 24) / 16;  // 2014
    static constexpr int64_t Dmlh_Total_Frames = 32488;
    static constexpr int64_t Movi_Start = 32736;
    static constexpr int64_t First_Index = 32748;
    static constexpr uint64_t Segment_Span = 3674419200ULL;

protected:
    // Tests shrink the RIFF data limit and the segment span so that the
    // extended paths show with small files.
    void Use_Limits(uint32_t riff_data_limit, uint64_t segment_span);

private:
    struct Segment {
        int64_t start;         // where the segment begins (its RIFF list or its first chunk)
        int64_t base;          // data position of its first frame
        uint32_t first_frame;  // global number of its first frame
        uint32_t frames;
    };

    bool Fail(const std::string& text, int error_number);
    bool Write_Headers();
    int64_t Chunk_Position(uint32_t frame) const;
    bool Write_Standard_Index(const Segment& segment, int64_t at, bool append);
    bool Write_Idx1(int64_t at, uint32_t frames);
    bool Patch32(int64_t at, uint32_t value, const char* what);
    bool Finish();

    Output_File file_;
    std::string fourcc_;
    uint16_t frame_rate_ = 30;
    bool linux_registax_ = false;
    uint32_t frame_bytes_ = 0;
    uint32_t riff_data_limit_ = 0;
    uint32_t first_index_body_ = 0;
    uint32_t frames_per_riff_ = 0;
    uint64_t segment_span_ = Segment_Span;

    uint32_t frames_written_ = 0;
    uint32_t frames_in_list_ = 0;
    bool extended_ = false;
    int64_t first_frames_end_ = 0;        // end of the first list's frames (start of "idx1")
    std::vector<int64_t> avix_starts_;   // position of each "AVIX" RIFF header
    std::vector<Segment> segments_;

    // What the file on disk already says (Update_Container).
    uint32_t frames_in_headers_ = 0;
    uint32_t first_index_entries_ = 0;
    bool first_list_final_ = false;  // its movi size, "idx1" and RIFF size
    std::size_t avix_lists_final_ = 0;
};

}  // namespace Korvinex
