// A change of pixel format, resolution or binning while the camera streams:
// the capture loop is ended and its thread joined, the camera takes the new
// frame set-up and is opened again, and a new engine starts the stream.

#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "ui/main/korvinex_capture.h"

// Carries a new choice of pixel format, resolution or binning through to the running stream. Each
// choice handler compares the entry with the last accepted one, sets the fields the restart reads
// and calls Restart_After_Change, putting the old entry back if that refuses. Reset_Camera_Loop
// then takes the old engine down, sets up and opens the camera, and leaves the new engine to
// Reinitialise_Camera. The window owns both the engine and the capture thread, and the thread is
// joined before the engine is deleted.
bool UI__Korvinex_Capture::End_Loop_Argument() {
    // True only for a Touptek camera whose pixel format alone changed; a new resolution or binning
    // makes it false. Reset_Camera_Loop passes the result on as 1 or 0.
    const bool keep = camera_mode == Korvinex::Camera_Mode_Touptek && !resolution_changed &&
                      !binning_changed;
    // Reading the flags uses them up, so a second call in the same restart could give another
    // answer.
    resolution_changed = false;
    binning_changed = false;
    return keep;
}

void UI__Korvinex_Capture::Stop_Capture_Thread() {
    if (capture_thread == nullptr) return;
    Log_Line("[MAIN] Stopping video and camera threads", 37);
    // join() blocks the caller until the loop has ended, so the loop must have been told to stop
    // first; the callers clear capture_state.running for that. The thread object and its done
    // marker are released only afterwards.
    if (capture_thread->joinable()) capture_thread->join();
    loop_active.exchange(false);
    capture_thread.reset();
    capture_thread_done.reset();
    Log_Line("[MAIN] Video and camera threads stopped", 37);
}

void UI__Korvinex_Capture::Stop_Engine() {
    capture_state.running.exchange(false);
    Stop_Capture_Thread();
    if (engine == nullptr) return;
    // A failing Stop_Preview() is only logged, so that the engine is still deleted and the pointer
    // cleared. The null pointer is how the other methods know that there is no engine.
    try {
        engine->Stop_Preview();
    } catch (const std::exception& e) {
        Log_Line(std::string("[MAIN] Unable to stop the preview: ") + e.what(), 31);
    }
    delete engine;
    engine = nullptr;
}

bool UI__Korvinex_Capture::Restart_After_Change() {
    // False means that nothing was touched and the handler should put its old entry back. True
    // means that the reset was run; errors on the way are reported by Reset_Camera_Loop itself.
    if (Camera_Processor == nullptr || !camera_connected.load()) return false;
    feature_flags[79] = 1;
    Reset_Camera_Loop(false);
    Resize_Preview(true);
    return true;
}

void UI__Korvinex_Capture::Reset_Camera_Loop(bool keep_setup) {
    Log_Line("[MAIN] Resetting the camera processing loop", 35);
    if (monitor_timer != nullptr) monitor_timer->Stop();
    feature_flags[82] = 0;
    feature_flags[79] = 1;
    feature_flags[88] = 1;
    capture_state.streaming.exchange(false);
    capture_state.controls_populated.exchange(false);
    // With this flag down, On_Size and On_Maximize only lay the window out and do not refit the
    // preview during the restart.
    camera_streaming.exchange(false);

    if (engine != nullptr) {
        try {
            // Camera_Processor is used without a null test from here on, so callers check it
            // first, as Restart_After_Change does.
            Camera_Processor->End_Camera_Loop(End_Loop_Argument() ? 1 : 0);
        } catch (const std::exception& e) {
            Log_Line(std::string("[MAIN] Unable to end camera loop: ") + e.what(), 31);
            wxMessageBox("Unable to end the camera loop.\n\nYou must now restart the software and "
                         "power cycle the camera.\n\n" +
                             wxString::FromUTF8(e.what()),
                         "Critical Error", wxOK | wxICON_ERROR, this);
            // The loop could not be ended in the normal way, so the camera is not opened again:
            // the thread is told to stop, joined, and the restart ends here.
            Camera_Processor->Allow_Close();
            capture_state.running.exchange(false);
            Stop_Capture_Thread();
            return;
        }
        Stop_Engine();
    }

    try {
        if (!keep_setup) {
            int format = Camera_Processor->Get_Format_Index();
            int resolution = Camera_Processor->Get_Resolution_Index();
            // GetSelection() gives -1 when no entry is selected; the index held by
            // Camera_Processor then stays in use.
            if (pixel_format_choice != nullptr && pixel_format_choice->GetSelection() >= 0)
                format = pixel_format_choice->GetSelection();
            if (resolution_choice != nullptr && resolution_choice->GetSelection() >= 0)
                resolution = resolution_choice->GetSelection();
            Camera_Processor->Select_Pixel_Format(format);
            if (pixel_format_choice != nullptr && pixel_format_choice->GetSelection() >= 0)
                Camera_Processor->Set_Pixel_Format_Code(
                    pixel_format_choice->GetStringSelection().ToStdString());
            uint16_t width = custom_width;
            uint16_t height = custom_height;
            // An index past the list stands for the custom size. With five listed resolutions, 0
            // to 4 are looked up, while 5 keeps custom_width and custom_height and leaves the
            // stored resolution index alone.
            if (resolution < Camera_Processor->Get_Resolution_Count()) {
                Camera_Processor->Get_Resolution(width, height, resolution);
                Camera_Processor->Set_Resolution_Index(static_cast<uint16_t>(resolution));
            }
            Camera_Processor->Set_Frame_Size(width, height, binning_level);
            Camera_Processor->Set_Format_Text(Camera_Processor->Get_Format_Label(format));
        }
        Camera_Processor->Open_Camera(Camera_Processor->Get_Camera_Index());
        feature_flags[78] = 0;
        feature_flags[81] = 1;
        capture_state.view_changed.exchange(true);
        Populate_Controls();
        // This keeps the zoom for the new frame size; Restart_After_Change fits the frame to the
        // pane afterwards.
        Resize_Preview(false);
    } catch (const std::exception& e) {
        wxMessageBox(
            "The camera has failed to connect, you can either wait for the connection monitor to "
            "reset the camera or you can restart the software. You must disconnect and reconnect "
            "the camera before continuing.\n\n" +
                wxString::FromUTF8(e.what()),
            "Critical Error", wxOK | wxICON_ERROR, this);
        // The lists go back to what Camera_Processor holds, with the count tested first so that no
        // entry outside the list is selected. The old engine is already gone and no new one is
        // started.
        if (pixel_format_choice != nullptr &&
            Camera_Processor->Get_Format_Index() < pixel_format_choice->GetCount())
            pixel_format_choice->SetSelection(Camera_Processor->Get_Format_Index());
        if (resolution_choice != nullptr &&
            Camera_Processor->Get_Resolution_Index() < resolution_choice->GetCount())
            resolution_choice->SetSelection(Camera_Processor->Get_Resolution_Index());
        return;
    }
    Reinitialise_Camera();
}

void UI__Korvinex_Capture::Reinitialise_Camera() {
    std::string error_text;
    if (Init_Camera_Engine(error_text)) {
        SetStatusText("STATUS: Reinitialising, please wait...", 5);
        capture_state.Post_Change(Pending_Change::Apply_Roi);
        feature_flags[85] = 1;
        return;
    }
    // An engine whose start failed half-way is stopped before it goes: its
    // thread must not go on with a freed engine.
    if (engine != nullptr) {
        // An exception here must not keep Stop_Engine() from running, so it is only logged.
        try {
            Camera_Processor->End_Camera_Loop(1);
        } catch (const std::exception& e) {
            Log_Line(std::string("[MAIN] Unable to end camera loop: ") + e.what(), 31);
        }
    }
    Stop_Engine();
    // The message box runs its own event loop, so it opens only once the engine is freed and its
    // pointer cleared.
    wxMessageBox(wxString::FromUTF8(error_text), "Critical Error", wxOK | wxCENTRE, nullptr);
    SetStatusText("STATUS: ERROR", 5);
}

void UI__Korvinex_Capture::On_Pixel_Format_Choice(wxCommandEvent&) {
    if (pixel_format_choice == nullptr) return;
    const int selection = pixel_format_choice->GetSelection();
    // Picking the current entry again must not interrupt the stream.
    if (selection == format_selection) return;
    Log_Line("[EVENTS] >>> Changing the camera pixel format", 37);
    if (Restart_After_Change()) {
        format_selection = selection;
        capture_state.colour_mode_changed.exchange(true);
    } else {
        pixel_format_choice->SetSelection(format_selection);
        Log_Line("[EVENTS] Pixel format not changed", 37);
    }
}

void UI__Korvinex_Capture::On_Resolution_Choice(wxCommandEvent&) {
    if (resolution_choice == nullptr) return;
    const int selection = resolution_choice->GetSelection();
    if (selection == resolution_selection) return;
    if (binning_choice != nullptr && binning_choice->GetCount() > 0) binning_choice->SetSelection(0);
    // A new resolution starts at level 1, which belongs to entry 0. It is set before the restart
    // because Reset_Camera_Loop passes binning_level to Set_Frame_Size.
    binning_level = 1;
    Log_Line("[EVENTS] >>> Changing the camera resolution", 37);
    feature_flags[69] = resolution_choice->GetStringSelection() == "Custom Resolution" ? 1 : 0;
    // Set before the restart, because End_Loop_Argument reads it on the way.
    resolution_changed = true;
    if (Restart_After_Change()) {
        resolution_selection = selection;
    } else {
        resolution_choice->SetSelection(resolution_selection);
        Log_Line("[EVENTS] Resolution not changed", 37);
    }
}

void UI__Korvinex_Capture::On_Binning_Choice(wxCommandEvent&) {
    if (binning_choice == nullptr) return;
    const int selection = binning_choice->GetSelection();
    if (selection == binning_selection) return;
    Log_Line("[EVENTS] >>> Changing the camera binn mode", 37);
    // Entries count from 0 and levels from 1, so entry 3 means level 4.
    binning_level = selection + 1;
    binning_changed = true;
    if (Restart_After_Change()) {
        binning_selection = selection;
        Resize_Preview(true);
    } else {
        binning_choice->SetSelection(binning_selection);
        // The level goes back along with the entry: if entry 2 is refused while 0 was in force,
        // level 3 becomes 1 again.
        binning_level = binning_selection + 1;
        Log_Line("[EVENTS] Binn mode not changed", 37);
    }
}
