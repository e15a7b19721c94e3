/*
 * Turns raw Bayer frames into interleaved red, green, blue frames by nearest-neighbour, bilinear,
 * gradient-corrected or adaptive homogeneity-directed (AHD) interpolation. Run picks the method
 * and splits the work over the worker pool: the first three run in bands of rows through
 * Frame_Rows, AHD in overlapping tiles plus one piece for the frame's border. Pieces read the
 * shared raw frame freely but write separate pixels, so they need no locks, and raw and rgb must
 * not overlap. The CIELab tables are shared by all engines and built once before use, while AHD
 * work areas belong to the engine, one per lane, and are kept between frames.
 */
#include "processing/bayer_engine.h"

#include "core/log.h"
#include "core/worker_pool.h"
#include "processing/bayer_simd.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Colour (0 red, 1 green, 2 blue) of the cells of the 2x2 pattern:
// [pattern][row][column].
constexpr int kColour[4][2][2] = {
    {{0, 1}, {1, 2}},  // RGGB
    {{2, 1}, {1, 0}},  // BGGR
    {{1, 2}, {0, 1}},  // GBRG
    {{1, 0}, {2, 1}},  // GRBG
};

// The pattern seen from one column to the right, or from one row down.
constexpr int Shift_X(int p) { return p == 0 ? 3 : p == 1 ? 2 : p == 2 ? 1 : 0; }
// RGGB seen from one row down begins with green and blue, so 0 becomes 2, GBRG. Applying either
// shift twice gives the first pattern back, which is why the parity of a row or column is enough
// to find its pattern.
constexpr int Shift_Y(int p) { return p == 0 ? 2 : p == 1 ? 3 : p == 2 ? 0 : 1; }

// The pattern whose top-left cell is pixel (0, y) of a frame of pattern p.
int Row_Pattern(int p, int y) { return (y & 1) ? Shift_Y(p) : p; }

// The correcting filters can leave the range at both ends, and a plain cast would wrap: -3 would
// become 253 in a uint8_t.
template <typename T>
inline T Clip(int v, int maxv) {
    return static_cast<T>(v < 0 ? 0 : v > maxv ? maxv : v);
}

// Per-pixel kernels. P is the pattern whose top-left cell is the pixel
// itself; s points at the pixel's raw sample, w is the row stride, o at its
// three output samples.

template <int P, typename T>
struct Nearest_Pixel {
    // Takes the colours from the 2x2 cell that starts at the pixel, so it needs one column to the
    // right and one row below, but nothing to the left or above.
    static inline void Do(const T* s, std::ptrdiff_t w, T* o, int) {
        constexpr int c00 = kColour[P][0][0], c10 = kColour[P][0][1];
        constexpr int c01 = kColour[P][1][0], c11 = kColour[P][1][1];
        // With green in this corner the opposite corner is green too, and the other two cells hold
        // red and blue. Otherwise the greens are the two side cells.
        if constexpr (c00 == 1) {
            o[c10] = s[1];
            o[c01] = s[w];
            o[1] = s[w + 1];
        } else {
            o[c00] = s[0];
            o[c11] = s[w + 1];
            o[1] = s[1];
        }
    }
};

template <int P, typename T>
struct Bilinear_Pixel {
    // Rounded means of the nearest samples of each colour: neighbours 10 and 13 give (23 + 1) >> 1
    // = 12. A mean cannot exceed its inputs, so the maximum is not used. All eight neighbours must
    // exist.
    static inline void Do(const T* s, std::ptrdiff_t w, T* o, int) {
        constexpr int c00 = kColour[P][0][0], c10 = kColour[P][0][1];
        constexpr int c01 = kColour[P][1][0], c11 = kColour[P][1][1];
        if constexpr (c00 == 1) {
            o[1] = s[0];
            o[c10] = static_cast<T>((s[-1] + s[1] + 1) >> 1);
            o[c01] = static_cast<T>((s[-w] + s[w] + 1) >> 1);
        } else {
            o[c00] = s[0];
            o[1] = static_cast<T>((s[-1] + s[1] + s[-w] + s[w] + 2) >> 2);
            o[c11] = static_cast<T>((s[-w - 1] + s[-w + 1] + s[w - 1] + s[w + 1] + 2) >> 2);
        }
    }
};

// Malvar, He and Cutler's gradient-corrected 5x5 filters.
template <int P, typename T>
struct Hq_Linear_Pixel {
    // The weights of each filter add up to 8, so a flat area keeps its value: all samples at 100
    // give 804 >> 3 = 100. Strong detail can push the sum below 0 or above maxv, hence Clip. It
    // reads two pixels in each direction, so the caller must leave a border of 2.
    static inline void Do(const T* s, std::ptrdiff_t w, T* o, int maxv) {
        constexpr int c00 = kColour[P][0][0], c10 = kColour[P][0][1];
        constexpr int c01 = kColour[P][1][0], c11 = kColour[P][1][1];
        const int c = s[0];
        const int n = s[-w], so = s[w], e = s[1], we = s[-1];
        const int n2 = s[-2 * w], s2 = s[2 * w], e2 = s[2], w2 = s[-2];
        const int d = s[-w - 1] + s[-w + 1] + s[w - 1] + s[w + 1];
        if constexpr (c00 == 1) {
            o[1] = Clip<T>(c, maxv);
            // Colour c10 lies left and right of a green pixel and c01 above and below, so the two
            // formulas are the same filter turned by 90 degrees.
            o[c10] = Clip<T>((5 * c + 4 * (e + we) - d - e2 - w2 + ((n2 + s2 + 1) >> 1) + 4) >> 3, maxv);
            o[c01] = Clip<T>((5 * c + 4 * (n + so) - d - n2 - s2 + ((e2 + w2 + 1) >> 1) + 4) >> 3, maxv);
        } else {
            const int far = n2 + s2 + e2 + w2;
            o[c00] = Clip<T>(c, maxv);
            o[1] = Clip<T>((2 * (n + so + e + we) + 4 * c - far + 4) >> 3, maxv);
            // The samples two pixels away weigh one and a half each, computed as three halves and
            // rounded so that the sum stays in integers.
            o[c11] = Clip<T>((2 * d + 6 * c - ((3 * far + 1) >> 1) + 4) >> 3, maxv);
        }
    }
};

// Runs a kernel over columns x0 .. x1 - 1 of one row; pe is the pattern
// whose top-left cell is the row's even columns.
template <template <int, typename> class K, typename T, int Pe>
void Row_Run(const T* s, T* o, std::ptrdiff_t w, int x0, int x1, int maxv) {
    // The pattern of the odd columns. Both kernels are fixed at compile time, so the loop has no
    // colour test per pixel.
    constexpr int Po = Shift_X(Pe);
    int x = x0;
    // A start at an odd column is done alone so that the pairs begin at an even one: columns 1 to
    // 6 run as 1, then 2-3 and 4-5, then 6. An empty range does nothing.
    if ((x & 1) && x < x1) {
        K<Po, T>::Do(s + x, w, o + 3 * x, maxv);
        ++x;
    }
    for (; x + 1 < x1; x += 2) {
        K<Pe, T>::Do(s + x, w, o + 3 * x, maxv);
        K<Po, T>::Do(s + x + 1, w, o + 3 * (x + 1), maxv);
    }
    if (x < x1) K<Pe, T>::Do(s + x, w, o + 3 * x, maxv);
}

template <template <int, typename> class K, typename T>
void Row(const T* s, T* o, std::ptrdiff_t w, int pe, int x0, int x1, int maxv) {
    // Turns the pattern known at run time into a template argument, once per row instead of once
    // per pixel.
    switch (pe) {
        case 0: Row_Run<K, T, 0>(s, o, w, x0, x1, maxv); break;
        case 1: Row_Run<K, T, 1>(s, o, w, x0, x1, maxv); break;
        case 2: Row_Run<K, T, 2>(s, o, w, x0, x1, maxv); break;
        default: Row_Run<K, T, 3>(s, o, w, x0, x1, maxv); break;
    }
}

template <typename T>
void Zero_Pixels(T* o, int count) {
    // A frame narrower than its border gives a negative count here, which as std::size_t would
    // become a huge length.
    if (count > 0) std::memset(o, 0, sizeof(T) * 3 * static_cast<std::size_t>(count));
}

// Long runs of a kernel's interior in vector registers, where the processor
// has a vector form; the default does nothing.
template <template <int, typename> class K>
struct Vector_Form {
    // A kernel without a specialisation runs in scalar code only; kKernel is then not read, since
    // Frame_Rows tests kExists first.
    static constexpr bool kExists = false;
    static constexpr Vector_Kernel kKernel = Vector_Kernel::Nearest;
};
template <>
struct Vector_Form<Nearest_Pixel> {
    static constexpr bool kExists = true;
    static constexpr Vector_Kernel kKernel = Vector_Kernel::Nearest;
};
template <>
struct Vector_Form<Bilinear_Pixel> {
    static constexpr bool kExists = true;
    static constexpr Vector_Kernel kKernel = Vector_Kernel::Bilinear;
};
template <>
struct Vector_Form<Hq_Linear_Pixel> {
    static constexpr bool kExists = true;
    static constexpr Vector_Kernel kKernel = Vector_Kernel::Hq_Linear;
};

// Rows y0 .. y1 - 1 of a kernel whose interior leaves a frame of `border`
// pixels on every side (the nearest-neighbour kernel only the last row and
// column, border -1); the frame is written as 0.
template <template <int, typename> class K, typename T>
void Frame_Rows(const T* raw, T* rgb, int pattern, int width, int height, int y0, int y1, int border,
                int maxv) {
    // Keeps the index inside kColour for direct callers of the exported functions, which do not
    // check the pattern.
    pattern &= 3;
    const std::ptrdiff_t w = width;
    int x0 = border, x1 = width - border, ylo = border, yhi = height - border;
    if (border < 0) {
        x0 = 0;
        x1 = width - 1;
        ylo = 0;
        yhi = height - 1;
    }
    // In a frame too narrow for an interior the range becomes empty. With width 3 and border 2, x1
    // goes from 1 to 2, and the two clears below cover columns 0-1 and 2.
    x1 = std::max(x1, x0);
    for (int y = y0; y < y1; ++y) {
        T* o = rgb + static_cast<std::ptrdiff_t>(y) * w * 3;
        // In a frame too low for an interior this holds for every row, so the whole output becomes
        // 0.
        if (y < ylo || y >= yhi) {
            Zero_Pixels(o, width);
            continue;
        }
        Zero_Pixels(o, std::min(x0, width));
        Zero_Pixels(o + 3 * x1, width - x1);
        if (x0 >= x1) continue;
        // Kernels reach into rows outside y0 .. y1 - 1, so raw must be the whole frame even when
        // only a band is written.
        const T* s = raw + y * w;
        const int pe = Row_Pattern(pattern, y);
        int xa = x0, xe = x0;
        if constexpr (Vector_Form<K>::kExists) {
            // Hands over the colours of the first two interior columns, because the interior may
            // begin at an odd column. The call reports in xa and xe which columns it has done.
            Demosaic_Run_Simd(Vector_Form<K>::kKernel, Cpu_Vector_Level(), s, w, o, x0, x1, kColour[pe][0][x0 & 1],
                              kColour[pe][0][(x0 + 1) & 1], maxv, xa, xe);
        }
        // An empty span means no column was done in registers, so scalar code takes the whole row;
        // otherwise it fills in the columns before xa and from xe on.
        if (xe == xa) {
            Row<K, T>(s, o, w, pe, x0, x1, maxv);
        } else {
            Row<K, T>(s, o, w, pe, x0, xa, maxv);
            Row<K, T>(s, o, w, pe, xe, x1, maxv);
        }
    }
}

// ---------------------------------------------------------------------------
// Adaptive homogeneity-directed interpolation

constexpr int kTile = 256;
// Each tile loses three pixels on every side: one to red and blue, one to the homogeneity map and
// one to its 3x3 sum. Steps of 250 make the written parts meet: the first tile ends at 252 and the
// next begins at 253.
constexpr int kTileStep = kTile - 6;
// Bytes per tile pixel: 12 for two RGB candidates of 16 bits, 12 for their CIELab values and 2 for
// the two homogeneity maps, together 1703936 bytes per lane.
constexpr std::size_t kAhdWorkBytes = 26u * kTile * kTile;

float Cube_Root_Table[65536];
float Xyz_Matrix[3][3];
std::once_flag Lab_Tables_Once;

constexpr double kCameraToXyz[3][3] = {
    {0.412453, 0.357580, 0.180423},
    {0.212671, 0.715160, 0.072169},
    {0.019334, 0.119193, 0.950227},
};
// Each value is the sum of the matching matrix row, so after the division in Ensure_Lab_Tables
// each row adds up to 1. Equal red, green and blue then give three equal table values, and grey
// has a and b near 0.
constexpr double kWhitePoint[3] = {0.950456, 1.0, 1.088754};

// The tables are shared by every engine: the first engine that needs them
// builds them from its matrix and white point (the same in every engine),
// and they never change afterwards.
void Ensure_Lab_Tables(const double (&camera_to_xyz)[3][3], const double (&white_point)[3]) {
    std::call_once(Lab_Tables_Once, [&] {
        for (int i = 0; i < 65536; ++i) {
            const double r = static_cast<float>(i / 65535.0);
            // The straight piece replaces the cube root near black, where the root is too steep;
            // both give about 0.2069 at the threshold. Entry 0 holds 16/116, which Lab_Of turns
            // into a lightness of 0, and entry 65535 holds 1, a lightness of 100.
            Cube_Root_Table[i] = static_cast<float>(r > 0.008856 ? std::pow(r, 1.0 / 3.0) : 7.787 * r + 16.0 / 116.0);
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) Xyz_Matrix[i][j] = static_cast<float>(camera_to_xyz[i][j] / white_point[i]);
    });
}

// Expects samples of 0 to 65535. Starting each sum at 0.5 makes the cut to int round to nearest,
// and the limit keeps a sum that float rounding carried too far inside the table.
inline void Lab_Of(int r, int g, int b, float lab[3]) {
    float t[3];
    for (int i = 0; i < 3; ++i) {
        float v = 0.5f;
        v += Xyz_Matrix[i][0] * static_cast<float>(r);
        v += Xyz_Matrix[i][1] * static_cast<float>(g);
        v += Xyz_Matrix[i][2] * static_cast<float>(b);
        int k = static_cast<int>(v);
        k = k < 0 ? 0 : k > 65535 ? 65535 : k;
        t[i] = Cube_Root_Table[k];
    }
    lab[0] = 116.0f * t[1] - 16.0f;
    lab[1] = 500.0f * (t[0] - t[1]);
    lab[2] = 200.0f * (t[1] - t[2]);
}

// Typed views of one lane's work area; it owns nothing. The offsets allow for 16-bit samples, so
// an 8-bit tile uses only half of the RGB part.
template <typename T>
struct Ahd_Tile_Area {
    // Direction 0 holds the candidate interpolated along the row, direction 1 the one along the
    // column. Rows and columns count from the tile's corner, not the frame's.
    T (*rgb)[kTile][kTile][3];            // [direction]
    int16_t (*lab)[kTile][kTile][3];      // [direction]
    uint8_t (*homo)[kTile][kTile];        // [direction]

    explicit Ahd_Tile_Area(uint8_t* work)
        : rgb(reinterpret_cast<T(*)[kTile][kTile][3]>(work)),
          lab(reinterpret_cast<int16_t(*)[kTile][kTile][3]>(work + 12u * kTile * kTile)),
          homo(reinterpret_cast<uint8_t(*)[kTile][kTile]>(work + 24u * kTile * kTile)) {}
};

inline int Limit(int v, int a, int b) {
    const int lo = std::min(a, b), hi = std::max(a, b);
    return v < lo ? lo : v > hi ? hi : v;
}

// One tile of the AHD walk. Known samples are read from the raw frame; the
// tile writes only rows and columns top + 3 .. top + 252 (and inside the
// frame's three-pixel border), which no other tile writes.
template <typename T>
void Ahd_Tile(const T* raw, T* out, int pattern, int width, int height, int top, int left, int maxv,
              uint8_t* work) {
    Ahd_Tile_Area<T> a(work);
    const std::ptrdiff_t w = width;
    // Takes frame coordinates, not tile coordinates.
    auto fc = [pattern](int col, int row) { return kColour[pattern][row & 1][col & 1]; };

    // The area still holds the tile this lane worked on before. No green is computed in the
    // frame's outer two pixels, yet the next step reads it there, so old values would make the
    // result depend on the order of tiles.
    std::memset(a.rgb, 0, sizeof(T) * 2 * kTile * kTile * 3);

    // Green in both directions at the red and blue pixels.
    for (int row = std::max(top, 2); row < top + kTile && row < height - 2; ++row) {
        // Begins at the first pixel of the row that is not green; the steps of 2 then meet only
        // such pixels. At the frame's left edge another 2 is added, which keeps that parity and
        // leaves room for p[-2].
        int col = left + (fc(left, row) == 1 ? 1 : 0);
        if (col < 2) col += 2;
        const T* s = raw + row * w;
        for (; col < left + kTile && col < width - 2; col += 2) {
            const T* p = s + col;
            // The mean of the two greens, corrected by the curve of the pixel's own colour. Greens
            // 100 and 110 around a 60 with 50 and 54 beyond give (540 - 104) >> 2 = 109. With 80
            // in the middle it would be 119, which Limit brings back to 110 so that no overshoot
            // appears.
            int val = ((p[-1] + p[0] + p[1]) * 2 - p[-2] - p[2]) >> 2;
            a.rgb[0][row - top][col - left][1] = static_cast<T>(Limit(val, p[-1], p[1]));
            val = ((p[-w] + p[0] + p[w]) * 2 - p[-2 * w] - p[2 * w]) >> 2;
            a.rgb[1][row - top][col - left][1] = static_cast<T>(Limit(val, p[-w], p[w]));
        }
    }

    // Red and blue in each direction, then CIELab.
    const int row_end = std::min(top + kTile - 1, height - 1);
    const int col_end = std::min(left + kTile - 1, width - 1);
    for (int d = 0; d < 2; ++d) {
        for (int row = top + 1; row < row_end; ++row) {
            const int tr = row - top;
            const T* s = raw + row * w;
            for (int col = left + 1; col < col_end; ++col) {
                const int tc = col - left;
                const T* p = s + col;
                T* rix = a.rgb[d][tr][tc];
                const int f = fc(col, row);
                if (f == 1) {
                    const int c = fc(col, row + 1);  // colour above and below
                    // Interpolates the difference between colour and green, which varies less than
                    // the colour. With green 100, side samples 60 and 64 and their greens 90 and
                    // 98, the result is 100 + (-64 >> 1) = 68.
                    const int val_h = p[0] + ((p[-1] + p[1] - a.rgb[d][tr][tc - 1][1] - a.rgb[d][tr][tc + 1][1]) >> 1);
                    rix[2 - c] = Clip<T>(val_h, maxv);
                    const int val_v = p[0] + ((p[-w] + p[w] - a.rgb[d][tr - 1][tc][1] - a.rgb[d][tr + 1][tc][1]) >> 1);
                    rix[c] = Clip<T>(val_v, maxv);
                } else {
                    // Red and blue sit diagonally to each other, so the missing one comes from the
                    // four corners, again as a difference from this direction's green.
                    const int c = 2 - f;
                    const int diag = p[-w - 1] + p[-w + 1] + p[w - 1] + p[w + 1];
                    const int diag_g = a.rgb[d][tr - 1][tc - 1][1] + a.rgb[d][tr - 1][tc + 1][1] +
                                       a.rgb[d][tr + 1][tc - 1][1] + a.rgb[d][tr + 1][tc + 1][1];
                    rix[c] = Clip<T>(rix[1] + ((diag - diag_g + 1) >> 2), maxv);
                }
                // The measured sample goes in unchanged, and before the CIELab step, which needs
                // all three colours.
                rix[f] = p[0];
                float lab[3];
                Lab_Of(rix[0], rix[1], rix[2], lab);
                int16_t* lix = a.lab[d][tr][tc];
                // Scaled by 64 to keep fractions in 16 bits. The widest value, a, stays within
                // about 431 * 64 = 27600, so it fits an int16_t.
                lix[0] = static_cast<int16_t>(64.0f * lab[0]);
                lix[1] = static_cast<int16_t>(64.0f * lab[1]);
                lix[2] = static_cast<int16_t>(64.0f * lab[2]);
            }
        }
    }

    // Homogeneity maps. Only the map entries that the combine step reads are
    // built, from CIELab values the step above has written.
    std::memset(a.homo, 0, 2 * kTile * kTile);
    const int hrow_end = std::min(top + kTile - 2, height - 2);
    const int hcol_end = std::min(left + kTile - 2, width - 2);
    for (int row = top + 2; row < hrow_end; ++row) {
        const int tr = row - top;
        for (int col = left + 2; col < hcol_end; ++col) {
            const int tc = col - left;
            // Entries 0 and 1 compare with the left and right neighbour, 2 and 3 with those above
            // and below. The squared colour distance is long long because the difference of two
            // int16_t values, squared, can exceed an int.
            int ldiff[2][4];
            long long abdiff[2][4];
            for (int d = 0; d < 2; ++d) {
                const int16_t* l0 = a.lab[d][tr][tc];
                const int16_t* nb[4] = {a.lab[d][tr][tc - 1], a.lab[d][tr][tc + 1], a.lab[d][tr - 1][tc],
                                        a.lab[d][tr + 1][tc]};
                for (int i = 0; i < 4; ++i) {
                    ldiff[d][i] = std::abs(l0[0] - nb[i][0]);
                    const long long da = l0[1] - nb[i][1], db = l0[2] - nb[i][2];
                    abdiff[d][i] = da * da + db * db;
                }
            }
            // Each candidate is judged along its own direction, and the stricter of the two sets
            // the tolerance for both. Horizontal differences of 30 and 50 against vertical ones of
            // 20 and 40 give min(50, 40) = 40.
            const int leps = std::min(std::max(ldiff[0][0], ldiff[0][1]), std::max(ldiff[1][2], ldiff[1][3]));
            const long long abeps =
                std::min(std::max(abdiff[0][0], abdiff[0][1]), std::max(abdiff[1][2], abdiff[1][3]));
            for (int d = 0; d < 2; ++d) {
                uint8_t n = 0;
                for (int i = 0; i < 4; ++i)
                    if (ldiff[d][i] <= leps && abdiff[d][i] <= abeps) ++n;
                // Counts 0 to 4 neighbours that are alike in both lightness and colour.
                a.homo[d][tr][tc] = n;
            }
        }
    }

    // Combine: each pixel takes the more homogeneous direction.
    const int crow_end = std::min(top + kTile - 3, height - 3);
    const int ccol_end = std::min(left + kTile - 3, width - 3);
    for (int row = top + 3; row < crow_end; ++row) {
        const int tr = row - top;
        T* o = out + (row * w) * 3;
        for (int col = left + 3; col < ccol_end; ++col) {
            const int tc = col - left;
            // Summed over the 3x3 window, 0 to 36, so that one noisy pixel does not decide the
            // direction by itself.
            int hm[2] = {0, 0};
            for (int d = 0; d < 2; ++d)
                for (int i = tr - 1; i <= tr + 1; ++i)
                    for (int j = tc - 1; j <= tc + 1; ++j) hm[d] += a.homo[d][i][j];
            T* px = o + 3 * col;
            if (hm[0] != hm[1]) {
                const T* src = a.rgb[hm[1] > hm[0] ? 1 : 0][tr][tc];
                for (int c = 0; c < 3; ++c) px[c] = Clip<T>(src[c], maxv);
            } else {
                // On a tie neither direction is better, so both candidates are averaged: 101 and
                // 104 give 102.
                for (int c = 0; c < 3; ++c)
                    px[c] = Clip<T>((a.rgb[0][tr][tc][c] + a.rgb[1][tr][tc][c]) >> 1, maxv);
            }
        }
    }
}

// The three-pixel frame of the AHD result, rows y0 .. y1 - 1: each missing
// colour is the mean of the samples of that colour in the 3x3 window.
template <typename T>
void Ahd_Border_Rows(const T* raw, T* out, int pattern, int width, int height, int y0, int y1, int maxv) {
    const std::ptrdiff_t w = width;
    for (int row = y0; row < y1; ++row) {
        const bool full_row = row < 3 || row >= height - 3;
        for (int col = 0; col < width; ++col) {
            // Rows in the middle jump from the left border to the right one. The width test
            // matters in frames of six columns or fewer: with width 5 the jump would go back to
            // column 2 and the loop would never end.
            if (!full_row && col == 3 && width - 3 > col) col = width - 3;
            int sum[3] = {0, 0, 0}, count[3] = {0, 0, 0};
            // The window is cut at the frame's edge, so a corner pixel averages over 2x2 cells.
            for (int y = std::max(row - 1, 0); y <= std::min(row + 1, height - 1); ++y)
                for (int x = std::max(col - 1, 0); x <= std::min(col + 1, width - 1); ++x) {
                    const int f = kColour[pattern][y & 1][x & 1];
                    sum[f] += raw[y * w + x];
                    ++count[f];
                }
            const int f = kColour[pattern][row & 1][col & 1];
            T* px = out + (row * w + col) * 3;
            for (int c = 0; c < 3; ++c) {
                // The pixel's own colour is its measured sample, not a mean. A colour missing from
                // the window, as in a frame one pixel wide, becomes 0 instead of a division by
                // zero.
                const int v = c == f ? raw[row * w + col] : count[c] ? sum[c] / count[c] : 0;
                px[c] = Clip<T>(v, maxv);
            }
        }
    }
}

// When no work area could be had: the interior keeps only its known samples.
template <typename T>
void Known_Samples_Only(const T* raw, T* out, int pattern, int width, int height, int maxv) {
    // Covers just the pixels the tiles would have written; Ahd_Border_Rows does the rest.
    for (int row = 3; row < height - 3; ++row)
        for (int col = 3; col < width - 3; ++col) {
            T* px = out + (static_cast<std::ptrdiff_t>(row) * width + col) * 3;
            px[0] = px[1] = px[2] = 0;
            px[kColour[pattern][row & 1][col & 1]] = Clip<T>(raw[static_cast<std::ptrdiff_t>(row) * width + col], maxv);
        }
}

}  // namespace

// The pointers stand for the start of the frame, not of the band; only rows row_begin to row_end -
// 1 are written.
void Demosaic_Nearest_8(const uint8_t* raw, uint8_t* rgb, int pattern, int width, int height, int row_begin,
                        int row_end) {
    Frame_Rows<Nearest_Pixel>(raw, rgb, pattern, width, height, row_begin, row_end, -1, 255);
}
void Demosaic_Nearest_16(const uint16_t* raw, uint16_t* rgb, int pattern, int width, int height, int row_begin,
                         int row_end) {
    Frame_Rows<Nearest_Pixel>(raw, rgb, pattern, width, height, row_begin, row_end, -1, 65535);
}
// The border of 1 matches the kernel's reach of one pixel in each direction.
void Demosaic_Bilinear_8(const uint8_t* raw, uint8_t* rgb, int pattern, int width, int height, int row_begin,
                         int row_end) {
    Frame_Rows<Bilinear_Pixel>(raw, rgb, pattern, width, height, row_begin, row_end, 1, 255);
}
void Demosaic_Bilinear_16(const uint16_t* raw, uint16_t* rgb, int pattern, int width, int height, int row_begin,
                          int row_end) {
    Frame_Rows<Bilinear_Pixel>(raw, rgb, pattern, width, height, row_begin, row_end, 1, 65535);
}
void Demosaic_Hq_Linear_8(const uint8_t* raw, uint8_t* rgb, int pattern, int width, int height, int row_begin,
                          int row_end) {
    Frame_Rows<Hq_Linear_Pixel>(raw, rgb, pattern, width, height, row_begin, row_end, 2, 255);
}
// Takes the maximum from the caller, since 16-bit samples may hold fewer significant bits, and the
// filter could otherwise overshoot their range.
void Demosaic_Hq_Linear_16(const uint16_t* raw, uint16_t* rgb, int pattern, int width, int height, int row_begin,
                           int row_end, int clip_max) {
    Frame_Rows<Hq_Linear_Pixel>(raw, rgb, pattern, width, height, row_begin, row_end, 2, clip_max);
}

namespace {

// Has the same parameters as the 16-bit overload, so that Run can call either by sample type; the
// last one goes unused because 8-bit data ends at 255. The default case is reached only after Run
// has checked the range and sent AHD elsewhere.
void Kernel_Rows(int algorithm, const uint8_t* raw, uint8_t* rgb, int pattern, int width, int height, int y0,
                 int y1, int) {
    switch (algorithm) {
        case Debayer_Nearest: Demosaic_Nearest_8(raw, rgb, pattern, width, height, y0, y1); break;
        case Debayer_Bilinear: Demosaic_Bilinear_8(raw, rgb, pattern, width, height, y0, y1); break;
        default: Demosaic_Hq_Linear_8(raw, rgb, pattern, width, height, y0, y1); break;
    }
}

void Kernel_Rows(int algorithm, const uint16_t* raw, uint16_t* rgb, int pattern, int width, int height, int y0,
                 int y1, int clip_max) {
    switch (algorithm) {
        case Debayer_Nearest: Demosaic_Nearest_16(raw, rgb, pattern, width, height, y0, y1); break;
        case Debayer_Bilinear: Demosaic_Bilinear_16(raw, rgb, pattern, width, height, y0, y1); break;
        default: Demosaic_Hq_Linear_16(raw, rgb, pattern, width, height, y0, y1, clip_max); break;
    }
}

}  // namespace

Bayer_Engine::Bayer_Engine(unsigned threads) : pool_(threads) { Init(); }

Bayer_Engine::~Bayer_Engine() = default;

void Bayer_Engine::Init() {
    std::memcpy(camera_to_xyz_, kCameraToXyz, sizeof camera_to_xyz_);
    std::memcpy(white_point_, kWhitePoint, sizeof white_point_);
    // Says only that this engine has not asked for the tables yet; another engine may have built
    // them already.
    lab_tables_ready_ = false;
}

void Bayer_Engine::Reset() {}

Worker_Pool* Bayer_Engine::Pool() { return pool_.Get(); }

// The flag spares later frames the call. Setting it twice does no harm, because the tables
// themselves are built once.
void Bayer_Engine::Build_Lab_Tables() {
    Ensure_Lab_Tables(camera_to_xyz_, white_point_);
    lab_tables_ready_ = true;
}

// Being const it cannot set the flag, so it goes through Ensure_Lab_Tables on each call, which
// costs little once they exist.
void Bayer_Engine::Rgb_To_Lab(uint16_t r, uint16_t g, uint16_t b, float lab[3]) const {
    Ensure_Lab_Tables(camera_to_xyz_, white_point_);
    Lab_Of(r, g, b, lab);
}

// Answers true when each lane has an area of its own. Areas obtained before a failed allocation
// are kept, and the next frame tries again for the others.
bool Bayer_Engine::Get_Ahd_Work_Areas() {
    Worker_Pool* pool = Pool();
    const unsigned lanes = pool ? pool->Lane_Count() : 1;
    try {
        while (ahd_work_.size() < lanes)
            ahd_work_.emplace_back(new uint8_t[kAhdWorkBytes]);
    } catch (const std::bad_alloc&) {
        // Lanes without an area are left out below.
    }
    return ahd_work_.size() == lanes;
}

template <typename T>
void Bayer_Engine::Ahd(const T* raw, T* rgb, int pattern, int width, int height, int clip_max) {
    if (raw == nullptr || rgb == nullptr || width <= 0 || height <= 0) return;
    if (!lab_tables_ready_) Build_Lab_Tables();
    // Must come before the job, which indexes ahd_work_ by lane. A partial success is still
    // usable: the tiles then run one after another in the first area.
    const bool all_lanes = Get_Ahd_Work_Areas();
    // Without a single area the frame still gets a defined result, with measured samples inside
    // and an interpolated border.
    if (ahd_work_.empty()) {
        Log_Line("[BAYER] Unable to allocate memory for AHD interpolation", 31);
        Known_Samples_Only(raw, rgb, pattern, width, height, clip_max);
        Ahd_Border_Rows(raw, rgb, pattern, width, height, 0, height, clip_max);
        return;
    }
    // Rounded up: a width of 640 gives (640 + 249) / 250 = 3 tiles, starting at 0, 250 and 500.
    const int tiles_x = (width + kTileStep - 1) / kTileStep;
    const int tiles_y = (height + kTileStep - 1) / kTileStep;
    const unsigned tiles = static_cast<unsigned>(tiles_x * tiles_y);
    // The last piece is the frame's three-pixel border.
    auto job = [&](unsigned piece, unsigned lane) {
        if (piece == tiles) {
            Ahd_Border_Rows(raw, rgb, pattern, width, height, 0, height, clip_max);
            return;
        }
        // Pieces count along the rows of tiles: with three tiles across, piece 4 is the second
        // tile of the second row, at 250, 250.
        const int top = static_cast<int>(piece) / tiles_x * kTileStep;
        const int left = static_cast<int>(piece) % tiles_x * kTileStep;
        // The lane selects the work area, so two pieces running at once must have different lanes.
        Ahd_Tile(raw, rgb, pattern, width, height, top, left, clip_max, ahd_work_[lane].get());
    };
    Worker_Pool* pool = Pool();
    if (pool && all_lanes) {
        pool->Run(tiles + 1, job);
    } else {
        // Runs up to and including tiles, because the last piece is the border.
        for (unsigned i = 0; i <= tiles; ++i) job(i, 0);
    }
}

void Bayer_Engine::Demosaic_Ahd_8(const uint8_t* raw, uint8_t* rgb, int pattern, int width, int height) {
    // A direct call folds the pattern into 0 to 3, where Run refuses one outside it.
    Ahd(raw, rgb, pattern & 3, width, height, 255);
}

void Bayer_Engine::Demosaic_Ahd_16(const uint16_t* raw, uint16_t* rgb, int pattern, int width, int height,
                                   int clip_max) {
    Ahd(raw, rgb, pattern & 3, width, height, clip_max);
}

template <typename T>
void Bayer_Engine::Run(const T* raw, T* rgb, int pattern, int debayer_mode, int algorithm, int width,
                       int height, int clip_max) {
    // The cast turns a negative pattern into a large number, so one test covers both ends. On each
    // early return here rgb stays as it was.
    if (static_cast<unsigned>(pattern) > 3 || debayer_mode == 0) return;
    if (algorithm < Debayer_Nearest || algorithm > Debayer_Ahd) {
        Log_Line("[BAYER] Invalid bayer algorithm", 31);
        return;
    }
    if (raw == nullptr || rgb == nullptr || width == 0 || height == 0) return;
    if (algorithm == Debayer_Ahd) {
        Ahd(raw, rgb, pattern, width, height, clip_max);
        return;
    }
    Worker_Pool* pool = Pool();
    // Without a pool the frame is split for one lane, and the direct call below relies on band 0
    // then being the whole frame.
    const Row_Bands bands(static_cast<unsigned>(height), pool ? pool->Lane_Count() : 1, 16);
    auto job = [&](unsigned band, unsigned) {
        // A band ends where the next begins, so rows are neither skipped nor written twice.
        Kernel_Rows(algorithm, raw, rgb, pattern, width, height, static_cast<int>(bands.Band_Start(band)),
                    static_cast<int>(bands.Band_Start(band + 1)), clip_max);
    };
    if (pool) {
        pool->Run(bands.count, job);
    } else {
        job(0, 0);
    }
}

// The last two arguments are not used, since 8-bit samples take the full 255 whatever the camera's
// depth.
void Bayer_Engine::Demosaic_8(const uint8_t* raw, uint8_t* rgb, int pattern, int debayer_mode, int algorithm,
                              uint16_t width, uint16_t height, int, int) {
    Run(raw, rgb, pattern, debayer_mode, algorithm, width, height, 255);
}

void Bayer_Engine::Demosaic_16(const uint16_t* raw, uint16_t* rgb, int pattern, int debayer_mode,
                               int algorithm, uint16_t width, uint16_t height, int full_range, int adc_bits) {
    // Full-range data uses all 16 bits. Otherwise the camera's depth sets the ceiling: 12 bits
    // give 4095, while 0 or 20 falls back to 65535.
    int depth = full_range ? 16 : adc_bits;
    if (depth < 1 || depth > 16) depth = 16;  // an unknown depth clips nothing
    Run(raw, rgb, pattern, debayer_mode, algorithm, width, height, (1 << depth) - 1);
}
