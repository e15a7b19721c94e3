/*
 * Runs the vector demosaic kernels on random five-row windows and compares the pixels they wrote
 * with a plain scalar evaluation of the same formulas. Check calls Demosaic_Run_Simd, which
 * reports the columns it covered through begin and end. Inside that span Reference_Pixel supplies
 * the expected triple; outside it the output must still hold its fill value. The tests step
 * through the kernels at the levels the processor offers, then cover the None level on its own.
 */
#include "processing/bayer_simd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Value of one pixel of row 2 of a five-row window, from the published
// formulas. colour_even and colour_odd are the colours of the row's even and
// odd columns; the rows above and below hold the other pair.
template <typename T>
void Reference_Pixel(Vector_Kernel kernel, const std::vector<T>& raw, int w, int x, int colour_even,
                     int colour_odd, int clip_max, T* o) {
    // Offsets count from row 2, the middle of the window, and reach two samples each way, so x
    // must lie in 2 to w - 3.
    auto at = [&](int dx, int dy) { return static_cast<int>(raw[static_cast<std::size_t>(2 + dy) * w + x + dx]); };
    auto clip = [clip_max](int v) { return static_cast<T>(std::min(std::max(v, 0), clip_max)); };
    // Colours are 0 red, 1 green, 2 blue, which makes 2 - c the opposite of red or blue: 2 - 0 = 2
    // and 2 - 2 = 0.
    const int own = (x & 1) ? colour_odd : colour_even;
    const int side = (x & 1) ? colour_even : colour_odd;  // colour of left and right
    const int C = at(0, 0), N = at(0, -1), S = at(0, 1), E = at(1, 0), W = at(-1, 0);
    const int D = at(-1, -1) + at(1, -1) + at(-1, 1) + at(1, 1);
    switch (kernel) {
        case Vector_Kernel::Nearest:
            // The 2x2 block from the pixel: red and blue where they stand,
            // green right of a red or blue pixel, diagonally below a green one.
            if (own == 1) {
                o[side] = static_cast<T>(E);
                o[2 - side] = static_cast<T>(S);
                o[1] = static_cast<T>(at(1, 1));
            } else {
                o[own] = static_cast<T>(C);
                o[2 - own] = static_cast<T>(at(1, 1));
                o[1] = static_cast<T>(E);
            }
            return;
        case Vector_Kernel::Bilinear:
            if (own == 1) {
                o[1] = static_cast<T>(C);
                // The added 1 rounds a half up: 10 and 11 give 22 >> 1 = 11. The four-sample means
                // below add 2 for the same reason.
                o[side] = static_cast<T>((W + E + 1) >> 1);
                o[2 - side] = static_cast<T>((N + S + 1) >> 1);
            } else {
                o[own] = static_cast<T>(C);
                o[1] = static_cast<T>((W + E + N + S + 2) >> 2);
                o[2 - own] = static_cast<T>((D + 2) >> 2);
            }
            return;
        case Vector_Kernel::Hq_Linear: {
            const int N2 = at(0, -2), S2 = at(0, 2), E2 = at(2, 0), W2 = at(-2, 0);
            if (own == 1) {
                o[1] = clip(C);
                // The weights add up to 8 (5 + 8 - 4 - 2 + 1), so a flat area keeps its value
                // after the shift by 3. The halved pair is rounded on its own first, and a vector
                // form must round at the same point to match.
                o[side] = clip((5 * C + 4 * (E + W) - D - E2 - W2 + ((N2 + S2 + 1) >> 1) + 4) >> 3);
                o[2 - side] = clip((5 * C + 4 * (N + S) - D - N2 - S2 + ((E2 + W2 + 1) >> 1) + 4) >> 3);
            } else {
                o[own] = clip(C);
                o[1] = clip((2 * (N + S + E + W) + 4 * C - (N2 + S2 + E2 + W2) + 4) >> 3);
                // Here 8 + 6 - 6 = 8 keeps flat areas unchanged. The 3/2 weight is rounded before
                // it is subtracted, so folding it into the final rounding could change results by
                // one.
                o[2 - own] = clip((2 * D + 6 * C - ((3 * (N2 + S2 + E2 + W2) + 1) >> 1) + 4) >> 3);
            }
            return;
        }
    }
}

template <typename T>
void Check(Vector_Kernel kernel, Vector_Level level, int clip_max) {
    // The fixed seed gives each call the same sequence of samples, so a failure can be repeated.
    std::mt19937 rng(99);
    const int full_scale = sizeof(T) == 1 ? 255 : 65535;
    // Row colour layouts: R G, G R, B G, G B.
    const int layouts[4][2] = {{0, 1}, {1, 0}, {2, 1}, {1, 2}};
    for (int w : {40, 77, 130, 301})
        for (const auto& layout : layouts)
            for (int x0 : {2, 3, 6}) {
                // Starts of 2 and 6 fall on an even column and 3 on an odd one, so both phases of
                // the colour pattern begin a run.
                SCOPED_TRACE("width " + std::to_string(w) + " layout " + std::to_string(layout[0]) +
                             std::to_string(layout[1]) + " from " + std::to_string(x0));
                std::vector<T> raw(static_cast<std::size_t>(w) * 5);
                // Full-scale extremes mixed with noise: the carries of the
                // four-sample mean and the overshoots of the filters both ways.
                for (T& v : raw)
                    v = static_cast<T>(rng() % 3 == 0 ? (rng() % 2) * full_scale : rng() % (full_scale + 1));
                // One spare pixel on each side shows writes outside the run.
                std::vector<T> out(static_cast<std::size_t>(w + 2) * 3, 7);
                // row_out is column 0; the spare pixels are columns -1 and w.
                T* row_out = out.data() + 3;
                // The end is exclusive: the last column, w - 3, still has the two right-hand
                // neighbours the widest filter reads.
                const int x1 = w - 2;
                int begin = -1, end = -1;
                // The colours are passed relative to x0, not to column 0: layout R G from column 3
                // passes green first, then red.
                Demosaic_Run_Simd(kernel, level, raw.data() + 2 * w, w, row_out, x0, x1, layout[x0 & 1],
                                  layout[(x0 + 1) & 1], clip_max, begin, end);
                ASSERT_LE(x0, begin);
                ASSERT_LE(begin, end);
                ASSERT_LE(end, x1);
                // At width 77 more than 25 pixels must be covered; at width 40 even an empty run
                // is accepted.
                if (w >= 77) {
                    EXPECT_GT(end - begin, w / 3) << "the vector form did almost nothing";
                }
                for (int x = -1; x <= w; ++x) {
                    const T* got = row_out + 3 * x;
                    if (x < begin || x >= end) {
                        ASSERT_EQ((std::vector<int>{got[0], got[1], got[2]}), (std::vector<int>{7, 7, 7})) << x;
                        continue;
                    }
                    T want[3];
                    // Unlike the call above, the reference takes its colours by absolute column
                    // parity, so the layout goes in unswapped.
                    Reference_Pixel(kernel, raw, w, x, layout[0], layout[1], clip_max, want);
                    ASSERT_EQ((std::vector<int>{got[0], got[1], got[2]}), (std::vector<int>{want[0], want[1], want[2]}))
                        << "column " << x;
                }
            }
}

TEST(Bayer_Simd_Test, EveryVectorFormMatchesTheFormulas) {
    const Vector_Level cpu = Cpu_Vector_Level();
    if (cpu == Vector_Level::None) GTEST_SKIP() << "no vector forms on this processor";
    for (Vector_Kernel kernel : {Vector_Kernel::Nearest, Vector_Kernel::Bilinear, Vector_Kernel::Hq_Linear})
        for (Vector_Level level : {Vector_Level::Ssse3, Vector_Level::Avx2}) {
            // Levels are compared as numbers, so the enumerators must keep rising with capability.
            if (static_cast<int>(level) > static_cast<int>(cpu)) continue;
            SCOPED_TRACE(std::string(kernel == Vector_Kernel::Nearest    ? "nearest "
                                     : kernel == Vector_Kernel::Bilinear ? "bilinear "
                                                                         : "hq linear ") +
                         (level == Vector_Level::Avx2 ? "AVX2" : "SSSE3"));
            Check<uint8_t>(kernel, level, 255);
            Check<uint16_t>(kernel, level, 65535);
            // The samples still reach 65535 here, so the Hq_Linear clip also acts on a pixel's own
            // colour: 50000 becomes 4095. Nearest and Bilinear ignore the limit.
            Check<uint16_t>(kernel, level, 4095);
        }
}

TEST(Bayer_Simd_Test, NoVectorFormDoesNothing) {
    std::vector<uint8_t> raw(64 * 5, 5), out(64 * 3, 9);
    int begin = -1, end = -1;
    Demosaic_Run_Simd(Vector_Kernel::Bilinear, Vector_Level::None, raw.data() + 128, 64, out.data(), 2, 62, 0, 1,
                      255, begin, end);
    // An empty run is reported as begin == end == x0, which replaces the initial -1 values.
    EXPECT_EQ(begin, 2);
    EXPECT_EQ(end, 2);
    EXPECT_EQ(out, std::vector<uint8_t>(64 * 3, 9));
}

}  // namespace
