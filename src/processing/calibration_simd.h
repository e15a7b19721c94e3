#pragma once
// Vector forms of the calibration engine's dark and flat corrections with
// its masters in their small forms, for processors with AVX2 or AVX-512 (F
// and BW) on x86. They give exactly the values of the plain loops:
//  - the dark is an integer subtraction clamped to [0, maximum];
//  - an 8-bit engine's table flat reads the same table, one 32-bit gather
//    per lane (the table carries 3 bytes of padding for that);
//  - a full flat does the plain loop's arithmetic in double lanes: the
//    sample (after the dark) times the multiplier, clamped to
//    [0, maximum], truncated toward zero.
// The multipliers are finite (the engine makes them so), so no product is
// ever not a number.

#include <cstddef>
#include <cstdint>

enum class Calibration_Vectors { Plain, Avx2, Avx512 };

// The widest form this processor runs.
Calibration_Vectors Calibration_Cpu_Vectors();

// The masters of one correction; a null pointer is a correction not made.
// At most one dark and one flat.
struct Calibration_Masters_8 {
    const uint8_t* dark_u8 = nullptr;     // levels 0 .. 255
    const int16_t* dark_s16 = nullptr;    // levels -255 .. 255
    const uint8_t* flat_index = nullptr;  // with flat_table: [index << 8 | level]
    const uint8_t* flat_table = nullptr;  // readable 3 bytes past its last entry
    const double* flat = nullptr;         // one finite multiplier per sample
};

struct Calibration_Masters_16 {
    const uint16_t* dark = nullptr;  // levels 0 .. 65535
    const double* flat = nullptr;    // one finite multiplier per sample
};

// Corrects frame[begin, end) in place, sample i with the masters' entry i.
// Returns where it stopped: begin plus a whole number of vectors (begin
// with Calibration_Vectors::Plain); the samples from there to end are the
// caller's. vectors must not exceed Calibration_Cpu_Vectors().
std::size_t Correct_Run_8(Calibration_Vectors vectors, uint8_t* frame, std::size_t begin, std::size_t end,
                          const Calibration_Masters_8& masters);
std::size_t Correct_Run_16(Calibration_Vectors vectors, uint16_t* frame, std::size_t begin, std::size_t end,
                           const Calibration_Masters_16& masters);
