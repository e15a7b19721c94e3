// Changes that the camera takes only while it does not stream: pixel format,
// resolution (a custom size too), binning, the exposure (stream) mode, a new
// format reported by an INDI camera and new V4L2 buffer settings. The
// capture loop is ended and its thread joined, the open camera takes the new
// frame set-up and is opened again, its controls are filled again and a new
// engine starts the stream; the first frame completes the start as after a
// connection. A refused change puts its choice back on the entry in use.
//
// A capture never runs on across a restart: its frames would go on in a new
// file, perhaps at another size, in a run the user believes whole. A change
// the user asks for is refused while a capture records. One the camera
// itself made (an INDI device's new format, frame size or binning) cannot be
// refused: the capture is ended first, its file finished and its log written
// at the size of its frames, the user is told, and only then does the
// stream restart.

#include <algorithm>
#include <string>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include "capture/cam_processor.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "indi/indi_cam.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_helpers.h"
#include "ui/main/window/main_ids.h"
#include "ui/options/custom_resolution_dialog.h"

namespace {

constexpr int Exposure_Mode_Control = 21;

// The program's words for a change that must wait for the end of a capture.
const char Refused_During_Capture[] =
    "You are currently collecting data, please stop the capture before continuing.";

const char Capture_Ended_For_Restart[] =
    "The camera changed its frame format or size while a capture was running, and the stream had to "
    "restart.\n\nThe capture has been ended: its file holds the frames saved before the change, and "
    "its log has been written. Start a new capture to go on.";

}  // namespace

bool UI__Korvinex_Capture::Capture_Recording() const {
    return Is_Capture_Running() || capture_state.capturing.load() ||
           capture_state.calibration_gather.load() != 0;
}

bool UI__Korvinex_Capture::Refuse_During_Capture() {
    if (!Capture_Recording()) return false;
    Log_Line("[MAIN] Change refused: a capture is running", 37);
    wxMessageBox(Refused_During_Capture, "Warning", wxOK | wxICON_EXCLAMATION, this);
    return true;
}

bool UI__Korvinex_Capture::End_Loop_Argument() {
    // A ToupTek camera keeps its frame size across a loop end unless the
    // size itself changed.
    const bool keep = camera_mode == Korvinex::Camera_Mode_Touptek && !resolution_changed &&
                      !binning_changed;
    resolution_changed = false;
    binning_changed = false;
    return keep;
}

void UI__Korvinex_Capture::Stop_Capture_Thread() {
    if (capture_thread == nullptr) return;
    Log_Line("[MAIN] Stopping video and camera threads", 37);
    // A thread object is never dropped unjoined: destroying a joinable
    // thread ends the program, and a detached one would go on with an engine
    // that is about to be freed.
    if (capture_thread->joinable()) capture_thread->join();
    loop_active.exchange(false);
    capture_thread.reset();
    capture_thread_done.reset();
    Log_Line("[MAIN] Video and camera threads stopped", 37);
}

void UI__Korvinex_Capture::Stop_Engine() {
    // The histogram reads the engine's frames: it stops first.
    Stop_Histogram();
    capture_state.running.exchange(false);
    Stop_Capture_Thread();
    if (engine == nullptr) return;
    try {
        engine->Stop_Preview();
    } catch (const std::exception& e) {
        Log_Line(std::string("[MAIN] Unable to stop the preview: ") + e.what(), 31);
    }
    Forget_Calibration_Masters();
    if (engine != nullptr) engine->Let_Files_Outlive_The_Engine();
    delete engine;
    engine = nullptr;
    Capture_Window_Engine_Changed();
}

// Asked whenever a master is loaded: the change would leave the masters
// unfit for the frames.
bool UI__Korvinex_Capture::Confirm_Calibration_Change() {
    if (!calibration_setup.flat_loaded && !calibration_setup.dark_loaded) return false;
    const int answer = wxMessageBox(
        "You are currently using realtime calibration.\n\nThis change will render your calibration "
        "frames invalid. If you continue then realtime calibration will be disabled and you will "
        "need to setup calibration again.\n\nDo you want to continue?",
        "WARNING", wxYES_NO | wxICON_QUESTION, this);
    if (answer != wxYES) return true;
    calibration_setup.flat_loaded = false;
    calibration_setup.dark_loaded = false;
    calibration_setup.flat_on = false;
    calibration_setup.dark_on = false;
    for (int id : {Main_Id::Menu_Realtime_Flat, Main_Id::Menu_Realtime_Dark}) {
        Menu_Check(id, false);
        Menu_Enable(id, false);
    }
    capture_state.realtime_calibration.exchange(6);
    if (engine != nullptr) engine->Release_Calibration_Engine();
    Show_Flip_For_Calibration();
    Show_Calibration_State();
    return false;
}

bool UI__Korvinex_Capture::End_Long_Exposure() {
    if (!long_exposure_mode || camera_mode == Korvinex::Camera_Mode_Dslr) return true;
    if (Camera_Processor == nullptr) return false;
    if (camera_mode == Korvinex::Camera_Mode_Zwo && !Camera_Processor->Is_Long_Exposure_Mode()) {
        wxMessageBox("You must drop the exposure to below 1000 ms to change this value.", "Warning",
                     wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    if (exposure_timer != nullptr) exposure_timer->Pause();
    bool cancelled = false;
    try {
        cancelled = Camera_Processor->Cancel_Exposure(1);
    } catch (...) {
        Log_Line("[MAIN] Unable to cancel the exposure: " + Current_Exception_Text(), 31);
    }
    if (!cancelled) {
        if (exposure_timer != nullptr) exposure_timer->Resume();
        wxMessageBox(
            "Unable to cancel the exposure the current exposure.\n\nYou must drop the exposure to "
            "below 1000 ms to change this value.",
            "Warning", wxOK | wxICON_WARNING, this);
        return false;
    }
    if (monitor_timer != nullptr) monitor_timer->Stop();
    Start_Connection_Monitor();
    return true;
}

bool UI__Korvinex_Capture::Restart_Allowed() {
    if (Camera_Processor == nullptr || !camera_connected.load()) return false;
    if (Refuse_During_Capture()) return false;
    if (Confirm_Calibration_Change()) return false;
    return End_Long_Exposure();
}

bool UI__Korvinex_Capture::Restart_After_Change(bool from_indi) {
    if (!from_indi && !Restart_Allowed()) return false;
    return Restart_Accepted(from_indi);
}

bool UI__Korvinex_Capture::Restart_Accepted(bool from_indi) {
    if (Camera_Processor == nullptr || !camera_connected.load()) return false;
    if (from_indi) {
        Log_Line("[MAIN] Detected changes in the INDI configuration, starting reset loop reset", 37);
    } else if (greyscale_check != nullptr && greyscale_check->GetValue()) {
        // A colour format shows in colour again: the greyscale transform ends.
        bool colour = false;
        try {
            colour = Camera_Processor->Needs_Debayer();
        } catch (...) {
            Log_Line("[MAIN] Unable to read the colour mode: " + Current_Exception_Text(), 31);
        }
        if (colour) {
            greyscale_check->SetValue(false);
            capture_state.greyscale.exchange(false);
            if (histogram != nullptr) histogram->Set_Colour_Mode(Korvinex_Histogram::Colour_Frames);
            if (debayer_mode_choice != nullptr) {
                debayer_mode_choice->Enable(true);
                debayer_mode_choice->SetToolTip(tooltip_text[Tip_Debayer_Mode]);
            }
        }
    }
    feature_flags[79] = 1;
    const bool restarted = Reset_Camera_Loop(from_indi);
    Resize_Preview(true);
    if (long_exposure_mode && engine != nullptr) engine->Show_Preview_Text("Waiting for exposure", 2);
    Start_Histogram();
    return restarted;
}

bool UI__Korvinex_Capture::Reset_Camera_Loop(bool keep_setup) {
    if (Camera_Processor == nullptr) return false;
    if (loop_restarting) {
        // Asked from within the running restart (a box it shows runs the
        // event loop): a second restart would free the engine the first is
        // about to make, and set the camera up on its half-done work.
        Log_Line("[MAIN] The stream is restarting already: no second restart within it", 35);
        if (camera_mode == Korvinex::Camera_Mode_Indi) indi_change_waiting = true;
        return false;
    }
    struct Restarting {
        bool& flag;
        explicit Restarting(bool& f) : flag(f) { flag = true; }
        ~Restarting() { flag = false; }
    };
    bool restarted = false;
    {
        const Restarting running(loop_restarting);
        restarted = Reset_Camera_Loop_Once(keep_setup);
    }
    // Once the handler that asked for this restart is done.
    if (indi_change_waiting) CallAfter(&UI__Korvinex_Capture::Follow_INDI_Change);
    return restarted;
}

bool UI__Korvinex_Capture::Reset_Camera_Loop_Once(bool keep_setup) {
    Log_Line("[MAIN] Resetting the camera processing loop", 35);
    if (monitor_timer != nullptr) monitor_timer->Stop();
    Set_Controls_Enabled_On_Reset(false);
    for (int id : {Main_Id::Menu_Capture_Flats, Main_Id::Menu_Capture_Dark, Main_Id::Menu_Load_Flat,
                   Main_Id::Menu_Load_Dark, Main_Id::Menu_Saturation_Sensitivity})
        Menu_Enable(id, false);
    if (greyscale_check != nullptr) greyscale_check->SetValue(false);

    feature_flags[82] = 0;
    feature_flags[79] = 1;
    feature_flags[88] = 1;
    capture_state.streaming.exchange(false);
    capture_state.controls_populated.exchange(false);
    capture_state.greyscale.exchange(false);
    camera_streaming.exchange(false);

    if (feature_flags[78] != 0) {
        // The sections the withdrawn camera rows were in close until the
        // controls are filled again.
        feature_flags[78] = 0;
        for (int index : {Section_Index_Colour, Section_Index_Profiles, Section_Index_Exposure,
                          Section_Index_Intensity}) {
            if (section_content[index] == nullptr) continue;
            section_content[index]->ShowItems(false);
            section_minimised[index] = true;
        }
    }

    if (engine != nullptr) {
        Stop_Histogram();
        const bool recording = Capture_Recording();
        bool ended = true;
        std::string failure;
        try {
            Camera_Processor->End_Camera_Loop(End_Loop_Argument() ? 1 : 0);
        } catch (...) {
            ended = false;
            failure = Current_Exception_Text();
        }
        if (!ended) {
            Log_Line("[MAIN] Unable to end camera loop: " + failure, 31);
            Camera_Processor->Allow_Close();
        }
        // Whether or not the loop ended, the thread is joined and the old
        // engine freed, a capture it holds first ended whole.
        capture_state.running.exchange(false);
        Stop_Capture_Thread();
        if (recording) End_Capture_For_Restart();
        Stop_Engine();
        if (!ended) {
            wxMessageBox("Unable to end the camera loop.\n\nYou must now restart the software and "
                         "power cycle the camera.\n\n" +
                             wxString::FromUTF8(failure),
                         "Critical Error", wxOK | wxICON_ERROR, this);
            return false;
        }
    } else {
        // No engine, but perhaps a thread object left by a failed start.
        capture_state.running.exchange(false);
        Stop_Capture_Thread();
    }

    bool opened = false;
    std::string failure;
    try {
        int resolution = -1;
        if (!keep_setup) {
            int format = Camera_Processor->Get_Format_Index();
            if (pixel_format_choice != nullptr && pixel_format_choice->GetSelection() >= 0)
                format = pixel_format_choice->GetSelection();
            resolution = Camera_Processor->Get_Resolution_Index();
            if (resolution_choice != nullptr && resolution_choice->GetSelection() >= 0)
                resolution = resolution_choice->GetSelection();
            Camera_Processor->Select_Pixel_Format(format);
            if (pixel_format_choice != nullptr && pixel_format_choice->GetSelection() >= 0)
                Camera_Processor->Set_Pixel_Format_Code(
                    pixel_format_choice->GetStringSelection().ToStdString());
            uint16_t width = custom_width;
            uint16_t height = custom_height;
            const bool listed = resolution < Camera_Processor->Get_Resolution_Count();
            if (listed) Camera_Processor->Get_Resolution(width, height, resolution);
            Camera_Processor->Set_Frame_Size(width, height, static_cast<uint16_t>(binning_level));
            Camera_Processor->Set_Format_Text(Camera_Processor->Get_Format_Label(format));
            if (!listed) resolution = -1;
        } else if (external_width != 0 && external_height != 0) {
            uint16_t width = external_width;
            uint16_t height = external_height;
            // The INDI camera may have changed again while the old loop
            // ended: the stream takes the size it has now, which setting the
            // camera up then keeps.
            uint16_t now_width = 0, now_height = 0;
            if (camera_mode == Korvinex::Camera_Mode_Indi && INDI_Camera != nullptr &&
                INDI_Camera->Get_Image_Size(now_width, now_height)) {
                width = now_width;
                height = now_height;
            }
            Camera_Processor->Set_Frame_Size(width, height, 1);
        }
        Camera_Processor->Open_Camera(Camera_Processor->Get_Camera_Index());
        // The camera now runs the listed size; a custom size keeps the index.
        if (resolution >= 0) Camera_Processor->Set_Resolution_Index(static_cast<uint16_t>(resolution));
        feature_flags[78] = 0;
        feature_flags[81] = 1;
        if (preview_transform_choice != nullptr && preview_transform_choice->GetCount() > 1)
            preview_transform_choice->SetSelection(1);
        capture_state.view_changed.exchange(true);
        Populate_Controls();
        Resize_Preview(false);
        Refresh_Control_Panel();
        opened = true;
    } catch (...) {
        // Every kind of failure, plain codes too: a new engine must never
        // start on a camera that did not open.
        failure = Current_Exception_Text();
    }
    if (!opened) {
        Log_Line("[MAIN] Unable to reopen the camera: " + failure, 31);
        wxMessageBox(
            "The camera has failed to connect, you can either wait for the connection monitor to "
            "reset the camera or you can restart the software. You must disconnect and reconnect "
            "the camera before continuing.\n\n" +
                wxString::FromUTF8(failure),
            "Critical Error", wxOK | wxICON_ERROR, this);
        // The choices show, and remember, what the camera has.
        const int format = Camera_Processor->Get_Format_Index();
        const int resolution = Camera_Processor->Get_Resolution_Index();
        if (pixel_format_choice != nullptr && format < int(pixel_format_choice->GetCount())) {
            pixel_format_choice->SetSelection(format);
            format_selection = format;
        }
        if (resolution_choice != nullptr && resolution < int(resolution_choice->GetCount())) {
            resolution_choice->SetSelection(resolution);
            resolution_selection = resolution;
        }
        Start_Connection_Monitor();
        return false;
    }

    for (int i = 0; i < 3; ++i)
        if (software_sliders[i] != nullptr) software_sliders[i]->Enable(false);
    Reinitialise_Camera();
    return true;
}

void UI__Korvinex_Capture::End_Capture_For_Restart() {
    Log_Line("[MAIN] The stream restarts while a capture runs: the capture is ended first", 35);
    // The capture window's run is told at once, before the restart, so that
    // no time-lapse group can start on the new engine; any other capture
    // hears of it from the engine, as of a failed save.
    const bool window_run = Capture_Window_Run_Active();
    if (window_run) engine->Set_Capture_Window(nullptr);
    engine->End_Capture(Capture_Ended_For_Restart);
    if (window_run) Capture_Window_Run_Failed(Capture_Ended_For_Restart);
}

void UI__Korvinex_Capture::Show_Frame_Size_Choice() {
    if (resolution_choice == nullptr || Camera_Processor == nullptr) return;
    uint16_t width = 0;
    uint16_t height = 0;
    Camera_Processor->Get_Frame_Size(width, height);
    const wxString text = wxString::Format("%u x %u", unsigned{width}, unsigned{height});
    const int listed = std::min<int>(Camera_Processor->Get_Resolution_Count(), int(resolution_choice->GetCount()));
    // An entry an earlier such change added goes; "Custom Resolution" stays.
    for (int i = int(resolution_choice->GetCount()) - 1; i >= listed; --i)
        if (resolution_choice->GetString(unsigned(i)) != "Custom Resolution") resolution_choice->Delete(unsigned(i));
    int entry = wxNOT_FOUND;
    for (int i = 0; i < listed && entry == wxNOT_FOUND; ++i)
        if (resolution_choice->GetString(unsigned(i)) == text) entry = i;
    if (entry != wxNOT_FOUND) {
        Camera_Processor->Set_Resolution_Index(uint16_t(entry));
    } else {
        // A size the camera does not list gets an entry of its own, past the
        // listed ones: chosen again, it restarts at that size as a custom one.
        entry = resolution_choice->Append(text);
        custom_width = width;
        custom_height = height;
    }
    resolution_choice->SetSelection(entry);
    resolution_selection = entry;
}

void UI__Korvinex_Capture::Reinitialise_Camera() {
    if (Camera_Processor == nullptr) return;
    // The thread of the last engine is joined and freed before a new one is made.
    if (capture_thread != nullptr) {
        capture_state.running.exchange(false);
        Stop_Capture_Thread();
    }
    std::string error_text;
    if (Init_Camera_Engine(error_text)) {
        if (camera_mode == Korvinex::Camera_Mode_Dslr) {
            SetStatusText("STATUS: DSLR Connected", 5);
            Show_Depth();
        } else {
            SetStatusText("STATUS: Reinitialising, please wait...", 5);
        }
        capture_state.Post_Change(Pending_Change::Apply_Roi);
        feature_flags[85] = 1;
        for (int i = 0; i < 3; ++i)
            if (software_sliders[i] != nullptr) software_sliders[i]->Enable(true);
    } else {
        // An engine whose start failed half-way is stopped before it goes: its
        // thread must not go on with a freed engine.
        if (engine != nullptr) {
            try {
                Camera_Processor->End_Camera_Loop(1);
            } catch (...) {
                Log_Line("[MAIN] Unable to end camera loop: " + Current_Exception_Text(), 31);
            }
        }
        Stop_Engine();
        wxMessageBox(wxString::FromUTF8(error_text), "Critical Error", wxOK | wxCENTRE, nullptr);
        SetStatusText("STATUS: ERROR", 5);
    }
    restore_thermal = true;
}

void UI__Korvinex_Capture::Reset_Binning() {
    if (binning_choice != nullptr && binning_choice->GetCount() > 0) binning_choice->SetSelection(0);
    binning_level = 1;
}

bool UI__Korvinex_Capture::Ask_Custom_Resolution() {
    if (Camera_Processor == nullptr) return false;
    bool cancelled = true;
    // The dialog destroys itself as it closes; the weak reference only
    // covers a modal run that ended without passing through the dialog.
    auto* dialog = new UI__CustomResolution("Custom Resolution", Camera_Processor, &custom_width,
                                            &custom_height, &cancelled);
    wxWeakRef<UI__CustomResolution> ref(dialog);
    dialog->ShowModal();
    if (ref && !ref->IsBeingDeleted()) ref->Destroy();
    return !cancelled;
}

void UI__Korvinex_Capture::On_Pixel_Format_Choice(wxCommandEvent&) {
    if (pixel_format_choice == nullptr || Camera_Processor == nullptr) return;
    const int selection = pixel_format_choice->GetSelection();
    if (selection == format_selection) return;
    Log_Line("[EVENTS] >>> Changing the camera pixel format", 37);
    if (Restart_After_Change(false)) {
        format_selection = selection;
        if (camera_mode == Korvinex::Camera_Mode_Dslr) pixel_format_choice->Enable(true);
        capture_state.colour_mode_changed.exchange(true);
    } else {
        pixel_format_choice->SetSelection(format_selection);
        Log_Line("[EVENTS] Pixel format not changed", 37);
    }
}

void UI__Korvinex_Capture::On_Resolution_Choice(wxCommandEvent&) {
    if (resolution_choice == nullptr || Camera_Processor == nullptr) return;
    const int selection = resolution_choice->GetSelection();
    if (selection == resolution_selection) return;
    Reset_Binning();
    Log_Line("[EVENTS] >>> Changing the camera resolution", 37);
    if (resolution_choice->GetStringSelection() != "Custom Resolution") {
        feature_flags[69] = 0;
    } else {
        if (!Ask_Custom_Resolution()) {
            resolution_choice->SetSelection(resolution_selection);
            return;
        }
        feature_flags[69] = 1;
    }
    resolution_changed = true;
    if (Restart_After_Change(false)) {
        resolution_selection = selection;
    } else {
        resolution_choice->SetSelection(resolution_selection);
        Log_Line("[EVENTS] Resolution not changed", 37);
    }
}

void UI__Korvinex_Capture::On_Binning_Choice(wxCommandEvent&) {
    if (binning_choice == nullptr || Camera_Processor == nullptr) return;
    const int selection = binning_choice->GetSelection();
    if (selection == binning_selection) return;
    Log_Line("[EVENTS] >>> Changing the camera binn mode", 37);
    binning_level = selection + 1;
    binning_changed = true;
    if (Restart_After_Change(false)) {
        binning_selection = selection;
        Resize_Preview(true);
    } else {
        binning_choice->SetSelection(binning_selection);
        binning_level = binning_selection + 1;
        Log_Line("[EVENTS] Binn mode not changed", 37);
    }
}

void UI__Korvinex_Capture::On_Exposure_Mode_Choice(wxCommandEvent&) {
    if (exposure_mode_choice == nullptr || Camera_Processor == nullptr) return;
    const int selection = exposure_mode_choice->GetSelection();
    if (selection == exposure_mode_selection) return;
    Log_Line("[EVENTS] >>> Changing the camera exposure mode", 37);
    // The checks come first: a refused change must not reach the camera.
    if (!Restart_Allowed()) {
        exposure_mode_choice->SetSelection(exposure_mode_selection);
        Log_Line("[EVENTS] Stream mode not changed", 37);
        return;
    }
    try {
        const int id = Camera_Processor->Map_Control_Id(Exposure_Mode_Control);
        Camera_Processor->Set_Control(id, selection != 0 ? 1 : 0,
                                      Control_Name(Exposure_Mode_Control));
    } catch (int) {
        wxMessageBox(
            "In order to change this value, please drop the exposure to below 1000ms.\n\nOnce the "
            "value has been changed, you can set the exposure to whatever you require.",
            "Information", wxOK | wxICON_INFORMATION, this);
        exposure_mode_choice->SetSelection(exposure_mode_selection);
        return;
    } catch (...) {
        wxMessageBox("Unable to set control: \n\n" + wxString::FromUTF8(Current_Exception_Text()),
                     "Control Error", wxOK | wxICON_ERROR, this);
        // The camera kept its mode: so does the choice.
        exposure_mode_choice->SetSelection(exposure_mode_selection);
        return;
    }
    if (!Restart_Accepted(false)) {
        // The camera goes back to the mode the choice shows again.
        try {
            Camera_Processor->Set_Control(Camera_Processor->Map_Control_Id(Exposure_Mode_Control),
                                          exposure_mode_selection != 0 ? 1 : 0,
                                          Control_Name(Exposure_Mode_Control));
        } catch (...) {
            Log_Line("[MAIN] Unable to set the exposure mode back: " + Current_Exception_Text(), 31);
        }
        exposure_mode_choice->SetSelection(exposure_mode_selection);
        Log_Line("[EVENTS] Stream mode not changed", 37);
        return;
    }
    exposure_mode_selection = selection;
    try {
        Camera_Processor->Cancel_Exposure(0);
    } catch (...) {
        Log_Line("[MAIN] Unable to cancel the exposure: " + Current_Exception_Text(), 31);
    }
    // Posted after the cancel: a family that cancels by setting a short
    // exposure must not keep it.
    capture_state.Post_Exposure_Change(capture_state.exposure.load());
}

void UI__Korvinex_Capture::On_Custom_Resolution_Button(wxCommandEvent&) {
    if (Camera_Processor == nullptr || !camera_connected.load()) return;
    const auto put_back = [this] {
        if (resolution_choice != nullptr) resolution_choice->SetSelection(resolution_selection);
    };
    if (Refuse_During_Capture() || Confirm_Calibration_Change()) {
        put_back();
        return;
    }
    if (!Ask_Custom_Resolution()) {
        put_back();
        return;
    }
    Log_Line("[EVENTS]  Changing the camera resolution mode", 37);
    // The frame size changes: a ToupTek camera must not keep its old one.
    resolution_changed = true;
    Reset_Camera_Loop(false);
}

void UI__Korvinex_Capture::On_Reset_Dropped_Frames(wxCommandEvent&) {
    if (engine == nullptr) {
        Log_Line("[EVENTS] No stream whose dropped frames could be reset", 35);
        return;
    }
    engine->Reset_Dropped_Frames();
    Show_Dropped_Frames(0);
}

void UI__Korvinex_Capture::On_Unsupported_Format(wxCommandEvent&) {
    if (monitor_timer != nullptr) monitor_timer->Stop();
    Set_Controls_Enabled(false, camera_mode);
    for (int i = 0; i <= 77; ++i) feature_flags[i] = 0;
    feature_flags[74] = 1;
    Relayout();
    // The user picks another format from here.
    if (pixel_format_choice != nullptr) pixel_format_choice->Enable(true);
    if (preview_mode.load() != 1) {
        if (sdl_canvas != nullptr) sdl_canvas->SetSize(640, 480);
        if (preview_area != nullptr) {
            preview_area->SetVirtualSize(640, 480);
            preview_area->SetScrollRate(1, 1);
        }
    }
    feature_flags[78] = 1;
    Refresh_Control_Panel();
}

void UI__Korvinex_Capture::On_INDI_Format_Changed(wxCommandEvent&) {
    Log_Line("[MAIN] INDI pixel format has been changed, restarting loops", 37);
    Restart_After_Change(true);
}

void UI__Korvinex_Capture::On_V4L2_Reinitialise(wxCommandEvent&) {
    if (!camera_streaming.load() || camera_mode != Korvinex::Camera_Mode_Uvc) return;
    if (Refuse_During_Capture()) {
        Log_Line("[MAIN] The new V4L2 buffers apply when the stream next starts", 37);
        return;
    }
    Reset_Camera_Loop(false);
}
