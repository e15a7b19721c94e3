// AVI files: headers, indexes and RIFF lists, read back byte by byte.
#include "output/avi_processor.h"

#include <gtest/gtest.h>

#include <memory>

#include "avi_test_support.h"

namespace {

using Korvinex::AVI_Processor;
using kvx_test::LE16;
using kvx_test::LE32;
using kvx_test::LE64;
using kvx_test::Scratch_Dir;
using kvx_test::Settings_For;
using kvx_test::Text;

// Every frame carries its own number in its bytes, so a frame found through
// an index can be told apart from its neighbours.
std::vector<uint8_t> Numbered_Frame(std::size_t bytes, uint32_t number) {
    auto f = kvx_test::Pattern_8(bytes, number);
    // The number is stored low byte first in 24 bits: frame 300 starts with 0x2C, 0x01, 0x00. A
    // frame therefore needs at least 3 bytes.
    f[0] = uint8_t(number);
    f[1] = uint8_t(number >> 8);
    f[2] = uint8_t(number >> 16);
    return f;
}

// Each offset points to the 8-byte chunk header, with the pixels right behind it. The position in
// the list is taken as the frame number, so the chunks must be in capture order from frame 0. An
// empty list passes, which is why callers check the count themselves. A failed ASSERT leaves only
// this helper, not the calling test.
void Expect_Frames_At(const std::vector<uint8_t>& b, const std::vector<std::size_t>& chunks, uint32_t frame_bytes) {
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const std::size_t at = chunks[i];
        // Checked first, since the reads below would otherwise run past the end of a truncated
        // file.
        ASSERT_LE(at + 8 + frame_bytes, b.size()) << "frame " << i;
        ASSERT_EQ(Text(b, at, 4), "00db") << "frame " << i;
        ASSERT_EQ(LE32(b, at + 4), frame_bytes) << "frame " << i;
        const auto expected = Numbered_Frame(frame_bytes, uint32_t(i));
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), b.begin() + long(at + 8))) << "frame " << i;
    }
}

// first_index is the payload size of the first standard index, and first_data is the file offset
// of the first frame's pixels. The two are tied together: the index chunk starts at 32748, so
// 32748 + 8 + 32248 = 65004 is the first frame's chunk header and 65012 its pixels.
struct Header_Case {
    bool registax;
    uint16_t planes;
    const char* fourcc;
    uint32_t first_index;
    uint32_t first_data;
};

class Avi_Headers : public ::testing::TestWithParam<Header_Case> {};

// Most offsets are written out as numbers, because the header has a fixed layout with reserved
// room. A field that moves or changes size shifts what follows it and shows up here.
TEST_P(Avi_Headers, OneRiffListWithItsIndexes) {
    const Header_Case c = GetParam();
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".avi");
    s.avi_frame_rate = 30;
    std::string error;
    const uint16_t w = 64, h = 48;
    const uint32_t f = uint32_t(w) * h * c.planes;
    {
        // The writer is told 300 frames but gets 100. The counts in the file must follow the
        // frames written.
        AVI_Processor avi(&s, w, h, 300, c.planes, c.registax, &error);
        EXPECT_EQ(avi.Container_Name(), "AVI");
        ASSERT_TRUE(avi.Open_Container()) << error;
        for (uint32_t i = 0; i < 100; ++i) ASSERT_TRUE(avi.Write_Frame_8(Numbered_Frame(f, i).data())) << error;
        ASSERT_TRUE(avi.Close_Container(100)) << error;
    }
    const auto b = kvx_test::Read_Bytes(dir.Path() + "/Moon__000001__data.avi");
    const auto lists = kvx_test::Riff_Lists(b);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].type, "AVI ");

    EXPECT_EQ(Text(b, 12, 4), "LIST");
    // The header list starts at 12 with an 8-byte chunk header, so 20 + 32716 = 32736 is where the
    // movi list must begin.
    EXPECT_EQ(LE32(b, 16), 32716u);
    EXPECT_EQ(Text(b, 24, 4), "avih");
    // Microseconds per frame, rounded down: 1000000 / 30 = 33333.
    EXPECT_EQ(LE32(b, 32), 33333u);
    EXPECT_EQ(LE32(b, 36), 30 * f);
    // The flag that says the file has an index.
    EXPECT_EQ(LE32(b, 44), 0x10u);
    EXPECT_EQ(LE32(b, 48), 100u);
    EXPECT_EQ(LE32(b, 56), 1u);
    EXPECT_EQ(LE32(b, 60), f + 1016);
    EXPECT_EQ(LE32(b, 64), w);
    EXPECT_EQ(LE32(b, 68), h);
    EXPECT_EQ(Text(b, 100, 4), "strh");
    EXPECT_EQ(Text(b, 108, 4), "vids");
    EXPECT_EQ(Text(b, 112, 4), c.fourcc);
    // Scale and rate together give the frame rate: 10000000 / 333333 is about 30.
    EXPECT_EQ(LE32(b, 128), 333333u);
    EXPECT_EQ(LE32(b, 132), 10000000u);
    EXPECT_EQ(LE32(b, 140), 100u);
    EXPECT_EQ(Text(b, 164, 4), "strf");
    // A negative height declares rows stored from the top down, a positive one from the bottom up.
    EXPECT_EQ(int32_t(LE32(b, 180)), c.registax ? h : -int32_t(h));
    EXPECT_EQ(LE16(b, 184), 1);
    EXPECT_EQ(LE16(b, 186), 8 * c.planes);
    if (c.planes == 1)
        EXPECT_EQ(Text(b, 188, 4), "Y800");
    else
        EXPECT_EQ(LE32(b, 188), 0u);
    EXPECT_EQ(LE32(b, 192), f);
    EXPECT_EQ(LE32(b, 224), 1u);  // one standard index
    // The super index entry holds the position, size and frame count of the first standard index.
    // Its size includes the 8-byte chunk header, which the chunk's own size field at 32752 leaves
    // out.
    EXPECT_EQ(LE64(b, 244), 32748u);
    EXPECT_EQ(LE32(b, 252), c.first_index + 8);
    EXPECT_EQ(LE32(b, 256), 100u);
    EXPECT_EQ(Text(b, 32468, 4), "LIST");
    EXPECT_EQ(Text(b, 32480, 4), "dmlh");
    EXPECT_EQ(LE32(b, 32488), 100u);
    EXPECT_EQ(Text(b, 32736, 4), "LIST");
    EXPECT_EQ(Text(b, 32744, 4), "movi");
    EXPECT_EQ(LE32(b, 32752), c.first_index);
    // The base offset of the standard index, to which its entries are relative.
    EXPECT_EQ(LE64(b, 32768), c.first_data);

    const auto chunks = kvx_test::Indexed_Chunks(b, f);
    ASSERT_EQ(chunks.size(), 100u);
    // Indexed_Chunks gives the chunk header, 8 bytes before the pixels.
    EXPECT_EQ(chunks[0] + 8, c.first_data);
    Expect_Frames_At(b, chunks, f);

    // The movi list ends with the last frame; "idx1" follows with 101 entries.
    const std::size_t idx1 = c.first_data - 8 + 100 * std::size_t(f + 8);
    // A list's size counts from its type code, here "movi" at 32744, and not from the "LIST"
    // before it.
    EXPECT_EQ(LE32(b, 32740), idx1 - 32744);
    EXPECT_EQ(Text(b, idx1, 4), "idx1");
    EXPECT_EQ(LE32(b, idx1 + 4), 16u * 101);
    // The extra entry stands for the standard index chunk, which sits in the movi list ahead of
    // the frames. It is the reason for 101 entries with 100 frames.
    EXPECT_EQ(Text(b, idx1 + 8, 4), "7Fxx");
    EXPECT_EQ(LE32(b, idx1 + 16), 32748u);
    for (std::size_t i = 0; i < 100; ++i) {
        // Skips the 8-byte chunk header and the 16-byte entry of the index chunk.
        const std::size_t e = idx1 + 24 + 16 * i;
        EXPECT_EQ(Text(b, e, 4), "00db");
        // Marks a key frame; the frames are uncompressed, so each one can be decoded alone.
        EXPECT_EQ(LE32(b, e + 4), 0x10u);
        // Offsets here count from the start of the file, not from the movi list.
        EXPECT_EQ(LE32(b, e + 8), chunks[i]);
        EXPECT_EQ(LE32(b, e + 12), f);
    }
    // Nothing may follow the legacy index in a file with one list.
    EXPECT_EQ(b.size(), idx1 + 8 + 16 * 101);
}

// The index room depends on the registax flag and not on the planes: (32248 - 24) / 8 = 4028
// entries in standard files and (65000 - 24) / 8 = 8122 in the others.
INSTANTIATE_TEST_SUITE_P(Output, Avi_Headers,
                         ::testing::Values(Header_Case{false, 1, "Y800", 32248, 65012},
                                           Header_Case{true, 1, "Y800", 65000, 97764},
                                           Header_Case{false, 3, "DIB ", 32248, 65012},
                                           Header_Case{true, 3, "DIB ", 65000, 97764}),
                         [](const auto& info) {
                             return std::string(info.param.registax ? "registax" : "standard") +
                                    (info.param.planes == 1 ? "_mono" : "_colour");
                         });

struct Extended_Case {
    const char* what;
    bool registax;
    uint32_t frames;
    uint32_t riff_frames;      // frames per RIFF list
    uint32_t span_frames;      // segment span, in frames
    std::size_t segments;      // standard indexes expected
};

class Avi_Extended : public ::testing::TestWithParam<Extended_Case> {};

// Covers both reasons for a new segment, the span in bytes and a full first index, as well as the
// split into further RIFF lists. Whatever the split, the indexes together must lead to each frame
// once and in order.
TEST_P(Avi_Extended, AvixListsAndSegmentsIndexEveryFrame) {
    const Extended_Case c = GetParam();
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".avi");
    std::string error;
    const uint16_t w = 32, h = 16;
    const uint32_t f = w * h;
    {
        // The spare half frame shows that a list takes whole frames only: 10.5 frames of room give
        // 10.
        kvx_test::Small_Avi avi(&s, w, h, 1, c.registax, &error, c.riff_frames * f + f / 2,
                                uint64_t(c.span_frames) * f);
        ASSERT_TRUE(avi.Open_Container()) << error;
        EXPECT_EQ(avi.Frames_Per_Riff(), c.riff_frames);
        for (uint32_t i = 0; i < c.frames; ++i) ASSERT_TRUE(avi.Write_Frame_8(Numbered_Frame(f, i).data())) << error;
        ASSERT_TRUE(avi.Close_Container(int32_t(c.frames))) << error;
        EXPECT_EQ(avi.Index_Segments(), c.segments);
    }
    const auto b = kvx_test::Read_Bytes(dir.Path() + "/Moon__000001__data.avi");
    const auto lists = kvx_test::Riff_Lists(b);
    // Rounded up: 95 frames at 10 to a list give (95 + 9) / 10 = 10 lists.
    ASSERT_EQ(lists.size(), (c.frames + c.riff_frames - 1) / c.riff_frames);
    for (std::size_t k = 1; k < lists.size(); ++k) {
        EXPECT_EQ(lists[k].type, "AVIX");
        EXPECT_EQ(Text(b, lists[k].start + 12, 4), "LIST");
        // An "AVIX" list holds a single movi list and nothing else. The difference of 12 is the
        // "AVIX" code with 4 bytes and the inner list's header with 8.
        EXPECT_EQ(LE32(b, lists[k].start + 16), lists[k].size - 12);
        EXPECT_EQ(Text(b, lists[k].start + 20, 4), "movi");
    }
    const uint32_t first_list = std::min(c.frames, c.riff_frames);
    // The main header counts only the first list, for readers that know no further lists. The
    // stream header and "dmlh" count the whole file.
    EXPECT_EQ(LE32(b, 48), first_list);  // avih: frames of the first list
    EXPECT_EQ(LE32(b, 140), c.frames);
    EXPECT_EQ(LE32(b, 32488), c.frames);
    EXPECT_EQ(LE32(b, 224), c.segments);

    const auto chunks = kvx_test::Indexed_Chunks(b, f);
    ASSERT_EQ(chunks.size(), c.frames);
    Expect_Frames_At(b, chunks, f);

    // "idx1" closes the first RIFF list and indexes its frames. With one
    // list the appended standard indexes lie inside its movi list, before it.
    const std::size_t idx1 = lists.size() == 1 ? b.size() - 8 - 16 * (first_list + 1)
                                               : chunks[first_list - 1] + 8 + f;
    EXPECT_EQ(LE32(b, 32740), idx1 - 32744);
    EXPECT_EQ(Text(b, idx1, 4), "idx1");
    EXPECT_EQ(LE32(b, idx1 + 4), 16 * (first_list + 1));
    EXPECT_EQ(LE32(b, idx1 + 24 + 8), chunks[0]);
    // The first and last entries pin down both ends of the legacy index. Frames in later lists
    // must not appear in it.
    EXPECT_EQ(LE32(b, idx1 + 24 + 16 * (first_list - 1) + 8), chunks[first_list - 1]);
}

// The huge span of 1000000 frames keeps that limit out of play, so only the full index can start a
// new segment. The registax index holds 8122 entries, so 8200 frames overflow it by 78, once
// within one list of up to 9000 and once across two lists.
INSTANTIATE_TEST_SUITE_P(
    Output, Avi_Extended,
    ::testing::Values(Extended_Case{"first AVIX", false, 15, 10, 1000, 1},
                      Extended_Case{"segments by span", false, 95, 10, 35, 4},
                      Extended_Case{"segments by span registax", true, 95, 10, 35, 4},
                      // The first standard index holds 4028 entries: a segment
                      // that would outgrow it is closed early.
                      Extended_Case{"first index full", false, 4100, 3000, 1000000, 2},
                      Extended_Case{"first index full in one list", true, 8200, 9000, 1000000, 2},
                      Extended_Case{"first index full registax", true, 8200, 5000, 1000000, 2}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

// Only the arithmetic of the constructor is checked. No container is opened, so the folder need
// not exist.
TEST(Avi_Writer, RealLimitsSplitAtTheDocumentedSizes) {
    Capture_Settings s = Settings_For("/data", "Moon", ".avi");
    std::string error;
    AVI_Processor standard(&s, 640, 480, 0, 1, false, &error);
    // A frame has 640 x 480 = 307200 bytes, which gives 3483 frames to a list. The colour frame
    // below has 921600 bytes and gives 2270.
    EXPECT_EQ(standard.Frames_Per_Riff(), 1069977600u / 307200);
    EXPECT_EQ(standard.First_Frame_Data(), 65012);
    AVI_Processor registax(&s, 640, 480, 0, 3, true, &error);
    EXPECT_EQ(registax.Frames_Per_Riff(), 2092032000u / 921600);
    EXPECT_EQ(registax.First_Frame_Data(), 97764);
}

// Close_Container is left out on purpose: destroying the writer at the end of the block has to
// write the counts and indexes.
TEST(Avi_Writer, CaptureEndedWithoutCloseIsCompleted) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".avi");
    std::string error;
    const uint32_t f = 32 * 16;
    {
        auto avi = std::make_unique<kvx_test::Small_Avi>(&s, 32, 16, 1, false, &error, 10 * f, 35 * f);
        ASSERT_TRUE(avi->Open_Container());
        for (uint32_t i = 0; i < 23; ++i) ASSERT_TRUE(avi->Write_Frame_8(Numbered_Frame(f, i).data()));
    }
    const auto b = kvx_test::Read_Bytes(dir.Path() + "/Moon__000001__data.avi");
    // 23 frames at 10 to a list make lists of 10, 10 and 3.
    EXPECT_EQ(kvx_test::Riff_Lists(b).size(), 3u);
    EXPECT_EQ(LE32(b, 140), 23u);
    const auto chunks = kvx_test::Indexed_Chunks(b, f);
    ASSERT_EQ(chunks.size(), 23u);
    Expect_Frames_At(b, chunks, f);
}

struct Open_Case {
    const char* what;
    uint32_t frames;
    uint32_t riff_frames;  // 0: the real limits
    uint32_t span_frames;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Open_Case. Failure
// messages then show the case's name instead of its raw bytes.
void PrintTo(const Open_Case& c, std::ostream* out) { *out << c.what; }

class Avi_Open : public ::testing::TestWithParam<Open_Case> {};

TEST_P(Avi_Open, FileOnDiskDescribesTheFramesWrittenSoFar) {
    // The file is read as a capture that died after that frame would leave it.
    const Open_Case c = GetParam();
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".avi");
    std::string error;
    const uint32_t f = 32 * 16;
    std::unique_ptr<AVI_Processor> avi;
    if (c.riff_frames)
        avi = std::make_unique<kvx_test::Eager<kvx_test::Small_Avi>>(&s, 32, 16, 1, false, &error,
                                                                     c.riff_frames * f + f / 2,
                                                                     uint64_t(c.span_frames) * f);
    else
        avi = std::make_unique<kvx_test::Eager<AVI_Processor>>(&s, 32, 16, 0, 1, false, &error);
    ASSERT_TRUE(avi->Open_Container());
    // The first index has a 24-byte head and 8 bytes per entry, which leaves room for 4028 frames.
    const uint32_t first_index_room = (32248 - 24) / 8;
    for (uint32_t i = 0; i < c.frames; ++i) {
        ASSERT_TRUE(avi->Write_Frame_8(Numbered_Frame(f, i).data())) << error;
        const uint32_t n = i + 1;
        const uint32_t per_list = c.riff_frames ? c.riff_frames : avi->Frames_Per_Riff();
        // Each look reads the whole file, so only telling moments are chosen: regular samples
        // early on, the last frame, the first frame of the second list, and the frames that fill
        // and overflow the first index. With 3000 frames to a list these are 3001, 4028, 4029 and
        // 4100.
        const bool look = (n < 200 && n % 13 == 0) || n == c.frames || n == per_list + 1 ||
                          n == first_index_room || n == first_index_room + 1;
        if (!look) continue;
        SCOPED_TRACE(n);
        const auto b = kvx_test::Read_Bytes(dir.Path() + "/Moon__000001__data.avi");
        const auto lists = kvx_test::Riff_Lists(b);
        ASSERT_FALSE(lists.empty());
        EXPECT_EQ(lists.size(), (n + per_list - 1) / per_list);
        // The counts must be right on disk after each frame looked at, not only after the close.
        EXPECT_EQ(LE32(b, 48), std::min(n, per_list));
        EXPECT_EQ(LE32(b, 140), n);
        EXPECT_EQ(LE32(b, 32488), n);
        // The first standard index has its place already and indexes every
        // frame of the first segment. The later ones come after the last
        // frame, at the close: until then the super index lists none, so
        // that readers go through the lists instead of taking the first
        // segment for the whole file.
        const auto chunks = kvx_test::Indexed_Chunks(b, f);
        // With a second segment begun, the indexes on disk no longer cover all frames, so the
        // chunks are compared only while there is one.
        if (avi->Index_Segments() == 1) {
            EXPECT_EQ(LE32(b, 224), 1u);
            EXPECT_EQ(chunks.size(), n);
            Expect_Frames_At(b, chunks, f);
        } else {
            EXPECT_EQ(LE32(b, 224), 0u);
        }
        if (lists.size() > 1) {
            // The first list is complete, with its legacy index.
            const std::size_t idx1 = 32744 + LE32(b, 32740);
            ASSERT_EQ(Text(b, idx1, 4), "idx1");
            EXPECT_EQ(LE32(b, idx1 + 4), 16 * (per_list + 1));
            EXPECT_EQ(LE32(b, idx1 + 24 + 8), 65004u);
            // Frames lie back to back, each with an 8-byte header. With 10 to a list, the last one
            // starts at 65004 + 9 * 520 = 69684.
            EXPECT_EQ(LE32(b, idx1 + 24 + 16 * (per_list - 1) + 8), 65004u + (per_list - 1) * (f + 8));
        }
    }
    ASSERT_TRUE(avi->Close_Container(int32_t(c.frames))) << error;
}

// The first case uses the real limits and stays in one list and one segment. The others reach a
// second segment, by span or by a full first index.
INSTANTIATE_TEST_SUITE_P(Output, Avi_Open,
                         ::testing::Values(Open_Case{"one list", 40, 0, 0},
                                           Open_Case{"segments by span", 95, 10, 35},
                                           Open_Case{"first index full", 4100, 3000, 1000000}),
                         [](const auto& info) {
                             std::string n = info.param.what;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

// A write that breaks off halfway must not spoil the frames before it: the file can still be
// closed and holds exactly those three.
TEST(Avi_Writer, FailedFrameIsLeftOutOfTheFile) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".avi");
    std::string error;
    const uint32_t f = 64 * 64;
    {
        AVI_Processor avi(&s, 64, 64, 0, 1, false, &error);
        ASSERT_TRUE(avi.Open_Container());
        for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(avi.Write_Frame_8(Numbered_Frame(f, i).data()));
        {
            // Leaves room for three whole frames and half of the fourth, so the write fails in the
            // middle of the pixels. The limit ends with this block, because the close has to write
            // the indexes beyond it.
            kvx_test::File_Size_Limit limit(65012 + 3 * (f + 8) + f / 2);
            EXPECT_FALSE(avi.Write_Frame_8(Numbered_Frame(f, 3).data()));
        }
        EXPECT_EQ(error, "Frame Write Error 1: File too large");
        // The count given is that of the frames that succeeded, without the failed one.
        ASSERT_TRUE(avi.Close_Container(3)) << error;
    }
    const auto b = kvx_test::Read_Bytes(dir.Path() + "/Moon__000001__data.avi");
    kvx_test::Riff_Lists(b);
    const auto chunks = kvx_test::Indexed_Chunks(b, f);
    ASSERT_EQ(chunks.size(), 3u);
    Expect_Frames_At(b, chunks, f);
}

// The refusal is a return value with a message, and it comes even though no container was opened.
TEST(Avi_Writer, SixteenBitFramesAreRefused) {
    Capture_Settings s = Settings_For("/data", "Moon", ".avi");
    std::string error;
    AVI_Processor avi(&s, 4, 4, 0, 1, false, &error);
    uint16_t frame[16] = {};
    EXPECT_FALSE(avi.Write_Frame_16(frame));
    EXPECT_EQ(error, "Save format not supported for your specific settings.");
}

TEST(Avi_Writer, ExistingFileIsRefused) {
    Scratch_Dir dir;
    kvx_test::Write_Bytes(dir.Path() + "/Moon__000001__data.avi", {1, 2, 3});
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".avi");
    std::string error;
    AVI_Processor avi(&s, 64, 64, 0, 1, false, &error);
    // An existing file is reported by an exception, not by a false return, so a caller has to
    // handle both.
    EXPECT_THROW(avi.Open_Container(), Korvinex::OverWrite_Exception);
    // The three old bytes must still be there, which shows that the file was not truncated before
    // the refusal.
    EXPECT_EQ(kvx_test::Read_Bytes(dir.Path() + "/Moon__000001__data.avi").size(), 3u);
}

}  // namespace
