// The mount clock's log line, and the transit / set countdown with its flip
// warnings at fixed moments, against the astronomy code's own countdown.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "astro/astro_test_support.h"
#include "astro/maths.h"
#include "ui/main/observatory/mount/mount_texts.h"

namespace {

struct Clock_Case {
    const char* utc;
    const char* offset;
    const char* line;  // empty: refused
};

TEST(Mount_Texts_Test, MountClockLines) {
    const Clock_Case cases[] = {
        {"2024-05-06T21:30:00", "2",
         "Mount time has been set to: 2024-05-06T23:30:00 ( UTC TIme: 2024-05-06T21:30:00 ) UTC Offset = 2"},
        // Back over a month end in a leap year.
        {"2024-03-01T00:00:00", "-5",
         "Mount time has been set to: 2024-02-29T19:00:00 ( UTC TIme: 2024-03-01T00:00:00 ) UTC Offset = -5"},
        {"2024-5-6T1:2:3", "0",
         "Mount time has been set to: 2024-05-06T01:02:03 ( UTC TIme: 2024-05-06T01:02:03 ) UTC Offset = 0"},
        {"2024-05-06 21:30:00", "2", ""},    // no T
        // An offset too small for a double's normal range is still a number.
        {"2024-05-06T21:30:00", "1e-310",
         "Mount time has been set to: 2024-05-06T21:30:00 ( UTC TIme: 2024-05-06T21:30:00 ) UTC Offset = 1e-310"},
        {"2024-05-06T21:30:00", "two", ""},  // offset not a number
        {"2024-05-06T21:30:00", "inf", ""},
        {"2024-05-06T21:30:00", "nan", ""},
        {"2024-05-06T21:30", "2", ""},       // a missing piece
        {"2024--06T21:30:00", "2", ""},      // an empty piece
        {"2024-05-06T21:3x:00", "2", ""},    // not a whole number
        {"1500-05-06T21:30:00", "2", ""},    // before the Gregorian calendar
    };
    for (const Clock_Case& c : cases) {
        SCOPED_TRACE(std::string(c.utc) + " / " + c.offset);
        if (c.line[0] == '\0') {
            EXPECT_ANY_THROW(Mount_Clock_Line(c.utc, c.offset));
        } else {
            EXPECT_EQ(Mount_Clock_Line(c.utc, c.offset), c.line);
        }
    }
}

// 2024-03-09 21:00:00 UTC, at Greenwich.
constexpr long long Moment = 1710018000;

class Transit_Test : public ::testing::Test {
protected:
    Transit_Test() : clock_(Moment) { site_.set = true; }

    // The GOTO texts of an angle pair, as the fields hold them.
    std::vector<std::string> Fields_Of(double ra, double dec) const {
        std::vector<std::string> fields;
        for (const std::string& text : {maths_.Format_Coordinate(0, false, false, ra),
                                        maths_.Format_Coordinate(1, false, false, dec)}) {
            size_t from = 0;
            for (int i = 0; i < 3; ++i) {
                const size_t to = text.find(':', from);
                fields.push_back(text.substr(from, to == std::string::npos ? std::string::npos : to - from));
                from = to + 1;
            }
        }
        return fields;
    }

    // A right ascension at declination +20 whose countdown is the given
    // number of minutes to transit (east) or to set (west).
    double Ra_For(int wanted_minutes, bool wanted_west) const {
        for (double ra = 0.0; ra < 360.0; ra += 0.02) {
            std::string hours, minutes;
            bool west = false;
            if (!maths_.Time_To_Transit_Or_Set(hours, minutes, west, 0, 0, site_.latitude, site_.longitude, ra,
                                               20.0))
                continue;
            if (west == wanted_west && std::stoi(hours) * 60 + std::stoi(minutes) == wanted_minutes) return ra;
        }
        ADD_FAILURE() << "no right ascension gives " << wanted_minutes << " minutes";
        return 0.0;
    }

    Transit_Display Shown(const std::vector<std::string>& fields, bool telescope_east) const {
        std::string six[6];
        for (size_t i = 0; i < 6; ++i) six[i] = fields[i];
        return Work_Out_Transit(maths_, six, "Object", site_, 0, 0, telescope_east);
    }

    astro_test::Fixed_Clock clock_;
    Korvinex_INDI::maths maths_;
    Site_Location site_;
};

struct Countdown_Case {
    int minutes;          // left, as the astronomy code counts them
    bool west;            // of the meridian: a countdown to set
    bool telescope_east;  // the mount's last pier side
    const char* warning;  // the second log line, empty for none
    bool flip;
};

TEST_F(Transit_Test, CountdownsAndFlipWarningsAgreeWithTheAstronomyCode) {
    const Countdown_Case cases[] = {
        {157, false, true, "", false},  // 2 h 37 min before transit
        {9, false, true, "*** Meridian flip due soon ***", false},
        {10, false, true, "", false},
        {65, false, true, "", false},
        {200, true, true, "*** Meridian flip overdue ***", true},
        {200, true, false, "", false},  // already flipped: west of the pier
    };
    for (const Countdown_Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minutes) + (c.west ? " to set" : " to transit"));
        const std::vector<std::string> fields = Fields_Of(Ra_For(c.minutes, c.west), 20.0);
        // What the astronomy code says of the target as the fields hold it.
        std::string hours, minutes;
        bool west = false;
        ASSERT_TRUE(maths_.Time_To_Transit_Or_Set(hours, minutes, west, 0, 0, site_.latitude, site_.longitude,
                                                  maths_.Parse_DMS(fields[0], fields[1], fields[2], 0),
                                                  maths_.Parse_DMS(fields[3], fields[4], fields[5], 1)));
        ASSERT_EQ(west, c.west);
        ASSERT_EQ(std::stoi(hours) * 60 + std::stoi(minutes), c.minutes);

        const Transit_Display shown = Shown(fields, c.telescope_east);
        const std::string event = c.west ? ": Sets in " : ": Transits in ";
        EXPECT_EQ(shown.text, "Object" + event + hours + "h " + minutes + "m");
        ASSERT_FALSE(shown.log.empty());
        EXPECT_EQ(shown.log[0], "Object" + event + hours + " hours " + minutes + " minutes ");
        EXPECT_EQ(shown.log.size(), c.warning[0] == '\0' ? 1u : 2u);
        if (shown.log.size() == 2) {
            EXPECT_EQ(shown.log[1], c.warning);
        }
        EXPECT_EQ(shown.flip_enabled, c.flip);
        EXPECT_EQ(shown.tooltip.rfind(c.west ? "Shows the amount of time before the object sets."
                                             : "Shows the amount of time before the object transits",
                                      0),
                  0u);
    }
}

TEST_F(Transit_Test, UnreadableTargetsAndCircumpolarObjects) {
    std::vector<std::string> fields = Fields_Of(100.0, 20.0);
    fields[4] = "";
    Transit_Display shown = Shown(fields, true);
    EXPECT_EQ(shown.text, "Waiting for Data");
    EXPECT_TRUE(shown.log.empty());
    EXPECT_FALSE(shown.flip_enabled);

    fields = Fields_Of(100.0, 20.0);
    fields[0] = "1a";
    EXPECT_EQ(Shown(fields, true).text, "Waiting for Data");

    // Declination +89 never sets at 51.5 degrees north.
    shown = Shown(Fields_Of(100.0, 89.0), true);
    EXPECT_EQ(shown.text, "Object: Circumpolar");
    EXPECT_EQ(shown.tooltip, "The object is circumpolar, no further information is available.");
    EXPECT_FALSE(shown.flip_enabled);
}

}  // namespace
