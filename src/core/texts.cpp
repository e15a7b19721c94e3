/*
 * Turns ids, times, durations, numbers and error codes into short texts or plain values for the
 * rest of the program. The time functions come in pairs: the one ending in _At does the work for a
 * given moment, and its partner passes it the current time. Broken-down times come from
 * Local_Time, except in Is_Dst_At, which must see a failed conversion itself. The two logging
 * functions build one line and hand it to Log_Line.
 */
#include "core/texts.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log.h"

std::string Output_Format_Name(int id) {
    switch (id) {
        case 0: return "AVI (Standard)";
        case 1: return "AVI (Linux / Registax)";
        case 2: return "BMP";
        case 3: return "SER";
        case 4: return "TIFF";
        case 5: return "FITS";
        case 6: return "PNG";
        default: return "ERROR";
    }
}

std::string Capture_Mode_Name(int mode) {
    switch (mode) {
        case 0: return "Frame Limit";
        case 1: return "Time Limit";
        case 2: return "Timelapse";
        default: return "Manual";
    }
}

namespace {

// Each caller gets a broken-down time of its own.
std::tm Local_Time(std::time_t when) {
    std::tm t{};
    // A failed conversion leaves every field zero, which prints as 1900/01/00 at 00:00:00.
    if (localtime_r(&when, &t) == nullptr) t = std::tm{};
    return t;
}

}  // namespace

std::string Date_Time_Text_At(std::time_t when, int seconds_to_add) {
    std::tm t = Local_Time(when);
    if (seconds_to_add != 0) {
        t.tm_sec += seconds_to_add;
        // mktime carries the surplus seconds through all fields: 23:59:50 plus 15 becomes 00:00:05
        // on the next day.
        std::mktime(&t);
    }
    char text[96];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d at %02d:%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string Date_Time_Text(int seconds_to_add) {
    return Date_Time_Text_At(std::time(nullptr), seconds_to_add);
}

std::string Time_Stamp_Text_At(std::time_t when) {
    const std::tm t = Local_Time(when);
    char text[96];
    std::snprintf(text, sizeof text, "%d/%d/%d--%d:%d:%d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

void Log_Time_Stamped(const std::string& text) {
    Log_Line("[HELPER] " + text + ": " + Time_Stamp_Text_At(std::time(nullptr)), 37);
}

double Utc_Offset_Hours_At(std::time_t when) {
    std::tm t = Local_Time(when);
    if (t.tm_isdst > 0) {
        // Summer time now: take the offset of the nearest moment in standard
        // time, looking a month at a time up to a year back and ahead.
        constexpr std::time_t month = 30L * 24 * 3600;
        // For mid-July in Central Europe, steps 1 to 3 find summer time on both sides; step 4 back
        // lands in mid-March, whose offset of 3600 seconds gives 1.0.
        for (int step = 1; step <= 12; ++step) {
            for (std::time_t probe : {when - step * month, when + step * month}) {
                const std::tm other = Local_Time(probe);
                if (other.tm_isdst == 0) return other.tm_gmtoff / 3600.0;
            }
        }
    }
    // Also reached when no probe finds standard time; the offset then is the one in force at the
    // given moment.
    return t.tm_gmtoff / 3600.0;
}

double Utc_Offset_Hours() { return Utc_Offset_Hours_At(std::time(nullptr)); }

int Is_Dst_At(std::time_t when) {
    std::tm t{};
    // Local_Time would turn a failure into zeroed fields, which read as "not in effect"; -1 keeps
    // the two apart.
    if (localtime_r(&when, &t) == nullptr) return -1;
    return t.tm_isdst;
}

int Is_Dst_Now() { return Is_Dst_At(std::time(nullptr)); }

wxString Duration_Text_Ms(std::int64_t ms, bool whole_seconds) {
    const std::int64_t rest = ms % 3600000;
    int minutes = static_cast<int>(rest / 60000);
    long long hours = static_cast<long long>(ms / 3600000);
    double seconds = static_cast<double>(rest % 60000) / 1000.0;
    // 65400 ms gives "1m 5s", while 12345 ms keeps a tenth as "12.3 s".
    if (rest > 59999 || whole_seconds) {
        seconds = std::round(seconds);
    } else {
        seconds = std::round(seconds * 10.0) / 10.0;
    }
    const std::int64_t total = ms / 1000;
    char text[96];
    if (total < 60) {
        std::snprintf(text, sizeof text, "%g s", seconds);
        return wxString::FromAscii(text);
    }
    // Seconds rounded up to a whole minute carry into the minutes (and those
    // into the hours), so a countdown never shows "1m 60s".
    if (seconds >= 60.0) {
        seconds -= 60.0;
        // 3599600 ms starts as 59 minutes and 59.6 seconds, rounds to 60 and ends as "1h 0m 0s".
        if (++minutes == 60) {
            minutes = 0;
            ++hours;
        }
    }
    if (hours == 0) {
        std::snprintf(text, sizeof text, "%dm %gs", minutes, seconds);
    } else {
        std::snprintf(text, sizeof text, "%lldh %dm %gs", hours, minutes, seconds);
    }
    return wxString::FromAscii(text);
}

wxString Duration_Text_Sec(int secs) {
    wxString text;
    if (secs / 3600 != 0) text << secs / 3600 << "h ";
    // Tests the total minutes, so a full hour still shows its zero: 3605 gives "1h 0m 5s ".
    if (secs / 60 != 0) text << (secs / 60) % 60 << "m ";
    text << secs % 60 << "s ";
    return text;
}

// Computed in int, so minutes must not exceed 35791.
int Min_Sec_To_Ms(int minutes, int seconds) { return minutes * 60000 + seconds * 1000; }

std::string Zero_Pad_6(unsigned number) {
    char text[32];
    std::snprintf(text, sizeof text, "%06u", number);
    return text;
}

int Percent_Of_Range(float minimum, float maximum, float value) {
    // Must come before the arithmetic, which would scale the marker like a real value.
    if (std::fabs(static_cast<double>(value) + 9999.0) < DBL_EPSILON) return -9999;
    const float percent = (value - minimum) / (maximum - minimum) * 100.0f;
    // An empty range has no percentage; never convert what an int cannot hold.
    if (!std::isfinite(percent)) return 0;
    // INT_MAX as a float rounds up to 2147483648, so >= also stops the first value the cast could
    // not hold.
    if (percent >= static_cast<float>(INT_MAX)) return INT_MAX;
    if (percent <= static_cast<float>(INT_MIN)) return INT_MIN;
    return static_cast<int>(percent);
}

// The tolerance is absolute: when both numbers are 2 or more, only equal ones pass.
bool Nearly_Equal(double a, double b) { return std::fabs(a - b) < DBL_EPSILON; }

std::string Errno_Text() {
    // Copied first, since later library calls may change errno.
    const int error = errno;
    if (error == 0) return "";
    char buffer[256];
    // The GNU form returns the text, which may or may not be in the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return text != nullptr ? text : "";
}

std::string Replace_All(const std::string& text, const std::string& search, bool put_blank) {
    // Searching again from the start would never end for these two.
    if (search.empty() || (put_blank && search == " ")) return text;
    std::string result = text;
    const std::string replacement = put_blank ? " " : "";
    // Each search restarts at the beginning, so matches formed by a replacement go too: removing
    // "ab" from "aabb" leaves nothing, and a run of blanks searched by pairs shrinks to one.
    for (std::string::size_type at = result.find(search); at != std::string::npos;
         at = result.find(search)) {
        result.replace(at, search.size(), replacement);
    }
    return result;
}

bool Is_Not_Printable(std::uint32_t character) {
    // isprint accepts only unsigned char values and EOF, so the mask keeps the argument in range;
    // 0x141 is tested as 0x41.
    return std::isprint(static_cast<int>(character & 0xFFu)) == 0;
}

void Log_Settings_Key_Error(const std::string& reason) {
    Log_Line(
        "[HELPER] Error processing a specific key in the configuration file, a default value "
        "will be used: " + reason,
        37);
}
