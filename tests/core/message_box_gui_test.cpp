#include "core/message_box.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <wx/uiaction.h>

#include "core/dialog_test_support.h"
#include "core/widget_test_support.h"
#include "core/yq_widgets.h"

namespace {

using dialog_test::Click;
using dialog_test::Modal_Answerer;
using namespace std::chrono_literals;

const std::vector<int> All_Buttons = {YQ_MB_Id_Ok,     YQ_MB_Id_Cancel, YQ_MB_Id_Yes,
                                      YQ_MB_Id_No,     YQ_MB_Id_Colour, YQ_MB_Id_Mono,
                                      YQ_MB_Id_Auto};

// What a shown message box looked like.
struct Seen {
    wxString title;
    wxString message;
    std::set<int> buttons;
    bool has_check = false;
    wxString check_label;
    bool has_entry = false;
    wxSize entry_min;
    int default_id = wxID_NONE;
    long style = 0;
    wxString name;
    std::vector<int> order;  // shown buttons from left to right
};

template <typename T>
std::vector<T*> Children_Of(wxWindow* top) {
    std::vector<T*> found;
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        for (wxWindow* child : w->GetChildren()) {
            if (auto* t = dynamic_cast<T*>(child)) found.push_back(t);
            walk(child);
        }
    };
    walk(top);
    return found;
}

Seen Look_At(wxDialog* d) {
    Seen s;
    s.title = d->GetTitle();
    s.style = d->GetWindowStyleFlag();
    s.name = d->GetName();
    for (yqStaticText* t : Children_Of<yqStaticText>(d)) {
        wxString text = t->GetLabel();
        text.Replace("\n", " ");  // the wrapping
        s.message = text;
    }
    std::vector<std::pair<int, int>> placed;
    for (int id : All_Buttons) {
        wxWindow* b = d->FindWindow(id);
        if (b && b->IsShown()) {
            s.buttons.insert(id);
            placed.push_back({b->GetPosition().x, id});
        }
    }
    std::sort(placed.begin(), placed.end());
    for (const auto& p : placed) s.order.push_back(p.second);
    const auto checks = Children_Of<wxCheckBox>(d);
    s.has_check = !checks.empty();
    if (s.has_check) s.check_label = checks[0]->GetLabel();
    const auto entries = Children_Of<wxTextCtrl>(d);
    s.has_entry = !entries.empty();
    if (s.has_entry) s.entry_min = entries[0]->GetMinSize();
    if (auto* def = dynamic_cast<wxWindow*>(d->GetDefaultItem())) s.default_id = def->GetId();
    return s;
}

void Tick_Check(wxDialog* d) {
    const auto checks = Children_Of<wxCheckBox>(d);
    ASSERT_EQ(checks.size(), 1u);
    checks[0]->SetValue(true);
}

class Message_Box_Test : public ::testing::Test {
protected:
    void SetUp() override { saved_flags = Show_Again_Flags; }
    void TearDown() override { Show_Again_Flags = saved_flags; }

    // Steps that note what the box shows, optionally tick its check box, then
    // click a button.
    std::vector<Modal_Answerer::Step> Answer(int button, bool tick = false) {
        return {[this, button, tick](wxDialog* d) {
            seen = Look_At(d);
            if (tick) Tick_Check(d);
            Click(d, button);
        }};
    }

    // The boxes open at the screen's centre and stay on top: while one is
    // shown no other test here steers the pointer.
    widget_test::Input_Lock input;
    widget_test::Assert_Guard asserts;
    dialog_test::Staged_Fonts fonts;
    dialog_test::No_Stray_Message_Box no_stray;
    std::array<bool, 14> saved_flags{};
    Seen seen;
};

// ---------------------------------------------------------------------------
// The eight modes

struct Notice_Case {
    YQ_MessageBox_Mode mode;
    std::set<int> buttons;
    const char* check_label;  // nullptr: no check box
    int click;
    bool tick;
    bool expect_result;
    int expect_code;
    bool expect_cancelled;
};

TEST_F(Message_Box_Test, NoticesShowTheirButtonsAndReturnTheCheckBox) {
    const std::vector<Notice_Case> cases = {
        {YQ_MB_Notice, {YQ_MB_Id_Ok}, nullptr, YQ_MB_Id_Ok, false, false, 0, false},
        {YQ_MB_Notice_Dont_Show, {YQ_MB_Id_Ok}, "Don't show again", YQ_MB_Id_Ok, true, true, 0,
         false},
        {YQ_MB_Notice_Dont_Show, {YQ_MB_Id_Ok}, "Don't show again", YQ_MB_Id_Ok, false, false, 0,
         false},
        {YQ_MB_Notice_Until_Restart, {YQ_MB_Id_Ok}, "Don't show again (until restart)",
         YQ_MB_Id_Ok, true, true, 0, false},
        {YQ_MB_Ok_Cancel_Dont_Show, {YQ_MB_Id_Ok, YQ_MB_Id_Cancel}, "Don't show again",
         YQ_MB_Id_Ok, false, false, 0, false},
        // Cancel sets the caller's flag, ends with -1 and still reports the box.
        {YQ_MB_Ok_Cancel_Dont_Show, {YQ_MB_Id_Ok, YQ_MB_Id_Cancel}, "Don't show again",
         YQ_MB_Id_Cancel, true, true, -1, true},
    };
    for (const Notice_Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " click " << c.click);
        bool cancelled = false;
        YQ_MessageBox box(nullptr);  // a local object, as callers keep it
        Modal_Answerer answer(Answer(c.click, c.tick));
        const bool result = box.Show_Message("Capture", "Files will be saved into the root "
                                             "of the data directory.", c.mode, &cancelled);
        ASSERT_EQ(answer.Steps_Run(), 1u);
        EXPECT_EQ(result, c.expect_result);
        EXPECT_EQ(box.GetReturnCode(), c.expect_code);
        EXPECT_EQ(cancelled, c.expect_cancelled);
        EXPECT_EQ(seen.title, "Capture");
        EXPECT_EQ(seen.message, "Files will be saved into the root of the data directory.");
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.has_check, c.check_label != nullptr);
        if (c.check_label) {
            EXPECT_EQ(seen.check_label, c.check_label);
        }
        EXPECT_FALSE(seen.has_entry);
        EXPECT_TRUE(seen.style & wxSTAY_ON_TOP);
        EXPECT_EQ(seen.name, "dialog");
    }
}

TEST_F(Message_Box_Test, OkAndCancelStandInThatOrder) {
    YQ_MessageBox box(nullptr);
    bool cancelled = false;
    Modal_Answerer answer(Answer(YQ_MB_Id_Ok));
    box.Show_Message("Capture", "Save?", YQ_MB_Ok_Cancel_Dont_Show, &cancelled);
    EXPECT_EQ(seen.order, (std::vector<int>{YQ_MB_Id_Ok, YQ_MB_Id_Cancel}));
    EXPECT_EQ(seen.default_id, YQ_MB_Id_Cancel);
}

struct Question_Case {
    YQ_MessageBox_Mode mode;
    int click;
    bool tick;
    bool expect_result;
    bool expect_answer;
};

TEST_F(Message_Box_Test, QuestionsWriteTheAnswer) {
    const std::vector<Question_Case> cases = {
        {YQ_MB_Yes_No_Dont_Show, YQ_MB_Id_Yes, true, true, true},
        {YQ_MB_Yes_No_Dont_Show, YQ_MB_Id_No, false, false, false},
        {YQ_MB_Yes_No, YQ_MB_Id_Yes, false, false, true},
        {YQ_MB_Yes_No, YQ_MB_Id_No, false, false, false},
    };
    for (const Question_Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " click " << c.click);
        bool answer = !c.expect_answer;  // so that the write shows
        YQ_MessageBox box(nullptr);
        Modal_Answerer answerer(Answer(c.click, c.tick));
        const bool result = box.Ask_Question("Debayer", "Save undebayered data?", c.mode, &answer);
        EXPECT_EQ(result, c.expect_result);
        EXPECT_EQ(answer, c.expect_answer);
        EXPECT_EQ(box.GetReturnCode(), 0);
        EXPECT_EQ(seen.buttons, (std::set<int>{YQ_MB_Id_Yes, YQ_MB_Id_No}));
        EXPECT_EQ(seen.order, (std::vector<int>{YQ_MB_Id_Yes, YQ_MB_Id_No}));
        EXPECT_EQ(seen.has_check, c.mode == YQ_MB_Yes_No_Dont_Show);
    }
}

TEST_F(Message_Box_Test, ColourQuestionAnswersZeroOneOrTwo) {
    const std::vector<std::pair<int, int>> cases = {
        {YQ_MB_Id_Auto, YQ_Colour_Auto}, {YQ_MB_Id_Mono, YQ_Colour_Mono},
        {YQ_MB_Id_Colour, YQ_Colour_Colour}};
    for (const auto& [button, expect] : cases) {
        SCOPED_TRACE(button);
        int choice = 99;
        YQ_MessageBox box(nullptr);
        Modal_Answerer answerer(Answer(button));
        box.Ask_Colour_Mode("Colour Mode", "Is the camera a colour camera?", &choice);
        EXPECT_EQ(choice, expect);
        EXPECT_EQ(seen.order,
                  (std::vector<int>{YQ_MB_Id_Auto, YQ_MB_Id_Colour, YQ_MB_Id_Mono}));
        EXPECT_EQ(seen.default_id, YQ_MB_Id_Auto);
        EXPECT_FALSE(seen.has_check);
    }
}

TEST_F(Message_Box_Test, TextQuestionReturnsTheTypedText) {
    wxString text = "old";
    YQ_MessageBox box(nullptr);
    Modal_Answerer answerer({[&](wxDialog* d) {
        seen = Look_At(d);
        const auto entries = Children_Of<wxTextCtrl>(d);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0]->GetValue(), "") << "the entry starts empty";
        entries[0]->ChangeValue("M42 Orion");
        Click(d, YQ_MB_Id_Ok);
    }});
    box.Ask_Text("Object", "Name of the object:", text);
    EXPECT_EQ(text, "M42 Orion");
    EXPECT_EQ(seen.message, "Name of the object:");
    EXPECT_EQ(seen.buttons, std::set<int>{YQ_MB_Id_Ok});
    EXPECT_TRUE(seen.has_entry);
    EXPECT_EQ(seen.entry_min, wxSize(300, 28));
    EXPECT_FALSE(seen.has_check);
}

// A close by the window manager (alt+F4, the frame's close button) answers
// as the box's Cancel: Cancel in mode 3, No, AUTO, no text; a notice ends
// as its only button OK does, its check box kept. Escape answers nothing.
struct Close_Case {
    YQ_MessageBox_Mode mode;
    int expect_code;
    bool expect_cancelled;
    bool expect_result;  // the check box, ticked before the close
};

TEST_F(Message_Box_Test, ACloseByTheWindowManagerActsAsCancelOrTheOnlyButton) {
    const std::vector<Close_Case> cases = {
        {YQ_MB_Notice, 0, false, false},
        {YQ_MB_Notice_Dont_Show, 0, false, true},
        {YQ_MB_Notice_Until_Restart, 0, false, true},
        {YQ_MB_Ok_Cancel_Dont_Show, -1, true, false},
        {YQ_MB_Yes_No_Dont_Show, -1, false, false},
        {YQ_MB_Yes_No, -1, false, false},
        {YQ_MB_Text, -1, false, false},
        {YQ_MB_Colour_Mode, -1, false, false},
    };
    for (const Close_Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        YQ_MessageBox box(nullptr);
        bool open_after_escape = false;
        Modal_Answerer answerer({
            [&](wxDialog* d) {
                wxKeyEvent escape(wxEVT_CHAR_HOOK);
                escape.m_keyCode = WXK_ESCAPE;
                escape.SetEventObject(d);
                d->GetEventHandler()->ProcessEvent(escape);
            },
            [&](wxDialog* d) {
                open_after_escape = d->IsModal() && d->IsShown();
                if (!Children_Of<wxCheckBox>(d).empty()) Tick_Check(d);
                for (wxTextCtrl* entry : Children_Of<wxTextCtrl>(d)) entry->ChangeValue("typed");
                d->Close();  // the window manager's close
            },
        });
        bool cancelled = false;
        bool answer = true;
        int colour = YQ_Colour_Colour;
        wxString text = "old";
        bool result = false;
        switch (c.mode) {
            case YQ_MB_Yes_No_Dont_Show:
            case YQ_MB_Yes_No: result = box.Ask_Question("Question", "Save?", c.mode, &answer); break;
            case YQ_MB_Text: box.Ask_Text("Rename Profile", "Enter new name:", text); break;
            case YQ_MB_Colour_Mode: box.Ask_Colour_Mode("Colour Mode", "Colour camera?", &colour); break;
            default: result = box.Show_Message("Information", "Close me", c.mode, &cancelled);
        }
        EXPECT_EQ(answerer.Steps_Run(), 2u);
        EXPECT_TRUE(open_after_escape);
        EXPECT_EQ(box.GetReturnCode(), c.expect_code);
        EXPECT_EQ(cancelled, c.expect_cancelled);
        EXPECT_EQ(result, c.expect_result);
        // No, no text, AUTO; the other modes write none of them.
        const bool question = c.mode == YQ_MB_Yes_No || c.mode == YQ_MB_Yes_No_Dont_Show;
        EXPECT_EQ(answer, !question);
        EXPECT_EQ(text, c.mode == YQ_MB_Text ? "" : "old");
        EXPECT_EQ(colour, c.mode == YQ_MB_Colour_Mode ? YQ_Colour_Auto : YQ_Colour_Colour);
    }
}

TEST_F(Message_Box_Test, CancelWithoutACancelFlagAndLateClicksAreHarmless) {
    // A second click queued before the first one was handled changes nothing
    // the caller reads.
    YQ_MessageBox box(nullptr);
    bool answer = false;
    {
        Modal_Answerer answerer({[&](wxDialog* d) {
            for (int id : {YQ_MB_Id_Yes, YQ_MB_Id_No}) {
                d->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_BUTTON, id));
            }
        }});
        box.Ask_Question("Question", "Yes or no?", YQ_MB_Yes_No, &answer);
        EXPECT_TRUE(answer);
        kvx_test::Pump_For(50ms);
    }

    // Cancel in a box shown without a cancel flag.
    YQ_MessageBox second(nullptr);
    Modal_Answerer cancel({[](wxDialog* d) { Click(d, YQ_MB_Id_Cancel); }});
    EXPECT_FALSE(second.Show_Message("Capture", "Save?", YQ_MB_Ok_Cancel_Dont_Show));
    EXPECT_EQ(second.GetReturnCode(), -1);
}

TEST_F(Message_Box_Test, RealClicksTickTheBoxAndPressTheButton) {
    bool cancelled = false;
    YQ_MessageBox box(nullptr);
    auto click_at = [](wxWindow* w) {
        ASSERT_TRUE(widget_test::Point_At(w)) << "the window never came up under the pointer";
        wxUIActionSimulator().MouseClick();
    };
    Modal_Answerer answerer({
        // Away from the centre, where other programs' dialogs open.
        [](wxDialog* d) { d->Move(100, 600); },
        [](wxDialog*) {},  // let it settle on the screen
        [&](wxDialog* d) { click_at(Children_Of<wxCheckBox>(d).at(0)); },
        [&](wxDialog* d) { click_at(d->FindWindow(YQ_MB_Id_Ok)); },
    });
    EXPECT_TRUE(box.Show_Message("ZWO", "USB2 camera", YQ_MB_Notice_Dont_Show, &cancelled));
    EXPECT_EQ(box.GetReturnCode(), 0);
}

// ---------------------------------------------------------------------------
// Show-again flags

TEST_F(Message_Box_Test, TickedNoticeIsNotShownAgain) {
    Show_Again_Flags.fill(true);
    {
        Modal_Answerer tick(Answer(YQ_MB_Id_Ok, true));
        EXPECT_TRUE(Show_Notice_Once(nullptr, Show_Again_Rgb24, "Warning", "RGB24 is slow",
                                     YQ_MB_Notice_Dont_Show));
        EXPECT_EQ(tick.Steps_Run(), 1u);
        EXPECT_FALSE(Show_Again_Flags[Show_Again_Rgb24]);
    }
    {
        // Not shown at all now: nothing to answer, and it returns at once.
        Modal_Answerer nobody({[](wxDialog* d) {
            ADD_FAILURE() << "shown again";
            Click(d, YQ_MB_Id_Ok);
        }});
        EXPECT_TRUE(Show_Notice_Once(nullptr, Show_Again_Rgb24, "Warning", "RGB24 is slow",
                                     YQ_MB_Notice_Dont_Show));
        EXPECT_EQ(nobody.Steps_Run(), 0u);
    }
    {
        // Without the tick the notice stays on.
        Modal_Answerer untouched(Answer(YQ_MB_Id_Ok, false));
        EXPECT_TRUE(Show_Notice_Once(nullptr, Show_Again_Cpu_Extensions, "Warning", "No AVX",
                                     YQ_MB_Notice_Dont_Show));
        EXPECT_EQ(untouched.Steps_Run(), 1u);
    }
    for (size_t i = 0; i < Show_Again_Flags.size(); ++i) {
        EXPECT_EQ(Show_Again_Flags[i], i != Show_Again_Rgb24) << i;
    }
}

TEST_F(Message_Box_Test, CancelledSaveNoticeKeepsItsFlag) {
    Show_Again_Flags.fill(true);
    {
        Modal_Answerer cancel(Answer(YQ_MB_Id_Cancel, true));
        EXPECT_FALSE(Show_Notice_Once(nullptr, Show_Again_Save_Root, "Capture",
                                      "Files will be saved into the root of the data directory.",
                                      YQ_MB_Ok_Cancel_Dont_Show));
        EXPECT_TRUE(Show_Again_Flags[Show_Again_Save_Root]);
    }

    Modal_Answerer ok(Answer(YQ_MB_Id_Ok, true));
    EXPECT_TRUE(Show_Notice_Once(nullptr, Show_Again_Save_Root, "Capture",
                                 "Files will be saved into the root of the data directory.",
                                 YQ_MB_Ok_Cancel_Dont_Show));
    EXPECT_FALSE(Show_Again_Flags[Show_Again_Save_Root]);
}

TEST_F(Message_Box_Test, GuardedQuestionAsksUntilTicked) {
    Show_Again_Flags.fill(true);
    bool answer = false;
    {
        Modal_Answerer yes(Answer(YQ_MB_Id_Yes, true));
        EXPECT_TRUE(Ask_Question_Once(nullptr, Show_Again_Undebayered, "Debayer",
                                      "Save undebayered data?", &answer));
        EXPECT_TRUE(answer);
        EXPECT_FALSE(Show_Again_Flags[Show_Again_Undebayered]);
    }

    answer = false;
    EXPECT_FALSE(Ask_Question_Once(nullptr, Show_Again_Undebayered, "Debayer",
                                   "Save undebayered data?", &answer));
    EXPECT_FALSE(answer) << "left as the caller set it";
}

TEST_F(Message_Box_Test, ShowAllBringsBackStoredNoticesButNotTheCaptureReport) {
    Show_Again_Flags.fill(false);
    Show_All_Notices_Again();
    EXPECT_FALSE(Show_Again_Flags[Show_Again_Capture_Report]);
    for (size_t i = 1; i < Show_Again_Flags.size(); ++i) EXPECT_TRUE(Show_Again_Flags[i]) << i;

    Show_Again_Flags[Show_Again_Capture_Report] = true;
    Modal_Answerer tick(Answer(YQ_MB_Id_Ok, true));
    Show_Notice_Once(nullptr, Show_Again_Capture_Report, "Capture", "Capture complete",
                     YQ_MB_Notice_Until_Restart);
    EXPECT_EQ(seen.check_label, "Don't show again (until restart)");
    EXPECT_FALSE(Show_Again_Flags[Show_Again_Capture_Report]);
    Show_All_Notices_Again();
    EXPECT_FALSE(Show_Again_Flags[Show_Again_Capture_Report]);
}

}  // namespace
