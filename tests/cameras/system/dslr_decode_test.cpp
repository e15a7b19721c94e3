// The digital camera processor's decoders: DNG camera raw files of each
// colour-filter order, made here with libtiff, decoded through LibRaw into
// the sensor's mosaic with the Bayer pattern of its corner pixels; JPEG
// photographs, made with TurboJPEG, decoded in the channel order of the
// output format; and the texts of a raw/JPEG mismatch.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cameras/system/dslr_test_support.h"
#include "support/temp_folder.h"

namespace {

using kvx_test::Dslr_Rig;
using kvx_test::Error_Of;
using kvx_test::Test_Colours;

// Each test loads a made photograph into the fake camera, exposes one frame through the processor
// and compares the buffer with the colours the photograph was made of. Expose_Frame_16 serves raw
// files and Expose_Frame_8 JPEG; both return 1 when the image has a new size and 0 when the buffer
// is reused, and the caller frees that buffer with delete[]. The three raw levels lie far apart,
// so a site decoded as the wrong colour cannot pass within the 3 percent tolerance.
constexpr Test_Colours Raw_Levels{3000, 2000, 1000};

// The level of a processed sample made from a raw level of 4095 at most.
double Scaled(uint16_t level) { return level * 65535.0 / 4095.0; }

// One made sensor and the pattern number the processor must report for it.
struct Raw_Case {
    // Filters of the first two rows, read row by row: the letter at (row % 2) * 2 + column % 2.
    const char* order;
    int height;
    int pattern;  // the engine's number: 0 RGGB, 1 BGGR, 2 GBRG, 3 GRBG
};

class Dslr_Raw_Decode : public testing::TestWithParam<Raw_Case> {};

TEST_P(Dslr_Raw_Decode, EachSiteKeepsItsFilterColourAndThePatternIsNamed) {
    const Raw_Case c = GetParam();
    const int width = 64;
    kvx_test::Raw_Rig rig(c.order, width, c.height, Raw_Levels);
    // Make_Dng returns an empty string when libtiff cannot create the file; going on would test
    // nothing.
    ASSERT_FALSE(rig.dng.empty());
    uint16_t brightest = 0;
    uint16_t dimmest = 0;
    // The processor writes through these pointers during the exposure, so both variables must
    // outlive it.
    rig.processor.Set_Level_Outputs(&brightest, &dimmest);

    uint16_t* frame = nullptr;
    EXPECT_EQ(rig.processor.Expose_Frame_16(&frame), 1);  // the first image is a new size
    ASSERT_NE(frame, nullptr);
    uint16_t w = 0;
    uint16_t h = 0;
    rig.processor.Get_Frame_Size(w, h);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, c.height);
    // Two bytes a site: 64 * 48 * 2 = 6144, or 6016 for 47 rows.
    EXPECT_EQ(rig.processor.Get_Buffer_Size(), uint32_t{w} * h * 2);
    EXPECT_EQ(rig.processor.Get_Bayer_Pattern(), c.pattern);

    // Every site away from the border holds its own colour's level.
    for (int r = 2; r < h - 2; ++r)
        for (int col = 2; col < w - 2; ++col) {
            // For GBRG, row 3 and column 2 give index 1 * 2 + 0 = 2, the letter R.
            const char letter = c.order[(r % 2) * 2 + col % 2];
            const uint16_t level = letter == 'R' ? Raw_Levels.red : letter == 'G' ? Raw_Levels.green : Raw_Levels.blue;
            // Red's 3000 becomes about 48011 with a tolerance of 1440, and blue's 1000 about 16004
            // with 480, so the ranges never meet.
            ASSERT_NEAR(frame[r * w + col], Scaled(level), Scaled(level) * 0.03)
                << c.order << " row " << r << " column " << col;
        }
    // With endpoint_trim left unset, the reported levels are the ends of the 16-bit range,
    // although the brightest sites checked above reach only about 48011.
    EXPECT_EQ(brightest, 65535);
    EXPECT_EQ(dimmest, 0);
    delete[] frame;
}

// Each order runs with 48 and 47 rows and expects the same number, so the pattern may not depend
// on whether the height is even or odd.
INSTANTIATE_TEST_SUITE_P(Orders, Dslr_Raw_Decode,
                         testing::Values(Raw_Case{"RGGB", 48, 0}, Raw_Case{"BGGR", 48, 1},
                                         Raw_Case{"GBRG", 48, 2}, Raw_Case{"GRBG", 48, 3},
                                         Raw_Case{"RGGB", 47, 0}, Raw_Case{"BGGR", 47, 1},
                                         Raw_Case{"GBRG", 47, 2}, Raw_Case{"GRBG", 47, 3}));

TEST(Dslr_Raw_Decode_Buffers, TheBufferIsKeptForTheSameSizeAndTrimmedLevelsAreMeasured) {
    kvx_test::Raw_Rig rig("RGGB", 64, 48, Raw_Levels);
    uint16_t brightest = 0;
    uint16_t dimmest = 0;
    rig.processor.Set_Level_Outputs(&brightest, &dimmest);
    // Trimming makes the outputs report the image's own extremes, checked below against red and
    // blue.
    rig.state.endpoint_trim.store(true);

    uint16_t* frame = nullptr;
    EXPECT_EQ(rig.processor.Expose_Frame_16(&frame), 1);
    // The size change of the first exposure is taken before the second, which must then report
    // none.
    rig.processor.Take_Resize_Event();
    EXPECT_TRUE(rig.processor.Is_Frame_Resized());
    uint16_t* const first = frame;
    // The same pointer goes in again: the processor finds the old buffer there and fills it, as
    // the size is still 64 by 48.
    EXPECT_EQ(rig.processor.Expose_Frame_16(&frame), 0);
    EXPECT_EQ(frame, first);  // reused, not made again
    EXPECT_FALSE(rig.processor.Is_Frame_Resized());
    EXPECT_NEAR(brightest, Scaled(Raw_Levels.red), Scaled(Raw_Levels.red) * 0.03);
    EXPECT_NEAR(dimmest, Scaled(Raw_Levels.blue), Scaled(Raw_Levels.blue) * 0.03);
    delete[] frame;
}

// An output format number and whether its pixels start with blue; green is in the middle either
// way.
struct Jpeg_Case {
    int output_format;
    bool blue_first;
};

class Dslr_Jpeg_Decode : public testing::TestWithParam<Jpeg_Case> {};

TEST_P(Dslr_Jpeg_Decode, TheChannelsComeInTheOrderOfTheOutputFormat) {
    const Jpeg_Case c = GetParam();
    Dslr_Rig rig;
    rig.Camera().photo_data = kvx_test::Make_Jpeg(40, 30, {200, 120, 40});
    rig.Camera().photo_name = "IMG_0001.JPG";
    rig.Open();
    rig.processor.Discover_Pixel_Formats();
    rig.processor.Select_Pixel_Format(1);
    rig.state.output_format.store(c.output_format);

    uint8_t* frame = nullptr;
    EXPECT_EQ(rig.processor.Expose_Frame_8(&frame), 1);
    ASSERT_NE(frame, nullptr);
    uint16_t w = 0;
    uint16_t h = 0;
    rig.processor.Get_Frame_Size(w, h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(rig.processor.Get_Buffer_Size(), 40u * 30u * 3u);
    // Row 15, column 20 is the middle of the image: (15 * 40 + 20) * 3 = 1860, the first of the
    // pixel's three bytes.
    const uint8_t* pixel = frame + (15 * 40 + 20) * 3;
    const int first = c.blue_first ? 40 : 200;
    const int last = c.blue_first ? 200 : 40;
    EXPECT_NEAR(pixel[0], first, 3);
    EXPECT_NEAR(pixel[1], 120, 3);
    EXPECT_NEAR(pixel[2], last, 3);
    delete[] frame;
}

INSTANTIATE_TEST_SUITE_P(Formats, Dslr_Jpeg_Decode,
                         testing::Values(Jpeg_Case{0, true}, Jpeg_Case{1, true}, Jpeg_Case{2, true},
                                         Jpeg_Case{3, false}, Jpeg_Case{5, false}));

TEST(Dslr_Decode_Mismatch, TheCameraSendingTheOtherKindOfFileIsNamed) {
    kvx_test::Temp_Folder folder("kvx_dng");
    // The path is needed by libtiff alone; the camera is handed the bytes read back from it.
    const std::string dng = kvx_test::Make_Dng(folder.File("test.dng"), "RGGB", 64, 48, Raw_Levels);
    const std::string jpeg = kvx_test::Make_Jpeg(40, 30, {200, 120, 40});
    {
        Dslr_Rig rig;
        rig.Camera().photo_data = dng;
        rig.Open();
        uint8_t* frame = nullptr;
        EXPECT_EQ(Error_Of([&] { rig.processor.Expose_Frame_8(&frame); }),
                  "JPEG / RAW Mismatch.\n\nMake sure that the camera is configured for JPEG. This value "
                  "can be changed from the 'Camera Setup' control group");
        // A failed exposure leaves the pointer null, so there is nothing to free.
        EXPECT_EQ(frame, nullptr);
    }
    {
        Dslr_Rig rig;
        rig.Camera().photo_data = jpeg;
        rig.Open();
        uint16_t* frame = nullptr;
        EXPECT_EQ(Error_Of([&] { rig.processor.Expose_Frame_16(&frame); }),
                  "JPEG / RAW Mismatch.\n\nMake sure that the DSLR is configured to use RAW. This value "
                  "can be changed from the 'Camera Setup' control group.\n\nThis message could also "
                  "indiate an unsupported raw format.");
        EXPECT_EQ(frame, nullptr);
        // The decoder is made anew: a raw file decodes afterwards.
        rig.Camera().photo_data = dng;
        // The failed JPEG set no size, so this still counts as the first image and returns 1.
        EXPECT_EQ(rig.processor.Expose_Frame_16(&frame), 1);
        delete[] frame;
    }
}

}  // namespace
