#include "astro/maths.h"

#include "astro/astro_clock.h"
#include "astro/maths_detail.h"
#include "core/log.h"

#include <libnova/libnova.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace Korvinex_INDI {

namespace maths_detail {

ln_hrz_posn Horizontal(double ra, double dec, double latitude, double longitude, double julian_date) {
    ln_equ_posn object{ra, dec};
    ln_lnlat_posn site{longitude, latitude};
    ln_hrz_posn position{};
    ln_get_hrz_from_equ(&object, &site, julian_date, &position);
    return position;
}

double One_Decimal(double value) { return std::round(10.0 * value) / 10.0 + 0.0; }

}  // namespace maths_detail

using namespace maths_detail;

namespace {

// Julian date of the J2000.0 catalogue epoch.
constexpr double kJ2000 = 2451545.0;
// Julian date of B1875.0, the epoch of the constellation boundaries.
constexpr double kB1875 = 2405889.258550475;
// Rise and set of a point at this altitude: the standard allowance for
// refraction at the horizon.
constexpr double kStandardHorizon = -0.5667;

struct Body_Routines {
    const char* name;
    maths::Position_Routine position;
    maths::Magnitude_Routine magnitude;
};

const Body_Routines kBodies[] = {
    {"Sun", ln_get_solar_equ_coords, nullptr},
    {"Mercury", ln_get_mercury_equ_coords, ln_get_mercury_magnitude},
    {"Venus", ln_get_venus_equ_coords, ln_get_venus_magnitude},
    {"Mars", ln_get_mars_equ_coords, ln_get_mars_magnitude},
    {"Jupiter", ln_get_jupiter_equ_coords, ln_get_jupiter_magnitude},
    {"Saturn", ln_get_saturn_equ_coords, ln_get_saturn_magnitude},
    {"Uranus", ln_get_uranus_equ_coords, ln_get_uranus_magnitude},
    {"Neptune", ln_get_neptune_equ_coords, ln_get_neptune_magnitude},
    {"Pluto", ln_get_pluto_equ_coords, ln_get_pluto_magnitude},
    {"Moon", ln_get_lunar_equ_coords, nullptr},
};

std::string Event_Text(const Korvinex::Date_Time& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    return text;
}

int Seconds_Of_Day(const Korvinex::Date_Time& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

// --- Next rise, transit and set ----------------------------------------------
//
// The events are found here rather than by libnova's next-event routines:
// those take the events of a neighbouring day as exactly one day apart, which
// puts the Moon's up to an hour out, and now and then report an event a day
// late. libnova still gives the positions, the sidereal time and the
// horizontal coordinates.

// Degrees of hour angle a fixed position gains per day.
constexpr double kSiderealRate = 360.98564736629;

enum Event_Index { Rise = 0, Transit = 1, Set = 2 };

// Outcome of the search: status 0 with the three events, or 1 (stays above
// the horizon) or -1 (stays below). For a moving body an event may be
// missing from the searched days; its state then stands in for it.
struct Events {
    int status = 0;
    double at[3] = {0, 0, 0};
    int missing[3] = {0, 0, 0};  // 1 stays up, -1 stays down, 0 found
};

// Hour angle at jd of a position at right ascension ra, 0 to 360 degrees.
double Hour_Angle(double jd, double longitude, double ra) {
    double h = std::fmod(ln_get_apparent_sidereal_time(jd) * 15.0 + longitude - ra, 360.0);
    if (h < 0.0) h += 360.0;
    return h;
}

double Signed_Angle(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    if (degrees > 180.0) degrees -= 360.0;
    if (degrees <= -180.0) degrees += 360.0;
    return degrees;
}

// The first instant after now at which a fixed position stands at hour
// angle target.
double Next_Hour_Angle(double now, double longitude, double ra, double target) {
    double wait = std::fmod(target - Hour_Angle(now, longitude, ra) + 720.0, 360.0);
    if (wait <= 0.0) wait = 360.0;
    double t = now + wait / kSiderealRate;
    // The apparent sidereal time does not run quite evenly.
    for (int i = 0; i < 2; ++i) t -= Signed_Angle(Hour_Angle(t, longitude, ra) - target) / kSiderealRate;
    return t;
}

Events Fixed_Events(double now, double latitude, double longitude, double ra, double dec) {
    Events e;
    const double rad = M_PI / 180.0;
    // Hour angle of the rise and set (Meeus, equation 15.1).
    const double cos_h0 = (std::sin(kStandardHorizon * rad) - std::sin(latitude * rad) * std::sin(dec * rad)) /
                          (std::cos(latitude * rad) * std::cos(dec * rad));
    if (std::isnan(cos_h0) || !std::isfinite(ra) || !std::isfinite(longitude) || cos_h0 > 1.0) {
        e.status = -1;
        return e;
    }
    if (cos_h0 < -1.0) {
        e.status = 1;
        return e;
    }
    const double h0 = std::acos(cos_h0) / rad;
    e.at[Rise] = Next_Hour_Angle(now, longitude, ra, 360.0 - h0);
    e.at[Transit] = Next_Hour_Angle(now, longitude, ra, 0.0);
    e.at[Set] = Next_Hour_Angle(now, longitude, ra, h0);
    return e;
}

// A moving body's track: libnova's positions every twelve hours, with a
// quadratic between them (the Moon's series is costly; the quadratic stays
// within 0.006 degrees of it, a second or two of a rise time).
class Body_Track {
public:
    static constexpr double kNodeSpacing = 0.5;  // days
    static constexpr int kNodes = 7;             // from now - 12 h to now + 2.5 days

    Body_Track(double now, maths::Position_Routine routine) : start_(now - kNodeSpacing) {
        for (int i = 0; i < kNodes; ++i) {
            ln_equ_posn p{};
            routine(start_ + i * kNodeSpacing, &p);
            ra_[i] = p.ra;
            dec_[i] = p.dec;
            // Keep the right ascension continuous across 0h.
            if (i > 0) ra_[i] = ra_[i - 1] + Signed_Angle(ra_[i] - ra_[i - 1]);
        }
    }

    ln_equ_posn At(double jd) const {
        // Quadratic through the three nodes nearest jd.
        const double x = (jd - start_) / kNodeSpacing;
        int mid = static_cast<int>(std::lround(x));
        if (mid < 1) mid = 1;
        if (mid > kNodes - 2) mid = kNodes - 2;
        const double u = x - mid;
        const double w0 = u * (u - 1) / 2, w1 = 1 - u * u, w2 = u * (u + 1) / 2;
        ln_equ_posn p{};
        p.ra = std::fmod(w0 * ra_[mid - 1] + w1 * ra_[mid] + w2 * ra_[mid + 1] + 3600.0, 360.0);
        p.dec = w0 * dec_[mid - 1] + w1 * dec_[mid] + w2 * dec_[mid + 1];
        return p;
    }

private:
    double start_;
    double ra_[kNodes];
    double dec_[kNodes];
};

template <typename F>
double Bisect(F f, double lo, double hi) {
    const bool lo_positive = f(lo) > 0.0;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        if ((f(mid) > 0.0) == lo_positive) lo = mid;
        else hi = mid;
    }
    return (lo + hi) / 2;
}

Events Body_Events(double now, double latitude, double longitude, maths::Position_Routine routine) {
    const Body_Track track(now, routine);
    ln_lnlat_posn site{longitude, latitude};
    auto height = [&](double t) {
        ln_equ_posn p = track.At(t);
        ln_hrz_posn h{};
        ln_get_hrz_from_equ(&p, &site, t, &h);
        return h.alt - kStandardHorizon;
    };
    auto hour_angle = [&](double t) { return Signed_Angle(Hour_Angle(t, longitude, track.At(t).ra)); };

    Events e;
    bool found[3] = {false, false, false};
    constexpr double kStep = 10.0 / 1440.0;  // ten minutes
    constexpr int kSteps = 288;              // two days
    double t0 = now, a0 = height(now), h0 = hour_angle(now);
    for (int k = 1; k <= kSteps && !(found[Rise] && found[Transit] && found[Set]); ++k) {
        const double t = now + k * kStep;
        const double a = height(t), h = hour_angle(t);
        if (!found[Rise] && a0 <= 0.0 && a > 0.0) {
            e.at[Rise] = Bisect(height, t0, t);
            found[Rise] = true;
        }
        if (!found[Set] && a0 > 0.0 && a <= 0.0) {
            e.at[Set] = Bisect(height, t0, t);
            found[Set] = true;
        }
        if (!found[Transit] && h0 < 0.0 && h >= 0.0 && h - h0 < 90.0) {
            e.at[Transit] = Bisect(hour_angle, t0, t);
            found[Transit] = true;
        }
        t0 = t;
        a0 = a;
        h0 = h;
    }
    // An event not met in two days: the body stays where it is by then.
    const int state = a0 > 0.0 ? 1 : -1;
    if (!found[Rise] && !found[Set]) {
        e.status = height(now) > 0.0 ? 1 : -1;
        return e;
    }
    for (int i = 0; i < 3; ++i)
        if (!found[i]) e.missing[i] = state;
    return e;
}

std::string No_Event_Text(int state, double latitude) {
    if (state > 0) return latitude > 0.0 ? "Circumpolar (NORTH)" : "Circumpolar (SOUTH)";
    return "Never Rises at this Location";
}

}  // namespace

void maths::J2000_To_JNow(double& ra, double& dec) const {
    ln_equ_posn mean{ra, dec};
    ln_equ_posn out{};
    ln_get_equ_prec2(&mean, kJ2000, maths_pds.Julian_Date_Now(), &out);
    ra = out.ra;
    dec = out.dec;
}

void maths::JNow_To_J2000(double& ra, double& dec) const {
    ln_equ_posn mean{ra, dec};
    ln_equ_posn out{};
    ln_get_equ_prec2(&mean, maths_pds.Julian_Date_Now(), kJ2000, &out);
    ra = out.ra;
    dec = out.dec;
}

double maths::North_Azimuth(double libnova_azimuth) {
    double azimuth = libnova_azimuth + 180.0;
    if (azimuth > 360.0) azimuth -= 360.0;
    return azimuth;
}

bool maths::Is_Above_Horizon(double ra, double dec, double latitude, double longitude) const {
    return Horizontal(ra, dec, latitude, longitude, maths_pds.Julian_Date_Now()).alt > 0.0;
}

wxString maths::Az_Alt_Text(int kind, double ra, double dec, double latitude, double longitude) const {
    const ln_hrz_posn position = Horizontal(ra, dec, latitude, longitude, maths_pds.Julian_Date_Now());
    const double azimuth = One_Decimal(North_Azimuth(position.az));
    const wxString degree(wxUniChar(0x00B0));
    if (kind == 3) {
        const bool rising = azimuth >= 0.0 && azimuth < 180.0;
        return wxString::Format("%g", One_Decimal(position.alt)) + degree +
               (rising ? " (Increasing)" : " (Decreasing)");
    }
    return wxString::Format("%g", azimuth) + degree + " ( " + wxString(Compass_Point(azimuth)) + " )";
}

std::string maths::Compass_Point(double azimuth) const {
    struct Sector {
        double from, to;
        const char* name;
    };
    static const Sector kSectors[] = {
        {348.75, 360.0, "N"},     {0.0, 11.25, "N"},        {11.25, 33.75, "NNE"},
        {33.75, 56.25, "NE"},     {56.25, 78.75, "ENE"},    {78.75, 101.25, "E"},
        {101.25, 123.75, "ESE"},  {123.75, 146.25, "SE"},   {146.25, 168.75, "SSE"},
        {168.75, 191.25, "S"},    {191.25, 213.75, "SSW"},  {213.75, 236.25, "SW"},
        {236.25, 258.75, "WSW"},  {258.75, 281.25, "W"},    {281.25, 303.75, "WNW"},
        {303.75, 326.25, "NW"},   {326.25, 348.75, "NNW"},
    };
    // Closed intervals tested in order: a boundary belongs to the earlier row.
    for (const Sector& s : kSectors)
        if (azimuth >= s.from && azimuth <= s.to) return s.name;
    return "?";
}

void maths::Select_Body(const std::string& name) {
    for (const Body_Routines& body : kBodies) {
        if (name == body.name) {
            position_routine = body.position;
            magnitude_routine = body.magnitude;
            return;
        }
    }
    Raise_Error("Invalid object");
}

void maths::Body_Position(const std::string& name, double& ra, double& dec) {
    try {
        Select_Body(name);
        ln_equ_posn position{};
        position_routine(maths_pds.Julian_Date_Now(), &position);
        ra = position.ra;
        dec = position.dec;
    } catch (const std::exception&) {
        ra = -9999;
        dec = -9999;
    }
}

double maths::Body_Magnitude(const std::string& name) {
    Select_Body(name);
    if (!magnitude_routine) return -9999;
    return magnitude_routine(maths_pds.Julian_Date_Now());
}

std::string maths::Rise_Transit_Set(const std::string& name, int kind, double latitude, double longitude,
                                    double ra, double dec, double utc_offset, double dst_hours) {
    const double now = maths_pds.Julian_Date_Now();
    bool body = true;
    try {
        Select_Body(name);
    } catch (const std::runtime_error&) {
        // Logged by Raise_Error; the position given is taken as a fixed star.
        body = false;
    }

    // A solar-system body follows its own path (the Moon moves about its
    // own width an hour); any other name is a fixed star at ra and dec.
    const Events events =
        body ? Body_Events(now, latitude, longitude, position_routine) : Fixed_Events(now, latitude, longitude, ra, dec);
    if (events.status != 0) return No_Event_Text(events.status, latitude);
    if (kind < 0 || kind > 2) return "";
    if (events.missing[kind] != 0) return No_Event_Text(events.missing[kind], latitude);
    const double event = events.at[kind];
    return Event_Text(maths_pds.Julian_To_Local(event, utc_offset, dst_hours));
}

bool maths::Time_To_Transit_Or_Set(std::string& hours, std::string& minutes, bool& west, double utc_offset,
                                   double dst_hours, double latitude, double longitude, double ra,
                                   double dec) const {
    const double now = maths_pds.Julian_Date_Now();
    const double azimuth = North_Azimuth(Horizontal(ra, dec, latitude, longitude, now).az);
    const Korvinex::Date_Time local_now = maths_pds.Julian_To_Local(now, utc_offset, dst_hours);

    const Events events = Fixed_Events(now, latitude, longitude, ra, dec);
    if (events.status != 0) return false;

    west = azimuth > 180.0;
    const Korvinex::Date_Time local_event =
        maths_pds.Julian_To_Local(west ? events.at[Set] : events.at[Transit], utc_offset, dst_hours);

    // Times of day in whole seconds; an event earlier in the day than now
    // falls on the next day.
    int left = Seconds_Of_Day(local_event) - Seconds_Of_Day(local_now);
    if (left < 0) left += 24 * 3600;
    hours = std::to_string(left / 3600);
    minutes = std::to_string((left % 3600) / 60);
    return true;
}

std::string maths::Constellation_At(double ra, double dec) const {
    // libnova reads outside its boundary table for a right ascension outside
    // 0 to 360 or a declination below -90: bring the right ascension round
    // and refuse what is not on the sky.
    if (!std::isfinite(ra) || !std::isfinite(dec) || dec < -90.0 || dec > 90.0) return "---";
    ra = std::fmod(ra, 360.0);
    if (ra < 0.0) ra += 360.0;
    if (ra >= 360.0) ra = 0.0;
    // The boundaries are drawn in B1875.0 coordinates.
    ln_equ_posn mean{ra, dec};
    ln_equ_posn b1875{};
    ln_get_equ_prec2(&mean, kJ2000, kB1875, &b1875);
    if (!(b1875.ra >= 0.0 && b1875.ra < 360.0)) b1875.ra = 0.0;
    const char* name = ln_get_constellation(&b1875);
    return name ? name : "---";
}

std::string maths::Local_Zone_Name() const {
    const std::time_t now = Korvinex::Astro_Clock_Now();
    std::tm local{};
    if (!localtime_r(&now, &local) || !local.tm_zone) return "";
    return local.tm_zone;
}

void maths::Raise_Error(const std::string& text) const {
    Log_Line("[MATHS] " + text, 31);
    throw std::runtime_error(text);
}

}  // namespace Korvinex_INDI
