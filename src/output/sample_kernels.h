#pragma once
// Per-frame sample loops of the writers, built for the processor's vector
// units where it has them.
#include <cstddef>
#include <cstdint>

namespace Korvinex {

// The vector units a loop may use; the best the processor and the system
// offer is chosen once, at the first call.
enum class Vector_Level { Plain, Ssse3, Avx2 };
Vector_Level Best_Vector_Level();

// 16-bit samples with their two bytes swapped: host order in, the other
// order out (SER keeps its samples high byte first).
void Swap_Bytes_16(const uint16_t* in, uint16_t* out, std::size_t samples);

// 16-bit samples in the form FITS stores them: unsigned values offset by
// 32768 (the sign bit flipped), high byte first.
void To_Fits_16(const uint16_t* in, uint16_t* out, std::size_t samples);

// The same at a given level, which must not be above Best_Vector_Level():
// for comparing the levels with one another.
void Swap_Bytes_16_At(Vector_Level level, const uint16_t* in, uint16_t* out, std::size_t samples);
void To_Fits_16_At(Vector_Level level, const uint16_t* in, uint16_t* out, std::size_t samples);

// Splits interleaved three-sample pixels into three planes.
void Split_Planes_8(const uint8_t* in, uint8_t* first, uint8_t* second, uint8_t* third, std::size_t pixels);
// The same for 16-bit samples, each in the form FITS stores it.
void Split_Planes_Fits_16(const uint16_t* in, uint16_t* first, uint16_t* second, uint16_t* third,
                          std::size_t pixels);

}  // namespace Korvinex
