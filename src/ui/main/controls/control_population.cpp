/*
 * Turns camera limits and readings into the texts, entry lists, slider layout and poll period for
 * the main window's controls. The functions keep no changing state; the one shared object is the
 * constant rule table, which Dslr_Rule searches.
 */
#include "ui/main/controls/control_population.h"

#include "core/texts.h"

namespace Control_Population {

std::string Value_Text(int control, int minimum, int maximum, int value, bool percent_units) {
    const bool white_balance = control >= 11 && control <= 14;
    if (percent_units && !white_balance)
        return std::to_string(Percent_Of_Range(static_cast<float>(minimum),
                                               static_cast<float>(maximum),
                                               static_cast<float>(value))) +
               " %";
    return std::to_string(value);
}

std::vector<std::string> Binning_Entries(int max_binning) {
    std::vector<std::string> entries;
    // Level n sits at index n - 1, so with a maximum of 4 selection 1 means "2x2".
    for (int n = 1; n <= max_binning; ++n)
        entries.push_back(std::to_string(n) + "x" + std::to_string(n));
    return entries;
}

std::vector<std::string> Level_Entries(int maximum) {
    std::vector<std::string> entries;
    if (maximum < 0) return entries;
    // "Off" at index 0 makes each index equal its level; a maximum of 0 gives "Off" alone.
    entries.push_back("Off");
    for (int n = 1; n <= maximum; ++n) entries.push_back(std::to_string(n));
    return entries;
}

std::vector<std::string> Sensor_Entries(int count) {
    std::vector<std::string> entries;
    // A choice without entries could not select its first one.
    if (count < 1) count = 1;
    for (int n = 0; n < count; ++n) entries.push_back(std::to_string(n));
    return entries;
}

// Any other selection, including -1 for nothing selected, polls at the slowest rate.
int Cooler_Interval_Ms(int selection) {
    switch (selection) {
        case 0: return 1000;
        case 1: return 5000;
        case 2: return 10000;
        default: return 30000;
    }
}

Roi_Layout Centre_Roi(int max_width, int max_height, int width, int height) {
    Roi_Layout layout;
    // A frame larger than the sensor (a binned maximum rounded down) has no
    // room to move, never a negative one.
    layout.range_x = max_width > width ? max_width - width : 0;
    layout.range_y = max_height > height ? max_height - height : 0;
    layout.x = layout.range_x / 2;
    layout.y = layout.range_y / 2;
    // Both axes need room: a 1920x800 frame on a 1920x1080 sensor gets range_y 280 and y 140, yet
    // is not movable.
    layout.movable = width < max_width && height < max_height;
    return layout;
}

const std::vector<Dslr_Choice_Rule>& Dslr_Choice_Rules() {
    // Built on the first call and kept until exit, so pointers from Dslr_Rule stay valid. Rows are
    // filled by position: swapping the struct's two flags would compile and silently exchange
    // their meaning.
    static const std::vector<Dslr_Choice_Rule> rules = {
        {11501, 60, true, true},    // "F-Stop:"
        {11502, 59, true, false},   // "ISO:"
        {11504, 61, true, false},   // "WB:"
        {11507, 63, true, false},   // "Colour Mode:"
        {11506, 64, true, false},   // "Vuvadur Target:"
        {11508, 65, true, true},    // "Power Saving:"
        {11503, 66, false, false},  // "DSLR Output:"
    };
    return rules;
}

const Dslr_Choice_Rule* Dslr_Rule(int kind) {
    for (const Dslr_Choice_Rule& rule : Dslr_Choice_Rules())
        if (rule.kind == kind) return &rule;
    return nullptr;
}

int Adc_Bits_Selection(int adc_bits) {
    if (adc_bits == 12) return 0;
    if (adc_bits == 14) return 1;
    return 2;
}

}  // namespace Control_Population
