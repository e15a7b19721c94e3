// Reading the mount's TIME_UTC texts.
#include "ui/mount/mount_time_dialog.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Feeds pairs of UTC and offset texts to Parse_Mount_Time and checks that it either gives back
// every part or throws, then turns the parts that were read back into text.
TEST(Mount_Time_Texts, ReadsWholeDatesTimesAndOffsetsAndRefusesTheRest) {
    // Rows that are refused stop after the flag and leave the remaining members at their defaults,
    // which are not looked at.
    const struct Case {
        const char* utc;
        const char* offset;
        bool reads;
        // Only for the texts that read.
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        double hours = 0.0;
    } cases[] = {
        {"2025-03-09T21:05:07", "1", true, 2025, 3, 9, 21, 5, 7, 1.0},
        {"2025-03-09T21:05:07", "-3.5", true, 2025, 3, 9, 21, 5, 7, -3.5},
        // Further parts are ignored.
        {"2025-03-09-1T21:05:07:9", "5.75", true, 2025, 3, 9, 21, 5, 7, 5.75},
        {"2025-03-09 21:05:07", "0", false},
        {"2025-03T21:05:07", "0", false},
        {"2025-03-09T21:05", "0", false},
        {"2025-03-09T21:05:07.5", "0", false},
        {"2025-03-09T21:05:x", "0", false},
        {"2025-03-09T21:05:07", "", false},
        {"2025-03-09T21:05:07", "1h", false},
        {"99999999999-03-09T21:05:07", "0", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.utc) + " / " + c.offset);
        // No row expects 99, so an offset left unwritten by the parser fails the comparison below.
        double hours = 99.0;
        if (!c.reads) {
            EXPECT_THROW(UI_MountTime::Parse_Mount_Time(c.utc, c.offset, hours), std::runtime_error);
            continue;
        }
        const Korvinex::Date_Time t = UI_MountTime::Parse_Mount_Time(c.utc, c.offset, hours);
        EXPECT_EQ(t.year, c.year);
        EXPECT_EQ(t.month, c.month);
        EXPECT_EQ(t.day, c.day);
        EXPECT_EQ(t.hour, c.hour);
        EXPECT_EQ(t.minute, c.minute);
        EXPECT_EQ(t.second, c.second);
        EXPECT_DOUBLE_EQ(hours, c.hours);
        // These texts are the same for each row that reads, so such a row has to keep this date
        // and time. They also show the padding: month 3 becomes "03".
        EXPECT_EQ(UI_MountTime::Date_Text(t), "2025-03-09");
        EXPECT_EQ(UI_MountTime::Time_Text(t), "21:05:07");
    }
}

}  // namespace
