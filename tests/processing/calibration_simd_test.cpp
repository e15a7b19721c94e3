#include "processing/calibration_simd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The vector forms this processor runs (none on a processor without them).
std::vector<Calibration_Vectors> Vector_Forms() {
    std::vector<Calibration_Vectors> forms;
    if (Calibration_Cpu_Vectors() >= Calibration_Vectors::Avx2) forms.push_back(Calibration_Vectors::Avx2);
    if (Calibration_Cpu_Vectors() >= Calibration_Vectors::Avx512) forms.push_back(Calibration_Vectors::Avx512);
    return forms;
}

std::string Name(Calibration_Vectors forms) { return forms == Calibration_Vectors::Avx2 ? "AVX2" : "AVX-512"; }

// The plain loop's arithmetic for one sample: dark in integers clamped to
// [0, maximum], then flat in doubles clamped and truncated.
int32_t Plain(int32_t v, const int32_t* dark, const double* flat, int32_t maximum) {
    if (dark != nullptr) v = std::min(std::max(v - *dark, 0), maximum);
    if (flat != nullptr) v = static_cast<int32_t>(std::min(std::max(double(v) * *flat, 0.0), double(maximum)));
    return v;
}

// Multipliers as they occur: a flat made from frames gives the median over
// a sample's level (every level of an 8-bit frame, medians across the
// range), and a flat of any other source anything finite, so the extremes
// too. Every one is finite, as the engine installs them.
std::vector<double> Multipliers() {
    std::vector<double> m;
    for (double median : {1.0, 3.0, 100.0, 128.0, 200.0, 255.0, 40000.0, 65535.0})
        for (int level = 1; level <= 255; ++level) m.push_back(median / level);
    const double specials[] = {0.0,    -0.0,   -1.0,   -1e300, 1.0,  0.5,    1.0 / 3.0, 2.0 / 3.0, 0.999999999999,
                               1.0000000000001, 255.0, 255.999, 256.0, 1e300, std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::denorm_min(), 65535.0, 65536.0, 1e-300};
    m.insert(m.end(), std::begin(specials), std::end(specials));
    std::mt19937 random(3);
    std::uniform_real_distribution<double> gain(0.0, 3.0);
    for (int i = 0; i < 200; ++i) m.push_back(gain(random));
    return m;
}

enum class Dark_8 { None, U8, S16 };
enum class Flat_8 { None, Table, Full };

// An 8-bit case: samples and their dark levels and multipliers, corrected
// by a vector form and by the plain arithmetic.
struct Case_8 {
    std::vector<uint8_t> frame;
    std::vector<int32_t> dark;
    std::vector<double> flat;

    void Check(Calibration_Vectors forms, Dark_8 dark_kind, Flat_8 flat_kind) const {
        const std::size_t n = frame.size();
        std::vector<uint8_t> dark_u8, index, table;
        std::vector<int16_t> dark_s16;
        Calibration_Masters_8 m;
        if (dark_kind == Dark_8::U8) {
            for (int32_t d : dark) dark_u8.push_back(static_cast<uint8_t>(d));
            m.dark_u8 = dark_u8.data();
        } else if (dark_kind == Dark_8::S16) {
            for (int32_t d : dark) dark_s16.push_back(static_cast<int16_t>(d));
            m.dark_s16 = dark_s16.data();
        }
        if (flat_kind == Flat_8::Table) {
            // The table form: an index per sample into at most 256
            // multipliers, each with its 256 results.
            std::vector<double> values;
            std::map<uint64_t, uint8_t> numbers;  // by the multipliers' bits
            for (double f : flat) {
                uint64_t bits;
                std::memcpy(&bits, &f, sizeof bits);
                auto at = numbers.find(bits);
                if (at == numbers.end()) {
                    at = numbers.emplace(bits, static_cast<uint8_t>(values.size())).first;
                    values.push_back(f);
                }
                index.push_back(at->second);
            }
            ASSERT_LE(values.size(), 256u);
            for (double f : values)
                for (int32_t level = 0; level < 256; ++level)
                    table.push_back(static_cast<uint8_t>(Plain(level, nullptr, &f, 255)));
            table.insert(table.end(), 3, 0xEE);
            m.flat_index = index.data();
            m.flat_table = table.data();
        } else if (flat_kind == Flat_8::Full) {
            m.flat = flat.data();
        }
        // A few samples of margin either side, which must stay as they are.
        std::vector<uint8_t> out(n + 7, 0xA5);
        std::copy(frame.begin(), frame.end(), out.begin() + 3);
        const std::size_t done = Correct_Run_8(forms, out.data() + 3, 0, n, m);
        const std::size_t step = forms == Calibration_Vectors::Avx2 ? 8 : 16;
        ASSERT_LE(done, n);
        if (dark_kind == Dark_8::None && flat_kind == Flat_8::None)
            EXPECT_EQ(done, 0u) << "nothing to correct";
        else
            EXPECT_GT(done + step * (dark_kind == Dark_8::U8 && flat_kind == Flat_8::None ? 4 : 1), n);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const int32_t* d = dark_kind == Dark_8::None ? nullptr : &dark[i];
            const double* f = flat_kind == Flat_8::None ? nullptr : &flat[i];
            const int32_t expected = i < done ? Plain(frame[i], d, f, 255) : frame[i];
            if (out[i + 3] != expected && wrong++ < 5)
                ADD_FAILURE() << "sample " << int(frame[i]) << ", dark " << (d ? *d : 0) << ", flat "
                              << (f ? *f : 1.0) << ": " << int(out[i + 3]) << " for " << expected;
        }
        EXPECT_EQ(wrong, 0u);
        for (std::size_t i : {0, 1, 2}) EXPECT_EQ(out[i], 0xA5);
        for (std::size_t i = n + 3; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5);
    }
};

// Every 8-bit sample against every dark level, each dark kind over its
// whole range of levels, with and without a flat.
TEST(Calibration_Simd, EightBitDarkOfEveryLevelOnEverySample) {
    const std::vector<double> multipliers = Multipliers();
    for (Calibration_Vectors forms : Vector_Forms()) {
        for (Dark_8 kind : {Dark_8::U8, Dark_8::S16}) {
            SCOPED_TRACE(Name(forms) + (kind == Dark_8::U8 ? ", dark 0 to 255" : ", dark -255 to 255"));
            Case_8 c;
            for (int32_t d = kind == Dark_8::U8 ? 0 : -255; d <= 255; ++d)
                for (int v = 0; v < 256; ++v) {
                    c.frame.push_back(static_cast<uint8_t>(v));
                    c.dark.push_back(d);
                    // Every ninth multiplier, so that one table holds them.
                    c.flat.push_back(multipliers[(c.frame.size() * 7) % 251 * 9]);
                }
            c.Check(forms, kind, Flat_8::None);
            c.Check(forms, kind, Flat_8::Table);
            c.Check(forms, kind, Flat_8::Full);
        }
    }
}

// Every 8-bit level against every multiplier, through the table (256
// multipliers to a table) and in full.
TEST(Calibration_Simd, EightBitFlatOfEveryMultiplierOnEveryLevel) {
    const std::vector<double> multipliers = Multipliers();
    ASSERT_GT(multipliers.size(), 1800u);
    for (Calibration_Vectors forms : Vector_Forms()) {
        for (std::size_t first = 0; first < multipliers.size(); first += 256) {
            SCOPED_TRACE(Name(forms) + ", multipliers from " + std::to_string(first));
            const std::size_t last = std::min(first + 256, multipliers.size());
            Case_8 c;
            for (std::size_t k = first; k < last; ++k)
                for (int v = 0; v < 256; ++v) {
                    c.frame.push_back(static_cast<uint8_t>(v));
                    c.dark.push_back(0);
                    c.flat.push_back(multipliers[k]);
                }
            c.Check(forms, Dark_8::None, Flat_8::Table);
            c.Check(forms, Dark_8::None, Flat_8::Full);
        }
    }
}

// Runs that are not whole vectors: the vector form stops at the last whole
// vector from the start and leaves the tail alone.
TEST(Calibration_Simd, OddRunsLeaveTheirTailToTheCaller) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> level(0, 255);
    const std::vector<double> multipliers = Multipliers();
    for (Calibration_Vectors forms : Vector_Forms()) {
        for (std::size_t n : {0, 1, 7, 8, 15, 17, 31, 33, 63, 65, 127, 131}) {
            SCOPED_TRACE(Name(forms) + ", " + std::to_string(n) + " samples");
            Case_8 c;
            for (std::size_t i = 0; i < n; ++i) {
                c.frame.push_back(static_cast<uint8_t>(level(random)));
                c.dark.push_back(level(random));
                c.flat.push_back(multipliers[i % 256]);
            }
            for (Flat_8 flat : {Flat_8::None, Flat_8::Table, Flat_8::Full}) {
                c.Check(forms, Dark_8::U8, flat);
                c.Check(forms, Dark_8::None, flat);
            }
        }
    }
}

// 16-bit samples at the edges of the range and at random, darks above and
// below them, every multiplier; runs of odd lengths.
TEST(Calibration_Simd, SixteenBitMatchesThePlainArithmetic) {
    const std::vector<double> multipliers = Multipliers();
    std::vector<int32_t> levels = {0, 1, 2, 254, 255, 256, 32767, 32768, 40000, 65279, 65534, 65535};
    std::mt19937 random(9);
    std::uniform_int_distribution<int32_t> level(0, 65535);
    for (int i = 0; i < 20; ++i) levels.push_back(level(random));
    for (Calibration_Vectors forms : Vector_Forms()) {
        SCOPED_TRACE(Name(forms));
        std::vector<uint16_t> frame;
        std::vector<uint16_t> dark;
        std::vector<double> flat;
        for (int32_t v : levels)
            for (int32_t d : levels)
                for (std::size_t k = 0; k < multipliers.size(); k += 7) {
                    frame.push_back(static_cast<uint16_t>(v));
                    dark.push_back(static_cast<uint16_t>(d));
                    flat.push_back(multipliers[(k + frame.size()) % multipliers.size()]);
                }
        const std::size_t step = forms == Calibration_Vectors::Avx2 ? 8 : 16;
        for (int kind = 1; kind <= 3; ++kind) {
            for (std::size_t tail : {0, 1, 5, 13}) {
                SCOPED_TRACE("correction " + std::to_string(kind) + ", tail " + std::to_string(tail));
                const std::size_t n = frame.size() - tail;
                Calibration_Masters_16 m;
                if (kind & 2) m.dark = dark.data();
                if (kind & 1) m.flat = flat.data();
                std::vector<uint16_t> out = frame;
                const std::size_t begin = tail;  // an unaligned start too
                const std::size_t done = Correct_Run_16(forms, out.data(), begin, n, m);
                EXPECT_LE(done, n);
                EXPECT_GT(done + step, n);
                EXPECT_EQ((done - begin) % step, 0u);
                std::size_t wrong = 0;
                for (std::size_t i = 0; i < frame.size(); ++i) {
                    const int32_t d = dark[i];
                    const int32_t expected = i >= begin && i < done
                                                 ? Plain(frame[i], (kind & 2) ? &d : nullptr,
                                                         (kind & 1) ? &flat[i] : nullptr, 65535)
                                                 : frame[i];
                    if (out[i] != expected && wrong++ < 5)
                        ADD_FAILURE() << "sample " << frame[i] << ", dark " << d << ", flat " << flat[i] << ": "
                                      << out[i] << " for " << expected;
                }
                EXPECT_EQ(wrong, 0u);
            }
        }
    }
}

TEST(Calibration_Simd, PlainFormDoesNothing) {
    uint8_t frame8[40] = {9};
    uint16_t frame16[40] = {9};
    const uint8_t dark8[40] = {1};
    const uint16_t dark16[40] = {1};
    Calibration_Masters_8 m8;
    m8.dark_u8 = dark8;
    Calibration_Masters_16 m16;
    m16.dark = dark16;
    EXPECT_EQ(Correct_Run_8(Calibration_Vectors::Plain, frame8, 2, 40, m8), 2u);
    EXPECT_EQ(Correct_Run_16(Calibration_Vectors::Plain, frame16, 2, 40, m16), 2u);
    EXPECT_EQ(frame8[0], 9);
    EXPECT_EQ(frame16[0], 9);
}

}  // namespace
