// The motion detector on synthetic frames: what counts as a changed pixel,
// when a frame shows motion, how many frames follow motion, the reference
// kept in each background mode, grey and scaled detection, 16-bit frames,
// and a change of the performance option in the middle of a capture.

#include "processing/motion_detector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "capture/capture_state.h"

namespace {

using Korvinex::Motion_Detector;

constexpr uint16_t W = 64;
constexpr uint16_t H = 48;

using Frame = std::vector<uint8_t>;

Frame Flat(uint8_t level, int channels = 1, uint16_t w = W, uint16_t h = H) {
    return Frame(std::size_t(w) * h * channels, level);
}

// A square spot of the level on a background, its corner at (x, y).
Frame Spot(int x, int y, int size, uint8_t background = 20, uint8_t level = 220) {
    Frame f = Flat(background);
    for (int r = y; r < y + size; ++r)
        for (int c = x; c < x + size; ++c) f[std::size_t(r) * W + c] = level;
    return f;
}

// Every pixel moved by up to the amplitude either way, fixed seed.
Frame Noisy(uint8_t level, int amplitude, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> step(-amplitude, amplitude);
    Frame f = Flat(level);
    for (uint8_t& v : f) v = uint8_t(int(level) + step(random));
    return f;
}

struct Detector_Rig {
    Capture_State state;
    Motion_Settings& settings = state.Make_Motion_Settings();
    Motion_Detector detector;

    explicit Detector_Rig(uint16_t w = W, uint16_t h = H) : detector(w, h, &state, nullptr) {}

    bool Feed(const Frame& frame, int channels = 1) {
        detector.Load_Frame(frame.data(), channels);
        return detector.Detect();
    }
};

struct Pair_Case {
    const char* what;
    std::function<Frame()> first;
    std::function<Frame()> second;
    int32_t noise_compensation;
    int32_t sensitivity;
    int32_t count;  // changed pixels counted in the second frame
    bool motion;
};

TEST(Motion_Detector, FramePairsCountTheBrightenedPixels) {
    const std::vector<Pair_Case> cases = {
        {"no change", [] { return Flat(90); }, [] { return Flat(90); }, 0, 0, 0, false},
        {"a spot moves: only its new place brightens", [] { return Spot(4, 4, 4); }, [] { return Spot(30, 20, 4); },
         0, 0, 16, true},
        {"a spot moves, sensitivity 16 needs 17", [] { return Spot(4, 4, 4); }, [] { return Spot(30, 20, 4); }, 0,
         16, 16, false},
        {"a spot moves, sensitivity 15", [] { return Spot(4, 4, 4); }, [] { return Spot(30, 20, 4); }, 0, 15, 16,
         true},
        {"noise below the threshold", [] { return Noisy(100, 12, 1); }, [] { return Noisy(100, 12, 2); }, 0, 0, 0,
         false},
        {"noise above Off, within Maximum", [] { return Noisy(100, 28, 3); }, [] { return Noisy(100, 28, 4); }, 4,
         0, 0, false},
        {"a light switched off never counts", [] { return Flat(200); }, [] { return Flat(0); }, 0, 0, 0, false},
        {"High: a rise of 40 does not count", [] { return Flat(100); }, [] { return Flat(140); }, 3, 0, 0, false},
        {"High: a rise of 41 counts", [] { return Flat(100); }, [] { return Flat(141); }, 3, 0, W * H, true},
        {"Off: a rise of 26 counts", [] { return Flat(100); }, [] { return Flat(126); }, 0, 0, W * H, true},
        {"Low: a rise of 30 does not count", [] { return Flat(100); }, [] { return Flat(130); }, 1, 0, 0, false},
        {"Intermediate: 36 counts", [] { return Flat(100); }, [] { return Flat(136); }, 2, 0, W * H, true},
        {"Maximum: 60 does not count", [] { return Flat(100); }, [] { return Flat(160); }, 4, 0, 0, false},
        {"an unknown setting is Off", [] { return Flat(100); }, [] { return Flat(126); }, 9, 0, W * H, true},
        {"sensitivity 100 needs 101 pixels",
         [] { return Flat(0); },
         [] {
             Frame f = Flat(0);
             for (int i = 0; i < 100; ++i) f[i] = 200;
             return f;
         },
         0, 100, 100, false},
        {"101 pixels over sensitivity 100",
         [] { return Flat(0); },
         [] {
             Frame f = Flat(0);
             for (int i = 0; i < 101; ++i) f[i] = 200;
             return f;
         },
         0, 100, 101, true},
    };
    for (const Pair_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Detector_Rig rig;
        rig.settings.noise_compensation = c.noise_compensation;
        rig.settings.sensitivity = c.sensitivity;
        EXPECT_FALSE(rig.Feed(c.first())) << "the first frame never shows motion";
        EXPECT_EQ(rig.detector.Last_Count(), 0);
        EXPECT_EQ(rig.Feed(c.second()), c.motion);
        EXPECT_EQ(rig.detector.Last_Count(), c.count);
    }
}

// Which frames of a run are kept: 'M' a frame with motion (a light switched
// on since the last frame), '.' a quiet one; the answers are given the same
// way ('+' keep, '-' drop).
struct Run_Case {
    const char* what;
    int32_t frames_after;
    int32_t background_mode;
    const char* frames;
    const char* kept;
};

TEST(Motion_Detector, FramesKeptAfterMotion) {
    const std::vector<Run_Case> cases = {
        {"one frame after: only motion frames", 1, 0, "..M...M.", "--+---+-"},
        {"three after: the motion frame and two more", 3, 0, "..M.....", "--+++---"},
        {"motion again during the hold counts from the new motion", 3, 0, "..M.M....", "--+++++--"},
        {"zero after behaves as one", 0, 0, "..M..", "--+--"},
        {"static background: everything since the light is different", 1, 1, "..M....", "--+++++"},
    };
    for (const Run_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Detector_Rig rig;
        rig.settings.frames_after = c.frames_after;
        rig.settings.background_mode = c.background_mode;
        uint8_t level = 10;
        std::string kept;
        for (const char* f = c.frames; *f != '\0'; ++f) {
            if (*f == 'M') level = uint8_t(level + 50);
            kept += rig.Feed(Flat(level)) ? '+' : '-';
        }
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(Motion_Detector, GreyWeightsFollowTheBytePositions) {
    EXPECT_EQ(Motion_Detector::Grey_Of(255, 0, 0), 53);
    EXPECT_EQ(Motion_Detector::Grey_Of(0, 255, 0), 183);
    EXPECT_EQ(Motion_Detector::Grey_Of(0, 0, 255), 17);
    EXPECT_EQ(Motion_Detector::Grey_Of(255, 255, 255), 255);
    // The whole image at once gives every pixel its own grey, also for
    // images that end part-way through a run of pixels done together.
    std::mt19937 random(7);
    for (std::size_t pixels : {std::size_t(0), std::size_t(5), std::size_t(17), std::size_t(18),
                               std::size_t(1000003)}) {
        std::vector<uint8_t> rgb(3 * pixels);
        for (uint8_t& v : rgb) v = uint8_t(random());
        // The sums next to each multiple of 100, where a rounding would show.
        for (std::size_t i = 0; i + 3 <= rgb.size() && i < 3 * 256; i += 3) {
            rgb[i] = uint8_t(i / 3);
            rgb[i + 1] = 255;
            rgb[i + 2] = uint8_t(255 - i / 3);
        }
        std::vector<uint8_t> grey(pixels, 0xAA);
        Motion_Detector::Grey_Image(rgb.data(), grey.data(), pixels);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < pixels; ++i)
            wrong += grey[i] != Motion_Detector::Grey_Of(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
        EXPECT_EQ(wrong, 0u) << pixels << " pixels";
    }
    // Through a colour frame: black to full red rises by 53 (counts), black
    // to full blue by 17 (does not).
    for (const auto& [colour, count] : std::vector<std::pair<std::vector<uint8_t>, int32_t>>{
             {{255, 0, 0}, W * H}, {{0, 0, 255}, 0}, {{0, 255, 0}, W * H}}) {
        Detector_Rig rig;
        rig.Feed(Flat(0, 3), 3);
        Frame lit = Flat(0, 3);
        for (std::size_t i = 0; i < lit.size(); i += 3)
            for (int s = 0; s < 3; ++s) lit[i + s] = colour[s];
        rig.Feed(lit, 3);
        EXPECT_EQ(rig.detector.Last_Count(), count);
    }
}

struct Size_Case {
    const char* what;
    uint16_t width;
    uint16_t height;
    int channels;
    int32_t performance;
    int detect_width;
    int detect_height;
};

TEST(Motion_Detector, ScaledFramesAreComparedAt640By480) {
    const Size_Case cases[] = {
        {"full HD colour, scaled", 1920, 1080, 3, 1, 640, 480},
        {"full HD mono, scaled", 1920, 1080, 1, 1, 640, 480},
        {"full HD, full frame", 1920, 1080, 1, 0, 1920, 1080},
        {"640 x 480 is not scaled", 640, 480, 3, 1, 640, 480},
        {"800 x 600 is scaled", 800, 600, 1, 1, 640, 480},
        {"a tall frame is scaled", 600, 700, 1, 1, 640, 480},
    };
    for (const Size_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Detector_Rig rig(c.width, c.height);
        rig.settings.performance = c.performance;
        Frame first = Flat(10, c.channels, c.width, c.height);
        rig.Feed(first, c.channels);
        // The whole frame lit: every compared pixel counts.
        Frame lit = Flat(200, c.channels, c.width, c.height);
        EXPECT_TRUE(rig.Feed(lit, c.channels));
        EXPECT_EQ(rig.detector.Detection_Width(), c.detect_width);
        EXPECT_EQ(rig.detector.Detection_Height(), c.detect_height);
        EXPECT_EQ(rig.detector.Last_Count(), c.detect_width * c.detect_height);
    }
}

TEST(Motion_Detector, ScaledFramePicksTheNearestSamples) {
    // 1280 x 960 halves exactly: scaled pixel (c, r) is frame pixel (2c, 2r).
    Detector_Rig rig(1280, 960);
    rig.settings.performance = 1;
    Frame first = Flat(0, 1, 1280, 960);
    rig.Feed(first, 1);
    Frame next = first;
    next[std::size_t(100) * 1280 + 200] = 255;  // an even pixel: seen
    next[std::size_t(101) * 1280 + 301] = 255;  // an odd one: skipped
    rig.Feed(next, 1);
    EXPECT_EQ(rig.detector.Last_Count(), 1);
}

TEST(Motion_Detector, SwitchingPerformanceDuringACaptureStartsANewReference) {
    Detector_Rig rig(1920, 1080);
    rig.settings.performance = 1;
    rig.Feed(Flat(10, 3, 1920, 1080), 3);
    EXPECT_EQ(rig.detector.Detection_Width(), 640);
    // Full frames from now on: larger than the buffers made so far.
    rig.settings.performance = 0;
    EXPECT_FALSE(rig.Feed(Flat(200, 3, 1920, 1080), 3));
    EXPECT_EQ(rig.detector.Detection_Width(), 1920);
    EXPECT_EQ(rig.detector.Last_Count(), 0);
    EXPECT_TRUE(rig.Feed(Flat(250, 3, 1920, 1080), 3));
    EXPECT_EQ(rig.detector.Last_Count(), 1920 * 1080);
    // And back.
    rig.settings.performance = 1;
    EXPECT_FALSE(rig.Feed(Flat(250, 3, 1920, 1080), 3));
    EXPECT_EQ(rig.detector.Detection_Width(), 640);
}

struct Deep_Case {
    const char* what;
    int sample_bits;
    uint16_t from;
    uint16_t to;
    bool counts;
};

TEST(Motion_Detector, SixteenBitFramesAreComparedOnTheirTopEightBits) {
    const Deep_Case cases[] = {
        {"12-bit ADC: a rise of 25 levels after the shift", 12, 0, 25 << 4, false},
        {"12-bit ADC: 26 levels", 12, 0, 26 << 4, true},
        {"12-bit ADC: the low bits alone never count", 12, 0, 15, false},
        {"whole-word samples", 16, 1000, 1000 + (26 << 8), true},
        {"whole-word samples, small rise", 16, 1000, 1000 + (20 << 8), false},
        {"14-bit ADC", 14, 0, 26 << 6, true},
    };
    for (const Deep_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Detector_Rig rig;
        rig.detector.Set_Sample_Bits(c.sample_bits);
        std::vector<uint16_t> first(std::size_t(W) * H, c.from), second(std::size_t(W) * H, c.to);
        rig.detector.Load_Frame_16(first.data(), 1);
        rig.detector.Detect();
        rig.detector.Load_Frame_16(second.data(), 1);
        EXPECT_EQ(rig.detector.Detect(), c.counts);
        // Only the frame's own pixels are compared, not twice as many bytes.
        EXPECT_EQ(rig.detector.Last_Count(), c.counts ? W * H : 0);
    }
}

TEST(Motion_Detector, WithoutSettingsTheDefaultsApply) {
    Capture_State state;
    Motion_Detector detector(W, H, &state, nullptr);
    const Frame dark = Flat(0), lit = Flat(255);
    detector.Load_Frame(dark.data(), 1);
    EXPECT_FALSE(detector.Detect());
    // The defaults apply: sensitivity 0, Off.
    detector.Load_Frame(lit.data(), 1);
    EXPECT_TRUE(detector.Detect());
    // A frame never loaded is no motion.
    Motion_Detector fresh(W, H, &state, nullptr);
    EXPECT_FALSE(fresh.Detect());
}

}  // namespace
