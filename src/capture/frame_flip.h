#pragma once
// The flip modes of Capture_State.flip_mode as a copy from one buffer into
// another: the source is read in the order the mode gives and the
// destination written in plain order. The engines' in-place flips and the
// camera-mode-0 conversions both use it.
//
// Modes: 0 none (row by row from the top-left pixel); 1 mirror (each row
// from its last pixel to its first, rows from the top); 2 upside down (rows
// from the bottom up, each from its first pixel); any other value rotated by
// 180 degrees (from the last pixel of the frame backwards to the first).

#include <cstddef>
#include <cstdint>

namespace Korvinex {

// Copies width x height pixels of pixel_bytes bytes each; the buffers must
// not overlap. Each pixel moves whole, its bytes in their order.
void Flip_Copy(const uint8_t* source, uint8_t* destination, std::size_t width, std::size_t height,
               std::size_t pixel_bytes, int flip_mode);

}  // namespace Korvinex
