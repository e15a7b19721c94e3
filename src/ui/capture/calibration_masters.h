#pragma once
// What the calibration frames dialog decides without a window: the kind of a
// master file by its name, whether a master fits the current set-up (and the
// message when it does not), the forms the calibration engine applies (a
// dark level or a flat multiplier per sample), the colour text of the data,
// the mean-level text of the flat aid and the realtime calibration code.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Calibration_Masters {

// The kind of master file, from the name: the text after the last "." (the
// whole name when there is none), by its first two characters only: "ti" or
// "TI" TIFF, "fi", "FI", "ft" or "FT" FITS, anything else not supported.
enum File_Type { Tiff = 0, Fits = 1, Unsupported = 2 };
File_Type File_Type_Of(const std::string& path);

// The current set-up a master must fit.
struct Setup {
    int width = 0;
    int height = 0;
    int data_channels = 1;  // 1 or 3
    bool sixteen_bit = false;
    bool integration = false;
};

// Why a master of this size, plane count and depth (the file's own bit
// depth, as the readers report it) cannot be loaded: the caption and the
// text of the message; both empty when it fits. The checks run in the order
// resolution, colour, depth.
struct Refusal {
    std::string caption;
    std::string text;
    bool Refused() const { return !text.empty(); }
};
Refusal Check_Master(int width, int height, int planes, int depth, const Setup& setup);

// A dark master: each sample's value.
template <typename T>
std::vector<int32_t> Dark_Levels(const T* samples, std::size_t count) {
    return std::vector<int32_t>(samples, samples + count);
}

// A flat master: for every sample the median of its plane divided by the
// sample, planes interleaved (1 or 3). The median of a plane of p samples is
// its element p / 2 in ascending order. A sample of 0 (a dead pixel) keeps
// its value (multiplier 1). Throws std::runtime_error with the text for the
// user when a plane's median is 0: such a flat would black out the frame.
std::vector<double> Flat_Multipliers(const uint8_t* samples, std::size_t pixels, int planes);
std::vector<double> Flat_Multipliers(const uint16_t* samples, std::size_t pixels, int planes);

// The colour of the current data and its channel count.
struct Colour {
    const char* text;
    int channels;
};
// colour_data: the camera delivers colour data. raw_bayer: the data stay a
// Bayer mosaic unless debayer mode 2 makes RGB of them.
Colour Colour_Of(bool colour_data, bool raw_bayer, int debayer_mode, bool greyscale);

// The "Average Pixel Value:" text: "Error" for a level of -1, else the level
// in percent of full scale rounded to a whole number, then "%". Full scale:
// 255 for 8-bit data; for 16-bit data 65535 when the 16-bit mapping keeps the
// samples as delivered (1), else by the ADC depth (12: 4095, 14: 16383,
// otherwise 65535).
std::string Level_Text(int level, bool sixteen_bit, int adc_mapping, int adc_bits);

// The realtime calibration code for the calibration-mode choice (0 full, 1
// display and histogram only, -1 none) and the two corrections: 6 off, 7 / 10
// flat, 8 / 11 dark, 9 / 12 both; the current code when nothing is chosen.
int Realtime_Code(int selection, bool flat, bool dark, int current);

}  // namespace Calibration_Masters
