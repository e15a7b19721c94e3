#pragma once
// The astronomy object of the INDI side: precession, horizon, rise and set,
// Sun, Moon and planets, coordinate texts, the Sun warning before a slew, the
// Moon report and telescope figures. libnova does the astronomy.
//
// Conventions: right ascension and declination in degrees (right ascension
// 0 to 360, not hours), site latitude and longitude in degrees (east
// positive), azimuth counted from north, "now" from Maths_PDS.

#include "astro/maths_pds.h"

#include <string>
#include <wx/string.h>

struct ln_equ_posn;

namespace Korvinex_INDI {

// The figures of Telescope_Figure.
enum Figure_Kind : int {
    Figure_Dawes_Limit = 0,           // arc seconds
    Figure_Rayleigh_Limit = 1,        // arc seconds
    Figure_Limiting_Magnitude = 2,
    Figure_None = 3,
    Figure_Focal_Ratio = 4,
    Figure_Effective_Focal_Length = 5,
    Figure_Effective_Focal_Ratio = 6,
};

class maths {
public:
    using Position_Routine = void (*)(double, ln_equ_posn*);
    using Magnitude_Routine = double (*)(double);

    maths() = default;
    virtual ~maths() = default;

    Korvinex::Maths_PDS maths_pds;
    // The routines of the body last chosen by Select_Body (null until then;
    // no magnitude routine for the Sun and the Moon).
    Position_Routine position_routine = nullptr;
    Magnitude_Routine magnitude_routine = nullptr;

    // --- Horizon, rise and set ---------------------------------------------

    // Precession of a mean position between J2000 and now; the pair is
    // replaced in place.
    void J2000_To_JNow(double& ra, double& dec) const;
    void JNow_To_J2000(double& ra, double& dec) const;

    bool Is_Above_Horizon(double ra, double dec, double latitude, double longitude) const;

    // Kind 3: the altitude with its trend; any other kind: the azimuth with
    // its compass point.
    wxString Az_Alt_Text(int kind, double ra, double dec, double latitude, double longitude) const;

    // 16-point compass name of an azimuth from north, "?" outside 0 to 360.
    std::string Compass_Point(double azimuth) const;

    // libnova's azimuth (from south) turned to count from north.
    static double North_Azimuth(double libnova_azimuth);

    // Chooses the routines of "Sun", "Mercury" ... "Pluto" or "Moon"; any
    // other name raises "Invalid object".
    void Select_Body(const std::string& name);

    // The body's position now, or -9999 in both for a name not in the table.
    void Body_Position(const std::string& name, double& ra, double& dec);

    // A planet's visual magnitude now; -9999 for the Sun and the Moon.
    // Throws for a name not in the table.
    double Body_Magnitude(const std::string& name);

    // Local date and time ("2024-03-09 21:07") of the next rise (kind 0),
    // transit (1) or set (2), or a text saying there is none. A solar-system
    // body is followed along its own path; any other name is a fixed star at
    // ra and dec.
    std::string Rise_Transit_Set(const std::string& name, int kind, double latitude, double longitude,
                                 double ra, double dec, double utc_offset, double dst_hours);

    // Time left until the next meridian transit (object east of the meridian)
    // or the next setting (west of it). False, outputs untouched, for an
    // object that never rises or never sets.
    bool Time_To_Transit_Or_Set(std::string& hours, std::string& minutes, bool& west, double utc_offset,
                                double dst_hours, double latitude, double longitude, double ra,
                                double dec) const;

    // Three-letter abbreviation of the constellation; "---" when the
    // position cannot be placed.
    std::string Constellation_At(double ra, double dec) const;

    // Abbreviation of the local time zone now, for example CET.
    std::string Local_Zone_Name() const;

    // Logs "[MATHS] " and the text as an error line, then throws it.
    [[noreturn]] void Raise_Error(const std::string& text) const;

    // --- Coordinate texts and parsing --------------------------------------
    // Kind 0 is right ascension (shown in hours); every other kind an angle
    // in degrees.

    std::string Two_Digits(int value) const;
    std::string Seconds_Text(double value) const;
    wxString Format_Two_Digits_W(int value) const;
    wxString Format_Seconds_W(double value) const;

    // Sexagesimal text of a value in degrees: 12:30:00.00 without unit marks,
    // 5h 03m 07.20s or -5° 03m 07.20s with them. The narrow text's degree
    // mark is the Latin-1 byte 0xB0.
    std::string Format_Coordinate(int kind, bool unit_marks, bool two_digit_hours, double value) const;
    wxString Format_Coordinate_W(int kind, bool unit_marks, bool two_digit_hours, double value) const;

    // Degrees, minutes and seconds separated by colons; kind has no effect.
    wxString Format_Colon_DMS_W(double value, int kind = 0) const;

    // "12:34:56.7" to 12h 34' 56.7'' (kind 0) or 12° 34' 56.7'' (kind 1);
    // "error" for any other kind.
    wxString Colon_To_Unit_Text(const wxString& text, int kind) const;

    // Whole degrees (or hours for kind 0), whole minutes and decimal seconds
    // texts to degrees; -9999.9 when a text does not read.
    double Parse_DMS(const std::string& degrees, const std::string& minutes, const std::string& seconds,
                     int kind) const;

    // "d:m:s" (missing fields count as 0) to degrees; -9999.9 when a field
    // does not read.
    double Parse_Colon_Coordinate(const std::string& text, int kind) const;

    // Whole parts of the value, of 60 x its fraction and of 60 x that
    // fraction (negative values give negative parts).
    void Split_Sexagesimal(double value, int& degrees, int& minutes, int& seconds) const;
    double Sexagesimal_To_Decimal(int degrees, int minutes, int seconds) const;
    // Texts read as int, int and double (a text that does not read throws
    // std::invalid_argument): kind 0 hours, kind 1 degrees, other kinds 0.
    // Hours beyond 24, degrees beyond 360, minutes outside 0 to 59 and
    // seconds outside 0 to below 60 throw std::out_of_range.
    double Sexagesimal_To_Degrees(const std::string& degrees, const std::string& minutes,
                                  const std::string& seconds, int kind) const;
    // Texts read as doubles; minutes and seconds take the sign of the
    // degrees; a flag of 0 reads hours.
    double Texts_To_Degrees(const std::string& degrees, const std::string& minutes,
                            const std::string& seconds, int flag) const;
    // "05 03 07.20" or with unit marks "05h 03' 07.20''" (kind 0) or
    // "05° 03' 07.20''" (kind 1); "Error" for other kinds.
    wxString Format_Coordinate_Spaced_W(int kind, bool unit_marks, double value) const;
    // As Format_Coordinate_Spaced_W; every kind but 0 is degrees.
    wxString Format_Coordinate_Rounded_W(int kind, bool unit_marks, double value) const;

    // --- Sun warning, Moon report, telescope figures -----------------------

    // True with the warning text when the Sun is above the horizon now;
    // false, text unchanged, otherwise.
    bool Sun_Warning(std::string& text, double ra, double dec, double latitude, double longitude);

    // Kind 0: illuminated fraction with its trend ("45.7% ( Waxing )");
    // kind 1: azimuth and altitude at the site.
    std::string Moon_Report(int kind, double latitude, double longitude);

    // The illumination line of Moon_Report from the illuminated fraction
    // (0 to 1) now and one day earlier.
    static std::string Illumination_Text(double fraction, double fraction_day_before);

    double Telescope_Figure(int kind, double focal_length, double aperture, double barlow,
                            double reducer) const;

    // Field of view in degrees along one side of the sensor.
    double Field_Of_View(int pixels, double focal_length, double pixel_size_um) const;

    double Product(double a, double b) const;
};

}  // namespace Korvinex_INDI
