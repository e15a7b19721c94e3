/*
 * Checks the functions that turn numbers, durations, dates and error codes into text, along with a
 * few small numeric helpers. Most tests are tables of input and expected result, run in one loop
 * that prints the input when a row fails. Results that depend on local time are tested under a
 * fixture that sets the TZ variable to an explicit rule and puts the old value back afterwards, so
 * they don't depend on the machine's own zone. One test also writes real log lines to a temporary
 * file and reads them back.
 */
#include "core/texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "core/log.h"

namespace {

TEST(Name_Tables, OutputFormatsAndCaptureModes) {
    // Numbers just past either end, 7 and -1, give "ERROR" rather than an empty name.
    const std::vector<std::pair<int, std::string>> formats = {
        {0, "AVI (Standard)"}, {1, "AVI (Linux / Registax)"}, {2, "BMP"}, {3, "SER"},
        {4, "TIFF"}, {5, "FITS"}, {6, "PNG"}, {7, "ERROR"}, {-1, "ERROR"}};
    for (const auto& f : formats) EXPECT_EQ(Output_Format_Name(f.first), f.second) << f.first;

    // "Manual" is both the name of mode 3 and the fallback for numbers outside the table, so the
    // text alone doesn't tell them apart.
    const std::vector<std::pair<int, std::string>> modes = {
        {0, "Frame Limit"}, {1, "Time Limit"}, {2, "Timelapse"}, {3, "Manual"},
        {4, "Manual"}, {-1, "Manual"}};
    for (const auto& m : modes) EXPECT_EQ(Capture_Mode_Name(m.first), m.second) << m.first;
}

TEST(Durations, MillisecondsAsText) {
    struct Case {
        std::int64_t ms;
        // Drops the decimal of a duration under a minute: 12340 ms reads "12.3 s" without it and
        // "12 s" with it.
        bool whole;
        const char* text;
    };
    // The unrounded value decides whether minutes appear: 59999 ms is still under a minute and
    // reads "60 s", while 60000 reads "1m 0s". From a minute up, seconds are rounded before they
    // are split, so 119500 ms becomes 120 s and then "2m 0s", not "1m 60s". A decimal of zero is
    // left out, as in "1 s".
    const std::vector<Case> cases = {
        {0, false, "0 s"},
        {12340, false, "12.3 s"},
        {12340, true, "12 s"},
        {12350, false, "12.4 s"},       // halves round away from zero
        {999, false, "1 s"},
        {59999, false, "60 s"},         // one decimal, rounded up
        {60000, false, "1m 0s"},
        {65432, false, "1m 5s"},
        {65500, false, "1m 6s"},
        {3599000, false, "59m 59s"},
        {119950, true, "2m 0s"},         // rounded seconds carry into the minutes
        {119500, false, "2m 0s"},
        {3599500, false, "1h 0m 0s"},    // and the minutes into the hours
        {7199600, true, "2h 0m 0s"},
        {3725000, false, "1h 2m 5s"},
        {3600500, false, "1h 0m 0.5s"},  // the minutes part is 0, so one decimal
        {90000000, false, "25h 0m 0s"},
        {10LL * 24 * 3600 * 1000 * 1000, false, "240000h 0m 0s"},  // beyond 32 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Duration_Text_Ms(c.ms, c.whole), c.text) << c.ms << (c.whole ? " whole" : "");
    }
}

TEST(Durations, SecondsAsText) {
    // Unlike the millisecond form, this one puts no space before the unit and ends with a blank.
    // 3700 is 3600 + 60 + 40, hence "1h 1m 40s ".
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "0s "}, {59, "59s "}, {60, "1m 0s "}, {3599, "59m 59s "},
        {3600, "1h 0m 0s "}, {3700, "1h 1m 40s "}, {90061, "25h 1m 1s "}};
    for (const auto& c : cases) EXPECT_EQ(Duration_Text_Sec(c.first), c.second) << c.first;
    EXPECT_EQ(Min_Sec_To_Ms(1, 2), 62000);
    EXPECT_EQ(Min_Sec_To_Ms(0, 0), 0);
    EXPECT_EQ(Min_Sec_To_Ms(30, 59), 1859000);
}

TEST(Numbers, ZeroPadPercentAndNearlyEqual) {
    // Six digits is a minimum width: longer numbers keep all their digits, up to the largest
    // 32-bit value.
    const std::vector<std::pair<unsigned, const char*>> pads = {
        {0, "000000"}, {7, "000007"}, {12345, "012345"}, {123456, "123456"},
        {1234567, "1234567"}, {4294967295u, "4294967295"}};
    for (const auto& p : pads) EXPECT_EQ(Zero_Pad_6(p.first), p.second) << p.first;

    struct Case {
        float minimum, maximum, value;
        int percent;
    };
    // The result is cut, not rounded: 199.9 of 200 is 99.95 and gives 99. It isn't clamped either,
    // so 5 in 10..20 gives -50. The value -9999 comes back unchanged even where the formula would
    // yield a percentage, about -50 for -5000..5000.
    const std::vector<Case> cases = {
        {0, 200, 50, 25},   {0, 200, -9999, -9999}, {-5000, 5000, -9999, -9999},
        {-100, 100, 0, 50}, {0, 3, 1, 33},          {10, 20, 5, -50},
        {0, 255, 255, 100}, {0, 200, 199.9f, 99},   {0, 0, 5, 0},  // empty range: no percentage
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Percent_Of_Range(c.minimum, c.maximum, c.value), c.percent)
            << c.minimum << ".." << c.maximum << " " << c.value;
    }

    // In binary 0.1 + 0.2 misses 0.3 by one last-place step, which has to count as equal; a gap of
    // 4 * DBL_EPSILON at 1.0 is already too wide.
    EXPECT_TRUE(Nearly_Equal(0.1 + 0.2, 0.3));
    EXPECT_TRUE(Nearly_Equal(-9999.0, -9999.0));
    EXPECT_FALSE(Nearly_Equal(1.0, 1.0 + 4 * DBL_EPSILON));
    EXPECT_FALSE(Nearly_Equal(1000.0, 1000.001));
}

TEST(Texts, ErrnoText) {
    errno = 0;
    EXPECT_EQ(Errno_Text(), "");
    ASSERT_EQ(::open("/nonexistent/kvx/missing.conf", O_RDONLY), -1);
    // Copied at once, because later calls may overwrite errno.
    const int error = errno;
    EXPECT_EQ(Errno_Text(), std::strerror(error));
    EXPECT_EQ(errno, error);  // reading the text keeps the number
}

TEST(Texts, ReplaceAll) {
    struct Case {
        std::string text, search;
        // True puts one blank in place of each match; false removes the match.
        bool blank;
        std::string result;
    };
    // Searching again from the start lets a removal create a new match: "aabb" loses its middle
    // "ab", the rest is "ab" again, and nothing remains. By the same rule a blank replaced by a
    // blank would match forever, and an empty search matches everywhere, so both must return the
    // text unchanged.
    const std::vector<Case> cases = {
        {"Unable to open.\n\nPlease check.", "\n\n", false, "Unable to open.Please check."},
        {"a\nb\nc", "\n", true, "a b c"},
        {"a\nb\nc", "\n", false, "abc"},
        {"no breaks", "\n", true, "no breaks"},
        {"", "\n", false, ""},
        {"aabb", "ab", false, ""},       // each search starts again at the beginning
        {"\n\n\n", "\n\n", true, " \n"},
        {"text", "", true, "text"},      // empty search: nothing to replace
        {" x ", " ", true, " x "},       // a blank for a blank: unchanged
        {" x ", " ", false, "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Replace_All(c.text, c.search, c.blank), c.result) << c.text;
    }
}

TEST(Texts, NotPrintable) {
    // 0x10A is cut to 0x0A, a newline, and 0x2122 to 0x22, a quotation mark, so the higher bits
    // change neither answer.
    const std::vector<std::pair<std::uint32_t, bool>> cases = {
        {'A', false}, {' ', false}, {'~', false}, {'\n', true}, {'\t', true}, {0, true},
        {0x7F, true}, {0x141, false},  // only the low 8 bits count: 0x41 'A'
        {0x10A, true}, {0x2122, false}};
    for (const auto& c : cases) EXPECT_EQ(Is_Not_Printable(c.first), c.second) << c.first;
}

// Date and time tests run in a chosen time zone (POSIX rules, no zone files).
class Zone_Test : public ::testing::Test {
protected:
    // The value is copied into a string because setenv may invalidate the pointer from getenv. The
    // flag keeps an unset TZ apart from an empty one, since the two are restored differently.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        had_tz_ = tz != nullptr;
        if (had_tz_) saved_ = tz;
    }
    void TearDown() override {
        if (had_tz_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        // Makes the C library read the restored variable; without it the test's zone could stay in
        // force for later tests.
        tzset();
    }
    static void Zone(const char* rule) {
        setenv("TZ", rule, 1);
        tzset();
    }
    // 2023-07-04 07:05:03 and 2023-01-15 12:00:00 UTC.
    static constexpr std::time_t Summer = 1688454303;
    // The two times fall on either side of daylight saving in both zones that have it. The summer
    // one also has single-digit month, day, hour, minute and second in Central Europe, which shows
    // up padding.
    static constexpr std::time_t Winter = 1673784000;

private:
    bool had_tz_ = false;
    std::string saved_;
};

// POSIX rules count the offset westward, so CET-1 is one hour ahead of UTC and EST5 five hours
// behind. M3.5.0 is the last Sunday in March, and the /3 sets the autumn change at 03:00 local
// time.
const char* const Central_Europe = "CET-1CEST,M3.5.0,M10.5.0/3";
const char* const Us_Eastern = "EST5EDT,M3.2.0,M11.1.0";
const char* const India = "IST-5:30";

TEST_F(Zone_Test, DateTimeTextIsLocalAndPadded) {
    Zone(Central_Europe);
    EXPECT_EQ(Date_Time_Text_At(Summer, 0), "2023/07/04 at 09:05:03");
    EXPECT_EQ(Date_Time_Text_At(Summer, 57), "2023/07/04 at 09:06:00");
    // 09:05:03 is 32703 seconds into the day, so going back 33903 lands 1200 seconds before
    // midnight, at 23:40 the day before.
    EXPECT_EQ(Date_Time_Text_At(Summer, -33903), "2023/07/03 at 23:40:00");
    EXPECT_EQ(Date_Time_Text_At(Winter, 0), "2023/01/15 at 13:00:00");
    // Across the change to standard time: an hour of real time later.
    EXPECT_EQ(Date_Time_Text_At(1698537600, 0), "2023/10/29 at 02:00:00");
    // The offset is added to the time_t before conversion: 00:00 UTC is 02:00 summer time and
    // 01:00 UTC is 02:00 standard time. Adding it to the local clock would give 03:00.
    EXPECT_EQ(Date_Time_Text_At(1698537600, 3600), "2023/10/29 at 02:00:00");
    Zone(India);
    EXPECT_EQ(Date_Time_Text_At(Winter, 0), "2023/01/15 at 17:30:00");
    // The text for now has the same shape.
    EXPECT_TRUE(std::regex_match(Date_Time_Text(0),
                                 std::regex(R"(\d{4}/\d\d/\d\d at \d\d:\d\d:\d\d)")));
}

TEST_F(Zone_Test, LogStampHasNoLeadingZeros) {
    Zone(Central_Europe);
    EXPECT_EQ(Time_Stamp_Text_At(Summer), "2023/7/4--9:5:3");
    EXPECT_EQ(Time_Stamp_Text_At(Winter), "2023/1/15--13:0:0");

    char tmpl[] = "/tmp/kvx_texts_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string path = dir + "/debug.log";
    ASSERT_TRUE(Open_Log_File(path));
    Log_To_File = true;
    Log_Time_Stamped("Vuvadur Started");
    Log_Settings_Key_Error("No such node (General.font_size)");
    // Logging is switched off before the file is closed, so no line can be sent to a closed log.
    // Closing before the read below also gets buffered lines onto disk.
    Log_To_File = false;
    Close_Log_File();
    std::ifstream in(path);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    std::remove(path.c_str());
    rmdir(dir.c_str());
    // This line carries the present time, so just its shape can be checked; the exact digits are
    // checked above with fixed times.
    EXPECT_TRUE(std::regex_match(
        first, std::regex(R"(\[HELPER\] Vuvadur Started: \d{4}/[1-9]\d?/[1-9]\d?--\d{1,2}:\d{1,2}:\d{1,2})")))
        << first;
    EXPECT_EQ(second,
              "[HELPER] Error processing a specific key in the configuration file, a default "
              "value will be used: No such node (General.font_size)");
}

TEST_F(Zone_Test, OffsetLeavesDaylightSavingOut) {
    struct Case {
        const char* zone;
        std::time_t when;
        double hours;
        int dst;  // 1 in effect, 0 not
    };
    // Central Europe in July is two hours ahead of UTC and the US East four behind, yet the
    // expected offsets stay at the standard 1.0 and -5.0; daylight saving is reported by the
    // separate flag.
    const std::vector<Case> cases = {
        {Central_Europe, Summer, 1.0, 1}, {Central_Europe, Winter, 1.0, 0},
        {Us_Eastern, Summer, -5.0, 1},    {Us_Eastern, Winter, -5.0, 0},
        {India, Summer, 5.5, 0},          {"UTC0", Summer, 0.0, 0},
    };
    for (const Case& c : cases) {
        Zone(c.zone);
        EXPECT_DOUBLE_EQ(Utc_Offset_Hours_At(c.when), c.hours) << c.zone;
        EXPECT_EQ(Is_Dst_At(c.when) > 0, c.dst == 1) << c.zone;
        // A negative flag would mean that the C library doesn't know, which the comparison above
        // would let pass as not in effect.
        EXPECT_GE(Is_Dst_At(c.when), 0) << c.zone;
    }
    // India's rule has no daylight saving, so the calls that use the present time have the same
    // answer on any day of the year.
    Zone(India);
    EXPECT_DOUBLE_EQ(Utc_Offset_Hours(), 5.5);
    EXPECT_EQ(Is_Dst_Now(), 0);
}

}  // namespace
