// The Sun warning, the Moon report and the telescope figures.
#include "astro/maths.h"

#include "astro_test_support.h"
#include "reference_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using Korvinex_INDI::maths;
using astro_test::Azimuth_Difference;
using astro_test::Fixed_Clock;
using astro_test::Offset_Position;

// Takes precedence over kUp: a target within 30 degrees of a risen Sun gets this text alone.
const std::string kNear =
    "WARNING: This slew will take you within 30 degrees of the Sun.\n\n"
    "Ensure that all safety precautions are taken.\n\nClick 'YES' to slew the mount.";
const std::string kUp =
    "WARNING: The Sun is above the horizon.\n\n"
    "Ensure that all safety precautions are taken.\n\nClick 'YES' to slew the mount.";

// The instant is in Unix seconds, the site in degrees.
struct Sun_Sky {
    const char* name;
    long long now;
    double latitude, longitude;
};

// Instants when the Sun is well up at the site: midsummer noon at Greenwich,
// and the March equinox at noon on the equator, when the Sun stands at 0h.
const Sun_Sky kDaySkies[] = {
    {"midsummer", 1718971200LL, 51.48, 0.0},
    {"equinox", 1710936000LL, 0.0, 0.0},
};

// The Sun's place comes from the class itself, so the test checks the angle and not the ephemeris.
// At midsummer the Sun's declination is about 23.4 degrees, and a point 29.5 degrees away at
// bearing 90 differs by about 31.7 degrees in right ascension. Comparing coordinates one by one
// would miss it.
TEST(Maths_Figures_Test, SunWarningByTrueAngleFromTheSun) {
    for (const Sun_Sky& sky : kDaySkies) {
        SCOPED_TRACE(sky.name);
        const Fixed_Clock clock(sky.now);
        maths m;
        double sun_ra = 0, sun_dec = 0;
        m.Body_Position("Sun", sun_ra, sun_dec);

        std::string text;
        ASSERT_TRUE(m.Sun_Warning(text, sun_ra, sun_dec, sky.latitude, sky.longitude));
        EXPECT_EQ(text, kNear);

        // All round the Sun, just inside and just outside 30 degrees.
        for (double bearing = 0; bearing < 360; bearing += 15) {
            for (double distance : {29.5, 30.5}) {
                double ra = 0, dec = 0;
                Offset_Position(sun_ra, sun_dec, distance, bearing, ra, dec);
                // Emptied so that the text of the previous point cannot pass for this one.
                text.clear();
                ASSERT_TRUE(m.Sun_Warning(text, ra, dec, sky.latitude, sky.longitude));
                EXPECT_EQ(text, distance < 30 ? kNear : kUp) << "bearing " << bearing << ", " << distance;
            }
        }
    }
}

TEST(Maths_Figures_Test, SunWarningAcrossZeroHours) {
    const Fixed_Clock clock(1710936000LL);  // the Sun at about 359.7 degrees
    maths m;
    std::string text;
    // A plain difference of 359.7 and 5 gives 354.7 degrees, but the true distance is about 5.3.
    ASSERT_TRUE(m.Sun_Warning(text, 5.0, 0.0, 0.0, 0.0));
    EXPECT_EQ(text, kNear);
    ASSERT_TRUE(m.Sun_Warning(text, 100.0, 0.0, 0.0, 0.0));
    EXPECT_EQ(text, kUp);
}

TEST(Maths_Figures_Test, NoSunWarningAtNight) {
    const Fixed_Clock clock(1718928000LL);  // midsummer midnight at Greenwich
    maths m;
    double sun_ra = 0, sun_dec = 0;
    m.Body_Position("Sun", sun_ra, sun_dec);
    std::string text = "kept";
    // Aimed at the Sun itself, yet no warning is due while it is below the horizon, and the
    // caller's text must stay as it was.
    EXPECT_FALSE(m.Sun_Warning(text, sun_ra, sun_dec, 51.48, 0.0));
    EXPECT_EQ(text, "kept");
}

// The first argument is the current fraction, the second the earlier one. The percentage is
// rounded up to tenths: 0.45612 gives 45.612 and then 45.7. The trend uses the rounded value, so
// two equal fractions of 0.4561 read as waxing, since 45.7 is more than 45.61.
TEST(Maths_Figures_Test, IlluminationText) {
    EXPECT_EQ(maths::Illumination_Text(0.45612, 0.40), "45.7% ( Waxing )");
    EXPECT_EQ(maths::Illumination_Text(0.457, 0.50), "45.7% ( Waning )");
    EXPECT_EQ(maths::Illumination_Text(0.4561, 0.4561), "45.7% ( Waxing )");  // rounded up, then compared
    EXPECT_EQ(maths::Illumination_Text(0.5, 0.6), "50% ( Waning )");
    EXPECT_EQ(maths::Illumination_Text(1.0, 0.99), "100% ( Waxing )");
    EXPECT_EQ(maths::Illumination_Text(0.0, 0.01), "0% ( Waning )");
    EXPECT_EQ(maths::Illumination_Text(0.0001, 0.0), "0.1% ( Waxing )");
}

TEST(Maths_Figures_Test, MoonIlluminationMatchesReference) {
    for (const auto& c : astro_reference::kLunarDisk) {
        SCOPED_TRACE(c.unix_seconds);
        const Fixed_Clock clock(c.unix_seconds);
        maths m;
        const std::string text = m.Moon_Report(0, 50.0, 10.0);
        double percent = -1;
        char trend[16] = "";
        ASSERT_EQ(std::sscanf(text.c_str(), "%lf%% ( %15s )", &percent, trend), 2) << text;
        // The reference is rounded up to tenths in the same way, so the tolerance of 0.3 covers
        // only the difference between the two calculations.
        EXPECT_NEAR(percent, std::ceil(c.fraction * 1000) / 10, 0.3) << text;
        EXPECT_STREQ(trend, c.fraction > c.fraction_day_before ? "Waxing" : "Waning");
    }
}

TEST(Maths_Figures_Test, MoonPositionMatchesReference) {
    for (const auto& c : astro_reference::kMoonPlaces) {
        SCOPED_TRACE(c.unix_seconds);
        const Fixed_Clock clock(c.unix_seconds);
        maths m;
        const std::string text = m.Moon_Report(1, c.latitude, c.longitude);
        double azimuth = -1, altitude = -1;
        char compass[8] = "", trend[16] = "", horizon[8] = "";
        // The field widths are one less than the buffers, leaving room for the final zero. All
        // five values must be read, so a change in the wording of the report fails here.
        ASSERT_EQ(std::sscanf(text.c_str(), "%lf Degrees ( %7s ) Altitude: %lf ( %15s | %7s Horizon )", &azimuth,
                              compass, &altitude, trend, horizon),
                  5)
            << text;
        // Compared around the circle, so that 359.96 and 0.02 count as 0.06 apart.
        EXPECT_LT(Azimuth_Difference(azimuth, c.azimuth), 0.1) << text;
        EXPECT_NEAR(altitude, c.altitude, 0.1) << text;
        EXPECT_EQ(compass, m.Compass_Point(c.azimuth)) << text;
        // Azimuth runs from north through east, so below 180 degrees the Moon is on the eastern
        // side and still climbing.
        EXPECT_STREQ(trend, c.azimuth < 180 ? "Increasing" : "Decreasing") << text;
        EXPECT_STREQ(horizon, c.altitude > 0 ? "Above" : "Below") << text;
    }
    maths m;
    // A report kind other than the two above gives an empty text.
    EXPECT_EQ(m.Moon_Report(2, 50.0, 10.0), "");
}

TEST(Maths_Figures_Test, TelescopeFigures) {
    // A Barlow or reducer of 0 means that none is fitted and counts as 1, so 1000 with 0 and 0.8
    // gives 800. The effective ratio uses the changed focal length: 1000 * 3 / 200 = 15. Unknown
    // kinds give 0.
    const struct {
        int kind;
        double focal, aperture, barlow, reducer, expected;
    } cases[] = {
        {Korvinex_INDI::Figure_Dawes_Limit, 1000, 100, 1, 1, 1.16},
        {Korvinex_INDI::Figure_Rayleigh_Limit, 1000, 100, 1, 1, 1.38},
        {Korvinex_INDI::Figure_Limiting_Magnitude, 1000, 100, 1, 1, 12.7},
        {Korvinex_INDI::Figure_None, 1000, 100, 1, 1, 0},
        {Korvinex_INDI::Figure_Focal_Ratio, 1000, 100, 1, 1, 10},
        {Korvinex_INDI::Figure_Effective_Focal_Length, 1000, 100, 2, 0.5, 1000},
        {Korvinex_INDI::Figure_Effective_Focal_Length, 1000, 100, 2, 1, 2000},
        {Korvinex_INDI::Figure_Effective_Focal_Length, 1000, 100, 0, 0, 1000},
        {Korvinex_INDI::Figure_Effective_Focal_Length, 1000, 100, 0, 0.8, 800},  // no Barlow
        {Korvinex_INDI::Figure_Effective_Focal_Ratio, 1000, 100, 2, 0.5, 10},
        {Korvinex_INDI::Figure_Effective_Focal_Ratio, 1000, 200, 3, 1, 15},
        {Korvinex_INDI::Figure_Effective_Focal_Ratio, 1000, 100, 2, 0, 20},  // no reducer
        {7, 1000, 100, 1, 1, 0},
        {-1, 1000, 100, 1, 1, 0},
    };
    const maths m;
    for (const auto& c : cases)
        EXPECT_NEAR(m.Telescope_Figure(c.kind, c.focal, c.aperture, c.barlow, c.reducer), c.expected, 1e-9)
            << "kind " << c.kind;
    // An aperture of 0 is not caught but divides through to infinity, so callers must be ready for
    // it.
    EXPECT_TRUE(std::isinf(m.Telescope_Figure(Korvinex_INDI::Figure_Focal_Ratio, 1000, 0, 1, 1)));
}

TEST(Maths_Figures_Test, FieldOfView) {
    const maths m;
    // 1000 pixels of 3.75 micrometres are 3.75 mm; over a focal length of 1000 mm that is 0.00375
    // radians, or 0.2149 degrees.
    EXPECT_NEAR(m.Field_Of_View(1000, 1000, 3.75), 0.2149, 5e-5);
    // The tight tolerance fixes the linear small-angle form. The arctangent form would differ by
    // about 0.0005 degrees here and fail.
    EXPECT_NEAR(m.Field_Of_View(4144, 400, 4.63), 4144 * 0.00463 / 400 * 180 / M_PI, 1e-12);
    EXPECT_DOUBLE_EQ(m.Product(m.Field_Of_View(1000, 1000, 3.75), 2.0), 2 * m.Field_Of_View(1000, 1000, 3.75));
}

}  // namespace
