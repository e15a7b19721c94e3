#pragma once
// FITS images for the tests and the fuzz seeds, made by CFITSIO's own
// writer: tile-compressed ones (".fits.fz", as INDI drivers send them) and
// the cards of their headers changed one at a time.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fitsio.h>
#include <string>
#include <vector>

namespace kvx_test {

// How a compressed image is made.
struct Tiled_Fits_Shape {
    int width = 8;
    int height = 6;
    int planes = 1;             // 1 or 3
    int image_type = BYTE_IMG;  // BYTE_IMG, SHORT_IMG, USHORT_IMG, LONG_IMG, ULONG_IMG
    long tile[3] = {0, 0, 0};   // 0: CFITSIO's default (one row a tile)
    int compression = RICE_1;
    bool wide_descriptors = false;  // the table's descriptors of 64 bits ("1QB")
    // false: small steps (Rice codes); true: runs of 40 samples of each kind
    // the encoder treats apart in turn: flat, small steps and values over
    // the type's whole range (written whole).
    bool every_kind = false;
};

// Sample i of the image (planes one after the other), as the writer is given
// it: small steps, so that the tiles are Rice codes rather than values
// written whole.
inline long long Tiled_Fits_Sample(const Tiled_Fits_Shape& shape, std::size_t i) {
    if (shape.every_kind && (i / 40) % 3 != 1) {
        if ((i / 40) % 3 == 0) return 100;
        // Far apart over the whole range of the type.
        const unsigned long long spread = (i * 2654435761ull) >> 7;
        switch (shape.image_type) {
            case BYTE_IMG: return (long long)(spread % 256);
            case SHORT_IMG: return (long long)(spread % 65536) - 32768;
            case USHORT_IMG: return (long long)(spread % 65536);
            case LONG_IMG: return (long long)(spread % 4294967296ull) - 2147483648ll;
            default: return (long long)(spread % 4294967296ull);
        }
    }
    switch (shape.image_type) {
        case BYTE_IMG: return (long long)((i * 3 + i / 7) % 256);
        case SHORT_IMG: return (long long)((i * 977) % 60000) - 30000;
        case LONG_IMG: return (long long)((i * 1237) % 65536);
        default: return (long long)((i * 37 + (i % 5) * 11 + 1000) % 65536);
    }
}

// The image compressed by CFITSIO in memory; empty (with status) when it fails.
inline std::vector<uint8_t> Tiled_Fits(const Tiled_Fits_Shape& shape, int* failed = nullptr) {
    std::size_t size = 2880;
    void* memory = std::malloc(size);
    fitsfile* file = nullptr;
    int status = 0;
    fits_create_memfile(&file, &memory, &size, 2880, std::realloc, &status);
    fits_set_compression_type(file, shape.compression, &status);
    if (shape.wide_descriptors) fits_set_huge_hdu(file, 1, &status);
    long tile[3] = {shape.tile[0] ? shape.tile[0] : shape.width, shape.tile[1] ? shape.tile[1] : 1,
                    shape.tile[2] ? shape.tile[2] : 1};
    fits_set_tile_dim(file, shape.planes == 3 ? 3 : 2, tile, &status);
    long axes[3] = {shape.width, shape.height, shape.planes};
    fits_create_img(file, shape.image_type, shape.planes == 3 ? 3 : 2, axes, &status);
    const std::size_t samples = std::size_t(shape.width) * shape.height * shape.planes;
    // Compressed images are written only from samples of their own type.
    auto write = [&](auto sample, int type) {
        std::vector<decltype(sample)> values(samples);
        for (std::size_t i = 0; i < samples; ++i) values[i] = decltype(sample)(Tiled_Fits_Sample(shape, i));
        fits_write_img(file, type, 1, LONGLONG(samples), values.data(), &status);
    };
    switch (shape.image_type) {
        case BYTE_IMG: write(uint8_t(), TBYTE); break;
        case SHORT_IMG: write(short(), TSHORT); break;
        case USHORT_IMG: write((unsigned short)0, TUSHORT); break;
        case LONG_IMG: write(int(), TINT); break;
        default: write(0u, TUINT); break;
    }
    fits_close_file(file, &status);
    std::vector<uint8_t> bytes;
    if (status == 0) bytes.assign(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size);
    std::free(memory);
    if (failed != nullptr) *failed = status;
    return bytes;
}

// Offset of the first card of key in the header that starts at header (a
// multiple of 2880); npos when there is none before END.
inline std::size_t Find_Card(const std::vector<uint8_t>& file, std::size_t header, const std::string& key) {
    for (std::size_t at = header; at + 80 <= file.size(); at += 80) {
        const std::string name(reinterpret_cast<const char*>(&file[at]), 8);
        std::string padded = key;
        padded.resize(8, ' ');
        if (name == padded) return at;
        if (name == "END     ") break;
    }
    return std::string::npos;
}

// The card of key in the header at header set to value (written as it
// stands: quote texts yourself); added in place of END when it is missing.
inline void Set_Card(std::vector<uint8_t>& file, std::size_t header, const std::string& key, const std::string& value) {
    std::size_t at = Find_Card(file, header, key);
    bool added = false;
    if (at == std::string::npos) {
        at = Find_Card(file, header, "END");
        added = true;
    }
    if (at == std::string::npos) return;
    char card[81];
    std::snprintf(card, sizeof card, "%-8.8s= %-70.70s", key.c_str(), value.c_str());
    std::memcpy(&file[at], card, 80);
    if (added && at + 160 <= file.size()) std::memcpy(&file[at + 80], "END", 3);
}

// Where the first extension's header starts: after the primary header.
inline std::size_t Extension_Header(const std::vector<uint8_t>& file) {
    const std::size_t end = Find_Card(file, 0, "END");
    return end == std::string::npos ? std::string::npos : (end / 2880 + 1) * 2880;
}

// Where the first extension's table starts: after its header.
inline std::size_t Table_Start(const std::vector<uint8_t>& file) {
    const std::size_t header = Extension_Header(file);
    const std::size_t end = header == std::string::npos ? header : Find_Card(file, header, "END");
    return end == std::string::npos ? std::string::npos : (end / 2880 + 1) * 2880;
}

// Tile n's descriptor (length, then offset into the heap) in the 32-bit form
// CFITSIO writes ("1PB").
inline void Set_Descriptor(std::vector<uint8_t>& file, int tile, uint32_t length, uint32_t offset) {
    const std::size_t at = Table_Start(file) + std::size_t(tile) * 8;
    for (int i = 0; i < 4; ++i) {
        file[at + i] = uint8_t(length >> (24 - 8 * i));
        file[at + 4 + i] = uint8_t(offset >> (24 - 8 * i));
    }
}
inline void Descriptor_Of(const std::vector<uint8_t>& file, int tile, uint32_t& length, uint32_t& offset) {
    const std::size_t at = Table_Start(file) + std::size_t(tile) * 8;
    length = offset = 0;
    for (int i = 0; i < 4; ++i) {
        length = (length << 8) | file[at + i];
        offset = (offset << 8) | file[at + 4 + i];
    }
}
// Where tile n's compressed bytes start in the file.
inline std::size_t Tile_Bytes_At(const std::vector<uint8_t>& file, int tile) {
    uint32_t length = 0, offset = 0;
    Descriptor_Of(file, tile, length, offset);
    const std::size_t header = Extension_Header(file);
    const std::size_t rows_at = Find_Card(file, header, "NAXIS2");
    const long rows = std::strtol(reinterpret_cast<const char*>(&file[rows_at + 10]), nullptr, 10);
    return Table_Start(file) + std::size_t(rows) * 8 + offset;
}

// An image the reader must refuse: made from a good one with one change,
// and a part of the reason it is refused for.
struct Hostile_Fits {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string reason;
};

// A good 8 x 6 image of the shape (RICE_1, one row a tile) with each of the
// changes that once crashed CFITSIO or made it read or allocate far too
// much: header cards, tile descriptors and tile streams.
inline std::vector<Hostile_Fits> Hostile_Tiled_Fits(int image_type) {
    Tiled_Fits_Shape shape;
    shape.image_type = image_type;
    const std::vector<uint8_t> good = Tiled_Fits(shape);
    std::vector<Hostile_Fits> list;
    if (good.empty()) return list;
    const std::size_t header = Extension_Header(good);
    auto card = [&](const std::string& name, const std::string& key, const std::string& value, const std::string& reason) {
        Hostile_Fits h{name, good, reason};
        Set_Card(h.bytes, header, key, value);
        list.push_back(h);
    };
    card("ZTILE1 0", "ZTILE1", "0", "tiles do not fit");
    card("ZTILE2 0", "ZTILE2", "0", "tiles do not fit");
    card("ZTILE1 beyond any axis", "ZTILE1", "65536", "tiles do not fit");
    card("ZTILE2 negative", "ZTILE2", "-1", "tiles do not fit");
    card("ZTILE1 not a number", "ZTILE1", "'8'", "tiles do not fit");
    card("ZNAXIS 1", "ZNAXIS", "1", "two axes");
    card("ZNAXIS 4", "ZNAXIS", "4", "two axes");
    card("ZNAXIS1 too wide", "ZNAXIS1", "70000", "size is not supported");
    card("ZNAXIS1 0", "ZNAXIS1", "0", "size is not supported");
    card("ZNAXIS2 fewer rows than tiles", "ZNAXIS2", "5", "one row a tile");
    card("ZNAXIS2 huge", "ZNAXIS2", "4611686018427387904", "size is not supported");
    card("table rows overflow", "NAXIS2", "4611686018427387904", "one row a tile");
    card("GZIP_1", "ZCMPTYPE", "'GZIP_1  '", "only RICE_1");
    card("HCOMPRESS_1", "ZCMPTYPE", "'HCOMPRESS_1'", "only RICE_1");
    card("PLIO_1", "ZCMPTYPE", "'PLIO_1  '", "only RICE_1");
    card("floating samples", "ZBITPIX", "-32", "sample type");
    card("64-bit samples", "ZBITPIX", "64", "sample type");
    card("scaled samples beyond the range", "BSCALE", "2", "outside the range");
    card("scale not a number", "ZSCALE", "'2'", "scaling is malformed");
    card("block size 0", "ZVAL1", "0", "block size");
    card("3 bytes a value", "ZVAL2", "3", "sample width");
    card("heap beyond the file", "PCOUNT", "9223372036854775807", "heap");
    card("heap start before the table end", "THEAP", "8", "malformed");
    card("two columns", "TFIELDS", "2", "columns");
    card("not a compressed image", "ZIMAGE", "F", "two axes");
    card("not a binary table", "XTENSION", "'IMAGE   '", "two axes");
    auto tile = [&](const std::string& name, uint32_t length, uint32_t offset, const std::string& reason) {
        Hostile_Fits h{name, good, reason};
        Set_Descriptor(h.bytes, 1, length, offset);
        list.push_back(h);
    };
    uint32_t length = 0, offset = 0;
    Descriptor_Of(good, 1, length, offset);
    tile("tile of 4 GB", 0xFFFFFFFFu, offset, "longer than its samples");
    tile("tile past the heap", length, 0xFFFFFFF0u, "outside its heap");
    tile("empty tile", 0, offset, "empty");
    // Streams that end early or in zeros: CFITSIO's decoder runs on past them.
    tile("tile stream of one byte", 1, offset, "damaged");
    {
        Hostile_Fits h{"tile stream cut in half", good, "damaged"};
        Set_Descriptor(h.bytes, 1, length / 2, offset);
        list.push_back(h);
    }
    {
        // The first value and the code of the first block kept, the rest zeros.
        Hostile_Fits h{"tile stream of zeros", good, "damaged"};
        const std::size_t kept = std::size_t(image_type == BYTE_IMG ? 1 : 2) + 1;
        std::memset(&h.bytes[Tile_Bytes_At(good, 1) + kept], 0, length - kept);
        list.push_back(h);
    }
    {
        Hostile_Fits h{"cut in its heap", good, "shorter than the image"};
        h.bytes.resize(Tile_Bytes_At(good, 5));
        list.push_back(h);
    }
    return list;
}

}  // namespace kvx_test
