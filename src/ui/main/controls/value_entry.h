#pragma once
// The arithmetic behind the main window's value sliders and fields, kept
// apart from the window so that it can be checked on its own: which slider
// and field belong to which camera control, the text a field shows, and how
// a typed value becomes a slider position or is refused.

#include <cstdint>
#include <string>

namespace Value_Entry {

// One value slider row: its slider, its value field (0 for the read-only
// fields of the USB and region-of-interest rows), the generic control number
// it changes and whether its field may show percentages.
struct Value_Row {
    int slider_id;
    int field_id;
    int control;
    bool percent;
};

// The row of a value slider (15001 to 15014, 15016 to 15019); null for any
// other slider.
const Value_Row* Row_Of_Slider(int slider_id);

// The row whose value field takes typed values; null for any other field.
const Value_Row* Row_Of_Field(int field_id);

// The first row that changes the generic control; null when none does.
const Value_Row* Row_Of_Control(int control);

// The controls whose fields a change of units rewrites, in that order.
constexpr int Units_Controls[12] = {4, 5, 6, 7, 10, 9, 8, 11, 12, 13, 14, 15};

// What a field shows for a slider position: the whole percentage of the
// control's range followed by " %", or the position in decimal.
std::string Value_Text(int position, int minimum, int maximum, bool percent);

// The leading decimal integer of a typed text ("42", " 42 %", "-3"); text
// that does not start with a number reads as 0; values beyond an int are
// held at its limits.
int Typed_Integer(const std::string& text);

// The slider position of a percentage of the range: 0 % is the minimum and
// 100 % the maximum, rounded to the nearest step.
int Percent_To_Position(int minimum, int maximum, int percent);

// A typed value checked against the slider's range: the position to set, or
// the error text to show when the value is refused.
struct Typed_Value {
    bool accepted = false;
    int position = 0;
    std::string error;
};
Typed_Value Check_Typed_Value(const std::string& text, int minimum, int maximum, bool percent);

// The custom preview zoom, in percent, that the zoom slider can show.
constexpr int Zoom_Minimum = 1;
constexpr int Zoom_Maximum = 300;

// A typed zoom: values above the slider's maximum are held at it; zero,
// negative values and text that is not a number are refused.
struct Typed_Zoom {
    bool accepted = false;
    int percent = 0;
};
Typed_Zoom Check_Typed_Zoom(const std::string& text);

// A zoom slider position as a zoom in percent: never below the minimum.
int Zoom_Of_Position(int position);

// The exposure field's text for an exposure in camera units: whole
// milliseconds (truncated) followed by " ms".
std::string Exposure_Ms_Text(std::int64_t exposure, int units_per_ms);

}  // namespace Value_Entry
