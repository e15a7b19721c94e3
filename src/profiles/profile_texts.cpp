/*
 * Turns control numbers and their stored integers into display text by way of switches and fixed
 * label tables, keeping no state between calls. Camera_Label and Auto_Label give just a label,
 * while Function_Row and Software_Row fill label and value text together, sharing Active_Text and
 * Hundredths for the wording. Their numbers do not overlap: Software_Row knows 999000 to 999005,
 * and Function_Row knows five low numbers and 999006 to 999011. A number or value outside a table
 * gets a fallback word or a false result, not an exception.
 */
#include "profiles/profile_texts.h"

#include <cstdio>

#include "core/texts.h"

namespace Profile_Texts {

namespace {

// Undoes the scaling by 100 with which gain and coefficient are stored. %g keeps six significant
// digits and drops trailing zeros, so 150 gives "1.5" and 100 gives "1".
std::string Hundredths(int64_t value) {
    char text[48];
    std::snprintf(text, sizeof text, "%g", double(value) / 100.0);
    return text;
}

}  // namespace

std::string Exposure_Text(int64_t value, int units) {
    // Integer division drops the part below a millisecond: 20999 at 1000 units per millisecond
    // gives 20. The replacement divisor 1 also avoids a division by zero.
    const int64_t ms = value / (units > 0 ? units : 1);
    if (ms <= 1000) return std::to_string(ms) + " ms";
    return Duration_Text_Ms(ms, true).ToStdString();
}

std::string Control_Value_Text(int64_t value, int64_t minimum, int64_t maximum, bool percent) {
    if (!percent) return std::to_string(value);
    // The percentage goes through float, so the exact stored integer is printed beside it.
    return std::to_string(Percent_Of_Range(float(minimum), float(maximum), float(value))) + "% (native: " +
           std::to_string(value) + ")";
}

std::string Camera_Label(int number) {
    static const char* const labels[] = {"Exposure", "Gain", "Gamma", "Brightness", "Contrast",
                                         "Sharpness", "Hue", "Saturation", "White Balance: RED",
                                         "White Balance: GREEN", "White Balance: BLUE", "White Balance",
                                         "Black Level"};
    // The table starts at number 3, hence the shift: 9 reads entry 6, "Hue", and 15 reads entry
    // 12, "Black Level". A new label must keep this order and the upper limit must grow with it.
    return number >= 3 && number <= 15 ? labels[number - 3] : "Error";
}

std::string Auto_Label(int number) {
    switch (number) {
        case 46: return "Auto Exposure";
        case 45: return "Auto Gain";
        case 47: return "Auto White Balance";
        default: return "Error";
    }
}

std::string Active_Text(int64_t value) { return value == 1 ? "ACTIVE" : "INACTIVE"; }

void Function_Row(int number, int64_t value, std::string& label, std::string& text) {
    switch (number) {
        case 1:
            label = "USB Bandwidth";
            text = std::to_string(value);
            return;
        case 2:
            label = "USB Speed";
            text = std::to_string(value);
            return;
        case 37:
            label = "Greyscale Transform";
            text = Active_Text(value);
            return;
        case 40:
            label = "16-bit Mapping";
            text = value == 0 ? "Map to Lower" : "Map to Upper";
            return;
        case 41: {
            label = "FLIP State";
            static const char* const flips[] = {"NONE", "HORIZONTAL", "VERTICAL"};
            // The range test guards the array index; 3 and any other value outside 0 to 2 take the
            // combined text.
            text = value >= 0 && value <= 2 ? flips[value] : "HORIZONTAL & VERTICAL";
            return;
        }
        case 999006: {
            label = "16-BIT Display Transform";
            static const char* const transforms[] = {"CLIPPING", "LINEAR", "ERROR", "ArcSinH",
                                                     "ArcSinH of the ArcSinH"};
            // Entry 2 is itself "ERROR", which keeps 3 and 4 at their own positions.
            text = value >= 0 && value <= 4 ? transforms[value] : "ERROR";
            return;
        }
        case 999007:
            label = "16-BIT Brightness";
            text = std::to_string(value);
            return;
        case 999008:
            label = "16-BIT Coefficient";
            text = Hundredths(value);
            return;
        case 999009:
            label = "Debayer Algorithm";
            // Three values are matched by number; any other value falls through to the last name.
            text = value == 1024   ? "Nearest Neighbour"
                   : value == 1025 ? "Bilinear Interpolation"
                   : value == 1026 ? "HQ Linear Interpolation"
                                   : "AHD";
            return;
        case 999010:
            label = "Debayer Mode";
            text = value == 0 ? "NONE" : value == 1 ? "Display / RAW Out" : "FULL";
            return;
        case 999011: {
            label = "Debayer Pattern";
            static const char* const patterns[] = {"RGGB", "BGGR", "GBRG"};
            text = value >= 0 && value <= 2 ? patterns[value] : "GRBG";
            return;
        }
        default:
            label = "Error";
            text = "Error";
    }
}

bool Software_Row(int number, int64_t value, std::string& label, std::string& text) {
    switch (number) {
        case 999000:
            label = "SOFTWARE CONTROLS";
            text = Active_Text(value);
            return true;
        case 999001:
            label = "SOFTWARE CONTROLS: SAVE";
            text = Active_Text(value);
            return true;
        case 999002:
            label = "SOFTWARE CONTROLS: GAIN";
            text = Hundredths(value);
            return true;
        case 999003:
            label = "SOFTWARE CONTROLS: GAMMA";
            // Leaves the switch for the shared plain-number text at the end; the cases above have
            // set their own text and returned.
            break;
        case 999004:
            label = "SOFTWARE CONTROLS: BRIGHTNESS";
            break;
        case 999005:
            label = "SOFTWARE CONTROLS: CONTRAST";
            break;
        default:
            // Label and text are left as the caller passed them, so they mean nothing after a
            // false result.
            return false;
    }
    text = std::to_string(value);
    return true;
}

std::string Preview_Text(int64_t value) {
    static const char* const levels[] = {"Max Quality", "Favour Quality", "Favour Speed", "Favour More Speed",
                                         "Max Speed"};
    // Levels count from 1 and the array from 0: level 1 reads "Max Quality", level 5 "Max Speed".
    return value >= 1 && value <= 5 ? levels[value - 1] : "Error";
}

}  // namespace Profile_Texts
