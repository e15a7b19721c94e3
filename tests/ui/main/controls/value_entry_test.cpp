// Typed values of the value fields and the zoom field, and the texts the
// fields show.
#include <gtest/gtest.h>

#include <climits>

#include "ui/main/controls/value_entry.h"

namespace {

using namespace Value_Entry;

// Checks the conversions between what is typed or shown as text and the numbers behind the
// sliders, without opening a window. One table feeds Check_Typed_Value, and every row in it runs
// as a test with its own name. The remaining tests loop over small local tables or call the zoom
// and exposure functions directly. The two directions round differently: a typed percentage goes
// to the nearest step, while a shown percentage is cut down.
const char* const Percent_Error = "Value out of range\n\nValues should be entered as a percentage.";

struct Typed_Case {
    const char* name;
    const char* text;
    int minimum;
    int maximum;
    bool percent;
    bool accepted;
    int position;       // when accepted
    const char* error;  // when refused
};

class Typed_Values : public ::testing::TestWithParam<Typed_Case> {};

TEST_P(Typed_Values, GiveThePositionOrTheMessage) {
    const Typed_Case& c = GetParam();
    const Typed_Value typed = Check_Typed_Value(c.text, c.minimum, c.maximum, c.percent);
    // Stops here on a wrong verdict, since the position means something only for accepted text and
    // the error only for refused text.
    ASSERT_EQ(typed.accepted, c.accepted) << typed.error;
    if (c.accepted)
        EXPECT_EQ(typed.position, c.position);
    else
        EXPECT_EQ(typed.error, c.error);
}

// Must stay above the table and unchanged: the rows keep the pointer from c_str(), not a copy of
// the text.
const std::string Native_Error = "Value out of range for this control.\n\nMinimum = -10 Maximum = 300";

// Worked rows: 33 % of 10..20 is 10 + 3.3, rounded to 13. For the wide range, 99 times 2000000000
// no longer fits 32 bits, yet the result must be 980000000. The 0 in a refused row is a filler
// that is not compared.
const Typed_Case Typed_Cases[] = {
    // Percentages: 0 % is the minimum, 100 % the maximum, steps rounded.
    {"PercentZeroIsTheMinimum", "0", 20, 520, true, true, 20, ""},
    {"PercentHundredIsTheMaximum", "100", 20, 520, true, true, 520, ""},
    {"PercentOfOneStepRangeZero", "0", 0, 1, true, true, 0, ""},
    {"PercentOfOneStepRangeHalfRoundsUp", "50", 0, 1, true, true, 1, ""},
    {"PercentRoundsToTheNearestStep", "33", 10, 20, true, true, 13, ""},
    {"PercentWithItsSign", " 42 %", 0, 1000, true, true, 420, ""},
    {"PercentOfAWideRangeDoesNotOverflow", "99", -1000000000, 1000000000, true, true, 980000000,
     ""},
    {"PercentAboveHundred", "101", 20, 520, true, false, 0, Percent_Error},
    {"PercentNegative", "-1", 20, 520, true, false, 0, Percent_Error},
    {"PercentBeyondAnInt", "99999999999", 0, 100, true, false, 0, Percent_Error},
    {"TextThatIsNoNumberReadsAsZero", "abc", 20, 520, true, true, 20, ""},
    // Native units: the slider's range, both ends included.
    {"NativeMinimum", "-10", -10, 300, false, true, -10, ""},
    {"NativeMaximum", "300", -10, 300, false, true, 300, ""},
    {"NativeBelowTheMinimum", "-11", -10, 300, false, false, 0, Native_Error.c_str()},
    {"NativeAboveTheMaximum", "301", -10, 300, false, false, 0, Native_Error.c_str()},
    {"NativeFarBeyond", "-99999999999", -10, 300, false, false, 0, Native_Error.c_str()},
};

// GoogleTest needs these names to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Entry, Typed_Values, ::testing::ValuesIn(Typed_Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// -5 in -10..10 lies 5 of 20 steps up, hence 25 %. In 3..3 the span is zero, so the text must be 0
// % without a division by it.
TEST(Value_Text, PercentOfTheRangeTruncatedOrThePosition) {
    const struct {
        int position, minimum, maximum;
        bool percent;
        const char* text;
    } cases[] = {
        {0, 0, 500, true, "0 %"},      {500, 0, 500, true, "100 %"},
        {249, 0, 500, true, "49 %"},   {-5, -10, 10, true, "25 %"},
        {7, 3, 3, true, "0 %"},        {249, 0, 500, false, "249"},
        {-7, -10, 10, false, "-7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Value_Text(c.position, c.minimum, c.maximum, c.percent), c.text)
            << c.position << " of " << c.minimum << ".." << c.maximum;
}

// Too large a zoom is accepted and lowered, so 500 gives 300, whereas zero, negative, empty and
// non-numeric texts are refused.
TEST(Typed_Zoom, HeldAtTheSliderMaximumAndNothingBelowOnePercent) {
    const struct {
        const char* text;
        bool accepted;
        int percent;
    } cases[] = {
        {"150", true, 150}, {"150 %", true, 150}, {"1", true, 1},     {"300", true, 300},
        {"500", true, 300}, {"0", false, 0},      {"-20", false, 0},  {"abc", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        const Typed_Zoom zoom = Check_Typed_Zoom(c.text);
        EXPECT_EQ(zoom.accepted, c.accepted) << '"' << c.text << '"';
        if (c.accepted) {
            EXPECT_EQ(zoom.percent, c.percent) << '"' << c.text << '"';
        }
    }
    // Positions below 1 are raised to 1, so the slider cannot give a zoom of zero.
    EXPECT_EQ(Zoom_Of_Position(0), 1);
    EXPECT_EQ(Zoom_Of_Position(-3), 1);
    EXPECT_EQ(Zoom_Of_Position(250), 250);
}

// The second argument is the number of camera units in a millisecond: 2500999 / 1000 is cut to
// 2500. The 40000000000 row needs a 64-bit exposure.
TEST(Exposure_Text, WholeMillisecondsTruncated) {
    EXPECT_EQ(Exposure_Ms_Text(2500999, 1000), "2500 ms");
    EXPECT_EQ(Exposure_Ms_Text(999, 1000), "0 ms");
    EXPECT_EQ(Exposure_Ms_Text(40000000000LL, 1000), "40000000 ms");
    // A camera that gives no units is taken as counting milliseconds.
    EXPECT_EQ(Exposure_Ms_Text(75, 0), "75 ms");
}

}  // namespace
