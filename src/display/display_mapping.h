#pragma once
// The arithmetic of the preview's display conversion, kept free of the
// preview's threads and buffers: the 16-bit display transforms, the software
// control chain, nearest-neighbour reduction, histogram equalisation and the
// saturation level. The preview folds the per-sample steps into lookup
// tables once per conversion, so a frame costs one table lookup per sample.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct Capture_State;
struct Software_Lookup_Tables;

namespace Korvinex {

// The settings of one 16-bit display transform, read once per conversion.
struct Mapping_16 {
    int transform = 1;         // Capture_State.display_transform
    int multiplier = 1;        // Capture_State.brightness_16
    double dimmest = 0.0;      // of the frame
    double brightest = 0.0;    // of the frame
    double coefficient = 0.1;  // Capture_State.transform_coefficient
    double stretch = 1.0;      // Capture_State.asinh_stretch
    double black_point = 0.2;  // Capture_State.asinh_black_point

    bool operator==(const Mapping_16& o) const {
        return transform == o.transform && multiplier == o.multiplier && dimmest == o.dimmest &&
               brightest == o.brightest && coefficient == o.coefficient && stretch == o.stretch &&
               black_point == o.black_point;
    }
    bool operator!=(const Mapping_16& o) const { return !(*this == o); }
};

// Reads the transform settings of the capture state with the frame's levels.
Mapping_16 Read_Mapping_16(const Capture_State& state, int brightest, int dimmest);

// One 16-bit sample to 0..255 by the transform: 0 clipping of the multiplied
// sample, 1 linear between the frame's levels, 2 to 4 the arcsinh stretches,
// 7 logarithmic, anything else 0. A non-finite result shows as 0.
uint8_t Map_16_To_8(uint16_t sample, const Mapping_16& mapping);

// The rows of the software-control tables chosen by the capture state, with
// the gain; read once per conversion.
struct Software_Chain {
    float gain = 1.0f;
    int gamma_row = 0;
    int contrast_row = 0;
    int brightness_row = 0;

    bool operator==(const Software_Chain& o) const {
        return gain == o.gain && gamma_row == o.gamma_row && contrast_row == o.contrast_row &&
               brightness_row == o.brightness_row;
    }
    bool operator!=(const Software_Chain& o) const { return !(*this == o); }
};

// The rows are kept inside the tables whatever the state holds.
Software_Chain Read_Software_Chain(const Capture_State& state);

// gain, then the gamma, contrast and brightness rows: 0..255 to 0..255.
uint8_t Display_Lookup(uint8_t value, const Software_Chain& chain,
                       const Software_Lookup_Tables& tables);

// Nearest-neighbour reduction of a frame_width x frame_height frame of 1 or 3
// samples per pixel to display_width x display_height (no larger); other
// channel counts write nothing.
template <typename T>
void Scale_Nearest(T* destination, const T* source, int frame_width, int frame_height,
                   int display_width, int display_height, int channels);

// Histogram equalisation of an RGBA image of rows x columns pixels over all
// four bytes of each pixel, to 0..top.
void Equalise_Display(uint8_t* image, int rows, int columns, int top);

// The sample value at and above which a sample counts as saturated: the full
// scale of the samples as they reach the preview, less the threshold.
// 8-bit frames, and 16-bit frames of camera modes 3 (Atik) and 4 (digital
// cameras), use the container's full scale; 16-bit samples left as delivered
// (ADC mapping on) top out at 65520; otherwise the ADC depth sets the scale.
int Saturation_Level(int bits, int camera_mode, int adc_mapping, int adc_bits, int threshold);

}  // namespace Korvinex
