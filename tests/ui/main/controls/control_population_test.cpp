// The arithmetic and lists of the control population.

#include <gtest/gtest.h>

#include "ui/main/controls/control_population.h"

namespace {

using namespace Control_Population;
using Entries = std::vector<std::string>;

// A percentage is the value's distance from the minimum over the width of the range: 100 in 0 to
// 400 gives 25, and -50 in -50 to 50 gives 0 because it is the minimum itself. 2 in 0 to 3 is
// 66.67 and shows as 66.
TEST(Control_Population, ValueTextByUnitsAndControl) {
    struct Case {
        int control;
        int minimum;
        int maximum;
        int value;
        bool percent;
        const char* text;
    };
    const Case cases[] = {
        {4, 0, 400, 100, true, "25 %"},
        {4, 0, 400, 100, false, "100"},
        {4, 0, 400, 400, true, "100 %"},
        {6, -50, 50, -50, true, "0 %"},
        // Truncated, never rounded up.
        {5, 0, 3, 2, true, "66 %"},
        // White balance is always native.
        {11, 0, 200, 50, true, "50"},
        {12, 0, 200, 50, true, "50"},
        {13, 0, 200, 50, true, "50"},
        {14, 0, 200, 50, true, "50"},
        {15, 0, 200, 50, true, "25 %"},
        // A range without room has no percentage to show.
        {7, 5, 5, 5, true, "0 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Value_Text(c.control, c.minimum, c.maximum, c.value, c.percent), c.text)
            << c.control << " " << c.value;
}

// Binning counts from 1 up to its argument. Levels put "Off" in front, so a maximum of 3 makes
// four entries, 0 leaves "Off" alone and -1 gives an empty list. Sensors count from 0 and keep one
// entry even for 0 or a negative count.
TEST(Control_Population, ChoiceEntries) {
    EXPECT_EQ(Binning_Entries(4), (Entries{"1x1", "2x2", "3x3", "4x4"}));
    EXPECT_EQ(Binning_Entries(1), (Entries{"1x1"}));
    EXPECT_TRUE(Binning_Entries(0).empty());
    EXPECT_EQ(Level_Entries(3), (Entries{"Off", "1", "2", "3"}));
    EXPECT_EQ(Level_Entries(0), (Entries{"Off"}));
    EXPECT_TRUE(Level_Entries(-1).empty());
    EXPECT_EQ(Sensor_Entries(2), (Entries{"0", "1"}));
    EXPECT_EQ(Sensor_Entries(-9999), (Entries{"0"}));
    EXPECT_EQ(Sensor_Entries(0), (Entries{"0"}));
}

// The index -1 is what a wx choice reports with nothing selected. It gets 30000 ms, the same as
// index 3.
TEST(Control_Population, CoolerIntervalBySelection) {
    const std::pair<int, int> cases[] = {{0, 1000}, {1, 5000}, {2, 10000}, {3, 30000}, {-1, 30000}};
    for (const auto& c : cases) EXPECT_EQ(Cooler_Interval_Ms(c.first), c.second) << c.first;
}

// The range is the sensor's size less the frame's, and the start is half of it, rounded down: 1920
// - 641 leaves 1279, so x is 639. One axis without room is enough to make the region immovable.
TEST(Control_Population, RegionCentredOnTheSensor) {
    struct Case {
        int max_width, max_height, width, height;
        int range_x, range_y, x, y;
        bool movable;
    };
    const Case cases[] = {
        {1920, 1080, 640, 480, 1280, 600, 640, 300, true},
        {1920, 1080, 641, 481, 1279, 599, 639, 299, true},
        // As wide as the sensor: locked even though it is lower.
        {1920, 1080, 1920, 480, 0, 600, 0, 300, false},
        {1920, 1080, 640, 1080, 1280, 0, 640, 0, false},
        // A frame larger than the (binned) sensor has no room, never a negative one.
        {959, 540, 960, 540, 0, 0, 0, 0, false},
    };
    // These are EXPECT checks, so a wrong range does not hide a wrong start in the same row. The
    // size in the message tells which row failed.
    for (const Case& c : cases) {
        const Roi_Layout roi = Centre_Roi(c.max_width, c.max_height, c.width, c.height);
        EXPECT_EQ(roi.range_x, c.range_x) << c.width << "x" << c.height;
        EXPECT_EQ(roi.range_y, c.range_y) << c.width << "x" << c.height;
        EXPECT_EQ(roi.x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(roi.y, c.y) << c.width << "x" << c.height;
        EXPECT_EQ(roi.movable, c.movable) << c.width << "x" << c.height;
    }
}

}  // namespace
