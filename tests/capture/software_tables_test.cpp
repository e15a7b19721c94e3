#include "capture/software_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "capture/capture_state.h"
#include "capture/lookup_tables_fixture.h"
#include "core/channel_order.h"
#include "core/worker_pool.h"

namespace {

using kvx_test::Lookup_Table_Store;

std::vector<uint8_t> Every_Byte() {
    std::vector<uint8_t> frame(256);
    std::iota(frame.begin(), frame.end(), 0);
    return frame;
}

TEST(Software_Controls, EachByteGoesThroughGainGammaContrastAndBrightness) {
    const Lookup_Table_Store store;
    struct Case {
        float gain;
        int gamma, contrast, brightness;
    };
    const std::vector<Case> cases = {
        {1.0f, 9, 256, 256},   // gamma 1.0, contrast and brightness 0: unchanged
        {2.0f, 9, 256, 256},   // gain alone, clipping at 255
        {0.5f, 22, 300, 200},
        {1.5f, 5, 100, 400},
        {0.0f, 70, 511, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.gain << " " << c.gamma << " " << c.contrast << " "
                                          << c.brightness);
        Capture_State state;
        state.software_gain = c.gain;
        state.software_gamma = c.gamma;
        state.software_contrast = c.contrast;
        state.software_brightness = c.brightness;
        std::vector<uint8_t> frame = Every_Byte();
        Apply_Software_Controls(frame.data(), frame.size(), &store.tables, state);
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(frame[v], store.Expected(v, c.gain, c.gamma, c.contrast, c.brightness)) << v;
    }
    // Contrast and brightness at 0 (their start rows) change nothing after
    // the gamma row.
    Capture_State neutral;
    std::vector<uint8_t> frame = Every_Byte();
    Apply_Software_Controls(frame.data(), frame.size(), &store.tables, neutral);
    for (int v = 0; v < 256; ++v) ASSERT_EQ(frame[v], store.gamma[10 * 256 + v]) << v;
}

// Values from outside the tables (a damaged settings file, another part of
// the program) must not read outside them: the rows are clamped.
TEST(Software_Controls, RowsOutsideTheTablesAreClamped) {
    const Lookup_Table_Store store;
    struct Case {
        int gamma, contrast, brightness;
        int gamma_row, contrast_row, brightness_row;
    };
    const std::vector<Case> cases = {
        {500, 600, 9999, 70, 511, 511},
        {-3, -100000, -7, 0, 0, 0},
        {71, 512, 511, 70, 511, 511},
        {std::numeric_limits<int>::max(), 255, std::numeric_limits<int>::min(), 70, 255, 0},
    };
    for (const Case& c : cases) {
        Capture_State state;
        state.software_gamma = c.gamma;
        state.software_contrast = c.contrast;
        state.software_brightness = c.brightness;
        std::vector<uint8_t> frame = Every_Byte();
        Apply_Software_Controls(frame.data(), frame.size(), &store.tables, state);
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(frame[v],
                      store.Expected(v, 1.0f, c.gamma_row, c.contrast_row, c.brightness_row))
                << v;
    }
}

TEST(Software_Controls, OddGainsAndMissingTablesAreHarmless) {
    const Lookup_Table_Store store;
    Capture_State state;
    // A gain that is not a number, or below zero, makes every byte 0 first;
    // an endless one makes every byte above 0 full white first.
    for (float gain : {std::nanf(""), -1.0f}) {
        state.software_gain = gain;
        std::vector<uint8_t> frame = Every_Byte();
        Apply_Software_Controls(frame.data(), frame.size(), &store.tables, state);
        for (int v = 0; v < 256; ++v) ASSERT_EQ(frame[v], store.Expected(0, 1.0f, 10, 256, 256));
    }
    state.software_gain = std::numeric_limits<float>::infinity();
    std::vector<uint8_t> bright = Every_Byte();
    Apply_Software_Controls(bright.data(), bright.size(), &store.tables, state);
    for (int v = 1; v < 256; ++v) ASSERT_EQ(bright[v], store.Expected(255, 1.0f, 10, 256, 256));
    state.software_gain = 1.0f;

    // Without tables the frame is left alone.
    std::vector<uint8_t> frame = Every_Byte();
    Apply_Software_Controls(frame.data(), frame.size(), nullptr, state);
    Software_Lookup_Tables partial = store.tables;
    partial.contrast = nullptr;
    Apply_Software_Controls(frame.data(), frame.size(), &partial, state);
    EXPECT_EQ(frame, Every_Byte());
}

// Frames large enough to be shared out over a pool come out the same as on
// the calling thread alone, for neutral controls (nothing to do) as for the
// others.
TEST(Software_Controls, SameFramesOnOneThreadOrMany) {
    Lookup_Table_Store store;
    for (int j = 0; j < 256; ++j) store.gamma[9 * 256 + j] = j;  // gamma exactly 1
    struct Case {
        float gain;
        int gamma, contrast, brightness;
    };
    const Case cases[] = {
        {1.0f, 9, 256, 256},  // every value stays
        {1.2f, 12, 260, 270},
        {0.7f, 30, 100, 300},
        {3.0f, 0, 511, 0},
    };
    // Past twice the vector form's piece size, and not a multiple of any
    // vector width.
    std::vector<uint8_t> original((std::size_t{9} << 20) + 7);
    std::mt19937 random(3);
    for (uint8_t& b : original) b = static_cast<uint8_t>(random());
    Worker_Pool own_pool(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.gain << " " << c.gamma << " " << c.contrast << " " << c.brightness);
        Capture_State state;
        state.software_gain = c.gain;
        state.software_gamma = c.gamma;
        state.software_contrast = c.contrast;
        state.software_brightness = c.brightness;
        std::vector<uint8_t> alone = original;
        Apply_Software_Controls(alone.data(), alone.size(), &store.tables, state, nullptr);
        for (std::size_t i = 0; i < alone.size(); i += 4099)
            ASSERT_EQ(alone[i], store.Expected(original[i], c.gain, c.gamma, c.contrast, c.brightness)) << i;
        ASSERT_EQ(alone.back(), store.Expected(original.back(), c.gain, c.gamma, c.contrast, c.brightness));
        for (Worker_Pool* pool : {&own_pool, Shared_Worker_Pool()}) {
            std::vector<uint8_t> shared = original;
            Apply_Software_Controls(shared.data(), shared.size(), &store.tables, state, pool);
            EXPECT_TRUE(shared == alone);
        }
    }
}

// Red and blue exchanged in the controls' pass: the frame of the controls
// followed by the exchange, on one thread and shared over pools (the pieces
// whole pixels); nothing done, and false, when the controls have nothing to
// do or no tables, so that the caller exchanges the colours itself.
TEST(Software_Controls, ExchangingRedBlueEqualsTheControlsThenTheExchange) {
    Lookup_Table_Store store;
    for (int j = 0; j < 256; ++j) store.gamma[9 * 256 + j] = j;  // gamma exactly 1
    // Past twice the vector form's piece size in pixels, not a multiple of
    // any vector block.
    const std::size_t pixels = (std::size_t{3} << 20) + 5;
    std::vector<uint8_t> original(3 * pixels);
    std::mt19937 random(7);
    for (uint8_t& b : original) b = static_cast<uint8_t>(random());
    Worker_Pool own_pool(3);

    Capture_State state;
    state.software_gain = 1.2f;
    state.software_gamma = 12;
    state.software_contrast = 260;
    state.software_brightness = 270;
    std::vector<uint8_t> expected = original;
    Apply_Software_Controls(expected.data(), expected.size(), &store.tables, state, nullptr);
    Swap_Red_Blue_8(expected.data(), pixels);
    for (Worker_Pool* pool : {static_cast<Worker_Pool*>(nullptr), &own_pool, Shared_Worker_Pool()}) {
        std::vector<uint8_t> frame = original;
        EXPECT_TRUE(Apply_Software_Controls_Exchanging_Red_Blue(frame.data(), pixels, &store.tables, state, pool));
        EXPECT_TRUE(frame == expected);
    }
    EXPECT_EQ(expected[0], store.Expected(original[2], 1.2f, 12, 260, 270));
    EXPECT_EQ(expected[3 * pixels - 1], store.Expected(original[3 * pixels - 3], 1.2f, 12, 260, 270));

    std::vector<uint8_t> frame = original;
    EXPECT_FALSE(Apply_Software_Controls_Exchanging_Red_Blue(frame.data(), pixels, nullptr, state));
    Capture_State neutral;
    neutral.software_gain = 1.0f;
    neutral.software_gamma = 9;
    neutral.software_contrast = 256;
    neutral.software_brightness = 256;
    EXPECT_FALSE(Apply_Software_Controls_Exchanging_Red_Blue(frame.data(), pixels, &store.tables, neutral));
    EXPECT_TRUE(frame == original);
}

}  // namespace
