#include "processing/byte_map.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define KVX_BYTE_MAP_X86 1
#endif

void Map_Bytes_Plain(uint8_t* data, std::size_t n, const uint8_t table[256]) {
    for (std::size_t i = 0; i < n; ++i) data[i] = table[data[i]];
}

#ifdef KVX_BYTE_MAP_X86

namespace {

// Each byte's low seven bits pick one of 128 entries from a pair of
// registers; its top bit chooses between the lower and the upper half of
// the table.
__attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2"))) void Map_Bytes_Vbmi(uint8_t* data, std::size_t n,
                                                                          const uint8_t table[256]) {
    const __m512i t0 = _mm512_loadu_si512(table);
    const __m512i t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128);
    const __m512i t3 = _mm512_loadu_si512(table + 192);
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i x = _mm512_loadu_si512(data + i);
        const __m512i lower = _mm512_permutex2var_epi8(t0, x, t1);
        const __m512i upper = _mm512_permutex2var_epi8(t2, x, t3);
        _mm512_storeu_si512(data + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lower, upper));
    }
    if (i < n) {
        // The last bytes through a masked load and store, never past the end.
        const __mmask64 rest = _bzhi_u64(~0ULL, static_cast<unsigned>(n - i));
        const __m512i x = _mm512_maskz_loadu_epi8(rest, data + i);
        const __m512i lower = _mm512_permutex2var_epi8(t0, x, t1);
        const __m512i upper = _mm512_permutex2var_epi8(t2, x, t3);
        _mm512_mask_storeu_epi8(data + i, rest, _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lower, upper));
    }
}

}  // namespace

bool Map_Bytes_Has_Vector() {
    static const bool vbmi = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2");
    return vbmi;
}

void Map_Bytes(uint8_t* data, std::size_t n, const uint8_t table[256]) {
    if (Map_Bytes_Has_Vector()) {
        Map_Bytes_Vbmi(data, n, table);
    } else {
        Map_Bytes_Plain(data, n, table);
    }
}

#else

bool Map_Bytes_Has_Vector() { return false; }

void Map_Bytes(uint8_t* data, std::size_t n, const uint8_t table[256]) { Map_Bytes_Plain(data, n, table); }

#endif
