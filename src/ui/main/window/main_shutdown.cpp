// How the main window ends: the close request with its confirmation, the
// shutdown (timers, settings, camera, the window itself, a restart when
// asked), and the master reset that tears the camera down and brings the
// window back to its start state without closing it.

#include <boost/filesystem.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <wx/app.h>
#include <wx/msgdlg.h>

#include "app/startup.h"
#include "capture/cam_processor.h"
#include "capture/capture_finish.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "core/texts.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"

// ---------------------------------------------------------------------------
// Close

void UI__Korvinex_Capture::On_Menu_Exit(wxCommandEvent&) { Request_Close(true); }

void UI__Korvinex_Capture::On_Close_Window(wxCloseEvent& event) {
    // A close that cannot be refused (the session ends, the program was asked
    // to terminate) is not put to the user: nobody may be there to answer.
    Request_Close(event.CanVeto());
}

void UI__Korvinex_Capture::Request_Close(bool confirm) {
    Log_Line("[MAIN] Exit Routine Started", 37);
    if (monitor_timer != nullptr) monitor_timer->Stop();

    if (confirm) {
        const int answer = wxMessageBox("Do you want to close Korvinex Vuvadur?", "Confirm Close",
                                        wxYES_NO | wxICON_QUESTION, this);
        if (answer != wxYES) {
            Log_Line("[MAIN] Cancelling close request", 37);
            return;
        }
    } else {
        Log_Line("[MAIN] Close requested by the system, not asking", 37);
    }

    // A capture window that runs a capture keeps the program open, unless
    // the close cannot be refused. Then the capture is finished first: the
    // window goes only after the capture thread has ended (Shutdown_Main),
    // since the thread reports to it until its file is closed.
    if (confirm && Capture_Window_Refuses_Close()) return;

    if (INDI_Control_Panel_Open && INDI_Control_Panel != nullptr) {
        Log_Line("[MAIN] INDI GUI was open, closing before exit", 37);
        Close_INDI_Control_Panel();
    }

    if (closing.load()) {
        Log_Line("[MAIN] Already closing, code not invoked", 37);
        return;
    }

    if (camera_mode == 4) {
        if (shutter_loop_on && confirm) {
            wxMessageBox("Disable Shutter Loop before exiting.", "Warning",
                         wxOK | wxICON_WARNING, this);
            return;
        }
        if (long_exposure_mode && dslr_photo_busy)
            Log_Line("[MAIN] Closing application while exposing", 37);
        if (dslr_bulb_mode && dslr_photo_busy) {
            // The shutter is closed now rather than at the end of the bulb time.
            capture_state.streaming.exchange(false);
            closing.exchange(true);
            Cancel_Bulb();
            return;
        }
    } else if (long_exposure_mode) {
        Log_Line("[MAIN] Closing application while exposing", 37);
    }

    capture_state.streaming.exchange(false);
    closing.exchange(true);
    Shutdown_Main(false);
}

// ---------------------------------------------------------------------------
// Shutdown

void UI__Korvinex_Capture::Write_Settings_For_Exit(bool store_geometry) {
    if (store_geometry) {
        // The client area, as the start sizes the window (the manager's
        // frame lies around it), and the panes as the user sees them now.
        const wxSize size = GetClientSize();
        capture_settings.start_size_x = size.GetWidth();
        capture_settings.start_size_y = size.GetHeight();
        capture_settings.start_maximised = IsMaximized();
        if (!IsIconized()) Store_Pane_Sizes(wxID_ANY);
    }
    capture_settings.saturation_colour_red = capture_state.saturation_colour[0].load();
    capture_settings.saturation_colour_green = capture_state.saturation_colour[1].load();
    capture_settings.saturation_colour_blue = capture_state.saturation_colour[2].load();
    capture_settings.reticle_colour_red = capture_state.reticle_colour[0].load();
    capture_settings.reticle_colour_green = capture_state.reticle_colour[1].load();
    capture_settings.reticle_colour_blue = capture_state.reticle_colour[2].load();
    try {
        errno = 0;
        capture_settings.Write_File(monitor_settings, v4l2_settings, preview_mode);
        capture_settings.fits.Write_File();
    } catch (const std::exception& e) {
        const std::string system = errno != 0 ? Errno_Text() : std::string();
        wxMessageBox(wxString("The application has been unable to save your user options.\n\n") +
                         wxString::FromUTF8(e.what()) + " (" + wxString::FromUTF8(system) + ")",
                     "Warning", wxOK | wxICON_WARNING, this);
    }
}

void UI__Korvinex_Capture::Shutdown_Main(bool restart) {
    if (shutdown_started) return;
    shutdown_started = true;
    Log_Line("[MAIN] Starting shutdown procedure", 37);
    if (restart) Log_Line("[MAIN] Restarting to apply the changed settings", 37);
    closing.exchange(true);

    for (KvxTimer* timer : {exposure_timer, progress_timer, monitor_timer, cooler_timer})
        if (timer != nullptr) timer->Shutdown();
    for (KvxTimer** timer : {&progress_timer, &exposure_timer, &monitor_timer, &cooler_timer}) {
        delete *timer;
        *timer = nullptr;
    }

    // A restart keeps the window as the user has it (its size, maximised or
    // not, its panes); a window still being built for its first showing
    // (the switch of the preview mode) has only the settings' geometry.
    Write_Settings_For_Exit(!restart || IsShownOnScreen());

    if (!fatal_error.load() && camera_connected.load() && Camera_Processor != nullptr) {
        Log_Line("[MAIN] Deallocating memory and stopping threads", 37);
        Tear_Down_Camera(false, "[MAIN] Unable to terminate loops or threads: ");
    } else if (camera_connected.load() && Camera_Processor != nullptr) {
        Log_Line("[MAIN] Force terminating, (memory may leak)", 37);
        Force_Stop_Camera();
    } else {
        // A restart the user asked for is no failed start.
        if (!restart) Log_Line("[MAIN] Closing after intialisation error (memory may leak)", 37);
        // A failed start may have left an engine or a processor; a thread
        // that runs is ended and joined before anything it uses is freed.
        if (engine != nullptr || Camera_Processor != nullptr || capture_thread != nullptr)
            Tear_Down_Camera(false, "[MAIN] Unable to terminate loops or threads: ");
    }

    Close_Capture_Window();

    shutdown_restart = restart;
    if (Korvinex::Capture_Finish::Running() > 0) {
        // A capture's file is still being finished behind the camera (a disk
        // that is behind): the window stays, answering, until it is done.
        Log_Line("[MAIN] Waiting for the file of a capture to be finished before closing", 37);
        SetStatusText("STATUS: Finishing the capture file before closing", 5);
        shutdown_waits_for_files = true;
        return;
    }
    Finish_Shutdown();
}

void UI__Korvinex_Capture::Finish_Shutdown() {
    shutdown_waits_for_files = false;
    if (shutdown_restart) {
        if (auto* app = dynamic_cast<Korvinex_Startup*>(wxTheApp)) app->Request_Restart();
        if (wxTheApp != nullptr) wxTheApp->ExitMainLoop();
    }
    Destroy();
}

void UI__Korvinex_Capture::On_Capture_File_Finished(wxCommandEvent&) {
    Log_Line("[MAIN] A capture's file has been finished", 37);
    if (shutdown_waits_for_files && Korvinex::Capture_Finish::Running() == 0) Finish_Shutdown();
}

void UI__Korvinex_Capture::Force_Stop_Camera() {
    // The capture thread reads the window's records and posts to it: the
    // window is destroyed only once the thread has ended. It is told to end
    // and given a bounded time; a thread that still runs ends the program.
    Stop_Histogram();
    if (engine != nullptr) {
        try {
            engine->Stop_Preview();
        } catch (const std::exception& e) {
            Log_Line(std::string("[MAIN] Unable to stop the preview: ") + e.what(), 31);
        }
    }
    try {
        Camera_Processor->End_Camera_Loop(1);
    } catch (const std::exception& e) {
        Log_Line(std::string("[MAIN] Unable to end the camera loop: ") + e.what(), 31);
    } catch (...) {
        Log_Line("[MAIN] Unable to end the camera loop", 31);
    }
    capture_state.running.exchange(false);

    if (capture_thread != nullptr && capture_thread->joinable()) {
        const auto limit =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(forced_stop_wait_ms);
        while (!(capture_thread_done != nullptr && capture_thread_done->load()) &&
               std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (capture_thread_done == nullptr || !capture_thread_done->load()) {
            Log_Line("[MAIN] The capture thread did not end, the program ends now", 31);
            Close_Log_File();
            std::_Exit(1);
        }
    }
    Tear_Down_Camera(false, "[MAIN] Unable to terminate loops or threads: ");
}

void UI__Korvinex_Capture::Tear_Down_Camera(bool clear_connected, const char* failure_text) {
    // Each step is guarded on its own: whatever fails, the loop is told to
    // end, the thread is joined before the objects it uses are freed, and
    // nothing is freed while it still runs.
    const auto guarded = [failure_text](const char* what, const auto& step) {
        try {
            step();
            return true;
        } catch (const std::exception& e) {
            Log_Line(std::string(failure_text) + what + ": " + e.what(), 31);
        } catch (...) {
            Log_Line(std::string(failure_text) + what, 31);
        }
        return false;
    };

    if (Camera_Processor != nullptr)
        guarded("ending the camera loop", [this] { Camera_Processor->End_Camera_Loop(1); });
    guarded("stopping the histogram", [this] { Stop_Histogram(); });
    if (engine != nullptr) {
        Log_Line("[MAIN] Stopping preview engine", 37);
        if (guarded("stopping the preview", [this] { engine->Stop_Preview(); }))
            Log_Line("[MAIN] Stopped preview engine", 37);
    }

    Log_Line("[MAIN] Closing main thread, waiting for lock", 37);
    capture_state.running.exchange(false);
    if (capture_thread != nullptr && capture_thread->joinable()) capture_thread->join();
    Log_Line("[MAIN] Main thread, got lock, continuing to deallocate memory", 37);
    // Answers the ended thread never took must not reach the next camera.
    while (reply_queue.Pending() > 0) reply_queue.Receive();

    capture_thread.reset();
    capture_thread_done.reset();
    Close_Capture_Window();
    Forget_Calibration_Masters();
    if (engine != nullptr) engine->Let_Files_Outlive_The_Engine();
    delete engine;
    engine = nullptr;
    delete Camera_Processor;
    Camera_Processor = nullptr;
    Hide_Preview_Canvas();
    if (clear_connected) camera_connected.exchange(false);
    Log_Line("[MAIN] video handler is dead", 37);
}

// ---------------------------------------------------------------------------
// Master reset

void UI__Korvinex_Capture::Master_Reset() {
    Log_Line("[RESET] Master reset started", 37);
    capture_state.streaming.exchange(false);
    if (preview_mode.load() == 1) {
        if (gl_canvas != nullptr) gl_canvas->Set_Input_State(false, false);
    } else if (sdl_canvas != nullptr) {
        sdl_canvas->Set_Input_State(false, false);
    }
    Stop_Timers();
    Stop_Worker_Threads();
    Clear_System_Variables();
    Reset_Status_Bar();
    Restore_Filter_Wheel_Menu();
    capture_state.content_scale.exchange(GetContentScaleFactor());
    Log_Line("[RESET] Master reset complete", 37);
}

void UI__Korvinex_Capture::Stop_Timers() {
    Log_Line("[MASTER_RESET] Stopping Kvx timers", 37);
    for (KvxTimer* timer : {monitor_timer, exposure_timer, progress_timer, cooler_timer})
        if (timer != nullptr) timer->Stop();
    Log_Line("[MASTER_RESET] Kvx Timers Stopped", 37);
}

void UI__Korvinex_Capture::Stop_Worker_Threads() {
    if (engine != nullptr && Camera_Processor != nullptr) {
        Log_Line("[MASTER_RESET] Stopping Worker Threads", 37);
        Tear_Down_Camera(true, "[MAIN] Unable to terminate loops or theads: ");
        if (histogram != nullptr) histogram->Reset_Active_Check();
    }
    Log_Line("[MASTER_RESET] Stopped Worker Threads", 37);
}

void UI__Korvinex_Capture::Clear_System_Variables() {
    Log_Line("[MASTER_RESET] Clearing all system variables", 37);
    capture_state.Reset();
    stretch_range = Software_Values::Stretch_Start;
    black_point_range = Software_Values::Black_Point_Start;
    for (wxCheckBox* fine : {stretch_fine_check, black_point_fine_check})
        if (fine != nullptr) fine->SetValue(false);

    std::fill(feature_flags.begin(), feature_flags.end(), 0);
    feature_flags[79] = 1;
    feature_flags[88] = 1;
    camera_mode = -1;
    control_ranges.fill(-9999);
    camera_connected.exchange(false);
    camera_streaming.exchange(false);
    fatal_error.exchange(false);
    closing.exchange(false);
    loop_active.exchange(false);
    lookup_tables_ready.exchange(false);
    stream_failed.exchange(false);
    frame_sample_index = 0;
    fast_fps_count = 0;
    monitor_on = true;
    connection_problem = false;
    monitor_timeout_ms = 0;
    monitor_retries = 0;
    monitor_reset_waiting = false;
    exposure_min = -9999;
    exposure_max = -9999;
    exposure_default = -9999;
    binning_level = 1;
    resolution_changed = false;
    binning_changed = false;
    dslr_no_shutter_speeds = false;
    dialog_photo_request = false;
    dslr_photo_busy = false;
    dslr_bulb_mode = false;
    shutter_loop_on = false;
    dslr_live_view_on = false;
    dslr_choice_selection = 0;
    cooler_update_selection = 0;
    cooler_state_selection = Control_Not_Set;
    cooling_fan_selection = Control_Not_Set;
    dew_heater_selection = Control_Not_Set;
    exposure_mode_selection = 1;
    usb_bandwidth_auto = true;
    usb_speed_auto = true;
    Show_Dropped_Frames(0);
    long_exposure_mode = false;
    First_Run = false;
    Log_Line("[MASTER_RESET] All system variables cleared", 37);
}

void UI__Korvinex_Capture::Reset_Status_Bar() {
    SetStatusText("CAMERA: Not Connected", 0);
    // The core count stays in view: it does not change with the camera.
    SetStatusText(Cores_Text(), 1);
    SetStatusText("FPS: N/A", 2);
    SetStatusText("DEPTH: N/A", 3);
    SetStatusText("CALIBRATION: NONE", 4);
    SetStatusText("STATUS: Not Streaming", 5);
    Populate_Choices();
    // The Preview Controls items come back before the relayout, which then
    // leaves only what a window without a camera shows.
    if (section_content[Section_Index_Preview] != nullptr &&
        !section_minimised[Section_Index_Preview])
        section_content[Section_Index_Preview]->ShowItems(true);
    Relayout();
    Lock_Controls_For_Capture();
    Show_Calibration_State();
    if (flip_horizontal_check != nullptr) flip_horizontal_check->SetValue(false);
    if (flip_vertical_check != nullptr) flip_vertical_check->SetValue(false);
    if (auto_wb_button != nullptr) auto_wb_button->Enable();
}
