#pragma once
// What the start of a run copies into the capture state: the run settings
// from the capture settings, and the real-time calibration code.

#include <cstdint>

#include "capture/capture_state.h"

// The capture settings a run takes into the capture state (keys of the main
// settings file "Capture_Parameters.*").
struct Run_Settings {
    std::int32_t save_options_16bit = 0;
    std::int32_t save_options_8bit = 0;
    bool save_directory_toggle = false;
    std::int32_t save_directory_option = 0;
    std::int32_t run_duration_opt = 0;
    std::int32_t run_duration_tlaps_min = 0;
    double run_duration_tlaps_sec = 0.0;
    std::uint32_t save_16bit_map = 0;
};

// Stores the output format (16-bit data: option 0 SER, 1 TIFF, 2 FITS, other
// PNG; 8-bit data: option 0 to 5 the same id, other PNG), the sub-folder
// toggle and option, the run mode, the time-lapse interval in milliseconds and
// the 16-bit mapping, each with an atomic store.
void Apply_Run_Settings(const Run_Settings& settings, Capture_State& state, bool sixteen_bit);

// The same, straight from the capture settings record (any record with the
// fields of Run_Settings).
template <class Settings>
void Apply_To_Capture_State(const Settings& settings, Capture_State& state, bool sixteen_bit) {
    Run_Settings run;
    run.save_options_16bit = settings.save_options_16bit;
    run.save_options_8bit = settings.save_options_8bit;
    run.save_directory_toggle = settings.save_directory_toggle;
    run.save_directory_option = settings.save_directory_option;
    run.run_duration_opt = settings.run_duration_opt;
    run.run_duration_tlaps_min = settings.run_duration_tlaps_min;
    run.run_duration_tlaps_sec = settings.run_duration_tlaps_sec;
    run.save_16bit_map = settings.save_16bit_map;
    Apply_Run_Settings(run, state, sixteen_bit);
}

// The time-lapse interval: (minutes x 60 + seconds) x 1000, computed in double
// precision and truncated, held within the 32-bit range.
std::int32_t Timelapse_Interval_Ms(std::int32_t minutes, double seconds);

// Stores the real-time calibration code for the menu state: depth 0 (8-bit)
// gives 6 none, 7 flat, 8 dark, 9 both; depth 1 (16-bit) 6, 10, 11, 12; any
// other depth leaves the code unchanged.
void Select_Calibration_Mode(bool flat_on, bool dark_on, int depth, Capture_State& state);
