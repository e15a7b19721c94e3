// Notifications of the capture thread that its owner must answer for the
// thread to end: the capture-card question, whose answer the thread waits
// for, and the thread's last notice.

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <wx/msgdlg.h>

#include "capture/video_engine.h"
#include "core/log.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"

void UI__Korvinex_Capture::On_Capture_Card_Question(wxCommandEvent&) {
    // A question left over from a camera that is gone, or asked while the
    // window closes, has nobody waiting for it: an answer pushed now would
    // be taken by the next camera's thread.
    if (closing.load() || engine == nullptr || !capture_state.running.load()) {
        Log_Line("[EVENTS] Capture card question without a waiting camera, not asked", 35);
        return;
    }
    const int answer = wxMessageBox("Is the currently connected device a Vuvadur Card?", "Warning",
                                    wxYES_NO | wxICON_QUESTION, this);
    const bool yes = answer == wxYES;
    capture_state.capture_card.exchange(yes);
    // The queue's lock is taken and held until the answer is in: the
    // capture thread waits for it, and a lost answer would hold every later
    // disconnect and close on that thread.
    reply_queue.Push(yes ? 1 : 0);
}

void UI__Korvinex_Capture::On_Capture_Thread_Ended(wxCommandEvent& event) {
    const int result = event.GetInt();
    if (++capture_thread_ends_seen < capture_threads_started) {
        Log_Line_Value("[EVENTS]  Replaced processing thread terminated: Exit Code: ", result, 37);
        return;
    }
    if (result == -1) {
        Log_Line("[EVENTS]  Critical thread error", 31);
        SetStatusText("STATUS: Stream ERROR", 5);
        if (monitor_timer != nullptr) monitor_timer->Stop();
        if (!closing.load())
            wxMessageBox("The main video processor exited in error.", "Critical Error",
                         wxOK | wxICON_WARNING, this);
    }
    loop_active.exchange(false);
    // A close that waits for a capture's file keeps saying so.
    if (!shutdown_waits_for_files) SetStatusText("STATUS: Stream Stopped", 5);
    Log_Line_Value("[EVENTS]  Main Processing Thread Terminated: Exit Code: ", result, 32);
}

// A run has started: the main window takes the keyboard focus, so that the
// preview's keys (C, P, S) reach the capture window through it.
void UI__Korvinex_Capture::On_Focus_Request(wxCommandEvent&) {
    if (closing.load()) return;
    SetFocus();
}

// ---------------------------------------------------------------------------
// Frames, errors and warnings of the capture thread.

namespace {

// The rate of frames this many microseconds apart, with one decimal,
// trailing zeros and a trailing separator removed, in the locale's decimal
// separator: 33.333 shows as 33.3, 25.0 as 25.
wxString Rate_Text(uint32_t frame_us) {
    const double rate = Korvinex::Frames_Per_Second(1, std::chrono::microseconds(frame_us));
    wxString text = wxString::Format("%.1f", static_cast<float>(rate));
    const wxString separator = wxString::Format("%.1f", 0.5).Mid(1, 1);
    if (text.EndsWith(separator + "0")) text.RemoveLast(2);
    return "FPS: " + text;
}

// The frame time in whole milliseconds (at least 1) that the capture window
// plans its time-lapse groups with.
uint16_t Whole_Ms(uint32_t frame_us) {
    return static_cast<uint16_t>(std::clamp<uint64_t>((uint64_t(frame_us) + 500) / 1000, 1, 65535));
}

}  // namespace

void UI__Korvinex_Capture::On_Frame(wxCommandEvent& event) {
    if (!capture_state.streaming.load() || closing.load()) {
        event.Skip();
        Log_Line("[EVENTS] System not ready, returning", 37);
        return;
    }
    if (feature_flags[88] != 0) {
        Stream_Started();
        // A capture interrupted by a reset resumes only for the run that
        // still waits for it: a run that ended meanwhile starts none anew.
        capture_state.capturing.exchange(feature_flags[86] != 0 && Interrupted_Capture_Awaited());
        feature_flags[86] = 0;
        feature_flags[88] = 0;
        Log_Line("[STREAMING] Camera is now connected and streaming data", 37);
    }
    if (capture_state.exposure_delay.load() != 0) {
        if (expose_now_button != nullptr) expose_now_button->Enable(true);
        if (exposure_delay_choice != nullptr) exposure_delay_choice->Enable(true);
    } else if ((monitor_on || monitor_settings.timeout_connection != -1) && monitor_timer != nullptr &&
               monitor_timeout_ms > 0) {
        Arm_Monitor_Timer(camera_mode == 11 ? monitor_timeout_ms * 2 : monitor_timeout_ms);
    }
    const int frame_ms = std::max(1, event.GetInt());
    // The time since the frame before on the engine's own clock, finer than
    // the turn's whole milliseconds; a sender that gives none has the
    // milliseconds taken for it.
    const long posted_us = event.GetExtraLong();
    const uint32_t frame_us =
        posted_us > 0 ? static_cast<uint32_t>(std::min<long>(posted_us, UINT32_MAX))
                      : static_cast<uint32_t>(frame_ms) * 1000u;
    if (long_exposure_mode) {
        SetStatusText("FPS: LX", 2);
        // The frame of a short exposure ends long exposure mode; a long one
        // (or a cancelled one, whose time is Long_Exposure_Cancelled) resets
        // the countdown for the next exposure.
        if (Exposure_Ms() > 999) {
            Long_Exposure_Progress(event.GetInt());
        } else {
            Leave_Long_Exposure_Mode();
            long_exposure_mode = false;
        }
    } else if (feature_flags[79] != 0) {
        SetStatusText(Rate_Text(frame_us), 2);
        shown_frame_ms = Whole_Ms(frame_us);
        if (++fast_fps_count >= 30) {
            fast_fps_count = 0;
            frame_sample_index = 0;
            feature_flags[79] = 0;
        }
    } else {
        frame_time_samples[frame_sample_index] = frame_us;
        if (frame_sample_index >= frame_time_samples.size() - 1) {
            frame_sample_index = 0;
            std::sort(frame_time_samples.begin(), frame_time_samples.end());
            const uint32_t median = std::max<uint32_t>(1, frame_time_samples[10]);
            shown_frame_ms = Whole_Ms(median);
            SetStatusText(Rate_Text(median), 2);
        } else {
            ++frame_sample_index;
        }
    }
    // The first frame after a loop restart gives the camera's controls back.
    if (feature_flags[85] != 0) {
        Set_Controls_Enabled(true, camera_mode);
        // What the capture window or frame integration locks stays locked.
        Lock_Controls_For_Capture();
        feature_flags[85] = 0;
    }
}

void UI__Korvinex_Capture::On_Critical_Error(wxCommandEvent& event) {
    const wxString text = event.GetString();
    Log_Line("[EVENTS] A critical error has occurred. Error detail is: " + text.ToStdString(), 31);
    capture_state.running.exchange(false);
    fatal_error.exchange(true);
    wxMessageBox("A critical error has occurred. The error details are listed below:\n\n" + text,
                 "Critical Error", wxOK | wxICON_ERROR, this);
}

void UI__Korvinex_Capture::On_Startup_Error(wxCommandEvent& event) {
    const wxString text = event.GetString();
    Log_Line("[EVENTS] A critical error has occurred during startup. Error detail is: " +
                 text.ToStdString(),
             31);
    wxMessageBox(
        "A critical error has occurred during the camera initialisation routine.\n\nIt is not "
        "currently possible to stream from this device. Restart the software and try again. The "
        "exact error is detailed below.\n\n" +
            text,
        "Critical Error", wxOK | wxICON_ERROR, this);
}

void UI__Korvinex_Capture::On_Warning(wxCommandEvent& event) {
    if (fatal_error.load()) return;
    wxMessageBox(event.GetString(), "Warning", wxOK | wxICON_WARNING, this);
}

void UI__Korvinex_Capture::On_Error_Text(wxCommandEvent& event) {
    wxMessageBox(event.GetString(), "Error", wxOK | wxICON_ERROR, this);
}

void UI__Korvinex_Capture::On_Preview_Error(wxCommandEvent& event) {
    wxMessageBox(event.GetString(), "ERROR", wxOK | wxICON_ERROR, this);
}

void UI__Korvinex_Capture::On_Dropped_Frames(wxCommandEvent& event) {
    // A count still on its way from the engine of a camera since
    // disconnected is not shown: the field was cleared with it.
    if (!camera_connected.load()) return;
    Show_Dropped_Frames(event.GetInt());
}

void UI__Korvinex_Capture::Show_Dropped_Frames(int32_t count) {
    dropped_frames = count;
    if (dropped_frames_field != nullptr) dropped_frames_field->ChangeValue(wxString::Format("%d", count));
}

void UI__Korvinex_Capture::On_Enable_Exposure_Slider(wxCommandEvent& event) {
    if (exposure_slider != nullptr) exposure_slider->Enable(event.GetInt() != 0);
}
