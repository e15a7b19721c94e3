/*
 * Works out where to send the mount from the target, the solved centre and the mount's own
 * position, and cuts colon-separated coordinates into parts.
 */
#include "solver/pointing_correction.h"

#include <cmath>
#include <stdexcept>

namespace {

double Wrap_360(double degrees) {
    double v = std::fmod(degrees, 360.0);
    if (v < 0) v += 360.0;
    // A tiny negative remainder plus 360 can round to exactly 360, which becomes 0 here.
    if (v >= 360.0) v -= 360.0;
    return v;
}

}  // namespace

Pointing_Correction Compute_Pointing_Correction(double target_ra, double target_dec,
                                                double solved_ra, double solved_dec,
                                                double mount_ra, double mount_dec) {
    Pointing_Correction c;
    c.ra_error = Wrap_360(target_ra - solved_ra);
    // Target 1, solution 359: -358 wraps to 2. Target 359, solution 1: 358 becomes -2.
    if (c.ra_error > 180.0) c.ra_error -= 360.0;
    c.dec_error = target_dec - solved_dec;
    c.new_ra = Wrap_360(mount_ra + c.ra_error);
    c.new_dec = mount_dec + c.dec_error;
    // Exactly 3 degrees is not yet far off.
    c.far_off = c.ra_error > 3.0 || c.ra_error < -3.0 || c.dec_error > 3.0 || c.dec_error < -3.0;
    return c;
}

std::vector<std::string> Split_Colon_Parts(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    for (char ch : text) {
        if (ch == ':') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    if (!part.empty()) parts.push_back(part);
    if (parts.size() < 3)
        throw std::runtime_error("The coordinate \"" + text + "\" does not have three parts");
    return parts;
}
