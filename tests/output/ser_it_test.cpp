// SER files as another program reads them: ffprobe counts the frames and
// ffmpeg decodes the samples we wrote.
#include "output/ser_processor.h"

#include <gtest/gtest.h>

#include <memory>

#include "output_test_support.h"
#include "support/process.h"

namespace {

using Korvinex::SER_Processor;
using kvx_test::Run_Process;
using kvx_test::Scratch_Dir;
using kvx_test::Settings_For;

// Returns what ffprobe prints for the first video stream, one key=value per line without section
// headings. -count_frames makes ffprobe read through the stream, so nb_read_frames is counted from
// the data. A non-zero exit fails the test but still returns the output, so the caller's searches
// run on it as well.
std::string Probe(const std::string& path) {
    const auto r = Run_Process({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                "stream=width,height,nb_read_frames,pix_fmt", "-of", "default=nw=1", path});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return r.output;
}

struct Probe_Case {
    uint16_t width, height;
    int32_t colour_id;
    uint16_t bits;
    int frames;
    bool time_stamps;
    const char* pix_fmt;
};

class Ser_Probe : public ::testing::TestWithParam<Probe_Case> {};

TEST_P(Ser_Probe, FfprobeCountsEveryFrame) {
    const Probe_Case c = GetParam();
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".ser");
    s.ser_time_stamps = c.time_stamps;
    std::string error;
    // Colour ids from 100 up carry three samples per pixel, the rest one: 64 x 48 at id 100 gives
    // 9216 samples per frame.
    const uint32_t planes = c.colour_id >= 100 ? 3 : 1;
    const std::size_t samples = std::size_t(c.width) * c.height * planes;
    {
        // The writer has its own block so that it is destroyed before ffprobe opens the file.
        SER_Processor ser(&s, c.width, c.height, c.colour_id, c.bits, &error);
        ASSERT_TRUE(ser.Open_Container()) << error;
        for (int f = 0; f < c.frames; ++f) {
            if (c.bits == 16)
                ASSERT_TRUE(ser.Write_Frame_16(kvx_test::Pattern_16(samples, f).data()));
            else
                ASSERT_TRUE(ser.Write_Frame_8(kvx_test::Pattern_8(samples, f).data()));
        }
        ASSERT_TRUE(ser.Close_Container(c.frames)) << error;
    }
    const std::string out = Probe(dir.Path() + "/Moon__000001__data.ser");
    // Each search text ends in a newline, so a longer value cannot pass for a shorter one:
    // width=64 would otherwise match width=640, and gray would match gray16be.
    EXPECT_NE(out.find("width=" + std::to_string(c.width) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("height=" + std::to_string(c.height) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("nb_read_frames=" + std::to_string(c.frames) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("pix_fmt=") + c.pix_fmt + "\n"), std::string::npos) << out;
}

// The 16-bit cases expect big-endian formats because samples are stored high byte first.
INSTANTIATE_TEST_SUITE_P(Output, Ser_Probe,
                         ::testing::Values(Probe_Case{640, 480, 0, 8, 100, true, "gray"},
                                           Probe_Case{320, 240, 0, 16, 20, true, "gray16be"},
                                           Probe_Case{64, 48, 8, 8, 12, false, "bayer_rggb8"},
                                           Probe_Case{64, 48, 100, 8, 10, true, "rgb24"},
                                           Probe_Case{64, 48, 100, 16, 10, false, "rgb48be"}),
                         [](const auto& info) {
                             // Gives names such as 640x480_id0_8bit. Names must be unique within
                             // the suite, and time_stamps is not part of them, so two cases that
                             // differ only there would clash.
                             const Probe_Case& c = info.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) + "_id" +
                                    std::to_string(c.colour_id) + "_" + std::to_string(c.bits) + "bit";
                         });

TEST(Ser_Readback, FfmpegDecodesTheSixteenBitSamplesWeWrote) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".ser");
    std::string error;
    const uint16_t w = 16, h = 8;
    const auto frame = kvx_test::Pattern_16(std::size_t(w) * h, 3);
    {
        SER_Processor ser(&s, w, h, 0, 16, &error);
        ASSERT_TRUE(ser.Open_Container());
        ASSERT_TRUE(ser.Write_Frame_16(frame.data()));
        ASSERT_TRUE(ser.Close_Container(1));
    }
    const std::string raw = dir.Path() + "/out.raw";
    // Asking for gray16le makes ffmpeg swap the stored bytes, so LE16 below gives back the values
    // that were sent.
    const auto r = Run_Process({"ffmpeg", "-v", "error", "-i", dir.Path() + "/Moon__000001__data.ser", "-f",
                                "rawvideo", "-pix_fmt", "gray16le", raw});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const auto b = kvx_test::Read_Bytes(raw);
    // 16 x 8 samples make 256 bytes. The size is settled first because the loop reads by offset up
    // to that end.
    ASSERT_EQ(b.size(), frame.size() * 2);
    for (std::size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(kvx_test::LE16(b, 2 * i), frame[i]) << i;
}

TEST(Ser_Readback, CaptureStoppedEarlyStaysReadable) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".ser");
    std::string error;
    const auto frame = kvx_test::Pattern_8(64 * 48, 0);
    {
        // Close_Container is not called here: the end of the block destroys the writer, and that
        // alone has to leave a file with 7 countable frames.
        auto ser = std::make_unique<SER_Processor>(&s, 64, 48, 0, 8, &error);
        ASSERT_TRUE(ser->Open_Container());
        for (int i = 0; i < 7; ++i) ASSERT_TRUE(ser->Write_Frame_8(frame.data()));
    }
    const std::string out = Probe(dir.Path() + "/Moon__000001__data.ser");
    EXPECT_NE(out.find("nb_read_frames=7\n"), std::string::npos) << out;
}

}  // namespace
