#include "output/sample_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KVX_SHUFFLE_SPLIT 1
#endif

// The writers hand the swapped samples to the file as bytes in memory order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the writers assume a little-endian host");

namespace Korvinex {

namespace {

inline uint16_t Swapped(uint16_t v) { return uint16_t(v << 8 | v >> 8); }
inline uint16_t Fits_Form(uint16_t v) { return Swapped(uint16_t(v ^ 0x8000u)); }

#if KVX_SHUFFLE_SPLIT
// Three-way splits with byte shuffles: 48 interleaved bytes (three vectors)
// give 16 bytes of each plane. Mask [plane][vector] picks, for each output
// byte, the input byte of that vector it comes from, or none (0x80).
struct Split_Masks {
    alignas(16) uint8_t mask[3][3][16];
};

// sample: 1 or 2 bytes; a 2-byte sample's bytes are swapped on the way.
Split_Masks Make_Masks(int sample) {
    Split_Masks m{};
    for (int plane = 0; plane < 3; ++plane)
        for (int vector = 0; vector < 3; ++vector)
            for (int j = 0; j < 16; ++j) {
                const int out_sample = j / sample;
                const int byte_in_sample = sample == 2 ? 1 - j % 2 : 0;
                const int from = (3 * out_sample + plane) * sample + byte_in_sample - 16 * vector;
                m.mask[plane][vector][j] = from >= 0 && from < 16 ? uint8_t(from) : 0x80;
            }
    return m;
}

__attribute__((target("ssse3"))) void Split_Shuffled(const uint8_t* in, uint8_t* first, uint8_t* second,
                                                     uint8_t* third, std::size_t groups, const Split_Masks& m,
                                                     __m128i flip) {
    __m128i masks[3][3];
    for (int p = 0; p < 3; ++p)
        for (int v = 0; v < 3; ++v) masks[p][v] = _mm_load_si128(reinterpret_cast<const __m128i*>(m.mask[p][v]));
    uint8_t* out[3] = {first, second, third};
    for (std::size_t g = 0; g < groups; ++g) {
        const __m128i a = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48 * g)), flip);
        const __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48 * g + 16)), flip);
        const __m128i c = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48 * g + 32)), flip);
        for (int p = 0; p < 3; ++p) {
            const __m128i plane = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, masks[p][0]), _mm_shuffle_epi8(b, masks[p][1])),
                                               _mm_shuffle_epi8(c, masks[p][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[p] + 16 * g), plane);
        }
    }
}

bool Has_Ssse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// Each 16-bit sample XOR flip, its two bytes then swapped: one shuffle and
// one XOR a vector, written out explicitly so that the loop is a vector loop
// at any optimisation level (the compiler's own vectoriser leaves the plain
// loop alone at -O2). Unaligned loads and stores; the rest of a frame that
// does not fill a vector goes through the plain loop.
__attribute__((target("ssse3"))) std::size_t Swap_Xor_Ssse3(const uint16_t* in, uint16_t* out, std::size_t samples,
                                                            uint16_t flip) {
    const __m128i order = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    const __m128i x = _mm_set1_epi16(int16_t(flip));
    const std::size_t end = samples / 8 * 8;
    for (std::size_t i = 0; i < end; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shuffle_epi8(_mm_xor_si128(v, x), order));
    }
    return end;
}

__attribute__((target("avx2"))) std::size_t Swap_Xor_Avx2(const uint16_t* in, uint16_t* out, std::size_t samples,
                                                          uint16_t flip) {
    const __m256i order = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,  //
                                           1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    const __m256i x = _mm256_set1_epi16(int16_t(flip));
    const std::size_t end = samples / 32 * 32;
    for (std::size_t i = 0; i < end; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_shuffle_epi8(_mm256_xor_si256(a, x), order));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                            _mm256_shuffle_epi8(_mm256_xor_si256(b, x), order));
    }
    return end;
}

#endif

void Swap_Xor_16(Vector_Level level, const uint16_t* in, uint16_t* out, std::size_t samples, uint16_t flip) {
    std::size_t done = 0;
#if KVX_SHUFFLE_SPLIT
    switch (level) {
        case Vector_Level::Avx2: done = Swap_Xor_Avx2(in, out, samples, flip); break;
        case Vector_Level::Ssse3: done = Swap_Xor_Ssse3(in, out, samples, flip); break;
        case Vector_Level::Plain: break;
    }
#else
    (void)level;
#endif
    for (std::size_t i = done; i < samples; ++i) out[i] = Swapped(uint16_t(in[i] ^ flip));
}

}  // namespace

Vector_Level Best_Vector_Level() {
    static const Vector_Level best = [] {
#if KVX_SHUFFLE_SPLIT
        // The check includes the system's saving of the wider registers,
        // not only the processor's having them. AVX-512 is left out on
        // purpose: these loops wait on memory, and on processors that lower
        // their clock for 512-bit work the writes around them ran slower.
        if (__builtin_cpu_supports("avx2")) return Vector_Level::Avx2;
        if (__builtin_cpu_supports("ssse3")) return Vector_Level::Ssse3;
#endif
        return Vector_Level::Plain;
    }();
    return best;
}

void Swap_Bytes_16_At(Vector_Level level, const uint16_t* in, uint16_t* out, std::size_t samples) {
    Swap_Xor_16(level, in, out, samples, 0);
}

void To_Fits_16_At(Vector_Level level, const uint16_t* in, uint16_t* out, std::size_t samples) {
    Swap_Xor_16(level, in, out, samples, 0x8000);
}

void Swap_Bytes_16(const uint16_t* in, uint16_t* out, std::size_t samples) {
    Swap_Xor_16(Best_Vector_Level(), in, out, samples, 0);
}

void To_Fits_16(const uint16_t* in, uint16_t* out, std::size_t samples) {
    Swap_Xor_16(Best_Vector_Level(), in, out, samples, 0x8000);
}

void Split_Planes_8(const uint8_t* in, uint8_t* first, uint8_t* second, uint8_t* third, std::size_t pixels) {
    std::size_t done = 0;
#if KVX_SHUFFLE_SPLIT
    if (Has_Ssse3()) {
        static const Split_Masks masks = Make_Masks(1);
        Split_Shuffled(in, first, second, third, pixels / 16, masks, _mm_setzero_si128());
        done = pixels / 16 * 16;
    }
#endif
    for (std::size_t i = done; i < pixels; ++i) {
        first[i] = in[3 * i];
        second[i] = in[3 * i + 1];
        third[i] = in[3 * i + 2];
    }
}

void Split_Planes_Fits_16(const uint16_t* in, uint16_t* first, uint16_t* second, uint16_t* third,
                          std::size_t pixels) {
    std::size_t done = 0;
#if KVX_SHUFFLE_SPLIT
    if (Has_Ssse3()) {
        static const Split_Masks masks = Make_Masks(2);
        Split_Shuffled(reinterpret_cast<const uint8_t*>(in), reinterpret_cast<uint8_t*>(first),
                       reinterpret_cast<uint8_t*>(second), reinterpret_cast<uint8_t*>(third), pixels / 8, masks,
                       _mm_set1_epi16(int16_t(0x8000)));
        done = pixels / 8 * 8;
    }
#endif
    for (std::size_t i = done; i < pixels; ++i) {
        first[i] = Fits_Form(in[3 * i]);
        second[i] = Fits_Form(in[3 * i + 1]);
        third[i] = Fits_Form(in[3 * i + 2]);
    }
}

}  // namespace Korvinex
