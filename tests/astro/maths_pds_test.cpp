/*
 * Checks the calendar arithmetic of Maths_PDS: Julian dates to and from calendar dates, shifts
 * between UTC and local time, and the refusal of dates before the Gregorian limit. Expected dates
 * are built with Make and compared as text through Show, so a failure prints two readable dates.
 * Exceptions are turned into text by Error_Of and compared with the expected message.
 * Julian_Date_Now depends on the current time, so a test that needs a known instant keeps a
 * Fixed_Clock alive around the call.
 */
#include "astro/maths_pds.h"

#include "astro_test_support.h"
#include "reference_values.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using Korvinex::Maths_PDS;
using astro_test::Fixed_Clock;

// Compared with the whole of what(), so rewording the message in Maths_PDS fails these tests.
const char* const kPreGregorian = "Function does not support pre-Gregorian calendar";

// Fills the six calendar fields without checking them, which lets the folding test pass day 32 or
// minute -1. utc_offset is not set here.
Date_Time Make(int y, int mo, int d, int h, int mi, int s) {
    Date_Time t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    return t;
}

// Leaves utc_offset out of the text, so that field needs a comparison of its own.
std::string Show(const Date_Time& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// Another exception type is not caught and fails the test. A call that returns normally gives "no
// error", which cannot equal an expected message.
template <typename F>
std::string Error_Of(F call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(Maths_PDS_Test, JulianDateNowMatchesReferenceInstants) {
    const Maths_PDS pds;
    for (const auto& c : astro_reference::kJulian) {
        SCOPED_TRACE(c.unix_seconds);
        const Fixed_Clock clock(c.unix_seconds);
        // Doubles near 2.46 million lie about 4.7e-10 day apart (40 microseconds), so the
        // tolerance is some twenty steps of the type.
        EXPECT_NEAR(pds.Julian_Date_Now(), c.julian_date, 1e-8);  // under a millisecond
    }
}

TEST(Maths_PDS_Test, JulianDateBackToTheSameWholeSecond) {
    const Maths_PDS pds;
    for (const auto& c : astro_reference::kJulian) {
        const Date_Time expected = Make(c.year, c.month, c.day, c.hour, c.minute, c.second);
        // A Julian date can round to just below a whole second; cutting it there would show the
        // second before, which this exact comparison catches.
        EXPECT_EQ(Show(pds.Julian_To_Local(c.julian_date, 0, 0)), Show(expected));
    }
}

// A time of day converted there and back never loses its last second.
TEST(Maths_PDS_Test, EverySecondOfADaySurvivesAZeroShift) {
    const Maths_PDS pds;
    int wrong = 0;
    std::string first_wrong;
    for (int s = 0; s < 86400; ++s) {
        // Second 3661 becomes 01:01:01: 3661 / 3600 is 1, 61 % 60 is 1 and 3661 % 60 is 1.
        const Date_Time t = Make(2024, 2, 29, s / 3600, (s / 60) % 60, s % 60);
        const Date_Time back = pds.Shift_To_Local(0, 0, t);
        const Date_Time utc = pds.Shift_To_UTC(0, 0, t);
        if (Show(back) != Show(t) || Show(utc) != Show(t)) {
            // Keeps the text of the first mismatch and just counts the rest, so that a broken
            // conversion does not print 86400 failures.
            if (wrong++ == 0) first_wrong = Show(t) + " -> " + Show(back) + " / " + Show(utc);
        }
    }
    EXPECT_EQ(wrong, 0) << first_wrong;
}

TEST(Maths_PDS_Test, JulianToCalendarFollowsMeeus) {
    const Maths_PDS pds;
    // Julian days begin at noon, so the whole number 2451545.0 is noon of 1 January 2000 and the
    // day comes out as 1.5.
    Calendar_Date c = pds.Julian_To_Calendar(2451545.0);
    EXPECT_EQ(c.year, 2000);
    EXPECT_EQ(c.month, 1);
    EXPECT_DOUBLE_EQ(c.day, 1.5);

    // 2299160.5 is midnight at the start of 15 October 1582, the first Gregorian day; a tenth of a
    // day later gives 15.1.
    c = pds.Julian_To_Calendar(2299160.6);
    EXPECT_EQ(c.year, 1582);
    EXPECT_EQ(c.month, 10);
    EXPECT_NEAR(c.day, 15.1, 1e-6);

    c = pds.Julian_To_Calendar(2460370.25);  // leap day 2024 at 18:00
    EXPECT_EQ(c.month, 2);
    EXPECT_NEAR(c.day, 29.75, 1e-9);

    // The limit itself is refused, not just the values below it.
    EXPECT_EQ(Error_Of([&] { pds.Julian_To_Calendar(2299160.5); }), kPreGregorian);
    EXPECT_EQ(Error_Of([&] { pds.Julian_To_Local(2299160.5, 0, 0); }), kPreGregorian);
}

struct Shift_Case {
    const char* name;
    Date_Time utc;
    // Hours, fractional or negative: local is utc plus both. For "west of UTC", -9.5 + 1 = -8.5
    // hours takes 02:15:30 back to 17:45:30 of the day before.
    double offset, dst;
    Date_Time local;
};

// Shift_To_Local turns utc into local, and Shift_To_UTC turns it back.
TEST(Maths_PDS_Test, ShiftsCarryAcrossDayMonthAndYear) {
    const Shift_Case cases[] = {
        {"into April", Make(2023, 3, 31, 23, 30, 0), 1, 1, Make(2023, 4, 1, 1, 30, 0)},
        {"into the new year", Make(2023, 12, 31, 23, 59, 59), 1, 1, Make(2024, 1, 1, 1, 59, 59)},
        {"back to a leap day", Make(2024, 3, 1, 0, 30, 0), -5, 0, Make(2024, 2, 29, 19, 30, 0)},
        {"back to 28 February", Make(2023, 3, 1, 0, 30, 0), -5, 0, Make(2023, 2, 28, 19, 30, 0)},
        {"2100 is no leap year", Make(2100, 3, 1, 3, 0, 0), -4, -1, Make(2100, 2, 28, 22, 0, 0)},
        {"half-hour zone", Make(2024, 12, 31, 20, 0, 0), 5.5, 0, Make(2025, 1, 1, 1, 30, 0)},
        {"three-quarter zone", Make(2024, 6, 30, 23, 59, 59), 5.75, 0, Make(2024, 7, 1, 5, 44, 59)},
        {"west of UTC", Make(2024, 1, 1, 2, 15, 30), -9.5, 1, Make(2023, 12, 31, 17, 45, 30)},
        {"no shift", Make(2024, 7, 15, 10, 0, 0), 0, 0, Make(2024, 7, 15, 10, 0, 0)},
        {"from a whole day ahead", Make(2024, 7, 15, 10, 0, 0), 12, 12, Make(2024, 7, 16, 10, 0, 0)},
    };
    const Maths_PDS pds;
    for (const Shift_Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Show(pds.Shift_To_Local(c.offset, c.dst, c.utc)), Show(c.local));
        const Date_Time utc = pds.Shift_To_UTC(c.offset, c.dst, c.local);
        EXPECT_EQ(Show(utc), Show(c.utc));
        // The result carries the first amount alone, without dst, although both were subtracted
        // from the time.
        EXPECT_EQ(utc.utc_offset, c.offset);
        // Only the total of the two amounts matters.
        EXPECT_EQ(Show(pds.Shift_To_Local(c.dst, c.offset, c.utc)), Show(c.local));
        EXPECT_EQ(Show(pds.Shift_To_UTC(c.dst, c.offset, c.local)), Show(c.utc));
    }
}

TEST(Maths_PDS_Test, FoldsOutOfRangeFieldsIntoTheDate) {
    const Maths_PDS pds;
    // A field outside its range carries into the next larger one. 2024 is a leap year, so hour 24
    // of 28 February and minute -1 of 1 March both land on the 29th.
    EXPECT_EQ(Show(pds.Shift_To_Local(0, 0, Make(2024, 1, 32, 0, 0, 0))), "2024-02-01 00:00:00");
    EXPECT_EQ(Show(pds.Shift_To_Local(0, 0, Make(2024, 2, 28, 24, 0, 0))), "2024-02-29 00:00:00");
    EXPECT_EQ(Show(pds.Shift_To_Local(0, 0, Make(2024, 3, 1, 0, -1, 0))), "2024-02-29 23:59:00");
}

TEST(Maths_PDS_Test, RefusesTheJulianCalendar) {
    const Maths_PDS pds;
    // The date passed in is what is tested: 1583 is accepted although the result falls in 1582.
    // Passing that result in again is refused.
    const Date_Time utc = pds.Shift_To_UTC(1, 1, Make(1583, 1, 1, 0, 0, 0));
    EXPECT_EQ(Show(utc), "1582-12-31 22:00:00");
    EXPECT_EQ(Error_Of([&] { pds.Shift_To_Local(0, 0, utc); }), kPreGregorian);
    EXPECT_EQ(Error_Of([&] { pds.Shift_To_UTC(0, 0, utc); }), kPreGregorian);
    // January 1583 is tested before the January shift of the formula.
    EXPECT_EQ(Show(pds.Shift_To_Local(0, 0, Make(1583, 1, 1, 12, 0, 0))), "1583-01-01 12:00:00");

    // Julian_Date_Now shares the limit at the start of 1583, while Julian_To_Calendar above
    // accepts October 1582.
    const Fixed_Clock clock(-12212553601LL);  // 1582-12-31 23:59:59 UTC
    EXPECT_EQ(Error_Of([&] { pds.Julian_Date_Now(); }), kPreGregorian);
}

TEST(Maths_PDS_Test, TwoDigits) {
    const Maths_PDS pds;
    EXPECT_EQ(pds.Two_Digits(7), "07");
    EXPECT_EQ(pds.Two_Digits(0), "00");
    EXPECT_EQ(pds.Two_Digits(123), "123");
    EXPECT_EQ(pds.Two_Digits(2025), "2025");
    // Two is the least width, not a fixed one: longer numbers stay whole, and the minus sign
    // counts as a character.
    EXPECT_EQ(pds.Two_Digits(-5), "-5");
}

TEST(Maths_PDS_Test, NowFollowsTheSystemClockUnlessFixed) {
    const Maths_PDS pds;
    // 2440587.5 is the Julian date of the Unix epoch. Reading the clock before and after brackets
    // the tested call without needing to know the time.
    const double before = 2440587.5 + static_cast<double>(std::time(nullptr)) / 86400.0;
    const double now = pds.Julian_Date_Now();
    const double after = 2440587.5 + static_cast<double>(std::time(nullptr)) / 86400.0;
    EXPECT_GE(now, before - 1e-8);
    EXPECT_LE(now, after + 1e-8);
}

}  // namespace
