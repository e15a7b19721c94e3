// The exposure for a filter's ratio: the slider's value times the ratio,
// rounded, held within the camera's limits and the exposure mode.

#include "ui/main/filter_wheel/filter_exposure.h"

#include <gtest/gtest.h>

namespace {

// Also handed to the function as its units per millisecond, so the table and the call share one
// scale.
constexpr int64_t Ms = 1000;  // camera units per millisecond (a camera counting microseconds)

// One row gives the inputs, the exposure expected and the whole log expected, in order; a missing,
// extra or reordered line fails the row.
struct Ratio_Case {
    const char* what;
    int64_t base;
    double ratio;
    bool long_mode;
    int64_t exposure;
    std::vector<std::string> lines;
};

const char* const Below_Minimum =
    "[MAIN] Filter wheel exposure ratio would drop the exposure to below the camera minimum, normalising...";
// The plain case is 40000 ms times 2, or 80000 ms against a maximum of 60000 ms. With 1e300 the
// product is about 4e307, which a double holds but int64_t does not, so the limit has to be
// applied before the conversion to an integer.
const char* const Above_Maximum =
    "[MAIN] Filter wheel exposure ratio would raise the exposure above the camera maximum, normalising...";
// Logged when 1500 ms times 0.5 gives 750 ms, which long mode raises to 1000 ms.
const char* const Long_Floor =
    "[MAIN] Filter Wheel: Operating in long exposure mode but ratio would take the exposure below 1000 ms. "
    "Setting to 1000 ms";
// Logged when 400 ms times 3 gives 1200 ms. A product of exactly 1000 ms is allowed in short mode
// and logs no such line.
const char* const Short_Ceiling =
    "[MAIN] Filter Wheel: Operating in short exposure mode but ratio would take the exposure above 1000 ms. "
    "Setting to 1000 ms";

TEST(Filter_Exposure, RatioTimesSliderHeldToLimitsAndMode) {
    // The camera: 32 us to 60 s.
    const int64_t minimum = 32;
    const int64_t maximum = 60000 * Ms;
    // The rounding row gives 101 times 0.5, or 50.5: truncation or rounding to even would return
    // 50 instead of 51. In the minimum row, 100 times 0.01 gives 1, which is raised to 32.
    const Ratio_Case cases[] = {
        {"doubled in short mode", 400 * Ms, 2.0, false, 800 * Ms,
         {"[MAIN] Filter wheel: BASE = 400 ms / NEW = 800 ms / OFFSET = 2"}},
        {"tripled past one second in short mode", 400 * Ms, 3.0, false, 1000 * Ms,
         {Short_Ceiling, "[MAIN] Filter wheel: BASE = 400 ms / NEW = 1000 ms / OFFSET = 3"}},
        {"exactly one second in short mode", 500 * Ms, 2.0, false, 1000 * Ms,
         {"[MAIN] Filter wheel: BASE = 500 ms / NEW = 1000 ms / OFFSET = 2"}},
        {"halved below one second in long mode", 1500 * Ms, 0.5, true, 1000 * Ms,
         {Long_Floor, "[MAIN] Filter wheel: BASE = 1500 ms / NEW = 1000 ms / OFFSET = 0.5"}},
        {"doubled in long mode", 5000 * Ms, 2.0, true, 10000 * Ms,
         {"[MAIN] Filter wheel: BASE = 5000 ms / NEW = 10000 ms / OFFSET = 2"}},
        {"halves rounded away from zero", 101, 0.5, false, 51,
         {"[MAIN] Filter wheel: BASE =  < 1000 ns / NEW =  < 1000 ns / OFFSET = 0.5"}},
        {"below the camera's minimum", 100, 0.01, false, minimum,
         {Below_Minimum, "[MAIN] Filter wheel: BASE =  < 1000 ns / NEW =  < 1000 ns / OFFSET = 0.01"}},
        {"above the camera's maximum", 40000 * Ms, 2.0, true, maximum,
         {Above_Maximum, "[MAIN] Filter wheel: BASE = 40000 ms / NEW = 60000 ms / OFFSET = 2"}},
        {"a ratio too large for the arithmetic", 40000 * Ms, 1e300, true, maximum,
         {Above_Maximum, "[MAIN] Filter wheel: BASE = 40000 ms / NEW = 60000 ms / OFFSET = 1e+300"}},
    };
    for (const Ratio_Case& c : cases) {
        // Names the row in a failure message; the checks below don't stop the loop, so the
        // remaining rows still run.
        SCOPED_TRACE(c.what);
        const Filter_Exposure result = Filter_Exposure_For_Ratio(c.base, c.ratio, minimum, maximum, Ms, c.long_mode);
        EXPECT_EQ(result.exposure, c.exposure);
        EXPECT_EQ(result.log_lines, c.lines);
    }
}

}  // namespace
