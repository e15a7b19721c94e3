#pragma once
// How the profiles dialog shows a stored profile in words: the labels of the
// control numbers and the texts of their stored values.

#include <cstdint>
#include <string>

namespace Profile_Texts {

// A stored exposure (camera units) with the camera's units per millisecond
// (taken as 1 when not above 0): "20 ms" up to 1000 ms, "2 s", "1m 30s" above.
std::string Exposure_Text(int64_t value, int units);

// A camera control's value: the number, or with percent "50% (native: 128)".
std::string Control_Value_Text(int64_t value, int64_t minimum, int64_t maximum, bool percent);

// The label of a camera control number (3 to 15); "Error" for any other.
std::string Camera_Label(int number);

// The label of an automatic mode (45 to 47); "Error" for any other.
std::string Auto_Label(int number);
// "ACTIVE" for 1, "INACTIVE" otherwise.
std::string Active_Text(int64_t value);

// A function's row (label and value text); both "Error" for an unknown number.
void Function_Row(int number, int64_t value, std::string& label, std::string& text);

// A software control's row; false for a number that has no row.
bool Software_Row(int number, int64_t value, std::string& label, std::string& text);

// The display performance level 1 to 5 in words; "Error" otherwise.
std::string Preview_Text(int64_t value);

}  // namespace Profile_Texts
