#pragma once
// Per-frame sample loops of the writers, built for the processor's vector
// units where it has them. Each works on a piece of a frame small enough to
// stay in the cache until the system copies it into the file.
#include <cstddef>
#include <cstdint>

namespace Korvinex {

// 16-bit samples with their two bytes swapped: host order in, the other
// order out (SER keeps its samples high byte first).
void Swap_Bytes_16(const uint16_t* in, uint16_t* out, std::size_t samples);

// One plane of interleaved samples: out[i] = in[i * stride], for a stride of
// 1 (mono) or 3 (one colour of a three-sample pixel).
void Take_Plane_8(const uint8_t* in, std::size_t stride, uint8_t* out, std::size_t count);

// The same for 16-bit samples in the form FITS stores them: unsigned values
// offset by 32768 (the sign bit flipped), high byte first.
void Take_Plane_Fits_16(const uint16_t* in, std::size_t stride, uint16_t* out, std::size_t count);

}  // namespace Korvinex
