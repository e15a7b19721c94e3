#include "output/fits_tiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace Korvinex {

namespace {

constexpr uint64_t Record = 2880;
constexpr std::size_t Card_Size = 80;
const char* const No_Image_Text = "The image must have two axes, or three with three colour planes.";
const char* const Short_Text = "The file is shorter than the image its header describes.";

[[noreturn]] void Refuse(const std::string& reason) { throw std::runtime_error(reason); }

uint64_t Read_Big_Endian(const uint8_t* p, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
    return value;
}

// Bits of a Rice stream, high bit first; never reads past its end.
class Bit_Reader {
public:
    Bit_Reader(const uint8_t* begin, const uint8_t* end) : p_(begin), end_(end) {}

    // n (0 to 32) bits as a number; false past the end.
    bool Bits(int n, uint32_t& value) {
        if (n == 0) {
            value = 0;
            return true;
        }
        if (available_ < n) {
            Refill();
            if (available_ < n) return false;
        }
        value = uint32_t(buffer_ >> (64 - n));
        buffer_ <<= n;
        available_ -= n;
        return true;
    }

    // The zero bits before the next one bit, which is taken too; false past
    // the end or when there are more than limit.
    bool Zeros(uint32_t limit, uint32_t& count) {
        count = 0;
        for (;;) {
            if (available_ == 0) {
                Refill();
                if (available_ == 0) return false;
            }
            if (buffer_ == 0) {  // bits past available_ are always zero
                count += uint32_t(available_);
                available_ = 0;
                if (count > limit) return false;
                continue;
            }
            const int leading = __builtin_clzll(buffer_);
            count += uint32_t(leading);
            buffer_ <<= leading;
            buffer_ <<= 1;
            available_ -= leading + 1;
            return count <= limit;
        }
    }

private:
    void Refill() {
        while (available_ <= 56 && p_ < end_) {
            buffer_ |= uint64_t(*p_++) << (56 - available_);
            available_ += 8;
        }
    }

    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t buffer_ = 0;
    int available_ = 0;
};

// The Rice stream of one tile, each value handed to put(index, value) in
// order; values of 1 byte unsigned, of 2 and 4 signed.
template <int bytes_per_value, typename Put>
bool Rice_Values_Of(const uint8_t* data, std::size_t length, int block_size, std::size_t values, Put&& put) {
    if (block_size <= 0 || length < std::size_t(bytes_per_value)) return false;
    constexpr int fs_bits = bytes_per_value == 1 ? 3 : bytes_per_value == 2 ? 4 : 5;
    constexpr int fs_max = bytes_per_value == 1 ? 6 : bytes_per_value == 2 ? 14 : 25;
    constexpr int value_bits = 8 * bytes_per_value;
    constexpr uint32_t mask = value_bits == 32 ? 0xFFFFFFFFu : (uint32_t(1) << (value_bits % 32)) - 1;
    uint32_t last = uint32_t(Read_Big_Endian(data, bytes_per_value));
    Bit_Reader bits(data + bytes_per_value, data + length);
    auto give = [&](std::size_t i, uint32_t difference) {
        // Differences are mapped to non-negative numbers: 0, -1, 1, -2, ...
        const uint32_t step = (difference & 1) == 0 ? difference >> 1 : ~(difference >> 1);
        last = (step + last) & mask;
        int32_t value;
        if constexpr (bytes_per_value == 2)
            value = int32_t(int16_t(uint16_t(last)));
        else
            value = int32_t(last);
        put(i, value);
    };
    for (std::size_t i = 0; i < values;) {
        uint32_t code = 0;
        if (!bits.Bits(fs_bits, code)) return false;
        const int fs = int(code) - 1;
        const std::size_t block_end = std::min(values, i + std::size_t(block_size));
        if (fs < 0) {
            // Every difference of the block is zero.
            for (; i < block_end; ++i) give(i, 0);
        } else if (fs == fs_max) {
            // The differences written whole.
            for (; i < block_end; ++i) {
                uint32_t difference = 0;
                if (!bits.Bits(value_bits, difference)) return false;
                give(i, difference);
            }
        } else if (fs < fs_max) {
            for (; i < block_end; ++i) {
                uint32_t high = 0, low = 0;
                // No encoder writes a difference wider than the values.
                if (!bits.Zeros(mask >> fs, high) || !bits.Bits(fs, low)) return false;
                give(i, (high << fs) | low);
            }
        } else {
            return false;  // a code no encoder writes
        }
    }
    return true;
}

template <typename Put>
bool Rice_Values(const uint8_t* data, std::size_t length, int bytes_per_value, int block_size, std::size_t values,
                 Put&& put) {
    switch (bytes_per_value) {
        case 1: return Rice_Values_Of<1>(data, length, block_size, values, put);
        case 2: return Rice_Values_Of<2>(data, length, block_size, values, put);
        case 4: return Rice_Values_Of<4>(data, length, block_size, values, put);
        default: return false;
    }
}

// The largest compressed tile taken for a tile of that many bytes: above what
// a Rice encoder can write for it (its first value, a few bits a block, and
// at worst every difference written whole).
uint64_t Tile_Bound(uint64_t tile_bytes) { return tile_bytes + tile_bytes / 8 + 64; }

struct Tile_Walk {
    const Tiled_Image& image;
    long long counts[3];

    explicit Tile_Walk(const Tiled_Image& i) : image(i) {
        for (int k = 0; k < 3; ++k) counts[k] = (image.axes[k] + image.tile[k] - 1) / image.tile[k];
    }
    uint64_t Tiles() const { return uint64_t(counts[0]) * uint64_t(counts[1]) * uint64_t(counts[2]); }
    // Where tile n starts and how far it reaches along each axis.
    void Place(uint64_t n, long long start[3], long long size[3]) const {
        for (int k = 0; k < 3; ++k) {
            const long long index = (long long)(n % uint64_t(counts[k]));
            n /= uint64_t(counts[k]);
            start[k] = index * image.tile[k];
            size[k] = std::min(image.tile[k], image.axes[k] - start[k]);
        }
    }
};

void Descriptor(const Tiled_Image& image, const uint8_t* table, uint64_t row, uint64_t& count, uint64_t& offset) {
    const uint8_t* p = table + row * image.row_bytes;
    const int width = image.wide_descriptors ? 8 : 4;
    count = Read_Big_Endian(p, width);
    offset = Read_Big_Endian(p + width, width);
}

}  // namespace

const uint8_t* Memory_Fits_Bytes::View(uint64_t offset, std::size_t n, std::vector<uint8_t>&) {
    if (offset > length_ || n > length_ - offset) return nullptr;
    return data_ + offset;
}

const uint8_t* File_Fits_Bytes::View(uint64_t offset, std::size_t n, std::vector<uint8_t>& room) {
    if (offset > size_ || n > size_ - offset) return nullptr;
    room.resize(n);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, room.data() + done, n - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return nullptr;
        done += std::size_t(got);
    }
    return room.data();
}

bool Fits_Header::Read(Fits_Bytes& bytes, uint64_t offset, uint64_t& end, std::string& reason) {
    cards_.clear();
    for (int record = 0; record < Max_Records; ++record) {
        const uint64_t at = offset + uint64_t(record) * Record;
        if (at >= bytes.Size()) break;
        // The last record of the bytes may be cut: its whole cards count.
        const std::size_t n = std::size_t(std::min<uint64_t>(Record, bytes.Size() - at)) / Card_Size * Card_Size;
        const uint8_t* data = bytes.View(at, n, room_);
        if (data == nullptr) break;
        for (std::size_t c = 0; c < n; c += Card_Size) {
            const char* card = reinterpret_cast<const char*>(data + c);
            Card parsed;
            // The key: its first 8 characters, blanks trimmed.
            std::size_t first = 0, last = 8;
            while (first < last && card[first] == ' ') ++first;
            while (last > first && card[last - 1] == ' ') --last;
            std::memcpy(parsed.key, card + first, last - first);
            parsed.key[last - first] = 0;
            parsed.value[0] = 0;
            parsed.valued = false;
            if (std::strcmp(parsed.key, "END") == 0) {
                end = at + Record;
                return true;
            }
            if (card[8] != '=' || card[9] != ' ') {
                cards_.push_back(parsed);
                continue;
            }
            const char* value = card + 10;
            const std::size_t value_size = Card_Size - 10;
            std::size_t i = 0;
            while (i < value_size && value[i] == ' ') ++i;
            std::size_t length = 0;
            if (i < value_size && value[i] == '\'') {
                // A text between single quotes, a doubled quote standing for one.
                parsed.value[length++] = '\'';
                for (++i; i < value_size; ++i) {
                    if (value[i] == '\'') {
                        if (i + 1 < value_size && value[i + 1] == '\'') {
                            parsed.value[length++] = '\'';
                            ++i;
                            continue;
                        }
                        break;
                    }
                    parsed.value[length++] = value[i];
                }
                if (i >= value_size) continue;  // no closing quote: not a value
                while (length > 1 && parsed.value[length - 1] == ' ') --length;
            } else {
                std::size_t stop = i;
                while (stop < value_size && value[stop] != '/') ++stop;
                while (stop > i && value[stop - 1] == ' ') --stop;
                std::memcpy(parsed.value, value + i, stop - i);
                length = stop - i;
            }
            parsed.value[length] = 0;
            parsed.valued = true;
            cards_.push_back(parsed);
        }
        if (n < Record) break;
    }
    reason = "The FITS header has no end within its bytes.";
    return false;
}

std::string Fits_Header::First_Key() const { return cards_.empty() ? std::string() : cards_.front().key; }

const Fits_Header::Card* Fits_Header::Find(const char* key) const {
    for (const Card& card : cards_)
        if (card.valued && std::strcmp(card.key, key) == 0) return &card;
    return nullptr;
}

bool Fits_Header::Has(const char* key) const { return Find(key) != nullptr; }

bool Fits_Header::Integer(const char* key, long long& value) const {
    const Card* card = Find(key);
    if (card == nullptr || card->value[0] == 0 || card->value[0] == '\'') return false;
    const char* begin = card->value;
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(begin, &end, 10);
    if (end == begin || *end != 0 || errno != 0) return false;
    value = number;
    return true;
}

bool Fits_Header::Real(const char* key, double& value) const {
    const Card* card = Find(key);
    if (card == nullptr || card->value[0] == 0 || card->value[0] == '\'') return false;
    char text[sizeof card->value];
    std::memcpy(text, card->value, sizeof text);
    std::replace(text, text + std::strlen(text), 'D', 'E');
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(text, &end);
    if (end == text || *end != 0 || errno != 0 || !std::isfinite(number)) return false;
    value = number;
    return true;
}

bool Fits_Header::Logical(const char* key, bool& value) const {
    const Card* card = Find(key);
    if (card == nullptr || (std::strcmp(card->value, "T") != 0 && std::strcmp(card->value, "F") != 0)) return false;
    value = card->value[0] == 'T';
    return true;
}

bool Fits_Header::Text(const char* key, std::string& value) const {
    const Card* card = Find(key);
    if (card == nullptr || card->value[0] != '\'') return false;
    value = card->value + 1;
    return true;
}

Fits_Image_Place Find_Fits_Image(Fits_Bytes& bytes, Tiled_Image& image, Fits_Headers& headers) {
    image = Tiled_Image();
    // The primary header is read here first, whatever holds the image:
    // CFITSIO only ever sees a primary header that is a FITS file's and
    // describes an image the program takes.
    Fits_Header& primary = headers.primary;
    uint64_t primary_end = 0;
    std::string reason;
    if (!primary.Read(bytes, 0, primary_end, reason)) Refuse(reason);
    bool simple = false;
    if (primary.First_Key() != "SIMPLE" || !primary.Logical("SIMPLE", simple) || !simple)
        Refuse("The file is not a FITS file.");
    long long primary_axes = -1, primary_bitpix = 0;
    if (!primary.Integer("NAXIS", primary_axes) || !primary.Integer("BITPIX", primary_bitpix))
        Refuse("The FITS header is malformed.");
    if (primary_axes != 0) {
        if (primary_bitpix != 8 && primary_bitpix != 16 && primary_bitpix != 32 && primary_bitpix != 64 &&
            primary_bitpix != -32 && primary_bitpix != -64)
            Refuse("The image's sample type is not supported.");
        if (primary.Has("GROUPS")) Refuse("Random groups are not supported.");
        if (primary_axes != 2 && primary_axes != 3) Refuse(No_Image_Text);
        for (int k = 1; k <= int(primary_axes); ++k) {
            long long axis = 0;
            if (!primary.Integer(("NAXIS" + std::to_string(k)).c_str(), axis)) Refuse("The FITS header is malformed.");
            if (k == 3 && axis != 3) Refuse(No_Image_Text);
            if (axis <= 0 || axis > 65535) Refuse("The image size is not supported.");
        }
        return Fits_Image_Place::Primary;
    }

    // An empty primary array: the image can only be a compressed one in the
    // first extension.
    if (primary_end >= bytes.Size()) Refuse(No_Image_Text);
    Fits_Header& table = headers.table;
    uint64_t table_start = 0;
    if (!table.Read(bytes, primary_end, table_start, reason)) Refuse(No_Image_Text);
    std::string extension;
    bool zimage = false;
    if (!table.Text("XTENSION", extension) || extension != "BINTABLE" || !table.Logical("ZIMAGE", zimage) || !zimage)
        Refuse(No_Image_Text);

    // The table.
    long long bitpix = 0, naxis = 0, row_bytes = 0, rows = 0, pcount = 0, gcount = 1, fields = 0;
    if (!table.Integer("BITPIX", bitpix) || bitpix != 8 || !table.Integer("NAXIS", naxis) || naxis != 2 ||
        !table.Integer("NAXIS1", row_bytes) || !table.Integer("NAXIS2", rows) || !table.Integer("PCOUNT", pcount) ||
        !table.Integer("TFIELDS", fields) || (table.Has("GCOUNT") && (!table.Integer("GCOUNT", gcount) || gcount != 1)) ||
        pcount < 0 || rows < 1)
        Refuse("The compressed image's table is malformed.");
    std::string column, form;
    if (fields != 1 || !table.Text("TTYPE1", column) || column != "COMPRESSED_DATA" || !table.Text("TFORM1", form))
        Refuse("The compressed image's table holds columns that are not read.");
    // "1PB" or "1PB(max)": 32-bit descriptors; "1QB...": 64-bit ones.
    std::string kind = form.substr(0, form.find('('));
    if (!kind.empty() && kind[0] == '1') kind.erase(0, 1);
    if (kind == "PB")
        image.wide_descriptors = false;
    else if (kind == "QB")
        image.wide_descriptors = true;
    else
        Refuse("The compressed image's tiles are not stored as bytes.");
    if (row_bytes != (image.wide_descriptors ? 16 : 8)) Refuse("The compressed image's table is malformed.");

    // The image.
    std::string compression;
    if (!table.Text("ZCMPTYPE", compression)) Refuse("The compressed image does not say how it is compressed.");
    if (compression != "RICE_1" && compression != "RICE_ONE")
        Refuse("The compression \"" + compression + "\" is not supported; only RICE_1 is.");
    long long zbitpix = 0, znaxis = 0;
    if (!table.Integer("ZBITPIX", zbitpix) || (zbitpix != 8 && zbitpix != 16 && zbitpix != 32))
        Refuse("The compressed image's sample type is not supported.");
    if (!table.Integer("ZNAXIS", znaxis) || (znaxis != 2 && znaxis != 3)) Refuse(No_Image_Text);
    image.bitpix = int(zbitpix);
    image.naxis = int(znaxis);
    for (int k = 0; k < int(znaxis); ++k) {
        const std::string n = std::to_string(k + 1);
        long long axis = 0;
        if (!table.Integer(("ZNAXIS" + n).c_str(), axis) || axis <= 0 || axis > 65535) Refuse("The image size is not supported.");
        image.axes[k] = axis;
        long long tile = k == 0 ? axis : 1;  // CFITSIO's default: one row a tile
        if (table.Has(("ZTILE" + n).c_str()) && !table.Integer(("ZTILE" + n).c_str(), tile)) tile = 0;
        // A tile longer than its axis (CFITSIO writes such) takes the whole axis.
        if (tile < 1 || tile > 65535) Refuse("The compressed image's tiles do not fit its size.");
        image.tile[k] = tile;
    }
    if (znaxis == 3 && image.axes[2] != 3) Refuse(No_Image_Text);

    // The Rice parameters, as ZNAMEi / ZVALi pairs.
    for (int i = 1; i <= 999; ++i) {
        std::string name;
        if (!table.Text(("ZNAME" + std::to_string(i)).c_str(), name)) break;
        long long value = 0;
        if (!table.Integer(("ZVAL" + std::to_string(i)).c_str(), value)) Refuse("The compressed image's parameters are malformed.");
        if (name == "BLOCKSIZE")
            image.block_size = int(std::clamp<long long>(value, -1, 1 << 20));
        else if (name == "BYTEPIX")
            image.bytes_per_value = int(std::clamp<long long>(value, -1, 1 << 20));
    }
    if (image.block_size != 16 && image.block_size != 32)
        Refuse("The compressed image's block size is not supported.");
    if ((image.bytes_per_value != 1 && image.bytes_per_value != 2 && image.bytes_per_value != 4) ||
        image.bytes_per_value * 8 < image.bitpix)
        Refuse("The compressed image's sample width is not supported.");

    // The samples as stored, scaled as the header says, the way CFITSIO
    // scales them: by ZSCALE and ZZERO when ZSCALE is given and the two are
    // not 1 and 0, else by BSCALE and BZERO. A value that does not fit the
    // frame's samples refuses the image when it is decoded.
    auto real = [&](const char* key, double fallback) {
        double value = fallback;
        if (table.Has(key) && !table.Real(key, value)) Refuse("The compressed image's scaling is malformed.");
        return value;
    };
    if (table.Has("ZSCALE")) {
        image.scale = real("ZSCALE", 1);
        image.zero = real("ZZERO", 0);
    }
    if (image.scale == 1 && image.zero == 0) {
        image.scale = real("BSCALE", 1);
        image.zero = real("BZERO", 0);
    }
    table.Real("XPIXSZ", image.pixel_width);
    table.Real("YPIXSZ", image.pixel_height);

    // Every tile has its row, and the table and heap lie within the bytes.
    const Tile_Walk walk(image);
    if (uint64_t(rows) != walk.Tiles()) Refuse("The compressed image's table does not hold one row a tile.");
    // One row of a descriptor a tile: the table is no larger than the tiles
    // need, however small they are.
    const uint64_t samples = uint64_t(image.axes[0]) * uint64_t(image.axes[1]) * uint64_t(image.axes[2]);
    const uint64_t stored_bytes = samples * uint64_t(image.bytes_per_value);
    const uint64_t table_bytes = uint64_t(rows) * uint64_t(row_bytes);
    const uint64_t bound = Tile_Bound(stored_bytes) + uint64_t(rows) * 64;
    uint64_t heap_offset = table_bytes;
    if (table.Has("THEAP")) {
        long long theap = 0;
        if (!table.Integer("THEAP", theap) || theap < 0 || uint64_t(theap) < table_bytes ||
            uint64_t(theap) - table_bytes > bound || uint64_t(theap) - table_bytes > uint64_t(pcount))
            Refuse("The compressed image's table is malformed.");
        heap_offset = uint64_t(theap);
    }
    if (uint64_t(pcount) - (heap_offset - table_bytes) > bound)
        Refuse("The compressed image's heap is larger than its tiles can be.");
    image.table_start = table_start;
    image.row_bytes = uint64_t(row_bytes);
    image.rows = uint64_t(rows);
    image.heap_start = table_start + heap_offset;
    image.heap_bytes = uint64_t(pcount) - (heap_offset - table_bytes);
    image.data_end = table_start + table_bytes + uint64_t(pcount);
    if (table_start > bytes.Size() || image.data_end - table_start > bytes.Size() - table_start) Refuse(Short_Text);

    // Each tile's bytes lie in the heap and are no more than its samples
    // can take.
    std::vector<uint8_t> room;
    const uint8_t* rows_data = bytes.View(table_start, std::size_t(table_bytes), room);
    if (rows_data == nullptr) Refuse(Short_Text);
    for (uint64_t row = 0; row < image.rows; ++row) {
        uint64_t count = 0, offset = 0;
        Descriptor(image, rows_data, row, count, offset);
        long long start[3], size[3];
        walk.Place(row, start, size);
        const uint64_t tile_bytes = uint64_t(size[0]) * uint64_t(size[1]) * uint64_t(size[2]) *
                                    uint64_t(image.bytes_per_value);
        if (count == 0) Refuse("Tile " + std::to_string(row + 1) + " of the compressed image is empty.");
        // The fewest bytes a Rice stream of the tile can be: its first value
        // and the code of each block. Anything shorter cannot hold the tile,
        // and is refused before the image's room is made.
        const uint64_t values = tile_bytes / uint64_t(image.bytes_per_value);
        const uint64_t blocks = (values + uint64_t(image.block_size) - 1) / uint64_t(image.block_size);
        const uint64_t code_bits = image.bytes_per_value == 1 ? 3 : image.bytes_per_value == 2 ? 4 : 5;
        if (count < uint64_t(image.bytes_per_value) + (blocks * code_bits + 7) / 8)
            Refuse("Tile " + std::to_string(row + 1) + " of the compressed image is damaged.");
        if (count > Tile_Bound(tile_bytes))
            Refuse("Tile " + std::to_string(row + 1) + " of the compressed image is longer than its samples can be.");
        if (offset > image.heap_bytes || count > image.heap_bytes - offset)
            Refuse("Tile " + std::to_string(row + 1) + " of the compressed image lies outside its heap.");
    }
    return Fits_Image_Place::Tiled;
}

void Decode_Tiled_Image(const Tiled_Image& image, const uint8_t* data, void* out) {
    const Tile_Walk walk(image);
    const uint8_t* table = data;
    const uint8_t* heap = data + (image.heap_start - image.table_start);
    const long long width = image.axes[0];
    const int planes = image.naxis == 3 ? 3 : 1;
    const bool bytes = image.bitpix == 8;
    const long long top = bytes ? 255 : 65535;
    // Scaling that keeps whole numbers whole is done in whole numbers; any
    // other as CFITSIO does it: in doubles, a result within half a step of
    // the range taken and cut towards zero.
    const bool whole = image.scale == 1 && image.zero == std::floor(image.zero) && std::fabs(image.zero) <= 4294967296.0;
    const long long whole_zero = whole ? (long long)image.zero : 0;
    const double low = -0.49, high = double(top) + 0.49;

    // First a pass that writes nothing: every tile decodes within its
    // bytes, and every sample fits the depth it is read at.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint64_t row = 0; row < image.rows; ++row) {
            uint64_t count = 0, offset = 0;
            Descriptor(image, table, row, count, offset);
            long long start[3], size[3];
            walk.Place(row, start, size);
            const std::size_t values = std::size_t(size[0]) * std::size_t(size[1]) * std::size_t(size[2]);
            bool in_range = true;
            // The tile's samples run along its first axis, then its second
            // and third; at is where the next one goes in the frame.
            long long x = 0, y = 0, z = 0;
            auto place = [&] {
                return (std::size_t(start[1] + y) * std::size_t(width) + std::size_t(start[0])) * std::size_t(planes) +
                       std::size_t(start[2] + z);
            };
            std::size_t at = place();
            auto put = [&](std::size_t, int32_t stored) {
                long long value = 0;
                if (whole) {
                    value = (long long)stored + whole_zero;
                    if (value < 0 || value > top) in_range = false;
                } else {
                    const double scaled = double(stored) * image.scale + image.zero;
                    if (!(scaled >= low && scaled <= high))
                        in_range = false;
                    else
                        value = (long long)scaled;
                }
                if (pass == 0) return;
                if (bytes)
                    static_cast<uint8_t*>(out)[at] = uint8_t(value);
                else
                    static_cast<uint16_t*>(out)[at] = uint16_t(value);
                at += std::size_t(planes);
                if (++x == size[0]) {
                    x = 0;
                    if (++y == size[1]) {
                        y = 0;
                        ++z;
                    }
                    at = place();
                }
            };
            if (!Rice_Values(heap + offset, std::size_t(count), image.bytes_per_value, image.block_size, values, put))
                Refuse("Tile " + std::to_string(row + 1) + " of the compressed image is damaged.");
            if (!in_range)
                Refuse("Tile " + std::to_string(row + 1) +
                       " of the compressed image holds values outside the range of its samples.");
        }
    }
}

bool Rice_Decode(const uint8_t* data, std::size_t length, int bytes_per_value, int block_size, std::size_t values,
                 int32_t* out) {
    return Rice_Values(data, length, bytes_per_value, block_size, values,
                       [&](std::size_t i, int32_t value) { out[i] = value; });
}

}  // namespace Korvinex
