#pragma once
// The one place that maps an output format number to its writer:
// 0 "AVI (Standard)", 1 "AVI (Linux / Registax)", 2 "BMP", 3 "SER",
// 4 "TIFF", 5 "FITS", 6 "PNG".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/fits_processor.h"
#include "output/output_engine.h"

struct Capture_Settings;
struct Capture_State;

namespace Korvinex {

// Everything a writer of any format may need; each takes its part.
struct Writer_Request {
    Capture_Settings* settings = nullptr;
    const Capture_State* state = nullptr;
    const std::vector<Control_Limits>* control_ranges = nullptr;  // FITS
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t planes = 1;
    uint16_t bits_per_sample = 8;
    int32_t ser_colour_id = 0;    // SER
    int32_t expected_frames = 0;  // AVI: sizes its first tables
    std::string* error_text = nullptr;
};

constexpr int32_t Output_Format_Count = 7;

// The writer of the format, constructed (its path stem prepared, nothing on
// disk yet); null for a number outside 0 to 6. A writer's constructor may
// throw std::runtime_error when the file names would not fit.
std::unique_ptr<Output_Engine> Make_Writer(int32_t output_format, const Writer_Request& request);

// The formats that write one file per frame (BMP, TIFF, FITS, PNG).
bool Is_Image_Format(int32_t output_format);

}  // namespace Korvinex
