// The texts of the exposure modes: a filter's exposure ratio in the
// countdown and the seconds a digital camera's shutter speed stands for.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/main/exposure/exposure_mode_texts.h"

namespace {

TEST(Exposure_Mode_Texts, FilterRatioHasAtMostThreeDecimals) {
    const std::vector<std::pair<double, const char*>> cases = {
        {1.5, "1.5"},     {2.0, "2"},       {0.33333, "0.333"}, {1.23456, "1.235"},
        {10.0, "10"},     {100.25, "100.25"}, {0.0004, "0"},    {0.9999, "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Filter_Ratio_Text(c.first), c.second) << c.first;
}

TEST(Exposure_Mode_Texts, ShutterSpeedSecondsFromTheLeadingNumber) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"30", 30},      {"2", 2},          {"2.5", 2},   {"1/250", 1},     {" 15", 15},
        {"Bulb", 0},     {"Error", 0},      {"", 0},      {"1/4000", 1},    {"-1", -1},
        {"99999999999", 0},  // does not fit: no exposure rather than a wrong one
    };
    for (const auto& c : cases) EXPECT_EQ(Shutter_Speed_Seconds(c.first), c.second) << c.first;
}

}  // namespace
