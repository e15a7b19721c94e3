// The INDI dialogs the observatory panels open: the generic INDI control
// panel from the General panel, and a device's connection parameters from
// the "Connection Setup" button of its panel.

#include <exception>
#include <wx/msgdlg.h>

#include "indi/indi_cam.h"
#include "indi/indi_focuser.h"
#include "indi/indi_fw.h"
#include "indi/indi_mnt.h"
#include "indi/ui/connection_parameters_dialog.h"
#include "indi/ui/indi_control_panel.h"
#include "ui/main/observatory/primary_ui_02.h"

void Korvinex_Primary_UI_02::Open_INDI_Control_Panel() {
    // One panel at a time: a second press brings the open one forward.
    if (INDI_Control_Panel_Open && INDI_Control_Panel != nullptr) {
        INDI_Control_Panel->Show();
        INDI_Control_Panel->Raise();
        return;
    }
    auto* panel = new UI_Indi_Gui(&Advanced_Config, this, &INDI_Control_Panel_Open);
    // A login given up leaves a panel that is destroying itself.
    if (!panel->Logged_In()) return;
    INDI_Control_Panel = panel;
    panel->Show();
}

void Korvinex_Primary_UI_02::Close_INDI_Control_Panel() {
    if (!INDI_Control_Panel_Open || INDI_Control_Panel == nullptr) return;
    // The panel may outlive this window until the toolkit deletes it; it
    // must not write into the window then.
    if (auto* panel = dynamic_cast<UI_Indi_Gui*>(INDI_Control_Panel)) panel->Detach_Owner();
    INDI_Control_Panel->Destroy();
    INDI_Control_Panel = nullptr;
    INDI_Control_Panel_Open = false;
}

void Korvinex_Primary_UI_02::On_Connection_Parameters(wxCommandEvent& event) {
    wxDialog* dialog = nullptr;
    try {
        // The "Connection Setup" buttons of the mount, camera, focuser and
        // filter wheel panels.
        switch (event.GetId()) {
            case 30024: dialog = new UI_Connection_Parameters<Korvinex_INDI::indi_mnt*>(INDI_Mount); break;
            case 30025: dialog = new UI_Connection_Parameters<Korvinex_INDI::indi_cam*>(INDI_Camera); break;
            case 30026: dialog = new UI_Connection_Parameters<Korvinex_INDI::indi_focuser*>(INDI_Focuser); break;
            case 30027: dialog = new UI_Connection_Parameters<Korvinex_INDI::indi_fw*>(INDI_Filter_Wheel); break;
            default: return;
        }
        // Connection-mode changes reach the dialog while it is shown.
        Connection_Dialog = dialog;
        dialog->ShowModal();
    } catch (const std::exception& e) {
        wxMessageBox(wxString("An error occurred while trying to set the connection parameters. The exact error is "
                              "detailed below:\n\n") +
                         wxString::FromUTF8(e.what()),
                     "Error", wxOK | wxICON_INFORMATION, this);
    }
    Connection_Dialog = nullptr;
    if (dialog != nullptr) dialog->Destroy();
}
