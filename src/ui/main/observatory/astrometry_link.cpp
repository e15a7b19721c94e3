// The main window's side of the plate-solving dialog: opening it, the
// messages it sends (take a frame, restore the capture settings, a new GOTO
// target, refresh the object shown) and the slew completions it is told of.

#include <exception>
#include <wx/msgdlg.h>

#include "core/log.h"
#include "solver/astrometrics_dialog.h"
#include "ui/main/observatory/primary_ui_02.h"

namespace {

// "05:35:17.3" into hours (degrees), minutes and seconds; missing parts stay empty.
void Split_Into(const wxString& text, std::string& first, std::string& second, std::string& third) {
    wxArrayString parts;
    for (const wxString& p : wxSplit(text, ':'))
        if (!p.empty()) parts.push_back(p);
    first = parts.size() > 0 ? parts[0].utf8_string() : std::string();
    second = parts.size() > 1 ? parts[1].utf8_string() : std::string();
    third = parts.size() > 2 ? parts[2].utf8_string() : std::string();
}

}  // namespace

void Korvinex_Primary_UI_02::Open_Plate_Solver() {
    if (Astrometry_Dialog != nullptr) {
        Astrometry_Dialog->Raise();
        return;
    }
    try {
        auto* dialog = new UI__Astrometrics(INDI_Mount, Camera_Processor, this, &Target_Object, &Observing_Site,
                                            &Advanced_Config);
        Astrometry_Dialog = dialog;
        dialog->ShowModal();
        Astrometry_Dialog = nullptr;
        dialog->Destroy();
    } catch (const std::exception& e) {
        Astrometry_Dialog = nullptr;
        Log_Line(std::string("[UI-02] Unable to open the plate solver: ") + e.what(), 31);
        wxMessageBox(wxString::FromUTF8(e.what()), "Error", wxOK | wxICON_ERROR, this);
    }
    // Whatever the dialog left running, the user's capture settings come back.
    Reset_Save_Parameters();
}

void Korvinex_Primary_UI_02::Forward_Slew_Complete() {
    if (Astrometry_Dialog == nullptr) return;
    Astrometry_Dialog->GetEventHandler()->QueueEvent(new Kvx_INDI_Event(Kvx_INDI_Event_Type, 6));
}

void Korvinex_Primary_UI_02::On_Astrometry_Event(Kvx_INDI_Event& event) {
    if (Astrometry_Dialog == nullptr) return;
    switch (event.GetId()) {
        case 3:
            Take_Solver_Image(Astrometry_Dialog, event.GetString());
            break;
        case 4:
            Reset_Save_Parameters();
            break;
        case 5:
            Split_Into(event.Text_2, Target_Object.Goto_Ra_Hours, Target_Object.Goto_Ra_Minutes,
                       Target_Object.Goto_Ra_Seconds);
            Split_Into(event.Text_1, Target_Object.Goto_Dec_Degrees, Target_Object.Goto_Dec_Minutes,
                       Target_Object.Goto_Dec_Seconds);
            Set_Goto_Fields_From_Text(event.Text_2, event.Text_1);
            Refresh_Goto_Target();
            break;
        case 8:
            Refresh_Goto_Target();
            break;
        default:
            break;
    }
}

void Korvinex_Primary_UI_02::Refresh_Goto_Target() {
    Log_Line("[UI-02] GOTO target: " + Target_Object.Name + " RA " + Target_Object.Goto_Ra_Hours + ":" +
                 Target_Object.Goto_Ra_Minutes + ":" + Target_Object.Goto_Ra_Seconds + " DEC " +
                 Target_Object.Goto_Dec_Degrees + ":" + Target_Object.Goto_Dec_Minutes + ":" +
                 Target_Object.Goto_Dec_Seconds,
             37);
    Update_Transit_Display();
}
