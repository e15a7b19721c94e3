// The run of a frame solve in the plate-solving dialog: the start, the frame
// the main window takes, the solver, progress, failures, cancel and timeout.

#include <cstdio>
#include <exception>
#include <unistd.h>
#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "indi/indi_mnt.h"
#include "solver/astrometrics.h"
#include "solver/astrometrics_dialog.h"

// QueueEvent takes ownership of the heap copy made by Clone, so the local event may go out of
// scope. The handler in the main window runs later, from the event loop, and not inside this call.
// With no main window the message is dropped.
void UI__Astrometrics::Post_To_Main(int id, const wxString& text) {
    if (main_window_ == nullptr) return;
    Kvx_INDI_Event event(Kvx_INDI_Event_Type, id);
    event.SetString(text);
    main_window_->QueueEvent(event.Clone());
}

// Each way a run can end calls this, and some call it twice. The flag is cleared at the first
// call, so one id 3 is answered by one id 4.
void UI__Astrometrics::Restore_Capture_Settings() {
    if (!capture_settings_changed_) return;
    capture_settings_changed_ = false;
    Post_To_Main(4);
}

bool UI__Astrometrics::Is_Current_Run(const Kvx_INDI_Event& event) const {
    // An answer of a solve that was cancelled or timed out is stale.
    return running_ && event.Int_3 == current_run_;
}

// Start takes milliseconds: 120 seconds become 120000. Zero or less is raised to one second, which
// also covers an empty timeout field, read as 0.
void UI__Astrometrics::Start_Timeout(int seconds) {
    timeout_timer_->Start((seconds < 1 ? 1 : seconds) * 1000);
}

// Refusals come first and leave running_ untouched. Once the folder is ready the state is set and
// id 3 is posted; the run then goes on in On_Image_Captured or On_Save_Error.
void UI__Astrometrics::On_Start(wxCommandEvent&) {
    Set_Busy(true);
    Log("Astrometry starting...");
    if (slewing_) {
        Log_Tagged("Scope is slewing, please wait...", 2);
        Set_Busy(false);
        return;
    }
    if (!Check_Target()) {
        Log_Tagged("Missing coordinates", 2);
        wxMessageBox("One or more target coordinates are missing.\n\nMake sure that you have either "
                     "entered the coordinates manually, have selected an object from the lookup "
                     "database or used a reference image.",
                     "Missing Data", wxOK | wxICON_ERROR, this);
        Set_Busy(false);
        return;
    }
    std::string folder;
    try {
        folder = Work_Folder();
        // An older frame is never taken for the new one.
        ::unlink((folder + "/" + Frame_File).c_str());
    } catch (const std::exception& e) {
        Set_Busy(false);
        Log_Tagged(wxString::FromUTF8(e.what()), 0);
        wxMessageBox(wxString("Unable to save image for Astrometry.\n\n") + wxString::FromUTF8(e.what()),
                     "Image Save Error", wxOK | wxICON_ERROR, this);
        return;
    }
    Enable_Controls(false);
    // A frame solve ends in a pointing correction, whatever an earlier
    // reference solve left behind.
    reference_mode_ = false;
    sync_pending_ = true;
    // Both flags must be set for On_Image_Captured to use the frame; with either one false it only
    // gives the capture settings back.
    running_ = true;
    imaging_ = true;
    // One button serves both purposes. Its label and id change together here, and Solve_Failed
    // changes both back.
    solve_button_->SetLabel("Cancel Astrometry");
    solve_button_->SetId(Id_Cancel);
    Log("Imaging the star field, please wait...");
    capture_settings_changed_ = true;
    Post_To_Main(3, wxString::FromUTF8(folder));
}

void UI__Astrometrics::On_Image_Captured(wxCommandEvent&) {
    if (!running_ || !imaging_) {
        // A frame that arrives after a cancel: its capture settings go back.
        Restore_Capture_Settings();
        return;
    }
    try {
        long seconds = 0;
        timeout_->GetValue().ToLong(&seconds);
        // The time limit starts once the frame is there, so a long exposure does not use up the
        // solver's seconds.
        Start_Timeout(static_cast<int>(seconds));
        Restore_Capture_Settings();
        Log("Successfully captured image, starting Astrometry.");
        imaging_ = false;
        // This throw ends in Solve_Failed below, which also stops the timer just started.
        if (mount_ == nullptr) throw std::runtime_error("No mount is connected.");
        double ra = 0, dec = 0;
        // The position the mount reports now goes to the solver along with the field height and
        // the search radius.
        mount_->Get_RA_DEC(ra, dec, 0);
        const std::string image = Work_Folder() + "/" + Frame_File;
        runner_->Start_Solve(fov_height_->GetValue().utf8_string(), radius_->GetValue().utf8_string(),
                             solver_path_->GetValue().utf8_string(), image, ra, dec);
        // Events of this run carry this number in Int_3. They are queued, so none is handled
        // before the number is stored here.
        current_run_ = runner_->Run_Number();
    } catch (const std::exception& e) {
        Solve_Failed(e.what()[0] != '\0' ? wxString::FromUTF8(e.what()) : wxString("Unknown error"));
    } catch (...) {
        Solve_Failed("Unknown error");
    }
}

// The settings go back before the test, so an error that arrives after a cancel still restores
// them but shows no box.
void UI__Astrometrics::On_Save_Error(wxCommandEvent& event) {
    Restore_Capture_Settings();
    if (!running_ || !imaging_) return;
    timeout_timer_->Stop();
    wxMessageBox(wxString("Unable to save image for Astrometry.\n\n") + event.GetString(),
                 "Image Save Error", wxOK | wxICON_ERROR, this);
    Log_Tagged("Unable to save star field image.", 0);
    imaging_ = false;
    Set_Busy(false);
    Return_To_Idle();
}

void UI__Astrometrics::On_Solver_Status(Kvx_INDI_Event& event) {
    if (!Is_Current_Run(event)) return;
    Log(event.GetString());
}

void UI__Astrometrics::On_Solver_Failure(Kvx_INDI_Event& event) {
    if (!Is_Current_Run(event)) return;
    Solve_Failed(event.GetString());
}

// Also reached from the catch blocks of On_Image_Captured. The timer and flags are reset before
// the box opens, because the box handles events while it waits: a late solver answer or timer tick
// then finds running_ false and is ignored.
void UI__Astrometrics::Solve_Failed(const wxString& text) {
    Set_Busy(false);
    timeout_timer_->Stop();
    Log("Plate Solve failed: " + text);
    imaging_ = false;
    reference_mode_ = false;
    Restore_Capture_Settings();
    running_ = false;
    solve_button_->SetLabel("Solve Field and Correct Mount");
    solve_button_->SetId(Id_Solve);
    wxMessageBox(wxString("Astrometry has been unable to solve the star field.\n\n") + text, "Solve Failed",
                 wxOK | wxICON_ERROR, this);
    Return_To_Idle();
}

// The solver is stopped first, then the exposure if one is still running, then the capture
// settings and the dialog are restored.
void UI__Astrometrics::On_Cancel(wxCommandEvent&) {
    try {
        Set_Busy(false);
        timeout_timer_->Stop();
        try {
            runner_->Cancel();
        } catch (const std::exception&) {
            wxMessageBox("It has not been possible to cancel the plate solver thread. Please wait until completion.",
                         "Cancellation Failed", wxOK | wxICON_INFORMATION, this);
            // running_ stays true here, so the answer of the solver that could not be stopped is
            // still accepted.
            return;
        }
        Log_Tagged("Cancelling Astrometry", 2);
        // From here on Is_Current_Run rejects whatever the cancelled solver still sends.
        running_ = false;
        reference_mode_ = false;
        if (imaging_) {
            Log_Tagged("Exposure running, cancelling...", 2);
            // Having no processor counts as an exposure that could not be stopped. That is only
            // logged, and the cancel carries on.
            if (processor_ != nullptr && processor_->Cancel_Exposure(0)) {
                processor_->Reapply_Exposure();
                Log("Cancelled exposure.");
            } else {
                Log_Tagged("Unable to cancel exposure", 0);
            }
            imaging_ = false;
        }
        // The main window gets its capture settings back whether or not the
        // exposure could be stopped; a frame saved later changes nothing.
        Restore_Capture_Settings();
        Return_To_Idle();
        Log("Astrometry successfully cancelled.");
    } catch (const std::exception& e) {
        wxMessageBox(wxString("Astrometry cancellation has failed. The exact error is detailed below:\n\n") +
                         wxString::FromUTF8(e.what()),
                     "Cancellation Failed", wxOK | wxICON_INFORMATION, this);
    }
}

void UI__Astrometrics::On_Timeout(Kvx_TimerEvent&) {
    // A tick that arrives after the run has ended only stops the timer.
    if (!running_) {
        timeout_timer_->Stop();
        return;
    }
    Set_Busy(false);
    // Stopped before any box opens, since a box lets further timer events through while it waits.
    timeout_timer_->Stop();
    try {
        runner_->Cancel();
    } catch (const std::exception&) {
        wxMessageBox("Astrometry timeout value has been reached but it has not been possible to cancel the "
                     "solver thread. Please wait for completion.",
                     "Timeout Reached", wxOK | wxICON_INFORMATION, this);
        return;
    }
    Log_Tagged("Cancelling Astrometry: Timeout", 2);
    // Cleared before the closing box, so a solution arriving while it is open is dropped as stale.
    running_ = false;
    reference_mode_ = false;
    imaging_ = false;
    Restore_Capture_Settings();
    Return_To_Idle();
    Log_Tagged("Astrometry Timeout.", 2);
    wxMessageBox("Astrometry has timeout before a solution was found.\n\nThe timeout value can be changed on "
                 "the 'Plate Solver Setup' tab.",
                 "Solve Failed", wxOK | wxICON_INFORMATION, this);
}
