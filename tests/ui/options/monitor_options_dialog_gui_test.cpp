// The camera time-out options as the user works them: what the dialog opens
// with for each kind of stored record, how the two check boxes move the
// other controls, what OK refuses and what it stores (and what the settings
// file then gives back), and that Cancel and the close box store nothing.

#include "ui/options/monitor_options_dialog.h"

#include <functional>
#include <string>
#include <vector>
#include <wx/weakref.h>

#include "support/gui_support.h"
#include "ui/options/options_test_support.h"

namespace kvx_test {
namespace {

using D = UI__Options_3;
using dialog_test::Modal_Answerer;
using Step = Modal_Answerer::Step;

// These helpers look the control up again on each call, so a step needs nothing but the dialog
// pointer it is given.
wxTextCtrl* Short(wxDialog* d) { return Named<wxTextCtrl>(d, D::Short_Name); }
wxTextCtrl* Long(wxDialog* d) { return Named<wxTextCtrl>(d, D::Long_Name); }
wxTextCtrl* Camera(wxDialog* d) { return Named<wxTextCtrl>(d, D::Camera_Name); }
wxTextCtrl* Error_After(wxDialog* d) { return Named<wxTextCtrl>(d, D::Error_After_Name); }
// The cast gives null when the id is absent or belongs to another kind of window. The callers use
// the result unchecked, so each id passed here must name a check box of the dialog.
wxCheckBox* Box(wxDialog* d, int id) { return dynamic_cast<wxCheckBox*>(d->FindWindow(id)); }
wxCheckBox* Monitor(wxDialog* d) { return Box(d, D::Id_Monitor); }
wxCheckBox* Adaptive(wxDialog* d) { return Box(d, D::Id_Adaptive); }
wxCheckBox* No_Timeout(wxDialog* d) { return Box(d, D::Id_No_Timeout); }

// The controls as the user sees them, in one line: values, then "+"
// enabled or "-" disabled.
std::string View(wxDialog* d) {
    // IsEnabled also counts the parents: a control inside a disabled parent reads as "-" even if
    // it was not disabled itself.
    const auto on = [](wxWindow* w) { return w->IsEnabled() ? "+" : "-"; };
    const auto tick = [](wxCheckBox* c) { return c->GetValue() ? "[x]" : "[ ]"; };
    std::string s;
    // The std::string around the literal is needed because tick returns a plain character pointer,
    // and two such pointers cannot be added.
    s += std::string("monitor ") + tick(Monitor(d)) + on(Monitor(d));
    s += std::string(" adaptive ") + tick(Adaptive(d)) + on(Adaptive(d));
    s += " short " + Short(d)->GetValue().ToStdString() + on(Short(d));
    s += " long " + Long(d)->GetValue().ToStdString() + on(Long(d));
    s += " camera " + Camera(d)->GetValue().ToStdString() + on(Camera(d));
    s += std::string(" never ") + tick(No_Timeout(d)) + on(No_Timeout(d));
    // The frame count carries no enabled mark, so the expected views say nothing about whether
    // that field can be edited.
    s += " frames " + Error_After(d)->GetValue().ToStdString();
    return s;
}

// Filled while the dialog runs, partly by the steps themselves, so it must outlive the dialog. The
// -1 is neither of the results the tests expect (1 after OK, 0 after Cancel or the close box), so
// a result that was never set cannot pass for one of them.
struct Outcome {
    int result = -1;
    bool destroyed = false;
    std::vector<std::string> views;  // one per 'look' step
};

// Runs the dialog on the record with the steps, each a function of the
// dialog; Look() steps record the view.
void Run_Dialog(Connection_Monitor_Settings& record, std::vector<Step> steps, Outcome& out) {
    // The dialog works on the caller's record through the pointer, so the caller can compare the
    // record once the dialog has closed. It goes on the heap because it is expected to destroy
    // itself.
    auto* dialog = new D("Camera Timeout Options", &record);
    // The weak reference turns null when the window is destroyed, which allows the test to ask
    // about the dialog afterwards without touching a dead pointer.
    wxWeakRef<D> ref(dialog);
    // This must exist before ShowModal, which does not return until the dialog ends; the steps
    // have to run from inside that call.
    Modal_Answerer answer(steps);
    out.result = dialog->ShowModal();
    // Fewer steps run than given means that the dialog ended early, for instance because OK was
    // accepted where a refusal was expected.
    EXPECT_EQ(answer.Steps_Run(), steps.size());
    // wxWidgets deletes a top-level window later, from the event loop, so events must be pumped
    // before the reference can turn null.
    out.destroyed = Pump_Until([&] { return !ref; });
    // Reached with a live reference only when the dialog did not destroy itself. The test has then
    // recorded that in 'destroyed', and the window is removed so that it does not stay around for
    // later tests.
    if (ref) ref->Destroy();
}

// Sets the switch of this run, the camera time-out and the support level; the other fields keep
// the defaults of the struct. The expected short 8, long 20 and 3 frames in the tables rest on
// those defaults. Level 2 is the ordinary supported family here, 3 is refused with a message, and
// 4 and 5 ask a question when the monitor is ticked.
Connection_Monitor_Settings Record(bool monitor, int connection, int support = 2) {
    Connection_Monitor_Settings r;
    r.run_state = monitor;
    r.timeout_connection = connection;
    r.support_level = support;
    return r;
}

class Monitor_Options_Test : public Option_Dialog_Test {
protected:
    // The step keeps a reference to the outcome, so it must not be run after that outcome is gone.
    Step Look(Outcome& out) {
        return [&out](wxDialog* d) { out.views.push_back(View(d)); };
    }
};

// Each case expects one view for the opening state plus one for every look its own steps take, in
// that order. Every case ends with Cancel.
TEST_F(Monitor_Options_Test, OpensWithTheRecordAndTheChecksMoveTheControls) {
    struct Case {
        const char* what;
        Connection_Monitor_Settings record;
        // A function rather than a ready list, because the steps refer to the Outcome of their own
        // case, and that object does not exist until the loop reaches the case.
        std::function<std::vector<Step>(Outcome&)> steps;  // between the first look and Cancel
        std::vector<std::string> views;
    };
    const auto none = [](Outcome&) { return std::vector<Step>{}; };
    const Case cases[] = {
        {"defaults", Record(true, 30), none,
         {"monitor [x]+ adaptive [x]+ short 8+ long 20+ camera 30- never [ ]- frames 3"}},
        // The stored time-out stays in view, and in the record, while the monitor is in use.
        {"monitor on, a stored 120", Record(true, 120), none,
         {"monitor [x]+ adaptive [x]+ short 8+ long 20+ camera 120- never [ ]- frames 3"}},
        {"monitor on, never time out", Record(true, -1), none,
         {"monitor [x]+ adaptive [x]+ short 8+ long 20+ camera Infinite- never [x]- frames 3"}},
        {"monitor off, never time out; unticked shows 30", Record(false, -1),
         [](Outcome& out) {
             // No number was typed before the box is cleared, so the field falls back to 30
             // instead of showing the stored -1. These lambdas capture no fixture and so push the
             // view themselves instead of calling Look.
             return std::vector<Step>{[](wxDialog* d) { Tick(No_Timeout(d), false); },
                                      [&out](wxDialog* d) { out.views.push_back(View(d)); }};
         },
         {"monitor [ ]+ adaptive [x]- short 8- long 20- camera Infinite- never [x]+ frames 3",
          "monitor [ ]+ adaptive [x]- short 8- long 20- camera 30+ never [ ]+ frames 3"}},
        {"monitor off; a typed 45 comes back after never", Record(false, 30),
         [](Outcome& out) {
             // The typed 45 gives way to "Infinite" while the box is ticked, and clearing it
             // brings back 45 rather than the stored 30. The field is disabled for as long as the
             // box is ticked.
             return std::vector<Step>{
                 [](wxDialog* d) { Type(Camera(d), "45"); },
                 [](wxDialog* d) { Tick(No_Timeout(d), true); },
                 [&out](wxDialog* d) { out.views.push_back(View(d)); },
                 [](wxDialog* d) { Tick(No_Timeout(d), false); },
                 [&out](wxDialog* d) { out.views.push_back(View(d)); },
             };
         },
         {"monitor [ ]+ adaptive [x]- short 8- long 20- camera 30+ never [ ]+ frames 3",
          "monitor [ ]+ adaptive [x]- short 8- long 20- camera Infinite- never [x]+ frames 3",
          "monitor [ ]+ adaptive [x]- short 8- long 20- camera 45+ never [ ]+ frames 3"}},
        {"switching the monitor on and off", Record(false, 60),
         [](Outcome& out) {
             // Ticking the monitor frees the short, long and adaptive controls and locks the
             // camera time-out and its check box; clearing it does the reverse. The values stay as
             // they were: 60 remains in view throughout.
             return std::vector<Step>{
                 [](wxDialog* d) { Tick(Monitor(d), true); },
                 [&out](wxDialog* d) { out.views.push_back(View(d)); },
                 [](wxDialog* d) { Tick(Monitor(d), false); },
                 [&out](wxDialog* d) { out.views.push_back(View(d)); },
             };
         },
         {"monitor [ ]+ adaptive [x]- short 8- long 20- camera 60+ never [ ]+ frames 3",
          "monitor [x]+ adaptive [x]+ short 8+ long 20+ camera 60- never [ ]- frames 3",
          "monitor [ ]+ adaptive [x]- short 8- long 20- camera 60+ never [ ]+ frames 3"}},
        {"a family the monitor does not support", Record(false, 30, 3), none,
         {"monitor [ ]- adaptive [ ]- short 8- long 20- camera 30+ never [ ]+ frames 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The boxes are counted per case, so those of the case before must go first.
        boxes_.Clear();
        // The dialog takes a pointer to a record it may change, while the table is const; each
        // case therefore works on a copy.
        Connection_Monitor_Settings record = c.record;
        Outcome out;
        // The opening look comes first, so that views[0] shows the dialog before any step has
        // changed it.
        std::vector<Step> steps{Look(out)};
        for (Step& s : c.steps(out)) steps.push_back(s);
        steps.push_back([](wxDialog* d) { Press(d, D::Id_Cancel); });
        Run_Dialog(record, steps, out);
        EXPECT_EQ(out.views, c.views);
        EXPECT_EQ(out.result, 0);
        EXPECT_TRUE(out.destroyed);
        if (c.record.support_level == 3) {
            // An ASSERT, since the next line reads the first entry, which must exist.
            ASSERT_EQ(boxes_.Message_Boxes(), 1);
            EXPECT_EQ(boxes_.Shown()[0].text,
                      "The connection monitor is not supported for this class of camera.");
        } else {
            EXPECT_EQ(boxes_.Message_Boxes(), 0);
        }
    }
}

// Each call of 'take' adds three tips: adaptive, camera, frames. Indexes 0 to 2 are thus read with
// the monitor on and 3 to 5 after it is switched off, so tips[4] is the camera tip with the
// monitor off.
TEST_F(Monitor_Options_Test, TooltipsFollowTheMonitor) {
    Connection_Monitor_Settings record = Record(true, 30);
    std::vector<wxString> tips;
    Outcome out;
    const auto take = [&](wxDialog* d) {
        tips.push_back(Adaptive(d)->GetToolTipText());
        tips.push_back(Camera(d)->GetToolTipText());
        tips.push_back(Error_After(d)->GetToolTipText());
    };
    Run_Dialog(record,
               {take, [](wxDialog* d) { Tick(Monitor(d), false); }, take,
                [](wxDialog* d) { Press(d, D::Id_Cancel); }},
               out);
    // Guards the fixed indexes below: two rounds of three tips.
    ASSERT_EQ(tips.size(), 6u);
    EXPECT_TRUE(tips[0].StartsWith("Some functions within Korvinex are computationally heavy."));
    EXPECT_EQ(tips[1], "This option is only available when the connection manager is disabled");
    // The two explanations swap places: with the monitor on the camera field tells why it is
    // locked, with the monitor off the adaptive box does.
    EXPECT_EQ(tips[3], "This option is only available when using the connection manager");
    EXPECT_TRUE(tips[4].StartsWith("Specify a timeout value for the camera.\n\nThe value entered "
                                   "here will automatically be added to the exposure time."));
    EXPECT_TRUE(tips[2].StartsWith("If there is a connection problem during long exposure"));
    // The frame count applies in both modes, so its tip does not change.
    EXPECT_EQ(tips[5], tips[2]);
}

// What OK stores, and what the settings file gives back after a write.
TEST_F(Monitor_Options_Test, OkStoresTheRecord) {
    struct Case {
        const char* what;
        Connection_Monitor_Settings record;
        std::deque<int> answers;  // of the advice questions
        std::vector<Step> steps;  // before OK
        // The rows fill these by position: short, long, camera time-out, frames, then the switch
        // of this run, the stored default and the adaptive flag. Reordering the fields would
        // silently change what the rows mean.
        int32_t timeout_short, timeout_long, timeout_connection, frame_count;
        bool monitor, primary, adaptive;
    };
    // Record has no argument for primary_state, so this one is built by hand. With it false
    // beforehand, the accepted question can be seen to set run_state and leave primary_state
    // alone.
    Connection_Monitor_Settings off_not_primary = Record(false, 30, 5);
    off_not_primary.primary_state = false;
    // For the supported level 2, OK makes primary_state follow the check box, as the rows with the
    // monitor off show. At levels 4 and 5 the two part: declining leaves run_state false with
    // primary_state true, accepting gives run_state true with primary_state false. The entry "90x"
    // is stored as 90, its leading digits.
    const Case cases[] = {
        {"defaults unchanged", Record(true, 30), {}, {}, 8, 20, 30, 3, true, true, true},
        {"the monitor in use keeps a stored -1", Record(true, -1), {}, {}, 8, 20, -1, 3, true, true,
         true},
        {"the monitor in use keeps a stored 120", Record(true, 120), {}, {}, 8, 20, 120, 3, true,
         true, true},
        {"edited values",
         Record(true, 30),
         {},
         {[](wxDialog* d) { Type(Short(d), "12"); }, [](wxDialog* d) { Type(Long(d), "90x"); },
          [](wxDialog* d) { Type(Error_After(d), "7"); },
          [](wxDialog* d) { Tick(Adaptive(d), false); }},
         12, 90, 30, 7, true, true, false},
        {"monitor off, a typed 45", Record(false, 30), {}, {[](wxDialog* d) { Type(Camera(d), "45"); }},
         8, 20, 45, 3, false, false, true},
        {"monitor off, never time out", Record(false, 30), {},
         {[](wxDialog* d) { Type(Camera(d), "45"); },
          [](wxDialog* d) { Tick(No_Timeout(d), true); }},
         8, 20, -1, 3, false, false, true},
        {"monitor off, a typed -1", Record(false, 30), {}, {[](wxDialog* d) { Type(Camera(d), "-1"); }},
         8, 20, -1, 3, false, false, true},
        {"supported family switched off: stored as the default too", Record(true, 30), {},
         {[](wxDialog* d) { Tick(Monitor(d), false); }}, 8, 20, 30, 3, false, false, true},
        {"not recommended, declined", Record(false, 30, 4), {wxID_NO},
         {[](wxDialog* d) { Tick(Monitor(d), true); }}, 8, 20, 30, 3, false, true, true},
        {"not recommended, accepted: for this run only", off_not_primary, {wxID_YES},
         {[](wxDialog* d) { Tick(Monitor(d), true); }}, 8, 20, 30, 3, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes_.Clear();
        // The answers must be in place before the dialog opens, because the question comes up
        // while a step is ticking the monitor.
        boxes_.Set_Answers(c.answers);
        Connection_Monitor_Settings record = c.record;
        std::vector<Step> steps = c.steps;
        steps.push_back([](wxDialog* d) { Press(d, D::Id_Ok); });
        Outcome out;
        Run_Dialog(record, steps, out);
        EXPECT_EQ(out.result, 1);
        EXPECT_TRUE(out.destroyed);
        // An entry that was refused would show a box with this caption and leave the dialog open.
        EXPECT_EQ(boxes_.Count("Warning"), 0);
        EXPECT_EQ(record.timeout_short, c.timeout_short);
        EXPECT_EQ(record.timeout_long, c.timeout_long);
        EXPECT_EQ(record.timeout_connection, c.timeout_connection);
        EXPECT_EQ(record.timeout_frame_count, c.frame_count);
        EXPECT_EQ(record.run_state, c.monitor);
        EXPECT_EQ(record.primary_state, c.primary);
        EXPECT_EQ(record.timeout_adaptive, c.adaptive);
        EXPECT_EQ(record.support_level, c.record.support_level);

        // The stored fields come back from the settings file; the switch of
        // this run and the family's support do not live there.
        Capture_Settings settings;
        // The file functions take these two along with the record; their contents are not checked
        // here.
        V4L2_Buffer_Settings v4l2;
        std::atomic<int32_t> preview_mode{1};
        settings.Write_File(record, v4l2, preview_mode);
        Connection_Monitor_Settings read;
        // Seeded with the opposite of the record's switch, and the support level with a 9 that no
        // case uses. If reading the file touched either field, the last two checks of the loop
        // would notice.
        read.run_state = !record.run_state;
        read.support_level = 9;
        settings.Read_File(read, v4l2, preview_mode);
        EXPECT_EQ(read.timeout_short, c.timeout_short);
        EXPECT_EQ(read.timeout_long, c.timeout_long);
        EXPECT_EQ(read.timeout_connection, c.timeout_connection);
        EXPECT_EQ(read.timeout_frame_count, c.frame_count);
        EXPECT_EQ(read.primary_state, c.primary);
        EXPECT_EQ(read.timeout_adaptive, c.adaptive);
        EXPECT_EQ(read.run_state, !record.run_state);
        EXPECT_EQ(read.support_level, 9);
    }
}

// A case with a warning presses OK first, which must refuse and leave the dialog open, and then
// closes it. The other cases close straight away with edits pending.
TEST_F(Monitor_Options_Test, RefusedEntriesAndCancelStoreNothing) {
    struct Case {
        const char* what;
        bool monitor;
        std::vector<Step> edits;
        const char* warning;  // nullptr: none
        int close_id;         // D::Id_Cancel, or 0 for the close box
    };
    // The cases that type a camera time-out have the monitor off, since the field is locked while
    // it is on. "00" and a lone "-" both count as zero, and -5 is refused although -1 is a valid
    // entry meaning no time-out.
    const Case cases[] = {
        {"empty short time-out", true, {[](wxDialog* d) { Type(Short(d), ""); }}, D::Text_Empty_Field,
         D::Id_Cancel},
        {"empty camera time-out", false, {[](wxDialog* d) { Type(Camera(d), ""); }},
         D::Text_Empty_Field, D::Id_Cancel},
        {"zero frames", true, {[](wxDialog* d) { Type(Error_After(d), "00"); }}, D::Text_Zero,
         D::Id_Cancel},
        {"a lone minus sign", false, {[](wxDialog* d) { Type(Camera(d), "-"); }}, D::Text_Zero,
         D::Id_Cancel},
        {"a negative time-out other than -1", false, {[](wxDialog* d) { Type(Camera(d), "-5"); }},
         D::Text_Negative, D::Id_Cancel},
        {"edits cancelled", true,
         {[](wxDialog* d) { Type(Short(d), "15"); }, [](wxDialog* d) { Tick(Monitor(d), false); }},
         nullptr, D::Id_Cancel},
        {"edits closed with the close box", true, {[](wxDialog* d) { Type(Long(d), "99"); }}, nullptr,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes_.Clear();
        Connection_Monitor_Settings record = Record(c.monitor, 30);
        std::vector<Step> steps = c.edits;
        // Pressed only where a refusal is expected; in the other cases OK would store the edits.
        if (c.warning != nullptr) steps.push_back([](wxDialog* d) { Press(d, D::Id_Ok); });
        steps.push_back([id = c.close_id](wxDialog* d) {
            // The close box has no button id to press, so 0 stands for it and the window is closed
            // directly.
            if (id == 0)
                d->Close();
            else
                Press(d, id);
        });
        Outcome out;
        Run_Dialog(record, steps, out);
        EXPECT_EQ(out.result, 0);
        EXPECT_TRUE(out.destroyed);
        if (c.warning != nullptr) {
            const Shown_Dialog* warning = boxes_.Find("Warning");
            // Checked before the pointer is used for the text.
            ASSERT_NE(warning, nullptr);
            EXPECT_EQ(warning->text, c.warning);
        } else {
            // Edits are dropped without a question here.
            EXPECT_EQ(boxes_.Message_Boxes(), 0);
        }
        // Built afresh with the same arguments as the record given to the dialog, so any
        // difference comes from the dialog.
        const Connection_Monitor_Settings untouched = Record(c.monitor, 30);
        EXPECT_EQ(record.timeout_short, untouched.timeout_short);
        EXPECT_EQ(record.timeout_long, untouched.timeout_long);
        EXPECT_EQ(record.timeout_connection, untouched.timeout_connection);
        EXPECT_EQ(record.timeout_frame_count, untouched.timeout_frame_count);
        EXPECT_EQ(record.run_state, untouched.run_state);
        EXPECT_EQ(record.primary_state, untouched.primary_state);
    }
}

// Needs no dialog and therefore no fixture.
TEST(Monitor_Options, LeadingSignedNumber) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Reading takes one optional minus and then digits, and stops at the first other character:
    // "12-3" gives 12 and "--3" gives 0. Text without a leading number gives 0. Numbers too large
    // are held at 2147483647, and on the negative side at -2147483647, which is one above the
    // smallest int32_t.
    const Case cases[] = {
        {"30", 30},     {"-1", -1},       {"45s", 45},        {"0045", 45},
        {"-", 0},       {"", 0},          {"Infinite", 0},    {"x12", 0},
        {"--3", 0},     {"12-3", 12},     {"99999999999", 2147483647},
        {"-99999999999", -2147483647},
    };
    // The text is added to the message because no trace names the failing row.
    for (const Case& c : cases) EXPECT_EQ(Leading_Signed_Number(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace kvx_test
