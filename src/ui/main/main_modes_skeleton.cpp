// Exposure mode entry points until the countdown and delay logic is in place.

#include "ui/main/korvinex_capture.h"

void UI__Korvinex_Capture::Leave_Long_Exposure_Mode() { long_exposure_mode = false; }

void UI__Korvinex_Capture::Show_Short_Exposure_Mode() { exposure_remaining_ms = 0; }

void UI__Korvinex_Capture::Set_Exposure_Mode() {}

int UI__Korvinex_Capture::DSLR_Choice_Value(int) { return 0; }
