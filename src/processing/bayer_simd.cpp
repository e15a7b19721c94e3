#include "processing/bayer_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KVX_BAYER_X86 1
#endif

// The nearest-neighbour and bilinear interiors in vector registers.
//
// Nearest neighbour: each pixel takes the samples of the 2x2 block whose
// top-left corner it is; per column parity the block puts the centre, the
// right neighbour and the two samples below into fixed channels.
//
// Bilinear: per run of pixels every
// candidate value is formed for every column and the row's colour layout
// picks, column by column, which one goes into which channel:
//   at the row's red or blue columns: own colour = centre, green = mean of
//   the four side neighbours, the other colour = mean of the four diagonals;
//   at the green columns: green = centre, the colour of the row = mean of
//   left and right, the colour of the column = mean of up and down.
// Two-sample means are the rounding averages of the instruction set,
// (a + b + 1) >> 1. The four-sample mean (a + b + c + d + 2) >> 2 is built
// exactly from the truncated pair means and their dropped low bits:
// avg(floor((a + b) / 2), floor((c + d) / 2) + (lo_ab & lo_cd)).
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

__attribute__((target("ssse3"))) inline __m128i Load_16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

__attribute__((target("ssse3"))) inline __m128i Pick_16(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

__attribute__((target("ssse3"))) inline void Store_Pixels_16(const Interleave_Masks& m, __m128i red,
                                                             __m128i green, __m128i blue, void* out) {
    auto* o = static_cast<__m128i*>(out);
    for (int k = 0; k < 3; ++k) {
        const __m128i r = _mm_shuffle_epi8(red, _mm_load_si128(reinterpret_cast<const __m128i*>(m.bytes[k][0])));
        const __m128i g = _mm_shuffle_epi8(green, _mm_load_si128(reinterpret_cast<const __m128i*>(m.bytes[k][1])));
        const __m128i b = _mm_shuffle_epi8(blue, _mm_load_si128(reinterpret_cast<const __m128i*>(m.bytes[k][2])));
        _mm_store_si128(o + k, _mm_or_si128(_mm_or_si128(r, g), b));
    }
}

template <typename T>
struct Ops_16;

template <>
struct Ops_16<uint8_t> {
    static constexpr int kStep = 16;
    __attribute__((target("ssse3"))) static __m128i Even() { return _mm_set1_epi16(0x00FF); }
    __attribute__((target("ssse3"))) static __m128i One() { return _mm_set1_epi8(1); }
    __attribute__((target("ssse3"))) static __m128i Avg(__m128i a, __m128i b) { return _mm_avg_epu8(a, b); }
    __attribute__((target("ssse3"))) static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi8(a, b); }
    __attribute__((target("ssse3"))) static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi8(a, b); }
};

template <>
struct Ops_16<uint16_t> {
    static constexpr int kStep = 8;
    __attribute__((target("ssse3"))) static __m128i Even() { return _mm_set1_epi32(0x0000FFFF); }
    __attribute__((target("ssse3"))) static __m128i One() { return _mm_set1_epi16(1); }
    __attribute__((target("ssse3"))) static __m128i Avg(__m128i a, __m128i b) { return _mm_avg_epu16(a, b); }
    __attribute__((target("ssse3"))) static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
    __attribute__((target("ssse3"))) static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
};

template <typename T>
__attribute__((target("ssse3"))) inline __m128i Mean4_16(__m128i a, __m128i b, __m128i c, __m128i d, __m128i one) {
    using O = Ops_16<T>;
    const __m128i lo_ab = _mm_and_si128(_mm_xor_si128(a, b), one);
    const __m128i lo_cd = _mm_and_si128(_mm_xor_si128(c, d), one);
    const __m128i ab = O::Sub(O::Avg(a, b), lo_ab);
    const __m128i cd = O::Sub(O::Avg(c, d), lo_cd);
    return O::Avg(ab, O::Add(cd, _mm_and_si128(lo_ab, lo_cd)));
}

// x makes o + 3 * x 16-byte aligned; green_first: column x is green; c: the
// row's red or blue. Returns the first column not done.
template <typename T, Vector_Kernel kKernel>
__attribute__((target("ssse3"))) int Run_Ssse3(const T* s, std::ptrdiff_t w, T* o, int x, int x_end,
                                               bool green_first, int c) {
    using O = Ops_16<T>;
    const Interleave_Masks& masks = Masks(16, sizeof(T));
    const __m128i one = O::One(), even = O::Even();
    for (; x + O::kStep <= x_end; x += O::kStep) {
        const T* p = s + x;
        __m128i own, green, other;
        if constexpr (kKernel == Vector_Kernel::Nearest) {
            const __m128i centre = Load_16(p), right = Load_16(p + 1);
            const __m128i below = Load_16(p + w), below_right = Load_16(p + w + 1);
            if (green_first) {
                own = Pick_16(even, right, centre);
                green = Pick_16(even, below_right, right);
                other = Pick_16(even, below, below_right);
            } else {
                own = Pick_16(even, centre, right);
                green = Pick_16(even, right, below_right);
                other = Pick_16(even, below_right, below);
            }
        } else {
            const __m128i left = Load_16(p - 1), centre = Load_16(p), right = Load_16(p + 1);
            const __m128i up = Load_16(p - w), down = Load_16(p + w);
            const __m128i across = O::Avg(left, right), upright = O::Avg(up, down);
            const __m128i cross = Mean4_16<T>(left, right, up, down, one);
            const __m128i diag =
                Mean4_16<T>(Load_16(p - w - 1), Load_16(p - w + 1), Load_16(p + w - 1), Load_16(p + w + 1), one);
            if (green_first) {
                own = Pick_16(even, across, centre);
                green = Pick_16(even, centre, cross);
                other = Pick_16(even, upright, diag);
            } else {
                own = Pick_16(even, centre, across);
                green = Pick_16(even, cross, centre);
                other = Pick_16(even, diag, upright);
            }
        }
        Store_Pixels_16(masks, c == 0 ? own : other, green, c == 0 ? other : own, o + 3 * x);
    }
    return x;
}

// ---- 32-byte vectors (AVX2) ----

__attribute__((target("avx2"))) inline __m256i Load_32(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline __m256i Pick_32(__m256i mask, __m256i a, __m256i b) {
    return _mm256_blendv_epi8(b, a, mask);
}

__attribute__((target("avx2"))) inline __m256i Shuffle_32(__m256i plane, const uint8_t* control) {
    return _mm256_shuffle_epi8(plane, _mm256_load_si256(reinterpret_cast<const __m256i*>(control)));
}

__attribute__((target("avx2"))) inline void Store_Pixels_32(const Interleave_Masks& m, __m256i red,
                                                            __m256i green, __m256i blue, void* out) {
    auto* o = static_cast<__m256i*>(out);
    const __m256i planes[3] = {red, green, blue};
    for (int k = 0; k < 3; ++k) {
        __m256i v = _mm256_setzero_si256();
        for (int ch = 0; ch < 3; ++ch) {
            __m256i plane = planes[ch];
            if (k == 0) plane = _mm256_permute2x128_si256(plane, plane, 0x00);
            if (k == 2) plane = _mm256_permute2x128_si256(plane, plane, 0x11);
            v = _mm256_or_si256(v, Shuffle_32(plane, m.bytes[k][ch]));
        }
        _mm256_store_si256(o + k, v);
    }
}

template <typename T>
struct Ops_32;

template <>
struct Ops_32<uint8_t> {
    static constexpr int kStep = 32;
    __attribute__((target("avx2"))) static __m256i Even() { return _mm256_set1_epi16(0x00FF); }
    __attribute__((target("avx2"))) static __m256i One() { return _mm256_set1_epi8(1); }
    __attribute__((target("avx2"))) static __m256i Avg(__m256i a, __m256i b) { return _mm256_avg_epu8(a, b); }
    __attribute__((target("avx2"))) static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi8(a, b); }
    __attribute__((target("avx2"))) static __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi8(a, b); }
};

template <>
struct Ops_32<uint16_t> {
    static constexpr int kStep = 16;
    __attribute__((target("avx2"))) static __m256i Even() { return _mm256_set1_epi32(0x0000FFFF); }
    __attribute__((target("avx2"))) static __m256i One() { return _mm256_set1_epi16(1); }
    __attribute__((target("avx2"))) static __m256i Avg(__m256i a, __m256i b) { return _mm256_avg_epu16(a, b); }
    __attribute__((target("avx2"))) static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
    __attribute__((target("avx2"))) static __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
};

template <typename T>
__attribute__((target("avx2"))) inline __m256i Mean4_32(__m256i a, __m256i b, __m256i c, __m256i d, __m256i one) {
    using O = Ops_32<T>;
    const __m256i lo_ab = _mm256_and_si256(_mm256_xor_si256(a, b), one);
    const __m256i lo_cd = _mm256_and_si256(_mm256_xor_si256(c, d), one);
    const __m256i ab = O::Sub(O::Avg(a, b), lo_ab);
    const __m256i cd = O::Sub(O::Avg(c, d), lo_cd);
    return O::Avg(ab, O::Add(cd, _mm256_and_si256(lo_ab, lo_cd)));
}

// As Run_Ssse3, with o + 3 * x 32-byte aligned.
template <typename T, Vector_Kernel kKernel>
__attribute__((target("avx2"))) int Run_Avx2(const T* s, std::ptrdiff_t w, T* o, int x, int x_end,
                                             bool green_first, int c) {
    using O = Ops_32<T>;
    const Interleave_Masks& masks = Masks(32, sizeof(T));
    const __m256i one = O::One(), even = O::Even();
    for (; x + O::kStep <= x_end; x += O::kStep) {
        const T* p = s + x;
        __m256i own, green, other;
        if constexpr (kKernel == Vector_Kernel::Nearest) {
            const __m256i centre = Load_32(p), right = Load_32(p + 1);
            const __m256i below = Load_32(p + w), below_right = Load_32(p + w + 1);
            if (green_first) {
                own = Pick_32(even, right, centre);
                green = Pick_32(even, below_right, right);
                other = Pick_32(even, below, below_right);
            } else {
                own = Pick_32(even, centre, right);
                green = Pick_32(even, right, below_right);
                other = Pick_32(even, below_right, below);
            }
        } else {
            const __m256i left = Load_32(p - 1), centre = Load_32(p), right = Load_32(p + 1);
            const __m256i up = Load_32(p - w), down = Load_32(p + w);
            const __m256i across = O::Avg(left, right), upright = O::Avg(up, down);
            const __m256i cross = Mean4_32<T>(left, right, up, down, one);
            const __m256i diag =
                Mean4_32<T>(Load_32(p - w - 1), Load_32(p - w + 1), Load_32(p + w - 1), Load_32(p + w + 1), one);
            if (green_first) {
                own = Pick_32(even, across, centre);
                green = Pick_32(even, centre, cross);
                other = Pick_32(even, upright, diag);
            } else {
                own = Pick_32(even, centre, across);
                green = Pick_32(even, cross, centre);
                other = Pick_32(even, diag, upright);
            }
        }
        Store_Pixels_32(masks, c == 0 ? own : other, green, c == 0 ? other : own, o + 3 * x);
    }
    return x;
}

template <typename T>
void Run_Simd(Vector_Kernel kernel, Vector_Level level, const T* s, std::ptrdiff_t w, T* o, int x0, int x1,
              int first_colour, int second_colour, int& done_begin, int& done_end) {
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
    const bool nearest = kernel == Vector_Kernel::Nearest;
    if (level == Vector_Level::Avx2) {
        done_end = nearest ? Run_Avx2<T, Vector_Kernel::Nearest>(s, w, o, x, x1, green_first, c)
                           : Run_Avx2<T, Vector_Kernel::Bilinear>(s, w, o, x, x1, green_first, c);
    } else {
        done_end = nearest ? Run_Ssse3<T, Vector_Kernel::Nearest>(s, w, o, x, x1, green_first, c)
                           : Run_Ssse3<T, Vector_Kernel::Bilinear>(s, w, o, x, x1, green_first, c);
    }
}

}  // namespace

void Demosaic_Run_Simd(Vector_Kernel kernel, Vector_Level level, const uint8_t* s, std::ptrdiff_t w, uint8_t* o,
                       int x0, int x1, int first_colour, int second_colour, int& done_begin, int& done_end) {
    Run_Simd(kernel, level, s, w, o, x0, x1, first_colour, second_colour, done_begin, done_end);
}

void Demosaic_Run_Simd(Vector_Kernel kernel, Vector_Level level, const uint16_t* s, std::ptrdiff_t w, uint16_t* o,
                       int x0, int x1, int first_colour, int second_colour, int& done_begin, int& done_end) {
    Run_Simd(kernel, level, s, w, o, x0, x1, first_colour, second_colour, done_begin, done_end);
}

#else  // no vector forms on this processor

Vector_Level Cpu_Vector_Level() { return Vector_Level::None; }

void Demosaic_Run_Simd(Vector_Kernel, Vector_Level, const uint8_t*, std::ptrdiff_t, uint8_t*, int x0, int, int,
                       int, int& done_begin, int& done_end) {
    done_begin = done_end = x0;
}

void Demosaic_Run_Simd(Vector_Kernel, Vector_Level, const uint16_t*, std::ptrdiff_t, uint16_t*, int x0, int, int,
                       int, int& done_begin, int& done_end) {
    done_begin = done_end = x0;
}

#endif
