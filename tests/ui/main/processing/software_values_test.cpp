// What the software image controls make of typed values and slider
// positions, and the fine and coarse ranges of the stretch sliders.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ui/main/processing/software_values.h"

namespace {

using namespace Software_Values;

struct Entry_Case {
    const char* text;
    std::optional<int> position;
};

TEST(Software_Values, TypedGammaBecomesTruncatedTenths) {
    const Entry_Case cases[] = {{"0.1", 1},         {"7", 70},           {"7.0", 70},
                                {"2.55", 25},       {"1", 10},           {" 2.5 ", 25},
                                {"0.05", std::nullopt}, {"7.5", std::nullopt}, {"-1", std::nullopt},
                                {"", std::nullopt}, {"abc", std::nullopt}, {"2.5x", std::nullopt},
                                {"nan", std::nullopt}, {"inf", std::nullopt}};
    for (const Entry_Case& c : cases) EXPECT_EQ(Gamma_Position(c.text), c.position) << '"' << c.text << '"';
}

TEST(Software_Values, TypedLevelsAreOffsetBy255) {
    const Entry_Case cases[] = {{"-255", 0},          {"255", 510},          {"0", 255},
                                {"10", 265},          {"256", std::nullopt}, {"-256", std::nullopt},
                                {"1.5", std::nullopt}, {"", std::nullopt},    {"99999999999999999999", std::nullopt}};
    for (const Entry_Case& c : cases) EXPECT_EQ(Level_Position(c.text), c.position) << '"' << c.text << '"';
}

TEST(Software_Values, FieldTextsOfPositions) {
    EXPECT_EQ(Gamma_Text(10), "1");
    EXPECT_EQ(Gamma_Text(25), "2.5");
    EXPECT_EQ(Level_Text(0), "-255");
    EXPECT_EQ(Level_Text(510), "255");
    EXPECT_EQ(Gain_Text(100), "1");
    EXPECT_EQ(Gain_Text(25), "0.25");
    EXPECT_FLOAT_EQ(Gain_Of(150), 1.5f);
    EXPECT_STREQ(Display_Performance_Name(0), "Max Quality");
    EXPECT_STREQ(Display_Performance_Name(4), "Faster Update / Lower Quality");
    EXPECT_STREQ(Display_Performance_Name(9), "Max Speed / Lower Quality");
}

// The sliders' neutral positions leave every value as it is; the other
// rows are the gamma, contrast and brightness the fields show.
TEST(Software_Values, TableRowsAreNamedBySliderPositions) {
    for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(Gamma_Entry(10, v), v) << v;
        ASSERT_EQ(Contrast_Entry(255, v), v) << v;
        ASSERT_EQ(Brightness_Entry(255, v), v) << v;
    }
    EXPECT_EQ(Gamma_Entry(20, 64), 127);  // gamma 2.0: 255 x (64 / 255)^0.5
    EXPECT_EQ(Gamma_Entry(5, 128), 64);   // gamma 0.5: 255 x (128 / 255)^2
    EXPECT_EQ(Gamma_Entry(0, 255), 255);  // row 0 is row 1, never a division by zero
    EXPECT_EQ(Brightness_Entry(265, 100), 110);
    EXPECT_EQ(Brightness_Entry(0, 100), 0);
    EXPECT_EQ(Contrast_Entry(510, 129), 255);  // contrast 255: everything past the middle is white
    EXPECT_EQ(Contrast_Entry(0, 200), 128);    // contrast -255: flat grey
    EXPECT_EQ(Contrast_Entry(511, 127), 0);    // the last row stays finite
}

TEST(Software_Values, FineRangesCentreOnThePositionAndCoarseKeepsIt) {
    Slider_Range stretch = Stretch_Start;
    stretch = Fine_Range(stretch, Stretch_Fine_Span);
    EXPECT_EQ(stretch.minimum, 1801);
    EXPECT_EQ(stretch.maximum, 2801);
    EXPECT_EQ(stretch.position, 2301);
    stretch = Coarse_Range(stretch);
    EXPECT_EQ(stretch.minimum, 1);
    EXPECT_EQ(stretch.maximum, 10000);
    EXPECT_EQ(stretch.position, 2301);

    Slider_Range black = Black_Point_Start;
    black.position = 2000;
    black = Fine_Range(black, Black_Point_Fine_Span);
    EXPECT_EQ(black.minimum, 2000);
    EXPECT_EQ(black.maximum, 2500);
    EXPECT_EQ(black.position, 2250);
    // The black point stays a fraction of the coarse range while fine.
    EXPECT_DOUBLE_EQ(Black_Point(black, 2250), 0.225);
    EXPECT_DOUBLE_EQ(Stretch_Factor(1801), 180100.0);
}

}  // namespace
