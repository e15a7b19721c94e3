// The INDI control panel's numbers. Worked out here apart from the code
// under test: a driver's printf format gives the decimals that follow its
// first "." (at most 10, 0 when no digit follows), and is sexagesimal
// exactly when it ends with "m"; the text written for a value reads back as
// the same value; a value the device reports is shown as d:mm:ss.ss for the
// coordinates the panel knows (equatorial and park hours and declination,
// geographic except elevation), which reads back as the value to the
// hundredth of a second, is not shown at all for the other elements of the
// equatorial and park vectors, and is shown as its number everywhere else;
// a typed text is read as hours, degrees or a decimal number by the vector
// and element.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "astro/maths.h"
#include "fuzz_support.h"
#include "indi/ui/property_fields.h"

namespace {

int Digits_Of(const std::string& format) {
    const std::size_t point = format.find('.');
    if (point == std::string::npos) return 0;
    std::string digits;
    for (std::size_t i = point + 1; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
        digits += format[i];
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() > 2) return 10;
    return digits.empty() ? 0 : std::min(10, std::atoi(digits.c_str()));
}

bool Reads_As(const std::string& text, double value) {
    char* end = nullptr;
    const double read = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && read == value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Korvinex_INDI::maths maths;
    const std::vector<std::string> parts = kvx_fuzz::Parts(data, size, 3);
    FUZZ_CHECK(Property_Fields::Spin_Digits(parts[0]) == Digits_Of(parts[0]), "decimals other than the format's");
    FUZZ_CHECK(Property_Fields::Is_Sexagesimal_Format(parts[0]) == (!parts[0].empty() && parts[0].back() == 'm'),
               "a format taken as sexagesimal, or not, against its last letter");

    // A value from the input's first eight bytes.
    double value = 0;
    if (size >= sizeof value) {
        std::memcpy(&value, data, sizeof value);
        if (std::isfinite(value))
            FUZZ_CHECK(Reads_As(Property_Fields::Number_Text(value), value),
                       "a number text that reads back as another value");
    }

    // The vector and element names the panel reads as coordinates, or others.
    static const char* const vectors[] = {"EQUATORIAL_EOD_COORD", "HORIZONTAL_COORD", "GEOGRAPHIC_COORD",
                                          "CCD_EXPOSURE", "TELESCOPE_PARK_POSITION"};
    static const char* const elements[] = {"RA",  "DEC",     "LAT",      "LONG", "ALT", "AZ", "CCD_EXPOSURE_VALUE",
                                           "ELEV", "PARK_HA", "PARK_DEC"};
    const std::string vector = vectors[parts[1].empty() ? 0 : std::size_t(uint8_t(parts[1][0])) % 5];
    const std::string element = elements[parts[1].size() < 2 ? 0 : std::size_t(uint8_t(parts[1][1])) % 10];
    try {
        const Property_Fields::Field_Reading reading = Property_Fields::Read_Field(maths, vector, element, parts[2]);
        if (reading.result == Property_Fields::Field_Reading::Value)
            FUZZ_CHECK(std::isfinite(reading.value), "a field read as a number that is not finite");
    } catch (const std::runtime_error&) {
    }

    if (!std::isfinite(value)) return 0;
    const bool pointing = vector == "EQUATORIAL_EOD_COORD" || vector == "TELESCOPE_PARK_POSITION";
    const bool coordinate = pointing ? element == "RA" || element == "DEC" || element == "PARK_HA" ||
                                           element == "PARK_DEC"
                                     : vector == "GEOGRAPHIC_COORD" && element != "ELEV";
    const std::string before = "(as it was)";
    std::string shown = before;
    const bool changed = Property_Fields::Update_Text(maths, vector, element, value, shown);
    if (pointing && !coordinate) {
        FUZZ_CHECK(!changed && shown == before, "an element of a pointing vector the panel does not show was shown");
    } else if (!coordinate) {
        FUZZ_CHECK(changed && Reads_As(shown, value), "a reported number shown as another value");
    } else {
        FUZZ_CHECK(changed && shown != before && !shown.empty(), "a reported coordinate not shown");
        if (std::fabs(value) < 1e6) {
            // Read back as the user would send it again.
            Property_Fields::Field_Reading back;
            try {
                back = Property_Fields::Read_Field(maths, vector, element, shown);
            } catch (const std::runtime_error&) {
                FUZZ_CHECK(false, "a shown coordinate that does not read");
            }
            FUZZ_CHECK(back.result == Property_Fields::Field_Reading::Value, "a shown coordinate that does not read");
            FUZZ_CHECK(std::fabs(back.value - value) <= 0.006 / 3600 + std::fabs(value) * 1e-12,
                       "a shown coordinate that reads back as another value");
        }
    }
    return 0;
}
