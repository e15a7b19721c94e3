#pragma once
// The pixel formats of camera mode 0 (the V4L2 and USB video class cameras)
// and the conversions the capture engine of that mode runs on each frame.
// Every conversion reads its source in the order of the flip mode (see
// frame_flip.h) and writes its destination in plain order, in one pass.
//
// Colour from YUV samples, with U' = U - 128 and V' = V - 128:
//   R = Y + 1.370705 V'
//   G = Y - 0.698001 V' - 0.337633 U'
//   B = Y + 1.732446 U'
// each truncated toward zero, then clamped to 0..255. The conversions give
// exactly these values (worked out in integers, which agree with the
// double-precision sums for every Y, U and V).
//
// The converters never read or write outside width x height pixels of
// their buffers: the source of YUYV is width x height x 2 bytes, of YU12
// width x height x 3 / 2 bytes (rounded down) for an even height (an odd
// height's last row takes its chroma from past that: up to width x height x 2
// bytes, the engine's receive buffer), of RGB565 width x height 16-bit
// samples; the destination is width x height x 3 bytes, the grey
// destination width x height bytes. YUYV and YU12 want an even width and
// height; with an odd width the last column of each YUYV row is left as it
// was. Where the processor has AVX2, YUYV and YU12 colour rows are
// converted 32 pixels a step, with the same bytes as the plain loop.

#include <cstddef>
#include <cstdint>

namespace Korvinex {

// The pixel-format codes of camera mode 0.
namespace Uvc_Format {
constexpr int32_t Grey8 = 50000;    // "GREY", "Y800"
constexpr int32_t Yuyv = 50001;     // packed 4:2:2, Y0 U Y1 V ("YUYV", "YUY2")
constexpr int32_t Yu12 = 50002;     // planar 4:2:0: Y plane, U plane, V plane
constexpr int32_t Mjpeg = 50003;    // JPEG frames, decoded by the processor
constexpr int32_t Jpeg = 50004;     // as Mjpeg
constexpr int32_t Rggb8 = 50005;    // 8-bit Bayer
constexpr int32_t Gbrg8 = 50006;
constexpr int32_t Grbg8 = 50007;
constexpr int32_t Bggr8 = 50008;
constexpr int32_t Bayer8 = 50009;   // 8-bit Bayer of the USB video class processor
constexpr int32_t Grey16 = 50010;   // 16-bit little-endian grey ("Y16 ")
constexpr int32_t Rgb565 = 50011;   // red in bits 15-11, green 10-5, blue 4-0
constexpr int32_t Rgb24 = 50012;    // three bytes a pixel, as delivered
constexpr int32_t Unknown = 429496700;  // a device format without a code

inline bool Is_Bayer(int32_t code) { return code >= Rggb8 && code <= Bayer8; }
inline bool Is_Jpeg(int32_t code) { return code == Mjpeg || code == Jpeg; }
}  // namespace Uvc_Format

// The room the capture engine gives one fetched frame of the code at
// width x height: what the processor may write into the buffer it is
// handed. Grey and Bayer one byte a pixel; YUYV, YU12, Y16 and RGB565 two;
// JPEG (decoded) and RGB three. 0 for a code without a buffer.
std::size_t Uvc_Fetch_Bytes(int32_t code, std::size_t width, std::size_t height);

// YUYV to three bytes a pixel, blue first when blue_first is set, else red
// first. With grey set (greyscale), each pixel is instead its Y value in all
// three bytes, and the Y values also go, in output order, into grey. In the
// mirror and rotate orders the two pixels of a macro-pixel are taken Y1
// first. allow_vector false keeps to the plain loop (the vector form gives
// the same bytes).
void Convert_Yuyv(const uint8_t* yuyv, uint8_t* rgb, uint8_t* grey, std::size_t width,
                  std::size_t height, int flip_mode, bool blue_first, bool allow_vector = true);

// Planar YUV 4:2:0 to three bytes a pixel, as Convert_Yuyv. The output pixel
// that the flip order gives column x and row y of the source takes Y from
// the Y plane at y x W + x, U and V from their planes at
// (y / 2) x (W / 2) + x / 2. allow_vector as for Convert_Yuyv.
void Convert_Yu12(const uint8_t* planes, uint8_t* rgb, uint8_t* grey, std::size_t width,
                  std::size_t height, int flip_mode, bool blue_first, bool allow_vector = true);

// RGB565 to three bytes a pixel: red = (p >> 8) with the low three bits
// cleared, green = (p >> 3) with the low two bits cleared, blue = p << 3,
// each kept to 8 bits.
void Convert_Rgb565(const uint16_t* source, uint8_t* rgb, std::size_t width, std::size_t height,
                    int flip_mode, bool blue_first);

}  // namespace Korvinex
