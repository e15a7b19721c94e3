#include "processing/bayer_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KVX_BAYER_X86 1
#endif

// The kernels' interiors in vector registers. Per run of pixels every
// candidate value is formed for every column, and the row's colour layout
// picks, column by column, which candidate goes into which channel:
//
// Nearest neighbour: each pixel takes the samples of the 2x2 block whose
// top-left corner it is; by column parity the block puts the centre, the
// right neighbour and the two samples below into fixed channels.
//
// Bilinear: at the row's red or blue columns own colour = centre, green =
// mean of the four side neighbours, the other colour = mean of the four
// diagonals; at the green columns green = centre, the colour of the row =
// mean of left and right, the colour of the column = mean of up and down.
// Two-sample means are the rounding averages of the instruction set,
// (a + b + 1) >> 1; the four-sample mean (a + b + c + d + 2) >> 2 is built
// exactly from the truncated pair means and their dropped low bits.
//
// High-quality linear: the four filters run in lanes twice as wide as the
// samples (signed 16-bit for 8-bit samples, 32-bit for 16-bit samples), so
// no sum can overflow; they are clipped at the top and narrowed again with
// saturation, which clips below 0.
//
// Three planes are then interleaved into pixels with byte shuffles.

#ifdef KVX_BAYER_X86

Vector_Level Cpu_Vector_Level() {
    static const Vector_Level level = __builtin_cpu_supports("avx2")    ? Vector_Level::Avx2
                                      : __builtin_cpu_supports("ssse3") ? Vector_Level::Ssse3
                                                                        : Vector_Level::None;
    return level;
}

namespace {

// Shuffle controls that interleave three planes into pixels, for vectors of
// vec_bytes (16 or 32) and samples of sample_bytes (1 or 2): output vector k
// takes plane ch through bytes[k][ch]. In 32-byte vectors the shuffle stays
// within 16-byte lanes, so output vector 0 reads its planes' low lanes (both
// copied into place), vector 2 their high lanes and vector 1 both as they
// stand.
struct Interleave_Masks {
    alignas(32) uint8_t bytes[3][3][32];
    Interleave_Masks(int vec_bytes, int sample_bytes) {
        for (int k = 0; k < 3; ++k)
            for (int ch = 0; ch < 3; ++ch)
                for (int j = 0; j < vec_bytes; ++j) {
                    const int n = vec_bytes * k + j;
                    const int element = n / sample_bytes, part = n % sample_bytes;
                    const int lane = j / 16;
                    const int source_lane = vec_bytes == 16 ? 0 : k == 0 ? 0 : k == 2 ? 1 : lane;
                    const int source = (element / 3) * sample_bytes + part - 16 * source_lane;
                    bytes[k][ch][j] = element % 3 == ch ? static_cast<uint8_t>(source) : 0x80;
                }
    }
};

const Interleave_Masks& Masks(int vec_bytes, int sample_bytes) {
    static const Interleave_Masks m16_1(16, 1), m16_2(16, 2), m32_1(32, 1), m32_2(32, 2);
    if (vec_bytes == 16) return sample_bytes == 1 ? m16_1 : m16_2;
    return sample_bytes == 1 ? m32_1 : m32_2;
}

// ---- 16-byte vectors (SSSE3) ----

namespace ssse3 {

#define KVX_TARGET __attribute__((target("ssse3")))

using V = __m128i;
constexpr int kBytes = 16;

KVX_TARGET inline V Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
KVX_TARGET inline V And(V a, V b) { return _mm_and_si128(a, b); }
KVX_TARGET inline V Xor(V a, V b) { return _mm_xor_si128(a, b); }
KVX_TARGET inline V Pick(V mask, V a, V b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }

template <typename T>
KVX_TARGET inline V Set1(int v) {
    return sizeof(T) == 1 ? _mm_set1_epi8(static_cast<char>(v)) : _mm_set1_epi16(static_cast<short>(v));
}
template <typename T>
KVX_TARGET inline V Avg(V a, V b) {
    return sizeof(T) == 1 ? _mm_avg_epu8(a, b) : _mm_avg_epu16(a, b);
}
template <typename T>
KVX_TARGET inline V Add(V a, V b) {
    return sizeof(T) == 1 ? _mm_add_epi8(a, b) : _mm_add_epi16(a, b);
}
template <typename T>
KVX_TARGET inline V Sub(V a, V b) {
    return sizeof(T) == 1 ? _mm_sub_epi8(a, b) : _mm_sub_epi16(a, b);
}
template <typename T>
KVX_TARGET inline V Even() {
    return sizeof(T) == 1 ? _mm_set1_epi16(0x00FF) : _mm_set1_epi32(0x0000FFFF);
}

template <typename T>
KVX_TARGET inline V Widen_Lo(V v) {
    return sizeof(T) == 1 ? _mm_unpacklo_epi8(v, _mm_setzero_si128()) : _mm_unpacklo_epi16(v, _mm_setzero_si128());
}
template <typename T>
KVX_TARGET inline V Widen_Hi(V v) {
    return sizeof(T) == 1 ? _mm_unpackhi_epi8(v, _mm_setzero_si128()) : _mm_unpackhi_epi16(v, _mm_setzero_si128());
}
// Wide lanes back to samples, saturating to the sample range.
template <typename T>
KVX_TARGET inline V Narrow(V lo, V hi) {
    if constexpr (sizeof(T) == 1) {
        return _mm_packus_epi16(lo, hi);
    } else {
        // No unsigned 32-to-16 pack before SSE4.1: shift the range to signed,
        // pack with signed saturation and shift back.
        const V bias = _mm_set1_epi32(32768);
        const V packed = _mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias));
        return _mm_xor_si128(packed, _mm_set1_epi16(static_cast<short>(0x8000)));
    }
}
template <typename T>
KVX_TARGET inline V W_Set1(int v) {
    return sizeof(T) == 1 ? _mm_set1_epi16(static_cast<short>(v)) : _mm_set1_epi32(v);
}
template <typename T>
KVX_TARGET inline V W_Add(V a, V b) {
    return sizeof(T) == 1 ? _mm_add_epi16(a, b) : _mm_add_epi32(a, b);
}
template <typename T>
KVX_TARGET inline V W_Sub(V a, V b) {
    return sizeof(T) == 1 ? _mm_sub_epi16(a, b) : _mm_sub_epi32(a, b);
}
template <typename T, int kBits>
KVX_TARGET inline V W_Sll(V a) {
    return sizeof(T) == 1 ? _mm_slli_epi16(a, kBits) : _mm_slli_epi32(a, kBits);
}
template <typename T, int kBits>
KVX_TARGET inline V W_Sra(V a) {
    return sizeof(T) == 1 ? _mm_srai_epi16(a, kBits) : _mm_srai_epi32(a, kBits);
}
template <typename T>
KVX_TARGET inline V W_Min(V a, V b) {
    if constexpr (sizeof(T) == 1) return _mm_min_epi16(a, b);
    return Pick(_mm_cmpgt_epi32(a, b), b, a);
}
template <typename T>
KVX_TARGET inline V W_Even() {
    return sizeof(T) == 1 ? _mm_set1_epi32(0x0000FFFF) : _mm_set_epi32(0, -1, 0, -1);
}

KVX_TARGET inline void Store_Pixels(const Interleave_Masks& m, V red, V green, V blue, void* out) {
    auto* o = static_cast<__m128i*>(out);
    for (int k = 0; k < 3; ++k) {
        const V r = _mm_shuffle_epi8(red, _mm_load_si128(reinterpret_cast<const __m128i*>(m.bytes[k][0])));
        const V g = _mm_shuffle_epi8(green, _mm_load_si128(reinterpret_cast<const __m128i*>(m.bytes[k][1])));
        const V b = _mm_shuffle_epi8(blue, _mm_load_si128(reinterpret_cast<const __m128i*>(m.bytes[k][2])));
        _mm_store_si128(o + k, _mm_or_si128(_mm_or_si128(r, g), b));
    }
}

#include "processing/bayer_simd_kernels.inl"

#undef KVX_TARGET

}  // namespace ssse3

// ---- 32-byte vectors (AVX2) ----

namespace avx2 {

#define KVX_TARGET __attribute__((target("avx2")))

using V = __m256i;
constexpr int kBytes = 32;

KVX_TARGET inline V Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
KVX_TARGET inline V And(V a, V b) { return _mm256_and_si256(a, b); }
KVX_TARGET inline V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
KVX_TARGET inline V Pick(V mask, V a, V b) { return _mm256_blendv_epi8(b, a, mask); }

template <typename T>
KVX_TARGET inline V Set1(int v) {
    return sizeof(T) == 1 ? _mm256_set1_epi8(static_cast<char>(v)) : _mm256_set1_epi16(static_cast<short>(v));
}
template <typename T>
KVX_TARGET inline V Avg(V a, V b) {
    return sizeof(T) == 1 ? _mm256_avg_epu8(a, b) : _mm256_avg_epu16(a, b);
}
template <typename T>
KVX_TARGET inline V Add(V a, V b) {
    return sizeof(T) == 1 ? _mm256_add_epi8(a, b) : _mm256_add_epi16(a, b);
}
template <typename T>
KVX_TARGET inline V Sub(V a, V b) {
    return sizeof(T) == 1 ? _mm256_sub_epi8(a, b) : _mm256_sub_epi16(a, b);
}
template <typename T>
KVX_TARGET inline V Even() {
    return sizeof(T) == 1 ? _mm256_set1_epi16(0x00FF) : _mm256_set1_epi32(0x0000FFFF);
}

// The unpacks work within 16-byte lanes: the low half holds samples 0-7
// and 16-23 (of 8-bit samples), the high half 8-15 and 24-31, and the packs
// put them back in order.
template <typename T>
KVX_TARGET inline V Widen_Lo(V v) {
    return sizeof(T) == 1 ? _mm256_unpacklo_epi8(v, _mm256_setzero_si256())
                          : _mm256_unpacklo_epi16(v, _mm256_setzero_si256());
}
template <typename T>
KVX_TARGET inline V Widen_Hi(V v) {
    return sizeof(T) == 1 ? _mm256_unpackhi_epi8(v, _mm256_setzero_si256())
                          : _mm256_unpackhi_epi16(v, _mm256_setzero_si256());
}
template <typename T>
KVX_TARGET inline V Narrow(V lo, V hi) {
    return sizeof(T) == 1 ? _mm256_packus_epi16(lo, hi) : _mm256_packus_epi32(lo, hi);
}
template <typename T>
KVX_TARGET inline V W_Set1(int v) {
    return sizeof(T) == 1 ? _mm256_set1_epi16(static_cast<short>(v)) : _mm256_set1_epi32(v);
}
template <typename T>
KVX_TARGET inline V W_Add(V a, V b) {
    return sizeof(T) == 1 ? _mm256_add_epi16(a, b) : _mm256_add_epi32(a, b);
}
template <typename T>
KVX_TARGET inline V W_Sub(V a, V b) {
    return sizeof(T) == 1 ? _mm256_sub_epi16(a, b) : _mm256_sub_epi32(a, b);
}
template <typename T, int kBits>
KVX_TARGET inline V W_Sll(V a) {
    return sizeof(T) == 1 ? _mm256_slli_epi16(a, kBits) : _mm256_slli_epi32(a, kBits);
}
template <typename T, int kBits>
KVX_TARGET inline V W_Sra(V a) {
    return sizeof(T) == 1 ? _mm256_srai_epi16(a, kBits) : _mm256_srai_epi32(a, kBits);
}
template <typename T>
KVX_TARGET inline V W_Min(V a, V b) {
    return sizeof(T) == 1 ? _mm256_min_epi16(a, b) : _mm256_min_epi32(a, b);
}
template <typename T>
KVX_TARGET inline V W_Even() {
    return sizeof(T) == 1 ? _mm256_set1_epi32(0x0000FFFF) : _mm256_set1_epi64x(0x00000000FFFFFFFFLL);
}

KVX_TARGET inline void Store_Pixels(const Interleave_Masks& m, V red, V green, V blue, void* out) {
    auto* o = static_cast<__m256i*>(out);
    const V planes[3] = {red, green, blue};
    for (int k = 0; k < 3; ++k) {
        V v = _mm256_setzero_si256();
        for (int ch = 0; ch < 3; ++ch) {
            V plane = planes[ch];
            if (k == 0) plane = _mm256_permute2x128_si256(plane, plane, 0x00);
            if (k == 2) plane = _mm256_permute2x128_si256(plane, plane, 0x11);
            v = _mm256_or_si256(
                v, _mm256_shuffle_epi8(plane, _mm256_load_si256(reinterpret_cast<const __m256i*>(m.bytes[k][ch]))));
        }
        _mm256_store_si256(o + k, v);
    }
}

#include "processing/bayer_simd_kernels.inl"

#undef KVX_TARGET

}  // namespace avx2

template <typename T>
void Run_Simd(Vector_Kernel kernel, Vector_Level level, const T* s, std::ptrdiff_t w, T* o, int x0, int x1,
              int first_colour, int second_colour, int clip_max, int& done_begin, int& done_end) {
    done_begin = done_end = x0;
    if (level == Vector_Level::None) return;
    const std::uintptr_t align = level == Vector_Level::Avx2 ? 32 : 16;
    // The first column whose output starts on a vector boundary.
    int x = x0;
    while (x < x1 && (reinterpret_cast<std::uintptr_t>(o + 3 * x) & (align - 1)) != 0) ++x;
    if (x >= x1) return;
    const int here = ((x - x0) & 1) ? second_colour : first_colour;
    const int next = ((x - x0) & 1) ? first_colour : second_colour;
    const bool green_first = here == 1;
    const int c = green_first ? next : here;
    done_begin = x;
    done_end = level == Vector_Level::Avx2 ? avx2::Run_Kernel(kernel, s, w, o, x, x1, green_first, c, clip_max)
                                           : ssse3::Run_Kernel(kernel, s, w, o, x, x1, green_first, c, clip_max);
}

}  // namespace

void Demosaic_Run_Simd(Vector_Kernel kernel, Vector_Level level, const uint8_t* s, std::ptrdiff_t w, uint8_t* o,
                       int x0, int x1, int first_colour, int second_colour, int clip_max, int& done_begin,
                       int& done_end) {
    Run_Simd(kernel, level, s, w, o, x0, x1, first_colour, second_colour, clip_max, done_begin, done_end);
}

void Demosaic_Run_Simd(Vector_Kernel kernel, Vector_Level level, const uint16_t* s, std::ptrdiff_t w, uint16_t* o,
                       int x0, int x1, int first_colour, int second_colour, int clip_max, int& done_begin,
                       int& done_end) {
    Run_Simd(kernel, level, s, w, o, x0, x1, first_colour, second_colour, clip_max, done_begin, done_end);
}

#else  // no vector forms on this processor

Vector_Level Cpu_Vector_Level() { return Vector_Level::None; }

void Demosaic_Run_Simd(Vector_Kernel, Vector_Level, const uint8_t*, std::ptrdiff_t, uint8_t*, int x0, int, int,
                       int, int, int& done_begin, int& done_end) {
    done_begin = done_end = x0;
}

void Demosaic_Run_Simd(Vector_Kernel, Vector_Level, const uint16_t*, std::ptrdiff_t, uint16_t*, int x0, int, int,
                       int, int, int& done_begin, int& done_end) {
    done_begin = done_end = x0;
}

#endif
