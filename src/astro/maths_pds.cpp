#include "astro/maths_pds.h"

#include "astro/astro_clock.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace Korvinex {

namespace {

const char* const kPreGregorian = "Function does not support pre-Gregorian calendar";

// The first day of the Gregorian calendar starts after this Julian date.
constexpr double kGregorianStart = 2299160.5;

// Far beyond any date the program meets (the year 2.7 million); keeps the
// day arithmetic inside its integer ranges.
constexpr double kLastJulianDate = 1.0e9;

void Check_Julian_Date(double julian_date) {
    if (std::isnan(julian_date) || julian_date > kLastJulianDate)
        throw std::runtime_error("Invalid Julian date");
    if (!(julian_date > kGregorianStart)) throw std::runtime_error(kPreGregorian);
}

void Check_Year(std::int32_t year) {
    if (year <= 1582) throw std::runtime_error(kPreGregorian);
}

// Whole-day part of the Julian date of a year and month (the year already
// tested). Months outside 1 to 12 fold into the result through the formula.
double Whole_Days(std::int32_t year, std::int32_t month) {
    long long y = year;
    long long m = month;
    if (m == 1 || m == 2) {
        y -= 1;
        m += 12;
    }
    const long long days = y / 400 - y / 100 + 2 +
                           static_cast<long long>(std::trunc(365.25 * static_cast<double>(y))) +
                           static_cast<long long>(std::trunc(30.6001 * static_cast<double>(m + 1)));
    return static_cast<double>(days);
}

// Meeus's conversion of the whole day number z (the Julian day of noon) and
// the fraction f of the day since midnight.
Calendar_Date Calendar_Of(double z, double f) {
    const double alpha = std::trunc((z - 1867216.25) / 36524.25);
    const double a = z + 1 + alpha - std::trunc(alpha / 4);
    const double b = a + 1524;
    const double c = std::trunc((b - 122.1) / 365.25);
    const double d = b - std::trunc(365.25 * c);
    const double e = std::trunc(d / 30.6001);
    Calendar_Date out;
    out.day = d - std::trunc(30.6001 * e) + f;
    out.month = static_cast<std::int32_t>(e <= 13 ? e - 1 : e - 13);
    out.year = static_cast<std::int32_t>(out.month >= 3 ? c - 4716 : c - 4715);
    return out;
}

// The date and time of an instant, to the nearest whole second: the second
// is rounded before the calendar date is taken, so a time that falls a hair
// short of a whole second (10:00:00 held as 09:59:59.99999) comes back whole,
// and a rounding up to midnight carries into the next day, month and year.
Date_Time Date_Time_Of(double julian_date) {
    Check_Julian_Date(julian_date);
    const long long seconds = std::llround((julian_date + 0.5) * 86400.0);
    const long long z = seconds / 86400;
    const long long of_day = seconds % 86400;
    const Calendar_Date date = Calendar_Of(static_cast<double>(z), 0.0);
    Date_Time out;
    out.year = date.year;
    out.month = date.month;
    out.day = static_cast<std::int32_t>(date.day);
    out.hour = static_cast<std::int32_t>(of_day / 3600);
    out.minute = static_cast<std::int32_t>((of_day % 3600) / 60);
    out.second = static_cast<std::int32_t>(of_day % 60);
    return out;
}

}  // namespace

double Maths_PDS::Julian_Date_Now() const {
    const std::time_t now = Astro_Clock_Now();
    std::tm utc{};
    if (!gmtime_r(&now, &utc)) throw std::runtime_error("The system clock cannot be read as UTC");
    const std::int32_t year = utc.tm_year + 1900;
    Check_Year(year);
    double day = utc.tm_hour / 24.0;
    day += utc.tm_min / 1440.0;
    day += utc.tm_sec / 86400.0;
    day += utc.tm_mday;
    return Whole_Days(year, utc.tm_mon + 1) + day + 1720994.5;
}

Calendar_Date Maths_PDS::Julian_To_Calendar(double julian_date) const {
    Check_Julian_Date(julian_date);
    const double z = std::floor(julian_date + 0.5);
    return Calendar_Of(z, julian_date + 0.5 - z);
}

Date_Time Maths_PDS::Shift_To_Local(double utc_offset, double dst_hours, const Date_Time& utc) const {
    Check_Year(utc.year);
    double hours = utc.hour + (utc.minute + utc.second / 60.0) / 60.0;
    hours += utc_offset;
    hours += dst_hours;
    const double julian_date = Whole_Days(utc.year, utc.month) + utc.day + hours / 24.0 + 1720994.5;
    return Date_Time_Of(julian_date);
}

Date_Time Maths_PDS::Julian_To_Local(double julian_date, double utc_offset, double dst_hours) const {
    return Shift_To_Local(utc_offset, dst_hours, Date_Time_Of(julian_date));
}

Date_Time Maths_PDS::Shift_To_UTC(double utc_offset, double dst_hours, const Date_Time& local) const {
    Check_Year(local.year);
    const double hours = local.hour - dst_hours + (local.minute + local.second / 60.0) / 60.0 - utc_offset;
    const double day = local.day + hours / 24.0;
    Date_Time out = Date_Time_Of(Whole_Days(local.year, local.month) + day + 1720994.5);
    out.utc_offset = utc_offset;
    return out;
}

std::string Maths_PDS::Two_Digits(int value) const {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

}  // namespace Korvinex
