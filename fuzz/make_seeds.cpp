// Writes the seed images of the fuzz corpora, made by CFITSIO's and
// libtiff's own writers: plain and tile-compressed FITS images of each depth
// and a few tile shapes, the compressed images that once crashed the reader
// or made it read past a tile or ask for gigabytes, recipes of pictures
// that the FITS targets have CFITSIO write (fits_recipe.h), and small TIFF
// images.
//
//     kvx_fuzz_seeds <fuzz/corpus folder>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fits_recipe.h"
#include "output/tiff_processor.h"
#include "support/fits_images.h"

namespace {

std::string corpus;

void Write(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes, int prefix = -1) {
    const std::string folder = corpus + "/" + target;
    ::mkdir(folder.c_str(), 0755);
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (f == nullptr) return;
    if (prefix >= 0) std::fputc(prefix, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A plain FITS image written by CFITSIO.
std::vector<uint8_t> Plain_Fits(int width, int height, int planes, int image_type) {
    std::size_t size = 2880;
    void* memory = std::malloc(size);
    fitsfile* file = nullptr;
    int status = 0;
    fits_create_memfile(&file, &memory, &size, 2880, std::realloc, &status);
    long axes[3] = {width, height, planes};
    fits_create_img(file, image_type, planes == 3 ? 3 : 2, axes, &status);
    const std::size_t samples = std::size_t(width) * height * planes;
    std::vector<int> values(samples);
    for (std::size_t i = 0; i < samples; ++i) values[i] = int((i * 37) % (image_type == BYTE_IMG ? 256 : 65536));
    double pixel = 3.75;
    fits_write_key(file, TDOUBLE, "XPIXSZ", &pixel, nullptr, &status);
    fits_write_img(file, TINT, 1, LONGLONG(samples), values.data(), &status);
    fits_close_file(file, &status);
    std::vector<uint8_t> bytes;
    if (status == 0) bytes.assign(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size);
    std::free(memory);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvx_fuzz_seeds <fuzz/corpus folder>\n");
        return 2;
    }
    corpus = argv[1];
    struct Image {
        std::string name;
        std::vector<uint8_t> bytes;
        int code;  // the INDI pixel-format code the frame decoder's seed asks for
    };
    std::vector<Image> images = {
        {"plain_mono8.fits", Plain_Fits(8, 6, 1, BYTE_IMG), 1},
        {"plain_mono16.fits", Plain_Fits(8, 6, 1, USHORT_IMG), 3},
        {"plain_rgb24.fits", Plain_Fits(5, 4, 3, BYTE_IMG), 4},
    };
    struct Shape {
        const char* name;
        kvx_test::Tiled_Fits_Shape shape;
        int code;
    };
    const Shape shapes[] = {
        {"rice_mono8.fits.fz", {8, 6, 1, BYTE_IMG, {0, 0, 0}}, 1},
        {"rice_mono16.fits.fz", {8, 6, 1, USHORT_IMG, {0, 0, 0}}, 3},
        {"rice_mono16_tiles3x2.fits.fz", {8, 6, 1, USHORT_IMG, {3, 2, 0}}, 2},
        {"rice_rgb24_tiles4x4.fits.fz", {9, 6, 3, BYTE_IMG, {4, 4, 1}}, 4},
        {"rice_int32.fits.fz", {8, 6, 1, LONG_IMG, {0, 0, 0}}, 3},
        {"rice_mono8_tiles_beyond_the_axis.fits.fz", {7, 1, 1, BYTE_IMG, {3, 2, 0}}, 1},
    };
    for (const Shape& s : shapes) images.push_back({s.name, kvx_test::Tiled_Fits(s.shape), s.code});
    // Every depth of the Rice decoder through the frame decoder, each block
    // kind (flat, coded, written whole) in each: bytes, 16-bit words, and
    // 32-bit values of an image whose samples are read as 16-bit ones
    // (ZBITPIX 16 over 4 bytes a value). The last holds values beyond 16
    // bits and is refused once decoded; the one of small steps is read.
    auto every_kind = [](int width, int height, int planes, int type) {
        kvx_test::Tiled_Fits_Shape shape;
        shape.width = width;
        shape.height = height;
        shape.planes = planes;
        shape.image_type = type;
        shape.every_kind = true;
        return shape;
    };
    auto as_16_bit = [](std::vector<uint8_t> bytes) {
        if (!bytes.empty()) kvx_test::Set_Card(bytes, kvx_test::Extension_Header(bytes), "ZBITPIX", "16");
        return bytes;
    };
    images.push_back({"rice_mono8_every_kind.fits.fz", kvx_test::Tiled_Fits(every_kind(40, 6, 1, BYTE_IMG)), 1});
    images.push_back({"rice_mono16_every_kind.fits.fz", kvx_test::Tiled_Fits(every_kind(40, 6, 1, USHORT_IMG)), 3});
    images.push_back({"rice_rgb24_every_kind.fits.fz", kvx_test::Tiled_Fits(every_kind(40, 3, 3, BYTE_IMG)), 4});
    {
        kvx_test::Tiled_Fits_Shape steps;
        steps.image_type = LONG_IMG;
        images.push_back({"rice_4_bytes_read_as_16_bits.fits.fz", as_16_bit(kvx_test::Tiled_Fits(steps)), 3});
    }
    images.push_back({"rice_4_bytes_every_kind_beyond_16_bits.fits.fz",
                      as_16_bit(kvx_test::Tiled_Fits(every_kind(40, 6, 1, LONG_IMG))), 2});
    // Scaled samples, tiles of one sample and 64-bit descriptors.
    {
        kvx_test::Tiled_Fits_Shape shape;
        shape.image_type = LONG_IMG;
        std::vector<uint8_t> bytes = as_16_bit(kvx_test::Tiled_Fits(shape));
        if (!bytes.empty()) {
            kvx_test::Set_Card(bytes, kvx_test::Extension_Header(bytes), "ZSCALE", "0.5");
            kvx_test::Set_Card(bytes, kvx_test::Extension_Header(bytes), "ZZERO", "10.5");
        }
        images.push_back({"rice_mono16_zscale.fits.fz", bytes, 3});
        shape = kvx_test::Tiled_Fits_Shape();
        shape.tile[0] = shape.tile[1] = 1;
        images.push_back({"rice_mono8_tiles1x1.fits.fz", kvx_test::Tiled_Fits(shape), 1});
        shape.image_type = USHORT_IMG;
        shape.tile[0] = 3;
        shape.wide_descriptors = true;
        images.push_back({"rice_mono16_tiles3x1_64-bit_descriptors.fits.fz", kvx_test::Tiled_Fits(shape), 3});
    }
    // Colour images whose second tile is damaged: cut short, or zeros after
    // its first value and code.
    {
        kvx_test::Tiled_Fits_Shape shape{9, 6, 3, BYTE_IMG, {4, 4, 1}};
        const std::vector<uint8_t> good = kvx_test::Tiled_Fits(shape);
        if (!good.empty()) {
            uint32_t length = 0, offset = 0;
            kvx_test::Descriptor_Of(good, 1, length, offset);
            std::vector<uint8_t> cut = good;
            kvx_test::Set_Descriptor(cut, 1, length / 2, offset);
            images.push_back({"hostile_rgb24_tile_stream_cut_in_half.fits.fz", cut, 4});
            std::vector<uint8_t> zeros = good;
            std::memset(&zeros[kvx_test::Tile_Bytes_At(good, 1) + 2], 0, length - 2);
            images.push_back({"hostile_rgb24_tile_stream_of_zeros.fits.fz", zeros, 4});
        }
    }
    // Good images with one change each: among them those that crashed
    // CFITSIO (ZTILE 0), made it read past a tile (streams cut short or of
    // zeros) or ask for gigabytes (a tile of 4 GB, sizes that overflow).
    for (int type : {BYTE_IMG, USHORT_IMG})
        for (const kvx_test::Hostile_Fits& h : kvx_test::Hostile_Tiled_Fits(type)) {
            std::string name = "hostile_" + std::string(type == BYTE_IMG ? "8bit_" : "16bit_") + h.name + ".fits.fz";
            for (char& c : name)
                if (c == ' ') c = '_';
            images.push_back({name, h.bytes, type == BYTE_IMG ? 1 : 3});
        }
    for (const Image& image : images) {
        if (image.bytes.empty()) {
            std::fprintf(stderr, "%s could not be made\n", image.name.c_str());
            return 1;
        }
        Write("indi_frame", image.name, image.bytes, image.code);
        if (image.name.rfind("hostile_8bit", 0) == 0) continue;  // the 16-bit ones are enough here
        Write("fits_memory", image.name, image.bytes);
        Write("fits_file", image.name, image.bytes);
    }

    // Recipes of pictures CFITSIO writes tile-compressed and plain, which
    // must read as the samples encoded: every sample type, tiles narrower
    // and shorter than the image, colour planes, scaling cards.
    struct Recipe {
        const char* name;
        int type_index;  // in kvx_fuzz::Image_Types
        int width, height;
        uint8_t flags;  // byte 3 of a recipe
        uint8_t tile[3];
        uint8_t scale_index;
        int32_t zero_numerator;
        uint8_t divisor_index;
    };
    const Recipe recipes[] = {
        {"recipe_mono8_tiles4x2", 0, 9, 5, 0, {4, 2, 0}, 0, 0, 0},
        {"recipe_mono8_tiles1x1", 0, 7, 3, 0, {1, 1, 0}, 0, 0, 0},
        {"recipe_mono16_tiles3x2", 2, 40, 6, 0, {3, 2, 0}, 0, 0, 0},
        {"recipe_rgb24_tiles4x4x1", 0, 9, 6, 1, {4, 4, 1}, 0, 0, 0},
        {"recipe_rgb48_tiles2x3x2_64-bit_descriptors", 2, 9, 6, 1 | 2, {2, 3, 2}, 0, 0, 0},
        {"recipe_signed16", 1, 12, 4, 0, {5, 0, 0}, 0, 0, 0},
        {"recipe_int32", 3, 33, 17, 0, {7, 17, 0}, 0, 0, 0},
        {"recipe_uint32", 4, 10, 3, 0, {0, 0, 0}, 0, 0, 0},
        // ZSCALE 0.5, ZZERO 10.5 over 32-bit values of a 16-bit image.
        {"recipe_mono16_zscale_zzero", 3, 8, 6, 16 | (2 << 2), {3, 0, 0}, 1, 21, 1},
        // BSCALE 0.25, BZERO 40000 over signed 16-bit values.
        {"recipe_mono16_bscale_bzero", 1, 7, 5, 1 << 2, {3, 2, 0}, 3, 40000, 0},
        // BSCALE 1, BZERO -0.25 over bytes: samples cut towards zero.
        {"recipe_mono8_bzero_fraction", 0, 6, 4, 1 << 2, {4, 3, 0}, 0, -1, 2},
    };
    for (const Recipe& r : recipes) {
        const int value_bytes = r.type_index == 0 ? 1 : r.type_index <= 2 ? 2 : 4;
        const int planes = (r.flags & 1) ? 3 : 1;
        std::vector<long long> values(std::size_t(r.width) * std::size_t(r.height) * std::size_t(planes));
        for (std::size_t i = 0; i < values.size(); ++i) {
            switch (r.type_index) {
                case 0: values[i] = (long long)((i * 37 + i / 5) % 256); break;
                case 1: values[i] = (long long)((i * 977) % 30000) - (r.scale_index == 0 ? 0 : 15000); break;
                case 2: values[i] = (long long)((i * 2711 + 7) % 65536); break;
                default: values[i] = (long long)((i * 1237 + 3) % 65536); break;
            }
        }
        const std::vector<uint8_t> bytes = kvx_fuzz::Recipe_Bytes(r.type_index, r.width, r.height, r.flags, r.tile,
                                                                  r.scale_index, r.zero_numerator, r.divisor_index,
                                                                  values, value_bytes);
        Write("fits_memory", r.name, bytes);
        Write("fits_file", r.name, bytes);
        // For the frame decoder, with the code of a camera that streams such images.
        Write("indi_frame", r.name, bytes, 0x81);
    }

    // TIFF images as the program saves them.
    Korvinex::TIFF_Processor tiff;
    const std::string folder = corpus + "/tiff_file";
    ::mkdir(folder.c_str(), 0755);
    std::vector<uint8_t> bytes(5 * 4 * 3);
    std::vector<uint16_t> words(5 * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = uint16_t(i * 3001);
    tiff.Save_Image_8(bytes.data(), 5, 4, 1, 8, folder + "/mono8.tif");
    tiff.Save_Image_8(bytes.data(), 5, 4, 3, 8, folder + "/rgb24.tif");
    tiff.Save_Image_16(words.data(), 5, 4, 1, 16, folder + "/mono16.tif");
    return 0;
}
