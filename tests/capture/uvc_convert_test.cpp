// The camera-mode-0 conversions against a plain reading of their rules:
// every output pixel of every format, flip mode and byte order, on buffers
// exactly as large as the frame (so that a read or write past the last pixel
// shows under the sanitizer), and the YUV arithmetic for every U and V.
#include "capture/uvc_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "capture/frame_flip.h"

namespace {

using namespace Korvinex;

// The source column and row that the flip order gives output pixel (x, y).
struct Source_Pixel {
    std::size_t x;
    std::size_t y;
};

Source_Pixel Flip_Source(std::size_t x, std::size_t y, std::size_t w, std::size_t h, int flip) {
    switch (flip) {
        case 0: return {x, y};
        case 1: return {w - 1 - x, y};
        case 2: return {x, h - 1 - y};
        default: {
            const std::size_t i = w * h - 1 - (y * w + x);
            return {i % w, i / w};
        }
    }
}

int Clamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The colour of one YUV sample, in doubles as the rule states.
void Reference_Pixel(uint8_t* out, int y, int u, int v, bool blue_first) {
    const double uc = u - 128.0;
    const double vc = v - 128.0;
    const int r = Clamp(static_cast<int>(y + 1.370705 * vc));
    const int g = Clamp(static_cast<int>(y - 0.698001 * vc - 0.337633 * uc));
    const int b = Clamp(static_cast<int>(y + 1.732446 * uc));
    out[0] = static_cast<uint8_t>(blue_first ? b : r);
    out[1] = static_cast<uint8_t>(g);
    out[2] = static_cast<uint8_t>(blue_first ? r : b);
}

std::vector<uint8_t> Random_Bytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(random());
    return v;
}

// The colour of every output pixel from the Y, U and V that sample gives
// for the source pixel the flip order assigns to it; with grey set, Y in all
// three bytes.
template <class Sample>
std::vector<uint8_t> Reference_Yuv(std::size_t w, std::size_t h, int flip, bool blue_first, bool grey,
                                   Sample sample) {
    std::vector<uint8_t> out(w * h * 3);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const Source_Pixel p = Flip_Source(x, y, w, h, flip);
            int luma = 0, u = 0, v = 0;
            sample(p, luma, u, v);
            uint8_t* o = &out[(y * w + x) * 3];
            if (grey)
                o[0] = o[1] = o[2] = static_cast<uint8_t>(luma);
            else
                Reference_Pixel(o, luma, u, v, blue_first);
        }
    return out;
}

// Each pixel of a YUYV row is the Y at its own column and the U and V of its
// pair; the flip moves whole pixels, so the mirror takes Y1 before Y0.
std::vector<uint8_t> Reference_Yuyv(const std::vector<uint8_t>& s, std::size_t w, std::size_t h, int flip,
                                    bool blue_first, bool grey) {
    return Reference_Yuv(w, h, flip, blue_first, grey, [&](Source_Pixel p, int& luma, int& u, int& v) {
        const std::size_t pair = (p.y * w + p.x) / 2;
        luma = s[(p.y * w + p.x) * 2];
        u = s[pair * 4 + 1];
        v = s[pair * 4 + 3];
    });
}

std::vector<uint8_t> Reference_Yu12(const std::vector<uint8_t>& s, std::size_t w, std::size_t h, int flip,
                                    bool blue_first, bool grey) {
    return Reference_Yuv(w, h, flip, blue_first, grey, [&](Source_Pixel p, int& luma, int& u, int& v) {
        const std::size_t chroma = (p.y / 2) * (w / 2) + p.x / 2;
        luma = s[p.y * w + p.x];
        u = s[w * h + chroma];
        v = s[w * h + w * h / 4 + chroma];
    });
}

std::vector<uint8_t> Reference_Rgb565(const std::vector<uint16_t>& s, std::size_t w, std::size_t h, int flip,
                                      bool blue_first) {
    std::vector<uint8_t> out(w * h * 3);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const Source_Pixel p = Flip_Source(x, y, w, h, flip);
            const unsigned v = s[p.y * w + p.x];
            const uint8_t r = static_cast<uint8_t>((v >> 11) << 3);
            const uint8_t g = static_cast<uint8_t>(((v >> 5) & 0x3F) << 2);
            const uint8_t b = static_cast<uint8_t>((v & 0x1F) << 3);
            uint8_t* o = &out[(y * w + x) * 3];
            o[0] = blue_first ? b : r;
            o[1] = g;
            o[2] = blue_first ? r : b;
        }
    return out;
}

template <class Sample>
std::vector<Sample> Reference_Flip(const std::vector<Sample>& s, std::size_t w, std::size_t h, int flip) {
    std::vector<Sample> out(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const Source_Pixel p = Flip_Source(x, y, w, h, flip);
            out[y * w + x] = s[p.y * w + p.x];
        }
    return out;
}

std::vector<uint8_t> Grey_Of(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> grey;
    for (std::size_t i = 0; i < rgb.size(); i += 3) grey.push_back(rgb[i]);
    return grey;
}

TEST(Uvc_Convert, EveryFormatFlipAndByteOrderGivesTheReferencePixels) {
    struct Size {
        std::size_t w, h;
    };
    // 6 wide: the plain loop alone; 40 wide: sixteen macro-pixels a row in
    // vector steps and the rest in the plain loop.
    for (const Size size : {Size{6, 4}, Size{40, 4}, Size{2, 2}}) {
        const std::size_t w = size.w;
        const std::size_t h = size.h;
        for (int flip : {0, 1, 2, 3, 7}) {
            for (bool blue_first : {false, true}) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " flip " + std::to_string(flip) +
                             (blue_first ? " blue first" : " red first"));
                const auto yuyv = Random_Bytes(w * h * 2, 1 + flip);
                const auto yu12 = Random_Bytes(w * h * 3 / 2, 2 + flip);
                std::vector<uint16_t> rgb565(w * h);
                for (std::size_t i = 0; i < rgb565.size(); ++i) rgb565[i] = static_cast<uint16_t>(i * 2654435761u >> 7);

                for (bool vector : {true, false}) {
                    std::vector<uint8_t> out(w * h * 3, 0xAB);
                    Convert_Yuyv(yuyv.data(), out.data(), nullptr, w, h, flip, blue_first, vector);
                    EXPECT_EQ(out, Reference_Yuyv(yuyv, w, h, flip, blue_first, false)) << "YUYV, vector " << vector;
                }
                std::vector<uint8_t> out(w * h * 3, 0xAB);
                Convert_Yu12(yu12.data(), out.data(), nullptr, w, h, flip, blue_first);
                EXPECT_EQ(out, Reference_Yu12(yu12, w, h, flip, blue_first, false)) << "YU12";
                Convert_Rgb565(rgb565.data(), out.data(), w, h, flip, blue_first);
                const auto expected565 = Reference_Rgb565(rgb565, w, h, flip, blue_first);
                EXPECT_EQ(out, expected565) << "RGB565";
                EXPECT_EQ(out.back(), expected565.back()) << "the last pixel";
            }

            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " flip " + std::to_string(flip));
            // Greyscale: Y in all three bytes and in the grey frame.
            const auto yuyv = Random_Bytes(w * h * 2, 9);
            const auto yu12 = Random_Bytes(w * h * 3 / 2, 10);
            std::vector<uint8_t> out(w * h * 3);
            std::vector<uint8_t> grey(w * h);
            Convert_Yuyv(yuyv.data(), out.data(), grey.data(), w, h, flip, false);
            EXPECT_EQ(out, Reference_Yuyv(yuyv, w, h, flip, false, true));
            EXPECT_EQ(grey, Grey_Of(out));
            Convert_Yu12(yu12.data(), out.data(), grey.data(), w, h, flip, true);
            EXPECT_EQ(out, Reference_Yu12(yu12, w, h, flip, true, true));
            EXPECT_EQ(grey, Grey_Of(out));

            // The flip copies of grey, Bayer and Y16 frames.
            const auto bytes = Random_Bytes(w * h, 11);
            std::vector<uint8_t> flipped(w * h);
            Flip_Copy(bytes.data(), flipped.data(), w, h, 1, flip);
            EXPECT_EQ(flipped, Reference_Flip(bytes, w, h, flip));
            std::vector<uint16_t> words(w * h);
            for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(1000 + 37 * i);
            std::vector<uint16_t> flipped16(w * h);
            Flip_Copy(reinterpret_cast<const uint8_t*>(words.data()), reinterpret_cast<uint8_t*>(flipped16.data()), w,
                      h, 2, flip);
            EXPECT_EQ(flipped16, Reference_Flip(words, w, h, flip));
        }
    }
}

// The integer sums agree with the double-precision rule for all 65536
// pairs of U and V, in the vector steps and the plain loop, forwards and
// backwards; Y runs through its whole range across the frame.
TEST(Uvc_Convert, YuvArithmeticMatchesTheRuleForEveryChroma) {
    const std::size_t w = 512;
    const std::size_t h = 256;
    std::vector<uint8_t> yuyv(w * h * 2);
    for (std::size_t pair = 0; pair < w * h / 2; ++pair) {
        yuyv[pair * 4] = static_cast<uint8_t>(pair * 7);
        yuyv[pair * 4 + 1] = static_cast<uint8_t>(pair & 0xFF);
        yuyv[pair * 4 + 2] = static_cast<uint8_t>(pair / 3 + 100);
        yuyv[pair * 4 + 3] = static_cast<uint8_t>(pair >> 8);
    }
    for (int flip : {0, 1}) {
        for (bool vector : {true, false}) {
            SCOPED_TRACE("flip " + std::to_string(flip) + (vector ? " vector" : " plain"));
            std::vector<uint8_t> out(w * h * 3);
            Convert_Yuyv(yuyv.data(), out.data(), nullptr, w, h, flip, false, vector);
            const auto expected = Reference_Yuyv(yuyv, w, h, flip, false, false);
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < out.size(); ++i) wrong += out[i] != expected[i];
            EXPECT_EQ(wrong, 0u);
        }
    }
}

// The YU12 vector steps against the plain loop on random planes: sizes
// with whole steps, a rest, odd widths (plain loop throughout) and odd
// heights (whose last row takes the chroma row past the planes: the buffer
// is W x H x 2, as the engine's receive buffer), every flip and byte order.
TEST(Uvc_Convert, Yu12VectorStepsGiveThePlainLoopsBytes) {
    struct Size {
        std::size_t w, h;
    };
    for (const Size size : {Size{32, 2}, Size{64, 1}, Size{98, 3}, Size{130, 6}, Size{97, 4}, Size{33, 5},
                            Size{1918, 3}}) {
        const std::size_t w = size.w;
        const std::size_t h = size.h;
        const auto planes = Random_Bytes(w * h * 2, static_cast<unsigned>(w * 31 + h));
        for (int flip : {0, 1, 2, 3}) {
            for (bool blue_first : {false, true}) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " flip " + std::to_string(flip) +
                             (blue_first ? " blue first" : " red first"));
                std::vector<uint8_t> plain(w * h * 3, 0xAB);
                std::vector<uint8_t> vector(w * h * 3, 0xCD);
                Convert_Yu12(planes.data(), plain.data(), nullptr, w, h, flip, blue_first, false);
                Convert_Yu12(planes.data(), vector.data(), nullptr, w, h, flip, blue_first, true);
                EXPECT_EQ(vector, plain);
                EXPECT_EQ(vector, Reference_Yu12(planes, w, h, flip, blue_first, false));
            }
        }
    }
    // Every pair of U and V once (a 256 x 256 chroma plane), Y across its
    // range, forwards and mirrored, against the double-precision rule.
    const std::size_t w = 512;
    const std::size_t h = 512;
    std::vector<uint8_t> planes(w * h * 3 / 2);
    for (std::size_t i = 0; i < w * h; ++i) planes[i] = static_cast<uint8_t>(i * 7 + i / 513);
    for (std::size_t c = 0; c < w * h / 4; ++c) {
        planes[w * h + c] = static_cast<uint8_t>(c & 0xFF);
        planes[w * h + w * h / 4 + c] = static_cast<uint8_t>(c >> 8);
    }
    for (int flip : {0, 1}) {
        SCOPED_TRACE("flip " + std::to_string(flip));
        std::vector<uint8_t> out(w * h * 3);
        Convert_Yu12(planes.data(), out.data(), nullptr, w, h, flip, false, true);
        const auto expected = Reference_Yu12(planes, w, h, flip, false, false);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < out.size(); ++i) wrong += out[i] != expected[i];
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(Uvc_Convert, EdgeCasesOfTheFlipOrders) {
    // YUYV mirrored: the first pixel is Y1 of the last pair of the first row.
    const std::vector<uint8_t> yuyv = {10, 128, 20, 128, 30, 128, 40, 128,   // row 0
                                       50, 128, 60, 128, 70, 128, 80, 128};  // row 1
    std::vector<uint8_t> out(4 * 2 * 3);
    Convert_Yuyv(yuyv.data(), out.data(), nullptr, 4, 2, 1, false);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 3), (std::vector<uint8_t>{40, 40, 40}));
    // AVI gets blue first, SER red first.
    const std::vector<uint8_t> blue = {60, 255, 60, 0};
    std::vector<uint8_t> pixel(2 * 3);
    Convert_Yuyv(blue.data(), pixel.data(), nullptr, 2, 1, 0, true);
    EXPECT_GT(pixel[0], pixel[2]) << "blue first";
    Convert_Yuyv(blue.data(), pixel.data(), nullptr, 2, 1, 0, false);
    EXPECT_LT(pixel[0], pixel[2]) << "red first";
    // YU12 upside down: the first row is the last row of the Y plane.
    std::vector<uint8_t> yu12(4 * 2 * 3 / 2, 128);
    for (int i = 0; i < 8; ++i) yu12[i] = static_cast<uint8_t>(i * 10);
    std::vector<uint8_t> grey(4 * 2);
    Convert_Yu12(yu12.data(), out.data(), grey.data(), 4, 2, 2, false);
    EXPECT_EQ(grey, (std::vector<uint8_t>{40, 50, 60, 70, 0, 10, 20, 30}));
    // RGB565 rotated: the first pixel is the last source pixel.
    const std::vector<uint16_t> rgb565 = {0x0000, 0x0000, 0x0000, 0xF800};
    Convert_Rgb565(rgb565.data(), out.data(), 2, 2, 3, false);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 3), (std::vector<uint8_t>{248, 0, 0}));
}

TEST(Uvc_Convert, FetchRoomOfEachCode) {
    const std::vector<std::pair<int32_t, std::size_t>> cases = {
        {50000, 12}, {50001, 24}, {50002, 24}, {50003, 36}, {50004, 36}, {50005, 12}, {50008, 12},
        {50009, 12}, {50010, 24}, {50011, 24}, {50012, 36}, {429496700, 0}, {0, 0},
    };
    for (const auto& [code, bytes] : cases) EXPECT_EQ(Uvc_Fetch_Bytes(code, 4, 3), bytes) << code;
}

}  // namespace
