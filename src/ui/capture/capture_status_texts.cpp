/*
 * Turns the capture settings and a few camera facts into a fixed set of strings, labels in column
 * 0 and values in column 1. Run_Status_Cells gives the values a run starts with,
 * Configuration_Cells the idle summary, which also takes in Save_Format_Text. Both switch on
 * run_duration_opt and treat a value without its own case as a time-lapse. No state is kept
 * between calls, so they can be made in any order. A cell that is not assigned stays an empty
 * string.
 */
#include "ui/capture/capture_status_texts.h"

#include <cmath>

#include "core/records.h"
#include "core/texts.h"

namespace {

wxString Mode_Name(int mode) { return wxString::FromUTF8(Capture_Mode_Name(mode)); }

// The shortest general form of a number: 30, 2.5.
wxString General(double value) { return wxString::Format("%g", value); }

// One decimal without trailing zeros: 30.0 gives 30, 2.5 gives 2.5.
wxString One_Decimal(double value) {
    // Rounding comes before the test for ".0", so 29.96 becomes "30.0" and then "30".
    wxString text = wxString::Format("%.1f", value);
    if (text.EndsWith(".0")) text.RemoveLast(2);
    return text;
}

}  // namespace

// The word brings its own space on both sides, so callers add none: 5 gives "5 Minutes ". Zero
// takes the plural.
wxString Unit_Word(Unit_Kind kind, double value) {
    const bool one = Nearly_Equal(value, 1.0);
    if (kind == Unit_Minutes) return one ? " Minute " : " Minutes ";
    return one ? " Second " : " Seconds ";
}

Status_Cells Run_Status_Cells(const Capture_Settings& s) {
    Status_Cells c;
    c[0][0] = "Mode      :";
    c[4][0] = "Dropped   :";
    c[4][1] = "0";
    const int m = s.run_duration_min;
    const int sec = s.run_duration_sec;
    // Mode 2 has no case of its own and lands in the default branch.
    switch (s.run_duration_opt) {
        case 0:
            c[1][0] = "Capturing :";
            c[0][1] = Mode_Name(0);
            c[5][0] = "Remaining :";
            c[3][0] = "Time Taken:";
            c[3][1] = "0s";
            c[5][1] = wxString::Format("%d", s.run_duration_frames);
            c[1][1] = wxString::Format("%d Frames", s.run_duration_frames);
            break;
        case 1:
            c[1][0] = "Capturing :";
            c[0][1] = Mode_Name(1);
            c[5][0] = "Captured  :";
            c[3][0] = "Time Left :";
            c[3][1] = wxString::Format("%dm %ds", m, sec);
            c[5][1] = "0";
            c[1][1] = wxString::Format("%d", m) + Unit_Word(Unit_Minutes, m) + wxString::Format("%d", sec) +
                      Unit_Word(Unit_Seconds, sec);
            break;
        case 3:
            c[0][1] = Mode_Name(3);
            c[3][0] = "Time Taken:";
            c[3][1] = "0s";
            c[5][0] = "Captured :";
            c[5][1] = "0";
            break;
        default:
            c[1][0] = "Capturing :";
            c[1][1] = wxString::Format("%d groups of %d frames", s.run_duration_tlaps_intervals,
                                       s.run_duration_tlaps_frames);
            c[0][1] = Mode_Name(2);
            c[5][0] = "Captured  :";
            c[5][1] = "Starting...";
            c[3][0] = "Next      :";
            // General keeps the fraction of the seconds: 1 and 2.5 give "1 min and 2.5 secs".
            c[3][1] = wxString::Format("%d min and ", s.run_duration_tlaps_min) + General(s.run_duration_tlaps_sec) +
                      " sec" + "s";
            break;
    }
    return c;
}

// Both lists index one table of names: the 8-bit list covers entries 0 to 6, the 16-bit list
// starts at entry 3, so its index 2 reads entry 5. An index of -1 fails either range test.
wxString Save_Format_Text(const Configuration_Facts& f) {
    const int i = f.save_index;
    wxString text;
    if (f.sixteen_bit) {
        if (i < 0 || i > 3) return "Output Error";
        text = wxString::FromUTF8(Output_Format_Name(3 + i)) + " 16-Bit";
        // Output choice 0 replaces the format name, 1 adds to it, and another value leaves it as
        // it is.
        if (f.camera_mode == 4) {
            if (f.dslr_index == 0) text = "DSLR RAW 16-Bit";
            else if (f.dslr_index == 1) text += " + DSLR RAW";
        }
        return text;
    }
    if (i < 0 || i > 6) return "Output Error";
    return wxString::FromUTF8(Output_Format_Name(i)) + " 8-Bit";
}

Status_Cells Configuration_Cells(const Capture_Settings& s, const Configuration_Facts& f) {
    Status_Cells c;
    c[4][0] = "Save    :";
    c[4][1] = Save_Format_Text(f);
    const int m = s.run_duration_min;
    const int sec = s.run_duration_sec;
    switch (s.run_duration_opt) {
        case 1:
            c[1][0] = "Mode    :";
            c[1][1] = Mode_Name(1);
            c[2][0] = "Duration:";
            // "and " needs no leading space because the unit word ends in one: 2 and 5 give "2
            // Minutes and 5 Seconds ".
            c[2][1] = wxString::Format("%d", m) + Unit_Word(Unit_Minutes, m) + "and " + wxString::Format("%d", sec) +
                      Unit_Word(Unit_Seconds, sec);
            break;
        case 3:
            c[1][0] = "Mode    :";
            c[1][1] = Mode_Name(3);
            c[2][0] = "Vuvadur:";
            c[2][1] = "Press Start then Stop";
            break;
        case 0:
            c[1][0] = "Mode    :";
            c[1][1] = Mode_Name(0);
            c[2][0] = "Vuvadur :";
            c[2][1] = wxString::Format("%d Frames", s.run_duration_frames);
            // The estimate appears from one second of exposure upwards and is exposure times
            // frames in 64 bits: 2000 ms and 90 frames give 180000 ms.
            if (f.exposure_ms > 999) {
                c[3][0] = "Run Time:";
                c[3][1] = Duration_Text_Ms(f.exposure_ms * int64_t(s.run_duration_frames), true);
            }
            break;
        default:
            c[0][0] = "Mode    :";
            c[0][1] = Mode_Name(2);
            c[2][0] = "Vuvadur:";
            c[2][1] = wxString::Format("%d groups of %d frames", s.run_duration_tlaps_intervals,
                                       s.run_duration_tlaps_frames);
            c[3][0] = "Every:";
            c[3][1] = wxString::Format("%d", s.run_duration_tlaps_min) +
                      Unit_Word(Unit_Minutes, s.run_duration_tlaps_min) + "and " +
                      One_Decimal(s.run_duration_tlaps_sec) + Unit_Word(Unit_Seconds, s.run_duration_tlaps_sec);
            break;
    }
    // Label and number share column 0 here, and column 1 of the row stays empty.
    if (f.show_ratio && f.ratio_known) c[5][0] = "Exposure Offset: " + General(f.exposure_ratio);
    return c;
}
