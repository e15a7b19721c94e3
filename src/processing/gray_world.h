#pragma once
// The gray-world white balance of interleaved three-sample frames, in the
// steps a caller can share out over a worker pool, with the results of
// OpenCV's gray-world balancer (xphoto) for the whole frame:
//
// 1. Sums: per channel, the sum of the samples of every pixel that is not
//    too saturated to say anything about the light. A pixel counts when its
//    spread is within the limit, (max - min) x full <= limit x max, with
//    full the largest sample value and limit the saturation threshold times
//    full, rounded to the nearest whole number.
// 2. Gains: each channel's gain is the largest channel sum over its own,
//    divided by the largest gain, in fixed point (8 fraction bits for byte
//    samples, 16 for 16-bit samples).
// 3. Scaling: every sample times its channel's gain, the fraction dropped.
//
// Where the processor has them, vector registers do the sums (SSSE3 for
// bytes, SSE4.1 for 16-bit samples) and the scaling (SSE2); the results are
// the same either way.

#include <cstddef>
#include <cstdint>

struct Gray_World_Sums {
    unsigned long long channel[3];  // counted pixels only
    unsigned long long all;         // every sample, with copy_to only
};

// Sums pixels 0 .. pixels - 1 of the frame p. With copy_to, the samples are
// also copied there and all is the sum of every sample; without, all is 0.
// For uint8_t and uint16_t samples.
template <typename T>
void Gray_World_Sum(const T* p, std::size_t pixels, unsigned limit, T* copy_to, Gray_World_Sums& sums);

// The fixed-point gains of a frame's channel sums: at most 1 << fraction_bits
// (the largest gain), 0 for a channel without counted samples. False when no
// pixel was counted at all: nothing is known about the light then.
bool Gray_World_Gains(const unsigned long long sums[3], int fraction_bits, uint32_t gains[3]);

// Scales pixels 0 .. pixels - 1 of p in place by the gains (8 fraction bits
// for bytes, 16 for 16-bit samples) and returns the sum of the scaled
// samples.
template <typename T>
unsigned long long Gray_World_Scale(T* p, std::size_t pixels, const uint32_t gains[3]);

// The same steps on the plain instruction set, for comparisons.
template <typename T>
void Gray_World_Sum_Plain(const T* p, std::size_t pixels, unsigned limit, T* copy_to, Gray_World_Sums& sums);
template <typename T>
unsigned long long Gray_World_Scale_Plain(T* p, std::size_t pixels, const uint32_t gains[3]);
