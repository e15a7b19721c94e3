// The FITS reader's disk entries (Read_8, Read_16 into a vector and into the
// caller's room), as calibration masters, reference images and ".fz" files
// are loaded: a refusal says why under its title, and a read image fills
// exactly what its size needs.
#include <cstring>
#include <stdexcept>
#include <vector>

#include "fuzz_support.h"
#include "output/fits_processor.h"

namespace {

bool Refused(const std::exception& e) {
    FUZZ_CHECK(std::strncmp(e.what(), "Unable to open FITS file.", 25) == 0, "a refusal without its title");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Korvinex::FITS_Processor reader(true);
    const std::string path = kvx_fuzz::Write_File("image.fits", data, size);
    int width = 0, height = 0, planes = 0, depth = 0;
    std::vector<uint16_t> none;
    try {
        reader.Read_16(none, width, height, planes, depth, path, false);
    } catch (const std::runtime_error& e) {
        Refused(e);
        return 0;
    }
    const std::size_t samples = std::size_t(width) * std::size_t(height) * std::size_t(planes);
    const std::size_t bytes = samples * (depth == 8 ? 1u : 2u);
    if (bytes > (std::size_t(64) << 20)) return 0;  // beyond what one run may take

    int w = 0, h = 0, p = 0, d = 0;
    std::vector<uint16_t> wide;
    try {
        reader.Read_16(wide, w, h, p, d, path, true);
        FUZZ_CHECK(w == width && h == height && p == planes && d == depth, "the read and the check disagree");
        FUZZ_CHECK(wide.size() == (bytes + 1) / 2, "the vector does not hold the image");
    } catch (const std::runtime_error& e) {
        Refused(e);
    }
    std::vector<uint8_t> narrow;
    try {
        reader.Read_8(narrow, w, h, p, d, path, true);
        FUZZ_CHECK(narrow.size() == bytes, "the vector does not hold the image");
    } catch (const std::runtime_error& e) {
        Refused(e);
    }
    // Into the caller's room: one sample short is refused untouched.
    std::vector<uint16_t> room((bytes + 1) / 2 + 1, 0x5A5A);
    try {
        reader.Read_16(room.data(), (bytes + 1) / 2 - (bytes > 1 ? 1 : 0), w, h, p, d, path, true);
        FUZZ_CHECK(bytes <= 1, "an image read into a room too small for it");
    } catch (const std::runtime_error& e) {
        Refused(e);
        if (bytes > 1)
            for (uint16_t s : room) FUZZ_CHECK(s == 0x5A5A, "a room too small was written into");
    }
    return 0;
}
