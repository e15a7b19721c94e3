#pragma once
// The exposure for a filter's exposure ratio: the exposure slider's value
// times the ratio, held within the camera's limits and within the exposure
// mode (short exposures stay at or below one second, long ones at or above
// it). A pure function, so that the arithmetic can be tested without a
// window; the main window applies it (main_filter_wheel.cpp).

#include <cstdint>
#include <string>
#include <vector>

struct Filter_Exposure {
    int64_t exposure = 0;                // camera units
    std::vector<std::string> log_lines;  // what was decided, for the log (colour 37)
};

// base, minimum and maximum in camera units; units per millisecond (1 or
// more).
Filter_Exposure Filter_Exposure_For_Ratio(int64_t base, double ratio, int64_t minimum, int64_t maximum, int units,
                                          bool long_mode);
