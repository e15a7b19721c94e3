#include "output/sample_kernels.h"

// The writers hand the swapped samples to the file as bytes in memory order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the writers assume a little-endian host");

namespace Korvinex {

// One build per vector level; the loader picks the best the processor runs.
#define KVX_VECTOR_CLONES __attribute__((target_clones("default", "ssse3", "avx2")))

namespace {

inline uint16_t Swapped(uint16_t v) { return uint16_t(v << 8 | v >> 8); }

}  // namespace

KVX_VECTOR_CLONES
void Swap_Bytes_16(const uint16_t* __restrict in, uint16_t* __restrict out, std::size_t samples) {
    for (std::size_t i = 0; i < samples; ++i) out[i] = Swapped(in[i]);
}

KVX_VECTOR_CLONES
void Take_Plane_8(const uint8_t* __restrict in, std::size_t stride, uint8_t* __restrict out, std::size_t count) {
    // Separate loops for the two strides, so that each is vectorised.
    if (stride == 3) {
        for (std::size_t i = 0; i < count; ++i) out[i] = in[3 * i];
    } else {
        for (std::size_t i = 0; i < count; ++i) out[i] = in[i * stride];
    }
}

KVX_VECTOR_CLONES
void Take_Plane_Fits_16(const uint16_t* __restrict in, std::size_t stride, uint16_t* __restrict out,
                        std::size_t count) {
    if (stride == 1) {
        for (std::size_t i = 0; i < count; ++i) out[i] = Swapped(uint16_t(in[i] ^ 0x8000u));
    } else if (stride == 3) {
        for (std::size_t i = 0; i < count; ++i) out[i] = Swapped(uint16_t(in[3 * i] ^ 0x8000u));
    } else {
        for (std::size_t i = 0; i < count; ++i) out[i] = Swapped(uint16_t(in[i * stride] ^ 0x8000u));
    }
}

}  // namespace Korvinex
