/*
 * Turns a camera's exposure limits into the range items it can offer, and a chosen item back into
 * slider bounds. Limits and bounds are in camera units, with units counting how many make one
 * millisecond; the tables hold milliseconds and are scaled on use. The two directions meet only
 * through the item text, so a name offered by Exposure_Range_Items must be spelled exactly as in
 * Range_Rows. "Native" has no row and comes back as Unknown. Nothing is remembered between calls.
 */
#include "ui/main/exposure/exposure_ranges.h"

#include <algorithm>
#include <limits>

#include "ui/main/exposure/exposure_entry.h"

const char* const Text_Entry_Mode_Item = "Text Entry Mode";

namespace {

struct Range_Row {
    const char* item;
    int64_t low_ms;   // -1: the camera's minimum
    int64_t high_ms;  // -1: the camera's maximum; -2: one millisecond in units
    bool capped;      // high is capped at the camera's maximum
    bool long_range;
};

// Every range item with its bounds in milliseconds.
const Range_Row Range_Rows[] = {
    {"Microseconds", -1, -2, false, false},
    {"Milliseconds", 1, -1, false, false},
    {"Range: 1 to 100 ms", 1, 100, false, false},
    {"Range: 1 to 500 ms", 1, 500, false, false},
    {"Range: 1 to 1000 ms", 1, 1000, false, false},
    {"Range: 1s to Max", 1000, -1, false, false},
    {"Range: 1 to 30 sec", 1000, 30000, true, true},
    {"Range: 30 to 60 sec", 30000, 60000, true, true},
    {"Range: 1 to 2 Minutes", 60000, 120000, true, true},
    {"Range: 2 to 5 Minutes", 120000, 300000, true, true},
    {"Range: 5 to 10 Minutes", 300000, 600000, true, true},
    {"Range: 10 to 20 Minutes", 600000, 1200000, true, true},
    {"Range: 20 to 30 Minutes", 1200000, 1800000, true, true},
    {"Range: 30 to 40 Minutes", 1800000, 2400000, true, true},
    {"Range: 40 to 50 Minutes", 2400000, 3000000, true, true},
    {"Range: 50 to 60 Minutes", 3000000, 3600000, true, true},
    {"Range: 60 to 120 Minutes", 3600000, 7200000, true, true},
    // Starts at 60 minutes, as the users of the old scale know it.
    {"Greater than 120 Minutes", 3600000, -1, false, true},
};

// Minute ranges offered once the camera's maximum passes their start.
struct Minute_Range {
    // Equal to the item's start and compared with a strict greater-than: a maximum of exactly
    // 600000 ms gets 5 to 10 minutes but not 10 to 20.
    int above_ms;
    const char* item;
};
const Minute_Range Minute_Ranges[] = {
    {300000, "Range: 5 to 10 Minutes"},   {600000, "Range: 10 to 20 Minutes"},
    {1200000, "Range: 20 to 30 Minutes"}, {1800000, "Range: 30 to 40 Minutes"},
    {2400000, "Range: 40 to 50 Minutes"}, {3000000, "Range: 50 to 60 Minutes"},
};

}  // namespace

int64_t Cap_Exposure_Units(int64_t ms, int units, int64_t maximum) {
    // The product is 64 bits wide: 7200000 ms at 1000 units is 7200000000, more than an int holds.
    return std::min(maximum, ms * static_cast<int64_t>(units));
}

Exposure_Range_List Exposure_Range_Items(int64_t minimum, int64_t maximum, int units,
                                         bool can_set) {
    Exposure_Range_List list;
    if (!can_set) {
        list.items = {"Native"};
        list.selection = 0;
        list.low = minimum;
        list.high = maximum;
        return list;
    }
    const int64_t one_ms = units;
    // True when the camera can go below one millisecond: with 1000 units and a minimum of 32,
    // "Microseconds" is offered and the items after it start at 1000.
    const bool sub_ms = units > minimum;
    const int max_ms = Exposure_Units_To_Ms(maximum, units);
    if (sub_ms) list.items.push_back("Microseconds");
    list.low = sub_ms ? one_ms : minimum;
    if (max_ms <= 999) {
        list.items.push_back("Milliseconds");
        list.selection = static_cast<int>(list.items.size()) - 1;
        list.high = maximum;
        return list;
    }
    for (const char* item : {"Range: 1 to 100 ms", "Range: 1 to 500 ms", "Range: 1 to 1000 ms"})
        list.items.push_back(item);
    // Fixed before the longer ranges are appended, so set-up starts at one second or less and the
    // index stays right: 3 with "Microseconds" in front, otherwise 2.
    list.selection = static_cast<int>(list.items.size()) - 1;
    list.high = 1000 * one_ms;
    if (max_ms == 1000) return list;
    if (max_ms < 180000) {
        list.items.push_back("Range: 1s to Max");
        return list;
    }
    for (const char* item : {"Range: 1 to 30 sec", "Range: 30 to 60 sec", "Range: 1 to 2 Minutes",
                             "Range: 2 to 5 Minutes"})
        list.items.push_back(item);
    for (const Minute_Range& range : Minute_Ranges)
        if (max_ms > range.above_ms) list.items.push_back(range.item);
    if (max_ms > 7200000) list.items.push_back("Range: 60 to 120 Minutes");
    // Tested against 60 minutes, where the item starts: a maximum of 90 minutes gets this item
    // without "Range: 60 to 120 Minutes".
    if (max_ms > 3600000) list.items.push_back("Greater than 120 Minutes");
    return list;
}

Exposure_Range Exposure_Range_Of(const std::string& item, int64_t minimum, int64_t maximum,
                                 int units) {
    Exposure_Range range;
    if (item == Text_Entry_Mode_Item) {
        range.kind = Exposure_Range::Kind::Text_Entry;
        range.low = minimum;
        range.high = maximum;
        return range;
    }
    const int64_t one_ms = units;
    for (const Range_Row& row : Range_Rows) {
        if (item != row.item) continue;
        range.kind = row.long_range ? Exposure_Range::Kind::Long : Exposure_Range::Kind::Short;
        range.low = row.low_ms < 0 ? minimum : row.low_ms * one_ms;
        // The negative marks are sorted out before any scaling. The cap matters where an offered
        // range ends past the camera: with a maximum of 4 minutes, "Range: 2 to 5 Minutes" ends at
        // 4.
        if (row.high_ms == -1)
            range.high = maximum;
        else if (row.high_ms == -2)
            range.high = one_ms;
        else if (row.capped)
            range.high = Cap_Exposure_Units(row.high_ms, units, maximum);
        else
            range.high = row.high_ms * one_ms;
        return range;
    }
    // Unknown, with both bounds 0; the caller has to check the kind before it touches the slider.
    return range;
}
