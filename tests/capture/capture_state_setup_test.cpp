/*
 * Runs the functions that turn the user's choices into Capture_State fields: output format,
 * directory and timelapse settings, and the calibration code. The conversions with edge cases are
 * driven by tables of inputs and expected results, each case on a fresh state where a state is
 * needed. The copy as a whole is checked once with a record whose fields differ from a new
 * state's.
 */
#include "capture/capture_state_setup.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// An 8-bit option is the format itself, while a 16-bit option counts from 3, so 16-bit option 1
// gives format 4. Options beyond either list, such as 9 or -1, end at 6.
TEST(Run_Settings, OutputFormatFollowsTheDepthsOption) {
    struct Case {
        bool sixteen_bit;
        std::int32_t option;
        std::int32_t format;
    };
    const std::vector<Case> cases = {
        {true, 0, 3},  {true, 1, 4},  {true, 2, 5},  {true, 3, 6},  {true, -1, 6},
        {false, 0, 0}, {false, 1, 1}, {false, 2, 2}, {false, 3, 3}, {false, 4, 4},
        {false, 5, 5}, {false, 6, 6}, {false, 9, 6}, {false, -1, 6},
    };
    for (const Case& c : cases) {
        Capture_State state;
        // No case expects 99, so a call that leaves the format alone fails.
        state.output_format = 99;
        Run_Settings s;
        // The option of the other depth must not matter.
        s.save_options_16bit = c.sixteen_bit ? c.option : 2;
        s.save_options_8bit = c.sixteen_bit ? 1 : c.option;
        Apply_Run_Settings(s, state, c.sixteen_bit);
        EXPECT_EQ(state.output_format.load(), c.format)
            << (c.sixteen_bit ? "16-bit " : "8-bit ") << c.option;
    }
}

// Stands for the main window's capture settings record.
struct Settings_Record {
    // The function under test reads these members by name from whatever record type it is given,
    // so the names must match. The two depth options differ to show which one was used: 3 stays 3
    // for 8-bit, 1 becomes 4 for 16-bit.
    int save_options_16bit = 1;
    int save_options_8bit = 3;
    bool save_directory_toggle = true;
    int save_directory_option = 2;
    int run_duration_opt = 2;
    int run_duration_tlaps_min = 1;
    double run_duration_tlaps_sec = 2.5;
    unsigned save_16bit_map = 1;
    std::string path = "/home/ann/Korvinex_DATA";
};

TEST(Run_Settings, EveryRunFieldIsCopied) {
    Capture_State state;
    Settings_Record settings;
    Apply_To_Capture_State(settings, state, false);
    EXPECT_EQ(state.output_format.load(), 3);
    EXPECT_TRUE(state.separate_directories.load());
    EXPECT_EQ(state.directory_option.load(), 2);
    EXPECT_EQ(state.capture_mode.load(), 2);
    EXPECT_EQ(state.timelapse_interval_ms.load(), 62500);  // 1 minute 2.5 seconds
    EXPECT_EQ(state.adc_mapping.load(), 1);

    Apply_To_Capture_State(settings, state, true);
    EXPECT_EQ(state.output_format.load(), 4);
}

// Fractions of a millisecond are cut toward zero: 0.0009 s is 0.9 ms and gives 0. 40000 minutes
// are 2,400,000,000 ms, more than 32 bits with a sign can hold, so the result stops at INT_MAX
// instead of wrapping.
TEST(Run_Settings, TimelapseIntervalIsTruncatedAndBounded) {
    struct Case {
        std::int32_t minutes;
        double seconds;
        std::int32_t ms;
    };
    const std::vector<Case> cases = {
        {1, 2.5, 62500},  {0, 0.0, 0},       {0, 0.0009, 0},         {0, 1.9999, 1999},
        {2, 0.0, 120000}, {0, -1.5, -1500},  {40000, 0.0, INT_MAX},  {0, 1e300, INT_MAX},
        {-40000, 0, INT_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Timelapse_Interval_Ms(c.minutes, c.seconds), c.ms) << c.minutes << "m "
                                                                     << c.seconds << "s";
    }
}

TEST(Calibration_Mode, CodeFollowsTheMenuAndDepth) {
    struct Case {
        bool flat, dark;
        int depth;
        std::int32_t code;
    };
    const std::vector<Case> cases = {
        {false, false, 0, 6}, {true, false, 0, 7},  {false, true, 0, 8},  {true, true, 0, 9},
        {false, false, 1, 6}, {true, false, 1, 10}, {false, true, 1, 11}, {true, true, 1, 12},
        {true, true, 2, 42},  {false, false, -1, 42},  // other depths change nothing
    };
    for (const Case& c : cases) {
        Capture_State state;
        // 42 is none of the codes 6 to 12, so the cases with depth 2 and -1 can show that the
        // field was not written.
        state.realtime_calibration = 42;
        Select_Calibration_Mode(c.flat, c.dark, c.depth, state);
        EXPECT_EQ(state.realtime_calibration.load(), c.code)
            << c.flat << c.dark << " depth " << c.depth;
    }
}

}  // namespace
