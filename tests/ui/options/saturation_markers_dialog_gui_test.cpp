// The saturation sensitivity dialog as the user works it: what it opens with,
// the live changes the preview sees while it is open, and what OK, Cancel and
// the close box leave in Capture_State.

#include "ui/options/saturation_markers_dialog.h"

#include <string>
#include <vector>
#include <wx/slider.h>
#include <wx/weakref.h>

#include "capture/capture_state.h"
#include "support/gui_support.h"
#include "ui/options/options_test_support.h"

namespace kvx_test {
namespace {

using D = UI_Options_Saturatiton;
using dialog_test::Modal_Answerer;

// Plays short scripts of user actions on the saturation dialog and compares Capture_State, which
// the dialog changes at once while it is open. Each table row gives the state at opening, a string
// of action letters, and the state expected after the dialog has closed and destroyed itself. The
// markers value has three states: 0 is off, 1 is on, and 2 is a switch-off the preview has yet to
// take. The small helpers fetch the controls by id or name, and a first step records what the
// dialog opened with before any action changes it.
wxCheckBox* Box(wxDialog* d) { return dynamic_cast<wxCheckBox*>(d->FindWindow(D::Id_Markers)); }
wxSlider* Slider(wxDialog* d) { return dynamic_cast<wxSlider*>(d->FindWindow(D::Id_Slider)); }
wxTextCtrl* Value(wxDialog* d) { return Named<wxTextCtrl>(d, D::Value_Name); }

// SetValue sends no event, so the slider event is built by hand. ProcessEvent returns only after
// the handlers have run, which lets a step check the result on its next line.
void Slide(wxDialog* d, int value) {
    wxSlider* slider = Slider(d);
    slider->SetValue(value);
    wxCommandEvent event(wxEVT_SLIDER, slider->GetId());
    event.SetEventObject(slider);
    event.SetInt(value);
    slider->GetEventHandler()->ProcessEvent(event);
}

// The slider numbers start at -1, which no row expects, so an opening that was never recorded
// fails.
struct Opening {
    bool ticked = false;
    bool slider_enabled = false;
    int slider_max = -1;
    int slider_value = -1;
    std::string value_box;
};

struct Case {
    const char* what;
    int32_t markers;    // at opening
    int32_t threshold;  // at opening
    bool sixteen_bit;
    const char* steps;  // 'T' tick, 'U' untick, 'S' slider to 40, then 'O' OK, 'C' Cancel, 'X' close box
    Opening opening;
    int32_t final_markers;
    int32_t final_threshold;
    bool changed;  // the preview was asked to rebuild its overlay
};

// Switching off gives 2 from either 1 or 2, but 0 stays 0, as there is no overlay to let go of.
TEST(Saturation_Markers_Value, OnlyOneDrawsAndOffAsksThePreviewToLetGo) {
    EXPECT_TRUE(Saturation_Markers_On(1));
    EXPECT_FALSE(Saturation_Markers_On(0));
    EXPECT_FALSE(Saturation_Markers_On(2));  // a switch-off the preview has not taken yet
    EXPECT_EQ(Saturation_Markers_Value(true, 0), 1);
    EXPECT_EQ(Saturation_Markers_Value(true, 2), 1);
    EXPECT_EQ(Saturation_Markers_Value(false, 1), 2);
    EXPECT_EQ(Saturation_Markers_Value(false, 2), 2);
    EXPECT_EQ(Saturation_Markers_Value(false, 0), 0);
}

class Saturation_Dialog : public Option_Dialog_Test {};

TEST_F(Saturation_Dialog, LiveEditsAndTheWaysOut) {
    // With threshold 2000 in an 8-bit format the slider stops at 255 while the text box still
    // shows 2000, and OK stores the slider's 255. Ticking from 0 and then using the close box ends
    // at 2, not 0, because the markers had been on in between.
    const std::vector<Case> cases = {
        {"first opening: tick and OK", 0, 0, false, "TO", {false, false, 255, 0, "0"}, 1, 0, true},
        {"16-bit format", 0, 0, true, "TSO", {false, false, 3000, 0, "0"}, 1, 40, true},
        {"threshold above the 8-bit range", 1, 2000, false, "O", {true, true, 255, 255, "2000"}, 1,
         255, false},
        {"moving the slider stores its value", 1, 2000, false, "SO", {true, true, 255, 255, "2000"},
         1, 40, true},
        {"Cancel restores the opening values", 1, 10, false, "SC", {true, true, 255, 10, "10"}, 1,
         10, true},
        {"OK keeps the slider", 1, 10, false, "SO", {true, true, 255, 10, "10"}, 1, 40, true},
        {"untick and Cancel switches back on", 1, 10, false, "UC", {true, true, 255, 10, "10"}, 1,
         10, true},
        {"untick and OK asks the preview to let go", 1, 10, false, "UO",
         {true, true, 255, 10, "10"}, 2, 10, true},
        {"tick and the close box restores off", 0, 5, false, "TSX", {false, false, 255, 5, "5"}, 2,
         5, true},
        {"a switch-off the preview has not taken yet counts as off", 2, 0, false, "C",
         {false, false, 255, 0, "0"}, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Capture_State state;
        state.saturation_markers.exchange(c.markers);
        state.saturation_threshold.exchange(c.threshold);
        // Starts cleared, so the flag read at the end tells whether the dialog asked for a
        // rebuild.
        state.markers_changed.exchange(false);
        Opening seen;
        // On the heap because the dialog destroys itself on closing; the weak reference below
        // turns null when that has happened.
        auto* dialog = new D("Saturation Sensitivity", state, c.sixteen_bit);
        wxWeakRef<D> ref(dialog);
        std::vector<Modal_Answerer::Step> script;
        script.push_back([&](wxDialog* d) {
            seen.ticked = Box(d)->GetValue();
            seen.slider_enabled = Slider(d)->IsEnabled();
            seen.slider_max = Slider(d)->GetMax();
            seen.slider_value = Slider(d)->GetValue();
            seen.value_box = Value(d)->GetValue().ToStdString();
        });
        for (const char* s = c.steps; *s != '\0'; ++s) {
            switch (*s) {
                case 'T':
                case 'U':
                    // The letter is evaluated now and kept by value, as the step runs later,
                    // inside ShowModal, when s has moved on.
                    script.push_back([&state, tick = *s == 'T'](wxDialog* d) {
                        Tick(Box(d), tick);
                        // At once, while the dialog is open.
                        EXPECT_EQ(Slider(d)->IsEnabled(), tick);
                        EXPECT_EQ(state.saturation_markers.load(), tick ? 1 : 2);
                    });
                    break;
                case 'S':
                    script.push_back([&state](wxDialog* d) {
                        // Cleared first, so that the check below sees the slider's own request and
                        // not one left by an earlier tick.
                        state.markers_changed.exchange(false);
                        Slide(d, 40);
                        EXPECT_EQ(state.saturation_threshold.load(), 40);
                        EXPECT_TRUE(state.markers_changed.load());
                        EXPECT_EQ(Value(d)->GetValue(), "40");
                    });
                    break;
                case 'O': script.push_back([](wxDialog* d) { Press(d, D::Id_Ok); }); break;
                case 'C': script.push_back([](wxDialog* d) { Press(d, D::Id_Cancel); }); break;
                case 'X': script.push_back([](wxDialog* d) { d->Close(); }); break;
            }
        }
        Modal_Answerer answer(script);
        // The modal result is 0 for every way out, so OK and Cancel can be told apart only by the
        // state they leave.
        EXPECT_EQ(dialog->ShowModal(), 0);
        EXPECT_EQ(answer.Steps_Run(), script.size());
        // wxWidgets may put off deleting a top-level window until events are processed, so the
        // loop has to be pumped before the reference is judged.
        EXPECT_TRUE(Pump_Until([&] { return !ref; })) << "the dialog was not destroyed";
        // Reached with a live reference only if the dialog failed to go; it keeps the window out
        // of the next row.
        if (ref) ref->Destroy();

        EXPECT_EQ(seen.ticked, c.opening.ticked);
        EXPECT_EQ(seen.slider_enabled, c.opening.slider_enabled);
        EXPECT_EQ(seen.slider_max, c.opening.slider_max);
        EXPECT_EQ(seen.slider_value, c.opening.slider_value);
        EXPECT_EQ(seen.value_box, c.opening.value_box);
        // Read after the dialog is gone, so these are the values the preview is left with.
        EXPECT_EQ(state.saturation_markers.load(), c.final_markers);
        EXPECT_EQ(state.saturation_threshold.load(), c.final_threshold);
        EXPECT_EQ(state.markers_changed.load(), c.changed);
    }
}

}  // namespace
}  // namespace kvx_test
