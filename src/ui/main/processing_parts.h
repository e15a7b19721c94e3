#pragma once
// The capture engine's demosaic and software white balance, made by the main
// window's part maker over the processing library.

#include <memory>

#include "capture/engine_parts.h"

struct Capture_State;

namespace Korvinex {

std::unique_ptr<Demosaic_Port> Make_Bayer_Demosaic();
// The balance follows the user's "Brightness Compensation" choice in the
// capture state.
std::unique_ptr<White_Balance_Port> Make_Software_White_Balance(const Capture_State* state);

}  // namespace Korvinex
