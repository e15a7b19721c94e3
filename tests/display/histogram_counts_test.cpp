// The histogram's counting and scaling on small known frames: which bin each
// channel counts a pixel into for 8-bit and 16-bit, mono and colour frames,
// how 16-bit samples fold into the 256 bins by the ADC depth, and the bar
// tops on the linear and the logarithmic scale.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "display/histogram_counts.h"

namespace {

using namespace Korvinex;

// The non-empty bins of one colour, bin -> count.
std::map<int, int> Counted(const Histogram_Counter& counter, int colour = 0) {
    std::map<int, int> bins;
    const auto& values = counter.Values(colour);
    for (int i = 0; i < Histogram_Bin_Count; ++i)
        if (values[static_cast<std::size_t>(i)] != 0) bins[i] = values[static_cast<std::size_t>(i)];
    return bins;
}

struct Count_Case {
    const char* what;
    int channel;
    std::vector<uint16_t> samples;  // interleaved
    int channels;
    bool sixteen;
    int adc_mapping;
    int adc_bits;
    bool blue_first;
    // Expected counts per colour (one map, or three for "RGB").
    std::vector<std::map<int, int>> expected;
};

void PrintTo(const Count_Case& c, std::ostream* out) { *out << c.what; }

class Histogram_Count : public ::testing::TestWithParam<Count_Case> {};

TEST_P(Histogram_Count, CountsEachPixelIntoItsBin) {
    const Count_Case& c = GetParam();
    std::vector<uint8_t> bytes(c.samples.begin(), c.samples.end());
    Histogram_Frame frame;
    frame.samples = c.sixteen ? static_cast<const void*>(c.samples.data()) : bytes.data();
    frame.sample_bytes = c.sixteen ? 2 : 1;
    frame.channels = c.channels;
    frame.pixels = c.samples.size() / static_cast<std::size_t>(c.channels);
    frame.blue_first = c.blue_first;
    Histogram_Counter counter;
    counter.Set_Channel(c.channel);
    counter.Count(frame, Fold_For(c.sixteen, c.adc_mapping, c.adc_bits));
    ASSERT_EQ(counter.Colours(), static_cast<int>(c.expected.size()));
    for (std::size_t colour = 0; colour < c.expected.size(); ++colour)
        EXPECT_EQ(Counted(counter, static_cast<int>(colour)), c.expected[colour]) << "colour " << colour;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Histogram_Count,
    ::testing::Values(
        Count_Case{"Mono8Grey", Histogram_Channel_Grey, {10, 10, 10, 255, 0}, 1, false, 0, 8, false,
                   {{{0, 1}, {10, 3}, {255, 1}}}},
        // (10, 20, 31): the mean is 20; the luminance 2.99 + 11.74 + 3.534 = 18.264.
        Count_Case{"Rgb8Average", Histogram_Channel_Rgb_Average, {10, 20, 31}, 3, false, 0, 8, false,
                   {{{20, 1}}}},
        Count_Case{"Rgb8Luminance", Histogram_Channel_Luminance, {10, 20, 31, 255, 255, 255}, 3, false, 0, 8,
                   false, {{{18, 1}, {255, 1}}}},
        // 0.886 rounds up, 0.456 down, and 7.5 (0, 12, 4) exactly away from zero.
        Count_Case{"Rgb8LuminanceRounds", Histogram_Channel_Luminance, {1, 1, 0, 0, 0, 4, 0, 12, 4}, 3, false,
                   0, 8, false, {{{0, 1}, {1, 1}, {8, 1}}}},
        Count_Case{"Rgb8Red", Histogram_Channel_Red, {10, 20, 31, 11, 21, 32}, 3, false, 0, 8, false,
                   {{{10, 1}, {11, 1}}}},
        Count_Case{"Rgb8Green", Histogram_Channel_Green, {10, 20, 31}, 3, false, 0, 8, false, {{{20, 1}}}},
        Count_Case{"Rgb8Blue", Histogram_Channel_Blue, {10, 20, 31}, 3, false, 0, 8, false, {{{31, 1}}}},
        Count_Case{"Rgb8ThreeColours", Histogram_Channel_Rgb, {10, 20, 31, 10, 40, 31}, 3, false, 0, 8, false,
                   {{{10, 2}}, {{20, 1}, {40, 1}}, {{31, 2}}}},
        // The AVI and BMP outputs keep colour frames blue first: "R" still
        // counts the red samples.
        Count_Case{"Bgr8RedIsRed", Histogram_Channel_Red, {31, 20, 10}, 3, false, 0, 8, true, {{{10, 1}}}},
        Count_Case{"Bgr8ThreeColours", Histogram_Channel_Rgb, {31, 20, 10}, 3, false, 0, 8, true,
                   {{{10, 1}}, {{20, 1}}, {{31, 1}}}},
        // A colour frame on the grey channel counts its greyscale level:
        // (0.21 x 100 + 0.72 x 200 + 0.07 x 50) = 168.5, truncated.
        Count_Case{"Rgb8AsGrey", Histogram_Channel_Grey, {100, 200, 50}, 3, false, 0, 8, false, {{{168, 1}}}},
        // A one-sample pixel stands in for all three samples.
        Count_Case{"Mono8Rgb", Histogram_Channel_Rgb, {7}, 1, false, 0, 8, false, {{{7, 1}}, {{7, 1}}, {{7, 1}}}},
        // 12-bit camera, samples scaled to the ADC depth: groups of 16, and
        // samples from 4096 up are counted in no bin.
        Count_Case{"Mono16Adc12", Histogram_Channel_Grey, {0, 15, 16, 4095, 4096, 65535}, 1, true, 0, 12, false,
                   {{{0, 2}, {1, 1}, {255, 1}}}},
        Count_Case{"Mono16Adc14", Histogram_Channel_Grey, {63, 64, 16383, 16384}, 1, true, 0, 14, false,
                   {{{0, 1}, {1, 1}, {255, 1}}}},
        // Samples as the camera delivers them (mapping on): the full 16 bits.
        Count_Case{"Mono16Mapped", Histogram_Channel_Grey, {255, 256, 4096, 65535}, 1, true, 1, 12, false,
                   {{{0, 1}, {1, 1}, {16, 1}, {255, 1}}}},
        Count_Case{"Mono16Adc16", Histogram_Channel_Grey, {511, 65535}, 1, true, 0, 16, false,
                   {{{1, 1}, {255, 1}}}},
        Count_Case{"Rgb16ThreeColours", Histogram_Channel_Rgb, {4095, 0, 2048}, 3, true, 0, 12, false,
                   {{{255, 1}}, {{0, 1}}, {{128, 1}}}},
        Count_Case{"Rgb16Luminance", Histogram_Channel_Luminance, {65535, 65535, 65535}, 3, true, 0, 16, false,
                   {{{255, 1}}}}),
    [](const ::testing::TestParamInfo<Count_Case>& info) { return info.param.what; });

// Bar tops from counts; 0 is a full bar and 130 an empty one.
std::vector<int32_t> Tops(int mode, const std::map<int, int>& counts, int channel = Histogram_Channel_Grey) {
    std::vector<uint8_t> frame;
    for (const auto& [bin, count] : counts) frame.insert(frame.end(), static_cast<std::size_t>(count), uint8_t(bin));
    Histogram_Frame f;
    f.samples = frame.data();
    f.pixels = frame.size();
    Histogram_Counter counter;
    counter.Set_Channel(channel);
    counter.Count(f, Fold_For(false, 0, 8));
    counter.Scale(mode);
    const auto& values = counter.Values(0);
    return std::vector<int32_t>(values.begin(), values.end());
}

TEST(Histogram_Scale, LinearBarsAreScaledToTheLargestCount) {
    // A frame whose every pixel is 10: bin 10 is full, the rest empty.
    std::vector<int32_t> tops = Tops(Histogram_Mode_Linear, {{10, 64}});
    EXPECT_EQ(tops[10], 0);
    EXPECT_EQ(tops[9], Histogram_Plot_Height);
    EXPECT_EQ(tops[255], Histogram_Plot_Height);
    // Half the largest count: half the height, truncated.
    tops = Tops(Histogram_Mode_Linear, {{0, 4}, {1, 2}, {2, 1}});
    EXPECT_EQ(tops[0], 0);
    EXPECT_EQ(tops[1], 65);
    EXPECT_EQ(tops[2], 97);  // (4 - 1) / 4 x 130 = 97.5
}

TEST(Histogram_Scale, LogarithmicBarsFollowTheDecades) {
    // Counts 0, 9 and 99: log10 of count + 1 is 0, 1 and 2.
    const std::vector<int32_t> tops = Tops(Histogram_Mode_Logarithmic, {{5, 9}, {6, 99}});
    EXPECT_EQ(tops[4], 130);
    EXPECT_EQ(tops[5], 65);
    EXPECT_EQ(tops[6], 0);
}

TEST(Histogram_Scale, LogarithmicScaleLiftsSmallCountsThatLinearHides) {
    const std::map<int, int> counts{{100, 1000}, {200, 10}};
    EXPECT_EQ(Tops(Histogram_Mode_Linear, counts)[200], 128);
    EXPECT_EQ(Tops(Histogram_Mode_Logarithmic, counts)[200], 130 - 45);  // 130 / 3.0004 x 1.0414
}

TEST(Histogram_Scale, AFrameWithNothingShownDrawsNoBars) {
    for (int mode : {Histogram_Mode_Linear, Histogram_Mode_Logarithmic}) {
        const std::vector<int32_t> tops = Tops(mode, {});
        for (int32_t top : tops) ASSERT_EQ(top, Histogram_Plot_Height) << mode;
    }
    // Every sample outside the shown range of a 12-bit camera.
    const std::vector<uint16_t> high(8, 5000);
    Histogram_Frame f;
    f.samples = high.data();
    f.pixels = high.size();
    f.sample_bytes = 2;
    Histogram_Counter counter;
    counter.Set_Channel(Histogram_Channel_Grey);
    counter.Count(f, Fold_For(true, 0, 12));
    counter.Scale(Histogram_Mode_Linear);
    for (int32_t top : counter.Values(0)) ASSERT_EQ(top, Histogram_Plot_Height);
}

TEST(Histogram_Scale, EachColourScalesToItsOwnLargestCount) {
    // Red: 4 pixels at 10; green: 2 at 20 and 2 at 30; blue: all at 40.
    const std::vector<uint8_t> frame{10, 20, 40, 10, 20, 40, 10, 30, 40, 10, 30, 40};
    Histogram_Frame f;
    f.samples = frame.data();
    f.pixels = 4;
    f.channels = 3;
    Histogram_Counter counter;
    counter.Set_Channel(Histogram_Channel_Rgb);
    counter.Count(f, Fold_For(false, 0, 8));
    counter.Scale(Histogram_Mode_Linear);
    EXPECT_EQ(counter.Values(0)[10], 0);
    EXPECT_EQ(counter.Values(1)[20], 0);
    EXPECT_EQ(counter.Values(1)[30], 0);
    EXPECT_EQ(counter.Values(2)[40], 0);
    EXPECT_EQ(counter.Values(2)[10], Histogram_Plot_Height);
}

}  // namespace
