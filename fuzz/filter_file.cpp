// The filter wheel file: the first byte chooses the wheel's slot count (1 to
// 16), the rest is the file. A file is refused with a text, or gives one
// name and one ratio a slot; the text written for them reads back as the
// same names and ratios, and writes the same text again.
#include <cmath>
#include <stdexcept>

#include "cameras/makers/filterwheel/filterwheel_engine.h"
#include "fuzz_support.h"

using namespace Korvinex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint16_t slots = uint16_t(data[0] % 16 + 1);
    const std::string text = kvx_fuzz::Text(data + 1, size - 1);
    Filter_File_Contents read;
    try {
        read = Parse_Filter_File(text, slots);
    } catch (const std::runtime_error&) {
        return 0;
    }
    FUZZ_CHECK(read.names.size() == slots && read.ratios.size() == slots, "not one name and ratio a slot");
    for (std::size_t i = 0; i < slots; ++i) {
        FUZZ_CHECK(!read.names[i].empty(), "an empty filter name");
        FUZZ_CHECK(std::isfinite(read.ratios[i]) && read.ratios[i] > 0, "a ratio not above zero");
    }
    const std::string written = Filter_File_Text(read.names, read.ratios);
    Filter_File_Contents again;
    try {
        again = Parse_Filter_File(written, slots);
    } catch (const std::runtime_error&) {
        FUZZ_CHECK(false, "the text written for a file read is refused");
    }
    FUZZ_CHECK(again.names == read.names, "the names read back differ");
    for (std::size_t i = 0; i < slots; ++i)
        FUZZ_CHECK(std::fabs(again.ratios[i] - read.ratios[i]) <= 1e-5 * read.ratios[i], "a ratio read back differs");
    FUZZ_CHECK(Filter_File_Text(again.names, again.ratios) == written, "the text written a second time differs");
    return 0;
}
