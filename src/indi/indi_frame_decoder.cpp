/*
 * Checks an encoded image against the frame the caller expects and decodes it into 8-bit or 16-bit
 * samples. Decode first refuses a sample size that does not fit the pixel format, then lets Check
 * read the image's dimensions without a buffer, and only then makes memory if needed and reads
 * again for the samples. An empty string means success; other text is the refusal. The reader and
 * the last size are kept between calls, so one decoder serves one call at a time.
 */
#include "indi/indi_frame_decoder.h"

#include <exception>
#include <new>

namespace Korvinex_INDI {

namespace {

std::string Size_Text(int width, int height, int planes) {
    std::string text = std::to_string(width) + " x " + std::to_string(height);
    if (planes != 1) text += " x " + std::to_string(planes);
    return text;
}

// An unknown code gives false just as a 16-bit one does, so callers must test for a known format
// first.
bool Is_8_Bit_Code(int code) {
    return code == Pixel_Raw_8 || code == Pixel_Mono_8 || code == Pixel_Rgb_24;
}

}  // namespace

int Frame_Bytes_Per_Pixel(int pixel_format) {
    switch (pixel_format) {
        case Pixel_Raw_8:
        case Pixel_Mono_8: return 1;
        case Pixel_Raw_16:
        case Pixel_Mono_16: return 2;
        case Pixel_Rgb_24: return 3;
        default: return 0;
    }
}

Frame_Decoder::Frame_Decoder() : reader_(true) {}

std::size_t Frame_Decoder::Check(const uint8_t* image, std::size_t length, const Frame_Request& request,
                                 std::string& refusal) {
    // Cleared first so that a refusal never shows an earlier image's size; a readable image of the
    // wrong size still leaves its own size here.
    last_width_ = last_height_ = 0;
    const int bytes_per_pixel = Frame_Bytes_Per_Pixel(request.pixel_format);
    if (bytes_per_pixel == 0) {
        refusal = "the pixel format " + std::to_string(request.pixel_format) + " cannot be read";
        return 0;
    }
    if (request.width <= 0 || request.height <= 0 || request.width > 65535 || request.height > 65535) {
        refusal = "the stream has no frame size";
        return 0;
    }
    if (image == nullptr || length == 0) {
        refusal = "the image is empty";
        return 0;
    }
    int width = 0, height = 0, planes = 0, depth = 0;
    try {
        reader_.Read_Memory(image, length, nullptr, 0, width, height, planes, depth, false);
    } catch (const std::exception& e) {
        refusal = e.what();
        return 0;
    }
    last_width_ = width;
    last_height_ = height;
    const int expected_planes = request.pixel_format == Pixel_Rgb_24 ? 3 : 1;
    // Depth is per sample, not per pixel: Pixel_Rgb_24 expects 3 planes of 8 bits.
    const int expected_depth = Is_8_Bit_Code(request.pixel_format) ? 8 : 16;
    if (width != request.width || height != request.height || planes != expected_planes) {
        refusal = "the image of " + Size_Text(width, height, planes) + " does not match the frame of " +
                  Size_Text(request.width, request.height, expected_planes);
        return 0;
    }
    if (depth != expected_depth) {
        refusal = "the image has " + std::to_string(depth) + " bits a sample, the frame " +
                  std::to_string(expected_depth);
        return 0;
    }
    // Cannot be 0, since both sides matched a positive request, so 0 is free to mean refused. A
    // Pixel_Rgb_24 frame of 640 x 480 gives 921600.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
           static_cast<std::size_t>(bytes_per_pixel);
}

template <typename Sample>
std::string Frame_Decoder::Decode(const uint8_t* image, std::size_t length, const Frame_Request& request,
                                  Sample*& buffer, int& count) {
    const bool known = Frame_Bytes_Per_Pixel(request.pixel_format) != 0;
    if (known && Is_8_Bit_Code(request.pixel_format) != (sizeof(Sample) == 1))
        return sizeof(Sample) == 1 ? "the 8-bit read cannot take a 16-bit frame"
                                   : "the 16-bit read cannot take an 8-bit frame";
    std::string refusal;
    const std::size_t bytes = Check(image, length, request, refusal);
    if (bytes == 0) return refusal;
    // A null buffer is made here and on success belongs to the caller, who frees it with delete[].
    // A buffer passed in must already hold the computed bytes, as the reader is told that size.
    const bool made = buffer == nullptr;
    if (made) {
        buffer = new (std::nothrow) Sample[bytes / sizeof(Sample)];
        if (buffer == nullptr) return "no memory for a frame of " + std::to_string(bytes) + " bytes";
    }
    int width = 0, height = 0, planes = 0, depth = 0;
    try {
        reader_.Read_Memory(image, length, buffer, bytes, width, height, planes, depth, true);
    } catch (const std::exception& e) {
        // Nothing is made for a refused image: a damaged tile is found only
        // in the read itself.
        if (made) {
            delete[] buffer;
            buffer = nullptr;
        }
        return e.what();
    }
    // Counts bytes, not samples: a 16-bit frame of 640 x 480 gives 614400 for 307200 samples. A
    // refusal leaves count as it was.
    count = static_cast<int>(bytes);
    return std::string();
}

std::string Frame_Decoder::Decode_8(const uint8_t* image, std::size_t length, const Frame_Request& request,
                                    uint8_t*& buffer, int& count) {
    return Decode(image, length, request, buffer, count);
}

std::string Frame_Decoder::Decode_16(const uint8_t* image, std::size_t length, const Frame_Request& request,
                                     uint16_t*& buffer, int& count) {
    return Decode(image, length, request, buffer, count);
}

}  // namespace Korvinex_INDI
