// What the plate-solving dialog does with coordinates: the solved centre
// (a pointing correction after a frame solve, a new target after a reference
// image), the sync after the correction slew, the slew to the typed target,
// the target from the mount, and the solve of a reference image.

#include <exception>
#include <sstream>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <wx/weakref.h>
#include "core/message_box.h"
#include "indi/indi_mnt.h"
#include "profiles/equipment_profile_dialog.h"
#include "profiles/object_browser_dialog.h"
#include "solver/astrometrics.h"
#include "solver/astrometrics_dialog.h"
#include "solver/pointing_correction.h"
#include "solver/reference_image_dialog.h"
#include "ui/mount/object_browser_links.h"

namespace {

// Joins three parts into display text: "05", "34", "32" with the mark "h " give "05h 34m 32s". The
// mark brings its own space, and parts must hold at least three entries.
wxString Unit_Text(const std::vector<std::string>& parts, const char* first_mark) {
    return wxString::FromUTF8(parts[0] + first_mark + parts[1] + "m " + parts[2] + "s");
}

}  // namespace

// Tries the slew with the second argument false, and repeats it with true only after the user has
// accepted the sun warning. False is returned both for a declined warning and for a failed slew,
// but only the failure calls Solve_Failed; the caller looks at running_ to tell them apart. A
// missing mount is thrown to the caller instead of being reported here.
bool UI__Astrometrics::Slew_With_Sun_Question(double ra, double dec) {
    if (mount_ == nullptr) throw std::runtime_error("No mount is connected.");
    try {
        try {
            mount_->Slew_To("NONE", false, ra, dec);
        } catch (const Korvinex_INDI::Sun_Exception& sun) {
            const int answer = wxMessageBox(wxString::FromUTF8(sun.what()), "SUN WARNING",
                                            wxYES_NO | wxICON_QUESTION, this);
            if (answer != wxYES) return false;
            // Still inside the outer try, so a failure of the confirmed slew gets the same error
            // box and clean-up as a failure of the first attempt.
            mount_->Slew_To("NONE", true, ra, dec);
        }
    } catch (const std::exception& e) {
        const wxString text = wxString::FromUTF8(e.what());
        wxMessageBox("Unable to slew mount.\n\n" + text, "Unable to slew mount", wxOK | wxICON_ERROR, this);
        slewing_ = false;
        slew_button_->Enable(true);
        Log_Tagged("Unable to slew the mount: " + text, 0);
        Solve_Failed(text);
        return false;
    }
    return true;
}

// Receives the solved centre and takes one of two ways: after a reference image the centre becomes
// the new target, otherwise it is compared with the target to correct the mount. Any exception on
// either way ends in Solve_Failed.
void UI__Astrometrics::On_Solver_Result(Kvx_INDI_Event& event) {
    // Checked before the busy state and the timer are touched, so that a late answer from an
    // earlier solve cannot stop the timer of the current one.
    if (!Is_Current_Run(event)) return;
    Set_Busy(false);
    timeout_timer_->Stop();
    try {
        const std::vector<std::string> ra_parts = Split_Colon_Parts(event.Text_2.utf8_string());
        const std::vector<std::string> dec_parts = Split_Colon_Parts(event.Text_1.utf8_string());
        const wxString solved_ra_text = Unit_Text(ra_parts, "h ");
        // The two bytes are the degree sign in UTF-8, which Unit_Text decodes together with the
        // rest.
        const wxString solved_dec_text = Unit_Text(dec_parts, "\xC2\xB0 ");
        // The last argument is 0 for RA and 1 for DEC, as in the other Parse_DMS calls here.
        const double solved_ra = maths_.Parse_DMS(ra_parts[0], ra_parts[1], ra_parts[2], 0);
        const double solved_dec = maths_.Parse_DMS(dec_parts[0], dec_parts[1], dec_parts[2], 1);
        // Results below -9999 are taken as unreadable text. Real coordinates lie far above that,
        // so a declination such as -89.5 passes.
        if (solved_ra < -9999 || solved_dec < -9999)
            throw std::runtime_error("The solved centre does not read as coordinates");

        if (reference_mode_) {
            Log("Reference Image Solved");
            Log("Centre Point of Reference Image: RA " + solved_ra_text + " DEC " + solved_dec_text);
            // Fields 0 to 2 hold RA and 3 to 5 hold DEC, so one index fills both. ChangeValue,
            // unlike SetValue, sends no text-changed event.
            for (int i = 0; i < 3; ++i) {
                target_fields_[i]->ChangeValue(wxString::FromUTF8(ra_parts[i]));
                target_fields_[i + 3]->ChangeValue(wxString::FromUTF8(dec_parts[i]));
            }
            // Cleared before the question and the slew, so that whatever happens there, the next
            // result is handled as a frame solve unless a reference solve sets the flag again.
            reference_mode_ = false;
            {
                // Passes the centre on in the layout it arrived in, DEC in Text_1 and RA in
                // Text_2, the same message that Fill_Target sends.
                Kvx_INDI_Event message(Kvx_INDI_Event_Type, 5);
                message.Text_1 = event.Text_1;
                message.Text_2 = event.Text_2;
                if (main_window_ != nullptr) main_window_->QueueEvent(message.Clone());
            }
            // Starts as false, so a slew follows only when the box sets it to true.
            bool yes = false;
            YQ_MessageBox box(this);
            box.Ask_Question("Astrometry Completed",
                             "Astrometry has completed successfully and has calculated the centre point "
                             "of the supplied image.\n\nCentre point is: RA: " +
                                 solved_ra_text + " DEC: " + solved_dec_text +
                                 "\n\nWould you like to slew the mount to these coordinates?",
                             YQ_MessageBox_Mode(5), &yes);
            if (yes) {
                if (target_ != nullptr) target_->Name = "Object";
                Post_To_Main(8);
                if (Slew_With_Sun_Question(solved_ra, solved_dec)) Log("Slewing mount, please wait...");
                if (!running_) return;  // a refused slew ended the run
            }
        } else {
            // The target is read from the fields when the answer arrives, not when the solve
            // began, so they must still hold the coordinates the frame was meant to show.
            const double target_ra = maths_.Parse_DMS(target_fields_[0]->GetValue().utf8_string(),
                                                      target_fields_[1]->GetValue().utf8_string(),
                                                      target_fields_[2]->GetValue().utf8_string(), 0);
            const double target_dec = maths_.Parse_DMS(target_fields_[3]->GetValue().utf8_string(),
                                                       target_fields_[4]->GetValue().utf8_string(),
                                                       target_fields_[5]->GetValue().utf8_string(), 1);
            if (target_ra < -9999 || target_dec < -9999)
                throw std::runtime_error("The target coordinates do not read as numbers");
            if (mount_ == nullptr) throw std::runtime_error("No mount is connected.");
            double mount_ra = 0, mount_dec = 0;
            mount_->Get_RA_DEC(mount_ra, mount_dec, 1);
            // Three positions go in: where the user wanted to point, where the image shows the
            // telescope pointing, and where the mount reports itself. The result holds the errors
            // and the position to slew to.
            const Pointing_Correction c =
                Compute_Pointing_Correction(target_ra, target_dec, solved_ra, solved_dec, mount_ra, mount_dec);
            const auto ra_text = [this](double v) { return maths_.Format_Coordinate_W(0, true, true, v); };
            const auto dec_text = [this](double v) { return maths_.Format_Coordinate_W(1, true, true, v); };
            Log("Centre Point  : RA " + solved_ra_text + " DEC " + solved_dec_text);
            Log("Scope Pointing: RA " + ra_text(mount_ra) + " DEC " + dec_text(mount_dec));
            Log("Point Error   : RA " + ra_text(c.ra_error) + " DEC " + dec_text(c.dec_error));
            Log("New Position  : RA " + ra_text(c.new_ra) + " DEC " + dec_text(c.new_dec));
            bool yes = false;
            YQ_MessageBox box(this);
            box.Ask_Question("Astrometry Completed",
                             "Astrometry has completed successfully and has calculated new coordinates "
                             "for the mount to correct for pointing error.\n\nPoint error was: RA: " +
                                 ra_text(c.ra_error) + " DEC: " + dec_text(c.dec_error) +
                                 "\n\nSlew mount to: " + ra_text(c.new_ra) + " DEC: " + dec_text(c.new_dec),
                             YQ_MessageBox_Mode(5), &yes);
            if (yes) {
                // With far_off set, the target is renamed and announced as after a reference
                // image; a smaller correction leaves its name alone.
                if (c.far_off) {
                    if (target_ != nullptr) target_->Name = "Object";
                    Post_To_Main(8);
                }
                if (Slew_With_Sun_Question(c.new_ra, c.new_dec)) Log("Slewing mount, please wait...");
                if (!running_) return;
            } else {
                Log_Tagged("Slewing cancelled.", 2);
            }
        }
        // Reached after an accepted slew, a declined question or a declined sun warning. A failed
        // slew has already gone through Solve_Failed and returned above when running_ was false.
        Return_To_Idle();
    } catch (const std::exception& e) {
        // An exception may carry an empty text, which would leave the user without a reason.
        Solve_Failed(e.what()[0] != '\0' ? wxString::FromUTF8(e.what()) : wxString("Unknown error"));
    }
}

// Ends the slewing state first, so that the button works again whatever becomes of the sync. The
// sync needs the ticked box, a pending correction and a mount.
void UI__Astrometrics::On_Slew_Complete(Kvx_INDI_Event&) {
    Log("Slew is complete.");
    slewing_ = false;
    slew_button_->Enable(true);
    if (sync_box_->GetValue() && sync_pending_ && mount_ != nullptr) {
        // Cleared before the attempt: a sync that fails is reported once and not repeated after
        // the next, unrelated slew.
        sync_pending_ = false;
        try {
            mount_->Set_Sync_Mode();
        } catch (const std::exception& e) {
            const wxString text = wxString::FromUTF8(e.what());
            wxMessageBox("Unable to sync the mount. The details are as follows:\n\n" + text, "Sync Error",
                         wxOK | wxICON_ERROR, this);
            Log_Tagged("Unable to sync mount: " + text, 2);
        }
    }
}

// Slews to the typed coordinates without a solve, so failures restore the button and the flag here
// and do not call Solve_Failed.
void UI__Astrometrics::On_Slew_To_Target(wxCommandEvent&) {
    if (!Check_Target()) {
        Log_Tagged("Missing coordinates", 2);
        wxMessageBox("One or more target coordinates are missing.\n\nMake sure that you have either "
                     "entered the coordinates manually, have selected an object from the lookup "
                     "database or used a reference image.",
                     "Missing Data", wxOK | wxICON_ERROR, this);
        return;
    }
    wxString f[6];
    // The fields are copied once, so the log and the parsed numbers come from the same text.
    for (int i = 0; i < 6; ++i) f[i] = target_fields_[i]->GetValue();
    Log("Slewing the telescope to: RA: " + f[0] + "hrs " + f[1] + "m " + f[2] + " s DEC: " + f[3] + "d " + f[4] +
        "m " + f[5] + "s");
    const double dec = maths_.Parse_DMS(f[3].utf8_string(), f[4].utf8_string(), f[5].utf8_string(), 1);
    const double ra = maths_.Parse_DMS(f[0].utf8_string(), f[1].utf8_string(), f[2].utf8_string(), 0);
    // Set before the mount is asked. After a successful request the button stays disabled until
    // On_Slew_Complete; each way out without a slew has to undo both lines itself.
    slewing_ = true;
    slew_button_->Enable(false);
    try {
        if (mount_ == nullptr) throw std::runtime_error("No mount is connected.");
        try {
            mount_->Slew_To("NONE", false, ra, dec);
        } catch (const Korvinex_INDI::Sun_Exception& sun) {
            // Declining the warning is no error: the state is restored and no error box appears.
            if (wxMessageBox(wxString::FromUTF8(sun.what()), "SUN WARNING", wxYES_NO | wxICON_QUESTION, this) !=
                wxYES) {
                slewing_ = false;
                slew_button_->Enable(true);
                return;
            }
            mount_->Slew_To("NONE", true, ra, dec);
        }
    } catch (const std::exception& e) {
        wxMessageBox("Unable to slew mount.\n\n" + wxString::FromUTF8(e.what()), "Unable to slew mount",
                     wxOK | wxICON_ERROR, this);
        slewing_ = false;
        slew_button_->Enable(true);
    }
}

// Takes colon-separated texts: an RA of "05:34:32" puts 05, 34 and 32 into fields 0 to 2, and DEC
// fills 3 to 5 likewise. The main window receives the whole texts, not the parts.
void UI__Astrometrics::Fill_Target(const wxString& ra_text, const wxString& dec_text) {
    const std::vector<std::string> ra = Split_Colon_Parts(ra_text.utf8_string());
    const std::vector<std::string> dec = Split_Colon_Parts(dec_text.utf8_string());
    for (int i = 0; i < 3; ++i) {
        target_fields_[i]->ChangeValue(wxString::FromUTF8(ra[i]));
        target_fields_[i + 3]->ChangeValue(wxString::FromUTF8(dec[i]));
    }
    Kvx_INDI_Event message(Kvx_INDI_Event_Type, 5);
    message.Text_1 = dec_text;
    message.Text_2 = ra_text;
    if (main_window_ != nullptr) main_window_->QueueEvent(message.Clone());
}

// The id of the pressed control chooses the source: the object database or the mount's present
// position. Both end in Fill_Target, so the fields and the main window get the same coordinates.
void UI__Astrometrics::On_Get_Coordinates(wxCommandEvent& event) {
    if (event.GetId() == Id_Database_Coordinates) {
        // The object browser hands the chosen object's position back; it
        // makes no slew without a mount client.
        wxWeakRef<wxDialog> browser(new UI_Objects(target_, Mount_Object_Browser_Links(nullptr, site_, adv_config_),
                                                   site_, adv_config_, UI_Objects::Mode_Use));
        const int result = browser->ShowModal();
        // The weak reference becomes null if the browser was destroyed while it was open, so
        // Destroy is called only on a dialog that still exists and is not already going.
        if (browser && !browser->IsBeingDeleted()) browser->Destroy();
        // A result of 1 leaves the fields as they are; otherwise the position is read from
        // target_, the object that was given to the browser.
        if (result == 1) return;
        Fill_Target(maths_.Format_Coordinate_W(0, false, false, target_->Ra),
                    maths_.Format_Coordinate_W(1, false, false, target_->Dec));
        return;
    }
    try {
        if (mount_ == nullptr) throw std::runtime_error("No mount is connected.");
        double ra = 0, dec = 0;
        // The position is read before any field changes, so a failed read leaves the old target in
        // place.
        mount_->Get_RA_DEC(ra, dec, 1);
        Fill_Target(maths_.Format_Coordinate_W(0, false, false, ra),
                    maths_.Format_Coordinate_W(1, false, false, dec));
    } catch (const std::exception& e) {
        wxMessageBox("Unable to parse coordinates." + wxString::FromUTF8(e.what()), "Read Error",
                     wxOK | wxICON_ERROR, this);
    }
}

// Picks an image, lets UI_Astrometrics_Image prepare it and fill result, then starts the solve.
// Each step that is abandoned or fails returns before the dialog's solving state is touched.
void UI__Astrometrics::On_Load_Reference(wxCommandEvent&) {
    wxFileDialog chooser(this, "Load Reference Frame", wxGetHomeDir(), "",
                         "All Supported Images|*.TIFF;*.TIF;*.tif;*.tiff;*.fit;*.fits;*.fts"
                         "|TIFF Images (*.tif, *.tiff)|*.tif;*.TIF;*.TIFF;*.tiff"
                         "|FITS Images (*.fits, *.fit)|*.fit;*.FIT;*.fits;*.FITS;*.FTS;*.fts"
                         "|All Files (*.*)|*.*",
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (chooser.ShowModal() != wxID_OK) return;
    if (chooser.GetPath().empty()) {
        wxMessageBox("Warning\n\nPlease select a valid reference frame before clicking OK", "Warning",
                     wxOK | wxICON_WARNING, this);
        return;
    }
    Reference_Image_Result result;
    std::string folder;
    try {
        // Obtained before the image dialog opens, because that dialog is given the path of
        // solve.tiff inside this folder.
        folder = Work_Folder();
    } catch (const std::exception& e) {
        wxMessageBox("Unable to solve the image. The details are as follows:\n\n" + wxString::FromUTF8(e.what()),
                     "Astrometry Error", wxOK | wxICON_ERROR, this);
        return;
    }
    {
        // The inner block destroys the image dialog before the solve starts; result lives outside
        // it and keeps the settings.
        UI_Astrometrics_Image image_dialog(chooser.GetPath(), wxString::FromUTF8(folder + "/solve.tiff"),
                                           &result, processor_);
        // Only a result of 0 goes on to the solve.
        if (image_dialog.ShowModal() != 0) return;
    }
    Start_Reference_Solve(result);
}

// Puts the dialog into its solving state first and does the steps that can fail afterwards, so
// that one handler can undo everything through Solve_Failed.
void UI__Astrometrics::Start_Reference_Solve(Reference_Image_Result& result) {
    try {
        reference_mode_ = true;
        running_ = true;
        solve_button_->SetLabel("Cancel Astrometry");
        // The solve button doubles as the cancel button: the new id, not just the label, decides
        // which command a click sends.
        solve_button_->SetId(Id_Cancel);
        // The old target is dropped, since On_Solver_Result fills these fields with the centre of
        // the image.
        for (wxTextCtrl* field : target_fields_) field->ChangeValue("");
        // Keeps the timer at 1 or more: a timeout of 0 or -3 becomes 1.
        if (result.Timeout < 1) result.Timeout = 1;
        Start_Timeout(result.Timeout);
        Enable_Controls(false);
        // A mount is required even for a stored image, because its position is handed to the
        // solver as the RA and DEC of the request.
        if (mount_ == nullptr) throw std::runtime_error("No mount is connected.");
        double ra = 0, dec = 0;
        mount_->Get_RA_DEC(ra, dec, 0);
        Log("Image path is: " + wxString::FromUTF8(result.Image_Path));
        // A stream writes 1.5 as "1.5", where std::to_string would give "1.500000".
        std::ostringstream fov;
        fov << result.FOV_Height;
        Set_Busy(true);
        runner_->Start_Solve(fov.str(), std::to_string(result.Search_Radius), solver_path_->GetValue().utf8_string(),
                             result.Image_Path, ra, dec);
        // Solver events are queued for this same thread, so even a very quick answer is handled
        // only after this number has been stored.
        current_run_ = runner_->Run_Number();
    } catch (const std::exception& e) {
        wxMessageBox("Unable to solve the image. The details are as follows:\n\n" + wxString::FromUTF8(e.what()),
                     "Astrometry Error", wxOK | wxICON_ERROR, this);
        slewing_ = false;
        slew_button_->Enable(true);
        // The full reason is shown in the box above; Solve_Failed gets only this short fixed text.
        Solve_Failed("Image load error");
    }
}

void UI__Astrometrics::On_Equipment_Setup(wxCommandEvent&) {
    wxWeakRef<wxDialog> equipment(new UI_Equipment_Profile(processor_));
    const int result = equipment->ShowModal();
    // Guarded as in On_Get_Coordinates, since the dialog may already be gone when ShowModal
    // returns.
    if (equipment && !equipment->IsBeingDeleted()) equipment->Destroy();
    // The equipment list is read again only after a result of 0; otherwise it stays as loaded.
    if (result == 0) Load_Equipment_List();
}
