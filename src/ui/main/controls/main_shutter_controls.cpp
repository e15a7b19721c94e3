// The mechanical shutter and fast-preview controls of cameras that report
// them: the shutter opened or closed by hand or left automatic, fast preview
// switched on or off, and the states the camera's engine reports back.

#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"

namespace {

// The generic control numbers of the fast preview, the shutter state and
// the shutter mode.
constexpr int Control_Fast_Preview = 23;
constexpr int Control_Shutter_State = 34;
// The state control is sent 0 or 1; the mode control is also sent 2, which stands for automatic.
constexpr int Control_Shutter_Mode = 35;

}  // namespace

// Replaces the "Wait..." left by the handlers below with the state carried by the event. A number
// outside 0 to 2 is shown as an error, so that the field does not go on showing an outdated state.
void UI__Korvinex_Capture::On_Shutter_State(wxCommandEvent& event) {
    if (shutter_state_field == nullptr) return;
    switch (event.GetInt()) {
        case 0: shutter_state_field->ChangeValue("CLOSED"); break;
        case 1: shutter_state_field->ChangeValue("OPEN"); break;
        case 2: shutter_state_field->ChangeValue("<AUTO>"); break;
        default: shutter_state_field->ChangeValue("< ERROR >"); break;
    }
}

// Only 0 and 1 have a meaning here; 2, which is automatic for the shutter, counts as an error.
void UI__Korvinex_Capture::On_Fast_Preview_State(wxCommandEvent& event) {
    if (fast_preview_field == nullptr) return;
    switch (event.GetInt()) {
        case 0: fast_preview_field->ChangeValue("INACTIVE"); break;
        case 1: fast_preview_field->ChangeValue("ACTIVE"); break;
        default: fast_preview_field->ChangeValue("< ERROR >"); break;
    }
}

// Serves both check boxes and tells them apart by the event's id. The name is filled in before the
// camera is called, so that the message in the handler can say which setting failed.
void UI__Korvinex_Capture::On_Camera_Check(wxCommandEvent& event) {
    Refresh();
    Update();
    if (Camera_Processor == nullptr) return;
    std::string name;
    try {
        if (event.GetId() == Main_Id::Check_Fast_Preview && fast_preview_check != nullptr) {
            name = "FAST_PREVIEW";
            Camera_Processor->Set_Control(Camera_Processor->Map_Control_Id(Control_Fast_Preview),
                                          fast_preview_check->GetValue() ? 1 : 0, "");
            if (fast_preview_field != nullptr) fast_preview_field->ChangeValue("Wait...");
        } else if (event.GetId() == Main_Id::Check_Shutter_State && shutter_state_check != nullptr) {
            // In automatic mode the camera works its shutter itself.
            if (shutter_mode_choice != nullptr && shutter_mode_choice->GetSelection() == 0) {
                // Selection 0 is the manual mode. With another selection no shutter command is
                // sent, but the field below still changes to "Wait...".
                name = "SHUTTER_STATE";
                Camera_Processor->Set_Control(Camera_Processor->Map_Control_Id(Control_Shutter_State),
                                              shutter_state_check->GetValue() ? 1 : 0, "");
            }
            if (shutter_state_field != nullptr) shutter_state_field->ChangeValue("Wait...");
        }
        // Ends the running exposure, so the new setting does not have to wait for a long one to
        // finish. An exception from Set_Control skips this, and the exposure then runs on.
        Camera_Processor->Cancel_Exposure(0);
    } catch (const std::exception& e) {
        wxMessageBox("Unable to set the parameter:\n\n" + wxString::FromUTF8(name) + " | " +
                         wxString::FromUTF8(e.what()),
                     "Error", wxOK | wxICON_ERROR, this);
    }
}

// Selection 0 is manual and anything else automatic. The check box is usable only in manual mode,
// because On_Camera_Check sends the shutter state only then.
void UI__Korvinex_Capture::On_Shutter_Mode(wxCommandEvent&) {
    if (Camera_Processor == nullptr || shutter_mode_choice == nullptr) return;
    try {
        if (shutter_mode_choice->GetSelection() != 0) {
            if (shutter_state_check != nullptr) {
                shutter_state_check->Enable(false);
                shutter_state_check->SetToolTip(
                    "This option is grayed out because the shutter is in automatic mode.");
            }
            Camera_Processor->Set_Control(Camera_Processor->Map_Control_Id(Control_Shutter_Mode), 2, "");
        } else {
            if (shutter_state_check != nullptr) {
                shutter_state_check->SetToolTip("This checkbox will open or close the camera mechanical shutter.");
                shutter_state_check->Enable(true);
                // The box is cleared before its value is read for the call below, so the return to
                // manual mode sends 0. SetValue sends no event, so On_Camera_Check does not run as
                // well.
                shutter_state_check->SetValue(false);
            }
            Camera_Processor->Set_Control(Camera_Processor->Map_Control_Id(Control_Shutter_Mode),
                                          shutter_state_check != nullptr && shutter_state_check->GetValue() ? 1 : 0,
                                          "");
        }
        // Reached only when the camera accepted the mode; after an exception the field keeps its
        // earlier text.
        if (shutter_state_field != nullptr) shutter_state_field->ChangeValue("Wait...");
    } catch (const std::exception& e) {
        wxMessageBox("Unable to change the shutter mode:\n\n" + wxString::FromUTF8(e.what()), "Warning",
                     wxOK | wxICON_WARNING, this);
    }
}
