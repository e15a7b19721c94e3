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

// The piece in which the writers convert 16-bit samples on their way into a
// file, one write call a piece: 2 MiB. Smaller pieces stay in a nearer cache,
// but each write call costs the file system more than that saves (a 256 KiB
// piece cost a 1920 x 1080 frame about a quarter more than one call for it
// whole); from 2 MiB on a piece costs no more than a single call.
constexpr std::size_t Conversion_Piece_Samples = std::size_t(1) << 20;

// Splits interleaved three-sample pixels into three planes.
void Split_Planes_8(const uint8_t* in, uint8_t* first, uint8_t* second, uint8_t* third, std::size_t pixels);
// The same for 16-bit samples, each in the form FITS stores it.
void Split_Planes_Fits_16(const uint16_t* in, uint16_t* first, uint16_t* second, uint16_t* third,
                          std::size_t pixels);

}  // namespace Korvinex
