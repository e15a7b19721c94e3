// The values held in Capture_State go back to the camera once its first
// frame has arrived: the population has filled them from the camera's
// defaults, or kept the user's values across a restart.

#include "capture/cam_processor.h"
#include "core/log.h"
#include "ui/main/window/korvinex_capture.h"

using Korvinex::Control_Not_Available;

// Returns the held value as 64 bits because the exposure needs them; the other controls are 32-bit
// values found through Control_Field. A number outside 1 to 17, or one without a field, gives 0.
int64_t UI__Korvinex_Capture::Control_Value(int control) {
    if (control == 3) return capture_state.exposure.load();
    if (control < 1 || control > 17) return 0;
    std::atomic<int32_t>* field = capture_state.Control_Field(control);
    return field != nullptr ? field->load() : 0;
}

// For controls 1 and 2 the held value is not used. Control 2 is sent as 0 with a 16-bit format and
// as 1 otherwise, and control 1 is sent as 0. Other controls send the value they were given, under
// the id the caller has already mapped.
void UI__Korvinex_Capture::Apply_Qhy_Default(int control, int sdk_id, int value) {
    if (control == 2) {
        const int high_speed = Camera_Processor->Is_16_Bit_Format() ? 0 : 1;
        Camera_Processor->Set_Control(Camera_Processor->Map_Control_Id(2), high_speed,
                                      Control_Name(2));
        if (usb_speed_slider != nullptr) usb_speed_slider->SetValue(high_speed);
        // ChangeValue, unlike SetValue, sends no text event, so showing the number does not run a
        // handler as if the user had typed it.
        if (usb_speed_field != nullptr) usb_speed_field->ChangeValue(wxString::Format("%d", high_speed));
        if (usb_bandwidth_field != nullptr) usb_bandwidth_field->ChangeValue("0");
        if (usb_bandwidth_slider != nullptr) usb_bandwidth_slider->SetValue(0);
    } else if (control == 1) {
        Camera_Processor->Set_Control(Camera_Processor->Map_Control_Id(1), 0, Control_Name(1));
    } else {
        Camera_Processor->Set_Control(sdk_id, value, Control_Name(control));
    }
}

// Sends the numbered values first, then the automatic modes, then any thermal settings to be
// restored. Exceptions are caught control by control, so one refusal is logged and the rest still
// go out. In DSLR mode it returns at once and defaults_set is not touched.
void UI__Korvinex_Capture::Set_Default_Controls() {
    if (Camera_Processor == nullptr || camera_mode == Korvinex::Camera_Mode_Dslr) return;
    Log_Line("[MAIN] Setting default control values", 37);
    const bool qhy = camera_mode == Korvinex::Camera_Mode_Qhy;

    for (int n = 1; n <= 17; ++n) {
        try {
            const int id = Camera_Processor->Map_Control_Id(n);
            const int64_t value = Control_Value(n);
            // A control is left out when it is unmapped, when no value is held for it, or when
            // discovery cleared its flag; in that last case the held value was not matched to a
            // range of this camera.
            if (id == Control_Not_Available || value == Control_Not_Set || feature_flags[size_t(n)] == 0)
                continue;
            // The SVBONY library sets its white balance itself.
            if (camera_mode == Korvinex::Camera_Mode_Svbony && n >= 11 && n <= 13) continue;
            // For the two USB controls an automatic mode takes precedence, even on a QHY camera;
            // the fixed values of Apply_Qhy_Default apply only without one.
            if (n <= 2) {
                if (Camera_Processor->Has_Auto_Mode(id))
                    Apply_USB_Auto(n);
                else if (qhy)
                    Apply_Qhy_Default(n, id, static_cast<int>(value));
                else
                    Camera_Processor->Set_Control(id, static_cast<int>(value), Control_Name(n));
            } else if (qhy) {
                // This test stands before the one for the exposure, so on a QHY camera control 3
                // goes through Set_Control as well and not through Set_Exposure.
                Apply_Qhy_Default(n, id, static_cast<int>(value));
            } else if (n == 3) {
                Camera_Processor->Set_Exposure(value);
            } else {
                Camera_Processor->Set_Control(id, static_cast<int>(value), Control_Name(n));
            }
        } catch (...) {
            Log_Line("[MAIN] Unable to set the default parameter for control number " +
                         std::to_string(n),
                     31);
        }
    }

    // The switches follow the values on purpose: sent first, an automatic mode could be met by a
    // manual gain or exposure arriving after it. The flags are those stored by
    // Discover_Auto_Modes, unless changed since.
    const struct {
        int control;
        const std::atomic<bool>* flag;
        const char* failure;
    } automatic[] = {
        {45, &capture_state.control_45_on, "[MAIN] Unable to set automatic Gain"},
        {46, &capture_state.control_46_on, "[MAIN] Unable to set automatic Exposure"},
        {47, &capture_state.control_47_on, "[MAIN] Unable to set automatic White Balance"},
    };
    for (const auto& row : automatic) {
        try {
            if (!Control_Offered(row.control)) continue;
            Camera_Processor->Set_Control(Camera_Processor->Map_Control_Id(row.control),
                                          row.flag->load() ? 1 : 0, "");
        } catch (...) {
            Log_Line(row.failure, 31);
        }
    }

    // This happens once per request: the flag is cleared after the pass even if a control failed,
    // so the next run does not send the old settings again. A setting that was never chosen is
    // Control_Not_Set and is skipped.
    if (restore_thermal) {
        const struct {
            int control;
            int32_t value;
        } thermal[] = {{24, cooler_state_selection},
                       {32, cooling_fan_selection},
                       {25, remembered_cooler_target},
                       {33, dew_heater_selection}};
        for (const auto& row : thermal) {
            try {
                if (row.value == Control_Not_Set || !Control_Offered(row.control)) continue;
                Camera_Processor->Set_Control(Camera_Processor->Map_Control_Id(row.control),
                                              row.value, "");
            } catch (...) {
                Log_Line("[MAIN] Unable to restore the thermal control number " +
                             std::to_string(row.control),
                         31);
            }
        }
        restore_thermal = false;
        Poll_Cooler_Status();
    }

    capture_state.defaults_set.exchange(true);
    Log_Line("[MAIN] Set camera default control values", 37);
}
