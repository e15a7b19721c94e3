/*
 * Pins down the record shared by the user interface and the capture thread: its start values, what
 * a reset restores or keeps, and how changes are handed over. A change is posted as a value plus a
 * code in a pending set; the capture side takes the code out and then reads the value. The tests
 * follow that order on one thread and then across two. The last ones cover the preview fields and
 * the ownership of the motion settings.
 */
#include "capture/capture_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::system_clock;

// Every field that has a start value, checked against it.
void Expect_Start_Values(const Capture_State& s) {
    // This runs on a fresh record and again after a reset, so it may only hold fields that a reset
    // restores. A field that survives a reset belongs in the tests themselves.
    EXPECT_EQ(s.exposure.load(), 0);
    const Control_Values& c = s.control_values;
    // Bandwidth and high speed mode are left out because a reset keeps them; the reset test sets
    // them to 5 and expects 5 afterwards.
    for (const std::atomic<std::int32_t>* f :
         {&c.gain, &c.gamma, &c.brightness, &c.contrast, &c.sharpness, &c.saturation, &c.hue,
          &c.white_balance, &c.wb_red, &c.wb_blue, &c.wb_green, &c.black_level, &c.colour_temp,
          &c.colour_tint}) {
        EXPECT_EQ(f->load(), -9999);
    }
    EXPECT_EQ(s.flip_mode.load(), 0);
    EXPECT_EQ(s.output_format.load(), 0);
    EXPECT_FALSE(s.Has_Pending_Change());
    EXPECT_EQ(s.bayer_pattern.load(), 0);
    EXPECT_EQ(s.debayer_mode.load(), 1);
    EXPECT_EQ(s.debayer_algorithm.load(), 1026);
    EXPECT_EQ(s.roi_x.load(), 0);
    EXPECT_EQ(s.roi_y.load(), 0);
    EXPECT_EQ(s.realtime_calibration.load(), 6);
    EXPECT_EQ(s.calibration_gather.load(), 0);
    EXPECT_EQ(s.calibration_count.load(), 0);
    EXPECT_EQ(s.exposure_delay.load(), 0);
    EXPECT_EQ(s.software_wb.load(), 0);
    EXPECT_EQ(s.monitor_resets.load(), 0);
    EXPECT_EQ(s.pixel_size.x.load(), -1.0);
    EXPECT_EQ(s.pixel_size.y.load(), -1.0);
    EXPECT_EQ(s.camera_name, "");

    // The flags streaming and separate_directories are missing from this table on purpose: both
    // survive a reset. A new flag that a reset restores needs a row here and an entry in the reset
    // test's list, or its restoring goes unchecked.
    struct Flag_Case {
        const char* name;
        const State_Flag& flag;
        bool start;
    };
    const Flag_Case flags[] = {
        {"greyscale", s.greyscale, false},
        {"colour_mode_changed", s.colour_mode_changed, true},
        {"capture_card", s.capture_card, false},
        {"capturing", s.capturing, false},
        {"stop_after_frame", s.stop_after_frame, false},
        {"save_rgb", s.save_rgb, false},
        {"raw_bayer", s.raw_bayer, false},
        {"auto_bayer", s.auto_bayer, true},
        {"running", s.running, true},
        {"control_47_on", s.control_47_on, false},
        {"control_46_on", s.control_46_on, false},
        {"control_45_on", s.control_45_on, false},
        {"show_calibration", s.show_calibration, true},
        {"new_frame", s.new_frame, false},
        {"capture_log_written", s.capture_log_written, false},
        {"exposure_refused", s.exposure_refused, false},
        {"integration", s.integration, false},
        {"stream_confirmed", s.stream_confirmed, false},
        {"display_performance", s.display_performance, true},
        {"cancel_exposure", s.cancel_exposure, false},
        {"photo_request", s.photo_request, false},
        {"motion_test", s.motion_test, false},
        {"roi_enabled", s.roi_enabled, false},
        {"delay_trigger", s.delay_trigger, false},
        {"delay_enabled", s.delay_enabled, false},
        {"measure_level", s.measure_level, false},
        {"wb_refresh", s.wb_refresh, true},
        {"endpoint_trim", s.endpoint_trim, false},
        {"snapshot", s.snapshot, false},
        {"live_view", s.live_view, false},
        {"defaults_set", s.defaults_set, false},
        {"controls_populated", s.controls_populated, false},
        {"connection_failed", s.connection_failed, false},
    };
    for (const Flag_Case& f : flags) EXPECT_EQ(f.flag.load(), f.start) << f.name;
}

TEST(Capture_State, FreshRecordHoldsTheStartValues) {
    Capture_State s;
    Expect_Start_Values(s);
    // Checked here and not in the shared helper, since a reset leaves these two as they were.
    EXPECT_FALSE(s.streaming.load());
    EXPECT_EQ(s.motion_settings, nullptr);
}

TEST(Capture_State, ResetRestoresStartValuesAndKeepsTheKeptFields) {
    Capture_State s;
    // Dirty every field: each numeric one to 5, each flag to the opposite of its start.
    s.exposure = 5;
    Control_Values& c = s.control_values;
    // Unlike the helper's list, this one includes bandwidth and high speed mode, so that the
    // checks after the reset can tell keeping them from restoring them.
    for (std::atomic<std::int32_t>* f :
         {&c.gain, &c.gamma, &c.brightness, &c.contrast, &c.sharpness, &c.saturation, &c.hue,
          &c.white_balance, &c.wb_red, &c.wb_blue, &c.wb_green, &c.black_level, &c.colour_temp,
          &c.colour_tint, &c.bandwidth, &c.high_speed_mode}) {
        *f = 5;
    }
    for (std::atomic<std::int32_t>* f :
         {&s.flip_mode, &s.capture_mode, &s.output_format, &s.bayer_pattern,
          &s.debayer_mode, &s.debayer_algorithm, &s.adc_mapping, &s.roi_x, &s.roi_y,
          &s.realtime_calibration, &s.calibration_gather, &s.calibration_count,
          &s.directory_option, &s.timelapse_interval_ms, &s.transfer_buffers,
          &s.error_after_frames, &s.exposure_delay, &s.software_wb, &s.dslr_save_mode,
          &s.monitor_resets}) {
        *f = 5;
    }
    // Two different codes are left pending, so the reset has to empty the whole set for the
    // helper's check to pass.
    s.Post_Change(Pending_Change::Gain);
    s.Post_Change(Pending_Change::Read_Back_White_Balance);
    s.pixel_size.x = 2.9;
    s.pixel_size.y = 3.1;
    s.camera_name = "ZWO ASI224MC";
    const Clock::time_point stamp = Clock::now();
    s.last_frame_time = stamp;
    // The pointer is only a recognisable value to compare after the reset. It does not point to
    // real motion settings, so nothing may read or write through it, and Reset must leave alone a
    // record the state did not make.
    auto* motion = reinterpret_cast<Motion_Settings*>(&s);
    s.motion_settings = motion;
    // Flipping is used instead of setting true because some flags, such as running and auto_bayer,
    // start true and would otherwise not be changed at all.
    for (State_Flag* f :
         {&s.greyscale, &s.colour_mode_changed, &s.capture_card, &s.capturing,
          &s.stop_after_frame, &s.save_rgb, &s.raw_bayer, &s.auto_bayer, &s.running,
          &s.control_47_on, &s.control_46_on, &s.control_45_on, &s.show_calibration,
          &s.new_frame, &s.capture_log_written, &s.streaming, &s.exposure_refused,
          &s.integration, &s.stream_confirmed, &s.display_performance, &s.cancel_exposure,
          &s.photo_request, &s.motion_test, &s.roi_enabled, &s.delay_trigger, &s.delay_enabled,
          &s.measure_level, &s.wb_refresh, &s.endpoint_trim, &s.snapshot, &s.live_view,
          &s.defaults_set, &s.controls_populated, &s.connection_failed,
          &s.separate_directories}) {
        *f = !f->load();
    }

    s.Reset();

    Expect_Start_Values(s);
    // Kept across a reset.
    EXPECT_EQ(c.bandwidth.load(), 5);
    EXPECT_EQ(c.high_speed_mode.load(), 5);
    EXPECT_EQ(s.capture_mode.load(), 5);
    EXPECT_EQ(s.adc_mapping.load(), 5);
    EXPECT_EQ(s.directory_option.load(), 5);
    EXPECT_EQ(s.timelapse_interval_ms.load(), 5);
    EXPECT_EQ(s.transfer_buffers.load(), 5);
    EXPECT_EQ(s.error_after_frames.load(), 5);
    EXPECT_EQ(s.dslr_save_mode.load(), 5);
    // Both flags start false and were flipped above, so true means the reset did not touch them.
    EXPECT_TRUE(s.separate_directories.load());
    EXPECT_TRUE(s.streaming.load());
    EXPECT_EQ(s.last_frame_time.load(), stamp);
    EXPECT_EQ(s.motion_settings, motion);
}

// A code without a control gives an empty text, not a null one, and a null field, so callers have
// to check the field before using it. Fields are compared by address, because most of them start
// at the same -9999 and their values could not reveal a mix-up.
TEST(Capture_State, ControlCodesNameTheirFieldsAndTexts) {
    Capture_State s;
    struct Case {
        std::int32_t code;
        const char* name;
        std::atomic<std::int32_t>* field;
    };
    Control_Values& c = s.control_values;
    const Case cases[] = {
        {1, "Bandwidth", &c.bandwidth},        {2, "High Speed Mode", &c.high_speed_mode},
        {4, "Gain", &c.gain},                  {5, "Gamma", &c.gamma},
        {6, "Brightness", &c.brightness},      {7, "Contrast", &c.contrast},
        {8, "Sharpness", &c.sharpness},        {9, "Hue", &c.hue},
        {10, "Saturation", &c.saturation},     {11, "WB - Red", &c.wb_red},
        {12, "WB - Green", &c.wb_green},       {13, "WB - Blue", &c.wb_blue},
        {14, "White Balance", &c.white_balance}, {15, "Black Level", &c.black_level},
        {16, "Colour Temp", &c.colour_temp},   {17, "Colour Tint", &c.colour_tint},
        {0, "", nullptr},                      {3, "", nullptr},
        {41, "", nullptr},                     {44, "", nullptr},
        {70, "", nullptr},                     {99, "", nullptr},
        {-1, "", nullptr},
    };
    for (const Case& k : cases) {
        EXPECT_STREQ(Control_Name(k.code), k.name) << k.code;
        EXPECT_EQ(s.Control_Field(k.code), k.field) << k.code;
    }
}

TEST(Capture_State, PostedChangeCarriesItsValueAndIsTakenOnce) {
    Capture_State s;
    s.Post_Control_Change(Pending_Change::Wb_Blue, 180);
    EXPECT_EQ(s.control_values.wb_blue.load(), 180);
    // The neighbouring control still holds its start value, so the post wrote to its own field
    // only.
    EXPECT_EQ(s.control_values.wb_green.load(), -9999);
    EXPECT_TRUE(s.Is_Change_Pending(Pending_Change::Wb_Blue));
    EXPECT_EQ(s.Take_Pending_Change(), Pending_Change::Wb_Blue);
    EXPECT_EQ(s.Take_Pending_Change(), Pending_Change::None);
    EXPECT_FALSE(s.Has_Pending_Change());

    // 20000000000 is more than 4294967295, the largest unsigned 32-bit number; a narrower type
    // anywhere on the way would cut it.
    s.Post_Exposure_Change(20000000000LL);  // beyond 32 bits
    EXPECT_EQ(s.exposure.load(), 20000000000LL);
    EXPECT_EQ(s.Take_Pending_Change(), Pending_Change::Exposure);
}

// Two controls moved within one frame: both are applied, lowest code first;
// one control moved twice is applied once, with its latest value.
TEST(Capture_State, ChangesOfDifferentControlsWithinOneTurnAreAllKept) {
    // Gamma is posted before gain, yet gain has to come out first. The second gain post finds its
    // code already pending, so it only replaces 100 with 110.
    Capture_State s;
    s.Post_Control_Change(Pending_Change::Gamma, 50);
    s.Post_Control_Change(Pending_Change::Gain, 100);
    s.Post_Control_Change(Pending_Change::Gain, 110);
    s.Post_Change(Pending_Change::Read_Back_White_Balance);
    s.Post_Change(Pending_Change::Redetect_Bayer);
    std::vector<std::int32_t> taken;
    // The loop ends on code 0 while the bayer re-detection is still pending, because
    // Take_Pending_Change does not hand that one out. Looping on Has_Pending_Change instead would
    // never finish.
    for (std::int32_t code = s.Take_Pending_Change(); code != 0; code = s.Take_Pending_Change())
        taken.push_back(code);
    EXPECT_EQ(taken, (std::vector<std::int32_t>{Pending_Change::Gain, Pending_Change::Gamma,
                                                Pending_Change::Read_Back_White_Balance}));
    EXPECT_EQ(s.control_values.gain.load(), 110);
    EXPECT_EQ(s.control_values.gamma.load(), 50);
    // The bayer re-detection is the loop's to clear.
    EXPECT_TRUE(s.Is_Change_Pending(Pending_Change::Redetect_Bayer));
    // Codes outside the set's range are refused, not folded onto others.
    s.Post_Change(0);
    s.Post_Change(128);
    s.Post_Change(-3);
    // Once the re-detection is cleared the set must be empty. Had one of the three refused codes
    // been folded onto a valid one, it would still be pending here.
    EXPECT_TRUE(s.Clear_Pending_Change(Pending_Change::Redetect_Bayer));
    EXPECT_FALSE(s.Has_Pending_Change());
}

// Taking a code removes it before the camera is set, so a post that arrives meanwhile marks it
// again. If the code were cleared only after the work, the move to 120 would be wiped out with the
// one to 100.
TEST(Capture_State, ChangeArrivingDuringApplyIsKeptForTheNextTurn) {
    Capture_State s;
    s.Post_Control_Change(Pending_Change::Gain, 100);
    const std::int32_t first = s.Take_Pending_Change();
    // The user moves the slider again while the camera is still being set.
    s.Post_Control_Change(Pending_Change::Gain, 120);
    EXPECT_EQ(first, Pending_Change::Gain);
    EXPECT_EQ(s.Take_Pending_Change(), Pending_Change::Gain);
    EXPECT_EQ(s.control_values.gain.load(), 120);
}

// The result of Clear_Pending_Change tells whether the code was pending, so clearing it a second
// time gives false.
TEST(Capture_State, ClearOnlyRemovesTheCodeItWasGiven) {
    Capture_State s;
    s.Post_Change(Pending_Change::Redetect_Bayer);
    EXPECT_TRUE(s.Clear_Pending_Change(Pending_Change::Redetect_Bayer));
    EXPECT_FALSE(s.Has_Pending_Change());
    EXPECT_FALSE(s.Clear_Pending_Change(Pending_Change::Redetect_Bayer));

    s.Post_Change(Pending_Change::Redetect_Bayer);
    s.Post_Control_Change(Pending_Change::Gain, 7);
    EXPECT_TRUE(s.Clear_Pending_Change(Pending_Change::Redetect_Bayer));
    EXPECT_TRUE(s.Is_Change_Pending(Pending_Change::Gain));
    EXPECT_FALSE(s.Is_Change_Pending(Pending_Change::Redetect_Bayer));
}

// The user-interface thread posts a run of gain changes while a capture thread
// applies them: every applied value was written before its code, values never
// go backwards, and the last change is never lost.
TEST(Capture_State, ChangeProtocolAcrossTwoThreads) {
    Capture_State s;
    constexpr std::int32_t last = 20000;
    std::atomic<bool> done{false};
    std::vector<std::int32_t> applied;
    // These two and the list are plain variables written by the capture thread; the test reads
    // them only after the join, which makes that free of a data race.
    std::int32_t bad_value = 0;
    int bad_code = 0;

    std::thread capture([&] {
        // The limit turns a lost last change into a failed check instead of a test that hangs.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            const std::int32_t code = s.Take_Pending_Change();
            if (code == Pending_Change::Gain) {
                const std::int32_t value = s.control_values.gain.load();
                // An equal value is allowed. The thread may take the code posted for 4, read 5
                // because the next value is already written, and then take the code for 5 and read
                // 5 again. Only a smaller value, or one below 1 such as the start value -9999,
                // breaks the protocol.
                if (value < 1 || (!applied.empty() && value < applied.back())) bad_value = value;
                applied.push_back(value);
                if (value == last) break;
            } else if (code != Pending_Change::None) {
                bad_code = code;
            } else if (done.load() && !s.Has_Pending_Change()) {
                break;  // nothing left and nothing coming
            }
        }
    });
    for (std::int32_t v = 1; v <= last; ++v) s.Post_Control_Change(Pending_Change::Gain, v);
    done = true;
    capture.join();

    EXPECT_EQ(bad_value, 0);
    EXPECT_EQ(bad_code, 0);
    ASSERT_FALSE(applied.empty());
    // The number of applied values is not checked, since posts made between two takes merge into
    // one. Only the arrival of the last value is certain.
    EXPECT_EQ(applied.back(), last);
}

}  // namespace

namespace {

TEST(Capture_State, ResetRestoresThePreviewFieldsButKeepsTheColours) {
    Capture_State s;
    // Each value differs from the start value expected below. Several of those are not zero, such
    // as 5 for the reticle type and 1.0 for the software gain, so a reset that merely zeroed the
    // fields would fail.
    s.display_transform = 4;
    s.display_quality = 3;
    s.brightness_16 = 16;
    s.software_gain = 2.5f;
    s.saturation_markers = 1;
    s.reticle_type = 0;
    s.reticle_offset.x = 40.0f;
    s.pan_changed = true;
    s.roi_drag_rect.end_x = 300;
    s.roi_size.height = 200;
    s.roi_drawing = true;
    s.saturation_colour[1] = 200;
    s.reticle_colour[0] = 128;
    s.Reset();
    EXPECT_EQ(s.display_transform.load(), 1);
    EXPECT_EQ(s.display_quality.load(), 1);
    EXPECT_EQ(s.brightness_16.load(), 1);
    EXPECT_EQ(s.software_gain.load(), 1.0f);
    EXPECT_EQ(s.saturation_markers.load(), 0);
    EXPECT_EQ(s.reticle_type.load(), 5);
    EXPECT_EQ(s.reticle_offset.x.load(), 1.0f);
    EXPECT_FALSE(s.pan_changed.load());
    EXPECT_EQ(s.roi_drag_rect.end_x.load(), 0);
    EXPECT_EQ(s.roi_size.height.load(), 0);
    EXPECT_FALSE(s.roi_drawing.load());
    EXPECT_EQ(s.saturation_colour[1].load(), 200) << "kept: it comes from the settings";
    EXPECT_EQ(s.reticle_colour[0].load(), 128);
}

}  // namespace

// The motion settings are made once, on first use, and a reset brings the
// state's own record back to its defaults without freeing it.
TEST(Capture_State, MotionSettingsAreMadeOnceAndResetToTheirDefaults) {
    Capture_State s;
    EXPECT_EQ(s.motion_settings, nullptr);
    Motion_Settings& made = s.Make_Motion_Settings();
    EXPECT_EQ(s.motion_settings, &made);
    // The second call has to return the same record, so a reference taken earlier still refers to
    // the one in use.
    EXPECT_EQ(&s.Make_Motion_Settings(), &made);
    EXPECT_EQ(made.frames_after.load(), 1);
    made.sensitivity = 7500;
    made.frames_after = 4;
    made.enabled = true;
    made.active = true;
    s.Reset();
    // The address is unchanged after the reset: the defaults are written into the existing record,
    // and the reference held here stays valid.
    EXPECT_EQ(s.motion_settings, &made);
    EXPECT_EQ(made.sensitivity.load(), 0);
    EXPECT_EQ(made.frames_after.load(), 1);
    EXPECT_FALSE(made.enabled.load());
    EXPECT_FALSE(made.active.load());

    // A record the state did not make is left alone.
    Capture_State other;
    // This record belongs to the test. Make_Motion_Settings returns it instead of replacing it,
    // and the reset leaves its 12 alone, though the same field went from 7500 to 0 in the record
    // the state had made.
    Motion_Settings outside;
    outside.sensitivity = 12;
    other.motion_settings = &outside;
    EXPECT_EQ(&other.Make_Motion_Settings(), &outside);
    other.Reset();
    EXPECT_EQ(outside.sensitivity.load(), 12);
}
