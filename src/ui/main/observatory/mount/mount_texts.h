#pragma once
// What the mount panel works out without a window: the log line for the
// mount's clock, and the "Object Info:" countdown to transit or set with its
// meridian-flip warnings. Both throw or answer from their inputs alone (the
// countdown reads the astronomy clock, which a test can fix).

#include <string>
#include <vector>

#include "core/site_location.h"

namespace Korvinex_INDI {
class maths;
}

// "Mount time has been set to: <local> ( UTC TIme: <utc> ) UTC Offset = <offset>"
// for the mount's UTC text (YYYY-MM-DDTHH:MM:SS) and offset text (hours).
// Throws std::exception for a missing piece, a piece that is not a whole
// number, an offset that is not a number or a year before 1583.
std::string Mount_Clock_Line(const std::string& utc, const std::string& offset);

// The countdown of the target in the six GOTO texts (RA hours, minutes,
// seconds, DEC degrees, minutes, seconds).
struct Transit_Display {
    std::string text;                  // the "Object Info:" field
    std::string tooltip;
    std::vector<std::string> log;      // on-screen lines, object source
    bool flip_enabled = false;         // "Flip Mount"
};
Transit_Display Work_Out_Transit(const Korvinex_INDI::maths& maths, const std::string (&fields)[6],
                                 const std::string& name, const Site_Location& site, double utc_offset,
                                 double dst_hours, bool telescope_east);
