/*
 * Checks the arithmetic that turns camera samples into display bytes, with small inputs whose
 * results can be worked out by hand. The sample mapping, the software gain chain and the
 * saturation level each run through a table of named rows, and a failing row prints its name.
 * Histogram equalisation and nearest-sample scaling work on tiny images instead, compared whole,
 * so a stray write to any sample also fails. No state passes from one test to the next.
 */
#include "display/display_mapping.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/preview_fakes.h"

namespace {

using Korvinex::Mapping_16;

// The rows below fill these fields by position, so a field added or moved here shifts the values
// in every row.
struct Map_Case {
    const char* name;
    int transform;
    int multiplier;
    double dimmest, brightest;
    double coefficient, stretch, black_point;
    uint16_t sample;
    int expected;
};

TEST(MapSixteenToEight, EachTransformOnItsReferencePoints) {
    // Linear results are truncated: (2000 - 1000) / (3000 - 1000) x 255 = 127.5 gives 127. Equal
    // levels leave no range to divide by, and the expected result is 0 even for a sample above
    // them. Clipping multiplies first and then limits, so 16 x 16 = 256 becomes 255.
    const Map_Case cases[] = {
        {"linear middle", 1, 1, 1000, 3000, 0.1, 1, 0.2, 2000, 127},
        {"linear dimmest", 1, 1, 1000, 3000, 0.1, 1, 0.2, 1000, 0},
        {"linear brightest", 1, 1, 1000, 3000, 0.1, 1, 0.2, 3000, 255},
        {"linear above the brightest", 1, 1, 1000, 3000, 0.1, 1, 0.2, 4000, 255},
        {"linear below the dimmest", 1, 1, 1000, 3000, 0.1, 1, 0.2, 500, 0},
        {"linear ignores the multiplier", 1, 16, 1000, 3000, 0.1, 1, 0.2, 2000, 127},
        {"linear with equal levels", 1, 1, 2000, 2000, 0.1, 1, 0.2, 2500, 0},
        {"clipping times 16", 0, 16, 0, 0, 0.1, 1, 0.2, 10, 160},
        {"clipping times 16 at the top", 0, 16, 0, 0, 0.1, 1, 0.2, 16, 255},
        {"clipping plain", 0, 1, 0, 0, 0.1, 1, 0.2, 200, 200},
        {"arcsinh stretch", 2, 1, 0, 65535, 0.1, 65535, 0.0, 65535, 224},
        {"arcsinh 1 at the brightest", 3, 1, 0, 65535, 0.1, 1, 0.2, 65535, 255},
        {"arcsinh 1 at zero", 3, 1, 0, 65535, 0.1, 1, 0.2, 0, 0},
        {"arcsinh 2 at the brightest", 4, 1, 0, 65535, 0.1, 1, 0.2, 65535, 255},
        {"logarithmic", 7, 1, 0, 10000, 0.1, 1, 0.2, 100, 63},
        {"logarithmic at the dimmest", 7, 1, 100, 10000, 0.1, 1, 0.2, 100, 0},
        {"no mapping 5", 5, 1, 0, 65535, 0.1, 1, 0.2, 40000, 0},
        {"no mapping 6", 6, 1, 0, 65535, 0.1, 1, 0.2, 40000, 0},
    };
    for (const Map_Case& c : cases) {
        Mapping_16 m;
        m.transform = c.transform;
        m.multiplier = c.multiplier;
        m.dimmest = c.dimmest;
        m.brightest = c.brightest;
        m.coefficient = c.coefficient;
        m.stretch = c.stretch;
        m.black_point = c.black_point;
        EXPECT_EQ(Korvinex::Map_16_To_8(c.sample, m), c.expected) << c.name;
    }
}

TEST(DisplayLookup, GainThenGammaContrastAndBrightnessRows) {
    kvx_test::Lookup_Tables t;
    // The rows that use gamma 9 rely on this row passing values through unchanged, so that gain,
    // contrast and brightness show up alone.
    t.Identity_Gamma(9);
    struct Case {
        const char* name;
        float gain;
        int gamma, contrast, brightness;
        uint8_t value;
        int expected;
    };
    // Contrast and brightness are neutral at 256, so brightness 266 adds 10. Gain is truncated
    // before that: 101 x 0.5 = 50.5 becomes 50, then 60. In the last row brightness -5 is held at
    // row 0, which is black.
    const Case cases[] = {
        {"gain and +10", 2.0f, 9, 256, 266, 100, 210},
        {"gain above the top", 2.0f, 9, 256, 266, 200, 255},
        {"gain truncates", 0.5f, 9, 256, 266, 101, 60},
        {"brightness -256 is black", 1.0f, 9, 256, 0, 200, 0},
        {"full contrast above the middle", 1.0f, 9, 511, 256, 129, 255},
        {"full contrast below the middle", 1.0f, 9, 511, 256, 127, 0},
        {"gamma 2.0", 1.0f, 19, 256, 256, 64, 127},
        {"rows beyond the tables stay inside", 1.0f, 500, 9999, -5, 64, 0},
    };
    for (const Case& c : cases) {
        Capture_State state;
        state.software_gain = c.gain;
        state.software_gamma = c.gamma;
        state.software_contrast = c.contrast;
        state.software_brightness = c.brightness;
        // The settings take the same two steps for each row, so the out-of-range case covers the
        // read and the lookup together, not which of them limits the rows.
        const Korvinex::Software_Chain chain = Korvinex::Read_Software_Chain(state);
        EXPECT_EQ(Korvinex::Display_Lookup(c.value, chain, t.tables), c.expected) << c.name;
    }
}

TEST(SaturationLevel, FollowsTheDepthOfTheSamples) {
    struct Case {
        const char* name;
        int bits, camera_mode, adc_mapping, adc_bits, threshold;
        int expected;
    };
    // The threshold is subtracted from the largest sample value. Left-aligned 12-bit samples peak
    // at 4095 x 16 = 65520, and less 20 that is 65500; unaligned ones peak at 4095, and less 100
    // that is 3995.
    const Case cases[] = {
        {"8 bits", 8, 1, 0, 12, 0, 255},
        {"8 bits with threshold", 8, 1, 0, 12, 5, 250},
        {"Atik 16 bits", 16, 3, 0, 12, 0, 65535},
        {"digital camera whatever the ADC", 16, 4, 0, 14, 35, 65500},
        {"left-aligned samples", 16, 1, 1, 12, 20, 65500},
        {"12-bit ADC", 16, 1, 0, 12, 100, 3995},
        {"10-bit ADC", 16, 1, 0, 10, 0, 1023},
        {"14-bit ADC", 16, 1, 0, 14, 0, 16383},
        {"16-bit ADC", 16, 1, 0, 16, 0, 65535},
        {"unknown ADC depth", 16, 1, 0, 0, 0, 65535},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Korvinex::Saturation_Level(c.bits, c.camera_mode, c.adc_mapping, c.adc_bits,
                                             c.threshold),
                  c.expected)
            << c.name;
}

// Builds four-byte pixels with a zero fourth byte, which the expected images need to keep as well.
std::vector<uint8_t> Grey_Image(const std::vector<uint8_t>& values) {
    std::vector<uint8_t> image;
    for (uint8_t v : values) image.insert(image.end(), {v, v, v, 0});
    return image;
}

TEST(EqualiseDisplay, SpreadsTheLevelsOverTheRange) {
    std::vector<uint8_t> black = Grey_Image({0, 0, 0, 0});
    Korvinex::Equalise_Display(black.data(), 2, 2, 255);
    EXPECT_EQ(black, Grey_Image({0, 0, 0, 0}));

    // The fourth bytes fill bin 0, so one grey level turns white.
    std::vector<uint8_t> grey = Grey_Image({90, 90, 90, 90});
    Korvinex::Equalise_Display(grey.data(), 2, 2, 255);
    EXPECT_EQ(grey, Grey_Image({255, 255, 255, 255}));

    std::vector<uint8_t> two = Grey_Image({10, 20, 10, 20});
    Korvinex::Equalise_Display(two.data(), 1, 4, 255);
    // Half of the twelve grey samples are at or below 10, and 127.5 rounds up to 128; all are at
    // or below 20, hence 255.
    EXPECT_EQ(two, Grey_Image({128, 255, 128, 255}));
}

TEST(ScaleNearest, TakesEveryQthSampleOfEveryQthRow) {
    std::vector<uint8_t> mono(16);
    for (int i = 0; i < 16; ++i) mono[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> out(4, 99);
    Korvinex::Scale_Nearest(out.data(), mono.data(), 4, 4, 2, 2, 1);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 2, 8, 10}));

    std::vector<uint16_t> colour(4 * 2 * 3);
    for (int i = 0; i < 24; ++i) colour[i] = static_cast<uint16_t>(1000 + i);
    std::vector<uint16_t> reduced(2 * 1 * 3, 0);
    Korvinex::Scale_Nearest(reduced.data(), colour.data(), 4, 2, 2, 1, 3);
    // Pixels are taken whole: the second one kept is source pixel 2, whose three samples start at
    // index 2 x 3 = 6.
    EXPECT_EQ(reduced, (std::vector<uint16_t>{1000, 1001, 1002, 1006, 1007, 1008}));

    std::vector<uint8_t> untouched(4, 99);
    // Two channels are not handled, so the output must keep its fill of 99.
    Korvinex::Scale_Nearest(untouched.data(), mono.data(), 4, 4, 2, 2, 2);
    EXPECT_EQ(untouched, (std::vector<uint8_t>{99, 99, 99, 99}));
}

}  // namespace
