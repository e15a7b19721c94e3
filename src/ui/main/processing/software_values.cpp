/*
 * Converts between the text a user types, the whole-number slider positions, the text shown in the
 * fields and the numbers used for processing. The position is the common form: typed text is
 * parsed into one or refused with an empty optional, and the texts, factors and table entries are
 * worked out from it. The functions keep no state, so they can be called in any order.
 */
#include "ui/main/processing/software_values.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace Software_Values {

namespace {

// The whole text as a number, blanks around it allowed, in the C locale so
// that "2.5" reads the same everywhere.
std::optional<double> Read_Number(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0.0;
    if (!(in >> value)) return std::nullopt;
    in >> std::ws;
    // Only the end of the text is accepted after the number, so "2.5 " passes and "2.5x" does not.
    if (!in.eof() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string Format_G(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

std::optional<int> Gamma_Position(const std::string& text) {
    const std::optional<double> value = Read_Number(text);
    if (!value || *value < 0.1 || *value > 7.0) return std::nullopt;
    // The limits were checked on the untruncated value; 2.57 becomes position 25.
    return static_cast<int>(*value * 10.0);
}

std::optional<int> Level_Position(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // Cleared first because strtol sets errno on overflow but never resets it.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno != 0) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return std::nullopt;
    if (value + Level_Offset < 0 || value + Level_Offset > Level_Maximum) return std::nullopt;
    return static_cast<int>(value + Level_Offset);
}

std::string Gamma_Text(int position) { return Format_G(position / 10.0); }

std::string Level_Text(int position) { return std::to_string(position - Level_Offset); }

std::string Gain_Text(int position) { return Format_G(position / 100.0); }

float Gain_Of(int position) { return static_cast<float>(position / 100.0); }

// Row 20 is gamma 2.0, which lifts value 64 to 127.
int Gamma_Entry(int row, int value) {
    const double gamma = std::max(row, Gamma_Minimum) / 10.0;
    return static_cast<int>(255.0 * std::pow(value / 255.0, 1.0 / gamma));
}

int Contrast_Entry(int row, int value) {
    const int level = row - Level_Offset;
    // Level 100 gives a factor of about 2.27, so 150 becomes 177. Level 0 gives exactly 1, and
    // level -255 gives 0, which turns every value into 128.
    const double factor = (level + 255.0) * 259.0 / ((259.0 - level) * 255.0);
    return std::clamp(static_cast<int>((value - 128) * factor + 128), 0, 255);
}

int Brightness_Entry(int row, int value) { return std::clamp(value + row - Level_Offset, 0, 255); }

const char* Display_Performance_Name(int position) {
    switch (position) {
        case 0: return "Max Quality";
        case 1: return "Favour Quality";
        case 2: return "Favour Speed";
        case 3: return "Faster Update";
        case 4: return "Faster Update / Lower Quality";
        default: return position < 0 ? "Max Quality" : "Max Speed / Lower Quality";
    }
}

Slider_Range Fine_Range(Slider_Range range, int span) {
    const int start = range.position;
    range.minimum = start;
    range.maximum = start + span;
    range.position = start + span / 2;
    return range;
}

Slider_Range Coarse_Range(Slider_Range range) {
    range.minimum = range.coarse_minimum;
    range.maximum = range.coarse_maximum;
    return range;
}

double Stretch_Factor(int position) { return position * 100.0; }

// Dividing by the coarse maximum keeps a position's meaning the same in the fine range.
double Black_Point(const Slider_Range& range, int position) {
    return range.coarse_maximum > 0 ? static_cast<double>(position) / range.coarse_maximum : 0.0;
}

}  // namespace Software_Values
