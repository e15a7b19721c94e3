#include "core/byte_map.h"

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

// Without whole-register byte permutes, the table is sixteen rows of
// sixteen: every row is looked up with the byte's low four bits (an in-lane
// shuffle), and its high four bits then choose among the sixteen answers,
// one bit at a time (8 + 4 + 2 + 1 blends).

#define KVX_MAP_BW __attribute__((target("avx512f,avx512bw,bmi2")))

KVX_MAP_BW inline __m512i Map_64_Bw(__m512i x, const __m512i rows[16]) {
    const __m512i low = _mm512_and_si512(x, _mm512_set1_epi8(0x0F));
    __m512i found[16];
    for (int r = 0; r < 16; ++r) found[r] = _mm512_shuffle_epi8(rows[r], low);
    for (int bit = 0, count = 16; bit < 4; ++bit, count /= 2) {
        const __mmask64 high = _mm512_test_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(0x10 << bit)));
        for (int r = 0; r < count / 2; ++r) found[r] = _mm512_mask_blend_epi8(high, found[2 * r], found[2 * r + 1]);
    }
    return found[0];
}

KVX_MAP_BW void Map_Bytes_Avx512bw(uint8_t* data, std::size_t n, const uint8_t table[256]) {
    __m512i rows[16];
    for (int r = 0; r < 16; ++r)
        rows[r] = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * r)));
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) _mm512_storeu_si512(data + i, Map_64_Bw(_mm512_loadu_si512(data + i), rows));
    if (i < n) {
        const __mmask64 rest = _bzhi_u64(~0ULL, static_cast<unsigned>(n - i));
        _mm512_mask_storeu_epi8(data + i, rest, Map_64_Bw(_mm512_maskz_loadu_epi8(rest, data + i), rows));
    }
}

// The same in 32-byte registers: a blend takes the top bit of each byte of
// its mask, so the byte is shifted until the bit that chooses is on top.
__attribute__((target("avx2"))) void Map_Bytes_Avx2(uint8_t* data, std::size_t n, const uint8_t table[256]) {
    __m256i rows[16];
    for (int r = 0; r < 16; ++r)
        rows[r] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * r)));
    const __m256i low_nibble = _mm256_set1_epi8(0x0F);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i low = _mm256_and_si256(x, low_nibble);
        __m256i found[16];
        for (int r = 0; r < 16; ++r) found[r] = _mm256_shuffle_epi8(rows[r], low);
        // Bit 4 of each byte on top after a shift by 3, bit 5 by 2, and so on
        // (a 16-bit shift: what crosses into the next byte lands below its top).
        const __m256i choose[4] = {_mm256_slli_epi16(x, 3), _mm256_slli_epi16(x, 2), _mm256_slli_epi16(x, 1), x};
        for (int bit = 0, count = 16; bit < 4; ++bit, count /= 2)
            for (int r = 0; r < count / 2; ++r)
                found[r] = _mm256_blendv_epi8(found[2 * r], found[2 * r + 1], choose[bit]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + i), found[0]);
    }
    Map_Bytes_Plain(data + i, n - i, table);
}

bool Has_Vbmi() {
    static const bool vbmi = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2");
    return vbmi;
}

bool Has_Avx512bw() {
    static const bool bw = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("bmi2");
    return bw;
}

bool Has_Avx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

}  // namespace

bool Map_Bytes_Has_Vector() { return Has_Vbmi() || Has_Avx512bw() || Has_Avx2(); }

bool Map_Bytes_As(Byte_Map_Form form, uint8_t* data, std::size_t n, const uint8_t table[256]) {
    switch (form) {
        case Byte_Map_Form::Vbmi:
            if (!Has_Vbmi()) return false;
            Map_Bytes_Vbmi(data, n, table);
            return true;
        case Byte_Map_Form::Avx512bw:
            if (!Has_Avx512bw()) return false;
            Map_Bytes_Avx512bw(data, n, table);
            return true;
        case Byte_Map_Form::Avx2:
            if (!Has_Avx2()) return false;
            Map_Bytes_Avx2(data, n, table);
            return true;
    }
    return false;
}

void Map_Bytes(uint8_t* data, std::size_t n, const uint8_t table[256]) {
    if (Has_Vbmi()) {
        Map_Bytes_Vbmi(data, n, table);
    } else if (Has_Avx512bw()) {
        Map_Bytes_Avx512bw(data, n, table);
    } else if (Has_Avx2()) {
        Map_Bytes_Avx2(data, n, table);
    } else {
        Map_Bytes_Plain(data, n, table);
    }
}

#else

bool Map_Bytes_Has_Vector() { return false; }

bool Map_Bytes_As(Byte_Map_Form, uint8_t*, std::size_t, const uint8_t*) { return false; }

void Map_Bytes(uint8_t* data, std::size_t n, const uint8_t table[256]) { Map_Bytes_Plain(data, n, table); }

#endif
