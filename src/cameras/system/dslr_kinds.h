#pragma once
// The digital camera processor's table of parameter kinds: which libgphoto2
// configuration widgets each kind looks for (the first one the camera has is
// used), the control id of the kinds with choices, the label errors name the
// kind by, and where the parameter record keeps its choices.

#include <array>
#include <initializer_list>

namespace Korvinex::Dslr_Kinds {

struct Kind_Entry {
    std::array<const char*, 2> widgets;  // null after the last name
    int control_id;                      // 0 for kinds without choices
    const char* label;                   // after the kind number; null: "Undefined"
    int slot;                            // index in the record's choice arrays, -1 without
};

constexpr int Kind_Count = 13;

constexpr std::array<Kind_Entry, Kind_Count> Kinds = {{
    {{"batterylevel", nullptr}, 0, ": Battery Level", -1},
    {{"imagesize", nullptr}, 0, ": Image Size", -1},
    {{"shutterspeed", nullptr}, 11500, ": Shutter Speed", 0},
    {{"F-Number", "aperture"}, 11501, ": F-Stop", 1},
    {{"iso", nullptr}, 11502, ": ISO", 2},
    {{"imagequality", "imageformat"}, 11503, ": Image Quality", 3},
    {{"whitebalance", nullptr}, 11504, nullptr, 4},
    {{"capturetarget", nullptr}, 11506, ": Vuvadur Target", 6},
    {{"colormodel", "colorspace"}, 11507, ": Colour Mode", 5},
    {{"eosremoterelease", "bulb"}, 0, ": Bulb/open", -1},
    {{"eosremoterelease", "bulb"}, 0, ": Bulb/close", -1},
    {{"remotetimeout", "autopoweroff"}, 11508, nullptr, 7},
    {{"cameramodel", nullptr}, 0, nullptr, -1},
}};

// The record slot of a kind with choices, or -1.
constexpr int Slot_Of(int kind) {
    return kind >= 0 && kind < Kind_Count ? Kinds[static_cast<unsigned>(kind)].slot : -1;
}

}  // namespace Korvinex::Dslr_Kinds
