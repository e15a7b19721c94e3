// The exposure scale: the ranges a camera is offered by its exposure limits,
// and the slider bounds each range gives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/main/exposure/exposure_ranges.h"

namespace {

using Items = std::vector<std::string>;

// These three appear together once the camera's maximum reaches 1000 ms. The cases at 500 and 999
// ms expect the single item "Milliseconds" in their place.
const Items Short_Ranges = {"Range: 1 to 100 ms", "Range: 1 to 500 ms", "Range: 1 to 1000 ms"};
// Expected as a block from a maximum of 180000 ms, including the last item, although it runs on to
// 5 minutes. At 179999 ms "Range: 1s to Max" stands here instead.
const Items Second_And_Minute_Ranges = {"Range: 1 to 30 sec", "Range: 30 to 60 sec",
                                        "Range: 1 to 2 Minutes", "Range: 2 to 5 Minutes"};

// Keeps the order of the parts, which matters because the lists are later compared element by
// element.
Items Join(std::initializer_list<Items> parts) {
    Items all;
    for (const Items& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One camera and the list expected for it. The limits and the slider bounds are in the camera's
// own units, not in milliseconds.
struct List_Case {
    const char* name;
    int64_t minimum;
    int64_t maximum;
    // Camera units per millisecond: 1000 for a microsecond camera, 10 for steps of 100 µs, 1 for
    // whole milliseconds.
    int units;
    // When false, the list is just "Native" and the bounds are the camera's raw limits.
    bool can_set;
    Items items;
    // Zero-based, so a leading "Microseconds" shifts it: "Range: 1 to 1000 ms" is 3 with that item
    // and 2 without.
    int selection;
    // Lower bound of the selected item: one millisecond in camera units, or the camera's minimum
    // if that is higher, as with 5 in the 999 ms case.
    int64_t low;
    int64_t high;
};

// The maxima sit on both sides of each threshold: 999, 1000 and 1001 ms, 179999 and 180000 ms,
// 300000 and 300001 ms. "Microseconds" leads the list only where the minimum is below one
// millisecond, so 32 of 1000 units gives it and 1 of 1 does not.
TEST(Exposure_Range_Items, RangesByTheCameraMaximum) {
    // Being 64-bit, it also keeps the products in 64 bits; 6000000 * us is 6000000000, too large
    // for a 32-bit int.
    constexpr int64_t us = 1000;  // units per millisecond of a microsecond camera
    const List_Case cases[] = {
        {"1000 ms, below a millisecond", 32, 1000 * us, 1000, true,
         Join({{"Microseconds"}, Short_Ranges}), 3, 1000, 1000 * us},
        {"1000 ms, whole milliseconds", 1, 1000, 1, true, Short_Ranges, 2, 1, 1000},
        {"500 ms, below a millisecond", 32, 500 * us, 1000, true,
         {"Microseconds", "Milliseconds"}, 1, 1000, 500 * us},
        {"999 ms, whole milliseconds", 5, 999, 1, true, {"Milliseconds"}, 0, 5, 999},
        {"1001 ms", 1, 1001, 1, true, Join({Short_Ranges, {"Range: 1s to Max"}}), 2, 1, 1000},
        {"179999 ms", 32, 179999 * us, 1000, true,
         Join({{"Microseconds"}, Short_Ranges, {"Range: 1s to Max"}}), 3, 1000, 1000 * us},
        {"180000 ms", 1, 180000, 1, true, Join({Short_Ranges, Second_And_Minute_Ranges}), 2, 1,
         1000},
        {"300000 ms", 1, 300000, 1, true, Join({Short_Ranges, Second_And_Minute_Ranges}), 2, 1,
         1000},
        {"300001 ms", 1, 300001, 1, true,
         Join({Short_Ranges, Second_And_Minute_Ranges, {"Range: 5 to 10 Minutes"}}), 2, 1, 1000},
        {"100 minutes", 32, 6000000 * us, 1000, true,
         Join({{"Microseconds"}, Short_Ranges, Second_And_Minute_Ranges,
               {"Range: 5 to 10 Minutes", "Range: 10 to 20 Minutes", "Range: 20 to 30 Minutes",
                "Range: 30 to 40 Minutes", "Range: 40 to 50 Minutes", "Range: 50 to 60 Minutes",
                "Greater than 120 Minutes"}}),
         3, 1000, 1000 * us},
        {"60 minutes exactly", 1, 3600000, 1, true,
         Join({Short_Ranges, Second_And_Minute_Ranges,
               {"Range: 5 to 10 Minutes", "Range: 10 to 20 Minutes", "Range: 20 to 30 Minutes",
                "Range: 30 to 40 Minutes", "Range: 40 to 50 Minutes", "Range: 50 to 60 Minutes"}}),
         2, 1, 1000},
        {"120 minutes exactly", 1, 7200000, 1, true,
         Join({Short_Ranges, Second_And_Minute_Ranges,
               {"Range: 5 to 10 Minutes", "Range: 10 to 20 Minutes", "Range: 20 to 30 Minutes",
                "Range: 30 to 40 Minutes", "Range: 40 to 50 Minutes", "Range: 50 to 60 Minutes",
                "Greater than 120 Minutes"}}),
         2, 1, 1000},
        {"three hours", 32, 10800000LL * us, 1000, true,
         Join({{"Microseconds"}, Short_Ranges, Second_And_Minute_Ranges,
               {"Range: 5 to 10 Minutes", "Range: 10 to 20 Minutes", "Range: 20 to 30 Minutes",
                "Range: 30 to 40 Minutes", "Range: 40 to 50 Minutes", "Range: 50 to 60 Minutes",
                "Range: 60 to 120 Minutes", "Greater than 120 Minutes"}}),
         3, 1000, 1000 * us},
        // Counts in 100 µs units; a minimum of one unit is below a millisecond.
        {"100 µs units", 1, 50000, 10, true, Join({{"Microseconds"}, Short_Ranges,
                                                   {"Range: 1s to Max"}}),
         3, 10, 10000},
        {"cannot set by value", 1, 5000, 10, false, {"Native"}, 0, 1, 5000},
    };
    for (const List_Case& c : cases) {
        const Exposure_Range_List list =
            Exposure_Range_Items(c.minimum, c.maximum, c.units, c.can_set);
        // Fails on a missing, extra or misplaced item alike.
        EXPECT_EQ(list.items, c.items) << c.name;
        EXPECT_EQ(list.selection, c.selection) << c.name;
        EXPECT_EQ(list.low, c.low) << c.name;
        EXPECT_EQ(list.high, c.high) << c.name;
    }
}

using Kind = Exposure_Range::Kind;

// The camera's limits are the same for every row, so a row holds only the item's text and the
// result expected for it.
struct Range_Case {
    const char* item;
    // Not a matter of length alone: "Range: 1s to Max" is Short even up to 100 minutes, while
    // "Range: 1 to 30 sec" starts at the same second and is Long.
    Kind kind;
    int64_t low;
    int64_t high;
};

// The text alone picks the range, so items that the list would not offer this camera, such as
// "Milliseconds", still get bounds. A text that names no range, the empty one included, gives
// Unknown with both bounds 0.
TEST(Exposure_Range_Of, BoundsOfEachItemForA100MinuteCamera) {
    constexpr int64_t u = 1000;
    constexpr int64_t minimum = 32;
    constexpr int64_t maximum = 6000000 * u;  // 100 minutes
    // From "Range: 1 to 30 sec" to "Range: 50 to 60 Minutes" each upper bound is the next lower
    // bound, so the long ranges leave no gap.
    const Range_Case cases[] = {
        {"Microseconds", Kind::Short, minimum, 1 * u},
        {"Milliseconds", Kind::Short, 1 * u, maximum},
        {"Range: 1 to 100 ms", Kind::Short, 1 * u, 100 * u},
        {"Range: 1 to 500 ms", Kind::Short, 1 * u, 500 * u},
        {"Range: 1 to 1000 ms", Kind::Short, 1 * u, 1000 * u},
        {"Range: 1s to Max", Kind::Short, 1000 * u, maximum},
        {"Range: 1 to 30 sec", Kind::Long, 1000 * u, 30000 * u},
        {"Range: 30 to 60 sec", Kind::Long, 30000 * u, 60000 * u},
        {"Range: 1 to 2 Minutes", Kind::Long, 60000 * u, 120000 * u},
        {"Range: 2 to 5 Minutes", Kind::Long, 120000 * u, 300000 * u},
        {"Range: 5 to 10 Minutes", Kind::Long, 300000 * u, 600000 * u},
        {"Range: 10 to 20 Minutes", Kind::Long, 600000 * u, 1200000 * u},
        {"Range: 20 to 30 Minutes", Kind::Long, 1200000 * u, 1800000 * u},
        {"Range: 30 to 40 Minutes", Kind::Long, 1800000 * u, 2400000 * u},
        {"Range: 40 to 50 Minutes", Kind::Long, 2400000 * u, 3000000 * u},
        {"Range: 50 to 60 Minutes", Kind::Long, 3000000 * u, 3600000 * u},
        // Capped at the camera's maximum.
        {"Range: 60 to 120 Minutes", Kind::Long, 3600000 * u, maximum},
        // From 60 minutes, not 120, to the camera's maximum.
        {"Greater than 120 Minutes", Kind::Long, 3600000 * u, maximum},
        {"Text Entry Mode", Kind::Text_Entry, minimum, maximum},
        {"Native", Kind::Unknown, 0, 0},
        {"", Kind::Unknown, 0, 0},
    };
    for (const Range_Case& c : cases) {
        const Exposure_Range range = Exposure_Range_Of(c.item, minimum, maximum, int(u));
        EXPECT_EQ(range.kind, c.kind) << c.item;
        EXPECT_EQ(range.low, c.low) << c.item;
        EXPECT_EQ(range.high, c.high) << c.item;
    }
}

TEST(Exposure_Range_Of, LongRangesStopAtAShortMaximum) {
    // A camera of 45 seconds, counting milliseconds.
    const Exposure_Range range = Exposure_Range_Of("Range: 30 to 60 sec", 1, 45000, 1);
    EXPECT_EQ(range.kind, Kind::Long);
    EXPECT_EQ(range.low, 30000);
    // The item's own end of 60000 lies past the camera's 45000, so the upper bound is cut while
    // the kind and the lower bound stay.
    EXPECT_EQ(range.high, 45000);
    // Takes milliseconds, units per millisecond and a maximum in units: 30000 * 1000 is 30000000,
    // under the limit and returned as it is.
    EXPECT_EQ(Cap_Exposure_Units(30000, 1000, 45000000), 30000000);
    // 60000 * 1000 would be 60000000, so the maximum is returned instead.
    EXPECT_EQ(Cap_Exposure_Units(60000, 1000, 45000000), 45000000);
}

}  // namespace
