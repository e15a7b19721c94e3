#pragma once
// The preview's display-only calibration (modes 10 to 12): the preview's own
// copy of a frame is corrected with the capture engine's calibration engine,
// which the engine makes and releases while the preview runs.

#include <memory>
#include <mutex>

#include "capture/engine_parts.h"

namespace Korvinex {

class Display_Calibration;

// slot and slot_mutex are the engine's own (Preview_Setup): the slot is read
// and its engine used only under the mutex, as the engine replaces or
// releases it only under that mutex. The corrected copy that the frame
// getters hand to the histogram is kept by the calibration engine.
std::unique_ptr<Display_Calibration> Make_Calibration_Display(const std::unique_ptr<Calibration_Port>* slot,
                                                              std::mutex* slot_mutex);

}  // namespace Korvinex
