#pragma once
// Images for the FITS fuzz targets made from the input by CFITSIO's own
// writer, and the samples a reader must decode from them.
//
// An input that begins with a FITS header card ("SIMPLE  = ", "XTENSION= "
// and the like) is a file itself:
// the reader must refuse it with a reason or read it whole, and nothing is
// known of its samples. Any other input is a recipe: its bytes choose the
// sample type, size, planes, tiles, descriptors, scaling and the values
// themselves, and CFITSIO writes the picture tile-compressed (".fits.fz",
// the image in the first extension, as INDI drivers send it) and, where a
// plain file can say the same, as its plain twin. Each must decode to the
// samples that were encoded: the values given, or, where cards scale them,
// what CFITSIO itself reads from the compressed file; a sample outside the
// frame's range refuses the image.
//
// A recipe's bytes:
//   0      sample type, % 5: BYTE, SHORT, USHORT, LONG, ULONG
//   1      width - 1, % 128
//   2      height - 1, % 48
//   3      bit 0: three planes; bit 1: 64-bit descriptors ("1QB");
//          bits 2-3: scaling: 0 as written, 1 BSCALE and BZERO cards,
//          2 ZSCALE and ZZERO cards, 3 a ZZERO card alone;
//          bit 4: 32-bit samples stored as a 16-bit image (ZBITPIX 16)
//   4-6    tile along each axis: 0 CFITSIO's default (a row a tile), else
//          1 + (b - 1) % (axis + 1), one longer than its axis included
//   7      scale: one of Scales, % 16 (0 is 1 for BSCALE)
//   8-11   zero, a signed 32-bit number (big-endian) ...
//   12     ... divided by 1, 2, 4 or 256 (% 4)
//   13-    the values, planes one after the other, big-endian, of the
//          type's width (1, 2 or 4 bytes); repeated when they run out,
//          zeros when there are none
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fitsio.h>
#include <memory>
#include <string>
#include <vector>

#include "support/fits_images.h"

namespace kvx_fuzz {

constexpr double Scales[16] = {1, 0.5, 2, 0.25, 1.5, 3, -1, 0, 0.1, 10, 256, 1.0 / 256, 0.75, -0.5, 1e-3, 65535.0 / 255};
constexpr int Image_Types[5] = {BYTE_IMG, SHORT_IMG, USHORT_IMG, LONG_IMG, ULONG_IMG};
constexpr std::size_t Recipe_Header = 13;

enum class Scaling { As_Written = 0, B_Cards = 1, Z_Cards = 2, Z_Zero_Alone = 3 };

struct Fits_Recipe {
    int image_type = BYTE_IMG;
    int width = 1, height = 1, planes = 1;
    long tile[3] = {0, 0, 0};
    bool wide_descriptors = false;
    Scaling scaling = Scaling::As_Written;
    bool as_16_bit = false;
    double scale = 1, zero = 0;
    std::vector<long long> values;  // as given to the writer, planes one after the other

    int Value_Bytes() const {
        return image_type == BYTE_IMG ? 1 : image_type == SHORT_IMG || image_type == USHORT_IMG ? 2 : 4;
    }
    // ZBITPIX, which a reader gives as the image's depth.
    int Depth() const { return image_type == BYTE_IMG ? 8 : Value_Bytes() == 2 || as_16_bit ? 16 : 32; }
};

// Whether the bytes begin with a header card: a key of capitals, digits,
// "-", "_" and blanks, then "= ".
inline bool Is_Fits_File(const uint8_t* data, std::size_t size) {
    if (size < 10 || data[8] != '=' || data[9] != ' ') return false;
    for (int i = 0; i < 8; ++i) {
        const uint8_t c = data[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ' ')) return false;
    }
    return true;
}

// The recipe the bytes give; false for a FITS file.
inline bool Read_Recipe(const uint8_t* data, std::size_t size, Fits_Recipe& r) {
    if (Is_Fits_File(data, size)) return false;
    uint8_t head[Recipe_Header] = {0};
    std::memcpy(head, data, std::min(size, Recipe_Header));
    r = Fits_Recipe();
    r.image_type = Image_Types[head[0] % 5];
    r.width = 1 + head[1] % 128;
    r.height = 1 + head[2] % 48;
    r.planes = (head[3] & 1) ? 3 : 1;
    r.wide_descriptors = (head[3] & 2) != 0;
    r.scaling = Scaling((head[3] >> 2) & 3);
    r.as_16_bit = (head[3] & 16) != 0 && r.Value_Bytes() == 4;
    const long axes[3] = {r.width, r.height, r.planes};
    for (int k = 0; k < 3; ++k) r.tile[k] = head[4 + k] == 0 ? 0 : 1 + (head[4 + k] - 1) % (axes[k] + 1);
    // Not more than a few thousand tiles, which CFITSIO writes one by one.
    long tiles = 1;
    for (int k = 0; k < 3; ++k) {
        const long t = r.tile[k] != 0 ? r.tile[k] : k == 0 ? axes[0] : 1;
        tiles *= (axes[k] + t - 1) / t;
    }
    if (tiles > 2048) r.tile[0] = r.tile[1] = r.tile[2] = 0;
    r.scale = Scales[head[7] % 16];
    // BSCALE 0 scales nothing: CFITSIO refuses a plain image that says so
    // and reads a compressed one as a flat frame, so no twins share it.
    if (r.scaling == Scaling::B_Cards && r.scale == 0) r.scale = 1;
    const int32_t numerator = int32_t(uint32_t(head[8]) << 24 | uint32_t(head[9]) << 16 | uint32_t(head[10]) << 8 | head[11]);
    static const double divisors[4] = {1, 2, 4, 256};
    r.zero = double(numerator) / divisors[head[12] % 4];

    const std::size_t samples = std::size_t(r.width) * std::size_t(r.height) * std::size_t(r.planes);
    const int n = r.Value_Bytes();
    const uint8_t* values = data + std::min(size, Recipe_Header);
    const std::size_t available = (size - std::min(size, Recipe_Header)) / std::size_t(n);
    r.values.assign(samples, 0);
    for (std::size_t i = 0; i < samples && available > 0; ++i) {
        const uint8_t* p = values + (i % available) * std::size_t(n);
        uint64_t v = 0;
        for (int b = 0; b < n; ++b) v = (v << 8) | p[b];
        switch (r.image_type) {
            case BYTE_IMG: r.values[i] = (long long)v; break;
            case SHORT_IMG: r.values[i] = int16_t(uint16_t(v)); break;
            case USHORT_IMG: r.values[i] = (long long)v; break;
            case LONG_IMG: r.values[i] = int32_t(uint32_t(v)); break;
            default: r.values[i] = (long long)uint32_t(v); break;
        }
    }
    return true;
}

// The bytes of a recipe (for the seeds): the header as above, then values.
inline std::vector<uint8_t> Recipe_Bytes(int type_index, int width, int height, uint8_t flags, const uint8_t tile[3],
                                         uint8_t scale_index, int32_t zero_numerator, uint8_t divisor_index,
                                         const std::vector<long long>& values, int value_bytes) {
    std::vector<uint8_t> bytes = {uint8_t(type_index), uint8_t(width - 1), uint8_t(height - 1), flags,
                                  tile[0], tile[1], tile[2], scale_index,
                                  uint8_t(uint32_t(zero_numerator) >> 24), uint8_t(uint32_t(zero_numerator) >> 16),
                                  uint8_t(uint32_t(zero_numerator) >> 8), uint8_t(zero_numerator), divisor_index};
    for (long long v : values)
        for (int b = value_bytes - 1; b >= 0; --b) bytes.push_back(uint8_t(uint64_t(v) >> (8 * b)));
    return bytes;
}

namespace detail {

// A memory file of CFITSIO's, its bytes once closed.
struct Memory_File {
    std::size_t size = 2880;
    void* memory = std::malloc(2880);
    fitsfile* file = nullptr;
    int status = 0;
    Memory_File() { fits_create_memfile(&file, &memory, &size, 2880, std::realloc, &status); }
    ~Memory_File() {
        if (file != nullptr) {
            int ignored = 0;
            fits_close_file(file, &ignored);
        }
        std::free(memory);
    }
    std::vector<uint8_t> Close() {
        fits_close_file(file, &status);
        file = nullptr;
        std::vector<uint8_t> bytes;
        if (status == 0) bytes.assign(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size);
        return bytes;
    }
};

// Writes the recipe's values, in the type's own form, into the open image.
inline void Write_Values(const Fits_Recipe& r, fitsfile* file, int& status) {
    const std::size_t n = r.values.size();
    auto write = [&](auto sample, int type) {
        std::vector<decltype(sample)> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = decltype(sample)(r.values[i]);
        fits_write_img(file, type, 1, LONGLONG(n), v.data(), &status);
    };
    switch (r.image_type) {
        case BYTE_IMG: write(uint8_t(), TBYTE); break;
        case SHORT_IMG: write(short(), TSHORT); break;
        case USHORT_IMG: write((unsigned short)0, TUSHORT); break;
        case LONG_IMG: write(int(), TINT); break;
        default: write(0u, TUINT); break;
    }
}

inline std::string Real_Text(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace detail

// The picture tile-compressed by CFITSIO, with the recipe's cards; empty
// when CFITSIO cannot write it.
inline std::vector<uint8_t> Compressed_Image(const Fits_Recipe& r) {
    detail::Memory_File m;
    fits_set_compression_type(m.file, RICE_1, &m.status);
    if (r.wide_descriptors) fits_set_huge_hdu(m.file, 1, &m.status);
    long tile[3] = {r.tile[0] ? r.tile[0] : r.width, r.tile[1] ? r.tile[1] : 1, r.tile[2] ? r.tile[2] : 1};
    fits_set_tile_dim(m.file, r.planes == 3 ? 3 : 2, tile, &m.status);
    long axes[3] = {r.width, r.height, r.planes};
    fits_create_img(m.file, r.image_type, r.planes == 3 ? 3 : 2, axes, &m.status);
    detail::Write_Values(r, m.file, m.status);
    std::vector<uint8_t> bytes = m.Close();
    if (bytes.empty()) return bytes;
    const std::size_t header = kvx_test::Extension_Header(bytes);
    if (r.as_16_bit) kvx_test::Set_Card(bytes, header, "ZBITPIX", "16");
    switch (r.scaling) {
        case Scaling::B_Cards:
            kvx_test::Set_Card(bytes, header, "BSCALE", detail::Real_Text(r.scale));
            kvx_test::Set_Card(bytes, header, "BZERO", detail::Real_Text(r.zero));
            break;
        case Scaling::Z_Cards:
            kvx_test::Set_Card(bytes, header, "ZSCALE", detail::Real_Text(r.scale));
            kvx_test::Set_Card(bytes, header, "ZZERO", detail::Real_Text(r.zero));
            break;
        case Scaling::Z_Zero_Alone: kvx_test::Set_Card(bytes, header, "ZZERO", detail::Real_Text(r.zero)); break;
        default: break;
    }
    return bytes;
}

// The same picture as a plain FITS file whose header means what the
// compressed one's does; empty where no plain file can (a 32-bit image read
// as 16 bits, the ZSCALE and ZZERO cards of compressed images).
inline std::vector<uint8_t> Plain_Twin(const Fits_Recipe& r) {
    if (r.as_16_bit || r.scaling == Scaling::Z_Cards || r.scaling == Scaling::Z_Zero_Alone) return {};
    detail::Memory_File m;
    long axes[3] = {r.width, r.height, r.planes};
    fits_create_img(m.file, r.image_type, r.planes == 3 ? 3 : 2, axes, &m.status);
    detail::Write_Values(r, m.file, m.status);
    std::vector<uint8_t> bytes = m.Close();
    if (bytes.empty() || r.scaling != Scaling::B_Cards) return bytes;
    kvx_test::Set_Card(bytes, 0, "BSCALE", detail::Real_Text(r.scale));
    kvx_test::Set_Card(bytes, 0, "BZERO", detail::Real_Text(r.zero));
    return bytes;
}

// What a reader must give for an image of the recipe.
struct Expected_Image {
    int width = 0, height = 0, planes = 0, depth = 0;
    bool refused = false;          // a sample lies outside the frame's range
    std::vector<uint8_t> samples;  // interleaved, at the depth: bytes, or 16-bit samples in host order

    std::size_t Bytes() const {
        return std::size_t(width) * std::size_t(height) * std::size_t(planes) * (depth == 8 ? 1u : 2u);
    }
};

// As written, the samples are the values given, each within the frame's
// range (0 to 255 for bytes, else 0 to 65535) or the image is refused.
// Scaled by cards, they are what CFITSIO reads from the compressed image,
// and the image is refused where CFITSIO finds a sample out of range.
inline Expected_Image Expected_Samples(const Fits_Recipe& r, const std::vector<uint8_t>& compressed) {
    Expected_Image e;
    e.width = r.width;
    e.height = r.height;
    e.planes = r.planes;
    e.depth = r.Depth();
    const bool bytes = e.depth == 8;
    const std::size_t per_plane = std::size_t(r.width) * std::size_t(r.height);
    const std::size_t n = per_plane * std::size_t(r.planes);
    std::vector<long long> planar(n);
    if (r.scaling == Scaling::As_Written) {
        const long long top = bytes ? 255 : 65535;
        for (std::size_t i = 0; i < n; ++i) {
            if (r.values[i] < 0 || r.values[i] > top) e.refused = true;
            planar[i] = r.values[i];
        }
    } else {
        std::vector<uint8_t> copy = compressed;
        void* memory = copy.data();
        std::size_t size = copy.size();
        fitsfile* fits = nullptr;
        int status = 0, type = 0;
        fits_open_memfile(&fits, "", READONLY, &memory, &size, 0, nullptr, &status);
        fits_movabs_hdu(fits, 2, &type, &status);
        if (bytes) {
            std::vector<uint8_t> read(n);
            fits_read_img(fits, TBYTE, 1, LONGLONG(n), nullptr, read.data(), nullptr, &status);
            for (std::size_t i = 0; i < n; ++i) planar[i] = read[i];
        } else {
            std::vector<uint16_t> read(n);
            fits_read_img(fits, TUSHORT, 1, LONGLONG(n), nullptr, read.data(), nullptr, &status);
            for (std::size_t i = 0; i < n; ++i) planar[i] = read[i];
        }
        int closed = 0;
        if (fits != nullptr) fits_close_file(fits, &closed);
        fits_clear_errmsg();
        e.refused = status != 0;
    }
    if (e.refused) return e;
    e.samples.resize(e.Bytes());
    for (std::size_t i = 0; i < per_plane; ++i)
        for (std::size_t p = 0; p < std::size_t(r.planes); ++p) {
            const std::size_t at = i * std::size_t(r.planes) + p;
            const long long v = planar[p * per_plane + i];
            if (bytes) {
                e.samples[at] = uint8_t(v);
            } else {
                const uint16_t word = uint16_t(v);
                std::memcpy(&e.samples[at * 2], &word, 2);
            }
        }
    return e;
}

// The images of a recipe, each with the samples it must decode to.
struct Made_Image {
    const char* what;
    std::vector<uint8_t> bytes;
};
struct Made_Images {
    std::vector<Made_Image> images;
    Expected_Image expected;
};

inline Made_Images Make_Images(const Fits_Recipe& r) {
    Made_Images made;
    std::vector<uint8_t> compressed = Compressed_Image(r);
    if (compressed.empty()) return made;  // nothing CFITSIO writes
    made.expected = Expected_Samples(r, compressed);
    made.images.push_back({"the compressed image", std::move(compressed)});
    std::vector<uint8_t> plain = Plain_Twin(r);
    if (!plain.empty()) made.images.push_back({"its plain twin", std::move(plain)});
    return made;
}

// Bytes in a heap block of exactly their length, so that AddressSanitizer
// sees a read past their end.
struct Exact_Bytes {
    explicit Exact_Bytes(const std::vector<uint8_t>& from)
        : size(from.size()), data(new uint8_t[from.empty() ? 1 : from.size()]) {
        if (!from.empty()) std::memcpy(data.get(), from.data(), from.size());
    }
    std::size_t size;
    std::unique_ptr<uint8_t[]> data;
};

// Hands `read` the input itself when it is not a recipe (nothing is expected
// of it), or else each image the recipe makes, from a copy of exactly its
// size, with the samples encoded.
template <class Read>
void Read_Input_Or_Recipe(const uint8_t* data, std::size_t size, Read read) {
    Fits_Recipe recipe;
    if (!Read_Recipe(data, size, recipe)) {
        read(data, size, "the input", nullptr);
        return;
    }
    const Made_Images made = Make_Images(recipe);
    for (const Made_Image& image : made.images) {
        const Exact_Bytes exact(image.bytes);
        read(exact.data.get(), exact.size, image.what, &made.expected);
    }
}

// Where two sample buffers first differ, for the message of a failed check.
inline void Report_Difference(const char* what, const Expected_Image& e, const uint8_t* got) {
    const std::size_t sample = e.depth == 8 ? 1 : 2;
    for (std::size_t i = 0; i < e.Bytes(); i += sample)
        if (std::memcmp(&e.samples[i], got + i, sample) != 0) {
            unsigned want = e.samples[i], have = got[i];
            if (sample == 2) {
                uint16_t a, b;
                std::memcpy(&a, &e.samples[i], 2);
                std::memcpy(&b, got + i, 2);
                want = a;
                have = b;
            }
            const std::size_t index = i / sample;
            std::fprintf(stderr, "%s: %d x %d x %d, depth %d: sample %zu (pixel %zu, plane %zu) is %u, encoded %u\n",
                         what, e.width, e.height, e.planes, e.depth, index, index / std::size_t(e.planes),
                         index % std::size_t(e.planes), have, want);
            return;
        }
}

}  // namespace kvx_fuzz
