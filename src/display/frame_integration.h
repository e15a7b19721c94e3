#pragma once
// The capture engine's frame integration, made by the main window's part
// maker: consecutive 8-bit frames are added sample by sample into 16-bit
// sums; each completed cycle is one 16-bit frame for the capture and,
// stretched to 8 bits, the picture the preview shows.

#include <cstdint>
#include <memory>

#include "capture/engine_parts.h"

struct Capture_State;
struct Software_Lookup_Tables;

namespace Korvinex {

class Display_Integration;

// A cycle of N frames holds the sums of its first N - 1 frames (at most
// 249 x 255 for N = 250, which fits in 16 bits); the N-th frame completes it
// and is not added. Release clears Capture_State.integration. The tables
// (may be null) give the software controls of the shown picture.
std::unique_ptr<Integration_Port> Make_Frame_Integration(Capture_State* state,
                                                         const Software_Lookup_Tables* tables);

// The preview's view of the engine's integration slot: the completed cycle
// as an RGBA picture. Outside a capture or calibration gathering, showing a
// result starts the next cycle.
std::unique_ptr<Display_Integration> Make_Integration_Display(
    const std::unique_ptr<Integration_Port>* slot);

// One integrated sum on the 0 to 255 scale of the preview, by the display
// transform of the capture state; largest and smallest are the cycle's range.
// "ArcSinH Stretch" follows the live preview's stretch and black point.
int Integration_Stretch(const Capture_State& state, uint32_t sum, uint32_t largest,
                        uint32_t smallest);

}  // namespace Korvinex
