#include "processing/calibration_simd.h"

#include "core/x86_intrinsics.h"
#if defined(KVX_X86_INTRINSICS)
#define KVX_CALIBRATION_X86 1
#endif

// Each sample goes into a 32-bit lane: the dark is subtracted and clamped
// there, the lane is the table flat's gather offset, and for a full flat
// two halves of the lanes become doubles, are multiplied, clamped and
// truncated back (the same instructions' rounding as the plain loop's
// scalar ones). The lanes are narrowed to samples again at the end, every
// lane then holding a value inside the sample's range.
//
// The kinds of dark and flat are template arguments, so each combination
// is a loop of its own with nothing decided per sample.

#ifdef KVX_CALIBRATION_X86

Calibration_Vectors Calibration_Cpu_Vectors() {
    // The processor is asked once, on the first call, and the answer is kept. Avx512 needs both F
    // and BW because the loops are compiled for both; BW brings the 512-bit byte subtraction.
    static const Calibration_Vectors vectors =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") ? Calibration_Vectors::Avx512
        : __builtin_cpu_supports("avx2")                                        ? Calibration_Vectors::Avx2
                                                                                : Calibration_Vectors::Plain;
    return vectors;
}

namespace {

// Plain enums, so that the values serve as int template arguments and in the switch arithmetic of
// Pick_8. That arithmetic relies on Flat_Kind having exactly the values 0 to 2.
enum Dark_Kind { No_Dark, Dark_U8, Dark_S16, Dark_U16 };
enum Flat_Kind { No_Flat, Flat_Table, Flat_Full };

// ---- AVX2: 8 samples a step.

namespace avx2 {

// Enables AVX2 for the marked functions alone, so the rest of the file still runs on processors
// without it. Helpers that use the intrinsics need the mark too.
#define KVX_TARGET __attribute__((target("avx2")))

KVX_TARGET inline __m256i Bytes_To_Lanes(const uint8_t* p) {
    // Loads exactly 8 bytes, so the last step does not read beyond the range.
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Lanes times eight multipliers, clamped to [0, top], truncated.
KVX_TARGET inline __m256i Flat_Lanes(__m256i v, const double* flat, double top) {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d high = _mm256_set1_pd(top);
    // A 256-bit register holds only four doubles, so the eight lanes are multiplied in two halves,
    // the upper one with flat + 4.
    __m256d lo = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(v)), _mm256_loadu_pd(flat));
    __m256d hi = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)), _mm256_loadu_pd(flat + 4));
    // The clamp has to come before the conversion: a double beyond the 32-bit range would convert
    // to the most negative integer instead of top. With top 255, 200 x 1.5 = 300 becomes 255.
    lo = _mm256_min_pd(_mm256_max_pd(lo, zero), high);
    hi = _mm256_min_pd(_mm256_max_pd(hi, zero), high);
    // The upper half is the first argument here; swapping the two would exchange samples 0 .. 3
    // with 4 .. 7.
    return _mm256_set_m128i(_mm256_cvttpd_epi32(hi), _mm256_cvttpd_epi32(lo));
}

// Eight lanes of 0 .. 65535 as eight 16-bit values.
KVX_TARGET inline __m128i Lanes_To_Words(__m256i v) {
    // Packing two 128-bit halves keeps the samples in order. The 256-bit pack works within each
    // half and would interleave them.
    return _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// Needs i <= end, as end - i is unsigned and would wrap otherwise. From 3 to 30 the steps start at
// 3, 11 and 19, and 27 is returned with three samples left over.
template <int Dark, int Flat>
KVX_TARGET std::size_t Run_8(uint8_t* frame, std::size_t i, std::size_t end, const Calibration_Masters_8& m) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi32(255);
    const __m256i low_byte = _mm256_set1_epi32(0xff);
    for (; end - i >= 8; i += 8) {
        __m256i v = Bytes_To_Lanes(frame + i);
        if constexpr (Dark == Dark_U8) {
            // No upper clamp is needed: subtracting a dark of 0 .. 255 cannot raise a sample.
            v = _mm256_max_epi32(_mm256_sub_epi32(v, Bytes_To_Lanes(m.dark_u8 + i)), zero);
        } else if constexpr (Dark == Dark_S16) {
            const __m256i d =
                _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m.dark_s16 + i)));
            // A negative dark raises the sample, so both ends are clamped: 250 - (-20) = 270
            // becomes 255. Without the upper clamp, the extra bit would also spill into the index
            // part of the table offset below.
            v = _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(v, d), zero), top);
        }
        if constexpr (Flat == Flat_Table) {
            // The level fills the low 8 bits and the index the bits above, so an or joins them:
            // index 2 and level 17 give 2 x 256 + 17 = 529.
            const __m256i at = _mm256_or_si256(_mm256_slli_epi32(Bytes_To_Lanes(m.flat_index + i), 8), v);
            // Scale 1 makes the offsets count bytes. Each gather reads four bytes, of which the
            // wanted entry is the lowest; the mask drops its three neighbours.
            v = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(m.flat_table), at, 1), low_byte);
        } else if constexpr (Flat == Flat_Full) {
            v = Flat_Lanes(v, m.flat + i, 255.0);
        }
        // The second pack narrows to bytes, reading the words as signed, which is harmless for
        // values up to 255. Only its low 8 bytes are stored, so the second operand does not
        // matter.
        const __m128i words = Lanes_To_Words(v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(frame + i), _mm_packus_epi16(words, words));
    }
    return i;
}

// A dark alone: 32 bytes a step, saturating subtraction.
KVX_TARGET std::size_t Run_Dark_Only_8(uint8_t* frame, std::size_t i, std::size_t end, const uint8_t* dark) {
    // Saturation at zero does the clamp without widening: 10 - 30 gives 0. Up to 31 samples can be
    // left for the caller.
    for (; end - i >= 32; i += 32) {
        __m256i* at = reinterpret_cast<__m256i*>(frame + i);
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dark + i));
        _mm256_storeu_si256(at, _mm256_subs_epu8(_mm256_loadu_si256(at), d));
    }
    return i;
}

// There is no branch for Flat_Table or the 8-bit darks; Pick_16 instantiates only Dark_U16,
// Flat_Full and the two empty kinds.
template <int Dark, int Flat>
KVX_TARGET std::size_t Run_16(uint16_t* frame, std::size_t i, std::size_t end, const Calibration_Masters_16& m) {
    for (; end - i >= 8; i += 8) {
        __m128i* at = reinterpret_cast<__m128i*>(frame + i);
        __m128i s = _mm_loadu_si128(at);
        // Subtracted in 16-bit lanes with saturation at zero, so widening is needed only when a
        // flat follows.
        if constexpr (Dark == Dark_U16)
            s = _mm_subs_epu16(s, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.dark + i)));
        // The unsigned widening keeps samples above 32767 positive. A product such as 60000 x 1.5
        // = 90000 is clamped to 65535, which the narrowing to words then keeps.
        if constexpr (Flat == Flat_Full) s = Lanes_To_Words(Flat_Lanes(_mm256_cvtepu16_epi32(s), m.flat + i, 65535.0));
        _mm_storeu_si128(at, s);
    }
    return i;
}

#undef KVX_TARGET

}  // namespace avx2

// ---- AVX-512: 16 samples a step.

namespace avx512 {

// The same macro name with a wider target set, which is why each namespace undefines it at its
// end. AVX2 is listed for the 256-bit subtraction in Run_16.
#define KVX_TARGET __attribute__((target("avx2,avx512f,avx512bw")))

KVX_TARGET inline __m512i Bytes_To_Lanes(const uint8_t* p) {
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Same arithmetic as the AVX2 form with eight doubles a half, so 16 multipliers are read from
// flat.
KVX_TARGET inline __m512i Flat_Lanes(__m512i v, const double* flat, double top) {
    const __m512d zero = _mm512_setzero_pd();
    const __m512d high = _mm512_set1_pd(top);
    __m512d lo = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(v)), _mm512_loadu_pd(flat));
    __m512d hi = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(v, 1)), _mm512_loadu_pd(flat + 8));
    lo = _mm512_min_pd(_mm512_max_pd(lo, zero), high);
    hi = _mm512_min_pd(_mm512_max_pd(hi, zero), high);
    // The cast leaves the upper 256 bits undefined; the insert fills them with the converted upper
    // half.
    return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(lo)), _mm512_cvttpd_epi32(hi), 1);
}

template <int Dark, int Flat>
KVX_TARGET std::size_t Run_8(uint8_t* frame, std::size_t i, std::size_t end, const Calibration_Masters_8& m) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i top = _mm512_set1_epi32(255);
    const __m512i low_byte = _mm512_set1_epi32(0xff);
    for (; end - i >= 16; i += 16) {
        __m512i v = Bytes_To_Lanes(frame + i);
        if constexpr (Dark == Dark_U8) {
            v = _mm512_max_epi32(_mm512_sub_epi32(v, Bytes_To_Lanes(m.dark_u8 + i)), zero);
        } else if constexpr (Dark == Dark_S16) {
            const __m512i d =
                _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.dark_s16 + i)));
            // Both clamps are needed for a signed dark, and the result must fit 8 bits for the
            // table offset and for the narrowing at the end.
            v = _mm512_min_epi32(_mm512_max_epi32(_mm512_sub_epi32(v, d), zero), top);
        }
        if constexpr (Flat == Flat_Table) {
            const __m512i at = _mm512_or_si512(_mm512_slli_epi32(Bytes_To_Lanes(m.flat_index + i), 8), v);
            // This gather takes the offsets first and the base second, the reverse of the AVX2
            // one.
            v = _mm512_and_si512(_mm512_i32gather_epi32(at, m.flat_table, 1), low_byte);
        } else if constexpr (Flat == Flat_Full) {
            v = Flat_Lanes(v, m.flat + i, 255.0);
        }
        // Keeps the low byte of each lane without saturating, so it depends on the lanes already
        // being in 0 .. 255. The order is preserved, with no halves to rejoin.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + i), _mm512_cvtepi32_epi8(v));
    }
    return i;
}

// Steps of 64 bytes, so a run shorter than 64 samples is left wholly to the caller.
KVX_TARGET std::size_t Run_Dark_Only_8(uint8_t* frame, std::size_t i, std::size_t end, const uint8_t* dark) {
    for (; end - i >= 64; i += 64) {
        uint8_t* at = frame + i;
        _mm512_storeu_si512(at, _mm512_subs_epu8(_mm512_loadu_si512(at), _mm512_loadu_si512(dark + i)));
    }
    return i;
}

template <int Dark, int Flat>
KVX_TARGET std::size_t Run_16(uint16_t* frame, std::size_t i, std::size_t end, const Calibration_Masters_16& m) {
    for (; end - i >= 16; i += 16) {
        __m256i* at = reinterpret_cast<__m256i*>(frame + i);
        __m256i s = _mm256_loadu_si256(at);
        if constexpr (Dark == Dark_U16)
            s = _mm256_subs_epu16(s, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.dark + i)));
        // The narrowing drops the high half of each lane; the clamp to 65535 in Flat_Lanes is what
        // keeps that lossless.
        if constexpr (Flat == Flat_Full)
            s = _mm512_cvtepi32_epi16(Flat_Lanes(_mm512_cvtepu16_epi32(s), m.flat + i, 65535.0));
        _mm256_storeu_si256(at, s);
    }
    return i;
}

#undef KVX_TARGET

}  // namespace avx512

// Picks the loop of the masters' kinds from a family (avx2 or avx512).
template <class Family>
std::size_t Pick_8(uint8_t* frame, std::size_t begin, std::size_t end, const Calibration_Masters_8& m) {
    // The table flat needs both its pointers and is preferred to a full flat; with only one of
    // them set, the choice falls to m.flat or to no flat.
    const int flat = m.flat_table != nullptr && m.flat_index != nullptr ? Flat_Table
                     : m.flat != nullptr                               ? Flat_Full
                                                                       : No_Flat;
    // If both darks were set, only dark_u8 would be applied.
    const int dark = m.dark_u8 != nullptr ? Dark_U8 : m.dark_s16 != nullptr ? Dark_S16 : No_Dark;
    // Three flat kinds per dark make each pair a distinct number: Dark_S16 with Flat_Table is 2 x
    // 3 + 1 = 7. A further flat kind would need a larger factor here and in the cases.
    switch (dark * 3 + flat) {
        case No_Dark * 3 + No_Flat: return begin;
        case No_Dark * 3 + Flat_Table: return Family::template Run_8<No_Dark, Flat_Table>(frame, begin, end, m);
        case No_Dark * 3 + Flat_Full: return Family::template Run_8<No_Dark, Flat_Full>(frame, begin, end, m);
        // Only the unsigned dark can use the byte-wide loop. A signed dark without a flat still
        // goes through Run_8, which widens the samples.
        case Dark_U8 * 3 + No_Flat: return Family::Run_Dark_Only_8(frame, begin, end, m.dark_u8);
        case Dark_U8 * 3 + Flat_Table: return Family::template Run_8<Dark_U8, Flat_Table>(frame, begin, end, m);
        case Dark_U8 * 3 + Flat_Full: return Family::template Run_8<Dark_U8, Flat_Full>(frame, begin, end, m);
        case Dark_S16 * 3 + No_Flat: return Family::template Run_8<Dark_S16, No_Flat>(frame, begin, end, m);
        case Dark_S16 * 3 + Flat_Table: return Family::template Run_8<Dark_S16, Flat_Table>(frame, begin, end, m);
        case Dark_S16 * 3 + Flat_Full: return Family::template Run_8<Dark_S16, Flat_Full>(frame, begin, end, m);
    }
    return begin;
}

// With neither master set, begin is returned and the frame stays as it was.
template <class Family>
std::size_t Pick_16(uint16_t* frame, std::size_t begin, std::size_t end, const Calibration_Masters_16& m) {
    if (m.dark != nullptr && m.flat != nullptr)
        return Family::template Run_16<Dark_U16, Flat_Full>(frame, begin, end, m);
    if (m.dark != nullptr) return Family::template Run_16<Dark_U16, No_Flat>(frame, begin, end, m);
    if (m.flat != nullptr) return Family::template Run_16<No_Dark, Flat_Full>(frame, begin, end, m);
    return begin;
}

// The families as types, for Pick_8 and Pick_16.
struct Avx2_Family {
    // Namespaces cannot be template arguments, so these static members forward to the functions of
    // avx2.
    template <int Dark, int Flat>
    static std::size_t Run_8(uint8_t* f, std::size_t i, std::size_t end, const Calibration_Masters_8& m) {
        return avx2::Run_8<Dark, Flat>(f, i, end, m);
    }
    static std::size_t Run_Dark_Only_8(uint8_t* f, std::size_t i, std::size_t end, const uint8_t* dark) {
        return avx2::Run_Dark_Only_8(f, i, end, dark);
    }
    template <int Dark, int Flat>
    static std::size_t Run_16(uint16_t* f, std::size_t i, std::size_t end, const Calibration_Masters_16& m) {
        return avx2::Run_16<Dark, Flat>(f, i, end, m);
    }
};

struct Avx512_Family {
    template <int Dark, int Flat>
    static std::size_t Run_8(uint8_t* f, std::size_t i, std::size_t end, const Calibration_Masters_8& m) {
        return avx512::Run_8<Dark, Flat>(f, i, end, m);
    }
    static std::size_t Run_Dark_Only_8(uint8_t* f, std::size_t i, std::size_t end, const uint8_t* dark) {
        return avx512::Run_Dark_Only_8(f, i, end, dark);
    }
    template <int Dark, int Flat>
    static std::size_t Run_16(uint16_t* f, std::size_t i, std::size_t end, const Calibration_Masters_16& m) {
        return avx512::Run_16<Dark, Flat>(f, i, end, m);
    }
};

}  // namespace

std::size_t Correct_Run_8(Calibration_Vectors vectors, uint8_t* frame, std::size_t begin, std::size_t end,
                          const Calibration_Masters_8& masters) {
    // Ensures begin < end for the loops, whose unsigned end - i would otherwise wrap to a huge
    // count. An empty or reversed range returns begin.
    if (frame == nullptr || end <= begin) return begin;
    switch (vectors) {
        case Calibration_Vectors::Avx512: return Pick_8<Avx512_Family>(frame, begin, end, masters);
        case Calibration_Vectors::Avx2: return Pick_8<Avx2_Family>(frame, begin, end, masters);
        case Calibration_Vectors::Plain: break;
    }
    return begin;
}

std::size_t Correct_Run_16(Calibration_Vectors vectors, uint16_t* frame, std::size_t begin, std::size_t end,
                           const Calibration_Masters_16& masters) {
    // The same guard as in Correct_Run_8, for the same unsigned loop condition.
    if (frame == nullptr || end <= begin) return begin;
    switch (vectors) {
        case Calibration_Vectors::Avx512: return Pick_16<Avx512_Family>(frame, begin, end, masters);
        case Calibration_Vectors::Avx2: return Pick_16<Avx2_Family>(frame, begin, end, masters);
        case Calibration_Vectors::Plain: break;
    }
    return begin;
}

#else  // no vector forms on this processor

// Reporting Plain matches the two functions below, which return begin whatever they are passed, so
// callers can use one code path on every processor and correct the whole range themselves.
Calibration_Vectors Calibration_Cpu_Vectors() { return Calibration_Vectors::Plain; }

std::size_t Correct_Run_8(Calibration_Vectors, uint8_t*, std::size_t begin, std::size_t,
                          const Calibration_Masters_8&) {
    return begin;
}

std::size_t Correct_Run_16(Calibration_Vectors, uint16_t*, std::size_t begin, std::size_t,
                           const Calibration_Masters_16&) {
    return begin;
}

#endif
