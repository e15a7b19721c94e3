// The FITS reader's memory entry (Read_Memory), which the INDI decoder and
// the simulated camera use. What the check (read off) says is what the read
// gives; an image is read only into a room it fits, and one a byte too
// small is refused before anything is written into it.
#include <cstring>
#include <stdexcept>
#include <vector>

#include "fuzz_support.h"
#include "output/fits_processor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Korvinex::FITS_Processor reader(true);
    int width = 0, height = 0, planes = 0, depth = 0;
    try {
        reader.Read_Memory(data, size, nullptr, 0, width, height, planes, depth, false);
    } catch (const std::runtime_error& e) {
        FUZZ_CHECK(std::strncmp(e.what(), "Unable to open FITS file.", 25) == 0, "a refusal without its title");
        return 0;
    }
    FUZZ_CHECK(width >= 1 && width <= 65535 && height >= 1 && height <= 65535, "a size the reader does not take");
    FUZZ_CHECK(planes == 1 || planes == 3, "a plane count the reader does not take");
    const std::size_t bytes =
        std::size_t(width) * std::size_t(height) * std::size_t(planes) * (depth == 8 ? 1u : 2u);
    if (bytes > (std::size_t(64) << 20)) return 0;  // beyond what one run may take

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
        FUZZ_CHECK(std::strncmp(e.what(), "Unable to open FITS file.", 25) == 0, "a refusal without its title");
        return 0;
    }
    FUZZ_CHECK(w == width && h == height && p == planes && d == depth, "the read and the check disagree");
    FUZZ_CHECK(room[bytes] == 0x5A, "a byte past the image was written");
    return 0;
}
