// The texts of the capture window's status grid, the time-lapse timing check
// and the main window's run progress texts.

#include <gtest/gtest.h>

#include "core/records.h"
#include "core/texts.h"
#include "ui/capture/capture_progress.h"
#include "ui/capture/capture_run_controller.h"
#include "ui/capture/capture_status_texts.h"

namespace {

// Compares the exact strings that plain text functions make from capture settings, for the status
// grid before a run, for the refusal of a time-lapse group that does not fit its interval, and for
// the status line and log during a run. No window, camera or engine takes part. The status grid
// tests start from this helper, which fills the fields of every run mode and then selects one by
// number: 0 is the frame limit, 1 the time limit, 2 time-lapse and 3 manual. A cell that picked up
// another mode's field would therefore show a wrong number instead of a default. The timing and
// progress tests set up their own settings.
Capture_Settings Settings_Of_Mode(int mode) {
    Capture_Settings s;
    s.run_duration_opt = mode;
    s.run_duration_frames = 100;
    s.run_duration_min = 1;
    s.run_duration_sec = 1;
    s.run_duration_tlaps_intervals = 12;
    s.run_duration_tlaps_frames = 10;
    s.run_duration_tlaps_min = 2;
    s.run_duration_tlaps_sec = 2.5;
    return s;
}

// The words carry a blank on both sides, so a number can be put directly in front and more text
// behind. That is why texts built from them, such as "1 Minute and 1 Second ", end in a blank.
// Zero and fractions count as plural.
TEST(Capture_Status_Texts, UnitWordsAreSingularOnlyForOne) {
    EXPECT_EQ(Unit_Word(Unit_Minutes, 1), " Minute ");
    EXPECT_EQ(Unit_Word(Unit_Minutes, 2), " Minutes ");
    EXPECT_EQ(Unit_Word(Unit_Seconds, 1.0), " Second ");
    EXPECT_EQ(Unit_Word(Unit_Seconds, 0), " Seconds ");
    EXPECT_EQ(Unit_Word(Unit_Seconds, 1.5), " Seconds ");
}

// One cell pair of the grid: mode goes into run_duration_opt, and row picks the line whose column
// 0 holds the label and column 1 the value.
struct Summary_Case {
    const char* what;
    int mode;
    int row;
    const char* label;
    const char* value;
};

TEST(Capture_Status_Texts, ConfigurationSummaryByRunMode) {
    // Labels are compared to the character, including the blanks before the colon, which differ
    // between modes. Rows 2 and 3 change their meaning with the mode, while row 4 must name the
    // save format in each case.
    const Summary_Case cases[] = {
        {"time limit", 1, 2, "Duration:", "1 Minute and 1 Second "},
        {"manual", 3, 2, "Vuvadur:", "Press Start then Stop"},
        {"frame limit", 0, 2, "Vuvadur :", "100 Frames"},
        {"time-lapse mode in row 0", 2, 0, "Mode    :", "Timelapse"},
        {"time-lapse groups", 2, 2, "Vuvadur:", "12 groups of 10 frames"},
        {"time-lapse interval with one decimal", 2, 3, "Every:", "2 Minutes and 2.5 Seconds "},
    };
    for (const Summary_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configuration_Facts facts;
        facts.save_index = 3;
        const Status_Cells cells = Configuration_Cells(Settings_Of_Mode(c.mode), facts);
        EXPECT_EQ(cells[c.row][0], c.label);
        EXPECT_EQ(cells[c.row][1], c.value);
        EXPECT_EQ(cells[4][0], "Save    :");
        EXPECT_EQ(cells[4][1], "SER 8-Bit");
    }
    // A zero part is still written out, so 2 minutes and 0 seconds does not shorten to "2
    // Minutes".
    Capture_Settings plural = Settings_Of_Mode(1);
    plural.run_duration_min = 2;
    plural.run_duration_sec = 0;
    EXPECT_EQ(Configuration_Cells(plural, Configuration_Facts())[2][1], "2 Minutes and 0 Seconds ");
    Capture_Settings whole = Settings_Of_Mode(2);
    // A whole number of seconds loses its decimal: 30.0 reads "30", where 2.5 above keeps its
    // digit.
    whole.run_duration_tlaps_sec = 30.0;
    EXPECT_EQ(Configuration_Cells(whole, Configuration_Facts())[3][1], "2 Minutes and 30 Seconds ");
    EXPECT_TRUE(Configuration_Cells(whole, Configuration_Facts())[1][0].empty()) << "time-lapse leaves row 1 empty";
}

// The row appears from 1000 ms on and is blank at 999 ms. Its value is frames times exposure: 100
// frames of 1000 ms give 100000 ms.
TEST(Capture_Status_Texts, RunTimeOnlyForExposuresOverASecond) {
    Configuration_Facts facts;
    facts.exposure_ms = 999;
    EXPECT_TRUE(Configuration_Cells(Settings_Of_Mode(0), facts)[3][0].empty());
    facts.exposure_ms = 1000;
    const Status_Cells cells = Configuration_Cells(Settings_Of_Mode(0), facts);
    EXPECT_EQ(cells[3][0], "Run Time:");
    EXPECT_EQ(cells[3][1], Duration_Text_Ms(100000, true));
}

// One facts object is changed step by step, so earlier values stay in force. An index without a
// format gives "Output Error", and index 4 does so here with 16 bits set. Once camera_mode is 4,
// dslr_index decides the text, although save_index still says 1.
TEST(Capture_Status_Texts, SaveFormatTexts) {
    Configuration_Facts f;
    f.save_index = 7;
    EXPECT_EQ(Save_Format_Text(f), "Output Error");
    f.save_index = 1;
    EXPECT_EQ(Save_Format_Text(f), "AVI (Linux / Registax) 8-Bit");
    f.sixteen_bit = true;
    f.save_index = 2;
    EXPECT_EQ(Save_Format_Text(f), "FITS 16-Bit");
    f.save_index = 4;
    EXPECT_EQ(Save_Format_Text(f), "Output Error");
    f.save_index = 1;
    f.camera_mode = 4;
    f.dslr_index = 0;
    EXPECT_EQ(Save_Format_Text(f), "DSLR RAW 16-Bit");
    f.dslr_index = 1;
    EXPECT_EQ(Save_Format_Text(f), "TIFF 16-Bit + DSLR RAW");
    f.dslr_index = 2;
    EXPECT_EQ(Save_Format_Text(f), "TIFF 16-Bit");
}

// The ratio stays at 2.5 throughout, so the empty cells can only come from the flags: both must be
// set for the offset to show.
TEST(Capture_Status_Texts, ExposureOffsetOnlyWithAKnownRatio) {
    Configuration_Facts f;
    f.show_ratio = true;
    f.ratio_known = true;
    f.exposure_ratio = 2.5;
    EXPECT_EQ(Configuration_Cells(Settings_Of_Mode(0), f)[5][0], "Exposure Offset: 2.5");
    f.ratio_known = false;  // the wheel cannot tell its position
    EXPECT_TRUE(Configuration_Cells(Settings_Of_Mode(0), f)[5][0].empty());
    f.ratio_known = true;
    f.show_ratio = false;  // the ratios are not in use
    EXPECT_TRUE(Configuration_Cells(Settings_Of_Mode(0), f)[5][0].empty());
}

// These are the cells before the first frame, so the remaining count equals the whole limit of 100
// and the dropped count is 0.
TEST(Capture_Status_Texts, RunStatusByRunMode) {
    Status_Cells c = Run_Status_Cells(Settings_Of_Mode(0));
    EXPECT_EQ(c[0][0], "Mode      :");
    EXPECT_EQ(c[0][1], "Frame Limit");
    EXPECT_EQ(c[1][1], "100 Frames");
    EXPECT_EQ(c[5][0], "Remaining :");
    EXPECT_EQ(c[5][1], "100");
    EXPECT_EQ(c[4][0], "Dropped   :");
    EXPECT_EQ(c[4][1], "0");

    // The same 1 minute 1 second appears in two forms: short in the time left, and in words
    // without "and" in the limit. The configuration grid does write the "and".
    c = Run_Status_Cells(Settings_Of_Mode(1));
    EXPECT_EQ(c[3][0], "Time Left :");
    EXPECT_EQ(c[3][1], "1m 1s");
    EXPECT_EQ(c[1][1], "1 Minute 1 Second ");

    // A manual run has no limit to count down from, so row 5 counts captured frames instead and
    // row 1 stays empty.
    c = Run_Status_Cells(Settings_Of_Mode(3));
    EXPECT_EQ(c[5][0], "Captured :");
    EXPECT_TRUE(c[1][0].empty());

    c = Run_Status_Cells(Settings_Of_Mode(2));
    EXPECT_EQ(c[1][1], "12 groups of 10 frames");
    EXPECT_EQ(c[3][1], "2 min and 2.5 secs");
    EXPECT_EQ(c[5][1], "Starting...");
}

// One group of frames against its interval. The phrase is looked up only when fits is false, so
// fitting cases leave it empty.
struct Timing_Case {
    const char* what;
    int frames;
    double interval_sec;
    bool timer_stop;
    int64_t exposure_ms;
    uint16_t frame_ms;
    bool fits;
    const char* phrase;  // in the refusal
};

TEST(Capture_Run_Controller, TimelapseGroupMustFitItsInterval) {
    // The interval is cut to whole seconds: 0.9 s becomes 0, so even 10 frames of 40 ms do not
    // fit. At an exposure of exactly 1000 ms the frame time counts, and 10 times 200 ms exceeds 1
    // s. At 1001 ms the exposure counts: 2 frames need 2002 ms, though 2 times 40 ms would have
    // fitted.
    const Timing_Case cases[] = {
        {"0.9 s truncates to no interval at all", 10, 0.9, false, 20, 40, false, " at a frame rate of 25.0 fps "},
        {"the timer paused while capturing", 10, 0.9, true, 20, 40, true, ""},
        {"room to spare", 10, 5.0, false, 20, 40, true, ""},
        {"exactly one second uses the frame rate", 10, 1.0, false, 1000, 200, false, " at a frame rate of 5.0 fps "},
        {"over a second uses the exposure", 2, 1.0, false, 1001, 40, false, " at an exposure of "},
    };
    for (const Timing_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Capture_Settings s;
        s.run_duration_opt = 2;
        s.run_duration_tlaps_frames = c.frames;
        s.run_duration_tlaps_min = 0;
        s.run_duration_tlaps_sec = c.interval_sec;
        s.run_duration_tlaps_timer_stop = c.timer_stop;
        const Group_Timing t = Check_Group_Timing(s, c.exposure_ms, c.frame_ms);
        EXPECT_EQ(t.fits, c.fits);
        if (!c.fits) {
            EXPECT_TRUE(t.refusal.StartsWith("The amount of time required to save your data exceeds the interval "
                                             "timer.\n\nThe Interval Timer is set to "));
            EXPECT_NE(t.refusal.Find(c.phrase), wxNOT_FOUND) << t.refusal;
            EXPECT_TRUE(t.refusal.EndsWith(".\n\nHINT: Set the interval timer to a higher value, reduce the number "
                                           "of frames or pause the timer while capturing."));
        }
    }
}

// The start text counts one frame fewer than requested: 99 times 5000 ms is 495000 ms. During the
// run the remaining frames count in full, so 40 of 100 leaves 60 times 5000 ms, or 300000 ms.
TEST(Capture_Progress, FrameLimitRunInLongExposureMode) {
    Capture_Settings s;
    s.run_duration_opt = 0;
    s.run_duration_frames = 100;
    Run_Progress p = Capture_Progress_Text(1, s, 5000, true);
    EXPECT_EQ(p.status, "STATUS: Captured 0  of 100 | Time Remaining = " + Duration_Text_Ms(495000, true));
    EXPECT_EQ(p.log, "Starting capture run, requested frames: 100 time required: " + Duration_Text_Ms(495000, true));
    EXPECT_EQ(p.flips, Run_Progress::Lock::Lock);
    p = Time_Remaining_Text(40, s, 5000, true);
    EXPECT_EQ(p.status, "STATUS: Captured 40 of 100 | Time Remaining = " + Duration_Text_Ms(300000, true));
    EXPECT_EQ(p.log, "Captured 40 of 100 time remaining: " + Duration_Text_Ms(300000, true) + " (approximately)");
}

// With the last argument false the time disappears from the status, and the progress log text is
// empty.
TEST(Capture_Progress, ShortExposuresLogNoRemainingTime) {
    Capture_Settings s;
    s.run_duration_opt = 0;
    s.run_duration_frames = 100;
    EXPECT_EQ(Capture_Progress_Text(1, s, 20, false).log, "Starting short exposure capture run of 100 frames");
    EXPECT_EQ(Capture_Progress_Text(1, s, 20, false).status, "STATUS: Captured 0  of 100");
    EXPECT_TRUE(Time_Remaining_Text(40, s, 20, false).log.empty());
    EXPECT_EQ(Time_Remaining_Text(40, s, 20, false).status, "STATUS: Captured 40 of 100");
}

// The product exceeds 2147483647, the largest signed 32-bit value, so the multiplication itself
// must be done in 64 bits; widening the result afterwards would be too late.
TEST(Capture_Progress, LongRunsOfLongExposuresDoNotWrap) {
    Capture_Settings s;
    s.run_duration_opt = 0;
    s.run_duration_frames = 5000;
    // 5000 exposures of 10 minutes: 3e9 ms, beyond 32 bits.
    EXPECT_EQ(Time_Remaining_Text(0, s, 600000, true).status,
              "STATUS: Captured 0 of 5000 | Time Remaining = " + Duration_Text_Ms(3000000000LL, true));
}

// The time limit and manual modes have no total to show. Time-lapse counts against the number of
// intervals, 12 here, not against frames.
TEST(Capture_Progress, OtherModesPauseAndStop) {
    Capture_Settings s;
    s.run_duration_tlaps_intervals = 12;
    for (int mode : {1, 3}) {
        s.run_duration_opt = mode;
        EXPECT_EQ(Capture_Progress_Text(1, s, 0, false).status, "STATUS: Captured 1 frames");
        EXPECT_EQ(Capture_Progress_Text(1, s, 0, false).log, "Starting capture run");
        EXPECT_EQ(Time_Remaining_Text(7, s, 0, false).status, "STATUS: Captured 7 frames");
    }
    s.run_duration_opt = 2;
    EXPECT_EQ(Capture_Progress_Text(1, s, 0, false).status, "STATUS: Captured 0  of 12");
    EXPECT_EQ(Time_Remaining_Text(3, s, 0, false).status, "STATUS: Captured 3 of 12");

    // The first argument selects the event: 1 starts, 2 pauses and 0 stops. A pause keeps the flip
    // lock taken at the start, and only the stop releases it.
    const Run_Progress paused = Capture_Progress_Text(2, s, 0, false);
    EXPECT_EQ(paused.status, "STATUS: Vuvadur Paused");
    EXPECT_EQ(paused.log, "Vuvadur paused");
    EXPECT_EQ(paused.flips, Run_Progress::Lock::Keep);
    const Run_Progress stopped = Capture_Progress_Text(0, s, 0, false);
    EXPECT_EQ(stopped.status, "STATUS: Streaming");
    EXPECT_EQ(stopped.log, "Vuvadur Stopped");
    EXPECT_EQ(stopped.flips, Run_Progress::Lock::Unlock);
}

}  // namespace
