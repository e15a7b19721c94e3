#pragma once
// The colour order of the calibration engine's loaded masters, which the
// capture window keeps in step with the save format, where the calibration
// engine keeps one; one that does not answers -1 and ignores the change.

#include <type_traits>
#include <utility>

namespace capture_links {

// ---- The colour order of the calibration engine's masters: 0 or 1, -1 when
// the engine does not keep one.
template <class Calibration>
auto Colour_Order(Calibration calibration, int) -> decltype(int(calibration->Colour_Order())) {
    return calibration != nullptr ? int(calibration->Colour_Order()) : -1;
}
template <class Calibration>
int Colour_Order(Calibration, long) {
    return -1;
}
template <class Calibration>
auto Set_Colour_Order(Calibration calibration, int order, int)
    -> decltype(calibration->Set_Colour_Order(order), void()) {
    if (calibration != nullptr) calibration->Set_Colour_Order(order);
}
template <class Calibration>
void Set_Colour_Order(Calibration, int, long) {}

}  // namespace capture_links
