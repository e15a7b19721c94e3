// The frame lag dialog as the user works it: the preset names, what it opens
// with, "Apply Configuration" (the count in force and the main window's
// restart notice, V4L2 cameras only), and what OK keeps for this run and for
// later starts.

#include "ui/options/frame_lag_dialog.h"

#include <string>
#include <vector>

#include "capture/capture_state.h"
#include "capture/engine_test_support.h"
#include "ui/options/options_test_support.h"

namespace kvx_test {
namespace {

using D = UI__V4L2Buffers_Options;
using Step = dialog_test::Modal_Answerer::Step;

// Works the frame lag dialog with scripted slides, ticks and presses, and compares the two places
// a count can go. Apply puts the shown count in force in the capture state and sends the main
// window one notice; OK writes the stored settings used by later starts. Leaving with a count that
// was moved but not applied first raises a warning, which the tests answer in advance. The state,
// the settings and the notice recorder are handed to the dialog by address, so they have to
// outlive it.
wxSlider* Slider(wxDialog* d) { return dynamic_cast<wxSlider*>(d->FindWindow(D::Id_Slider)); }
wxCheckBox* Save(wxDialog* d) { return Named<wxCheckBox>(d, D::Save_Name); }
// The count is read from the text field and not from the slider, because the two can differ: a
// stored 60 shows as "60" while the slider stands at 42.
std::string Count(wxDialog* d) { return Named<wxTextCtrl>(d, D::Count_Name)->GetValue().ToStdString(); }
std::string Preset(wxDialog* d) { return Named<wxTextCtrl>(d, D::Preset_Field_Name)->GetValue().ToStdString(); }

// Uses the event of a released slider thumb, so the dialog reacts as it would at the end of a
// drag.
void Slide(wxDialog* d, int value) { Scroll_To(Slider(d), value, wxEVT_SCROLL_THUMBRELEASE); }

// The pairs sit on both sides of each change of name: 1 alone, 2 to 13, 14 to 27, 28 to 41, and
// 42. The last pair, 32, is the count that Default sets.
TEST(Frame_Lag_Presets, NameTheKindOfSetting) {
    const std::vector<std::pair<int, const char*>> cases = {
        {1, "Maximum Lag Reduction"}, {2, "Favour Lag Reduction"}, {13, "Favour Lag Reduction"},
        {14, "Balanced"},             {27, "Balanced"},            {28, "Favour Frame Rate"},
        {41, "Favour Frame Rate"},    {42, "Maximum Frame Rate"},  {32, "Favour Frame Rate"}};
    for (const auto& [count, name] : cases) EXPECT_STREQ(D::Preset_Text(count), name) << count;
}

class Frame_Lag_Dialog : public Option_Dialog_Test {
protected:
    Capture_State state_;
    V4L2_Buffer_Settings buffers_;
    Notice_Recorder main_window_;
};

// The save flag picks the source: with it set, the stored 20 is shown although 8 is in force;
// without it, the 8 is shown.
TEST_F(Frame_Lag_Dialog, OpensOnTheStoredOrTheCountInForce) {
    struct Case {
        const char* what;
        int32_t stored;
        bool save;
        int32_t in_force;
        std::string count;
        int slider;
        std::string preset;
        bool ticked;
    };
    // In the last case the slider stops at its end, 42, but the stored 60 must stay 60 after
    // closing, so opening the dialog may not write the limited value back.
    const Case cases[] = {
        {"stored count in use", 20, true, 8, "20", 20, "Balanced", true},
        {"not stored: the count in force", 20, false, 8, "8", 8, "Favour Lag Reduction", false},
        {"an edited count above the range", 60, true, 8, "60", 42, "Maximum Frame Rate", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        buffers_.buffer_count = c.stored;
        buffers_.buffer_save = c.save;
        state_.transfer_buffers = c.in_force;
        std::string count, preset;
        int slider = 0;
        bool ticked = false;
        Run_Self_Closing(new D("Frame Lag Control", 0, &state_, &buffers_, &main_window_),
                         {[&](wxDialog* d) {
                              count = Count(d);
                              preset = Preset(d);
                              slider = Slider(d)->GetValue();
                              ticked = Save(d)->GetValue();
                          },
                          [](wxDialog* d) { d->Close(); }});
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(slider, c.slider);
        EXPECT_EQ(preset, c.preset);
        EXPECT_EQ(ticked, c.ticked);
        EXPECT_EQ(buffers_.buffer_count, c.stored) << "the close box stores nothing";
        EXPECT_EQ(state_.transfer_buffers.load(), c.in_force);
    }
}

// In the expected results, OK with Save Settings unticked stores a count of 1 and a cleared flag,
// even though the applied count stays in force for this run.
TEST_F(Frame_Lag_Dialog, ApplyAndOk) {
    struct Case {
        const char* what;
        int camera_mode;
        std::vector<Step> steps;
        // Yes leaves without applying the new count; No goes back to the dialog. It matters only
        // in cases that expect a question.
        int answer;  // to "exit without testing?"
        int32_t in_force;
        int32_t stored;
        bool save;
        int notices;  // restart notices to the main window
        // Counts the "Warning" boxes. Case four shows one: 5 is not applied at the first OK, but
        // after Apply the second OK passes without asking.
        int questions;
    };
    // These build steps that hold their argument by copy, so a step can run later, after the
    // builder has returned.
    const auto slide = [](int v) { return Step([v](wxDialog* d) { Slide(d, v); }); };
    const auto press = [](int id) { return Step([id](wxDialog* d) { Press(d, id); }); };
    const auto tick = [](bool v) { return Step([v](wxDialog* d) { Tick(Save(d), v); }); };
    const std::vector<Case> cases = {
        {"apply 20, keep it", 0, {slide(20), press(D::Id_Apply), tick(true), press(D::Id_Ok)}, wxID_YES, 20, 20, true,
         1, 0},
        {"apply 20 for this run only", 0, {slide(20), press(D::Id_Apply), tick(false), press(D::Id_Ok)}, wxID_YES,
         20, 1, false, 1, 0},
        {"moved after applying: Yes leaves the applied count, stores nothing", 0,
         {slide(20), press(D::Id_Apply), slide(30), press(D::Id_Ok)}, wxID_YES, 20, 32, true, 1, 1},
        {"not applied: No keeps the dialog", 0, {slide(5), press(D::Id_Ok), press(D::Id_Apply), press(D::Id_Ok)},
         wxID_NO, 5, 5, true, 1, 1},
        {"Default unticks Save Settings", 0, {press(D::Id_Default), press(D::Id_Apply), press(D::Id_Ok)}, wxID_YES,
         32, 1, false, 1, 0},
        {"another camera: Apply does nothing, OK only closes", 1, {slide(20), press(D::Id_Apply), press(D::Id_Ok)},
         wxID_YES, 32, 32, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh settings for each case, since some cases expect the initial 32 and set flag to be
        // untouched. The fixture's own members would carry one case's result into the next.
        V4L2_Buffer_Settings buffers;
        Capture_State state;
        state.transfer_buffers = 32;
        Notice_Recorder main_window;
        boxes_.Clear();
        boxes_.Set_Answers({c.answer});
        Run_Self_Closing(new D("Frame Lag Control", c.camera_mode, &state, &buffers, &main_window), c.steps);
        // Events still waiting in the queue are delivered before the notices are counted.
        Pump_Events();
        EXPECT_EQ(state.transfer_buffers.load(), c.in_force);
        EXPECT_EQ(buffers.buffer_count, c.stored);
        EXPECT_EQ(buffers.buffer_save, c.save);
        EXPECT_EQ(main_window.got.size(), std::size_t(c.notices));
        for (const Notice& n : main_window.got) {
            EXPECT_EQ(n.id, Event_V4L2_Reinitialise);
            EXPECT_EQ(n.value, 1);
        }
        EXPECT_EQ(boxes_.Count("Warning"), c.questions);
    }
}

// Apply is pressed first on the stored 10, so that Default then brings a count different from the
// one just applied. The starting values of ticked and apply are the opposite of what is expected,
// so a skipped step cannot pass.
TEST_F(Frame_Lag_Dialog, DefaultShowsThirtyTwo) {
    buffers_.buffer_count = 10;
    std::string count, preset;
    bool ticked = true, apply = false;
    Run_Self_Closing(new D("Frame Lag Control", 0, &state_, &buffers_, &main_window_),
                     {[](wxDialog* d) { Press(d, D::Id_Apply); },
                      [&](wxDialog* d) {
                          Press(d, D::Id_Default);
                          count = Count(d);
                          preset = Preset(d);
                          ticked = Save(d)->GetValue();
                          apply = d->FindWindow(D::Id_Apply)->IsEnabled();
                      },
                      [](wxDialog* d) { d->Close(); }});
    EXPECT_EQ(count, "32");
    EXPECT_EQ(preset, "Favour Frame Rate");
    EXPECT_FALSE(ticked);
    EXPECT_TRUE(apply) << "a new value can be applied";
}

}  // namespace
}  // namespace kvx_test
