#pragma once
// Records that the main window keeps beside the shared ones of core/records.h
// and capture/capture_state.h.

#include <cstdint>
#include <string>

// Which calibration masters exist and which realtime corrections are on; its
// address goes to the calibration dialog and the capture engines.
struct Calibration_Setup {
    bool flat_loaded = false;
    bool dark_loaded = false;
    bool flat_on = false;
    bool dark_on = false;
    int32_t depth_mode = 0;  // 0 or 1: the family of realtime calibration codes
    std::string flat_file_name;
    std::string dark_file_name;
};

// The file naming and output settings that an image for the plate solver
// replaces; made by the first solver image and kept for the window's life.
struct Solver_Save_Backup {
    int32_t output_format = -1;
    int32_t capture_mode = -1;
    int32_t file_index = -1;
    bool timestamp_toggle = false;
    std::string path;
    std::string prefix;
    std::string extension;
};
