// The photographs of a digital still camera: the shutter fired once or in a
// loop, bulb exposures, live view, the camera's parameter choices, the
// battery level, the reports of the camera's engine and processor, and the
// cancel of a running exposure when the program closes.

#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "core/notify.h"
#include "core/yq_widgets.h"
#include "ui/capture/capture_window.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_helpers.h"
#include "ui/main/window/main_ids.h"

namespace {

// Has to equal the kind Discover_Shutter_Speeds used, because the slider position is an index into
// that kind's list.
constexpr int Kind_Shutter_Speed = 11500;

const char* const Dialog_Open_Notice =
    "The 'Vuvadur Dialog Box' is open, either use the 'Start' button within the capture dialog box "
    "or close the capture dialog box and then use this button to take an image.";

// The whole number a shutter-speed text starts with ("30" of "30s"), 0 when
// it starts with none.
int Leading_Seconds(const std::string& text) {
    // For "30s" the value goes 0, 3, 30 and stops at the "s"; "1/200" gives 1 and "Error" gives 0.
    // No further digit is taken once the value reaches 1000000, so the result stays below 10000000
    // and fits an int.
    long value = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1000000) {
        value = value * 10 + (text[i] - '0');
        ++i;
    }
    return static_cast<int>(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// One photograph

void UI__Korvinex_Capture::Release_Capture_Button_After_Photo() {
    // A photograph asked for by the capture dialog keeps the button disabled, and Take_DSLR_Photo
    // gives it no tooltip in that case either.
    if (dialog_photo_request || capture_button == nullptr) return;
    capture_button->Enable(true);
    capture_button->UnsetToolTip();
}

// Prepares one exposure and returns without waiting for it: the work is handed over through
// capture_state.photo_request. The capture button is disabled before the checks, so a refusal has
// to release it again.
void UI__Korvinex_Capture::Take_DSLR_Photo() {
    if (capture_button != nullptr) {
        capture_button->Enable(false);
        if (!dialog_photo_request)
            capture_button->SetToolTip("Wait for exposure to complete before invoking this function");
    }
    if (dslr_no_shutter_speeds) {
        wxMessageBox(
            "Unable to take photo, no exposure information available.\n\nIf this continues, then "
            "please contact the software developer.",
            "Warning", wxOK | wxICON_WARNING, this);
        Release_Capture_Button_After_Photo();
        return;
    }
    // Entry 62 was filled by Discover_Shutter_Speeds from the camera's answer about bulb control.
    if (dslr_bulb_mode && feature_flags[62] == 0) {
        wxMessageBox(
            "Tethered Bulb does not appear to be supported by the connected camera.\n\nIf you think "
            "this is wrong then please contact the software developer.",
            "Warning", wxOK | wxICON_WARNING, this);
        Release_Capture_Button_After_Photo();
        return;
    }
    if (Camera_Processor == nullptr || exposure_slider == nullptr) return;

    const int index = exposure_slider->GetValue();
    long bulb = 0;
    // Bulb time is in whole seconds, from 0 to 86400, which is one day. A missing field, text that
    // is not a number or a value outside the range counts as 0.
    if (bulb_field == nullptr || !bulb_field->GetValue().ToLong(&bulb) || bulb < 0 || bulb > 86400) bulb = 0;
    try {
        // The text serves the log and the length of a timed long exposure. If it cannot be read,
        // the photograph still goes ahead, because the camera is given the index; Leading_Seconds
        // then makes 0 of "Error".
        std::string speed = "Error";
        try {
            speed = Camera_Processor->Get_Dslr_Choice_Text(Kind_Shutter_Speed, index);
        } catch (const std::exception&) {
        }
        if (long_exposure_mode) {
            // The timers are started for long exposures alone; the short branch below just
            // refreshes the panel and logs.
            if (progress_timer != nullptr) progress_timer->Start(progress_step_ms);
            if (exposure_timer != nullptr) exposure_timer->Start(50);
            if (dslr_bulb_mode) {
                if (fire_shutter_button != nullptr) {
                    // The one button fires and cancels. Its id changes with the label, so a click
                    // during the bulb exposure arrives as Button_Cancel_Exposure instead of as
                    // another shot.
                    fire_shutter_button->SetLabel("Cancel Bulb Exposure");
                    fire_shutter_button->SetId(Main_Id::Button_Cancel_Exposure);
                    fire_shutter_button->Enable(true);
                }
                // Milliseconds, widened to 64 bits before the multiplication: 90 seconds become
                // 90000. bulb_seconds keeps the same time in seconds.
                capture_state.exposure.exchange(static_cast<int64_t>(bulb) * 1000);
                bulb_seconds = static_cast<int32_t>(bulb);
                Camera_Processor->Set_Long_Exposure_Mode(1);
                Log_Line("EVENT: Taking photo at bulb exposure: " + std::to_string(bulb) + " s", 37);
            } else {
                // A timed long exposure offers no cancel here, so the button is simply disabled.
                if (fire_shutter_button != nullptr) fire_shutter_button->Enable(false);
                // The length comes from the speed's own text: "30s" gives 30 and is stored as
                // 30000 ms.
                capture_state.exposure.exchange(static_cast<int64_t>(Leading_Seconds(speed)) * 1000);
                Camera_Processor->Set_Long_Exposure_Mode(0);
                Log_Line("EVENT: Taking long exposure photo at: " + speed + " s", 37);
            }
            Show_Full_Progress();
        } else {
            Refresh_Control_Panel();
            Log_Line("[MAIN] Taking short exposure photo at: " + speed + " s", 37);
        }
        // The speed is sent before the request is raised, so the photograph cannot start with the
        // former speed. If this call throws, dslr_photo_busy and photo_request have not been
        // touched.
        Camera_Processor->Set_Control(Kind_Shutter_Speed, index, "Exposure");
        if (engine != nullptr) engine->Show_Status_Text(0);
        // On_Shutter_Loop reads this flag to avoid starting a second photograph, so it is set
        // before the request goes out.
        dslr_photo_busy = true;
        capture_state.photo_request.exchange(true);
        // The argument runs against the name: false is passed when an exposure begins, and
        // On_Dslr_Error passes true once it is over.
        Lock_Controls_While_Exposing(false);
    } catch (const std::exception& e) {
        wxMessageBox(wxString::FromUTF8(e.what()) +
                         "\n\nIf this error persists, turn off the camera, disconnect it from the "
                         "computer and then restart the software and try again.",
                     "Error", wxOK | wxICON_ERROR, this);
        // The bulb branch may already have turned the button into the cancel button, so it is put
        // back before it is enabled.
        Set_Shutter_Button_To_Fire();
        if (fire_shutter_button != nullptr) fire_shutter_button->Enable(true);
        if (!dialog_photo_request && capture_button != nullptr) {
            capture_button->Enable(true);
            capture_button->UnsetToolTip();
        }
        Log_Line(std::string("EVENTS: Error taking dslr photo: ") + e.what(), 31);
    }
}

void UI__Korvinex_Capture::On_Fire_Shutter(wxCommandEvent&) {
    if (capture_dialog_open) {
        wxMessageBox(Dialog_Open_Notice, "Notice", wxOK | wxICON_INFORMATION, this);
        return;
    }
    Take_DSLR_Photo();
}

// The button is a toggle. Switching on starts the first photograph itself, unless one is already
// under way; then just the flag and the label change.
void UI__Korvinex_Capture::On_Shutter_Loop(wxCommandEvent&) {
    if (capture_dialog_open) {
        wxMessageBox(Dialog_Open_Notice, "Notice", wxOK | wxICON_INFORMATION, this);
        return;
    }
    // Tested before the toggle, so a click during live view changes neither the loop flag nor the
    // label.
    if (dslr_live_view_on) {
        Log_Line("[MAIN] Not taking photo, live view active", 37);
        return;
    }
    if (shutter_loop_on) {
        // The photograph under way finishes; none follows it.
        if (shutter_loop_button != nullptr) shutter_loop_button->SetLabel("Shutter Loop");
        shutter_loop_on = false;
        return;
    }
    if (shutter_loop_button != nullptr) shutter_loop_button->SetLabel("Stop Looping");
    shutter_loop_on = true;
    if (!dslr_photo_busy)
        Take_DSLR_Photo();
    else
        Log_Line("[MAIN] Not taking photo, exposure in progress", 37);
}

void UI__Korvinex_Capture::On_Dialog_Photo_Request(wxCommandEvent&) {
    // Has to be set before the call, as Take_DSLR_Photo and Release_Capture_Button_After_Photo
    // read it to decide about the tooltip and the release of the capture button.
    dialog_photo_request = true;
    Take_DSLR_Photo();
    capture_state.capturing.exchange(true);
}

// ---------------------------------------------------------------------------
// Live view

wxWindow* UI__Korvinex_Capture::Exposure_Row_Label() {
    // The label is taken by its place, as the first item of the row, so nothing may be inserted
    // before it. GetWindow gives null when that item is a sizer or a spacer; callers test the
    // result.
    if (exposure_row == nullptr || exposure_row->GetItemCount() == 0) return nullptr;
    return exposure_row->GetItem(static_cast<size_t>(0))->GetWindow();
}

// Depends on lv_saved_slider and lv_saved_exposure_text, which On_Live_View fills when it switches
// on. Both the normal end and a failed start come through here.
void UI__Korvinex_Capture::Restore_Exposure_After_Live_View() {
    if (wxWindow* label = Exposure_Row_Label()) label->SetLabel("Exposure:");
    if (bulb_row != nullptr) bulb_row->ShowItems(feature_flags[62] != 0);
    if (exposure_slider != nullptr) exposure_slider->SetValue(lv_saved_slider);
    // ChangeValue, unlike SetValue, sends no text event, so putting the old text back is not taken
    // for typing.
    if (exposure_field != nullptr) exposure_field->ChangeValue(lv_saved_exposure_text);
}

void UI__Korvinex_Capture::On_Live_View(wxCommandEvent&) {
    if (capture_dialog_open) {
        wxMessageBox(
            "The 'Vuvadur Dialog Box' is open. DSLR live-view cannot be used in this "
            "configuration.\n\nIf you want to use live-view then close the capture window.",
            "Notice", wxOK | wxICON_INFORMATION, this);
        return;
    }
    // One list serves both directions, so what is disabled on the way in is enabled on the way
    // out. Entries may be null and are tested in the loops.
    wxWindow* const locked[] = {shutter_loop_button, fire_shutter_button, resolution_choice,
                                pixel_format_choice, dslr_output_choice, capture_button};
    if (!dslr_live_view_on) {
        // The previous switch-off left this flag true. It is cleared before live_view is raised,
        // so that the old request cannot end the new session.
        capture_state.end_live_view.exchange(false);
        capture_state.live_view.exchange(true);
        dslr_live_view_on = true;
        if (live_view_button != nullptr) live_view_button->SetLabel("DSLR: Live View: ON");
        for (wxWindow* w : locked)
            if (w != nullptr) w->Enable(false);
        if (capture_button != nullptr) capture_button->SetToolTip("Unavailable when live view is in operation");
        // During live view the slider stands for gain instead of a shutter speed, which is why its
        // position is saved below and put back afterwards.
        if (wxWindow* label = Exposure_Row_Label()) label->SetLabel("LV Gain:");
        if (exposure_field != nullptr) exposure_field->Show(false);
        if (bulb_row != nullptr) bulb_row->ShowItems(false);
        lv_saved_slider = exposure_slider != nullptr ? exposure_slider->GetValue() : 0;
        lv_saved_exposure_text = exposure_field != nullptr ? exposure_field->GetValue() : wxString();
        Refresh_Control_Panel();
        Log_Line("[EVENTS]  DSLR Live view is ACTIVE", 37);
        return;
    }
    dslr_live_view_on = false;
    // Live view is ended by request: this handler raises the flag and restores the controls
    // without waiting for an answer.
    capture_state.end_live_view.exchange(true);
    if (live_view_button != nullptr) live_view_button->SetLabel("DSLR: Live View: OFF");
    for (wxWindow* w : locked)
        if (w != nullptr) w->Enable(true);
    if (capture_button != nullptr) capture_button->UnsetToolTip();
    if (exposure_field != nullptr) exposure_field->Show(true);
    Restore_Exposure_After_Live_View();
    Refresh_Control_Panel();
    Log_Line("[EVENTS]  DSLR Live view is DEACTIVATED", 37);
}

// ---------------------------------------------------------------------------
// Reports of the camera's engine and processor

void UI__Korvinex_Capture::On_Dslr_Error(wxCommandEvent& event) {
    // One handler for two failures, told apart by dslr_live_view_on. The live view branch undoes
    // the switch-on; the other stops the progress of a long exposure. The steps after the branches
    // apply to both.
    const wxString text = event.GetString();
    if (dslr_live_view_on) {
        wxMessageBox("An error occurred while attempting to start Live View.\n\n" + text, "Error",
                     wxOK | wxICON_ERROR, this);
        dslr_live_view_on = false;
        if (live_view_button != nullptr) live_view_button->SetLabel("DSLR: Live View: OFF");
        if (fire_shutter_button != nullptr) fire_shutter_button->Enable(true);
        Restore_Exposure_After_Live_View();
        Refresh_Control_Panel();
    } else {
        if (long_exposure_mode) {
            // Take_DSLR_Photo started this timer for a long exposure, so there is nothing to pause
            // after a short one.
            if (exposure_timer != nullptr) exposure_timer->Pause();
            Show_Full_Progress();
        }
        wxMessageBox(text, "Error", wxOK | wxICON_ERROR, this);
    }
    Lock_Controls_While_Exposing(true);
    Set_Shutter_Button_To_Fire();
    if (fire_shutter_button != nullptr) fire_shutter_button->Enable(true);
    if (shutter_loop_button != nullptr) {
        shutter_loop_button->Enable(true);
        shutter_loop_button->SetLabel("Shutter Loop");
    }
    dslr_photo_busy = false;
    // An error also ends the shutter loop, so a failing camera does not raise the same message
    // shot after shot.
    shutter_loop_on = false;
    // The dialog may be waiting for the photograph it asked for, so it is told of the failure as
    // well.
    if (capture_dialog_open && capture_dialog != nullptr)
        Kvx_SendEvent_Id(Event_Target(capture_dialog), Capture_Window_Event::Dslr_Failed);
}

void UI__Korvinex_Capture::On_Dslr_Frame_Size(wxCommandEvent&) {
    // The report may arrive while the window is closing or after the processor is gone, and the
    // size below is read from the processor.
    if (closing.load() || Camera_Processor == nullptr) return;
    Resize_Preview(true);
    Show_Performance_Tip();
    if (resolution_choice != nullptr) {
        uint16_t width = 0;
        uint16_t height = 0;
        Camera_Processor->Get_Frame_Size(width, height);
        // The list is reduced to the size of the frame that arrived, for example "6000 x 4000",
        // and that single entry is selected.
        resolution_choice->Clear();
        resolution_choice->Append(wxString::Format("%u x %u", unsigned{width}, unsigned{height}));
        resolution_choice->SetSelection(0);
    }
    Log_Line("[EVENTS] Processed DSLR first frame after parameter change", 37);
}

void UI__Korvinex_Capture::On_Dslr_Downloading(wxCommandEvent&) {
    if (closing.load()) return;
    Refresh();
    // Refresh only marks the window for painting; Update paints it at once instead of waiting for
    // the event loop.
    Update();
    if (engine != nullptr) engine->Show_Status_Text(1);
}

void UI__Korvinex_Capture::On_Battery_Warning(wxCommandEvent& event) {
    wxMessageBox(event.GetString(), "Battery Warning", wxOK | wxICON_ERROR, this);
}

void UI__Korvinex_Capture::On_Battery_Level(wxCommandEvent& event) {
    const int level = event.GetInt();
    // The gauge is held to 0 to 100: a level of -1 shows as 0 and 120 as 100. The log line keeps
    // the level as reported.
    if (battery_gauge != nullptr) battery_gauge->SetValue(level < 0 ? 0 : level > 100 ? 100 : level);
    Log_Line("[MAIN] Got battery value: " + std::to_string(level), 37);
}

// ---------------------------------------------------------------------------
// The camera's parameter choices

void UI__Korvinex_Capture::On_Dslr_Choice(wxCommandEvent& event) {
    // Each id leads to a list and its parameter kind. The pairs have to match those in
    // Discover_Dslr_Choice, or a position from one list would be sent for another parameter.
    wxChoice* choice = nullptr;
    int kind = 0;
    switch (event.GetId()) {
        case Main_Id::Choice_Iso: choice = iso_choice; kind = 11502; break;
        case Main_Id::Choice_F_Stop: choice = f_stop_choice; kind = 11501; break;
        case Main_Id::Choice_Dslr_WB: choice = dslr_wb_choice; kind = 11504; break;
        case Main_Id::Choice_Colour_Mode: choice = colour_mode_choice; kind = 11507; break;
        case Main_Id::Choice_Capture_Target: choice = capture_target_choice; kind = 11506; break;
        case Main_Id::Choice_Power_Saving: choice = power_saving_choice; kind = 11508; break;
        case Main_Id::Choice_Dslr_Output: choice = dslr_output_choice; kind = 11503; break;
        default: return;
    }
    if (choice == nullptr || Camera_Processor == nullptr) return;
    int32_t& remembered = dslr_choice_remembered[static_cast<size_t>(kind - 11500)];
    try {
        // The position itself is the value sent. That works because Discover_Dslr_Choice appends
        // the camera's values in order from 0.
        Camera_Processor->Set_Control(kind, choice->GetSelection(), "");
    } catch (const std::exception& e) {
        // Goes back to the last position the camera accepted or reported. SetSelection sends no
        // choice event, so this handler is not entered again.
        choice->SetSelection(remembered);
        Show_Dslr_Choice_Error(e.what());
    }
    // Runs after a refusal too, but by then the list shows the remembered position again, so the
    // value does not change.
    remembered = choice->GetSelection();
}

void UI__Korvinex_Capture::Show_Dslr_Choice_Error(const std::string& text) {
    wxMessageBox(wxString::FromUTF8(text) +
                     "\n\nIt is possible that your camera does not allow changing this parameter "
                     "remotely. Try changing it manually on the camera and then restart Korvinex "
                     "Vuvadur.",
                 "Error", wxOK | wxICON_ERROR, this);
}

// ---------------------------------------------------------------------------
// Closing while an exposure runs

void UI__Korvinex_Capture::Cancel_Bulb() {
    // Stays false when there is no processor or a call throws, so both count as a failed cancel.
    // The window shuts down in either case; what differs is the message and fatal_error.
    bool cancelled = false;
    if (Camera_Processor != nullptr) {
        try {
            Camera_Processor->Abort_Exposure(1);
            // The abort is asked for first, but the result of this second call alone decides
            // whether the exposure counts as cancelled.
            cancelled = Camera_Processor->Cancel_Exposure(1);
        } catch (const std::exception& e) {
            Log_Line(std::string("[MAIN] Unable to cancel the exposure: ") + e.what(), 31);
        }
    }
    if (cancelled) {
        Log_Line("[MAIN] Exposure cancelled, exiting", 37);
    } else {
        // False only for camera_mode 4 without bulb mode, which gets the text saying that only
        // bulb exposures can be cancelled.
        const bool any_camera = camera_mode != 4 || dslr_bulb_mode;
        wxMessageBox(any_camera
                         ? "The application was unable to cancel the exposure.\n\nThis function might "
                           "not be supported by your camera.\n\nThe application will now force terminate "
                           "without fully cleaning up. The camera should be disconnected and reconnected "
                           "before reusing."
                         : "Only DSLR bulb exposures can be cancelled.\n\nThe application will now force "
                           "terminate without fully cleaning up. The camera should be power-cycled, "
                           "disconnected and reconnected before reusing.",
                     "Warning", wxOK | wxICON_WARNING, this);
        // Raised before Shutdown_Main is called, so that the flag already stands while the
        // shutdown runs.
        fatal_error.exchange(true);
    }
    Shutdown_Main(false);
}

// No control carries this id; the row stays for a button that would offer it.
void UI__Korvinex_Capture::On_Dslr_Resync(wxCommandEvent&) {
    // Without a connected camera there is no stream to restart, so the question is not even asked.
    if (!camera_connected.load()) return;
    const int answer = wxMessageBox(
        "Try to synchronise the camera's primary controls again?\n\nThis is experimental: use it after the "
        "camera's function wheel was turned. The camera stream restarts.",
        "Warning", wxYES_NO | wxICON_WARNING, this);
    if (answer == wxYES) Restart_After_Change(false);
}
