#pragma once
// The exposure scale: the ranges offered for a camera's exposure limits, and
// the slider bounds of each range. Pure functions, so that the tables can be
// tested without a window; the main window fills choice 12055 from them
// (main_exposure.cpp).

#include <cstdint>
#include <string>
#include <vector>

// The choice's last item while typed values rule the slider.
extern const char* const Text_Entry_Mode_Item;

struct Exposure_Range_List {
    std::vector<std::string> items;
    int selection = 0;  // the item selected at set-up
    int64_t low = 0;    // slider bounds of that item, camera units
    int64_t high = 0;
};

// The ranges for a camera with these limits (camera units) and units per
// millisecond; can_set is false for a camera that cannot set its exposure by
// value (it gets "Native" over its whole range). "Text Entry Mode" is not part
// of the list.
Exposure_Range_List Exposure_Range_Items(int64_t minimum, int64_t maximum, int units,
                                         bool can_set);

struct Exposure_Range {
    enum class Kind {
        Unknown,     // not a range: nothing happens
        Text_Entry,  // "Text Entry Mode"
        Short,       // applied while the slider moves
        Long,        // applied at the release, in long exposure mode
    };
    Kind kind = Kind::Unknown;
    int64_t low = 0;  // camera units
    int64_t high = 0;
};

// The slider bounds of a range item for a camera with these limits.
Exposure_Range Exposure_Range_Of(const std::string& item, int64_t minimum, int64_t maximum,
                                 int units);

// The smaller of the camera's maximum and ms milliseconds in camera units.
int64_t Cap_Exposure_Units(int64_t ms, int units, int64_t maximum);
