// The calibration frames dialog's captures: the fields are checked, the
// shared capture state and the main window's file naming are primed, and the
// gather state hands the rest to the capture engine, which saves each frame,
// adds it to the calibration sums and saves their average as the master. The
// engine's notifications drive the progress and the end report.
//
// A capture ends only when the engine says so (its end or its error): until
// then the dialog cannot be closed, so that the file naming it put back and
// the calibration engine it may release never change under the engine while
// it still writes the master.

#include <chrono>
#include <exception>
#include <thread>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "capture/capture_state.h"
#include "capture/capture_state_setup.h"
#include "capture/video_engine.h"
#include "core/control_sizes.h"
#include "core/log.h"
#include "core/message_box.h"
#include "core/records.h"
#include "ui/capture/calibration_frames_dialog.h"
#include "ui/capture/calibration_masters.h"
#include "ui/options/name_checks.h"

namespace {

const char Capturing_Warning[] =
    "Calibration frames are currently being captured. Please wait for the operation to complete or click the "
    "'Stop' button.";
const char Save_Root_Notice[] =
    "Your files will be saved into the root of your data directory.\n\nIf this is not your intended mode, close "
    "the Calibration Frames dialog box and go into 'Options / Setup Output Format' and then check 'Save Image "
    "Sets into Separate directories'";
const char File_Name_Problem[] =
    "The file name cannot contain \"/\" or control characters, and cannot be \".\" or \"..\", because the "
    "calibration frames would not be saved in the chosen folder.\n\nPlease choose another file name.";

}  // namespace

// ---- Realtime mode and controls.

void UI__Calibration_Frames::Set_Realtime_Mode(bool flat, bool dark) {
    // The code now in force goes into the calculation together with the selected mode and the two
    // sides wanted. calibration_status is not touched here, so callers can switch realtime
    // calibration off for a while and later restore it from there.
    const int selection = mode_choice->GetSelection();
    const int current = capture_state->realtime_calibration.load();
    capture_state->realtime_calibration.exchange(Calibration_Masters::Realtime_Code(selection, flat, dark, current));
}

// The inputs and the Capture button are open when idle, Stop when not. Pause stays closed in
// camera mode 4 even during a capture.
void UI__Calibration_Frames::Set_Idle_Controls(bool idle) {
    for (wxWindow* control : std::initializer_list<wxWindow*>{filename_text, frames_text, path_text, capture_button,
                                                               change_path_button, format_choice})
        control->Enable(idle);
    stop_button->Enable(!idle);
    pause_button->Enable(!idle && camera_mode != 4);
}

// Besides returning the text, this refreshes data_channels, so the call matters even where the
// text alone seems wanted.
wxString UI__Calibration_Frames::Colour_Text() {
    const Calibration_Masters::Colour colour =
        Calibration_Masters::Colour_Of(colour_data, capture_state->raw_bayer.load(),
                                       capture_state->debayer_mode.load(), capture_state->greyscale.load());
    data_channels = colour.channels;
    return colour.text;
}

// Replaces the whole list, so each caller passes every line of the state it shows.
void UI__Calibration_Frames::Set_Status_Lines(const wxArrayString& lines, const wxFont& font) {
    status_list->Clear();
    status_list->SetFont(font);
    status_list->Append(lines);
}

void UI__Calibration_Frames::Show_Capture_Requirements() {
    wxArrayString lines;
    lines.Add("Camera:" + wxString::FromUTF8(connected_camera_name));
    lines.Add(wxString("---> ") + (camera_processor->Is_16_Bit_Format() ? "16-bit" : "8-bit") + " " +
              Colour_Text());
    lines.Add(wxString::Format("---> Resolution:%u x %u", unsigned(frame_width), unsigned(frame_height)));
    lines.Add("Ready to capture calibration frames");
    Set_Status_Lines(lines, control_font);
}

// count is the number of frames already saved, so the text names the one being taken: with 10
// frames, 0 shows "1 of 10" and 9 shows "10 of 10". In camera mode 4 each call also requests a
// photo, so it must run once per frame and not merely to redraw the text.
void UI__Calibration_Frames::Show_Progress(int count) {
    wxArrayString lines;
    lines.Add("");
    lines.Add(wxString::Format("Capturing: %d of %d frames", count + 1, frame_count));
    Set_Status_Lines(lines, large_font);
    if (camera_mode == 4) Kvx_SendEvent_Id(main_target, Take_Dslr_Photo);
    last_progress = count;
}

// ---- The flat exposure aid.

void UI__Calibration_Frames::On_Level_Timer(wxTimerEvent&) { Show_Mean_Level(); }

void UI__Calibration_Frames::Show_Mean_Level() {
    // -1 stands for no level when there is no video engine to ask.
    const int level = video_engine != nullptr ? video_engine->Get_Mean_Level() : -1;
    level_text->ChangeValue(Calibration_Masters::Level_Text(level, sixteen_bit, capture_state->adc_mapping.load(),
                                                             camera_processor->Get_Adc_Bits()));
}

// Run before the calibration engine is released, so that a brightness measurement does not lose
// the engine it is using. The timer is stopped first, and the loop then blocks the calling thread,
// looking again every millisecond. For anything but flats it returns at once.
void UI__Calibration_Frames::Wait_For_Level_Measure() {
    if (frame_kind != Kind_Flat) return;
    if (level_timer != nullptr) level_timer->Stop();
    while (calibration_engine != nullptr && calibration_engine->Is_Measuring_Brightness()) {
        Log_Line("[CAL_UI]: Waiting for the get brightness process to complete", 37);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void UI__Calibration_Frames::On_Exposure_Enter(wxCommandEvent& event) {
    if (event.GetId() != Id_Exposure) return;
    // The Enter is passed on as if it came from the main window's own exposure field, under that
    // field's id. A clone is queued because the queue takes ownership and handles it after this
    // local event is gone.
    wxCommandEvent forward(wxEVT_TEXT_ENTER, exposure_event_id);
    forward.SetString(exposure_text->GetValue());
    forward.SetEventObject(main_window);
    main_window->GetEventHandler()->QueueEvent(forward.Clone());
}

// ---- A capture.

bool UI__Calibration_Frames::Check_Fields() {
    // The notice appears when sets are not saved into separate directories and the user has not
    // switched it off. Cancelling it ends the check and leaves the stored choice as it was.
    if (!capture_settings->save_directory_toggle && Show_Again_Flags[Show_Again_Save_Root]) {
        YQ_MessageBox box(this);
        bool cancelled = false;
        const bool dont_show =
            box.Show_Message("Information", Save_Root_Notice, YQ_MB_Ok_Cancel_Dont_Show, &cancelled);
        if (cancelled) return false;
        Show_Again_Flags[Show_Again_Save_Root] = !dont_show;
    }
    if (filename_text->GetValue().empty() || frames_text->GetValue().empty() || path_text->GetValue().empty()) {
        wxMessageBox("Please complete all fields before capturing calibration frames.", "Error",
                     wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    // No count below one: such a capture would never reach its end.
    if (Leading_Number(frames_text->GetValue()) < 1) {
        wxMessageBox("Please enter a number of frames of at least 1.", "Error", wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    // Receives the converted texts only to learn whether the conversion works. Start_Capture
    // converts both fields again without testing the result, so it relies on these checks having
    // passed.
    std::string converted;
    // An empty answer means the name is usable; any other is replaced by the dialog's own message.
    if (!File_Prefix_Problem(filename_text->GetValue()).empty()) {
        wxMessageBox(File_Name_Problem, "Error", wxOK | wxICON_ERROR, this);
        return false;
    }
    if (!To_Locale_Text(filename_text->GetValue(), converted)) {
        wxMessageBox(Conversion_Problem("file name"), "Error", wxOK | wxICON_ERROR, this);
        return false;
    }
    if (!To_Locale_Text(path_text->GetValue(), converted)) {
        wxMessageBox(Conversion_Problem("save folder"), "Error", wxOK | wxICON_ERROR, this);
        return false;
    }
    return true;
}

void UI__Calibration_Frames::On_Capture(wxCommandEvent&) { Start_Capture(); }

// The order counts: the fields are checked, the controls locked, the flags reset, the shared state
// filled, and the gather state set at the end. A refused check returns before anything has been
// changed for the capture.
void UI__Calibration_Frames::Start_Capture() {
    if (video_engine == nullptr || !Check_Fields()) return;
    Set_Idle_Controls(false);
    if (calibration_status->flat_on || calibration_status->dark_on || activate_check->GetValue()) {
        wxMessageBox("Realtime calibration is currently active, calibration will be disabled for the duration of "
                     "the capture.",
                     "Warning", wxOK | wxICON_EXCLAMATION, this);
        // Switches off the shared code alone. The flags in calibration_status keep their values,
        // and Report_End uses them to bring realtime calibration back.
        Set_Realtime_Mode(false, false);
    }
    capture_running = true;
    // Both flags are cleared for each capture, otherwise an earlier error or cancel would decide
    // how this one is reported.
    save_failed = false;
    cancel_requested = false;

    std::string path;
    std::string prefix;
    To_Locale_Text(path_text->GetValue(), path);
    To_Locale_Text(filename_text->GetValue(), prefix);
    frame_count = Leading_Number(frames_text->GetValue());
    const int format = format_choice->GetSelection();

    {
        // Applied before the assignments below, so that their values stand whatever the user's
        // settings contain.
        const Capture_Settings copy = *capture_settings;
        Apply_To_Capture_State(copy, *capture_state, sixteen_bit);
    }
    // The engine counts the frames itself: no run mode of the capture window
    // (a time-lapse would hold every frame back) and no run limit.
    capture_state->capture_mode.exchange(0);
    capture_state->timelapse_pause.exchange(false);
    capture_state->frame_limit.exchange(0);
    capture_state->byte_limit.exchange(0);
    capture_state->group_limit.exchange(0);
    capture_state->group_files.exchange(false);
    capture_state->groups_ended.exchange(0);

    capture_settings->path = path;
    capture_settings->prefix = prefix;
    capture_settings->index = 0;
    // Stored as one less than the number wanted: 10 frames give 9 and a single frame gives 0.
    // Check_Fields has refused counts below one, so this does not go negative.
    capture_state->calibration_count.exchange(frame_count - 1);
    // The extension and the output format are set in pairs, .fits with 5 and .tiff with 4.
    // Changing one without the other would give files whose name does not match their content.
    if (format == 0) {
        capture_settings->extension = ".fits";
        capture_state->output_format.exchange(5);
    } else {
        capture_settings->extension = ".tiff";
        capture_state->output_format.exchange(4);
    }
    Log_Line("[CAL_UI]: Calibration capture started, frames: " + std::to_string(frame_count), 32);
    Show_Progress(0);
    // Last: everything the capture thread reads is in place.
    capture_state->calibration_gather.exchange(1);
}

void UI__Calibration_Frames::On_Frames_Saved(wxCommandEvent& event) {
    // A notification that arrives after the end has been reported must not overwrite the idle
    // display.
    if (!capture_running) return;
    // After a cancel the number is still noted, but the "Cancelling" text stays and camera mode 4
    // is not asked for another photo.
    if (cancel_requested) {
        last_progress = event.GetInt();
        return;
    }
    Show_Progress(event.GetInt());
}

void UI__Calibration_Frames::On_Pause(wxCommandEvent&) {
    // The shared gather state decides the direction, not the button's label: 4 is paused and goes
    // back to 1, anything else becomes 4. Stop is closed during a pause, so a paused capture has
    // to be resumed before it can be stopped.
    if (capture_state->calibration_gather.load() == 4) {
        pause_button->SetLabel("Pause");
        capture_state->calibration_gather.exchange(1);
        stop_button->Enable(true);
    } else {
        capture_state->calibration_gather.exchange(4);
        pause_button->SetLabel("Unpause");
        stop_button->Enable(false);
    }
}

void UI__Calibration_Frames::On_Stop(wxCommandEvent&) {
    // Read in two places: progress notifications leave the display alone from now on, and
    // Report_End words its message as a cancel. The dialog stays locked until the engine reports
    // the end.
    cancel_requested = true;
    wxArrayString lines;
    lines.Add("");
    lines.Add("Cancelling, please wait");
    Set_Status_Lines(lines, large_font);
    pause_button->Enable(false);
    capture_button->Enable(false);
    stop_button->Enable(false);
    // The running exposure gives way to a new one: the engine needs one more
    // frame to end the capture with.
    try {
        camera_processor->Cancel_Exposure(0);
        camera_processor->Reapply_Exposure();
    } catch (...) {
        // A failure here costs only time, as the stop request below is made in either case and the
        // running exposure then ends by itself.
        Log_Line("[CAL_UI]: Unable to cancel the exposure, waiting for it to complete", 37);
    }
    // The engine saves the average of what it has and reports the end.
    capture_state->calibration_gather.exchange(3);
}

// Shared by the normal end and the error end. A count above zero reports saved frames, zero
// reports that none were saved, and -1 shows no box because the error has had its own.
void UI__Calibration_Frames::Report_End(int count) {
    Set_Idle_Controls(true);
    pause_button->SetLabel("Pause");
    Show_Capture_Requirements();
    changes_pending = false;
    // Cleared before the boxes below, which keep handling events while open; a second end
    // notification arriving then finds no capture running and is not reported again.
    capture_running = false;
    // The side just captured follows the tick box, the other side its stored flag. With a flat
    // capture, a dark that was on before comes back on.
    if (frame_kind == Kind_Flat)
        Set_Realtime_Mode(activate_check->GetValue(), calibration_status->dark_on);
    else
        Set_Realtime_Mode(calibration_status->flat_on, activate_check->GetValue());
    Log_Line("[CAL_UI]: Calibration capture ended, frames saved: " + std::to_string(count), 32);

    // cancel_requested is still needed here and is reset at the very end. A stop after 12 saved
    // frames therefore reads "cancelled" with 12 frames, not "complete".
    if (count > 0 && cancel_requested)
        wxMessageBox(wxString::Format("Calibration Vuvadur has been cancelled.\n\n%d frames have been saved.", count),
                     "Cancelled", wxOK | wxICON_INFORMATION, this);
    else if (count > 0)
        wxMessageBox(wxString::Format("Calibration Vuvadur complete.\n\n%d frames have been saved together with the "
                                      "average into the path specified.",
                                      count),
                     "Complete", wxOK | wxICON_INFORMATION, this);
    else if (count == 0)
        wxMessageBox("Calibration Vuvadur Cancelled, no frames saved.", "Cancelled", wxOK | wxICON_INFORMATION,
                     this);
    // OK was closed when the capture side was chosen; it opens after every kind of end, including
    // an error.
    ok_button->Enable(true);
    cancel_requested = false;
}

void UI__Calibration_Frames::On_Capture_Finished(wxCommandEvent& event) {
    // The end after an error has been reported already, without success.
    if (capture_running) Report_End(save_failed ? -1 : event.GetInt());
    // Stands outside the test above, so the main window also gets this when an error has already
    // ended the capture here.
    if (camera_mode == 4) Kvx_SendEvent_Id(main_target, Dslr_Idle);
}

void UI__Calibration_Frames::On_Save_Error(wxCommandEvent& event) {
    // Shown before the test for a running capture, so errors that arrive at other times reach the
    // user as well.
    wxMessageBox(event.GetString(), "Error", wxOK | wxICON_ERROR, this);
    if (!capture_running) return;
    // The capture is over, or ends with what it has; either way it is no
    // success, and no later end notification reports one.
    save_failed = true;
    Report_End(-1);
}

void UI__Calibration_Frames::On_Warning(wxCommandEvent& event) {
    wxMessageBox(event.GetString(), "Warning", wxOK | wxICON_EXCLAMATION, this);
}

// ---- Sides and folder.

void UI__Calibration_Frames::On_Mode_Radio(wxCommandEvent&) {
    // On the capture side OK stays closed until a capture has ended; on the load side it is open
    // at once.
    if (capture_radio->GetValue()) {
        capture_panel->Show();
        load_panel->Hide();
        ok_button->Enable(false);
        Show_Capture_Requirements();
    } else if (load_radio->GetValue()) {
        load_panel->Show();
        capture_panel->Hide();
        ok_button->Enable(true);
        Show_Load_Requirements();
    }
    // The panels have just been swapped, so the sizer is laid out again before the dialog is
    // fitted to the side now showing.
    top_sizer->Layout();
    Update_Control_Sizes(this);
    top_sizer->Fit(this);
}

void UI__Calibration_Frames::On_Change_Path(wxCommandEvent&) {
    wxDirDialog dialog(this, "Select you image save location", wxString(capture_settings->path));
    if (dialog.ShowModal() != wxID_OK) return;
    const wxString chosen = dialog.GetPath();
    // Counts characters, not bytes: 200 are accepted and 201 refused, with the old path kept.
    if (chosen.length() > 200) {
        wxMessageBox("Warning.\n\nThe file path cannot be longer than 200 characters.", "Warning",
                     wxOK | wxICON_INFORMATION, this);
        return;
    }
    if (chosen.empty()) return;
    // Only the field changes here; the shared settings get the path when a capture starts.
    // ChangeValue sends no text event.
    path_text->ChangeValue(chosen);
    path_text->SetToolTip(chosen);
}

// ---- The dialog's end.

bool UI__Calibration_Frames::Confirm_Close() {
    // All refusals come before the first change, so a dialog that stays open has lost nothing. A
    // running capture refuses outright, pending changes can be given up by answering yes, and a
    // changed mode has to be confirmed with OK.
    if (capture_running) {
        wxMessageBox(Capturing_Warning, "Warning", wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    if (changes_pending &&
        wxMessageBox("Change are pending, if you cancel this dialog all operations will be cancelled.\n\nDo you want "
                     "to cancel all operations?",
                     "Warning", wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return false;
    if (mode_changed) {
        wxMessageBox("You have changed the calibration mode, please press OK to confirm.", "Warning",
                     wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    Wait_For_Level_Measure();
    if (video_engine == nullptr) return true;
    Restore_Opening_Masters();
    // Taken from the stored flags and not from the tick box, so a tick that was not confirmed with
    // OK has no effect.
    Set_Realtime_Mode(calibration_status->flat_on, calibration_status->dark_on);
    // The engine is kept while either master is loaded. Otherwise the dialog drops its own pointer
    // before the release, so it holds none to a released engine.
    if (!calibration_status->flat_loaded && !calibration_status->dark_loaded) {
        calibration_engine = nullptr;
        video_engine->Release_Calibration_Engine();
    }
    return true;
}

void UI__Calibration_Frames::On_Close(wxCloseEvent& event) {
    if (Confirm_Close()) {
        End_Dialog();
        return;
    }
    // A close that cannot be vetoed, such as a forced one, must not be given a veto.
    if (event.CanVeto()) event.Veto();
}

void UI__Calibration_Frames::On_Cancel(wxCommandEvent&) {
    if (Confirm_Close()) End_Dialog();
}

void UI__Calibration_Frames::On_OK(wxCommandEvent&) {
    if (capture_running) {
        wxMessageBox(Capturing_Warning, "Warning", wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    // Without a video engine nothing is stored and the dialog simply ends.
    if (video_engine == nullptr) {
        End_Dialog();
        return;
    }
    const std::string master_path = master_path_text->GetValue().ToStdString(wxConvUTF8);
    // Only the side this dialog was opened for is written; the other master keeps its entries.
    // Without a loaded master the tick box counts for nothing: the side is stored as off, with an
    // empty file name.
    if (frame_kind == Kind_Flat) {
        calibration_status->flat_loaded = flat_loaded;
        calibration_status->flat_on = flat_loaded && activate_check->GetValue();
        calibration_status->flat_file_name = flat_loaded ? master_path : std::string();
    } else if (frame_kind == Kind_Dark) {
        calibration_status->dark_loaded = dark_loaded;
        calibration_status->dark_on = dark_loaded && activate_check->GetValue();
        calibration_status->dark_file_name = dark_loaded ? master_path : std::string();
    }
    // Selection 1 is stored as 1; any other, including no selection at all, becomes 0.
    calibration_status->depth_mode = mode_choice->GetSelection() == 1 ? 1 : 0;
    // Has to come before the release below, since a measurement may still be using the calibration
    // engine.
    Wait_For_Level_Measure();
    if (!calibration_status->flat_loaded && !calibration_status->dark_loaded) {
        calibration_engine = nullptr;
        video_engine->Release_Calibration_Engine();
    }
    End_Dialog();
}
