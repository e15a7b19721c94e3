/*
 * Checks how coordinates become sexagesimal texts and how such texts are read back. Kind 0 treats
 * the value as degrees shown in hours, 15 to the hour, and kind 1 shows degrees. Tables pin single
 * cases, a sweep compares the formatter with an independent printf version, and another sweep
 * feeds formatted texts to the colon parser. The two groups of readers refuse bad input
 * differently: Parse_DMS and Parse_Colon_Coordinate return a marker value, while
 * Sexagesimal_To_Degrees and Texts_To_Degrees throw.
 */
#include "astro/maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Korvinex_INDI::maths;

// Returned for a text that cannot be read; there is no exception, so a caller must test for it
// before using the number.
constexpr double kNotRead = -9999.9;

// wxString converts a plain narrow literal by the current locale, which could spoil the two-byte
// degree sign.
wxString W(const char* utf8) { return wxString::FromUTF8(utf8); }

struct Format_Case {
    int kind;
    // unit_marks chooses h or the degree sign, m and s instead of colons. two_digit_hours pads the
    // hours and has an effect just for kind 0 with unit marks.
    bool unit_marks, two_digit_hours;
    double value;
    const char* text;  // UTF-8 of the wide text
};

TEST(Maths_Texts_Test, FormatsCoordinates) {
    // -5.052 splits into 5 degrees, 0.052 * 60 = 3.12 minutes and 0.12 * 60 = 7.2 seconds. 75.78 /
    // 15 is the same 5.052, as hours. Values are rounded as a whole before they are split, so
    // 12.9999999 becomes 13:00:00.00 and not 12:59:60.00.
    const Format_Case cases[] = {
        {1, false, false, -5.052, "-5:03:07.20"},
        {0, false, false, 187.5, "12:30:00.00"},
        {1, false, false, -0.5, "-0:30:00.00"},          // sign from the value
        {1, false, false, 12.9999999, "13:00:00.00"},     // carries into the degree
        {1, false, false, 12.5 + 59.5 / 3600, "12:30:59.50"},
        {1, false, false, 12.5 + 59.996 / 3600, "12:31:00.00"},
        {1, true, false, -5.052, "-5\xC2\xB0 03m 07.20s"},
        {1, true, true, -5.052, "-5\xC2\xB0 03m 07.20s"},  // no effect on degrees
        {0, true, false, 75.78, "5h 03m 07.20s"},
        {0, true, true, 75.78, "05h 03m 07.20s"},
        {0, true, true, 0.0, "00h 00m 00.00s"},
        {0, true, false, 0.0, "0h 00m 00.00s"},
        {0, true, true, -75.78, "-5h 03m 07.20s"},
        {0, true, true, -7.5, "-00h 30m 00.00s"},        // under one hour keeps its sign
        {0, true, false, -7.5, "-0h 30m 00.00s"},
        // Around 0h/24h and the poles.
        {0, false, false, 359.9999, "23:59:59.98"},
        {0, false, false, 360.0, "24:00:00.00"},
        {0, false, false, 0.00001, "0:00:00.00"},
        {1, false, false, 90.0, "90:00:00.00"},
        {1, false, false, -90.0, "-90:00:00.00"},
        {1, false, false, -89.999999, "-90:00:00.00"},
        {2, true, false, 51.4769, "51\xC2\xB0 28m 36.84s"},
        {3, true, false, -0.0014, "-0\xC2\xB0 00m 05.04s"},
    };
    const maths m;
    for (const Format_Case& c : cases) {
        EXPECT_EQ(m.Format_Coordinate_W(c.kind, c.unit_marks, c.two_digit_hours, c.value), W(c.text))
            << c.value << " kind " << c.kind;
    }
}

// Every form of the texts, over values across the sky and past it, against
// the texts put together with printf from the rounded hundredths of a second.
TEST(Maths_Texts_Test, CoordinateTextsAreThePrintfTexts) {
    const maths m;
    // Builds the expected text from an integer count of hundredths, so no carry between the fields
    // can be missed.
    const auto printf_text = [](int kind, bool unit_marks, bool two_digit_hours, double value) {
        const double v = kind == 0 ? value / 15.0 : value;
        // The sign comes from the value before rounding, so a tiny negative value keeps its minus
        // even when the digits are all zero.
        const bool negative = !(v >= 0.0);
        // 360000 hundredths make one degree or hour. 5.052 gives 1818720: 5 whole, 1818720 / 6000
        // = 303 and 303 % 60 = 3 minutes, with 720 hundredths left as 07.20.
        const long long hundredths = std::llround(std::fabs(v) * 360000.0);
        const double whole = static_cast<double>(hundredths / 360000);
        char minutes[8], seconds[16], units[32];
        std::snprintf(minutes, sizeof minutes, "%02d", static_cast<int>((hundredths / 6000) % 60));
        std::snprintf(seconds, sizeof seconds, "%05.2f", static_cast<double>(hundredths % 6000) / 100.0);
        // A negative value of one hour or more is not padded: -75.78 gives "-5h", while -7.5 gives
        // "-00h".
        const bool two = unit_marks && kind == 0 && two_digit_hours && (!negative || whole == 0);
        std::snprintf(units, sizeof units, two ? "%02.0f" : "%.0f", whole);
        const std::string sign = negative ? "-" : "";
        if (!unit_marks) return sign + units + ":" + minutes + ":" + seconds;
        if (kind == 0) return sign + units + "h " + minutes + "m " + seconds + "s";
        // The narrow text has the degree sign as one Latin-1 byte, unlike the UTF-8 pair in the
        // tables. The space after it also ends the hex escape.
        return sign + units + "\xB0 " + minutes + "m " + seconds + "s";
    };
    int checked = 0;
    // The uneven step scatters the fractions of a minute. About 10900 values in two kinds and
    // three forms make some 65600 comparisons.
    for (double v = -400.0; v <= 400.0; v += 0.0731377) {
        for (int kind : {0, 1}) {
            for (int form = 0; form < 3; ++form) {
                const bool unit_marks = form > 0;
                const bool two_digit_hours = form == 2;
                // Stops at the first mismatch, which avoids thousands of similar messages.
                ASSERT_EQ(m.Format_Coordinate(kind, unit_marks, two_digit_hours, v),
                          printf_text(kind, unit_marks, two_digit_hours, v))
                    << v << " kind " << kind << " form " << form;
                ++checked;
            }
        }
    }
    // Guards against a loop that runs too few rounds and so proves nothing.
    EXPECT_GT(checked, 60000);
}

TEST(Maths_Texts_Test, NarrowTextCarriesTheLatin1DegreeSign) {
    const maths m;
    // A lone B0 byte is not valid UTF-8, so this text must not be passed to FromUTF8.
    EXPECT_EQ(m.Format_Coordinate(1, true, false, -5.052), "-5\xB0 03m 07.20s");
    EXPECT_EQ(m.Format_Coordinate(0, true, true, 75.78), "05h 03m 07.20s");
    EXPECT_EQ(m.Format_Coordinate(1, false, false, -0.5), "-0:30:00.00");
}

TEST(Maths_Texts_Test, ColonDms) {
    const maths m;
    // The 0 does not mean hours here: -12.5 stays in degrees, where kind 0 of Format_Coordinate
    // would give -0:50:00.00.
    EXPECT_EQ(m.Format_Colon_DMS_W(-12.5, 0), "-12:30:00.00");
    EXPECT_EQ(m.Format_Colon_DMS_W(7.25, 5), "7:15:00.00");
}

TEST(Maths_Texts_Test, NumberTexts) {
    const maths m;
    EXPECT_EQ(m.Two_Digits(7), "07");
    EXPECT_EQ(m.Seconds_Text(7.3), "07.30");
    // Seconds alone have no minute to carry into, so 59.999 shows as 60.00. A coordinate must
    // therefore be rounded before it is split, not field by field.
    EXPECT_EQ(m.Seconds_Text(59.999), "60.00");
    EXPECT_EQ(m.Format_Two_Digits_W(123), "123");
    EXPECT_EQ(m.Format_Seconds_W(0.0), "00.00");
}

// Works on the pieces of the text without reading them as numbers. Missing pieces become 0, but a
// piece that is present and empty stays empty, as "::" shows. A fourth piece is dropped and a kind
// other than 0 or 1 gives "error".
TEST(Maths_Texts_Test, ColonToUnitText) {
    const maths m;
    EXPECT_EQ(m.Colon_To_Unit_Text("12:34:56.7", 0), "12h 34' 56.7''");
    EXPECT_EQ(m.Colon_To_Unit_Text("12:34:56.7", 1), W("12\xC2\xB0 34' 56.7''"));
    EXPECT_EQ(m.Colon_To_Unit_Text("12:34:56.7", 2), "error");
    EXPECT_EQ(m.Colon_To_Unit_Text("12:5", 0), "12h 5' 0''");
    EXPECT_EQ(m.Colon_To_Unit_Text("-3", 1), W("-3\xC2\xB0 0' 0''"));
    EXPECT_EQ(m.Colon_To_Unit_Text("1:2:3:4", 0), "1h 2' 3''");
    EXPECT_EQ(m.Colon_To_Unit_Text("", 0), "h 0' 0''");
    EXPECT_EQ(m.Colon_To_Unit_Text("::", 0), "h ' ''");
}

struct Parse_Case {
    const char* degrees;
    const char* minutes;
    const char* seconds;
    int kind;
    double expected;
};

TEST(Maths_Texts_Test, ParsesDegreesMinutesSeconds) {
    // The sign must be taken from the text, because "-0" as a number has lost it. Minutes and
    // seconds then add away from zero: -12 with 3600 seconds is -13. A sign on the seconds is
    // ignored, whereas negative minutes are refused. Whole degrees must fit an int, so 2147483648
    // fails where -2147483648 passes.
    const Parse_Case cases[] = {
        // Well formed.
        {"-0", "30", "0", 1, -0.5},
        {"12", "30", "0", 0, 187.5},
        {"12", "30", "36", 1, 12.51},
        {"+12", "30", "1.5e1", 1, 12.5 + 15.0 / 3600},
        {"12", "30", ".5", 1, 12.5 + 0.5 / 3600},
        {"12", "30", "5.", 1, 12.5 + 5.0 / 3600},
        {"12", "30", "-30", 1, 12.5 + 30.0 / 3600},  // seconds count by size
        {"12", "75", "0", 1, 13.25},                 // no range test
        {"-12", "0", "3600", 1, -13.0},
        {"24", "0", "0", 0, 360.0},
        {"0", "0", "0", 0, 0.0},
        {"-90", "0", "0", 1, -90.0},
        {"90", "0", "0.5", 1, 90.0 + 0.5 / 3600},
        {"070000", "0", "0", 1, 70000.0},  // beyond libnova's 16-bit field
        {"-2147483648", "0", "0", 1, -2147483648.0},
        // Malformed.
        {"12.5", "0", "0", 1, kNotRead},
        {"12", "30", "", 1, kNotRead},
        {"", "0", "0", 1, kNotRead},
        {" 12", "0", "0", 1, kNotRead},
        {"12 ", "0", "0", 1, kNotRead},
        {"12-", "0", "0", 1, kNotRead},
        {"1-2", "0", "0", 1, kNotRead},
        {"--12", "0", "0", 1, kNotRead},
        {"0x1A", "0", "0", 1, kNotRead},
        {"12", "0", "1e", 1, kNotRead},
        {"12", "0", "1e+", 1, kNotRead},
        {"12", "0", "1-", 1, kNotRead},
        {"12", "0", "+.", 1, kNotRead},
        {"12", "0", "1,5", 1, kNotRead},
        {"12", "0", "nan", 1, kNotRead},
        {"12", "0", "INF", 1, kNotRead},
        {"12", "0", "1e999", 1, kNotRead},
        {"12", "-5", "0", 1, kNotRead},
        {"12", "+5x", "0", 1, kNotRead},
        {"2147483648", "0", "0", 1, kNotRead},
    };
    const maths m;
    for (const Parse_Case& c : cases) {
        const double got = m.Parse_DMS(c.degrees, c.minutes, c.seconds, c.kind);
        // The marker goes through the same comparison, so a malformed row that yields some
        // ordinary number fails.
        EXPECT_NEAR(got, c.expected, 1e-9) << '"' << c.degrees << "\" \"" << c.minutes << "\" \"" << c.seconds
                                           << "\" kind " << c.kind;
    }
}

TEST(Maths_Texts_Test, ParsesColonCoordinates) {
    const maths m;
    // These values are exact in binary, which allows EXPECT_EQ. Missing pieces count as 0 and
    // pieces after the third are ignored, but an empty piece makes the text unreadable.
    EXPECT_EQ(m.Parse_Colon_Coordinate("12", 1), 12.0);
    EXPECT_EQ(m.Parse_Colon_Coordinate("12:30", 1), 12.5);
    EXPECT_EQ(m.Parse_Colon_Coordinate("12:30:00:99", 1), 12.5);
    EXPECT_EQ(m.Parse_Colon_Coordinate("-0:30", 1), -0.5);
    EXPECT_EQ(m.Parse_Colon_Coordinate("12:30", 0), 187.5);
    // One second of time is 15 arcseconds, or 1/240 degree, so 0.01 second short of 24 hours is
    // 0.01 / 240 degree short of 360.
    EXPECT_NEAR(m.Parse_Colon_Coordinate("23:59:59.99", 0), 360.0 - 0.01 / 240, 1e-9);
    EXPECT_EQ(m.Parse_Colon_Coordinate("24:00:00", 0), 360.0);
    EXPECT_EQ(m.Parse_Colon_Coordinate("-90:00:00", 1), -90.0);
    EXPECT_EQ(m.Parse_Colon_Coordinate("", 1), kNotRead);
    EXPECT_EQ(m.Parse_Colon_Coordinate("12::", 1), kNotRead);
    EXPECT_EQ(m.Parse_Colon_Coordinate(":30:00", 1), kNotRead);
    EXPECT_EQ(m.Parse_Colon_Coordinate("12h30", 1), kNotRead);
    EXPECT_EQ(m.Parse_Colon_Coordinate("12:30:0 0", 1), kNotRead);
}

// What the panels show, read back, is the value to the hundredth of a second.
TEST(Maths_Texts_Test, FormattedTextsReadBack) {
    const maths m;
    int checked = 0;
    for (int kind = 0; kind < 2; ++kind) {
        const double lo = kind == 0 ? 0.0 : -90.0;
        const double hi = kind == 0 ? 360.0 : 90.0;
        // A step that lands on every part of a minute, 59.x seconds included.
        for (double v = lo; v <= hi; v += 0.0137137) {
            const std::string text = m.Format_Coordinate(kind, false, false, v);
            const double back = m.Parse_Colon_Coordinate(text, kind);
            // Rounding to hundredths loses at most 0.005 second. For kind 0 that is a second of
            // time, 15 times larger on the sky, about 0.00002 degree.
            const double tolerance = (kind == 0 ? 15.0 : 1.0) * 0.005 / 3600 + 1e-12;
            ASSERT_NEAR(back, v, tolerance) << text;
            ++checked;
        }
    }
    EXPECT_GT(checked, 30000);
}

TEST(Maths_Texts_Test, FurtherConversions) {
    const maths m;
    int d, mi, s;
    // The seconds are cut to a whole number, 56.25 to 56. For a negative value the parts carry the
    // sign themselves, so -12.5 gives -12 and -30.
    m.Split_Sexagesimal(12.515625, d, mi, s);  // exact in binary: 12° 30' 56.25"
    EXPECT_EQ(d, 12);
    EXPECT_EQ(mi, 30);
    EXPECT_EQ(s, 56);
    m.Split_Sexagesimal(-12.5, d, mi, s);
    EXPECT_EQ(d, -12);
    EXPECT_EQ(mi, -30);
    EXPECT_EQ(s, 0);

    EXPECT_DOUBLE_EQ(m.Sexagesimal_To_Decimal(12, 30, 36), 12.51);

    EXPECT_DOUBLE_EQ(m.Sexagesimal_To_Degrees("12", "30", "0", 0), 187.5);
    EXPECT_DOUBLE_EQ(m.Sexagesimal_To_Degrees("-1", "30", "0", 0), -22.5);
    EXPECT_DOUBLE_EQ(m.Sexagesimal_To_Degrees("-0", "30", "0", 1), -0.5);
    // An unknown kind returns 0 without an error, which looks the same as a real coordinate of 0.
    EXPECT_DOUBLE_EQ(m.Sexagesimal_To_Degrees("1", "0", "0", 2), 0.0);
    EXPECT_THROW(m.Sexagesimal_To_Degrees("x", "0", "0", 1), std::invalid_argument);
    // The limits themselves are accepted: 360 degrees of either sign and 24 hours.
    EXPECT_DOUBLE_EQ(m.Sexagesimal_To_Degrees("-360", "0", "0", 1), -360.0);
    EXPECT_DOUBLE_EQ(m.Sexagesimal_To_Degrees("24", "0", "0", 0), 360.0);
    // Values that are no coordinate are refused, never folded into one: the
    // most negative int once came back positive.
    for (const auto& [d, mi, s, kind] : std::vector<std::tuple<const char*, const char*, const char*, int>>{
             {"-2147483648", "0", "0", 1},
             {"-2147483648", "0", "0", 0},
             {"361", "0", "0", 1},
             {"25", "0", "0", 0},
             {"10", "60", "0", 1},
             {"10", "-1", "0", 1},
             {"10", "0", "60", 1},
             {"10", "0", "-0.5", 1},
             {"10", "0", "nan", 1},
         }) {
        // Minutes and seconds must be at least 0 and below 60. Parse_DMS differs: it takes 75
        // minutes, and seconds with a minus sign.
        EXPECT_THROW(m.Sexagesimal_To_Degrees(d, mi, s, kind), std::out_of_range) << d << " " << mi << " " << s;
    }

    EXPECT_DOUBLE_EQ(m.Texts_To_Degrees("-12", "30", "0", 1), -12.5);
    EXPECT_DOUBLE_EQ(m.Texts_To_Degrees("-0", "30", "0", 1), -0.5);
    EXPECT_DOUBLE_EQ(m.Texts_To_Degrees("12", "30", "0", 0), 187.5);
    // An empty piece throws here, where Parse_DMS returns its marker.
    EXPECT_THROW(m.Texts_To_Degrees("12", "", "0", 1), std::invalid_argument);

    // The spaced forms pad degrees and hours to two digits, also behind a minus sign, and the flag
    // adds the unit marks. Format_Coordinate_Spaced_W answers "Error" for kind 2, but
    // Format_Coordinate_Rounded_W takes it as degrees.
    EXPECT_EQ(m.Format_Coordinate_Spaced_W(0, true, 187.5), "12h 30' 00.00''");
    EXPECT_EQ(m.Format_Coordinate_Spaced_W(1, true, 5.052), W("05\xC2\xB0 03' 07.20''"));
    EXPECT_EQ(m.Format_Coordinate_Spaced_W(1, false, -5.052), "-05 03 07.20");
    EXPECT_EQ(m.Format_Coordinate_Spaced_W(1, false, 12.9999999), "13 00 00.00");
    EXPECT_EQ(m.Format_Coordinate_Spaced_W(2, false, 5.0), "Error");
    EXPECT_EQ(m.Format_Coordinate_Rounded_W(2, true, 5.052), W("05\xC2\xB0 03' 07.20''"));
    EXPECT_EQ(m.Format_Coordinate_Rounded_W(0, false, 75.78), "05 03 07.20");
}

}  // namespace
