// The "Calibration Frames" menu: the calibration dialog for capturing or
// loading flat, dark and bias masters, the realtime flat and dark items, the
// status bar's calibration field and the guards that keep realtime
// calibration consistent with the stream (no flip, no undebayered raw data,
// no digital still camera).

#include <exception>
#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "capture/capture_state_setup.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "ui/capture/calibration_frames_dialog.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"

namespace {

const char Flip_Tip[] = "The flip controls are disabled because you have an active realtime calibration";

}  // namespace

// One handler serves the capture and the load item; the event's id tells them apart. The kind
// passed on is 0 for flats, 1 for darks and 2 for bias.
void UI__Korvinex_Capture::On_Calibration_Flats(wxCommandEvent& event) {
    Open_Calibration_Dialog(0, event.GetId() == Main_Id::Menu_Load_Flat);
}

void UI__Korvinex_Capture::On_Calibration_Darks(wxCommandEvent& event) {
    Open_Calibration_Dialog(1, event.GetId() == Main_Id::Menu_Load_Dark);
}

void UI__Korvinex_Capture::On_Calibration_Bias(wxCommandEvent&) { Open_Calibration_Dialog(2, false); }

// ShowModal handles events until the dialog closes, so other handlers of this window can run while
// Open_Calibration_Dialog waits here.
int UI__Korvinex_Capture::Run_Calibration_Dialog(UI__Calibration_Frames& dialog) { return dialog.ShowModal(); }

// An open capture dialog, a DSLR exposure in progress or a missing engine or processor ends the
// call early. The later checks only mark realtime calibration as unavailable, and the dialog still
// opens for saving frames. For bias frames the exposure is changed around the dialog and put back
// afterwards.
void UI__Korvinex_Capture::Open_Calibration_Dialog(uint16_t kind, bool load) {
    if (capture_dialog_open || capture_dialog != nullptr) {
        wxMessageBox("Please close the capture dialog before using this option", "Warning",
                     wxOK | wxICON_WARNING, this);
        return;
    }
    if (dslr_photo_busy || shutter_loop_on) {
        wxMessageBox("Cannot invoke this option with a DSLR exposure currently in progress.", "Warning",
                     wxOK | wxICON_WARNING);
        return;
    }
    if (engine == nullptr || Camera_Processor == nullptr) return;

    bool realtime_unavailable = false;
    const bool debayer_full = capture_state.debayer_mode.load() == 2;
    // At most one of these two warnings appears: a DSLR that also saves raw data without full
    // debayering gets only the first.
    if (!debayer_full && capture_state.raw_bayer.load()) {
        wxMessageBox(
            "Realtime Calibration is not supported when saving RAW data. If you want to use realtime calibration, "
            "then set the debayer mode to 'Debayer FULL'\n\nYou will only be able to save calibration frames which "
            "can be used during post-processing.",
            "Warning", wxOK | wxICON_WARNING, this);
        realtime_unavailable = true;
    } else if (camera_mode == Korvinex::Camera_Mode_Dslr) {
        wxMessageBox(
            "Realtime calibration is not currently supported for DSLR cameras.\n\nYou will only be able to save "
            "calibration frames which can be used during post-processing.",
            "Warning", wxOK | wxICON_WARNING, this);
        realtime_unavailable = true;
    }
    // Asked even when realtime calibration is already ruled out, so a YES still resets the flip.
    if (!Check_Flip_For_Calibration()) realtime_unavailable = true;

    // Read before the bias branch posts the shortest exposure, because this copy is what gets
    // restored after the dialog.
    const int64_t exposure = capture_state.exposure.load();
    // Bias frames at the camera's shortest exposure (when the camera has told it).
    const bool bias_exposure = kind == 2 && exposure_min >= 0;
    if (bias_exposure) {
        capture_state.Post_Exposure_Change(exposure_min);
        try {
            Camera_Processor->Cancel_Exposure(0);
            Camera_Processor->Reapply_Exposure();
        } catch (const std::exception& e) {
            // A failure is only logged: the dialog still opens, and the restore below still runs.
            Log_Line(std::string("[EVENTS] The shortest exposure could not be applied: ") + e.what(), 31);
        }
    }

    try {
        UI__Calibration_Frames dialog(this, "Calibration Frames", &capture_settings, &calibration_setup,
                                      Camera_Processor, engine, &capture_state, kind, load ? 1 : 0,
                                      static_cast<uint16_t>(camera_mode), realtime_unavailable, 16001);
        // Points at a local object, so it must be null again before anyone could use it after this
        // block. Both the normal path and the handler clear it. While it is set,
        // Forget_Calibration_Masters can reach the open dialog.
        calibration_dialog = &dialog;
        Run_Calibration_Dialog(dialog);
        calibration_dialog = nullptr;
    } catch (const std::exception& e) {
        calibration_dialog = nullptr;
        Log_Line(std::string("[EVENTS] Calibration dialog failed: ") + e.what(), 31);
        wxMessageBox(wxString::FromUTF8(e.what()), "Error", wxOK | wxICON_ERROR, this);
    }

    // The processor is tested a second time because events were handled while the dialog was open.
    if (bias_exposure && Camera_Processor != nullptr) {
        capture_state.exposure.exchange(exposure);
        const int units = Exposure_Units();
        const int64_t ms = units > 0 ? exposure / units : exposure;
        // With 1000 units per millisecond, a stored 1500000 is 1500 ms and takes the short path;
        // 2000000 is exactly 2000 ms and takes the other.
        if (ms < 2000)
            Apply_Short_Exposure();
        else
            Apply_Exposure(true);
    }

    // The dialog was given a pointer to calibration_setup, so the menu is refreshed from it, also
    // after the dialog failed.
    Menu_Check(Main_Id::Menu_Realtime_Flat, calibration_setup.flat_on);
    Menu_Enable(Main_Id::Menu_Realtime_Flat, calibration_setup.flat_loaded);
    Menu_Check(Main_Id::Menu_Realtime_Dark, calibration_setup.dark_on);
    Menu_Enable(Main_Id::Menu_Realtime_Dark, calibration_setup.dark_loaded);
    Show_Flip_For_Calibration();
    Show_Calibration_State();
}

// A loaded master is enough to lock the flips, even with its correction switched off. That way the
// stream cannot be flipped between loading a master and turning it on.
void UI__Korvinex_Capture::Show_Flip_For_Calibration() {
    const bool loaded = calibration_setup.flat_loaded || calibration_setup.dark_loaded;
    for (wxCheckBox* check : {flip_horizontal_check, flip_vertical_check}) {
        if (check == nullptr) continue;
        check->Enable(!loaded);
        if (loaded)
            check->SetToolTip(Flip_Tip);
        else
            check->UnsetToolTip();
    }
}

// Returns true when no flip is in force, either from the start or because the user agreed to drop
// it. On any other answer the flip stays and only the menu ticks are cleared; the flags in
// calibration_setup are left to the caller.
bool UI__Korvinex_Capture::Check_Flip_For_Calibration() {
    if (capture_state.flip_mode.load() == 0) return true;
    const int answer = wxMessageBox(
        "Warning\n\nYour video stream is currently flipped. Realtime calibration does not currently support "
        "flipping and so the display must be returned to the camera's default before using realtime "
        "calibration.\n\nClicking 'YES' will return the camera to its default orientation.\n\nClicking 'NO' will "
        "allow you to collect calibration frames but the realtime options will not be available.",
        "WARNING", wxYES_NO | wxICON_QUESTION, this);
    if (answer != wxYES) {
        Menu_Check(Main_Id::Menu_Realtime_Flat, false);
        Menu_Check(Main_Id::Menu_Realtime_Dark, false);
        return false;
    }
    // SetValue sends no checkbox event, so the flip mode has to be reset separately below.
    if (flip_horizontal_check != nullptr) flip_horizontal_check->SetValue(false);
    if (flip_vertical_check != nullptr) flip_vertical_check->SetValue(false);
    capture_state.flip_mode.exchange(0);
    // Mirroring a raw frame also mirrors its colour pattern, RGGB becoming GRBG when flipped
    // horizontally, so the pattern found while flipped no longer holds.
    capture_state.Post_Change(Pending_Change::Redetect_Bayer);
    return true;
}

// Serves both realtime items: it reads the two ticks afresh each time instead of asking which one
// was clicked, so flat and dark are always set as a pair.
void UI__Korvinex_Capture::On_Realtime_Calibration(wxCommandEvent&) {
    if (!Check_Flip_For_Calibration()) {
        // Realtime corrections were on before: they are off now, as the menu shows.
        calibration_setup.flat_on = false;
        calibration_setup.dark_on = false;
        // 6 is the value stored here whenever both corrections go off; Forget_Calibration_Masters
        // uses it too.
        capture_state.realtime_calibration.exchange(6);
        Show_Calibration_State();
        return;
    }
    // A correction is only on while its master is loaded.
    const bool flat = calibration_setup.flat_loaded && Menu_Is_Checked(Main_Id::Menu_Realtime_Flat);
    const bool dark = calibration_setup.dark_loaded && Menu_Is_Checked(Main_Id::Menu_Realtime_Dark);
    Select_Calibration_Mode(flat, dark, calibration_setup.depth_mode, capture_state);
    calibration_setup.flat_on = flat;
    calibration_setup.dark_on = dark;
    Show_Calibration_State();
}

// Brings the setup flags, the capture state and the window back to having no masters when the
// engine goes away.
void UI__Korvinex_Capture::Forget_Calibration_Masters() {
    // Comes before the early return because a dialog can be open with no master loaded, and it was
    // handed the engine pointer.
    if (calibration_dialog != nullptr) calibration_dialog->Engine_Gone();
    if (!calibration_setup.flat_loaded && !calibration_setup.dark_loaded) return;
    // The masters lived in the engine that goes now: nothing is corrected any
    // more, and the menu, the flips and the status bar must say so.
    Log_Line("[MAIN] Realtime calibration has ended with the camera loop; load the masters again to use it", 35);
    // The flags must be cleared before Show_Flip_For_Calibration runs, since it reads the loaded
    // flags and would otherwise keep the flip boxes disabled.
    calibration_setup.flat_loaded = false;
    calibration_setup.dark_loaded = false;
    calibration_setup.flat_on = false;
    calibration_setup.dark_on = false;
    capture_state.realtime_calibration.exchange(6);
    for (int id : {Main_Id::Menu_Realtime_Flat, Main_Id::Menu_Realtime_Dark}) {
        Menu_Check(id, false);
        Menu_Enable(id, false);
    }
    Show_Flip_For_Calibration();
    Show_Calibration_State();
}
