/*
 * Runs a table of typed texts through the cooler power parser and compares each result, with no
 * window or camera needed.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/main/thermal/thermal_values.h"

namespace {

TEST(Thermal_Values, TypedCoolerPowerIsItsLeadingNumberWithinZeroToHundred) {
    const struct {
        const char* text;
        // -1 means out of range, while text without a leading number gives 0. 4294967336 is 2^32 +
        // 40, so cut to 32 bits it would pass as 40.
        int power;
    } cases[] = {
        {"40", 40},         {"0", 0},          {"100", 100},   {" 7", 7},
        {"+7", 7},          {"45 %", 45},      {"12abc", 12},  {"", 0},
        {"abc", 0},         {"101", -1},       {"-5", -1},     {"-0", 0},
        // Numbers that would wrap round into range when narrowed.
        {"4294967336", -1}, {"99999999999999999999999", -1},  {"-99999999999999999999", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Thermal_Values::Typed_Cooler_Power(c.text), c.power) << '"' << c.text << '"';
}

}  // namespace
