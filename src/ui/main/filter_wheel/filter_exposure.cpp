/*
 * Turns a base exposure and a filter ratio into a new exposure, together with the log lines that
 * explain it. The product is first held between the camera's minimum and maximum, and the result
 * is then compared in whole milliseconds with the one-second border of the exposure mode. Each
 * correction adds its own line, and a summary of the old value, the new value and the ratio closes
 * the list.
 */
#include "ui/main/filter_wheel/filter_exposure.h"

#include <cmath>

#include "cameras/makers/filterwheel/filterwheel_engine.h"

namespace {

// Milliseconds, or " < 1000 ns" below one millisecond.
std::string Ms_Text(int64_t value, int units) {
    // Integer division drops the fraction: with 1000 units per millisecond, 2500 reads "2 ms".
    const int64_t ms = value / units;
    if (ms < 1) return " < 1000 ns";
    return std::to_string(ms) + " ms";
}

}  // namespace

Filter_Exposure Filter_Exposure_For_Ratio(int64_t base, double ratio, int64_t minimum, int64_t maximum, int units,
                                          bool long_mode) {
    // A zero or negative unit would otherwise reach the divisions here and in Ms_Text.
    if (units < 1) units = 1;
    Filter_Exposure result;
    // Compared before it is made an integer: a large ratio cannot overflow.
    const double wanted = double(base) * ratio;
    int64_t value = 0;
    // Written as a negation so that a NaN product also lands here and becomes the minimum instead
    // of reaching llround.
    if (!(wanted >= double(minimum))) {
        result.log_lines.push_back(
            "[MAIN] Filter wheel exposure ratio would drop the exposure to below the camera minimum, normalising...");
        value = minimum;
    } else if (wanted > double(maximum)) {
        result.log_lines.push_back(
            "[MAIN] Filter wheel exposure ratio would raise the exposure above the camera maximum, normalising...");
        value = maximum;
    } else {
        // Halves round away from zero: a base of 333 with a ratio of 0.5 gives 166.5 and becomes
        // 167.
        value = std::llround(wanted);
    }
    const int64_t second = int64_t(1000) * units;
    // With 1000 units per millisecond, 999999 counts as 999 ms and is raised to 1000000.
    if (long_mode && value / units < 1000) {
        result.log_lines.push_back(
            "[MAIN] Filter Wheel: Operating in long exposure mode but ratio would take the exposure below 1000 ms. "
            "Setting to 1000 ms");
        value = second;
    } else if (!long_mode && value / units > 1000) {
        result.log_lines.push_back(
            "[MAIN] Filter Wheel: Operating in short exposure mode but ratio would take the exposure above 1000 ms. "
            "Setting to 1000 ms");
        value = second;
    }
    result.log_lines.push_back("[MAIN] Filter wheel: BASE = " + Ms_Text(base, units) + " / NEW = " +
                               Ms_Text(value, units) + " / OFFSET = " + Korvinex::Exposure_Ratio_Text(ratio));
    result.exposure = value;
    return result;
}
