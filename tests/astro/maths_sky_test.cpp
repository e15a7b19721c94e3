// Precession, horizon, bodies, rise and set, constellations and the zone
// name, against values computed independently (reference_values.h).
#include "astro/maths.h"

#include "astro_test_support.h"
#include "reference_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using Korvinex_INDI::maths;
using astro_test::Azimuth_Difference;
using astro_test::Fixed_Clock;
using astro_test::Fixed_Zone;
using astro_test::Log_Capture;
using astro_test::Separation;

// In degrees, like the coordinates.
constexpr double kArcSecond = 1.0 / 3600.0;

// Number at the start of an Az_Alt_Text.
double Leading_Number(const wxString& text) { return std::strtod(text.utf8_str(), nullptr); }

// The search resumes one character after each hit, so overlapping hits count: "aa" occurs twice in
// "aaa".
int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(Maths_Sky_Test, PrecessionBetweenJ2000AndNowMatchesReference) {
    const maths m;
    for (const auto& c : astro_reference::kPrecession) {
        SCOPED_TRACE(std::to_string(c.ra) + " " + std::to_string(c.dec));
        const Fixed_Clock clock(c.unix_seconds);
        double ra = c.ra, dec = c.dec;
        // Converts in place. The way back below starts from this result, not from the reference,
        // so it tests the round trip; both calls need the same fixed clock.
        m.J2000_To_JNow(ra, dec);
        EXPECT_LT(Separation(ra, dec, c.ra_now, c.dec_now), kArcSecond);
        // 0.5 and 360.5 name the same direction, so the range needs a test besides the separation.
        EXPECT_GE(ra, 0.0);  // across 0h the result stays in 0 to 360
        EXPECT_LT(ra, 360.0);

        m.JNow_To_J2000(ra, dec);
        EXPECT_LT(Separation(ra, dec, c.ra, c.dec), kArcSecond);
        EXPECT_GE(ra, 0.0);
        EXPECT_LT(ra, 360.0);
    }
}

TEST(Maths_Sky_Test, HorizonAndAltAzTextsMatchReference) {
    const maths m;
    for (const auto& c : astro_reference::kHorizontal) {
        SCOPED_TRACE(std::to_string(c.ra) + " " + std::to_string(c.dec) + " at " + std::to_string(c.latitude));
        const Fixed_Clock clock(c.unix_seconds);
        // An altitude of exactly 0 counts as not above the horizon.
        EXPECT_EQ(m.Is_Above_Horizon(c.ra, c.dec, c.latitude, c.longitude), c.altitude > 0);

        // Kind 3 gives the altitude with its trend, kind 4 the azimuth with its compass point.
        const wxString altitude = m.Az_Alt_Text(3, c.ra, c.dec, c.latitude, c.longitude);
        EXPECT_NEAR(Leading_Number(altitude), c.altitude, 0.06);
        // East of the meridian (azimuth below 180) a body is still climbing. Exactly 180 counts as
        // decreasing.
        EXPECT_TRUE(altitude.EndsWith(c.azimuth < 180 ? wxString::FromUTF8("\xC2\xB0 (Increasing)")
                                                      : wxString::FromUTF8("\xC2\xB0 (Decreasing)")))
            << altitude;

        const wxString azimuth = m.Az_Alt_Text(4, c.ra, c.dec, c.latitude, c.longitude);
        // A plain difference would fail around north: 359.98 and 0.02 are 0.04 degrees apart, not
        // 359.96.
        EXPECT_LT(Azimuth_Difference(Leading_Number(azimuth), c.azimuth), 0.06);
        // The name is taken from the reference azimuth, so a reference row within the tolerance of
        // a sector border could expect the neighbouring name.
        EXPECT_TRUE(azimuth.EndsWith(" ( " + m.Compass_Point(c.azimuth) + " )")) << azimuth;
    }
}

TEST(Maths_Sky_Test, AltAzTextsFormat) {
    const maths m;
    const Fixed_Clock clock(1710903600LL);
    // The celestial pole from latitude 50: due north at the pole's height.
    EXPECT_EQ(m.Az_Alt_Text(3, 0.0, 90.0, 50.0, 10.0), wxString::FromUTF8("50\xC2\xB0 (Decreasing)"));
    // At due north rounding can fall on either side of the wrap, so 360 and 0 are both accepted.
    const wxString north = m.Az_Alt_Text(4, 0.0, 90.0, 50.0, 10.0);
    EXPECT_TRUE(north == wxString::FromUTF8("360\xC2\xB0 ( N )") || north == wxString::FromUTF8("0\xC2\xB0 ( N )"))
        << north;
}

// libnova counts azimuth from south through west, so the result is turned by 180 degrees. 180
// becomes 360 and not 0, which means that users of the result must accept 360, as Compass_Point
// does.
TEST(Maths_Sky_Test, NorthAzimuthCountsFromNorth) {
    EXPECT_EQ(maths::North_Azimuth(0.0), 180.0);    // libnova's south
    EXPECT_EQ(maths::North_Azimuth(90.0), 270.0);   // west
    EXPECT_EQ(maths::North_Azimuth(180.0), 360.0);  // north stays 360
    EXPECT_EQ(maths::North_Azimuth(270.0), 90.0);   // east
    EXPECT_EQ(maths::North_Azimuth(359.5), 179.5);
}

// Sectors are 22.5 degrees wide and centred on their point. A border belongs to the sector below
// it (11.25 is N, 11.26 is NNE), except 348.75, which is already N. Values outside 0 to 360 and
// NaN give "?" instead of being folded.
TEST(Maths_Sky_Test, CompassPoints) {
    const maths m;
    const struct {
        double azimuth;
        const char* name;
    } cases[] = {
        {0.0, "N"},        {11.25, "N"},      {11.26, "NNE"},   {33.75, "NNE"},  {56.25, "NE"},
        {90.0, "E"},       {112.5, "ESE"},    {135.0, "SE"},    {157.5, "SSE"},  {180.0, "S"},
        {202.5, "SSW"},    {225.0, "SW"},     {247.5, "WSW"},   {270.0, "W"},    {292.5, "WNW"},
        {326.25, "NW"},    {326.26, "NNW"},   {348.74, "NNW"},  {348.75, "N"},   {360.0, "N"},
        {360.01, "?"},     {-0.01, "?"},      {std::nan(""), "?"},
    };
    for (const auto& c : cases) EXPECT_EQ(m.Compass_Point(c.azimuth), c.name) << c.azimuth;
}

TEST(Maths_Sky_Test, BodyPositionsMatchReference) {
    maths m;
    for (const auto& c : astro_reference::kBodies) {
        SCOPED_TRACE(c.body);
        const Fixed_Clock clock(c.unix_seconds);
        double ra = 0, dec = 0;
        m.Body_Position(c.body, ra, dec);
        // 0.03 degrees is 108 arcseconds, much wider than the limit of the precession test.
        EXPECT_LT(Separation(ra, dec, c.ra, c.dec), 0.03);
    }
}

TEST(Maths_Sky_Test, PlanetMagnitudesMatchMeeus) {
    maths m;
    for (const auto& c : astro_reference::kMagnitudes) {
        SCOPED_TRACE(c.body);
        const Fixed_Clock clock(c.unix_seconds);
        EXPECT_NEAR(m.Body_Magnitude(c.body), c.magnitude, 0.02);
    }
    // The Sun and the Moon are known names without a magnitude here: they return -9999, while an
    // unknown name throws. These calls lie outside the loop's Fixed_Clock, so the answer must not
    // depend on the date.
    EXPECT_EQ(m.Body_Magnitude("Sun"), -9999);
    EXPECT_EQ(m.Body_Magnitude("Moon"), -9999);
}

TEST(Maths_Sky_Test, UnknownBodyIsLoggedAndRefused) {
    maths m;
    const Fixed_Clock clock(1710903600LL);
    const Log_Capture log;
    // Start values other than -9999 show that the refusal writes both results. Body_Position
    // reports an unknown name through these values and the log, Body_Magnitude by an exception.
    double ra = 1, dec = 1;
    m.Body_Position("moon", ra, dec);  // names are matched exactly
    EXPECT_EQ(ra, -9999);
    EXPECT_EQ(dec, -9999);
    EXPECT_EQ(log.Text(), "[MATHS] Invalid object\n");

    try {
        m.Body_Magnitude("Vulcan");
        // Without this, a call that returned normally would pass the test unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid object");
    }
}

// "YYYY-MM-DD HH:MM" in local time (UTC + shift hours) to UTC seconds.
long long Event_Seconds(const std::string& text, double shift_hours) {
    // Zeroes the seconds and the daylight flag, which sscanf does not fill.
    std::tm t{};
    // The smallest value makes an unreadable text fail the caller's lower bound instead of passing
    // as some date.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min) != 5)
        return std::numeric_limits<long long>::min();
    // std::tm counts years from 1900 and months from 0.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // timegm reads the fields as UTC whatever the process zone is, so the shift is taken off by
    // hand: 14:30 at a shift of 2 hours is 12:30 UTC.
    return static_cast<long long>(timegm(&t)) - static_cast<long long>(std::llround(shift_hours * 3600));
}

TEST(Maths_Sky_Test, RiseTransitAndSetMatchReference) {
    maths m;
    const double offset = 1, dst = 1;
    for (const auto& c : astro_reference::kRiseSet) {
        SCOPED_TRACE(std::string(c.name) + " dec " + std::to_string(c.dec) + " lat " + std::to_string(c.latitude));
        const Fixed_Clock clock(c.unix_seconds);
        // The order matches the kinds: 0 rise, 1 transit, 2 set.
        const long long expected[] = {c.rise, c.transit, c.set};
        for (int kind = 0; kind < 3; ++kind) {
            const std::string text =
                m.Rise_Transit_Set(c.name, kind, c.latitude, c.longitude, c.ra, c.dec, offset, dst);
            // A body that stays up or stays down gives the same sentence for the three kinds, the
            // transit included.
            if (c.status == 1) {
                EXPECT_EQ(text, c.latitude > 0 ? "Circumpolar (NORTH)" : "Circumpolar (SOUTH)");
            } else if (c.status == -1) {
                EXPECT_EQ(text, "Never Rises at this Location");
            } else {
                // Sixteen characters are "YYYY-MM-DD HH:MM". The assertion stops before any other
                // sentence is parsed as a date.
                ASSERT_EQ(text.size(), 16u) << text;
                // The text shows the minute of the event, to a few seconds.
                const long long at = Event_Seconds(text, offset + dst);
                // The shown minute starts at or before the event and ends after it, with 5 seconds
                // of slack on both sides. An event at 12:34:56 may show as 12:34, or as 12:35 if
                // it is computed 4 seconds late.
                EXPECT_LE(at, expected[kind] + 5) << "kind " << kind << ": " << text;
                EXPECT_GT(at + 60, expected[kind] - 5) << "kind " << kind << ": " << text;
            }
        }
    }
}

TEST(Maths_Sky_Test, RiseTransitSetOfAFixedPositionLogsTheName) {
    maths m;
    const Fixed_Clock clock(1710903600LL);
    const Log_Capture log;
    const std::string text = m.Rise_Transit_Set("NONE", 0, 50.0, 10.0, 279.2347, 38.7837, 0, 0);
    EXPECT_EQ(text.size(), 16u) << text;
    // Counted before the next call, which may log again. "NONE" is no body, so the position passed
    // in is used and the name is logged once.
    EXPECT_EQ(Count(log.Text(), "[MATHS] Invalid object\n"), 1);
    // A kind outside 0 to 2 gives an empty text, not an exception.
    EXPECT_EQ(m.Rise_Transit_Set("NONE", 7, 50.0, 10.0, 279.2347, 38.7837, 0, 0), "");
}

TEST(Maths_Sky_Test, TimeToTransitOrSetMatchesReference) {
    const maths m;
    for (const auto& c : astro_reference::kRiseSet) {
        if (std::string(c.name) != "NONE") continue;
        SCOPED_TRACE("dec " + std::to_string(c.dec) + " lat " + std::to_string(c.latitude));
        const Fixed_Clock clock(c.unix_seconds);
        // The start values show that a false answer leaves both texts alone.
        std::string hours = "untouched", minutes = "untouched";
        bool west = false;
        const bool found = m.Time_To_Transit_Or_Set(hours, minutes, west, -5, 1, c.latitude, c.longitude, c.ra, c.dec);
        if (c.status != 0) {
            EXPECT_FALSE(found);
            EXPECT_EQ(hours, "untouched");
            EXPECT_EQ(minutes, "untouched");
            continue;
        }
        ASSERT_TRUE(found);
        // Past the meridian the time runs to the set, before it to the transit.
        EXPECT_EQ(west, c.azimuth_now > 180);
        // A cut minute n stands for n up to n + 1, so its middle is compared: 90.7 minutes left
        // reads as 1 and 30, and 90.5 is 0.2 away. The 0.6 leaves 0.1 minute, or 6 seconds, for
        // the computation.
        const double expected_minutes = ((west ? c.set : c.transit) - c.unix_seconds) / 60.0;
        // Whole minutes left, cut.
        EXPECT_NEAR(std::stoi(hours) * 60 + std::stoi(minutes) + 0.5, expected_minutes, 0.6)
            << hours << "h " << minutes << "m";
    }
}

TEST(Maths_Sky_Test, TimeToTransitAcrossLocalMidnight) {
    const maths m;
    const auto& c = astro_reference::kMidnightTransit;
    const Fixed_Clock clock(c.unix_seconds);  // 23:50 at UTC+1
    std::string hours, minutes;
    // Starts as true to show that the call writes it. The transit falls at 00:20 on the next local
    // day, so subtracting clock times without the date would give minus 23:30.
    bool west = true;
    ASSERT_TRUE(m.Time_To_Transit_Or_Set(hours, minutes, west, 1, 0, c.latitude, c.longitude, c.ra, c.dec));
    EXPECT_FALSE(west);
    EXPECT_EQ(hours, "0");
    EXPECT_EQ(minutes, "30");
}

TEST(Maths_Sky_Test, ConstellationsMatchReference) {
    const maths m;
    for (const auto& c : astro_reference::kConstellations)
        EXPECT_EQ(m.Constellation_At(c.ra, c.dec), c.abbreviation) << c.ra << " " << c.dec;
}

TEST(Maths_Sky_Test, ConstellationAcrossZeroHoursAndOffTheSky) {
    const maths m;
    // The right ascension is folded into one turn (720.5 becomes 0.5), but the declination is not:
    // past a pole the answer is "---". NaN and infinity cannot be folded and give the same.
    EXPECT_EQ(m.Constellation_At(360.0, 0.0), m.Constellation_At(0.0, 0.0));
    EXPECT_EQ(m.Constellation_At(-10.0, 0.0), m.Constellation_At(350.0, 0.0));
    EXPECT_EQ(m.Constellation_At(720.5, 20.0), m.Constellation_At(0.5, 20.0));
    EXPECT_EQ(m.Constellation_At(-0.0001, 10.0), m.Constellation_At(359.9999, 10.0));
    EXPECT_EQ(m.Constellation_At(10.0, 90.0), "UMi");
    EXPECT_EQ(m.Constellation_At(10.0, -90.0), "Oct");
    EXPECT_EQ(m.Constellation_At(10.0, 90.5), "---");
    EXPECT_EQ(m.Constellation_At(10.0, -95.0), "---");
    EXPECT_EQ(m.Constellation_At(std::nan(""), 0.0), "---");
    EXPECT_EQ(m.Constellation_At(10.0, std::nan("")), "---");
    EXPECT_EQ(m.Constellation_At(HUGE_VAL, 0.0), "---");
}

TEST(Maths_Sky_Test, LocalZoneNameFollowsTheZoneNow) {
    const maths m;
    const struct {
        const char* rule;
        long long now;
        const char* name;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1705320000LL, "CET"},   // 2024-01-15
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1721044800LL, "CEST"},  // 2024-07-15
        {"EST5EDT,M3.2.0,M11.1.0", 1705320000LL, "EST"},
        {"EST5EDT,M3.2.0,M11.1.0", 1721044800LL, "EDT"},
        {"UTC0", 1721044800LL, "UTC"},
    };
    for (const auto& c : cases) {
        // In these zone rules the sign runs against the usual one: CET-1 is one hour east of
        // Greenwich. The same rule must give two names for the two dates, so the name has to come
        // from the fixed time and not just from the zone.
        const Fixed_Zone zone(c.rule);
        const Fixed_Clock clock(c.now);
        EXPECT_EQ(m.Local_Zone_Name(), c.name) << c.rule;
    }
}

}  // namespace
