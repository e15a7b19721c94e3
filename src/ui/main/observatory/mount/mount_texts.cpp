// The mount clock's log line and the transit / set countdown.

#include "ui/main/observatory/mount/mount_texts.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "astro/maths.h"
#include "astro/maths_pds.h"

namespace {

// Splits at every separator; adjacent separators leave an empty piece.
std::vector<std::string> Split_Every(const std::string& text, char separator) {
    // Starts with one empty piece, so back() is valid from the first character and an empty text
    // gives one piece, not none. "12::5" gives "12", "" and "5".
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == separator)
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

// An optional sign and digits, nothing else.
int Whole_Number(const std::string& text) {
    // Steps over one sign. If that is already the end, as with "" or "-", there are no digits and
    // the text is refused.
    size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    if (i == text.size()) throw std::invalid_argument("Not a whole number: '" + text + "'");
    // Checked by hand because strtol would skip leading blanks and stop quietly at the first odd
    // character, reading "30.5" as 30.
    for (size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9') throw std::invalid_argument("Not a whole number: '" + text + "'");
    // strtol sets errno on overflow but never clears it, so an old ERANGE would look like a new
    // one.
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Where long has 64 bits, a value can fit it and still be too big for int, hence the explicit
    // limits. The lower one is written as a subtraction because 2147483648 doesn't fit a 32-bit
    // long.
    if (errno == ERANGE || value > 2147483647L || value < -2147483647L - 1)
        throw std::out_of_range("Out of range: '" + text + "'");
    return static_cast<int>(value);
}

// A finite number over the whole text; one too small for a double's normal
// range (which strtod reports as ERANGE) is still a number.
double Real_Number(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The empty text needs its own test: strtod stops at its start, which is also its end. The
    // last condition refuses "inf", "nan" and overflow.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value))
        throw std::invalid_argument("Not a number: '" + text + "'");
    return value;
}

std::string Date_Time_Text(const Korvinex::Date_Time& t) {
    // Large enough for any values: six ints of at most 11 characters, five separators and the
    // final zero take 72 bytes.
    char text[96];
    std::snprintf(text, sizeof text, "%02d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

}  // namespace

std::string Mount_Clock_Line(const std::string& utc_text, const std::string& offset_text) {
    const std::vector<std::string> halves = Split_Every(utc_text, 'T');
    // Without a 'T' there is just one piece, and halves[1] wouldn't exist.
    if (halves.size() < 2) throw std::invalid_argument("No time in the mount's clock: '" + utc_text + "'");
    const std::vector<std::string> date = Split_Every(halves[0], '-');
    const std::vector<std::string> time = Split_Every(halves[1], ':');
    // Only missing pieces are refused here; extra ones are ignored. An empty or fractional piece,
    // such as "30.5" for the seconds, fails in Whole_Number.
    if (date.size() < 3 || time.size() < 3)
        throw std::invalid_argument("Incomplete mount clock: '" + utc_text + "'");
    Korvinex::Date_Time utc;
    utc.year = Whole_Number(date[0]);
    utc.month = Whole_Number(date[1]);
    utc.day = Whole_Number(date[2]);
    utc.hour = Whole_Number(time[0]);
    utc.minute = Whole_Number(time[1]);
    utc.second = Whole_Number(time[2]);
    // The mount's offset is taken as the whole shift from UTC, so the daylight saving argument
    // below is 0.0.
    const double offset = Real_Number(offset_text);
    const Korvinex::Date_Time local = Korvinex::Maths_PDS().Shift_To_Local(offset, 0.0, utc);
    return "Mount time has been set to: " + Date_Time_Text(local) + " ( UTC TIme: " + Date_Time_Text(utc) + " )" +
           " UTC Offset = " + offset_text;
}

Transit_Display Work_Out_Transit(const Korvinex_INDI::maths& maths, const std::string (&fields)[6],
                                 const std::string& name, const Site_Location& site, double utc_offset,
                                 double dst_hours, bool telescope_east) {
    Transit_Display shown;
    const double ra = maths.Parse_DMS(fields[0], fields[1], fields[2], 0);
    const double dec = maths.Parse_DMS(fields[3], fields[4], fields[5], 1);
    // Values this low mark fields that couldn't be read; real coordinates never come near them, as
    // DEC ends at -90.
    if (ra <= -999.0 || dec <= -999.0) {
        shown.text = "Waiting for Data";
        shown.tooltip = "In order to see the time to set or transit, the RA and DEC values above need to be "
                        "populated.";
        return shown;
    }
    std::string hours, minutes;
    bool west = false;
    // Fills hours, minutes and west; a false result is shown as circumpolar and the three are not
    // used.
    if (!maths.Time_To_Transit_Or_Set(hours, minutes, west, utc_offset, dst_hours, site.latitude, site.longitude,
                                      ra, dec)) {
        shown.text = name + ": Circumpolar";
        shown.tooltip = "The object is circumpolar, no further information is available.";
        return shown;
    }
    if (west) {
        shown.log.push_back(name + ": Sets in " + hours + " hours " + minutes + " minutes ");
        shown.text = name + ": Sets in " + hours + "h " + minutes + "m";
        shown.tooltip = "Shows the amount of time before the object sets.\n\nThe object has already transited the "
                        "meridian and is now getting lower.";
        // The object is past the meridian while the telescope still counts as east, so the flip is
        // overdue. This is the one place that enables the button.
        if (telescope_east) {
            shown.log.push_back("*** Meridian flip overdue ***");
            shown.flip_enabled = true;
        }
        return shown;
    }
    shown.log.push_back(name + ": Transits in " + hours + " hours " + minutes + " minutes ");
    shown.text = name + ": Transits in " + hours + "h " + minutes + "m";
    shown.tooltip = "Shows the amount of time before the object transits the meridian.\n\nThis is the approximate "
                    "amount of time before a meridian flip becomes necessary.";
    try {
        // The values arrive as text. 0 h 9 m gives the warning, 0 h 10 m doesn't; with hours above
        // 0 the minutes aren't even parsed.
        if (Whole_Number(hours) == 0 && Whole_Number(minutes) <= 9) shown.log.push_back("*** Meridian flip due soon ***");
    } catch (const std::exception& e) {
        // An unreadable number costs only the warning; the countdown text is already set and is
        // still returned.
        shown.log.push_back(std::string("Meridian flip calculation error: ") + e.what());
    }
    return shown;
}
