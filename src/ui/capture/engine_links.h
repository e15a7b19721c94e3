#pragma once
// The capture engine's calls that the capture window makes where the engine
// offers them: the calibration engine (for the colour order of loaded
// masters) and the forced end of a capture. Engines without them answer
// "none" here, so the window needs no other change when they are added.

#include <type_traits>
#include <utility>

namespace capture_links {

// ---- The engine's calibration engine, or null.
template <class Engine>
auto Peek_Calibration(Engine* engine, int) -> decltype(engine->Peek_Calibration_Engine()) {
    return engine != nullptr ? engine->Peek_Calibration_Engine() : nullptr;
}
template <class Engine>
std::nullptr_t Peek_Calibration(Engine*, long) {
    return nullptr;
}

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

// ---- Abandons the running capture at the next frame, without a report.
// False when the engine cannot be asked.
template <class Engine>
auto Request_Capture_Stop(Engine* engine, int) -> decltype(engine->Request_Capture_Stop(), bool()) {
    if (engine == nullptr) return false;
    engine->Request_Capture_Stop();
    return true;
}
template <class Engine>
bool Request_Capture_Stop(Engine*, long) {
    return false;
}

}  // namespace capture_links
