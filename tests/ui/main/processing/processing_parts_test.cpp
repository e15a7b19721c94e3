// The engine's demosaic and white balance as the main window makes them:
// the frame geometry and pattern reach the demosaic unchanged, and the white
// balance follows the user's brightness compensation choice.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "capture/capture_state.h"
#include "ui/main/processing/processing_parts.h"

namespace {

// An RGGB mosaic of a flat colour: red 200, green 100, blue 40.
template <typename T>
std::vector<T> Flat_Mosaic(int width, int height, T scale) {
    std::vector<T> raw(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool even_row = y % 2 == 0;
            const bool even_col = x % 2 == 0;
            T v = 100;
            if (even_row && even_col) v = 200;
            if (!even_row && !even_col) v = 40;
            raw[size_t(y) * width + x] = static_cast<T>(v * scale);
        }
    return raw;
}

TEST(Processing_Parts, DemosaicGivesTheFlatColourOnEveryPixelForEachAlgorithm) {
    auto demosaic = Korvinex::Make_Bayer_Demosaic();
    // A frame wider than high, so that a width and height swapped on the way
    // would show.
    const int width = 24;
    const int height = 10;
    for (int algorithm : {1024, 1025, 1026, 1027}) {
        const auto raw8 = Flat_Mosaic<uint8_t>(width, height, 1);
        std::vector<uint8_t> rgb8(raw8.size() * 3, 0);
        demosaic->Demosaic_8(raw8.data(), rgb8.data(), 0, 2, algorithm, width, height, 0, 8);
        const auto raw16 = Flat_Mosaic<uint16_t>(width, height, 256);
        std::vector<uint16_t> rgb16(raw16.size() * 3, 0);
        demosaic->Demosaic_16(raw16.data(), rgb16.data(), 0, 2, algorithm, width, height, 1, 16);
        // Away from the border every algorithm reproduces a flat colour.
        for (int y = 3; y < height - 3; ++y)
            for (int x = 3; x < width - 3; ++x) {
                const size_t i = (size_t(y) * width + x) * 3;
                EXPECT_EQ(rgb8[i], 200) << algorithm << " at " << x << "," << y;
                EXPECT_EQ(rgb8[i + 1], 100) << algorithm;
                EXPECT_EQ(rgb8[i + 2], 40) << algorithm;
                EXPECT_EQ(rgb16[i], 200 * 256) << algorithm;
                EXPECT_EQ(rgb16[i + 1], 100 * 256) << algorithm;
                EXPECT_EQ(rgb16[i + 2], 40 * 256) << algorithm;
            }
    }
}

double Mean(const std::vector<uint8_t>& frame) {
    return std::accumulate(frame.begin(), frame.end(), 0.0) / double(frame.size());
}

// A colour cast with some texture, so that the balance has work to do.
std::vector<uint8_t> Cast_Frame(int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (size_t p = 0; p < size_t(width) * height; ++p) {
        const int t = int(p % 7) * 3;
        rgb[p * 3] = static_cast<uint8_t>(150 + t);
        rgb[p * 3 + 1] = static_cast<uint8_t>(90 + t);
        rgb[p * 3 + 2] = static_cast<uint8_t>(45 + t);
    }
    return rgb;
}

double Channel_Mean(const std::vector<uint8_t>& rgb, int channel) {
    double sum = 0;
    for (size_t i = size_t(channel); i < rgb.size(); i += 3) sum += rgb[i];
    return sum / double(rgb.size() / 3);
}

TEST(Processing_Parts, WhiteBalanceEvensTheChannelsAndKeepsTheLevelWhenAsked) {
    Capture_State state;
    auto balance = Korvinex::Make_Software_White_Balance(&state);
    const int width = 32;
    const int height = 16;

    state.wb_brightness_correction.store(true);
    auto compensated = Cast_Frame(width, height);
    const double before = Mean(compensated);
    balance->White_Balance_8(compensated.data(), width, height, 8, 3, true);
    EXPECT_NEAR(Channel_Mean(compensated, 0), Channel_Mean(compensated, 2), 3.0);
    EXPECT_NEAR(Mean(compensated), before, 2.0);

    state.wb_brightness_correction.store(false);
    auto plain = Cast_Frame(width, height);
    balance->White_Balance_8(plain.data(), width, height, 8, 3, true);
    EXPECT_NEAR(Channel_Mean(plain, 0), Channel_Mean(plain, 2), 3.0);
    // Without compensation the level is the balancer's own, not the frame's.
    EXPECT_NE(plain, compensated);
}

}  // namespace
