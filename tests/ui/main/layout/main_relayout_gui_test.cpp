// Which rows of the control column a camera's features bring into view, the
// gates of long exposure mode and of a greyscale stream, the start state
// after a master reset, the section minimise buttons, and the preview canvas
// fitted to the frame or set to a chosen zoom.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture/fake_processor.h"
#include "support/framed_windows.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/main_window_test_support.h"
#include "ui/main/stream_test_support.h"

namespace kvx_test {
namespace {

using Names = std::set<std::string>;

// A control that tells whether a row is in view, and its section.
struct Probe {
    std::string name;
    int section;
    wxWindow* window;
};

// The sizer's first item stands for the whole block. A null sizer gives null, which Shown_Names
// then reports under the probe's name; a sizer passed in must hold at least one item, because that
// item is read at once. The cast picks the index overload of GetItem, as a bare 0 could also be
// taken for a null window or sizer pointer.
wxWindow* First_Window(wxSizer* sizer) {
    return sizer != nullptr ? sizer->GetItem(static_cast<size_t>(0))->GetWindow() : nullptr;
}

// Built anew on each call, so it reads the window's pointers as they are now; w must be an open
// window. The names are the keys of the expected sets and of the map in the connection test, so
// each has to be unique. Section -1 marks a control that stands in a section's group here but must
// not count as one of that section's rows.
std::vector<Probe> Probes(Test_Window* w) {
    const auto placeholder = [w](int index) { return First_Window(w->section_placeholder[index]); };
    return {
        {"Profiles placeholder", Section_Index_Profiles, placeholder(Section_Index_Profiles)},
        {"Profile", Section_Index_Profiles, w->profile_choice},

        {"Camera placeholder", Section_Index_Camera, placeholder(Section_Index_Camera)},
        {"Pixel Format", Section_Index_Camera, w->pixel_format_choice},
        {"Settings", Section_Index_Camera, w->custom_resolution_button},
        {"DSLR Output", Section_Index_Camera, w->dslr_output_choice},
        {"ROI", Section_Index_Camera, w->roi_horizontal_slider},
        {"Debayer", Section_Index_Camera, w->debayer_mode_choice},
        {"USB frame", Section_Index_Camera, First_Window(w->usb_rows)},
        {"USB Bandwidth", Section_Index_Camera, w->usb_bandwidth_slider},
        {"USB Speed", Section_Index_Camera, w->usb_speed_slider},
        {"Fast Preview frame", Section_Index_Camera, First_Window(w->fast_preview_rows)},
        {"Fast Preview", Section_Index_Camera, w->fast_preview_check},
        {"Shutter State", Section_Index_Camera, w->shutter_state_check},
        {"Transform frame", Section_Index_Camera, First_Window(w->transform_rows)},
        {"Greyscale Transform", Section_Index_Camera, w->greyscale_check},
        {"Dropped Frames", Section_Index_Camera, w->dropped_frames_field},
        {"Exposure Delay", Section_Index_Camera, w->exposure_delay_choice},
        {"Snapshot frame", Section_Index_Camera, First_Window(w->snapshot_rows)},
        {"Flip", Section_Index_Camera, w->flip_horizontal_check},
        {"Snapshot", Section_Index_Camera, w->take_snapshot_button},

        {"Thermal placeholder", Section_Index_Thermal, placeholder(Section_Index_Thermal)},
        {"Temperature", Section_Index_Thermal, w->temperature_field},
        {"Cooler Update", Section_Index_Thermal, w->cooler_update_choice},
        {"Target Temp", Section_Index_Thermal, w->cooler_target_slider},
        {"Cooler Power", Section_Index_Thermal, w->cooler_power_field},
        {"Cooler State", Section_Index_Thermal, w->cooler_state_choice},
        {"Cooling Fan", Section_Index_Thermal, w->cooling_fan_choice},
        {"Dew Heater", Section_Index_Thermal, w->dew_heater_choice},

        {"Histogram", Section_Index_Histogram, w->histogram},

        {"Exposure placeholder", Section_Index_Exposure, placeholder(Section_Index_Exposure)},
        {"Binning", Section_Index_Exposure, w->binning_choice},
        {"16-Bit Mapping", Section_Index_Exposure, w->bit_mapping_choice},
        {"Exposure", Section_Index_Exposure, w->exposure_slider},
        {"Exposure Scale", Section_Index_Exposure, w->exposure_scale_choice},
        {"Gain", Section_Index_Exposure, w->gain_slider},
        {"Restart With Gain", Section_Index_Exposure, w->restart_with_gain_check},
        {"Frame Integration", Section_Index_Exposure, w->frame_integration_choice},
        {"Auto Exposure", Section_Index_Exposure, w->auto_exposure_button},
        {"Exposure One-Touch", Section_Index_Exposure, w->one_touch_exposure_button},
        {"Auto Gain", Section_Index_Exposure, w->auto_gain_button},
        {"Gain One-Touch", Section_Index_Exposure, w->one_touch_gain_button},
        {"Bulb", Section_Index_Exposure, w->bulb_field},
        {"Battery Level", Section_Index_Exposure, w->battery_gauge},
        {"ADC Bit-Depth", Section_Index_Exposure, w->adc_bits_choice},
        {"Fire Shutter", Section_Index_Exposure, w->fire_shutter_button},
        {"Live View", Section_Index_Exposure, w->live_view_button},
        {"ISO", Section_Index_Exposure, w->iso_choice},
        {"F-Stop", Section_Index_Exposure, w->f_stop_choice},
        {"DSLR WB", Section_Index_Exposure, w->dslr_wb_choice},
        {"Colour Mode", Section_Index_Exposure, w->colour_mode_choice},
        {"Power Saving", Section_Index_Exposure, w->power_saving_choice},
        {"Vuvadur Target", Section_Index_Exposure, w->capture_target_choice},
        {"Exposure Mode", Section_Index_Exposure, w->exposure_mode_choice},
        {"Black Level", Section_Index_Exposure, w->black_level_slider},
        // The countdown bar of the connect row goes with the exposure rows.
        {"Progress Bar", -1, w->progress_bar},

        {"Preview placeholder", Section_Index_Preview, placeholder(Section_Index_Preview)},
        {"Preview Stretch block", Section_Index_Preview, w->preview_transform_choice},
        {"Software block", Section_Index_Preview, w->negative_preview_check},
        {"Software Gain", Section_Index_Preview, w->software_sliders[3]},
        {"Software Controls check", Section_Index_Preview, w->software_controls_check},
        {"Display Performance", Section_Index_Preview, w->display_performance_slider},
        // Inside the software block, but shown with the colour rows.
        {"Software WB", -1, w->software_wb_button},

        {"Intensity placeholder", Section_Index_Intensity, placeholder(Section_Index_Intensity)},
        {"Gamma", Section_Index_Intensity, w->intensity_sliders[0]},
        {"Brightness", Section_Index_Intensity, w->intensity_sliders[1]},
        {"Contrast", Section_Index_Intensity, w->intensity_sliders[2]},
        {"Sharpness", Section_Index_Intensity, w->intensity_sliders[3]},

        {"Colour placeholder", Section_Index_Colour, placeholder(Section_Index_Colour)},
        {"Hue", Section_Index_Colour, w->colour_sliders[0]},
        {"Saturation", Section_Index_Colour, w->colour_sliders[1]},
        {"WB General", Section_Index_Colour, w->colour_sliders[2]},
        {"WB Red", Section_Index_Colour, w->colour_sliders[3]},
        {"WB Green", Section_Index_Colour, w->colour_sliders[4]},
        {"WB Blue", Section_Index_Colour, w->colour_sliders[5]},
        {"Colour Temp", Section_Index_Colour, w->colour_sliders[6]},
        {"Colour Tint", Section_Index_Colour, w->colour_sliders[7]},
        {"Auto WB", Section_Index_Colour, w->auto_wb_button},
        {"One Touch WB", Section_Index_Colour, w->one_touch_wb_button},

        {"MISC", Section_Index_Misc, w->donate_button},
    };
}

// What a window without a camera shows.
const Names No_Camera = {"Profiles placeholder", "Camera placeholder",    "Thermal placeholder",
                         "Histogram",            "Exposure placeholder",  "Preview placeholder",
                         "Intensity placeholder", "Colour placeholder",   "MISC"};

// Works on its own copy, so a base set such as No_Camera can be used again. Names are added first
// and erased after, which means a name given in both lists ends up absent; erasing one that is not
// there does nothing. A misspelt name in the shown list makes the comparison fail, since no probe
// can ever supply it.
Names With(Names names, std::initializer_list<const char*> shown,
           std::initializer_list<const char*> hidden = {}) {
    for (const char* name : shown) names.insert(name);
    for (const char* name : hidden) names.erase(name);
    return names;
}

// Holds the open window and the steps the tests share: open it, set flags, lay out again, then
// read which probes are in view. Changing a flag moves nothing by itself; a Relayout or a click
// has to follow before the names are read.
class Relayout_Test : public Main_Window_Test {
protected:
    // Must run before the other helpers, which all use window_. The settings are written before
    // Open so that the new window finds them. Show is needed because IsShownOnScreen is false for
    // every control while its top-level window is hidden.
    Test_Window* Open_Shown() {
        Write_Settings("start_size_auto=false");
        window_ = Open();
        window_->Show();
        window_->Layout();
        Pump_Events();
        return window_;
    }

    // The names of the probes in view.
    Names Shown_Names() const {
        Names names;
        for (const Probe& p : Probes(window_)) {
            // A null probe is recorded as a failure under its name and the loop goes on, so one
            // missing control does not hide the result of the others. The next line therefore
            // tests the pointer again.
            EXPECT_NE(p.window, nullptr) << p.name;
            // IsShownOnScreen also asks the parents, so a row counts as out of view when only the
            // panel around it is hidden.
            if (p.window != nullptr && p.window->IsShownOnScreen()) names.insert(p.name);
        }
        return names;
    }
    // Reads the windows without a null test, so it expects every probe to exist. Probes of section
    // -1 are not in any section's answer: with flags 3 and 20 the Exposure section yields Exposure
    // but not Progress Bar.
    Names Shown_In(int section) const {
        Names names;
        for (const Probe& p : Probes(window_))
            if (p.section == section && p.window->IsShownOnScreen()) names.insert(p.name);
        return names;
    }

    // Replaces the earlier choice instead of adding to it: {45, 46} followed by {3} leaves flag 3
    // alone. Only slots 0 to 77 are cleared. Slot 78 has another role and keeps its value, and a
    // number in the list must be a valid index of feature_flags.
    void Set_Flags(std::initializer_list<int> flags) {
        std::fill(window_->feature_flags.begin(), window_->feature_flags.begin() + 78, 0);
        for (int n : flags) window_->feature_flags[size_t(n)] = 1;
    }
    // Covers the same slots 0 to 77 as Set_Flags, so the controls are not withdrawn through slot
    // 78 by accident.
    void Set_All_Flags() {
        std::fill(window_->feature_flags.begin(), window_->feature_flags.begin() + 78, 1);
    }
    void Relayout() {
        window_->Relayout();
        Pump_Events();
    }

    // Null when the id is unknown or belongs to something other than a wxButton, so callers can
    // assert on the result.
    wxButton* Section_Button(int id) const {
        return dynamic_cast<wxButton*>(window_->FindWindow(id));
    }
    // Sends the button event straight to the window, with no pointer involved, so it works whether
    // or not the button is in view. The handler has run when ProcessWindowEvent returns; the pump
    // then delivers what it queued.
    void Click(int id) {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(window_->FindWindow(id));
        window_->ProcessWindowEvent(click);
        Pump_Events();
    }

    // Null until a test opens the window, which is why a teardown has to test it first.
    Test_Window* window_ = nullptr;
};

// The flags member only refers to its numbers. They live as long as the local array the case is
// written in, so cases are read by reference and not stored elsewhere.
struct Feature_Case {
    const char* name;
    bool connected;
    std::initializer_list<int> flags;
    Names shown;
};

TEST_F(Relayout_Test, EachFeatureSetShowsExactlyItsRows) {
    Open_Shown();
    // The relayout of the construction already leaves only the placeholders.
    EXPECT_EQ(Shown_Names(), No_Camera);

    // A connection alone takes the Profiles placeholder away, even without flag 73. The exposure
    // options case shows this: it expects neither the placeholder nor the Profile row.
    const Names connected = With(No_Camera, {}, {"Profiles placeholder"});
    // Flags and rows are not one to one. The thirteen flags of the digital still camera bring
    // fifteen rows, because ADC Bit-Depth and Live View come along without a flag of their own.
    // The cases that are not connected show that these flags bring up their rows without a
    // connection too.
    const Feature_Case cases[] = {
        {"no camera", false, {}, No_Camera},
        {"gain and exposure only",
         true,
         {73, 74, 3, 4, 19, 20},
         With(connected, {"Profile", "Pixel Format", "Exposure", "Exposure Scale", "Gain",
                          "Progress Bar"},
              {"Camera placeholder", "Exposure placeholder"})},
        {"white balance red and blue",
         true,
         {73, 74, 3, 4, 11, 13, 47, 53, 75},
         With(connected, {"Profile", "Pixel Format", "Exposure", "Gain", "WB Red", "WB Blue",
                          "Auto WB", "Software block", "Software WB"},
              {"Camera placeholder", "Exposure placeholder", "Colour placeholder",
               "Preview placeholder"})},
        {"cooled camera",
         true,
         {73, 74, 3, 4, 24, 25, 26, 29, 31, 32, 33},
         With(connected, {"Profile", "Pixel Format", "Exposure", "Gain", "Temperature",
                          "Cooler Update", "Target Temp", "Cooler Power", "Cooler State",
                          "Cooling Fan", "Dew Heater"},
              {"Camera placeholder", "Exposure placeholder", "Thermal placeholder"})},
        {"digital still camera",
         true,
         {73, 74, 3, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66},
         With(connected, {"Profile", "Pixel Format", "DSLR Output", "Exposure", "Bulb",
                          "Battery Level", "ADC Bit-Depth", "Fire Shutter", "Live View", "ISO",
                          "F-Stop", "DSLR WB", "Colour Mode", "Power Saving", "Vuvadur Target"},
              {"Camera placeholder", "Exposure placeholder"})},
        // One row of each grouping frame: the frame comes with it.
        {"one row of each frame",
         false,
         {74, 69, 1, 23, 37, 76},
         With(No_Camera, {"Pixel Format", "Settings", "USB frame", "USB Bandwidth",
                          "Fast Preview frame", "Fast Preview", "Transform frame",
                          "Greyscale Transform", "Snapshot frame", "Snapshot"},
              {"Camera placeholder"})},
        {"the other row of each frame",
         false,
         {2, 34, 38, 41},
         With(No_Camera, {"USB frame", "USB Speed", "Fast Preview frame", "Shutter State",
                          "Transform frame", "Dropped Frames", "Snapshot frame", "Flip"},
              {"Camera placeholder"})},
        {"region, debayer and delay",
         false,
         {44, 43, 22},
         With(No_Camera, {"ROI", "Debayer", "Exposure Delay"}, {"Camera placeholder"})},
        {"exposure options",
         true,
         {42, 40, 36, 21, 15, 45, 46, 49, 50},
         With(connected, {"Binning", "16-Bit Mapping", "Frame Integration", "Exposure Mode",
                          "Black Level", "Auto Exposure", "Exposure One-Touch", "Auto Gain",
                          "Gain One-Touch"},
              {"Exposure placeholder"})},
        {"preview and intensity",
         false,
         {39, 53, 54, 56, 5, 8},
         With(No_Camera, {"Preview Stretch block", "Software block", "Software Gain",
                          "Display Performance", "Gamma", "Sharpness"},
              {"Preview placeholder", "Intensity placeholder"})},
        {"colour rows",
         false,
         {9, 10, 12, 14, 16, 17, 51},
         With(No_Camera, {"Hue", "Saturation", "WB Green", "WB General", "Colour Temp",
                          "Colour Tint", "One Touch WB"},
              {"Colour placeholder"})},
        // The software block's own check row needs the block.
        {"software check row", false, {53, 55},
         With(No_Camera, {"Software block", "Software Controls check"}, {"Preview placeholder"})},
    };
    // All cases run on the same window in turn, so each one also proves that the rows of the case
    // before it are gone. The sets are compared whole: a row too many fails just like a missing
    // one.
    for (const Feature_Case& c : cases) {
        SCOPED_TRACE(c.name);
        window_->camera_connected = c.connected;
        Set_Flags(c.flags);
        Relayout();
        EXPECT_EQ(Shown_Names(), c.shown);
    }
    // Every flag at once: the restart-with-gain row still never shows.
    Set_All_Flags();
    Relayout();
    // The last case left the window disconnected, and the Profiles placeholder is not among the
    // names checked below. The other six placeholders must all have given way to rows.
    const Names everything = Shown_Names();
    EXPECT_EQ(everything.count("Restart With Gain"), 0u);
    for (const char* name : {"Camera placeholder", "Exposure placeholder", "Thermal placeholder",
                             "Preview placeholder", "Intensity placeholder",
                             "Colour placeholder"})
        EXPECT_EQ(everything.count(name), 0u) << name;
    window_->camera_connected = false;
}

TEST_F(Relayout_Test, LongExposureModeLeavesTheAutomaticButtonsAsTheyAre) {
    Open_Shown();
    const Names buttons = {"Auto Exposure", "Exposure One-Touch", "Auto Gain", "Gain One-Touch"};
    // Narrows the Exposure section to the four automatic buttons, so the Exposure row that flag 3
    // brings does not disturb the comparison.
    const auto shown_buttons = [&] {
        Names in_view;
        for (const std::string& name : Shown_In(Section_Index_Exposure))
            if (buttons.count(name) != 0) in_view.insert(name);
        return in_view;
    };
    // Shown while the flags are set, then kept through a relayout in long
    // exposure mode although the flags went.
    Set_Flags({3, 45, 46, 49, 50});
    Relayout();
    EXPECT_EQ(shown_buttons(), buttons);
    // The mode is set by hand and takes effect at the next Relayout. Flag 3 stays on, so the
    // section still has an ordinary row while the four flags are off.
    window_->long_exposure_mode = true;
    Set_Flags({3});
    Relayout();
    EXPECT_EQ(shown_buttons(), buttons);
    // Hidden ones stay hidden, and they do not take the placeholder's place.
    window_->long_exposure_mode = false;
    // Order matters here: the four buttons must be hidden by a relayout outside the mode before
    // the mode is set again, otherwise there would be no hidden state to keep.
    Set_Flags({});
    Relayout();
    window_->long_exposure_mode = true;
    Set_Flags({45, 46, 49, 50});
    Relayout();
    // Compares the whole section. All four flags are on, yet the placeholder is the only thing in
    // view, so the flags of frozen buttons do not count as content.
    EXPECT_EQ(Shown_In(Section_Index_Exposure), Names{"Exposure placeholder"});
    // Out of long exposure mode the flags rule again.
    window_->long_exposure_mode = false;
    // The flags are still those of the previous step; only the mode has changed, so the difference
    // comes from the mode alone.
    Relayout();
    EXPECT_EQ(Shown_In(Section_Index_Exposure), buttons);
}

// While the stream is greyscale a relayout leaves the colour section as it was. Flag 11 replaces 9
// and 10, yet Hue and Saturation stay and WB Red does not appear. With greyscale off, the same
// flag gives WB Red and nothing else.
TEST_F(Relayout_Test, GreyscaleStreamKeepsTheColourRows) {
    Open_Shown();
    Set_Flags({9, 10});
    Relayout();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments;
    // a set of one name needs none.
    EXPECT_EQ(Shown_In(Section_Index_Colour), (Names{"Hue", "Saturation"}));
    window_->capture_state.greyscale = true;
    Set_Flags({11});
    Relayout();
    EXPECT_EQ(Shown_In(Section_Index_Colour), (Names{"Hue", "Saturation"}));
    window_->capture_state.greyscale = false;
    Relayout();
    EXPECT_EQ(Shown_In(Section_Index_Colour), Names{"WB Red"});
}

TEST_F(Relayout_Test, MasterResetLeavesOnlyThePlaceholders) {
    Open_Shown();
    window_->camera_connected = true;
    Set_All_Flags();
    Relayout();
    // Makes sure there is something to reset. Had the rows never appeared, the comparison at the
    // end would pass without proving anything.
    ASSERT_GT(Shown_Names().size(), No_Camera.size());
    // No Relayout follows, so the reset has to lay out the column by itself. The Profiles
    // placeholder is part of the expected set, so the connection set above must no longer count
    // either.
    window_->Master_Reset();
    Pump_Events();
    EXPECT_EQ(Shown_Names(), No_Camera);
}

// Ties a section's button to its index and to one row that is in view while the section is open,
// so that folding has something visible to hide.
struct Section_Case {
    int button_id;
    int index;
    int flag;  // a flag that shows a row of the section; -1 none needed
    const char* row;
};

TEST_F(Relayout_Test, SectionButtonsFoldAndUnfoldTheirSection) {
    Open_Shown();
    // The arrows are given as UTF-8 bytes and converted explicitly, so the comparison does not
    // depend on the locale or on the encoding of this source. The up arrow belongs to an open
    // section, the down arrow to a folded one.
    const wxString up = wxString::FromUTF8("\xE2\x96\xB2");
    const wxString down = wxString::FromUTF8("\xE2\x96\xBC");
    const Section_Case sections[] = {
        {Main_Id::Section_Camera, Section_Index_Camera, 23, "Fast Preview"},
        {Main_Id::Section_Exposure, Section_Index_Exposure, 3, "Exposure"},
        {Main_Id::Section_Preview, Section_Index_Preview, 53, "Software block"},
        {Main_Id::Section_Histogram, Section_Index_Histogram, -1, "Histogram"},
        {Main_Id::Section_Intensity, Section_Index_Intensity, 5, "Gamma"},
        {Main_Id::Section_Colour, Section_Index_Colour, 9, "Hue"},
        {Main_Id::Section_Misc, Section_Index_Misc, -1, "MISC"},
        {Main_Id::Section_Profiles, Section_Index_Profiles, 73, "Profile"},
        {Main_Id::Section_Thermal, Section_Index_Thermal, 29, "Temperature"},
    };
    for (const Section_Case& s : sections) {
        SCOPED_TRACE(s.row);
        wxButton* button = Section_Button(s.button_id);
        ASSERT_NE(button, nullptr);
        window_->camera_connected = true;
        if (s.flag >= 0)
            Set_Flags({s.flag});
        else
            Set_Flags({});
        Relayout();
        // Taken over the whole column, not just this section, to be compared again after
        // unfolding.
        const Names open = Shown_Names();
        ASSERT_EQ(open.count(s.row), 1u);
        // A sizer kept per section beside its rows; its items must disappear and return together
        // with them.
        wxBoxSizer* end = window_->section_end[s.index];

        Click(s.button_id);
        EXPECT_TRUE(window_->section_minimised[s.index]);
        EXPECT_EQ(button->GetLabel(), down);
        EXPECT_EQ(button->GetToolTipText(), "Maximise");
        EXPECT_TRUE(Shown_In(s.index).empty());
        EXPECT_FALSE(end->AreAnyItemsShown());
        // Folded through any relayout, whatever the camera offers.
        Set_All_Flags();
        Relayout();
        // The second pass starts from a section that a relayout has already handled while folded,
        // and it must not bring any row back.
        Relayout();
        EXPECT_TRUE(Shown_In(s.index).empty());

        // Unfolded: exactly the rows of the flags, as before folding.
        if (s.flag >= 0)
            Set_Flags({s.flag});
        else
            Set_Flags({});
        // The flags were put back without a Relayout, so the click itself has to lay out by the
        // current ones. The other sections were last laid out with every flag on and must also
        // return to the set in open, so the click has to reach the whole column. The section ends
        // open, ready for the next round.
        Click(s.button_id);
        EXPECT_FALSE(window_->section_minimised[s.index]);
        EXPECT_EQ(button->GetLabel(), up);
        EXPECT_EQ(button->GetToolTipText(), "Minimise");
        EXPECT_EQ(Shown_Names(), open);
        EXPECT_TRUE(end->AreAnyItemsShown());
    }
    // The countdown bar of the connect row stays when the Exposure section folds.
    Set_Flags({3, 20});
    Relayout();
    Click(Main_Id::Section_Exposure);
    EXPECT_TRUE(Shown_In(Section_Index_Exposure).empty());
    EXPECT_EQ(Shown_Names().count("Progress Bar"), 1u);
    Click(Main_Id::Section_Exposure);
    // The connection was only a flag set by hand, so it is taken back before the fixture closes
    // the window.
    window_->camera_connected = false;
}

TEST_F(Relayout_Test, WithdrawnControlsLeaveOnlyMiscFolding) {
    Open_Shown();
    Set_Flags({74});
    // Slot 78 set means the controls are withdrawn. It lies just past the slots Set_Flags writes,
    // so it has to be set directly and stays set until it is cleared below.
    window_->feature_flags[78] = 1;
    Relayout();
    for (int id : {Main_Id::Section_Camera, Main_Id::Section_Exposure, Main_Id::Section_Histogram,
                   Main_Id::Section_Profiles}) {
        Click(id);
        // A refused click must leave the arrow as it was too, so the button never claims a fold
        // that did not happen.
        EXPECT_EQ(Section_Button(id)->GetLabel(), wxString::FromUTF8("\xE2\x96\xB2")) << id;
    }
    for (bool minimised : window_->section_minimised) EXPECT_FALSE(minimised);
    // The row is still in view after the click on the Camera button, which shows that the refusal
    // covers the rows as well as the stored state.
    EXPECT_EQ(Shown_In(Section_Index_Camera), Names{"Pixel Format"});
    Click(Main_Id::Section_Misc);
    EXPECT_TRUE(window_->section_minimised[Section_Index_Misc]);
    EXPECT_TRUE(Shown_In(Section_Index_Misc).empty());
    // Populated again: the buttons work.
    window_->feature_flags[78] = 0;
    Click(Main_Id::Section_Camera);
    EXPECT_TRUE(window_->section_minimised[Section_Index_Camera]);
}

// ---- A real connection: the stand-in ZWO camera, populated as on connect.

struct Flag_Row {
    int flag;
    const char* row;
};

// Each row must be the exact name of a probe, because the test looks it up with at(), which throws
// on an unknown name. Only probes with a real section belong here, as the section is used to index
// section_minimised; Progress Bar and Software WB, with section -1, must stay out.
const Flag_Row Flag_Rows[] = {
    {73, "Profile"},       {74, "Pixel Format"},      {69, "Settings"},
    {66, "DSLR Output"},   {44, "ROI"},               {43, "Debayer"},
    {1, "USB Bandwidth"},  {2, "USB Speed"},          {23, "Fast Preview"},
    {34, "Shutter State"}, {37, "Greyscale Transform"}, {38, "Dropped Frames"},
    {22, "Exposure Delay"}, {41, "Flip"},             {76, "Snapshot"},
    {29, "Temperature"},   {31, "Cooler Update"},     {25, "Target Temp"},
    {26, "Cooler Power"},  {24, "Cooler State"},      {32, "Cooling Fan"},
    {33, "Dew Heater"},    {42, "Binning"},           {40, "16-Bit Mapping"},
    {3, "Exposure"},       {19, "Exposure Scale"},    {4, "Gain"},
    {36, "Frame Integration"}, {46, "Auto Exposure"}, {50, "Exposure One-Touch"},
    {45, "Auto Gain"},     {49, "Gain One-Touch"},    {62, "Bulb"},
    {57, "Battery Level"}, {58, "Fire Shutter"},      {59, "ISO"},
    {60, "F-Stop"},        {61, "DSLR WB"},           {63, "Colour Mode"},
    {65, "Power Saving"},  {64, "Vuvadur Target"},    {21, "Exposure Mode"},
    {15, "Black Level"},   {39, "Preview Stretch block"}, {53, "Software block"},
    {56, "Display Performance"}, {5, "Gamma"},        {6, "Brightness"},
    {7, "Contrast"},       {8, "Sharpness"},          {9, "Hue"},
    {10, "Saturation"},    {11, "WB Red"},            {12, "WB Green"},
    {13, "WB Blue"},       {14, "WB General"},        {47, "Auto WB"},
    {51, "One Touch WB"},  {16, "Colour Temp"},       {17, "Colour Tint"},
};

TEST_F(Main_Stream_Test, ConnectedCameraShowsTheRowsItOffersAndNoOthers) {
    Stream_Window* w = Open_Stream();
    // Takes the place of the camera dialog and opens the camera directly. It has to be set before
    // Connect.
    w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
    Connect();
    // The flags are read as the camera's offer below, so the test stops here if they have not been
    // filled in.
    ASSERT_TRUE(w->capture_state.controls_populated.load());
    Pump_Events();
    // In long exposure mode the four automatic buttons ignore their flags, and the check of one
    // flag against one row would not hold for them.
    ASSERT_FALSE(w->long_exposure_mode);
    std::map<std::string, Probe> probes;
    for (const Probe& p : Probes(w)) probes.emplace(p.name, p);

    // The camera's exposure and gain are in view, in an open section.
    EXPECT_TRUE(w->exposure_slider->IsShownOnScreen());
    EXPECT_TRUE(w->gain_slider->IsShownOnScreen());
    EXPECT_FALSE(w->section_minimised[Section_Index_Exposure]);
    // Each row shows by its flag; a folded section shows nothing and was
    // folded only because the camera offers nothing in it.
    std::set<int> sections_with_rows;
    for (const Flag_Row& r : Flag_Rows) {
        SCOPED_TRACE(r.row);
        const Probe& probe = probes.at(r.row);
        const bool offered = w->feature_flags[size_t(r.flag)] != 0;
        // Collected for folded sections too, since the last loop needs to know whether a fold
        // hides a row the camera does offer.
        if (offered) sections_with_rows.insert(probe.section);
        if (w->section_minimised[probe.section]) {
            EXPECT_FALSE(probe.window->IsShownOnScreen());
        } else {
            EXPECT_EQ(probe.window->IsShownOnScreen(), offered);
        }
    }
    // Runs over all nine sections once the set is complete. A folded section with even one offered
    // row fails; an open section without rows is allowed.
    for (int index = 0; index < 9; ++index) {
        if (w->section_minimised[index]) {
            EXPECT_EQ(sections_with_rows.count(index), 0u) << index;
        }
    }
}

// ---- The column buttons.

TEST_F(Relayout_Test, ColumnTooltipsTellTheNextClickAlsoForPanesHiddenAtStart) {
    // Written before Open, so all three panes start hidden. Open_Shown is not used because it
    // writes settings of its own.
    Write_Settings("start_size_auto=false\nctrl_left_minimised=true\nctrl_right_minimised=true\n"
                   "ctrl_bottom_minimised=true");
    window_ = Open();
    Pump_Events();
    for (int id : {Main_Id::Column_Left, Main_Id::Column_Right, Main_Id::Column_Bottom}) {
        SCOPED_TRACE(id);
        wxWindow* button = window_->FindWindow(id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetToolTipText(), "Click to show controls");
        // Two clicks show the pane and hide it again, so each button is tested from the same
        // start, and the tooltip has to be right before the first click as well as after it.
        Click(id);
        EXPECT_EQ(button->GetToolTipText(), "Click to hide controls");
        Click(id);
        EXPECT_EQ(button->GetToolTipText(), "Click to show controls");
    }
}

// ---- The preview canvas.

struct Fit_Case {
    // Frame and panel are in the same unit. The expected zoom is the smaller of panel width over
    // frame width and panel height over frame height, capped at 1.
    uint16_t frame_w, frame_h, panel_w, panel_h;
    double zoom;
    int percent;
};

TEST(Preview_Fit, NeverEnlargesAndLimitsByTheNarrowerSide) {
    const Fit_Case cases[] = {
        {640, 480, 1000, 800, 1.0, 100},     // smaller than the panel
        {640, 480, 640, 480, 1.0, 100},      // exactly the panel
        {1920, 1080, 960, 960, 0.5, 50},     // width-limited
        {1920, 1080, 1920, 540, 0.5, 50},    // height-limited
        {4000, 3000, 1000, 1000, 0.25, 25},  // width first, height then fits
        {1000, 4000, 2000, 1000, 0.25, 25},  // height alone
        {8, 8, 1, 100, 0.125, 13},           // a half percent rounds up
        {1920, 1080, 0, 0, 0.0, 0},          // no panel yet
    };
    // For 4000x3000 in 1000x1000 the ratios are 0.25 and about 0.33; the smaller gives 1000x750,
    // which fits both ways. For 8x8 in 1x100 the zoom 0.125 is 12.5 percent, shown as 13. With a
    // panel of zero size the upper bounds are zero, so the fitted size must be zero too.
    for (const Fit_Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frame_w << "x" << c.frame_h << " in " << c.panel_w
                                          << "x" << c.panel_h);
        const auto fit =
            UI__Korvinex_Capture::Fit_Preview(c.frame_w, c.frame_h, c.panel_w, c.panel_h);
        EXPECT_DOUBLE_EQ(fit.zoom, c.zoom);
        EXPECT_EQ(fit.percent, c.percent);
        EXPECT_DOUBLE_EQ(fit.width, c.frame_w * c.zoom);
        EXPECT_DOUBLE_EQ(fit.height, c.frame_h * c.zoom);
        EXPECT_LE(fit.width, std::max<double>(c.panel_w, 0));
        EXPECT_LE(fit.height, std::max<double>(c.panel_h, 0));
    }
}

// Adds a processor with a fixed frame size, so the preview can be fitted without a real camera.
// Open_Shown has to come before Connect, which writes into the window.
class Preview_Size_Test : public Relayout_Test {
protected:
    // A connected camera delivering frames of the given size, on a display
    // with two physical pixels per window pixel.
    void Connect(uint16_t width, uint16_t height) {
        // The fixture owns this processor and deletes it in TearDown. A test calls Connect at most
        // once, because the window's pointer keeps just one.
        window_->Camera_Processor = new Fake_Processor(width, height);
        window_->camera_connected = true;
        window_->capture_state.content_scale = 2.0;
    }
    // The window is marked disconnected and its pointer cleared before the base teardown, so
    // nothing that runs there can reach the deleted processor. Without a Connect the pointer is
    // null and the delete does nothing.
    void TearDown() override {
        if (window_ != nullptr) {
            window_->camera_connected = false;
            delete window_->Camera_Processor;
            window_->Camera_Processor = nullptr;
        }
        Relayout_Test::TearDown();
    }
    // SetSelection sends no event, so the choice event is built by hand with the index and sent to
    // the window. The entry must be in the list; an unknown one would clear the selection instead.
    void Choose_Scale(const wxString& entry) {
        wxChoice* choice = window_->display_scale_choice;
        choice->SetSelection(choice->FindString(entry));
        wxCommandEvent event(wxEVT_CHOICE, Main_Id::Choice_Display_Scale);
        event.SetEventObject(choice);
        event.SetInt(choice->GetSelection());
        window_->ProcessWindowEvent(event);
    }
    // The size set for the canvas is read from its minimum size, in window pixels; wxDefaultSize
    // means that no minimum is set.
    wxSize Canvas_Minimum() const { return window_->gl_canvas->GetMinSize(); }
};

TEST_F(Preview_Size_Test, FitFollowsThePanelAndTheChosenZoomTheFrame) {
    Open_Shown();
    ASSERT_NE(window_->gl_canvas, nullptr);
    Connect(1920, 1080);
    // Cleared first, so that finding it set afterwards proves the resize set it.
    window_->capture_state.view_changed = false;
    window_->Resize_Preview(true);
    const wxSize panel = window_->preview_area->GetClientSize();
    // The panel is measured in window pixels and the frame in physical ones, hence the factor of
    // 2. A panel 480 wide offers 960 physical pixels, which is a zoom of 0.5 for a frame 1920 wide
    // if the height allows it.
    const double zoom =
        std::min({1.0, panel.GetWidth() * 2.0 / 1920, panel.GetHeight() * 2.0 / 1080});
    ASSERT_LT(zoom, 1.0);  // the test window is smaller than the frame
    const int percent = static_cast<int>(std::lround(zoom * 100));
    EXPECT_NEAR(window_->capture_state.display_scale.load(), zoom, 1e-3);
    EXPECT_EQ(window_->zoom_field->GetValue(), wxString::Format("%d %%", percent));
    EXPECT_EQ(window_->zoom_slider->GetValue(), percent);
    EXPECT_TRUE(window_->capture_state.view_changed.load());
    const wxSize fitted = Canvas_Minimum();
    // Physical pixels of the fitted frame, halved into window pixels.
    EXPECT_NEAR(fitted.GetWidth(), 1920 * zoom / 2, 1.0);
    EXPECT_NEAR(fitted.GetHeight(), 1080 * zoom / 2, 1.0);

    Choose_Scale("200%");
    EXPECT_DOUBLE_EQ(window_->capture_state.display_scale.load(), 2.0);
    EXPECT_EQ(window_->zoom_field->GetValue(), "200 %");
    EXPECT_EQ(window_->zoom_slider->GetValue(), 200);
    // At 200 percent the frame takes 3840x2160 physical pixels, which is 1920x1080 window pixels
    // at two to one. The panel no longer limits the size.
    EXPECT_EQ(Canvas_Minimum(), wxSize(1920, 1080));

    Choose_Scale("FIT");
    EXPECT_NEAR(window_->capture_state.display_scale.load(), zoom, 1e-3);
    EXPECT_EQ(window_->zoom_field->GetValue(), wxString::Format("%d %%", percent));
    EXPECT_EQ(Canvas_Minimum(), fitted);

    // Panning with the mouse: the canvas fills the panel whatever the zoom.
    window_->capture_settings.gl_mouse_panning = true;
    Choose_Scale("300%");
    EXPECT_EQ(Canvas_Minimum(), wxDefaultSize);
    Choose_Scale("FIT");
    EXPECT_EQ(Canvas_Minimum(), wxDefaultSize);
}

// The window resized by the user while a camera streams: the panes follow
// both ways, the control column keeps its width inside the window and the
// preview is fitted to the room it has, never pinned by the last fit.
TEST_F(Preview_Size_Test, PreviewFollowsTheWindowBothWaysAndTheColumnStaysInView) {
    Open_Shown();
    Connect(1920, 1080);
    // Replaces the factor of 2 that Connect set, so window and physical pixels are the same here
    // and the expected sizes need no conversion.
    window_->capture_state.content_scale = 1.0;
    window_->camera_streaming = true;
    // The window takes the size, and the panes and the preview theirs.
    const auto settle = [this](const wxSize& size) {
        window_->SetSize(size);
        ASSERT_TRUE(Pump_Until([&] { return window_->GetSize() == size; }, std::chrono::seconds(30)))
            << "the window stayed " << window_->GetSize().x << "x" << window_->GetSize().y;
        ASSERT_EQ(kvx_test::Wait_At_Rest(window_), "");
    };
    settle(wxSize(1150, 690));
    // The stream's start fits the preview once.
    window_->Resize_Preview(true);
    // The width at the start is the reference for every later size; the column must neither grow
    // nor shrink with the window.
    const int column = window_->right_panel->GetSize().GetWidth();
    ASSERT_GT(column, 100);
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        // The client area is moved to screen coordinates so that it can be compared with the
        // column's screen rectangle.
        const wxRect client(window_->ClientToScreen(wxPoint(0, 0)), window_->GetClientSize());
        const wxRect right = window_->right_panel->GetScreenRect();
        EXPECT_EQ(right.GetWidth(), column);
        EXPECT_TRUE(client.Contains(right)) << "column at " << right.x << "+" << right.width
                                            << ", window " << client.x << "+" << client.width;
        // The fit matches the room the preview has now.
        const wxSize room = window_->preview_area->GetClientSize();
        // With a room of 960 by at least 540 the zoom is 0.5 and the canvas 960 wide. The room is
        // measured anew at each check, so a fit left over from an earlier size fails.
        const double zoom = std::min({1.0, room.GetWidth() / 1920.0, room.GetHeight() / 1080.0});
        EXPECT_GT(room.GetWidth(), 100);
        EXPECT_NEAR(window_->capture_state.display_scale.load(), zoom, 0.01);
        EXPECT_NEAR(Canvas_Minimum().GetWidth(), 1920 * zoom, 2.0);
    };
    check("at the start");
    const double start_zoom = window_->capture_state.display_scale.load();

    settle(wxSize(1700, 1000));
    check("grown");
    const double grown_zoom = window_->capture_state.display_scale.load();
    EXPECT_GT(grown_zoom, start_zoom);

    settle(wxSize(1150, 690));
    check("shrunk again");
    // Growing and then shrinking must lead back to the first zoom. A minimum size kept from the
    // larger fit would hold the pane open and show up here.
    EXPECT_NEAR(window_->capture_state.display_scale.load(), start_zoom, 0.01);

    settle(wxSize(950, 600));
    check("smaller than at the start");
    EXPECT_LT(window_->capture_state.display_scale.load(), start_zoom);
}

TEST_F(Preview_Size_Test, SmallFrameIsNotEnlarged) {
    Open_Shown();
    Connect(64, 48);
    window_->Resize_Preview(true);
    EXPECT_DOUBLE_EQ(window_->capture_state.display_scale.load(), 1.0);
    EXPECT_EQ(window_->zoom_field->GetValue(), "100 %");
    // At zoom 1 the frame covers 64x48 physical pixels, which is half as many window pixels each
    // way.
    EXPECT_EQ(Canvas_Minimum(), wxSize(32, 24));
}

TEST_F(Preview_Size_Test, WithoutACameraOnlyTheWindowIsLaidOut) {
    Open_Shown();
    // Odd values are planted in the field and the scale, so that any fit done without a camera
    // would overwrite them visibly.
    window_->zoom_field->Set_Committed_Value("37 %");
    window_->capture_state.display_scale = 0.37;
    window_->capture_state.view_changed = false;
    const wxSize before = Canvas_Minimum();
    window_->Resize_Preview(true);
    // A size event is sent by hand with the size unchanged, to run the resize path as well as the
    // direct call.
    wxSizeEvent size(window_->GetSize());
    window_->ProcessWindowEvent(size);
    EXPECT_FALSE(window_->capture_state.view_changed.load());
    Choose_Scale("FIT");
    EXPECT_EQ(window_->zoom_field->GetValue(), "37 %");
    EXPECT_DOUBLE_EQ(window_->capture_state.display_scale.load(), 0.37);
    EXPECT_EQ(Canvas_Minimum(), before);
}

TEST_F(Preview_Size_Test, ScaleEntryThatIsNotANumberChangesNothing) {
    Open_Shown();
    Connect(1920, 1080);
    // Puts the scale, the field and the slider at a known 50 percent, so that the failed choice
    // below can be seen to leave all three alone.
    Choose_Scale("50%");
    // The entry has to be in the list, or Choose_Scale could not select it and the handler would
    // not get this text.
    window_->display_scale_choice->Append("Wide");
    Start_Log();
    Choose_Scale("Wide");
    const std::string log = Stop_Log();
    EXPECT_TRUE(Contains(log, "[EVENTS] Unable to extract integer value from string")) << log;
    EXPECT_DOUBLE_EQ(window_->capture_state.display_scale.load(), 0.5);
    EXPECT_EQ(window_->zoom_field->GetValue(), "50 %");
    EXPECT_EQ(window_->zoom_slider->GetValue(), 50);
}

}  // namespace
}  // namespace kvx_test
