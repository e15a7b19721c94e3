// The option dialogs of the Options, Metadata and Help menus that have no
// other home in the main window: motion detection, frame lag control, the
// FITS and SER header texts, the AVI frame rate and the donation page. Each
// dialog edits the main window's records; the FITS metadata files are
// written as soon as the FITS or SER dialog closes, the other records with
// the settings at shutdown.

#include <cerrno>
#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "core/texts.h"
#include "ui/capture/capture_window.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"
#include "ui/options/avi_frame_rate_dialog.h"
#include "ui/options/dialog_parts.h"
#include "ui/options/donation_dialog.h"
#include "ui/options/fits_metadata_dialog.h"
#include "ui/options/frame_lag_dialog.h"
#include "ui/options/motion_detection_dialog.h"
#include "ui/options/ser_metadata_dialog.h"

using Option_Dialog::Show_Self_Closing;

void UI__Korvinex_Capture::On_Motion_Detection(wxCommandEvent&) {
    Run_Motion_Detection_Dialog(&capture_state, Camera_Processor, false, engine);
    if (capture_dialog_open && capture_dialog != nullptr) {
        const Motion_Settings* motion = capture_state.motion_settings;
        capture_dialog->Update_Motion_Detection(motion != nullptr && motion->enabled.load());
    }
}

void UI__Korvinex_Capture::On_Metadata(wxCommandEvent& event) {
    switch (event.GetId()) {
        case Main_Id::Menu_Avi_Frame_Rate:
            Show_Self_Closing(new UI__Options_AVI("AVI Options", &capture_settings));
            return;
        case Main_Id::Menu_Fits_Metadata:
            Show_Self_Closing(new UI_Options_FITS("FITS Metadata", &capture_settings));
            break;
        case Main_Id::Menu_Ser_Metadata:
            Show_Self_Closing(new UI_Options_SER("Observer Information", &capture_settings));
            break;
        default:
            return;
    }
    // The header rows are written whether or not the dialog changed them.
    try {
        errno = 0;
        capture_settings.fits.Write_File();
    } catch (const std::exception& e) {
        wxString text = wxString("The application has been unable to save your user options.\n\n") +
                        wxString::FromUTF8(e.what());
        if (errno != 0) text += " (" + wxString::FromUTF8(Errno_Text()) + ")";
        wxMessageBox(text, "Warning", wxOK | wxICON_WARNING, this);
    }
}

void UI__Korvinex_Capture::On_Frame_Lag(wxCommandEvent&) {
    // The lag is measured on a plain, short video stream.
    bool refused = false;
    const auto refuse = [&](const char* function) {
        wxMessageBox(wxString("You are currently using ") + function +
                         "\n\nDisable this function before using Frame Lag Control. You can re-enable this "
                         "function once you are happy with the camera lag settings.",
                     "Warning", wxOK | wxICON_WARNING, this);
        refused = true;
    };
    if (capture_state.greyscale.load()) refuse("the Mapped to Greyscale function.");
    if (capture_state.realtime_calibration.load() != 6) refuse("Realtime Calibration.");
    if (capture_state.integration.load()) refuse("Frame Integration.");
    if (refused) return;

    const int units = Camera_Processor != nullptr ? Camera_Processor->Get_Exposure_Units() : 0;
    if (units > 0 && capture_state.exposure.load() / units > 1000) {
        wxMessageBox("Your exposure must be as short as possible while using Frame Lag Control.\n\nCurrently, your "
                     "exposure is greater than 1000ms which is not supported. Drop your exposure to be as fast as "
                     "possible.",
                     "Warning", wxOK | wxICON_WARNING, this);
        return;
    }
    Show_Self_Closing(
        new UI__V4L2Buffers_Options("Frame Lag Control", camera_mode, &capture_state, &v4l2_settings, this));
}

void UI__Korvinex_Capture::On_Donate(wxCommandEvent&) { Show_Self_Closing(new UI__Options_Donation("Donate")); }
