#pragma once
// Records that the main window keeps beside the shared ones of core/records.h
// and capture/capture_state.h.

#include <cstdint>
#include <string>

#include "ui/capture/calibration_setup.h"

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
