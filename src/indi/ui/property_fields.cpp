/*
 * Turns property numbers into field texts and typed texts back into numbers, and picks the widgets
 * of a switch vector. Three vector names select the coordinate handling, which goes through the
 * colon formatter and parser of maths; other vectors use plain decimals. Update_Text and
 * Read_Field must agree on which form an element has, or a text shown by one would be misread by
 * the other. The functions keep no state, so they can be called in any order.
 */
#include "indi/ui/property_fields.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <boost/lexical_cast.hpp>

#include "astro/maths.h"

namespace Property_Fields {

namespace {

// What Parse_Colon_Coordinate gives for a text that does not read.
constexpr double Not_Read = -9999.9;
// The widest range a spin field gets for an element that gives none.
constexpr double Unbounded = 1.0e12;
constexpr int Max_Digits = 10;

const char* const Equatorial = "EQUATORIAL_EOD_COORD";
const char* const Geographic = "GEOGRAPHIC_COORD";
const char* const Park_Position = "TELESCOPE_PARK_POSITION";

bool Is_Coordinate_Vector(const std::string& vector) {
    return vector == Equatorial || vector == Geographic || vector == Park_Position;
}

bool Is_Hours(const std::string& element) { return element == "RA" || element == "PARK_HA"; }
bool Is_Declination(const std::string& element) { return element == "DEC" || element == "PARK_DEC"; }

std::string Colon_Text(const Korvinex_INDI::maths& maths, double value) {
    return std::string(maths.Format_Colon_DMS_W(value).utf8_str());
}

// A d:mm:ss text with more than three fields, or minutes or seconds that
// are not below 60, is a typing slip rather than a coordinate.
bool Has_Sexagesimal_Shape(const std::string& text) {
    size_t start = 0;
    for (int field = 0;; ++field) {
        const size_t colon = text.find(':', start);
        const std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (field > 2) return false;
        // The first field has no upper limit here. "12:75" fails at its second field, "1:2:3:4" at
        // its fourth.
        if (field > 0) {
            const double value = std::strtod(part.c_str(), nullptr);
            // Written as a negated "below" so that a NaN, which strtod can return, fails too.
            if (!(std::fabs(value) < 60.0)) return false;
        }
        if (colon == std::string::npos) return true;
        start = colon + 1;
    }
}

double Read_Decimal(const std::string& text) {
    double value = 0.0;
    try {
        // lexical_cast takes the whole text or throws, so "1.5x" and an empty text both fail.
        value = boost::lexical_cast<double>(text);
    } catch (const boost::bad_lexical_cast& e) {
        // bad_lexical_cast is not a std::runtime_error, so it is turned into the one type callers
        // have to catch.
        throw std::runtime_error(e.what());
    }
    // "nan" and "inf" read, but no device takes them.
    if (!std::isfinite(value)) throw std::runtime_error("Not a finite number: " + text);
    return value;
}

}  // namespace

std::string Make_Key(const std::string& a, const std::string& b) { return a + ":" + b; }

std::string Make_Element_Key(const std::string& device, const std::string& vector, const std::string& element) {
    return device + ":" + vector + ":" + element;
}

int Spin_Digits(const std::string& format) {
    const size_t point = format.find('.');
    if (point == std::string::npos) return 0;
    int digits = 0;
    bool any = false;
    for (size_t i = point + 1; i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])); ++i) {
        any = true;
        // Capping at each step also keeps a long run of digits from overflowing: "%.12f" gives 1,
        // then 12, cut to 10.
        digits = std::min(Max_Digits, digits * 10 + (format[i] - '0'));
    }
    return any ? digits : 0;
}

std::string Number_Text(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    // 15 digits write 0.1 as "0.1", but would turn the sum 0.1 + 0.2 into "0.3", a different
    // double. 17 digits are enough to tell any two doubles apart.
    if (std::strtod(text, nullptr) != value) std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

Spin_Range Range_Of(double minimum, double maximum) {
    if (minimum == maximum) return {-Unbounded, Unbounded};
    return {minimum, maximum};
}

bool In_Range(double value, double minimum, double maximum) {
    if (minimum == maximum) return true;
    // Both ends belong to the range; a NaN fails both comparisons and is outside.
    return value >= minimum && value <= maximum;
}

bool Is_Sexagesimal_Format(const std::string& format) { return !format.empty() && format.back() == 'm'; }

std::string Sexagesimal_Build_Text(const Korvinex_INDI::maths& maths, const std::string& vector,
                                   const std::string& element, double value) {
    const bool known = (vector == Geographic) ||
                       (vector == Equatorial && (element == "RA" || element == "DEC")) ||
                       (vector == Park_Position && (element == "PARK_HA" || element == "PARK_DEC"));
    return known ? Colon_Text(maths, value) : std::string("ERROR");
}

bool Update_Text(const Korvinex_INDI::maths& maths, const std::string& vector, const std::string& element,
                 double value, std::string& text) {
    if (vector == Equatorial || vector == Park_Position) {
        // The caller's text stays untouched here, so it must not be used after a false result.
        if (!Is_Hours(element) && !Is_Declination(element)) return false;
        text = Colon_Text(maths, value);
        return true;
    }
    // ELEV is not an angle; it falls through to the decimal text below.
    if (vector == Geographic && element != "ELEV") {
        text = Colon_Text(maths, value);
        return true;
    }
    text = Number_Text(value);
    return true;
}

Field_Reading Read_Field(const Korvinex_INDI::maths& maths, const std::string& vector, const std::string& element,
                         const std::string& text) {
    Field_Reading reading;
    if (!Is_Coordinate_Vector(vector) || element == "ELEV") {
        reading.value = Read_Decimal(text);
        return reading;
    }
    const bool hours = Is_Hours(element);
    // GEOGRAPHIC_COORD needs no check by element name: ELEV has been handled above, and the rest
    // is read as degrees.
    if (!hours && !Is_Declination(element) && vector != Geographic) {
        reading.result = Field_Reading::Keep;
        return reading;
    }
    // Hours are read as degrees (x 15) and turned back into hours.
    const double parsed = maths.Parse_Colon_Coordinate(text, hours ? 0 : 1);
    if (parsed == Not_Read || !Has_Sexagesimal_Shape(text)) {
        reading.result = Field_Reading::Unreadable;
        return reading;
    }
    // "6:30:00" typed as hours is parsed as 97.5 degrees, and 97.5 / 15 gives 6.5 hours.
    reading.value = hours ? parsed / 15.0 : parsed;
    return reading;
}

Switch_Layout Layout_Of(int rule, int count, int control_width) {
    Switch_Layout layout;
    if (rule == 2) {
        layout.kind = Switch_Layout::Check_Boxes;
        return layout;
    }
    if (rule == 1) {
        // A width of 300 shared by 4 switches gives 75 each; max keeps an empty vector from
        // dividing by zero.
        layout.button_width = control_width / std::max(count, 1);
        return layout;
    }
    // Reached for rule 0 and any value other than 1 and 2. From three switches on, one choice
    // replaces the row of buttons.
    if (count >= 3) {
        layout.kind = Switch_Layout::Choice;
        layout.button_width = control_width;
        return layout;
    }
    layout.button_width = count == 2 ? control_width / 2 : control_width;
    return layout;
}

}  // namespace Property_Fields
