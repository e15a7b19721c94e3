#pragma once
// Rewrites bytes in place through a table of 256 entries: the software image
// controls and the brightness compensation map every byte of a frame this
// way. Where the processor has whole-register byte permutes (AVX-512 VBMI)
// the table lives in four registers and 64 bytes are mapped at a time;
// without them, AVX-512BW (64 bytes) or AVX2 (32 bytes) look the table up as
// sixteen rows of sixteen with in-lane shuffles. The result is the same as
// the plain loop's.

#include <cstddef>
#include <cstdint>

// data[i] = table[data[i]] for i < n.
void Map_Bytes(uint8_t* data, std::size_t n, const uint8_t table[256]);

// The same with the plain loop on any processor, and whether Map_Bytes uses
// the vector form here; for comparisons.
void Map_Bytes_Plain(uint8_t* data, std::size_t n, const uint8_t table[256]);
bool Map_Bytes_Has_Vector();
// Whether that vector form is the whole-register byte permute (AVX-512
// VBMI), several times faster than the shuffle forms.
bool Map_Bytes_Has_Byte_Permute();

// One vector form on its own, for comparisons: false (nothing mapped) when
// this processor lacks it.
enum class Byte_Map_Form { Vbmi, Avx512bw, Avx2 };
bool Map_Bytes_As(Byte_Map_Form form, uint8_t* data, std::size_t n, const uint8_t table[256]);

// Each of the pixels (3 x pixels bytes) through the table, with its bytes 0
// and 2 exchanged (red and blue): Map_Bytes and Swap_Red_Blue_8 in one walk
// over the frame, with the same result. The plain loop and one vector form
// on their own, for comparisons, as above.
void Map_Bytes_Exchanging_Red_Blue(uint8_t* rgb, std::size_t pixels, const uint8_t table[256]);
void Map_Bytes_Exchanging_Red_Blue_Plain(uint8_t* rgb, std::size_t pixels, const uint8_t table[256]);
bool Map_Bytes_Exchanging_Red_Blue_As(Byte_Map_Form form, uint8_t* rgb, std::size_t pixels,
                                      const uint8_t table[256]);
