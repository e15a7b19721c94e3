#pragma once
// What the histogram draws, without drawing it: the samples of one frame
// counted into 256 bins for the chosen channel, and the counts turned into
// bar tops on a linear or a logarithmic scale. The histogram engine's thread
// is the only user; nothing here allocates after Configure.

#include <array>
#include <cstddef>
#include <cstdint>

namespace Korvinex {

// Histogram_Channel: what is counted.
constexpr int Histogram_Channel_Rgb_Average = 0;  // "RGB AVG": mean of the three samples
constexpr int Histogram_Channel_Rgb = 1;          // "RGB": red, green and blue apart
constexpr int Histogram_Channel_Luminance = 2;    // "Luminance": weighted sum
constexpr int Histogram_Channel_Red = 3;          // "R": first sample
constexpr int Histogram_Channel_Green = 4;        // "G": second sample
constexpr int Histogram_Channel_Blue = 5;         // "B": third sample
constexpr int Histogram_Channel_Grey = 6;         // the sample of a one-channel frame
// Histogram_Mode.
constexpr int Histogram_Mode_Linear = 7;
constexpr int Histogram_Mode_Logarithmic = 8;
// Histogram_Style.
constexpr int Histogram_Style_Fill = 6;
constexpr int Histogram_Style_Outline = 7;
constexpr int Histogram_Style_Mix = 8;
constexpr int Histogram_Style_Blend = 9;

constexpr int Histogram_Bin_Count = 256;
constexpr int Histogram_Plot_Height = 130;

// How 16-bit samples reach the 256 bins: samples below range are counted
// in bin sample / group; samples at or above range are not shown.
struct Histogram_Fold {
    int group = 1;
    int range = 256;
};

// 8-bit data: one bin a level. 16-bit data as the camera delivers it
// (ADC mapping on): the full 16 bits; otherwise by the camera's ADC depth:
// 12 bits in groups of 16, 14 bits in groups of 64, anything else the full
// 16 bits.
Histogram_Fold Fold_For(bool sixteen_bit, int adc_mapping, int adc_bits);

// One frame as the histogram reads it: samples interleaved, channels per
// pixel, each of sample_bytes bytes (1 or 2).
struct Histogram_Frame {
    const void* samples = nullptr;
    std::size_t pixels = 0;
    int channels = 1;
    int sample_bytes = 1;
    // Three-byte pixels stored blue first (the AVI and BMP outputs): read
    // as red first.
    bool blue_first = false;
};

class Histogram_Counter {
public:
    using Bins = std::array<int32_t, Histogram_Bin_Count>;

    // The channel to count; "RGB" keeps three colours, every other code one.
    void Set_Channel(int channel);
    int Channel() const { return channel_; }
    int Colours() const { return channel_ == Histogram_Channel_Rgb ? 3 : 1; }

    // Counts the frame into the bins, replacing earlier counts. A pixel of
    // fewer samples than the channel needs counts its first sample in their
    // place; the grey channel of a three-sample pixel counts its grey level
    // as the greyscale transform makes it.
    void Count(const Histogram_Frame& frame, Histogram_Fold fold);

    // Turns the counts into bar tops (0 is a full bar, the plot height an
    // empty one), each colour scaled to its own largest count. A colour
    // without any count shows no bars.
    void Scale(int mode);

    // Counts after Count, bar tops after Scale; colour 0 red (or the one
    // colour), 1 green, 2 blue.
    const Bins& Values(int colour) const { return bins_[static_cast<std::size_t>(colour)]; }
    // Where the bars end: the bottom of the plot.
    int Baseline() const { return Histogram_Plot_Height; }

private:
    template <typename Sample>
    void Count_Samples(const Sample* samples, const Histogram_Frame& frame, Histogram_Fold fold);

    int channel_ = Histogram_Channel_Luminance;
    std::array<Bins, 3> bins_{};
};

}  // namespace Korvinex
