// The camera profile buttons of the main window. Cameras whose controls a
// profile cannot hold are refused here; the profiles themselves come with
// the profile database.

#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "core/not_available.h"
#include "ui/main/korvinex_capture.h"
#include "ui/main/main_ids.h"

void UI__Korvinex_Capture::On_Profile_Button(wxCommandEvent& event) {
    if (event.GetId() != Main_Id::Button_Profile_Manage) {
        const char* refusal = nullptr;
        if (camera_mode == Korvinex::Camera_Mode_Dslr)
            refusal = "Profiles are not currently implemented for DSLR cameras.";
        else if (camera_mode == Korvinex::Camera_Mode_Indi)
            refusal = "Profiles are not currently implemented for INDI cameras.";
        if (refusal != nullptr) {
            wxMessageBox(refusal, "Not Supported", wxOK | wxICON_ERROR, this);
            return;
        }
    }
    Report_Not_Available(this, "On_Profile_Button");
}
