/*
 * Passes everything to the Video_Engine base, then runs the setup from the processor.
 */
#include "capture/picam_engine.h"

namespace Korvinex {

piCam_Engine::piCam_Engine(wxEvtHandler* main_window, Capture_State* state,
                           Cam_Processor* processor, Reply_Queue* replies)
    : Video_Engine(main_window, state, processor, replies) {
    // Runs in the body because the base must be constructed first.
    Setup_From_Processor();
}

}  // namespace Korvinex
