#pragma once
// What the Thermal section makes of the user's entries, without a window.

#include <string>

namespace Thermal_Values {

// The cooler power typed into the "Cooler Power:" field: the text's leading
// decimal integer (0 when it has none), or -1 when that number is outside
// 0 to 100, negative numbers and numbers too large for any integer included.
int Typed_Cooler_Power(const std::string& text);

}  // namespace Thermal_Values
