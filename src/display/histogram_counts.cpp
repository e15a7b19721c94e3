/*
 * Counts one frame's samples into bins and then rewrites the same bins as bar tops. The order is
 * Set_Channel, Count, Scale, then Values; Scale overwrites the counts, so each Scale needs a fresh
 * Count before it. Fold_For supplies the grouping that brings deeper samples down to the bins.
 */
#include "display/histogram_counts.h"

#include <algorithm>
#include <cmath>

namespace Korvinex {

// In each pair range / group is 256, the number of bins; a new depth must keep that ratio or Tally
// would write past the end.
Histogram_Fold Fold_For(bool sixteen_bit, int adc_mapping, int adc_bits) {
    if (!sixteen_bit) return {1, 256};
    if (adc_mapping != 0) return {256, 65536};
    switch (adc_bits) {
        case 12: return {16, 4096};
        case 14: return {64, 16384};
        default: return {256, 65536};
    }
}

// Change the channel only before Count: Scale takes the number of colours from it, and would
// otherwise treat a different set of bins than was filled.
void Histogram_Counter::Set_Channel(int channel) { channel_ = channel; }

namespace {

// Counts value(pixel) into bins for every pixel; values at or above the
// fold's range are left out.
template <typename Sample, typename Value>
void Tally(const Sample* pixel, std::size_t pixels, int stride, Histogram_Fold fold,
           Histogram_Counter::Bins& bins, Value value) {
    const unsigned range = static_cast<unsigned>(fold.range);
    // A shift replaces the division for every pixel: group 16 gives 4, so sample 4000 falls in bin
    // 250. The count of trailing zeros is undefined for 0, so group must not be zero.
    const unsigned shift = static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(fold.group)));
    for (std::size_t p = 0; p < pixels; ++p, pixel += stride) {
        const unsigned v = value(pixel);
        if (v < range) ++bins[v >> shift];
    }
}

}  // namespace

template <typename Sample>
void Histogram_Counter::Count_Samples(const Sample* samples, const Histogram_Frame& frame,
                                      Histogram_Fold fold) {
    const int stride = frame.channels;
    const std::size_t pixels = frame.pixels;
    // One-sample pixels stand in for all three samples.
    const int red = frame.channels >= 3 ? (frame.blue_first ? 2 : 0) : 0;
    const int green = frame.channels >= 3 ? 1 : 0;
    const int blue = frame.channels >= 3 ? (frame.blue_first ? 0 : 2) : 0;
    auto r = [red](const Sample* p) { return static_cast<unsigned>(p[red]); };
    auto g = [green](const Sample* p) { return static_cast<unsigned>(p[green]); };
    auto b = [blue](const Sample* p) { return static_cast<unsigned>(p[blue]); };

    switch (channel_) {
        case Histogram_Channel_Rgb_Average:
            Tally(samples, pixels, stride, fold, bins_[0],
                  [&](const Sample* p) { return (r(p) + g(p) + b(p)) / 3u; });
            break;
        case Histogram_Channel_Rgb:
            Tally(samples, pixels, stride, fold, bins_[0], r);
            Tally(samples, pixels, stride, fold, bins_[1], g);
            Tally(samples, pixels, stride, fold, bins_[2], b);
            break;
        case Histogram_Channel_Luminance:
            // 0.299, 0.587 and 0.114 in thousandths, rounded half away from
            // zero: the exact weighted sum, without the error of a double.
            Tally(samples, pixels, stride, fold, bins_[0], [&](const Sample* p) {
                // The added 500 does the rounding: samples 100, 150 and 200 weigh 140750, which
                // becomes 141. Even three samples of 65535 total 65535500, well within 32 bits.
                return (299u * r(p) + 587u * g(p) + 114u * b(p) + 500u) / 1000u;
            });
            break;
        case Histogram_Channel_Red: Tally(samples, pixels, stride, fold, bins_[0], r); break;
        case Histogram_Channel_Green: Tally(samples, pixels, stride, fold, bins_[0], g); break;
        case Histogram_Channel_Blue: Tally(samples, pixels, stride, fold, bins_[0], b); break;
        default:
            if (frame.channels < 3) {
                Tally(samples, pixels, stride, fold, bins_[0], r);
            } else {
                // A colour frame on the grey channel: its grey level as the
                // greyscale transform makes it (0.21, 0.72, 0.07, truncated).
                Tally(samples, pixels, stride, fold, bins_[0], [&](const Sample* p) {
                    // The weights add up to 100, so the level cannot exceed the largest sample;
                    // 100, 150 and 200 give 143.
                    return (21u * r(p) + 72u * g(p) + 7u * b(p)) / 100u;
                });
            }
            break;
    }
}

void Histogram_Counter::Count(const Histogram_Frame& frame, Histogram_Fold fold) {
    // Cleared before the frame is checked, so a rejected frame leaves zero counts and Scale then
    // draws no bars from an earlier one.
    for (Bins& bins : bins_) bins.fill(0);
    if (frame.samples == nullptr || frame.pixels == 0 || frame.channels < 1) return;
    // Tally's shift equals a division only for powers of two, and this test finds them: 16 & 15 is
    // 0, while 12 & 11 is 8.
    if (fold.group < 1 || (fold.group & (fold.group - 1)) != 0) fold.group = 1;
    if (frame.sample_bytes == 2)
        Count_Samples(static_cast<const uint16_t*>(frame.samples), frame, fold);
    else
        Count_Samples(static_cast<const uint8_t*>(frame.samples), frame, fold);
}

void Histogram_Counter::Scale(int mode) {
    const int height = Histogram_Plot_Height;
    for (int c = 0; c < Colours(); ++c) {
        Bins& bins = bins_[static_cast<std::size_t>(c)];
        if (mode == Histogram_Mode_Logarithmic) {
            std::array<double, Histogram_Bin_Count> logs{};
            double largest = 0.0;
            for (std::size_t i = 0; i < bins.size(); ++i) {
                // Adding 1 gives an empty bin the logarithm 0 and so no bar. With a largest count
                // of 999, a count of 9 has logarithm 1 of 3, a bar of 43 and a top at 87.
                logs[i] = std::log10(static_cast<double>(bins[i]) + 1.0);
                largest = std::max(largest, logs[i]);
            }
            for (std::size_t i = 0; i < bins.size(); ++i)
                bins[i] = largest > 0.0
                              ? height - static_cast<int32_t>(std::lround(height / largest * logs[i]))
                              : height;
        } else {
            // With a largest count of 200, a count of 50 gives 150 / 200 * 130 = 97.5, stored as
            // 97. The cast to double keeps that quotient from becoming an integer 0.
            const int32_t largest = *std::max_element(bins.begin(), bins.end());
            for (int32_t& bin : bins)
                bin = largest > 0
                          ? static_cast<int32_t>(static_cast<double>(largest - bin) / largest * height)
                          : height;
        }
    }
}

}  // namespace Korvinex
