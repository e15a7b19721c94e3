// The value sliders and fields of the main window: what a slider change
// leaves for the capture thread, what long exposure mode sends to the camera
// at once, typed values, values read back from the camera, the units and the
// custom zoom.
#include <gtest/gtest.h>

#include <wx/menu.h>

#include "capture/fake_processor.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/main_window_test_support.h"
#include "ui/main/stream_test_support.h"

namespace kvx_test {
namespace {

// The fake camera, also noting when the exposure is set again after a cancel.
class Recording_Processor : public Fake_Processor {
public:
    void Reapply_Exposure() override { reapplied_after.push_back(Call_Log().size()); }
    // The number of calls made before each re-apply.
    std::vector<size_t> reapplied_after;
};

using Set_Call = std::tuple<int, int, std::string>;

class Main_Values_Test : public Main_Window_Test {
protected:
    // A window with the fake camera connected and no capture thread, so that
    // posted changes stay pending for the test to see.
    Test_Window* Open_With_Camera(int camera_mode = Korvinex::Camera_Mode_Zwo) {
        Write_Settings("");
        Test_Window* window = Open();
        camera_ = new Recording_Processor();
        window->Camera_Processor = camera_;  // the window frees it
        window->camera_connected.exchange(true);
        window->camera_mode = static_cast<int16_t>(camera_mode);
        return window;
    }

    // The slider moved to the value, with the scroll event of the given type.
    static void Slide(Test_Window* window, wxSlider* slider, int value, wxEventType type) {
        slider->SetValue(value);
        wxScrollEvent event(type, slider->GetId(), value, wxHORIZONTAL);
        event.SetEventObject(slider);
        window->ProcessWindowEvent(event);
    }
    static void Slide(Test_Window* window, int slider_id, int value, wxEventType type) {
        Slide(window, dynamic_cast<wxSlider*>(window->FindWindow(slider_id)), value, type);
    }
    // The text typed into the field and Enter pressed; the slider event that
    // the entry posts is handled before this returns.
    static void Type(Test_Window* window, int field_id, const wxString& text) {
        auto* field = dynamic_cast<wxTextCtrl*>(window->FindWindow(field_id));
        if (field != nullptr) field->ChangeValue(text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, field_id);
        enter.SetEventObject(field);
        window->ProcessWindowEvent(enter);
        Pump_Events();
    }
    static wxString Text_Of(Test_Window* window, int id) {
        auto* field = dynamic_cast<wxTextCtrl*>(window->FindWindow(id));
        return field != nullptr ? field->GetValue() : wxString("<no field>");
    }
    // The range of a control as the population records it, and on its slider.
    static void Set_Range(Test_Window* window, int slider_id, int control, int minimum,
                          int maximum) {
        window->control_ranges[size_t(control) * 3] = minimum;
        window->control_ranges[size_t(control) * 3 + 1] = maximum;
        dynamic_cast<wxSlider*>(window->FindWindow(slider_id))->SetRange(minimum, maximum);
    }
    std::vector<Set_Call> Set_Calls() const { return camera_->controls_set; }

    Recording_Processor* camera_ = nullptr;
};

// ---------------------------------------------------------------------------
// A slider change is stored for the capture thread.

TEST_F(Main_Values_Test, SliderChangeIsStoredAndPostedForTheCaptureThread) {
    Test_Window* w = Open_With_Camera();
    w->capture_settings.display_units = true;
    const struct {
        int slider_id;
        int field_id;
        int control;
        int value;
        const char* shown;
    } cases[] = {
        {15001, 16000, 4, 250, "50 %"},    // gain in percent of 0..500
        {15008, 16014, 15, 25, "25 %"},    // black level in percent of 0..100
        {15010, 16011, 11, 70, "70"},      // white balance shows native numbers only
        {15014, 16016, 17, -20, "30 %"},   // colour tint, -50..50
    };
    Set_Range(w, 15001, 4, 0, 500);
    Set_Range(w, 15008, 15, 0, 100);
    Set_Range(w, 15010, 11, 0, 100);
    Set_Range(w, 15014, 17, -50, 50);
    for (const auto& c : cases) {
        Slide(w, c.slider_id, c.value, wxEVT_SCROLL_THUMBTRACK);
        EXPECT_EQ(Text_Of(w, c.field_id), c.shown) << c.slider_id;
        EXPECT_EQ(w->capture_state.Control_Field(c.control)->load(), c.value) << c.slider_id;
        EXPECT_TRUE(w->capture_state.Is_Change_Pending(c.control)) << c.slider_id;
    }
    // Outside long exposure mode nothing goes to the camera from here.
    EXPECT_TRUE(Set_Calls().empty());

    // USB speed also switches the frame rate to its instantaneous display.
    w->feature_flags[79] = 0;
    Slide(w, 15017, 1, wxEVT_SCROLL_CHANGED);
    EXPECT_EQ(w->usb_speed_field->GetValue(), "1");
    EXPECT_EQ(w->capture_state.control_values.high_speed_mode.load(), 1);
    EXPECT_TRUE(w->capture_state.Is_Change_Pending(2));
    EXPECT_EQ(w->feature_flags[79], 1);
}

TEST_F(Main_Values_Test, RegionOfInterestStartsAtTheSliderPositions) {
    Test_Window* w = Open_With_Camera();
    w->roi_horizontal_slider->SetRange(0, 2000);
    w->roi_vertical_slider->SetRange(0, 2000);
    w->roi_vertical_slider->SetValue(40);
    Slide(w, w->roi_horizontal_slider, 30, wxEVT_SCROLL_THUMBTRACK);
    // Both axes are taken, whichever slider moved, without a shift by one.
    EXPECT_EQ(w->capture_state.roi_x.load(), 30);
    EXPECT_EQ(w->capture_state.roi_y.load(), 40);
    EXPECT_EQ(w->roi_horizontal_field->GetValue(), "30");
    EXPECT_EQ(w->roi_vertical_field->GetValue(), "40");
    EXPECT_TRUE(w->capture_state.Is_Change_Pending(Pending_Change::Apply_Roi));
    EXPECT_EQ(w->Store_Slider_Value(15019), 0);
    Slide(w, w->roi_vertical_slider, 0, wxEVT_SCROLL_CHANGED);
    EXPECT_EQ(w->capture_state.roi_y.load(), 0);
}

// Two controls changed before the capture thread's next turn both reach the
// camera; the cooler target, set at once, takes neither back.
TEST_F(Main_Values_Test, ChangesOfTwoControlsStayPendingTogether) {
    Test_Window* w = Open_With_Camera();
    Set_Range(w, 15001, 4, 0, 500);
    Set_Range(w, 15002, 5, 0, 100);
    Slide(w, 15001, 300, wxEVT_SCROLL_THUMBTRACK);
    Slide(w, 15002, 60, wxEVT_SCROLL_THUMBTRACK);
    EXPECT_TRUE(w->capture_state.Is_Change_Pending(4));
    EXPECT_TRUE(w->capture_state.Is_Change_Pending(5));

    // Moving the cooler target shows it; letting go sets it on the camera.
    Slide(w, w->cooler_target_slider, -15, wxEVT_SCROLL_THUMBTRACK);
    EXPECT_EQ(w->cooler_target_field->GetValue(), wxString::FromUTF8("-15 \xE2\x84\x83"));
    EXPECT_EQ(w->cooler_target, -15);
    EXPECT_TRUE(Set_Calls().empty());
    Slide(w, w->cooler_target_slider, -15, wxEVT_SCROLL_THUMBRELEASE);
    EXPECT_EQ(Set_Calls(), (std::vector<Set_Call>{{25, -15, ""}}));
    EXPECT_TRUE(w->capture_state.Is_Change_Pending(4));
    EXPECT_TRUE(w->capture_state.Is_Change_Pending(5));
    EXPECT_EQ(w->capture_state.control_values.gain.load(), 300);
    EXPECT_EQ(w->capture_state.control_values.gamma.load(), 60);
}

// ---------------------------------------------------------------------------
// Long exposure mode.

TEST_F(Main_Values_Test, LongExposureGainWaitsForTheReleaseAndIsSetAtOnce) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restart with gain change" : "gain only");
        Test_Window* w = Open_With_Camera();
        Set_Range(w, 15001, 4, 0, 500);
        w->restart_with_gain_check->SetValue(restart);
        w->long_exposure_mode = true;
        w->capture_state.control_values.gain.exchange(100);

        // Dragging changes nothing.
        for (wxEventType type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_CHANGED})
            Slide(w, 15001, 220, type);
        EXPECT_EQ(w->capture_state.control_values.gain.load(), 100);
        EXPECT_FALSE(w->capture_state.Has_Pending_Change());
        EXPECT_TRUE(Set_Calls().empty());

        // The release sets the gain on the camera itself; the capture thread
        // is not asked to do it again.
        Slide(w, 15001, 220, wxEVT_SCROLL_THUMBRELEASE);
        EXPECT_EQ(Set_Calls(), (std::vector<Set_Call>{{4, 220, "Gain"}}));
        EXPECT_EQ(w->capture_state.control_values.gain.load(), 220);
        EXPECT_EQ(w->gain_field->GetValue(), "220");
        EXPECT_FALSE(w->capture_state.Is_Change_Pending(4));
        if (restart) {
            // Cancelled, then the exposure set again.
            EXPECT_EQ(camera_->Call_Log(),
                      (std::vector<std::string>{"Set_Control", "Cancel_Exposure"}));
            EXPECT_EQ(camera_->reapplied_after, std::vector<size_t>{2});
        } else {
            EXPECT_EQ(camera_->Calls("Cancel_Exposure"), 0);
            EXPECT_TRUE(camera_->reapplied_after.empty());
        }
        Close_All();
    }
}

TEST_F(Main_Values_Test, LongExposureSetsOtherSlidersAtOnceAndLeavesOtherChangesPending) {
    Test_Window* w = Open_With_Camera();
    Set_Range(w, 15003, 6, 0, 100);
    w->capture_state.Post_Control_Change(4, 42);
    w->long_exposure_mode = true;
    Slide(w, 15003, 17, wxEVT_SCROLL_THUMBTRACK);
    EXPECT_EQ(Set_Calls(), (std::vector<Set_Call>{{6, 17, "Brightness"}}));
    EXPECT_FALSE(w->capture_state.Is_Change_Pending(6));
    EXPECT_TRUE(w->capture_state.Is_Change_Pending(4));

    // A region of interest cannot move during an exposure: it is stored, and
    // no camera control is set for it.
    camera_->missing_controls.insert(44);
    Slide(w, w->roi_horizontal_slider, 12, wxEVT_SCROLL_THUMBTRACK);
    EXPECT_EQ(w->capture_state.roi_x.load(), 12);
    EXPECT_EQ(Set_Calls().size(), 1u);
}

TEST_F(Main_Values_Test, DirectSetFailuresAreLoggedAndMissingControlsSkipped) {
    Test_Window* w = Open_With_Camera();
    Set_Range(w, 15001, 4, 0, 500);
    Set_Range(w, 15002, 5, 0, 100);
    w->long_exposure_mode = true;
    const size_t boxes = Shown().size();

    camera_->Script("Set_Control", {Fake_Step::Text("camera busy"), Fake_Step::Code(-3)});
    Start_Log();
    Slide(w, 15001, 150, wxEVT_SCROLL_THUMBRELEASE);
    Slide(w, 15002, 50, wxEVT_SCROLL_THUMBTRACK);
    const std::string log = Stop_Log();
    EXPECT_TRUE(Contains(log, "[EVENTS]  Unable to set camera value during long exposure: camera busy"))
        << log;
    // A bare error code of a camera library is caught as well.
    EXPECT_TRUE(Contains(
        log, "[EVENTS]  Unable to set camera value during long exposure: unknown camera error"))
        << log;
    EXPECT_EQ(Shown().size(), boxes);
    EXPECT_FALSE(w->capture_state.Has_Pending_Change());

    camera_->missing_controls.insert(4);
    Slide(w, 15001, 160, wxEVT_SCROLL_THUMBRELEASE);
    EXPECT_EQ(Set_Calls().size(), 2u);  // the two that failed above
    EXPECT_EQ(w->capture_state.control_values.gain.load(), 160);
}

TEST_F(Main_Values_Test, DigitalStillCameraAlwaysGoesThroughThePendingChange) {
    Test_Window* w = Open_With_Camera(Korvinex::Camera_Mode_Dslr);
    Set_Range(w, 15001, 4, 0, 500);
    w->long_exposure_mode = true;
    Slide(w, 15001, 120, wxEVT_SCROLL_THUMBRELEASE);
    EXPECT_TRUE(w->capture_state.Is_Change_Pending(4));
    EXPECT_EQ(w->capture_state.control_values.gain.load(), 120);
    EXPECT_TRUE(Set_Calls().empty());
}

// ---------------------------------------------------------------------------
// Typed values.

TEST_F(Main_Values_Test, TypedValueMovesTheSliderAndIsApplied) {
    Test_Window* w = Open_With_Camera();
    Set_Range(w, 15001, 4, 0, 500);
    Set_Range(w, 15013, 16, 2000, 15000);

    w->capture_settings.display_units = true;
    Type(w, 16000, "100");
    EXPECT_EQ(w->gain_slider->GetValue(), 500);
    EXPECT_EQ(w->capture_state.control_values.gain.load(), 500);
    EXPECT_TRUE(w->capture_state.Is_Change_Pending(4));
    EXPECT_EQ(w->gain_field->GetValue(), "100 %");
    Type(w, 16000, "0");
    EXPECT_EQ(w->gain_slider->GetValue(), 0);

    w->capture_settings.display_units = false;
    Type(w, 16015, "6500");
    EXPECT_EQ(w->capture_state.control_values.colour_temp.load(), 6500);
    EXPECT_TRUE(w->capture_state.Is_Change_Pending(16));
    EXPECT_TRUE(Shown().empty());
}

TEST_F(Main_Values_Test, RefusedValueKeepsTheSliderAndSendsItsValueAgain) {
    Test_Window* w = Open_With_Camera();
    Set_Range(w, 15002, 5, 1, 300);
    w->intensity_sliders[0]->SetValue(80);
    w->capture_state.control_values.gamma.exchange(Control_Not_Set);

    Type(w, 16003, "301");
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].caption, "Error");
    EXPECT_EQ(Shown()[0].text, "Value out of range for this control.\n\nMinimum = 1 Maximum = 300");
    EXPECT_TRUE(Shown()[0].style & wxICON_ERROR);
    EXPECT_EQ(w->intensity_sliders[0]->GetValue(), 80);
    EXPECT_EQ(w->capture_state.control_values.gamma.load(), 80);
    EXPECT_EQ(Text_Of(w, 16003), "80");

    w->capture_settings.display_units = true;
    Type(w, 16003, "-1");
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_EQ(Shown()[1].text, "Value out of range\n\nValues should be entered as a percentage.");
    EXPECT_EQ(w->intensity_sliders[0]->GetValue(), 80);

    // In long exposure mode the value goes to the camera as at a release.
    w->long_exposure_mode = true;
    Type(w, 16003, "50");
    EXPECT_EQ(Set_Calls(), (std::vector<Set_Call>{{5, 151, "Gamma"}}));
}

TEST_F(Main_Values_Test, FieldsWithoutTypedEntry) {
    Test_Window* w = Open_With_Camera();
    // The bulb seconds of a digital still camera: nothing here.
    Type(w, Main_Id::Field_Bulb, "30");
    EXPECT_TRUE(Shown().empty());
    // A field no slider belongs to says so and changes nothing.
    Type(w, 16019, "5");
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].caption, "Information");
    EXPECT_EQ(Shown()[0].text,
              "Text entry not implemented for specific control.\n\nManually enter the required value.");
    EXPECT_FALSE(w->capture_state.Has_Pending_Change());
    EXPECT_TRUE(Set_Calls().empty());
}

// ---------------------------------------------------------------------------
// Values read back from the camera.

TEST_F(Main_Values_Test, ReadBackSetsSlidersAndFieldsAndSendsNothing) {
    Test_Window* w = Open_With_Camera();
    camera_->exposure_units = 1000;
    for (int slider_id : {15009, 15010, 15011, 15012}) Set_Range(w, slider_id, 11, 0, 1000);
    Set_Range(w, 15001, 4, 0, 500);
    w->exposure_slider->Set_Divisor(1000);
    w->exposure_slider->Set_Range64(0, 10000000);
    Control_Values& v = w->capture_state.control_values;
    v.wb_red.exchange(410);
    v.wb_green.exchange(256);
    v.wb_blue.exchange(620);
    v.white_balance.exchange(5);
    v.gain.exchange(125);
    w->capture_state.exposure.exchange(2500000);
    w->capture_settings.display_units = true;

    for (int note : {Main_Id::Note_Read_Back_WB, Main_Id::Note_Read_Back_Gain,
                     Main_Id::Note_Read_Back_Exposure}) {
        wxCommandEvent event(wxEVT_TEXT, note);
        w->ProcessWindowEvent(event);
    }
    Pump_Events();

    const struct {
        int slider_id, field_id, value;
    } wb[] = {{15010, 16011, 410}, {15012, 16013, 256}, {15011, 16012, 620}, {15009, 16010, 5}};
    for (const auto& r : wb) {
        EXPECT_EQ(dynamic_cast<wxSlider*>(w->FindWindow(r.slider_id))->GetValue(), r.value);
        EXPECT_EQ(Text_Of(w, r.field_id), wxString::Format("%d", r.value));
    }
    EXPECT_EQ(w->gain_slider->GetValue(), 125);
    EXPECT_EQ(w->gain_field->GetValue(), "25 %");
    EXPECT_EQ(w->exposure_slider->Get_Value64(), 2500000);
    EXPECT_EQ(w->exposure_field->GetValue(), "2500 ms");
    EXPECT_FALSE(w->capture_state.Has_Pending_Change());
    EXPECT_TRUE(Set_Calls().empty());
}

// ---------------------------------------------------------------------------
// Units.

TEST_F(Main_Values_Test, UnitsMenuRewritesTheTwelveFields) {
    Test_Window* w = Open_With_Camera();
    const struct {
        int slider_id, field_id, control;
        bool offered;
        const char* percent;
    } rows[] = {
        {15001, 16000, 4, true, "40 %"},  {15002, 16003, 5, true, "40 %"},
        {15003, 16004, 6, true, "40 %"},  {15004, 16005, 7, true, "40 %"},
        {15005, 16007, 10, true, "40 %"}, {15006, 16008, 9, false, ""},
        {15007, 16009, 8, true, "40 %"},  {15010, 16011, 11, true, "40 %"},
        {15012, 16013, 12, true, "40 %"}, {15011, 16012, 13, true, "40 %"},
        {15009, 16010, 14, true, "40 %"}, {15008, 16014, 15, true, "40 %"},
    };
    for (const auto& r : rows) {
        Set_Range(w, r.slider_id, r.control, 100, 600);
        dynamic_cast<wxSlider*>(w->FindWindow(r.slider_id))->SetValue(300);
        w->feature_flags[size_t(r.control)] = r.offered ? 1 : 0;
    }
    // Colour temperature keeps its field until its slider moves.
    Set_Range(w, 15013, 16, 100, 600);
    w->colour_sliders[6]->SetValue(300);
    w->colour_fields[6]->ChangeValue("300");

    wxCommandEvent percent(wxEVT_MENU, Main_Id::Menu_Percentage_Units);
    w->ProcessWindowEvent(percent);
    EXPECT_TRUE(w->capture_settings.display_units);
    EXPECT_TRUE(w->Menu_Is_Checked(Main_Id::Menu_Percentage_Units));
    EXPECT_FALSE(w->Menu_Is_Checked(Main_Id::Menu_Native_Units));
    for (const auto& r : rows) EXPECT_EQ(Text_Of(w, r.field_id), r.percent) << r.field_id;
    EXPECT_EQ(Text_Of(w, 16015), "300");

    wxCommandEvent native(wxEVT_MENU, Main_Id::Menu_Native_Units);
    w->ProcessWindowEvent(native);
    EXPECT_FALSE(w->capture_settings.display_units);
    EXPECT_TRUE(w->Menu_Is_Checked(Main_Id::Menu_Native_Units));
    EXPECT_FALSE(w->Menu_Is_Checked(Main_Id::Menu_Percentage_Units));
    for (const auto& r : rows) EXPECT_EQ(Text_Of(w, r.field_id), "300") << r.field_id;
    EXPECT_FALSE(w->capture_state.Has_Pending_Change());
    EXPECT_TRUE(Set_Calls().empty());
}

TEST_F(Main_Values_Test, UnitsWithoutCameraChangeOnlyTheFlagAndTheMenu) {
    Write_Settings("");
    Test_Window* w = Open();
    w->gain_field->Set_Committed_Value("12");
    wxCommandEvent percent(wxEVT_MENU, Main_Id::Menu_Percentage_Units);
    w->ProcessWindowEvent(percent);
    EXPECT_TRUE(w->capture_settings.display_units);
    EXPECT_TRUE(w->Menu_Is_Checked(Main_Id::Menu_Percentage_Units));
    EXPECT_EQ(w->gain_field->GetValue(), "12");
    // The choice is kept with the settings for the next start.
    ASSERT_TRUE(Close(w));
    EXPECT_TRUE(Contains(Read_Text(Settings_File("korvinex_settings")), "display_units=true"));
}

// ---------------------------------------------------------------------------
// Custom zoom.

TEST_F(Main_Values_Test, ZoomSliderAndFieldStayWithinTheSliderRange) {
    Test_Window* w = Open_With_Camera();
    w->display_scale_choice->Append("100%");
    w->display_scale_choice->SetSelection(0);

    Slide(w, w->zoom_slider, 250, wxEVT_SCROLL_THUMBTRACK);
    EXPECT_EQ(w->zoom_field->GetValue(), "250 %");
    EXPECT_DOUBLE_EQ(w->capture_state.display_scale.load(), 2.5);
    EXPECT_EQ(w->display_scale_choice->GetSelection(), wxNOT_FOUND);
    // The slider's lowest position still shows a preview.
    Slide(w, w->zoom_slider, 0, wxEVT_SCROLL_CHANGED);
    EXPECT_EQ(w->zoom_slider->GetValue(), 1);
    EXPECT_EQ(w->zoom_field->GetValue(), "1 %");
    EXPECT_DOUBLE_EQ(w->capture_state.display_scale.load(), 0.01);

    // Typed: held at the slider's maximum.
    w->capture_state.view_changed.exchange(false);
    Type(w, Main_Id::Field_Zoom, "500");
    EXPECT_EQ(w->zoom_field->GetValue(), "300 %");
    EXPECT_EQ(w->zoom_slider->GetValue(), 300);
    EXPECT_DOUBLE_EQ(w->capture_state.display_scale.load(), 3.0);
    EXPECT_TRUE(w->capture_state.view_changed.load());
    EXPECT_TRUE(Shown().empty());

    // Nothing at or below zero: refused, the zoom in use stays.
    Type(w, Main_Id::Field_Zoom, "0");
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].caption, "Error");
    EXPECT_EQ(w->zoom_field->GetValue(), "300 %");
    EXPECT_DOUBLE_EQ(w->capture_state.display_scale.load(), 3.0);
    EXPECT_EQ(w->zoom_slider->GetValue(), 300);
}

TEST_F(Main_Values_Test, ZoomFieldWithoutCameraDoesNothing) {
    Write_Settings("");
    Test_Window* w = Open();
    const double before = w->capture_state.display_scale.load();
    Type(w, Main_Id::Field_Zoom, "200");
    EXPECT_DOUBLE_EQ(w->capture_state.display_scale.load(), before);
    EXPECT_EQ(w->zoom_slider->GetValue(), 100);
}

// ---------------------------------------------------------------------------
// The stand-in ZWO camera takes the gain the slider gives it.

class Main_Values_Stream_Test : public Main_Stream_Test {};

TEST_F(Main_Values_Stream_Test, GainSliderReachesTheCamera) {
    Stream_Window* w = Open_Stream();
    w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
    Connect();
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    Korvinex::Cam_Processor* camera = w->Camera_Processor;
    const int gain_id = camera->Map_Control_Id(4);
    w->gain_slider->SetRange(0, 500);

    for (int gain : {321, 17}) {
        w->gain_slider->SetValue(gain);
        wxScrollEvent moved(wxEVT_SCROLL_CHANGED, 15001, gain, wxHORIZONTAL);
        w->ProcessWindowEvent(moved);
        EXPECT_EQ(w->gain_field->GetValue(), wxString::Format("%d", gain));
        EXPECT_TRUE(Pump_Until([&] { return camera->Read_Control(gain_id) == gain; }))
            << "the camera has gain " << camera->Read_Control(gain_id) << ", not " << gain;
    }
    EXPECT_TRUE(Pump_Until([&] { return !w->capture_state.Is_Change_Pending(4); }));
}

}  // namespace
}  // namespace kvx_test
