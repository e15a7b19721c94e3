/*
 * Converts samples to display bytes and does the whole-image steps around that: reduction,
 * equalisation and the saturation limit. The two Read functions copy the capture state's settings
 * into plain structs, and the per-sample functions work from those copies, so samples mapped with
 * one copy agree even if a control moves meanwhile. No function here keeps state between calls.
 */
#include "display/display_mapping.h"

#include <algorithm>
#include <cmath>

#include "capture/capture_state.h"
#include "core/lookup_tables.h"

namespace Korvinex {

namespace {

// Truncated toward zero and kept to 0..255; a non-finite value gives 0.
uint8_t To_Display(double value) {
    // The limits are tested before the cast because converting an out-of-range or NaN double to
    // uint8_t is undefined. Positive infinity also ends here and shows black, not white.
    if (!std::isfinite(value) || value <= 0.0) return 0;
    if (value >= 255.0) return 255;
    return static_cast<uint8_t>(value);
}

}  // namespace

Mapping_16 Read_Mapping_16(const Capture_State& state, int brightest, int dimmest) {
    Mapping_16 m;
    m.transform = state.display_transform.load();
    m.multiplier = state.brightness_16.load();
    m.dimmest = dimmest;
    m.brightest = brightest;
    m.coefficient = state.transform_coefficient.load();
    m.stretch = state.asinh_stretch.load();
    m.black_point = state.asinh_black_point.load();
    return m;
}

uint8_t Map_16_To_8(uint16_t sample, const Mapping_16& m) {
    // Widened first: a multiplier of 40000 on sample 65535 gives 2621400000, more than a signed
    // 32-bit int holds.
    const int64_t multiplied = static_cast<int64_t>(m.multiplier) * sample;
    const double s = sample;
    const double ms = static_cast<double>(multiplied);
    const double lo = m.dimmest;
    const double hi = m.brightest;
    const double c = m.coefficient;
    switch (m.transform) {
        case 0:
            return static_cast<uint8_t>(std::clamp<int64_t>(multiplied, 0, 255));
        case 1:
            // With levels 1000 and 5000, sample 2000 gives 0.25 * 255 = 63.75, shown as 63. In a
            // frame of one level the division is 0 / 0, which To_Display turns into 0.
            return To_Display((s - lo) / (hi - lo) * 255.0);
        case 2:
            return To_Display((std::asinh(s / hi - m.black_point) * m.stretch - lo) / (hi - lo) *
                              255.0);
        // Dividing by asinh(1 / c) makes a equal 1 when the multiplied sample reaches the
        // brightest level. With c = 0.1 and lo = 0, half that level gives asinh(5) / asinh(10) =
        // 0.771, shown as 196.
        case 3: {
            const double a = std::asinh(ms / hi / c) / std::asinh(1.0 / c);
            return To_Display(a * 255.0 - lo / 255.0);
        }
        // The curve of case 3 applied twice: 0 and 1 stay fixed and the values between rise
        // further, so the 196 of that example becomes 233.
        case 4: {
            const double a = std::asinh(ms / hi / c) / std::asinh(1.0 / c);
            return To_Display(std::asinh(a / c) / std::asinh(1.0 / c) * 255.0 - lo / 255.0);
        }
        // With levels 0 and 10000, sample 100 gives r = 2 / 4 and 0.25 * 255, shown as 63. A
        // multiplied sample equal to lo gives log10(0), whose infinity ends as 0.
        case 7: {
            const double r = std::log10(ms - lo) / std::log10(hi - lo);
            return To_Display(r * r * 255.0);
        }
        default:
            return 0;
    }
}

Software_Chain Read_Software_Chain(const Capture_State& state) {
    Software_Chain chain;
    chain.gain = state.software_gain.load();
    // Display_Lookup turns the rows into table offsets without a check, so these clamps are what
    // keep its reads inside the tables.
    chain.gamma_row =
        std::clamp(state.software_gamma.load(), 0, Software_Lookup_Tables::Gamma_Rows - 1);
    chain.contrast_row =
        std::clamp(state.software_contrast.load(), 0, Software_Lookup_Tables::Contrast_Rows - 1);
    chain.brightness_row = std::clamp(state.software_brightness.load(), 0,
                                      Software_Lookup_Tables::Brightness_Rows - 1);
    return chain;
}

uint8_t Display_Lookup(uint8_t value, const Software_Chain& chain,
                       const Software_Lookup_Tables& tables) {
    // A gain of 1.5 takes 101 to 151 and 200 to 255. A NaN gain fails both comparisons and leaves
    // x at 0.
    const float gained = static_cast<float>(value) * chain.gain;
    int x = 0;
    if (gained > 255.0f)
        x = 255;
    else if (gained > 0.0f)
        x = static_cast<int>(gained);
    // The mask keeps each result in 0..255, which makes it a valid column for the next table. The
    // table pointers must not be null.
    x = tables.gamma[chain.gamma_row * Software_Lookup_Tables::Gamma_Stride + x] & 0xFF;
    x = tables.contrast[chain.contrast_row * Software_Lookup_Tables::Contrast_Stride + x] & 0xFF;
    x = tables.brightness[chain.brightness_row * Software_Lookup_Tables::Brightness_Stride + x] &
        0xFF;
    return static_cast<uint8_t>(x);
}

template <typename T>
void Scale_Nearest(T* destination, const T* source, int frame_width, int frame_height,
                   int display_width, int display_height, int channels) {
    if (channels != 1 && channels != 3) return;
    if (display_width <= 0 || display_height <= 0) return;
    const double x_scale = static_cast<double>(display_width) / frame_width;
    const double y_scale = static_cast<double>(display_height) / frame_height;
    // Source column of each output column, worked out once per frame.
    std::vector<int> columns(static_cast<std::size_t>(display_width));
    // Reducing 4000 columns to 1000 gives x_scale 0.25, so output column 3 reads source column 12.
    // The entries are sample offsets, already multiplied by channels.
    for (int j = 0; j < display_width; ++j)
        columns[j] = std::min(static_cast<int>(j / x_scale), frame_width - 1) * channels;
    for (int i = 0; i < display_height; ++i) {
        const int row = std::min(static_cast<int>(i / y_scale), frame_height - 1);
        const T* in = source + static_cast<std::size_t>(row) * frame_width * channels;
        T* out = destination + static_cast<std::size_t>(i) * display_width * channels;
        if (channels == 1) {
            for (int j = 0; j < display_width; ++j) out[j] = in[columns[j]];
        } else {
            for (int j = 0; j < display_width; ++j) {
                const T* p = in + columns[j];
                out[3 * j] = p[0];
                out[3 * j + 1] = p[1];
                out[3 * j + 2] = p[2];
            }
        }
    }
}

// The template body is visible only in this source, so a further sample type needs its own
// instantiation here.
template void Scale_Nearest<uint8_t>(uint8_t*, const uint8_t*, int, int, int, int, int);
template void Scale_Nearest<uint16_t>(uint16_t*, const uint16_t*, int, int, int, int, int);

void Equalise_Display(uint8_t* image, int rows, int columns, int top) {
    if (rows <= 0 || columns <= 0 || top <= 0) return;
    top = std::min(top, 255);
    const std::size_t count = static_cast<std::size_t>(rows) * columns * 4;
    std::array<std::size_t, 256> bins{};
    for (std::size_t i = 0; i < count; ++i) ++bins[std::min<int>(image[i], top)];

    // The search ends within 0..top, because count is above zero and every byte was counted in one
    // of those bins.
    int first = 0;
    while (bins[first] == 0) ++first;
    // An image of one level would make the divisor of scale zero, so it is filled with that level
    // instead.
    if (bins[first] == count) {
        std::fill(image, image + count, static_cast<uint8_t>(first));
        return;
    }
    // The lowest level maps to 0 and the highest to top. With top 255 and counts of 4, 2 and 2 at
    // levels 10, 20 and 30, scale is 63.75 and the levels become 0, 128 and 255.
    const double scale = static_cast<double>(top) / static_cast<double>(count - bins[first]);
    std::array<uint8_t, 256> table{};
    std::size_t sum = 0;
    for (int i = first + 1; i <= top; ++i) {
        sum += bins[i];
        table[i] = static_cast<uint8_t>(
            std::clamp<long>(std::lround(static_cast<double>(sum) * scale), 0, top));
    }
    for (std::size_t i = 0; i < count; ++i) image[i] = table[std::min<int>(image[i], top)];
}

int Saturation_Level(int bits, int camera_mode, int adc_mapping, int adc_bits, int threshold) {
    if (bits == 8) return 255 - threshold;
    if (camera_mode == 3 || camera_mode == 4) return 65535 - threshold;
    if (adc_mapping != 0) return 65520 - threshold;
    // The depth is checked before the shift; 12 bits with threshold 0 give 4095, and a depth
    // outside 1 to 16 falls through to the 16-bit full scale.
    if (adc_bits >= 1 && adc_bits <= 16) return (1 << adc_bits) - 1 - threshold;
    return 65535 - threshold;
}

}  // namespace Korvinex
