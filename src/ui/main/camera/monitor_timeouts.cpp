/*
 * Works out how long the connection monitor waits for the next frame and what happens to its
 * timer. Adaptive_Addition and Exposure_Ms give millisecond figures of the kind Deadline_Inputs
 * carries; Compute_Deadline adds them to a setting held in seconds and picks the action. Nothing
 * is remembered between calls, so a result depends on the arguments alone.
 */
#include "ui/main/camera/monitor_timeouts.h"

#include <algorithm>
#include <limits>

namespace Monitor_Timeouts {

int32_t Adaptive_Addition(const Adaptive_Inputs& in) {
    if (!in.adaptive) return 0;
    int32_t addition = in.high_megapixel ? 2000 : 0;
    if (!in.needs_debayer) return addition;
    // High megapixel, full debayering and AHD together give 2000 + 2000 + 30000 = 34000.
    if (in.debayer_mode == Debayer_Mode_Full) addition += 2000;
    switch (in.debayer_algorithm) {
        case Algorithm_Bilinear: addition += 2000; break;
        case Algorithm_HQ_Linear: addition += 4000; break;
        case Algorithm_AHD: addition += 30000; break;
        default: break;  // nearest neighbour, or nothing chosen
    }
    return addition;
}

int64_t Exposure_Ms(int64_t exposure, int units_per_ms) {
    return exposure / std::max(1, units_per_ms);
}

namespace {

// A negative sum (only a hand-edited settings file gives one) becomes 0,
// which no frame arms.
int32_t Timer_Ms(int64_t ms) {
    return static_cast<int32_t>(std::clamp<int64_t>(ms, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

Deadline Compute_Deadline(const Connection_Monitor_Settings& settings, const Deadline_Inputs& in) {
    Deadline d;
    if (in.exposure_delay || !in.camera_connected) return d;
    if (in.monitor_on) {
        const int64_t base = in.long_exposure_mode ? settings.timeout_long : settings.timeout_short;
        // A 15 s setting, a 500 ms exposure and an addition of 4000 give 19500.
        d.timeout_ms = Timer_Ms(base * 1000 + in.exposure_ms + in.addition_ms);
        d.action = in.long_exposure_mode ? Deadline_Action::Arm_And_Start : Deadline_Action::Arm;
        return d;
    }
    if (settings.timeout_connection == -1) {
        d.action = Deadline_Action::Stop;
        return d;
    }
    d.timeout_ms = Timer_Ms(in.exposure_ms + int64_t(settings.timeout_connection) * 1000 + 1);
    d.action = Deadline_Action::Arm;
    return d;
}

}  // namespace Monitor_Timeouts
