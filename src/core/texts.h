#pragma once
// Small shared texts and conversions: the names of output formats and capture
// modes, date, time and duration texts, the local time zone, and a few number
// and text helpers. None keeps state; all may be called from any thread.

#include <cstdint>
#include <ctime>
#include <string>
#include <wx/string.h>

// "AVI (Standard)", "AVI (Linux / Registax)", "BMP", "SER", "TIFF", "FITS",
// "PNG" for 0 to 6; "ERROR" for any other id.
std::string Output_Format_Name(int id);

// "Frame Limit", "Time Limit", "Timelapse" for 0 to 2; "Manual" otherwise.
std::string Capture_Mode_Name(int mode);

// The local date and time now, moved by the given seconds, as
// 2023/07/04 at 09:05:03.
std::string Date_Time_Text(int seconds_to_add);
// The same for a given moment.
std::string Date_Time_Text_At(std::time_t when, int seconds_to_add);

// Logs "[HELPER] " + text + ": " and the local date and time now as
// 2023/7/4--9:5:3 (colour 37).
void Log_Time_Stamped(const std::string& text);
// The stamp that Log_Time_Stamped writes, for a given moment.
std::string Time_Stamp_Text_At(std::time_t when);

// The local time zone's standard-time offset from UTC in hours, daylight
// saving excluded (1.0 for Central Europe in summer and winter, 5.5 for India).
double Utc_Offset_Hours();
double Utc_Offset_Hours_At(std::time_t when);

// Positive while daylight saving time is in effect, 0 when not, negative when
// the C library cannot tell.
int Is_Dst_Now();
int Is_Dst_At(std::time_t when);

// Exposure, frame and run times: "12.3 s", "1m 5s", "1h 2m 5s".
wxString Duration_Text_Ms(std::int64_t ms, bool whole_seconds);

// Time left of a run: "59s ", "1m 0s ", "1h 1m 40s " (with a trailing blank).
wxString Duration_Text_Sec(int secs);

// minutes x 60000 + seconds x 1000.
int Min_Sec_To_Ms(int minutes, int seconds);

// The number padded with zeros to six digits: 000007.
std::string Zero_Pad_6(unsigned number);

// The value as a whole percentage of the range, truncated towards zero;
// -9999 (not set) stays -9999.
int Percent_Of_Range(float minimum, float maximum, float value);

// |a - b| below DBL_EPSILON.
bool Nearly_Equal(double a, double b);

// The C library's text for the current error number, "" when there is none.
std::string Errno_Text();

// A copy of the text with every occurrence of the search text replaced by one
// blank, or removed. An empty search text, or a blank replaced by a blank,
// leaves the text as it is.
std::string Replace_All(const std::string& text, const std::string& search, bool put_blank);

// True when the low 8 bits of the character are not printable for the C library.
bool Is_Not_Printable(std::uint32_t character);

// Logs "[HELPER] Error processing a specific key in the configuration file, a
// default value will be used: " followed by the reason (colour 37).
void Log_Settings_Key_Error(const std::string& reason);
