#include "processing/gray_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#define KVX_GRAY_WORLD_X86 1
#endif

namespace {

// Adds pixels 0 .. pixels - 1 to the sums (copying them first with copy_to).
template <typename T>
void Add_Plain(const T* p, std::size_t pixels, unsigned limit, T* copy_to, Gray_World_Sums& sums) {
    constexpr unsigned long long kFull = std::numeric_limits<T>::max();
    if (copy_to != nullptr && pixels != 0) std::memcpy(copy_to, p, pixels * 3 * sizeof(T));
    unsigned long long s0 = 0, s1 = 0, s2 = 0, every = 0;
    for (std::size_t i = 0; i < pixels; ++i, p += 3) {
        const unsigned long long c0 = p[0], c1 = p[1], c2 = p[2];
        const unsigned long long lo = std::min({c0, c1, c2});
        const unsigned long long hi = std::max({c0, c1, c2});
        every += c0 + c1 + c2;
        if ((hi - lo) * kFull > limit * hi) continue;
        s0 += c0;
        s1 += c1;
        s2 += c2;
    }
    sums.channel[0] += s0;
    sums.channel[1] += s1;
    sums.channel[2] += s2;
    if (copy_to != nullptr) sums.all += every;
}

template <typename T>
unsigned long long Scale_Plain(T* p, std::size_t pixels, const uint32_t gains[3]) {
    constexpr int kShift = 8 * sizeof(T);
    constexpr unsigned long long kFull = std::numeric_limits<T>::max();
    unsigned long long sum = 0;
    for (std::size_t i = 0; i < pixels; ++i, p += 3)
        for (int c = 0; c < 3; ++c) {
            const unsigned long long v = std::min(kFull, (p[c] * static_cast<unsigned long long>(gains[c])) >> kShift);
            p[c] = static_cast<T>(v);
            sum += v;
        }
    return sum;
}

#ifdef KVX_GRAY_WORLD_X86

// Three 16-byte registers hold a run of whole pixels (16 of bytes, 8 of
// 16-bit samples). masks[c][r] gathers, with a byte shuffle, the samples of
// channel c that input register r holds (0x80 elsewhere); or-ing the three
// shuffles gives the channel's plane.
struct Plane_Masks {
    alignas(16) uint8_t masks[3][3][16];
    explicit Plane_Masks(int sample_bytes) {
        const int per_register = 16 / sample_bytes;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 16; ++k) {
                    const int sample = 3 * (k / sample_bytes) + c;
                    masks[c][r][k] = sample / per_register == r
                                         ? static_cast<uint8_t>(sample % per_register * sample_bytes + k % sample_bytes)
                                         : 0x80;
                }
    }
};

// The excluded pixels are those where (full - limit) x max > full x min.
// With min brought down to (full - limit) at most, which changes no answer,
// both sides stay below 2^15 for bytes and below 2^31 for 16-bit samples
// while full - limit is at most 128 and 32767: then signed compares of
// 16-bit or 32-bit lanes decide.
bool Vector_Limit_Fits(unsigned limit, unsigned full, unsigned widest) {
    return limit <= full && full - limit <= widest;
}

struct Planes {
    __m128i p[3];
};

__attribute__((target("ssse3"))) inline Planes Split(const Plane_Masks& m, __m128i a, __m128i b, __m128i c) {
    Planes out;
    for (int ch = 0; ch < 3; ++ch) {
        const __m128i* k = reinterpret_cast<const __m128i*>(m.masks[ch]);
        out.p[ch] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, _mm_load_si128(k)),
                                              _mm_shuffle_epi8(b, _mm_load_si128(k + 1))),
                                 _mm_shuffle_epi8(c, _mm_load_si128(k + 2)));
    }
    return out;
}

inline unsigned long long Lanes_32(__m128i v) {
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return static_cast<unsigned long long>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
}

inline unsigned long long Lanes_64(__m128i v) {
    return static_cast<unsigned long long>(_mm_cvtsi128_si64(v)) +
           static_cast<unsigned long long>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}

// Loads the three registers of one run and, with copy_to, stores them there
// on the way.
inline void Load_Run(const void* from, void* copy_to, __m128i& a, __m128i& b, __m128i& c) {
    const __m128i* q = static_cast<const __m128i*>(from);
    a = _mm_loadu_si128(q);
    b = _mm_loadu_si128(q + 1);
    c = _mm_loadu_si128(q + 2);
    if (copy_to == nullptr) return;
    __m128i* out = static_cast<__m128i*>(copy_to);
    _mm_storeu_si128(out, a);
    _mm_storeu_si128(out + 1, b);
    _mm_storeu_si128(out + 2, c);
}

// All ones in the lanes of excluded pixels, from their minimum and maximum
// in 16-bit or 32-bit lanes; spare is full - limit.
inline __m128i Excluded_16(__m128i lo, __m128i hi, __m128i spare, __m128i full) {
    return _mm_cmpgt_epi16(_mm_mullo_epi16(hi, spare), _mm_mullo_epi16(_mm_min_epi16(lo, spare), full));
}

__attribute__((target("sse4.1"))) inline __m128i Excluded_32(__m128i lo, __m128i hi, __m128i spare, __m128i full) {
    return _mm_cmpgt_epi32(_mm_mullo_epi32(hi, spare), _mm_mullo_epi32(_mm_min_epu32(lo, spare), full));
}

__attribute__((target("ssse3"))) void Sum_8_Ssse3(const uint8_t* p, std::size_t pixels, unsigned limit,
                                                  uint8_t* copy_to, Gray_World_Sums& sums) {
    static const Plane_Masks m(1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i spare = _mm_set1_epi16(static_cast<short>(255 - limit));
    const __m128i full = _mm_set1_epi16(255);
    __m128i acc[3] = {zero, zero, zero};
    __m128i acc_all = zero;
    std::size_t i = 0;
    for (; i + 16 <= pixels; i += 16, p += 48) {
        __m128i a, b, c;
        Load_Run(p, copy_to, a, b, c);
        if (copy_to != nullptr) {
            copy_to += 48;
            acc_all = _mm_add_epi64(acc_all, _mm_add_epi64(_mm_add_epi64(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)),
                                                           _mm_sad_epu8(c, zero)));
        }
        const Planes s = Split(m, a, b, c);
        const __m128i lo = _mm_min_epu8(s.p[0], _mm_min_epu8(s.p[1], s.p[2]));
        const __m128i hi = _mm_max_epu8(s.p[0], _mm_max_epu8(s.p[1], s.p[2]));
        const __m128i out =
            _mm_packs_epi16(Excluded_16(_mm_unpacklo_epi8(lo, zero), _mm_unpacklo_epi8(hi, zero), spare, full),
                            Excluded_16(_mm_unpackhi_epi8(lo, zero), _mm_unpackhi_epi8(hi, zero), spare, full));
        for (int ch = 0; ch < 3; ++ch)
            acc[ch] = _mm_add_epi64(acc[ch], _mm_sad_epu8(_mm_andnot_si128(out, s.p[ch]), zero));
    }
    sums = Gray_World_Sums{{Lanes_64(acc[0]), Lanes_64(acc[1]), Lanes_64(acc[2])}, Lanes_64(acc_all)};
    Add_Plain(p, pixels - i, limit, copy_to, sums);
}

// The eight 16-bit lanes of v added pairwise into four 32-bit lanes.
inline __m128i Widened_Sum(__m128i v, __m128i zero) {
    return _mm_add_epi32(_mm_unpacklo_epi16(v, zero), _mm_unpackhi_epi16(v, zero));
}

__attribute__((target("sse4.1"))) void Sum_16_Sse41(const uint16_t* p, std::size_t pixels, unsigned limit,
                                                    uint16_t* copy_to, Gray_World_Sums& sums) {
    static const Plane_Masks m(2);
    const __m128i zero = _mm_setzero_si128();
    const __m128i spare = _mm_set1_epi32(static_cast<int>(65535 - limit));
    const __m128i full = _mm_set1_epi32(65535);
    sums = Gray_World_Sums{{0, 0, 0}, 0};
    // 32-bit lanes gather a batch of runs and are then emptied into the
    // sums: a lane takes at most 6 x 65535 a run, 2^13 runs stay below 2^32.
    constexpr std::size_t kBatchRuns = std::size_t{1} << 13;
    std::size_t i = 0;
    while (i + 8 <= pixels) {
        __m128i acc[3] = {zero, zero, zero};
        __m128i acc_all = zero;
        const std::size_t batch_end = std::min(pixels - pixels % 8, i + kBatchRuns * 8);
        for (; i < batch_end; i += 8, p += 24) {
            __m128i a, b, c;
            Load_Run(p, copy_to, a, b, c);
            if (copy_to != nullptr) {
                copy_to += 24;
                acc_all = _mm_add_epi32(acc_all, Widened_Sum(a, zero));
                acc_all = _mm_add_epi32(acc_all, Widened_Sum(b, zero));
                acc_all = _mm_add_epi32(acc_all, Widened_Sum(c, zero));
            }
            const Planes s = Split(m, a, b, c);
            const __m128i lo = _mm_min_epu16(s.p[0], _mm_min_epu16(s.p[1], s.p[2]));
            const __m128i hi = _mm_max_epu16(s.p[0], _mm_max_epu16(s.p[1], s.p[2]));
            const __m128i out =
                _mm_packs_epi32(Excluded_32(_mm_unpacklo_epi16(lo, zero), _mm_unpacklo_epi16(hi, zero), spare, full),
                                Excluded_32(_mm_unpackhi_epi16(lo, zero), _mm_unpackhi_epi16(hi, zero), spare, full));
            for (int ch = 0; ch < 3; ++ch)
                acc[ch] = _mm_add_epi32(acc[ch], Widened_Sum(_mm_andnot_si128(out, s.p[ch]), zero));
        }
        for (int ch = 0; ch < 3; ++ch) sums.channel[ch] += Lanes_32(acc[ch]);
        sums.all += Lanes_32(acc_all);
    }
    Add_Plain(p, pixels - i, limit, copy_to, sums);
}

// Scaling. Sixteen pixels of bytes, or eight of 16-bit samples, are three
// registers; lane k of register r holds a sample of channel
// (lanes per register x r + k) mod 3, so each register meets the gains in a
// fixed pattern.

unsigned long long Scale_8_Sse2(uint8_t* p, std::size_t pixels, const uint32_t gains[3]) {
    // Bytes are widened to 16-bit lanes, where v x gain <= 255 x 256 fits.
    alignas(16) uint16_t pattern[3][2][8];
    for (int r = 0; r < 3; ++r)
        for (int h = 0; h < 2; ++h)
            for (int k = 0; k < 8; ++k) pattern[r][h][k] = static_cast<uint16_t>(gains[(16 * r + 8 * h + k) % 3]);
    const __m128i* g = reinterpret_cast<const __m128i*>(pattern);
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    std::size_t i = 0;
    for (; i + 16 <= pixels; i += 16, p += 48) {
        __m128i* q = reinterpret_cast<__m128i*>(p);
        for (int r = 0; r < 3; ++r) {
            const __m128i x = _mm_loadu_si128(q + r);
            const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), _mm_load_si128(g + 2 * r)), 8);
            const __m128i hi =
                _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), _mm_load_si128(g + 2 * r + 1)), 8);
            const __m128i out = _mm_packus_epi16(lo, hi);
            _mm_storeu_si128(q + r, out);
            acc = _mm_add_epi64(acc, _mm_sad_epu8(out, zero));
        }
    }
    return Lanes_64(acc) + Scale_Plain(p, pixels - i, gains);
}

unsigned long long Scale_16_Sse2(uint16_t* p, std::size_t pixels, const uint32_t gains[3]) {
    // (v x gain) >> 16 is the high half of the 16-bit product; a gain of
    // exactly 1 (65536) does not fit a lane and keeps the sample as it is.
    alignas(16) uint16_t pattern[3][8];
    alignas(16) uint16_t whole[3][8];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 8; ++k) {
            const uint32_t gain = gains[(8 * r + k) % 3];
            pattern[r][k] = static_cast<uint16_t>(gain);
            whole[r][k] = gain >= 65536 ? 0xFFFF : 0;
        }
    const __m128i* g = reinterpret_cast<const __m128i*>(pattern);
    const __m128i* w = reinterpret_cast<const __m128i*>(whole);
    const __m128i zero = _mm_setzero_si128();
    unsigned long long sum = 0;
    // 32-bit lanes gather a batch of runs: 6 x 65535 a run, 2^13 runs stay
    // below 2^32.
    constexpr std::size_t kBatchRuns = std::size_t{1} << 13;
    std::size_t i = 0;
    while (i + 8 <= pixels) {
        __m128i acc = zero;
        const std::size_t batch_end = std::min(pixels - pixels % 8, i + kBatchRuns * 8);
        for (; i < batch_end; i += 8, p += 24) {
            __m128i* q = reinterpret_cast<__m128i*>(p);
            for (int r = 0; r < 3; ++r) {
                const __m128i x = _mm_loadu_si128(q + r);
                const __m128i keep = _mm_load_si128(w + r);
                const __m128i out = _mm_or_si128(_mm_and_si128(keep, x),
                                                 _mm_andnot_si128(keep, _mm_mulhi_epu16(x, _mm_load_si128(g + r))));
                _mm_storeu_si128(q + r, out);
                acc = _mm_add_epi32(acc, Widened_Sum(out, zero));
            }
        }
        sum += Lanes_32(acc);
    }
    return sum + Scale_Plain(p, pixels - i, gains);
}

#endif

}  // namespace

bool Gray_World_Gains(const unsigned long long sums[3], int fraction_bits, uint32_t gains[3]) {
    const double s[3] = {static_cast<double>(sums[0]), static_cast<double>(sums[1]), static_cast<double>(sums[2])};
    const double max_sum = std::max({s[0], s[1], s[2]});
    constexpr double kEmpty = 0.1;
    if (max_sum < kEmpty) return false;
    // As the library forms them: the inverse channel means in single
    // precision, scaled so that the largest is 1, then rounded to fixed point.
    float g[3];
    for (int c = 0; c < 3; ++c) g[c] = s[c] < kEmpty ? 0.0f : static_cast<float>(max_sum / s[c]);
    const float largest = std::max({g[0], g[1], g[2]});
    const float one = static_cast<float>(1 << fraction_bits);
    for (int c = 0; c < 3; ++c) gains[c] = static_cast<uint32_t>(std::lrint(g[c] / largest * one));
    return true;
}

template <typename T>
void Gray_World_Sum_Plain(const T* p, std::size_t pixels, unsigned limit, T* copy_to, Gray_World_Sums& sums) {
    sums = Gray_World_Sums{{0, 0, 0}, 0};
    Add_Plain(p, pixels, limit, copy_to, sums);
}

template <typename T>
void Gray_World_Sum(const T* p, std::size_t pixels, unsigned limit, T* copy_to, Gray_World_Sums& sums) {
#ifdef KVX_GRAY_WORLD_X86
    if constexpr (sizeof(T) == 1) {
        static const bool ssse3 = __builtin_cpu_supports("ssse3");
        if (ssse3 && Vector_Limit_Fits(limit, 255, 128)) return Sum_8_Ssse3(p, pixels, limit, copy_to, sums);
    } else {
        static const bool sse41 = __builtin_cpu_supports("sse4.1");
        if (sse41 && Vector_Limit_Fits(limit, 65535, 32767)) return Sum_16_Sse41(p, pixels, limit, copy_to, sums);
    }
#endif
    Gray_World_Sum_Plain(p, pixels, limit, copy_to, sums);
}

template <typename T>
unsigned long long Gray_World_Scale_Plain(T* p, std::size_t pixels, const uint32_t gains[3]) {
    return Scale_Plain(p, pixels, gains);
}

template <typename T>
unsigned long long Gray_World_Scale(T* p, std::size_t pixels, const uint32_t gains[3]) {
#ifdef KVX_GRAY_WORLD_X86
    if constexpr (sizeof(T) == 1) {
        return Scale_8_Sse2(p, pixels, gains);
    } else {
        return Scale_16_Sse2(p, pixels, gains);
    }
#else
    return Scale_Plain(p, pixels, gains);
#endif
}

#define KVX_GRAY_WORLD_FOR(T)                                                                              \
    template void Gray_World_Sum<T>(const T*, std::size_t, unsigned, T*, Gray_World_Sums&);                \
    template void Gray_World_Sum_Plain<T>(const T*, std::size_t, unsigned, T*, Gray_World_Sums&);          \
    template unsigned long long Gray_World_Scale<T>(T*, std::size_t, const uint32_t[3]);                    \
    template unsigned long long Gray_World_Scale_Plain<T>(T*, std::size_t, const uint32_t[3]);
KVX_GRAY_WORLD_FOR(uint8_t)
KVX_GRAY_WORLD_FOR(uint16_t)
#undef KVX_GRAY_WORLD_FOR
