// The mount's reports on the mount panel: position, slews and their end,
// tracking, pier side, park state, the selected track mode and slew rate,
// sync results, the site and the mount's clock, and the option lists. The
// mount client queues them from its listening thread; they are handled here
// on the user-interface thread.

#include <exception>
#include <string>
#include <vector>

#include "astro/maths.h"
#include "core/yq_widgets.h"
#include "indi/indi_mnt.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/observatory/mount/mount_texts.h"
#include "ui/main/observatory/primary_ui_02.h"

namespace {

// Turns queued reports from the mount client into changes on the mount panel and lines in its log.
// One handler works from the values the event carries; the other is told that an option list
// changed and fetches the labels and selected index from INDI_Mount. A slew's start and end are
// found by comparing the position report's flag with Mount_Slewing, which keeps its value between
// events. Enabling and disabling is largely left to Set_Mount_Connected and Set_Mount_Park_State,
// so the slew and park rules stay in one place. A std::exception raised while handling a report
// ends as a log line.
wxString What(const std::exception& e) { return wxString::FromUTF8(e.what()); }

// Fills a choice with the labels and selects the index (none for -1); no
// selection event comes of it.
void Fill_Choice(wxChoice* choice, const std::vector<std::string>& labels, int selected) {
    // The list is replaced as a whole, so a repeated report does not add its labels twice.
    choice->Clear();
    for (const std::string& label : labels) choice->Append(wxString::FromUTF8(label));
    // With three labels the indexes 0 to 2 are selected, while -1 and 3 leave nothing selected; an
    // empty list never has a selection.
    choice->SetSelection(selected >= 0 && selected < static_cast<int>(labels.size()) ? selected : wxNOT_FOUND);
}

}  // namespace

void Korvinex_Primary_UI_02::On_Mount_Event(Kvx_INDI_Event& event) {
    // Mount_Ra_Text stands for the whole panel: the controls used below are made in the same
    // Build_Mount_Controls call.
    if (event.Device_Kind != INDI_Kind_Mount || Mount_Ra_Text == nullptr || Maths == nullptr) return;
    try {
        switch (event.GetId()) {
            case INDI_Mount_Position: {
                Mount_Ra_Text->Set_Label(Maths->Format_Coordinate_W(0, true, false, event.Value_1));
                Mount_Dec_Text->Set_Label(Maths->Format_Coordinate_W(1, true, false, event.Value_2));
                if (Scroll_Window != nullptr) Scroll_Window->FitInside();
                // Only a change of the flag counts. Reports with true, true, false log one start
                // and one end; the second true just refreshes the coordinates.
                if (event.Flag && !Mount_Slewing) {
                    Show_Busy_Indicator(0, true);
                    // On_Mount_Park sets this when it asks for parking. The target fields do not
                    // hold the destination then, so no coordinates are logged.
                    if (Park_In_Progress) {
                        Tagged_Log(Log_Source_Mount, "Slewing the telescope to the home position", true);
                    } else {
                        wxString f[6];
                        for (int i = 0; i < 6; ++i) f[i] = Goto_Fields[i]->GetValue();
                        Tagged_Log(Log_Source_Mount,
                                   "Slewing the telescope to: RA: " + f[0] + "hrs " + f[1] + "m " + f[2] +
                                       "s DEC: " + f[3] + "d " + f[4] + "m " + f[5] + "s",
                                   true);
                        // Slew-only mode holds back the target fields and direction buttons but
                        // leaves STOP enabled, so the slew can still be stopped.
                        Set_Mount_Connected(false, true);
                    }
                    Mount_Slewing = true;
                    Mount_Sync_Button->Disable();
                } else if (!event.Flag && Mount_Slewing) {
                    Mount_Slewing = false;
                    Tagged_Log(Log_Source_Mount, "Slew is complete.", true);
                    Forward_Slew_Complete();
                    Show_Busy_Indicator(0, false);
                    Mount_Sync_Button->Enable();
                    // This comes after the sync button is enabled: for a parked mount the call
                    // applies the park state, which disables that button again.
                    Set_Mount_Connected(true, true);
                }
                break;
            }
            case INDI_Mount_Tracking:
                Mount_Tracking_Field->ChangeValue(event.Flag ? "Tracking ON" : "Tracking OFF");
                // The id carries the action of the next press: On_Mount_Tracking reads it to
                // choose between on and off, so id and label change together.
                Mount_Track_On_Button->SetId(event.Flag ? Main_Id::Obs_Mount_Track_Off : Main_Id::Obs_Mount_Track_On);
                Mount_Track_On_Button->SetLabel(event.Flag ? "Turn Tracking OFF" : "Turn Tracking ON");
                Tagged_Log(Log_Source_Mount, event.Flag ? "Mount is tracking" : "Mount tracking off", true);
                break;
            case INDI_Mount_Pier_Side:
                Mount_Pier_Field->ChangeValue(event.GetString());
                Mount_Flip_Flag = event.Flag;
                Tagged_Log(Log_Source_Mount, "Telescope passed the Meridian", true);
                break;
            case INDI_Mount_Track_Mode:
            case INDI_Mount_Slew_Rate: {
                const bool modes = event.GetId() == INDI_Mount_Track_Mode;
                wxChoice* choice = modes ? Mount_Track_Mode_Choice : Mount_Slew_Rate_Choice;
                // SetSelection sends no selection event, so a mode or rate reported by the mount
                // is not sent back to it as a new request.
                choice->SetSelection(event.Int_2 >= 0 && event.Int_2 < static_cast<int>(choice->GetCount())
                                         ? event.Int_2
                                         : wxNOT_FOUND);
                Tagged_Log(Log_Source_Mount,
                           (modes ? "Mount tracking mode changed to: " : "Slew rate changed to: ") +
                               choice->GetStringSelection(),
                           true);
                break;
            }
            case INDI_Mount_Park:
                // A report with Flag set changes nothing here; the park button and field keep
                // their state.
                if (event.Flag) break;
                Tagged_Log(Log_Source_Mount,
                           "Mount " + event.GetString() + (event.Int_2 != 0 ? " is parked" : " is unparked"), true);
                // The argument means unparked, hence the comparison with 0. The park button is
                // enabled separately, because On_Mount_Park disabled it and Set_Mount_Park_State
                // leaves that alone.
                Set_Mount_Park_State(event.Int_2 == 0);
                Mount_Park_Button->Enable();
                break;
            case INDI_Mount_Sync:
                Tagged_Log(Log_Source_Mount, event.GetString(), true);
                // Values other than 0 and 1 are only logged and leave the button as it is.
                if (event.Int_2 == 0) Mount_Sync_Button->Disable();
                if (event.Int_2 == 1) Mount_Sync_Button->Enable();
                break;
            case INDI_Mount_Site: Tagged_Log(Log_Source_Mount, event.GetString(), true); break;
            case INDI_Mount_Position_Error:
            case INDI_Mount_Tracking_Error:
            case INDI_Mount_Pier_Side_Error: Tagged_Log(Log_Source_Mount, "ERROR: " + event.GetString(), true); break;
            case INDI_Mount_Time:
                Tagged_Log(Log_Source_Mount,
                           wxString::FromUTF8(Mount_Clock_Line(std::string(event.GetString().utf8_str()),
                                                               std::string(event.Text_3.utf8_str()))),
                           true);
                break;
            default: break;
        }
    } catch (const std::exception& e) {
        Tagged_Log(Log_Source_Mount, "EVENT ERROR: " + What(e), true);
    }
}

void Korvinex_Primary_UI_02::On_Mount_Option_Lists(Kvx_INDI_Event& event) {
    // The event brings no labels, so the mount client must exist as well as the choices.
    if (event.Device_Kind != INDI_Kind_Mount || INDI_Mount == nullptr || Mount_Track_Mode_Choice == nullptr) return;
    try {
        std::vector<std::string> labels;
        int selected = -1;
        switch (event.GetId()) {
            case INDI_Mount_Track_Modes:
                INDI_Mount->Get_Tracking_Modes(labels, selected);
                Fill_Choice(Mount_Track_Mode_Choice, labels, selected);
                break;
            case INDI_Mount_Slew_Rates:
                INDI_Mount->Get_Slew_Rates(labels, selected);
                Fill_Choice(Mount_Slew_Rate_Choice, labels, selected);
                break;
            case INDI_Mount_Park_Options:
                INDI_Mount->Get_Park_Options(labels, selected);
                Fill_Choice(Mount_Park_Option_Choice, labels, selected);
                break;
            default: break;
        }
    } catch (const std::exception& e) {
        Tagged_Log(Log_Source_Mount, "ERROR: " + What(e), true);
    }
}
