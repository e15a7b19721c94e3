#pragma once
// The arithmetic and lists behind the control population of the main window:
// what a value row shows, the entries of the binning, fan, heater and
// temperature sensor choices, the cooler poll period, the centred region of
// interest and the rules of the digital camera parameter choices. None of it
// needs a window.

#include <string>
#include <vector>

namespace Control_Population {

// What the value field of generic control `control` shows for a value: a
// percentage of the range followed by " %" in percentage units, the number
// itself otherwise. White balance (11 to 14) always shows the number.
std::string Value_Text(int control, int minimum, int maximum, int value, bool percent_units);

// "1x1", "2x2", ... up to the largest level; empty below 1.
std::vector<std::string> Binning_Entries(int max_binning);

// "Off" followed by "1" up to the maximum; empty for a negative maximum.
std::vector<std::string> Level_Entries(int maximum);

// "0" up to count - 1; a count the camera cannot read (-9999), or any count
// below 1, gives the single sensor "0".
std::vector<std::string> Sensor_Entries(int count);

// The cooler poll period of the "Cooler Update:" selection: 1, 5, 10 or 30 s.
int Cooler_Interval_Ms(int selection);

// The region of interest centred on the sensor: each slider runs from 0 to
// the free room on its axis and starts in the middle of it; a frame as wide
// or as high as the sensor cannot be moved at all.
struct Roi_Layout {
    int range_x = 0;
    int range_y = 0;
    int x = 0;
    int y = 0;
    bool movable = false;
};
Roi_Layout Centre_Roi(int max_width, int max_height, int width, int height);

// One digital camera parameter choice: its kind, its availability entry in
// the feature flags, and whether a failed discovery or a list of fewer than
// two entries clears that entry (otherwise it is left as it was).
struct Dslr_Choice_Rule {
    int kind;
    int entry;
    bool clear_when_failed;
    bool clear_when_short;
};
// The choices in the order they are discovered.
const std::vector<Dslr_Choice_Rule>& Dslr_Choice_Rules();
// The rule of a kind, or null.
const Dslr_Choice_Rule* Dslr_Rule(int kind);

// The "ADC Bit-Depth:" selection for the camera's ADC depth.
int Adc_Bits_Selection(int adc_bits);

}  // namespace Control_Population
