#pragma once
// The texts of the object browser's result rows, made for thousands of rows
// at a time (a catalogue's whole listing): the same values and texts as the
// general conversions, without most of their cost per row.

#include <string>
#include <wx/string.h>

namespace Korvinex_INDI {
class maths;
}

// A catalogue text that must be a number as a whole, read as std::strtod
// reads it; anything else throws std::runtime_error.
double Listing_Number(const std::string& text);

// The text up to its first zero byte, read as UTF-8 (wxString::FromUTF8).
wxString Listing_Text(const std::string& text);

// A coordinate with its unit marks: maths::Format_Coordinate_W(kind, true,
// two_digit_hours, value).
wxString Listing_Coordinate(const Korvinex_INDI::maths& maths, int kind, bool two_digit_hours, double value);
