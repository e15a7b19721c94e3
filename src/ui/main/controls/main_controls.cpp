// What the connected camera offers, asked control by control once its
// engine runs: each answer is recorded in the feature flags (one per generic
// control number), the limits in the control ranges and the values in the
// capture state, and the rows of the control column are filled from them.
// A camera-loop restart (feature flag 81) runs the same steps but keeps the
// values the user has set.

#include <algorithm>
#include <stdexcept>
#include <functional>
#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "ui/main/controls/control_population.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_helpers.h"
#include "ui/main/window/main_ids.h"

using Korvinex::Control_Not_Available;
namespace CP = Control_Population;

namespace {

// Does nothing for a null window, so callers can pass the widgets of a row that was not created
// without testing each pointer first.
void Enable_If(wxWindow* window, bool enable) {
    if (window != nullptr) window->Enable(enable);
}

}  // namespace

// Two things must hold: the generic number maps to an id on this camera, and the camera reports
// that id as available. The mapping is tested first, so the availability query never receives
// Control_Not_Available. Camera_Processor is used without a null check; Populate_Controls and
// Set_Default_Controls test the pointer before they get here.
bool UI__Korvinex_Capture::Control_Offered(int control) {
    const int id = Camera_Processor->Map_Control_Id(control);
    return id != Control_Not_Available && Camera_Processor->Is_Control_Available(id);
}

// ---------------------------------------------------------------------------
// Value rows

void UI__Korvinex_Capture::Discover_Exposure_Range() {
    // Number 3 is the exposure, with 64-bit limits and a set-up of its own; 4 to 17 are plain
    // integer rows handed to Setup_Image_Control. The try block sits inside the loop, so an
    // exception from one control is logged and the next number is still asked.
    for (int n = 3; n <= 17; ++n) {
        try {
            const int id = Camera_Processor->Map_Control_Id(n);
            // An available control of a DSLR only gets its flag here: no range is read and no row
            // is filled in this loop. One that is not available falls through to the range queries
            // below, as on other cameras.
            if (camera_mode == Korvinex::Camera_Mode_Dslr && id != Control_Not_Available &&
                Camera_Processor->Is_Control_Available(id)) {
                feature_flags[n] = 1;
                continue;
            }
            if (n == 3) {
                int64_t value = 0;
                int64_t minimum = 0;
                int64_t maximum = 0;
                int extra = 0;
                // A failed first query is repeated once: "continue" leads to the second attempt
                // and success leaves through "break". When both attempts fail, nothing is written
                // or set up for the exposure.
                for (int attempt = 0; attempt < 2; ++attempt) {
                    if (!Camera_Processor->Discover_Exposure_Range(value, minimum, maximum, extra))
                        continue;
                    feature_flags[3] = 1;
                    // The maximum is passed before the minimum here, the reverse of the order in
                    // which the query above returns them.
                    Setup_Exposure_Controls(value, maximum, minimum, extra);
                    Log_Line("[MAIN] Exposure range discovered: MIN = " + std::to_string(minimum) +
                                 " MAX = " + std::to_string(maximum) +
                                 " Default Value = " + std::to_string(value),
                             37);
                    break;
                }
                continue;
            }
            int value = 0;
            int minimum = 0;
            int maximum = 0;
            int extra = 0;
            // The mapping test comes first so that an unmapped id never reaches the range query.
            // Both an unmapped control and a failed query clear the flag, so an answer left by an
            // earlier camera does not survive.
            if (id != Control_Not_Available &&
                Camera_Processor->Get_Control_Range(id, value, minimum, maximum, extra)) {
                feature_flags[n] = 1;
                Setup_Image_Control(n, minimum, maximum, value);
            } else {
                feature_flags[n] = 0;
            }
        } catch (const std::exception& e) {
            Log_Line(std::string("[MAIN] Control lookup failed ( ") + e.what() +
                         " ) for control number " + std::to_string(n),
                     31);
        } catch (...) {
            Log_Line("[MAIN] Control lookup failed for control number " + std::to_string(n), 31);
        }
    }
    // Flag 38 depends on the camera mode alone, not on what the loop above found.
    if (camera_mode != Korvinex::Camera_Mode_Dslr) feature_flags[38] = 1;
}

// Picks the slider and text field that belong to a generic control number and passes them on with
// the capture-state value of the same number. A number outside 4 to 17 returns without touching
// anything.
void UI__Korvinex_Capture::Setup_Image_Control(int control, int minimum, int maximum,
                                               int default_value) {
    yqSlider* slider = nullptr;
    yqTextCtrl* field = nullptr;
    switch (control) {
        case 4: slider = gain_slider; field = gain_field; break;
        case 5: slider = intensity_sliders[0]; field = intensity_fields[0]; break;
        case 6: slider = intensity_sliders[1]; field = intensity_fields[1]; break;
        case 7: slider = intensity_sliders[2]; field = intensity_fields[2]; break;
        case 8: slider = intensity_sliders[3]; field = intensity_fields[3]; break;
        // The colour rows do not follow the control numbers: index 2 belongs to control 14, while
        // 11, 12 and 13 take indices 3, 4 and 5, and 15 is the black level. An index computed as
        // number minus 9 would put control 11 in the row of control 14.
        case 9: slider = colour_sliders[0]; field = colour_fields[0]; break;
        case 10: slider = colour_sliders[1]; field = colour_fields[1]; break;
        case 14: slider = colour_sliders[2]; field = colour_fields[2]; break;
        case 11: slider = colour_sliders[3]; field = colour_fields[3]; break;
        case 12: slider = colour_sliders[4]; field = colour_fields[4]; break;
        case 13: slider = colour_sliders[5]; field = colour_fields[5]; break;
        case 16: slider = colour_sliders[6]; field = colour_fields[6]; break;
        case 17: slider = colour_sliders[7]; field = colour_fields[7]; break;
        case 15: slider = black_level_slider; field = black_level_field; break;
        default: return;
    }
    // Setup_Value_Control takes default, maximum, minimum, not the order of this method's own
    // parameters. All three are int, so a swap would compile without complaint.
    Setup_Value_Control(default_value, maximum, minimum, slider, field, control,
                        capture_state.Control_Field(control));
}

// Fills one row and the records behind it from a single value, so that slider, text field and
// capture state agree. A first connection takes the camera's default; with feature flag 81 set,
// the value already held is kept if there is one. Slider and value_field may be null and are then
// skipped.
void UI__Korvinex_Capture::Setup_Value_Control(int default_value, int maximum, int minimum,
                                               yqSlider* slider, yqTextCtrl* field, int control,
                                               std::atomic<int32_t>* value_field) {
    const bool restarting = feature_flags[81] != 0;
    int value = default_value;
    // Control_Not_Set marks a value that has not been recorded yet, so even a restart falls back
    // to the camera's default for it.
    if (restarting && value_field != nullptr && value_field->load() != Control_Not_Set) {
        // The value held for the camera is what the user set or what the
        // camera last reported; the slider is only a view of it and may show
        // something else (the bottom of its range while an automatic mode
        // runs). A range that shrank with the new set-up holds the kept value
        // at its end.
        value = value_field->load();
        // std::clamp is undefined when the lower bound exceeds the upper one, so a reversed range
        // leaves the value as it is. A kept 400 with a new range of 0 to 300 becomes 300; a kept
        // 120 stays 120.
        if (minimum <= maximum) value = std::clamp(value, minimum, maximum);
        Log_Line("[MAIN] Using default value from software for UI control id " +
                     std::to_string(control),
                 37);
    } else {
        Log_Line("[MAIN] Using default value from camera for UI control id " +
                     std::to_string(control),
                 37);
    }
    // Made after the clamp, so the field shows the value that is really kept and not the one that
    // no longer fits.
    const std::string text =
        CP::Value_Text(control, minimum, maximum, value, capture_settings.display_units);
    if (slider != nullptr) {
        // The range goes first so that the position is set against the new limits and not against
        // those of the previous set-up.
        slider->SetRange(minimum, maximum);
        slider->SetValue(value);
        slider->Set_Default_Value(value);
    }
    // Each control owns three consecutive entries: minimum, maximum and default, at control * 3, +
    // 1 and + 2. Control 4, for example, uses entries 12, 13 and 14. The test rejects a negative
    // number and one whose third entry would lie past the end.
    if (control >= 0 && control * 3 + 2 < static_cast<int>(control_ranges.size())) {
        control_ranges[size_t(control) * 3] = minimum;
        control_ranges[size_t(control) * 3 + 1] = maximum;
        // A restart refreshes the two limits but keeps the default recorded when the camera was
        // first set up.
        if (!restarting) control_ranges[size_t(control) * 3 + 2] = default_value;
    }
    // A kept value that had to be clamped is cut in the capture state as well.
    // Set_Default_Controls later reads the same state and sends it to the camera, so it must
    // already fit the range.
    if (value_field != nullptr) value_field->exchange(value);
    Show_In_Field(field, wxString::FromUTF8(text));
}

// ---------------------------------------------------------------------------
// Automatic modes: the gain and exposure rows show the mode the camera is
// in (main_auto_roi.cpp), the white balance rows likewise
// (main_white_balance.cpp).

void UI__Korvinex_Capture::Discover_Auto_Modes() {
    // These flags are cleared before the loop because an unmapped number is skipped there without
    // its flag being written; an automatic mode of an earlier camera would otherwise still seem to
    // be on offer.
    for (int n : {45, 46, 47, 49, 50}) feature_flags[n] = 0;
    for (int n = 45; n <= 51; ++n) {
        const int id = Camera_Processor->Map_Control_Id(n);
        if (id == Control_Not_Available) continue;
        if (!Camera_Processor->Is_Control_Available(id)) {
            feature_flags[n] = 0;
            continue;
        }
        feature_flags[n] = 1;
        // Only 45, 46 and 47 have an on/off state to read back; for the other numbers the flag is
        // the whole answer. The state goes into the capture state as well as to the display,
        // because the code after the loop and Set_Default_Controls read it from there.
        switch (n) {
            case 45: {
                const bool on = Camera_Processor->Query_Control_Flag(45);
                capture_state.control_45_on.exchange(on);
                Show_Auto_Gain_State(on, false);
                break;
            }
            case 46: {
                const bool on = Camera_Processor->Query_Control_Flag(46);
                capture_state.control_46_on.exchange(on);
                Show_Auto_Exposure_State(on, false);
                break;
            }
            case 47: {
                const bool on = Camera_Processor->Query_Control_Flag(47);
                capture_state.control_47_on.exchange(on);
                Show_Auto_WB(on);
                break;
            }
            default: break;
        }
    }
    // A field can be typed in only while its automatic mode is off. Indices 2 to 5 are the rows
    // that Setup_Image_Control gives to controls 14, 11, 12 and 13, and the one-touch button
    // follows the same rule.
    const bool wb_manual = !capture_state.control_47_on.load();
    for (int i = 2; i <= 5; ++i) Enable_If(colour_fields[i], wb_manual);
    Enable_If(one_touch_wb_button, wb_manual);
    Enable_If(exposure_field, !capture_state.control_46_on.load());
    Enable_If(gain_field, !capture_state.control_45_on.load());
}

// ---------------------------------------------------------------------------
// USB bandwidth and speed

namespace {

// Holds what differs between the bandwidth row and the speed row, so that Discover_Usb_Row can
// serve both. The pointers are borrowed from the window, not owned. The two callers fill the
// members by position, so their order here matters.
struct Usb_Row {
    int control;
    yqSlider* slider;
    wxButton* button;
    wxTextCtrl* field;
    std::atomic<int32_t>* value;
};

}  // namespace

// Reads the control's range and fills the row from it. An unmapped control returns before anything
// is written, while a failed range query clears the flag. Whether the control has an automatic
// mode then decides if the slider or the button can be used.
static void Discover_Usb_Row(UI__Korvinex_Capture* w, const Usb_Row& row) {
    Korvinex::Cam_Processor* camera = w->Camera_Processor;
    const int id = camera->Map_Control_Id(row.control);
    if (id == Control_Not_Available) return;
    int default_value = 0;
    int minimum = 0;
    int maximum = 0;
    int extra = 0;
    if (!camera->Get_Control_Range(id, default_value, minimum, maximum, extra)) {
        w->feature_flags[size_t(row.control)] = 0;
        return;
    }
    w->feature_flags[size_t(row.control)] = 1;
    const bool restarting = w->feature_flags[81] != 0;
    // The place of the restart test differs between the branches. With an automatic mode, a
    // restart must leave slider and button alone, because the user may have switched the mode
    // since. Without one there is nothing to preserve, so the slider is enabled and the button
    // disabled again.
    if (camera->Has_Auto_Mode(id)) {
        if (restarting) return;
        Enable_If(row.slider, false);
        Enable_If(row.button, true);
        if (row.button != nullptr) row.button->SetLabel("");
    } else {
        Enable_If(row.slider, true);
        Enable_If(row.button, false);
        if (row.button != nullptr) row.button->SetLabel("Not supported by camera");
    }
    // From here on the row is overwritten with the camera's defaults. A restart stops before that
    // and keeps the recorded limits together with the user's value.
    if (restarting) return;
    // The layout is that of Setup_Value_Control: control 1 writes entries 3, 4 and 5, control 2
    // entries 6, 7 and 8.
    const size_t base = size_t(row.control) * 3;
    w->control_ranges[base] = minimum;
    w->control_ranges[base + 1] = maximum;
    w->control_ranges[base + 2] = default_value;
    if (row.value != nullptr) row.value->exchange(default_value);
    Show_In_Field(row.field, wxString::Format("%d", default_value));
    if (row.slider != nullptr) {
        row.slider->SetRange(minimum, maximum);
        row.slider->SetValue(default_value);
    }
}

void UI__Korvinex_Capture::Discover_Bandwidth() {
    Discover_Usb_Row(this, {1, usb_bandwidth_slider, usb_bandwidth_auto_button,
                            usb_bandwidth_field, &capture_state.control_values.bandwidth});
}

void UI__Korvinex_Capture::Discover_High_Speed() {
    Discover_Usb_Row(this, {2, usb_speed_slider, usb_speed_auto_button, usb_speed_field,
                            &capture_state.control_values.high_speed_mode});
}

// ---------------------------------------------------------------------------
// Fast preview and shutter state

static void Discover_Camera_Check(UI__Korvinex_Capture* w, int control, wxCheckBox* check,
                                  wxTextCtrl* field) {
    // Shared by the fast preview (23) and the shutter state (34); either one being available is
    // enough to set flag 31. "Wait..." stands in the field until On_Fast_Preview_State or
    // On_Shutter_State replaces it with the reported state.
    Korvinex::Cam_Processor* camera = w->Camera_Processor;
    const int id = camera->Map_Control_Id(control);
    if (id == Control_Not_Available) return;
    if (camera->Is_Control_Available(id)) {
        w->feature_flags[31] = 1;
        w->feature_flags[size_t(control)] = 1;
        Show_In_Field(field, "Wait...");
    } else {
        w->feature_flags[size_t(control)] = 0;
    }
    const bool on = camera->Read_Control(id) != 0;
    if (check != nullptr) check->SetValue(on);
}

void UI__Korvinex_Capture::Discover_Fast_Preview() {
    Discover_Camera_Check(this, 23, fast_preview_check, fast_preview_field);
}

void UI__Korvinex_Capture::Discover_Shutter_State() {
    Discover_Camera_Check(this, 34, shutter_state_check, shutter_state_field);
}

// ---------------------------------------------------------------------------
// Frame: binning, region of interest, colour, bit depth and flip

void UI__Korvinex_Capture::Discover_Binning() {
    // The maximum is updated before it is read. Fewer than one level means no binning: flag 42 is
    // cleared and the list is left alone. With at least one level the flag is set even when there
    // is no choice widget to fill.
    Camera_Processor->Update_Max_Binning();
    const int levels = Camera_Processor->Get_Max_Binning();
    if (levels < 1) {
        feature_flags[42] = 0;
        return;
    }
    feature_flags[42] = 1;
    if (binning_choice == nullptr) return;
    // The list is rebuilt on each run, so the old entries have to go first or a restart would
    // append a second set.
    binning_choice->Clear();
    if (camera_mode == Korvinex::Camera_Mode_Indi) {
        // The program does not bin an INDI camera: the choice shows the
        // binning its driver applies, the only one there is to choose.
        const int camera_binning = std::max(1, Camera_Processor->Get_Binning());
        // A reading below 1 has been raised to 1, so the entry is never 0x0; a driver binning of 2
        // gives "2x2".
        binning_choice->Append(std::to_string(camera_binning) + "x" + std::to_string(camera_binning));
        binning_choice->SetSelection(0);
        return;
    }
    for (const std::string& entry : CP::Binning_Entries(levels)) binning_choice->Append(entry);
    // binning_level counts from 1 and the list from 0, so level 2 selects entry 1. A level this
    // camera does not have falls back to the first entry: level 4 with two levels gives index 3,
    // which is outside the list and becomes 0.
    int selection = levels > 1 ? binning_level - 1 : 0;
    if (selection < 0 || selection >= levels) selection = 0;
    binning_choice->SetSelection(selection);
}

void UI__Korvinex_Capture::Discover_Roi() {
    // With flag 82 set, the region is neither read nor moved; Reset_Software_Controls is skipped
    // under the same flag.
    if (feature_flags[82] != 0) return;
    int start_x = 0;
    int start_y = 0;
    // The call serves as a test of whether the camera reports a region at all; zero ends the step.
    // The two coordinates are not used further, because the position comes from Centre_Roi below.
    if (Camera_Processor->Get_Roi_Start(start_x, start_y) == 0) return;
    feature_flags[44] = 1;
    uint16_t max_width = 0;
    uint16_t max_height = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    Camera_Processor->Get_Max_Frame_Size(max_width, max_height);
    Camera_Processor->Get_Frame_Size(width, height);
    // Slider ranges, positions, capture state and text fields all take their numbers from this one
    // layout, so they cannot disagree. When the region is not movable, both sliders are disabled
    // and roi_enabled becomes false.
    const CP::Roi_Layout roi = CP::Centre_Roi(max_width, max_height, width, height);
    // The slider position is the region's origin in frame pixels, as
    // everywhere else that moves the region.
    if (roi_horizontal_slider != nullptr) {
        roi_horizontal_slider->SetRange(0, roi.range_x);
        roi_horizontal_slider->SetValue(roi.x);
        roi_horizontal_slider->Enable(roi.movable);
        roi_horizontal_slider->Set_Default_Value(roi.x);
    }
    if (roi_vertical_slider != nullptr) {
        roi_vertical_slider->SetRange(0, roi.range_y);
        roi_vertical_slider->SetValue(roi.y);
        roi_vertical_slider->Enable(roi.movable);
        roi_vertical_slider->Set_Default_Value(roi.y);
    }
    // The state is written before the change is posted, so that whoever handles Apply_Roi finds
    // the new origin in place. Posted first, it could be handled with the previous region.
    capture_state.roi_enabled.exchange(roi.movable);
    capture_state.roi_y.exchange(roi.y);
    capture_state.roi_x.exchange(roi.x);
    capture_state.Post_Change(Pending_Change::Apply_Roi);
    Show_In_Field(roi_horizontal_field, wxString::Format("%d", roi.x));
    Show_In_Field(roi_vertical_field, wxString::Format("%d", roi.y));
}

// Records whether the frames are raw Bayer data and, if so, their pattern. Otherwise the flag and
// raw_bayer are cleared, and the stored pattern is not touched.
void UI__Korvinex_Capture::Discover_Bayer() {
    if (Camera_Processor->Is_Raw_Bayer()) {
        feature_flags[43] = 1;
        capture_state.raw_bayer.exchange(true);
        const int pattern = Camera_Processor->Get_Bayer_Pattern();
        capture_state.bayer_pattern.exchange(pattern);
        // The pattern number doubles as the index into the list, so it is checked against the
        // number of entries. One outside the list stays in the capture state but selects nothing.
        if (bayer_pattern_choice != nullptr && pattern >= 0 &&
            pattern < static_cast<int>(bayer_pattern_choice->GetCount()))
            bayer_pattern_choice->SetSelection(pattern);
        if (dslr_processing_row != nullptr)
            dslr_processing_row->ShowItems(camera_mode == Korvinex::Camera_Mode_Dslr);
    } else {
        feature_flags[43] = 0;
        capture_state.raw_bayer.exchange(false);
    }
}

// Flag 39 follows the pixel format in use, so it can change when the loop restarts with another
// format. Flag 40 depends on what the camera offers.
void UI__Korvinex_Capture::Discover_Bit_Mapping() {
    feature_flags[39] = Camera_Processor->Is_16_Bit_Format() ? 1 : 0;
    feature_flags[40] = Control_Offered(40) ? 1 : 0;
    if (camera_mode == Korvinex::Camera_Mode_Indi) {
        // Setting a check box from code sends no event in wxWidgets, so the capture state has to
        // be switched on separately in the next step.
        if (preview_stretch_check != nullptr) preview_stretch_check->SetValue(true);
        capture_state.endpoint_trim.exchange(true);
    }
}

// With control 41 on offer, the user's flip settings are left alone. Without it, both boxes and
// flip_mode are reset together, so a flip chosen for an earlier camera is not carried over to one
// that cannot do it.
void UI__Korvinex_Capture::Discover_Flip() {
    if (Control_Offered(41)) {
        feature_flags[41] = 1;
        return;
    }
    feature_flags[41] = 0;
    if (flip_horizontal_check != nullptr) flip_horizontal_check->SetValue(false);
    if (flip_vertical_check != nullptr) flip_vertical_check->SetValue(false);
    capture_state.flip_mode.exchange(0);
}

void UI__Korvinex_Capture::Discover_Greyscale_Transform() {
    feature_flags[37] = Control_Offered(37) ? 1 : 0;
}

// The flag is written first so that the panel is refreshed with the new answer already in place.
void UI__Korvinex_Capture::Discover_Control_36() {
    feature_flags[36] = Control_Offered(36) ? 1 : 0;
    Refresh_Control_Panel();
}

void UI__Korvinex_Capture::Discover_Control_22() {
    feature_flags[22] = Control_Offered(22) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Software image controls back to neutral

void UI__Korvinex_Capture::Reset_Software_Controls() {
    if (feature_flags[82] != 0) return;
    // Flags 53 and 56 are set without asking the camera, whereas 54, 55 and 75 depend on what it
    // offers.
    feature_flags[53] = 1;
    feature_flags[56] = 1;
    feature_flags[54] = Control_Offered(54) ? 1 : 0;
    // 255 is the middle of the 0 to 510 range, the same position that the contrast row below gets
    // and shows as "0".
    capture_state.software_contrast.exchange(255);

    // One line of the table below. The text is held separately because the slider position is not
    // the number shown: gamma at 10 reads "1", gain at 100 reads "1.0" and brightness at 255 reads
    // "0". With reset_default false, as for the gain, the slider's own default position is left
    // unchanged.
    struct Software_Row {
        int slider_id;
        int field_id;
        int minimum;
        int maximum;
        int position;
        const char* text;
        bool reset_default;
    };
    const Software_Row rows[] = {
        {Main_Id::Slider_Software_Gamma, 16021, 1, 70, 10, "1", true},
        {Main_Id::Slider_Software_Brightness, 16023, 0, 510, 255, "0", true},
        {Main_Id::Slider_Software_Contrast, 16022, 0, 510, 255, "0", true},
        {Main_Id::Slider_Software_Gain, 16020, 0, 300, 100, "1.0", false},
    };
    for (const Software_Row& row : rows) {
        // Widgets are found by the distance of their id from a first id: sliders from
        // Slider_Software_Gamma, fields from 16020, so field 16023 is entry 3. The ids must
        // therefore stay within the arrays, and renumbering them would move the lookups.
        yqSlider* slider = software_sliders[row.slider_id - Main_Id::Slider_Software_Gamma];
        if (slider != nullptr) {
            slider->SetRange(row.minimum, row.maximum);
            slider->SetValue(row.position);
            if (row.reset_default) slider->Set_Default_Value(row.position);
        }
        Show_In_Field(software_fields[row.field_id - 16020], row.text);
    }

    feature_flags[55] = Control_Offered(55) ? 1 : 0;
    capture_state.software_controls_saved.exchange(false);
    if (software_save_check != nullptr) software_save_check->SetValue(false);
    if (software_controls_check != nullptr)
        software_controls_check->SetLabel("Software Controls (Non Destructive)");

    // This number goes to the camera as it stands, without Map_Control_Id, so Control_Offered
    // cannot be used for it.
    feature_flags[75] = Camera_Processor->Is_Control_Available(2021072801) ? 1 : 0;
    if (software_wb_save_check != nullptr)
        software_wb_save_check->Show(!Camera_Processor->Is_16_Bit_Format());
    // Only a state of 2 is lowered to 1, together with clearing the save box; other states stay as
    // they are.
    if (capture_state.software_wb.load() == 2) {
        capture_state.software_wb.exchange(1);
        if (software_wb_save_check != nullptr) software_wb_save_check->SetValue(false);
    }
}

// ---------------------------------------------------------------------------
// The whole population

void UI__Korvinex_Capture::Populate_Controls() {
    // Needs a connected camera and a processor, and otherwise returns with nothing changed. The
    // capture button is disabled before the first step and is not enabled again in this method.
    if (!camera_connected.load() || Camera_Processor == nullptr) return;
    if (capture_button != nullptr) capture_button->Enable(false);
    Log_Line("[MAIN] Populating the controls", 37);
    feature_flags[73] = 1;
    feature_flags[74] = 1;

    try {
        const auto step = [this](const std::function<void()>& discover) {
            Run_Discovery_Step(this, discover);
        };
        // The value rows must be filled before the automatic modes are shown on them. The other
        // way round, Setup_Value_Control would write its numbers over what the gain, exposure and
        // white balance rows display for a running automatic mode.
        step([this] { Discover_Exposure_Range(); });
        step([this] { Discover_Auto_Modes(); });
        step([this] { Discover_Bandwidth(); });
        step([this] { Discover_High_Speed(); });
        step([this] { Discover_Thermal(); });
        step([this] { Discover_Fast_Preview(); });
        step([this] { Discover_Shutter_State(); });
        step([this] { Discover_Binning(); });
        step([this] { Discover_Roi(); });
        step([this] { Discover_Bayer(); });
        step([this] { Discover_Bit_Mapping(); });
        step([this] { Discover_Flip(); });
        step([this] { Discover_Greyscale_Transform(); });
        feature_flags[52] = 1;
        step([this] { Reset_Software_Controls(); });
        step([this] { Discover_Control_36(); });
        // The exposure step has only flagged the available controls of a DSLR; this call sets them
        // up.
        if (camera_mode == Korvinex::Camera_Mode_Dslr) Setup_Dslr_Controls();
        step([this] { Discover_Control_22(); });
        feature_flags[76] = 1;
    } catch (const std::exception& e) {
        // An exception that arrives here ends the population: menus, layout and remembered
        // selections are not brought up to date, and controls_populated is not set by this run.
        wxMessageBox("Initialisation Error.\n\n" + wxString::FromUTF8(e.what()), "Error",
                     wxOK | wxICON_ERROR, this);
        return;
    }

    // A restart skips this block, so the menu entries keep the state that goes with calibration
    // frames already loaded.
    if (feature_flags[81] == 0) {
        // A new camera starts without realtime calibration (nothing loaded yet).
        Menu_Enable(Main_Id::Menu_Realtime_Flat, false);
        Menu_Enable(Main_Id::Menu_Realtime_Dark, false);
        for (int id : {Main_Id::Menu_Capture_Flats, Main_Id::Menu_Load_Flat,
                       Main_Id::Menu_Capture_Dark, Main_Id::Menu_Capture_Bias,
                       Main_Id::Menu_Load_Dark})
            Menu_Enable(id, true);
    }
    Relayout();

    // The frame set-up now in use; a choice that moves away from it restarts the loop.
    if (resolution_choice != nullptr) resolution_selection = resolution_choice->GetSelection();
    if (pixel_format_choice != nullptr) format_selection = pixel_format_choice->GetSelection();
    // Read only after Discover_Binning has rebuilt the list. A selection remembered from before
    // could differ from the one now shown and pass for a change made by the user.
    if (binning_choice != nullptr) binning_selection = binning_choice->GetSelection();

    if (!long_exposure_mode) Show_Short_Exposure_Mode();
    Hide_Section_Sizers();
    // Set last, when rows, ranges and selections are in place, so that code testing this flag does
    // not meet half-filled controls.
    capture_state.controls_populated.exchange(true);
    Log_Line("[MAIN] Controls Populated", 37);
}
