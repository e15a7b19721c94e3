// What the calibration dialog decides without a window: file types, which
// masters fit the set-up and why not, the flat multipliers, the colour text,
// the mean-level text and the realtime code.
#include "ui/capture/calibration_masters.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace CM = Calibration_Masters;

// The table shows that two characters decide the type, so "fit" and "fts" both mean FITS. Letter
// case must agree within the pair: "TIF" is taken but "Tiff" is not.
TEST(Calibration_Masters, FileTypeFromTheFirstTwoCharactersOfTheExtension) {
    struct Case {
        const char* path;
        CM::File_Type type;
    };
    // Two rows cover paths without a usable extension. "tiles" has no dot, yet its own first two
    // letters make it a TIFF, while the last dot of "/data/v1.2/frame" belongs to a folder and
    // yields nothing.
    for (const Case& c : {Case{"/data/dark.tiff", CM::Tiff}, Case{"/data/dark.TIF", CM::Tiff},
                          Case{"/data/dark.Tiff", CM::Unsupported}, Case{"/data/flat.fits", CM::Fits},
                          Case{"/data/flat.FIT", CM::Fits}, Case{"/data/flat.fts", CM::Fits},
                          Case{"/data/flat.FTS", CM::Fits}, Case{"/data/flat.png", CM::Unsupported},
                          Case{"tiles", CM::Tiff}, Case{"/data/v1.2/frame", CM::Unsupported},
                          Case{"", CM::Unsupported}}) {
        EXPECT_EQ(CM::File_Type_Of(c.path), c.type) << c.path;
    }
}

// Each row of the table pairs a master's size, planes and depth with a set-up and expects either
// empty strings or the exact caption and text shown to the user, so any change of wording must be
// made here too.
TEST(Calibration_Masters, MasterMustMatchSizeThenColourThenDepth) {
    // The set-ups are built by copying: all three share 640 x 480, and integrating differs from
    // mono_16 only in its flag. The rows for rgb_8 rely on sixteen_bit and integration being false
    // by default.
    CM::Setup rgb_8;
    rgb_8.width = 640;
    rgb_8.height = 480;
    rgb_8.data_channels = 3;
    CM::Setup mono_16 = rgb_8;
    mono_16.data_channels = 1;
    mono_16.sixteen_bit = true;
    CM::Setup integrating = mono_16;
    integrating.integration = true;

    struct Case {
        const char* name;
        // Depth is in bits per sample, and a negative value marks floating-point samples, as
        // BITPIX does in FITS: -32 is a 32-bit float.
        int width, height, planes, depth;
        CM::Setup setup;
        const char* caption;  // "" fits
        const char* text;
    };
    // The grey master row is wrong in both planes and depth but expects the colour message, which
    // pins colour ahead of depth. The two 8-bit rows for 16-bit data use the same master, so only
    // the integration flag accounts for the extra paragraph.
    const std::vector<Case> cases = {
        {"fits", 640, 480, 3, 8, rgb_8, "", ""},
        {"another height", 640, 481, 3, 8, rgb_8, "Notice",
         "The resolution of your calibration frame does not match your current settings.\n\nSupplied: 640 x 481 but "
         "should be: 640 x 480\n\nPlease load a calibration frame to match your intended capture."},
        {"grey master for RGB data, before its depth", 640, 480, 1, 16, rgb_8, "Warning",
         "You are currently configured to capture RGB data but the supplied calibration frame is not RGB.\n\nPlease "
         "load a calibration frame to match your intended capture."},
        {"RGB master for grey data", 640, 480, 3, 16, mono_16, "Warning",
         "You are currently configured to capture greyscale data but the supplied calibration frame is not "
         "greyscale.\n\nPlease load a calibration frame to match your intended capture."},
        {"8-bit master for 16-bit data", 640, 480, 1, 8, mono_16, "Warning",
         "You are currently configured to capture 16-bit data but the supplied calibration frame is 8-bit.\n\nPlease "
         "load a calibration frame to match your intended capture."},
        {"8-bit master while integrating", 640, 480, 1, 8, integrating, "Warning",
         "You are currently configured to capture 16-bit data but the supplied calibration frame is 8-bit.\n\nFrame "
         "integration operates in 16-Bit mode. If you would like to calibrate frame integrated data then capture the "
         "calibration frames with your required integration level already set.\n\nPlease load a calibration frame to "
         "match your intended capture."},
        {"16-bit master for 8-bit data", 640, 480, 3, 16, rgb_8, "Warning",
         "You are currently configured to capture 8-bit data but the supplied calibration frame is 16-bit.\n\n"
         "Please load a calibration frame to match your intended capture."},
        {"32-bit FITS for 8-bit data", 640, 480, 3, 32, rgb_8, "Warning",
         "You are currently configured to capture 8-bit data but the supplied calibration frame is 32-bit.\n\n"
         "Please load a calibration frame to match your intended capture."},
        {"floating-point FITS for 16-bit data", 640, 480, 1, -32, mono_16, "Warning",
         "You are currently configured to capture 16-bit data but the supplied calibration frame is "
         "floating-point.\n\nPlease load a calibration frame to match your intended capture."},
    };
    for (const Case& c : cases) {
        // All rows share the same assertions, so the row's name is needed to tell which one
        // failed.
        SCOPED_TRACE(c.name);
        const CM::Refusal refusal = CM::Check_Master(c.width, c.height, c.planes, c.depth, c.setup);
        // An empty expected text means the master is accepted, so a row with a caption but no text
        // would contradict itself.
        EXPECT_EQ(refusal.Refused(), std::string(c.text) != "");
        EXPECT_EQ(refusal.caption, c.caption);
        EXPECT_EQ(refusal.text, c.text);
    }
}

// A multiplier is the plane's median divided by the sample, so samples darker than the median are
// raised and brighter ones lowered.
TEST(Calibration_Masters, FlatMultiplierIsThePlaneMedianOverTheSample) {
    // Sorted 10, 20, 30, 40: the element at 4 / 2 is the median, 30.
    const std::vector<uint16_t> grey = {10, 40, 20, 30};
    // Results follow the input order, not the sorted one: 30 / 10 = 3.0, 30 / 40 = 0.75, 30 / 20 =
    // 1.5 and 30 / 30 = 1.0.
    EXPECT_EQ(CM::Flat_Multipliers(grey.data(), 4, 1), (std::vector<double>{3.0, 0.75, 1.5, 1.0}));

    // Each colour plane has its own median: red 100, green 50, blue 8.
    const std::vector<uint8_t> rgb = {100, 50, 8, 200, 25, 4, 50, 100, 16};
    // Samples are interleaved by pixel on both sides. The second pixel, 200, 25, 4, gives 100 /
    // 200 = 0.5, 50 / 25 = 2.0 and 8 / 4 = 2.0.
    EXPECT_EQ(CM::Flat_Multipliers(rgb.data(), 3, 3),
              (std::vector<double>{1.0, 1.0, 1.0, 0.5, 2.0, 2.0, 2.0, 0.5, 0.5}));
}

TEST(Calibration_Masters, FlatWithDeadPixelsOrNoLight) {
    // A dead pixel keeps its value; it does not become a division by zero.
    const std::vector<uint16_t> dead = {0, 100, 100, 50};
    // Sorted 0, 50, 100, 100, the median is 100. The zero sample gets the neutral 1.0, and 50 gets
    // 100 / 50 = 2.0.
    EXPECT_EQ(CM::Flat_Multipliers(dead.data(), 4, 1), (std::vector<double>{1.0, 1.0, 1.0, 2.0}));
    // Mostly black: the median is 0 and every multiplier would be 0.
    const std::vector<uint8_t> dark = {0, 0, 0, 9};
    EXPECT_THROW(CM::Flat_Multipliers(dark.data(), 4, 1), std::runtime_error);
    // Two RGB pixels whose green samples are both 0. Red and blue have a median of 10, so one
    // plane without light is enough to refuse the whole flat.
    const std::vector<uint8_t> one_dark_plane = {10, 0, 10, 10, 0, 10};
    EXPECT_THROW(CM::Flat_Multipliers(one_dark_plane.data(), 2, 3), std::runtime_error);
}

TEST(Calibration_Masters, ColourTextAndChannels) {
    struct Case {
        bool colour, raw_bayer;
        int debayer_mode;
        bool greyscale;
        const char* text;
        int channels;
    };
    // The debayer mode counts only for raw Bayer data from a colour camera: the first row passes
    // mode 2 and still gets one grey channel, and the last passes mode 0 and still gets RGB.
    // Converting to greyscale after debayering brings three channels back to one.
    for (const Case& c : {Case{false, false, 2, false, "Greyscale", 1}, Case{true, true, 1, false, "RAW", 1},
                          Case{true, true, 2, false, "RGB", 3}, Case{true, true, 2, true, "Greyscale (transformed)", 1},
                          Case{true, false, 0, false, "RGB", 3}}) {
        const CM::Colour colour = CM::Colour_Of(c.colour, c.raw_bayer, c.debayer_mode, c.greyscale);
        // The text is a C string, so its characters must be compared; EXPECT_EQ would compare the
        // pointers.
        EXPECT_STREQ(colour.text, c.text);
        EXPECT_EQ(colour.channels, c.channels);
    }
}

TEST(Calibration_Masters, MeanLevelInPercentOfFullScale) {
    struct Case {
        int level;
        bool sixteen;
        int mapping, adc;
        const char* text;
    };
    // With mapping 0, full scale for 16-bit data follows the ADC depth: 2048 of 4096 is 50%. With
    // mapping 1 it is the whole 16-bit range, so 2048 of 65536 is about 3%. A level beyond the
    // ADC's range stops at 100%, and -1 reads as an error. For 8-bit data the ADC depth plays no
    // part, and 107 of 255, 41.96%, is rounded up to 42%.
    for (const Case& c : {Case{-1, true, 0, 12, "Error"}, Case{2048, true, 0, 12, "50%"}, Case{2048, true, 1, 12, "3%"},
                          Case{8192, true, 0, 14, "50%"}, Case{65535, true, 0, 10, "100%"}, Case{107, false, 0, 12, "42%"},
                          Case{0, false, 0, 8, "0%"}}) {
        EXPECT_EQ(CM::Level_Text(c.level, c.sixteen, c.mapping, c.adc), c.text) << c.level;
    }
}

// For modes 0 and 1 the expected codes follow 6 + 3 * mode, plus 1 for the first flag and 2 for
// the second: mode 1 with both gives 6 + 3 + 1 + 2 = 12.
TEST(Calibration_Masters, RealtimeCodeByModeAndCorrections) {
    EXPECT_EQ(CM::Realtime_Code(0, true, false, 6), 7);
    EXPECT_EQ(CM::Realtime_Code(0, false, true, 6), 8);
    EXPECT_EQ(CM::Realtime_Code(0, true, true, 6), 9);
    // Without either flag the result is 6 in both modes, whatever the last argument holds; here 9
    // is dropped.
    EXPECT_EQ(CM::Realtime_Code(0, false, false, 9), 6);
    EXPECT_EQ(CM::Realtime_Code(1, true, false, 6), 10);
    EXPECT_EQ(CM::Realtime_Code(1, false, true, 6), 11);
    EXPECT_EQ(CM::Realtime_Code(1, true, true, 6), 12);
    EXPECT_EQ(CM::Realtime_Code(1, false, false, 12), 6);
    // For mode -1 the flags are ignored and the last argument comes back unchanged.
    EXPECT_EQ(CM::Realtime_Code(-1, true, true, 8), 8);
}

}  // namespace
