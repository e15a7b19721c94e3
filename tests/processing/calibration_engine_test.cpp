/*
 * Checks how calibration frames are averaged into a master and how dark and flat masters correct
 * live frames, in 8 and 16 bits. Small cases pin down single rules with known numbers; larger ones
 * compare whole frames with Reference, a scalar version of the rules, across kinds of masters, row
 * lengths and thread counts. An engine keeps its sums, installed masters and last corrected copy
 * between calls, so tests build their own engines and install masters before applying them.
 * Corrections overwrite the frame they are given, so frames are refilled or copied between runs.
 */
#include "processing/calibration_engine.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Log_Capture = kvx_test::Log_Stderr_Capture;

// ---- Masters from gathered frames.

template <typename T>
const T* Average(Calibration_Engine& engine) {
    // The branch for the other width is discarded at compile time; its pointer type would not
    // convert to const T*.
    if constexpr (sizeof(T) == 1)
        return engine.Average_8();
    else
        return engine.Average_16();
}

// Hands one frame to the engine through the entry point that matches the sample type.
template <typename T>
void Accumulate(Calibration_Engine& engine, const std::vector<T>& frame) {
    if constexpr (sizeof(T) == 1)
        engine.Accumulate_8(frame.data());
    else
        engine.Accumulate_16(frame.data());
}

// N random frames go in; every master sample is the truncated mean of its
// samples, and the sums start again from nothing.
template <typename T>
void Check_Master(int channels, int frames) {
    const uint16_t width = 7, height = 5;
    const std::size_t samples = std::size_t{width} * height * channels;
    // The depth follows T, and the final argument is the number of threads, here one.
    Calibration_Engine engine(nullptr, width, height, channels, sizeof(T) * 8, nullptr, 1);
    std::mt19937 random(1234 + channels * 7 + frames);
    std::uniform_int_distribution<uint32_t> value(0, std::numeric_limits<T>::max());
    // Kept in 64 bits so that the expected sums cannot wrap: even 13 frames of 65535 add up to
    // 851955, far beyond 16 bits.
    std::vector<uint64_t> sums(samples, 0);
    for (int f = 0; f < frames; ++f) {
        std::vector<T> frame(samples);
        for (T& sample : frame) sample = static_cast<T>(value(random));
        // Full scale in every frame at one sample: its sum must not wrap.
        frame[0] = std::numeric_limits<T>::max();
        for (std::size_t i = 0; i < samples; ++i) sums[i] += frame[i];
        Accumulate(engine, frame);
    }
    // The count must be read before averaging, because taking the average sets it back to 0.
    EXPECT_EQ(engine.Frames_Added(), uint32_t(frames));
    const T* master = Average<T>(engine);
    ASSERT_NE(master, nullptr);
    // Integer division drops the fraction: a sum of 1000 over 7 frames is 142.86 and must give
    // 142, not 143.
    for (std::size_t i = 0; i < samples; ++i) ASSERT_EQ(master[i], sums[i] / frames) << "sample " << i;
    // Sample 0 was full scale in each frame, so its mean is full scale too; a wrapped sum would
    // come out lower.
    EXPECT_EQ(master[0], std::numeric_limits<T>::max());
    EXPECT_EQ(engine.Frames_Added(), 0u);
    // A second average with nothing gathered in between gives null, not the previous master again.
    EXPECT_EQ(Average<T>(engine), nullptr) << "no frames since the last average";
}

// Runs Check_Master on mono and colour frames at both depths, with frame counts that seldom divide
// the sums evenly.
TEST(Calibration_Engine, MasterIsTheTruncatedMeanOfTheGatheredFrames) {
    struct Case {
        const char* name;
        int bits, channels, frames;
    };
    for (const Case& c : {Case{"8-bit mono", 8, 1, 20}, Case{"8-bit colour", 8, 3, 7},
                          Case{"16-bit mono", 16, 1, 13}, Case{"16-bit colour", 16, 3, 3}}) {
        SCOPED_TRACE(c.name);
        if (c.bits == 8)
            Check_Master<uint8_t>(c.channels, c.frames);
        else
            Check_Master<uint16_t>(c.channels, c.frames);
    }
}

TEST(Calibration_Engine, ThreeFramesOfTenElevenThirteenAverageToEleven) {
    Calibration_Engine engine(nullptr, 2, 1, 1, 8, nullptr, 1);
    for (uint8_t v : {10, 11, 13}) {
        const std::vector<uint8_t> frame = {v, 0};
        engine.Accumulate_8(frame.data());
    }
    const uint8_t* master = engine.Average_8();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master[0], 11);  // 34 / 3
}

// A null frame spoils the averaging for good: frames gathered before it yield no master, and
// neither do valid ones added after it.
TEST(Calibration_Engine, MissingFrameMeansNoMasterForTheEnginesLife) {
    Calibration_Engine engine(nullptr, 2, 2, 1, 8, nullptr, 1);
    const std::vector<uint8_t> frame(4, 50);
    engine.Accumulate_8(frame.data());
    std::string text;
    {
        Log_Capture log;
        engine.Accumulate_8(nullptr);
        engine.Accumulate_8(nullptr);
        text = log.Text();
    }
    // The exact match shows that two null frames log the message once.
    EXPECT_EQ(text, "[CALIBRATION] Buffer is null, average calibration frame will not be saved\n");
    EXPECT_EQ(engine.Average_8(), nullptr);
    // A good frame after the failure does not bring the average back.
    engine.Accumulate_8(frame.data());
    EXPECT_EQ(engine.Average_8(), nullptr);
}

// ---- Realtime corrections.

struct Apply_Case {
    const char* name;
    // The engine's depth, not the frame's, sets the limit at which the kept result saturates; an
    // 8-bit frame also stops at 255.
    int engine_bits;
    bool wide;          // a 16-bit frame
    // The values work as bits, 1 for flat and 2 for dark, so 3 asks for both.
    int correction;     // 1 flat, 2 dark, 3 dark then flat
    uint32_t sample;
    // Subtracted from the sample, so a negative level brightens it: 250 - (-20) = 270, which stops
    // at 255.
    int32_t dark;
    // A multiplier, not a flat frame's sample value; 1 leaves the sample as it is.
    double flat;
    uint32_t expected;
};

// Corrects a one-sample frame and returns what the engine left in it. A correction outside 1 to 3
// would return the sample unchanged.
template <typename T>
T Apply_One(Calibration_Engine& engine, int correction, T sample, int in_place) {
    std::vector<T> frame = {sample};
    if constexpr (sizeof(T) == 1) {
        if (correction == 1) engine.Apply_Flat_8(frame.data(), in_place);
        if (correction == 2) engine.Apply_Dark_8(frame.data(), in_place);
        if (correction == 3) engine.Apply_Dark_Flat_8(frame.data(), in_place);
    } else {
        if (correction == 1) engine.Apply_Flat_16(frame.data(), in_place);
        if (correction == 2) engine.Apply_Dark_16(frame.data(), in_place);
        if (correction == 3) engine.Apply_Dark_Flat_16(frame.data(), in_place);
    }
    return frame[0];
}

// Each row gives one sample, its two master values and the result worked out by hand, such as
// (1100 - 100) * 1.5 = 1500 for dark then flat.
TEST(Calibration_Engine, CorrectionsOfOneSample) {
    // Multipliers that are not finite must give 0; a plain product of 500 and infinity would
    // saturate instead.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Apply_Case> cases = {
        {"dark below zero stops at zero", 16, true, 2, 100, 250, 1, 0},
        {"dark", 16, true, 2, 1000, 250, 1, 750},
        {"a negative dark level adds", 8, false, 2, 250, -20, 1, 255},
        {"flat saturates at 16 bits", 16, true, 1, 40000, 0, 2.0, 65535},
        {"a full 12-bit sample saturates", 16, true, 1, 65520, 0, 1.5, 65535},
        {"flat truncates 255.872", 8, false, 1, 128, 0, 1.999, 255},
        {"flat truncates 199.9", 8, false, 1, 100, 0, 1.999, 199},
        {"flat lowers a bright sample", 8, false, 1, 40, 0, 0.75, 30},
        {"a zero flat sample (infinite multiplier) gives 0", 16, true, 1, 500, 0, inf, 0},
        {"a multiplier that is not a number gives 0", 8, false, 1, 77, 0, nan, 0},
        {"a negative multiplier gives 0", 8, false, 1, 77, 0, -1.0, 0},
        {"16-bit frames of an 8-bit engine saturate at 255", 8, true, 1, 200, 0, 2.0, 255},
        {"dark then flat", 16, true, 3, 1100, 100, 1.5, 1500},
        {"flat of the clamped dark result", 8, false, 3, 10, 50, 3.0, 0},
        {"dark then flat saturates", 8, false, 3, 250, 10, 2.0, 255},
    };
    for (const Apply_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both modes must leave the same value in the frame; in_place decides whether a copy is
        // kept as well.
        for (int in_place : {1, 0}) {
            // A fresh engine for each mode keeps a copy or state from the first run out of the
            // second.
            Calibration_Engine engine(nullptr, 1, 1, 1, c.engine_bits, nullptr, 1);
            // Both masters are installed even when the case uses one, so a correction that applied
            // the wrong master would show.
            engine.Set_Dark_Master({c.dark});
            engine.Set_Flat_Master({c.flat});
            const uint32_t got = c.wide ? Apply_One<uint16_t>(engine, c.correction, uint16_t(c.sample), in_place)
                                        : Apply_One<uint8_t>(engine, c.correction, uint8_t(c.sample), in_place);
            EXPECT_EQ(got, c.expected) << "in place " << in_place;
            // The engine must no longer be busy once a correction has returned.
            EXPECT_FALSE(engine.Is_Busy());
        }
    }
}

// A frame corrected for the display is also kept, clamped to the engine's
// depth; for dark then flat the copy holds the flat of the dark result.
TEST(Calibration_Engine, DisplayCorrectionKeepsTheCorrectedCopy) {
    Calibration_Engine engine(nullptr, 2, 1, 1, 8, nullptr, 1);
    EXPECT_EQ(engine.Corrected_Buffer_8(), nullptr);
    // Expected by hand: (60 - 10) * 2.0 = 100 and (100 - 40) * 0.5 = 30.
    engine.Set_Dark_Master({10, 40});
    engine.Set_Flat_Master({2.0, 0.5});
    std::vector<uint8_t> frame = {60, 100};
    engine.Apply_Dark_Flat_8(frame.data(), 1);
    EXPECT_EQ(frame, (std::vector<uint8_t>{100, 30}));
    EXPECT_EQ(engine.Corrected_Buffer_8(), nullptr) << "in place: no copy";

    // The first call overwrote the frame, so it is filled again; otherwise the second would
    // correct corrected samples.
    frame = {60, 100};
    engine.Apply_Dark_Flat_8(frame.data(), 0);
    ASSERT_NE(engine.Corrected_Buffer_8(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(engine.Corrected_Buffer_8(), engine.Corrected_Buffer_8() + 2),
              (std::vector<uint8_t>{100, 30}));
    // The copy exists only in the engine's own depth, so the 16-bit accessor of an 8-bit engine
    // gives null.
    EXPECT_EQ(engine.Corrected_Buffer_16(), nullptr);

    // A 16-bit engine's copy is 16-bit and keeps what an 8-bit frame cannot.
    Calibration_Engine wide(nullptr, 1, 1, 1, 16, nullptr, 1);
    wide.Set_Flat_Master({3.0});
    std::vector<uint8_t> shown = {200};
    wide.Apply_Flat_8(shown.data(), 0);
    // 200 * 3 = 600: the 8-bit frame stops at 255 while the copy keeps 600.
    EXPECT_EQ(shown[0], 255);
    ASSERT_NE(wide.Corrected_Buffer_16(), nullptr);
    EXPECT_EQ(wide.Corrected_Buffer_16()[0], 600);
}

// Masters hold one value per sample, not per pixel: two colour pixels need six entries, and the
// last sample becomes 60 - 6 = 54.
TEST(Calibration_Engine, ColourFramesUseEachSamplesOwnMasterValue) {
    Calibration_Engine engine(nullptr, 2, 1, 3, 16, nullptr, 1);
    engine.Set_Dark_Master({1, 2, 3, 4, 5, 6});
    std::vector<uint16_t> frame = {10, 20, 30, 40, 50, 60};
    engine.Apply_Dark_16(frame.data(), 1);
    EXPECT_EQ(frame, (std::vector<uint16_t>{9, 18, 27, 36, 45, 54}));
}

// A correction whose master is absent passes the frame through unchanged, and the combined one
// applies whichever master it has.
TEST(Calibration_Engine, MissingMasterLeavesTheFrameAlone) {
    Calibration_Engine engine(nullptr, 2, 1, 1, 8, nullptr, 1);
    std::vector<uint8_t> frame = {10, 20};
    engine.Apply_Flat_8(frame.data(), 1);
    engine.Apply_Dark_8(frame.data(), 1);
    EXPECT_EQ(frame, (std::vector<uint8_t>{10, 20}));
    engine.Set_Dark_Master({5, 5});
    engine.Apply_Dark_Flat_8(frame.data(), 1);  // the flat is missing: the dark still applies
    EXPECT_EQ(frame, (std::vector<uint8_t>{5, 15}));
    EXPECT_EQ(engine.Dark_Master(), (std::vector<int32_t>{5, 5}));
    EXPECT_TRUE(engine.Flat_Master().empty());

    // An empty master removes the installed one.
    engine.Set_Dark_Master({});
    EXPECT_FALSE(engine.Has_Dark_Master());
    // With the dark removed the samples stay at 5 and 15; a master still in use would have made
    // them 0 and 10.
    engine.Apply_Dark_8(frame.data(), 1);
    EXPECT_EQ(frame, (std::vector<uint8_t>{5, 15}));
}

// A master must have width * height * channels entries. For 2 x 2 colour that is 12, so 4 (one per
// pixel) and 13 both throw.
TEST(Calibration_Engine, MasterOfAnotherSizeIsRefused) {
    Calibration_Engine engine(nullptr, 2, 2, 3, 8, nullptr, 1);
    EXPECT_EQ(engine.Frame_Samples(), 12u);
    EXPECT_THROW(engine.Set_Dark_Master(std::vector<int32_t>(4, 1)), std::runtime_error);
    EXPECT_THROW(engine.Set_Flat_Master(std::vector<double>(13, 1.0)), std::runtime_error);
    // A refused master leaves nothing installed.
    EXPECT_FALSE(engine.Has_Dark_Master());
    EXPECT_FALSE(engine.Has_Flat_Master());
    // The constructor throws as well, here for 2 channels and for a depth of 12 bits.
    EXPECT_THROW(Calibration_Engine(nullptr, 2, 2, 2, 8, nullptr, 1), std::runtime_error);
    EXPECT_THROW(Calibration_Engine(nullptr, 2, 2, 1, 12, nullptr, 1), std::runtime_error);
}

// After Abort the installed dark no longer acts: both modes leave the frame untouched, the engine
// is not left busy, and no corrected copy appears.
TEST(Calibration_Engine, AbortStopsEveryLaterCorrection) {
    Calibration_Engine engine(nullptr, 2, 1, 1, 8, nullptr, 1);
    engine.Set_Dark_Master({5, 5});
    engine.Abort();
    std::vector<uint8_t> frame = {10, 20};
    engine.Apply_Dark_8(frame.data(), 1);
    engine.Apply_Dark_Flat_8(frame.data(), 0);
    EXPECT_EQ(frame, (std::vector<uint8_t>{10, 20}));
    EXPECT_FALSE(engine.Is_Busy());
    EXPECT_EQ(engine.Corrected_Buffer_8(), nullptr);
}

TEST(Calibration_Engine, ColourOrderExchangesRedAndBlueOfEveryInstalledMaster) {
    Calibration_Engine mono(nullptr, 2, 1, 1, 8, nullptr, 1);
    mono.Set_Dark_Master({10, 20});
    // A mono engine has no red and blue to exchange, so it ignores the request and still reports
    // order 1.
    mono.Set_Colour_Order(0);
    EXPECT_EQ(mono.Colour_Order(), 1);

    Calibration_Engine colour(nullptr, 2, 1, 3, 8, nullptr, 1);
    EXPECT_EQ(colour.Colour_Order(), 1);
    colour.Set_Dark_Master({10, 20, 30, 40, 50, 60});
    colour.Set_Flat_Master({1.0, 1.0, 2.0, 1.0, 1.0, 1.0});
    // The change comes after both masters are in place, so the engine must rearrange what it
    // already holds: the dark 10, 20, 30 of the first pixel acts as 30, 20, 10.
    colour.Set_Colour_Order(0);
    EXPECT_EQ(colour.Colour_Order(), 0);
    std::vector<uint8_t> frame(6, 100);
    colour.Apply_Dark_8(frame.data(), 1);
    EXPECT_EQ(frame, (std::vector<uint8_t>{70, 80, 90, 40, 50, 60}));
    // Refilled so that the flat is tested alone: its 2.0 has moved from the third sample to the
    // first, giving 200 there.
    frame.assign(6, 100);
    colour.Apply_Flat_8(frame.data(), 1);
    EXPECT_EQ(frame, (std::vector<uint8_t>{200, 100, 100, 100, 100, 100}));
}

// ---- The masters' small forms give exactly the results of the full ones.

// One sample corrected by the rules themselves: dark in 32-bit integers,
// clamped, then flat in double precision, truncated and clamped; a
// multiplier that is not finite counts as 0.
uint32_t Reference(uint32_t sample, int correction, int32_t dark, double flat, int32_t maximum) {
    // Signed 32 bits hold the difference even for the widest dark levels used here, three times
    // full scale in either direction.
    int32_t v = static_cast<int32_t>(sample);
    // The dark result is clamped at both ends before the flat sees it: 250 with dark -20 becomes
    // 255, and a multiplier of 0.5 then gives 127, not 135.
    if (correction & 2) v = std::min(std::max(v - dark, 0), maximum);
    if (correction & 1) {
        const double m = std::isfinite(flat) ? flat : 0.0;
        // Clamping happens in double precision, before the conversion, because converting a value
        // outside the integer's range is undefined.
        v = static_cast<int32_t>(std::min(std::max(static_cast<double>(v) * m, 0.0), double(maximum)));
    }
    return static_cast<uint32_t>(v);
}

// How many different multipliers a flat holds: Few has at most 208 (200 levels and 8 special
// values), Many at most 60008, and Too_Many draws random gains that can pass 65536 on a large
// frame.
enum class Flat_Kind { Few, Many, Too_Many };
// The dark levels relative to the sample range: up to an eighth of full scale, from 0 to three
// times full scale, or up to three times full scale with either sign.
enum class Dark_Kind { In_Range, Beyond_Range, Negative };

// Entry i of both vectors belongs to sample i of the frame.
struct Masters {
    std::vector<int32_t> dark;
    std::vector<double> flat;
};

// Builds a dark and a flat of the requested kinds. The same arguments give the same masters, since
// all values come from the seeded generator.
Masters Make_Masters(std::size_t samples, int bits, Flat_Kind flat_kind, Dark_Kind dark_kind, unsigned seed) {
    std::mt19937 random(seed);
    const int32_t maximum = bits == 16 ? 65535 : 255;
    Masters m;
    m.dark.resize(samples);
    m.flat.resize(samples);
    std::uniform_int_distribution<int32_t> in_range(0, maximum / 8);
    // For 8 bits this spans -765 to 765, so many levels push any sample to one end of the range.
    std::uniform_int_distribution<int32_t> wide(-3 * maximum, 3 * maximum);
    std::uniform_real_distribution<double> gain(0.5, 2.5);
    // A flat made from a frame: the median over each sample's level.
    std::uniform_int_distribution<int> level(1, flat_kind == Flat_Kind::Few ? 200 : 60000);
    const double inf = std::numeric_limits<double>::infinity();
    // Values that a compact form of the flat could easily get wrong: not finite, signed zero,
    // negative, just below 2, and 300, which saturates any 8-bit sample other than 0.
    const double specials[] = {inf, -inf, std::numeric_limits<double>::quiet_NaN(), -0.0, 0.0, -1.5, 1.999, 300.0};
    for (std::size_t i = 0; i < samples; ++i) {
        switch (dark_kind) {
            case Dark_Kind::In_Range: m.dark[i] = in_range(random); break;
            case Dark_Kind::Beyond_Range: m.dark[i] = std::abs(wide(random)); break;
            case Dark_Kind::Negative: m.dark[i] = wide(random); break;
        }
        // Each 97th sample takes the next special value, so the set repeats after 776 samples. As
        // 97 is not a multiple of 2 or 3, the values fall on changing vector positions and colour
        // channels.
        if (i % 97 == 0)
            m.flat[i] = specials[(i / 97) % 8];
        else if (flat_kind == Flat_Kind::Too_Many)
            m.flat[i] = gain(random);
        else
            m.flat[i] = 123.0 / level(random);
    }
    return m;
}

// Corrects a whole frame with the entry point for its sample type, using the same correction
// numbers as Apply_One.
template <typename T>
void Apply_To(Calibration_Engine& engine, int correction, T* frame, int in_place) {
    if constexpr (sizeof(T) == 1) {
        if (correction == 1) engine.Apply_Flat_8(frame, in_place);
        if (correction == 2) engine.Apply_Dark_8(frame, in_place);
        if (correction == 3) engine.Apply_Dark_Flat_8(frame, in_place);
    } else {
        if (correction == 1) engine.Apply_Flat_16(frame, in_place);
        if (correction == 2) engine.Apply_Dark_16(frame, in_place);
        if (correction == 3) engine.Apply_Dark_Flat_16(frame, in_place);
    }
}

// Applies the three corrections in both modes to one random frame and compares each sample with
// Reference. The engine and its masters are reused for the six runs, so a run that disturbed the
// masters would spoil the next.
template <typename T>
void Check_Against_Reference(int channels, Flat_Kind flat_kind, Dark_Kind dark_kind, bool swap_colours,
                             uint16_t width = 320, uint16_t height = 220, unsigned threads = 2) {
    // By default more samples than 65536, so that a flat can have more
    // multipliers.
    const int bits = sizeof(T) * 8;
    const int32_t maximum = bits == 16 ? 65535 : 255;
    const std::size_t samples = std::size_t{width} * height * channels;
    Masters m = Make_Masters(samples, bits, flat_kind, dark_kind, 5 + channels);
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> level(0, uint32_t(maximum));
    std::vector<T> frame(samples);
    for (T& v : frame) v = static_cast<T>(level(random));

    Calibration_Engine engine(nullptr, width, height, channels, bits, nullptr, threads);
    engine.Set_Dark_Master(m.dark);
    engine.Set_Flat_Master(m.flat);
    // The engine exchanges red and blue in its own masters, while m is exchanged by hand so that
    // Reference sees the same values. This needs three channels, as the loop steps one pixel at a
    // time.
    if (swap_colours) {
        engine.Set_Colour_Order(0);
        for (std::size_t i = 0; i + 2 < samples; i += 3) {
            std::swap(m.dark[i], m.dark[i + 2]);
            std::swap(m.flat[i], m.flat[i + 2]);
        }
    }
    for (int correction : {1, 2, 3}) {
        for (int in_place : {1, 0}) {
            SCOPED_TRACE("correction " + std::to_string(correction) + ", in place " + std::to_string(in_place));
            // Each run starts from an untouched copy, because both modes overwrite the frame.
            std::vector<T> corrected = frame;
            Apply_To(engine, correction, corrected.data(), in_place);
            // The loop counts all mismatches but records the position of the first: wrong++ is
            // reached only on a mismatch and equals 0 just once.
            std::size_t wrong = 0, first_wrong = samples;
            for (std::size_t i = 0; i < samples; ++i)
                if (corrected[i] != Reference(frame[i], correction, m.dark[i], m.flat[i], maximum) && wrong++ == 0)
                    first_wrong = i;
            // The modulo keeps the index inside the frame when first_wrong still has its starting
            // value, samples.
            EXPECT_EQ(wrong, 0u) << "first at " << first_wrong << ": sample " << uint32_t(frame[first_wrong % samples])
                                 << ", dark " << m.dark[first_wrong % samples] << ", flat "
                                 << m.flat[first_wrong % samples];
            if (!in_place) {
                const T* copy;
                if constexpr (sizeof(T) == 1)
                    copy = engine.Corrected_Buffer_8();
                else
                    copy = engine.Corrected_Buffer_16();
                ASSERT_NE(copy, nullptr);
                // Engine and frame have the same depth here, so the copy must equal the frame
                // exactly.
                EXPECT_TRUE(std::equal(corrected.begin(), corrected.end(), copy));
            }
        }
    }
}

// Pairs flats of few, many and too many multipliers with different dark ranges, for mono and
// colour at both depths, so the result cannot depend on how a master is stored.
TEST(Calibration_Engine, EveryMasterKindCorrectsAsTheRulesSay) {
    struct Case {
        const char* name;
        Flat_Kind flat;
        Dark_Kind dark;
    };
    const Case cases[] = {
        {"flat of few multipliers, dark in range", Flat_Kind::Few, Dark_Kind::In_Range},
        {"flat of many multipliers, dark beyond the range", Flat_Kind::Many, Dark_Kind::Beyond_Range},
        {"flat of too many multipliers, negative dark levels", Flat_Kind::Too_Many, Dark_Kind::Negative},
        {"flat of few multipliers, negative dark levels", Flat_Kind::Few, Dark_Kind::Negative},
    };
    for (const Case& c : cases) {
        for (int channels : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", channels " + std::to_string(channels));
            Check_Against_Reference<uint8_t>(channels, c.flat, c.dark, false);
            Check_Against_Reference<uint16_t>(channels, c.flat, c.dark, false);
        }
    }
    SCOPED_TRACE("colour order exchanged after the masters were installed");
    // Colour order needs three channels, so these runs are colour only; between them they cover
    // both depths and two kinds of flat.
    Check_Against_Reference<uint8_t>(3, Flat_Kind::Few, Dark_Kind::In_Range, true);
    Check_Against_Reference<uint16_t>(3, Flat_Kind::Many, Dark_Kind::Negative, true);
}

// Rows of odd lengths end in part of a vector, which the plain loop
// finishes; frames large enough for the pool, on every number of threads.
TEST(Calibration_Engine, OddRowsOnAnyNumberOfThreadsCorrectAsTheRulesSay) {
    struct Case {
        int channels;
        uint16_t width, height;
    };
    // Rows of 731 and 3 * 243 = 729 samples are odd and leave a remainder after whole vectors;
    // rows of one sample never fill a vector.
    const Case cases[] = {{1, 731, 373}, {3, 243, 373}, {1, 1, 300}};
    for (const Case& c : cases) {
        // The counts run from a single thread to 16, and 0 asks for every core.
        for (unsigned threads : {1u, 2u, 3u, 16u, 0u}) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " +
                         std::to_string(c.channels) + ", threads " + std::to_string(threads));
            Check_Against_Reference<uint8_t>(c.channels, Flat_Kind::Few, Dark_Kind::In_Range, false, c.width, c.height,
                                             threads);
            Check_Against_Reference<uint16_t>(c.channels, Flat_Kind::Many, Dark_Kind::In_Range, false, c.width,
                                              c.height, threads);
        }
        SCOPED_TRACE("a flat read in full, every core");
        // In the two large frames, of about 272000 samples, the random gains exceed 65536
        // different multipliers.
        Check_Against_Reference<uint8_t>(c.channels, Flat_Kind::Too_Many, Dark_Kind::Beyond_Range, false, c.width,
                                         c.height, 0);
    }
}

// A frame large enough to be spread over several threads is corrected
// exactly as on one thread.
TEST(Calibration_Engine, FrameSpreadOverThreadsMatchesOneThread) {
    // 280000 samples, enough to be divided among the four threads of the pooled engine.
    const uint16_t width = 700, height = 400;
    const std::size_t samples = std::size_t{width} * height;
    std::mt19937 random(99);
    std::uniform_int_distribution<int> level(0, 65535);
    std::uniform_real_distribution<double> gain(0.5, 1.5);
    std::vector<int32_t> dark(samples);
    std::vector<double> flat(samples);
    std::vector<uint16_t> frame(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        // Dark levels stay within 0 to 4095, so most samples remain above zero and the flat has
        // something to scale.
        dark[i] = level(random) / 16;
        flat[i] = gain(random);
        frame[i] = static_cast<uint16_t>(level(random));
    }
    // Each engine gets its own copy, since a correction overwrites its input.
    std::vector<uint16_t> one = frame;
    std::vector<uint16_t> many = frame;
    Calibration_Engine single(nullptr, width, height, 1, 16, nullptr, 1);
    Calibration_Engine pooled(nullptr, width, height, 1, 16, nullptr, 4);
    for (Calibration_Engine* engine : {&single, &pooled}) {
        engine->Set_Dark_Master(dark);
        engine->Set_Flat_Master(flat);
    }
    // With in_place 0 the pool also has to fill the kept copy, which is compared below.
    single.Apply_Dark_Flat_16(one.data(), 0);
    pooled.Apply_Dark_Flat_16(many.data(), 0);
    EXPECT_EQ(one, many);
    // Rules out a match that arises because neither engine changed the frame.
    EXPECT_NE(one, frame);
    ASSERT_NE(pooled.Corrected_Buffer_16(), nullptr);
    EXPECT_EQ(std::vector<uint16_t>(pooled.Corrected_Buffer_16(), pooled.Corrected_Buffer_16() + samples), many);

    // Three identical frames average exactly to themselves, 3v / 3 = v, so the expected master is
    // the frame and a block that a thread skipped or added twice would show.
    for (int i = 0; i < 3; ++i) {
        single.Accumulate_16(frame.data());
        pooled.Accumulate_16(frame.data());
    }
    const uint16_t* a = single.Average_16();
    const uint16_t* b = pooled.Average_16();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(a, a + samples), frame);
    EXPECT_EQ(std::vector<uint16_t>(b, b + samples), frame);
}

}  // namespace
