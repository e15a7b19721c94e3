#include "processing/software_controls.h"

#include "core/log.h"
#include "processing/gray_world_reference.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>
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

namespace {

// Frames with the features the balance must handle alike on one thread or
// many: a textured colour cast with noise, pixels too saturated to count,
// black pixels, samples at full scale. Widths leave partial vector runs.
enum class Scene { Cast, Random, Dim, Bright };

template <typename T>
std::vector<T> Scene_Frame(Scene scene, int w, int h, unsigned seed) {
    constexpr double kFull = std::numeric_limits<T>::max();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<T> f(static_cast<std::size_t>(w) * h * 3);
    const double cast[3] = {0.8, 0.5, 0.3};
    for (std::size_t p = 0; p < f.size() / 3; ++p) {
        const double texture = 0.6 + 0.4 * std::sin(static_cast<double>(p % 97) * 0.3);
        for (int c = 0; c < 3; ++c) {
            double v = 0;
            switch (scene) {
                case Scene::Cast: v = kFull * cast[c] * texture + kFull * 0.05 * (unit(random) - 0.5); break;
                case Scene::Random: v = kFull * unit(random); break;
                case Scene::Dim: v = kFull * 0.08 * cast[c] * unit(random); break;
                case Scene::Bright: v = kFull * (1.1 - 0.4 * c) * texture + kFull * 0.1 * unit(random); break;
            }
            f[p * 3 + c] = static_cast<T>(std::clamp(v, 0.0, kFull));
        }
    }
    return f;
}

template <typename T>
void Balance_With(Software_Controls& controls, std::vector<T>& frame, int w, int h, bool compensate) {
    if constexpr (sizeof(T) == 1) {
        controls.White_Balance_8(frame.data(), w, h, 8, 3, compensate);
    } else {
        controls.White_Balance_16(frame.data(), w, h, 16, 3, compensate);
    }
}

template <typename T>
int Largest_Difference(const std::vector<T>& a, const std::vector<T>& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

template <typename T>
void Compare_With_Reference() {
    const std::pair<int, int> sizes[] = {{37, 11}, {640, 300}};
    for (Scene scene : {Scene::Cast, Scene::Random, Scene::Dim, Scene::Bright})
        for (const auto& size : sizes)
            for (bool compensate : {false, true}) {
                const int w = size.first, h = size.second;
                SCOPED_TRACE(::testing::Message() << "scene " << int(scene) << ", " << w << "x" << h
                                                  << (compensate ? ", compensated" : ", plain"));
                const std::vector<T> original = Scene_Frame<T>(scene, w, h, 7u + unsigned(scene));
                std::vector<T> expected = original;
                kvx_test::Reference_White_Balance(expected.data(), w, h, compensate);
                ASSERT_NE(expected, original) << "the scene should need balancing";

                Software_Controls one(1);
                std::vector<T> single = original;
                Log_Capture quiet;
                Balance_With(one, single, w, h, compensate);
                EXPECT_LE(Largest_Difference(single, expected), 1);

                // Shared out, the result is the one-thread result exactly.
                for (unsigned threads : {3u, 0u}) {
                    Software_Controls many(threads);
                    std::vector<T> shared = original;
                    Balance_With(many, shared, w, h, compensate);
                    EXPECT_EQ(shared, single) << threads << " threads";
                }
            }
}

TEST(Software_Controls_Test, BalanceMatchesOpenCvOnOneThreadOrMany) {
    Compare_With_Reference<uint8_t>();
    Compare_With_Reference<uint16_t>();
}

TEST(Software_Controls_Test, FrameWithNoCountablePixelIsLeftAsItIs) {
    // Every pixel has one channel at 0 and another above it (a narrowband
    // target on a dark sky): all are too saturated to count. OpenCV's
    // balancer blacks such a frame out; the data must survive.
    const int w = 40, h = 30;
    std::vector<uint8_t> frame(static_cast<std::size_t>(w) * h * 3, 0);
    for (std::size_t p = 0; p < frame.size() / 3; ++p) frame[p * 3 + p % 3] = static_cast<uint8_t>(1 + p % 200);
    std::vector<uint8_t> blacked = frame;
    kvx_test::Reference_White_Balance(blacked.data(), w, h, false);
    ASSERT_EQ(std::count(blacked.begin(), blacked.end(), 0), static_cast<long>(blacked.size()));

    for (bool compensate : {false, true}) {
        Software_Controls controls;
        std::vector<uint8_t> balanced = frame;
        Log_Capture log;
        controls.White_Balance_8(balanced.data(), w, h, 8, 3, compensate);
        EXPECT_EQ(balanced, frame) << (compensate ? "compensated" : "plain");
        EXPECT_EQ(log.Text().find("block error"), std::string::npos);
    }
}

TEST(Software_Controls_Test, ChannelSumsOfVeryLargeFramesDoNotWrap) {
    // 4200 x 4200 pixels of (250, 200, 125): each channel's sum passes
    // 2^32, where 32-bit sums (as OpenCV keeps them for bytes) wrap and
    // give the frame a false cast. Gray world brings every channel to 125.
    const int w = 4200, h = 4200;
    std::vector<uint8_t> frame = Flat<uint8_t>(w, h, 250, 200, 125);
    Software_Controls controls;
    controls.White_Balance_8(frame.data(), w, h, 8, 3, false);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 125), static_cast<long>(frame.size()));
}

}  // namespace
