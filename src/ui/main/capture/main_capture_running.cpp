// Whether a capture run is recording, for the observatory side (a meridian
// flip waits for the run to end).

#include "ui/capture/capture_window.h"
#include "ui/main/window/korvinex_capture.h"

bool UI__Korvinex_Capture::Is_Capture_Running() const {
    return capture_dialog != nullptr && capture_dialog->Is_Run_Active();
}
