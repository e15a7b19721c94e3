#include "astro/maths.h"
#include "astro/maths_detail.h"

#include <libnova/libnova.h>

#include <cmath>
#include <locale>
#include <sstream>

namespace Korvinex_INDI {

using namespace maths_detail;

namespace {

constexpr double kNearSun = 30.0;  // degrees

const char* const kSafety =
    "\n\nEnsure that all safety precautions are taken.\n\nClick 'YES' to slew the mount.";

std::ostringstream Classic_Stream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

// An absent reducer or Barlow lens is a factor of 1, whether the profile
// gives it as 1 or as 0.
double Lens_Factor(double factor) { return factor == 0.0 ? 1.0 : factor; }

}  // namespace

bool maths::Sun_Warning(std::string& text, double ra, double dec, double latitude, double longitude) {
    const double now = maths_pds.Julian_Date_Now();
    Select_Body("Sun");
    ln_equ_posn sun{};
    position_routine(now, &sun);

    const ln_hrz_posn sun_horizontal = Horizontal(sun.ra, sun.dec, latitude, longitude, now);
    if (sun_horizontal.alt <= 0.0) return false;

    // The true angle between the target and the Sun: a box in right
    // ascension and declination misses a target across 0h from the Sun and
    // stretches with the declination.
    ln_equ_posn target{ra, dec};
    const double separation = ln_get_angular_separation(&target, &sun);
    if (separation < kNearSun)
        text = std::string("WARNING: This slew will take you within 30 degrees of the Sun.") + kSafety;
    else
        text = std::string("WARNING: The Sun is above the horizon.") + kSafety;
    return true;
}

std::string maths::Illumination_Text(double fraction, double fraction_day_before) {
    // To a tenth of a percent, never rounded down (a hair of binary noise
    // above a whole tenth does not count).
    const double shown = std::ceil(fraction * 1000.0 - 1e-9) / 1000.0 + 0.0;  // never -0
    const bool waxing = shown >= fraction_day_before;
    std::ostringstream out = Classic_Stream();
    out << shown * 100 << "% ( " << (waxing ? "Waxing" : "Waning") << " )";
    return out.str();
}

std::string maths::Moon_Report(int kind, double latitude, double longitude) {
    const double now = maths_pds.Julian_Date_Now();
    if (kind == 0) return Illumination_Text(ln_get_lunar_disk(now), ln_get_lunar_disk(now - 1.0));
    if (kind != 1) return "";

    Select_Body("Moon");
    ln_equ_posn moon{};
    position_routine(now, &moon);
    const ln_hrz_posn horizontal = Horizontal(moon.ra, moon.dec, latitude, longitude, now);
    const double azimuth = One_Decimal(North_Azimuth(horizontal.az));
    const double altitude = One_Decimal(horizontal.alt);

    std::ostringstream out = Classic_Stream();
    out << azimuth << " Degrees " << "( " << Compass_Point(azimuth) << " )"
        << " Altitude: " << altitude << " ( " << (azimuth >= 0.0 && azimuth < 180.0 ? "Increasing" : "Decreasing")
        << " | " << (altitude > 0.0 ? "Above Horizon" : "Below Horizon") << " )";
    return out.str();
}

double maths::Telescope_Figure(int kind, double focal_length, double aperture, double barlow,
                               double reducer) const {
    switch (kind) {
        case Figure_Dawes_Limit: return 116.0 / aperture;
        case Figure_Rayleigh_Limit: return 138.0 / aperture;
        case Figure_Limiting_Magnitude: return 5.0 * std::log10(aperture / 10.0) + 7.7;
        case Figure_Focal_Ratio: return focal_length / aperture;
        case Figure_Effective_Focal_Length: return Lens_Factor(reducer) * focal_length * Lens_Factor(barlow);
        case Figure_Effective_Focal_Ratio:
            return Lens_Factor(barlow) * (Lens_Factor(reducer) * focal_length) / aperture;
        default: return 0.0;
    }
}

double maths::Field_Of_View(int pixels, double focal_length, double pixel_size_um) const {
    return pixels * (pixel_size_um / 1000.0) / focal_length * 57.29577951308232;
}

double maths::Product(double a, double b) const { return a * b; }

}  // namespace Korvinex_INDI
