// The mount panel's target section: GOTO to the typed coordinates (with the
// question when the Sun is up), "Update" from the mount, "Sync Mount", the
// meridian flip (never while a capture runs), the "Update Every:" period of
// the transit display, and the filling of the six GOTO fields.

#include <exception>
#include <string>
#include <wx/msgdlg.h>
#include <wx/tokenzr.h>
#include <wx/weakref.h>

#include "astro/maths.h"
#include "core/log.h"
#include "core/message_box.h"
#include "indi/indi_mnt.h"
#include "profiles/object_browser_dialog.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/observatory/primary_ui_02.h"
#include "ui/mount/object_browser_links.h"

namespace {

// Handles the commands of the target section and keeps the six GOTO fields, Target_Object and the
// countdown in step. On_Mount_Goto picks the action by the event's id; actions that finish
// normally end in Update_Transit_Display, while an early return skips it. The fields hold RA
// hours, minutes and seconds at 0 to 2 and DEC degrees, minutes and seconds at 3 to 5, an order
// that parsing, plate solving and filling all rely on. Coordinates from the mount or the object
// browser go through Set_Goto_Fields, which formats them and hands the text to
// Set_Goto_Fields_From_Text.
wxString What(const std::exception& e) { return wxString::FromUTF8(e.what()); }
std::string Narrow(const wxString& text) { return std::string(text.utf8_str()); }

}  // namespace

void Korvinex_Primary_UI_02::On_Mount_Goto(wxCommandEvent& event) {
    if (Mount_Goto_Button == nullptr) return;
    const int id = event.GetId();
    // These four talk to the mount and are silently ignored without one. The object browser, the
    // precise GOTO, edits to the fields and the update period work without a mount.
    const bool needs_mount = id == Main_Id::Obs_Mount_Goto || id == Main_Id::Obs_Mount_Sync ||
                             id == Main_Id::Obs_Mount_Update || id == Main_Id::Obs_Mount_Flip;
    if (needs_mount && INDI_Mount == nullptr) return;
    try {
        switch (id) {
            case Main_Id::Obs_Mount_Goto: {
                // The first empty field stops the GOTO with one message, before anything is parsed
                // or sent.
                for (wxTextCtrl* field : Goto_Fields) {
                    if (!field->IsEmpty()) continue;
                    wxMessageBox("One or more target coordinates are missing.\n\nMake sure that you have entered "
                                 "the RA and DEC values or have selected an object from the lookup database.",
                                 "Missing Data", wxOK | wxICON_INFORMATION, this);
                    return;
                }
                // The last argument selects the kind of coordinate, 0 for RA and 1 for DEC, as in
                // Work_Out_Transit.
                const double ra = Maths->Parse_DMS(Narrow(Goto_Fields[0]->GetValue()),
                                                   Narrow(Goto_Fields[1]->GetValue()),
                                                   Narrow(Goto_Fields[2]->GetValue()), 0);
                const double dec = Maths->Parse_DMS(Narrow(Goto_Fields[3]->GetValue()),
                                                    Narrow(Goto_Fields[4]->GetValue()),
                                                    Narrow(Goto_Fields[5]->GetValue()), 1);
                try {
                    // The first attempt passes false, so a target near the Sun comes back as a
                    // Sun_Exception. Only a Yes repeats the same slew with true. That handler must
                    // stay ahead of the general one, which would otherwise catch the Sun_Exception
                    // too and show it as a plain error.
                    INDI_Mount->Slew_To("NONE", false, ra, dec);
                } catch (const Korvinex_INDI::Sun_Exception& sun) {
                    // An exception from the second slew isn't caught by the handler below, since
                    // handlers of one try don't cover each other; it goes to the catch at the end
                    // of the method.
                    if (wxMessageBox(What(sun), "SUN WARNING", wxYES_NO | wxICON_QUESTION, this) == wxYES)
                        INDI_Mount->Slew_To("NONE", true, ra, dec);
                } catch (const std::exception& refused) {
                    Tagged_Log(Log_Source_Mount, "ERROR: Unable to slew to object: " + What(refused), true);
                    YQ_MessageBox box(this);
                    box.Show_Message("Slew Error",
                                     "Unable to slew the mount to the given coordinates. The exact error is "
                                     "detailed below:\n\n" +
                                         What(refused),
                                     YQ_MB_Notice);
                }
                break;
            }
            case Main_Id::Obs_Mount_Objects: {
                // The weak reference becomes null if the dialog is destroyed during its modal
                // loop, so the test after ShowModal never touches a dead window or destroys it
                // twice.
                wxWeakRef<wxDialog> browser(
                    new UI_Objects(&Target_Object, Mount_Object_Browser_Links(INDI_Mount, &Observing_Site, &Advanced_Config),
                                   &Observing_Site, &Advanced_Config, UI_Objects::Mode_Goto));
                const int result = browser->ShowModal();
                if (browser && !browser->IsBeingDeleted()) browser->Destroy();
                // Only result 0 copies the target's coordinates to the fields; with others the
                // typed values stay.
                if (result == 0) Set_Goto_Fields(Target_Object.Ra, Target_Object.Dec);
                Update_Transit_Display();
                break;
            }
            case Main_Id::Obs_Mount_Precise_Goto: {
                // Listed in the order of Goto_Fields, so one index serves both. The texts are
                // copied as typed, without parsing, before the plate solver opens.
                std::string* const texts[6] = {&Target_Object.Goto_Ra_Hours,    &Target_Object.Goto_Ra_Minutes,
                                               &Target_Object.Goto_Ra_Seconds,  &Target_Object.Goto_Dec_Degrees,
                                               &Target_Object.Goto_Dec_Minutes, &Target_Object.Goto_Dec_Seconds};
                for (int i = 0; i < 6; ++i) *texts[i] = Goto_Fields[i]->GetValue().utf8_string();
                Open_Plate_Solver();
                Update_Transit_Display();
                break;
            }
            case Main_Id::Obs_Mount_Sync:
                Tagged_Log(Log_Source_Mount, "Attempting to sync the mount", true);
                try {
                    // Caught here rather than at the end of the method, so that the message names
                    // the sync and the countdown is still refreshed.
                    INDI_Mount->Set_Sync_Mode();
                } catch (const std::exception& e) {
                    Tagged_Log(Log_Source_Mount, "ERROR: " + What(e), true);
                    wxMessageBox("Sync operation failed. The details are as follows:\n\n" + What(e), "Mount",
                                 wxOK | wxICON_INFORMATION, this);
                }
                break;
            case Main_Id::Obs_Mount_Update: {
                double ra = 0.0;
                double dec = 0.0;
                INDI_Mount->Get_RA_DEC(ra, dec, 1);
                Set_Goto_Fields(ra, dec);
                // The coordinates now come from the mount, so the name of an earlier target no
                // longer fits them. The countdown then reads, for example, "Object: Transits in
                // ...".
                Target_Object.Name = "Object";
                Tagged_Log(Log_Source_Mount, "Successfully got the mount's current RA and DEC coordinates.", true);
                break;
            }
            case Main_Id::Obs_Mount_Flip:
                // A flip turns the telescope over and loses the target for
                // minutes: frames being recorded meanwhile would be lost.
                if (Is_Capture_Running()) {
                    const wxString why = "The mount will not flip while a capture is running.\n\nEnd the capture, "
                                         "then flip the mount.";
                    Tagged_Log(Log_Source_Mount, "ERROR: Meridian flip refused, a capture is running", true);
                    wxMessageBox(why, "Mount", wxOK | wxICON_INFORMATION, this);
                    break;
                }
                Tagged_Log(Log_Source_Mount, "Attempting to flip the mount", true);
                try {
                    double ra = 0.0;
                    double dec = 0.0;
                    // No separate flip command is sent: the mount is told to slew to the position
                    // it already reports, and which side it ends up on is its own choice. Since
                    // false is passed, a Sun warning is shown here as an error, with no question
                    // to override it.
                    INDI_Mount->Get_RA_DEC(ra, dec, 1);
                    INDI_Mount->Slew_To("NONE", false, ra, dec);
                } catch (const std::exception& e) {
                    Tagged_Log(Log_Source_Mount, "ERROR: " + What(e), true);
                    wxMessageBox("An error has occurred. The details are as follows:\n\n" + What(e), "Mount",
                                 wxOK | wxICON_INFORMATION, this);
                }
                break;
            // An edit by hand breaks the link with the chosen object. The fields are filled by
            // code with ChangeValue, which sends no text event, so a name picked in the browser
            // isn't lost this way.
            case Main_Id::Obs_Goto_Field: Target_Object.Name = "Object"; break;
            case Main_Id::Obs_Mount_Update_Every: {
                // In milliseconds: 1, 5, 10 and 30 minutes. The order must match the entries of
                // the choice control, because the selection is used as the index.
                static const int Intervals[] = {60000, 300000, 600000, 1800000};
                const int chosen = Mount_Update_Every_Choice->GetSelection();
                // With nothing selected GetSelection gives -1, and the previous interval is kept.
                if (chosen >= 0 && chosen < 4) Transit_Interval = Intervals[chosen];
                // Off and then on, because switching on does nothing while a timer exists and the
                // old period would go on running.
                Set_Transit_Timer(false);
                Set_Transit_Timer(true);
                break;
            }
            default: break;
        }
    } catch (const std::exception& e) {
        // Takes what the inner handlers let through, such as a failed read of the mount's position
        // for "Update", which then leaves the fields as they were.
        Tagged_Log(Log_Source_Mount, "ERROR: " + What(e), true);
        wxMessageBox("An error has occurred. The details are as follows:\n\n" + What(e), "Mount",
                     wxOK | wxICON_INFORMATION, this);
        return;
    }
    Update_Transit_Display();
}

namespace {

// The parts of "a:b:c" (a run of ":" is one separator).
wxArrayString Colon_Parts(const wxString& text) { return wxStringTokenize(text, ":", wxTOKEN_STRTOK); }

}  // namespace

// Puts "05:34:31" and "-05:23:28" into the six fields, RA first. The sign stays with the degrees,
// as the pieces are copied as text.
void Korvinex_Primary_UI_02::Set_Goto_Fields_From_Text(const wxString& ra, const wxString& dec) {
    // A null first field is taken to mean that the panel's fields don't exist yet.
    if (Goto_Fields[0] == nullptr) return;
    const wxArrayString parts[2] = {Colon_Parts(ra), Colon_Parts(dec)};
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 3; ++i) {
            // Empty pieces are dropped, so "05::31" counts as two parts and ends here with a log
            // line instead of an exception. Parts after the third are ignored.
            if (static_cast<size_t>(i) >= parts[row].size()) {
                Tagged_Log(Log_Source_Mount,
                           "Error converting coordinates " + wxString("'") + (row == 0 ? ra : dec) +
                               "' has fewer than three parts",
                           true);
                return;
            }
            // Row 0 is RA and row 1 is DEC: the DEC minutes are row 1, part 1, which gives field
            // 4.
            Goto_Fields[row * 3 + i]->ChangeValue(parts[row][static_cast<size_t>(i)]);
        }
    }
}

// Relies on Format_Coordinate_W giving colon-separated text for these arguments; its first one is
// 0 for RA and 1 for DEC, as with Parse_DMS.
void Korvinex_Primary_UI_02::Set_Goto_Fields(double ra, double dec) {
    if (Maths == nullptr) return;
    Set_Goto_Fields_From_Text(Maths->Format_Coordinate_W(0, false, false, ra),
                              Maths->Format_Coordinate_W(1, false, false, dec));
}

