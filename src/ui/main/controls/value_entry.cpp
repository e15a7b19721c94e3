/*
 * Turns control ids into table rows, slider positions into field text and typed text into checked
 * positions, without touching a window or keeping state. The row lookups scan one constant table
 * and return pointers into it, which stay valid for the whole run. Typed text is first reduced to
 * an integer and then compared with the limits. The result carries an accepted flag, which the
 * caller must test before using the number.
 */
#include "ui/main/controls/value_entry.h"

#include <cctype>
#include <climits>

#include "core/texts.h"

namespace Value_Entry {

namespace {

// Slider, field, generic control, percentages allowed.
constexpr Value_Row Rows[] = {
    {15001, 16000, 4, true},   // gain
    {15002, 16003, 5, true},   // gamma
    {15003, 16004, 6, true},   // brightness
    {15004, 16005, 7, true},   // contrast
    {15005, 16007, 10, true},  // saturation
    {15006, 16008, 9, true},   // hue
    {15007, 16009, 8, true},   // sharpness
    {15008, 16014, 15, true},  // black level
    {15009, 16010, 14, false}, // white balance
    {15010, 16011, 11, false}, // WB red
    {15011, 16012, 13, false}, // WB blue
    {15012, 16013, 12, false}, // WB green
    {15013, 16015, 16, true},  // colour temperature
    {15014, 16016, 17, true},  // colour tint
    {15016, 0, 1, false},      // USB bandwidth
    {15017, 0, 2, false},      // USB speed
    {15018, 0, 44, false},     // region of interest, horizontal
    {15019, 0, 44, false},     // region of interest, vertical
};

}  // namespace

const Value_Row* Row_Of_Slider(int slider_id) {
    for (const Value_Row& row : Rows)
        if (row.slider_id == slider_id) return &row;
    return nullptr;
}

const Value_Row* Row_Of_Field(int field_id) {
    // 0 marks the rows without a typed field. Without this test an id of 0 would match the USB
    // bandwidth row.
    if (field_id == 0) return nullptr;
    for (const Value_Row& row : Rows)
        if (row.field_id == field_id) return &row;
    return nullptr;
}

const Value_Row* Row_Of_Control(int control) {
    // Control 44 stands in two rows; the scan stops at the horizontal one, 15018.
    for (const Value_Row& row : Rows)
        if (row.control == control) return &row;
    return nullptr;
}

std::string Value_Text(int position, int minimum, int maximum, bool percent) {
    if (!percent) return std::to_string(position);
    return std::to_string(Percent_Of_Range(static_cast<float>(minimum),
                                           static_cast<float>(maximum),
                                           static_cast<float>(position))) +
           " %";
}

// Reading stops at the first character that is not a digit: " 42 %" gives 42, "1.5" gives 1 and
// "abc" gives 0.
int Typed_Integer(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Far beyond any control's range: stop before the sum overflows.
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    // The sign is applied before the limits are tested, so "-2147483648" comes through exactly.
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

int Percent_To_Position(int minimum, int maximum, int percent) {
    // Widened before subtracting, since the distance between two ints may not fit an int. For 0 to
    // 255, 50 % gives (12750 + 50) / 100 = 128.
    const long long span = static_cast<long long>(maximum) - minimum;
    // Rounded half up; span and percent are never negative here.
    return static_cast<int>(minimum + (span * percent + 50) / 100);
}

Typed_Value Check_Typed_Value(const std::string& text, int minimum, int maximum, bool percent) {
    Typed_Value result;
    const int t = Typed_Integer(text);
    if (percent) {
        // Refusing a maximum below the minimum keeps the span from being negative, as
        // Percent_To_Position requires.
        if (t < 0 || t > 100 || maximum < minimum) {
            result.error = "Value out of range\n\nValues should be entered as a percentage.";
            return result;
        }
        result.accepted = true;
        result.position = Percent_To_Position(minimum, maximum, t);
        return result;
    }
    // Both limits are allowed values. A range with the maximum below the minimum refuses every
    // number.
    if (t < minimum || t > maximum) {
        result.error = "Value out of range for this control.\n\nMinimum = " +
                       std::to_string(minimum) + " Maximum = " + std::to_string(maximum);
        return result;
    }
    result.accepted = true;
    result.position = t;
    return result;
}

Typed_Zoom Check_Typed_Zoom(const std::string& text) {
    Typed_Zoom result;
    const int t = Typed_Integer(text);
    // Text without a number reads as 0 and is refused here together with 0 and negative values.
    if (t < Zoom_Minimum) return result;
    result.accepted = true;
    result.percent = t > Zoom_Maximum ? Zoom_Maximum : t;
    return result;
}

int Zoom_Of_Position(int position) {
    // Only the lower end is held; a position above Zoom_Maximum comes back unchanged.
    return position < Zoom_Minimum ? Zoom_Minimum : position;
}

std::string Exposure_Ms_Text(std::int64_t exposure, int units_per_ms) {
    // A camera that reports no units counts in milliseconds.
    const std::int64_t units = units_per_ms < 1 ? 1 : units_per_ms;
    // The division drops the remainder: 1999 at 1000 units per millisecond shows "1 ms". Raising
    // the units to at least 1 also rules out a division by zero.
    return std::to_string(exposure / units) + " ms";
}

}  // namespace Value_Entry
