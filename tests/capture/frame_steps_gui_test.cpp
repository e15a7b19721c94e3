// The per-frame steps of the capture engine: flips, grey mapping, mean
// level, bayer pattern, hand-offs, control changes, exposure delay and the
// counting of failed exposures.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "capture/step_engine.h"
#include "support/joined_thread.h"

namespace {

using namespace std::chrono_literals;
using kvx_test::Fake_Step;
using kvx_test::Log_Capture;
using kvx_test::Notice;
using kvx_test::Step_Engine;
using kvx_test::Step_Rig;

// ---- Flips.

TEST(Frame_Steps, FlipsMovePixelsWholeInEveryMode) {
    // Samples are held as 16-bit values for both depths, so one table serves both flip functions.
    // Mode 1 reverses the pixels of each row, 2 reverses the rows, and 3 or another value such as
    // 7 does both: {1, 2, 3, 4} becomes {4, 3, 2, 1}.
    struct Case {
        const char* name;
        uint16_t width, height;
        int channels, bit_width, mode;
        std::vector<uint16_t> in, out;
    };
    const std::vector<Case> cases = {
        {"2x2 mono, upside down", 2, 2, 1, 8, 2, {1, 2, 3, 4}, {3, 4, 1, 2}},
        {"2x2 mono, mirrored", 2, 2, 1, 8, 1, {1, 2, 3, 4}, {2, 1, 4, 3}},
        {"2x2 mono, rotated", 2, 2, 1, 8, 3, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {"2x2 mono, any other mode rotates", 2, 2, 1, 8, 7, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {"4x3 mono, mirrored", 4, 3, 1, 8, 1,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9}},
        {"4x3 mono, upside down", 4, 3, 1, 8, 2,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}},
        {"2x2 colour keeps each pixel's samples in order", 2, 2, 3, 8, 1,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {4, 5, 6, 1, 2, 3, 10, 11, 12, 7, 8, 9}},
        {"2x2 16-bit mono, rotated", 2, 2, 1, 16, 3, {1000, 2000, 3000, 4000},
         {4000, 3000, 2000, 1000}},
        {"2x2 16-bit colour, upside down", 2, 2, 3, 16, 2,
         {1, 2, 3, 4, 5, 6, 700, 800, 900, 1000, 1100, 1200},
         {700, 800, 900, 1000, 1100, 1200, 1, 2, 3, 4, 5, 6}},
        {"another bit width leaves the frame", 2, 2, 1, 12, 3, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Step_Rig rig(c.width, c.height);
        Step_Engine& engine = rig.Make();
        // Only a width of exactly 16 takes the 16-bit function. The 12-bit case goes to the 8-bit
        // one together with its width, and must come back unchanged although mode 3 would
        // otherwise rotate it.
        if (c.bit_width == 16) {
            std::vector<uint16_t> frame = c.in;
            // The fourth argument grows with the sample size: 2 x 3 = 6 for 16-bit colour, against
            // 3 for 8-bit colour in the other branch. It must match the channel count and depth,
            // or pixels would be split or merged.
            engine.Flip_Frame_16(frame.data(), c.channels, 16, 2 * c.channels, c.mode);
            EXPECT_EQ(frame, c.out);
        } else {
            // Narrowing to bytes loses nothing here, as the 8-bit and 12-bit rows hold no value
            // above 12. A new row with larger values would have to stay within 255.
            std::vector<uint8_t> frame(c.in.begin(), c.in.end());
            engine.Flip_Frame_8(frame.data(), c.channels, c.bit_width, c.channels, c.mode);
            EXPECT_EQ(std::vector<uint16_t>(frame.begin(), frame.end()), c.out);
        }
    }
}

// The buffer is made once; a frame with more channels than the first one
// makes it grow instead of writing past it.
TEST(Frame_Steps, FlipBufferIsMadeOnceAndGrowsForMoreChannels) {
    Log_Capture log;
    Step_Rig rig(2, 2);
    Step_Engine& engine = rig.Make();
    std::vector<uint8_t> mono = {1, 2, 3, 4};
    engine.Flip_Frame_8(mono.data(), 1, 8, 1, 1);
    // The second mirror undoes the first, so the frame is {1, 2, 3, 4} again. What counts here is
    // that a repeated flip finds the buffer already made.
    engine.Flip_Frame_8(mono.data(), 1, 8, 1, 1);
    // The address is taken after two flips and compared after a third in another mode, so a buffer
    // made anew for a change of mode would show up.
    const uint8_t* made = engine.Flip_Buffer_8().data();
    engine.Flip_Frame_8(mono.data(), 1, 8, 1, 2);
    EXPECT_EQ(engine.Flip_Buffer_8().data(), made);
    // One message for three flips: the first one makes the buffer and the other two reuse it.
    EXPECT_EQ(log.Count("[PROC] Allocated temporary 8-bit buffer for flipping"), 1);

    std::vector<uint8_t> colour = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // A 2x2 colour frame needs 2 x 2 x 3 = 12 bytes where the mono frame needed 4. Mode 3 reverses
    // the order of the four pixels but not the three samples inside each, so 10, 11, 12 comes
    // first.
    engine.Flip_Frame_8(colour.data(), 3, 8, 3, 3);
    EXPECT_EQ(colour, (std::vector<uint8_t>{10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3}));
    // Only a lower bound is checked, so the engine is free to make the buffer larger than the
    // frame needs.
    EXPECT_GE(engine.Flip_Buffer_8().size(), 12u);
}

// ---- Grey mapping and mean level.

TEST(Frame_Steps, GreyWeightsFollowTheByteOrder) {
    // The weighted sum is cut off, not rounded: 168.5 gives 168, pure red 0.21 x 255 = 53.55 gives
    // 53 and pure blue 0.07 x 255 = 17.85 gives 17. Rounding would break these three colours.
    struct Case {
        const char* name;
        std::vector<uint8_t> pixel;
        bool blue_first;
        uint8_t grey;
    };
    const std::vector<Case> cases = {
        {"red, green, blue: 0.21 x 100 + 0.72 x 200 + 0.07 x 50 = 168.5", {100, 200, 50}, false, 168},
        {"the same colour delivered blue first", {50, 200, 100}, true, 168},
        {"white stays white", {255, 255, 255}, false, 255},
        {"pure red", {255, 0, 0}, false, 53},
        {"pure red delivered blue first", {0, 0, 255}, true, 53},
        {"pure blue", {0, 0, 255}, false, 17},
        {"pure blue delivered blue first", {255, 0, 0}, true, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Step_Rig rig(1, 1);
        Step_Engine& engine = rig.Make();
        std::vector<uint8_t> grey;
        // The vector goes in empty and the engine sizes it. With blue_first set, the first and
        // third bytes change roles, so {50, 200, 100} must give the same grey as {100, 200, 50}
        // without it.
        engine.Rgb_To_Grey(c.pixel.data(), grey, c.blue_first);
        ASSERT_EQ(grey.size(), 1u);
        EXPECT_EQ(grey[0], c.grey);
    }
}

TEST(Frame_Steps, GreyBufferIsMadeOnFirstUseForTheWholeFrame) {
    Step_Rig rig(4, 3);
    Step_Engine& engine = rig.Make();
    // Every byte is 100 and the weights add up to 1, so each of the 12 grey pixels must be 100
    // too.
    std::vector<uint8_t> rgb(4 * 3 * 3, 100);
    std::vector<uint8_t> grey;
    engine.Rgb_To_Grey(rgb.data(), grey, false);
    ASSERT_EQ(grey.size(), 12u);
    // The address is noted once the vector has its full size. The second call must fill the same
    // storage, as a new allocation for each frame would be wasted work.
    const uint8_t* made = grey.data();
    engine.Rgb_To_Grey(rgb.data(), grey, false);
    EXPECT_EQ(grey.data(), made);
    EXPECT_EQ(grey, std::vector<uint8_t>(12, 100));
}

// The sum is divided by width x height x channels and the fraction dropped: 10 / 4 gives 2, 255 /
// 12 gives 21 and 10001 / 4 gives 2500. At 16-bit full scale the sum is 12 x 65535 = 786420, which
// needs an accumulator wider than a sample.
TEST(Frame_Steps, MeanLevelIsTheIntegerMeanOfEverySample) {
    struct Case {
        const char* name;
        uint16_t width, height;
        int channels;
        bool sixteen;
        std::vector<uint16_t> frame;
        int mean;
    };
    const std::vector<Case> cases = {
        {"empty frame", 0, 0, 1, false, {}, 0},
        {"2x2 mono", 2, 2, 1, false, {1, 2, 3, 4}, 2},
        {"2x2 colour counts every channel", 2, 2, 3, false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255}, 21},
        {"2x2 16-bit", 2, 2, 1, true, {1000, 2000, 3000, 4001}, 2500},
        {"4x3 mono, full scale", 4, 3, 1, false, std::vector<uint16_t>(12, 255), 255},
        {"4x3 16-bit full scale does not overflow", 4, 3, 1, true, std::vector<uint16_t>(12, 65535), 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Step_Rig rig(c.width, c.height);
        Step_Engine& engine = rig.Make();
        // Before the first measurement the level reads -1. That keeps "not measured yet" apart
        // from 0, which is a real result for a black frame and also what the empty frame gives
        // without dividing by zero.
        EXPECT_EQ(engine.Get_Mean_Level(), -1);
        if (c.sixteen) {
            engine.Measure_Mean_16(c.frame.data(), c.channels);
        } else {
            std::vector<uint8_t> bytes(c.frame.begin(), c.frame.end());
            engine.Measure_Mean_8(bytes.data(), c.channels);
        }
        EXPECT_EQ(engine.Get_Mean_Level(), c.mean);
    }
}

// ---- Bayer pattern (0 RGGB, 1 BGGR, 2 GBRG, 3 GRBG, as everywhere).

TEST(Frame_Steps, BayerPatternFollowsCameraFlipAndByteOrder) {
    // The flip is applied first, then red and blue are swapped for output formats 0 to 2, which
    // exchanges 0 with 1 and 2 with 3. RGGB mirrored is GRBG (3); written to format 2 it becomes
    // 2.
    struct Case {
        const char* name;
        int camera, flip, output;
        int result;
        // The letters are those of the pattern after the flip but before the swap for the file
        // format. They can therefore differ from the result: RGGB to AVI logs "RGGB" and returns
        // 1, the number of BGGR.
        const char* letters;
    };
    const std::vector<Case> cases = {
        {"RGGB to SER", 0, 0, 3, 0, "RGGB"},
        {"BGGR to SER", 1, 0, 3, 1, "BGGR"},
        {"GBRG to SER", 2, 0, 3, 2, "GBRG"},
        {"GRBG to SER", 3, 0, 3, 3, "GRBG"},
        {"RGGB to AVI swaps red and blue", 0, 0, 0, 1, "RGGB"},
        {"BGGR to BMP", 1, 0, 2, 0, "BGGR"},
        {"GBRG to AVI", 2, 0, 1, 3, "GBRG"},
        {"GRBG to BMP", 3, 0, 2, 2, "GRBG"},
        {"RGGB mirrored reads GRBG", 0, 1, 3, 3, "GRBG"},
        {"RGGB mirrored, BMP", 0, 1, 2, 2, "GRBG"},
        {"RGGB upside down reads GBRG", 0, 2, 4, 2, "GBRG"},
        {"RGGB rotated reads BGGR", 0, 3, 5, 1, "BGGR"},
        {"GBRG mirrored reads BGGR", 2, 1, 6, 1, "BGGR"},
        {"an unknown camera pattern counts as GRBG", 7, 0, 3, 3, "GRBG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log_Capture log;
        Step_Rig rig;
        rig.camera.bayer_pattern = c.camera;
        rig.camera.needs_debayer = true;
        rig.state.raw_bayer = true;
        rig.state.flip_mode = c.flip;
        rig.state.output_format = c.output;
        // The stored pattern starts at 0, so a result of 0 means no change. The notice check at
        // the end of the loop depends on this start value.
        rig.state.bayer_pattern = 0;
        Step_Engine& engine = rig.Make();
        EXPECT_EQ(engine.Redetect_Bayer(), c.result);
        EXPECT_EQ(rig.state.bayer_pattern.load(), c.result);
        // The return value, the shared state and the engine's own getter must agree, since each
        // can be read by a different user of the pattern.
        EXPECT_EQ(engine.Bayer_Pattern(), c.result);
        EXPECT_TRUE(log.Has(std::string("[PROC] Bayer pattern is: ") + c.letters));
        EXPECT_EQ(log.Has("[PROC] Using BGR file format (AVI or Widows Bitmap, flipping bayer pattern to match"),
                  c.output <= 2);
        kvx_test::Pump_Events();
        // The main window hears of the pattern only when it differs from the stored one, so the
        // cases that end at 0 post nothing.
        EXPECT_EQ(rig.window.Has(1000036), c.result != 0);
    }
}

TEST(Frame_Steps, BayerPatternIsKeptWithoutRawOrAutomaticDetection) {
    Step_Rig rig;
    // The camera says 1 and the state says 2, so every answer below shows which source was used.
    rig.camera.bayer_pattern = 1;
    rig.state.bayer_pattern = 2;
    Step_Engine& engine = rig.Make();
    rig.state.raw_bayer = false;
    // Without raw bayer data the answer is 0 and the stored 2 is left alone, so this return value
    // must not be written back as a pattern.
    EXPECT_EQ(engine.Redetect_Bayer(), 0);
    EXPECT_EQ(rig.state.bayer_pattern.load(), 2);

    rig.state.raw_bayer = true;
    rig.state.auto_bayer = false;
    // With automatic detection off the stored pattern wins over the camera's 1, and as nothing
    // changes no notice is posted.
    EXPECT_EQ(engine.Redetect_Bayer(), 2);
    EXPECT_EQ(engine.Bayer_Pattern(), 2);
    kvx_test::Pump_Events();
    EXPECT_FALSE(rig.window.Has(1000036));
}

TEST(Frame_Steps, SerColourIdAgreesWithThePatternNumbers) {
    // The identifier is not the pattern plus 8: pattern 0 gives 8, but 1 gives 11, 2 gives 10 and
    // 3 gives 9. A pattern outside the list, such as -1, falls to 11. Saving in colour overrides
    // the pattern with 100 and three channels.
    struct Case {
        bool debayer, save_rgb;
        int pattern;
        int ser_id, channels;
    };
    const std::vector<Case> cases = {
        {false, false, 0, 0, 1},  {true, true, 0, 100, 3}, {true, false, 0, 8, 1},
        {true, false, 1, 11, 1},  {true, false, 2, 10, 1}, {true, false, 3, 9, 1},
        {true, false, -1, 11, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        Step_Rig rig;
        rig.camera.needs_debayer = c.debayer;
        rig.state.save_rgb = c.save_rgb;
        rig.state.bayer_pattern = c.pattern;
        Step_Engine& engine = rig.Make();
        engine.Compute_Ser_Colour_Id();
        EXPECT_EQ(engine.Ser_Colour_Id(), c.ser_id);
        EXPECT_EQ(engine.Get_Channels(), c.channels);
    }
}

// ---- Hand-offs.

TEST(Frame_Steps, MonoHandOffCalibratesBeforeThePreviewSeesTheFrame) {
    // The calibration double adds its mark to the samples, so a first sample of 10 becomes 11, 12
    // or 13 for modes 7, 8 and 9. Modes 6 and 10 lie just outside that range and must pass the
    // frame through.
    struct Case {
        int calibration;
        const char* call;  // nullptr: none
        uint8_t mark;
    };
    const std::vector<Case> cases = {{6, nullptr, 0}, {7, "Apply_Flat_8", 1}, {8, "Apply_Dark_8", 2},
                                     {9, "Apply_Dark_Flat_8", 3}, {10, nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calibration);
        Step_Rig rig(2, 2);
        Step_Engine& engine = rig.Make();
        engine.Get_Calibration_Engine();
        rig.state.realtime_calibration = c.calibration;
        // Cleared first, so that finding it set at the end proves the hand-off announced the
        // frame.
        rig.state.new_frame = false;
        std::vector<uint8_t> frame = {10, 20, 30, 40};
        engine.Hand_Off_8(frame.data(), 8);
        ASSERT_EQ(rig.maker.preview.frames.size(), 1u);
        const kvx_test::Taken_Frame& shown = rig.maker.preview.frames[0];
        EXPECT_EQ(shown.channels, 1);
        EXPECT_EQ(shown.bit_width, 8);
        // The marked value in the preview's copy proves the order: had the preview been served
        // first, it would hold a plain 10.
        EXPECT_EQ(shown.samples[0], 10 + c.mark);
        EXPECT_EQ(rig.maker.calibration.calls.empty(), c.call == nullptr);
        if (c.call != nullptr) {
            EXPECT_EQ(rig.maker.calibration.calls.back(), c.call);
        }
        EXPECT_TRUE(rig.state.new_frame.load());
    }
}

TEST(Frame_Steps, ColourHandOffDemosaicsBalancesCalibratesAndShows) {
    // Demosaicing needs the flag and a debayer mode other than 0. Balancing needs software_wb 2
    // and a frame in full colour, either from debayer mode 2 or straight from a colour camera;
    // mode 1, meant for display, is left unbalanced.
    struct Case {
        const char* name;
        bool camera_debayer;  // the engine demosaics this camera
        bool raw_bayer;
        int debayer_mode;
        int software_wb;
        int calibration;
        int demosaic;  // the hand-off's demosaic flag
        bool demosaiced, balanced;
        int shown_channels;
        const char* calibration_call;
    };
    const std::vector<Case> cases = {
        {"raw shown in colour", true, true, 1, 0, 6, 1, true, false, 3, nullptr},
        {"full debayer with software balance", true, true, 2, 2, 6, 1, true, true, 3, nullptr},
        {"display debayer is not balanced", true, true, 1, 2, 6, 1, true, false, 3, nullptr},
        {"colour camera frames are balanced", true, false, 0, 2, 6, 0, false, true, 3, nullptr},
        {"balance off", true, true, 2, 1, 6, 1, true, false, 3, nullptr},
        {"raw undemosaiced is shown raw", true, true, 0, 0, 6, 1, false, false, 1, nullptr},
        {"raw undemosaiced is calibrated and shown raw", true, true, 0, 0, 8, 1, false, false, 1,
         "Apply_Dark_8"},
        {"colour frame calibrated", true, true, 2, 0, 9, 1, true, false, 3, "Apply_Dark_Flat_8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Step_Rig rig(2, 2, Step_Engine::Raw8);
        rig.camera.needs_debayer = c.camera_debayer;
        rig.state.raw_bayer = c.raw_bayer;
        rig.state.debayer_mode = c.debayer_mode;
        rig.state.software_wb = c.software_wb;
        // Cleared so that the hand-off does not also go through the re-detection for a changed
        // colour mode, which the next test covers.
        rig.state.colour_mode_changed = false;
        Step_Engine& engine = rig.Make();
        engine.Get_Calibration_Engine();
        rig.state.realtime_calibration = c.calibration;
        std::vector<uint8_t> raw = {10, 20, 30, 40};
        std::vector<uint8_t> rgb(12, 0);
        engine.Hand_Off_Bayer_8(raw.data(), rgb.data(), 8, c.demosaic);

        EXPECT_EQ(!rig.maker.demosaic.calls.empty(), c.demosaiced);
        EXPECT_EQ(!rig.maker.white_balance.calls.empty(), c.balanced);
        if (c.balanced) {
            EXPECT_EQ(rig.maker.white_balance.calls[0], "White_Balance_8 3 1");
        }
        ASSERT_EQ(rig.maker.preview.frames.size(), 1u);
        const kvx_test::Taken_Frame& shown = rig.maker.preview.frames[0];
        EXPECT_EQ(shown.channels, c.shown_channels);
        if (c.shown_channels == 1) {
            // The only case that is both calibrated and shown raw uses mode 8, whose double adds
            // 2. A raw case with another calibration mode would need its own mark here.
            const uint8_t mark = c.calibration_call != nullptr ? 2 : 0;
            EXPECT_EQ(shown.samples, (std::vector<uint16_t>{uint16_t(10 + mark), uint16_t(20 + mark),
                                                            uint16_t(30 + mark), uint16_t(40 + mark)}));
        }
        // The whole list is compared, so the frame must be calibrated exactly once and on one path
        // only, never both as raw and as colour.
        if (c.calibration_call != nullptr)
            EXPECT_EQ(rig.maker.calibration.calls, std::vector<std::string>{c.calibration_call});
        else
            EXPECT_TRUE(rig.maker.calibration.calls.empty());
        EXPECT_TRUE(rig.state.new_frame.load());
    }
}

// The test never sets colour_mode_changed itself; it relies on the flag being set by the first
// hand-off, which handles the change and clears it. The second hand-off then finds nothing to do
// but demosaic and show.
TEST(Frame_Steps, ColourModeChangeRedetectsAndResetsThePreviewOnce) {
    Log_Capture log;
    Step_Rig rig(2, 2, Step_Engine::Raw8);
    rig.camera.needs_debayer = true;
    rig.camera.bayer_pattern = 3;
    rig.state.raw_bayer = true;
    // Format 3 keeps red and blue in place, so the camera's pattern 3 reaches the demosaic as 3.
    // With a format from 0 to 2 it would arrive as 2.
    rig.state.output_format = 3;
    rig.state.debayer_algorithm = 1027;
    Step_Engine& engine = rig.Make();
    std::vector<uint8_t> raw(4, 1), rgb(12, 0);
    engine.Hand_Off_Bayer_8(raw.data(), rgb.data(), 8, 1);
    engine.Hand_Off_Bayer_8(raw.data(), rgb.data(), 8, 1);
    EXPECT_EQ(rig.maker.preview.resets, 1);
    EXPECT_FALSE(rig.state.colour_mode_changed.load());
    EXPECT_EQ(log.Count("[PROC] Bayer pattern is: GRBG"), 1);
    EXPECT_EQ(log.Count("[PROC] Colour mode is RGB"), 1);
    // The demosaic gets the detected pattern, the debayer mode and the algorithm.
    EXPECT_EQ(rig.maker.demosaic.calls, (std::vector<std::string>{"Demosaic_8 3 1 1027", "Demosaic_8 3 1 1027"}));
    // The colour buffer was filled with zeros, so twelve ones can only come from the demosaiced
    // raw frame, and the preview must have been given that buffer.
    EXPECT_EQ(rig.maker.preview.frames.back().samples, std::vector<uint16_t>(12, 1));
}

// ---- Control changes.

TEST(Frame_Steps, PendingControlsReachTheCameraUnderTheirNames) {
    Step_Rig rig;
    Step_Engine& engine = rig.Make();
    // Two controls moved before the capture thread came round: both reach the camera.
    rig.state.Post_Control_Change(Pending_Change::Wb_Green, 321);
    rig.state.Post_Control_Change(Pending_Change::Gain, 50);
    engine.Apply_Pending_Controls();
    rig.state.Post_Exposure_Change(20000);
    engine.Apply_Pending_Controls();
    // Green was posted first but gain is expected first: one pass hands over all that is pending,
    // in an order that does not follow the posting. Code that posts two controls must not count on
    // their order.
    const std::vector<std::tuple<int, int, std::string>> expected = {{4, 50, "Gain"},
                                                                     {12, 321, "WB - Green"}};
    EXPECT_EQ(rig.camera.controls_set, expected);
    // The exposure travels by its own camera call and does not appear among the controls above.
    EXPECT_EQ(rig.camera.exposures_set, std::vector<int64_t>{20000});
    EXPECT_FALSE(rig.state.Has_Pending_Change());

    // The bayer re-detection is the loop's: left in place.
    rig.state.Post_Change(Pending_Change::Redetect_Bayer);
    engine.Apply_Pending_Controls();
    EXPECT_TRUE(rig.state.Is_Change_Pending(Pending_Change::Redetect_Bayer));
}

TEST(Frame_Steps, RefusedControlsAreShownAndNotRetried) {
    Log_Capture log;
    Step_Rig rig;
    rig.camera.missing_controls = {5};
    // The camera answers the first call with an error text, which must turn up word for word in
    // both the preview message and the log line.
    rig.camera.Script("Set_Control", {Fake_Step::Text("busy")});
    Step_Engine& engine = rig.Make();
    // Starting from 7 shows that handling a control change sets the failure count back to 0, even
    // when the camera refuses the control.
    engine.Set_Failure_Count(7);
    rig.state.Post_Control_Change(Pending_Change::Gamma, 3);
    engine.Apply_Pending_Controls();
    EXPECT_EQ(engine.Failure_Count(), 0);
    EXPECT_FALSE(rig.state.Has_Pending_Change());
    EXPECT_EQ(rig.maker.preview.messages.back(),
              std::make_tuple(std::string("Gamma: Not Responding: busy"), 2, 2, 0));
    EXPECT_TRUE(log.Has("[PROC] Control Not Responding (busy)  control number: 99999999"));

    // A code that stands for no known change has to be cleared as well, or it would stay pending
    // and be met again on each pass.
    rig.state.Post_Change(99);
    engine.Apply_Pending_Controls();
    EXPECT_FALSE(rig.state.Has_Pending_Change());
    EXPECT_TRUE(log.Has("[PROC] Invalid control, resetting"));
    // One call over both passes: the refused gamma was not sent again, and the unknown code never
    // got as far as the camera.
    EXPECT_EQ(rig.camera.Calls("Set_Control"), 1);
}

TEST(Frame_Steps, ExposureRefusedByAVideoCameraIsFlagged) {
    Step_Rig rig;
    // The camera mode decides whether a refusal is flagged: the same error text under mode 1 in
    // the second half leaves exposure_refused false.
    rig.camera.Set_Camera_Mode(0);
    rig.camera.Script("Set_Exposure", {Fake_Step::Text("out of range")});
    Step_Engine& engine = rig.Make();
    rig.state.Post_Exposure_Change(5);
    engine.Apply_Pending_Controls();
    EXPECT_TRUE(rig.state.exposure_refused.load());
    EXPECT_EQ(rig.camera.Calls("Set_Exposure"), 1);
    EXPECT_EQ(std::get<0>(rig.maker.preview.messages.back()), "Exposure: Not Responding: out of range");

    // Other families: shown and logged, the flag stays as it is.
    Step_Rig other;
    other.camera.Set_Camera_Mode(1);
    other.camera.Script("Set_Exposure", {Fake_Step::Text("out of range")});
    // Opened only now, so the log line checked at the end cannot come from the first rig, which
    // was refused with the same text.
    Log_Capture log;
    Step_Engine& zwo = other.Make();
    other.state.Post_Exposure_Change(5);
    zwo.Apply_Pending_Controls();
    EXPECT_FALSE(other.state.exposure_refused.load());
    EXPECT_TRUE(log.Has("[PROC] Control Not Responding (out of range)  control was exposure"));
}

TEST(Frame_Steps, RegionStartIsClampedToTheSensor) {
    // The largest start is the sensor size less the frame size: 64 - 32 = 32 across and 48 - 24 =
    // 24 down. So x = 40 becomes 32, y = 30 becomes 24 and y = -3 becomes 0. A start of 0 is valid
    // but still shows the limit text.
    struct Case {
        const char* name;
        int x, y;
        int new_x, new_y;
        std::vector<std::string> texts;
    };
    // Sensor 64 x 48, frame 32 x 24: starts from 1 to 31 and 23 are free.
    const std::vector<Case> cases = {
        {"inside", 5, 6, 5, 6, {}},
        {"start 0 is shown and kept", 0, 6, 0, 6, {"ROI: Width Limit Reached"}},
        {"past the right edge", 40, 6, 32, 6, {"ROI: Width Limit Reached"}},
        {"past the bottom", 5, 30, 5, 24, {"ROI: Height Limit Reached"}},
        {"negative height", 5, -3, 5, 0, {"ROI: Height Limit Reached"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Step_Rig rig(32, 24);
        rig.camera.Set_Sensor(64, 48);
        Step_Engine& engine = rig.Make();
        rig.state.roi_enabled = true;
        rig.state.roi_x = c.x;
        rig.state.roi_y = c.y;
        engine.Apply_Roi();
        EXPECT_EQ(rig.state.roi_x.load(), c.new_x);
        EXPECT_EQ(rig.state.roi_y.load(), c.new_y);
        EXPECT_EQ(rig.maker.preview.Texts(), c.texts);
    }
    Step_Rig rig(32, 24);
    rig.camera.Script("Set_Roi", {Fake_Step::Text("no")});
    Step_Engine& engine = rig.Make();
    rig.state.roi_x = 40;
    engine.Apply_Roi();  // disabled
    EXPECT_EQ(rig.camera.Calls("Set_Roi"), 0);
    rig.state.roi_enabled = true;
    engine.Apply_Roi();
    // When the camera refuses the region, the requested start stays as it was and the only text
    // shown is the refusal, with no word about a limit.
    EXPECT_EQ(rig.state.roi_x.load(), 40);
    EXPECT_EQ(rig.maker.preview.Texts(), std::vector<std::string>{"ROI: Not Responding..."});
}

TEST(Frame_Steps, ReadBackStoresTheCameraValuesAndTellsTheMainWindow) {
    Step_Rig rig;
    rig.camera.read_value = 42;
    rig.camera.white_balance[0] = 1;
    rig.camera.white_balance[1] = 2;
    rig.camera.white_balance[2] = 3;
    rig.camera.white_balance[3] = 4;
    Step_Engine& engine = rig.Make();
    // Each request is applied before the next one is posted, which fixes the order of the notices
    // compared at the end.
    for (int code : {70, 71, 72}) {
        rig.state.Post_Change(code);
        engine.Apply_Pending_Controls();
    }
    EXPECT_EQ(rig.state.control_values.gain.load(), 42);
    EXPECT_EQ(rig.state.exposure.load(), 42);
    EXPECT_EQ(rig.state.control_values.wb_red.load(), 1);
    EXPECT_EQ(rig.state.control_values.wb_green.load(), 2);
    EXPECT_EQ(rig.state.control_values.wb_blue.load(), 3);
    EXPECT_EQ(rig.state.control_values.white_balance.load(), 4);
    // The fourth request repeats code 72 with control_47_on set. It must post nothing, so the list
    // below still holds three notices and not four.
    rig.state.control_47_on = true;  // automatic white balance: no refresh
    rig.state.Post_Change(72);
    engine.Apply_Pending_Controls();
    kvx_test::Pump_Events();
    EXPECT_EQ(rig.window.Ids(), (std::vector<int>{1000063, 1000064, 1000062}));
}

// ---- Exposure delay.

std::vector<int> Delay_Values(const kvx_test::Notice_Recorder& window) {
    // Other notices are skipped and the order is kept, so the tests can compare the whole
    // countdown as the window saw it.
    std::vector<int> values;
    for (const Notice& n : window.got)
        if (n.id == 1000075) values.push_back(n.value);
    return values;
}

TEST(Frame_Steps, DelayCountsDownBySecondsAndPausesTheStreamOnce) {
    Step_Rig rig;
    Step_Engine& engine = rig.Make();
    rig.state.exposure_delay = 2;
    // The same start goes to the engine and to the elapsed time check, so both measure the delay
    // from one moment.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.Exposure_Delay(start, Event_Target(&rig.window)), 1);
    EXPECT_GE(Korvinex::Elapsed_Ms(start), 2000);
    kvx_test::Pump_Events();
    // The countdown tells the seconds still to wait, 2 and then 1, with no closing 0.
    EXPECT_EQ(Delay_Values(rig.window), (std::vector<int>{2, 1}));
    // One pair, 0 then 1, for the whole delay: the stream is not paused and resumed again for
    // every second.
    EXPECT_EQ(rig.camera.pauses, (std::vector<int>{0, 1}));
}

TEST(Frame_Steps, DelayEndsEarlyForATriggerAChangeOrACaptureThatStarts) {
    // A result of 1 tells the loop to expose now and 0 to give up this turn. Of the four events
    // only the trigger leads to an exposure.
    struct Case {
        const char* name;
        std::function<void(Capture_State&)> during;
        int result;
    };
    const std::vector<Case> cases = {
        {"trigger fires the exposure", [](Capture_State& s) { s.delay_trigger = true; }, 1},
        {"a new delay restarts the turn", [](Capture_State& s) { s.exposure_delay = 9; }, 0},
        {"a capture that starts saves the frame in hand", [](Capture_State& s) { s.capturing = true; }, 0},
        {"the stream stops", [](Capture_State& s) { s.running = false; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Step_Rig rig;
        Step_Engine& engine = rig.Make();
        // With 30 seconds to wait, a return within the 5 seconds allowed below can only come from
        // the event, even on a slow machine.
        rig.state.exposure_delay = 30;
        // The thread refers to the rig and the case, so it is declared after the rig and thus
        // destroyed before it. The 50 ms let the delay begin before the state changes.
        kvx_test::Joined_Thread change([&] {
            std::this_thread::sleep_for(50ms);
            c.during(rig.state);
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(engine.Exposure_Delay(start, Event_Target(&rig.window)), c.result);
        change.Join();
        EXPECT_LT(Korvinex::Elapsed_Ms(start), 5000);
        // The trigger is used up by the exposure it caused; left set, it would cut the next delay
        // short as well.
        if (c.result == 1) {
            EXPECT_FALSE(rig.state.delay_trigger.load());
        }
    }
}

// A capture that runs already waits for the whole delay before each frame
// instead of answering "skip" at once, turn after turn.
TEST(Frame_Steps, DelayDuringACaptureWaitsBeforeEachExposure) {
    Step_Rig rig;
    Step_Engine& engine = rig.Make();
    rig.state.exposure_delay = 1;
    // Set before the call, unlike the earlier case where the capture begins during the wait and
    // the answer is 0. Here the full second must pass and the answer is 1.
    rig.state.capturing = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.Exposure_Delay(start, Event_Target(&rig.window)), 1);
    EXPECT_GE(Korvinex::Elapsed_Ms(start), 1000);
}

TEST(Frame_Steps, DelayWaitsForTheTriggerAndCanBeSwitchedOff) {
    Log_Capture log;
    Step_Rig rig;
    Step_Engine& engine = rig.Make();
    const Event_Target target(&rig.window);
    // A delay of -1 has no countdown: the engine waits until it is triggered. It takes two calls,
    // the first ending with 0 when the trigger comes and the second finding it set, clearing it
    // and returning 1.
    rig.state.exposure_delay = -1;
    rig.state.delay_enabled = true;
    kvx_test::Joined_Thread trigger([&] {
        std::this_thread::sleep_for(100ms);
        rig.state.delay_trigger = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.Exposure_Delay(start, target), 0);  // cut short by the trigger
    trigger.Join();
    EXPECT_LT(Korvinex::Elapsed_Ms(start), 1000);
    EXPECT_EQ(engine.Exposure_Delay(start, target), 1);
    EXPECT_FALSE(rig.state.delay_trigger.load());
    EXPECT_TRUE(log.Has("[PROC] Exposing the camera"));

    rig.state.exposure_delay = -1;
    // With the stream stopped the wait has nothing to hold for and returns 0 straight away, which
    // lets the test go on without a second trigger thread.
    rig.state.running = false;
    EXPECT_EQ(engine.Exposure_Delay(start, target), 0);  // paused again, waiting
    rig.state.running = true;
    // Going from -1 to 0 switches the feature off: the next call clears delay_enabled and returns
    // 1, so the camera exposes again without a trigger.
    rig.state.exposure_delay = 0;
    EXPECT_EQ(engine.Exposure_Delay(start, target), 1);
    EXPECT_FALSE(rig.state.delay_enabled.load());
    EXPECT_TRUE(log.Has("[PROC] Disabling exposure delay"));
    // Two pairs for four calls: the first pause ends with the triggered exposure, the second when
    // the delay is switched off.
    EXPECT_EQ(rig.camera.pauses, (std::vector<int>{0, 1, 0, 1}));
    kvx_test::Pump_Events();
    EXPECT_EQ(Delay_Values(rig.window), (std::vector<int>{10000, 10000, 10000, 10002}));
}

// ---- Failed exposures.

TEST(Frame_Steps, LibraryCodesEndTheLoopAfter200Failures) {
    Log_Capture log;
    Step_Rig rig;
    Step_Engine& engine = rig.Make();
    // Starting at 198 makes the edge visible: failures 199 and 200 return 0 and the loop may go
    // on, while 201 returns -1 and ends it.
    engine.Set_Failure_Count(198);
    for (int expected_count : {199, 200}) {
        // The failure count is called with the engine mutex held and gives it back, so the lock
        // has to be taken anew for each round. A caller must not touch what the mutex guards after
        // the call.
        std::unique_lock<std::mutex> frame(engine.Engine_Mutex());
        EXPECT_EQ(engine.Count_Exposure_Failure(frame, "Timeout\n\nagain", 5), 0);
        EXPECT_FALSE(frame.owns_lock());
        EXPECT_EQ(engine.Failure_Count(), expected_count);
    }
    std::unique_lock<std::mutex> frame(engine.Engine_Mutex());
    EXPECT_EQ(engine.Count_Exposure_Failure(frame, "Timeout\n\nagain", 5), -1);
    EXPECT_FALSE(frame.owns_lock());
    kvx_test::Pump_Events();
    // Only the failure that ends the loop is told to the window, with -1 as its value. The two
    // line breaks in the camera's text have become one space, so the message fits on a single
    // line.
    EXPECT_EQ(rig.window.got, (std::vector<Notice>{{1000056, -1, "Timeout again: Count = 201"}}));
    EXPECT_EQ(engine.Get_Error_Text(), "Timeout again: Count = 201");
    EXPECT_TRUE(log.Has("Exposure Failed: Timeout again: Count = 200"));
    // The last failure is left out of this log line; it is reported by the notice, the stored
    // error text and the preview instead.
    EXPECT_FALSE(log.Has("Exposure Failed: Timeout again: Count = 201"));
    EXPECT_EQ(rig.maker.preview.messages.back(),
              std::make_tuple(std::string("Timeout again: Count = 201"), 2, -1, 0));
}

TEST(Frame_Steps, FailuresWithoutCodeAreReportedAtTheUsersCount) {
    // These three codes are handled alike: they never end the loop, whatever the count, and the
    // user's setting decides when to report.
    for (int code : {-1, 1000, 5000}) {
        SCOPED_TRACE(code);
        Log_Capture log;
        Step_Rig rig;
        rig.state.error_after_frames = 10;
        Step_Engine& engine = rig.Make();
        // Three failures take the count from 8 to 9, 10 and 11, one on each side of the limit of
        // 10. Only the middle one is reported, so a lasting fault does not flood the window.
        engine.Set_Failure_Count(8);
        for (int i = 0; i < 3; ++i) {
            std::unique_lock<std::mutex> frame(engine.Engine_Mutex());
            EXPECT_EQ(engine.Count_Exposure_Failure(frame, "Lost", code), 0);
        }
        kvx_test::Pump_Events();
        EXPECT_EQ(rig.window.got, (std::vector<Notice>{{1000056, 0, "Lost: Count = 10"}}));
        EXPECT_EQ(rig.maker.preview.Texts(), std::vector<std::string>{"Lost: Count = 10"});
        // The log keeps every failure, including the two that neither the window nor the preview
        // was told about.
        for (int n : {9, 10, 11}) EXPECT_TRUE(log.Has("Exposure Failed: Lost: Count = " + std::to_string(n)));
    }
}

TEST(Frame_Steps, OverrunsAreShownAndLeftToTheConnectionMonitor) {
    Step_Rig rig;
    Step_Engine& engine = rig.Make();
    // Opened after the engine is made, so lines written while it starts up cannot upset the check
    // for an empty log.
    Log_Capture log;
    // A count far above 200 shows that code -2 is exempt from the limit: the count goes on to 501
    // and the answer is still 0.
    engine.Set_Failure_Count(500);
    std::unique_lock<std::mutex> frame(engine.Engine_Mutex());
    EXPECT_EQ(engine.Count_Exposure_Failure(frame, "Overrun", -2), 0);
    EXPECT_FALSE(frame.owns_lock());
    kvx_test::Pump_Events();
    EXPECT_TRUE(rig.window.got.empty());
    EXPECT_EQ(rig.maker.preview.Texts(),
              std::vector<std::string>{"Overrun: Count = 501 (if active, the connection monitor will reset the camera soon)"});
    EXPECT_TRUE(log.Lines().empty());
}

TEST(Frame_Steps, UnsupportedFormatIsReportedOncePerEngine) {
    Step_Rig rig(4, 3, 9);
    rig.Make();
    // Both turns meet the unsupported format. The notice to the window is posted for the first
    // only, while the preview text is shown on each turn.
    rig.engine->Turn();
    rig.engine->Turn();
    kvx_test::Pump_Events();
    // After the dropped-frame count the loop shows as it starts.
    EXPECT_EQ(rig.window.got, (std::vector<Notice>{{1000034, 0, ""}, {1000003, 0, "Pixel format not currently supported"}}));
    EXPECT_EQ(rig.maker.preview.Texts(), std::vector<std::string>(2, "Pixel format not currently supported"));
    // The engine mutex was released.
    EXPECT_TRUE(rig.engine->Engine_Mutex().try_lock());
    // The successful try_lock took the mutex, and it must be given back before the rig goes, as
    // destroying a held mutex is undefined.
    rig.engine->Engine_Mutex().unlock();
}

}  // namespace
