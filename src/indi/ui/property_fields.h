#pragma once
// How the INDI control panel turns property values into the texts of its
// fields and reads what the user typed back: the keys of its maps, the
// decimals of a spin field, the widgets of a switch vector, and the vectors
// whose coordinates are shown and typed as d:mm:ss.ss. Pure logic, apart
// from the window so that it can be tested alone.

#include <string>

namespace Korvinex_INDI {
class maths;
}

namespace Property_Fields {

// "a:b": device and property name, or device and group name.
std::string Make_Key(const std::string& a, const std::string& b);
// "device:vector:element".
std::string Make_Element_Key(const std::string& device, const std::string& vector, const std::string& element);

// The decimals of a spin field for an element's printf format: the digits
// after the format's first ".", at most 10; 0 when no digit follows a ".".
int Spin_Digits(const std::string& format);

// A number as the panel writes it: the shortest text that reads back as the
// same value ("%g" for everyday values), so that sending a field back never
// changes an element the user did not touch.
std::string Number_Text(double value);

// The range of a spin field: the element's own, or a very wide one when the
// element gives none (minimum equal to maximum).
struct Spin_Range {
    double minimum;
    double maximum;
};
Spin_Range Range_Of(double minimum, double maximum);
// Whether a value lies in an element's range; every value does when the
// element gives no range.
bool In_Range(double value, double minimum, double maximum);

// INDI's sexagesimal format ("%010.6m") ends with "m".
bool Is_Sexagesimal_Format(const std::string& format);

// The text a writable number element is built with when its format is
// sexagesimal: d:mm:ss.ss for the coordinates the panel knows, "ERROR"
// for any other element.
std::string Sexagesimal_Build_Text(const Korvinex_INDI::maths& maths, const std::string& vector,
                                   const std::string& element, double value);

// The text a number field shows after the device reported the value; false
// when the field keeps what it shows.
bool Update_Text(const Korvinex_INDI::maths& maths, const std::string& vector, const std::string& element,
                 double value, std::string& text);

// Reading a number field's text.
struct Field_Reading {
    enum Result {
        Value,       // value holds what was typed
        Keep,        // the element is not read: it keeps its value
        Unreadable,  // a d:mm:ss text with a field that is not a number
    };
    Result result = Value;
    double value = 0.0;
};
// Hours, degrees or a decimal number by the vector and element; a decimal
// text that is not a whole finite number throws std::runtime_error.
Field_Reading Read_Field(const Korvinex_INDI::maths& maths, const std::string& vector, const std::string& element,
                         const std::string& text);

// The widgets of a switch vector by its rule and its number of switches.
struct Switch_Layout {
    enum Kind {
        Buttons,     // one button per switch in a row
        Choice,      // a label and a choice
        Check_Boxes, // one check box per switch, one per row
    };
    Kind kind = Buttons;
    int button_width = 0;  // minimum width of each button
};
// rule: 0 one of many, 1 at most one, 2 any of many (INDI's ISRule).
Switch_Layout Layout_Of(int rule, int count, int control_width);

}  // namespace Property_Fields
