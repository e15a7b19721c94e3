// The connection monitor's numbers: the adaptive addition for heavy
// demosaicing and large frames, and the deadline of the next frame.

#include "ui/main/camera/monitor_timeouts.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace Monitor_Timeouts;

TEST(Monitor_Timeouts, AdaptiveAddition) {
    // The rows fill Adaptive_Inputs by position, so reordering its fields would change the meaning
    // of every row, and swapped bools would still compile.
    struct Case {
        const char* what;
        Adaptive_Inputs in;
        int32_t addition;
    };
    // A mono camera gets nothing for debayering even with method 3 set; only the large frame adds
    // 2000. For colour, the display mode and the method both count, and -1 for both adds nothing.
    // The last row has the heaviest inputs, yet the first flag being false brings the sum to 0.
    const Case cases[] = {
        {"mono camera", {true, false, false, 0, 3}, 0},
        {"mono camera of 6 megapixels", {true, true, false, 0, 3}, 2000},
        {"colour, full debayer, nearest neighbour", {true, false, true, 0, 0}, 2000},
        {"colour, raw display, bilinear", {true, false, true, 1, 1}, 2000},
        {"colour, raw display, HQ linear", {true, false, true, 1, 2}, 4000},
        {"colour, full debayer, AHD, 6 megapixels", {true, true, true, 0, 3}, 34000},
        {"colour, nothing chosen", {true, false, true, -1, -1}, 0},
        {"adaptive off", {false, true, true, 0, 3}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Adaptive_Addition(c.in), c.addition) << c.what;
}

TEST(Monitor_Timeouts, Deadline) {
    Connection_Monitor_Settings defaults;
    Connection_Monitor_Settings never;
    // A negative connection time-out means no deadline, but only while the monitor is off; with it
    // on, the short time-out still applies.
    never.timeout_connection = -1;
    Connection_Monitor_Settings huge;
    // With both at the type's maximum, adding even a 50 ms exposure would overflow int32_t, so the
    // expected result is the maximum itself.
    huge.timeout_short = std::numeric_limits<int32_t>::max();
    huge.timeout_connection = std::numeric_limits<int32_t>::max();

    using A = Deadline_Action;
    struct Case {
        const char* what;
        // A reference, so the settings objects above must outlive the table.
        const Connection_Monitor_Settings& settings;
        Deadline_Inputs in;
        A action;
        int32_t timeout_ms;
    };
    const int32_t max = std::numeric_limits<int32_t>::max();
    // With the defaults, short mode gives 50 + 8000 = 8050, long mode 60000 + 20000 + 2000 =
    // 82000, and monitor off 100 + 30000 + 1 = 30101, whichever mode is set.
    const Case cases[] = {
        // delay, connected, monitor on, long mode, exposure ms, addition
        {"short mode, 50 ms", defaults, {false, true, true, false, 50, 0}, A::Arm, 8050},
        {"short mode with an addition", defaults, {false, true, true, false, 50, 34000}, A::Arm,
         42050},
        {"long mode, 60 s, starts at once", defaults, {false, true, true, true, 60000, 2000},
         A::Arm_And_Start, 82000},
        {"monitor off", defaults, {false, true, false, false, 100, 0}, A::Arm, 30101},
        {"monitor off in long mode", defaults, {false, true, false, true, 100, 0}, A::Arm, 30101},
        {"monitor off, never time out", never, {false, true, false, false, 100, 0}, A::Stop, 0},
        {"never time out matters only with the monitor off", never,
         {false, true, true, false, 100, 0}, A::Arm, 8100},
        {"exposure delay active", defaults, {true, true, true, true, 60000, 0}, A::Leave, 0},
        {"no camera", defaults, {false, false, true, false, 50, 0}, A::Leave, 0},
        {"huge settings do not wrap", huge, {false, true, true, false, 50, 30000}, A::Arm, max},
        {"huge connection time-out does not wrap", huge, {false, true, false, false, 50, 0}, A::Arm,
         max},
    };
    for (const Case& c : cases) {
        const Deadline d = Compute_Deadline(c.settings, c.in);
        EXPECT_EQ(d.action, c.action) << c.what;
        // Stop and Leave set no deadline, so the 0 in their rows is a filler and is not compared.
        if (c.action == A::Arm || c.action == A::Arm_And_Start) {
            EXPECT_EQ(d.timeout_ms, c.timeout_ms) << c.what;
        }
    }
}

TEST(Monitor_Timeouts, ExposureInMilliseconds) {
    EXPECT_EQ(Exposure_Ms(50000, 1000), 50);
    // The division truncates: 1999 / 1000 gives 1, not 2.
    EXPECT_EQ(Exposure_Ms(1999, 1000), 1);
    // A camera that answers no units must not stop the window.
    EXPECT_EQ(Exposure_Ms(75, 0), 75);
}

}  // namespace
