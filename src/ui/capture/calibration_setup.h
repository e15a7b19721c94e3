#pragma once
// The main window's record of the calibration state, which the calibration
// frames dialog reads when it opens and writes when the user confirms.

#include <cstdint>
#include <string>

// Which calibration masters exist and which realtime corrections are on; its
// address goes to the calibration dialog and the capture engines.
struct Calibration_Setup {
    bool flat_loaded = false;
    bool dark_loaded = false;
    bool flat_on = false;
    bool dark_on = false;
    // 0 or 1: the family of realtime calibration codes, as the dialog's
    // "Calibration Mode" choice: 0 full calibration (display and saved
    // data), 1 display and histogram only.
    int32_t depth_mode = 0;
    std::string flat_file_name;
    std::string dark_file_name;
};
