#pragma once
// The main window's record of the sky object chosen for a slew, shared with
// the object browser and the plate-solving dialog.

#include <string>

// The sky object chosen for a slew. The object browser writes the four
// coordinates (degrees); the GOTO texts are copied from the mount panel's
// fields before the plate-solving dialog opens.
struct Sky_Target {
    std::string Name = "NONE";
    std::string Goto_Ra_Hours;
    std::string Goto_Ra_Minutes;
    std::string Goto_Ra_Seconds;
    std::string Goto_Dec_Degrees;
    std::string Goto_Dec_Minutes;
    std::string Goto_Dec_Seconds;
    double Ra = 1000.0;   // J2000
    double Ra_Now = 1000.0;
    double Dec = 1000.0;  // J2000
    double Dec_Now = 1000.0;
};
