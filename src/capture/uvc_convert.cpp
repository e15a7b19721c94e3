#include "capture/uvc_convert.h"

#include <immintrin.h>

#include "capture/frame_flip.h"

namespace Korvinex {

std::size_t Uvc_Fetch_Bytes(int32_t code, std::size_t width, std::size_t height) {
    const std::size_t pixels = width * height;
    switch (code) {
        case Uvc_Format::Grey8:
        case Uvc_Format::Rggb8:
        case Uvc_Format::Gbrg8:
        case Uvc_Format::Grbg8:
        case Uvc_Format::Bggr8:
        case Uvc_Format::Bayer8: return pixels;
        case Uvc_Format::Yuyv:
        case Uvc_Format::Yu12:
        case Uvc_Format::Grey16:
        case Uvc_Format::Rgb565: return pixels * 2;
        case Uvc_Format::Mjpeg:
        case Uvc_Format::Jpeg:
        case Uvc_Format::Rgb24: return pixels * 3;
        default: return 0;
    }
}

namespace {

// ---- The colour sums in integers.
//
// A macro-pixel's three colours are its Y plus an offset that depends on U
// and V alone: floor(1.370705 V'), floor(-(0.698001 V' + 0.337633 U')) and
// floor(1.732446 U'). (Y + x truncated toward zero and clamped at 0 equals
// Y + floor(x) clamped, for an integer Y.) The red and blue offsets come
// from tables of the exact quotients; the green one from 20-bit fixed point,
// whose floor agrees with the exact one for all 65536 pairs of U and V.
constexpr int32_t Green_V_Fixed = 731907;
constexpr int32_t Green_U_Fixed = 354034;
constexpr int Green_Shift = 20;

int32_t Floor_Millionths(int64_t numerator) {
    int64_t q = numerator / 1000000;
    if (numerator % 1000000 != 0 && numerator < 0) --q;
    return static_cast<int32_t>(q);
}

struct Yuv_Tables {
    int16_t red_v[256];
    int16_t blue_u[256];
    int32_t green_v[256];
    int32_t green_u[256];

    Yuv_Tables() {
        for (int i = 0; i < 256; ++i) {
            const int32_t centred = i - 128;
            red_v[i] = static_cast<int16_t>(Floor_Millionths(1370705LL * centred));
            blue_u[i] = static_cast<int16_t>(Floor_Millionths(1732446LL * centred));
            green_v[i] = -Green_V_Fixed * centred;
            green_u[i] = -Green_U_Fixed * centred;
        }
    }
};

const Yuv_Tables Tables;

struct Offsets {
    int red;
    int green;
    int blue;
};

inline Offsets Offsets_Of(unsigned u, unsigned v) {
    return {Tables.red_v[v], (Tables.green_v[v] + Tables.green_u[u]) >> Green_Shift,
            Tables.blue_u[u]};
}

inline uint8_t Clamp_8(int value) {
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

inline void Put_Colour(uint8_t* out, int y, const Offsets& c, bool blue_first) {
    const uint8_t r = Clamp_8(y + c.red);
    const uint8_t g = Clamp_8(y + c.green);
    const uint8_t b = Clamp_8(y + c.blue);
    out[0] = blue_first ? b : r;
    out[1] = g;
    out[2] = blue_first ? r : b;
}

inline void Put_Grey(uint8_t* out, uint8_t* grey, uint8_t y) {
    out[0] = y;
    out[1] = y;
    out[2] = y;
    *grey = y;
}

// Which source row feeds output row y, and whether it is read backwards.
struct Row_Order {
    std::size_t height;
    bool from_bottom;
    bool backwards;

    Row_Order(std::size_t h, int flip_mode)
        : height(h), from_bottom(flip_mode != 0 && flip_mode != 1), backwards(flip_mode != 0 && flip_mode != 2) {}
    std::size_t Source(std::size_t y) const { return from_bottom ? height - 1 - y : y; }
};

// ---- YUYV, plain loop: pairs macro-pixels of one row, forwards or
// backwards (then each macro-pixel gives Y1 first).

void Yuyv_Row(const uint8_t* s, std::size_t pairs, bool backwards, uint8_t* out, bool blue_first) {
    for (std::size_t i = 0; i < pairs; ++i, out += 6) {
        const uint8_t* m = s + 4 * (backwards ? pairs - 1 - i : i);
        const Offsets c = Offsets_Of(m[1], m[3]);
        Put_Colour(out, backwards ? m[2] : m[0], c, blue_first);
        Put_Colour(out + 3, backwards ? m[0] : m[2], c, blue_first);
    }
}

void Yuyv_Grey_Row(const uint8_t* s, std::size_t pairs, bool backwards, uint8_t* out, uint8_t* grey) {
    for (std::size_t i = 0; i < pairs; ++i, out += 6, grey += 2) {
        const uint8_t* m = s + 4 * (backwards ? pairs - 1 - i : i);
        Put_Grey(out, grey, backwards ? m[2] : m[0]);
        Put_Grey(out + 3, grey + 1, backwards ? m[0] : m[2]);
    }
}

// ---- YUYV, AVX2: sixteen macro-pixels (32 pixels) a step.
//
// Each 128-bit lane works on eight macro-pixels, as two halves A and B of
// four. Y and the centred U, V become 16-bit samples; the red and blue
// offsets are 16-bit multiplies whose high halves give the same floors as
// the tables, the green one the 20-bit fixed point of the plain loop, put
// together from two 16-bit multiply-adds. Packing with unsigned saturation
// clamps; three byte shuffles per colour interleave the pixels.

bool Has_Avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#define KVX_AVX2 __attribute__((target("avx2")))

// Byte i of the 48 bytes of 16 interleaved pixels comes from pixel i / 3 of
// colour i % 3: the shuffle that picks colour c's bytes for output block k.
struct Interleave_Masks {
    alignas(32) uint8_t mask[3][3][32];  // [block][colour][byte]

    Interleave_Masks() {
        for (int block = 0; block < 3; ++block)
            for (int colour = 0; colour < 3; ++colour)
                for (int j = 0; j < 32; ++j) {
                    const int i = block * 16 + j % 16;
                    mask[block][colour][j] = i % 3 == colour ? static_cast<uint8_t>(i / 3) : 0x80;
                }
    }
};

const Interleave_Masks Masks;

KVX_AVX2 inline __m256i Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The three 16-bit colours of the eight pixels that four macro-pixels of
// a half give, in each lane.
struct Half_Colours {
    __m256i red, green, blue;
};

// Two 16-bit samples as one 32-bit lane: low first.
constexpr int32_t Pair(int low, int high) {
    return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFFu));
}

KVX_AVX2 inline void Colour_Halves(__m256i a, __m256i b, Half_Colours& ca, Half_Colours& cb) {
    const __m256i low_byte = _mm256_set1_epi16(0x00FF);
    const __m256i centre = _mm256_set1_epi16(128);
    // U' times 16 and V' times 8, then the high halves of the products with
    // 7096 and 11229: floor(U' x 7096 / 2^12) and floor(V' x 11229 / 2^13).
    const __m256i prescale = _mm256_set1_epi32(Pair(16, 8));
    const __m256i red_blue = _mm256_set1_epi32(Pair(7096, 11229));
    // -0.698001 V' - 0.337633 U' in 20-bit fixed point, from a high part
    // (times 256) and a low part: 731907 = 2859 x 256 + 3, 354034 = 1382 x 256 + 242.
    const __m256i green_high = _mm256_set1_epi32(Pair(-1382, -2859));
    const __m256i green_low = _mm256_set1_epi32(Pair(-242, -3));
    const __m256i pick_red = _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15,
                                              2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15);
    const __m256i pick_blue = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13,
                                               0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);

    const __m256i ya = _mm256_and_si256(a, low_byte);
    const __m256i yb = _mm256_and_si256(b, low_byte);
    const __m256i uva = _mm256_sub_epi16(_mm256_srli_epi16(a, 8), centre);
    const __m256i uvb = _mm256_sub_epi16(_mm256_srli_epi16(b, 8), centre);

    const __m256i rba = _mm256_mulhi_epi16(_mm256_mullo_epi16(uva, prescale), red_blue);
    const __m256i rbb = _mm256_mulhi_epi16(_mm256_mullo_epi16(uvb, prescale), red_blue);

    const __m256i ga = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_slli_epi32(_mm256_madd_epi16(uva, green_high), 8),
                         _mm256_madd_epi16(uva, green_low)),
        20);
    const __m256i gb = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_slli_epi32(_mm256_madd_epi16(uvb, green_high), 8),
                         _mm256_madd_epi16(uvb, green_low)),
        20);
    const __m256i g16 = _mm256_packs_epi32(ga, gb);  // per lane: A's four, B's four

    ca.red = _mm256_add_epi16(ya, _mm256_shuffle_epi8(rba, pick_red));
    ca.blue = _mm256_add_epi16(ya, _mm256_shuffle_epi8(rba, pick_blue));
    ca.green = _mm256_add_epi16(ya, _mm256_unpacklo_epi16(g16, g16));
    cb.red = _mm256_add_epi16(yb, _mm256_shuffle_epi8(rbb, pick_red));
    cb.blue = _mm256_add_epi16(yb, _mm256_shuffle_epi8(rbb, pick_blue));
    cb.green = _mm256_add_epi16(yb, _mm256_unpackhi_epi16(g16, g16));
}

KVX_AVX2 inline __m256i Interleave(__m256i first, __m256i green, __m256i last, int block) {
    const __m256i m0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(Masks.mask[block][0]));
    const __m256i m1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(Masks.mask[block][1]));
    const __m256i m2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(Masks.mask[block][2]));
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(first, m0), _mm256_shuffle_epi8(green, m1)),
                           _mm256_shuffle_epi8(last, m2));
}

// Converts one step of sixteen macro-pixels held as the YUYV bytes of
// macro-pixels 0-7 (in0) and 8-15 (in1), in source order; backwards puts
// the last macro-pixel first, Y1 before Y0. Writes 96 bytes.
KVX_AVX2 inline void Yuyv_Step_Avx2(__m256i in0, __m256i in1, bool backwards, uint8_t* out, bool blue_first) {
    if (backwards) {
        // Each lane's four macro-pixels reversed, then the four lanes.
        const __m256i reverse_lane = _mm256_setr_epi8(14, 13, 12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3,
                                                      14, 13, 12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3);
        const __m256i r0 = _mm256_shuffle_epi8(in0, reverse_lane);
        const __m256i r1 = _mm256_shuffle_epi8(in1, reverse_lane);
        in0 = _mm256_permute4x64_epi64(r1, 0x4E);
        in1 = _mm256_permute4x64_epi64(r0, 0x4E);
    }
    // Lane 0: macro-pixels 0-3 (A) and 4-7 (B); lane 1: 8-11 and 12-15.
    const __m256i a = _mm256_permute2x128_si256(in0, in1, 0x20);
    const __m256i b = _mm256_permute2x128_si256(in0, in1, 0x31);
    Half_Colours ca;
    Half_Colours cb;
    Colour_Halves(a, b, ca, cb);
    const __m256i red = _mm256_packus_epi16(ca.red, cb.red);
    const __m256i green = _mm256_packus_epi16(ca.green, cb.green);
    const __m256i blue = _mm256_packus_epi16(ca.blue, cb.blue);
    const __m256i first = blue_first ? blue : red;
    const __m256i last = blue_first ? red : blue;
    const __m256i o0 = Interleave(first, green, last, 0);
    const __m256i o1 = Interleave(first, green, last, 1);
    const __m256i o2 = Interleave(first, green, last, 2);
    __m256i* dst = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(dst, _mm256_permute2x128_si256(o0, o1, 0x20));
    _mm256_storeu_si256(dst + 1, _mm256_permute2x128_si256(o2, o0, 0x30));
    _mm256_storeu_si256(dst + 2, _mm256_permute2x128_si256(o1, o2, 0x31));
}

// Converts whole steps of sixteen macro-pixels of a row; returns how many
// macro-pixels it did (the first ones of the output row).
KVX_AVX2 std::size_t Yuyv_Row_Avx2(const uint8_t* s, std::size_t pairs, bool backwards, uint8_t* out,
                                   bool blue_first) {
    const std::size_t steps = pairs / 16;
    for (std::size_t k = 0; k < steps; ++k, out += 96) {
        // Backwards: the source block that ends where the previous one began.
        const uint8_t* block = backwards ? s + 4 * (pairs - 16 * (k + 1)) : s + 64 * k;
        Yuyv_Step_Avx2(Load(block), Load(block + 32), backwards, out, blue_first);
    }
    return steps * 16;
}

// ---- YU12.

// The rows of one output row: Y of source row sy, and the U and V rows
// that row shares.
struct Yu12_Rows {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;

    Yu12_Rows(const uint8_t* planes, std::size_t width, std::size_t height, std::size_t sy) {
        const std::size_t chroma_width = width / 2;
        y = planes + sy * width;
        u = planes + width * height + (sy / 2) * chroma_width;
        v = planes + width * height + (width * height) / 4 + (sy / 2) * chroma_width;
    }
};

// Output pixels from..width-1 of one row, forwards or backwards.
void Yu12_Row(const Yu12_Rows& rows, std::size_t width, std::size_t from, bool backwards, uint8_t* out,
              uint8_t* grey, bool blue_first) {
    out += 3 * from;
    for (std::size_t x = from; x < width; ++x, out += 3) {
        const std::size_t sx = backwards ? width - 1 - x : x;
        if (grey != nullptr) {
            Put_Grey(out, grey + x, rows.y[sx]);
        } else {
            Put_Colour(out, rows.y[sx], Offsets_Of(rows.u[sx / 2], rows.v[sx / 2]), blue_first);
        }
    }
}

// Colour rows of an even width, 32 pixels a step: the planes' bytes are
// interleaved into the macro-pixels of YUYV (Y0 U Y1 V), which then take the
// YUYV step, so both give the same bytes as the plain loop. Backwards the
// step's source block is the one that ends where the previous began. Returns
// how many output pixels it did (the first ones of the row).
KVX_AVX2 std::size_t Yu12_Row_Avx2(const Yu12_Rows& rows, std::size_t width, bool backwards, uint8_t* out,
                                   bool blue_first) {
    const std::size_t steps = width / 32;
    for (std::size_t k = 0; k < steps; ++k, out += 96) {
        const std::size_t sx = backwards ? width - 32 * (k + 1) : 32 * k;
        const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.y + sx));
        const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.y + sx + 16));
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.u + sx / 2));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.v + sx / 2));
        const __m128i uv0 = _mm_unpacklo_epi8(u, v);  // U0 V0 ... U7 V7
        const __m128i uv1 = _mm_unpackhi_epi8(u, v);
        // Macro-pixels 0-3, 4-7, 8-11, 12-15.
        const __m128i m0 = _mm_unpacklo_epi8(y0, uv0);
        const __m128i m1 = _mm_unpackhi_epi8(y0, uv0);
        const __m128i m2 = _mm_unpacklo_epi8(y1, uv1);
        const __m128i m3 = _mm_unpackhi_epi8(y1, uv1);
        Yuyv_Step_Avx2(_mm256_set_m128i(m1, m0), _mm256_set_m128i(m3, m2), backwards, out, blue_first);
    }
    return steps * 32;
}

}  // namespace

void Convert_Yuyv(const uint8_t* yuyv, uint8_t* rgb, uint8_t* grey, std::size_t width,
                  std::size_t height, int flip_mode, bool blue_first, bool allow_vector) {
    if (yuyv == nullptr || rgb == nullptr) return;
    const Row_Order order(height, flip_mode);
    const std::size_t pairs = width / 2;
    const bool vector = allow_vector && grey == nullptr && Has_Avx2();
    for (std::size_t y = 0; y < height; ++y) {
        const uint8_t* s = yuyv + order.Source(y) * width * 2;
        uint8_t* out = rgb + y * width * 3;
        if (grey != nullptr) {
            Yuyv_Grey_Row(s, pairs, order.backwards, out, grey + y * width);
            continue;
        }
        std::size_t done = vector ? Yuyv_Row_Avx2(s, pairs, order.backwards, out, blue_first) : 0;
        // The rest of the row: forwards the macro-pixels after those done,
        // backwards the first ones of the source row.
        const uint8_t* rest = order.backwards ? s : s + 4 * done;
        Yuyv_Row(rest, pairs - done, order.backwards, out + 6 * done, blue_first);
    }
}

void Convert_Yu12(const uint8_t* planes, uint8_t* rgb, uint8_t* grey, std::size_t width,
                  std::size_t height, int flip_mode, bool blue_first, bool allow_vector) {
    if (planes == nullptr || rgb == nullptr) return;
    const Row_Order order(height, flip_mode);
    // An odd width pairs the pixels of a backwards row otherwise than the
    // macro-pixels do: the plain loop only.
    const bool vector = allow_vector && grey == nullptr && width % 2 == 0 && Has_Avx2();
    for (std::size_t y = 0; y < height; ++y) {
        const Yu12_Rows rows(planes, width, height, order.Source(y));
        uint8_t* out = rgb + y * width * 3;
        const std::size_t done = vector ? Yu12_Row_Avx2(rows, width, order.backwards, out, blue_first) : 0;
        Yu12_Row(rows, width, done, order.backwards, out, grey != nullptr ? grey + y * width : nullptr,
                 blue_first);
    }
}

void Convert_Rgb565(const uint16_t* source, uint8_t* rgb, std::size_t width, std::size_t height,
                    int flip_mode, bool blue_first) {
    if (source == nullptr || rgb == nullptr) return;
    const Row_Order order(height, flip_mode);
    for (std::size_t y = 0; y < height; ++y) {
        const uint16_t* row = source + order.Source(y) * width;
        uint8_t* out = rgb + y * width * 3;
        for (std::size_t x = 0; x < width; ++x, out += 3) {
            const unsigned p = row[order.backwards ? width - 1 - x : x];
            const uint8_t r = static_cast<uint8_t>((p >> 8) & 0xF8);
            const uint8_t g = static_cast<uint8_t>((p >> 3) & 0xFC);
            const uint8_t b = static_cast<uint8_t>((p << 3) & 0xFF);
            out[0] = blue_first ? b : r;
            out[1] = g;
            out[2] = blue_first ? r : b;
        }
    }
}

}  // namespace Korvinex
