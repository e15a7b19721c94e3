// The browser's row texts against the general conversions they stand in
// for: strtod, wxString::FromUTF8 and maths::Format_Coordinate_W.

#include "profiles/object_listing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "astro/maths.h"

namespace {

// Gives the same input to a listing conversion and to its general counterpart and compares the two
// results, so the expected values are computed at run time. Refused number texts are instead
// checked by the exception they raise and its message. Finite and infinite numbers are compared by
// bit pattern, because == takes 0.0 and -0.0 as equal and would let a lost sign through.
uint64_t Bits(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Numbers as the catalogue's texts hold them (SQLite writes a real with 15
// significant digits), and texts strtod reads in its own ways.
TEST(Object_Listing, NumbersReadAsStrtodReadsThem) {
    // By strtod's rules 1e400 overflows to infinity, 1e-400 underflows to zero, 0x1p3 is 8 and
    // leading whitespace is skipped.
    std::vector<std::string> texts = {"0",         "-0",          "0.0",        "83.8187",  "-5.3897",
                                      "359.999999999999", "1.0e-05",  "1e+300",     "2.2250738585072014e-308",
                                      "4.9e-324",  "1e-400",      "1e400",      "-1e400",   "Inf",
                                      "-Inf",      "inf",         "nan",        "+5",       "0x1p3",
                                      " 5",        "\t-7.25",    ".5",        "5.",          "00012.5000", "123456789012345678901234567890"};
    std::mt19937_64 random(4);
    std::uniform_real_distribution<double> angle(-360.0, 360.0);
    char buffer[64];
    for (int i = 0; i < 2000; ++i) {
        const double v = angle(random);
        // Odd rounds print 15 digits; even rounds print 17, enough to identify a double exactly.
        std::snprintf(buffer, sizeof buffer, i % 2 ? "%.15g" : "%.17g", v);
        texts.push_back(buffer);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const double expected = std::strtod(text.c_str(), nullptr);
        const double read = Listing_Number(text);
        // NaN has many bit patterns, so just being NaN is required here.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(read));
        else
            EXPECT_EQ(Bits(read), Bits(expected));
    }
}

TEST(Object_Listing, TextsThatAreNotWholeNumbersAreRefused) {
    // "5 " is refused although " 5" is accepted above: strtod would stop early in these texts, or
    // find no number at all.
    for (const char* text : {"", "5 ", "12:30:00", "abc", "1e", "--1", "5x"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Listing_Number(text), std::runtime_error);
    }
    try {
        Listing_Number("12h");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The catalogue value \"12h\" is not a number.");
    }
}

TEST(Object_Listing, TextsReadAsUtf8) {
    // The explicit length keeps the bytes after the embedded zero, where a plain literal would end
    // at "NGC".
    const std::string with_zero("NGC\0 after", 10);
    for (const std::string& text : {std::string(), std::string("NGC 1976"), std::string("Galaxy (Sb)"),
                                    std::string("Caf\xC3\xA9 \xCE\xA9"), std::string("bad \xFF byte"), with_zero,
                                    std::string(200, 'x')}) {
        SCOPED_TRACE(text);
        // c_str() makes the expected text end at the first zero byte, so with_zero must read as
        // "NGC".
        EXPECT_EQ(Listing_Text(text), wxString::FromUTF8(text.c_str()));
    }
}

// Both columns' texts over the range, at the seconds' rounding edges and
// beyond the range.
TEST(Object_Listing, CoordinatesAsFormatCoordinateWidePutsThem) {
    Korvinex_INDI::maths maths;
    std::vector<double> values = {0.0,     -0.0,   0.004166666,  359.99999, 360.0,  -90.0,   90.0,  -5.3897,
                                  83.8187, 1e-300, -1e-300,      -0.5,      400.0,  -400.0,  1e12,  -9999.0,
                                  std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 random(8);
    std::uniform_real_distribution<double> angle(-360.0, 360.0);
    for (int i = 0; i < 3000; ++i) values.push_back(angle(random));
    // One second of time is 1/240 degree, so s = 1 gives 0.995 s, about 0.0041458 degrees, and s =
    // 0 falls just below zero.
    for (int s = 0; s < 600; ++s) values.push_back(s / 240.0 - 0.005 / 240.0);  // 0.01 s of time either side
    for (double v : values) {
        SCOPED_TRACE(v);
        EXPECT_EQ(Listing_Coordinate(maths, 0, true, v), maths.Format_Coordinate_W(0, true, true, v));
        EXPECT_EQ(Listing_Coordinate(maths, 1, false, v), maths.Format_Coordinate_W(1, true, false, v));
    }
}

}  // namespace
