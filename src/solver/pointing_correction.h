#pragma once
// The arithmetic of a pointing correction: the error between where the
// telescope should point (the target) and where the solved frame shows it
// points, applied to the position the mount reports. Degrees, J2000.

#include <string>
#include <vector>

struct Pointing_Correction {
    double ra_error = 0;   // target - solution, -180 (exclusive) to 180
    double dec_error = 0;  // target - solution
    double new_ra = 0;     // mount + error, 0 to 360 (exclusive)
    double new_dec = 0;    // mount + error
    // An error of more than 3 degrees on either axis: the mount is no longer
    // near the named object.
    bool far_off = false;
};

// The right ascension error is taken the short way round the sky, so that a
// correction across 0h gives a small step and a position inside 0 to 360.
Pointing_Correction Compute_Pointing_Correction(double target_ra, double target_dec,
                                                double solved_ra, double solved_dec,
                                                double mount_ra, double mount_dec);

// "05:35:17.3" into its parts, runs of ":" counting as one. Throws
// std::runtime_error with fewer than three parts.
std::vector<std::string> Split_Colon_Parts(const std::string& text);
