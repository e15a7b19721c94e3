// The camera's value controls in the main window: a slider change stored in
// the capture state for the capture thread (or set on the camera at once in
// long exposure mode), typed values checked and turned into slider
// positions, values the camera read back shown on the sliders, the custom
// preview zoom, and the switch between native and percentage units.

#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_helpers.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/controls/value_entry.h"

using Value_Entry::Value_Row;

namespace {

// The degree-Celsius sign after the cooler target.
const wxString Celsius_Suffix = wxString::FromUTF8(" \xE2\x84\x83");

}  // namespace

// ---------------------------------------------------------------------------
// Sliders and fields by id

yqSlider* UI__Korvinex_Capture::Value_Slider(int slider_id) const {
    // The ids and the array indexes run in different orders: 15007 is the fourth intensity slider,
    // and 15006 comes before 15005 among the colours. Show_Auto_WB relies on colour indexes 2 to 5
    // being 15009, 15010, 15012 and 15011, so entries here cannot be reordered on their own.
    switch (slider_id) {
        case 15001: return gain_slider;
        case 15002: return intensity_sliders[0];
        case 15003: return intensity_sliders[1];
        case 15004: return intensity_sliders[2];
        case 15007: return intensity_sliders[3];
        case 15006: return colour_sliders[0];
        case 15005: return colour_sliders[1];
        case 15009: return colour_sliders[2];
        case 15010: return colour_sliders[3];
        case 15012: return colour_sliders[4];
        case 15011: return colour_sliders[5];
        case 15013: return colour_sliders[6];
        case 15014: return colour_sliders[7];
        case 15008: return black_level_slider;
        case 15016: return usb_bandwidth_slider;
        case 15017: return usb_speed_slider;
        case 15018: return roi_horizontal_slider;
        case 15019: return roi_vertical_slider;
        default: return nullptr;
    }
}

// Must pair each id with the same index as Value_Slider, because callers look up slider and field
// separately by one id; a mismatch would write a value into another control's field.
wxTextCtrl* UI__Korvinex_Capture::Value_Field(int slider_id) const {
    switch (slider_id) {
        case 15001: return gain_field;
        case 15002: return intensity_fields[0];
        case 15003: return intensity_fields[1];
        case 15004: return intensity_fields[2];
        case 15007: return intensity_fields[3];
        case 15006: return colour_fields[0];
        case 15005: return colour_fields[1];
        case 15009: return colour_fields[2];
        case 15010: return colour_fields[3];
        case 15012: return colour_fields[4];
        case 15011: return colour_fields[5];
        case 15013: return colour_fields[6];
        case 15014: return colour_fields[7];
        case 15008: return black_level_field;
        case 15016: return usb_bandwidth_field;
        case 15017: return usb_speed_field;
        case 15018: return roi_horizontal_field;
        case 15019: return roi_vertical_field;
        default: return nullptr;
    }
}

// The limits come from control_ranges, which holds three entries for each generic control, the
// minimum first and the maximum second: control 4 reads entries 12 and 13. Percentages appear only
// when the caller allows them and percentage units are switched on.
wxString UI__Korvinex_Capture::Value_Field_Text(int control, int position,
                                                bool percent_allowed) const {
    const bool percent = percent_allowed && capture_settings.display_units;
    const size_t at = static_cast<size_t>(control) * 3;
    // Testing the higher index covers both reads; a control past the end of the table gets the
    // range 0 to 0.
    const int minimum = at + 1 < control_ranges.size() ? control_ranges[at] : 0;
    const int maximum = at + 1 < control_ranges.size() ? control_ranges[at + 1] : 0;
    return wxString::FromUTF8(Value_Entry::Value_Text(position, minimum, maximum, percent));
}

// ---------------------------------------------------------------------------
// Store and apply

int UI__Korvinex_Capture::Store_Slider_Value(int slider_id) {
    // Returns the position that was posted, which Store_And_Apply may hand on to the camera. An id
    // without a row, or a slider that does not exist, changes nothing and gives 0.
    const Value_Row* row = Value_Entry::Row_Of_Slider(slider_id);
    yqSlider* slider = Value_Slider(slider_id);
    if (row == nullptr || slider == nullptr) return 0;
    const int position = slider->GetValue();

    if (row->control == Pending_Change::Apply_Roi) {
        // Both axes are stored, whichever moved; the region starts at the
        // slider positions, as everywhere else the region is set.
        const int x = roi_horizontal_slider != nullptr ? roi_horizontal_slider->GetValue() : 0;
        const int y = roi_vertical_slider != nullptr ? roi_vertical_slider->GetValue() : 0;
        Show_In_Field(roi_horizontal_field, wxString::Format("%d", x));
        Show_In_Field(roi_vertical_field, wxString::Format("%d", y));
        // Both coordinates are in place before the change is posted, so whoever picks up this
        // change finds both new values.
        capture_state.roi_x.exchange(x);
        capture_state.roi_y.exchange(y);
        capture_state.Post_Change(Pending_Change::Apply_Roi);
        return 0;
    }

    Show_In_Field(Value_Field(slider_id), Value_Field_Text(row->control, position, row->percent));
    capture_state.Post_Control_Change(row->control, position);
    if (row->control == Pending_Change::High_Speed_Mode) feature_flags[79] = 1;
    return position;
}

// The result says only whether the slider belongs to a value row. A failure in Set_Control_Direct
// is logged there and does not turn it to false.
bool UI__Korvinex_Capture::Store_And_Apply(int slider_id) {
    const Value_Row* row = Value_Entry::Row_Of_Slider(slider_id);
    if (row == nullptr) return false;
    // Storing comes first even when the camera is set at once, because it posts a change that
    // Set_Control_Direct then takes back. In the reverse order the change would stay pending after
    // the camera already had the value.
    const int value = Store_Slider_Value(slider_id);
    // The capture thread may sit inside one exposure for minutes: the value
    // goes to the camera now. A digital still camera takes its changes
    // between exposures.
    if (long_exposure_mode && camera_mode != Korvinex::Camera_Mode_Dslr)
        Set_Control_Direct(row->control, value);
    return true;
}

// Sets one generic control on the camera from the calling thread, past the pending changes.
// Exceptions from the camera calls end here as log lines, so Store_And_Apply carries on normally.
// The monitor timer is stopped and not started again here.
void UI__Korvinex_Capture::Set_Control_Direct(int control, int value) {
    if (monitor_timer != nullptr) monitor_timer->Stop();
    // Only this control's change is taken back; other changes stay pending.
    capture_state.Clear_Pending_Change(control);
    // For the exposure only the pending change is cleared; no value is sent from here.
    if (control == Pending_Change::Exposure) return;
    if (Camera_Processor == nullptr) return;
    try {
        // Map_Control_Id turns the generic number into the id that Set_Control expects. A control
        // the camera does not have ends the call quietly, without a log line.
        const int id = Camera_Processor->Map_Control_Id(control);
        if (id == Korvinex::Control_Not_Available) return;
        Camera_Processor->Set_Control(id, value, Control_Name(control));
        // The gain has been set by now, so the exposure is cancelled and reapplied only after it.
        // If Set_Control throws, the running exposure is left alone.
        if (control == Pending_Change::Gain && restart_with_gain_check != nullptr &&
            restart_with_gain_check->GetValue()) {
            Camera_Processor->Cancel_Exposure(0);
            Camera_Processor->Reapply_Exposure();
        }
    } catch (const std::exception& e) {
        Log_Line(std::string("[EVENTS]  Unable to set camera value during long exposure: ") +
                     e.what(),
                 31);
    } catch (...) {
        // Some camera libraries report failures with a bare error code.
        Log_Line("[EVENTS]  Unable to set camera value during long exposure: unknown camera error",
                 31);
    }
}

void UI__Korvinex_Capture::On_Cooler_Target_Scroll() {
    if (cooler_target_slider == nullptr) return;
    const int position = cooler_target_slider->GetValue();
    // ChangeValue replaces the text without sending a text event, which SetValue would do.
    if (cooler_target_field != nullptr)
        cooler_target_field->ChangeValue(wxString::Format("%d", position) + Celsius_Suffix);
    // Only the member is updated; no camera call is made and no change is posted here.
    cooler_target = position;
}

// ---------------------------------------------------------------------------
// Typed values

void UI__Korvinex_Capture::On_Text_Enter(wxCommandEvent& event) {
    // The field id leads to the row, and the row's slider id to both widgets. The slider supplies
    // the limits for the check, and it is the slider, not the field, that carries an accepted
    // value onwards.
    const int field_id = event.GetId();
    // Leaves before the lookup, so the bulb field never brings up the message below.
    if (field_id == Main_Id::Field_Bulb) return;
    const Value_Row* row = Value_Entry::Row_Of_Field(field_id);
    yqSlider* slider = row != nullptr ? Value_Slider(row->slider_id) : nullptr;
    wxTextCtrl* field = row != nullptr ? Value_Field(row->slider_id) : nullptr;
    if (slider == nullptr || field == nullptr) {
        wxMessageBox("Text entry not implemented for specific control.\n\nManually enter the "
                     "required value.",
                     "Information", wxOK | wxICON_INFORMATION, this);
        return;
    }

    // With percentage units on, 25 typed for a slider from 0 to 600 gives (600 * 25 + 50) / 100 =
    // 150; in native units the same text gives position 25.
    const Value_Entry::Typed_Value typed =
        Value_Entry::Check_Typed_Value(field->GetValue().ToStdString(), slider->GetMin(),
                                       slider->GetMax(), capture_settings.display_units);
    // A refused value leaves the slider where it was. The event below is still sent with that
    // position, and Store_Slider_Value, once the event reaches it, writes the valid text back over
    // the refused one.
    if (typed.accepted)
        slider->SetValue(typed.position);
    else
        wxMessageBox(wxString::FromUTF8(typed.error), "Error", wxOK | wxICON_ERROR, this);

    // The slider's position, new or kept, is applied as if the slider had
    // moved; through the queue, so that the routing of slider events decides.
    wxScrollEvent moved(long_exposure_mode ? wxEVT_SCROLL_THUMBRELEASE : wxEVT_SCROLL_CHANGED,
                        row->slider_id, slider->GetValue(), wxHORIZONTAL);
    // A handler that asks for the event's source gets the slider, as with a real movement.
    moved.SetEventObject(slider);
    // AddPendingEvent queues a copy, so the local event may go out of scope; its handler runs
    // after this one has returned.
    GetEventHandler()->AddPendingEvent(moved);
}

// ---------------------------------------------------------------------------
// Values read back from the camera

void UI__Korvinex_Capture::On_Control_Read_Back(wxCommandEvent& event) {
    // The event id only says which group to show; the values themselves are taken from the capture
    // state at this moment, so a late notice shows the newest ones. Nothing is posted back from
    // here.
    Control_Values& values = capture_state.control_values;
    switch (event.GetId()) {
        // These four rows are marked in the table as not showing percentages, so their fields get
        // plain numbers whatever the units.
        case Main_Id::Note_Read_Back_WB: {
            const struct {
                int slider_id;
                std::atomic<int32_t>* value;
            } rows[] = {{15010, &values.wb_red},
                        {15012, &values.wb_green},
                        {15011, &values.wb_blue},
                        {15009, &values.white_balance}};
            for (const auto& r : rows) {
                const int value = r.value->load();
                if (yqSlider* slider = Value_Slider(r.slider_id)) slider->SetValue(value);
                Show_In_Field(Value_Field(r.slider_id), wxString::Format("%d", value));
            }
            return;
        }
        // Unlike the white balance values, the gain text follows the chosen units.
        case Main_Id::Note_Read_Back_Gain: {
            const int gain = values.gain.load();
            if (gain_slider != nullptr) gain_slider->SetValue(gain);
            Show_In_Field(gain_field, Value_Field_Text(Pending_Change::Gain, gain, true));
            return;
        }
        case Main_Id::Note_Read_Back_Exposure: {
            // Kept in 64 bits up to the slider, hence Set_Value64: an exposure of 3000000000 units
            // would not fit an int.
            const int64_t exposure = capture_state.exposure.load();
            if (exposure_slider != nullptr) exposure_slider->Set_Value64(exposure);
            // The text needs the camera's units per millisecond: 25000 at 1000 units shows "25
            // ms". Without a camera the slider still moves and the field keeps its text.
            if (Camera_Processor != nullptr)
                Show_In_Field(exposure_field,
                              wxString::FromUTF8(Value_Entry::Exposure_Ms_Text(
                                  exposure, Camera_Processor->Get_Exposure_Units())));
            return;
        }
        default: return;
    }
}

// ---------------------------------------------------------------------------
// Custom preview zoom

void UI__Korvinex_Capture::On_Zoom_Slider(wxScrollEvent&) {
    if (zoom_slider == nullptr) return;
    if (preview_area != nullptr) preview_area->Layout();
    // A zoom of nothing would leave no preview at all.
    const int percent = Value_Entry::Zoom_Of_Position(zoom_slider->GetValue());
    // The slider is moved only when its position had to be raised, as from 0 to 1.
    if (zoom_slider->GetValue() != percent) zoom_slider->SetValue(percent);
    if (zoom_field != nullptr) zoom_field->Set_Committed_Value(wxString::Format("%d %%", percent));
    // Stored as a factor, not a percentage: 150 becomes 1.5.
    capture_state.display_scale.exchange(percent / 100.0);
    if (display_scale_choice != nullptr) display_scale_choice->SetSelection(wxNOT_FOUND);
    Resize_Preview(false);
}

void UI__Korvinex_Capture::On_Zoom_Text_Enter(wxCommandEvent&) {
    // The field's own format can be entered again, as "75 %" reads as 75. An entry of 450 is held
    // at 300, while 0 or plain letters are refused.
    if (!camera_connected.load() || zoom_field == nullptr) return;
    const Value_Entry::Typed_Zoom typed =
        Value_Entry::Check_Typed_Zoom(zoom_field->GetValue().ToStdString());
    if (!typed.accepted) {
        // The zoom in use stays; the field shows it again.
        const int current =
            Value_Entry::Zoom_Of_Position(zoom_slider != nullptr ? zoom_slider->GetValue() : 100);
        zoom_field->Set_Committed_Value(wxString::Format("%d %%", current));
        wxMessageBox(wxString::Format("Zoom out of range\n\nValues should be entered as a "
                                      "percentage from %d to %d.",
                                      Value_Entry::Zoom_Minimum, Value_Entry::Zoom_Maximum),
                     "Error", wxOK | wxICON_ERROR, this);
        return;
    }
    // Writes back the accepted percentage, which may have been lowered to the maximum, so that
    // field, slider and scale agree.
    zoom_field->Set_Committed_Value(wxString::Format("%d %%", typed.percent));
    if (zoom_slider != nullptr) zoom_slider->SetValue(typed.percent);
    // The scale is stored before view_changed is raised, so a thread that sees the flag also finds
    // the new scale.
    capture_state.display_scale.exchange(typed.percent / 100.0);
    capture_state.view_changed.exchange(true);
    Resize_Preview(false);
}

// ---------------------------------------------------------------------------
// Units

void UI__Korvinex_Capture::On_Units_Menu(wxCommandEvent& event) {
    const bool percent = event.GetId() == Main_Id::Menu_Percentage_Units;
    // Set before the loop, because Value_Field_Text reads it to choose the format.
    capture_settings.display_units = percent;
    Menu_Check(Main_Id::Menu_Native_Units, !percent);
    Menu_Check(Main_Id::Menu_Percentage_Units, percent);
    // Without a connected camera the setting and the menu marks still change, but the fields keep
    // their text.
    if (!camera_connected.load()) return;
    for (int control : Value_Entry::Units_Controls) {
        const Value_Row* row = Value_Entry::Row_Of_Control(control);
        yqSlider* slider = row != nullptr ? Value_Slider(row->slider_id) : nullptr;
        if (slider == nullptr) continue;
        // Stays empty in percentage units when the control's feature flag is 0, which blanks the
        // field. Native units show the slider position whatever the flag says.
        wxString text;
        if (!percent)
            text = wxString::Format("%d", slider->GetValue());
        else if (feature_flags[static_cast<size_t>(control)] != 0)
            text = Value_Field_Text(control, slider->GetValue(), true);
        Show_In_Field(Value_Field(row->slider_id), text);
    }
}
