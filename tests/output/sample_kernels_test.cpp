// The writers' sample loops at every vector level this processor runs,
// against the plain per-sample rule: every length (so that each vector width
// ends in each possible remainder), every misalignment of input and output,
// and the samples whose bytes or sign bit are all ones or all zeros.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output/sample_kernels.h"

namespace {

using Korvinex::Vector_Level;

uint16_t Swapped(uint16_t v) { return uint16_t(v << 8 | v >> 8); }

std::vector<Vector_Level> Levels_Here() {
    std::vector<Vector_Level> levels;
    for (Vector_Level l : {Vector_Level::Plain, Vector_Level::Ssse3, Vector_Level::Avx2})
        if (int(l) <= int(Korvinex::Best_Vector_Level())) levels.push_back(l);
    return levels;
}

std::string Level_Name(Vector_Level l) {
    switch (l) {
        case Vector_Level::Plain: return "plain";
        case Vector_Level::Ssse3: return "ssse3";
        case Vector_Level::Avx2: return "avx2";
    }
    return "?";
}

// Edge values first, then a spread of the rest.
std::vector<uint16_t> Samples(std::size_t n) {
    static const uint16_t edges[] = {0x0000, 0xFFFF, 0x8000, 0x7FFF, 0x00FF, 0xFF00, 0x0001, 0x0080, 0x8001, 0xFFFE};
    std::vector<uint16_t> s(n);
    uint32_t x = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = i < std::size(edges) ? edges[i] : uint16_t(x >> 9);
    }
    return s;
}

struct Kernel_Case {
    const char* name;
    void (*at)(Vector_Level, const uint16_t*, uint16_t*, std::size_t);
    void (*best)(const uint16_t*, uint16_t*, std::size_t);
    uint16_t (*rule)(uint16_t);
};

void PrintTo(const Kernel_Case& c, std::ostream* out) { *out << c.name; }

class Sample_Kernel : public ::testing::TestWithParam<Kernel_Case> {};

TEST_P(Sample_Kernel, EveryLevelFollowsThePlainRuleAndWritesNothingPastTheEnd) {
    const Kernel_Case c = GetParam();
    constexpr uint16_t Guard = 0xA55A;
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    lengths.push_back(1920 * 3 + 7);  // longer than any unrolled step, odd
    for (Vector_Level level : Levels_Here()) {
        for (std::size_t n : lengths) {
            for (std::size_t in_shift : {0, 1, 3}) {
                for (std::size_t out_shift : {0, 1, 2}) {
                    SCOPED_TRACE(Level_Name(level) + ", " + std::to_string(n) + " samples, input +" +
                                 std::to_string(in_shift) + ", output +" + std::to_string(out_shift));
                    std::vector<uint16_t> in(in_shift + n);
                    const std::vector<uint16_t> s = Samples(n);
                    std::copy(s.begin(), s.end(), in.begin() + long(in_shift));
                    std::vector<uint16_t> out(out_shift + n + 40, Guard);
                    c.at(level, in.data() + in_shift, out.data() + out_shift, n);
                    std::size_t wrong = 0;
                    for (std::size_t i = 0; i < n; ++i) wrong += out[out_shift + i] != c.rule(s[i]);
                    ASSERT_EQ(wrong, 0u);
                    for (std::size_t i = 0; i < out.size(); ++i) {
                        if (i < out_shift || i >= out_shift + n) {
                            ASSERT_EQ(out[i], Guard) << "at " << i;
                        }
                    }
                }
            }
        }
    }
}

TEST_P(Sample_Kernel, ChosenLevelMatchesThePlainLoop) {
    const Kernel_Case c = GetParam();
    const std::vector<uint16_t> in = Samples(1920 * 1080 + 13);
    std::vector<uint16_t> best(in.size()), plain(in.size());
    c.best(in.data(), best.data(), in.size());
    c.at(Vector_Level::Plain, in.data(), plain.data(), in.size());
    EXPECT_TRUE(best == plain);
}

INSTANTIATE_TEST_SUITE_P(
    Output, Sample_Kernel,
    ::testing::Values(Kernel_Case{"swap", Korvinex::Swap_Bytes_16_At, Korvinex::Swap_Bytes_16,
                                  [](uint16_t v) { return Swapped(v); }},
                      // FITS: BZERO 32768, so the stored value is v - 32768 as a
                      // signed number, high byte first.
                      Kernel_Case{"fits", Korvinex::To_Fits_16_At, Korvinex::To_Fits_16,
                                  [](uint16_t v) { return Swapped(uint16_t(int16_t(int32_t(v) - 32768))); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
