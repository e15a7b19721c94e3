// The motion detection dialog as the user works it: what it opens with, the
// settings it changes at once, the sensitivity scales and the automatic
// sensitivity, a test run from start to end (also one whose camera stops
// sending frames), and what OK, Cancel and the close box leave in the
// motion settings.

#include "ui/options/motion_detection_dialog.h"

#include <functional>
#include <string>
#include <vector>

#include "capture/capture_state.h"
#include "capture/fake_processor.h"
#include "ui/options/options_test_support.h"

namespace kvx_test {
namespace {

using D = UI_Options_MotionDetect;
using Step = dialog_test::Modal_Answerer::Step;

// Null when the id is missing or the window is of another class. The callers use the result
// directly, so the id and the type asked for must match the dialog.
template <class T>
T* Control(wxDialog* d, int id) {
    return dynamic_cast<T*>(d->FindWindow(id));
}
wxSlider* Slider(wxDialog* d) { return Control<wxSlider>(d, D::Id_Slider); }
wxTextCtrl* Sensitivity_Box(wxDialog* d) { return Control<wxTextCtrl>(d, D::Id_Sensitivity_Box); }
// Found by its window name, unlike the slider, the sensitivity box and the test button, which have
// ids.
wxTextCtrl* Detections(wxDialog* d) { return Named<wxTextCtrl>(d, D::Detections_Name); }
wxButton* Test_Button(wxDialog* d) { return Control<wxButton>(d, D::Id_Test); }

void Slide(wxDialog* d, int value) { Scroll_To(Slider(d), value); }

// An event as the capture engine posts it to the dialog.
void Engine_Event(wxDialog* d, int id, int value = 0) {
    // The id tells the dialog what happened, and the integer carries the detected difference; for
    // the end of a test it stays 0. ProcessEvent runs the handler before it returns, so a step can
    // look at the controls right after sending an event.
    wxCommandEvent event(wxEVT_TEXT, id);
    event.SetInt(value);
    d->GetEventHandler()->ProcessEvent(event);
}

// The sensitivity controls in one line: scale, slider range and position,
// box.
std::string Sensitivity_View(wxDialog* d) {
    // For example "Scale 1 5000..10000 @7500 [7500]". The box may also hold a word, as in "Normal
    // 0..5000 @0 [Max]", which is why its text is taken as it is and not compared with the slider.
    return Control<wxChoice>(d, D::Id_Scale)->GetStringSelection().ToStdString() + " " +
           std::to_string(Slider(d)->GetMin()) + ".." + std::to_string(Slider(d)->GetMax()) + " @" +
           std::to_string(Slider(d)->GetValue()) + " [" + Sensitivity_Box(d)->GetValue().ToStdString() + "]";
}

// GoogleTest builds a new fixture for each test, so state_ starts fresh there. The tests that loop
// over cases make a Capture_State of their own per case and share only the camera.
class Motion_Dialog : public Option_Dialog_Test {
protected:
    Capture_State state_;
    Fake_Processor camera_;
};

TEST_F(Motion_Dialog, FirstOpeningMakesTheSettingsWithTheirDefaults) {
    // The precondition of this test: no settings exist until the dialog makes them.
    ASSERT_EQ(state_.motion_settings, nullptr);
    std::vector<std::string> seen;
    Run_Self_Closing(new D("Motion Detection", state_, &camera_, false),
                     {[&](wxDialog* d) {
                          for (int id : {int(D::Id_Noise), int(D::Id_Background), int(D::Id_Performance)})
                              seen.push_back(Control<wxChoice>(d, id)->GetStringSelection().ToStdString());
                          seen.push_back(Control<wxTextCtrl>(d, D::Id_Frames_After)->GetValue().ToStdString());
                          // A sensitivity of 0 shows as "Max" in the box while the slider stands
                          // at 0.
                          seen.push_back(Sensitivity_View(d));
                          seen.push_back(Detections(d)->GetValue().ToStdString());
                          seen.push_back(Control<wxCheckBox>(d, D::Id_Activate)->GetValue() ? "active" : "inactive");
                          seen.push_back(Test_Button(d)->GetLabel().ToStdString());
                      },
                      [](wxDialog* d) { Press(d, D::Id_Ok); }});
    EXPECT_EQ(seen, (std::vector<std::string>{"Off", "Dynamic", "Full Frame", "1", "Normal 0..5000 @0 [Max]", "0",
                                              "inactive", "Start Test"}));
    // Must hold before the two reads below. The settings belong to the state and not to the
    // dialog, so they are still there after it has closed.
    ASSERT_NE(state_.motion_settings, nullptr);
    EXPECT_EQ(state_.motion_settings->frames_after.load(), 1);
    EXPECT_EQ(state_.motion_settings->sensitivity.load(), 0);
}

// Each case acts on a new dialog, takes a snapshot of the view and the settings while the dialog
// is still open, and then cancels. What is checked is therefore the live value, not what a later
// OK would store.
TEST_F(Motion_Dialog, ChangesReachTheSettingsAtOnce) {
    struct Case {
        const char* what;
        std::function<void(wxDialog*)> act;
        std::string view;  // the sensitivity controls afterwards, or "" not looked at
        // Left empty in rows where the view alone is the point.
        std::function<void(const Motion_Settings&)> check;
    };
    const std::vector<Case> cases = {
        {"Scale 4 at its end shows Min",
         [](wxDialog* d) {
             // The scale has to be chosen first: it sets the slider's range to 1000000..10000000,
             // and the Normal range ends at 5000. At the upper end the box shows "Min" instead of
             // the number.
             Choose(Control<wxChoice>(d, D::Id_Scale), 4);
             Slide(d, 10000000);
         },
         "Scale 4 1000000..10000000 @10000000 [Min]",
         [](const Motion_Settings& s) { EXPECT_EQ(s.sensitivity.load(), 10000000); }},
        {"choosing Scale 2", [](wxDialog* d) { Choose(Control<wxChoice>(d, D::Id_Scale), 2); },
         "Scale 2 10000..50000 @10000 [10000]",
         [](const Motion_Settings& s) {
             // Choosing a scale puts the slider at the low end of its range, and that value goes
             // to the settings at once, though nobody moved the slider.
             EXPECT_EQ(s.sensitivity.load(), 10000);
             EXPECT_EQ(s.sensitivity_scale.load(), 0) << "the scale itself is stored by OK";
         }},
        {"the slider", [](wxDialog* d) { Slide(d, 1234); }, "Normal 0..5000 @1234 [1234]",
         [](const Motion_Settings& s) { EXPECT_EQ(s.sensitivity.load(), 1234); }},
        {"auto sensitivity takes the next detection",
         [](wxDialog* d) {
             // The button only asks; the next detection supplies the value. 7500 lies outside the
             // Normal range, so the dialog also moves to Scale 1, whose range 5000..10000 holds
             // it.
             Press(d, D::Id_Auto);
             Engine_Event(d, D::Id_Motion_Detected, 7500);
         },
         "Scale 1 5000..10000 @7500 [7500]", [](const Motion_Settings& s) { EXPECT_EQ(s.sensitivity.load(), 7500); }},
        {"a detection of 5000 is on Scale 1",
         [](wxDialog* d) {
             // 5000 is both the end of Normal and the start of Scale 1. The higher scale wins, and
             // the next case pins the other side of the border with 4999.
             Press(d, D::Id_Auto);
             Engine_Event(d, D::Id_Motion_Detected, 5000);
         },
         "Scale 1 5000..10000 @5000 [5000]", {}},
        {"4999 is on the Normal scale",
         [](wxDialog* d) {
             Press(d, D::Id_Auto);
             Engine_Event(d, D::Id_Motion_Detected, 4999);
         },
         "Normal 0..5000 @4999 [4999]", {}},
        {"only the first detection after the request",
         [](wxDialog* d) {
             // The request is used up by 300, so the 8000 that follows changes neither the slider
             // nor the scale.
             Press(d, D::Id_Auto);
             Engine_Event(d, D::Id_Motion_Detected, 300);
             Engine_Event(d, D::Id_Motion_Detected, 8000);
         },
         "Normal 0..5000 @300 [300]", {}},
        {"Reset Auto shows 0, not Max",
         [](wxDialog* d) {
             // Starts from Scale 3 with a request pending, so that both effects show: the scale
             // returns to Normal, and the pending request is dropped, since the 9000 sent
             // afterwards is not taken over.
             Choose(Control<wxChoice>(d, D::Id_Scale), 3);
             Press(d, D::Id_Auto);
             Press(d, D::Id_Reset_Auto);
             Engine_Event(d, D::Id_Motion_Detected, 9000);
         },
         "Normal 0..5000 @0 [0]", [](const Motion_Settings& s) { EXPECT_EQ(s.sensitivity.load(), 0); }},
        {"the option choices",
         [](wxDialog* d) {
             // Three different controls are changed in one step, and the check reads each from its
             // own field.
             Choose(Control<wxChoice>(d, D::Id_Noise), 3);
             Choose(Control<wxChoice>(d, D::Id_Background), 1);
             Choose(Control<wxChoice>(d, D::Id_Performance), 1);
         },
         "",
         [](const Motion_Settings& s) {
             EXPECT_EQ(s.noise_compensation.load(), 3);
             EXPECT_EQ(s.background_mode.load(), 1);
             EXPECT_EQ(s.performance.load(), 1);
         }},
        {"frames after motion", [](wxDialog* d) { Type(Control<wxTextCtrl>(d, D::Id_Frames_After), "12"); }, "",
         [](const Motion_Settings& s) { EXPECT_EQ(s.frames_after.load(), 12); }},
        {"an empty frame count is 0", [](wxDialog* d) { Type(Control<wxTextCtrl>(d, D::Id_Frames_After), ""); }, "",
         [](const Motion_Settings& s) { EXPECT_EQ(s.frames_after.load(), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New for every case, so that each starts from the default settings and not from what the
        // case before left.
        Capture_State state;
        // Answers the question that Cancel asks once something has been changed.
        boxes_.Set_Answers({wxID_YES});
        std::string view;
        const Motion_Settings* seen_live = nullptr;
        Motion_Values live;
        Run_Self_Closing(new D("Motion Detection", state, &camera_, false),
                         {[&](wxDialog* d) {
                              c.act(d);
                              view = Sensitivity_View(d);
                              seen_live = state.motion_settings;
                              // Taken before the Cancel step, which puts the old values back;
                              // reading the settings after the dialog has closed would show no
                              // change.
                              live = state.motion_settings->Load();
                          },
                          // Put back: the changes were live only.
                          [](wxDialog* d) { Press(d, D::Id_Cancel); }});
        if (!c.view.empty()) {
            EXPECT_EQ(view, c.view);
        }
        ASSERT_NE(seen_live, nullptr);
        // Calling an empty std::function throws, so rows without a check must be skipped.
        if (c.check) {
            // The checks read the fields of a Motion_Settings, while the snapshot is a plain
            // Motion_Values; storing it into a temporary object lets them run on the saved values.
            Motion_Settings copy;
            copy.Store(live);
            c.check(copy);
        }
        boxes_.Clear();
    }
}

TEST_F(Motion_Dialog, TestRunFromStartToEnd) {
    // Made before the dialog opens, so that the steps can watch the same object the dialog works
    // with.
    Motion_Settings& settings = state_.Make_Motion_Settings();
    std::vector<std::string> seen;
    // The label is captured by value and the list by reference, because the returned step runs
    // later, inside the dialog.
    const auto look = [&](const char* what) {
        return [&seen, what](wxDialog* d) {
            seen.push_back(std::string(what) + ": " + Test_Button(d)->GetLabel().ToStdString() + " [" +
                           Detections(d)->GetValue().ToStdString() + "]");
        };
    };
    Run_Self_Closing(
        new D("Motion Detection", state_, &camera_, false),
        {[&](wxDialog* d) {
             // The same button starts and stops the test. The start must show in the settings and
             // in the capture state at once, before any event from the engine.
             Press(d, D::Id_Test);
             EXPECT_TRUE(settings.test_running.load());
             EXPECT_TRUE(state_.motion_test.load());
             EXPECT_TRUE(state_.capturing.load());
             // The display holds the number of detections and the latest difference: 300 and then
             // 450 give "2 | DIFF: 450".
             Engine_Event(d, D::Id_Motion_Detected, 300);
             Engine_Event(d, D::Id_Motion_Detected, 450);
         },
         look("running"),
         [&](wxDialog* d) {
             // The second press only asks for the end: test_running drops and the exposure is
             // cancelled, but the dialog stays in its stopping state until Id_Test_Ended arrives.
             Press(d, D::Id_Test);
             EXPECT_FALSE(settings.test_running.load());
             EXPECT_EQ(camera_.Calls("Cancel_Exposure"), 1);
             // Still counted while stopping.
             Engine_Event(d, D::Id_Motion_Detected, 500);
         },
         look("stopping"),
         // Neither OK nor the close box may end the dialog now.
         [](wxDialog* d) { Press(d, D::Id_Ok); }, [](wxDialog* d) { d->Close(); },
         [](wxDialog* d) { Engine_Event(d, D::Id_Test_Ended); }, look("ended"),
         [](wxDialog* d) {
             // A second run shows that the counter begins again: one detection of 20 gives "1 |
             // DIFF: 20", not a count carried on from the first run.
             Press(d, D::Id_Test);
             Engine_Event(d, D::Id_Motion_Detected, 20);
         },
         look("again"), [](wxDialog* d) { Press(d, D::Id_Test); },
         [](wxDialog* d) { Engine_Event(d, D::Id_Test_Ended); }, [](wxDialog* d) { Press(d, D::Id_Ok); }});
    EXPECT_EQ(seen, (std::vector<std::string>{"running: <<< STOP >>> [2 | DIFF: 450]",
                                              "stopping: Stopping, please wait [3 | DIFF: 500]",
                                              "ended: Start Test [0]", "again: <<< STOP >>> [1 | DIFF: 20]"}));
    // One box for the OK and one for the close box, both tried while the test was stopping. The OK
    // at the very end comes after the test has ended and adds none.
    EXPECT_EQ(boxes_.Count("Information"), 2);
    EXPECT_EQ(boxes_.Find("Information")->text, D::Text_Stop_Test);
}

// No Id_Test_Ended is sent here, so the dialog can leave the stopping state only through its own
// timer.
TEST_F(Motion_Dialog, StoppedTestWithoutFramesEndsAfterTheGracePeriod) {
    Motion_Settings& settings = state_.Make_Motion_Settings();
    std::string label;
    auto* dialog = new D("Motion Detection", state_, &camera_, false);
    // Set before the steps run, since the second press starts the wait; the short period keeps the
    // test quick.
    dialog->Set_Stop_Grace_Ms(50);
    Run_Self_Closing(dialog, {[](wxDialog* d) { Press(d, D::Id_Test); }, [](wxDialog* d) { Press(d, D::Id_Test); },
                              [&](wxDialog* d) {
                                  // No frame came to end the test: the dialog ended it.
                                  ASSERT_TRUE(Pump_Until([&] { return !state_.motion_test.load(); }));
                                  // Read while the dialog is still open. If the wait above fails,
                                  // its ASSERT leaves only this step, the OK step still follows,
                                  // and the label stays empty and fails the comparison below.
                                  label = Test_Button(d)->GetLabel().ToStdString();
                              },
                              [](wxDialog* d) { Press(d, D::Id_Ok); }});
    EXPECT_EQ(label, "Start Test");
    EXPECT_FALSE(settings.test_running.load());
    EXPECT_FALSE(state_.capturing.load());
    // No box means that the final OK was accepted: the dialog no longer took the test as running.
    EXPECT_EQ(boxes_.Message_Boxes(), 0);
}

TEST_F(Motion_Dialog, TestControlsNeedACameraAndNoCapture) {
    struct Case {
        const char* what;
        bool camera;
        bool capture_running;
        bool enabled;
        // Expected on the disabled controls only when a running capture is the reason; without a
        // camera the tip stays empty.
        const char* tip;
    };
    const Case cases[] = {
        {"camera, no capture", true, false, true, ""},
        {"a capture is running", true, true, false, D::Text_Capturing},
        {"no camera", false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Capture_State state;
        std::vector<bool> enabled;
        std::vector<std::string> tips;
        bool options_enabled = false;
        // A null camera is a valid argument and stands for no camera connected.
        Run_Self_Closing(new D("Motion Detection", state, c.camera ? &camera_ : nullptr, c.capture_running),
                         {[&](wxDialog* d) {
                              // The list type is spelled out because the entries are pointers to
                              // different window classes, from which no common type could be
                              // deduced.
                              for (wxWindow* w : std::initializer_list<wxWindow*>{
                                       Test_Button(d), d->FindWindow(D::Id_Reset_Auto), d->FindWindow(D::Id_Auto),
                                       d->FindWindow(D::Id_Reset_Counter), Detections(d),
                                       Named<wxTextCtrl>(d, D::Value_Name), d->FindWindow(D::Id_Activate)}) {
                                  enabled.push_back(w->IsEnabled());
                                  // The automatic sensitivity button is left out of the tip
                                  // comparison, which is why seven states but six tips are
                                  // expected below.
                                  if (w != d->FindWindow(D::Id_Auto)) tips.push_back(w->GetToolTipText().ToStdString());
                              }
                              // The detection options do not depend on a camera or a capture and
                              // must stay usable in all three cases.
                              options_enabled = d->FindWindow(D::Id_Noise)->IsEnabled() && Slider(d)->IsEnabled();
                          },
                          [](wxDialog* d) { Press(d, D::Id_Cancel); }});
        // Parentheses, not braces: this is seven copies of one value.
        EXPECT_EQ(enabled, std::vector<bool>(7, c.enabled));
        EXPECT_EQ(tips, std::vector<std::string>(6, c.tip));
        EXPECT_TRUE(options_enabled);
    }
}

TEST_F(Motion_Dialog, OkKeepsCancelPutsBack) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<wxString> questions;  // captions of the boxes
        Motion_Values expected;
    };
    // The starting point of every case, chosen away from the defaults (sensitivity 0, 1 frame
    // after), so that a value put back cannot be mistaken for a reset.
    Motion_Values before;
    before.sensitivity = 2000;
    before.frames_after = 3;
    before.enabled = true;
    before.active = true;
    // After No, the slider's 4000 is still live and the OK that follows keeps it; the frame count
    // stays 3 because nobody touched it.
    Motion_Values moved = before;
    moved.sensitivity = 4000;
    // All three edited controls must arrive together. 4000 lies within 0..5000, so the scale
    // stored by OK is 0.
    Motion_Values ok = before;
    ok.sensitivity = 4000;
    ok.sensitivity_scale = 0;
    ok.noise_compensation = 2;
    ok.frames_after = 7;
    Motion_Values unticked = before;
    unticked.enabled = false;
    unticked.active = false;  // gone with the dialog
    // Cancel and the close box share one rule: ask only if something was changed, put everything
    // back on Yes, stay open on No. OK asks nothing.
    const std::vector<Case> cases = {
        {"Cancel without a change closes at once", {[](wxDialog* d) { Press(d, D::Id_Cancel); }}, {}, before},
        {"Cancel after a change asks; Yes puts back",
         {[](wxDialog* d) { Slide(d, 4000); }, [](wxDialog* d) { Press(d, D::Id_Cancel); }}, {"Information"},
         before},
        {"the close box asks the same",
         {[](wxDialog* d) { Type(Control<wxTextCtrl>(d, D::Id_Frames_After), "9"); }, [](wxDialog* d) { d->Close(); }},
         {"Information"}, before},
        {"No keeps the dialog and the live values",
         {[](wxDialog* d) { Slide(d, 4000); }, [](wxDialog* d) { Press(d, D::Id_Cancel); },
          [](wxDialog* d) { Press(d, D::Id_Ok); }},
         {"Information"}, moved},
        {"OK stores the controls",
         {[](wxDialog* d) {
              Slide(d, 4000);
              Choose(Control<wxChoice>(d, D::Id_Noise), 2);
              Type(Control<wxTextCtrl>(d, D::Id_Frames_After), "7");
          },
          [](wxDialog* d) { Press(d, D::Id_Ok); }},
         {}, ok},
        {"OK with Activate unticked switches the capture gate off",
         {[](wxDialog* d) { Tick(Control<wxCheckBox>(d, D::Id_Activate), false); },
          [](wxDialog* d) { Press(d, D::Id_Ok); }},
         {}, unticked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Capture_State state;
        // Stored before the dialog is created, because the values found at opening are the ones
        // Cancel returns to.
        state.Make_Motion_Settings().Store(before);
        // The No case answers its question with No, every other with Yes.
        boxes_.Set_Answers({std::string(c.what).rfind("No ", 0) == 0 ? wxID_NO : wxID_YES});
        Run_Self_Closing(new D("Motion Detection", state, &camera_, false), c.steps);
        std::vector<wxString> captions;
        // The record also holds dialogs that are not message boxes, so these are filtered out
        // before the captions are compared.
        for (const Shown_Dialog& shown : boxes_.Shown())
            if (shown.message_box) captions.push_back(shown.caption);
        EXPECT_EQ(captions, c.questions);
        // Read after the dialog has gone, so that whatever it does on closing is included, such as
        // clearing 'active' in the last case.
        const Motion_Values after = state.motion_settings->Load();
        EXPECT_EQ(after.sensitivity, c.expected.sensitivity);
        EXPECT_EQ(after.frames_after, c.expected.frames_after);
        EXPECT_EQ(after.noise_compensation, c.expected.noise_compensation);
        EXPECT_EQ(after.sensitivity_scale, c.expected.sensitivity_scale);
        EXPECT_EQ(after.enabled, c.expected.enabled);
        EXPECT_EQ(after.active, c.expected.active);
        boxes_.Clear();
    }
}

}  // namespace
}  // namespace kvx_test
