#pragma once
// Tile-compressed FITS images (".fits.fz") read by the program itself. Such
// a file holds an empty primary array and the image in its first extension,
// a binary table with one compressed tile a row. Its headers, the table and
// every tile's place and length are checked against the bytes given before
// anything is decoded, and the tiles are decoded by a Rice decoder that
// never reads past a tile's own bytes; CFITSIO never sees these files.
//
// Taken: ZNAXIS 2, or 3 with three planes; axes of 1 to 65535; tiles of 1 to
// 65535 along each (one longer than its axis takes the whole axis); ZBITPIX 8, 16 or 32 (integers); ZCMPTYPE "RICE_1" (also
// spelled "RICE_ONE") with blocks of 16 or 32 samples and 1, 2 or 4 bytes a
// sample; the samples scaled by ZSCALE and ZZERO or BSCALE and BZERO as
// CFITSIO scales them, an image with a sample outside the frame's range
// refused. A single column COMPRESSED_DATA with 32- or 64-bit descriptors.
// Anything else is refused with the reason.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Korvinex {

// The bytes of a FITS file, held in memory or read from an open file.
class Fits_Bytes {
public:
    virtual ~Fits_Bytes() = default;
    virtual uint64_t Size() const = 0;
    // n bytes at offset: a pointer into the memory, or into room read from
    // the file; null when they are not all there (or cannot be read).
    virtual const uint8_t* View(uint64_t offset, std::size_t n, std::vector<uint8_t>& room) = 0;
};

class Memory_Fits_Bytes : public Fits_Bytes {
public:
    Memory_Fits_Bytes(const void* data, std::size_t length) : data_(static_cast<const uint8_t*>(data)), length_(length) {}
    uint64_t Size() const override { return length_; }
    const uint8_t* View(uint64_t offset, std::size_t n, std::vector<uint8_t>& room) override;

private:
    const uint8_t* data_;
    std::size_t length_;
};

class File_Fits_Bytes : public Fits_Bytes {
public:
    // An open descriptor of a regular file of size bytes; not owned.
    File_Fits_Bytes(int fd, uint64_t size) : fd_(fd), size_(size) {}
    uint64_t Size() const override { return size_; }
    const uint8_t* View(uint64_t offset, std::size_t n, std::vector<uint8_t>& room) override;

private:
    int fd_;
    uint64_t size_;
};

// The cards of one FITS header, as read from its bytes. Kept from one read
// to the next, a header reads the next file's cards into the room the last
// one made: a stream of images of one kind is read without allocating.
class Fits_Header {
public:
    // Reads the header that starts at offset, record by record, up to its
    // END card; false (reason set) when there is none within the bytes or
    // within Max_Records. end is where the header's records end.
    bool Read(Fits_Bytes& bytes, uint64_t offset, uint64_t& end, std::string& reason);

    // The key of the header's first card.
    std::string First_Key() const;
    bool Has(const char* key) const;
    // The value of the first card of the key, when it is of the kind.
    bool Integer(const char* key, long long& value) const;
    bool Real(const char* key, double& value) const;
    bool Logical(const char* key, bool& value) const;
    bool Text(const char* key, std::string& value) const;

    static constexpr int Max_Records = 256;

private:
    struct Card {
        char key[9];     // blanks trimmed
        char value[72];  // the text after "= " up to a comment, blanks trimmed; a text as "'" and its characters
        bool valued;     // a card with a value; others (COMMENT, ...) only count for First_Key
    };
    const Card* Find(const char* key) const;
    std::vector<Card> cards_;
    std::vector<uint8_t> room_;  // a record read from a file
};

// Where a FITS file keeps its image: the primary array (read by CFITSIO), or
// a tile-compressed first extension (read here).
struct Tiled_Image {
    int bitpix = 0;  // ZBITPIX
    int naxis = 0;
    long long axes[3] = {1, 1, 1};
    long long tile[3] = {1, 1, 1};
    int bytes_per_value = 4;  // BYTEPIX
    int block_size = 32;      // BLOCKSIZE
    // A stored value v is the sample v * scale + zero (ZSCALE and ZZERO, or
    // BSCALE and BZERO).
    double scale = 1;
    double zero = 0;
    uint64_t table_start = 0;  // the table's first byte in the file
    uint64_t row_bytes = 0;
    uint64_t rows = 0;
    bool wide_descriptors = false;  // 1QB: two 64-bit numbers
    uint64_t heap_start = 0;   // in the file
    uint64_t heap_bytes = 0;
    uint64_t data_end = 0;     // the table and its heap end here
    double pixel_width = -1;   // XPIXSZ and YPIXSZ; -1 when the header has none
    double pixel_height = -1;
};

enum class Fits_Image_Place { Primary, Tiled };

// The headers a look at a file reads, kept by a reader for its next file.
struct Fits_Headers {
    Fits_Header primary;
    Fits_Header table;
};

// Looks at the file's headers (read into headers). Primary: the primary header (SIMPLE first)
// describes an image of two axes, or three with three planes, of 1 to 65535
// samples each and a FITS sample type; CFITSIO reads it. Tiled: the primary
// array is empty and image describes the compressed extension, whose table
// and heap lie within the bytes. Throws std::runtime_error with the reason
// otherwise.
Fits_Image_Place Find_Fits_Image(Fits_Bytes& bytes, Tiled_Image& image, Fits_Headers& headers);

// Decodes the whole image into out, samples at the image's depth (bytes for
// ZBITPIX 8, unsigned 16-bit otherwise; three planes interleaved). Every tile
// is first checked in a pass that writes nothing, so that a refused image
// leaves out as it was. data holds the table and heap (from table_start to
// data_end). Throws std::runtime_error with the reason.
void Decode_Tiled_Image(const Tiled_Image& image, const uint8_t* data, void* out);

// The Rice decoder alone: values samples of bytes_per_value bytes (1, 2 or
// 4) from the length bytes at data, blocks of block_size. False when the
// stream does not hold them all within its bytes or is not one an encoder
// writes. Values of 1 byte are unsigned, of 2 and 4 signed.
bool Rice_Decode(const uint8_t* data, std::size_t length, int bytes_per_value, int block_size, std::size_t values,
                 int32_t* out);

}  // namespace Korvinex
