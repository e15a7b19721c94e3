// The decoding of an INDI camera's image into the engine's frame, from FITS
// files made here in memory: the samples of each pixel format, and every
// image that does not fit the frame refused before a byte is written.
#include "indi/indi_frame_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fitsio.h>
#include <memory>
#include <string>
#include <vector>

#include "support/fits_images.h"

namespace {

using Korvinex_INDI::Frame_Decoder;
using Korvinex_INDI::Frame_Request;

// A FITS file: header cards, then big-endian samples (16-bit ones stored
// with BZERO 32768), each part padded to 2880 bytes. Plane p, pixel i holds
// (i * 7 + p * 50) for 8-bit images and (i * 1000 + 3) for 16-bit ones.
std::vector<uint8_t> Fits(int width, int height, int planes, int bits, bool two_axes = true) {
    // The few cards used here fit into one record, so the samples start at byte 2880. The tests
    // that cut files short and Compressed_Fits count on that offset.
    std::string header;
    const auto card = [&](const char* key, const std::string& value) {
        char text[81];
        // Eight characters of key, "= " and a value right-aligned in 20 make 30 characters; the
        // rest of the 80-character card is filled with spaces. The value therefore ends at a fixed
        // column, which the BZERO edit further down relies on.
        std::snprintf(text, sizeof text, "%-8s= %20s", key, value.c_str());
        header += std::string(text) + std::string(80 - std::string(text).size(), ' ');
    };
    card("SIMPLE", "T");
    card("BITPIX", std::to_string(bits));
    // With two_axes false a third axis is declared whatever the number of planes, which is how an
    // image of two planes can be described.
    card("NAXIS", planes == 3 || !two_axes ? "3" : "2");
    card("NAXIS1", std::to_string(width));
    card("NAXIS2", std::to_string(height));
    if (planes == 3 || !two_axes) card("NAXIS3", std::to_string(planes));
    if (bits == 16) card("BZERO", "32768");
    header += "END" + std::string(77, ' ');
    // Rounds up to whole records: 7 cards are 560 bytes and become 2880, while an exact multiple
    // stays as it is.
    header.resize((header.size() + 2879) / 2880 * 2880, ' ');
    std::vector<uint8_t> file(header.begin(), header.end());
    const size_t pixels = size_t(width) * height;
    for (int p = 0; p < planes; ++p)
        for (size_t i = 0; i < pixels; ++i) {
            if (bits == 8) {
                file.push_back(uint8_t(i * 7 + p * 50));
            } else {
                // FITS has no unsigned 16-bit type, so the value is stored less 32768 and BZERO
                // adds it back on reading. Pixel 0 is 3, stored as -32765, which gives the bytes
                // 0x80 and 0x03. From pixel 66 on the values wrap: 66003 becomes 467.
                const int stored = int(uint16_t(i * 1000 + 3)) - 32768;
                file.push_back(uint8_t((stored >> 8) & 0xFF));
                file.push_back(uint8_t(stored & 0xFF));
            }
        }
    file.resize((file.size() + 2879) / 2880 * 2880, 0);
    return file;
}

// The same image tile-compressed by CFITSIO (".fits.fz" as drivers send
// it): an empty primary array, the image in the first extension.
std::vector<uint8_t> Compressed_Fits(int width, int height, int planes, int bits) {
    const auto plain = Fits(width, height, planes, bits);
    size_t size = 2880;
    // CFITSIO may move this block through realloc and updates memory and size through the
    // addresses it is given, so both must outlive the open file. The block remains the caller's to
    // free.
    void* memory = std::malloc(size);
    fitsfile* file = nullptr;
    int status = 0;
    // CFITSIO calls do nothing more once status holds an error, so the one check after closing
    // covers the whole sequence.
    fits_create_memfile(&file, &memory, &size, 2880, std::realloc, &status);
    // The setting applies to images created after it, so it has to come before fits_create_img.
    fits_set_compression_type(file, RICE_1, &status);
    long axes[3] = {width, height, planes};
    fits_create_img(file, bits == 8 ? BYTE_IMG : USHORT_IMG, planes == 3 ? 3 : 2, axes, &status);
    const size_t samples = size_t(width) * height * planes;
    if (bits == 8) {
        // The 8-bit samples are the same in both files, so they are taken from behind the plain
        // file's header record. The cast is there because CFITSIO asks for a non-const pointer.
        fits_write_img(file, TBYTE, 1, LONGLONG(samples), const_cast<uint8_t*>(plain.data() + 2880), &status);
    } else {
        std::vector<uint16_t> values(samples);
        // The plain file holds its 16-bit samples big-endian and shifted, so the values are made
        // again in native form; USHORT_IMG lets CFITSIO apply the shift itself.
        for (size_t i = 0; i < samples; ++i) values[i] = uint16_t(i * 1000 + 3);
        fits_write_img(file, TUSHORT, 1, LONGLONG(samples), values.data(), &status);
    }
    fits_close_file(file, &status);
    // ASSERT_EQ cannot be used in a function that returns a value. A failure yields an empty
    // vector instead, which the callers check for.
    EXPECT_EQ(status, 0);
    std::vector<uint8_t> bytes;
    // Copied after the close, because closing writes out what CFITSIO still holds in its buffers
    // and may change the size.
    if (status == 0) bytes.assign(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size);
    std::free(memory);
    return bytes;
}

// An image held in a heap block of exactly its own length, so that
// AddressSanitizer sees any read past its end.
struct Exact_Image {
    // The length may be less than the bytes given, which cuts the image short, but must not exceed
    // them, since that many are copied.
    explicit Exact_Image(const std::vector<uint8_t>& bytes, size_t length)
        : size(length), data(new uint8_t[length]) {
        std::memcpy(data.get(), bytes.data(), length);
    }
    size_t size;
    std::unique_ptr<uint8_t[]> data;
};

TEST(Frame_Decoder, EachPixelFormatIsWrittenSampleBySample) {
    Frame_Decoder decoder;
    {
        const auto image = Fits(6, 4, 3, 8);
        uint8_t* frame = nullptr;
        int count = 0;
        // A null frame asks the decoder to allocate one. The caller then owns it and frees it with
        // delete[], here through the unique_ptr.
        ASSERT_EQ(decoder.Decode_8(image.data(), image.size(), {6, 4, Korvinex_INDI::Pixel_Rgb_24}, frame, count), "");
        std::unique_ptr<uint8_t[]> owned(frame);
        EXPECT_EQ(count, 6 * 4 * 3);
        // The file holds one plane after the other, the frame the three samples of each pixel side
        // by side. Pixel 1 of plane 2 lands in frame[5] as 7 + 100 = 107.
        for (int i = 0; i < 24; ++i)
            for (int p = 0; p < 3; ++p) ASSERT_EQ(frame[i * 3 + p], uint8_t(i * 7 + p * 50)) << i << "," << p;
    }
    for (int code : {Korvinex_INDI::Pixel_Raw_16, Korvinex_INDI::Pixel_Mono_16}) {
        const auto image = Fits(5, 3, 1, 16);
        uint16_t* frame = nullptr;
        int count = 0;
        ASSERT_EQ(decoder.Decode_16(image.data(), image.size(), {5, 3, code}, frame, count), "");
        std::unique_ptr<uint16_t[]> owned(frame);
        // The count is in bytes, not samples: 15 samples of 16 bits give 30.
        EXPECT_EQ(count, 5 * 3 * 2);
        for (int i = 0; i < 15; ++i) ASSERT_EQ(frame[i], uint16_t(i * 1000 + 3)) << i;
    }
}

TEST(Frame_Decoder, ImagesThatDoNotFitTheFrameAreRefusedUntouched) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        Frame_Request request;
        bool sixteen;
        const char* reason;  // a part of the refusal
    };
    auto truncated = Fits(16, 16, 1, 16);
    // Keeps the header and 100 of the 512 bytes that 16 x 16 samples need.
    truncated.resize(2880 + 100);
    std::vector<uint8_t> not_fits(5760, 'x');
    // Signed samples, some below zero: CFITSIO finds them out of range only
    // part way through its read.
    auto signed_samples = Fits(16, 10, 1, 16);
    {
        const std::string zero = "BZERO   =                32768";
        auto at = std::search(signed_samples.begin(), signed_samples.end(), zero.begin(), zero.end());
        ASSERT_NE(at, signed_samples.end());
        // Overwrites the digits 32768 at the end of the card with a right-aligned 0, so the header
        // keeps its length. The stored numbers now count as they are, and the first sample is
        // -32765, which an unsigned frame cannot hold.
        std::memcpy(&*at + zero.size() - 5, "    0", 5);
    }
    // Each image differs from its request in the one respect its name gives, and the reason is a
    // piece of text particular to that check, so a refusal on other grounds fails the test.
    const Case cases[] = {
        {"larger than the frame", Fits(17, 10, 1, 8), {16, 10, Korvinex_INDI::Pixel_Mono_8}, false, "17 x 10"},
        {"smaller than the frame", Fits(16, 9, 1, 8), {16, 10, Korvinex_INDI::Pixel_Raw_8}, false, "does not match"},
        {"one plane for RGB", Fits(16, 10, 1, 8), {16, 10, Korvinex_INDI::Pixel_Rgb_24}, false, "does not match"},
        {"three planes for mono", Fits(16, 10, 3, 8), {16, 10, Korvinex_INDI::Pixel_Mono_8}, false, "16 x 10 x 3"},
        {"two planes", Fits(16, 10, 2, 8, false), {16, 10, Korvinex_INDI::Pixel_Rgb_24}, false, "three colour planes"},
        {"16-bit for an 8-bit frame", Fits(16, 10, 1, 16), {16, 10, Korvinex_INDI::Pixel_Mono_8}, false, "16 bits"},
        {"8-bit for a 16-bit frame", Fits(16, 10, 1, 8), {16, 10, Korvinex_INDI::Pixel_Mono_16}, true, "8 bits"},
        {"data cut short", truncated, {16, 16, Korvinex_INDI::Pixel_Mono_16}, true, "shorter than the image its header describes"},
        {"samples below zero", signed_samples, {16, 10, Korvinex_INDI::Pixel_Mono_16}, true, "Unable to open FITS file"},
        {"not a FITS file", not_fits, {16, 10, Korvinex_INDI::Pixel_Mono_8}, false, "Unable to open FITS file"},
        {"nothing", {}, {16, 10, Korvinex_INDI::Pixel_Mono_8}, false, "empty"},
        {"no frame size", Fits(16, 10, 1, 8), {0, 10, Korvinex_INDI::Pixel_Mono_8}, false, "no frame size"},
        {"unknown format", Fits(16, 10, 1, 8), {16, 10, 65534}, false, "cannot be read"},
        {"16-bit code, 8-bit read", Fits(16, 10, 1, 16), {16, 10, Korvinex_INDI::Pixel_Raw_16}, false, "8-bit read"},
        {"8-bit code, 16-bit read", Fits(16, 10, 1, 8), {16, 10, Korvinex_INDI::Pixel_Raw_8}, true, "16-bit read"},
    };
    Frame_Decoder decoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value the decoder would not produce, so that a count written despite the refusal is
        // noticed.
        int count = -1;
        std::string refusal;
        if (c.sixteen) {
            // A buffer of the frame's own size, which a refused image must not touch.
            std::vector<uint16_t> room(size_t(c.request.width) * c.request.height + 1, 0xABCD);
            uint16_t* frame = room.data();
            refusal = decoder.Decode_16(c.image.data(), c.image.size(), c.request, frame, count);
            // The decoder takes the pointer by reference, so it could also put a buffer of its own
            // in place of the caller's; a refusal must leave it alone.
            EXPECT_EQ(frame, room.data());
            for (uint16_t sample : room) ASSERT_EQ(sample, 0xABCD);
        } else {
            // Three bytes a pixel is the most an 8-bit request can need, so one size serves each
            // case. The extra element keeps the buffer from being empty when the width is 0: an
            // empty vector may give a null pointer, which means something else to the decoder.
            std::vector<uint8_t> room(size_t(c.request.width) * c.request.height * 3 + 1, 0xAB);
            uint8_t* frame = room.data();
            refusal = decoder.Decode_8(c.image.data(), c.image.size(), c.request, frame, count);
            EXPECT_EQ(frame, room.data());
            for (uint8_t sample : room) ASSERT_EQ(sample, 0xAB);
        }
        EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
        EXPECT_EQ(count, -1);
    }
    // Nothing is made for a refused image either.
    uint8_t* none = nullptr;
    // A null frame takes the allocating path, where a refusal has to leave the pointer null so
    // that the caller has nothing to free.
    int count = 0;
    const auto larger = Fits(17, 10, 1, 8);
    EXPECT_FALSE(decoder.Decode_8(larger.data(), larger.size(), {16, 10, Korvinex_INDI::Pixel_Mono_8}, none, count).empty());
    EXPECT_EQ(none, nullptr);
}

TEST(Frame_Decoder, ImagesNotEndingOnARecordAreReadWithinTheirLength) {
    // Drivers may send the file without the zeros that pad its data to a
    // whole record of 2880 bytes; each image here ends right after its last
    // sample, or part way through its header.
    struct Case {
        const char* name;
        int width, height, planes, bits, code;
        size_t length;  // 0: the header and every sample
        const char* refusal;  // empty when the image is read
    };
    // The short case ends one byte before 2880 + 286, in the middle of its last sample; the other
    // refused one ends inside the header record.
    const Case cases[] = {
        {"RGB 24", 7, 5, 3, 8, Korvinex_INDI::Pixel_Rgb_24, 0, ""},
        {"mono 8", 31, 9, 1, 8, Korvinex_INDI::Pixel_Mono_8, 0, ""},
        {"mono 16", 13, 11, 1, 16, Korvinex_INDI::Pixel_Mono_16, 0, ""},
        {"one sample short", 13, 11, 1, 16, Korvinex_INDI::Pixel_Mono_16, 2880 + 13 * 11 * 2 - 1,
         "shorter than the image its header describes"},
        {"header cut short", 13, 11, 1, 16, Korvinex_INDI::Pixel_Mono_16, 1000, "Unable to open FITS file"},
    };
    Frame_Decoder decoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t samples = size_t(c.width) * c.height * c.planes;
        // Length 0 stands for the header record and the samples without padding: 7 x 5 RGB gives
        // 2880 + 105 = 2985 bytes.
        const size_t length = c.length != 0 ? c.length : 2880 + samples * (c.bits / 8);
        const Exact_Image image(Fits(c.width, c.height, c.planes, c.bits), length);
        // Guards the cases themselves: a size that happened to fill whole records would pass
        // without testing what the name promises.
        ASSERT_NE(image.size % 2880, 0u);
        const Frame_Request request{c.width, c.height, c.code};
        int count = -1;
        if (c.bits == 8) {
            uint8_t* frame = nullptr;
            const std::string refusal = decoder.Decode_8(image.data.get(), image.size, request, frame, count);
            // Takes ownership before any check can leave the loop body; after a refusal it simply
            // holds null.
            std::unique_ptr<uint8_t[]> owned(frame);
            if (*c.refusal != 0) {
                EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
                continue;
            }
            ASSERT_EQ(refusal, "");
            ASSERT_EQ(count, int(samples));
            // samples counts the values of all planes, so dividing by the planes gives the pixels:
            // 105 / 3 = 35.
            for (size_t i = 0; i < samples / c.planes; ++i)
                for (int p = 0; p < c.planes; ++p)
                    ASSERT_EQ(frame[i * c.planes + p], uint8_t(i * 7 + p * 50)) << i << "," << p;
        } else {
            uint16_t* frame = nullptr;
            const std::string refusal = decoder.Decode_16(image.data.get(), image.size, request, frame, count);
            std::unique_ptr<uint16_t[]> owned(frame);
            if (*c.refusal != 0) {
                EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
                continue;
            }
            ASSERT_EQ(refusal, "");
            ASSERT_EQ(count, int(samples * 2));
            for (size_t i = 0; i < samples; ++i) ASSERT_EQ(frame[i], uint16_t(i * 1000 + 3)) << i;
        }
    }
}

TEST(Frame_Decoder, TileCompressedImagesAreReadWithTheChecksOfPlainOnes) {
    Frame_Decoder decoder;
    {
        const auto packed = Compressed_Fits(64, 48, 1, 16);
        ASSERT_FALSE(packed.empty());
        // Here the block has the full length of the file; its purpose is to end exactly where the
        // compressed data does.
        const Exact_Image image(packed, packed.size());
        uint16_t* frame = nullptr;
        int count = 0;
        ASSERT_EQ(decoder.Decode_16(image.data.get(), image.size, {64, 48, Korvinex_INDI::Pixel_Raw_16}, frame, count),
                  "");
        std::unique_ptr<uint16_t[]> owned(frame);
        EXPECT_EQ(count, 64 * 48 * 2);
        for (int i = 0; i < 64 * 48; ++i) ASSERT_EQ(frame[i], uint16_t(i * 1000 + 3)) << i;
    }
    {
        const auto packed = Compressed_Fits(9, 6, 3, 8);
        ASSERT_FALSE(packed.empty());
        const Exact_Image image(packed, packed.size());
        uint8_t* frame = nullptr;
        int count = 0;
        ASSERT_EQ(decoder.Decode_8(image.data.get(), image.size, {9, 6, Korvinex_INDI::Pixel_Rgb_24}, frame, count), "");
        std::unique_ptr<uint8_t[]> owned(frame);
        // 9 x 6 pixels. Interleaving is the same as for a plain file, whichever way the tiles
        // divided the planes.
        for (int i = 0; i < 54; ++i)
            for (int p = 0; p < 3; ++p) ASSERT_EQ(frame[i * 3 + p], uint8_t(i * 7 + p * 50)) << i << "," << p;
    }
    // A compressed image is held to the frame like any other, and one cut
    // short is refused, not read past its end.
    const auto packed = Compressed_Fits(64, 48, 1, 16);
    // Padding can take up to 2879 bytes of the last record, so a cut of a few bytes might remove
    // nothing but zeros. Cutting 2880 + 100 reaches real data, and this minimum keeps the cut
    // inside the table instead of in a header.
    ASSERT_GE(packed.size(), 4u * 2880) << "the table's data takes more than one record";
    struct Case {
        const char* name;
        size_t length;
        Frame_Request request;
        const char* reason;
    };
    // A file of 2880 bytes is just the empty primary array, valid FITS without an image, so it is
    // refused for its axes and not for its length.
    const Case cases[] = {
        {"another size", packed.size(), {64, 47, Korvinex_INDI::Pixel_Mono_16}, "does not match"},
        {"another depth", packed.size(), {64, 48, Korvinex_INDI::Pixel_Mono_8}, "16 bits"},
        {"cut in its table", packed.size() - 2880 - 100, {64, 48, Korvinex_INDI::Pixel_Mono_16},
         "shorter than the image its header describes"},
        {"only its primary header", 2880, {64, 48, Korvinex_INDI::Pixel_Mono_16}, "two axes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exact_Image image(packed, c.length);
        // Both buffers have one element per requested pixel, and the case's pixel format decides
        // which of them the decoder is given.
        std::vector<uint16_t> room(size_t(c.request.width) * c.request.height, 0xABCD);
        std::vector<uint8_t> bytes(room.size(), 0xAB);
        uint16_t* frame = room.data();
        uint8_t* frame_8 = bytes.data();
        int count = -1;
        const std::string refusal =
            c.request.pixel_format == Korvinex_INDI::Pixel_Mono_8
                ? decoder.Decode_8(image.data.get(), image.size, c.request, frame_8, count)
                : decoder.Decode_16(image.data.get(), image.size, c.request, frame, count);
        EXPECT_FALSE(refusal.empty());
        EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
        EXPECT_EQ(count, -1);
        for (uint16_t sample : room) ASSERT_EQ(sample, 0xABCD);
        for (uint8_t sample : bytes) ASSERT_EQ(sample, 0xAB);
    }
}

TEST(Frame_Decoder, HostileCompressedImagesAreRefusedUntouchedAndTheNextImageIsRead) {
    // Headers, tile descriptors and tile streams that made CFITSIO divide by
    // zero, read past a tile's bytes or ask for gigabytes: each is refused
    // with its reason, before a byte of the frame is written, and the same
    // decoder then reads a good image.
    Frame_Decoder decoder;
    // Pairs the CFITSIO image type that the file is made with and the pixel code that is
    // requested, so the depths agree and a refusal must come from the damage to the file.
    for (const auto& [type, code] : {std::pair<int, int>{BYTE_IMG, Korvinex_INDI::Pixel_Mono_8},
                                     std::pair<int, int>{USHORT_IMG, Korvinex_INDI::Pixel_Mono_16}}) {
        // Apart from the image type the shape keeps its defaults; the good image has to be 8 x 6
        // to match the request below.
        kvx_test::Tiled_Fits_Shape shape;
        shape.image_type = type;
        const std::vector<uint8_t> good = kvx_test::Tiled_Fits(shape);
        const std::vector<kvx_test::Hostile_Fits> hostile = kvx_test::Hostile_Tiled_Fits(type);
        // An empty list would let the loop pass without testing anything.
        ASSERT_FALSE(hostile.empty());
        const Frame_Request request{8, 6, code};
        for (const kvx_test::Hostile_Fits& h : hostile) {
            SCOPED_TRACE(h.name + (type == BYTE_IMG ? ", 8-bit" : ", 16-bit"));
            // The block ends with the file, so a tile descriptor that leads past the end makes
            // AddressSanitizer report the read.
            const Exact_Image image(h.bytes, h.bytes.size());
            int count = -1;
            std::string refusal;
            std::vector<uint16_t> room(8 * 6, 0xABCD);
            std::vector<uint8_t> bytes(8 * 6, 0xAB);
            if (type == BYTE_IMG) {
                uint8_t* frame = bytes.data();
                refusal = decoder.Decode_8(image.data.get(), image.size, request, frame, count);
            } else {
                uint16_t* frame = room.data();
                refusal = decoder.Decode_16(image.data.get(), image.size, request, frame, count);
            }
            // The helper supplies the expected reason with each file, so a file refused by a
            // different check than the one it was made for does not pass.
            EXPECT_NE(refusal.find(h.reason), std::string::npos) << refusal;
            EXPECT_EQ(count, -1);
            for (uint16_t sample : room) ASSERT_EQ(sample, 0xABCD);
            for (uint8_t sample : bytes) ASSERT_EQ(sample, 0xAB);
            // Nor is a frame made for it.
            uint8_t* none_8 = nullptr;
            uint16_t* none_16 = nullptr;
            // The same image once more with a null frame, since the path that allocates must
            // refuse as well and leave nothing behind.
            if (type == BYTE_IMG)
                EXPECT_FALSE(decoder.Decode_8(image.data.get(), image.size, request, none_8, count).empty());
            else
                EXPECT_FALSE(decoder.Decode_16(image.data.get(), image.size, request, none_16, count).empty());
            EXPECT_EQ(none_8, nullptr);
            EXPECT_EQ(none_16, nullptr);

            // Read with the decoder that has just refused twice, so anything left over from a
            // refusal would show here. The buffers still hold their fill values, so matching
            // samples must come from this read.
            const Exact_Image next(good, good.size());
            count = -1;
            if (type == BYTE_IMG) {
                uint8_t* frame = bytes.data();
                ASSERT_EQ(decoder.Decode_8(next.data.get(), next.size, request, frame, count), "");
                for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], kvx_test::Tiled_Fits_Sample(shape, i));
            } else {
                uint16_t* frame = room.data();
                ASSERT_EQ(decoder.Decode_16(next.data.get(), next.size, request, frame, count), "");
                for (size_t i = 0; i < room.size(); ++i) ASSERT_EQ(room[i], kvx_test::Tiled_Fits_Sample(shape, i));
            }
            // In bytes again: 48 for the 8-bit image and 96 for the 16-bit one.
            EXPECT_EQ(count, int(8 * 6 * (type == BYTE_IMG ? 1 : 2)));
        }
    }
}

}  // namespace
