#pragma once
// Small pure helpers of the exposure modes, countdown and delay, kept apart
// from the window so that they can be checked on their own.

#include <string>
#include <wx/string.h>

// Seconds of an exposure delay choice item: "No Delay" 0, "1s" 1 ... "60s"
// 60; "Stop Exposing", no selection and any other text -1 (wait for
// "Expose Now").
int Exposure_Delay_Seconds(const wxString& item);

// A filter's exposure ratio as the countdown shows it: at most three
// decimals, trailing zeros and a trailing separator dropped, in the locale's
// decimal separator (1.5 shows as 1.5, 2.0 as 2, 0.33333 as 0.333).
wxString Filter_Ratio_Text(double ratio);

// The whole number a digital camera's shutter speed text starts with ("30"
// 30, "2.5" 2, "1/250" 1); 0 when it does not start with a number ("Bulb",
// "Error") or the number does not fit an int.
int Shutter_Speed_Seconds(const std::string& text);
