// The FITS reader's memory entry (Read_Memory), which the INDI decoder and
// the simulated camera use. What the check (read off) says is what the read
// gives; an image is read only into a room it fits, and one a byte too
// small is refused before anything is written into it. A picture made by
// CFITSIO from the input (fits_recipe.h), tile-compressed and plain, reads
// as the samples that were encoded, or is refused untouched where one of
// them lies outside the frame's range.
#include <cstring>
#include <stdexcept>
#include <vector>

#include "fits_recipe.h"
#include "fuzz_support.h"
#include "output/fits_processor.h"

namespace {

bool Refused(const std::runtime_error& e) {
    FUZZ_CHECK(std::strncmp(e.what(), "Unable to open FITS file.", 25) == 0, "a refusal without its title");
    return true;
}

// Reads the image; expected, when known, is what it must give.
void Read(const uint8_t* data, std::size_t size, const char* what, const kvx_fuzz::Expected_Image* expected) {
    static Korvinex::FITS_Processor reader(true);
    int width = 0, height = 0, planes = 0, depth = 0;
    try {
        reader.Read_Memory(data, size, nullptr, 0, width, height, planes, depth, false);
    } catch (const std::runtime_error& e) {
        Refused(e);
        if (expected != nullptr) std::fprintf(stderr, "%s: %s\n", what, e.what());
        FUZZ_CHECK(expected == nullptr, "an image CFITSIO wrote is refused when only looked at");
        return;
    }
    FUZZ_CHECK(width >= 1 && width <= 65535 && height >= 1 && height <= 65535, "a size the reader does not take");
    FUZZ_CHECK(planes == 1 || planes == 3, "a plane count the reader does not take");
    if (expected != nullptr)
        FUZZ_CHECK(width == expected->width && height == expected->height && planes == expected->planes &&
                       depth == expected->depth,
                   "the image is said to be of another size or depth than was written");
    const std::size_t bytes =
        std::size_t(width) * std::size_t(height) * std::size_t(planes) * (depth == 8 ? 1u : 2u);
    if (bytes > (std::size_t(64) << 20)) return;  // beyond what one run may take

    // A room a byte too small: refused, untouched.
    std::vector<uint8_t> small(bytes - 1 + 1, 0x5A);
    int w = 0, h = 0, p = 0, d = 0;
    bool refused = false;
    try {
        reader.Read_Memory(data, size, small.data(), bytes - 1, w, h, p, d, true);
    } catch (const std::runtime_error&) {
        refused = true;
    }
    FUZZ_CHECK(refused, "an image read into a room too small for it");
    for (uint8_t b : small) FUZZ_CHECK(b == 0x5A, "a room too small was written into");

    // A room of its size.
    std::vector<uint8_t> room(bytes + 1, 0x5A);
    try {
        reader.Read_Memory(data, size, room.data(), bytes, w, h, p, d, true);
    } catch (const std::runtime_error& e) {
        Refused(e);
        if (expected != nullptr) {
            if (!expected->refused) std::fprintf(stderr, "%s: %s\n", what, e.what());
            FUZZ_CHECK(expected->refused, "an image of samples within the frame's range is refused");
            for (uint8_t b : room) FUZZ_CHECK(b == 0x5A, "a refused image wrote into the room");
        }
        return;
    }
    FUZZ_CHECK(w == width && h == height && p == planes && d == depth, "the read and the check disagree");
    FUZZ_CHECK(room[bytes] == 0x5A, "a byte past the image was written");
    if (expected == nullptr) return;
    FUZZ_CHECK(!expected->refused, "an image with a sample outside the frame's range is read");
    if (std::memcmp(room.data(), expected->samples.data(), bytes) != 0) {
        kvx_fuzz::Report_Difference(what, *expected, room.data());
        FUZZ_CHECK(false, "the samples read are not those encoded");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvx_fuzz::Read_Input_Or_Recipe(data, size, Read);
    return 0;
}
