// SER files against the published layout: header, frames, trailer.
#include "output/ser_processor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <unistd.h>

#include "output/sample_kernels.h"
#include "output_test_support.h"

namespace {

using Korvinex::Conversion_Piece_Samples;
using Korvinex::SER_Processor;
using kvx_test::LE32;
using kvx_test::LE64;
using kvx_test::Scratch_Dir;
using kvx_test::Settings_For;

// Goes through the writer's own Utc_Ticks, so the result can be compared directly with the times
// read from a file. The clock value is cut to whole milliseconds first.
int64_t Now_Ticks() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return SER_Processor::Utc_Ticks(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

struct Layout_Case {
    int32_t colour_id;
    uint16_t bits;
    // Samples per pixel, given by hand for each colour id, so the expected sizes do not depend on
    // the writer's own reckoning.
    uint32_t planes;
};

class Ser_Layout : public ::testing::TestWithParam<Layout_Case> {};

TEST_P(Ser_Layout, HeaderFramesAndTrailer) {
    const Layout_Case c = GetParam();
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".ser", 7);
    s.observer_name = "Ann";
    s.camera_name = "Cam";
    s.telescope_name = "Scope";
    s.ser_time_stamps = true;
    const uint16_t w = 33, h = 5;  // odd sizes: nothing may assume alignment
    // With one plane this is 165 samples, so a frame takes 165 bytes at 8 bits and 330 at 16;
    // three planes at 16 bits take 990.
    const std::size_t samples = std::size_t(w) * h * c.planes;
    const std::size_t frame_bytes = samples * (c.bits / 8);

    std::string error;
    // Taken before the writer exists and again after it is gone, so the header time and the frame
    // stamps must fall between the two.
    const int64_t before = Now_Ticks();
    // The sent frames are kept for comparison once the file is closed. Only the list that matches
    // c.bits is filled.
    std::vector<std::vector<uint16_t>> sent16;
    std::vector<std::vector<uint8_t>> sent8;
    {
        SER_Processor ser(&s, w, h, c.colour_id, c.bits, &error);
        EXPECT_EQ(ser.Container_Name(), "SER");
        EXPECT_EQ(ser.Frame_Bytes(), frame_bytes);
        ASSERT_TRUE(ser.Open_Container()) << error;
        for (unsigned f = 0; f < 3; ++f) {
            if (c.bits == 16) {
                sent16.push_back(kvx_test::Pattern_16(samples, f));
                ASSERT_TRUE(ser.Write_Frame_16(sent16.back().data())) << error;
            } else {
                sent8.push_back(kvx_test::Pattern_8(samples, f));
                ASSERT_TRUE(ser.Write_Frame_8(sent8.back().data())) << error;
            }
        }
        ASSERT_TRUE(ser.Close_Container(3)) << error;
    }
    const int64_t after = Now_Ticks();

    const auto b = kvx_test::Read_Bytes(dir.Path() + "/Moon__000007__data.ser");
    // Header, three frames, then one 8-byte stamp per frame: a 16-bit case with one plane gives
    // 178 + 990 + 24 = 1192 bytes. It is an ASSERT because the reads below index into b by offset.
    ASSERT_EQ(b.size(), 178 + 3 * frame_bytes + 3 * 8);
    EXPECT_EQ(kvx_test::Text(b, 0, 14), "LUCAM-RECORDER");
    // From here the header is a run of 4-byte little-endian numbers at 14 to 38, three 40-byte
    // texts at 42, 82 and 122, and two 8-byte times at 162 and 170, which ends it at 178.
    EXPECT_EQ(LE32(b, 14), 0u);
    EXPECT_EQ(LE32(b, 18), uint32_t(c.colour_id));
    // Zero is expected for both depths, also where the samples are stored high byte first.
    EXPECT_EQ(LE32(b, 22), 0u);
    EXPECT_EQ(LE32(b, 26), w);
    EXPECT_EQ(LE32(b, 30), h);
    EXPECT_EQ(LE32(b, 34), c.bits);
    EXPECT_EQ(LE32(b, 38), 3u);
    // Short texts are filled up with spaces, not zero bytes, to the full 40: 3 letters and 37
    // spaces.
    EXPECT_EQ(kvx_test::Text(b, 42, 40), "Ann" + std::string(37, ' '));
    EXPECT_EQ(kvx_test::Text(b, 82, 40), "Cam" + std::string(37, ' '));
    EXPECT_EQ(kvx_test::Text(b, 122, 40), "Scope" + std::string(35, ' '));
    const int64_t local = int64_t(LE64(b, 162)), utc = int64_t(LE64(b, 170));
    EXPECT_GE(utc, before);
    EXPECT_LE(utc, after);
    // A tick is 100 ns, so 600000000 ticks make one minute. The difference is signed and may be
    // negative west of Greenwich; the remainder is zero there too.
    EXPECT_EQ((local - utc) % 600000000, 0) << "the local offset is whole minutes";

    for (unsigned f = 0; f < 3; ++f) {
        const std::size_t at = 178 + f * frame_bytes;
        if (c.bits == 16) {
            for (std::size_t i = 0; i < samples; ++i) {
                ASSERT_EQ(b[at + 2 * i], sent16[f][i] >> 8) << "frame " << f << " sample " << i;
                ASSERT_EQ(b[at + 2 * i + 1], sent16[f][i] & 0xFF) << "frame " << f << " sample " << i;
            }
        } else {
            ASSERT_TRUE(std::equal(sent8[f].begin(), sent8[f].end(), b.begin() + long(at))) << "frame " << f;
        }
    }
    // Starting from the header time also proves that the first stamp is not earlier than the
    // header. Equal stamps pass, since frames can follow each other within one clock step.
    int64_t previous = utc;
    for (unsigned f = 0; f < 3; ++f) {
        const int64_t stamp = int64_t(LE64(b, 178 + 3 * frame_bytes + f * 8));
        EXPECT_GE(stamp, previous);
        EXPECT_LE(stamp, after);
        previous = stamp;
    }
}

// Ids 8 to 11 are written with one plane like id 0; only 100 and 101 have three. Id and depth
// together must stay unique, as the test name is built from them.
INSTANTIATE_TEST_SUITE_P(Output, Ser_Layout,
                         ::testing::Values(Layout_Case{0, 8, 1}, Layout_Case{0, 16, 1}, Layout_Case{8, 8, 1},
                                           Layout_Case{9, 16, 1}, Layout_Case{10, 8, 1}, Layout_Case{11, 16, 1},
                                           Layout_Case{100, 8, 3}, Layout_Case{100, 16, 3}, Layout_Case{101, 8, 3}),
                         [](const auto& info) {
                             return "id" + std::to_string(info.param.colour_id) + "_" +
                                    std::to_string(info.param.bits) + "bit";
                         });

TEST(Ser_Writer, SixteenBitSampleIsStoredHighByteFirst) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".ser");
    s.ser_time_stamps = false;
    std::string error;
    {
        SER_Processor ser(&s, 1, 1, 0, 16, &error);
        ASSERT_TRUE(ser.Open_Container());
        const uint16_t sample = 0x1234;
        ASSERT_TRUE(ser.Write_Frame_16(&sample));
        ASSERT_TRUE(ser.Close_Container(1));
    }
    const auto b = kvx_test::Read_Bytes(dir.Path() + "/Moon__000001__data.ser");
    ASSERT_EQ(b.size(), 180u);  // no trailer with time stamps off
    EXPECT_EQ(b[178], 0x12);
    EXPECT_EQ(b[179], 0x34);
}

TEST(Ser_Writer, LongTextsAreCutAfterFortyBytes) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".ser");
    // 45 characters for a 40-byte field that covers offsets 42 to 81. Without the cut the X's
    // would run into the camera name at 82.
    s.observer_name = std::string(40, 'o') + "XXXXX";
    std::string error;
    {
        SER_Processor ser(&s, 2, 2, 0, 8, &error);
        ASSERT_TRUE(ser.Open_Container());
        // Closing with no frames written must succeed as well.
        ASSERT_TRUE(ser.Close_Container(0));
    }
    const auto b = kvx_test::Read_Bytes(dir.Path() + "/Moon__000001__data.ser");
    EXPECT_EQ(kvx_test::Text(b, 42, 40), std::string(40, 'o'));
    EXPECT_EQ(b[82], 'C');  // "Camera Name" follows at once
}

TEST(Ser_Writer, LocalOffsetFromZoneText) {
    // The function returns seconds and the factor turns them into ticks: one hour is 3600 s, or
    // 36000000000 ticks. The minus sign covers the minutes too: -0330 is -(10800 + 1800) = -12600
    // s. The factor is 64-bit because the products do not fit in 32 bits.
    EXPECT_EQ(SER_Processor::Offset_From_Zone_Text("+0100") * int64_t(10000000), 36000000000);
    EXPECT_EQ(SER_Processor::Offset_From_Zone_Text("-0330") * int64_t(10000000), -126000000000);
    EXPECT_EQ(SER_Processor::Offset_From_Zone_Text("+0000"), 0);
    // Ticks count from the start of year 1, so the Unix epoch is already this large.
    EXPECT_EQ(SER_Processor::Utc_Ticks(0), 621355968000000000);
}

TEST(Ser_Writer, CaptureEndedWithoutCloseIsCompletedWithItsFrames) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".ser");
    std::string error;
    const auto frame = kvx_test::Pattern_8(16, 1);
    {
        auto ser = std::make_unique<SER_Processor>(&s, 4, 4, 0, 8, &error);
        ASSERT_TRUE(ser->Open_Container());
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(ser->Write_Frame_8(frame.data()));
        // The owner deletes the writer after a failure, without closing it.
    }
    const auto b = kvx_test::Read_Bytes(dir.Path() + "/Moon__000001__data.ser");
    // Destroying the writer has to add the trailer and the frame count by itself: 178 + 80 + 40 =
    // 298 bytes, with the first stamp at 258.
    ASSERT_EQ(b.size(), 178u + 5 * 16 + 5 * 8);
    EXPECT_EQ(LE32(b, 38), 5u);
    EXPECT_GT(LE64(b, 178 + 5 * 16), 0u);
}

TEST(Ser_Writer, HeaderCountsTheFramesInTheFile) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".ser");
    std::string error;
    const auto frame = kvx_test::Pattern_8(4, 1);
    {
        SER_Processor ser(&s, 2, 2, 0, 8, &error);
        ASSERT_TRUE(ser.Open_Container());
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(ser.Write_Frame_8(frame.data()));
        // The count passed in is deliberately wrong. The header and the trailer must follow the 3
        // frames really written, which gives 178 + 12 + 24 = 214 bytes.
        ASSERT_TRUE(ser.Close_Container(7));
    }
    const auto b = kvx_test::Read_Bytes(dir.Path() + "/Moon__000001__data.ser");
    EXPECT_EQ(LE32(b, 38), 3u);
    EXPECT_EQ(b.size(), 178u + 3 * 4 + 3 * 8);
}

TEST(Ser_Writer, HeaderCountIsKeptTrueOnDiskWhileTheCaptureRuns) {
    // The file is read as a capture that died now would leave it.
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".ser");
    std::string error;
    const std::string path = dir.Path() + "/Moon__000001__data.ser";
    const auto frame = kvx_test::Pattern_8(16, 1);
    // Reads the file afresh on each call, so it sees what has reached the file and not what the
    // writer still holds in memory.
    auto count_on_disk = [&] { return LE32(kvx_test::Read_Bytes(path), 38); };
    {
        SER_Processor ser(&s, 4, 4, 0, 8, &error);
        ASSERT_TRUE(ser.Open_Container());
        EXPECT_EQ(count_on_disk(), 0u);
        ASSERT_TRUE(ser.Write_Frame_8(frame.data()));
        EXPECT_EQ(count_on_disk(), 1u);  // the first frame is counted at once
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(ser.Write_Frame_8(frame.data()));
        // Between updates the count on disk may lag behind the frames, but it must not go back
        // below 1 or run ahead of the 5 written.
        EXPECT_GE(count_on_disk(), 1u);
        EXPECT_LE(count_on_disk(), 5u);
        // What the engine does when frames stop coming.
        ASSERT_TRUE(ser.Update_Container()) << error;
        EXPECT_EQ(count_on_disk(), 5u);
        // Update_Container brings the count up to date but adds no trailer: the file ends after
        // the fifth frame, at 258 bytes.
        EXPECT_EQ(kvx_test::Read_Bytes(path).size(), 178u + 5 * 16);
        ASSERT_TRUE(ser.Close_Container(5));
    }
    // The second writer has to use the same path, because count_on_disk reads only that one.
    s.index = 1;
    ::unlink(path.c_str());
    {
        kvx_test::Eager<SER_Processor> ser(&s, 4, 4, 0, 16, &error);
        ASSERT_TRUE(ser.Open_Container());
        const auto wide = kvx_test::Pattern_16(16, 2);
        for (uint32_t i = 1; i <= 3; ++i) {
            ASSERT_TRUE(ser.Write_Frame_16(wide.data()));
            // Here the exact count is expected after every frame, where the plain writer above was
            // only held to a range.
            EXPECT_EQ(count_on_disk(), i);
        }
    }
}

TEST(Ser_Writer, TimeStampTableGrowsPastItsFirstSize) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Dot", ".ser");
    std::string error;
    // One-byte frames keep the file small while the number of stamps grows large.
    const int frames = 500000 + 17;
    {
        SER_Processor ser(&s, 1, 1, 0, 8, &error);
        ASSERT_TRUE(ser.Open_Container());
        const uint8_t sample = 9;
        for (int i = 0; i < frames; ++i) ASSERT_TRUE(ser.Write_Frame_8(&sample)) << i;
        ASSERT_TRUE(ser.Close_Container(frames));
    }
    const auto b = kvx_test::Read_Bytes(dir.Path() + "/Dot__000001__data.ser");
    // Each frame costs 9 bytes, one sample and one 8-byte stamp, so 500017 frames give 4500331
    // bytes.
    ASSERT_EQ(b.size(), 178u + std::size_t(frames) * 9);
    EXPECT_EQ(LE32(b, 38), uint32_t(frames));
    // Compares the last stamp with the first, which sits right after the one-byte frames. Stamps
    // lost or mixed up at either end when the table grew could show here.
    EXPECT_GE(LE64(b, b.size() - 8), LE64(b, 178 + std::size_t(frames)));
}

TEST(Ser_Writer, FailedFrameIsDroppedAndTheFileStaysWhole) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".ser");
    std::string error;
    const auto frame = kvx_test::Pattern_8(100, 2);
    {
        SER_Processor ser(&s, 10, 10, 0, 8, &error);
        ASSERT_TRUE(ser.Open_Container());
        ASSERT_TRUE(ser.Write_Frame_8(frame.data()));
        ASSERT_TRUE(ser.Write_Frame_8(frame.data()));
        {
            // Two frames end at 378 and the limit is 428, so only 50 of the third frame's 100
            // bytes can be written.
            kvx_test::File_Size_Limit limit(178 + 250);  // half of the third frame fits
            EXPECT_FALSE(ser.Write_Frame_8(frame.data()));
        }
        EXPECT_EQ(error, "Frame Write Error 1: File too large");
        EXPECT_EQ(ser.Frames_Written(), 2);
        ASSERT_TRUE(ser.Close_Container(2)) << error;
    }
    const auto b = kvx_test::Read_Bytes(dir.Path() + "/Moon__000001__data.ser");
    // The 50 bytes of the failed frame must be gone: the trailer starts at 378, right after the
    // second frame, and the file ends at 394.
    ASSERT_EQ(b.size(), 178u + 2 * 100 + 2 * 8);
    EXPECT_EQ(LE32(b, 38), 2u);
}

// A 16-bit frame goes out in pieces: one that fails after its first piece
// leaves no part of it in the file.
TEST(Ser_Writer, FailedWideFrameLeavesNoPiece) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".ser");
    std::string error;
    // A piece and a half.
    constexpr uint16_t W = 2048;
    // The division rounds down, so the frame is a piece and a half cut to whole rows. Frame and
    // Piece below are in bytes, two per sample.
    constexpr uint16_t H = uint16_t(Conversion_Piece_Samples * 3 / 2 / W);
    constexpr std::size_t Frame = std::size_t(W) * H * 2;
    constexpr std::size_t Piece = Conversion_Piece_Samples * 2;
    const auto frame = kvx_test::Pattern_16(std::size_t(W) * H, 3);
    {
        SER_Processor ser(&s, W, H, 0, 16, &error);
        ASSERT_TRUE(ser.Open_Container());
        ASSERT_TRUE(ser.Write_Frame_16(frame.data()));
        {
            // After the header and the first frame there is room for one whole piece and half of
            // what remains, so the second frame fails only once its first piece can be in the
            // file.
            kvx_test::File_Size_Limit limit(178 + Frame + Piece + (Frame - Piece) / 2);  // a piece, not the frame
            EXPECT_FALSE(ser.Write_Frame_16(frame.data()));
        }
        EXPECT_EQ(error, "Frame Write Error 1: File too large");
        ASSERT_TRUE(ser.Close_Container(1)) << error;
    }
    const auto b = kvx_test::Read_Bytes(dir.Path() + "/Moon__000001__data.ser");
    ASSERT_EQ(b.size(), 178u + Frame + 8);  // one frame and its time stamp
    EXPECT_EQ(LE32(b, 38), 1u);
    EXPECT_EQ(b[178], frame[0] >> 8);  // high byte first
    // The last frame byte is the low byte of the last sample. Finding it right before the time
    // stamp shows that the second frame's first piece did not overwrite or shift the first frame.
    EXPECT_EQ(b[178 + Frame - 1], frame.back() & 0xFF);
}

TEST(Ser_Writer, FrameOfTheOtherDepthIsRefused) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".ser");
    std::string error;
    SER_Processor wide(&s, 4, 4, 0, 16, &error);
    ASSERT_TRUE(wide.Open_Container());
    const auto narrow_frame = kvx_test::Pattern_8(16, 0);
    EXPECT_FALSE(wide.Write_Frame_8(narrow_frame.data()));
    // Both writers report into the same string, so the text is checked before the second one is
    // used.
    EXPECT_EQ(error, "Save format not supported for your specific settings.");
    SER_Processor narrow(&s, 4, 4, 0, 8, &error);
    ASSERT_TRUE(narrow.Open_Container());
    const auto wide_frame = kvx_test::Pattern_16(16, 0);
    EXPECT_FALSE(narrow.Write_Frame_16(wide_frame.data()));
    // A refused frame must not be counted by either writer.
    EXPECT_EQ(wide.Frames_Written() + narrow.Frames_Written(), 0);
}

TEST(Ser_Writer, CreateFailureIsReported) {
    // The folder does not exist, so creating the file fails. The constructor only takes the
    // settings; it is Open_Container that returns false and fills error with the system's reason.
    Capture_Settings s = Settings_For("/nonexistent_kvx_folder", "Moon", ".ser");
    std::string error;
    SER_Processor ser(&s, 2, 2, 0, 8, &error);
    EXPECT_FALSE(ser.Open_Container());
    EXPECT_EQ(error, "Unable to open SER container: No such file or directory");
}

}  // namespace
