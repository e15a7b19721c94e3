/*
 * Fills frames of several pixel counts with a byte pattern, swaps the outer bytes of each pixel in
 * place and compares the result with a copy taken before, including the two bytes behind the last
 * pixel.
 */
#include "core/channel_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(Channel_Order_Test, RedAndBlueChangePlacesInEveryPixel) {
    // Counts around the 16-pixel vector runs; two guard bytes follow.
    for (std::size_t pixels : {0u, 1u, 5u, 15u, 16u, 17u, 33u, 1000u}) {
        SCOPED_TRACE(pixels);
        std::vector<uint8_t> frame(pixels * 3 + 2);
        // Steps of 7 keep a pixel's three bytes different, so a missed swap shows: 1, 8, 15 must
        // become 15, 8, 1.
        for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + 1);
        const std::vector<uint8_t> before = frame;
        Swap_Red_Blue_8(frame.data(), pixels);
        for (std::size_t p = 0; p < pixels; ++p) {
            ASSERT_EQ(frame[p * 3], before[p * 3 + 2]) << p;
            ASSERT_EQ(frame[p * 3 + 1], before[p * 3 + 1]) << p;
            ASSERT_EQ(frame[p * 3 + 2], before[p * 3]) << p;
        }
        EXPECT_EQ(frame[pixels * 3], before[pixels * 3]);
        EXPECT_EQ(frame[pixels * 3 + 1], before[pixels * 3 + 1]);
    }
}

}  // namespace
