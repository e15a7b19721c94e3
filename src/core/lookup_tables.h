#pragma once
// The software image controls' tables (gamma, contrast, brightness): built
// once by the main window and handed by address to the engine, the
// processors, the preview and the calibration and integration engines. Each
// entry's low byte is the mapped value; a row is chosen by the slider value
// in Capture_State (software_gamma, software_contrast, software_brightness).

#include <cstdint>

struct Software_Lookup_Tables {
    // Row layout of each table.
    static constexpr int Gamma_Rows = 71;
    static constexpr int Gamma_Stride = 256;
    static constexpr int Contrast_Rows = 512;
    static constexpr int Contrast_Stride = 512;
    static constexpr int Brightness_Rows = 512;
    static constexpr int Brightness_Stride = 512;

    const int32_t* gamma = nullptr;
    const int32_t* contrast = nullptr;
    const int32_t* brightness = nullptr;
};
