#include "output/sample_kernels.h"

namespace Korvinex {

// One build per vector level; the loader picks the best the processor runs.
#define KVX_VECTOR_CLONES __attribute__((target_clones("default", "ssse3", "avx2")))

KVX_VECTOR_CLONES
void Split_Planes_8(const uint8_t* __restrict in, uint8_t* __restrict first, uint8_t* __restrict second,
                    uint8_t* __restrict third, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        first[i] = in[3 * i];
        second[i] = in[3 * i + 1];
        third[i] = in[3 * i + 2];
    }
}

KVX_VECTOR_CLONES
void Split_Planes_16_Signed(const uint16_t* __restrict in, uint16_t* __restrict first, uint16_t* __restrict second,
                            uint16_t* __restrict third, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        first[i] = uint16_t(in[3 * i] ^ 0x8000u);
        second[i] = uint16_t(in[3 * i + 1] ^ 0x8000u);
        third[i] = uint16_t(in[3 * i + 2] ^ 0x8000u);
    }
}

KVX_VECTOR_CLONES
void Flip_Sign_16(const uint16_t* __restrict in, uint16_t* __restrict out, std::size_t samples) {
    for (std::size_t i = 0; i < samples; ++i) out[i] = uint16_t(in[i] ^ 0x8000u);
}

}  // namespace Korvinex
