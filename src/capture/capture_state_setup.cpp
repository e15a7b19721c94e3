/*
 * Turns the user's run settings and calibration switches into the codes and numbers the capture
 * state holds. Each function works out its value in a local first and then stores it with one
 * exchange per field.
 */
#include "capture/capture_state_setup.h"

#include <cmath>
#include <limits>

std::int32_t Timelapse_Interval_Ms(std::int32_t minutes, double seconds) {
    // Minutes become a double before multiplying, so large values cannot overflow an int: 40000
    // minutes gives 2400000000 ms, which is then held at 2147483647.
    const double ms = (static_cast<double>(minutes) * 60.0 + seconds) * 1000.0;
    // The settings file is the user's: a value an int cannot hold is held at the limit.
    if (std::isnan(ms)) return 0;
    // Both limits are checked before the cast, because converting a double outside the int range
    // is undefined.
    if (ms >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (ms <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(ms);
}

void Apply_Run_Settings(const Run_Settings& settings, Capture_State& state, bool sixteen_bit) {
    // PNG stands for every option the branches below do not match, such as 16-bit option 3 or
    // 8-bit option 6.
    std::int32_t format = 6;  // PNG
    if (sixteen_bit) {
        switch (settings.save_options_16bit) {
            case 0: format = 3; break;  // SER
            case 1: format = 4; break;  // TIFF
            case 2: format = 5; break;  // FITS
            default: break;
        }
    } else if (settings.save_options_8bit >= 0 && settings.save_options_8bit <= 5) {
        format = settings.save_options_8bit;
    }
    state.output_format.exchange(format);
    state.separate_directories.exchange(settings.save_directory_toggle);
    state.directory_option.exchange(settings.save_directory_option);
    state.capture_mode.exchange(settings.run_duration_opt);
    state.timelapse_interval_ms.exchange(
        Timelapse_Interval_Ms(settings.run_duration_tlaps_min, settings.run_duration_tlaps_sec));
    state.adc_mapping.exchange(static_cast<std::int32_t>(settings.save_16bit_map));
}

void Select_Calibration_Mode(bool flat_on, bool dark_on, int depth, Capture_State& state) {
    if (depth != 0 && depth != 1) return;
    std::int32_t code = 6;
    if (flat_on && dark_on) code = depth == 0 ? 9 : 12;
    else if (flat_on) code = depth == 0 ? 7 : 10;
    else if (dark_on) code = depth == 0 ? 8 : 11;
    state.realtime_calibration.exchange(code);
}
