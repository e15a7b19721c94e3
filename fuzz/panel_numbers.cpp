// The INDI control panel's numbers: a driver's printf format (its decimals),
// the text written for a value (which reads back as the same value) and a
// typed or received text read as hours, degrees or a decimal number.
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "astro/maths.h"
#include "fuzz_support.h"
#include "indi/ui/property_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Korvinex_INDI::maths maths;
    const std::vector<std::string> parts = kvx_fuzz::Parts(data, size, 3);
    const int digits = Property_Fields::Spin_Digits(parts[0]);
    FUZZ_CHECK(digits >= 0 && digits <= 10, "decimals beyond 0 to 10");
    (void)Property_Fields::Is_Sexagesimal_Format(parts[0]);

    // A value from the input's first eight bytes.
    double value = 0;
    if (size >= sizeof value) {
        std::memcpy(&value, data, sizeof value);
        if (std::isfinite(value)) {
            const std::string text = Property_Fields::Number_Text(value);
            FUZZ_CHECK(std::strtod(text.c_str(), nullptr) == value, "a number text that reads back as another value");
        }
    }

    // The vector and element names the panel reads as coordinates, or others.
    static const char* const vectors[] = {"EQUATORIAL_EOD_COORD", "HORIZONTAL_COORD", "GEOGRAPHIC_COORD", "CCD_EXPOSURE"};
    static const char* const elements[] = {"RA", "DEC", "LAT", "LONG", "ALT", "AZ", "CCD_EXPOSURE_VALUE"};
    const std::string vector = vectors[parts[1].empty() ? 0 : std::size_t(uint8_t(parts[1][0])) % 4];
    const std::string element = elements[parts[1].size() < 2 ? 0 : std::size_t(uint8_t(parts[1][1])) % 7];
    try {
        const Property_Fields::Field_Reading reading = Property_Fields::Read_Field(maths, vector, element, parts[2]);
        if (reading.result == Property_Fields::Field_Reading::Value)
            FUZZ_CHECK(std::isfinite(reading.value), "a field read as a number that is not finite");
    } catch (const std::runtime_error&) {
    }
    std::string shown;
    if (std::isfinite(value)) (void)Property_Fields::Update_Text(maths, vector, element, value, shown);
    return 0;
}
