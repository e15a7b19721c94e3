// Typed exposures: what a text gives in milliseconds, which texts are
// refused with which message, and the check of a value against the camera's
// range.

#include <gtest/gtest.h>

#include <string>

#include "ui/main/exposure/exposure_entry.h"

namespace {

using Kind = Typed_Exposure::Kind;

struct Typed_Case {
    const char* text;
    Kind kind;
    int ms;  // Value only
};

TEST(Read_Typed_Exposure, TextsGiveMillisecondsOrAreRefused) {
    const Typed_Case cases[] = {
        {"15ms", Kind::Value, 15},
        {"15MS", Kind::Value, 15},
        {"70s", Kind::Value, 70000},
        {"1m30s", Kind::Value, 90000},
        {"2M15S", Kind::Value, 135000},
        {"1m", Kind::Value, 60000},
        {"2m", Kind::Value, 120000},
        {"150s", Kind::Value, 150000},
        {" 7 ms", Kind::Value, 7},
        // "ms" is looked for before "m": the number before it wins.
        {"1m5ms", Kind::Value, 1},
        // Zero and negative values are read; the range check refuses them.
        {"0ms", Kind::Value, 0},
        {"0s", Kind::Value, 0},
        {"-5s", Kind::Value, -5000},
        {"2147483647ms", Kind::Value, 2147483647},
        {"35791m", Kind::Value, 2147460000},
        // Microseconds are refused wherever "us" stands.
        {"500us", Kind::Microseconds, 0},
        {"500US", Kind::Microseconds, 0},
        {"1mus", Kind::Microseconds, 0},
        // Not a value: the format message.
        {"", Kind::Not_A_Value, 0},
        {"15", Kind::Not_A_Value, 0},
        {"500u", Kind::Not_A_Value, 0},
        {"ms", Kind::Not_A_Value, 0},
        {"s", Kind::Not_A_Value, 0},
        {"m30s", Kind::Not_A_Value, 0},
        {"1m s", Kind::Not_A_Value, 0},
        {"5s1m", Kind::Not_A_Value, 0},
        // Beyond 32 bits, as typed or once multiplied: never wraps into
        // some other exposure.
        {"2147483648ms", Kind::Not_A_Value, 0},
        {"99999999999s", Kind::Not_A_Value, 0},
        {"35792m", Kind::Not_A_Value, 0},
        {"2147484s", Kind::Not_A_Value, 0},
        {"71583m", Kind::Not_A_Value, 0},
    };
    for (const Typed_Case& c : cases) {
        const Typed_Exposure typed = Read_Typed_Exposure(c.text);
        EXPECT_EQ(typed.kind, c.kind) << '"' << c.text << '"';
        if (c.kind == Kind::Value) {
            EXPECT_EQ(typed.ms, c.ms) << '"' << c.text << '"';
        }
    }
}

TEST(Read_Typed_Exposure, RefusalMessagesNameTheFormat) {
    EXPECT_EQ(std::string(Microseconds_Refused_Text),
              "Microseconds are not currently implemented for typing exposure values.\n\nYou must "
              "use the exposure slider.");
    const std::string help = Exposure_Format_Help_Text;
    EXPECT_EQ(help.rfind("Exposure values must be entered in the correct format", 0), 0u);
    for (const char* sample : {">>> 15 millisecond exposure: Type: 15ms\n",
                               ">>> 70 second exposure: Type: 70s\n",
                               ">>> 1 minute and 30 seconds: Type: 1m30s\n\n"})
        EXPECT_NE(help.find(sample), std::string::npos) << sample;
}

// ---- The check against the camera's range.

using Outcome = Typed_Exposure_Check::Outcome;

std::string Range_Text(const std::string& minimum, const std::string& maximum) {
    return "The exposure value entered is outside the range supported by the connected "
           "camera.\n\nMinimum Exposure: " +
           minimum + "\nMaximum Exposure: " + maximum +
           "\n\nPlease enter a valid exposure within the range specified above.";
}

struct Check_Case {
    const char* name;
    int ms;
    int units;
    int64_t minimum;
    int64_t maximum;
    Outcome outcome;
    int64_t camera_units;     // Apply only
    std::string range_text;   // Out_Of_Range only
};

TEST(Check_Typed_Exposure, ValuesAgainstTheCameraRange) {
    const Check_Case cases[] = {
        {"microsecond camera", 250, 1000, 32, 2000000000, Outcome::Apply, 250000, ""},
        {"millisecond camera", 90000, 1, 1, 3600000, Outcome::Apply, 90000, ""},
        {"at the maximum", 1000, 1000, 32, 1000000, Outcome::Apply, 1000000, ""},
        {"below one millisecond", 0, 1000, 32, 1000000, Outcome::Not_A_Value, 0, ""},
        {"negative", -5000, 1000, 32, 1000000, Outcome::Not_A_Value, 0, ""},
        // One millisecond above a one-second camera; its minimum reads in
        // microseconds because it is below one millisecond.
        {"above a short maximum", 1001, 1000, 32, 1000000, Outcome::Out_Of_Range, 0,
         Range_Text("32 us", "1000 ms")},
        {"above a long maximum", 3600001, 1000, 32, 3600000000LL, Outcome::Out_Of_Range, 0,
         Range_Text("32 us", "1h 0m 0s")},
        {"below a millisecond minimum", 1, 1, 2, 100000, Outcome::Out_Of_Range, 0,
         Range_Text("2 ms", "1m 40s")},
        // A camera counting 100 µs units: one unit is 100 microseconds.
        {"hundred microsecond units", 20000, 10, 1, 100000, Outcome::Out_Of_Range, 0,
         Range_Text("100 us", "10 s")},
        // 40 minutes in microseconds is beyond 32 bits and is compared as it is.
        {"40 minutes on a 30 minute camera", 2400000, 1000, 32, 1800000000LL,
         Outcome::Out_Of_Range, 0, Range_Text("32 us", "30m 0s")},
        {"40 minutes on a 60 minute camera", 2400000, 1000, 32, 3600000000LL, Outcome::Apply,
         2400000000LL, ""},
    };
    for (const Check_Case& c : cases) {
        const Typed_Exposure_Check check =
            Check_Typed_Exposure(c.ms, c.units, c.minimum, c.maximum);
        EXPECT_EQ(check.outcome, c.outcome) << c.name;
        if (c.outcome == Outcome::Apply) {
            EXPECT_EQ(check.camera_units, c.camera_units) << c.name;
        }
        if (c.outcome == Outcome::Out_Of_Range) {
            EXPECT_EQ(check.range_text, c.range_text) << c.name;
        }
    }
}

}  // namespace
