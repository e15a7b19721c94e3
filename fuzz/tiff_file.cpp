// The TIFF reader (Read_8, Read_16), as calibration masters and reference
// images are loaded from disk: a refusal is a std::runtime_error, and a read
// image fills exactly what its size and depth need.
#include <stdexcept>
#include <vector>

#include "fuzz_support.h"
#include "output/tiff_processor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Korvinex::TIFF_Processor reader;
    const std::string path = kvx_fuzz::Write_File("image.tif", data, size);
    int width = 0, height = 0, planes = 0, depth = 0;
    std::vector<uint8_t> none;
    try {
        reader.Read_8(none, width, height, planes, depth, path, false);
    } catch (const std::runtime_error&) {
        return 0;
    }
    FUZZ_CHECK(width >= 1 && width <= 65535 && height >= 1 && height <= 65535, "a size the reader does not take");
    FUZZ_CHECK(planes == 1 || planes == 3, "a sample count the reader does not take");
    const std::size_t samples = std::size_t(width) * std::size_t(height) * std::size_t(planes);
    if (samples * 2 > (std::size_t(64) << 20)) return 0;  // beyond what one run may take
    int w = 0, h = 0, p = 0, d = 0;
    try {
        std::vector<uint8_t> bytes;
        reader.Read_8(bytes, w, h, p, d, path, true);
        FUZZ_CHECK(w == width && h == height && p == planes && d == depth, "the read and the check disagree");
        FUZZ_CHECK(d == 8 || d == 16, "an image read at a depth the reader does not take");
        FUZZ_CHECK(bytes.size() == samples * std::size_t(d / 8), "the vector does not hold the image");
    } catch (const std::runtime_error&) {
    }
    try {
        std::vector<uint16_t> wide;
        reader.Read_16(wide, w, h, p, d, path, true);
        FUZZ_CHECK(wide.size() == (samples * std::size_t(d / 8) + 1) / 2, "the vector does not hold the image");
    } catch (const std::runtime_error&) {
    }
    return 0;
}
