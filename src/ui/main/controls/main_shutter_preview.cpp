// The "Fast Preview" and "Shutter State" rows of a camera with a fast
// preview mode and a mechanical shutter (the Atik cameras): the user's
// switches go to the camera, and the fields show what the engine's
// read-back reports.

#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_helpers.h"
#include "ui/main/window/main_ids.h"

namespace {

constexpr int Control_Fast_Preview = 23;
constexpr int Control_Shutter_State = 34;
constexpr int Control_Shutter_Mode = 35;
// The same number that Shutter_Text shows as "<AUTO>", so the mode sent and the state read back
// share one numbering.
constexpr int Shutter_Automatic = 2;

// Returns string literals, which stay valid for the whole run and are never freed. The default
// covers numbers outside 0 to 2, since the value comes from an event and is not checked before.
const char* Shutter_Text(int value) {
    switch (value) {
        case 0: return "CLOSED";
        case 1: return "OPEN";
        case 2: return "<AUTO>";
        default: return "< ERROR >";
    }
}

const char* Fast_Preview_Text(int value) {
    switch (value) {
        case 0: return "INACTIVE";
        case 1: return "ACTIVE";
        default: return "< ERROR >";
    }
}

}  // namespace

// The event's integer is the state itself; its text takes the place of the "Wait..." written when
// a setting was sent.
void UI__Korvinex_Capture::On_Shutter_State(wxCommandEvent& event) {
    Show_In_Field(shutter_state_field, Shutter_Text(event.GetInt()));
}

void UI__Korvinex_Capture::On_Fast_Preview_State(wxCommandEvent& event) {
    Show_In_Field(fast_preview_field, Fast_Preview_Text(event.GetInt()));
}

// Any id other than Check_Fast_Preview is taken as the shutter box, so a third check box bound to
// this handler would move the shutter. The value comes from the event and not from the widget, so
// the check box pointers are not needed here.
void UI__Korvinex_Capture::On_Camera_Check(wxCommandEvent& event) {
    Update();
    if (Camera_Processor == nullptr) return;
    const bool fast_preview = event.GetId() == Main_Id::Check_Fast_Preview;
    const char* parameter = fast_preview ? "FAST_PREVIEW" : "SHUTTER_STATE";
    const int value = event.IsChecked() ? 1 : 0;
    try {
        if (fast_preview) {
            Camera_Processor->Set_Control(Camera_Processor->Map_Control_Id(Control_Fast_Preview), value,
                                          "Fast Preview");
            Show_In_Field(fast_preview_field, "Wait...");
        } else {
            // In automatic mode the camera moves the shutter itself.
            if (shutter_mode_choice != nullptr && shutter_mode_choice->GetSelection() == 0)
                Camera_Processor->Set_Control(Camera_Processor->Map_Control_Id(Control_Shutter_State), value,
                                              "Shutter State");
            // Also shown in automatic mode, when nothing was sent; the next state event replaces
            // it.
            Show_In_Field(shutter_state_field, "Wait...");
        }
        // The running exposure ends; the next one has the new setting.
        Camera_Processor->Cancel_Exposure(false);
    } catch (...) {
        // Current_Exception_Text has to be called inside the handler, while the exception is still
        // active. Catching everything also covers exceptions that do not derive from
        // std::exception.
        wxMessageBox("Unable to set the parameter:\n\n" + wxString(parameter) + " | " +
                         wxString::FromUTF8(Current_Exception_Text()),
                     "Error", wxOK | wxICON_ERROR, this);
    }
}

void UI__Korvinex_Capture::On_Shutter_Mode(wxCommandEvent&) {
    if (Camera_Processor == nullptr || shutter_mode_choice == nullptr) return;
    try {
        // Mapped inside the try block and before a widget is touched, so an exception from the
        // mapping reaches the message below with the check box unchanged.
        const int id = Camera_Processor->Map_Control_Id(Control_Shutter_Mode);
        // Anything but selection 0 is automatic. The check box is greyed out then because
        // On_Camera_Check would not send its value.
        if (shutter_mode_choice->GetSelection() != 0) {
            if (shutter_state_check != nullptr) {
                shutter_state_check->Enable(false);
                shutter_state_check->SetToolTip("This option is grayed out because the shutter is in automatic mode.");
            }
            Camera_Processor->Set_Control(id, Shutter_Automatic, "Shutter Mode");
        } else {
            int state = 0;
            if (shutter_state_check != nullptr) {
                shutter_state_check->SetToolTip("This checkbox will open or close the camera mechanical shutter.");
                shutter_state_check->Enable(true);
                // Cleared before the state is taken from it, so manual mode starts with 0, the
                // same value that is sent when there is no check box.
                shutter_state_check->SetValue(false);
                state = shutter_state_check->GetValue() ? 1 : 0;
            }
            Camera_Processor->Set_Control(id, state, "Shutter Mode");
        }
        // Written after the camera call, so a failed change leaves the last known state in the
        // field.
        Show_In_Field(shutter_state_field, "Wait...");
    } catch (...) {
        wxMessageBox("Unable to change the shutter mode:\n\n" + wxString::FromUTF8(Current_Exception_Text()),
                     "Warning", wxOK | wxICON_WARNING, this);
    }
}
