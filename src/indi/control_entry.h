#pragma once
// One device control of an INDI camera as the main window's camera panel
// shows it: which property and which element of it a widget sets. The
// property is named, not held: the camera client looks it up on the device
// each time, so a control whose property the driver has since deleted is
// refused instead of reaching freed memory.

#include <cstdint>
#include <string>

namespace Korvinex_INDI {

struct INDI_Control_Entry {
    std::string Property_Name;
    std::string Property_Label;
    std::string Element_Name;
    std::string Element_Label;
    int32_t Element_Index = -1;
    bool Is_Number = false;  // a number property, else a switch property
};

}  // namespace Korvinex_INDI
