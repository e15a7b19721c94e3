/*
 * Exchanges the first and third byte of each three-byte pixel in place. The public function tests
 * the processor and sends the pixels to the SSSE3 loop, which takes sixteen at a time and leaves
 * the rest to the plain loop, or to the plain loop alone.
 */
#include "core/channel_order.h"

#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KVX_CHANNEL_ORDER_X86 1
#endif

namespace {

void Swap_Plain(uint8_t* p, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, p += 3) std::swap(p[0], p[2]);
}

#ifdef KVX_CHANNEL_ORDER_X86

// Sixteen pixels are three registers. Output register o takes its bytes from
// input registers o - 1, o and o + 1 through byte shuffles: masks[o][r]
// picks from input register r (0x80 where another register supplies the
// byte), and the three results are or-ed together.
struct Swap_Masks {
    alignas(16) uint8_t masks[3][3][16];
    Swap_Masks() {
        for (int o = 0; o < 3; ++o)
            for (int r = 0; r < 3; ++r)
                for (int j = 0; j < 16; ++j) {
                    const int out = 16 * o + j;
                    // Bytes 0 and 2 of a pixel trade places and byte 1 stays: output byte 15
                    // starts pixel 5, so it comes from byte 17, which is register 1, index 1.
                    const int in = out % 3 == 0 ? out + 2 : out % 3 == 2 ? out - 2 : out;
                    masks[o][r][j] = in / 16 == r ? static_cast<uint8_t>(in % 16) : 0x80;
                }
    }
};

__attribute__((target("ssse3"))) void Swap_Ssse3(uint8_t* p, std::size_t pixels) {
    static const Swap_Masks m;
    const auto mask = [](const uint8_t* bytes) { return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes)); };
    // A byte moves by two places at most, so the first output never needs the third register, nor
    // the third output the first: those two masks are not loaded.
    const __m128i m00 = mask(m.masks[0][0]), m01 = mask(m.masks[0][1]);
    const __m128i m10 = mask(m.masks[1][0]), m11 = mask(m.masks[1][1]), m12 = mask(m.masks[1][2]);
    const __m128i m21 = mask(m.masks[2][1]), m22 = mask(m.masks[2][2]);
    std::size_t i = 0;
    for (; i + 16 <= pixels; i += 16, p += 48) {
        auto* q = reinterpret_cast<__m128i*>(p);
        // All three registers are read before the first store, because the second output still
        // needs bytes of a that this store overwrites.
        const __m128i a = _mm_loadu_si128(q), b = _mm_loadu_si128(q + 1), c = _mm_loadu_si128(q + 2);
        _mm_storeu_si128(q, _mm_or_si128(_mm_shuffle_epi8(a, m00), _mm_shuffle_epi8(b, m01)));
        _mm_storeu_si128(q + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m10), _mm_shuffle_epi8(b, m11)),
                                             _mm_shuffle_epi8(c, m12)));
        _mm_storeu_si128(q + 2, _mm_or_si128(_mm_shuffle_epi8(b, m21), _mm_shuffle_epi8(c, m22)));
    }
    // p already stands behind the last whole block: of 20 pixels, 4 are left here.
    Swap_Plain(p, pixels - i);
}

#endif

}  // namespace

void Swap_Red_Blue_8(uint8_t* rgb, std::size_t pixels) {
    if (rgb == nullptr) return;
#ifdef KVX_CHANNEL_ORDER_X86
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        Swap_Ssse3(rgb, pixels);
        return;
    }
#endif
    Swap_Plain(rgb, pixels);
}
