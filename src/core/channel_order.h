#pragma once
// Red and blue exchanged in interleaved three-byte pixels, in place: the
// cameras that deliver blue first feed formats that store red first.

#include <cstddef>
#include <cstdint>

// Exchanges bytes 0 and 2 of each of the pixels (3 x pixels bytes).
void Swap_Red_Blue_8(uint8_t* rgb, std::size_t pixels);
