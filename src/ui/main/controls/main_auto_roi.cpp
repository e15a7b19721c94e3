// The camera's automatic exposure and gain, switched by their two buttons;
// the region of interest drawn on the preview, nudged with Shift and the
// arrow keys and read back from the camera; the USB speed control parked
// during long exposures; and the 16-bit brightness multiplier of the preview.

#include <algorithm>
#include <string>
#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_helpers.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/controls/value_entry.h"

using Korvinex::Control_Not_Available;

namespace {

constexpr int Usb_Speed_Control = 2;
constexpr int Auto_Gain_Control = 45;
constexpr int Auto_Exposure_Control = 46;

void Enable_If(wxWindow* window, bool enable) {
    if (window != nullptr) window->Enable(enable);
}

// A position held within a slider's range; unchanged without a slider.
int Within_Slider(const wxSlider* slider, int position) {
    if (slider == nullptr) return position;
    return std::clamp(position, slider->GetMin(), std::max(slider->GetMin(), slider->GetMax()));
}

std::string Roi_Text(const char* what, int width, int height, int x, int y, bool corrected) {
    return std::string(what) + std::to_string(width) + "x" + std::to_string(height) +
           " Position X=" + std::to_string(x) + ", Y=" + std::to_string(y) +
           " Resolution corrected: " + (corrected ? "1" : "0");
}

}  // namespace

// ---------------------------------------------------------------------------
// Automatic exposure and gain

void UI__Korvinex_Capture::On_Auto_Exposure_Button(wxCommandEvent&) {
    if (Camera_Processor == nullptr) return;
    const bool was_on = capture_state.control_46_on.exchange(!capture_state.control_46_on.load());
    Set_Auto_Exposure(!was_on);
}

void UI__Korvinex_Capture::On_Auto_Gain_Button(wxCommandEvent&) {
    if (Camera_Processor == nullptr) return;
    const bool was_on = capture_state.control_45_on.exchange(!capture_state.control_45_on.load());
    Set_Auto_Gain(!was_on);
}

void UI__Korvinex_Capture::Set_Auto_Exposure(bool on) {
    if (Camera_Processor == nullptr) return;
    // Camera profiles call this directly: the flag the capture thread reads
    // follows the request, and goes back if the camera refuses it.
    capture_state.control_46_on.exchange(on);
    std::string failure;
    bool refused = false;
    try {
        const int id = Camera_Processor->Map_Control_Id(Auto_Exposure_Control);
        Camera_Processor->Set_Control(id, on ? 1 : 0, Control_Name(Auto_Exposure_Control));
    } catch (...) {
        refused = true;
        failure = Current_Exception_Text();
    }
    if (!refused) {
        Show_Auto_Exposure_State(on, !on);
        Enable_If(exposure_field, !on);
        return;
    }
    wxMessageBox(wxString(on ? "The camera rejected your automatic exposure request. Falling back "
                               "to the previous value.\n\n"
                             : "The camera rejected your manual exposure request. Falling back to "
                               "the previous value.\n\n") +
                     wxString::FromUTF8(failure),
                 "Notice", wxOK | wxICON_INFORMATION, this);
    capture_state.control_46_on.exchange(!on);
    Show_Auto_Exposure_State(!on, on);
}

void UI__Korvinex_Capture::Set_Auto_Gain(bool on) {
    if (Camera_Processor == nullptr) return;
    capture_state.control_45_on.exchange(on);
    Show_Auto_Gain_State(on, !on);
    std::string failure;
    try {
        const int id = Camera_Processor->Map_Control_Id(Auto_Gain_Control);
        Camera_Processor->Set_Control(id, on ? 1 : 0, Control_Name(Auto_Gain_Control));
        return;
    } catch (...) {
        failure = Current_Exception_Text();
    }
    wxMessageBox("The camera rejected your command. Falling back to the previous value.\n\n" +
                     wxString::FromUTF8(failure),
                 "Notice", wxOK | wxICON_INFORMATION, this);
    capture_state.control_45_on.exchange(!on);
    Show_Auto_Gain_State(!on, on);
}

void UI__Korvinex_Capture::Show_Auto_Exposure_State(bool on, bool restore) {
    if (auto_exposure_button != nullptr)
        auto_exposure_button->SetLabel(on ? "Auto Exposure: ON" : "Auto Exposure: OFF");
    Enable_If(exposure_slider, !on);
    Enable_If(exposure_scale_choice, !on);
    if (on) {
        if (exposure_slider != nullptr) exposure_slider->Set_Value64(exposure_slider->Get_Min64());
        Show_In_Field(exposure_field, "AUTO");
        return;
    }
    if (!restore) return;
    const int64_t exposure = capture_state.exposure.load();
    if (exposure_slider != nullptr) exposure_slider->Set_Value64(exposure);
    const int units = Camera_Processor != nullptr ? Camera_Processor->Get_Exposure_Units()
                                                  : capture_state.exposure_units.load();
    Show_In_Field(exposure_field,
                  wxString::FromUTF8(Value_Entry::Exposure_Ms_Text(exposure, units)));
}

void UI__Korvinex_Capture::Show_Auto_Gain_State(bool on, bool restore) {
    if (auto_gain_button != nullptr)
        auto_gain_button->SetLabel(on ? "Auto Gain: ON" : "Auto Gain: OFF");
    Enable_If(gain_slider, !on);
    // The gain field stays usable: a typed gain is the way back to manual.
    if (on) {
        if (gain_slider != nullptr) gain_slider->SetValue(gain_slider->GetMin());
        Show_In_Field(gain_field, "AUTO");
        return;
    }
    if (!restore) return;
    const int gain = capture_state.control_values.gain.load();
    // A gain the camera never had leaves the row as it is.
    if (gain == Control_Not_Set) return;
    if (gain_slider != nullptr) gain_slider->SetValue(gain);
    Show_In_Field(gain_field, Value_Field_Text(Pending_Change::Gain, gain, true));
}

// ---------------------------------------------------------------------------
// Region of interest

void UI__Korvinex_Capture::Set_ROI(wxCommandEvent&) {
    if (Camera_Processor == nullptr || !camera_connected.load()) return;
    bool movable = false;
    try {
        movable = Camera_Processor->Has_Roi_Start();
    } catch (...) {
        Log_Line("[MAIN] Unable to read the region of interest: " + Current_Exception_Text(), 31);
    }
    if (!movable) {
        wxMessageBox("The connected camera does not support Region of Interest", "Information",
                     wxOK | wxICON_INFORMATION, this);
        return;
    }
    const int width = capture_state.roi_size.width.load();
    const int height = capture_state.roi_size.height.load();
    // The rectangle lies on the frame shown, which may itself be a region
    // of the sensor: its origin on the sensor is the frame's start plus its own.
    int frame_x = 0;
    int frame_y = 0;
    try {
        if (!Camera_Processor->Get_Roi_Start(frame_x, frame_y)) frame_x = frame_y = 0;
    } catch (...) {
        Log_Line("[MAIN] Unable to read the region of interest: " + Current_Exception_Text(), 31);
        Log_Line("[MAIN] Failed to set ROI", 37);
        return;
    }
    const int x = frame_x + capture_state.roi_drag_rect.start_x.load();
    const int y = frame_y + capture_state.roi_drag_rect.start_y.load();
    Log_Line("[MAIN] " + Roi_Text("Requested Resolution: ", width, height, x, y, false), 37);
    // A rectangle of no area, or one no frame size can hold, is no frame size.
    if (width < 1 || height < 1 || width > 65535 || height > 65535 || x < 0 || y < 0) {
        Log_Line("[MAIN] Failed to set ROI", 37);
        return;
    }
    uint16_t fitted_width = static_cast<uint16_t>(width);
    uint16_t fitted_height = static_cast<uint16_t>(height);
    bool corrected = false;
    Camera_Processor->Fit_Resolution(fitted_width, fitted_height, corrected);
    const std::string actual =
        Roi_Text("Actual Resolution: ", fitted_width, fitted_height, x, y, corrected);
    Log_Line("[MAIN] Setting ROI values to: " + actual, 37);

    // What a refused change puts back: the next restart must not pick up a
    // size the user was told was not set.
    const uint16_t old_width = custom_width;
    const uint16_t old_height = custom_height;
    const bool old_changed = resolution_changed;
    const uint8_t old_custom = feature_flags[69];
    custom_width = fitted_width;
    custom_height = fitted_height;
    resolution_changed = true;
    int custom_entry = wxNOT_FOUND;
    if (resolution_choice != nullptr) {
        custom_entry = resolution_choice->FindString("Custom Resolution");
        if (custom_entry != wxNOT_FOUND) resolution_choice->SetSelection(custom_entry);
    }
    feature_flags[69] = 1;

    if (!Restart_After_Change(false)) {
        custom_width = old_width;
        custom_height = old_height;
        resolution_changed = old_changed;
        feature_flags[69] = old_custom;
        if (resolution_choice != nullptr && resolution_selection >= 0 &&
            resolution_selection < static_cast<int>(resolution_choice->GetCount()))
            resolution_choice->SetSelection(resolution_selection);
        Log_Line("[MAIN] Failed to set ROI", 37);
        return;
    }
    if (custom_entry != wxNOT_FOUND) resolution_selection = custom_entry;
    Show_In_Field(roi_horizontal_field, wxString::Format("%d", x));
    Show_In_Field(roi_vertical_field, wxString::Format("%d", y));
    if (roi_horizontal_slider != nullptr) roi_horizontal_slider->SetValue(x);
    if (roi_vertical_slider != nullptr) roi_vertical_slider->SetValue(y);
    // The origin is the drawn one, as the sliders and fields show it.
    capture_state.roi_x.exchange(x);
    capture_state.roi_y.exchange(y);
    capture_state.Post_Change(Pending_Change::Apply_Roi);
    Log_Line("[MAIN] ROI has been set to: " + actual, 37);
}

void UI__Korvinex_Capture::Nudge_Roi(int step_x, int step_y) {
    if (Camera_Processor == nullptr) return;
    // Held within the room the sliders give, so that the region never runs
    // off the sensor and the camera never sees a start it must refuse.
    const int x = Within_Slider(roi_horizontal_slider, capture_state.roi_x.load() + step_x);
    const int y = Within_Slider(roi_vertical_slider, capture_state.roi_y.load() + step_y);
    capture_state.roi_x.exchange(x);
    capture_state.roi_y.exchange(y);
    capture_state.Post_Change(Pending_Change::Apply_Roi);
    Show_In_Field(roi_vertical_field, wxString::Format("%d", y));
    Show_In_Field(roi_horizontal_field, wxString::Format("%d", x));
    if (roi_horizontal_slider != nullptr) roi_horizontal_slider->SetValue(x);
    if (roi_vertical_slider != nullptr) roi_vertical_slider->SetValue(y);
}

void UI__Korvinex_Capture::On_Roi_Sync(wxCommandEvent&) {
    if (Camera_Processor == nullptr) return;
    try {
        int x = 0;
        int y = 0;
        if (!Camera_Processor->Get_Roi_Start(x, y)) return;
        if (roi_horizontal_slider != nullptr) {
            roi_horizontal_slider->SetValue(x);
            Show_In_Field(roi_horizontal_field,
                          wxString::Format("%d", roi_horizontal_slider->GetValue()));
        }
        if (roi_vertical_slider != nullptr) {
            roi_vertical_slider->SetValue(y);
            Show_In_Field(roi_vertical_field,
                          wxString::Format("%d", roi_vertical_slider->GetValue()));
        }
    } catch (...) {
        wxMessageBox("Warning\n\nUnable to update the ROI sliders, you can try right clicking the "
                     "ROI sliders to reset to default",
                     "Error", wxOK | wxICON_ERROR, this);
    }
}

// ---------------------------------------------------------------------------
// USB speed in long exposure mode

void UI__Korvinex_Capture::On_Usb_Long_Mode(wxCommandEvent& event) {
    if (Camera_Processor == nullptr) return;
    try {
        int value = 0;
        if (event.GetInt() == 1) {
            Enable_If(usb_speed_slider, false);
            Show_In_Field(usb_speed_field, "LX");
        } else {
            if (usb_speed_slider != nullptr) value = usb_speed_slider->GetValue();
            Show_In_Field(usb_speed_field, wxString::Format("%d", value));
            Enable_If(usb_speed_slider, true);
        }
        const int id = Camera_Processor->Map_Control_Id(Usb_Speed_Control);
        // A camera without the control has nothing to park.
        if (id == Control_Not_Available) return;
        Camera_Processor->Set_Control(id, value, Control_Name(Usb_Speed_Control));
        Log_Line_Value("[MAIN] Set USB control value to ", value, 37);
    } catch (...) {
        wxMessageBox("Unable to apply USB speed value:\n\n" +
                         wxString::FromUTF8(Current_Exception_Text()),
                     "Error", wxOK | wxICON_ERROR, this);
    }
}

// ---------------------------------------------------------------------------
// 16-bit brightness

void UI__Korvinex_Capture::On_Brightness_16(wxCommandEvent&) { Apply_Brightness_16(); }

void UI__Korvinex_Capture::Apply_Brightness_16() {
    int multiplier = 1;
    if (brightness_16_choice != nullptr && brightness_16_choice->GetSelection() >= 1) {
        long value = 1;
        if (brightness_16_choice->GetStringSelection().ToLong(&value) && value >= 1 && value <= 64)
            multiplier = static_cast<int>(value);
    }
    capture_state.brightness_16.exchange(multiplier);
}
