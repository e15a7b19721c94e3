// White balance and the buttons that hand a control to the camera: the
// camera's automatic white balance, the one-touch adjustments, the automatic
// USB bandwidth and speed, and the program's own software white balance with
// its two options. Camera calls run here on the user-interface thread; the
// values a one-touch adjustment found are read back by the capture thread and
// shown when its notice arrives (On_Control_Read_Back).

#include <string>
#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_helpers.h"
#include "ui/main/window/main_ids.h"

using Korvinex::Control_Not_Available;

namespace {

// These are generic control numbers; Map_Control_Id translates them before the camera is asked.
constexpr int Control_Auto_WB = 47;
constexpr int Control_One_Push_Gain = 49;
constexpr int Control_One_Push_Exposure = 50;
constexpr int Control_One_Push_WB = 51;
// A one-push control's values are read back under its number plus this.
constexpr int Read_Back_Offset = 21;

}  // namespace

// ---------------------------------------------------------------------------
// The camera's automatic white balance

void UI__Korvinex_Capture::Show_Auto_WB(bool automatic) {
    // WB General, red, green and blue.
    for (int i = 2; i <= 5; ++i) {
        // Automatic mode locks the sliders at 0 and writes AUTO in the fields. Leaving it only
        // unlocks the sliders; positions and numbers come back later through On_Control_Read_Back,
        // which is why White_Balance also posts a read-back.
        if (colour_sliders[i] != nullptr) {
            colour_sliders[i]->Enable(!automatic);
            if (automatic) colour_sliders[i]->SetValue(0);
        }
        if (automatic && colour_fields[i] != nullptr) colour_fields[i]->Set_Committed_Value("AUTO");
    }
    if (auto_wb_button != nullptr)
        auto_wb_button->SetLabel(automatic ? "Auto WB: ON" : "Auto WB: OFF");
}

// Takes the opposite value to Show_Auto_WB, and White_Balance calls the two together. This one
// covers the text fields and the one-touch button, the other the sliders and the mode button's
// label. Calling only one would leave, for example, a locked slider beside a field that still
// takes typing.
void UI__Korvinex_Capture::Enable_Manual_WB(bool manual) {
    if (one_touch_wb_button != nullptr) one_touch_wb_button->Enable(manual);
    for (int i = 2; i <= 5; ++i)
        if (colour_fields[i] != nullptr) colour_fields[i]->Enable(manual);
}

// The flag is set first and the camera asked second. If the camera call for the mode throws, the
// flag, sliders, fields and buttons are all put into the opposite mode, the one still in force, so
// that they agree in either case. Without a camera nothing changes, not even the flag.
void UI__Korvinex_Capture::White_Balance(bool automatic) {
    if (Camera_Processor == nullptr) return;
    capture_state.control_47_on.exchange(automatic);

    if (automatic) {
        try {
            Camera_Processor->Set_Control(Camera_Processor->Map_Control_Id(Control_Auto_WB), 1,
                                          "");
            // Reached only when the camera call did not throw, so the window does not show
            // automatic mode before it is in force.
            Show_Auto_WB(true);
            capture_state.Post_Change(Pending_Change::Read_Back_White_Balance);
            Enable_Manual_WB(false);
        } catch (...) {
            const std::string why = Current_Exception_Text();
            wxMessageBox("The camera rejected your automatic white balance request. Falling back "
                         "to the previous value.\n\n" +
                             wxString::FromUTF8(why),
                         "Notice", wxOK | wxICON_INFORMATION, this);
            capture_state.control_47_on.exchange(false);
            Show_Auto_WB(false);
            Enable_Manual_WB(true);
        }
        return;
    }

    try {
        Camera_Processor->Set_Control(Camera_Processor->Map_Control_Id(Control_Auto_WB), 0, "");
    } catch (...) {
        const std::string why = Current_Exception_Text();
        wxMessageBox("The camera rejected your manual white balance request. Falling back to the "
                     "previous value.\n\n" +
                         wxString::FromUTF8(why),
                     "Notice", wxOK | wxICON_INFORMATION, this);
        // The camera is still balancing by itself, so the window goes back to automatic. The
        // return also skips the one-push adjustment and the read-back, which belong to manual
        // mode.
        capture_state.control_47_on.exchange(true);
        Show_Auto_WB(true);
        Enable_Manual_WB(false);
        return;
    }
    // One adjustment from where the automatic balance left off; only a
    // camera that offers it is asked.
    try {
        const int one_push = Camera_Processor->Map_Control_Id(Control_One_Push_WB);
        if (one_push != Control_Not_Available) Camera_Processor->Set_Control(one_push, 1, "");
    } catch (...) {
        // Only logged, without a message box or a fallback: manual mode is already in force, and a
        // failed adjustment leaves nothing to undo.
        Log_Line("[UI] Unable to run one touch white balance: " + Current_Exception_Text(), 31);
    }
    Show_Auto_WB(false);
    // Posted after the one-push request, so the values are read back only once the adjustment has
    // been asked for. The notice that follows replaces the zeros and the AUTO texts left from
    // automatic mode.
    capture_state.Post_Change(Pending_Change::Read_Back_White_Balance);
    Enable_Manual_WB(true);
}

void UI__Korvinex_Capture::On_Auto_WB_Button(wxCommandEvent&) {
    if (Camera_Processor == nullptr) return;
    // The mode is toggled from the flag, not from the button's label, so the flag must be right
    // after a failure too.
    const bool requested = !capture_state.control_47_on.load();
    capture_state.control_47_on.exchange(requested);
    // On failure the flag goes back to the mode still in force.
    White_Balance(requested);
}

// ---------------------------------------------------------------------------
// One-touch adjustments

void UI__Korvinex_Capture::On_One_Touch(wxCommandEvent& event) {
    // The three buttons share one path: the button id selects the one-push control, and a button
    // not listed here does nothing.
    int control = 0;
    switch (event.GetId()) {
        case Main_Id::Button_One_Touch_Gain: control = Control_One_Push_Gain; break;
        case Main_Id::Button_One_Touch_Exposure: control = Control_One_Push_Exposure; break;
        case Main_Id::Button_One_Touch_WB: control = Control_One_Push_WB; break;
        default: return;
    }
    if (Camera_Processor == nullptr) return;
    try {
        Camera_Processor->Set_Control(Camera_Processor->Map_Control_Id(control), 1, "");
        // Posted only when the camera call did not throw. The sum selects the values to read back:
        // gain 49 + 21 = 70, exposure 50 + 21 = 71, white balance 51 + 21 = 72.
        capture_state.Post_Change(control + Read_Back_Offset);
    } catch (...) {
        wxMessageBox("One touch control failed.\n\n" + wxString::FromUTF8(Current_Exception_Text()),
                     "Warning", wxOK | wxICON_WARNING, this);
    }
}

// ---------------------------------------------------------------------------
// Automatic USB bandwidth and speed

void UI__Korvinex_Capture::Apply_USB_Auto(int control) {
    // Control 1 is the bandwidth and 2 the speed. Refusing other numbers here lets the lines below
    // treat anything that is not 1 as the speed.
    if (Camera_Processor == nullptr || (control != 1 && control != 2)) return;
    const bool automatic = control == 1 ? usb_bandwidth_auto : usb_speed_auto;
    yqSlider* slider = control == 1 ? usb_bandwidth_slider : usb_speed_slider;
    wxTextCtrl* field = control == 1 ? usb_bandwidth_field : usb_speed_field;
    try {
        const int id = Camera_Processor->Map_Control_Id(control);
        if (id == Control_Not_Available) return;
        int value = 0;
        // Made in both modes, since the call also carries the automatic flag. The value it fills
        // in is what slider and field show, unless a stored one replaces it below.
        Camera_Processor->Get_Control_Value(id, value, automatic ? 1 : 0);
        if (!automatic) {
            // With automatic off, a stored value wins over the camera's: if 80 is stored and the
            // camera reports 40, then 80 is sent and shown. If none was ever set, 40 is shown and
            // nothing is sent.
            std::atomic<int32_t>* stored = capture_state.Control_Field(control);
            // A value never set is not sent: the camera keeps the one it has.
            if (stored != nullptr && stored->load() != Control_Not_Set) {
                value = stored->load();
                Camera_Processor->Set_Control(id, value, Control_Name(control));
            } else if (stored != nullptr) {
                // Records the camera's value as the stored one, so the next call finds a real
                // value instead of Control_Not_Set.
                stored->exchange(value);
            }
        }
        if (slider != nullptr) {
            // The slider is locked while the camera decides. An exception above skips this part,
            // leaving slider and field as they were.
            slider->Enable(!automatic);
            slider->SetValue(value);
        }
        if (field != nullptr) {
            field->SetEditable(!automatic);
            field->ChangeValue(wxString::Format("%d", value));
        }
    } catch (...) {
        Log_Line("[MAIN] Unable to set automatic value for the USB control" +
                     Current_Exception_Text(),
                 35);
    }
}

void UI__Korvinex_Capture::Toggle_USB_Auto(int control) {
    if (Camera_Processor == nullptr) return;
    // A reference, so the flip below changes the member itself. Apply_USB_Auto reads that member,
    // so the flip has to come before the call at the end.
    bool& automatic = control == 1 ? usb_bandwidth_auto : usb_speed_auto;
    wxButton* button = control == 1 ? usb_bandwidth_auto_button : usb_speed_auto_button;
    yqSlider* slider = control == 1 ? usb_bandwidth_slider : usb_speed_slider;
    automatic = !automatic;
    if (button != nullptr) button->SetLabel(automatic ? "Auto" : "Off");
    if (slider != nullptr)
        slider->SetToolTip(automatic ? "Click the 'Auto' button to allow changes" : "");
    Apply_USB_Auto(control);
}

void UI__Korvinex_Capture::On_USB_Bandwidth_Auto(wxCommandEvent&) { Toggle_USB_Auto(1); }

void UI__Korvinex_Capture::On_USB_Speed_Auto(wxCommandEvent&) { Toggle_USB_Auto(2); }

// ---------------------------------------------------------------------------
// Software white balance

bool UI__Korvinex_Capture::Software_WB_Save_Allowed() const {
    // False only for raw Bayer data in a debayer mode other than 2; data that is not raw Bayer
    // passes in any mode.
    return !(capture_state.raw_bayer.load() && capture_state.debayer_mode.load() != 2);
}

// In these two modes the next frame can be a long time away, so a changed setting would not be
// seen until then. In the other modes no redraw is requested here.
void UI__Korvinex_Capture::Request_Redraw_If_Waiting() {
    if (long_exposure_mode || camera_mode == Korvinex::Camera_Mode_Dslr)
        capture_state.refresh_preview.exchange(true);
}

void UI__Korvinex_Capture::On_Software_WB_Button(wxCommandEvent&) {
    // software_wb holds three levels: 0 is off, 1 balances without touching the saved data, and 2
    // balances the saved data as well. The button moves between 0 and one of the other two, chosen
    // by the save option.
    if (capture_state.software_wb.load() <= 0) {
        if (software_wb_button != nullptr) software_wb_button->SetLabel("Kvx Auto WB: ON");
        if (software_wb_save_check != nullptr) software_wb_save_check->Enable(true);
        if (software_wb_brightness_check != nullptr) software_wb_brightness_check->Enable(true);
        // A tick left from before may no longer fit the format or the
        // debayer mode: the saved data could then never be balanced, and
        // the preview, which leaves saved-data balance to the capture side,
        // would show none either.
        bool saved = software_wb_save_check != nullptr && software_wb_save_check->GetValue();
        // A true value here implies that the check box exists, so it can be used without another
        // null test.
        if (saved && (!software_wb_save_check->IsShown() || !Software_WB_Save_Allowed())) {
            software_wb_save_check->SetValue(false);
            saved = false;
            Log_Line("[MAIN] Kvx white balance will NOT save corrected data", 37);
        }
        capture_state.software_wb.exchange(saved ? 2 : 1);
        Log_Line("[MAIN] Kvx White activated", 37);
    } else {
        if (software_wb_button != nullptr) software_wb_button->SetLabel("Kvx Auto WB: OFF");
        if (software_wb_save_check != nullptr) software_wb_save_check->Enable(false);
        if (software_wb_brightness_check != nullptr) software_wb_brightness_check->Enable(false);
        // Only the level is cleared; the ticks and the stored brightness correction stay for the
        // next time.
        capture_state.software_wb.exchange(0);
        Log_Line("[MAIN] Kvx White balance disabled", 37);
    }
    Request_Redraw_If_Waiting();
}

void UI__Korvinex_Capture::On_Software_WB_Option(wxCommandEvent& event) {
    // The options reach the capture state only while the balance is on. With it off, a tick stays
    // in its check box, and On_Software_WB_Button reads the save tick when the balance is switched
    // on.
    const bool on = capture_state.software_wb.load() >= 1;
    if (event.GetId() == Main_Id::Check_Software_WB_Save) {
        const bool ticked = software_wb_save_check != nullptr && software_wb_save_check->GetValue();
        if (ticked && !Software_WB_Save_Allowed()) {
            wxMessageBox("You must select 'Debayer FULL' to use this option.",
                         "Invalid Configuration", wxOK | wxICON_ERROR, this);
            // Only the tick is taken back; the level in force is not changed, so a balance at 1
            // stays at 1.
            software_wb_save_check->SetValue(false);
        } else if (on) {
            capture_state.software_wb.exchange(ticked ? 2 : 1);
            Log_Line(ticked ? "[MAIN] Kvx white balance will save corrected data"
                            : "[MAIN] Kvx white balance will NOT save corrected data",
                     37);
        }
    } else if (event.GetId() == Main_Id::Check_Software_WB_Brightness) {
        if (on) {
            // Kept in its own flag, apart from the level, so changing it does not disturb the
            // choice between 1 and 2.
            const bool ticked =
                software_wb_brightness_check != nullptr && software_wb_brightness_check->GetValue();
            capture_state.wb_brightness_correction.exchange(ticked);
            Log_Line(ticked ? "[MAIN] Kvx white balance brightness correction activated"
                            : "[MAIN] Kvx white balance brightness NOT correction activated",
                     37);
        }
    }
    Request_Redraw_If_Waiting();
}
