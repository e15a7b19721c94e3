/*
 * Decides and computes what a window-less caller needs for calibration masters, with no shared
 * state: each result depends only on the arguments. On a load, the dialog first gets the reader
 * from File_Type_Of, then passes the file's figures to Check_Master, and reads the samples for
 * Flat_Multipliers only once they fit. A misfit comes back as a Refusal, while an unusable flat
 * throws, and Load_Master catches that and shows its text.
 */
#include "ui/capture/calibration_masters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace Calibration_Masters {

namespace {

const char Match_Request[] = "Please load a calibration frame to match your intended capture.";

// A negative depth marks floating-point samples, as in FITS, so -32 reads "floating-point" and not
// "-32-bit".
std::string Depth_Name(int depth) {
    if (depth < 0) return "floating-point";
    return std::to_string(depth) + "-bit";
}

// Each plane is scaled by its own median, so colour planes don't affect each other. Samples 50,
// 100 and 200 have the median 100 and give the multipliers 2.0, 1.0 and 0.5.
template <typename T>
std::vector<double> Multipliers(const T* samples, std::size_t pixels, int planes) {
    if (planes != 1 && planes != 3) throw std::runtime_error("Invalid calibration frame");
    const std::size_t step = static_cast<std::size_t>(planes);
    std::vector<double> multipliers(pixels * step, 0.0);
    // Without pixels, the median iterator below would point at the end of an empty plane and must
    // not be read.
    if (pixels == 0) return multipliers;
    // A separate copy, because nth_element reorders its input while the division below needs the
    // samples in pixel order. 16 bits hold both sample types without loss.
    std::vector<uint16_t> plane(pixels);
    for (std::size_t p = 0; p < step; ++p) {
        for (std::size_t i = 0; i < pixels; ++i) plane[i] = samples[i * step + p];
        // The element p / 2 of the sorted plane, without sorting all of it.
        auto middle = plane.begin() + static_cast<std::ptrdiff_t>(pixels / 2);
        // For an even count this is the upper of the two middle values: 10, 20, 30, 40 gives 30.
        std::nth_element(plane.begin(), middle, plane.end());
        const double median = *middle;
        if (median == 0.0)
            throw std::runtime_error(
                "This flat frame cannot be used: at least half of its pixels are black, so it would "
                "black out every frame it corrects.\n\nPlease load a flat frame taken with light.");
        for (std::size_t i = 0; i < pixels; ++i) {
            const T sample = samples[i * step + p];
            // A dead pixel cannot be lifted: it is left as it comes.
            multipliers[i * step + p] = sample == 0 ? 1.0 : median / static_cast<double>(sample);
        }
    }
    return multipliers;
}

}  // namespace

File_Type File_Type_Of(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    // A name ending in "." leaves an empty extension, which is unsupported.
    const std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    const std::string start = extension.substr(0, 2);
    if (start == "ti" || start == "TI") return Tiff;
    if (start == "fi" || start == "FI" || start == "ft" || start == "FT") return Fits;
    return Unsupported;
}

// The first misfit found is the one reported. Validate_Master picks its icon by comparing the
// caption with "Notice", so the two must change together.
Refusal Check_Master(int width, int height, int planes, int depth, const Setup& setup) {
    if (width != setup.width || height != setup.height)
        return {"Notice",
                "The resolution of your calibration frame does not match your current settings.\n\nSupplied: " +
                    std::to_string(width) + " x " + std::to_string(height) +
                    " but should be: " + std::to_string(setup.width) + " x " + std::to_string(setup.height) +
                    "\n\nPlease load a calibration frame to match your intended capture."};
    if (setup.data_channels == 3 && planes != 3)
        return {"Warning",
                std::string("You are currently configured to capture RGB data but the supplied calibration "
                            "frame is not RGB.\n\n") +
                    Match_Request};
    // Any channel count but 3 needs a single plane.
    if (setup.data_channels != 3 && planes != 1)
        return {"Warning",
                std::string("You are currently configured to capture greyscale data but the supplied "
                            "calibration frame is not greyscale.\n\n") +
                    Match_Request};
    if (setup.sixteen_bit && depth != 16) {
        std::string text = "You are currently configured to capture 16-bit data but the supplied calibration "
                           "frame is " +
                           Depth_Name(depth) + ".\n\n";
        if (setup.integration)
            text +=
                "Frame integration operates in 16-Bit mode. If you would like to calibrate frame integrated "
                "data then capture the calibration frames with your required integration level already set.\n\n";
        return {"Warning", text + Match_Request};
    }
    if (!setup.sixteen_bit && depth != 8)
        return {"Warning", "You are currently configured to capture 8-bit data but the supplied calibration frame is " +
                               Depth_Name(depth) + ".\n\n" + Match_Request};
    // An empty text is what Refused() takes as a fit.
    return {};
}

std::vector<double> Flat_Multipliers(const uint8_t* samples, std::size_t pixels, int planes) {
    return Multipliers(samples, pixels, planes);
}

std::vector<double> Flat_Multipliers(const uint16_t* samples, std::size_t pixels, int planes) {
    return Multipliers(samples, pixels, planes);
}

// The order of the tests matters: a mosaic left raw is "RAW" even when greyscale is set.
Colour Colour_Of(bool colour_data, bool raw_bayer, int debayer_mode, bool greyscale) {
    if (!colour_data) return {"Greyscale", 1};
    if (raw_bayer && debayer_mode != 2) return {"RAW", 1};
    if (greyscale) return {"Greyscale (transformed)", 1};
    return {"RGB", 3};
}

// With a 12-bit ADC and mapping other than 1, level 2048 gives 2048 / 4095, shown as "50%"; with
// mapping 1 it is "3%".
std::string Level_Text(int level, bool sixteen_bit, int adc_mapping, int adc_bits) {
    if (level == -1) return "Error";
    double full_scale = 255.0;
    if (sixteen_bit) {
        if (adc_mapping == 1)
            full_scale = 65535.0;
        else if (adc_bits == 12)
            full_scale = 4095.0;
        else if (adc_bits == 14)
            full_scale = 16383.0;
        else
            full_scale = 65535.0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%g%%", std::round(level / full_scale * 100.0));
    return text;
}

int Realtime_Code(int selection, bool flat, bool dark, int current) {
    // Tested before the corrections, so without a choice the current code stays even when both are
    // off.
    if (selection != 0 && selection != 1) return current;
    if (!flat && !dark) return 6;
    // Selection 1 with both corrections gives 10 + 2 = 12.
    const int base = selection == 0 ? 7 : 10;
    if (flat && dark) return base + 2;
    return dark ? base + 1 : base;
}

}  // namespace Calibration_Masters
