#pragma once
// Little-endian numbers for the file headers, written byte by byte so the
// files come out the same on any host.
#include <cstdint>

namespace Korvinex {

inline void Put_LE16(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

inline void Put_LE32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

inline void Put_LE64(uint8_t* at, uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = uint8_t(v >> (8 * i));
}

inline uint32_t Get_LE32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

inline uint64_t Get_LE64(const uint8_t* at) { return uint64_t(Get_LE32(at)) | uint64_t(Get_LE32(at + 4)) << 32; }

}  // namespace Korvinex
