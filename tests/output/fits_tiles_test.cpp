// The program's own reading of tile-compressed FITS images: its Rice
// decoder against CFITSIO's, whole images of every depth and tile shape
// against CFITSIO's own read of them, and files from disk whose headers,
// descriptors or tile streams are hostile.
#include "output/fits_tiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fitsio.h>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "output/fits_processor.h"
#include "support/fits_images.h"
#include "support/temp_folder.h"

// CFITSIO's Rice coder, which its library exports without a C++ header.
extern "C" {
// These prototypes are written by hand, and C linkage carries no argument types, so one that
// differs from the library's own would still link and then pass wrong arguments. The encoders
// return the number of bytes written; the decoders return 0 on success.
int fits_rcomp(int a[], int nx, unsigned char* c, int clen, int nblock);
int fits_rcomp_short(short a[], int nx, unsigned char* c, int clen, int nblock);
int fits_rcomp_byte(signed char a[], int nx, unsigned char* c, int clen, int nblock);
int fits_rdecomp(unsigned char* c, int clen, unsigned int array[], int nx, int nblock);
int fits_rdecomp_short(unsigned char* c, int clen, unsigned short array[], int nx, int nblock);
int fits_rdecomp_byte(unsigned char* c, int clen, unsigned char array[], int nx, int nblock);
}

namespace {

using Korvinex::Rice_Decode;

// Bytes in a heap block of exactly their own length, so that
// AddressSanitizer sees any read past their end.
struct Exact_Bytes {
    // The copy is skipped for n = 0 because an empty vector may hand over a null pointer, which
    // memcpy must not be given even for no bytes. The block is one byte long in that case, while
    // size stays 0.
    Exact_Bytes(const uint8_t* from, std::size_t n) : size(n), data(new uint8_t[n == 0 ? 1 : n]) {
        if (n != 0) std::memcpy(data.get(), from, n);
    }
    std::size_t size;
    // Owns the block, so the pointer given to a decoder is valid only while this object lives.
    std::unique_ptr<uint8_t[]> data;
};

// Values and their Rice stream as CFITSIO's encoder writes it.
struct Rice_Stream {
    std::vector<int32_t> values;
    // Cut to the length the encoder reported; empty when it reported none or an error.
    std::vector<uint8_t> bytes;
};

// Values are narrowed to the sample width before encoding, so they must already fit it, as those
// from Value_Sets do. Data that does not compress is written whole with a few extra bits per
// block, at most a little over four bytes a value, so five bytes a value plus 64 leaves room even
// for a single value.
Rice_Stream Encode(int bytes_per_value, int block, const std::vector<int32_t>& values) {
    Rice_Stream s{values, std::vector<uint8_t>(values.size() * 5 + 64)};
    const int n = int(values.size());
    int length = -1;
    if (bytes_per_value == 1) {
        std::vector<signed char> a(values.begin(), values.end());
        length = fits_rcomp_byte(a.data(), n, s.bytes.data(), int(s.bytes.size()), block);
    } else if (bytes_per_value == 2) {
        std::vector<short> a(values.begin(), values.end());
        length = fits_rcomp_short(a.data(), n, s.bytes.data(), int(s.bytes.size()), block);
    } else {
        std::vector<int> a(values.begin(), values.end());
        length = fits_rcomp(a.data(), n, s.bytes.data(), int(s.bytes.size()), block);
    }
    // The buffer was made for the worst case; without this cut its unused tail would count as part
    // of the stream, and the prefix test would be cutting padding. A return of zero or less gives
    // an empty vector, which the first test asserts against.
    s.bytes.resize(length > 0 ? std::size_t(length) : 0);
    return s;
}

// CFITSIO's decoder on a stream it wrote itself, as the program's decoder
// gives the values (1 byte unsigned, 2 and 4 signed).
std::vector<int32_t> Cfitsio_Decode(int bytes_per_value, int block, std::vector<uint8_t> bytes, std::size_t n) {
    std::vector<int32_t> out(n);
    if (bytes_per_value == 1) {
        std::vector<unsigned char> a(n);
        // The stream is taken by value because the library's decoder wants a non-const pointer.
        // EXPECT rather than ASSERT is needed here, since ASSERT returns without a value and
        // cannot be used in a function that returns one.
        EXPECT_EQ(fits_rdecomp_byte(bytes.data(), int(bytes.size()), a.data(), int(n), block), 0);
        // Bytes stay unsigned: a sample encoded as -1 comes back as 255.
        for (std::size_t i = 0; i < n; ++i) out[i] = a[i];
    } else if (bytes_per_value == 2) {
        std::vector<unsigned short> a(n);
        EXPECT_EQ(fits_rdecomp_short(bytes.data(), int(bytes.size()), a.data(), int(n), block), 0);
        // The cast brings the sign back before widening: 65535 becomes -1, where a plain
        // assignment would keep 65535.
        for (std::size_t i = 0; i < n; ++i) out[i] = int16_t(a[i]);
    } else {
        std::vector<unsigned int> a(n);
        EXPECT_EQ(fits_rdecomp(bytes.data(), int(bytes.size()), a.data(), int(n), block), 0);
        for (std::size_t i = 0; i < n; ++i) out[i] = int32_t(a[i]);
    }
    return out;
}

// Values of each kind the encoder treats apart: flat runs (no bits), small
// differences (Rice codes), and the full range (differences written whole).
std::vector<std::vector<int32_t>> Value_Sets(int bytes_per_value) {
    // The seed depends only on the width (8, 15 or 29), so each call for one width gives the same
    // sets within a build, and a failing set can be reproduced.
    std::mt19937 random(bytes_per_value * 7 + 1);
    const int64_t low = bytes_per_value == 1 ? -128 : bytes_per_value == 2 ? -32768 : INT32_MIN;
    const int64_t high = bytes_per_value == 1 ? 127 : bytes_per_value == 2 ? 32767 : INT32_MAX;
    // Bounds and draws are 64-bit, so the steps below can go beyond a 32-bit limit without
    // overflowing before they are clamped.
    std::uniform_int_distribution<int64_t> any(low, high);
    std::vector<std::vector<int32_t>> sets;
    // The lengths sit around the block sizes 16 and 32: one value, one short of a block of 16,
    // whole blocks, one value left over for a last block, and many blocks with a partial end (500
    // leaves 4 over at 16 and 20 at 32). Each length adds four sets in a fixed order, and the
    // prefix test picks sets by that index.
    for (std::size_t n : {std::size_t(1), std::size_t(15), std::size_t(32), std::size_t(33), std::size_t(500)}) {
        // A third of the top value is 42, 10922 or 715827882, so the flat run is not simply zeros.
        std::vector<int32_t> flat(n, int32_t(high / 3)), noise(n), wide(n), mixed(n);
        int32_t walk = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Each step is from -4 to 4. The draw is made signed before 4 is taken away, as it
            // would otherwise wrap for draws below 4. The clamp matters most for bytes, where 500
            // steps can wander past 127.
            walk = int32_t(std::clamp<int64_t>(walk + int64_t(random() % 9) - 4, low, high));
            noise[i] = walk;
            wide[i] = int32_t(any(random));
            // Blocks of each kind in turn.
            mixed[i] = (i / 32) % 3 == 0 ? 5 : (i / 32) % 3 == 1 ? walk : int32_t(any(random));
        }
        sets.push_back(flat);
        sets.push_back(noise);
        sets.push_back(wide);
        sets.push_back(mixed);
    }
    return sets;
}

// Each stream is checked twice: against CFITSIO's decoder and against the values that were
// encoded, so an error shared by both decoders would still show.
TEST(Rice_Decoder, GivesWhatCfitsiosDecoderGivesForEveryDepthAndBlockSize) {
    for (int bytes_per_value : {1, 2, 4})
        for (int block : {16, 32})
            for (const std::vector<int32_t>& values : Value_Sets(bytes_per_value)) {
                SCOPED_TRACE(std::to_string(bytes_per_value) + " bytes, block " + std::to_string(block) + ", " +
                             std::to_string(values.size()) + " values");
                const Rice_Stream s = Encode(bytes_per_value, block, values);
                ASSERT_FALSE(s.bytes.empty());
                const Exact_Bytes exact(s.bytes.data(), s.bytes.size());
                // Filled with -7 so that an entry the decoder leaves unwritten does not pass for a
                // decoded zero.
                std::vector<int32_t> ours(values.size(), -7);
                ASSERT_TRUE(Rice_Decode(exact.data.get(), exact.size, bytes_per_value, block, values.size(), ours.data()));
                EXPECT_EQ(ours, Cfitsio_Decode(bytes_per_value, block, s.bytes, values.size()));
                // The values themselves, in the signedness the writer keeps.
                std::vector<int32_t> expected = values;
                // The byte encoder took signed values but the decoder gives unsigned ones, so -128
                // is expected as 128 and -1 as 255. The wider samples keep their sign.
                if (bytes_per_value == 1)
                    for (int32_t& v : expected) v = uint8_t(v);
                EXPECT_EQ(ours, expected);
            }
}

TEST(Rice_Decoder, StreamsCutShortOrEndingInZerosAreReadOnlyWithinTheirBytes) {
    // Every prefix of good streams, and the same with its end turned to zeros:
    // the decoder never reads past what it is given (AddressSanitizer would
    // say so), and what it does decode is the stream's own values.
    for (int bytes_per_value : {1, 2, 4}) {
        const std::vector<std::vector<int32_t>> sets = Value_Sets(bytes_per_value);
        // Value_Sets gives four sets for each length, so indices 4 to 11 are the flat, noise, wide
        // and mixed sets of 15 values and then those of 32. With a block of 32, each is a single
        // block.
        for (std::size_t k = 4; k < 12; ++k) {  // 33 values of each kind
            const Rice_Stream s = Encode(bytes_per_value, 32, sets[k]);
            // Counts refused prefixes only. As many prefixes are tried as the stream has bytes, so
            // at most one may decode: a stream of 10 bytes must be refused at 9 cuts or more.
            std::size_t refused = 0;
            for (std::size_t cut = 0; cut < s.bytes.size(); ++cut) {
                for (bool zeros : {false, true}) {
                    std::vector<uint8_t> bytes = s.bytes;
                    if (zeros) {
                        // The length stays whole here and only the content changes, so the decoder
                        // meets a long run of zero bits that may reach the very end of the block.
                        // At cut 0 the whole stream is zeros.
                        std::fill(bytes.begin() + std::ptrdiff_t(cut), bytes.end(), 0);
                    } else {
                        bytes.resize(cut);
                    }
                    const Exact_Bytes exact(bytes.data(), bytes.size());
                    std::vector<int32_t> ours(sets[k].size());
                    const bool decoded =
                        Rice_Decode(exact.data.get(), exact.size, bytes_per_value, 32, sets[k].size(), ours.data());
                    if (!decoded) {
                        // Adds one for a shortened stream and nothing for a zeroed one. A zeroed
                        // stream may be refused or decoded, so it takes no part in the count.
                        refused += !zeros;
                        continue;
                    }
                    // A prefix that decodes must have lost nothing but padding, so every value has
                    // to match. A zeroed tail can be a valid stream of other values, so its result
                    // is not compared.
                    if (!zeros) {
                        std::vector<int32_t> expected = sets[k];
                        if (bytes_per_value == 1)
                            for (int32_t& v : expected) v = uint8_t(v);
                        EXPECT_EQ(ours, expected) << "cut at " << cut;
                    }
                }
            }
            // A stream cut before its last byte holds fewer values than asked
            // for, except where that byte only carried padding.
            EXPECT_GE(refused + 1, s.bytes.size()) << bytes_per_value << " bytes, set " << k;
        }
    }
}

// CFITSIO's own read of a compressed image, three planes interleaved; its
// status in status (when given; else it must be 0).
template <typename Sample>
std::vector<Sample> Cfitsio_Read(const std::vector<uint8_t>& file, int planes, int* read_status = nullptr) {
    // The open call takes the address of a writable pointer and of a size, so it is given a copy.
    // The copy must outlive the file handle, which reads from this memory until it is closed.
    std::vector<uint8_t> copy = file;
    void* memory = copy.data();
    std::size_t size = copy.size();
    fitsfile* fits = nullptr;
    int status = 0, type = 0;
    // CFITSIO calls do nothing once status holds an error, so the calls can follow one another
    // without checks and the first error is the one reported.
    fits_open_memfile(&fits, "", READONLY, &memory, &size, 0, nullptr, &status);
    // A tile-compressed image is stored as a binary table in an extension, so it cannot be the
    // first unit of the file; CFITSIO then presents the table as an image.
    fits_movabs_hdu(fits, 2, &type, &status);
    // Ones keep the sizes usable for an image with fewer axes, and after a failed open, when
    // nothing fills them in.
    long axes[3] = {1, 1, 1};
    int naxis = 0;
    fits_get_img_dim(fits, &naxis, &status);
    fits_get_img_size(fits, 3, axes, &status);
    const std::size_t per_plane = std::size_t(axes[0]) * std::size_t(axes[1]);
    std::vector<Sample> planar(per_plane * std::size_t(planes)), out(planar.size());
    // Pixels are numbered from 1. Asking for unsigned samples makes CFITSIO convert and scale
    // them, and set an overflow status when one does not fit; the tests below take that status as
    // the sign that a refusal is due.
    fits_read_img(fits, sizeof(Sample) == 1 ? TBYTE : TUSHORT, 1, LONGLONG(planar.size()), nullptr, planar.data(),
                  nullptr, &status);
    // Closing has its own status, so it neither hides nor replaces the one from the read.
    int closed = 0;
    fits_close_file(fits, &closed);
    if (read_status != nullptr)
        *read_status = status;
    else
        EXPECT_EQ(status, 0);
    // CFITSIO gives whole planes one after another, the program's reader gives the samples of a
    // pixel together. For 9x6x3 a plane holds 54 samples, so sample 2 of plane 1 moves from index
    // 56 to index 7.
    for (std::size_t i = 0; i < per_plane; ++i)
        for (int p = 0; p < planes; ++p) out[i * std::size_t(planes) + std::size_t(p)] = planar[std::size_t(p) * per_plane + i];
    return out;
}

TEST(Tiled_Fits, ImagesOfEveryDepthAndTileShapeReadAsCfitsioReadsThem) {
    // Many tiles do not divide the image, so the edge tiles are smaller: 64x48 in tiles of 5x7
    // ends in tiles 4 wide and 6 high. A tile depth of 2 over three planes leaves a last tile of
    // one plane.
    const kvx_test::Tiled_Fits_Shape cases[] = {
        {8, 6, 1, BYTE_IMG, {0, 0, 0}},     {8, 6, 1, BYTE_IMG, {1, 1, 0}},   {8, 6, 1, USHORT_IMG, {3, 2, 0}},
        {8, 6, 1, USHORT_IMG, {8, 6, 0}},   {64, 48, 1, USHORT_IMG, {5, 7, 0}}, {9, 6, 3, BYTE_IMG, {4, 4, 1}},
        {9, 6, 3, BYTE_IMG, {9, 6, 3}},     {9, 6, 3, USHORT_IMG, {2, 3, 2}}, {33, 17, 1, LONG_IMG, {0, 0, 0}},
        {33, 17, 1, LONG_IMG, {7, 17, 0}},  {1, 1, 1, USHORT_IMG, {0, 0, 0}}, {300, 2, 1, BYTE_IMG, {300, 2, 0}},
        // Tiles so small that their table is larger than the samples.
        {68, 37, 1, BYTE_IMG, {1, 6, 0}},   {7, 36, 1, BYTE_IMG, {1, 1, 0}},  {5, 4, 3, BYTE_IMG, {1, 1, 1}},
        {36, 33, 1, USHORT_IMG, {3, 1, 0}, RICE_1, true},                     {20, 9, 1, LONG_IMG, {1, 1, 0}, RICE_1, true},
        {9, 6, 3, USHORT_IMG, {2, 3, 2}, RICE_1, true},
    };
    // One reader serves all the cases, so anything it kept from one image would show up in the
    // next.
    Korvinex::FITS_Processor reader(true);
    for (const kvx_test::Tiled_Fits_Shape& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.planes) +
                     " type " + std::to_string(c.image_type) + " tile " + std::to_string(c.tile[0]) + "x" +
                     std::to_string(c.tile[1]) + "x" + std::to_string(c.tile[2]) +
                     (c.wide_descriptors ? " 64-bit descriptors" : ""));
        const std::vector<uint8_t> file = kvx_test::Tiled_Fits(c);
        ASSERT_FALSE(file.empty());
        const Exact_Bytes exact(file.data(), file.size());
        const std::size_t samples = std::size_t(c.width) * std::size_t(c.height) * std::size_t(c.planes);
        int width = 0, height = 0, planes = 0, depth = 0;
        if (c.image_type == BYTE_IMG) {
            std::vector<uint8_t> ours(samples);
            reader.Read_Memory(exact.data.get(), exact.size, ours.data(), ours.size(), width, height, planes, depth, true);
            EXPECT_EQ(ours, Cfitsio_Read<uint8_t>(file, c.planes));
            EXPECT_EQ(depth, 8);
        } else {
            std::vector<uint16_t> ours(samples);
            // The room is given in bytes, hence twice the number of 16-bit samples.
            reader.Read_Memory(exact.data.get(), exact.size, ours.data(), ours.size() * 2, width, height, planes, depth,
                               true);
            EXPECT_EQ(ours, Cfitsio_Read<uint16_t>(file, c.planes));
            // The depth is that of the file, not of the buffer: 32-bit images report 32 though
            // their samples are delivered in 16 bits.
            EXPECT_EQ(depth, c.image_type == LONG_IMG ? 32 : 16);
        }
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(planes, c.planes);
    }
}

TEST(Tiled_Fits, ImagesOfRandomSizesAndTilesReadAsCfitsioReadsThem) {
    // Shapes drawn at random (always the same ones), small tiles often:
    // whatever their table's size against their samples, each image CFITSIO
    // writes is read sample for sample as CFITSIO reads it.
    std::mt19937 random(77);
    // Gives 0 to n - 1, so n must be above zero. All shapes come from one sequence of draws, so
    // adding, removing or reordering a draw changes every later shape.
    auto below = [&](int n) { return int(random() % unsigned(n)); };
    const int types[] = {BYTE_IMG, SHORT_IMG, USHORT_IMG, LONG_IMG};
    Korvinex::FITS_Processor reader(true);
    for (int round = 0; round < 300; ++round) {
        kvx_test::Tiled_Fits_Shape c;
        c.width = 1 + below(70);
        c.height = 1 + below(40);
        c.planes = below(4) == 0 ? 3 : 1;
        c.image_type = types[below(4)];
        // Half the time a tile is 1 to 3 wide, otherwise anything up to the width. The small
        // choice ignores the width, so an image one sample wide can get a tile of 3.
        c.tile[0] = 1 + (below(2) == 0 ? below(3) : below(c.width));
        c.tile[1] = 1 + (below(2) == 0 ? below(3) : below(c.height));
        c.tile[2] = 1 + below(c.planes);
        c.wide_descriptors = below(2) == 0;
        c.every_kind = below(2) == 0;
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.planes) +
                     " type " + std::to_string(c.image_type) + " tile " + std::to_string(c.tile[0]) + "x" +
                     std::to_string(c.tile[1]) + "x" + std::to_string(c.tile[2]) +
                     (c.wide_descriptors ? " 64-bit descriptors" : "") + (c.every_kind ? " every kind" : ""));
        const std::vector<uint8_t> file = kvx_test::Tiled_Fits(c);
        ASSERT_FALSE(file.empty());
        const Exact_Bytes exact(file.data(), file.size());
        const std::size_t samples = std::size_t(c.width) * std::size_t(c.height) * std::size_t(c.planes);
        const bool bytes = c.image_type == BYTE_IMG;
        // A byte buffer serves both sample sizes, and the fill value exposes samples the reader
        // never wrote.
        std::vector<uint8_t> ours(samples * (bytes ? 1 : 2), 0xA5);
        std::string refusal;
        int width = 0, height = 0, planes = 0, depth = 0;
        try {
            reader.Read_Memory(exact.data.get(), exact.size, ours.data(), ours.size(), width, height, planes, depth,
                               true);
        } catch (const std::runtime_error& e) {
            // A refusal is only noted here; whether it was right depends on CFITSIO's status,
            // found below.
            refusal = e.what();
        }
        int status = 0;
        std::vector<uint8_t> theirs;
        if (bytes) {
            theirs = Cfitsio_Read<uint8_t>(file, c.planes, &status);
        } else {
            const std::vector<uint16_t> words = Cfitsio_Read<uint16_t>(file, c.planes, &status);
            theirs.resize(words.size() * 2);
            std::memcpy(theirs.data(), words.data(), theirs.size());
        }
        // Both directions are checked: an image CFITSIO reads must not be refused, and one it
        // reports an error for must be, with the range as the reason. If nothing was thrown,
        // refusal is empty and the second check fails.
        if (status == 0) {
            ASSERT_EQ(refusal, "");
            ASSERT_EQ(ours, theirs);
        } else {
            // Signed samples, or 32-bit ones, that do not fit the frame's.
            ASSERT_NE(refusal.find("outside the range of its samples"), std::string::npos) << refusal;
        }
    }
}

TEST(Tiled_Fits, ScaledSamplesReadAsCfitsioScalesThemOrAreRefused) {
    // Scaling cards set on images CFITSIO wrote: ZSCALE and ZZERO (ZZERO
    // alone, or the two as 1 and 0, leave BSCALE and BZERO to scale), BSCALE
    // and BZERO, whole and fractional. Each is read as CFITSIO reads it, or
    // refused where CFITSIO finds a sample outside the frame's range.
    struct Case {
        int image_type;
        // Header keyword and value text, set in this order.
        std::vector<std::pair<std::string, std::string>> cards;
        // Indexed by planes == 3, so the first entry is mono and the second colour. They can
        // differ: bytes with ZSCALE 2 and ZZERO 10 fit in mono but not in colour.
        bool fits[2];  // every sample within the frame's range as CFITSIO reads it: mono, colour
    };
    // Several rows sit close to a limit: with ZZERO -0.3 a stored 0 still rounds to 0, with -0.6
    // it does not. Unsigned 16-bit samples are stored less 32768, so ZSCALE 3 with ZZERO 98304,
    // three times 32768, turns a stored v - 32768 into 3v.
    const Case cases[] = {
        {LONG_IMG, {{"ZSCALE", "1.5"}, {"ZZERO", "10"}}, {true, false}},
        {BYTE_IMG, {{"ZSCALE", "0.5"}, {"ZZERO", "100"}}, {true, true}},
        {BYTE_IMG, {{"ZSCALE", "1"}, {"ZZERO", "-0.3"}}, {true, true}},
        {BYTE_IMG, {{"ZSCALE", "1"}, {"ZZERO", "-0.6"}}, {false, false}},
        {BYTE_IMG, {{"ZSCALE", "1"}, {"ZZERO", "108.49"}}, {true, false}},
        {BYTE_IMG, {{"ZSCALE", "0"}, {"ZZERO", "200"}}, {true, true}},
        {BYTE_IMG, {{"ZSCALE", "2"}, {"ZZERO", "10"}}, {true, false}},
        {SHORT_IMG, {{"ZSCALE", "1"}, {"ZZERO", "30000.7"}}, {true, true}},
        {SHORT_IMG, {{"ZSCALE", "-1"}, {"ZZERO", "30000"}}, {true, true}},
        {SHORT_IMG, {{"BZERO", "32768"}, {"BSCALE", "1.5"}}, {false, false}},
        {SHORT_IMG, {{"BZERO", "40000"}, {"BSCALE", "0.25"}}, {true, true}},
        {USHORT_IMG, {{"ZSCALE", "1"}}, {true, true}},                      // BZERO 32768 stays
        {USHORT_IMG, {{"ZZERO", "7"}}, {true, true}},                       // no ZSCALE: ZZERO is not read
        {USHORT_IMG, {{"ZSCALE", "0.5"}, {"ZZERO", "40000"}}, {true, true}},  // BZERO gives way
        {USHORT_IMG, {{"ZSCALE", "2"}, {"ZZERO", "10"}}, {false, false}},
        {USHORT_IMG, {{"BZERO", "32700.5"}}, {true, true}},
        {USHORT_IMG, {{"BSCALE", "3"}, {"ZSCALE", "1"}, {"ZZERO", "0"}}, {false, false}},
        {USHORT_IMG, {{"BSCALE", "2"}, {"ZSCALE", "3"}, {"ZZERO", "98304"}}, {true, true}},
        {LONG_IMG, {{"ZSCALE", "1e300"}}, {false, false}},
        {LONG_IMG, {{"BSCALE", "0.5"}, {"BZERO", "-0.2"}}, {true, true}},
    };
    Korvinex::FITS_Processor reader(true);
    for (const Case& c : cases) {
        for (int planes : {1, 3}) {
            kvx_test::Tiled_Fits_Shape shape;
            shape.width = 7;
            shape.height = 5;
            shape.planes = planes;
            shape.image_type = c.image_type;
            // Tiles of 3x2 on a 7x5 image leave a last column and a last row of tiles one sample
            // wide and one high, so scaling is tried on partial tiles too.
            shape.tile[0] = 3;
            shape.tile[1] = 2;
            shape.tile[2] = 1;
            std::vector<uint8_t> file = kvx_test::Tiled_Fits(shape);
            ASSERT_FALSE(file.empty());
            std::string name = "type " + std::to_string(c.image_type) + ", " + std::to_string(planes) + " planes:";
            for (const auto& [key, value] : c.cards) {
                // The header is found anew for every card, after the previous card has changed the
                // file.
                kvx_test::Set_Card(file, kvx_test::Extension_Header(file), key, value);
                name += " " + key + " " + value;
            }
            SCOPED_TRACE(name);
            const Exact_Bytes exact(file.data(), file.size());
            const std::size_t samples = std::size_t(shape.width) * std::size_t(shape.height) * std::size_t(planes);
            const bool bytes = c.image_type == BYTE_IMG;
            std::vector<uint8_t> ours(samples * (bytes ? 1 : 2), 0xA5);
            // Kept to show that a refused read leaves the caller's buffer as it was.
            const std::vector<uint8_t> untouched = ours;
            std::string refusal;
            int width = 0, height = 0, got_planes = 0, depth = 0;
            try {
                reader.Read_Memory(exact.data.get(), exact.size, ours.data(), ours.size(), width, height, got_planes,
                                   depth, true);
            } catch (const std::runtime_error& e) {
                refusal = e.what();
            }
            int status = 0;
            std::vector<uint8_t> theirs;
            if (bytes) {
                theirs = Cfitsio_Read<uint8_t>(file, planes, &status);
            } else {
                const std::vector<uint16_t> words = Cfitsio_Read<uint16_t>(file, planes, &status);
                theirs.resize(words.size() * 2);
                std::memcpy(theirs.data(), words.data(), theirs.size());
            }
            // Checks the table itself against CFITSIO. What is asked of the program below follows
            // the status CFITSIO really gave, not the table.
            EXPECT_EQ(status == 0, c.fits[planes == 3]) << "CFITSIO's status " << status;
            if (status == 0) {
                EXPECT_EQ(refusal, "");
                EXPECT_EQ(ours, theirs);
            } else {
                EXPECT_NE(refusal.find("outside the range of its samples"), std::string::npos) << refusal;
                // The range must therefore be settled before any sample reaches the caller; a
                // reader that stopped halfway would leave some samples written.
                EXPECT_EQ(ours, untouched);
            }
        }
    }
}

TEST(Tiled_Fits, HostileFilesFromDiskAreRefusedWithTheReason) {
    kvx_test::Temp_Folder folder;
    Korvinex::FITS_Processor reader(true);
    for (int type : {BYTE_IMG, USHORT_IMG}) {
        std::vector<kvx_test::Hostile_Fits> files = kvx_test::Hostile_Tiled_Fits(type);
        ASSERT_FALSE(files.empty());
        // Signed samples cannot be read as unsigned ones.
        kvx_test::Tiled_Fits_Shape shape;
        // Signed whatever the outer type, so this case runs in both rounds.
        shape.image_type = SHORT_IMG;
        files.push_back({"negative samples", kvx_test::Tiled_Fits(shape), "outside the range"});
        for (const kvx_test::Hostile_Fits& hostile : files) {
            SCOPED_TRACE(hostile.name + ", type " + std::to_string(type));
            const std::string path = folder.Path() + "/image.fits.fz";
            {
                // Each case reuses one path, and opening for writing empties the file first, so
                // nothing of a longer earlier case remains. The file is closed, and so flushed,
                // before the reader opens it.
                FILE* f = std::fopen(path.c_str(), "wb");
                ASSERT_NE(f, nullptr);
                ASSERT_EQ(std::fwrite(hostile.bytes.data(), 1, hostile.bytes.size(), f), hostile.bytes.size());
                std::fclose(f);
            }
            std::vector<uint16_t> room;
            int width = 0, height = 0, planes = 0, depth = 0;
            try {
                reader.Read_16(room, width, height, planes, depth, path, true);
                ADD_FAILURE() << "read";
            } catch (const std::runtime_error& e) {
                const std::string text = e.what();
                // A search backwards from position 0 can match only at the start, so this asks for
                // the prefix; the particular reason may stand anywhere after it.
                EXPECT_EQ(text.rfind("Unable to open FITS file.", 0), 0u) << text;
                EXPECT_NE(text.find(hostile.reason), std::string::npos) << text;
            }
        }
    }
}

// A plain open of a pipe for reading waits until someone writes to it. Nobody does here, so a
// reader that opened the path that way would hang this test instead of failing it.
TEST(Tiled_Fits, OnlyRegularFilesAreRead) {
    kvx_test::Temp_Folder folder;
    const std::string fifo = folder.Path() + "/pipe.fits";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Korvinex::FITS_Processor reader(true);
    std::vector<uint16_t> room;
    int width = 0, height = 0, planes = 0, depth = 0;
    // The pipe and the folder itself: two paths that exist but are not regular files, and both
    // must give the same reason.
    for (const std::string& path : {fifo, folder.Path()}) {
        try {
            reader.Read_16(room, width, height, planes, depth, path, false);
            ADD_FAILURE() << path << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
