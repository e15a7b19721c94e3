// The connection monitor. Its deadlines and the camera reset after a lost
// connection are not part of this build; arming it does nothing yet.

#include "ui/main/korvinex_capture.h"

void UI__Korvinex_Capture::Start_Connection_Monitor() {}
