// The connection monitor: the main window's watchdog for a camera that stops
// delivering frames. Every frame pushes the deadline on the monitor's timer
// forward; when it passes, the capture loop is ended, the camera reset,
// opened and started again from the point of failure (a running capture
// resumes with the first new frame), or, with the monitor switched off, the
// camera is declared offline. Also the engine's report of a run of failed
// exposures, the menu switch, the time-out options and the pause while a
// menu is open. User-interface thread only.

#include <chrono>
#include <stdexcept>
#include <string>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include "capture/cam_processor.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "core/paths.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_helpers.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/camera/monitor_timeouts.h"
#include "ui/options/monitor_options_dialog.h"

namespace {

const char* const Offline_Text =
    "The camera has not delivered any recent data and appears to be offline";

}  // namespace

int32_t UI__Korvinex_Capture::Compute_Adaptive_Timeouts() {
    Log_Line("[MAIN] Calculating adaptive timeouts", 37);
    if (!monitor_settings.timeout_adaptive) {
        Log_Line_Value("[MAIN] Not using adaptive timeouts", 0, 37);
        return 0;
    }
    Monitor_Timeouts::Adaptive_Inputs in;
    in.adaptive = true;
    in.high_megapixel = high_megapixel;
    if (Camera_Processor != nullptr) {
        try {
            in.needs_debayer = Camera_Processor->Needs_Debayer();
        } catch (...) {
            Log_Line("[MAIN] Unable to read the colour mode: " + Current_Exception_Text(), 31);
        }
    }
    if (debayer_mode_choice != nullptr) in.debayer_mode = debayer_mode_choice->GetSelection();
    if (debayer_algorithm_choice != nullptr)
        in.debayer_algorithm = debayer_algorithm_choice->GetSelection();
    const int32_t addition = Monitor_Timeouts::Adaptive_Addition(in);
    Log_Line_Value("[MAIN] Adaptive timeout addition is: ", addition, 37);
    return addition;
}

std::string UI__Korvinex_Capture::Monitor_Timeout_Text() const {
    return std::to_string(monitor_timeout_ms) + " ms";
}

void UI__Korvinex_Capture::Start_Connection_Monitor() {
    if (capture_state.exposure_delay.load() != 0) {
        Log_Line("[EVENTS] Not setting connection monitor timers because exposure delay is active", 37);
        return;
    }
    // The deadline is computed when a camera connects.
    if (!camera_connected.load() || Camera_Processor == nullptr || monitor_timer == nullptr) return;
    // A reset attempt that waits keeps its turn on the timer that the caller
    // may just have stopped; the camera's next start sets the deadline.
    if (monitor_reset_waiting) {
        Wait_For_Reset_Attempt();
        return;
    }

    using namespace Monitor_Timeouts;
    Deadline_Inputs in;
    in.monitor_on = monitor_on;
    in.long_exposure_mode = long_exposure_mode;
    int units = 1;
    try {
        units = Camera_Processor->Get_Exposure_Units();
    } catch (...) {
        Log_Line("[MAIN] Unable to read the exposure units: " + Current_Exception_Text(), 31);
    }
    in.exposure_ms = Monitor_Timeouts::Exposure_Ms(capture_state.exposure.load(), units);
    if (monitor_on) in.addition_ms = Compute_Adaptive_Timeouts();

    const Deadline d = Compute_Deadline(monitor_settings, in);
    switch (d.action) {
        case Deadline_Action::Leave:
            return;
        case Deadline_Action::Stop:
            monitor_timer->Stop();
            Log_Line("[MAIN] Connection monitor disabled, connection will not timeout", 37);
            return;
        case Deadline_Action::Arm:
        case Deadline_Action::Arm_And_Start:
            monitor_timeout_ms = d.timeout_ms;
            if (d.action == Deadline_Action::Arm_And_Start) Arm_Monitor_Timer(monitor_timeout_ms);
            break;
    }
    if (monitor_on)
        Log_Line("[MAIN] Connection Monitor Active: Reset at: " + Monitor_Timeout_Text(), 37);
    else
        Log_Line("[MAIN] Connection monitor disabled, timeout connection at " + Monitor_Timeout_Text(),
                 37);
}

void UI__Korvinex_Capture::On_Connection_Monitor(Kvx_TimerEvent&) {
    if (closing.load()) {
        Log_Line("[EVENTS] Connection monitor invoked, not running because application is closing",
                 37);
        return;
    }
    // An event queued just before the timer was stopped (a pause notice, a
    // restart, a menu switch) belongs to a deadline that no longer stands.
    if (monitor_timer == nullptr || !monitor_timer->Is_Running()) return;
    // The same holds for an event queued for a deadline that was set anew
    // before the event was handled: by frames the camera delivered in time
    // that reached this thread late (it was busy), or, for a second event
    // of a deadline that fired already, by the camera come back or the next
    // reset attempt. No event of the deadline that stands comes before it
    // runs out.
    if (std::chrono::steady_clock::now() < monitor_due) return;
    monitor_timer->Stop();
    // No camera to watch; or the connection has failed for good and the
    // user refused to reinitialise: a late frame that re-armed the timer
    // must not reset the camera behind the user's back.
    if (!camera_connected.load() || Camera_Processor == nullptr || fatal_error.load()) {
        monitor_reset_waiting = false;
        return;
    }
    Show_Progress_Text("Connection Failed");

    // A reset that failed goes on with its next attempt even when it was
    // asked for from the lost-connection question with the monitor off.
    if (monitor_on || monitor_reset_waiting) {
        monitor_reset_waiting = false;
        Connection_Monitor_Failure();
        return;
    }

    SetStatusText("FPS: ERR", 2);
    SetStatusText("STATUS: ERROR", 5);
    connection_problem = true;
    capture_state.running.exchange(false);
    Tagged_Log(Log_Source_Error, Offline_Text, false);
    wxMessageBox(
        "The connected camera has not delivered any recent data and appears to be offline.\n\n"
        "Please check the camera connection (and cable) and then restart the software. The "
        "timeout values can be changed in the options drop-down menu.\n\nKorvinex has a "
        "connection monitor which can automatically reinitialise the camera if it detects a "
        "failure. The connection monitor was disabled for this connection. It can be enabled via "
        "the camera connect dialog.\n\nThe software should now be restarted.",
        "Camera Offline", wxOK | wxICON_ERROR, this);
    Log_Line("[EVENTS]  Camera connection failed, auto reset disabled - camera will not auto "
             "reinitialise.",
             31);
    Log_Line("[EVENTS]  Camera is now offline.", 31);
    Withdraw_Camera_Controls();
}

void UI__Korvinex_Capture::Connection_Monitor_Failure() {
    if (monitor_timer != nullptr) monitor_timer->Stop();
    if (Camera_Processor == nullptr) return;
    if (engine != nullptr) engine->Clear_Preview_Text();
    feature_flags[88] = 1;
    feature_flags[79] = 1;
    Show_Progress_Text("Connection Failed");
    capture_state.streaming.exchange(false);
    connection_problem = true;
    Log_Line("[MAIN] Connection monitor detected a failure, killing the worker thread", 34);
    Tagged_Log(Log_Source_Error,
               "Connection monitor detected a camera connection failure, attempting reset", false);

    // A thread object is never left behind unjoined: a loop that already
    // ended by itself still has its thread joined before the camera is reset.
    if (loop_active.load() || capture_thread != nullptr) {
        if (capture_state.calibration_gather.load() == 0) {
            // A running capture pauses and resumes at the first new frame; a
            // calibration run is left alone. One that was ending (its last
            // frame taken, its file being finished) is not started again.
            const bool recording = capture_state.capturing.exchange(false);
            feature_flags[86] = recording && !capture_state.stop_after_frame.load() ? 1 : 0;
        }
        try {
            Camera_Processor->End_Camera_Loop(1);
            Log_Line("[MAIN] Ended camera loop", 34);
        } catch (...) {
            Log_Line("[MAIN] Unable to end camera loop: " + Current_Exception_Text(), 31);
        }
        capture_state.running.exchange(false);
        Log_Line("[MAIN] Waiting for main loop to terminate", 31);
        Stop_Capture_Thread();
        Log_Line("[MAIN] Thread Killed", 34);
    }

    std::string failure;
    try {
        Camera_Processor->Reset_Connection();
        Camera_Processor->Open_Camera(Camera_Processor->Get_Camera_Index());
        // The engine is kept through the restart; one that a failed start
        // already freed is made anew.
        feature_flags[82] = engine != nullptr ? 1 : 0;
        Reinitialise_Camera();
        if (engine == nullptr || capture_thread == nullptr)
            throw std::runtime_error("The capture engine could not be started again");
        monitor_retries = 0;
        capture_state.monitor_resets.fetch_add(1);
        if (!long_exposure_mode) Show_Progress_Text("Short Exposure Mode");
        connection_problem = false;
        return;
    } catch (...) {
        failure = Current_Exception_Text();
    }

    ++monitor_retries;
    Log_Line("[MAIN] Connection monitor detected a failure: " + failure, 31);
    if (monitor_retries <= Monitor_Timeouts::Retries_Before_Question) {
        Wait_For_Reset_Attempt();
    } else {
        if (monitor_timer != nullptr) monitor_timer->Stop();
        Tagged_Log(Log_Source_Error, Offline_Text, false);
        const int answer = wxMessageBox(
            "Your camera has gone offline and will not reinitialise. The software has tried to "
            "automatically reinitialise the camera but has reached the maximum number of "
            "retries.\n\nDisconnect and then reconnect the camera and then click YES to attempt "
            "to reconnect the camera and continue from the point in which the failure "
            "occurred.\n\nThe exact error is: " +
                wxString::FromUTF8(failure) + "\n\nWould you like the software to retry? ",
            "Camera offline", wxYES_NO | wxICON_QUESTION, this);
        if (answer == wxYES) {
            monitor_retries = 0;
            Wait_For_Reset_Attempt();
            Log_Line("[MAIN] Connection monitor timeout reached, user requested retry", 37);
            Tagged_Log(Log_Source_Streaming, "Attempting to reconnect the camera, please wait", false);
        } else {
            Tagged_Log(Log_Source_Error, "Connection to the camera has failed", false);
            wxMessageBox(
                "Critical Error\n\nYour camera connection has failed. Please check your camera "
                "connections and restart the software. The exact error message is detailed "
                "below:\n\n" +
                    wxString::FromUTF8(failure) +
                    "\n\nThe software is now unstable and should be restarted.",
                "Camera offline", wxOK | wxICON_ERROR, this);
            Withdraw_Camera_Controls();
            Log_Line("[MAIN] Connection monitor timeout reached, user cancelled", 37);
            return;
        }
    }
    SetStatusText(wxString::Format("STATUS: Camera Connection Problem: Resetting Camera - (Retry: %d)",
                                   int(monitor_retries)),
                  5);
}

void UI__Korvinex_Capture::Arm_Monitor_Timer(int period_ms) {
    if (monitor_timer == nullptr) return;
    // Taken before the start: the timer counts its period from the moment
    // its thread sees the start, never sooner.
    monitor_due = std::chrono::steady_clock::now() + std::chrono::milliseconds(period_ms);
    monitor_timer->Start(period_ms);
}

void UI__Korvinex_Capture::Wait_For_Reset_Attempt() {
    monitor_reset_waiting = true;
    Arm_Monitor_Timer(monitor_retry_ms);
}

void UI__Korvinex_Capture::On_Connection_Lost(wxCommandEvent& event) {
    // A report left over from a camera that is gone has nothing to reset.
    if (closing.load() || !camera_connected.load() || Camera_Processor == nullptr) {
        Log_Line("[EVENTS] Connection failure reported without a connected camera, ignored", 35);
        return;
    }
    capture_state.connection_failed.exchange(true);
    if (monitor_timer != nullptr) monitor_timer->Stop();
    Show_Progress_Text("Connection Failed");
    const wxString count = wxString::Format("%d", int(monitor_settings.timeout_frame_count));

    if (event.GetInt() == -1 || camera_mode == Korvinex::Camera_Mode_Atik) {
        wxMessageBox("The application has suddenly lost connection to the camera. Reconnect the "
                     "camera and restart the software.\n\n" +
                         event.GetString(),
                     "Error", wxOK | wxICON_ERROR, this);
    } else {
        const int answer = wxMessageBox(
            "The camera has not delivered any new data for " + count +
                " consecutive frames.\n\nCheck the camera connections and click 'YES' to attempt "
                "to reinitialise the camera from the point of failure.\n\nThe timeout value is "
                "currently set to " +
                count + ". This value can be changed in the main options drop down menu.",
            "Connection Failure", wxYES_NO | wxICON_QUESTION, this);
        if (answer == wxYES) {
            if (engine != nullptr) engine->Reset_Failure_Count();
            Connection_Monitor_Failure();
            return;
        }
    }
    Set_Controls_Enabled(false, camera_mode);
    Show_Progress_Text("Connection Failed");
    if (exposure_timer != nullptr) exposure_timer->Stop();
    capture_state.running.exchange(false);
    fatal_error.exchange(true);
    Layout_Progress_Row();
    Log_Line("[EVENTS] Camera connection has now failed", 31);
}

void UI__Korvinex_Capture::Withdraw_Camera_Controls() {
    monitor_reset_waiting = false;
    for (int i = 0; i <= 77; ++i) feature_flags[i] = 0;
    Relayout();
    if (section_content[Section_Index_Histogram] != nullptr)
        section_content[Section_Index_Histogram]->ShowItems(false);
    Set_Controls_Enabled(false, camera_mode);
    Set_Controls_Enabled_On_Reset(false);
}

void UI__Korvinex_Capture::On_Pause_Connection_Monitor(wxCommandEvent&) {
    if (monitor_timer != nullptr) monitor_timer->Stop();
    Log_Line("[EVENTS] Temporarily stopping the connection monitor, it will be restarted", 37);
}

void UI__Korvinex_Capture::On_Toggle_Connection_Monitor(wxCommandEvent& event) {
    const bool ticked = event.IsChecked();
    if (ticked && !Connection_Monitor_Advice(monitor_settings.support_level)) {
        Set_Connection_Monitor_Menu(false);
        return;
    }
    if (monitor_timer != nullptr) monitor_timer->Stop();
    monitor_settings.run_state = ticked;
    monitor_on = ticked;
    Set_Connection_Monitor_Menu(ticked);
    Start_Connection_Monitor();
}

int UI__Korvinex_Capture::Run_Monitor_Options_Dialog() {
    // The dialog destroys itself as it closes; the weak reference only covers
    // a modal run that ended without passing through the dialog.
    auto* dialog = new UI__Options_3("Camera Timeout Options", &monitor_settings);
    wxWeakRef<UI__Options_3> ref(dialog);
    const int result = dialog->ShowModal();
    if (ref && !ref->IsBeingDeleted()) ref->Destroy();
    return result;
}

void UI__Korvinex_Capture::On_Connection_Monitor_Options(wxCommandEvent&) {
    if (Run_Monitor_Options_Dialog() != 1) return;
    if (monitor_timer != nullptr) monitor_timer->Stop();
    monitor_on = monitor_settings.run_state;
    Start_Connection_Monitor();
    Set_Connection_Monitor_Menu(monitor_on);
}
