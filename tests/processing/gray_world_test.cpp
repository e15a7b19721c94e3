/*
 * Checks the gray-world white balance arithmetic in its three steps: summing the channels of the
 * pixels within a saturation limit, turning the sums into fixed-point gains, and scaling the
 * samples by those gains. Summing and scaling each exist in two forms, and the plain one serves as
 * the expected result for the other on the same seeded random pixels, over lengths that do and do
 * not fill whole vector runs. Hand-worked cases pin down the limit rule and the gains, which a
 * comparison of two forms alone could not.
 */
#include "processing/gray_world.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// Pixel counts around the vector runs (16 pixels of bytes, 8 of 16-bit
// samples) and past the 16-bit kernels' batches of 8192 runs.
const std::size_t kPixelCounts[] = {0, 1, 7, 8, 9, 15, 16, 17, 33, 1000, 70001};

// The channels are drawn downwards from a common base, so no sample can wrap below zero. For
// bytes, a base of 200 gives 197 to 200 on even pixels (200 / 64 = 3) and 0 to 200 on odd ones. A
// fixed seed repeats the same frame.
template <typename T>
std::vector<T> Random_Pixels(std::size_t pixels, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<T> f(pixels * 3);
    // Half the pixels near grey, so that both sides of the limit occur.
    for (std::size_t p = 0; p < pixels; ++p) {
        const unsigned base = random() % (std::numeric_limits<T>::max() + 1u);
        for (int c = 0; c < 3; ++c) {
            const unsigned spread = p % 2 == 0 ? base / 64 : base;
            const unsigned v = base - (spread == 0 ? 0 : random() % (spread + 1));
            f[p * 3 + c] = static_cast<T>(v);
        }
    }
    return f;
}

// T appears in no parameter, so the caller names it; the types of the two functions are deduced.
template <typename T, typename Vector_Sum, typename Plain_Sum>
void Sums_Agree(Vector_Sum vector_sum, Plain_Sum plain_sum, std::initializer_list<unsigned> limits) {
    for (std::size_t pixels : kPixelCounts)
        for (unsigned limit : limits) {
            SCOPED_TRACE(::testing::Message() << pixels << " pixels, limit " << limit);
            const std::vector<T> frame = Random_Pixels<T>(pixels, static_cast<unsigned>(pixels) + limit);
            Gray_World_Sums expected{}, got{};
            plain_sum(frame.data(), pixels, limit, nullptr, expected);
            vector_sum(frame.data(), pixels, limit, nullptr, got);
            for (int c = 0; c < 3; ++c) EXPECT_EQ(got.channel[c], expected.channel[c]) << c;
            // Without a copy buffer the sum of all samples is not gathered and stays at its
            // initial zero.
            EXPECT_EQ(got.all, 0u);

            // With a copy: the same sums, the sum of every sample, the samples.
            std::vector<T> copy(frame.size() + 4, 0), plain_copy(frame.size() + 4, 0);
            plain_sum(frame.data(), pixels, limit, plain_copy.data(), expected);
            vector_sum(frame.data(), pixels, limit, copy.data(), got);
            for (int c = 0; c < 3; ++c) EXPECT_EQ(got.channel[c], expected.channel[c]) << c;
            unsigned long long every = 0;
            for (T v : frame) every += v;
            EXPECT_EQ(got.all, every);
            EXPECT_EQ(expected.all, every);
            // Includes the four spare samples, so a nonzero value stored past the end by only one
            // form shows up here.
            EXPECT_EQ(copy, plain_copy);
            EXPECT_TRUE(std::equal(frame.begin(), frame.end(), copy.begin()));
        }
}

TEST(Gray_World_Test, VectorSumsAreThePlainSums) {
    // 0.99 and 0.9 of full scale as the balancer rounds them, everything
    // counting, and a limit the vector form leaves to the plain loop.
    Sums_Agree<uint8_t>(Gray_World_Sum<uint8_t>, Gray_World_Sum_Plain<uint8_t>, {252, 230, 255, 0});
    // 0.99 x 65535 = 64879.65 gives 64880, and 0.9 x 65535 = 58981.5 gives 58982.
    Sums_Agree<uint16_t>(Gray_World_Sum<uint16_t>, Gray_World_Sum_Plain<uint16_t>, {64880, 58982, 65535, 1000});
}

TEST(Gray_World_Test, SumsCountOnlyPixelsWithinTheLimit) {
    // (max - min) x 255 <= 252 x max: (100, 99, 98) and (200, 3, 50)
    // count, (100, 0, 98) and (200, 2, 50) do not; a black pixel counts and
    // adds nothing.
    std::vector<uint8_t> frame;
    // At the edge, 197 x 255 = 50235 is within 252 x 200 = 50400, while 198 x 255 = 50490 is not.
    // Five pixels repeated 20 times make 100, so the pattern shifts against runs of 16 and four
    // pixels are left over.
    for (int i = 0; i < 20; ++i)
        frame.insert(frame.end(), {100, 99, 98, 100, 0, 98, 0, 0, 0, 200, 2, 50, 200, 3, 50});
    Gray_World_Sums sums{};
    Gray_World_Sum<uint8_t>(frame.data(), frame.size() / 3, 252, nullptr, sums);
    EXPECT_EQ(sums.channel[0], 20u * (100 + 200));
    EXPECT_EQ(sums.channel[1], 20u * (99 + 3));
    EXPECT_EQ(sums.channel[2], 20u * (98 + 50));
}

template <typename T, typename Vector_Scale, typename Plain_Scale>
void Scales_Agree(Vector_Scale vector_scale, Plain_Scale plain_scale,
                  std::initializer_list<std::vector<uint32_t>> gain_sets) {
    for (std::size_t pixels : kPixelCounts)
        for (const std::vector<uint32_t>& gains : gain_sets) {
            SCOPED_TRACE(::testing::Message() << pixels << " pixels, gains " << gains[0] << " " << gains[1] << " "
                                              << gains[2]);
            std::vector<T> frame = Random_Pixels<T>(pixels, 99u + static_cast<unsigned>(pixels));
            frame.push_back(123);  // past the end: must stay
            std::vector<T> expected = frame;
            const unsigned long long expected_sum = plain_scale(expected.data(), pixels, gains.data());
            const unsigned long long sum = vector_scale(frame.data(), pixels, gains.data());
            EXPECT_EQ(frame, expected);
            EXPECT_EQ(sum, expected_sum);
            // The comparison above would still pass if both forms overwrote the extra sample
            // alike.
            EXPECT_EQ(frame.back(), 123);
        }
}

TEST(Gray_World_Test, VectorScalingIsThePlainScaling) {
    Scales_Agree<uint8_t>(Gray_World_Scale<uint8_t>, Gray_World_Scale_Plain<uint8_t>,
                          {{256, 256, 256}, {128, 160, 256}, {0, 77, 256}, {1, 255, 256}});
    // A gain of one is 65536 here, which no longer fits in 16 bits, hence the 32-bit gains.
    Scales_Agree<uint16_t>(Gray_World_Scale<uint16_t>, Gray_World_Scale_Plain<uint16_t>,
                           {{65536, 65536, 65536}, {32768, 40000, 65536}, {0, 1, 65535}, {65536, 12345, 0}});
}

// A gain is the smallest nonzero sum over the channel's own sum, in units of 1 / 2^bits: 125 / 250
// x 256 = 128 and 125 / 200 x 256 = 160. A third of 65536 comes out as 21845.
TEST(Gray_World_Test, GainsBringEveryChannelToTheWeakest) {
    struct Case {
        unsigned long long sums[3];
        int bits;
        uint32_t gains[3];
    };
    const Case cases[] = {
        {{250, 200, 125}, 8, {128, 160, 256}},
        {{1000, 1000, 1000}, 8, {256, 256, 256}},
        {{1000, 0, 500}, 16, {32768, 0, 65536}},  // an empty channel gets no gain
        {{3ull << 40, 1ull << 40, 1ull << 40}, 16, {21845, 65536, 65536}},
    };
    for (const Case& c : cases) {
        // Starts from a value no case expects, so a gain left unwritten fails, also where zero is
        // due.
        uint32_t gains[3] = {9, 9, 9};
        ASSERT_TRUE(Gray_World_Gains(c.sums, c.bits, gains));
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(gains[ch], c.gains[ch]) << c.sums[0] << " channel " << ch;
    }
    const unsigned long long nothing[3] = {0, 0, 0};
    uint32_t gains[3];
    // With all three sums zero there is no weakest channel to scale to, and the gains are not read
    // afterwards.
    EXPECT_FALSE(Gray_World_Gains(nothing, 8, gains));
}

}  // namespace
