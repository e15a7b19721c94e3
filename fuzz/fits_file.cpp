// The FITS reader's disk entries (Read_8, Read_16 into a vector and into the
// caller's room), as calibration masters, reference images and ".fz" files
// are loaded: a refusal says why under its title, a read image fills
// exactly what its size needs, every entry gives the same samples, and
// those are the samples the same bytes give when read from memory. A
// picture made by CFITSIO from the input (fits_recipe.h), tile-compressed
// and plain, reads as the samples that were encoded, or is refused where
// one of them lies outside the frame's range.
#include <cstring>
#include <stdexcept>
#include <vector>

#include "fits_recipe.h"
#include "fuzz_support.h"
#include "output/fits_processor.h"

namespace {

bool Refused(const std::exception& e) {
    FUZZ_CHECK(std::strncmp(e.what(), "Unable to open FITS file.", 25) == 0, "a refusal without its title");
    return true;
}

void Same_Samples(const char* what, const uint8_t* got, const std::vector<uint8_t>& samples,
                  const kvx_fuzz::Expected_Image* expected, const char* failure) {
    if (std::memcmp(got, samples.data(), samples.size()) == 0) return;
    if (expected != nullptr) kvx_fuzz::Report_Difference(what, *expected, got);
    FUZZ_CHECK(false, failure);
}

// Reads the image's bytes from a file; expected, when known, is what it
// must give.
void Read(const uint8_t* data, std::size_t size, const char* what, const kvx_fuzz::Expected_Image* expected) {
    static Korvinex::FITS_Processor reader(true);
    const std::string path = kvx_fuzz::Write_File("image.fits", data, size);
    int width = 0, height = 0, planes = 0, depth = 0;
    std::vector<uint16_t> none;
    try {
        reader.Read_16(none, width, height, planes, depth, path, false);
    } catch (const std::runtime_error& e) {
        Refused(e);
        if (expected != nullptr) std::fprintf(stderr, "%s: %s\n", what, e.what());
        FUZZ_CHECK(expected == nullptr, "an image CFITSIO wrote is refused when only looked at");
        return;
    }
    if (expected != nullptr)
        FUZZ_CHECK(width == expected->width && height == expected->height && planes == expected->planes &&
                       depth == expected->depth,
                   "the image is said to be of another size or depth than was written");
    const std::size_t samples = std::size_t(width) * std::size_t(height) * std::size_t(planes);
    const std::size_t bytes = samples * (depth == 8 ? 1u : 2u);
    if (bytes > (std::size_t(64) << 20)) return;  // beyond what one run may take

    // The samples the same bytes give from memory: none when refused there.
    std::vector<uint8_t> from_memory(bytes);
    bool memory_read = true;
    std::string memory_refusal, file_refusal;
    {
        int w = 0, h = 0, p = 0, d = 0;
        try {
            reader.Read_Memory(data, size, from_memory.data(), bytes, w, h, p, d, true);
        } catch (const std::runtime_error& e) {
            memory_read = false;
            memory_refusal = e.what();
        }
    }

    int w = 0, h = 0, p = 0, d = 0;
    std::vector<uint16_t> wide;
    bool read = false;
    try {
        reader.Read_16(wide, w, h, p, d, path, true);
        read = true;
        FUZZ_CHECK(w == width && h == height && p == planes && d == depth, "the read and the check disagree");
        FUZZ_CHECK(wide.size() == (bytes + 1) / 2, "the vector does not hold the image");
    } catch (const std::runtime_error& e) {
        Refused(e);
        file_refusal = e.what();
    }
    if (read != memory_read)
        std::fprintf(stderr, "%s: from the file: %s\nfrom memory: %s\n", what,
                     read ? "read" : file_refusal.c_str(), memory_read ? "read" : memory_refusal.c_str());
    FUZZ_CHECK(read == memory_read, "an image read from a file and the same bytes in memory: one is refused");
    if (expected != nullptr) {
        if (!read && !expected->refused) std::fprintf(stderr, "%s: refused, samples within the range\n", what);
        FUZZ_CHECK(read != expected->refused, read ? "an image with a sample outside the frame's range is read"
                                                   : "an image of samples within the frame's range is refused");
    }
    if (!read) return;
    const uint8_t* got = reinterpret_cast<const uint8_t*>(wide.data());
    Same_Samples(what, got, from_memory, expected, "an image read from a file gives other samples than from memory");
    if (expected != nullptr)
        Same_Samples(what, got, expected->samples, expected, "the samples read are not those encoded");

    std::vector<uint8_t> narrow;
    try {
        reader.Read_8(narrow, w, h, p, d, path, true);
    } catch (const std::runtime_error& e) {
        Refused(e);
        FUZZ_CHECK(false, "an image read by one entry is refused by another");
    }
    FUZZ_CHECK(narrow.size() == bytes, "the vector does not hold the image");
    Same_Samples(what, narrow.data(), from_memory, expected, "two entries give other samples");

    // Into the caller's room: one sample short is refused untouched; of its
    // size, the same samples.
    std::vector<uint16_t> room((bytes + 1) / 2 + 1, 0x5A5A);
    try {
        reader.Read_16(room.data(), (bytes + 1) / 2 - (bytes > 1 ? 1 : 0), w, h, p, d, path, true);
        FUZZ_CHECK(bytes <= 1, "an image read into a room too small for it");
    } catch (const std::runtime_error& e) {
        Refused(e);
        if (bytes > 1)
            for (uint16_t s : room) FUZZ_CHECK(s == 0x5A5A, "a room too small was written into");
    }
    try {
        reader.Read_16(room.data(), (bytes + 1) / 2, w, h, p, d, path, true);
    } catch (const std::runtime_error& e) {
        Refused(e);
        FUZZ_CHECK(false, "an image read by one entry is refused by another");
    }
    Same_Samples(what, reinterpret_cast<const uint8_t*>(room.data()), from_memory, expected,
                 "two entries give other samples");
    FUZZ_CHECK(room[(bytes + 1) / 2] == 0x5A5A, "a sample past the image was written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvx_fuzz::Read_Input_Or_Recipe(data, size, Read);
    return 0;
}
