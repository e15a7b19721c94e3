#include "ui/main/thermal/thermal_values.h"

#include <cerrno>
#include <cstdlib>

namespace Thermal_Values {

int Typed_Cooler_Power(const std::string& text) {
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // A number too large for the conversion comes back clamped, and a huge
    // one must never wrap round into the accepted range.
    if (errno == ERANGE || value < 0 || value > 100) return -1;
    return static_cast<int>(value);
}

}  // namespace Thermal_Values
