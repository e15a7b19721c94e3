// The capture window's run: starting, timing, pausing, stopping and ending a
// capture, the engine's notifications, and closing the window.

#include "ui/capture/capture_run_controller.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "cameras/makers/filterwheel/filterwheel_engine.h"
#include "capture/cam_processor.h"
#include "capture/capture_state.h"
#include "capture/capture_state_setup.h"
#include "core/log.h"
#include "core/message_box.h"
#include "core/records.h"
#include "core/texts.h"
#include "ui/capture/capture_window.h"
#include "ui/options/name_checks.h"

using namespace Capture_Window_Notice;

namespace {

constexpr int Fast_Preview_Control = 23;
constexpr int Longest_Prefix = 30;

const char* const Prefix_Too_Long = "Warning.\n\nThe file prefix cannot be longer than 30 characters";

}  // namespace

Group_Timing Check_Group_Timing(const Capture_Settings& s, int64_t exposure_ms, uint16_t frame_interval_ms) {
    Group_Timing timing;
    const int interval_ms = Min_Sec_To_Ms(s.run_duration_tlaps_min, static_cast<int>(s.run_duration_tlaps_sec));
    const int32_t exposure = static_cast<int32_t>(exposure_ms);
    int64_t per_frame = 0;
    wxString phrase;
    if (exposure > 1000) {
        per_frame = exposure;
        phrase = " at an exposure of " + Duration_Text_Ms(exposure, true);
    } else {
        per_frame = frame_interval_ms;
        phrase = " at a frame rate of " + wxString::Format("%.1f", 1000.0 / frame_interval_ms) + " fps ";
    }
    const int64_t required = per_frame * s.run_duration_tlaps_frames;
    if (required > interval_ms && !s.run_duration_tlaps_timer_stop) {
        timing.fits = false;
        timing.refusal = "The amount of time required to save your data exceeds the interval timer.\n\nThe Interval "
                         "Timer is set to " +
                         Duration_Text_Ms(interval_ms, true) + " and the amount of time required to save " +
                         wxString::Format("%u", unsigned(s.run_duration_tlaps_frames)) + phrase + " will take " +
                         Duration_Text_Ms(required, true) +
                         ".\n\nHINT: Set the interval timer to a higher value, reduce the number of frames or pause "
                         "the timer while capturing.";
    }
    return timing;
}

// ---- Small helpers.

int64_t UI__Capture_Dialog::Exposure_Ms() const {
    const int units = processor != nullptr ? processor->Get_Exposure_Units() : 1;
    return state->exposure.load() / (units > 0 ? units : 1);
}

void UI__Capture_Dialog::Restore_From_Icon() {
    if (auto_minimise_check->GetValue() && IsIconized()) Iconize(false);
}

void UI__Capture_Dialog::Clear_Run_Limits() {
    state->frame_limit.exchange(0);
    state->byte_limit.exchange(0);
    state->group_limit.exchange(0);
    state->group_files.exchange(false);
    state->groups_ended.exchange(0);
}

void UI__Capture_Dialog::Apply_Settings_To_State() {
    const Capture_Settings copy(*settings);
    Apply_To_Capture_State(copy, *state, sixteen_bit);
}

// ---- Starting a run.

void UI__Capture_Dialog::On_Capture_Button(wxCommandEvent&) { Start_Capture(); }

void UI__Capture_Dialog::Start_Capture() {
    if (!Check_Timelapse_Timing()) return;

    if (camera_mode == 3 && settings->run_duration_opt == 1) {
        // A timed run starts on a fresh exposure.
        try {
            processor->Cancel_Exposure(0);
            processor->Reapply_Exposure();
        } catch (const std::exception& e) {
            Log_Line(std::string("[CAPTURE] Unable to restart the exposure: ") + e.what(), 31);
        }
    }

    const int index = Leading_Number(index_text->GetValue());
    if (!Validate_Start(index)) {
        timer->Stop();
        return;
    }
    std::string path;
    std::string prefix;
    To_Locale_Text(path_picker->GetPath(), path);
    To_Locale_Text(prefix_text->GetValue(), prefix);

    timer->Start(1000);
    cancelling = false;
    cancel_rejected = false;
    finishing = false;
    run_failed = false;
    Log_Line("[CAPTURE] Vuvadur Started", 32);
    if (engine) engine->Set_Capture_Window(this);

    Enable_Controls(false);
    Show_Run_Status();
    capture_button->Enable(false);
    pause_button->Enable(true);
    stop_button->Enable(true);

    settings->path = path;
    settings->index = index;
    settings->prefix = prefix;
    settings->timestamp_toggle = timestamp_check->GetValue();

    prefix_tagged = false;
    if (wheel_connected && filter_choice->GetSelection() != wxNOT_FOUND) {
        saved_prefix = settings->prefix;
        std::string filter_name;
        To_Locale_Text(filter_choice->GetStringSelection(), filter_name);
        settings->prefix += "_" + Safe_Name_Part(filter_name);
        prefix_tagged = true;
    }

    if (camera_mode == 4) Kvx_SendEvent_Id(main_window, Take_Dslr_Photo);

    // Everything the capture thread reads is in place before capturing rises.
    Apply_Settings_To_State();
    const bool single_frame = settings->run_duration_opt == 0 && settings->run_duration_frames == 1;
    // The capture thread ends a time-lapse group at its size, and a run
    // whose groups share one file after its last group.
    const bool timelapse = settings->run_duration_opt == 2;
    const bool group_files = timelapse && settings->run_duration_tlaps_separate_files;
    int32_t frame_limit = settings->run_duration_opt == 0 ? settings->run_duration_frames : 0;
    if (timelapse && !group_files)
        frame_limit = int32_t(std::min<int64_t>(int64_t(settings->run_duration_tlaps_intervals) *
                                                    settings->run_duration_tlaps_frames,
                                                INT32_MAX));
    state->frame_limit.exchange(frame_limit);
    state->group_limit.exchange(timelapse ? settings->run_duration_tlaps_frames : 0);
    state->group_files.exchange(group_files);
    state->groups_ended.exchange(0);
    state->byte_limit.exchange(state->output_format.load() == 1 ? Registax_Avi_Budget : 0);
    state->stop_after_frame.exchange(single_frame);
    state->dropped_frames.exchange(0);
    shown_dropped = 0;
    state->capturing.exchange(true);

    if (settings->run_duration_opt == 0)
        Log_Line_Value("[CAPTURE] Frame count is: ", settings->run_duration_frames, 37);
    run_active = true;

    if (single_frame) {
        timer->Stop();
        return;
    }
    Kvx_SendEvent_Value(main_window, 1, Run_State);
    Kvx_SendEvent_Value(main_window, 1, Take_Focus);
    if (auto_minimise_check->GetValue()) Iconize(true);
    settings->auto_minimise = auto_minimise_check->GetValue();
}

bool UI__Capture_Dialog::Check_Timelapse_Timing() {
    next_group_now = settings->run_duration_tlaps_immediate_start;
    state->timelapse_pause.exchange(true);
    group_frames = 0;
    group_index = 0;
    elapsed_seconds = 0;
    group_total = 0;
    groups_started = 0;
    if (settings->run_duration_opt != 2) return true;

    const Group_Timing timing =
        Check_Group_Timing(*settings, Exposure_Ms(), frame_interval_ms != nullptr ? *frame_interval_ms : 0);
    if (timing.fits) return true;
    wxMessageBox(timing.refusal, "Invalid Configuration", wxOK | wxICON_EXCLAMATION, this);
    return false;
}

bool UI__Capture_Dialog::Validate_Names() {
    const wxString prefix = prefix_text->GetValue();
    if (prefix.length() > Longest_Prefix) {
        wxMessageBox(Prefix_Too_Long, "Warning", wxOK | wxICON_INFORMATION, this);
        return false;
    }
    const wxString problem = File_Prefix_Problem(prefix);
    if (!problem.empty()) {
        wxMessageBox(problem, "Error", wxOK | wxICON_ERROR, this);
        return false;
    }
    std::string converted;
    if (!To_Locale_Text(prefix, converted)) {
        wxMessageBox(Conversion_Problem("object name"), "Error", wxOK | wxICON_ERROR, this);
        return false;
    }
    if (!To_Locale_Text(path_picker->GetPath(), converted)) {
        wxMessageBox(Conversion_Problem("save folder"), "Error", wxOK | wxICON_ERROR, this);
        return false;
    }
    return true;
}

bool UI__Capture_Dialog::Validate_Start(int index) {
    if (prefix_text->GetValue().empty()) {
        wxMessageBox("Please enter a value in the file prefix field", "Warning", wxOK | wxICON_ERROR, this);
        return false;
    }
    if (index_text->GetValue().empty()) {
        wxMessageBox("Please enter a value in the file index field", "Warning", wxOK | wxICON_ERROR, this);
        return false;
    }
    if (index > 99000) {
        wxMessageBox("File index too high, the maximum value is 99000.", "Error", wxOK | wxICON_ERROR, this);
        return false;
    }
    if (!Validate_Names()) return false;

    if (camera_mode == 3) {
        try {
            const int id = processor->Map_Control_Id(Fast_Preview_Control);
            if (id != Korvinex::Control_Not_Available && processor->Read_Control(id) == 1) {
                {
                    YQ_MessageBox box(this);
                    box.Show_Message("Information",
                                     "Fast Preview is currently active and will be automatically disabled.\n\nIf "
                                     "frame data were to be saved with Fast Preview active, the image quality would "
                                     "be compromised.",
                                     YQ_MB_Notice);
                }
                processor->Set_Control(id, 0, "Fast Preview");
                processor->Cancel_Exposure(0);
                processor->Reapply_Exposure();
                Kvx_SendEvent_Value(main_window, 2, Debayer_Or_Preview);
                wxMilliSleep(1000);
                Log_Line("[CAPTURE] Fast preview has been disabled", 37);
            }
        } catch (const std::exception& e) {
            wxMessageBox("An error occurred while disabling the fast preview function.\n\n" +
                             wxString(e.what(), wxConvLibc),
                         "Error", wxOK | wxICON_ERROR, this);
            Log_Line(std::string("[CAPTURE] Error disabling fast preview: ") + e.what(), 37);
        }
    }

    switch (state->output_format.load()) {
        case 0:
        case 1:
        case 3:
            if (camera_mode == 4) {
                wxMessageBox(
                    "SER and AVI formats are not currently supported for DSLR cameras, please select another output "
                    "format.",
                    "Warning", wxOK | wxICON_EXCLAMATION, this);
                return false;
            }
            if (state->integration.load()) {
                wxMessageBox(
                    "SER format is not currently supported for frame integrated streams, please select another "
                    "output format.",
                    "Warning", wxOK | wxICON_EXCLAMATION, this);
                return false;
            }
            return true;
        case 2:
        case 4:
        case 5:
            if (!settings->save_directory_toggle)
                return Show_Notice_Once(
                    this, Show_Again_Save_Root, "Information",
                    "Your files will be saved into the root of your data directory.\n\nIf this is not your intended "
                    "mode, cancel this message and click on the advanced button (in the capture window) and check "
                    "'Save Image Sets into Separate directories'",
                    YQ_MB_Ok_Cancel_Dont_Show);
            return true;
        default:
            return true;
    }
}

// ---- The run's clock and the engine's counts.

void UI__Capture_Dialog::On_Timer(Kvx_TimerEvent&) {
    ++elapsed_seconds;
    // The frames the run lost so far, as the engine counts them.
    const int32_t dropped = state->dropped_frames.load();
    if (dropped != shown_dropped && !cancel_rejected) {
        shown_dropped = dropped;
        Set_Cell(4, 1, wxString::Format("%d", dropped));
    }
    switch (settings->run_duration_opt) {
        case 0:
        case 3:
            Set_Cell(3, 1, Duration_Text_Ms(int64_t(elapsed_seconds) * 1000, true));
            break;
        case 1: {
            const int left =
                Min_Sec_To_Ms(settings->run_duration_min, settings->run_duration_sec) / 1000 - elapsed_seconds;
            Check_Run_Limits(left);
            Set_Cell(3, 1, left < 0 ? wxString("Completing Final Exposure") : Duration_Text_Sec(left));
            break;
        }
        case 2: {
            const int interval_s =
                Min_Sec_To_Ms(settings->run_duration_tlaps_min, static_cast<int>(settings->run_duration_tlaps_sec)) /
                1000;
            const int remaining = interval_s - elapsed_seconds;
            // A tick may be handled after the capture thread has ended the
            // group it started but before this window has heard of the
            // group's frames: the next group waits until the window has
            // heard every group it started to its end, and the run makes no
            // group more than it asks for.
            const bool groups_heard = group_index >= groups_started;
            if (!groups_heard && group_frames == 0 && groups_started > state->groups_ended.load() &&
                !state->capturing.load()) {
                // The group started last has saved nothing and has not ended
                // on the capture thread: its start came as the capture of the
                // group before closed, which lowers capturing after its end
                // is reported.
                state->capturing.exchange(true);
            }
            if (groups_heard && groups_started < settings->run_duration_tlaps_intervals &&
                (next_group_now || remaining <= 0)) {
                next_group_now = false;
                ++groups_started;
                state->timelapse_pause.exchange(false);
                state->capturing.exchange(true);
                if (!settings->run_duration_tlaps_timer_stop) elapsed_seconds = 0;
                Set_Cell(3, 1, wxString::Format("Capturing Group %u", unsigned(group_index + 1)));
                Set_Cell(5, 0, "Capturing :");
            } else if (groups_heard) {
                Set_Cell(3, 1, Duration_Text_Ms(int64_t(state->timelapse_interval_ms.load()) -
                                                    int64_t(elapsed_seconds) * 1000,
                                                true));
            } else {
                Set_Cell(3, 1, wxString::Format("Capturing Group %u", unsigned(group_index + 1)));
            }
            Check_Run_Limits(0);
            break;
        }
        default:
            break;
    }
}

void UI__Capture_Dialog::On_Group_Progress(wxCommandEvent& event) {
    const int count = event.GetInt();
    frames_saved = count;
    wxString text;
    switch (settings->run_duration_opt) {
        case 0:
            text = wxString::Format("%d", settings->run_duration_frames - count);
            Check_Run_Limits(0);
            break;
        case 1:
            text = wxString::Format("%d", count);
            break;
        case 2:
            ++group_total;
            ++group_frames;
            text = wxString::Format("Group %d ( %d total fames )", group_index + 1, group_total);
            if (group_frames >= settings->run_duration_tlaps_frames) {
                // The capture thread has already held the frames after this
                // one and closed the group's own file (Capture_State's
                // group_limit): this window may hear of the frames late.
                ++group_index;
                Set_Cell(5, 0, "Captured  :");
                if (settings->run_duration_tlaps_separate_files && !cancelling) group_split = true;
                group_frames = 0;
                if (settings->run_duration_tlaps_timer_stop) elapsed_seconds = 0;
            }
            Check_Run_Limits(0);
            break;
        default:
            text = wxString::Format("%d", count);
            Check_Run_Limits(0);
            break;
    }
    Set_Cell(5, 1, text);
    SetTitle(text);
    Kvx_Post_Quiet_Value(main_window, count, Frames_Captured);
    if (camera_mode == 4) Kvx_SendEvent_Id(main_window, Take_Dslr_Photo);
}

void UI__Capture_Dialog::Check_Run_Limits(int seconds_left) {
    // The frame limit, the Registax AVI size and the size of a time-lapse
    // group are enforced by the save handler on the capture thread as it
    // counts the frames it writes (Capture_State.frame_limit, byte_limit and
    // group_limit): the counts that reach this window run behind the camera.
    switch (settings->run_duration_opt) {
        case 1:
            if (seconds_left <= 0) {
                if (paused) {
                    state->capturing.exchange(true);
                    state->stop_after_frame.exchange(true);
                    Toggle_Pause();
                    wxMessageBox("The countdown timer expired while the capture routine was paused.", "Notice",
                                 wxOK | wxICON_INFORMATION, this);
                }
                state->stop_after_frame.exchange(true);
            }
            break;
        case 2:
            // The last group's end ends the capture on the capture thread
            // (its own file closes, or the shared file reaches the run's
            // frame limit); the end reported next is the run's.
            if (int64_t(group_total) >=
                int64_t(settings->run_duration_tlaps_intervals) * settings->run_duration_tlaps_frames)
                group_split = false;
            break;
        default:
            break;
    }
}

// ---- Pause, stop, the end.

void UI__Capture_Dialog::On_Pause_Button(wxCommandEvent&) { Toggle_Pause(); }

void UI__Capture_Dialog::Toggle_Pause() {
    // Without a run there is nothing to pause or resume: raising capturing
    // here would save frames that no run counts, limits or ends.
    if (!run_active) return;
    const int mode = settings->run_duration_opt;
    if (paused) {
        state->capturing.exchange(true);
        status_grid->SetCellFont(5, 1, status_font);
        pause_button->SetLabel("Pause");
        stop_button->Enable(true);
        paused = false;
        Kvx_SendEvent_Value(main_window, 1, Run_State);
        if (mode == 2) timer->Start(1000);
        if (camera_mode == 4) Kvx_SendEvent_Id(main_window, Take_Dslr_Photo);
        return;
    }
    Set_Cell(5, 1, wxString::Format("PAUSED (%d Completed)", frames_saved));
    status_grid->SetCellFont(5, 1, cell_font);
    state->capturing.exchange(false);
    pause_button->SetLabel("Unpause");
    stop_button->Enable(false);
    paused = true;
    Kvx_SendEvent_Value(main_window, 2, Run_State);
    if (mode == 2) {
        timer->Stop();
        elapsed_seconds = 0;
    }
}

void UI__Capture_Dialog::On_Stop_Button(wxCommandEvent&) { Cancel_Capture(); }

void UI__Capture_Dialog::Cancel_Capture() {
    timer->Stop();
    group_split = false;
    state->stop_after_frame.exchange(true);

    pause_button->Enable(false);
    capture_button->Enable(false);
    stop_button->Enable(false);
    Status_Cells cells;
    cells[1][1] = "Cancelling, please wait";
    Show_Cells(cells);
    Refresh();
    Update();

    if (camera_mode == 4) {
        Kvx_SendEvent_Id(main_window, Dslr_Cancel);
    } else if (processor != nullptr) {
        try {
            const bool accepted = processor->Cancel_Exposure(0);
            if (!accepted && Exposure_Ms() > 1999) {
                cancel_rejected = true;
                cells[2][1] = "Camera rejected exposure";
                cells[3][1] = "cancellation request";
                cells[4][1] = "Wait for completion...";
                Show_Cells(cells);
            }
            processor->Reapply_Exposure();
        } catch (const std::exception& e) {
            Log_Line(std::string("[CAPTURE] Unable to cancel the exposure: ") + e.what(), 31);
        }
    }
    cancelling = true;

    if (settings->run_duration_opt == 2 && !state->capturing.load()) {
        // Between two groups no capture is open, so the engine has nothing to end.
        state->stop_after_frame.exchange(false);
        Kvx_SendEvent_Value(Event_Target(this), 0, Capture_Window_Event::Capture_Ended);
    }
}

void UI__Capture_Dialog::On_Capture_Finishing(wxCommandEvent& event) {
    if (!run_active) return;
    // A time-lapse group's file is finished as the run goes on to its next
    // group; its notices say when the run ends.
    if (settings->run_duration_opt == 2 && !cancelling) {
        Log_Line_Value("[CAPTURE] A group's file is finished, frames still to write: ", event.GetInt(), 37);
        return;
    }
    // The capture has taken its last frame; the writer catches up. Nothing
    // is left to pause or stop, and the window may close meanwhile.
    finishing = true;
    timer->Stop();
    pause_button->Enable(false);
    stop_button->Enable(false);
    capture_button->Enable(false);
    const int left = event.GetInt();
    Status_Cells cells;
    cells[1][1] = "Finishing the file, please wait";
    cells[2][1] = left > 0 ? wxString::Format(left == 1 ? "%d frame still to write" : "%d frames still to write", left)
                           : wxString("Closing the file");
    Show_Cells(cells);
    SetTitle("Vuvadur: finishing the file");
}

void UI__Capture_Dialog::On_Capture_Complete(wxCommandEvent& event) {
    if (!run_active) {
        // The end report that follows an error: the run is over already and
        // its error shown; the count the main window last shows is the
        // frames the file holds.
        if (run_failed) {
            Log_Line_Value("[CAPTURE] Vuvadur ended by an error, frames in the file: ", event.GetInt(), 37);
            Kvx_SendEvent_Value(main_window, event.GetInt(), Frames_Captured);
        }
        return;
    }
    if (group_split) return;

    timer->Stop();
    Restore_From_Icon();
    SetTitle("Vuvadur");
    if (!cancelling && !finishing) Set_Cell(5, 1, "0");
    const int count = settings->run_duration_opt == 2 ? group_total : event.GetInt();
    // After an error the main window has been told the run ended; the
    // window's count of it may hold frames the file lost.
    if (!run_failed) Kvx_SendEvent_Value(main_window, count, Frames_Captured);
    if (camera_mode == 4) Kvx_SendEvent_Id(main_window, Dslr_Idle);

    early_stop = state->output_format.load() == 1 &&
                 Run_Data_Bytes(count, frame_width, frame_height, channels) > Registax_Avi_Budget;
    if (early_stop) Log_Line("[CAPTURE] AVI Registax: Early Stop", 32);

    // A run whose file could not be written whole has had its error shown:
    // it is not reported as a success.
    if (!run_failed) {
        if (count == 0) {
            wxMessageBox("Warning\n\nNo frames have been captured.", "Warning Message", wxOK | wxICON_EXCLAMATION,
                         this);
        } else {
            const wxString head =
                settings->save_options_8bit == 1 && early_stop
                    ? "Registax Optimised AVI Completed.\n\nData collection ended before the AVI exceeded 2GB. This "
                      "keeps the resulting AVI compatible with Registax / WINE. You can change this option by "
                      "selecting a different AVI mode.\n\n"
                    : "All operations have completed normally.\n\n";
            Show_Complete_Notice(
                head + wxString::Format("%d frames saved and %d dropped.", count, state->dropped_frames.load()));
        }
    }

    index_text->SetValue(wxString::Format("%d", settings->index));
    run_active = false;
    capture_button->Enable(true);
    pause_button->Enable(false);
    stop_button->Enable(false);
    elapsed_seconds = 0;
    frames_saved = 0;
    early_stop = false;
    Finish_Run();
    if (camera_mode == 4 && dslr_output_choice->GetSelection() == 0) save_format_choice->Enable(false);
}

void UI__Capture_Dialog::Show_Complete_Notice(const wxString& text) {
    if (!Show_Again_Flags[Show_Again_Capture_Report]) return;
    YQ_MessageBox box(this);
    const bool dont_show = box.Show_Message("Complete", text, YQ_MB_Notice_Until_Restart);
    if (dont_show) Show_Again_Flags[Show_Again_Capture_Report] = false;
}

void UI__Capture_Dialog::Finish_Run() {
    finishing = false;
    cancelling = false;
    Enable_Controls(true);
    capture_button->Enable(true);
    pause_button->Enable(false);
    stop_button->Enable(false);
    Show_Configuration();
    elapsed_seconds = 0;
    timer->Stop();
    if (prefix_tagged) {
        settings->prefix = saved_prefix;
        prefix_tagged = false;
    }
    Clear_Run_Limits();
    state->timelapse_pause.exchange(false);
    paused = false;
    pause_button->SetLabel("Pause");
    Kvx_SendEvent_Value(main_window, 0, Run_State);
    run_active = false;
}

// ---- Other notifications.

void UI__Capture_Dialog::On_Warning(wxCommandEvent& event) {
    Restore_From_Icon();
    wxMessageBox(event.GetString(), "Warning", wxOK | wxICON_EXCLAMATION, this);
}

void UI__Capture_Dialog::On_Critical_Error(wxCommandEvent& event) {
    Restore_From_Icon();
    // The window is idle again before the message waits for the user; a
    // completion that follows the error is then not reported as a success.
    run_failed = true;
    timer->Stop();
    // The title showed the run's count; the run is over.
    SetTitle("Vuvadur");
    if (run_active) {
        Finish_Run();
    } else {
        Show_Configuration();
        Enable_Controls(true);
        pause_button->Enable(false);
        stop_button->Enable(false);
        capture_button->Enable(true);
    }
    wxMessageBox(event.GetString(), "Critical Error", wxOK | wxICON_ERROR, this);
}

void UI__Capture_Dialog::On_Run_Aborted(wxCommandEvent&) {
    timer->Stop();
    Finish_Run();
    if (camera_mode == 4 && dslr_output_choice->GetSelection() == 0) save_format_choice->Enable(false);
}

void UI__Capture_Dialog::On_Shortcut_Key(wxCommandEvent& event) {
    switch (event.GetInt()) {
        case 67:
            if (capture_button->IsEnabled()) Start_Capture();
            break;
        case 80:
            if (pause_button->IsEnabled()) Toggle_Pause();
            break;
        case 83:
            if (stop_button->IsEnabled()) Cancel_Capture();
            break;
        default:
            break;
    }
}

void UI__Capture_Dialog::On_Exposure_Changed(wxCommandEvent&) {
    if (!state->capturing.load()) Show_Configuration();
}

// ---- Closing.

int UI__Capture_Dialog::Confirm_Close() {
    if (run_active && finishing) {
        // The capture is over; its file is finished whether the window
        // stays or not.
        Log_Line("[CAPTURE] Capture window closed while the file is finished", 37);
    } else if (run_active) {
        if (!cancelling) {
            wxMessageBox("You are currently collecting data, please stop the capture before continuing.", "Warning",
                         wxOK | wxICON_EXCLAMATION, this);
            return 1;
        }
        const int answer = wxMessageBox(
            "Cancellation is in progress, you should wait for the cancellation to complete.\n\nYou can cancel "
            "immediately by click YES but doing so could leave the software in an unstable state.\n\nDo you want to "
            "force cancel?",
            "Warning Message", wxYES_NO | wxICON_QUESTION, this);
        if (answer != wxYES) return 1;
        // The window is going: the engine abandons the capture rather than
        // report its end to a window that no longer exists.
        if (engine) engine->Request_Capture_Stop();
    }
    Kvx_SendEvent_Value(main_window, 0, Window_Closing);
    return 0;
}

bool UI__Capture_Dialog::Can_Close() {
    if (run_active && !finishing) return true;
    return Confirm_Close() != 0;
}

void UI__Capture_Dialog::On_Close_Window(wxCloseEvent& event) {
    if (Confirm_Close() != 0 && event.CanVeto()) {
        event.Veto();
        return;
    }
    Destroy();
}

void UI__Capture_Dialog::On_Close_Button(wxCommandEvent&) { Close(false); }
