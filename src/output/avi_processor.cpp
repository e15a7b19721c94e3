/*
 * Writes 8-bit frames of one or three planes into an AVI file that may grow past a single RIFF
 * list. Open_Container writes a header block with sizes and counts still at zero, Write_Frame_8
 * appends one chunk per frame and opens further lists and index segments as limits are reached,
 * and Finish fills in indexes, counts and sizes. Update_Container does part of that work while the
 * capture runs. The position arithmetic rests on frame chunks of one size: Chunk_Position works
 * out where a frame lies instead of looking it up.
 */
#include "output/avi_processor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/log.h"
#include "core/records.h"
#include "output/byte_order.h"

namespace Korvinex {

namespace {

// The limits count picture bytes per list, without chunk headers. For 1920 x 1080 grey frames of
// 2073600 bytes the standard one gives exactly 516 frames per list, the other 1008.
constexpr uint32_t Riff_Limit_Standard = 1069977600;
constexpr uint32_t Riff_Limit_Registax = 2092032000;
// Size of the first standard index after its 8-byte chunk header: 24 bytes of fixed fields, then 8
// per frame. That makes room for (32248 - 24) / 8 = 4028 frames, or 8122 with the larger value.
constexpr uint32_t First_Index_Standard = 32248;
constexpr uint32_t First_Index_Registax = 65000;
// Index entries are written in blocks of this many bytes.
constexpr std::size_t Block = 1 << 16;

// Copies four characters without a terminator, so a shorter code has to be filled up with blanks,
// as in "DIB ".
void Put_Code(uint8_t* at, const char* code) { std::memcpy(at, code, 4); }

}  // namespace

AVI_Processor::AVI_Processor(Capture_Settings* settings, uint16_t width, uint16_t height, int32_t expected_frames,
                             uint16_t planes, bool linux_registax, std::string* error_text)
    : Output_Engine(settings, error_text, width, height, planes == 3 ? 3 : 1, 8) {
    Log_Line("[AVI] Constructing AVI Object", 33);
    extensions_ = {".avi"};
    fourcc_ = planes_ == 1 ? "Y800" : "DIB ";
    linux_registax_ = linux_registax;
    const int32_t rate = settings->avi_frame_rate;
    // A rate outside 1 to 1000 falls back to 30, which also keeps Write_Headers from dividing by
    // zero.
    frame_rate_ = uint16_t(rate > 0 && rate <= 1000 ? rate : 30);
    // The product is formed in 64 bits: 65535 x 65535 x 3 is 12884508675, which would wrap in 32
    // bits and pass for a smaller frame. Clamped to the largest 32-bit value it gives 0 frames per
    // list, and Open_Container refuses it.
    frame_bytes_ = uint32_t(std::min<uint64_t>(uint64_t(width) * height * planes_, UINT32_MAX));
    // Needs frame_bytes_ to be set already, as it derives frames_per_riff_ from it.
    Use_Limits(linux_registax ? Riff_Limit_Registax : Riff_Limit_Standard, Segment_Span);
    first_index_body_ = linux_registax ? First_Index_Registax : First_Index_Standard;

    // First room for the expected run; the tables grow past it.
    const uint64_t expected = expected_frames > 0 ? uint64_t(expected_frames) : 0;
    // The full lists plus a margin of two: 1032 expected frames of 2073600 bytes reserve 2 + 2 = 4
    // entries.
    avix_starts_.reserve(std::size_t(expected * frame_bytes_ / riff_data_limit_ + 2));
    segments_.reserve(std::size_t(expected * frame_bytes_ / Segment_Span + 2));

    Prepare_Path(settings);
    Log_Parameters("[AVI] Parameters: ", width, height, planes_, frame_bytes_, 37);
    Log_Line_Value("[AVI] Estimated (for array sizing):  ", expected_frames, 37);
    Log_Line_Value("[AVI] Indices count ", int(segments_.capacity()), 37);
    Log_Line("[AVI] FourCC " + fourcc_, 37);
}

// A file still open here is completed so that its indexes and sizes get written. An error text set
// earlier is put back afterwards, because Finish could overwrite the first cause; with none set
// before, the text from Finish stays.
AVI_Processor::~AVI_Processor() {
    if (file_.Is_Open()) {
        Log_Line_Value("[AVI] Vuvadur ended before the file was closed, completing it with frames: ",
                       int(frames_written_), 35);
        std::string kept;
        if (error_text_) kept = *error_text_;
        if (!Finish()) Log_Line("[AVI] Unable to complete the file: " + (error_text_ ? *error_text_ : std::string()), 31);
        if (error_text_ && !kept.empty()) *error_text_ = kept;
    }
    Log_Line("[AVI] Destroyed AVI Object", 34);
}

std::string AVI_Processor::Container_Name() const { return "AVI"; }

// A frame size of 0 gives 0 frames per list instead of a division by zero, and so does a frame
// larger than the limit. The limits must not change once frames are written, as chunk positions
// are computed from frames_per_riff_.
void AVI_Processor::Use_Limits(uint32_t riff_data_limit, uint64_t segment_span) {
    riff_data_limit_ = riff_data_limit;
    segment_span_ = segment_span;
    frames_per_riff_ = frame_bytes_ ? riff_data_limit_ / frame_bytes_ : 0;
}

// Returns false so that callers can report and leave in one statement. The error number is a
// parameter because errno may have changed by the time the text is put together.
bool AVI_Processor::Fail(const std::string& text, int error_number) {
    Set_Error(text + System_Error_Text(error_number));
    return false;
}

bool AVI_Processor::Open_Container() {
    // Every list must hold at least one frame, and the chunk headers of a
    // list must not outgrow its 32-bit size.
    if (frames_per_riff_ == 0 || frame_bytes_ < 16) {
        Set_Error("The frame size " + std::to_string(frame_bytes_) + " bytes is not supported by the AVI writer.");
        return false;
    }
    Next_File_Name(false);
    if (!file_.Create(Path(), "[AVI] ")) return Fail("Unable to create AVI file container: ", errno);
    if (!Write_Headers()) return false;
    return true;
}

// Lays out everything before the first frame chunk in one zeroed block, so fields not set here
// read 0 until they are patched. The block ends 8 bytes before First_Frame_Data, where the first
// chunk header goes.
bool AVI_Processor::Write_Headers() {
    const int64_t size = First_Frame_Data() - 8;
    std::vector<uint8_t> h(std::size_t(size), 0);
    uint8_t* p = h.data();
    const uint32_t fps = frame_rate_;
    const uint32_t f = frame_bytes_;

    Put_Code(p + 0, "RIFF");  // size patched at close
    Put_Code(p + 8, "AVI ");
    Put_Code(p + 12, "LIST");
    // The sizes in this block depend on each other. avih ends at 24 + 8 + 56 = 88, where the
    // stream list starts; that list ends at 88 + 8 + 32372 = 32468, where the odml list starts;
    // odml and hdrl both end at 32736, from 32468 + 8 + 260 and 12 + 8 + 32716. A change to one
    // has to be carried through the others.
    Put_LE32(p + 16, 32716);
    Put_Code(p + 20, "hdrl");

    Put_Code(p + 24, "avih");
    Put_LE32(p + 28, 56);
    // Microseconds per frame, rounded down: 33333 at 30 frames per second.
    Put_LE32(p + 32, 1000000 / fps);
    Put_LE32(p + 36, uint32_t(std::min<uint64_t>(uint64_t(fps) * f, UINT32_MAX)));
    Put_LE32(p + 40, 512);
    Put_LE32(p + 44, 0x10);
    Put_LE32(p + 56, 1);
    // Open_Container has refused frames larger than a list, so with the two limits above this sum
    // stays within 32 bits.
    Put_LE32(p + 60, f + 1016);
    Put_LE32(p + 64, width_);
    Put_LE32(p + 68, height_);

    Put_Code(p + 88, "LIST");
    Put_LE32(p + 92, 32372);
    Put_Code(p + 96, "strl");
    Put_Code(p + 100, "strh");
    Put_LE32(p + 104, 56);
    Put_Code(p + 108, "vids");
    Put_Code(p + 112, fourcc_.c_str());
    // The rate is stored as a fraction, at 30 frames per second 10000000 / 333333, a hair above
    // 30.
    Put_LE32(p + 128, 10000000 / fps);
    Put_LE32(p + 132, 10000000);
    Put_LE32(p + 144, f + 1016);

    Put_Code(p + 164, "strf");
    Put_LE32(p + 168, 40);
    Put_LE32(p + 172, 40);
    Put_LE32(p + 176, width_);
    // A negative height marks a bitmap stored from the top row down; with linux_registax_ set the
    // height is written as positive.
    Put_LE32(p + 180, uint32_t(linux_registax_ ? int32_t(height_) : -int32_t(height_)));
    Put_LE16(p + 184, 1);
    Put_LE16(p + 186, uint16_t(8 * planes_));
    // Grey frames carry their FourCC here too: without it readers take an
    // 8-bit bitmap for a palette picture with no palette and show black.
    if (planes_ == 1) Put_Code(p + 188, "Y800");
    Put_LE32(p + 192, f);

    Put_Code(p + Super_Index, "indx");
    Put_LE32(p + Super_Index + 4, Super_Index_Body);
    Put_LE16(p + 220, 4);
    Put_Code(p + 228, "00db");

    Put_Code(p + 32468, "LIST");
    Put_LE32(p + 32472, 260);
    Put_Code(p + 32476, "odml");
    Put_Code(p + 32480, "dmlh");
    Put_LE32(p + 32484, 248);

    Put_Code(p + Movi_Start, "LIST");  // size patched at close
    Put_Code(p + Movi_Start + 8, "movi");
    Put_Code(p + First_Index, "ix00");
    // The size covers the whole reserved room, not just the entries in use, so the frames behind
    // it need not move as the index fills.
    Put_LE32(p + First_Index + 4, first_index_body_);
    Put_LE16(p + First_Index + 8, 2);
    p[First_Index + 11] = 1;
    Put_Code(p + First_Index + 16, "00db");
    // Offsets in this index count from the first frame's data, so its first entry is 0.
    Put_LE64(p + First_Index + 20, uint64_t(First_Frame_Data()));

    if (!file_.Write(h.data(), h.size())) return Fail("AVI Stream Write Error: String Error 1: ", errno);
    return true;
}

// Needs frames_per_riff_ above 0, which Open_Container checks. With 516 frames of 2073600 bytes
// per list, frame 600 is number 84 of list 1 and starts 24 + 84 * 2073608 = 174183096 bytes after
// avix_starts_[0]. The result is the place of the chunk header; the picture data follows 8 bytes
// later.
int64_t AVI_Processor::Chunk_Position(uint32_t frame) const {
    const uint32_t list = frame / frames_per_riff_;
    const int64_t step = int64_t(frame_bytes_) + 8;
    if (list == 0) return First_Frame_Data() - 8 + int64_t(frame) * step;
    const uint32_t in_list = frame - list * frames_per_riff_;
    return avix_starts_[list - 1] + 24 + int64_t(in_list) * step;
}

// Works out the list and the segment first, then checks the segment limit, and writes after that,
// so a frame refused by a limit leaves the file as it was. The counters go up once the chunk has
// been written.
bool AVI_Processor::Write_Frame_8(const uint8_t* frame) {
    if (!file_.Is_Open()) return Fail("Frame Write Error 1: ", EBADF);
    if (frames_written_ == UINT32_MAX) {
        Set_Error("An unspecified AVI index error has occurred.");
        return false;
    }
    // Gives the same boundary as the division in Chunk_Position: when 516 frames fill the limit
    // exactly, the 517th opens a new list.
    const uint64_t list_bytes = uint64_t(frame_bytes_) * (frames_in_list_ + 1);
    const bool new_list = list_bytes > riff_data_limit_;

    // Where this frame's list and chunk will begin.
    int64_t list_start = file_.Position();
    // Behind the first list comes the room for its idx1 chunk: 8 bytes of header, one leading
    // entry and one entry per frame, so 8 + 16 * 517 = 8280 bytes for 516 frames.
    if (new_list && !extended_) list_start += 8 + 16 * (int64_t(frames_per_riff_) + 1);
    const int64_t chunk = new_list ? list_start + 24 : file_.Position();
    const int64_t data = chunk + 8;

    // Which index segment the frame belongs to. Every entry of a standard
    // index is a 32-bit offset from its base, and the first standard index
    // has a fixed room in the file.
    bool new_segment = segments_.empty();
    int64_t segment_start = segments_.empty() ? 0 : chunk;
    if (!segments_.empty()) {
        // A new segment starts when one more full list could carry the current one past
        // segment_span_, when the first index has used up its room, or when the end of this frame
        // would lie beyond a 32-bit offset. With 640 x 480 grey frames and the standard sizes the
        // second case comes first, at the 4029th frame. The min keeps the subtraction from
        // wrapping when the span is smaller than a list.
        const Segment& current = segments_.back();
        if (new_list && extended_ &&
            uint64_t(list_start - current.start) > segment_span_ - std::min<uint64_t>(segment_span_, riff_data_limit_)) {
            new_segment = true;
            segment_start = list_start;
        } else if (segments_.size() == 1 && current.frames == (first_index_body_ - 24) / 8) {
            new_segment = true;
        } else if (uint64_t(data - current.base) + frame_bytes_ > UINT32_MAX) {
            new_segment = true;
        }
    }
    // Finish fills one place of the super index per segment, so the limit has to be caught before
    // the segment is added.
    if (new_segment && segments_.size() == Super_Index_Entries) {
        Set_Error("The AVI file has reached the largest number of index segments it can hold (" +
                  std::to_string(Super_Index_Entries) + "); the capture has been stopped.");
        return false;
    }

    if (new_list) {
        if (!extended_) {
            const int64_t idx1 = file_.Position();
            uint8_t head[8];
            Put_Code(head, "idx1");
            Put_LE32(head + 4, 0);
            if (!file_.Write(head, 8))
                return Fail("Unable to get the stream start position for the idx1 index chunk: ", errno);
            // The space is held now because the next list follows directly; Update_Container or
            // Finish writes the entries into it later.
            if (!file_.Skip(16 * (int64_t(frames_per_riff_) + 1)))
                return Fail("Unable to allocate space within the stream for the idx1 index chunk: ", errno);
            first_frames_end_ = idx1;
            extended_ = true;
        }
        uint8_t head[24] = {};
        Put_Code(head, "RIFF");
        Put_Code(head + 8, "AVIX");
        Put_Code(head + 12, "LIST");
        Put_Code(head + 20, "movi");
        if (!file_.Write(head, sizeof head)) return Fail("AVI Stream Write Error: String Error 4: ", errno);
        // Recorded after the list header is written, since Chunk_Position and the size patches
        // take the list starts from here.
        avix_starts_.push_back(list_start);
        frames_in_list_ = 0;
    }

    uint8_t head[8];
    Put_Code(head, "00db");
    Put_LE32(head + 4, frame_bytes_);
    if (!file_.Write_Two(head, 8, frame, frame_bytes_)) {
        // Truncate_To may change errno, so the cause is saved first.
        const int error = errno;
        // Keep whole chunks only; the file is completed without this frame.
        file_.Truncate_To(chunk);
        return Fail("Frame Write Error 1: ", error);
    }
    // The base is the data position of the segment's first frame, so its first offset is 0. The
    // very first segment has start 0, and its span is thus measured from the beginning of the
    // file.
    if (new_segment) segments_.push_back({segment_start, data, frames_written_, 0});
    ++segments_.back().frames;
    ++frames_in_list_;
    ++frames_written_;
    // A failed update makes the call return false although the frame itself has been written and
    // counted.
    return !Container_Update_Due() || Update_Container();
}

bool AVI_Processor::Update_Container() {
    // What the file can say of itself while frames are still appended: the
    // counts, the size of every list up to the last frame written, the first
    // standard index and, once the first list is complete, its "idx1". The
    // standard indexes of later segments only have their place after the
    // last frame, so they come at the close; until then the super index
    // lists the first one only while it indexes every frame, since players
    // that find an OpenDML index read no frame beyond it.
    if (!file_.Is_Open() || frames_written_ == frames_in_headers_) return true;
    const uint32_t total = frames_written_;
    const int64_t end = file_.Position();
    if (!Patch32(Avih_Total_Frames, std::min(frames_per_riff_, total),
                 "Unable to set the position to AVIH dwTotalFrames: ") ||
        !Patch32(Strh_Length, total, "Unable to set the position to STRH dwLength: ") ||
        !Patch32(Dmlh_Total_Frames, total, "Unable to set the position to ODML Frame Count: "))
        return false;

    const Segment& first = segments_.front();
    uint8_t entries[512 * 8];
    // first_index_entries_ remembers how far the index on disk goes, so earlier entries are not
    // written again. Going from 0 to 1300 frames takes passes of 512, 512 and 276 entries.
    while (first_index_entries_ < first.frames) {
        const uint32_t n = std::min<uint32_t>(first.frames - first_index_entries_, 512);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t frame = first_index_entries_ + i;
            Put_LE32(entries + 8 * i, uint32_t(Chunk_Position(frame) + 8 - first.base));
            Put_LE32(entries + 8 * i + 4, frame_bytes_);
        }
        if (!file_.Write_At(entries, 8 * std::size_t(n), First_Index + 32 + 8 * int64_t(first_index_entries_)))
            return Fail("Unable to set the first ix00 start marker: ", errno);
        first_index_entries_ += n;
    }
    uint8_t super[16];
    Put_LE64(super, uint64_t(First_Index));
    Put_LE32(super + 8, first_index_body_ + 8);
    Put_LE32(super + 12, first.frames);
    // The count is raised after the entries have been written, so it does not cover entries that
    // are still missing.
    if (!Patch32(First_Index + 12, first.frames, "Unable to set the first ix00 start marker: ") ||
        !Patch32(Super_Index + 12, segments_.size() == 1 ? 1 : 0, "Unable to set indx start marker: "))
        return false;
    if (!file_.Write_At(super, sizeof super, Super_Index + 32)) return Fail("Unable to set indx start marker: ", errno);

    if (!extended_) {
        if (!Patch32(Movi_Start + 4, uint32_t(end - (Movi_Start + 8)), "Unable to set AVI MOVI end marker: ") ||
            !Patch32(4, uint32_t(end - 8), "Unable to set AVI RIFF end marker: "))
            return false;
    } else {
        // The first list stops growing once a second one has begun, so its sizes and its idx1 are
        // written a single time. The flag is set after all of them succeeded, and a failed attempt
        // is therefore repeated.
        if (!first_list_final_) {
            if (!Patch32(Movi_Start + 4, uint32_t(first_frames_end_ - (Movi_Start + 8)),
                         "Unable to set AVI MOVI end marker: "))
                return false;
            if (!Write_Idx1(first_frames_end_, frames_per_riff_))
                return Fail("Unable to set the stream idx1 start position: ", errno);
            const int64_t idx1_end = first_frames_end_ + 8 + 16 * (int64_t(frames_per_riff_) + 1);
            if (!Patch32(4, uint32_t(idx1_end - 8), "Unable to set AVI RIFF end marker: ")) return false;
            first_list_final_ = true;
        }
        // A list with a successor ends where the next one starts; that size is final and the list
        // is skipped from then on. The last list still grows, so it is patched at each update up
        // to the current end.
        for (std::size_t k = avix_lists_final_; k < avix_starts_.size(); ++k) {
            const int64_t start = avix_starts_[k];
            const bool last = k + 1 == avix_starts_.size();
            const int64_t list_end = last ? end : avix_starts_[k + 1];
            if (!Patch32(start + 4, uint32_t(list_end - (start + 8)), "Unable to set AVI RIFF Chunk end marker: ") ||
                !Patch32(start + 16, uint32_t(list_end - (start + 20)), "Unable to set AVI MOVI Chunk end marker: "))
                return false;
            if (!last) avix_lists_final_ = k + 1;
        }
    }
    // Set last, so an update that failed half-way is not taken for done.
    frames_in_headers_ = total;
    return true;
}

bool AVI_Processor::Patch32(int64_t at, uint32_t value, const char* what) {
    uint8_t b[4];
    Put_LE32(b, value);
    if (file_.Write_At(b, 4, at)) return true;
    return Fail(what, errno);
}

// With append the index of a later segment goes to the current end of the file and states its
// exact size. Without it the first index is written at the given position, and its size field
// states the whole reserved room. The position plays no part when appending.
bool AVI_Processor::Write_Standard_Index(const Segment& segment, int64_t at, bool append) {
    // Header, then one entry per frame: offset of the frame's data from the
    // segment's base and the frame's size (key frame: bit 31 clear).
    std::vector<uint8_t> block;
    block.reserve(Block + 32);
    block.resize(32, 0);
    Put_Code(&block[0], "ix00");
    Put_LE32(&block[4], append ? 24 + 8 * segment.frames : first_index_body_);
    Put_LE16(&block[8], 2);
    block[11] = 1;
    Put_LE32(&block[12], segment.frames);
    Put_Code(&block[16], "00db");
    Put_LE64(&block[20], uint64_t(segment.base));
    int64_t position = at;
    auto flush = [&]() {
        const bool ok = append ? file_.Write(block.data(), block.size()) : file_.Write_At(block.data(), block.size(), position);
        position += int64_t(block.size());
        block.clear();
        return ok;
    };
    // The 32 header bytes and 8188 entries fill the first block to exactly 65536 bytes; later full
    // blocks hold 8192 entries.
    for (uint32_t i = 0; i < segment.frames; ++i) {
        uint8_t entry[8];
        Put_LE32(entry, uint32_t(Chunk_Position(segment.first_frame + i) + 8 - segment.base));
        Put_LE32(entry + 4, frame_bytes_);
        block.insert(block.end(), entry, entry + 8);
        if (block.size() >= Block && !flush()) return false;
    }
    // An index that ended on a full block has nothing left to write.
    return block.empty() || flush();
}

// Fills 8 + 16 * (frames + 1) bytes, the same room Write_Frame_8 skips. The first 24 bytes are the
// chunk header and a leading entry that points at First_Index. Offsets are 32-bit positions from
// the start of the file, and the callers pass the frames of the first list alone.
bool AVI_Processor::Write_Idx1(int64_t at, uint32_t frames) {
    std::vector<uint8_t> block;
    block.reserve(Block + 32);
    block.resize(24, 0);
    Put_Code(&block[0], "idx1");
    Put_LE32(&block[4], 16 * (frames + 1));
    Put_Code(&block[8], "7Fxx");
    Put_LE32(&block[16], uint32_t(First_Index));
    int64_t position = at;
    for (uint32_t i = 0; i < frames; ++i) {
        uint8_t entry[16];
        Put_Code(entry, "00db");
        Put_LE32(entry + 4, 0x10);
        Put_LE32(entry + 8, uint32_t(Chunk_Position(i)));
        Put_LE32(entry + 12, frame_bytes_);
        block.insert(block.end(), entry, entry + 16);
        // The first block holds 24 bytes and 4095 entries, 65544 in all, so a block may pass the
        // limit by a few bytes; the extra 32 reserved cover that.
        if (block.size() >= Block) {
            if (!file_.Write_At(block.data(), block.size(), position)) return false;
            position += int64_t(block.size());
            block.clear();
        }
    }
    return block.empty() || file_.Write_At(block.data(), block.size(), position);
}

bool AVI_Processor::Close_Container(int32_t frame_count) {
    // A file that is already closed counts as success, so closing twice does nothing the second
    // time.
    if (!file_.Is_Open()) return true;
    if (frame_count != int32_t(frames_written_))
        Log_Line("[AVI] Frame count at close (" + std::to_string(frame_count) + ") differs from the frames written (" +
                     std::to_string(frames_written_) + "); the headers record the frames written",
                 35);
    return Finish();
}

// Later steps run just while ok holds, which keeps the text of the first error. What
// Update_Container wrote earlier is written again in full, so the result does not depend on
// whether an update took place.
bool AVI_Processor::Finish() {
    const uint32_t total = frames_written_;
    bool ok = Patch32(Avih_Total_Frames, std::min(frames_per_riff_, total),
                      "Unable to set the position to AVIH dwTotalFrames: ") &&
              Patch32(Strh_Length, total, "Unable to set the position to STRH dwLength: ") &&
              Patch32(Dmlh_Total_Frames, total, "Unable to set the position to ODML Frame Count: ");

    // Standard indexes of the segments after the first, inside the last movi list.
    std::vector<uint8_t> super(Super_Index_Body, 0);
    Put_LE16(&super[0], 4);
    // Counts at least one entry, as the first index is in the file even when no frame was written.
    Put_LE32(&super[4], uint32_t(std::max<std::size_t>(segments_.size(), 1)));
    Put_Code(&super[8], "00db");
    Put_LE64(&super[24], uint64_t(First_Index));
    Put_LE32(&super[32], first_index_body_ + 8);
    Put_LE32(&super[36], segments_.empty() ? 0 : segments_[0].frames);
    // These indexes go behind the last frame, and end is measured after them, so the sizes patched
    // below take them into the last movi list.
    for (std::size_t s = 1; ok && s < segments_.size(); ++s) {
        const int64_t at = file_.Position();
        if (!Write_Standard_Index(segments_[s], at, true)) {
            ok = Fail("AVI Stream Write Error: String Error 14: ", errno);
            break;
        }
        uint8_t* e = &super[24 + 16 * s];
        Put_LE64(e, uint64_t(at));
        Put_LE32(e + 8, 32 + 8 * segments_[s].frames);
        Put_LE32(e + 12, segments_[s].frames);
    }
    const int64_t end = file_.Position();

    // Without frames an empty segment is used, which gives a first index with a valid base and no
    // entries.
    const Segment first = segments_.empty() ? Segment{0, First_Frame_Data(), 0, 0} : segments_[0];
    if (ok && !Write_Standard_Index(first, First_Index, false))
        ok = Fail("Unable to set the first ix00 start marker: ", errno);
    if (ok && !file_.Write_At(super.data(), super.size(), Super_Index + 8))
        ok = Fail("Unable to set indx start marker: ", errno);

    if (ok && !extended_) {
        ok = Patch32(Movi_Start + 4, uint32_t(end - (Movi_Start + 8)), "Unable to set AVI MOVI end marker: ");
        // With a single list idx1 goes right behind the movi data. For 100 frames it takes 8 + 16
        // * 101 = 1624 bytes, and the RIFF size is end plus 1624, less the 8 bytes of the RIFF
        // header itself.
        if (ok && !Write_Idx1(end, total)) ok = Fail("Unable to set the stream idx1 start position: ", errno);
        if (ok) ok = Patch32(4, uint32_t(end + 8 + 16 * (int64_t(total) + 1) - 8), "Unable to set AVI RIFF end marker: ");
    } else if (ok) {
        const int64_t idx1_end = first_frames_end_ + 8 + 16 * (int64_t(frames_per_riff_) + 1);
        ok = Patch32(Movi_Start + 4, uint32_t(first_frames_end_ - (Movi_Start + 8)),
                     "Unable to set AVI MOVI end marker: ");
        if (ok && !Write_Idx1(first_frames_end_, frames_per_riff_))
            ok = Fail("Unable to set the stream idx1 start position: ", errno);
        if (ok) ok = Patch32(4, uint32_t(idx1_end - 8), "Unable to set AVI RIFF end marker: ");
        for (std::size_t k = 0; ok && k < avix_starts_.size(); ++k) {
            const int64_t start = avix_starts_[k];
            const int64_t list_end = k + 1 < avix_starts_.size() ? avix_starts_[k + 1] : end;
            // A chunk size leaves out its own code and size field, so RIFF counts from start + 8
            // and the movi list, which begins at start + 12, from start + 20.
            ok = Patch32(start + 4, uint32_t(list_end - (start + 8)), "Unable to set AVI RIFF Chunk end marker: ") &&
                 Patch32(start + 16, uint32_t(list_end - (start + 20)), "Unable to set AVI MOVI Chunk end marker: ");
        }
    }
    // Close stands first in the condition so that it runs after an error too; a failure here then
    // does not replace the earlier text.
    if (!file_.Close() && ok) ok = Fail("AVI Close Error: ", errno);
    return ok;
}

}  // namespace Korvinex
