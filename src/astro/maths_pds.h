#pragma once
// Calendar arithmetic through the Julian date: the Julian date of now, a
// Julian date back to a calendar date, and moving a date and time between UTC
// and local time so that every carry across midnight, month end and year end
// comes from one formula. Dates of the Julian calendar (before 1583) are
// refused.

#include <cstdint>
#include <string>

namespace Korvinex {

// A broken-down date and time.
struct Date_Time {
    std::int32_t year = 0;    // for example 2023
    std::int32_t month = 0;   // 1 to 12
    std::int32_t day = 0;     // 1 to 31
    std::int32_t hour = 0;    // 0 to 23
    std::int32_t minute = 0;  // 0 to 59
    std::int32_t second = 0;  // 0 to 59
    // Hours; Shift_To_UTC stores here the UTC offset it removed.
    double utc_offset = 0.0;
};

// A calendar date whose day carries the time of day as its fraction
// (1.5 is the 1st at 12:00). Hour, minute and second are not used here.
struct Calendar_Date {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    double day = 0.0;
};

class Maths_PDS {
public:
    Maths_PDS() = default;
    virtual ~Maths_PDS() = default;

    // Julian date of the current UTC time (whole seconds).
    double Julian_Date_Now() const;

    // Meeus's Julian day to calendar date.
    Calendar_Date Julian_To_Calendar(double julian_date) const;

    // UTC to local time: adds the offset and the daylight-saving hours.
    Date_Time Shift_To_Local(double utc_offset, double dst_hours, const Date_Time& utc) const;

    // The local date and time of the instant julian_date.
    Date_Time Julian_To_Local(double julian_date, double utc_offset, double dst_hours) const;

    // Local time to UTC: removes the offset and the daylight-saving hours;
    // the result's utc_offset holds utc_offset.
    Date_Time Shift_To_UTC(double utc_offset, double dst_hours, const Date_Time& local) const;

    // "%02d" of the number.
    std::string Two_Digits(int value) const;
};

}  // namespace Korvinex

// The records are used by many callers without the namespace.
using Korvinex::Calendar_Date;
using Korvinex::Date_Time;
