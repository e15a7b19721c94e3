#pragma once
// Exposures typed into the exposure value field: "15ms", "70s", "1m30s".
// The text is read into milliseconds and checked against the camera's range
// here, without a window, so that the rules can be tested on their own; the
// main window shows the messages and applies the value (exposure_entry.cpp).

#include <cstdint>
#include <string>

// What a typed text says.
struct Typed_Exposure {
    enum class Kind {
        Value,         // ms holds the milliseconds (not yet checked: may be below 1)
        Microseconds,  // refused: the text asks for microseconds
        Not_A_Value,   // the format message
    };
    Kind kind = Kind::Not_A_Value;
    int ms = 0;
};

// Reads a typed exposure. The text is taken in lower case; the first rule that
// matches decides: "us" anywhere is refused; "ms" gives the number before it;
// "m" gives the number before it in minutes, plus, when there is an "s", the
// number right after the "m" in seconds; "s" gives the number before it in
// seconds. A number is read as std::stoi reads it (blanks, a sign, digits,
// then anything). A missing number, or a total beyond 32 bits, is not a value.
Typed_Exposure Read_Typed_Exposure(const std::string& text);

// The message for microseconds, caption "Data Input Error".
extern const char* const Microseconds_Refused_Text;
// The format message, caption "Invalid Entry".
extern const char* const Exposure_Format_Help_Text;

// A typed value of v milliseconds against the camera's range.
struct Typed_Exposure_Check {
    enum class Outcome {
        Apply,         // camera_units is the value to put on the slider
        Not_A_Value,   // below 1 ms: the format message
        Out_Of_Range,  // the range message (range_text)
    };
    Outcome outcome = Outcome::Not_A_Value;
    int64_t camera_units = 0;
    std::string range_text;
};

// v × units per millisecond, in 64 bits, against minimum and maximum (camera
// units).
Typed_Exposure_Check Check_Typed_Exposure(int ms, int units, int64_t minimum, int64_t maximum);

// "The exposure value entered is outside the range supported by the connected
// camera. ..." with the camera's limits.
std::string Exposure_Range_Message(int units, int64_t minimum, int64_t maximum);

// Camera units in whole milliseconds: truncating division, taken as 32 bits
// (a value beyond 32 bits is held at the 32-bit limit).
int Exposure_Units_To_Ms(int64_t value, int units);
