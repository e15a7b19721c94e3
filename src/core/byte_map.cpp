#include "core/byte_map.h"

#include "core/x86_intrinsics.h"
#if defined(KVX_X86_INTRINSICS) && defined(__x86_64__)
#define KVX_BYTE_MAP_X86 1
#endif

void Map_Bytes_Plain(uint8_t* data, std::size_t n, const uint8_t table[256]) {
    for (std::size_t i = 0; i < n; ++i) data[i] = table[data[i]];
}

namespace {

void Map_Exchanging_Plain(uint8_t* p, std::size_t pixels, const uint8_t table[256]) {
    for (std::size_t i = 0; i < pixels; ++i, p += 3) {
        const uint8_t red = table[p[0]];
        p[0] = table[p[2]];
        p[1] = table[p[1]];
        p[2] = red;
    }
}

}  // namespace

void Map_Bytes_Exchanging_Red_Blue_Plain(uint8_t* rgb, std::size_t pixels, const uint8_t table[256]) {
    Map_Exchanging_Plain(rgb, pixels, table);
}

#ifdef KVX_BYTE_MAP_X86

namespace {

// Each byte's low seven bits pick one of 128 entries from a pair of
// registers; its top bit chooses between the lower and the upper half of
// the table.

#define KVX_MAP_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2")))

KVX_MAP_VBMI inline __m512i Map_64_Vbmi(__m512i x, const __m512i t[4]) {
    const __m512i lower = _mm512_permutex2var_epi8(t[0], x, t[1]);
    const __m512i upper = _mm512_permutex2var_epi8(t[2], x, t[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lower, upper);
}

KVX_MAP_VBMI void Load_Table_Vbmi(const uint8_t table[256], __m512i t[4]) {
    for (int r = 0; r < 4; ++r) t[r] = _mm512_loadu_si512(table + 64 * r);
}

KVX_MAP_VBMI void Map_Bytes_Vbmi(uint8_t* data, std::size_t n, const uint8_t table[256]) {
    __m512i t[4];
    Load_Table_Vbmi(table, t);
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) _mm512_storeu_si512(data + i, Map_64_Vbmi(_mm512_loadu_si512(data + i), t));
    if (i < n) {
        // The last bytes through a masked load and store, never past the end.
        const __mmask64 rest = _bzhi_u64(~0ULL, static_cast<unsigned>(n - i));
        _mm512_mask_storeu_epi8(data + i, rest, Map_64_Vbmi(_mm512_maskz_loadu_epi8(rest, data + i), t));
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

KVX_MAP_BW void Load_Rows_Bw(const uint8_t table[256], __m512i rows[16]) {
    for (int r = 0; r < 16; ++r)
        rows[r] = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * r)));
}

KVX_MAP_BW void Map_Bytes_Avx512bw(uint8_t* data, std::size_t n, const uint8_t table[256]) {
    __m512i rows[16];
    Load_Rows_Bw(table, rows);
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) _mm512_storeu_si512(data + i, Map_64_Bw(_mm512_loadu_si512(data + i), rows));
    if (i < n) {
        const __mmask64 rest = _bzhi_u64(~0ULL, static_cast<unsigned>(n - i));
        _mm512_mask_storeu_epi8(data + i, rest, Map_64_Bw(_mm512_maskz_loadu_epi8(rest, data + i), rows));
    }
}

// The same in 32-byte registers: a blend takes the top bit of each byte of
// its mask, so the byte is shifted until the bit that chooses is on top.
#define KVX_MAP_AVX2 __attribute__((target("avx2")))

KVX_MAP_AVX2 inline __m256i Map_32_Avx2(__m256i x, const __m256i rows[16]) {
    const __m256i low = _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
    __m256i found[16];
    for (int r = 0; r < 16; ++r) found[r] = _mm256_shuffle_epi8(rows[r], low);
    // Bit 4 of each byte on top after a shift by 3, bit 5 by 2, and so on
    // (a 16-bit shift: what crosses into the next byte lands below its top).
    const __m256i choose[4] = {_mm256_slli_epi16(x, 3), _mm256_slli_epi16(x, 2), _mm256_slli_epi16(x, 1), x};
    for (int bit = 0, count = 16; bit < 4; ++bit, count /= 2)
        for (int r = 0; r < count / 2; ++r) found[r] = _mm256_blendv_epi8(found[2 * r], found[2 * r + 1], choose[bit]);
    return found[0];
}

KVX_MAP_AVX2 void Load_Rows_Avx2(const uint8_t table[256], __m256i rows[16]) {
    for (int r = 0; r < 16; ++r)
        rows[r] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * r)));
}

KVX_MAP_AVX2 void Map_Bytes_Avx2(uint8_t* data, std::size_t n, const uint8_t table[256]) {
    __m256i rows[16];
    Load_Rows_Avx2(table, rows);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        auto* at = reinterpret_cast<__m256i*>(data + i);
        _mm256_storeu_si256(at, Map_32_Avx2(_mm256_loadu_si256(at), rows));
    }
    Map_Bytes_Plain(data + i, n - i, table);
}

// ---- The map and the red/blue exchange of three-byte pixels in one pass.

// Where the byte at out of a run of whole pixels comes from once red and
// blue are exchanged.
constexpr std::size_t Exchanged_Source(std::size_t out) {
    return out % 3 == 0 ? out + 2 : out % 3 == 2 ? out - 2 : out;
}

// Registers of `lanes` 16-byte blocks, three of them a run of whole pixels
// (64 pixels in 64-byte registers, 32 in 32-byte ones). An output block
// takes its bytes from the block before it, itself and the block after it,
// each through an in-lane shuffle: masks[o][s] is register o's shuffle of
// source s (0 the blocks one before, 1 the register's own, 2 one after),
// 0x80 where another source supplies the byte.
template <int lanes>
struct Exchange_Masks {
    alignas(64) uint8_t masks[3][3][16 * lanes];
    Exchange_Masks() {
        for (int o = 0; o < 3; ++o)
            for (int source = 0; source < 3; ++source)
                for (int j = 0; j < lanes; ++j)
                    for (int k = 0; k < 16; ++k) {
                        const std::size_t block = static_cast<std::size_t>(lanes * o + j);
                        const std::size_t in = Exchanged_Source(16 * block + k);
                        masks[o][source][16 * j + k] =
                            in / 16 + 1 == block + source ? static_cast<uint8_t>(in % 16) : 0x80;
                    }
    }
};

// Red and blue exchanged in 192 bytes: the blocks before and after each
// register's own are its neighbours' shifted in by one lane (a register's
// outer lanes need none from outside the 192 bytes).
KVX_MAP_BW inline __m512i Lanes_From(__m512i high, __m512i low, int qwords) {
    // (The form with a full mask: the plain one reads an undefined register
    // that this compiler warns of.)
    return qwords == 2 ? _mm512_maskz_alignr_epi64(0xFF, high, low, 2) : _mm512_maskz_alignr_epi64(0xFF, high, low, 6);
}

KVX_MAP_BW inline void Exchange_192(__m512i x[3], const __m512i masks[3][3]) {
    const __m512i before[3] = {Lanes_From(x[0], x[0], 6), Lanes_From(x[1], x[0], 6), Lanes_From(x[2], x[1], 6)};
    const __m512i after[3] = {Lanes_From(x[1], x[0], 2), Lanes_From(x[2], x[1], 2), Lanes_From(x[2], x[2], 2)};
    for (int o = 0; o < 3; ++o)
        x[o] = _mm512_ternarylogic_epi64(_mm512_shuffle_epi8(before[o], masks[o][0]),
                                         _mm512_shuffle_epi8(x[o], masks[o][1]),
                                         _mm512_shuffle_epi8(after[o], masks[o][2]), 0xFE);  // a | b | c
}

KVX_MAP_BW void Load_Exchange_Masks_512(__m512i masks[3][3]) {
    static const Exchange_Masks<4> m;
    for (int o = 0; o < 3; ++o)
        for (int source = 0; source < 3; ++source) masks[o][source] = _mm512_load_si512(m.masks[o][source]);
}

KVX_MAP_VBMI void Map_Exchanging_Vbmi(uint8_t* p, std::size_t pixels, const uint8_t table[256]) {
    __m512i t[4];
    Load_Table_Vbmi(table, t);
    __m512i masks[3][3];
    Load_Exchange_Masks_512(masks);
    std::size_t i = 0;
    for (; i + 64 <= pixels; i += 64, p += 192) {
        __m512i x[3];
        for (int o = 0; o < 3; ++o) x[o] = Map_64_Vbmi(_mm512_loadu_si512(p + 64 * o), t);
        Exchange_192(x, masks);
        for (int o = 0; o < 3; ++o) _mm512_storeu_si512(p + 64 * o, x[o]);
    }
    Map_Exchanging_Plain(p, pixels - i, table);
}

KVX_MAP_BW void Map_Exchanging_Avx512bw(uint8_t* p, std::size_t pixels, const uint8_t table[256]) {
    __m512i rows[16];
    Load_Rows_Bw(table, rows);
    __m512i masks[3][3];
    Load_Exchange_Masks_512(masks);
    std::size_t i = 0;
    for (; i + 64 <= pixels; i += 64, p += 192) {
        __m512i x[3];
        for (int o = 0; o < 3; ++o) x[o] = Map_64_Bw(_mm512_loadu_si512(p + 64 * o), rows);
        Exchange_192(x, masks);
        for (int o = 0; o < 3; ++o) _mm512_storeu_si512(p + 64 * o, x[o]);
    }
    Map_Exchanging_Plain(p, pixels - i, table);
}

// The same in 96 bytes of 32-byte registers; a lane from the neighbour
// comes across with a lane permute.
KVX_MAP_AVX2 void Map_Exchanging_Avx2(uint8_t* p, std::size_t pixels, const uint8_t table[256]) {
    static const Exchange_Masks<2> m;
    __m256i rows[16];
    Load_Rows_Avx2(table, rows);
    __m256i masks[3][3];
    for (int o = 0; o < 3; ++o)
        for (int source = 0; source < 3; ++source)
            masks[o][source] = _mm256_load_si256(reinterpret_cast<const __m256i*>(m.masks[o][source]));
    std::size_t i = 0;
    for (; i + 32 <= pixels; i += 32, p += 96) {
        auto* at = reinterpret_cast<__m256i*>(p);
        __m256i x[3];
        for (int o = 0; o < 3; ++o) x[o] = Map_32_Avx2(_mm256_loadu_si256(at + o), rows);
        // Lanes 1 and 2 straddle the registers; the outer registers' missing
        // neighbours are never read.
        const __m256i straddle[2] = {_mm256_permute2x128_si256(x[0], x[1], 0x21),
                                     _mm256_permute2x128_si256(x[1], x[2], 0x21)};
        const __m256i before[3] = {_mm256_permute2x128_si256(x[0], x[0], 0x00), straddle[0], straddle[1]};
        const __m256i after[3] = {straddle[0], straddle[1], _mm256_permute2x128_si256(x[2], x[2], 0x11)};
        for (int o = 0; o < 3; ++o)
            _mm256_storeu_si256(at + o, _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(before[o], masks[o][0]),
                                                                        _mm256_shuffle_epi8(x[o], masks[o][1])),
                                                       _mm256_shuffle_epi8(after[o], masks[o][2])));
    }
    Map_Exchanging_Plain(p, pixels - i, table);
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

bool Map_Bytes_Has_Byte_Permute() { return Has_Vbmi(); }

namespace {

// The forms of one map, fastest first; a form runs only where the processor has it.
using Map_Kernel = void (*)(uint8_t*, std::size_t, const uint8_t*);
struct Map_Forms {
    Map_Kernel vbmi, avx512bw, avx2, plain;
};
constexpr Map_Forms Byte_Maps{Map_Bytes_Vbmi, Map_Bytes_Avx512bw, Map_Bytes_Avx2, Map_Bytes_Plain};
constexpr Map_Forms Exchanging_Maps{Map_Exchanging_Vbmi, Map_Exchanging_Avx512bw, Map_Exchanging_Avx2,
                                    Map_Exchanging_Plain};

bool Run_As(const Map_Forms& forms, Byte_Map_Form form, uint8_t* data, std::size_t n, const uint8_t table[256]) {
    switch (form) {
        case Byte_Map_Form::Vbmi:
            if (!Has_Vbmi()) return false;
            forms.vbmi(data, n, table);
            return true;
        case Byte_Map_Form::Avx512bw:
            if (!Has_Avx512bw()) return false;
            forms.avx512bw(data, n, table);
            return true;
        case Byte_Map_Form::Avx2:
            if (!Has_Avx2()) return false;
            forms.avx2(data, n, table);
            return true;
    }
    return false;
}

void Run_Fastest(const Map_Forms& forms, uint8_t* data, std::size_t n, const uint8_t table[256]) {
    if (Has_Vbmi())
        forms.vbmi(data, n, table);
    else if (Has_Avx512bw())
        forms.avx512bw(data, n, table);
    else if (Has_Avx2())
        forms.avx2(data, n, table);
    else
        forms.plain(data, n, table);
}

}  // namespace

bool Map_Bytes_As(Byte_Map_Form form, uint8_t* data, std::size_t n, const uint8_t table[256]) {
    return Run_As(Byte_Maps, form, data, n, table);
}

void Map_Bytes(uint8_t* data, std::size_t n, const uint8_t table[256]) { Run_Fastest(Byte_Maps, data, n, table); }

bool Map_Bytes_Exchanging_Red_Blue_As(Byte_Map_Form form, uint8_t* rgb, std::size_t pixels,
                                      const uint8_t table[256]) {
    return Run_As(Exchanging_Maps, form, rgb, pixels, table);
}

void Map_Bytes_Exchanging_Red_Blue(uint8_t* rgb, std::size_t pixels, const uint8_t table[256]) {
    Run_Fastest(Exchanging_Maps, rgb, pixels, table);
}

#else

bool Map_Bytes_Exchanging_Red_Blue_As(Byte_Map_Form, uint8_t*, std::size_t, const uint8_t*) { return false; }

void Map_Bytes_Exchanging_Red_Blue(uint8_t* rgb, std::size_t pixels, const uint8_t table[256]) {
    Map_Exchanging_Plain(rgb, pixels, table);
}

bool Map_Bytes_Has_Vector() { return false; }

bool Map_Bytes_Has_Byte_Permute() { return false; }

bool Map_Bytes_As(Byte_Map_Form, uint8_t*, std::size_t, const uint8_t*) { return false; }

void Map_Bytes(uint8_t* data, std::size_t n, const uint8_t table[256]) { Map_Bytes_Plain(data, n, table); }

#endif
