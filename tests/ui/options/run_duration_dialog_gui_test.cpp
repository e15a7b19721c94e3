// The run duration dialog: one panel per run mode, what OK checks and stores
// (into the record and from there the settings file), what Cancel keeps,
// and each mode's panel whole in the client area (also under a window
// manager's frame).

#include "ui/options/run_duration_dialog.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "core/paths.h"
#include "support/framed_windows.h"
#include "support/layout_checks.h"
#include "ui/options/options_test_support.h"

namespace kvx_test {
namespace {

using D = UI__Options_2;
using dialog_test::Modal_Answerer;

// Checks the run duration dialog in two ways. The modal tests script its controls, close it and
// compare the record, and one of them also takes the record through the settings file. The fit
// test shows the dialog without a modal loop, once for each pairing of run mode and font size, and
// checks its layout. The controls of all modes exist at the same time and are found by window name
// even while their panel is hidden, so a test can fill every field whatever mode is chosen.
Capture_Settings Start_Record() {
    Capture_Settings s;
    s.run_duration_opt = 0;
    s.run_duration_frames = 100;
    s.run_duration_min = 0;
    s.run_duration_sec = 30;
    s.run_duration_tlaps_intervals = 100;
    s.run_duration_tlaps_frames = 10;
    s.run_duration_tlaps_min = 0;
    s.run_duration_tlaps_sec = 30.0;
    s.run_duration_tlaps_timer_stop = true;
    s.run_duration_tlaps_separate_files = true;
    s.run_duration_tlaps_immediate_start = true;
    return s;
}

// The text fields are strings so that a row can leave them empty; the spin controls take whole
// numbers. The groups and group_frames entries end up in run_duration_tlaps_intervals and
// run_duration_tlaps_frames.
struct Run_Case {
    const char* what;
    int mode;
    const char* frames;
    int minutes, seconds;
    const char* groups;
    const char* group_frames;
    int interval_minutes, interval_seconds;
    const char* refusal;  // nullptr: stored
};

// OK checks only the fields of the chosen mode but stores those of all modes. The row "one second"
// runs in mode 1 with an empty frames field, and is accepted with 0 frames stored.
TEST_F(Option_Dialog_Test, OkChecksTheChosenModeAndStoresEveryField) {
    // In the two refused rows of mode 0 the other modes' fields hold valid values, so the refusal
    // can only come from the frame count. Messages are compared whole, unlike in the output
    // options test.
    const Run_Case cases[] = {
        {"one frame", 0, "1", 0, 0, "0", "0", 0, 0, nullptr},
        {"no frames", 0, "0", 5, 5, "5", "5", 1, 1, "Number of frames much be greater than zero."},
        {"empty frames field", 0, "", 5, 5, "5", "5", 1, 1, "Number of frames much be greater than zero."},
        {"no time", 1, "", 0, 0, "", "", 0, 0, "Run duration must be greater than zero."},
        {"one second", 1, "", 0, 1, "", "", 0, 0, nullptr},
        {"one minute", 1, "", 1, 0, "", "", 0, 0, nullptr},
        {"500 seconds", 1, "", 0, 500, "", "", 0, 0, nullptr},
        {"no groups", 2, "8", 0, 0, "0", "3", 0, 5, "Number of frames much be greater than zero."},
        {"no interval", 2, "8", 0, 0, "4", "3", 0, 0, "Run duration must be greater than zero."},
        {"no frames per group is not checked", 2, "8", 0, 0, "4", "0", 0, 5, nullptr},
        {"manual whatever the fields hold", 3, "", 0, 0, "", "", 0, 0, nullptr},
    };
    for (const Run_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Capture_Settings settings = Start_Record();
        boxes_.Clear();
        {
            D dialog("Run Duration", &settings);
            // OK ends the modal run for accepted rows; the Cancel step after it is needed only
            // where OK was refused.
            Modal_Answerer answer({
                [&](wxDialog* d) {
                    // The entry's position is the mode number that run_duration_opt stores.
                    Choose(dynamic_cast<wxChoice*>(d->FindWindow(D::Id_Mode)), c.mode);
                    Type(Named<wxTextCtrl>(d, D::Frames_Name), c.frames);
                    Named<wxSpinCtrl>(d, D::Minutes_Name)->SetValue(c.minutes);
                    Named<wxSpinCtrl>(d, D::Seconds_Name)->SetValue(c.seconds);
                    Type(Named<wxTextCtrl>(d, D::Groups_Name), c.groups);
                    Type(Named<wxTextCtrl>(d, D::Group_Frames_Name), c.group_frames);
                    Named<wxSpinCtrl>(d, D::Interval_Minutes_Name)->SetValue(c.interval_minutes);
                    Named<wxSpinCtrl>(d, D::Interval_Seconds_Name)->SetValue(c.interval_seconds);
                    // The record starts with all three boxes ticked, so clearing them shows that
                    // OK stores them. No event is sent, so OK must read the boxes themselves.
                    Named<wxCheckBox>(d, D::Timer_Stop_Name)->SetValue(false);
                    Named<wxCheckBox>(d, D::Separate_Files_Name)->SetValue(false);
                    Named<wxCheckBox>(d, D::Immediate_Start_Name)->SetValue(false);
                },
                [](wxDialog* d) { Press(d, D::Id_Ok); },
                [](wxDialog* d) { Press(d, D::Id_Cancel); },
            });
            dialog.ShowModal();
        }
        if (c.refusal != nullptr) {
            const Shown_Dialog* box = boxes_.Find("Warning");
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text, c.refusal);
            // A sample from three kinds of control: the mode, a text field and a tick box still
            // hold their starting values.
            EXPECT_EQ(settings.run_duration_opt, 0);
            EXPECT_EQ(settings.run_duration_frames, 100);
            EXPECT_TRUE(settings.run_duration_tlaps_timer_stop);
            continue;
        }
        EXPECT_EQ(boxes_.Message_Boxes(), 0);
        EXPECT_EQ(settings.run_duration_opt, c.mode);
        // atoi gives 0 for an empty string, which is also what the dialog is expected to store for
        // an empty field.
        EXPECT_EQ(settings.run_duration_frames, atoi(c.frames));
        EXPECT_EQ(settings.run_duration_min, c.minutes);
        // Seconds are not carried over into minutes: 500 is stored as 500 with 0 minutes, not as 8
        // minutes 20.
        EXPECT_EQ(settings.run_duration_sec, c.seconds);
        EXPECT_EQ(settings.run_duration_tlaps_intervals, atoi(c.groups));
        EXPECT_EQ(settings.run_duration_tlaps_frames, atoi(c.group_frames));
        EXPECT_EQ(settings.run_duration_tlaps_min, c.interval_minutes);
        // The record keeps this one as a floating-point number, though the spin control gives
        // whole seconds.
        EXPECT_DOUBLE_EQ(settings.run_duration_tlaps_sec, c.interval_seconds);
        EXPECT_FALSE(settings.run_duration_tlaps_timer_stop);
        EXPECT_FALSE(settings.run_duration_tlaps_separate_files);
        EXPECT_FALSE(settings.run_duration_tlaps_immediate_start);
    }
}

// Edits only the fields of mode 2, so the 100 frames of mode 0 must come back from the file as
// they were.
TEST_F(Option_Dialog_Test, RunSettingsReachTheSettingsFile) {
    Capture_Settings settings = Start_Record();
    {
        D dialog("Options", &settings);
        Modal_Answerer answer({
            [](wxDialog* d) {
                Choose(dynamic_cast<wxChoice*>(d->FindWindow(D::Id_Mode)), 2);
                Type(Named<wxTextCtrl>(d, D::Groups_Name), "24");
                Type(Named<wxTextCtrl>(d, D::Group_Frames_Name), "50");
                Named<wxSpinCtrl>(d, D::Interval_Minutes_Name)->SetValue(2);
                Named<wxSpinCtrl>(d, D::Interval_Seconds_Name)->SetValue(15);
            },
            [](wxDialog* d) { Press(d, D::Id_Ok); },
        });
        dialog.ShowModal();
    }
    const Capture_Settings read = Stored_And_Read_Back(settings);
    EXPECT_EQ(read.run_duration_opt, 2);
    EXPECT_EQ(read.run_duration_tlaps_intervals, 24);
    EXPECT_EQ(read.run_duration_tlaps_frames, 50);
    EXPECT_EQ(read.run_duration_tlaps_min, 2);
    EXPECT_DOUBLE_EQ(read.run_duration_tlaps_sec, 15.0);
    EXPECT_EQ(read.run_duration_frames, 100) << "the hidden fields are stored as they stand";
}

TEST_F(Option_Dialog_Test, OnePanelPerModeAndTheEntriesKept) {
    Capture_Settings settings = Start_Record();
    settings.run_duration_opt = 1;
    settings.run_duration_tlaps_sec = 30.0;
    // One entry per look at the panels: at opening in mode 1, then after choosing mode 0, then
    // after mode 3.
    std::vector<std::array<bool, 4>> shown;
    int seconds_shown = -1;
    wxString frames_after;
    {
        D dialog("Options", &settings);
        Modal_Answerer answer({
            [&](wxDialog* d) {
                // Captures the dialog variable because Mode_Panel belongs to D and cannot be
                // reached through the wxDialog pointer the step receives.
                auto visible = [&dialog] {
                    std::array<bool, 4> v{};
                    for (int m = 0; m < 4; ++m) v[m] = dialog.Mode_Panel(m)->IsShown();
                    return v;
                };
                shown.push_back(visible());
                seconds_shown = Named<wxSpinCtrl>(d, D::Interval_Seconds_Name)->GetValue();
                auto* mode = dynamic_cast<wxChoice*>(d->FindWindow(D::Id_Mode));
                Choose(mode, 0);
                shown.push_back(visible());
                Type(Named<wxTextCtrl>(d, D::Frames_Name), "321");
                Choose(mode, 3);
                shown.push_back(visible());
                // Going from mode 0 to 3 and back must leave the typed 321 in place, so a panel
                // may be hidden but its field not reset.
                Choose(mode, 0);
                frames_after = Named<wxTextCtrl>(d, D::Frames_Name)->GetValue();
            },
            [](wxDialog* d) { d->Close(); },
        });
        dialog.ShowModal();
    }
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], (std::array<bool, 4>{false, true, false, false}));
    EXPECT_EQ(shown[1], (std::array<bool, 4>{true, false, false, false}));
    EXPECT_EQ(shown[2], (std::array<bool, 4>{false, false, false, true}));
    EXPECT_EQ(seconds_shown, 30);
    EXPECT_EQ(frames_after, "321");
    EXPECT_EQ(settings.run_duration_opt, 1) << "the close box stores nothing";
    EXPECT_EQ(settings.run_duration_frames, 100);
}

// The dialog opened on each run mode, at the default font size and at
// "Largest": every control and its text inside the client area, the client
// area the size the content needs whatever frame a window manager adds, and
// no warning of the toolkit's of a widget squeezed. Each case is the first
// window of its process (ctest runs each alone), as the toolkit knows no
// frame size yet at a user's first opening.
struct Fit_Case {
    int mode;
    // The value put into Font_Size_Addition: 0 for the default size, 3 for "Largest".
    int font_size;
};

// GoogleTest finds this through the argument's namespace and prints the case with it; it has to
// stay in the same namespace as Fit_Case.
void PrintTo(const Fit_Case& c, std::ostream* os) { *os << "mode " << c.mode << " at +" << c.font_size; }

class Run_Duration_Fit : public ::testing::TestWithParam<Fit_Case> {
protected:
    // The addition is global, so it is reset for tests that run later in the same process.
    void TearDown() override { Font_Size_Addition = 0; }
};

TEST_P(Run_Duration_Fit, ContentFitsTheClientArea) {
    ASSERT_TRUE(Window_Manager_As_Asked()) << "no window manager runs on the display";
    // Set before the dialog is constructed, so that its controls are created and measured at this
    // size.
    Font_Size_Addition = GetParam().font_size;
    Capture_Settings settings = Start_Record();
    settings.run_duration_opt = GetParam().mode;
    // In place before the dialog exists, so that warnings raised while it is built and laid out
    // count too.
    Toolkit_Warnings warnings;
    auto* dialog = new D("Run Duration", &settings);
    // An empty string means success; any other text appears in the failure message.
    EXPECT_EQ(Show_At_Rest(dialog), "");
    Expect_Fitted_Then_Destroy(dialog, warnings);
}

// Two font sizes with four modes each give eight cases, the default size first.
std::vector<Fit_Case> Fit_Cases() {
    std::vector<Fit_Case> cases;
    for (int font : {0, 3})
        for (int mode = 0; mode < 4; ++mode) cases.push_back({mode, font});
    return cases;
}

// Parameterized test names must be unique and made of letters, digits and underscores, so both the
// mode and the font size go into the name.
INSTANTIATE_TEST_SUITE_P(Font_Sizes, Run_Duration_Fit, ::testing::ValuesIn(Fit_Cases()),
                         [](const ::testing::TestParamInfo<Fit_Case>& info) {
                             return Font_Case_Name("Mode" + std::to_string(info.param.mode), info.param.font_size);
                         });

}  // namespace
}  // namespace kvx_test
