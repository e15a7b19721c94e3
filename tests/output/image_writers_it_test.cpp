// BMP and PNG files as other programs read them: pngcheck, ImageMagick and
// ffmpeg decode the pixels we wrote.
#include <gtest/gtest.h>

#include "output/bmp_processor.h"
#include "output/png_processor.h"
#include "output_test_support.h"
#include "support/process.h"

namespace {

using kvx_test::Run_Process;
using kvx_test::Scratch_Dir;
using kvx_test::Settings_For;

// Decodes an image file with ffmpeg into raw samples of the given pixel format.
std::vector<uint8_t> Decode(const std::string& path, const char* pix_fmt, const std::string& dir) {
    // The decoded samples go into the caller's scratch directory, under a name that every call
    // with the same directory shares.
    const std::string raw = dir + "/decoded.raw";
    // ffmpeg is run without -y, so it would not overwrite a file left by an earlier decode, and
    // the old bytes could then be read back as the new result.
    std::remove(raw.c_str());
    const auto r = Run_Process({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", pix_fmt, raw});
    // EXPECT rather than ASSERT, because gtest's fatal checks can only return from void functions;
    // after a failed decode the caller still goes on to its comparison.
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return kvx_test::Read_Bytes(raw);
}

// Returns format, width, height and bits per channel as one string, such as "PNG 33 7 8"; the
// format string ends without a newline, so callers can compare it whole.
std::string Identify(const std::string& path) {
    const auto r = Run_Process({"identify", "-format", "%m %w %h %z", path});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return r.output;
}

// One picture shape with the answers expected for it; bits picks the write call, and pix_fmt must
// match bits and planes or the decoded bytes cannot equal the expected ones.
struct Png_Case {
    uint16_t width, height, bits, planes;
    const char* pix_fmt;  // what ffmpeg should hand back
    const char* identify;
};

class Png_Readback : public ::testing::TestWithParam<Png_Case> {};

TEST_P(Png_Readback, PngcheckImageMagickAndFfmpegAgree) {
    const Png_Case c = GetParam();
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".png");
    std::string error;
    // Samples, not bytes: 31 x 9 x 3 gives 837 samples, which at 16 bits become 1674 expected
    // bytes.
    const std::size_t samples = std::size_t(c.width) * c.height * c.planes;
    std::vector<uint8_t> expected;
    {
        // The inner scope destroys the writer before any other program opens the file.
        Korvinex::PNG_Processor png(&s, c.width, c.height, c.bits, c.planes, &error);
        if (c.bits == 16) {
            const auto frame = kvx_test::Pattern_16(samples, 1);
            ASSERT_TRUE(png.Write_Frame_16(frame.data())) << error;
            // The low byte goes first because the 16-bit cases decode to little-endian formats:
            // 0x1234 is expected as 0x34, 0x12, although PNG itself stores the high byte first.
            for (uint16_t v : frame) {
                expected.push_back(uint8_t(v));
                expected.push_back(uint8_t(v >> 8));
            }
        } else {
            expected = kvx_test::Pattern_8(samples, 1);
            ASSERT_TRUE(png.Write_Frame_8(expected.data())) << error;
        }
    }
    const std::string path = dir.Path() + "/Moon__000001__data.png";
    const auto check = Run_Process({"pngcheck", path});
    EXPECT_EQ(check.exit_code, 0) << check.output;
    EXPECT_EQ(Identify(path), c.identify);
    // PNG is lossless, so the bytes must match exactly, with no tolerance.
    EXPECT_EQ(Decode(path, c.pix_fmt, dir.Path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Output, Png_Readback,
                         ::testing::Values(Png_Case{64, 48, 8, 1, "gray", "PNG 64 48 8"},
                                           Png_Case{33, 7, 8, 3, "rgb24", "PNG 33 7 8"},
                                           Png_Case{64, 48, 16, 1, "gray16le", "PNG 64 48 16"},
                                           Png_Case{31, 9, 16, 3, "rgb48le", "PNG 31 9 16"}),
                         [](const auto& info) {
                             // gtest needs unique names of letters, digits and underscores; the
                             // two 64x48 cases differ only through their bits, as in
                             // 64x48_8bit_1plane and 64x48_16bit_1plane.
                             const Png_Case& c = info.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
                                    std::to_string(c.bits) + "bit_" + std::to_string(c.planes) + "plane";
                         });

struct Bmp_Case {
    uint16_t width, height, planes;
};

class Bmp_Readback : public ::testing::TestWithParam<Bmp_Case> {};

TEST_P(Bmp_Readback, ImageMagickAndFfmpegReadThePixels) {
    const Bmp_Case c = GetParam();
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".bmp");
    std::string error;
    const auto frame = kvx_test::Pattern_8(std::size_t(c.width) * c.height * c.planes, 4);
    {
        Korvinex::BMP_Processor bmp(&s, c.width, c.height, c.planes, &error);
        ASSERT_TRUE(bmp.Write_Frame_8(frame.data())) << error;
    }
    const std::string path = dir.Path() + "/Moon__000001__data.bmp";
    // The depth is per channel, so colour files also report 8, not 24.
    EXPECT_EQ(Identify(path), "BMP3 " + std::to_string(c.width) + " " + std::to_string(c.height) + " 8");
    // Colour frames arrive blue first and are stored as they arrive.
    std::vector<uint8_t> expected;
    // Both kinds are compared as three bytes per pixel: pixel 5 of a grey frame is frame[5] three
    // times, of a colour frame frame[15] to frame[17].
    for (std::size_t i = 0; i < std::size_t(c.width) * c.height; ++i)
        for (int k = 0; k < 3; ++k) expected.push_back(c.planes == 1 ? frame[i] : frame[i * 3 + k]);
    EXPECT_EQ(Decode(path, "bgr24", dir.Path()), expected);
    // The top row of the frame is the top row of the picture.
    const auto corner = Run_Process({"identify", "-format", "%[pixel:p{0,0}]", path});
    ASSERT_EQ(corner.exit_code, 0);
    // The expected bytes are in blue, green, red order, while ImageMagick prints red first.
    const int b = expected[0], g = expected[1], r = expected[2];
    const std::string want_rgb = "srgb(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ")";
    const std::string want_grey = "gray(" + std::to_string(r) + ")";
    // ImageMagick may name a grey pixel either way; its three channels are equal there, so red
    // alone gives the grey value.
    EXPECT_TRUE(corner.output == want_rgb || corner.output == want_grey) << corner.output;
}

// BMP rows are padded to a multiple of four bytes: the colour widths 641 and 7 give rows of 1923
// and 21 bytes, padded to 1924 and 24, so a padding mistake would shift the decoded pixels.
INSTANTIATE_TEST_SUITE_P(Output, Bmp_Readback,
                         ::testing::Values(Bmp_Case{64, 48, 1}, Bmp_Case{641, 5, 3}, Bmp_Case{7, 3, 3}),
                         [](const auto& info) {
                             const Bmp_Case& c = info.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
                                    std::to_string(c.planes) + "plane";
                         });

}  // namespace
