#include "processing/software_controls.h"

#include "core/log.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Log_Capture = kvx_test::Log_Stderr_Capture;

template <typename T>
std::vector<T> Flat(int w, int h, T c0, T c1, T c2) {
    std::vector<T> f(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < f.size(); i += 3) {
        f[i] = c0;
        f[i + 1] = c1;
        f[i + 2] = c2;
    }
    return f;
}

TEST(Software_Controls_Test, MonoFrameIsRefusedAndLeftAlone) {
    Software_Controls controls;
    std::vector<uint8_t> frame(60, 40);
    frame[7] = 200;
    const std::vector<uint8_t> before = frame;
    Log_Capture log;
    controls.White_Balance_8(frame.data(), 10, 6, 8, 1, true);
    EXPECT_EQ(frame, before);
    EXPECT_EQ(log.Text(), "[SOFTWARE_CTRL] Colour mode is not equal to 3\n");
}

TEST(Software_Controls_Test, ColourCastIsBalancedToGrey) {
    // Gray world scales every channel down to the weakest channel's mean.
    struct Case {
        bool compensate;
        int expected;
    };
    // With compensation the balanced grey is brought back to the frame's
    // mean: (120 + 60 + 30) / 3 = 70.
    for (const Case& c : {Case{false, 30}, Case{true, 70}}) {
        SCOPED_TRACE(c.compensate ? "compensated" : "plain");
        Software_Controls controls;
        std::vector<uint8_t> frame = Flat<uint8_t>(32, 24, 120, 60, 30);
        controls.White_Balance_8(frame.data(), 32, 24, 8, 3, c.compensate);
        for (uint8_t v : frame) ASSERT_NEAR(v, c.expected, 1);
    }
}

TEST(Software_Controls_Test, NeutralFrameKeepsItsBrightness) {
    // A frame that is already grey keeps its mean through the balancer, so
    // the compensation must leave it as it is (not double it).
    for (bool compensate : {false, true}) {
        Software_Controls controls;
        std::vector<uint8_t> frame = Flat<uint8_t>(16, 16, 90, 90, 90);
        for (std::size_t i = 0; i < frame.size(); i += 30) frame[i] = frame[i + 1] = frame[i + 2] = 150;
        const std::vector<uint8_t> before = frame;
        controls.White_Balance_8(frame.data(), 16, 16, 8, 3, compensate);
        EXPECT_EQ(frame, before) << (compensate ? "compensated" : "plain");

        std::vector<uint16_t> frame16 = Flat<uint16_t>(16, 16, 30000, 30000, 30000);
        const std::vector<uint16_t> before16 = frame16;
        controls.White_Balance_16(frame16.data(), 16, 16, 16, 3, compensate);
        EXPECT_EQ(frame16, before16) << (compensate ? "compensated" : "plain");
    }
}

TEST(Software_Controls_Test, BlackFrameReportsABlockError) {
    Software_Controls controls;
    std::vector<uint8_t> frame(8 * 8 * 3, 0);
    Log_Capture log;
    controls.White_Balance_8(frame.data(), 8, 8, 8, 3, true);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), static_cast<long>(frame.size()));
    EXPECT_NE(log.Text().find("[SOFTWARE_CTRL] block error: changed = 0 original = 0\n"), std::string::npos);
}

TEST(Software_Controls_Test, SixteenBitCompensationClampsAtFullScale) {
    // Mostly a cast frame; one pixel is pure full-scale in the weakest
    // channel, which the balancer leaves alone (gain 1) and which the
    // compensation would push past 65535.
    Software_Controls controls;
    const int w = 20, h = 10;
    std::vector<uint16_t> frame = Flat<uint16_t>(w, h, 40000, 20000, 10000);
    frame[0] = 0;
    frame[1] = 0;
    frame[2] = 65535;
    controls.White_Balance_16(frame.data(), w, h, 16, 3, true);
    EXPECT_EQ(frame[2], 65535);
    // The cast pixels are grey again, near the frame's former mean.
    for (std::size_t i = 3; i < frame.size(); ++i) ASSERT_NEAR(frame[i], 23189, 5) << i;
}

TEST(Software_Controls_Test, StoreIsAllocatedOnceForFramesOfOneSize) {
    Software_Controls controls;
    std::vector<uint8_t> frame = Flat<uint8_t>(12, 8, 100, 80, 60);
    {
        Log_Capture log;
        controls.White_Balance_8(frame.data(), 12, 8, 8, 3, true);
        EXPECT_EQ(log.Text(), "[SOFTWARE_CONTROL] Allocated 8-bit buffer\n");
    }
    {
        Log_Capture log;
        controls.White_Balance_8(frame.data(), 12, 8, 8, 3, true);
        controls.White_Balance_8(frame.data(), 6, 4, 8, 3, true);
        EXPECT_EQ(log.Text(), "");
    }
    {
        Log_Capture log;
        std::vector<uint8_t> larger = Flat<uint8_t>(24, 8, 100, 80, 60);
        controls.White_Balance_8(larger.data(), 24, 8, 8, 3, true);
        std::vector<uint16_t> deep = Flat<uint16_t>(4, 4, 1000, 800, 600);
        controls.White_Balance_16(deep.data(), 4, 4, 16, 3, true);
        EXPECT_EQ(log.Text(),
                  "[SOFTWARE_CONTROL] Allocated 8-bit buffer\n"
                  "[SOFTWARE_CONTROL] Allocated 16-bit buffer\n");
    }
}

}  // namespace
