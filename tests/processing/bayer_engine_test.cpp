/*
 * Runs a Bayer_Engine over small synthetic mosaics and checks the colour frames it returns. Raw
 * frames are built from flat colours, ramps, stripes, noise or scattered bright samples, passed
 * through Demosaic, and compared with the known scene, with a plain per-pixel Reference or with
 * another run of the engine. Colour_Of and In_Frame carry the shared assumptions, namely which
 * colour a site has and which pixels an algorithm leaves black, so an error there would show up in
 * many tests at once. The later tests cover clipping, rejected arguments, very small frames and
 * the Lab conversion.
 */
#include "processing/bayer_engine.h"

#include "core/log.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The pattern numbers as the camera processors and the capture engine use
// them, spelled out as the 2x2 cell read row by row.
struct Pattern_Case {
    int id;
    const char* letters;
};
// Tests use the id both as the engine's pattern argument and as an index into tables such as
// swapped, so entry i must keep id i.
const Pattern_Case kPatterns[] = {{0, "RGGB"}, {1, "BGGR"}, {2, "GBRG"}, {3, "GRBG"}};

const int kAlgorithms[] = {Debayer_Nearest, Debayer_Bilinear, Debayer_Hq_Linear, Debayer_Ahd};

// The low bits of x and y pick the letter: in GBRG, (1, 2) reads index 0 * 2 + 1, which is B. The
// result is the channel position in the output, 0 red, 1 green and 2 blue, so 2 minus a red or
// blue result gives the other one.
int Colour_Of(const char* letters, int x, int y) {
    const char c = letters[(y & 1) * 2 + (x & 1)];
    return c == 'R' ? 0 : c == 'G' ? 1 : 2;
}

// Width of the black frame each algorithm leaves around its result (-1: the
// nearest-neighbour kernel's last row and column only).
int Frame_Of(int algorithm) {
    switch (algorithm) {
        case Debayer_Nearest: return -1;
        case Debayer_Bilinear: return 1;
        case Debayer_Hq_Linear: return 2;
        // AHD leaves no black frame; it fills its edge pixels from their neighbours instead.
        default: return 0;
    }
}

// When the image is too small for the filter, every pixel counts as frame: with a border of 1, a
// 2x2 image has only x < 1 or x >= 1. Callers can then skip all neighbour reads.
bool In_Frame(int algorithm, int x, int y, int w, int h) {
    const int f = Frame_Of(algorithm);
    if (f < 0) return x == w - 1 || y == h - 1;
    return x < f || y < f || x >= w - f || y >= h - f;
}

// Samples are stored row by row without padding and start at zero, which the single-dot test
// relies on. At returns an int so that sums and negative differences can be formed from it.
// Neither accessor checks its coordinates.
template <typename T>
struct Frame {
    int w = 0, h = 0;
    std::vector<T> s;
    Frame(int width, int height) : w(width), h(height), s(static_cast<std::size_t>(width) * height) {}
    int At(int x, int y) const { return s[static_cast<std::size_t>(y) * w + x]; }
    T& Set(int x, int y) { return s[static_cast<std::size_t>(y) * w + x]; }
};

// Each site keeps only the one of the three values its filter letter lets through. The values must
// fit T, since the cast would silently cut them.
template <typename T>
Frame<T> Mosaic_Of(int w, int h, const char* letters, int red, int green, int blue) {
    Frame<T> f(w, h);
    const int v[3] = {red, green, blue};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) f.Set(x, y) = static_cast<T>(v[Colour_Of(letters, x, y)]);
    return f;
}

// The seed makes a run repeatable, but standard libraries may turn the same generator output into
// different values. Tests therefore take their expectations from the frame itself and not from
// fixed numbers.
template <typename T>
Frame<T> Noise(int w, int h, int max_value, unsigned seed) {
    Frame<T> f(w, h);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> dist(0, max_value);
    for (T& v : f.s) v = static_cast<T>(dist(rng));
    return f;
}

// A dark frame with scattered full-scale samples: the sharpest edges the
// gradient-corrected filters see, where they overshoot both ways.
template <typename T>
Frame<T> Sparse_Stars(int w, int h, int max_value, unsigned seed) {
    Frame<T> f(w, h);
    std::mt19937 rng(seed);
    // About one sample in seven becomes full scale. The others draw a second number and get 0 to
    // 3, so the background is not perfectly flat.
    for (T& v : f.s) v = static_cast<T>(rng() % 7 == 0 ? max_value : rng() % 4);
    return f;
}

// Calls the 8-bit or the 16-bit entry point according to T. The output is filled with fill before
// the call, so a caller can choose a value that shows up where the engine has written nothing.
template <typename T>
std::vector<T> Demosaic(Bayer_Engine& engine, const Frame<T>& raw, int pattern, int algorithm,
                        int full_range = 1, int adc_bits = 16, T fill = 0) {
    std::vector<T> rgb(raw.s.size() * 3, fill);
    // The branch is settled at compile time; with a plain if, both calls would have to compile and
    // one would get the wrong pointer type.
    if constexpr (sizeof(T) == 1) {
        engine.Demosaic_8(raw.s.data(), rgb.data(), pattern, 2, algorithm, static_cast<uint16_t>(raw.w),
                          static_cast<uint16_t>(raw.h), full_range, adc_bits);
    } else {
        engine.Demosaic_16(raw.s.data(), rgb.data(), pattern, 2, algorithm, static_cast<uint16_t>(raw.w),
                           static_cast<uint16_t>(raw.h), full_range, adc_bits);
    }
    return rgb;
}

// The published formulas, pixel by pixel, as a reference for the kernels.
template <typename T>
std::vector<T> Reference(const Frame<T>& f, const char* letters, int algorithm, int maxv) {
    const int w = f.w, h = f.h;
    std::vector<T> out(f.s.size() * 3, 0);
    // The gradient formulas can leave the range at both ends. With maxv 255, a green value between
    // bright neighbours can reach (2 * 1020 + 4 * 255 + 4) >> 3 = 383 and becomes 255, while a
    // lone bright sample two pixels away gives -32 and becomes 0.
    auto clip = [maxv](int v) { return static_cast<T>(std::min(std::max(v, 0), maxv)); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            T* o = &out[(static_cast<std::size_t>(y) * w + x) * 3];
            // Frame pixels stay at the zero the vector started with, and leaving here keeps the
            // neighbour reads below inside the image.
            if (In_Frame(algorithm, x, y, w, h)) continue;
            const int own = Colour_Of(letters, x, y);
            if (algorithm == Debayer_Nearest) {
                // Any 2x2 block holds one red and one blue site, so this loop sets both channels
                // exactly once wherever the block starts.
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const int c = Colour_Of(letters, x + dx, y + dy);
                        if (c != 1) o[c] = static_cast<T>(f.At(x + dx, y + dy));
                    }
                // The block has two greens. From a green site the diagonal one is taken, not the
                // pixel's own sample; from a red or blue site it is the one to the right.
                o[1] = static_cast<T>(own == 1 ? f.At(x + 1, y + 1) : f.At(x + 1, y));
                continue;
            }
            const int C = f.At(x, y), N = f.At(x, y - 1), S = f.At(x, y + 1), E = f.At(x + 1, y), W = f.At(x - 1, y);
            const int D = f.At(x - 1, y - 1) + f.At(x + 1, y - 1) + f.At(x - 1, y + 1) + f.At(x + 1, y + 1);
            // On a green site the left and right neighbours share one colour and those above and
            // below have the other, so these two name the channels to fill. On a red or blue site
            // both are green and go unused.
            const int side = Colour_Of(letters, x + 1, y), updown = Colour_Of(letters, x, y + 1);
            if (algorithm == Debayer_Bilinear) {
                if (own == 1) {
                    o[1] = static_cast<T>(C);
                    // Adding half the divisor before the shift rounds halves up: neighbours 10 and
                    // 13 give 24 >> 1 = 12. The kernels must round the same way, since results are
                    // compared exactly.
                    o[side] = static_cast<T>((W + E + 1) >> 1);
                    o[updown] = static_cast<T>((N + S + 1) >> 1);
                } else {
                    o[own] = static_cast<T>(C);
                    o[1] = static_cast<T>((W + E + N + S + 2) >> 2);
                    // The four diagonal neighbours of a red site are blue and those of a blue site
                    // are red.
                    o[2 - own] = static_cast<T>((D + 2) >> 2);
                }
                continue;
            }
            const int N2 = f.At(x, y - 2), S2 = f.At(x, y + 2), E2 = f.At(x + 2, y), W2 = f.At(x - 2, y);
            if (own == 1) {
                o[1] = clip(C);
                // The weights add up to 8, 5 + 8 - 4 - 2 + 1, so a flat area keeps its level: all
                // samples at 100 give (800 + 4) >> 3 = 100. The halved pair is rounded on its own
                // before it enters the sum, and moving that step would change some results by one.
                o[side] = clip((5 * C + 4 * (E + W) - D - E2 - W2 + ((N2 + S2 + 1) >> 1) + 4) >> 3);
                o[updown] = clip((5 * C + 4 * (N + S) - D - N2 - S2 + ((E2 + W2 + 1) >> 1) + 4) >> 3);
            } else {
                o[own] = clip(C);
                o[1] = clip((2 * (N + S + E + W) + 4 * C - (N2 + S2 + E2 + W2) + 4) >> 3);
                // D is a sum of four samples, so the weights are 8 + 6 - 6 = 8 and flat areas are
                // kept here as well.
                o[2 - own] = clip((2 * D + 6 * C - ((3 * (N2 + S2 + E2 + W2) + 1) >> 1) + 4) >> 3);
            }
        }
    return out;
}

// Index of the first pixel where two results differ, or -1.
template <typename T>
long First_Difference(const std::vector<T>& a, const std::vector<T>& b) {
    // Different sizes are reported as a difference at pixel 0, which keeps the loop below from
    // reading past the shorter vector.
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i / 3);
    return -1;
}

using Log_Capture = kvx_test::Log_Stderr_Capture;

// For each pattern and algorithm, builds the mosaic of one flat colour and requires that colour at
// each computed pixel and black at each frame pixel.
template <typename T>
void Expect_Colour_Everywhere(int w, int h, int red, int green, int blue) {
    Bayer_Engine engine;
    for (const Pattern_Case& p : kPatterns)
        for (int algorithm : kAlgorithms) {
            SCOPED_TRACE(std::string(p.letters) + " algorithm " + std::to_string(algorithm) + " " +
                         std::to_string(sizeof(T) * 8) + "-bit");
            const Frame<T> raw = Mosaic_Of<T>(w, h, p.letters, red, green, blue);
            const std::vector<T> rgb = Demosaic(engine, raw, p.id, algorithm);
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const T* o = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
                    const bool frame = In_Frame(algorithm, x, y, w, h);
                    const int want[3] = {frame ? 0 : red, frame ? 0 : green, frame ? 0 : blue};
                    // Every wrong pixel is counted but only the first three are printed, so a
                    // broken kernel does not flood the log. The unary plus makes 8-bit samples
                    // print as numbers and not as characters.
                    if ((o[0] != want[0] || o[1] != want[1] || o[2] != want[2]) && wrong++ < 3)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is (" << +o[0] << ", " << +o[1] << ", "
                                      << +o[2] << ")";
                }
            EXPECT_EQ(wrong, 0);
        }
}

// ---------------------------------------------------------------------------

// A mosaic whose red, green and blue sites each hold one value must come
// out as that colour everywhere the algorithm computes, for every pattern
// number: this pins the numbering 0 RGGB, 1 BGGR, 2 GBRG, 3 GRBG.
TEST(Bayer_Engine_Test, FlatColoursComeOutUnchangedInEveryPattern) {
    struct Colour_Case {
        int r, g, b;
    };
    // The pure colours show leakage between channels, which the grey case would hide; the mixed
    // one shows exchanged channels.
    const Colour_Case colours[] = {{200, 100, 30}, {77, 77, 77}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (const Colour_Case& c : colours) {
        SCOPED_TRACE("colour " + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        Expect_Colour_Everywhere<uint8_t>(37, 23, c.r, c.g, c.b);
        // Multiplying by 257 spreads 8-bit levels over the 16-bit range: 255 becomes 65535 and 200
        // becomes 51400. The odd width and height make the last column and row end in the middle
        // of a pattern cell.
        Expect_Colour_Everywhere<uint16_t>(37, 23, c.r * 257, c.g * 257, c.b * 257);
    }
}

TEST(Bayer_Engine_Test, LinearRampsAreReproducedExactly) {
    // A grey ramp is linear in x and y; the bilinear, gradient-corrected and
    // homogeneity-directed interpolations all reproduce it inside their frame.
    Bayer_Engine engine;
    const int w = 64, h = 40;
    for (const Pattern_Case& p : kPatterns) {
        Frame<uint16_t> raw(w, h);
        // The largest value is 1000 + 37 * 63 + 91 * 39 = 6880, so the ramp neither wraps nor
        // clips.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) raw.Set(x, y) = static_cast<uint16_t>(1000 + 37 * x + 91 * y);
        // The nearest-neighbour kernel is left out because it copies samples from the right and
        // below, which on a ramp are off by the slope.
        for (int algorithm : {Debayer_Bilinear, Debayer_Hq_Linear, Debayer_Ahd}) {
            SCOPED_TRACE(std::string(p.letters) + " algorithm " + std::to_string(algorithm));
            const std::vector<uint16_t> rgb = Demosaic(engine, raw, p.id, algorithm);
            // AHD's edge pixels are averages of whatever neighbours exist and do not follow a
            // ramp: at (0, 0) a red site would get green (1037 + 1091) / 2 = 1064 instead of 1000.
            // The comparison therefore starts three pixels in.
            const int inner = algorithm == Debayer_Ahd ? 3 : Frame_Of(algorithm);
            int wrong = 0;
            for (int y = inner; y < h - inner; ++y)
                for (int x = inner; x < w - inner; ++x)
                    for (int c = 0; c < 3; ++c)
                        if (rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] != raw.At(x, y)) ++wrong;
            EXPECT_EQ(wrong, 0);
        }
    }
}

// The kernels (vector forms included) against the formulas, on noise and on
// scattered bright samples, at widths that leave odd tails and misaligned
// rows, in every pattern and both sample sizes.
TEST(Bayer_Engine_Test, SinglePassKernelsMatchTheFormulas) {
    struct Size_Case {
        int w, h;
    };
    // The small sizes are the limits of the filters: 3x3 leaves the bilinear kernel one pixel to
    // compute and the 5x5 filter none, and 2x2 leaves the nearest-neighbour kernel one. In 1x5 and
    // 7x1 everything is frame.
    const Size_Case sizes[] = {{101, 9}, {64, 7}, {33, 6}, {3, 3}, {2, 2}, {1, 5}, {7, 1}};
    Bayer_Engine engine;
    for (const Size_Case& size : sizes)
        for (const Pattern_Case& p : kPatterns)
            for (int algorithm : {Debayer_Nearest, Debayer_Bilinear, Debayer_Hq_Linear}) {
                SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " " + p.letters +
                             " algorithm " + std::to_string(algorithm));
                const Frame<uint8_t> noise8 = Noise<uint8_t>(size.w, size.h, 255, 7);
                const Frame<uint8_t> stars8 = Sparse_Stars<uint8_t>(size.w, size.h, 255, 8);
                const Frame<uint16_t> noise16 = Noise<uint16_t>(size.w, size.h, 65535, 9);
                const Frame<uint16_t> stars16 = Sparse_Stars<uint16_t>(size.w, size.h, 65535, 10);
                const Frame<uint16_t> noise12 = Noise<uint16_t>(size.w, size.h, 4095, 11);
                // The output starts at 99 while the reference has 0 in the frame, so equality also
                // proves that the kernels write the black frame themselves.
                EXPECT_EQ(First_Difference(Demosaic(engine, noise8, p.id, algorithm, 0, 8, uint8_t{99}),
                                           Reference(noise8, p.letters, algorithm, 255)),
                          -1);
                EXPECT_EQ(First_Difference(Demosaic(engine, stars8, p.id, algorithm, 0, 8, uint8_t{99}),
                                           Reference(stars8, p.letters, algorithm, 255)),
                          -1);
                // The ADC depth is 12 here but the reference clips at 65535: with full range on,
                // the depth must not lower the limit. The noise12 check below turns full range off
                // and expects 4095.
                EXPECT_EQ(First_Difference(Demosaic(engine, noise16, p.id, algorithm, 1, 12, uint16_t{99}),
                                           Reference(noise16, p.letters, algorithm, 65535)),
                          -1);
                EXPECT_EQ(First_Difference(Demosaic(engine, stars16, p.id, algorithm, 1, 16, uint16_t{99}),
                                           Reference(stars16, p.letters, algorithm, 65535)),
                          -1);
                EXPECT_EQ(First_Difference(Demosaic(engine, noise12, p.id, algorithm, 0, 12, uint16_t{99}),
                                           Reference(noise12, p.letters, algorithm, 4095)),
                          -1);
            }
}

TEST(Bayer_Engine_Test, NearestNeighbourTakesTheBlockToTheRightAndBelow) {
    Bayer_Engine engine;
    // At six samples per row, index 7 is (1, 1) and index 8 is (2, 1).
    const Frame<uint8_t> raw = Noise<uint8_t>(6, 4, 255, 3);
    const std::vector<uint8_t> rgb = Demosaic(engine, raw, Bayer_RGGB, Debayer_Nearest);
    const std::vector<uint8_t> p00(rgb.begin(), rgb.begin() + 3), p10(rgb.begin() + 3, rgb.begin() + 6);
    EXPECT_EQ(p00, (std::vector<uint8_t>{raw.s[0], raw.s[1], raw.s[7]}));   // S(0,0), S(1,0), S(1,1)
    EXPECT_EQ(p10, (std::vector<uint8_t>{raw.s[2], raw.s[8], raw.s[7]}));   // S(2,0), S(2,1), S(1,1)
}

// A frame that must come out in blue-green-red order (the AVI and BMP
// outputs) is demosaiced with red and blue exchanged in the pattern.
TEST(Bayer_Engine_Test, ExchangedPatternGivesBlueGreenRedOrder) {
    // Indexed by pattern number, so RGGB pairs with BGGR and GBRG with GRBG. The green sites are
    // the same within a pair; only red and blue trade places, which sends each sample to the
    // opposite outer channel.
    const int swapped[4] = {Bayer_BGGR, Bayer_RGGB, Bayer_GRBG, Bayer_GBRG};
    Bayer_Engine engine;
    const Frame<uint8_t> raw = Noise<uint8_t>(45, 21, 255, 21);
    for (const Pattern_Case& p : kPatterns) {
        for (int algorithm : {Debayer_Nearest, Debayer_Bilinear, Debayer_Hq_Linear}) {
            SCOPED_TRACE(std::string(p.letters) + " algorithm " + std::to_string(algorithm));
            std::vector<uint8_t> rgb = Demosaic(engine, raw, p.id, algorithm);
            // Turns the normal result into blue-green-red order, so it has to equal the exchanged
            // run sample for sample.
            for (std::size_t i = 0; i < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
            EXPECT_EQ(First_Difference(Demosaic(engine, raw, swapped[p.id], algorithm), rgb), -1);
        }
        // AHD judges homogeneity in CIELab, which is not symmetric in red
        // and blue; a flat colour still lands in the exchanged channels.
        const Frame<uint8_t> flat = Mosaic_Of<uint8_t>(30, 30, p.letters, 210, 120, 40);
        const std::vector<uint8_t> bgr = Demosaic(engine, flat, swapped[p.id], Debayer_Ahd);
        for (std::size_t i = 0; i < bgr.size(); i += 3)
            ASSERT_EQ((std::vector<int>{bgr[i], bgr[i + 1], bgr[i + 2]}), (std::vector<int>{40, 120, 210}));
    }
}

// Row bands and AHD tiles on several threads give exactly the result of
// one thread, across band and tile seams.
TEST(Bayer_Engine_Test, ThreadedResultEqualsSingleThreadedResult) {
    // The engines differ only in their thread argument, and the single-threaded one supplies the
    // reference.
    Bayer_Engine one(1), three(3), all(0);
    struct Size_Case {
        int w, h;
    };
    // 530 x 270 cuts AHD tiles at 0, 250 and 500 across and 0 and 250 down.
    const Size_Case sizes[] = {{530, 270}, {257, 131}, {96, 64}};
    for (const Size_Case& size : sizes)
        for (int algorithm : kAlgorithms)
            for (const Pattern_Case& p : {kPatterns[0], kPatterns[3]}) {
                SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " " + p.letters +
                             " algorithm " + std::to_string(algorithm));
                const Frame<uint8_t> raw8 = Noise<uint8_t>(size.w, size.h, 255, 5);
                const Frame<uint16_t> raw16 = Sparse_Stars<uint16_t>(size.w, size.h, 4095, 6);
                // Equality is exact, with no tolerance: a seam that used different neighbours or
                // was written by the wrong band would show even if it were off by one.
                const std::vector<uint8_t> ref8 = Demosaic(one, raw8, p.id, algorithm);
                EXPECT_EQ(First_Difference(Demosaic(three, raw8, p.id, algorithm), ref8), -1);
                EXPECT_EQ(First_Difference(Demosaic(all, raw8, p.id, algorithm), ref8), -1);
                const std::vector<uint16_t> ref16 = Demosaic(one, raw16, p.id, algorithm, 0, 12);
                EXPECT_EQ(First_Difference(Demosaic(three, raw16, p.id, algorithm, 0, 12), ref16), -1);
                EXPECT_EQ(First_Difference(Demosaic(all, raw16, p.id, algorithm, 0, 12), ref16), -1);
            }
}

// AHD interpolates along edges: stripes of two grey levels (equal colour
// differences on both sides) come back exactly, where interpolating across
// the stripes, as the bilinear kernel does, smears every edge.
TEST(Bayer_Engine_Test, AhdFollowsStripesExactly) {
    Bayer_Engine engine;
    const int w = 64, h = 48;
    // Red minus green and green minus blue are 20 in both greys. With colour differences constant
    // across the edge, interpolating along the stripe can recover the exact values.
    const int light[3] = {180, 160, 140}, dark[3] = {60, 40, 20};
    for (const Pattern_Case& p : kPatterns)
        for (bool vertical : {true, false}) {
            SCOPED_TRACE(std::string(p.letters) + (vertical ? " vertical" : " horizontal"));
            Frame<uint16_t> raw(w, h);
            std::vector<uint16_t> ideal(raw.s.size() * 3);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Stripes are five pixels wide, so x from 0 to 4 is light and 5 to 9 dark. The
                    // odd width puts edges on both even and odd positions of the pattern.
                    const int* scene = ((vertical ? x : y) / 5) % 2 ? dark : light;
                    raw.Set(x, y) = static_cast<uint16_t>(scene[Colour_Of(p.letters, x, y)] * 64);
                    for (int c = 0; c < 3; ++c)
                        ideal[(static_cast<std::size_t>(y) * w + x) * 3 + c] = static_cast<uint16_t>(scene[c] * 64);
                }
            const std::vector<uint16_t> ahd = Demosaic(engine, raw, p.id, Debayer_Ahd);
            const std::vector<uint16_t> bilinear = Demosaic(engine, raw, p.id, Debayer_Bilinear);
            int ahd_wrong = 0, bilinear_wrong = 0;
            for (int y = 3; y < h - 3; ++y)
                for (int x = 3; x < w - 3; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3 + c;
                        if (ahd[i] != ideal[i]) ++ahd_wrong;
                        if (bilinear[i] != ideal[i]) ++bilinear_wrong;
                    }
            EXPECT_EQ(ahd_wrong, 0);
            // Shows that the scene is hard enough: if the bilinear kernel got it right as well,
            // the exact AHD result would prove little about following edges.
            EXPECT_GT(bilinear_wrong, 100);
        }
}

TEST(Bayer_Engine_Test, AhdWritesEveryPixelOnce) {
    // Outputs start at a value no result can have (clip 4095), so a pixel
    // that no tile or border pass wrote stands out.
    Bayer_Engine engine;
    // 506 and 257 end 6 and 7 pixels beyond a multiple of the 250-pixel tile step, and 7x7 is
    // small enough to consist mostly of border.
    const int sizes[][2] = {{200, 150}, {320, 240}, {506, 257}, {7, 7}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        const Frame<uint16_t> raw = Noise<uint16_t>(size[0], size[1], 4095, 17);
        const std::vector<uint16_t> rgb = Demosaic(engine, raw, Bayer_GBRG, Debayer_Ahd, 0, 12, uint16_t{65535});
        EXPECT_EQ(std::count(rgb.begin(), rgb.end(), uint16_t{65535}), 0);
        EXPECT_LE(*std::max_element(rgb.begin(), rgb.end()), 4095);
    }
}

TEST(Bayer_Engine_Test, AhdBorderAveragesTheNeighbours) {
    Bayer_Engine engine;
    const Frame<uint8_t> raw = Noise<uint8_t>(16, 16, 255, 23);
    const std::vector<uint8_t> rgb = Demosaic(engine, raw, Bayer_RGGB, Debayer_Ahd);
    EXPECT_EQ(rgb[0], raw.At(0, 0));
    // The corner is a red site whose only green neighbours are to the right and below. Their
    // average is cut, not rounded: 10 and 13 give 11, where the bilinear kernel's rounding would
    // give 12.
    EXPECT_EQ(rgb[1], (raw.At(1, 0) + raw.At(0, 1)) / 2);
    EXPECT_EQ(rgb[2], raw.At(1, 1));
}

TEST(Bayer_Engine_Test, SixteenBitResultsClipAtTheAdcDepth) {
    Bayer_Engine engine;
    const Frame<uint16_t> stars = Sparse_Stars<uint16_t>(80, 60, 4095, 31);
    const Frame<uint16_t> bright = Mosaic_Of<uint16_t>(40, 30, "RGGB", 65535, 65535, 65535);
    for (int algorithm : {Debayer_Hq_Linear, Debayer_Ahd}) {
        SCOPED_TRACE("algorithm " + std::to_string(algorithm));
        // 12 ADC bits without full-range mapping: nothing above 4095.
        const std::vector<uint16_t> clipped = Demosaic(engine, stars, Bayer_RGGB, algorithm, 0, 12);
        EXPECT_LE(*std::max_element(clipped.begin(), clipped.end()), 4095);
        // The bright samples sit exactly at the limit and are kept at their own sites, so the
        // maximum has to be reached and not just respected.
        EXPECT_EQ(*std::max_element(clipped.begin(), clipped.end()), 4095);
        // The input itself is above the 12-bit limit here, so samples that are merely copied have
        // to be clipped too.
        const std::vector<uint16_t> capped = Demosaic(engine, bright, Bayer_RGGB, algorithm, 0, 12);
        EXPECT_EQ(*std::max_element(capped.begin(), capped.end()), 4095);
        // Full-range data passes up to 65535.
        const std::vector<uint16_t> full = Demosaic(engine, bright, Bayer_RGGB, algorithm, 1, 12);
        // Reads the red channel of pixel (20, 15) in the 40-pixel-wide frame, well away from the
        // black border of the 5x5 filter.
        EXPECT_EQ(full[(15 * 40 + 20) * 3], 65535);
        // The overshoot of the gradient-corrected filters never wraps below 0.
        const Frame<uint16_t> dot = [] {
            Frame<uint16_t> f(20, 20);
            f.Set(10, 10) = 4095;
            return f;
        }();
        const std::vector<uint16_t> around = Demosaic(engine, dot, Bayer_RGGB, algorithm, 0, 12);
        EXPECT_LE(*std::max_element(around.begin(), around.end()), 4095);
    }
}

TEST(Bayer_Engine_Test, NothingHappensWithoutAPatternOrInModeZero) {
    Bayer_Engine engine;
    const Frame<uint8_t> raw = Noise<uint8_t>(20, 10, 255, 41);
    for (int algorithm : kAlgorithms) {
        // The values directly below and above the valid numbers 0 to 3.
        for (int pattern : {-1, 4}) {
            Log_Capture log;
            std::vector<uint8_t> rgb(raw.s.size() * 3, 123);
            engine.Demosaic_8(raw.s.data(), rgb.data(), pattern, 2, algorithm, 20, 10, 0, 8);
            EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 123), static_cast<long>(rgb.size()));
            // Without a usable pattern the call returns silently, unlike an unknown algorithm,
            // which is logged.
            EXPECT_EQ(log.Text(), "");
        }
        Log_Capture log;
        std::vector<uint16_t> rgb16(raw.s.size() * 3, 123);
        // Widens the 8-bit noise sample by sample, so the 16-bit call gets an input of the same
        // size.
        std::vector<uint16_t> raw16(raw.s.begin(), raw.s.end());
        // The pattern is valid here, so only the zero after it, the mode, can keep the output
        // untouched.
        engine.Demosaic_16(raw16.data(), rgb16.data(), Bayer_RGGB, 0, algorithm, 20, 10, 1, 16);
        EXPECT_EQ(std::count(rgb16.begin(), rgb16.end(), 123), static_cast<long>(rgb16.size()));
        EXPECT_EQ(log.Text(), "");
    }
}

TEST(Bayer_Engine_Test, UnknownAlgorithmIsLoggedAndLeavesTheOutput) {
    Bayer_Engine engine;
    const Frame<uint8_t> raw = Noise<uint8_t>(20, 10, 255, 43);
    // None of these may equal a Debayer_ constant, or a kernel would run and overwrite the 77s.
    for (int algorithm : {0, 1023, 1028}) {
        Log_Capture log;
        std::vector<uint8_t> rgb(raw.s.size() * 3, 77);
        // The pattern is valid and the mode is not zero, so the call gets past the silent checks
        // and reaches the choice of algorithm.
        engine.Demosaic_8(raw.s.data(), rgb.data(), Bayer_GRBG, 1, algorithm, 20, 10, 0, 8);
        EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 77), static_cast<long>(rgb.size()));
        // The whole captured text is compared, so a second message or a repeated one would fail as
        // well.
        EXPECT_EQ(log.Text(), "[BAYER] Invalid bayer algorithm\n");
    }
}

TEST(Bayer_Engine_Test, TinyFramesStayInBounds) {
    // Frames smaller than the filters: every algorithm writes only inside
    // the output (the sanitizer build checks the reads) and AHD still gives
    // a flat colour back.
    Bayer_Engine engine;
    for (int w = 1; w <= 7; ++w)
        for (int h = 1; h <= 7; ++h)
            for (int algorithm : kAlgorithms) {
                const Frame<uint16_t> raw = Mosaic_Of<uint16_t>(w, h, "GRBG", 900, 500, 100);
                const std::vector<uint16_t> rgb = Demosaic(engine, raw, Bayer_GRBG, algorithm);
                ASSERT_EQ(rgb.size(), static_cast<std::size_t>(w * h * 3));
                // A frame one pixel wide or high lacks one of the colours: the first column of
                // GRBG has only green and blue. From 2x2 on each colour occurs at least once, and
                // AHD can restore the flat colour at every pixel.
                if (algorithm == Debayer_Ahd && w >= 2 && h >= 2) {
                    for (std::size_t i = 0; i < rgb.size(); i += 3)
                        ASSERT_EQ((std::vector<int>{rgb[i], rgb[i + 1], rgb[i + 2]}), (std::vector<int>{900, 500, 100}))
                            << w << "x" << h;
                }
            }
}

TEST(Bayer_Engine_Test, LabOfWhiteAndBlack) {
    Bayer_Engine engine;
    float lab[3];
    // Inputs are on the 16-bit scale and the three results go to the caller's array as L, a, b.
    // White has lightness 100 and no colour, so a and b must be near 0.
    engine.Rgb_To_Lab(65535, 65535, 65535, lab);
    EXPECT_NEAR(lab[0], 100.0f, 0.05f);
    EXPECT_NEAR(lab[1], 0.0f, 0.05f);
    EXPECT_NEAR(lab[2], 0.0f, 0.05f);
    engine.Rgb_To_Lab(0, 0, 0, lab);
    EXPECT_NEAR(lab[0], 0.0f, 0.05f);
    engine.Rgb_To_Lab(65535, 0, 0, lab);
    EXPECT_NEAR(lab[0], 53.2f, 0.3f);  // sRGB red
    // Red lies far out on the positive a axis, so a lower bound is enough to catch exchanged
    // channels or a wrong sign.
    EXPECT_GT(lab[1], 75.0f);
}

}  // namespace
