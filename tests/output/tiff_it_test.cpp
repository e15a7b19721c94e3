// TIFF files as libtiff's own tools and ImageMagick read them.
#include "output/tiff_processor.h"

#include <gtest/gtest.h>

#include "capture/capture_state.h"
#include "output_test_support.h"
#include "support/process.h"

namespace {

using kvx_test::Run_Process;
using kvx_test::Scratch_Dir;
using kvx_test::Settings_For;

struct Info_Case {
    uint16_t width, height, bits, planes;
    const char* photometric;
};

class Tiff_Info : public ::testing::TestWithParam<Info_Case> {};

TEST_P(Tiff_Info, TiffinfoAndImageMagickReadTheTags) {
    const Info_Case c = GetParam();
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".tiff");
    Capture_State state;
    std::string error;
    const std::size_t samples = std::size_t(c.width) * c.height * c.planes;
    {
        Korvinex::TIFF_Processor tiff(&s, &state, c.width, c.height, c.bits, c.planes, &error);
        ASSERT_TRUE(c.bits == 16 ? tiff.Write_Frame_16(kvx_test::Pattern_16(samples, 2).data())
                                 : tiff.Write_Frame_8(kvx_test::Pattern_8(samples, 2).data()))
            << error;
    }
    const std::string path = dir.Path() + "/Moon__000001__data.tiff";
    const auto info = Run_Process({"tiffinfo", path});
    ASSERT_EQ(info.exit_code, 0) << info.output;
    const std::string& out = info.output;
    EXPECT_NE(out.find("Image Width: " + std::to_string(c.width) + " Image Length: " + std::to_string(c.height)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Bits/Sample: " + std::to_string(c.bits)), std::string::npos) << out;
    EXPECT_NE(out.find("Samples/Pixel: " + std::to_string(c.planes)), std::string::npos) << out;
    EXPECT_NE(out.find("Compression Scheme: None"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("Photometric Interpretation: ") + c.photometric), std::string::npos) << out;
    EXPECT_NE(out.find("Planar Configuration: single image plane"), std::string::npos) << out;
    EXPECT_NE(out.find("Orientation: row 0 top, col 0 lhs"), std::string::npos) << out;
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;

    const auto identify = Run_Process({"identify", "-format", "%m %w %h %z", path});
    ASSERT_EQ(identify.exit_code, 0) << identify.output;
    EXPECT_EQ(identify.output, "TIFF " + std::to_string(c.width) + " " + std::to_string(c.height) + " " +
                                   std::to_string(c.bits));
}

INSTANTIATE_TEST_SUITE_P(Output, Tiff_Info,
                         ::testing::Values(Info_Case{640, 480, 8, 1, "min-is-black"},
                                           Info_Case{64, 48, 8, 3, "RGB color"},
                                           Info_Case{64, 480, 16, 1, "min-is-black"},
                                           Info_Case{33, 5, 16, 3, "RGB color"}),
                         [](const auto& info) {
                             const Info_Case& c = info.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
                                    std::to_string(c.bits) + "bit_" + std::to_string(c.planes) + "plane";
                         });

}  // namespace
