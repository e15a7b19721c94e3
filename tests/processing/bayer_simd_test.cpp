#include "processing/bayer_simd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Value of one pixel of a three-row window (row 1 is the row demosaiced);
// colour_even and colour_odd are the row's colours, the rows above and below
// hold the other pair.
template <typename T>
void Reference_Pixel(Vector_Kernel kernel, const std::vector<T>& raw, int w, int x, int colour_even,
                     int colour_odd, T* o) {
    auto at = [&](int xx, int yy) { return static_cast<int>(raw[static_cast<std::size_t>(yy) * w + xx]); };
    const int own = (x & 1) ? colour_odd : colour_even;
    const int side = (x & 1) ? colour_even : colour_odd;
    const int c = at(x, 1);
    if (kernel == Vector_Kernel::Nearest) {
        // The 2x2 block from (x, 1): red and blue where they stand, green
        // right of a red or blue pixel, diagonally below a green one.
        if (own == 1) {
            o[side] = static_cast<T>(at(x + 1, 1));
            o[2 - side] = static_cast<T>(at(x, 2));
            o[1] = static_cast<T>(at(x + 1, 2));
        } else {
            o[own] = static_cast<T>(c);
            o[2 - own] = static_cast<T>(at(x + 1, 2));
            o[1] = static_cast<T>(at(x + 1, 1));
        }
        return;
    }
    if (own == 1) {
        o[1] = static_cast<T>(c);
        o[side] = static_cast<T>((at(x - 1, 1) + at(x + 1, 1) + 1) >> 1);
        o[2 - side] = static_cast<T>((at(x, 0) + at(x, 2) + 1) >> 1);
    } else {
        o[own] = static_cast<T>(c);
        o[1] = static_cast<T>((at(x - 1, 1) + at(x + 1, 1) + at(x, 0) + at(x, 2) + 2) >> 2);
        o[2 - own] = static_cast<T>((at(x - 1, 0) + at(x + 1, 0) + at(x - 1, 2) + at(x + 1, 2) + 2) >> 2);
    }
}

template <typename T>
void Check_Level(Vector_Kernel kernel, Vector_Level level) {
    std::mt19937 rng(99);
    const int max_value = sizeof(T) == 1 ? 255 : 65535;
    // Row colour layouts: R G, G R, B G, G B.
    const int layouts[4][2] = {{0, 1}, {1, 0}, {2, 1}, {1, 2}};
    for (int w : {40, 77, 130, 301})
        for (const auto& layout : layouts)
            for (int x0 : {1, 2, 5}) {
                SCOPED_TRACE("width " + std::to_string(w) + " layout " + std::to_string(layout[0]) +
                             std::to_string(layout[1]) + " from " + std::to_string(x0));
                std::vector<T> raw(static_cast<std::size_t>(w) * 3);
                // Full-scale extremes mixed with noise exercise the carries of
                // the four-sample mean.
                for (T& v : raw) v = static_cast<T>(rng() % 3 == 0 ? (rng() % 2) * max_value : rng() % (max_value + 1));
                // One spare pixel on each side shows writes outside the run.
                std::vector<T> out(static_cast<std::size_t>(w + 2) * 3, 7);
                T* row_out = out.data() + 3;
                const int x1 = w - 1;
                int begin = -1, end = -1;
                Demosaic_Run_Simd(kernel, level, raw.data() + w, w, row_out, x0, x1, layout[x0 & 1],
                                  layout[(x0 + 1) & 1], begin, end);
                ASSERT_LE(x0, begin);
                ASSERT_LE(begin, end);
                ASSERT_LE(end, x1);
                if (w >= 77) {
                    EXPECT_GT(end - begin, w / 3) << "the vector form did almost nothing";
                }
                for (int x = -1; x <= w; ++x) {
                    const T* got = row_out + 3 * x;
                    if (x < begin || x >= end) {
                        ASSERT_EQ(got[0], 7) << x;
                        ASSERT_EQ(got[1], 7) << x;
                        ASSERT_EQ(got[2], 7) << x;
                        continue;
                    }
                    T want[3];
                    Reference_Pixel(kernel, raw, w, x, layout[0], layout[1], want);
                    ASSERT_EQ(got[0], want[0]) << "column " << x;
                    ASSERT_EQ(got[1], want[1]) << "column " << x;
                    ASSERT_EQ(got[2], want[2]) << "column " << x;
                }
            }
}

TEST(Bayer_Simd_Test, EveryVectorFormMatchesTheFormulas) {
    const Vector_Level cpu = Cpu_Vector_Level();
    if (cpu == Vector_Level::None) GTEST_SKIP() << "no vector forms on this processor";
    for (Vector_Kernel kernel : {Vector_Kernel::Nearest, Vector_Kernel::Bilinear})
        for (Vector_Level level : {Vector_Level::Ssse3, Vector_Level::Avx2}) {
            if (static_cast<int>(level) > static_cast<int>(cpu)) continue;
            SCOPED_TRACE(std::string(kernel == Vector_Kernel::Nearest ? "nearest " : "bilinear ") +
                         (level == Vector_Level::Avx2 ? "AVX2" : "SSSE3"));
            Check_Level<uint8_t>(kernel, level);
            Check_Level<uint16_t>(kernel, level);
        }
}

TEST(Bayer_Simd_Test, NoVectorFormDoesNothing) {
    std::vector<uint8_t> raw(64 * 3, 5), out(64 * 3, 9);
    int begin = -1, end = -1;
    Demosaic_Run_Simd(Vector_Kernel::Bilinear, Vector_Level::None, raw.data() + 64, 64, out.data(), 1, 63, 0, 1,
                      begin, end);
    EXPECT_EQ(begin, 1);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(out, std::vector<uint8_t>(64 * 3, 9));
}

}  // namespace
