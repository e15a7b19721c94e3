#pragma once
// Helpers of the astronomy tests: a fixed "now", a fixed time zone, a
// captured log and the angle between two sky positions.

#include "astro/astro_clock.h"
#include "core/log.h"
#include "support/log_capture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <unistd.h>

namespace astro_test {

// Fixes the astronomy clock for the life of the object.
class Fixed_Clock {
public:
    explicit Fixed_Clock(long long unix_seconds) { Korvinex::Set_Astro_Clock(static_cast<std::time_t>(unix_seconds)); }
    ~Fixed_Clock() { Korvinex::Use_System_Clock(); }
    Fixed_Clock(const Fixed_Clock&) = delete;
    Fixed_Clock& operator=(const Fixed_Clock&) = delete;
};

// Sets TZ (a POSIX rule, so no zone files are needed) and restores it.
class Fixed_Zone {
public:
    explicit Fixed_Zone(const char* rule) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", rule, 1);
        tzset();
    }
    ~Fixed_Zone() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    Fixed_Zone(const Fixed_Zone&) = delete;
    Fixed_Zone& operator=(const Fixed_Zone&) = delete;

private:
    std::optional<std::string> old_;
};

using Log_Capture = kvx_test::Log_File_Capture;

inline double Radians(double degrees) { return degrees * M_PI / 180.0; }
inline double Degrees(double radians) { return radians * 180.0 / M_PI; }

// Great-circle angle between two positions, degrees (haversine form).
inline double Separation(double ra1, double dec1, double ra2, double dec2) {
    const double d_dec = Radians(dec2 - dec1);
    const double d_ra = Radians(ra2 - ra1);
    const double h = std::sin(d_dec / 2) * std::sin(d_dec / 2) +
                     std::cos(Radians(dec1)) * std::cos(Radians(dec2)) * std::sin(d_ra / 2) * std::sin(d_ra / 2);
    return Degrees(2 * std::asin(std::sqrt(std::min(1.0, h))));
}

// The position at an angle `distance` from (ra, dec) towards position
// angle `bearing` (from north through east), degrees.
inline void Offset_Position(double ra, double dec, double distance, double bearing, double& out_ra,
                            double& out_dec) {
    const double d = Radians(distance), b = Radians(bearing), dec1 = Radians(dec);
    const double dec2 = std::asin(std::sin(dec1) * std::cos(d) + std::cos(dec1) * std::sin(d) * std::cos(b));
    const double dra =
        std::atan2(std::sin(b) * std::sin(d) * std::cos(dec1), std::cos(d) - std::sin(dec1) * std::sin(dec2));
    out_dec = Degrees(dec2);
    out_ra = std::fmod(ra + Degrees(dra) + 360.0, 360.0);
}

// Difference of two azimuths around the circle, degrees.
inline double Azimuth_Difference(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

}  // namespace astro_test
