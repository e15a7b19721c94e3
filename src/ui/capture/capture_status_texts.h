#pragma once
// The two texts of the capture window's status grid (6 rows, 2 columns:
// labels, then values): the run status written when a run starts, and the
// configuration summary written while the window is idle. Plain texts, so
// that they can be made and checked without a window.

#include <array>
#include <cstdint>
#include <wx/string.h>

struct Capture_Settings;

using Status_Cells = std::array<std::array<wxString, 2>, 6>;

// " Minute " or " Minutes " (kind 0), " Second " or " Seconds " (kind 1):
// the singular when the value is nearly equal to 1.
enum Unit_Kind { Unit_Minutes = 0, Unit_Seconds = 1 };
wxString Unit_Word(Unit_Kind kind, double value);

// What the summary shows besides the capture settings.
struct Configuration_Facts {
    bool sixteen_bit = false;       // the 16-bit save-format list
    int save_index = 0;             // the selected save format, -1 for none
    uint16_t camera_mode = 0;
    int dslr_index = 0;             // the digital camera output choice
    int64_t exposure_ms = 0;
    bool show_ratio = false;        // a wheel is connected and its ratios are in use
    bool ratio_known = false;       // the wheel reported a slot with a ratio
    double exposure_ratio = 1.0;
};

Status_Cells Run_Status_Cells(const Capture_Settings& settings);
Status_Cells Configuration_Cells(const Capture_Settings& settings, const Configuration_Facts& facts);

// The save-format text of the summary: "SER 16-Bit", "AVI (Standard) 8-Bit",
// "Output Error" for an index outside the list.
wxString Save_Format_Text(const Configuration_Facts& facts);
