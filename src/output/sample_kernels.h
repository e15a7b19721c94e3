#pragma once
// Per-frame sample loops of the writers, built for the processor's vector
// units where it has them.
#include <cstddef>
#include <cstdint>

namespace Korvinex {

// Splits interleaved three-sample pixels into three planes.
void Split_Planes_8(const uint8_t* in, uint8_t* first, uint8_t* second, uint8_t* third, std::size_t pixels);
// The same for 16-bit samples, with the sign bit flipped on the way: FITS
// keeps unsigned 16-bit data as signed values offset by 32768.
void Split_Planes_16_Signed(const uint16_t* in, uint16_t* first, uint16_t* second, uint16_t* third,
                            std::size_t pixels);
// Flips the sign bit of every sample.
void Flip_Sign_16(const uint16_t* in, uint16_t* out, std::size_t samples);

}  // namespace Korvinex
