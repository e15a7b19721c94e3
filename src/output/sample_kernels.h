#pragma once
// Per-frame sample loops of the writers, built for the processor's vector
// units where it has them.
#include <cstddef>
#include <cstdint>

namespace Korvinex {

// 16-bit samples with their two bytes swapped: host order in, the other
// order out (SER keeps its samples high byte first).
void Swap_Bytes_16(const uint16_t* in, uint16_t* out, std::size_t samples);

// 16-bit samples in the form FITS stores them: unsigned values offset by
// 32768 (the sign bit flipped), high byte first.
void To_Fits_16(const uint16_t* in, uint16_t* out, std::size_t samples);

// Splits interleaved three-sample pixels into three planes.
void Split_Planes_8(const uint8_t* in, uint8_t* first, uint8_t* second, uint8_t* third, std::size_t pixels);
// The same for 16-bit samples, each in the form FITS stores it.
void Split_Planes_Fits_16(const uint16_t* in, uint16_t* first, uint16_t* second, uint16_t* third,
                          std::size_t pixels);

}  // namespace Korvinex
