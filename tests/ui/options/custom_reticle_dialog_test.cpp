// The radius field's reading of typed text.

#include "ui/options/custom_reticle_dialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(Parse_Radius, ReadsTheLeadingNumberOfWhatWasTyped) {
    struct Case {
        const char* text;
        int32_t radius;
    };
    const Case cases[] = {
        {"75", 75},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-40", -40},
        {"  +8", 8},
        {"\t 0015", 15},
        {"- 5", 0},      // a sign must touch its digits
        {"7 5", 7},      // typing stops at the first blank after the digits
        {"3.9", 3},
        {"99999999999", std::numeric_limits<int32_t>::max()},
        {"-99999999999", std::numeric_limits<int32_t>::min()},
        {"2147483647", std::numeric_limits<int32_t>::max()},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse_Radius(c.text), c.radius) << '"' << c.text << '"';
}

}  // namespace
