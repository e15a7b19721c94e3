// The software image controls of the Preview Controls section: what each
// slider, typed value, box and choice leaves in the capture state for the
// capture thread and the preview, what it shows, and which rows it brings;
// and the greyscale transform's rows and histogram.
#include <gtest/gtest.h>

#include "capture/fake_processor.h"
#include "display/histogram_panel.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/main_window_test_support.h"

namespace kvx_test {
namespace {

// Drives the main window's image controls with hand-made wx events and checks what they leave
// behind. Each test starts from a window opened afresh, with a fake processor attached and the
// window marked as connected. The helpers first put a value into a control, since wxWidgets sends
// no event for that, then pass the matching event to the window, whose handlers run as if a user
// had acted. Results are read back from the atomics in capture_state, the text fields, the slider
// ranges and the visibility of sizer rows. The sliders are the common route: typed entries and the
// transform choice also store their values through them.
class Main_Software_Test : public Main_Window_Test {
protected:
    void SetUp() override {
        Main_Window_Test::SetUp();
        Write_Settings("");
        window_ = Open();
        window_->Show();
        camera_ = new Fake_Processor();
        window_->Camera_Processor = camera_;  // the window frees it
        window_->camera_connected.exchange(true);
        window_->camera_mode = Korvinex::Camera_Mode_Zwo;
    }

    // The value goes into both the slider and the event, so a handler may read either. wxSlider
    // clamps SetValue to its range while the event carries the number as given, so a caller must
    // keep the value inside the slider's range. Unlike the other helpers this one does not pump
    // events: the checks after it see what the handlers did directly.
    void Slide(int slider_id, int value, wxEventType type = wxEVT_SCROLL_THUMBTRACK) {
        auto* slider = dynamic_cast<wxSlider*>(window_->FindWindow(slider_id));
        ASSERT_NE(slider, nullptr) << slider_id;
        slider->SetValue(value);
        wxScrollEvent event(type, slider_id, value, wxHORIZONTAL);
        event.SetEventObject(slider);
        window_->ProcessWindowEvent(event);
    }
    // Typed into the field and Enter pressed; what the entry posts is handled too.
    void Type(int field_id, const wxString& text) {
        auto* field = dynamic_cast<wxTextCtrl*>(window_->FindWindow(field_id));
        ASSERT_NE(field, nullptr) << field_id;
        // ChangeValue, unlike SetValue, sends no wxEVT_TEXT, so Enter alone triggers the entry.
        field->ChangeValue(text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, field_id);
        enter.SetEventObject(field);
        window_->ProcessWindowEvent(enter);
        Pump_Events();
    }
    void Tick(wxCheckBox* box, bool value) {
        // A failed ASSERT leaves this helper, not the test that called it; the null box is then
        // not touched, but the test runs on.
        ASSERT_NE(box, nullptr);
        box->SetValue(value);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        // The event's integer is what IsChecked() and GetInt() report, so it must agree with the
        // box itself.
        event.SetInt(value);
        window_->ProcessWindowEvent(event);
        Pump_Events();
    }
    // The selection counts from zero and is carried in the event as well as in the control.
    void Choose(wxChoice* choice, int selection) {
        ASSERT_NE(choice, nullptr);
        choice->SetSelection(selection);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(selection);
        window_->ProcessWindowEvent(event);
        Pump_Events();
    }
    // A missing field yields a marker text, so a comparison fails with a readable message instead
    // of crashing on a null pointer.
    wxString Text(int id) const {
        auto* field = dynamic_cast<wxTextCtrl*>(window_->FindWindow(id));
        return field != nullptr ? field->GetValue() : wxString("<no field>");
    }
    // One visible item is enough for true. A false result therefore means that all items are
    // hidden, or that the sizer is empty.
    static bool Rows_Shown(wxSizer* rows) {
        for (wxSizerItem* item : rows->GetChildren())
            if (item->IsShown()) return true;
        return false;
    }

    Test_Window* window_ = nullptr;
    Fake_Processor* camera_ = nullptr;
};

// Each slider row: the value shown and what the capture state receives.
TEST_F(Main_Software_Test, SliderRowsStoreTheirRowsAndShowTheirValues) {
    Capture_State& s = window_->capture_state;
    struct Case {
        int slider;
        int position;
        int field;
        const char* text;
        // A callable rather than a value, because the atomic has to be read after the slide and
        // not when the table is built.
        std::function<double()> stored;
        double expected;
    };
    // Display and storage scale differently. Gamma position 25 reads 2.5 but is stored as 25;
    // brightness 300 reads 300 - 255 = 45 and contrast 100 reads 100 - 255 = -155, both stored as
    // positions; gain 150 is shown and stored as the factor 1.5.
    const Case cases[] = {
        {Main_Id::Slider_Software_Gamma, 25, Main_Id::Field_Software_Gamma, "2.5", [&] { return s.software_gamma.load(); }, 25},
        {Main_Id::Slider_Software_Brightness, 300, Main_Id::Field_Software_Brightness, "45",
         [&] { return s.software_brightness.load(); }, 300},
        {Main_Id::Slider_Software_Contrast, 100, Main_Id::Field_Software_Contrast, "-155",
         [&] { return s.software_contrast.load(); }, 100},
        {Main_Id::Slider_Software_Gain, 150, Main_Id::Field_Software_Gain, "1.5", [&] { return s.software_gain.load(); }, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        // Without a range this wide, brightness position 300 could be clamped. The index is the
        // distance from the gamma slider's id, so the ids must run in the order of
        // software_sliders.
        window_->software_sliders[c.slider - Main_Id::Slider_Software_Gamma]->SetRange(0, 510);
        Slide(c.slider, c.position);
        EXPECT_EQ(Text(c.field), c.text);
        EXPECT_DOUBLE_EQ(c.stored(), c.expected);
    }
    EXPECT_FALSE(s.refresh_preview.load()) << "new frames show it";
    window_->long_exposure_mode = true;
    Slide(Main_Id::Slider_Software_Gamma, 12);
    EXPECT_TRUE(s.refresh_preview.load()) << "no frame may come soon";
    EXPECT_TRUE(Shown().empty());
}

// The window-wide scroll rows pass every kind of scroll of these sliders on
// to their own rows.
TEST_F(Main_Software_Test, EveryScrollTypeReachesTheRows) {
    Capture_State& s = window_->capture_state;
    window_->Reset_Software_Controls();
    Choose(window_->preview_transform_choice, 2);
    for (wxEventType type : {wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_THUMBRELEASE,
                             wxEVT_SCROLL_CHANGED, wxEVT_SCROLL_TOP}) {
        // Static, so it carries on between passes: the five scroll types use 261 to 265. A new
        // number each time means that a value left by the previous type cannot satisfy the checks.
        static int position = 260;
        ++position;
        Slide(Main_Id::Slider_Software_Brightness, position, type);
        EXPECT_EQ(s.software_brightness.load(), position) << type;
        Slide(Main_Id::Slider_Stretch, position, type);
        EXPECT_EQ(window_->stretch_field->GetValue(), wxString::Format("%d", position)) << type;
    }
}

// Typed gamma, brightness and contrast move their sliders, whose rows then
// store them once; out-of-range entries leave everything as it was.
TEST_F(Main_Software_Test, TypedValuesGoThroughTheirSliders) {
    window_->Reset_Software_Controls();
    Capture_State& s = window_->capture_state;
    // Gamma moves in tenths: 2.55 lands on position 25, the half step is dropped, and the field is
    // rewritten to 2.5.
    Type(Main_Id::Field_Software_Gamma, "2.55");
    EXPECT_EQ(window_->software_sliders[0]->GetValue(), 25);
    EXPECT_EQ(s.software_gamma.load(), 25);
    EXPECT_EQ(Text(Main_Id::Field_Software_Gamma), "2.5");
    // The two ends of the scale are accepted: -255 + 255 = 0 here, and 255 + 255 = 510 for
    // contrast below.
    Type(Main_Id::Field_Software_Brightness, "-255");
    EXPECT_EQ(s.software_brightness.load(), 0);
    Type(Main_Id::Field_Software_Contrast, "255");
    EXPECT_EQ(s.software_contrast.load(), 510);

    for (const auto& [field, text] : {std::pair{Main_Id::Field_Software_Gamma, "7.5"},
                                      std::pair{Main_Id::Field_Software_Gamma, "0.05"},
                                      std::pair{Main_Id::Field_Software_Brightness, "256"},
                                      std::pair{Main_Id::Field_Software_Contrast, "bright"}}) {
        // Counting the messages before the entry ties the new one to it; exactly one may appear,
        // and text that is no number gets the same message as a number out of range.
        const size_t before = Shown().size();
        Type(field, text);
        ASSERT_EQ(Shown().size(), before + 1) << text;
        EXPECT_EQ(Shown().back().caption, "Error");
        EXPECT_EQ(Shown().back().text, "Value out of range");
    }
    EXPECT_EQ(s.software_gamma.load(), 25);
    EXPECT_EQ(s.software_brightness.load(), 0);
    EXPECT_EQ(s.software_contrast.load(), 510);

    // In long exposure mode the entry stores all three rows at once and
    // asks for a redraw.
    window_->long_exposure_mode = true;
    Type(Main_Id::Field_Software_Gamma, "1");
    EXPECT_EQ(s.software_gamma.load(), 10);
    EXPECT_TRUE(s.refresh_preview.load());
}

TEST_F(Main_Software_Test, SoftwareControlsBoxAndApplyToSavedData) {
    Capture_State& s = window_->capture_state;
    // Moving the thumb this way sends no event, so the 12 found in the state below must have been
    // stored by ticking the box.
    window_->software_sliders[0]->SetValue(12);
    Tick(window_->software_controls_check, true);
    EXPECT_TRUE(s.software_controls_active.load());
    EXPECT_EQ(s.software_gamma.load(), 12);
    EXPECT_TRUE(window_->software_save_check->IsEnabled());
    EXPECT_TRUE(window_->software_sliders[3]->IsEnabled());

    Tick(window_->software_save_check, true);
    EXPECT_TRUE(s.software_controls_saved.load());
    EXPECT_EQ(window_->software_controls_check->GetLabel(), "Software Controls");

    // Only the main box gets an event here, yet the saved flag, its box and the label must all
    // fall back with it.
    Tick(window_->software_controls_check, false);
    EXPECT_FALSE(s.software_controls_active.load());
    EXPECT_FALSE(s.software_controls_saved.load());
    EXPECT_FALSE(window_->software_save_check->GetValue());
    EXPECT_FALSE(window_->software_save_check->IsEnabled());
    EXPECT_EQ(window_->software_controls_check->GetLabel(), "Software Controls (Non Destructive)");
}

// The transform choice shows the rows of its transform and stores their
// values through the sliders' rows; "Fine" narrows a slider around its thumb.
TEST_F(Main_Software_Test, PreviewTransformRowsAndStretchSliders) {
    Capture_State& s = window_->capture_state;
    EXPECT_FALSE(Rows_Shown(window_->stretch_rows));
    EXPECT_FALSE(Rows_Shown(window_->transform_coefficient_row));

    Choose(window_->preview_transform_choice, 2);  // "ArcSinH Stretch"
    EXPECT_EQ(s.display_transform.load(), 2);
    EXPECT_TRUE(Rows_Shown(window_->stretch_rows));
    EXPECT_FALSE(Rows_Shown(window_->transform_coefficient_row));
    // Position 1801 is stored times 100, as 180100. The black point is stored as its position over
    // 10000, which the slides to 2400 below show as 0.24.
    EXPECT_EQ(window_->stretch_slider->GetValue(), 1801);
    EXPECT_DOUBLE_EQ(s.asinh_stretch.load(), 180100.0);
    EXPECT_DOUBLE_EQ(s.asinh_black_point.load(), 0.0001);
    EXPECT_EQ(window_->stretch_field->GetValue(), "1801");
    EXPECT_EQ(window_->black_point_field->GetValue(), "0.00010");

    Tick(window_->stretch_fine_check, true);
    // The fine range starts at the old thumb, 1801, and spans 1000 steps; the thumb moves to its
    // middle, 1801 + 500 = 2301.
    EXPECT_EQ(window_->stretch_slider->GetMin(), 1801);
    EXPECT_EQ(window_->stretch_slider->GetMax(), 2801);
    EXPECT_EQ(window_->stretch_slider->GetValue(), 2301);
    Tick(window_->stretch_fine_check, false);
    EXPECT_EQ(window_->stretch_slider->GetMin(), 1);
    EXPECT_EQ(window_->stretch_slider->GetMax(), 10000);
    // Going back to the coarse range keeps the thumb where the fine range put it, not at the
    // earlier 1801.
    EXPECT_EQ(window_->stretch_slider->GetValue(), 2301);

    Slide(Main_Id::Slider_Black_Point, 2000);
    Tick(window_->black_point_fine_check, true);
    // Positions in the fine range stay absolute: 2400 is stored as 2400 / 10000, not as an offset
    // from the minimum of 2000.
    Slide(Main_Id::Slider_Black_Point, 2400);
    EXPECT_DOUBLE_EQ(s.asinh_black_point.load(), 0.24) << "a fraction of the coarse range";
    // Another transform and back: the sliders keep their fine ranges.
    Choose(window_->preview_transform_choice, 1);
    EXPECT_FALSE(Rows_Shown(window_->stretch_rows));
    Choose(window_->preview_transform_choice, 2);
    EXPECT_EQ(window_->black_point_slider->GetMin(), 2000);
    EXPECT_EQ(window_->black_point_slider->GetValue(), 2400);
    EXPECT_DOUBLE_EQ(s.asinh_black_point.load(), 0.24);

    Choose(window_->preview_transform_choice, 3);  // "ArcSinH 1"
    EXPECT_TRUE(Rows_Shown(window_->transform_coefficient_row));
    EXPECT_FALSE(Rows_Shown(window_->stretch_rows));
    EXPECT_EQ(window_->transform_coefficient_slider->GetMin(), 1);
    EXPECT_EQ(window_->transform_coefficient_slider->GetMax(), 100);
    EXPECT_EQ(window_->transform_coefficient_slider->GetValue(), 10);
    // The coefficient is stored in hundredths, so position 35 gives 0.35.
    Slide(Main_Id::Slider_Transform_Coefficient, 35);
    EXPECT_DOUBLE_EQ(s.transform_coefficient.load(), 0.35);
    EXPECT_EQ(window_->transform_coefficient_field->GetValue(), "0.35");

    // The relayout keeps the chosen transform's rows alone.
    window_->Relayout();
    EXPECT_TRUE(Rows_Shown(window_->transform_coefficient_row));
    EXPECT_FALSE(Rows_Shown(window_->stretch_rows));
}

TEST_F(Main_Software_Test, PreviewBoxesAndDisplayPerformance) {
    Capture_State& s = window_->capture_state;
    const std::pair<wxCheckBox*, std::atomic<bool>*> boxes[] = {
        {window_->equalisation_check, &s.equalise_preview},
        {window_->negative_preview_check, &s.negative_preview},
        {window_->preview_stretch_check, &s.endpoint_trim}};
    // Each flag is switched both ways, so one that was already set, or that never clears, is
    // noticed.
    for (const auto& [box, field] : boxes) {
        Tick(box, true);
        EXPECT_TRUE(field->load()) << box->GetLabel();
        Tick(box, false);
        EXPECT_FALSE(field->load()) << box->GetLabel();
    }

    // Dragging names the level; the release applies it.
    s.display_changed = false;
    Slide(Main_Id::Slider_Display_Performance, 3);
    EXPECT_EQ(window_->display_performance_field->GetValue(), "Faster Update");
    // The drag changes the text alone; quality stays at 1 until the release below stores position
    // 3 as level 4.
    EXPECT_EQ(s.display_quality.load(), 1);
    EXPECT_FALSE(s.display_changed.load());
    Slide(Main_Id::Slider_Display_Performance, 3, wxEVT_SCROLL_THUMBRELEASE);
    EXPECT_EQ(s.display_quality.load(), 4);
    EXPECT_TRUE(s.display_changed.load());

    // Cleared again so that the flag checked below comes from the box and not from the slider's
    // release.
    s.display_changed = false;
    Tick(window_->display_performance_check, false);
    EXPECT_FALSE(s.display_performance.load());
    EXPECT_TRUE(s.display_changed.load());
    EXPECT_FALSE(window_->display_performance_slider->IsEnabled());
}

// Greyscale on hides the colour rows, locks the debayer mode and gives the
// histogram one channel; off brings back the rows the camera offers.
TEST_F(Main_Software_Test, GreyscaleTransformLocksColourAndComesBack) {
    for (int control : {9, 10, 11, 12, 13, 14, 47}) window_->feature_flags[size_t(control)] = 1;
    // Leaving one feature out lets the end of the test tell restoring the offered rows from simply
    // showing them all.
    window_->feature_flags[10] = 0;  // no saturation
    window_->Relayout();
    // The rows must be visible first, or the checks that greyscale hides them would pass without
    // proving anything.
    ASSERT_TRUE(Rows_Shown(window_->colour_rows[0]));

    Tick(window_->greyscale_check, true);
    EXPECT_TRUE(window_->capture_state.greyscale.load());
    EXPECT_FALSE(window_->debayer_mode_choice->IsEnabled());
    EXPECT_EQ(window_->debayer_mode_choice->GetToolTipText(),
              "This control is locked until greyscale transform is disabled");
    // Row 1 is skipped here because the missing saturation already keeps it hidden, greyscale or
    // not.
    for (int row : {0, 2, 3, 4, 5}) EXPECT_FALSE(Rows_Shown(window_->colour_rows[row])) << row;
    EXPECT_FALSE(Rows_Shown(window_->auto_wb_row));

    Tick(window_->greyscale_check, false);
    EXPECT_FALSE(window_->capture_state.greyscale.load());
    EXPECT_TRUE(window_->debayer_mode_choice->IsEnabled());
    for (int row : {0, 2, 3, 4, 5}) EXPECT_TRUE(Rows_Shown(window_->colour_rows[row])) << row;
    EXPECT_FALSE(Rows_Shown(window_->colour_rows[1])) << "saturation is not offered";
    EXPECT_TRUE(Rows_Shown(window_->auto_wb_row));
}

}  // namespace
}  // namespace kvx_test
