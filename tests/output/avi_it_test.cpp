// AVI files as players read them: ffprobe counts the frames and the rate,
// ffmpeg decodes every frame without an error and gives back our pixels.
#include "output/avi_processor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "avi_test_support.h"
#include "support/process.h"

namespace {

using kvx_test::Run_Process;
using kvx_test::Scratch_Dir;
using kvx_test::Settings_For;

// Writes AVI files with AVI_Processor and checks them with the ffprobe and ffmpeg programs, which
// must therefore be installed. The parameterised test writes known frames, closes the file, then
// compares the frame count, rate, pixel format and decoded pixels with what was written. Two
// further tests cover a file with more frames than its first index holds, and a file that is read
// while the writer still has it open.
struct Play_Case {
    const char* what;
    bool registax;
    uint16_t planes;
    uint32_t frames;
    uint32_t riff_frames;  // 0: the real limits
    uint32_t span_frames;
    int fps;
};

class Avi_Play : public ::testing::TestWithParam<Play_Case> {};

// The steps build on each other: the container is opened, filled and closed, then probed, decoded
// to nothing to catch errors, and decoded to raw bytes for the comparison.
TEST_P(Avi_Play, FfmpegReadsEveryFrame) {
    const Play_Case c = GetParam();
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".avi");
    s.avi_frame_rate = c.fps;
    std::string error;
    const uint16_t w = 64, h = 48;
    // Rows carry no padding: 64 x 48 gives 3072 bytes in mono and 9216 in colour. The raw
    // comparison below relies on this.
    const uint32_t f = uint32_t(w) * h * c.planes;
    // Kept after writing, because the decoded pixels are compared with them at the end.
    std::vector<std::vector<uint8_t>> frames;
    {
        // The writer lives only in this block, so it is gone before the other programs open the
        // file.
        std::unique_ptr<Korvinex::AVI_Processor> avi;
        // Small_Avi takes its list and segment limits in bytes, so the frame counts of the case
        // are multiplied by the frame size. This gives several RIFF lists with a few dozen frames.
        if (c.riff_frames)
            avi = std::make_unique<kvx_test::Small_Avi>(&s, w, h, c.planes, c.registax, &error, c.riff_frames * f,
                                                        uint64_t(c.span_frames) * f);
        else
            avi = std::make_unique<Korvinex::AVI_Processor>(&s, w, h, int32_t(c.frames), c.planes, c.registax, &error);
        ASSERT_TRUE(avi->Open_Container()) << error;
        for (uint32_t i = 0; i < c.frames; ++i) {
            frames.push_back(kvx_test::Pattern_8(f, i));
            ASSERT_TRUE(avi->Write_Frame_8(frames.back().data())) << error;
        }
        ASSERT_TRUE(avi->Close_Container(int32_t(c.frames))) << error;
    }
    const std::string path = dir.Path() + "/Moon__000001__data.avi";

    // With -count_frames ffprobe reads through the stream and counts, so the number does not
    // merely repeat a header field.
    const auto probe = Run_Process({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                    "-show_entries", "stream=width,height,nb_read_frames,r_frame_rate,pix_fmt", "-of",
                                    "default=nw=1", path});
    ASSERT_EQ(probe.exit_code, 0) << probe.output;
    // The newline belongs to the search text: without it, 60 would also be found in 600.
    EXPECT_NE(probe.output.find("nb_read_frames=" + std::to_string(c.frames) + "\n"), std::string::npos)
        << probe.output;
    // The stream's rate is 10000000 / floor(10000000 / fps).
    const std::size_t rate = probe.output.find("r_frame_rate=");
    ASSERT_NE(rate, std::string::npos) << probe.output;
    double num = 0, den = 1;
    ASSERT_EQ(std::sscanf(probe.output.c_str() + rate, "r_frame_rate=%lf/%lf", &num, &den), 2);
    // The rate is not exact because the frame time is rounded down. For 60 fps it is 10000000 /
    // 166666 = 60.00024, which is still within the tolerance.
    EXPECT_NEAR(num / den, c.fps, 0.001) << probe.output;
    EXPECT_NE(probe.output.find(c.planes == 1 ? "pix_fmt=gray\n" : "pix_fmt=bgr24\n"), std::string::npos)
        << probe.output;

    // The null output decodes everything and stores nothing. ffmpeg can meet a damaged frame and
    // still exit with 0, so its messages must be empty as well.
    const auto play = Run_Process({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"});
    EXPECT_EQ(play.exit_code, 0) << play.output;
    EXPECT_EQ(play.output, "") << "ffmpeg reported problems";

    // Pixels: grey frames and standard colour frames come back as written;
    // the Linux / Registax colour variant declares bottom-up rows.
    const std::string raw = dir.Path() + "/decoded.raw";
    // Asking for the format the file already has keeps ffmpeg from converting the pixels, so the
    // bytes can be compared directly.
    const auto decode = Run_Process(
        {"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", c.planes == 1 ? "gray" : "bgr24", raw});
    ASSERT_EQ(decode.exit_code, 0) << decode.output;
    const auto b = kvx_test::Read_Bytes(raw);
    // Raw video has no headers, so the size must be exactly the frames. This also keeps the
    // iterators below within the data.
    ASSERT_EQ(b.size(), std::size_t(f) * c.frames);
    const bool flipped = c.registax && c.planes == 3;
    const std::size_t row = std::size_t(w) * c.planes;
    for (uint32_t i = 0; i < c.frames; ++i)
        for (uint32_t y = 0; y < h; ++y) {
            // In a flipped picture the decoded row 0 is the written row 47, and row 47 is the
            // written row 0.
            const uint32_t source_row = flipped ? h - 1 - y : y;
            ASSERT_TRUE(std::equal(b.begin() + long(i * f + y * row), b.begin() + long(i * f + (y + 1) * row),
                                   frames[i].begin() + long(source_row * row)))
                << "frame " << i << " row " << y;
        }
}

// A riff_frames of 0 selects the real writer. The opendml cases leave the last list partly filled:
// 95 frames at 10 to a list make ten lists, the last with 5 frames, and 47 at 9 make six, the last
// with 2.
INSTANTIATE_TEST_SUITE_P(Output, Avi_Play,
                         ::testing::Values(Play_Case{"standard mono", false, 1, 60, 0, 0, 30},
                                           Play_Case{"registax mono", true, 1, 60, 0, 0, 25},
                                           Play_Case{"standard colour", false, 3, 40, 0, 0, 60},
                                           Play_Case{"registax colour", true, 3, 40, 0, 0, 5},
                                           Play_Case{"standard opendml", false, 1, 95, 10, 35, 30},
                                           Play_Case{"registax opendml", true, 1, 95, 10, 35, 30},
                                           Play_Case{"standard opendml colour", false, 3, 47, 9, 30, 15},
                                           Play_Case{"registax opendml colour", true, 3, 47, 9, 30, 15}),
                         [](const auto& info) {
                             std::string n = info.param.what;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so blanks must be replaced. Two cases must not end up with
                             // the same name.
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST(Avi_Play, FirstIndexOverflowStaysPlayable) {
    // More frames than the first standard index holds, in one RIFF list.
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".avi");
    std::string error;
    // The first standard index has room for 4028 entries, so the last 72 frames need a second
    // segment.
    const uint32_t frames = 4100;
    {
        Korvinex::AVI_Processor avi(&s, 16, 16, 0, 1, false, &error);
        ASSERT_TRUE(avi.Open_Container()) << error;
        for (uint32_t i = 0; i < frames; ++i) ASSERT_TRUE(avi.Write_Frame_8(kvx_test::Pattern_8(256, i).data()));
        ASSERT_TRUE(avi.Close_Container(int32_t(frames))) << error;
        EXPECT_EQ(avi.Index_Segments(), 2u);
    }
    const auto probe = Run_Process({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                    "-show_entries", "stream=nb_read_frames", "-of", "default=nw=1",
                                    dir.Path() + "/Moon__000001__data.avi"});
    ASSERT_EQ(probe.exit_code, 0) << probe.output;
    // Only one entry was asked for, so the whole output can be compared.
    EXPECT_EQ(probe.output, "nb_read_frames=4100\n");
}

TEST(Avi_Play, FileOnDiskIsPlayableWhileTheCaptureRuns) {
    // As a capture that died after that frame would leave it: one RIFF
    // list, then "AVIX" lists, then more index segments than the file can
    // index before its close.
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".avi");
    std::string error;
    const uint32_t f = 64 * 48;
    // The extra half frame is lost in the division by the frame size, so a list still takes 10
    // frames.
    kvx_test::Eager<kvx_test::Small_Avi> avi(&s, 64, 48, 1, false, &error, 10 * f + f / 2, uint64_t(35) * f);
    ASSERT_TRUE(avi.Open_Container()) << error;
    for (uint32_t n = 1; n <= 95; ++n) {
        ASSERT_TRUE(avi.Write_Frame_8(kvx_test::Pattern_8(f, n).data())) << error;
        // Frame 8 falls in the first list, frame 30 fills the third, and frame 95 lies in the
        // tenth.
        if (n != 8 && n != 30 && n != 95) continue;
        const std::string copy = dir.Path() + "/copy.avi";
        // ffprobe gets a snapshot of the bytes on disk while the writer keeps its own file open
        // and carries on.
        kvx_test::Write_Bytes(copy, kvx_test::Read_Bytes(dir.Path() + "/Moon__000001__data.avi"));
        const auto probe = Run_Process({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                        "-show_entries", "stream=nb_read_frames", "-of", "default=nw=1", copy});
        ASSERT_EQ(probe.exit_code, 0) << probe.output;
        EXPECT_EQ(probe.output, "nb_read_frames=" + std::to_string(n) + "\n") << "after frame " << n;
    }
    // Closing must still succeed after the file was read along the way.
    ASSERT_TRUE(avi.Close_Container(95)) << error;
}

}  // namespace
