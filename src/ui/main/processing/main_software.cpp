// The controls of the Preview Controls section that change only how frames
// are processed or shown by the program: the software gain, gamma,
// brightness and contrast, the 16-bit preview transforms with their
// coefficient, stretch and black point, preview stretch, equalisation and
// the negative preview, and the display performance. Each handler writes
// the capture state that the capture thread and the preview read; a change
// made while no new frame may come soon asks the preview to redraw the last
// one.

#include <cstdio>
#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "ui/main/processing/colour_options.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_helpers.h"
#include "ui/main/window/main_ids.h"

using namespace Software_Values;

namespace {

const char Coefficient_Tip[] = "Changes the transform coefficient";

// The format must take exactly one double, and callers may pass one held in a member such as
// black_point_format. A result longer than 63 characters is cut off rather than written past the
// buffer.
wxString Printf(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Software gain, gamma, brightness and contrast

void UI__Korvinex_Capture::On_Software_Controls_Check(wxCommandEvent&) { Toggle_Software_Controls(); }

// Toggle_Software_Controls calls the same update by hand, because setting a check box from code
// sends no check event and so would not bring control here.
void UI__Korvinex_Capture::On_Software_Save_Check(wxCommandEvent&) { Update_Software_Save(); }

// The check box is the source of truth and a missing one counts as off. The slider rows are stored
// first, then the save choice is cleared if needed, and only then does the active flag change, so
// a reader that sees the controls switched on finds the rows the sliders show. The gain is not
// among those rows; only its own slider row stores it.
void UI__Korvinex_Capture::Toggle_Software_Controls() {
    feature_flags[79] = 1;
    const bool on = software_controls_check != nullptr && software_controls_check->GetValue();
    Log_Line(on ? "[MAIN] Software controls active" : "[MAIN] Software controls inactive", 37);
    Store_Software_Rows();
    // Saving cannot stay chosen while the controls are off. Unticking the box from code raises no
    // event, so the stored flag and the label are brought in line by the explicit call.
    if (!on) {
        if (software_save_check != nullptr) software_save_check->SetValue(false);
        Update_Software_Save();
    }
    capture_state.software_controls_active.exchange(on);
    if (software_save_check != nullptr) software_save_check->Enable(on);
    for (yqSlider* slider : software_sliders)
        if (slider != nullptr) slider->Enable(on);
    for (wxTextCtrl* field : software_fields)
        if (field != nullptr) field->Enable(on);
    Request_Redraw_If_Waiting();
}

// Copies the save box into the capture state and lets the label of the main check box tell the
// user which case holds: the plain name when the adjustments are saved, "Non Destructive" when
// they are not. A missing save box counts as not saved.
void UI__Korvinex_Capture::Update_Software_Save() {
    const bool saved = software_save_check != nullptr && software_save_check->GetValue();
    capture_state.software_controls_saved.exchange(saved);
    if (software_controls_check != nullptr)
        software_controls_check->SetLabel(saved ? "Software Controls" : "Software Controls (Non Destructive)");
}

// The first three slots of software_sliders are gamma, brightness and contrast, in that order. A
// slider that was not built leaves its stored row as it was.
void UI__Korvinex_Capture::Store_Software_Rows() {
    // Rows of the gamma, brightness and contrast tables.
    if (software_sliders[0] != nullptr) capture_state.software_gamma.exchange(software_sliders[0]->GetValue());
    if (software_sliders[1] != nullptr) capture_state.software_brightness.exchange(software_sliders[1]->GetValue());
    if (software_sliders[2] != nullptr) capture_state.software_contrast.exchange(software_sliders[2]->GetValue());
}

// Shows one slider's value in its field and stores it. The slider_id must be one of the four
// software slider ids, since it becomes an array index before the switch looks at it; that index
// also needs the ids to follow one another from gamma on.
void UI__Korvinex_Capture::Software_Slider_Row(int slider_id) {
    yqSlider* slider = software_sliders[slider_id - Main_Id::Slider_Software_Gamma];
    if (slider == nullptr) return;
    const int position = slider->GetValue();
    switch (slider_id) {
        case Main_Id::Slider_Software_Gamma:
            // Fields are indexed from the gain field, not from gamma as the sliders are, so a
            // slider's index must not be reused for its field.
            Show_In_Field(software_fields[Main_Id::Field_Software_Gamma - Main_Id::Field_Software_Gain],
                          Gamma_Text(position));
            // The raw position is stored because it names a table row: at position 25 the field
            // shows "2.5" while the state holds 25.
            capture_state.software_gamma.exchange(position);
            break;
        case Main_Id::Slider_Software_Brightness:
            Show_In_Field(software_fields[Main_Id::Field_Software_Brightness - Main_Id::Field_Software_Gain],
                          Level_Text(position));
            capture_state.software_brightness.exchange(position);
            break;
        case Main_Id::Slider_Software_Contrast:
            Show_In_Field(software_fields[Main_Id::Field_Software_Contrast - Main_Id::Field_Software_Gain],
                          Level_Text(position));
            capture_state.software_contrast.exchange(position);
            break;
        case Main_Id::Slider_Software_Gain:
            Show_In_Field(software_fields[0], Gain_Text(position));
            // Unlike the three rows above, the gain is stored as a factor: position 150 becomes
            // 1.5.
            capture_state.software_gain.exchange(Gain_Of(position));
            break;
        default: return;
    }
    if (long_exposure_mode) capture_state.refresh_preview.exchange(true);
}

// Turns typed text into a slider position and then lets the slider carry the value. Gamma,
// brightness and contrast are handled; an event from another field is skipped so that other
// handlers can still take it.
void UI__Korvinex_Capture::On_Software_Text_Enter(wxCommandEvent& event) {
    const int field_id = event.GetId();
    int slider_id = 0;
    std::optional<int> position;
    // The text is read from the field itself where it can be found; the event's own string is the
    // fallback.
    const auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(field_id));
    const std::string text = (field != nullptr ? field->GetValue() : event.GetString()).ToStdString();
    switch (field_id) {
        case Main_Id::Field_Software_Gamma:
            slider_id = Main_Id::Slider_Software_Gamma;
            position = Gamma_Position(text);
            break;
        case Main_Id::Field_Software_Brightness:
            slider_id = Main_Id::Slider_Software_Brightness;
            position = Level_Position(text);
            break;
        case Main_Id::Field_Software_Contrast:
            slider_id = Main_Id::Slider_Software_Contrast;
            position = Level_Position(text);
            break;
        default: event.Skip(); return;
    }
    // Empty, malformed and out-of-range text all arrive here as an empty optional. The slider and
    // the capture state keep their values, and the field keeps what was typed.
    if (!position) {
        wxMessageBox("Value out of range", "Error", wxOK | wxICON_ERROR, this);
        return;
    }
    yqSlider* slider = software_sliders[slider_id - Main_Id::Slider_Software_Gamma];
    if (slider == nullptr) return;
    slider->SetValue(*position);
    // The slider row asks for a redraw in long exposure only, so the DSLR mode needs its own
    // request here. All three rows are stored at once and no scroll event is posted, which leaves
    // the typed text in the field: after "2.57" the field still reads so, though the slider stands
    // at 25.
    if (long_exposure_mode || camera_mode == Korvinex::Camera_Mode_Dslr) {
        Store_Software_Rows();
        capture_state.refresh_preview.exchange(true);
        return;
    }
    // The slider's own row shows and stores the value, once.
    Post_Slider_Scroll(slider);
}

// Imitates a finished drag, so that a value set from code goes through the same handler as one set
// by the user. The event is queued as a copy and handled after the current handler returns; it
// carries the position the slider had when it was posted.
void UI__Korvinex_Capture::Post_Slider_Scroll(wxSlider* slider) {
    if (slider == nullptr) return;
    wxScrollEvent scroll(wxEVT_SCROLL_CHANGED, slider->GetId(), slider->GetValue());
    scroll.SetEventObject(slider);
    GetEventHandler()->AddPendingEvent(scroll);
}

// ---------------------------------------------------------------------------
// 16-bit preview transforms

void UI__Korvinex_Capture::On_Stretch_Slider(wxScrollEvent& event) {
    // The position comes from the event, so a queued scroll applies the value it was posted with.
    const int position = event.GetPosition();
    switch (event.GetId()) {
        case Main_Id::Slider_Transform_Coefficient:
            // The slider counts hundredths: position 37 shows "0.37" and stores 0.37.
            Show_In_Field(transform_coefficient_field, Printf("%0.2f", position / 100.0));
            capture_state.transform_coefficient.exchange(position / 100.0);
            break;
        case Main_Id::Slider_Stretch:
            Show_In_Field(stretch_field, wxString::Format("%u", static_cast<unsigned>(position)));
            capture_state.asinh_stretch.exchange(Stretch_Factor(position));
            // The position is remembered beside the range because Update_Stretch_Mode sets the
            // slider from it when the stretch is chosen again.
            stretch_range.position = position;
            break;
        case Main_Id::Slider_Black_Point: {
            // The range is passed along because the position is scaled by its coarse maximum: 2500
            // of 10000 gives 0.25.
            const double black = Black_Point(black_point_range, position);
            Show_In_Field(black_point_field, Printf(black_point_format, black));
            capture_state.asinh_black_point.exchange(black);
            black_point_range.position = position;
            break;
        }
        default: return;
    }
    if (long_exposure_mode) capture_state.refresh_preview.exchange(true);
}

// Selection 2 shows the stretch and black point rows, 3 and above the coefficient row, and
// anything lower neither. A missing choice counts as 1. This changes visibility only;
// Update_Stretch_Mode follows it with Refresh_Control_Panel.
void UI__Korvinex_Capture::Show_Transform_Rows() {
    const int selection = preview_transform_choice != nullptr ? preview_transform_choice->GetSelection() : 1;
    if (transform_coefficient_row != nullptr) transform_coefficient_row->ShowItems(selection >= 3);
    if (stretch_rows != nullptr) stretch_rows->ShowItems(selection == 2);
}

// Prepares the rows of the chosen transform. For the stretch, the sliders are set from the
// remembered ranges and the capture state is written from the same numbers, even if a slider is
// missing; for the coefficient, the capture state is the source and the controls follow it.
void UI__Korvinex_Capture::Update_Stretch_Mode() {
    const int selection = preview_transform_choice != nullptr ? preview_transform_choice->GetSelection() : 1;
    Show_Transform_Rows();
    if (selection == 2) {
        if (stretch_slider != nullptr) {
            // The range goes first, since the thumb can only stand inside the range in force.
            stretch_slider->SetRange(stretch_range.minimum, stretch_range.maximum);
            stretch_slider->SetValue(stretch_range.position);
        }
        if (black_point_slider != nullptr) {
            black_point_slider->SetRange(black_point_range.minimum, black_point_range.maximum);
            black_point_slider->SetValue(black_point_range.position);
        }
        // The same scales as the sliders' own rows.
        const double black = Black_Point(black_point_range, black_point_range.position);
        Show_In_Field(black_point_field, Printf(black_point_format, black));
        Show_In_Field(stretch_field, wxString::Format("%u", static_cast<unsigned>(stretch_range.position)));
        capture_state.asinh_stretch.exchange(Stretch_Factor(stretch_range.position));
        capture_state.asinh_black_point.exchange(black);
    } else if (selection >= 3) {
        const double coefficient = capture_state.transform_coefficient.load();
        if (transform_coefficient_slider != nullptr) {
            transform_coefficient_slider->SetToolTip(Coefficient_Tip);
            // Positions 1 to 100 stand for coefficients 0.01 to 1.00, so zero cannot be chosen.
            transform_coefficient_slider->SetRange(1, 100);
            transform_coefficient_slider->SetValue(static_cast<int>(coefficient * 100));
            transform_coefficient_slider->SetPageSize(10);
        }
        if (transform_coefficient_field != nullptr) transform_coefficient_field->SetToolTip(Coefficient_Tip);
        Show_In_Field(transform_coefficient_field, Printf("%g", coefficient));
    }
    Refresh_Control_Panel();
}

// Serves the transform choice and the check boxes around it, told apart by id. Cases that break
// out of the switch end in a redraw request; those that return do not.
void UI__Korvinex_Capture::On_Preview_Option(wxCommandEvent& event) {
    if (event.GetEventObject() == nullptr) {
        Log_Line("[MAIN] Histogram equalisation checkbox is null", 37);
        return;
    }
    const int id = event.GetId();
    const auto checked = [&event] { return event.IsChecked(); };
    switch (id) {
        case Main_Id::Choice_Preview_Transform: {
            const int selection = preview_transform_choice != nullptr ? preview_transform_choice->GetSelection() : 1;
            capture_state.display_transform.exchange(selection);
            feature_flags[79] = 1;
            Update_Stretch_Mode();
            // These scrolls run after this handler, through On_Stretch_Slider, which shows and
            // stores each value in the usual way. Update_Stretch_Mode must come first, because it
            // gives the sliders the positions that are posted.
            if (selection == 2) {
                Post_Slider_Scroll(stretch_slider);
                Post_Slider_Scroll(black_point_slider);
            } else if (selection >= 3) {
                Post_Slider_Scroll(transform_coefficient_slider);
            }
            break;
        }
        case Main_Id::Check_Preview_Stretch:
            capture_state.endpoint_trim.exchange(checked());
            return;
        case Main_Id::Check_Equalisation:
            capture_state.equalise_preview.exchange(checked());
            break;
        case Main_Id::Check_Negative_Preview:
            capture_state.negative_preview.exchange(checked());
            break;
        case Main_Id::Check_Stretch_Fine:
        case Main_Id::Check_Black_Point_Fine: {
            const bool stretch = id == Main_Id::Check_Stretch_Fine;
            Slider_Range& range = stretch ? stretch_range : black_point_range;
            yqSlider* slider = stretch ? stretch_slider : black_point_slider;
            // The thumb's position is taken before the new range is worked out, since the fine
            // range starts from it.
            if (slider != nullptr) range.position = slider->GetValue();
            // Ticked at 1801, the stretch slider runs from 1801 to 2801 with its thumb at 2301.
            // Unticked again, it runs from 1 to 10000 and the thumb stays at 2301.
            range = checked() ? Fine_Range(range, stretch ? Stretch_Fine_Span : Black_Point_Fine_Span)
                              : Coarse_Range(range);
            if (slider != nullptr) {
                slider->SetRange(range.minimum, range.maximum);
                slider->SetValue(range.position);
            }
            return;
        }
        default: return;
    }
    Request_Redraw_If_Waiting();
}

// ---------------------------------------------------------------------------
// Display performance

void UI__Korvinex_Capture::On_Display_Performance_Check(wxCommandEvent&) {
    const bool on = display_performance_check != nullptr && display_performance_check->GetValue();
    if (display_performance_slider != nullptr) display_performance_slider->Enable(on);
    if (display_performance_field != nullptr) display_performance_field->Enable(on);
    // The setting is stored before display_changed is raised, so whoever reacts to the flag finds
    // the new value already there.
    capture_state.display_performance.exchange(on);
    capture_state.display_changed.exchange(true);
    feature_flags[79] = 1;
}

// With apply false only the name in the field follows the slider, and the capture state is left
// alone. A missing slider counts as position 0, the best quality.
void UI__Korvinex_Capture::Update_Display_Performance(bool apply) {
    const int position = display_performance_slider != nullptr ? display_performance_slider->GetValue() : 0;
    Show_In_Field(display_performance_field, Display_Performance_Name(position));
    if (!apply) return;
    capture_state.display_quality.exchange(Colour_Options::Display_Performance_Level(position));
    capture_state.display_changed.exchange(true);
}
