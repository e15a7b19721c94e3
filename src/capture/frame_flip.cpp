/*
 * Copies a frame into a second buffer unchanged, mirrored left to right, turned upside down, or
 * both, moving whole pixels so that the bytes within a pixel keep their order; the two buffers
 * must not overlap.
 */
#include "capture/frame_flip.h"

#include <cstring>

namespace Korvinex {

namespace {

// dst[i] = src[count - 1 - i], for pixels of P bytes.
template <std::size_t P>
void Reverse_Pixels(unsigned char* dst, const unsigned char* src, std::size_t count) {
    // For an empty run count - 1 would wrap around to a huge offset.
    if (count == 0) return;
    const unsigned char* from = src + (count - 1) * P;
    for (std::size_t i = 0; i < count; ++i, dst += P, from -= P) std::memcpy(dst, from, P);
}

void Reverse_Pixels(unsigned char* dst, const unsigned char* src, std::size_t count,
                    std::size_t pixel) {
    // Listed sizes give memcpy a length fixed at compile time; others, such as 5, get the same
    // result from the general loop.
    switch (pixel) {
        case 1: return Reverse_Pixels<1>(dst, src, count);
        case 2: return Reverse_Pixels<2>(dst, src, count);
        case 3: return Reverse_Pixels<3>(dst, src, count);
        case 4: return Reverse_Pixels<4>(dst, src, count);
        case 6: return Reverse_Pixels<6>(dst, src, count);
        case 8: return Reverse_Pixels<8>(dst, src, count);
        default:
            for (std::size_t i = 0; i < count; ++i)
                std::memcpy(dst + i * pixel, src + (count - 1 - i) * pixel, pixel);
    }
}

}  // namespace

void Flip_Copy(const uint8_t* source, uint8_t* destination, std::size_t width, std::size_t height,
               std::size_t pixel_bytes, int flip_mode) {
    if (source == nullptr || destination == nullptr || pixel_bytes == 0) return;
    // Rows are taken as unpadded: 640 pixels of 3 bytes make 1920.
    const std::size_t row = width * pixel_bytes;
    switch (flip_mode) {
        case 0: std::memcpy(destination, source, row * height); break;
        case 1:
            for (std::size_t y = 0; y < height; ++y)
                Reverse_Pixels(destination + y * row, source + y * row, width, pixel_bytes);
            break;
        case 2:
            // With height 4, row 0 receives source row 3.
            for (std::size_t y = 0; y < height; ++y)
                std::memcpy(destination + y * row, source + (height - 1 - y) * row, row);
            break;
        // Reversing the frame as one run flips both axes: at 3 x 2, pixel 0 comes from pixel 5.
        default: Reverse_Pixels(destination, source, width * height, pixel_bytes); break;
    }
}

}  // namespace Korvinex
