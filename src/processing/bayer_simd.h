#pragma once
// Vector forms of the nearest-neighbour, bilinear and high-quality linear
// demosaic interiors, used by the Bayer engine where the processor has them
// (SSSE3 or AVX2 on x86). They give exactly the values of the scalar
// kernels.

#include <cstddef>
#include <cstdint>

enum class Vector_Level { None, Ssse3, Avx2 };
enum class Vector_Kernel { Nearest, Bilinear, Hq_Linear };

// The widest vector form this processor runs.
Vector_Level Cpu_Vector_Level();

// Demosaics a run of interior columns of one row inside [x0, x1) with the
// kernel. s points at the row's raw samples; the kernels read the columns
// x0 - 2 to x1 + 1 of the rows s - 2w to s + 2w as their filters reach.
// o points at the row's output pixels. first_colour is the colour (0 red,
// 1 green, 2 blue) of column x0, second_colour that of column x0 + 1.
// clip_max is the high-quality linear kernel's largest value (at most 255
// for 8-bit samples). level must not exceed Cpu_Vector_Level(). Sets
// [done_begin, done_end) to the columns written, an empty run with
// Vector_Level::None; the caller does the columns left over on either side.
void Demosaic_Run_Simd(Vector_Kernel kernel, Vector_Level level, const uint8_t* s, std::ptrdiff_t w, uint8_t* o,
                       int x0, int x1, int first_colour, int second_colour, int clip_max, int& done_begin,
                       int& done_end);
void Demosaic_Run_Simd(Vector_Kernel kernel, Vector_Level level, const uint16_t* s, std::ptrdiff_t w, uint16_t* o,
                       int x0, int x1, int first_colour, int second_colour, int clip_max, int& done_begin,
                       int& done_end);
