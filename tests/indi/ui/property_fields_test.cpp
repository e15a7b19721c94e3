// How the INDI control panel writes numbers into its fields and reads what
// the user typed: spin decimals, exact number texts, the coordinate vectors
// shown as d:mm:ss.ss, typed texts good and bad, and the switch widgets.
#include "indi/ui/property_fields.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "astro/maths.h"

namespace {

using namespace Property_Fields;

// Checks the conversions between INDI values and the panel's fields in both directions, mostly
// with tables of inputs and expected results. The vector and element names choose how a number is
// treated: known coordinates are written and read as sexagesimal, and other vectors as plain
// numbers. Building, updating and reading a field each have their own answer for an element they
// do not know, so the tables must be kept in step when a coordinate is added.
TEST(Property_Fields, KeysJoinTheirPartsWithColons) {
    EXPECT_EQ(Make_Key("CCD Simulator", "Main Control"), "CCD Simulator:Main Control");
    EXPECT_EQ(Make_Element_Key("Telescope Simulator", "EQUATORIAL_EOD_COORD", "RA"),
              "Telescope Simulator:EQUATORIAL_EOD_COORD:RA");
}

TEST(Property_Fields, SpinDigitsComeFromTheFormatsDecimals) {
    const struct {
        const char* format;
        int digits;
    } cases[] = {
        {"%g", 0}, {"%.2f", 2}, {"%8.3f", 3}, {"%10.6m", 6}, {"%.f", 0}, {"", 0},
        // All the decimals the format asks for, up to what a spin field shows.
        {"%.12f", 10}, {"%5.10f", 10}, {"%.7f", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(Spin_Digits(c.format), c.digits) << c.format;
}

TEST(Property_Fields, NumberTextsReadBackAsTheSameValue) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {20, "20"}, {-50, "-50"}, {0.1, "0.1"}, {3600, "3600"}, {1e-6, "1e-06"},
        // "%g" would write 1.04858e+06 and send 1048580 back.
        {1048575, "1048575"}, {123456.789, "123456.789"},
    };
    for (const auto& c : cases) EXPECT_EQ(Number_Text(c.value), c.text) << c.value;
    // Compared exactly, without a tolerance, because the text must give back the same double. 0.1
    // + 0.2, for instance, needs 17 significant digits to differ from 0.3.
    for (double value : {1.0 / 3.0, 0.1 + 0.2, 51.4769, 359.9995, 2.718281828459045, -1.0e-300})
        EXPECT_EQ(std::strtod(Number_Text(value).c_str(), nullptr), value) << Number_Text(value);
}

TEST(Property_Fields, AnElementWithoutARangeTakesAnyValue) {
    // Both limits belong to the range, as the -50 below shows.
    EXPECT_TRUE(In_Range(20, -50, 50));
    EXPECT_TRUE(In_Range(-50, -50, 50));
    EXPECT_FALSE(In_Range(50.5, -50, 50));
    EXPECT_FALSE(In_Range(-51, -50, 50));
    // INDI gives minimum equal to maximum for a number without range.
    EXPECT_TRUE(In_Range(1e9, 0, 0));
    // Equal limits mean no range whatever their value, not only when both are 0.
    EXPECT_TRUE(In_Range(-7, 5, 5));
    const Spin_Range own = Range_Of(-50, 50);
    EXPECT_EQ(own.minimum, -50);
    EXPECT_EQ(own.maximum, 50);
    // A spin field needs some limits, so an element without a range gets very wide ones instead of
    // 0 to 0, which would allow no other value.
    const Spin_Range open = Range_Of(0, 0);
    EXPECT_LT(open.minimum, -1e9);
    EXPECT_GT(open.maximum, 1e9);
}

TEST(Property_Fields, CoordinatesAreBuiltAsSexagesimalWhereThePanelKnowsThem) {
    Korvinex_INDI::maths maths;
    EXPECT_TRUE(Is_Sexagesimal_Format("%010.6m"));
    EXPECT_FALSE(Is_Sexagesimal_Format("%g"));
    EXPECT_FALSE(Is_Sexagesimal_Format(""));
    const struct {
        const char* vector;
        const char* element;
        double value;
        const char* text;
    } cases[] = {
        {"EQUATORIAL_EOD_COORD", "RA", 5.5, "5:30:00.00"},
        {"EQUATORIAL_EOD_COORD", "DEC", -45.5, "-45:30:00.00"},
        {"EQUATORIAL_EOD_COORD", "OTHER", 1, "ERROR"},
        {"GEOGRAPHIC_COORD", "LAT", 51.4769, "51:28:36.84"},
        {"GEOGRAPHIC_COORD", "LONG", 359.9995, "359:59:58.20"},
        {"TELESCOPE_PARK_POSITION", "PARK_HA", -1.25, "-1:15:00.00"},
        {"TELESCOPE_PARK_POSITION", "PARK_AZ", 3, "ERROR"},
        {"EQUATORIAL_PE", "RA_PE", 5.5, "ERROR"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sexagesimal_Build_Text(maths, c.vector, c.element, c.value), c.text) << c.vector << "." << c.element;
}

TEST(Property_Fields, ReportedNumbersAreShownByVectorAndElement) {
    Korvinex_INDI::maths maths;
    const struct {
        const char* vector;
        const char* element;
        double value;
        bool changes;
        const char* text;
    } cases[] = {
        {"EQUATORIAL_EOD_COORD", "RA", 12.5, true, "12:30:00.00"},
        {"TELESCOPE_PARK_POSITION", "PARK_DEC", 89.5, true, "89:30:00.00"},
        {"EQUATORIAL_EOD_COORD", "OTHER", 1, false, ""},
        {"GEOGRAPHIC_COORD", "LAT", -33.25, true, "-33:15:00.00"},
        {"GEOGRAPHIC_COORD", "ELEV", 1048575, true, "1048575"},
        {"CCD_TEMPERATURE", "CCD_TEMPERATURE_VALUE", -10.5, true, "-10.5"},
    };
    for (const auto& c : cases) {
        // Starts empty for each case, so a text left untouched compares equal to "".
        std::string text;
        EXPECT_EQ(Update_Text(maths, c.vector, c.element, c.value, text), c.changes) << c.element;
        EXPECT_EQ(text, c.text) << c.element;
    }
}

TEST(Property_Fields, TypedTextsAreReadByVectorAndElement) {
    Korvinex_INDI::maths maths;
    using R = Field_Reading;
    const struct {
        const char* vector;
        const char* element;
        const char* text;
        R::Result result;
        double value;
    } cases[] = {
        {"EQUATORIAL_EOD_COORD", "RA", "12:30:00", R::Value, 12.5},
        {"EQUATORIAL_EOD_COORD", "DEC", "-45:30", R::Value, -45.5},
        {"GEOGRAPHIC_COORD", "LAT", "10:30", R::Value, 10.5},
        {"GEOGRAPHIC_COORD", "LONG", "359:59:58.2", R::Value, 359.0 + 59.0 / 60 + 58.2 / 3600},
        {"GEOGRAPHIC_COORD", "ELEV", "1e3", R::Value, 1000},
        {"TELESCOPE_PARK_POSITION", "PARK_HA", "-1:15", R::Value, -1.25},
        {"EQUATORIAL_EOD_COORD", "OTHER", "anything", R::Keep, 0},
        {"TELESCOPE_PARK_POSITION", "PARK_AZ", "x", R::Keep, 0},
        {"CCD_TEMPERATURE", "CCD_TEMPERATURE_VALUE", "-10.25", R::Value, -10.25},
        {"CCD_TEMPERATURE", "CCD_TEMPERATURE_VALUE", "1e3", R::Value, 1000},
        // Slips in a coordinate are refused, not read as something else.
        {"EQUATORIAL_EOD_COORD", "DEC", "12:xx", R::Unreadable, 0},
        {"EQUATORIAL_EOD_COORD", "DEC", "12:75", R::Unreadable, 0},
        {"EQUATORIAL_EOD_COORD", "RA", "1:2:3:4", R::Unreadable, 0},
        {"EQUATORIAL_EOD_COORD", "RA", "5:30:60", R::Unreadable, 0},
        {"GEOGRAPHIC_COORD", "LAT", "", R::Unreadable, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " \"" + c.text + "\"");
        const Field_Reading reading = Read_Field(maths, c.vector, c.element, c.text);
        EXPECT_EQ(reading.result, c.result);
        // The value means something only for a reading that succeeded.
        if (c.result == R::Value) {
            // Adding sixtieths and 3600ths rounds, so exact equality would be too strict here.
            EXPECT_NEAR(reading.value, c.value, 1e-9);
        }
    }
}

TEST(Property_Fields, PlainNumbersThatDoNotReadAreRefusedWithAnError) {
    Korvinex_INDI::maths maths;
    // The whole text must be one finite number. strtod alone would skip the leading space, stop
    // quietly at the comma of "1,5", accept "nan" and "inf", and turn "1e999" into infinity. Such
    // texts throw, where a bad coordinate returns Unreadable.
    for (const char* text : {"abc", "", " 12", "12 ", "1,5", "nan", "inf", "-inf", "1e999"})
        EXPECT_THROW(Read_Field(maths, "CCD_GAIN", "GAIN", text), std::runtime_error) << "\"" << text << "\"";
}

TEST(Property_Fields, SwitchVectorsGetTheirWidgetsByRuleAndCount) {
    using L = Switch_Layout;
    const struct {
        int rule;
        int count;
        L::Kind kind;
        int width;
    } cases[] = {
        {0, 1, L::Buttons, 300}, {0, 2, L::Buttons, 150}, {0, 3, L::Choice, 300}, {0, 8, L::Choice, 300},
        {1, 1, L::Buttons, 300}, {1, 4, L::Buttons, 75},  {1, 7, L::Buttons, 42}, {1, 0, L::Buttons, 300},
        {2, 2, L::Check_Boxes, 0},
    };
    for (const auto& c : cases) {
        const Switch_Layout layout = Layout_Of(c.rule, c.count, 300);
        EXPECT_EQ(layout.kind, c.kind) << c.rule << "/" << c.count;
        // Check boxes do not share out the width, so theirs is not compared.
        if (c.kind != L::Check_Boxes) {
            EXPECT_EQ(layout.button_width, c.width) << c.rule << "/" << c.count;
        }
    }
}

}  // namespace
