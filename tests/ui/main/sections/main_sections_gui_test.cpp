// The control column and the connect row as the main window builds them: every
// control by id with its kind, text, range and state after start-up; the
// label columns that line up; the wheel over a choice and the keys on the
// gain slider; and the sections folding and unfolding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <wx/gauge.h>

#include "support/process.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/main_window_test_support.h"

namespace kvx_test {
namespace {

// Drives a real main window through wxWidgets calls and compares what its widgets report with
// tables of expected values. The tests open the window through Open_Laid_Out, so sizes and
// positions are read only after layout has run and the queued events are handled. They then write
// the window's own state directly, such as feature_flags or long_exposure_mode, call Relayout
// where rows depend on it, and pump events before looking again. Kind picks the widget class and
// the comparisons that a row of Column_Cases gets. Message pumping, settings and the window's
// lifetime come from the base fixture.
enum class Kind { Button, Choice, Check, Slider, Slider64, Field };

// The id and the enabled state are compared for every row; the other members count only in the
// switch case of the row's kind, so a zero or empty text there asserts nothing. A null text is
// meant for choices, where it leaves the selected entry unchecked.
struct Control_Case {
    int id;
    Kind kind;
    const char* text;       // button or check box label; choice's selected entry
    int minimum, maximum;   // sliders only
    bool enabled;
    int entries;            // choices: entries after start-up; check boxes: 1 when ticked
};

// Controls are looked up by id, so the order of the rows serves the reader only. The states are
// those after the test has set the feature flags and laid the window out again. For a choice, an
// empty text with entries, such as 12049 with 4, expects a filled list whose selection reads as
// empty.
const Control_Case Column_Cases[] = {
    // Connect row.
    {12042, Kind::Button, "&Connect Native Camera", 0, 0, true, 0},
    {12010, Kind::Button, "C&apture Data", 0, 0, false, 0},
    {15015, Kind::Slider, "", 0, 300, false, 0},
    {16006, Kind::Field, "100 %", 0, 0, false, 0},
    {12060, Kind::Choice, "FIT", 0, 0, false, 9},
    // Camera section.
    {12045, Kind::Choice, "", 0, 0, false, 0},
    {12044, Kind::Choice, "", 0, 0, false, 0},
    {12021, Kind::Button, "Settings", 0, 0, true, 0},
    {12069, Kind::Choice, "", 0, 0, true, 0},
    {14005, Kind::Check, "Fast Preview", 0, 0, true, 0},
    {14006, Kind::Check, "Shutter State", 0, 0, true, 0},
    {12059, Kind::Choice, "MANUAL", 0, 0, true, 2},
    {12051, Kind::Choice, nullptr, 0, 0, true, 3},
    {12049, Kind::Choice, "", 0, 0, true, 4},
    {14004, Kind::Check, "Auto", 0, 0, true, 1},
    {12050, Kind::Choice, "Nearest Neighbour", 0, 0, true, 4},
    {12068, Kind::Choice, nullptr, 0, 0, true, 2},
    {15018, Kind::Slider, "", 0, 100, true, 0},
    {15019, Kind::Slider, "", 0, 100, true, 0},
    {15016, Kind::Slider, "", 0, 100, true, 0},
    {15017, Kind::Slider, "", 0, 100, true, 0},
    {12028, Kind::Button, "Auto", 0, 0, true, 0},
    {12027, Kind::Button, "Auto", 0, 0, true, 0},
    {12056, Kind::Choice, "No Delay", 0, 0, true, 9},
    {12016, Kind::Button, "Expose Now", 0, 0, false, 0},
    {14000, Kind::Check, "Greyscale Transform", 0, 0, true, 0},
    {12013, Kind::Button, "Reset", 0, 0, false, 0},
    {14011, Kind::Check, "Horizontal Flop", 0, 0, true, 0},
    {14012, Kind::Check, "Vertical Flip", 0, 0, true, 0},
    {12011, Kind::Button, "Take Snapshot", 0, 0, false, 0},
    {12012, Kind::Button, "Snapshot Config", 0, 0, false, 0},
    // Exposure section.
    {15008, Kind::Slider, "", 0, 100, true, 0},
    {16014, Kind::Field, "", 0, 0, true, 0},
    {15000, Kind::Slider64, "", 0, 100, true, 0},
    {16001, Kind::Field, "", 0, 0, true, 0},
    {12055, Kind::Choice, "", 0, 0, false, 0},
    {12057, Kind::Choice, "Video Mode", 0, 0, true, 2},
    {15001, Kind::Slider, "", 0, 100, true, 0},
    {16000, Kind::Field, "", 0, 0, true, 0},
    {14017, Kind::Check, "Restart Exposure with Gain Change", 0, 0, true, 0},
    {16002, Kind::Field, "Not Active", 0, 0, false, 0},
    {12025, Kind::Button, "Fire Shutter", 0, 0, true, 0},
    {12029, Kind::Button, "Shutter Loop", 0, 0, true, 0},
    {12030, Kind::Button, "DSLR: Live View: OFF", 0, 0, true, 0},
    {12067, Kind::Choice, "", 0, 0, true, 0},
    {12061, Kind::Choice, "", 0, 0, true, 0},
    {12062, Kind::Choice, "", 0, 0, true, 0},
    {12063, Kind::Choice, "", 0, 0, true, 0},
    {12064, Kind::Choice, "", 0, 0, true, 0},
    {12065, Kind::Choice, "", 0, 0, true, 0},
    {12066, Kind::Choice, "", 0, 0, true, 0},
    {12015, Kind::Button, "Auto Exposure: OFF", 0, 0, true, 0},
    {12017, Kind::Button, "Exposure One-Touch", 0, 0, true, 0},
    {12018, Kind::Button, "Auto Gain: OFF", 0, 0, true, 0},
    {12019, Kind::Button, "Gain One-Touch", 0, 0, true, 0},
    {12047, Kind::Choice, "", 0, 0, true, 0},
    {12052, Kind::Choice, nullptr, 0, 0, false, 2},
    {12046, Kind::Choice, "NONE", 0, 0, false, 12},
    // Vuvadur Profiles section.
    {12075, Kind::Choice, nullptr, 0, 0, true, 1},
    {12034, Kind::Button, "New", 0, 0, true, 0},
    // With no profile stored yet only "New" is offered.
    {12037, Kind::Button, "Load", 0, 0, false, 0},
    {12036, Kind::Button, "Save", 0, 0, false, 0},
    {12035, Kind::Button, "Manage", 0, 0, false, 0},
    // Thermal section.
    {12070, Kind::Choice, "10 seconds", 0, 0, true, 4},
    {12073, Kind::Choice, "", 0, 0, true, 0},
    {12071, Kind::Choice, "", 0, 0, true, 0},
    {15027, Kind::Slider, "", -100, 100, true, 0},
    {16017, Kind::Field, "", 0, 0, true, 0},
    {12058, Kind::Choice, "0", 0, 0, true, 1},
    {12072, Kind::Choice, "", 0, 0, true, 0},
    // Preview Controls section.
    {12048, Kind::Choice, "LINEAR", 0, 0, true, 5},
    {14010, Kind::Check, "Preview Stretch", 0, 0, true, 0},
    {12074, Kind::Choice, "Not Active", 0, 0, true, 10},
    {14013, Kind::Check, "Automatic Histogram Equalisation", 0, 0, true, 0},
    {15024, Kind::Slider, "", 0, 100, true, 0},
    {16019, Kind::Field, "", 0, 0, true, 0},
    {15028, Kind::Slider, "", 0, 10, true, 0},
    {14014, Kind::Check, "Fine", 0, 0, true, 0},
    {15029, Kind::Slider, "", 0, 10, true, 0},
    {14015, Kind::Check, "Fine", 0, 0, true, 0},
    {14016, Kind::Check, "Negative Preview Transform", 0, 0, true, 0},
    {14002, Kind::Check, "Software Controls (Non Destructive)", 0, 0, true, 0},
    {14003, Kind::Check, "Apply to Saved Data", 0, 0, false, 0},
    {15023, Kind::Slider, "", 0, 100, false, 0},
    {15020, Kind::Slider, "", 0, 100, false, 0},
    {15021, Kind::Slider, "", 0, 100, false, 0},
    {15022, Kind::Slider, "", 0, 100, false, 0},
    {16020, Kind::Field, "", 0, 0, false, 0},
    {16021, Kind::Field, "", 0, 0, false, 0},
    {16022, Kind::Field, "", 0, 0, false, 0},
    {16023, Kind::Field, "", 0, 0, false, 0},
    {12038, Kind::Button, "Kvx Auto WB: OFF", 0, 0, true, 0},
    {14008, Kind::Check, "Apply to saved data", 0, 0, false, 0},
    {14007, Kind::Check, "Active", 0, 0, false, 1},
    {15026, Kind::Slider, "", 0, 5, true, 0},
    // Image Intensity section.
    {15002, Kind::Slider, "", 0, 100, true, 0},
    {16003, Kind::Field, "", 0, 0, true, 0},
    {15003, Kind::Slider, "", 0, 100, true, 0},
    {16004, Kind::Field, "", 0, 0, true, 0},
    {15004, Kind::Slider, "", 0, 100, true, 0},
    {16005, Kind::Field, "", 0, 0, true, 0},
    {15007, Kind::Slider, "", 0, 100, true, 0},
    {16009, Kind::Field, "", 0, 0, true, 0},
    // Colour section.
    {15006, Kind::Slider, "", 0, 100, true, 0},
    {16008, Kind::Field, "", 0, 0, true, 0},
    {15005, Kind::Slider, "", 0, 100, true, 0},
    {16007, Kind::Field, "", 0, 0, true, 0},
    {15009, Kind::Slider, "", 0, 100, true, 0},
    {16010, Kind::Field, "NA", 0, 0, true, 0},
    {15010, Kind::Slider, "", 0, 100, true, 0},
    {16011, Kind::Field, "NA", 0, 0, true, 0},
    {15012, Kind::Slider, "", 0, 100, true, 0},
    {16013, Kind::Field, "NA", 0, 0, true, 0},
    {15011, Kind::Slider, "", 0, 100, true, 0},
    {16012, Kind::Field, "NA", 0, 0, true, 0},
    {15013, Kind::Slider, "", 0, 100, true, 0},
    {16015, Kind::Field, "", 0, 0, true, 0},
    {15014, Kind::Slider, "", 0, 100, true, 0},
    {16016, Kind::Field, "", 0, 0, true, 0},
    {12014, Kind::Button, "Auto WB: ON", 0, 0, true, 0},
    {12020, Kind::Button, "One Touch", 0, 0, true, 0},
    // MISC section.
    {12023, Kind::Button, "Donate Information", 0, 0, true, 0},
    {12022, Kind::Button, "Check for New Version", 0, 0, true, 0},
    {12024, Kind::Button, "Contact Developer", 0, 0, true, 0},
};

// Searches depth first through all levels below the parent, because a title may sit inside nested
// panels. The whole label has to match, not a part of it. The parent's own label is not looked at.
bool Has_Label(wxWindow* parent, const wxString& text) {
    for (wxWindow* child : parent->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child))
            if (label->GetLabel() == text) return true;
        // A window without children gives an empty list, so the recursion ends there by itself.
        if (Has_Label(child, text)) return true;
    }
    return false;
}

class Main_Sections_Test : public Main_Window_Test {
protected:
    // The settings are written before Open() so that they are in place when the window is built.
    // Showing, laying out and refreshing come before the event pump, which lets the resulting size
    // and paint events be handled; without it a test could read positions from before the layout.
    Test_Window* Open_Laid_Out() {
        Write_Settings("start_size_auto=false");
        Test_Window* window = Open();
        window->Show();
        window->Layout();
        window->Refresh_Control_Panel();
        Pump_Events();
        return window;
    }
};

// A missing control or a wrong widget class ends the whole test through ASSERT, since the checks
// after it would use a null pointer. A wrong label, range or state is only recorded, so one run
// can list many differing rows.
TEST_F(Main_Sections_Test, EveryControlOfTheColumnHasItsKindTextRangeAndState) {
    Test_Window* window = Open_Laid_Out();
    // A camera that offers everything: every row is in view but the
    // restart-with-gain row, which is never shown, and the coefficient and
    // stretch rows, which show with their preview transforms ("LINEAR" has
    // neither).
    std::fill(window->feature_flags.begin(), window->feature_flags.begin() + 78, 1);
    // Filling the flags changes plain data and no widget. Relayout is what turns them into shown
    // and hidden rows, so it has to run before the visibility checks.
    window->Relayout();
    Pump_Events();
    // These ids must exist and still be hidden: they get the same kind, text and range checks as
    // the others, with only the expected visibility reversed.
    const std::set<int> not_shown{14017, 15024, 16019, 15028, 14014, 15029, 14015};
    for (const Control_Case& c : Column_Cases) {
        // Adds the control's id to each failure message inside the loop, which would otherwise not
        // tell the rows apart.
        SCOPED_TRACE(c.id);
        wxWindow* found = window->FindWindow(c.id);
        ASSERT_NE(found, nullptr);
        // IsShown reports the window's own flag, not whether a parent is hidden or the row is
        // scrolled out of view, so the column's scroll position does not matter here.
        EXPECT_EQ(found->IsShown(), not_shown.count(c.id) == 0);
        // In wxWidgets a control also counts as disabled while one of its parents is, so a
        // disabled panel would fail every row inside it that expects true.
        EXPECT_EQ(found->IsEnabled(), c.enabled);
        switch (c.kind) {
            case Kind::Button: {
                auto* button = dynamic_cast<wxButton*>(found);
                ASSERT_NE(button, nullptr);
                // GetLabel keeps the ampersand that marks the shortcut letter, which is why the
                // table spells "&Connect Native Camera" and "C&apture Data" with it.
                EXPECT_EQ(button->GetLabel(), c.text);
                break;
            }
            case Kind::Check: {
                auto* check = dynamic_cast<wxCheckBox*>(found);
                ASSERT_NE(check, nullptr);
                EXPECT_EQ(check->GetLabel(), c.text);
                // The entries member doubles as the tick: 14004 has 1 and must be ticked, 14005
                // has 0 and must not be.
                EXPECT_EQ(check->GetValue(), c.entries == 1);
                break;
            }
            case Kind::Choice: {
                auto* choice = dynamic_cast<wxChoice*>(found);
                ASSERT_NE(choice, nullptr);
                EXPECT_EQ(static_cast<int>(choice->GetCount()), c.entries);
                // With nothing selected GetStringSelection gives an empty string, so "" in the
                // table checks for that, while null skips the comparison and leaves only the entry
                // count, as for 12051 with its 3 entries.
                if (c.text != nullptr) {
                    EXPECT_EQ(choice->GetStringSelection(), c.text);
                }
                break;
            }
            case Kind::Slider: {
                auto* slider = dynamic_cast<yqSlider*>(found);
                ASSERT_NE(slider, nullptr);
                EXPECT_EQ(slider->GetMin(), c.minimum);
                EXPECT_EQ(slider->GetMax(), c.maximum);
                EXPECT_LE(slider->GetMaxSize().GetHeight(), 28);
                break;
            }
            case Kind::Slider64: {
                auto* slider = dynamic_cast<yqSlider64*>(found);
                ASSERT_NE(slider, nullptr);
                // This slider class has its own accessors for its limits, hence a separate kind.
                // Only 15000 uses it in the table.
                EXPECT_EQ(slider->Get_Min64(), c.minimum);
                EXPECT_EQ(slider->Get_Max64(), c.maximum);
                break;
            }
            case Kind::Field: {
                auto* field = dynamic_cast<wxTextCtrl*>(found);
                ASSERT_NE(field, nullptr);
                EXPECT_EQ(field->GetValue(), c.text);
                break;
            }
        }
    }
    // The rows the control layer writes into.
    EXPECT_EQ(window->dropped_frames_field->GetValue(), "0");
    // Editable and enabled are separate states: a read-only field can be enabled all the same, so
    // the enabled column of the table does not cover these checks.
    EXPECT_FALSE(window->dropped_frames_field->IsEditable());
    EXPECT_FALSE(window->usb_bandwidth_field->IsEditable());
    EXPECT_FALSE(window->usb_speed_field->IsEditable());
    EXPECT_TRUE(window->roi_horizontal_field->IsEditable());
    EXPECT_FALSE(window->bulb_field->IsEditable());
    EXPECT_EQ(window->zoom_slider->GetValue(), 100);
    EXPECT_EQ(window->progress_bar->Get_Range(), 100);
    EXPECT_EQ(window->progress_bar->Get_Value(), 100);
    EXPECT_EQ(window->battery_gauge->GetRange(), 100);
    EXPECT_EQ(window->battery_gauge->GetValue(), 100);
    // The expected entry follows from the loaded setting, not from a fixed default: 0 gives entry
    // 0, while 1 or anything larger gives entry 1.
    EXPECT_EQ(window->bit_mapping_choice->GetSelection(),
              window->capture_settings.save_16bit_map >= 1 ? 1 : 0);
    EXPECT_EQ(window->display_performance_field->GetValue(), "Max Quality");
    EXPECT_FALSE(window->cooler_target_field->IsEditable());
    EXPECT_TRUE(window->cooler_power_field->IsEditable());
    EXPECT_EQ(window->profile_choice->GetSelection(), 0);
    EXPECT_EQ(window->snapshot_config_button->GetToolTipText(),
              "Click to set the object name for the snapshot mode.");
    // The connect row sits above the panes.
    EXPECT_LT(window->connect_button->GetScreenPosition().y,
              window->control_column->GetScreenPosition().y);
}

TEST_F(Main_Sections_Test, SectionsCarryTheirTitlesAndMinimiseButtonsInColumnOrder) {
    Test_Window* window = Open_Laid_Out();
    // index addresses section_panel and section_placeholder, while button_entry addresses
    // minimise_buttons. They are listed separately because the two numberings are not assumed to
    // agree. placeholder tells whether the section must have a placeholder sizer or a null entry.
    struct Section_Case {
        int index;
        int button_entry;
        int minimise_id;
        const char* title;
        bool placeholder;
    };
    // Column order, top to bottom.
    const Section_Case sections[] = {
        {Section_Index_Profiles, 8, Main_Id::Section_Profiles, "Controls: Vuvadur Profiles", true},
        {Section_Index_Camera, 0, Main_Id::Section_Camera, "Controls: Camera", true},
        {Section_Index_Thermal, 4, Main_Id::Section_Thermal, "Controls: Thermal", true},
        {Section_Index_Exposure, 1, Main_Id::Section_Exposure, "Controls: Exposure", true},
        {Section_Index_Histogram, 5, Main_Id::Section_Histogram, "Controls: Histogram", false},
        {Section_Index_Preview, 6, Main_Id::Section_Preview, "Controls: Preview Controls", true},
        {Section_Index_Intensity, 2, Main_Id::Section_Intensity, "Controls: Image Intensity",
         true},
        {Section_Index_Colour, 3, Main_Id::Section_Colour, "Controls: Colour", true},
        {Section_Index_Misc, 7, Main_Id::Section_Misc, "Controls: MISC", false},
    };
    // Starts below zero so that a first section at y 0 passes, as 0 > -1. After that each section
    // must lie strictly lower than the one before, which makes the order of the table part of the
    // test.
    int last_y = -1;
    for (const Section_Case& s : sections) {
        SCOPED_TRACE(s.index);
        wxPanel* section = window->section_panel[s.index];
        ASSERT_NE(section, nullptr);
        // The shared parent also makes the y positions below comparable, since they are relative
        // to it.
        EXPECT_EQ(section->GetParent(), window->control_column);
        ASSERT_NE(window->minimise_buttons[s.button_entry], nullptr);
        EXPECT_EQ(window->minimise_buttons[s.button_entry]->GetId(), s.minimise_id);
        EXPECT_GT(section->GetPosition().y, last_y);
        last_y = section->GetPosition().y;
        EXPECT_TRUE(Has_Label(section, s.title));
        EXPECT_EQ(window->section_placeholder[s.index] != nullptr, s.placeholder);
        if (s.placeholder) {
            EXPECT_TRUE(window->section_placeholder[s.index]->AreAnyItemsShown());
        }
    }
}

// Covers two ways of folding: hiding a section's content sizer by hand, for all nine sections, and
// then Hide_Section_Sizers, which picks the sections itself from what the camera offers.
TEST_F(Main_Sections_Test, SectionsFoldAndUnfoldTheirContentButKeepTheirTitle) {
    Test_Window* window = Open_Laid_Out();
    for (int index = 0; index < 9; ++index) {
        SCOPED_TRACE(index);
        wxPanel* section = window->section_panel[index];
        // The best size comes from the items the sizer shows, so hiding the content lowers it. It
        // is taken before folding as the height that unfolding must restore exactly.
        const int open_height = section->GetBestSize().GetHeight();
        window->section_content[index]->ShowItems(false);
        window->Refresh_Control_Panel();
        Pump_Events();
        const int folded_height = section->GetBestSize().GetHeight();
        EXPECT_LT(folded_height, open_height);
        EXPECT_GT(folded_height, 0);  // the title bar stays
        window->section_content[index]->ShowItems(true);
        // ShowItems(true) shows everything in the sizer, including rows that were hidden one by
        // one. Relayout applies the rules for single rows again, without which the section could
        // end up taller than open_height.
        window->Relayout();
        Pump_Events();
        EXPECT_EQ(section->GetBestSize().GetHeight(), open_height);
    }
    // After population the sections the camera offers nothing in fold, and a
    // second call does not unfold them. A camera with a pixel format block
    // and image intensity controls, but no exposure, colour or thermal ones.
    window->feature_flags[74] = 1;
    window->feature_flags[5] = 1;
    // Has to follow the flag changes and precede Hide_Section_Sizers, so that the rows already
    // match the camera when the sections are judged.
    window->Relayout();
    // GetItem is overloaded for a window, a sizer and an index. A bare 0 could also be read as a
    // null pointer, so size_t(0) selects the index version.
    const wxWindow* exposure_placeholder =
        window->section_placeholder[Section_Index_Exposure]->GetItem(size_t(0))->GetWindow();
    // Proves the placeholder is visible beforehand; otherwise finding it hidden after the call
    // would show nothing.
    ASSERT_TRUE(exposure_placeholder->IsShown());
    // A call that merely toggled the sections would pass the first round and fail the second.
    for (int pass = 0; pass < 2; ++pass) {
        window->Hide_Section_Sizers();
        for (int index : {Section_Index_Exposure, Section_Index_Colour, Section_Index_Thermal}) {
            // The stored flag and the widgets are checked separately, because one could change
            // without the other.
            EXPECT_TRUE(window->section_minimised[index]) << index;
            EXPECT_FALSE(window->section_content[index]->AreAnyItemsShown()) << index;
        }
        EXPECT_FALSE(exposure_placeholder->IsShown());
        // The counterpart: a section with something to offer must stay open, both in its flag and
        // in its visible controls.
        EXPECT_FALSE(window->section_minimised[Section_Index_Intensity]);
        EXPECT_TRUE(window->intensity_sliders[0]->IsShown());
        EXPECT_TRUE(window->pixel_format_choice->IsShown());
    }
}

TEST_F(Main_Sections_Test, StackedLabelsShareOneSize) {
    Test_Window* window = Open_Laid_Out();
    // Finds a control's label by child order, not by position on screen. Among the children label
    // A, slider, label B, choice, the choice gets label B, since a later label replaces an earlier
    // one until the control itself is reached. A label must therefore be created before its
    // control. The result is null when none precedes it.
    const auto label_before = [](wxWindow* control) {
        wxWindowList& siblings = control->GetParent()->GetChildren();
        wxWindow* previous = nullptr;
        for (wxWindow* w : siblings) {
            if (w == control) break;
            if (dynamic_cast<yqStaticText*>(w) != nullptr) previous = w;
        }
        return previous;
    };
    // Each inner list is one visual stack, whose first control sets the reference for the rest. No
    // list may be empty, because front() is called on it. A new row in such a stack belongs in its
    // list here.
    const std::vector<std::vector<wxWindow*>> groups = {
        {window->pixel_format_choice, window->resolution_choice, window->dslr_output_choice},
        {window->debayer_mode_choice, window->bayer_pattern_choice,
         window->debayer_algorithm_choice, window->dslr_processing_choice},
        {window->usb_bandwidth_slider, window->usb_speed_slider},
        {window->roi_horizontal_slider, window->roi_vertical_slider},
        {window->iso_choice, window->f_stop_choice, window->dslr_wb_choice},
        {window->colour_mode_choice, window->power_saving_choice, window->capture_target_choice,
         window->adc_bits_choice},
        {window->intensity_sliders[0], window->intensity_sliders[1], window->intensity_sliders[2],
         window->intensity_sliders[3]},
        {window->colour_sliders[0], window->colour_sliders[3], window->colour_sliders[6],
         window->colour_sliders[7]},
        {window->software_sliders[3], window->software_sliders[0], window->software_sliders[1],
         window->software_sliders[2]},
        {window->cooler_update_choice, window->cooler_state_choice, window->cooling_fan_choice,
         window->cooler_target_slider, window->cooler_power_field, window->temperature_field,
         window->dew_heater_choice},
    };
    for (const auto& group : groups) {
        wxWindow* first = label_before(group.front());
        ASSERT_NE(first, nullptr);
        for (wxWindow* control : group) {
            wxWindow* label = label_before(control);
            ASSERT_NE(label, nullptr);
            // Compares width and height of the minimum size, which the sizer respects when it
            // places the field next to the label.
            EXPECT_EQ(label->GetMinSize(), first->GetMinSize())
                << static_cast<wxStaticText*>(label)->GetLabel();
            // The fields of the group start at one x.
            EXPECT_EQ(control->GetPosition().x, group.front()->GetPosition().x);
        }
    }
}

TEST_F(Main_Sections_Test, WheelOverAChoiceLeavesItsSelection) {
    Test_Window* window = Open_Laid_Out();
    for (wxChoice* choice : {window->exposure_delay_choice, window->shutter_mode_choice,
                             window->debayer_algorithm_choice, window->exposure_mode_choice,
                             window->frame_integration_choice, window->display_scale_choice,
                             window->preview_transform_choice, window->cooler_update_choice,
                             window->profile_choice}) {
        // May be -1 when nothing is selected; that too must be unchanged afterwards.
        const int before = choice->GetSelection();
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        // A rotation of -120 with a delta of 120 is one notch towards the user, -120 / 120 = -1,
        // which would normally move a choice on by an entry.
        wheel.m_wheelRotation = -120;
        wheel.m_wheelDelta = 120;
        wheel.m_linesPerAction = 3;
        wheel.SetEventObject(choice);
        // Handled here, the event never reaches the native choice.
        EXPECT_TRUE(choice->GetEventHandler()->ProcessEvent(wheel)) << choice->GetId();
        EXPECT_FALSE(wheel.GetSkipped());
        // Lets any change that was only queued take effect before the selection is compared.
        Pump_Events();
        EXPECT_EQ(choice->GetSelection(), before) << choice->GetId();
    }
}

TEST_F(Main_Sections_Test, GainKeysPassOnlyOutsideLongExposureMode) {
    Test_Window* window = Open_Laid_Out();
    // Tells whether the handler let the key through: a skipped event goes on to the slider's
    // native handling, an unskipped one stops. Every call builds a new event, which starts
    // unskipped, so a true result means that a handler ran and called Skip.
    const auto key_skipped = [window] {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = WXK_RIGHT;
        key.SetEventObject(window->gain_slider);
        window->gain_slider->GetEventHandler()->ProcessEvent(key);
        return key.GetSkipped();
    };
    window->long_exposure_mode = false;
    EXPECT_TRUE(key_skipped());
    // The flag is set directly, with no relayout in between, so the handler has to read it at each
    // key press.
    window->long_exposure_mode = true;
    EXPECT_FALSE(key_skipped());
    // Puts the mode back so that the window is closed in the state it had for the first check.
    window->long_exposure_mode = false;
}

// Leaves a picture of the window for a look by eye when KVX_SCREENSHOT names a file.
TEST_F(Main_Sections_Test, ScreenshotOfTheColumnOnRequest) {
    const char* path = std::getenv("KVX_SCREENSHOT");
    // GTEST_SKIP leaves the test at once, so ordinary runs neither open the window nor start the
    // external program.
    if (path == nullptr) GTEST_SKIP() << "set KVX_SCREENSHOT to keep a screenshot";
    Test_Window* window = Open_Laid_Out();
    window->SetSize(1150, 1000);
    // Puts the sash at 1150 - 380 = 770, counted from the splitter's left edge.
    window->splitter_right->SetSashPosition(1150 - 380);
    window->Layout();
    window->Refresh_Control_Panel();
    // The pictures are taken from the screen, so the resized window needs time to be painted
    // first.
    Pump_For(std::chrono::milliseconds(500));
    // One picture per screenful of the column: <path>-0.png, <path>-1.png, ...
    const int page = window->control_column->GetClientSize().GetHeight();
    const int total = window->control_column->GetVirtualSize().GetHeight();
    // With a visible height of 900 and a total of 2000, top takes the values 0, 900 and 1800,
    // giving three pictures. The column cannot scroll past its end, so the last one may overlap
    // the one before.
    for (int top = 0, n = 0; top < total; top += page, ++n) {
        window->control_column->Scroll(0, top);
        window->control_column->Refresh();
        Pump_For(std::chrono::milliseconds(300));
        const std::string file = std::string(path) + "-" + std::to_string(n) + ".png";
        // Runs ImageMagick's import, which has to be installed. Its root window is the entire
        // screen, so anything covering the main window appears in the picture too. A failed run is
        // recorded and the loop goes on to the next page.
        EXPECT_EQ(Run_Process({"import", "-window", "root", file}).exit_code, 0);
    }
}

}  // namespace
}  // namespace kvx_test
