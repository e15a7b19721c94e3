// The capture window's settings: save formats and extensions, the options
// button, run mode, file name and index, the filter wheel rows, the digital
// camera output and motion detection, and what is stored where.

#include <functional>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>

#include "ui/capture/capture_fixture.h"
#include "ui/options/option_dialog_openers.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;
using W = UI__Capture_Dialog;

// Reads the entries in list order, so one comparison with a literal vector checks the wording, the
// order and the number of entries together.
std::vector<wxString> Items(wxChoice* choice) {
    std::vector<wxString> items;
    for (unsigned i = 0; i < choice->GetCount(); ++i) items.push_back(choice->GetString(i));
    return items;
}

// One row of the table below. The index counts within the list of its own bit depth, while
// output_format is shared by both depths: TIFF is index 4 in the 8-bit list and 1 in the 16-bit
// list, yet both give output format 4.
struct Format_Case {
    const char* what;
    bool sixteen;
    int index;
    int file_extension;
    const char* extension;
    int output_format;  // Capture_State.output_format afterwards
    int options_id;     // -1: no options dialog, button disabled
};

TEST_F(Capture_Window_Test, EachSaveFormatGivesItsExtensionAndOptionsDialog) {
    // Index 1 of the 8-bit list is left out because choosing it asks a question first, which has
    // its own test below. The file_extension column matters for FITS: 2 gives .fts, 1 gives .fit,
    // and the other values tried, 7 and 0, give .fits.
    const Format_Case cases[] = {
        {"8-bit AVI", false, 0, 0, ".avi", 0, W::Id_Avi_Options},
        {"8-bit BMP", false, 2, 0, ".bmp", 2, -1},
        {"8-bit SER", false, 3, 0, ".ser", 3, W::Id_Ser_Options},
        {"8-bit TIFF", false, 4, 0, ".tif", 4, -1},
        {"8-bit FITS .fts", false, 5, 2, ".fts", 5, W::Id_Fits_Options},
        {"8-bit FITS .fit", false, 5, 1, ".fit", 5, W::Id_Fits_Options},
        {"8-bit FITS other", false, 5, 7, ".fits", 5, W::Id_Fits_Options},
        {"8-bit PNG", false, 6, 0, ".png", 6, -1},
        {"16-bit SER", true, 0, 0, ".ser", 3, W::Id_Ser_Options},
        {"16-bit TIFF", true, 1, 0, ".tif", 4, -1},
        {"16-bit FITS", true, 2, 0, ".fits", 5, W::Id_Fits_Options},
        {"16-bit PNG", true, 3, 0, ".png", 6, -1},
    };
    for (const Format_Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to be set before the format is chosen, since the extension is worked out from it at
        // that moment.
        settings_.file_extension = c.file_extension;
        Open(12, c.sixteen);
        Choose(W::Id_Save_Format, c.index);
        EXPECT_EQ((c.sixteen ? settings_.save_options_16bit : settings_.save_options_8bit), c.index);
        EXPECT_EQ(settings_.extension, c.extension);
        EXPECT_EQ(state_.output_format.load(), c.output_format);
        EXPECT_TRUE(state_.colour_mode_changed.load());
        // A format without a dialog has no id of its own to look up, and -1 is wxID_ANY in
        // wxWidgets. The SER id is searched for instead and must not be found.
        auto* options = Control<wxButton>(c.options_id == -1 ? W::Id_Ser_Options : c.options_id);
        if (c.options_id == -1) {
            EXPECT_EQ(options, nullptr) << "a button still carries an options id";
        } else {
            ASSERT_NE(options, nullptr);
            EXPECT_TRUE(options->IsEnabled());
        }
        // The next row may need the other bit depth, and the list is filled for the depth given to
        // Open.
        Close_Window();
    }
}

// A format whose options dialog is not part of the build says so as every
// function still to come does: once per dialog and run, never silently.
TEST_F(Capture_Window_Test, OptionsOfAFormatWithoutItsDialogTellTheUser) {
    const struct {
        int index;
        int options_id;
    } cases[] = {{0, W::Id_Avi_Options}, {3, W::Id_Ser_Options}, {5, W::Id_Fits_Options}};
    // The openers are shared by the whole program, so the originals are copied and put back by a
    // destructor. That also covers the early return of a failed ASSERT. The guard keeps only a
    // reference, so the copy must be declared before it in order to outlive it.
    const Option_Dialog_Openers kept = Dialog_Openers();
    struct Restore {
        const Option_Dialog_Openers& openers;
        ~Restore() { Dialog_Openers() = openers; }
    } restore{kept};
    Dialog_Openers().avi = nullptr;
    Dialog_Openers().ser = nullptr;
    Dialog_Openers().fits = nullptr;
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options_id);
        Choose(W::Id_Save_Format, c.index);
        // Emptied for each format, so that the count of one below belongs to this click alone.
        dialogs_.Clear();
        Click(c.options_id);
        ASSERT_EQ(dialogs_.Shown().size(), 1u);
        EXPECT_EQ(dialogs_.Shown()[0].caption, "Information");
        EXPECT_EQ(dialogs_.Shown()[0].text, "This function is not available in this version of Korvinex Vuvadur.");
        // The second click adds nothing, but the next format in the loop still gets its own
        // message: what has been told is remembered per dialog, not once for all three.
        Click(c.options_id);
        EXPECT_EQ(dialogs_.Shown().size(), 1u) << "told once";
    }
}

TEST_F(Capture_Window_Test, SaveFormatListsFollowTheBitDepth) {
    // The two depths keep separate selections. Here 4 is TIFF in the 8-bit list and 2 is FITS in
    // the 16-bit list, and opening at one depth must not disturb the choice stored for the other.
    settings_.save_options_8bit = 4;
    settings_.save_options_16bit = 2;
    Open(12, false);
    auto* formats = Control<wxChoice>(W::Id_Save_Format);
    EXPECT_EQ(Items(formats), (std::vector<wxString>{"AVI (Standard)", "AVI (Linux / Registax)", "BMP", "SER", "TIFF",
                                                      "FITS", "PNG"}));
    EXPECT_EQ(formats->GetSelection(), 4);
    EXPECT_EQ(settings_.camera_name, "Fake Camera");
    Close_Window();
    Open(12, true);
    // The earlier pointer belonged to the window that was closed, so the control has to be looked
    // up again.
    formats = Control<wxChoice>(W::Id_Save_Format);
    EXPECT_EQ(Items(formats), (std::vector<wxString>{"SER (16-Bit)", "TIFF (16-Bit)", "FITS (16-Bit)", "PNG (16-Bit)"}));
    EXPECT_EQ(formats->GetSelection(), 2);
    EXPECT_EQ(window_->Status_Text(4, 1), "FITS 16-Bit");
}

// The mapping in the shared state is only borrowed by the window: 0 before opening, 1 while SER is
// chosen, and 0 again after closing.
TEST_F(Capture_Window_Test, SixteenBitMappingFollowsTheFormat) {
    state_.adc_mapping = 0;
    settings_.save_options_16bit = 1;
    Open(12, true);
    EXPECT_EQ(settings_.save_16bit_map, 0) << "TIFF keeps the mapping the window found";
    Choose(W::Id_Save_Format, 0);
    EXPECT_EQ(settings_.save_16bit_map, 1) << "SER keeps the samples as delivered";
    EXPECT_EQ(state_.adc_mapping.load(), 1);
    Close_Window();
    EXPECT_EQ(state_.adc_mapping.load(), 0);
}

TEST_F(Capture_Window_Test, DecliningRegistaxKeepsTheStandardAvi) {
    // The answer is queued before the window opens and is used up by the question that choosing
    // entry 1 raises. Answering no moves the selection back to 0, and the stored setting has to
    // agree with it.
    dialogs_.Set_Answers({wxID_NO});
    Open();
    Choose(W::Id_Save_Format, 1);
    EXPECT_EQ(Control<wxChoice>(W::Id_Save_Format)->GetSelection(), 0);
    EXPECT_EQ(settings_.save_options_8bit, 0);
    EXPECT_EQ(dialogs_.Count("Korvinex Vuvadur Warning Message"), 1);
}

TEST_F(Capture_Window_Test, OptionsButtonStaysOffForFormatsWithoutDialogAfterARun) {
    // Mode 3 is Manual, the last entry of the run mode list.
    settings_.run_duration_opt = 3;
    settings_.save_options_16bit = 1;  // TIFF
    Open(12, true);
    // TIFF leaves the button without an options id, so the search goes through all child windows
    // and compares labels.
    wxWindow* options = nullptr;
    // The options button is the one labelled "&Options", whatever its id.
    std::function<void(wxWindow*)> find = [&](wxWindow* w) {
        for (wxWindow* c : w->GetChildren()) {
            if (auto* b = dynamic_cast<wxButton*>(c); b && b->GetLabel() == "&Options") options = b;
            find(c);
        }
    };
    find(window_);
    ASSERT_NE(options, nullptr);
    EXPECT_FALSE(options->IsEnabled());
    Click(W::Id_Capture);
    EXPECT_FALSE(options->IsEnabled());
    // Stands in for the engine's report that the capture has ended, with 3 as the number of saved
    // frames. The test needs no real capture to bring the window out of its run.
    Post(1000009, 3);
    Pump_For(50ms);
    EXPECT_FALSE(window_->Is_Run_Active());
    // Ending a run enables the settings again, as the save format list shows, but this button must
    // not be swept along with them.
    EXPECT_FALSE(options->IsEnabled());
    EXPECT_TRUE(Control(W::Id_Save_Format)->IsEnabled());
}

TEST_F(Capture_Window_Test, PrefixStartsANewNumberingAndStaysWithinThirtyCharacters) {
    Open();
    EXPECT_EQ(Control<wxTextCtrl>(W::Id_Prefix)->GetValue(), "Moon");
    EXPECT_EQ(Control<wxTextCtrl>(W::Id_Index)->GetValue(), "1");
    // Any value other than 1 would do. It makes the restart of the numbering visible when the
    // prefix changes.
    Set_Text(W::Id_Index, "42");
    EXPECT_EQ(settings_.index, 42);
    Set_Text(W::Id_Prefix, "Jupiter");
    EXPECT_EQ(settings_.prefix, "Jupiter");
    EXPECT_EQ(Control<wxTextCtrl>(W::Id_Index)->GetValue(), "1");
    EXPECT_EQ(settings_.index, 1);

    const wxString thirty = "abcdefghijabcdefghijabcdefghij";
    Set_Text(W::Id_Prefix, thirty);
    EXPECT_EQ(dialogs_.Count("Warning"), 0);
    EXPECT_EQ(settings_.prefix, thirty.ToStdString());
    // Set only after the accepted prefix of thirty characters, because that one restarted the
    // numbering. The 9 then shows whether the refused prefix did the same.
    Set_Text(W::Id_Index, "9");
    Set_Text(W::Id_Prefix, thirty + "k");
    EXPECT_EQ(dialogs_.Count("Warning"), 1);
    EXPECT_EQ(settings_.prefix, thirty.ToStdString()) << "the 31st character was stored";
    EXPECT_EQ(settings_.index, 9) << "a refused prefix does not restart the numbering";
}

TEST_F(Capture_Window_Test, StoredIndexSurvivesLoadingThePrefix) {
    // Filling the prefix field on opening must not count as the user typing a new prefix, or the
    // stored 317 would fall back to 1.
    settings_.index = 317;
    settings_.path = folder_.Path();
    settings_.timestamp_toggle = true;
    Open();
    EXPECT_EQ(Control<wxTextCtrl>(W::Id_Index)->GetValue(), "317");
    EXPECT_EQ(settings_.index, 317);
    EXPECT_TRUE(Control<wxCheckBox>(W::Id_Timestamp)->GetValue());
    auto* stamp = Control<wxCheckBox>(W::Id_Timestamp);
    // SetValue changes a wxCheckBox without sending an event, so the click is built and delivered
    // by hand for the window to notice it.
    stamp->SetValue(false);
    wxCommandEvent tick(wxEVT_CHECKBOX, W::Id_Timestamp);
    tick.SetEventObject(stamp);
    stamp->GetEventHandler()->ProcessEvent(tick);
    EXPECT_FALSE(settings_.timestamp_toggle);
    EXPECT_FALSE(Control(W::Id_Pause)->IsEnabled());
    EXPECT_FALSE(Control(W::Id_Stop)->IsEnabled());
    EXPECT_TRUE(Control(W::Id_Capture)->IsEnabled());
}

TEST_F(Capture_Window_Test, RunModeChoiceAndDigitalCameras) {
    Open();
    auto* modes = Control<wxChoice>(W::Id_Run_Mode);
    EXPECT_EQ(Items(modes), (std::vector<wxString>{"Frame Limit", "Time Limit", "Timelapse", "Manual"}));
    Choose(W::Id_Run_Mode, 1);
    EXPECT_EQ(settings_.run_duration_opt, 1);
    EXPECT_EQ(window_->Status_Text(1, 1), "Time Limit");
    Close_Window();

    // A digital camera is offered no time-lapse: the stored mode becomes
    // Frame Limit when the window opens, and choosing it is refused.
    settings_.run_duration_opt = 2;
    settings_.save_options_8bit = 4;
    // Opening with 4 gives the window a digital camera, while 12 in the other tests gives it one
    // that is not.
    Open(4);
    EXPECT_EQ(settings_.run_duration_opt, 0);
    EXPECT_EQ(Control<wxChoice>(W::Id_Run_Mode)->GetSelection(), 0);
    Choose(W::Id_Run_Mode, 2);
    EXPECT_EQ(dialogs_.Count("Korvinex Vuvadur Warning Message"), 1);
    EXPECT_EQ(settings_.run_duration_opt, 0);
}

TEST_F(Capture_Window_Test, DigitalCameraOutputChoice) {
    settings_.save_options_8bit = 4;
    settings_.dslr_save = 0;
    Open(4);
    auto* output = Control<wxChoice>(W::Id_Dslr_Output);
    EXPECT_TRUE(output->IsShownOnScreen());
    EXPECT_EQ(Items(output), (std::vector<wxString>{"DSLR RAW Only", "DSLR RAW + TIFF", "TIFF Only"}));
    EXPECT_FALSE(Control(W::Id_Save_Format)->IsEnabled()) << "raw files only need no save format";
    EXPECT_EQ(state_.dslr_save_mode.load(), 0);
    // Entry 2 writes TIFF files, so the save format matters again and its list is enabled. The
    // choice must reach both the stored settings and the shared state.
    Choose(W::Id_Dslr_Output, 2);
    EXPECT_EQ(settings_.dslr_save, 2);
    EXPECT_EQ(state_.dslr_save_mode.load(), 2);
    EXPECT_TRUE(Control(W::Id_Save_Format)->IsEnabled());
    Close_Window();

    // Other cameras keep the row hidden with its placeholders.
    Open(12);
    output = Control<wxChoice>(W::Id_Dslr_Output);
    EXPECT_FALSE(output->IsShownOnScreen());
    EXPECT_EQ(output->GetString(0), "Control Population Error");
}

TEST_F(Capture_Window_Test, WithoutAWheelTheFilterRowsTakeNoSpace) {
    Open();
    auto* filters = Control<wxChoice>(W::Id_Filter);
    EXPECT_FALSE(filters->IsShownOnScreen());
    EXPECT_EQ(filters->GetCount(), 0u);
    // A run without a wheel has no filter name to add, so the prefix stays as typed.
    Click(W::Id_Capture);
    Pump_Events();
    EXPECT_EQ(settings_.prefix, "Moon");
}

TEST_F(Capture_Window_Test, FilterWheelRowsListTheFiltersAndFollowTheWheel) {
    // The wheel counts positions from 1 and the list counts from 0, so position 3 is G and shows
    // as selection 2.
    Fake_Wheel wheel({"L", "R", "G", "B", "Ha"}, 3);
    Open(12, false, &wheel);
    auto* filters = Control<wxChoice>(W::Id_Filter);
    EXPECT_TRUE(filters->IsShownOnScreen());
    EXPECT_EQ(Items(filters), (std::vector<wxString>{"L", "R", "G", "B", "Ha"}));
    EXPECT_EQ(filters->GetSelection(), 2);

    // The wheel is given the list index unchanged. The fake records slot 4 and then stands at
    // position 5.
    Choose(W::Id_Filter, 4);
    EXPECT_EQ(wheel.moves, (std::vector<int>{4}));
    Pump_Events();
    EXPECT_TRUE(main_->Has(1000046));
    EXPECT_TRUE(Control(W::Id_Capture)->IsEnabled());

    // A failed move is shown; the window stays usable.
    wheel.move_error = "EFW_ERROR_MOVING";
    // The fake throws before it records or moves, so it still stands at Ha.
    Choose(W::Id_Filter, 1);
    const Shown_Dialog* error = dialogs_.Find("Error");
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->text.Find("---> EFW_ERROR_MOVING"), wxNOT_FOUND);
    EXPECT_TRUE(Control(W::Id_Capture)->IsEnabled());
    wheel.move_error.clear();
    Choose(W::Id_Filter, 4);

    // Files of a run carry the filter's name; the prefix comes back afterwards.
    settings_.run_duration_opt = 3;
    // The name is joined to the prefix with an underscore when the run starts, and the end report
    // posted below takes it off again.
    Click(W::Id_Capture);
    EXPECT_EQ(settings_.prefix, "Moon_Ha");
    Post(1000009, 2);
    Pump_For(50ms);
    EXPECT_EQ(settings_.prefix, "Moon");

    // A wheel that cannot tell its position: no selection, no ratio.
    wheel.Set_Use_Ratios(1);
    wheel.position = -1;
    window_->Set_Filter_Wheel(true, &wheel);
    EXPECT_EQ(filters->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(window_->Status_Text(5, 0), "");
    // The fake gives the filter at index i the ratio 1.0 + i. Position 2 is R at index 1, so the
    // ratio is 2.0 and the summary later reads 2.
    wheel.position = 2;
    window_->Set_Filter_Wheel(true, &wheel);
    EXPECT_EQ(window_->Status_Text(5, 0), "") << "the summary is refreshed by the next setting";
    // Mode 3 is already stored. It is chosen again only to make the window rebuild its summary.
    Choose(W::Id_Run_Mode, 3);
    EXPECT_EQ(window_->Status_Text(5, 0), "Exposure Offset: 2");

    // Disconnected: the rows go, and a run no longer names the filter.
    window_->Set_Filter_Wheel(false, nullptr);
    EXPECT_FALSE(filters->IsShownOnScreen());
    Click(W::Id_Capture);
    EXPECT_EQ(settings_.prefix, "Moon");
}

TEST_F(Capture_Window_Test, FilterNamesThatWouldLeaveTheFolderAreMadeHarmless) {
    Fake_Wheel wheel({"../up", "ok"}, 1);
    settings_.run_duration_opt = 3;
    Open(12, false, &wheel);
    Click(W::Id_Capture);
    // The slash becomes an underscore while the dots stay. Without a separator the name remains a
    // single file name.
    EXPECT_EQ(settings_.prefix, "Moon_.._up");
}

TEST_F(Capture_Window_Test, WheelThatFailsAtOpeningLeavesTheWindowWithoutFilterRows) {
    Fake_Wheel wheel({"L", "R"}, 1);
    // Makes the fake throw when asked for its position, which happens while the window opens. The
    // window must still come up, with one error shown and the filter rows hidden.
    wheel.position_error = "Invalid Filter Index";
    Open(12, false, &wheel);
    ASSERT_EQ(dialogs_.Count("Error"), 1);
    EXPECT_TRUE(dialogs_.Find("Error")->text.StartsWith("Filter wheel error: \n\nInvalid Filter Index\n\nPlease check"));
    EXPECT_FALSE(Control(W::Id_Filter)->IsShownOnScreen());
}

TEST_F(Capture_Window_Test, NameFiltersRefillsTheList) {
    Fake_Wheel wheel({"L", "R"}, 2);
    // No slot has this number, so the check for 1 below also proves that the opener was called.
    int opened_at = -5;
    Dialog_Openers().filter_names = [&](wxWindow*, Korvinex::FilterWheel_Engine* w, int slot) {
        opened_at = slot;
        w->Set_Filter("Luminance", 0, 1.0);
    };
    Open(12, false, &wheel);
    Click(W::Id_Name_Filters);
    // The opener refers to a local variable of this test and must not outlive it.
    Dialog_Openers().filter_names = nullptr;
    // Position 2 is handed over as slot 1, counted from 0. Renaming slot 0 refills the list but
    // leaves the selection on the filter in place.
    EXPECT_EQ(opened_at, 1);
    EXPECT_EQ(Items(Control<wxChoice>(W::Id_Filter)), (std::vector<wxString>{"Luminance", "R"}));
    EXPECT_EQ(Control<wxChoice>(W::Id_Filter)->GetSelection(), 1);
    Pump_Events();
    EXPECT_TRUE(main_->Has(1000046));
}

TEST_F(Capture_Window_Test, MotionDetectionRow) {
    motion_.enabled = false;
    motion_.active = false;
    Open();
    EXPECT_FALSE(Control(W::Id_Motion)->IsShownOnScreen());
    EXPECT_FALSE(motion_.active.load()) << "left alone while motion detection is off";
    Close_Window();

    motion_.enabled = true;
    Open();
    EXPECT_TRUE(Control(W::Id_Motion)->IsShownOnScreen());
    EXPECT_EQ(Control<wxChoice>(W::Id_Motion)->GetSelection(), 0);
    // Opening with detection enabled switches it on, although the flag was still false from the
    // first half. Entry 0 of the list stands for on and entry 1 for off.
    EXPECT_TRUE(motion_.active.load());
    Choose(W::Id_Motion, 1);
    EXPECT_FALSE(motion_.active.load());
    window_->Update_Motion_Detection(false);
    EXPECT_FALSE(Control(W::Id_Motion)->IsShownOnScreen());
}

TEST_F(Capture_Window_Test, ControlsAreFrozenDuringARun) {
    settings_.run_duration_opt = 3;
    Open();
    // The filter controls are included although no wheel is connected, because a hidden control
    // still has an enabled state and must follow the run too.
    const int settings_ids[] = {W::Id_Path,      W::Id_Advanced, W::Id_Setup,  W::Id_Save_Format,
                                W::Id_Run_Mode,  W::Id_Prefix,   W::Id_Index,  W::Id_Timestamp,
                                W::Id_Filter,    W::Id_Name_Filters, W::Id_Motion};
    Click(W::Id_Capture);
    for (int id : settings_ids) EXPECT_FALSE(Control(id)->IsEnabled()) << id;
    EXPECT_TRUE(Control(W::Id_Close)->IsEnabled());
    EXPECT_TRUE(Control(W::Id_Auto_Minimise)->IsEnabled());
    EXPECT_FALSE(Control(W::Id_Capture)->IsEnabled());
    EXPECT_TRUE(Control(W::Id_Pause)->IsEnabled());
    Post(1000009, 1);
    Pump_For(50ms);
    // Every control frozen above has to come back, so the same list is used for both checks.
    for (int id : settings_ids) EXPECT_TRUE(Control(id)->IsEnabled()) << id;
}

TEST_F(Capture_Window_Test, ConstructionNoticesAskOnceAndRemember) {
    state_.raw_bayer = true;
    state_.debayer_mode = 0;
    state_.roi_enabled = true;
    Open();
    EXPECT_EQ(dialogs_.Count("Information"), 2) << "the undebayered data and the region of interest";
    // The notices are questions, and without a yes the main window must not be notified.
    EXPECT_FALSE(main_->Has(1000057)) << "no answer is no";
    Close_Window();
    dialogs_.Clear();

    // With debayering on there is nothing to say about undebayered data, and
    // a notice switched off stays off.
    state_.debayer_mode = 2;
    // The region of interest is still on, so this flag is what keeps its notice away.
    Show_Again_Flags[4] = false;
    Open();
    EXPECT_EQ(dialogs_.Count("Information"), 0);
}

}  // namespace
}  // namespace kvx_test
