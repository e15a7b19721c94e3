// The mount's clock texts (its UTC time "YYYY-MM-DDTHH:MM:SS" and its UTC
// offset in hours), as the mount panel logs them and the time dialog reads
// them. The texts' rules are worked out here apart from the code under test:
// the time splits at "T" into a date and a time, those at "-" and ":" into
// at least three pieces each (adjacent separators leave an empty piece, and
// pieces after the third are not read); each of the six a whole number (an
// optional sign and digits: within an int for the log line; within a
// million, blanks before it let go, for the time dialog); the offset a
// finite number, the whole text read. Texts the rules take must be read as their numbers,
// texts they refuse must be refused. The log line also refuses a year before
// 1583; for a real date from 1583 to 9999 and an offset of at most a day it
// must be taken, and its local time is the UTC time shifted by the offset
// (to the second).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <wx/init.h>

#include "fuzz_support.h"
#include "ui/main/observatory/mount/mount_texts.h"
#include "ui/mount/mount_time_dialog.h"

namespace {

std::vector<std::string> Pieces(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return pieces;
        start = at + 1;
    }
}

// A whole number: an optional sign and digits, within limit either side;
// the time dialog also lets blanks go before it.
struct Number_Rule {
    bool leading_blanks;
    long long limit;
};
const Number_Rule Log_Rule{false, 2147483647LL};
const Number_Rule Dialog_Rule{true, 1000000};

bool Whole(const std::string& text, const Number_Rule& rule, long long& value) {
    std::size_t i = 0;
    while (rule.leading_blanks && i < text.size() && std::string(" \t\n\v\f\r").find(text[i]) != std::string::npos) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        magnitude = std::min<long long>(magnitude * 10 + (text[i] - '0'), 1LL << 40);
    }
    value = negative ? -magnitude : magnitude;
    return value >= -rule.limit - (rule.limit == Log_Rule.limit) && value <= rule.limit;
}

// The six numbers of the time; false when the rules refuse it.
bool Clock_Of(const std::string& text, const Number_Rule& rule, long long (&numbers)[6]) {
    const std::vector<std::string> halves = Pieces(text, 'T');
    if (halves.size() < 2) return false;
    const std::vector<std::string> date = Pieces(halves[0], '-');
    const std::vector<std::string> time = Pieces(halves[1], ':');
    if (date.size() < 3 || time.size() < 3) return false;
    for (int i = 0; i < 3; ++i)
        if (!Whole(date[std::size_t(i)], rule, numbers[i]) || !Whole(time[std::size_t(i)], rule, numbers[i + 3]))
            return false;
    return true;
}

bool Offset_Of(const std::string& text, double& hours) {
    if (text.empty()) return false;
    char* end = nullptr;
    hours = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(hours);
}

// Days from 1970-01-01 of a real calendar date.
long long Days_Of(long long year, long long month, long long day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long of_era = year - era * 400;
    const long long of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long of_cycle = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
    return era * 146097 + of_cycle - 719468;
}

bool Real_Date(const long long (&n)[6]) {
    static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (n[0] < 1583 || n[0] > 9999 || n[1] < 1 || n[1] > 12 || n[3] < 0 || n[3] > 23 || n[4] < 0 || n[4] > 59 ||
        n[5] < 0 || n[5] > 59)
        return false;
    const bool leap = (n[0] % 4 == 0 && n[0] % 100 != 0) || n[0] % 400 == 0;
    return n[2] >= 1 && n[2] <= month_days[n[1] - 1] + (n[1] == 2 && leap);
}

std::string Text_Of(const long long (&n)[6]) {
    char text[160];
    std::snprintf(text, sizeof text, "%02lld-%02lld-%02lldT%02lld:%02lld:%02lld", n[0], n[1], n[2], n[3], n[4], n[5]);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static wxInitializer toolkit;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = kvx_fuzz::Parts(data, size, 2);
    long long clock[6] = {};
    double hours = 0;
    bool readable = Clock_Of(parts[0], Dialog_Rule, clock) && Offset_Of(parts[1], hours);

    // The time dialog's reading: exactly the texts the rules take.
    try {
        double offset = 0;
        const Korvinex::Date_Time t = UI_MountTime::Parse_Mount_Time(parts[0], parts[1], offset);
        FUZZ_CHECK(readable, "a clock the rules refuse read by the time dialog");
        FUZZ_CHECK(t.year == clock[0] && t.month == clock[1] && t.day == clock[2] && t.hour == clock[3] &&
                       t.minute == clock[4] && t.second == clock[5],
                   "a clock read as other numbers than its texts'");
        FUZZ_CHECK(offset == hours, "an offset read as another number");
    } catch (const std::runtime_error&) {
        FUZZ_CHECK(!readable, "a clock the rules take refused by the time dialog");
    }

    // The log line.
    readable = Clock_Of(parts[0], Log_Rule, clock) && Offset_Of(parts[1], hours);
    const bool real = readable && Real_Date(clock) && std::fabs(hours) <= 24;
    try {
        const std::string line = Mount_Clock_Line(parts[0], parts[1]);
        FUZZ_CHECK(readable && clock[0] >= 1583, "a clock line for a clock the rules refuse");
        const std::string head = "Mount time has been set to: ";
        const std::string tail = " ( UTC TIme: " + Text_Of(clock) + " ) UTC Offset = " + parts[1];
        FUZZ_CHECK(line.size() > head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
                       line.compare(line.size() - tail.size(), tail.size(), tail) == 0,
                   "a clock line of another form or other UTC and offset texts");
        if (real) {
            const std::string local = line.substr(head.size(), line.size() - head.size() - tail.size());
            long long n[6] = {};
            char rest = 0;
            FUZZ_CHECK(std::sscanf(local.c_str(), "%lld-%lld-%lldT%lld:%lld:%lld%c", &n[0], &n[1], &n[2], &n[3], &n[4],
                                   &n[5], &rest) == 6 &&
                           local == Text_Of(n),
                       "a local time that is no date and time");
            const auto seconds = [](const long long (&t)[6]) {
                return Days_Of(t[0], t[1], t[2]) * 86400 + t[3] * 3600 + t[4] * 60 + t[5];
            };
            const double shift = double(seconds(n) - seconds(clock));
            FUZZ_CHECK(std::fabs(shift - hours * 3600) <= 1, "a local time not shifted by the offset");
        }
    } catch (const std::exception&) {
        FUZZ_CHECK(!real, "a clock line refused for a real date and offset");
    }
    return 0;
}
