// What the observatory panels and the layout ask of the main window: an
// image for the plate solver and the file naming restored after it, the
// INDI camera, one camera control, the camera torn down, and the shutdown
// with a restart.

#include <memory>
#include <stdexcept>
#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "core/notify.h"
#include "indi/indi_cam.h"
#include "indi/indi_processor.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"

void UI__Korvinex_Capture::Take_Solver_Image(wxWindow* target, const wxString& folder) {
    Log_Line("[MAIN] Taking an image for the plate solver", 37);
    if (!camera_connected.load() || engine == nullptr) {
        Log_Line("[MAIN] Astrometry Error: camera not connected", 37);
        Kvx_SendEvent_Text(Event_Target(target), "Is the camera connected and streaming?",
                           Main_Id::Note_Solver_Message);
        return;
    }
    // A running capture keeps its own naming and format: the solver image
    // would otherwise be written into it, and it into the solver's folder.
    if (capture_state.capturing.load()) {
        Log_Line("[MAIN] Astrometry Error: a capture is in progress", 37);
        Kvx_SendEvent_Text(Event_Target(target),
                           "A capture is in progress. Take the image for the plate solver when "
                           "the capture has ended.",
                           Main_Id::Note_Solver_Message);
        return;
    }

    engine->Show_Preview_Text("Taking image for the plate solver...", 2);
    engine->Set_Capture_Window(target);
    if (monitor_timer != nullptr) monitor_timer->Stop();

    // The user's own settings are kept once: while a backup waits to be
    // restored, the settings in force are the solver's.
    if (solver_backup == nullptr) {
        solver_backup = new Solver_Save_Backup();
        solver_backup->output_format = capture_state.output_format.load();
        solver_backup->capture_mode = capture_state.capture_mode.load();
        solver_backup->file_index = capture_settings.index;
        solver_backup->path = capture_settings.path;
        solver_backup->prefix = capture_settings.prefix;
        solver_backup->extension = capture_settings.extension;
        solver_backup->timestamp_toggle = capture_settings.timestamp_toggle;
    }

    capture_state.output_format.exchange(4);
    capture_state.capture_mode.exchange(5);
    capture_settings.extension = ".tiff";
    capture_settings.prefix = "solve";
    capture_settings.index = 0;
    capture_settings.path = std::string(folder.mb_str());
    capture_settings.timestamp_toggle = false;
    capture_settings.Sub_Folder.clear();

    capture_state.snapshot.exchange(true);
    capture_state.capturing.exchange(true);
}

void UI__Korvinex_Capture::Reset_Save_Parameters() {
    Log_Line("[MAIN] Resetting save parameters", 37);
    if (solver_backup != nullptr) {
        capture_state.output_format.exchange(solver_backup->output_format);
        capture_state.capture_mode.exchange(solver_backup->capture_mode);
        capture_settings.index = solver_backup->file_index;
        capture_settings.path = solver_backup->path;
        capture_settings.prefix = solver_backup->prefix;
        capture_settings.extension = solver_backup->extension;
        capture_settings.timestamp_toggle = solver_backup->timestamp_toggle;
        // Restored once: a second request (a late frame, the dialog closing)
        // finds nothing to restore and keeps what the user set since.
        delete solver_backup;
        solver_backup = nullptr;
        // The plate-solving dialog no longer hears of the engine's saves.
        if (engine != nullptr) engine->Set_Capture_Window(nullptr);
    }
    capture_state.snapshot.exchange(false);
}

void UI__Korvinex_Capture::Start_INDI_Camera() {
    if (INDI_Camera == nullptr) throw std::runtime_error("No INDI camera is connected.");
    // The camera in use is not torn down behind the user's back.
    if (camera_connected.load())
        throw std::runtime_error("A camera is connected already. Disconnect it before starting the INDI camera.");
    auto processor = std::make_unique<Korvinex::indi_Processor>(INDI_Camera);
    processor->Open_Camera(0);
    processor->Discover_Pixel_Formats();
    processor->Discover_Resolutions();
    processor->Set_Resolution_Index(0);
    camera_mode = Korvinex::Camera_Mode_Indi;
    Camera_Processor = processor.release();
    capture_state.adc_mapping.exchange(1);
    // The connection monitor cannot reset an INDI camera.
    Camera_Connected(0, 3);
    INDI_Streaming = true;
}

void UI__Korvinex_Capture::Set_Camera_Control(uint16_t control, int value) {
    if (Camera_Processor == nullptr) {
        Log_Line_Value("[MAIN] No camera to set control ", control, 35);
        return;
    }
    try {
        const int sdk_id = Camera_Processor->Map_Control_Id(control);
        if (sdk_id == 99999999) {
            Log_Line_Value("[MAIN] The camera does not offer control ", control, 35);
            return;
        }
        Camera_Processor->Set_Control(sdk_id, value, Control_Name(control));
        Refresh_Control_Panel();
    } catch (const std::exception& e) {
        wxMessageBox(wxString::FromUTF8(e.what()), "Control Error", wxOK | wxICON_ERROR, this);
    }
}

void UI__Korvinex_Capture::Apply_External_Frame_Size(uint16_t width, uint16_t height) {
    if (Camera_Processor == nullptr || camera_mode != Korvinex::Camera_Mode_Indi) return;
    if (loop_restarting) {
        // The restart under way takes the size it was asked for; this one
        // is followed when it is done.
        Log_Line("[MAIN] The INDI camera changed again while the stream restarts, followed afterwards", 37);
        indi_change_waiting = true;
        return;
    }
    // The restart applies the size once the running loop has ended, so that
    // a capture it ends is told (and logged) at the size of its frames.
    external_width = width;
    external_height = height;
    const bool restarted = Restart_After_Change(true);
    external_width = external_height = 0;
    if (restarted) Show_Frame_Size_Choice();
}

void UI__Korvinex_Capture::Follow_INDI_Change() {
    if (!indi_change_waiting || loop_restarting) return;
    indi_change_waiting = false;
    if (Camera_Processor == nullptr || INDI_Camera == nullptr || !INDI_Streaming ||
        camera_mode != Korvinex::Camera_Mode_Indi)
        return;
    uint16_t width = 0, height = 0;
    if (!INDI_Camera->Get_Image_Size(width, height)) return;
    uint16_t current_width = 0, current_height = 0;
    Camera_Processor->Get_Frame_Size(current_width, current_height);
    // A new pixel format the new engine took as it started.
    if (width == current_width && height == current_height) return;
    Tagged_Log(Log_Source_Camera, "Resolution appears to be changed externally to Korvinex Vuvadur", true);
    Apply_External_Frame_Size(width, height);
}

bool UI__Korvinex_Capture::Master_Reset_If_Connected() {
    // Only the INDI camera: the INDI panels' changes never end the capture
    // of another camera.
    if (!camera_connected.load() || camera_mode != Korvinex::Camera_Mode_Indi) return false;
    // The capture thread ends a capture it records as it ends: the file is
    // closed with its frames and the capture's log written.
    const bool recording = Capture_Recording();
    INDI_Streaming = false;
    Master_Reset();
    return recording;
}

void UI__Korvinex_Capture::Shutdown_And_Exit() { Shutdown_Main(true); }

void UI__Korvinex_Capture::On_System_Colour_Changed(wxSysColourChangedEvent&) {
    // Consumed: the window keeps its own colours.
}
