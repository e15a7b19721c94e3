#include "astro/maths.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace Korvinex_INDI {

namespace {

constexpr double kNotRead = -9999.9;

// The Latin-1 degree sign and a blank (narrow texts, the per-capture log),
// and the same in UTF-8 (wide texts).
const char* const kDegreeLatin1 = "\xB0 ";
const char* const kDegreeUtf8 = "\xC2\xB0 ";

// A value split into whole units, whole minutes and seconds, the seconds to
// the hundredth shown. Rounding happens once, on the whole value, so 59.996
// seconds carry into the next minute and 12.9999999 reads 13:00:00.00, while
// 30' 59.5" stays 30' 59.50".
struct Sexagesimal_Fields {
    bool negative = false;
    double whole = 0;  // whole degrees or hours
    int minutes = 0;
    double seconds = 0;
    // For a value on the sky (not far off it, not a number): the whole units
    // and the seconds in hundredths, as counts.
    bool counted = false;
    long long whole_count = 0;
    int second_hundredths = 0;
};

Sexagesimal_Fields Split_Fields(double value) {
    Sexagesimal_Fields f;
    f.negative = !(value >= 0.0);
    const double magnitude = std::fabs(value);
    if (!(magnitude < 1.0e9)) {
        // Not a number, infinite or far off any sky: shown as it is.
        f.whole = std::floor(magnitude);
        f.seconds = std::isnan(magnitude) ? magnitude : 0.0;
        return f;
    }
    const long long hundredths = std::llround(magnitude * 360000.0);
    f.whole = static_cast<double>(hundredths / 360000);
    f.minutes = static_cast<int>((hundredths / 6000) % 60);
    f.seconds = static_cast<double>(hundredths % 6000) / 100.0;
    f.counted = true;
    f.whole_count = hundredths / 360000;
    f.second_hundredths = static_cast<int>(hundredths % 6000);
    return f;
}

// The decimal digits of a count, zero-padded to at least `width` of them:
// the text "%0*lld" gives, without the formatting machinery (a catalogue
// listing formats two coordinates for each of thousands of rows).
void Append_Count(std::string& out, long long count, int width) {
    char digits[24];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, count);
    for (long pad = width - (r.ptr - digits); pad > 0; --pad) out += '0';
    out.append(digits, r.ptr);
}

std::string Printf_Int(const char* format, int value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Seconds_Field(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%05.2f", seconds);
    return text;
}

std::string Whole_Field(double whole) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", whole);
    return text;
}

std::string Whole_Two_Digits(double whole) {
    char text[64];
    std::snprintf(text, sizeof text, "%02.0f", whole);
    return text;
}

std::string Coordinate_Text(int kind, bool unit_marks, bool two_digit_hours, double value,
                            const char* degree_mark) {
    const Sexagesimal_Fields f = Split_Fields(kind == 0 ? value / 15.0 : value);
    if (f.counted) {
        // The same texts as below, from the counts: whole units "%.0f" (or
        // "%02.0f"), minutes "%02d", seconds "%05.2f".
        std::string text;
        text.reserve(32);
        if (f.negative) text += '-';
        const bool two_digits =
            unit_marks && kind == 0 && two_digit_hours && (!f.negative || f.whole_count == 0);
        Append_Count(text, f.whole_count, two_digits ? 2 : 1);
        text += !unit_marks ? ":" : kind == 0 ? "h " : degree_mark;
        Append_Count(text, f.minutes, 2);
        text += unit_marks ? "m " : ":";
        Append_Count(text, f.second_hundredths / 100, 2);
        text += '.';
        Append_Count(text, f.second_hundredths % 100, 2);
        if (unit_marks) text += 's';
        return text;
    }
    const std::string sign = f.negative ? "-" : "";
    const std::string minutes = Printf_Int("%02d", f.minutes);
    const std::string seconds = Seconds_Field(f.seconds);
    if (!unit_marks) return sign + Whole_Field(f.whole) + ":" + minutes + ":" + seconds;
    if (kind == 0) {
        // Two-digit hours are the signed hours with "%02d" (-5 reads -5h);
        // a negative value under one hour keeps its sign as -00h.
        std::string hours = sign + Whole_Field(f.whole);
        if (two_digit_hours && (!f.negative || f.whole == 0)) hours = sign + Whole_Two_Digits(f.whole);
        return hours + "h " + minutes + "m " + seconds + "s";
    }
    return sign + Whole_Field(f.whole) + degree_mark + minutes + "m " + seconds + "s";
}

// Splits at every ":" (nothing merged or trimmed) and pads with "0" to three
// fields; fields after the third are dropped.
template <typename Text>
std::vector<Text> Three_Fields(const Text& text) {
    std::vector<Text> fields;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        if (colon == Text::npos) {
            fields.push_back(text.substr(start));
            break;
        }
        fields.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    while (fields.size() < 3) fields.push_back(Text("0"));
    fields.resize(3);
    return fields;
}

// An optional sign and decimal digits filling the whole text, within 32 bits.
bool Read_Whole(const std::string& text, long long& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end || *begin < '0' || *begin > '9') return false;
    long long magnitude = 0;
    const auto result = std::from_chars(begin, end, magnitude);
    if (result.ec != std::errc() || result.ptr != end) return false;
    value = negative ? -magnitude : magnitude;
    return value >= INT32_MIN && value <= INT32_MAX;
}

// A finite decimal number filling the whole text: sign, digits, point and
// exponent, independent of the locale.
bool Read_Decimal(const std::string& text, double& value) {
    size_t i = 0;
    const size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t number = i;
    size_t digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++exponent;
        if (exponent == 0) return false;
    }
    if (i != n) return false;
    double magnitude = 0;
    const auto result = std::from_chars(text.data() + number, text.data() + n, magnitude);
    if (result.ec != std::errc() || result.ptr != text.data() + n || !std::isfinite(magnitude)) return false;
    value = text[0] == '-' ? -magnitude : magnitude;
    return true;
}

}  // namespace

std::string maths::Two_Digits(int value) const { return Printf_Int("%02d", value); }

std::string maths::Seconds_Text(double value) const { return Seconds_Field(value); }

wxString maths::Format_Two_Digits_W(int value) const { return wxString::FromUTF8(Two_Digits(value)); }

wxString maths::Format_Seconds_W(double value) const { return wxString::FromUTF8(Seconds_Text(value)); }

std::string maths::Format_Coordinate(int kind, bool unit_marks, bool two_digit_hours, double value) const {
    return Coordinate_Text(kind, unit_marks, two_digit_hours, value, kDegreeLatin1);
}

wxString maths::Format_Coordinate_W(int kind, bool unit_marks, bool two_digit_hours, double value) const {
    return wxString::FromUTF8(Coordinate_Text(kind, unit_marks, two_digit_hours, value, kDegreeUtf8));
}

wxString maths::Format_Colon_DMS_W(double value, int /*kind*/) const {
    return Format_Coordinate_W(1, false, false, value);
}

wxString maths::Colon_To_Unit_Text(const wxString& text, int kind) const {
    const std::vector<wxString> f = Three_Fields(text);
    if (kind == 0) return f[0] + "h " + f[1] + "' " + f[2] + "''";
    if (kind == 1) return f[0] + wxUniChar(0x00B0) + " " + f[1] + "' " + f[2] + "''";
    return "error";
}

double maths::Parse_DMS(const std::string& degrees, const std::string& minutes, const std::string& seconds,
                        int kind) const {
    long long whole = 0;
    long long whole_minutes = 0;
    double decimal_seconds = 0;
    if (!Read_Whole(degrees, whole) || !Read_Whole(minutes, whole_minutes) ||
        !Read_Decimal(seconds, decimal_seconds))
        return kNotRead;
    // Minutes are a count within the value, never a sign of their own.
    if (minutes.find('-') != std::string::npos) return kNotRead;
    // The sign belongs to the whole value, so -0 30 0 is half a degree south.
    const bool negative = degrees.find('-') != std::string::npos;
    double value = static_cast<double>(whole < 0 ? -whole : whole);
    value += static_cast<double>(whole_minutes) / 60.0;
    value += std::fabs(decimal_seconds / 3600.0);
    if (negative) value = -value;
    return kind == 0 ? value * 15.0 : value;
}

double maths::Parse_Colon_Coordinate(const std::string& text, int kind) const {
    const std::vector<std::string> f = Three_Fields(text);
    return Parse_DMS(f[0], f[1], f[2], kind);
}

void maths::Split_Sexagesimal(double value, int& degrees, int& minutes, int& seconds) const {
    if (!(std::fabs(value) < 2147483647.0)) {
        degrees = minutes = seconds = 0;
        return;
    }
    degrees = static_cast<int>(value);
    const double m = 60.0 * (value - degrees);
    minutes = static_cast<int>(m);
    seconds = static_cast<int>(60.0 * (m - minutes));
}

double maths::Sexagesimal_To_Decimal(int degrees, int minutes, int seconds) const {
    return degrees + (minutes + seconds / 60.0) / 60.0;
}

double maths::Sexagesimal_To_Degrees(const std::string& degrees, const std::string& minutes,
                                     const std::string& seconds, int kind) const {
    const int d = std::stoi(degrees);
    const int m = std::stoi(minutes);
    const double s = std::stod(seconds);
    if (kind != 0 && kind != 1) return 0;
    // Hours within a day, degrees within a turn, minutes and seconds within
    // their sixty: anything else is not a coordinate (and the most negative
    // int has no magnitude of its own).
    const int whole_limit = kind == 0 ? 24 : 360;
    if (d < -whole_limit || d > whole_limit || m < 0 || m > 59 || !(s >= 0.0 && s < 60.0))
        throw std::out_of_range("The coordinate " + degrees + " " + minutes + " " + seconds + " is out of range");
    // The sign of the first text covers the whole value (-0 and -1h alike).
    const bool negative = degrees.find('-') != std::string::npos;
    const double magnitude = kind == 0 ? 15.0 * std::abs(d) + m / 4.0 + s / 240.0
                                       : std::abs(d) + (m + s / 60.0) / 60.0;
    return negative ? -magnitude : magnitude;
}

double maths::Texts_To_Degrees(const std::string& degrees, const std::string& minutes,
                               const std::string& seconds, int flag) const {
    const double d = std::stod(degrees);
    double m = std::fabs(std::stod(minutes));
    double s = std::fabs(std::stod(seconds));
    if (std::signbit(d)) {
        m = -m;
        s = -s;
    }
    const double value = d + (m + s / 60.0) / 60.0;
    return flag == 0 ? value * 15.0 : value;
}

namespace {

wxString Spaced_Text(bool hours, bool unit_marks, double value) {
    const Sexagesimal_Fields f = Split_Fields(hours ? value / 15.0 : value);
    const std::string first = (f.negative ? "-" : "") + Whole_Two_Digits(f.whole);
    const std::string minutes = Printf_Int("%02d", f.minutes);
    const std::string seconds = Seconds_Field(f.seconds);
    if (!unit_marks) return wxString::FromUTF8(first + " " + minutes + " " + seconds);
    return wxString::FromUTF8(first + (hours ? "h " : kDegreeUtf8) + minutes + "' " + seconds + "''");
}

}  // namespace

wxString maths::Format_Coordinate_Spaced_W(int kind, bool unit_marks, double value) const {
    if (kind != 0 && kind != 1) return "Error";
    return Spaced_Text(kind == 0, unit_marks, value);
}

wxString maths::Format_Coordinate_Rounded_W(int kind, bool unit_marks, double value) const {
    return Spaced_Text(kind == 0, unit_marks, value);
}

}  // namespace Korvinex_INDI
