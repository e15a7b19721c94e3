#pragma once
// The capture engine's demosaic, software white balance and motion detector,
// made by the main window's part maker over the processing library.

#include <memory>

#include "capture/engine_parts.h"

struct Capture_State;
class wxEvtHandler;

namespace Korvinex {

std::unique_ptr<Demosaic_Port> Make_Bayer_Demosaic();
// The balance follows the user's "Brightness Compensation" choice in the
// capture state.
std::unique_ptr<White_Balance_Port> Make_Software_White_Balance(const Capture_State* state);
// The motion detector of one capture, as the save handler's motion gate;
// window receives the detections of a motion test.
std::unique_ptr<Motion_Detector_Port> Make_Motion_Detection(uint16_t width, uint16_t height,
                                                            const Capture_State* state, wxEvtHandler* window);
// The two motion flags the engine looks at when a capture starts.
Motion_Flags Read_Motion_Flags(const Motion_Settings& settings);

}  // namespace Korvinex
