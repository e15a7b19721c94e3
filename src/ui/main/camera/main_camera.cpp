// The road from "Connect Native Camera" to live frames: the connection
// dialog hands over an open camera, the camera section is filled, the
// engine of the camera's family is made with its preview and started on the
// capture thread; the first frame completes the start.

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <wx/msgdlg.h>

#include "app/startup.h"
#include "cameras/system/camera_connection_dialog.h"
#include "capture/atik_engine.h"
#include "cameras/system/dslr_output_formats_dialog.h"
#include "capture/capture_state_setup.h"
#include "capture/cam_processor.h"
#include "capture/dslr_engine.h"
#include "capture/engine_parts.h"
#include "capture/indi_engine.h"
#include "capture/picam_engine.h"
#include "capture/sim_engine.h"
#include "capture/uvc_engine.h"
#include "capture/qhy_engine.h"
#include "capture/svb_engine.h"
#include "capture/p1_engine.h"
#include "capture/lum_engine.h"
#include "capture/touptek_engine.h"
#include "capture/zwo_engine.h"
#include "core/log.h"
#include "core/lookup_tables.h"
#include "display/calibration_display.h"
#include "display/native_window.h"
#include "display/preview_screen.h"
#include "indi/indi_cam.h"
#include "output/capture_log.h"
#include "output/engine_save_port.h"
#include "display/frame_integration.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"
#include "ui/options/custom_resolution_dialog.h"
#include "processing/calibration_engine.h"
#include "ui/main/processing/processing_parts.h"

using Korvinex::Cam_Processor;

namespace {

// Makes the engine's parts with the main window's canvas and records.
class Main_Part_Maker : public Korvinex::Engine_Part_Maker {
public:
    // The settings and the preview mode are held by reference, and the state, canvas and name
    // records by pointer, so the main window must outlive this maker and whatever it builds from
    // them. Later changes in the window are seen through these links without making a new maker.
    Main_Part_Maker(Capture_Settings& settings, const Capture_State* state,
                    std::atomic<int32_t>& preview_mode, SDL_Window** sdl_window,
                    wxGLCanvas* canvas, uint64_t window_id, Korvinex::Calibration_Masters masters,
                    Korvinex::Mount_Target target, Save_Handler::Writer_Maker writer_maker)
        : settings_(settings), state_(state), preview_mode_(preview_mode),
          sdl_window_(sdl_window), canvas_(canvas), window_id_(window_id), masters_(masters),
          target_(target), writer_maker_(std::move(writer_maker)) {}

    std::unique_ptr<Korvinex::Demosaic_Port> Make_Demosaic() override {
        return Korvinex::Make_Bayer_Demosaic();
    }
    std::unique_ptr<Korvinex::White_Balance_Port> Make_White_Balance() override {
        return Korvinex::Make_Software_White_Balance(state_);
    }
    std::unique_ptr<Korvinex::Motion_Detector_Port> Make_Motion_Detector(uint16_t width, uint16_t height,
                                                                       Capture_State* state,
                                                                       wxEvtHandler* window) override {
        return Korvinex::Make_Motion_Detection(width, height, state, window);
    }
    Korvinex::Motion_Flags Read_Motion_Settings(const Motion_Settings& settings) override {
        return Korvinex::Read_Motion_Flags(settings);
    }
    std::unique_ptr<Korvinex::Integration_Port> Make_Integration_Engine(
        Capture_State* state, const Software_Lookup_Tables* tables) override {
        return Korvinex::Make_Frame_Integration(state, tables);
    }
    std::unique_ptr<Korvinex::Calibration_Port> Make_Calibration_Engine(
        Capture_State* state, uint16_t width, uint16_t height, int channels, int bit_depth,
        const Software_Lookup_Tables* tables) override {
        return std::make_unique<Calibration_Engine>(state, width, height, channels, bit_depth, tables);
    }

    std::unique_ptr<Korvinex::Capture_Log_Port> Make_Capture_Log(Capture_State* state,
                                                                 Cam_Processor* processor) override {
        // The log receives addresses of the live settings and preview mode, not a snapshot of them
        // taken at this moment.
        return std::make_unique<Korvinex::Capture_Log>(state, &settings_, processor, masters_, target_,
                                                       &preview_mode_);
    }
    // Joins two sources: the setup handed in by the engine, and the window's own drawing targets.
    // The integration and calibration displays are built from the setup's objects, and the
    // calibration display also takes the mutex that goes with its object. The display is moved
    // into the screen, so it must not be used after that.
    std::unique_ptr<Korvinex::Preview_Port> Make_Preview(const Korvinex::Preview_Setup& setup) override {
        Korvinex::Preview_Display display;
        display.reticle = &settings_.reticle;
        display.preview_mode = &preview_mode_;
        display.sdl_window = sdl_window_;
        display.window_id = window_id_;
        display.canvas = canvas_;
        display.integration = Korvinex::Make_Integration_Display(setup.integration);
        display.calibration = Korvinex::Make_Calibration_Display(setup.calibration, setup.calibration_mutex);
        return std::make_unique<Korvinex::Preview_Screen>(setup, std::move(display));
    }
    std::unique_ptr<Korvinex::Save_Handler_Port> Make_Save_Handler(
        const Korvinex::Save_Setup& setup) override {
        // The writer maker is passed on without being moved from, so the same part maker can build
        // a save handler for the next engine too.
        return std::make_unique<Korvinex::Engine_Save_Port>(&settings_, setup, nullptr, writer_maker_);
    }

private:
    Capture_Settings& settings_;
    const Capture_State* state_;
    std::atomic<int32_t>& preview_mode_;
    // Points to the main window's own SDL pointer rather than holding a copy, so both sides refer
    // to the same current SDL window.
    SDL_Window** sdl_window_;
    wxGLCanvas* canvas_;
    uint64_t window_id_;
    Korvinex::Calibration_Masters masters_;
    Korvinex::Mount_Target target_;
    Save_Handler::Writer_Maker writer_maker_;
};

// Tears the connected camera down; a failure is shown and answers false.
bool Reset_Camera_Or_Report(UI__Korvinex_Capture* window) {
    try {
        window->Master_Reset();
        return true;
    } catch (const std::exception& e) {
        wxMessageBox(wxString("An error occurred while deallocating the previous camera.\n\nClose the "
                              "software and reconnect. ") +
                         wxString::FromUTF8(e.what()),
                     "Error", wxOK | wxICON_ERROR, window);
        return false;
    }
}

}  // namespace

// Hands back the dialog's modal result. The opened camera, the delay, the support level and the
// monitor choice come back through the pointers, which must stay valid until ShowModal returns; in
// On_Connect_Camera they point to its local variables.
int UI__Korvinex_Capture::Run_Connection_Dialog(std::unique_ptr<Cam_Processor>* slot,
                                                int* startup_delay, int* support_level,
                                                bool* monitor_switch) {
    // The dialog destroys itself when it ends.
    Camera_Connection_Setup setup;
    setup.dslr_output_formats = Run_Dslr_Output_Formats;
    setup.custom_resolution = Run_Custom_Resolution;
    auto* dialog = new UI__Camera_Connection(slot, startup_delay, support_level, monitor_switch, setup);
    return dialog->ShowModal();
}

// Replaces or makes the camera connection. An existing camera is torn down first, and only after
// the user agrees; then the dialog runs, and a camera it delivers is handed to Camera_Connected.
void UI__Korvinex_Capture::On_Connect_Camera(wxCommandEvent&) {
    Log_Line("[EVENTS] Preparing to connect camera", 37);
    if (camera_connected.load()) {
        const int answer = wxMessageBox(
            "Connect to new camera?\n\nClick 'Yes' to continue otherwise click 'No' to keep your "
            "current camera connected.",
            "Information", wxYES_NO | wxICON_QUESTION, this);
        // Escape and the close box answer Cancel: only Yes goes on.
        if (answer != wxYES) return;
        // If the old camera cannot be torn down, the user has already been told and no second
        // camera is opened on top of it.
        if (!Reset_Camera_Or_Report(this)) return;
    }
    // The monitor choice starts from the current setting, so the dialog opens with what was used
    // last.
    bool monitor_switch = monitor_settings.run_state != 0;
    int support_level = 2;
    int startup_delay = 0;
    // The slot owns the camera while the dialog runs, so an early return frees it. release() then
    // passes ownership to the raw member Camera_Processor, which Clear_Failed_Stream deletes when
    // a start fails.
    std::unique_ptr<Cam_Processor> slot;
    const int result = Run_Connection_Dialog(&slot, &startup_delay, &support_level, &monitor_switch);
    // A result of 1 counts as no connection even if the slot was filled, and an empty slot counts
    // as none whatever the result. Neither case changes the stored startup delay or the monitor
    // settings.
    if (result == 1 || slot == nullptr) return;
    // Stored before Camera_Connected, because Make_Engine passes this delay to the UVC engine's
    // constructor during that call.
    capture_settings.startup_delay = startup_delay;
    Camera_Processor = slot.release();
    Camera_Connected(monitor_switch ? 1 : 0, static_cast<unsigned>(support_level));
}

void UI__Korvinex_Capture::On_Disconnect_Camera(wxCommandEvent&) {
    if (!camera_connected.load()) return;
    const int answer = wxMessageBox("This function will disconnect your camera. Do you want to proceed?",
                                    "Information", wxYES_NO | wxICON_QUESTION, this);
    if (answer != wxYES) return;
    // The answer can be ignored here: a failure has been shown to the user and nothing else
    // follows.
    Reset_Camera_Or_Report(this);
}

// Takes over the camera already placed in Camera_Processor: connects it to the window's state and
// events, fills the two lists, marks it connected and starts the stream. The name, the status text
// and the canvas input state are set only after the stream has started.
void UI__Korvinex_Capture::Camera_Connected(uint8_t monitor_switch, unsigned support_level) {
    if (Camera_Processor == nullptr) return;
    camera_mode = static_cast<int16_t>(Camera_Processor->Get_Camera_Mode());
    // The new camera's engine posts its own count from its first turn.
    Show_Dropped_Frames(0);
    Camera_Processor->Set_Capture_State(&capture_state);
    Camera_Processor->Set_Event_Target(Event_Target(this));

    try {
        if (resolution_choice != nullptr) resolution_choice->Clear();
        if (pixel_format_choice != nullptr) pixel_format_choice->Clear();
        if (camera_mode == Korvinex::Camera_Mode_Dslr) {
            if (pixel_format_choice != nullptr) pixel_format_choice->Enable(true);
            if (resolution_choice != nullptr) {
                // The camera's resolutions are not asked for in this mode, so a placeholder stands
                // in the list for now.
                resolution_choice->Append("Calculating...");
                resolution_choice->SetSelection(0);
            }
        } else if (resolution_choice != nullptr) {
            for (int i = 0; i < Camera_Processor->Get_Resolution_Count(); ++i) {
                uint16_t width = 0;
                uint16_t height = 0;
                Camera_Processor->Get_Resolution(width, height, i);
                resolution_choice->Append(wxString::Format("%u x %u", unsigned(width), unsigned(height)));
            }
            // The custom entry comes after the camera's own sizes. With four sizes these take
            // positions 0 to 3 and the custom entry 4, so a camera that reports index 4 gets it
            // selected, and the check further down then sets flag 69.
            if (Camera_Processor->Has_Roi_Start()) resolution_choice->Append("Custom Resolution");
            const int index = Camera_Processor->Get_Resolution_Index();
            // An index beyond the end of the list leaves the choice without a selection instead of
            // passing wxWidgets an invalid position.
            if (index < static_cast<int>(resolution_choice->GetCount()))
                resolution_choice->SetSelection(index);
        }
        if (pixel_format_choice != nullptr) {
            // Labels are cut after 18 bytes; shorter ones pass through whole, since substr stops
            // at the end of the string.
            for (int i = 0; i < Camera_Processor->Get_Format_Count(); ++i)
                pixel_format_choice->Append(
                    wxString::FromUTF8(Camera_Processor->Get_Format_Label(i).substr(0, 18)));
            // An INDI camera says itself which of its capture formats is on.
            const int index = camera_mode == Korvinex::Camera_Mode_Indi && INDI_Camera != nullptr
                                  ? INDI_Camera->Get_Capture_Format_Index()
                                  : Camera_Processor->Get_Format_Index();
            // A negative index, as well as one past the last format, leaves nothing selected.
            if (index >= 0 && index < static_cast<int>(pixel_format_choice->GetCount()))
                pixel_format_choice->SetSelection(index);
        }
    } catch (const std::exception& e) {
        // A failure while filling the lists is shown but does not end the connection: the lists
        // may stay partly filled and the stream is still started below.
        wxMessageBox("Error populating controls. The exact error is detailed below:\n\n" +
                         wxString::FromUTF8(e.what()),
                     "Error", wxOK | wxICON_ERROR, this);
    }

    if (menu_bar != nullptr) {
        // The item is looked up first because wxMenuBar::Enable expects an id that exists in the
        // menu. The acceleration mode is locked here, before the preview is built for the mode in
        // force.
        if (menu_bar->FindItem(Main_Id::Menu_Hardware_Acceleration) != nullptr)
            menu_bar->Enable(Main_Id::Menu_Hardware_Acceleration, false);
        if (menu_bar->FindItem(Main_Id::Menu_Disconnect_Camera) != nullptr)
            menu_bar->Enable(Main_Id::Menu_Disconnect_Camera, true);
    }
    if (resolution_choice != nullptr && resolution_choice->GetStringSelection() == "Custom Resolution")
        feature_flags[69] = 1;
    // Raised before the stream starts; Clear_Failed_Stream lowers it again if the engine cannot be
    // started.
    camera_connected.exchange(true);

    monitor_on = monitor_switch != 0;
    monitor_settings.run_state = monitor_switch != 0;
    monitor_settings.support_level = static_cast<int32_t>(support_level);
    Set_Connection_Monitor_Menu(monitor_on);

    // After a failed start Camera_Processor may already be deleted and null, so nothing below may
    // run.
    if (!Start_Stream()) return;

    if (camera_mode == Korvinex::Camera_Mode_Dslr) {
        if (take_snapshot_button != nullptr) take_snapshot_button->Enable(true);
        // Stream_Started leaves the histogram out for this mode, so it is started here instead.
        Start_Histogram();
    }
    camera_name = Camera_Processor->Get_Camera_Name();
    SetStatusText("CAMERA: " + wxString::FromUTF8(camera_name), 0);
    // A camera that failed at once is closed by its ending thread, which
    // reports it; it cannot answer here.
    bool roi = false;
    try {
        roi = Camera_Processor->Has_Roi_Start();
    } catch (const std::exception& e) {
        Log_Line(std::string("[MAIN] Unable to read the region of interest: ") + e.what(), 31);
    }
    // Preview mode 1 draws on the OpenGL canvas and every other mode on the SDL one, so only the
    // canvas in use is told. If the camera threw above, roi is still false.
    if (preview_mode.load() == 1) {
        if (gl_canvas != nullptr) gl_canvas->Set_Input_State(roi, camera_connected.load());
    } else if (sdl_canvas != nullptr) {
        sdl_canvas->Set_Input_State(roi, camera_connected.load());
    }
}

// Copies the settings into the capture state, builds the engine and fills the controls. If the
// engine cannot be started, the error is shown and everything made so far is freed. The earlier
// exit for a missing SDL comes before any engine exists, so it frees nothing.
bool UI__Korvinex_Capture::Start_Stream() {
    if (!Sdl_Available && preview_mode.load() != 1) {
        wxMessageBox(
            "Critical error initialising SDL, the application cannot run in software acceleration "
            "mode.\n\nYou can change to use hardware acceleration mode, the option to change the "
            "mode is located under the main 'Options' drop-down menu.",
            "Critical Error", wxOK | wxICON_ERROR, this);
        // Camera_Connected disabled this item a moment ago; it is enabled again so that the user
        // can follow the advice in the message.
        if (menu_bar != nullptr && menu_bar->FindItem(Main_Id::Menu_Hardware_Acceleration) != nullptr)
            menu_bar->Enable(Main_Id::Menu_Hardware_Acceleration, true);
        return false;
    }
    {
        // The capture state is filled before Init_Camera_Engine, because the capture thread starts
        // inside that call. The camera's current format, 16-bit or not, also goes into the values.
        const Capture_Settings copy = capture_settings;
        Apply_To_Capture_State(copy, capture_state, Camera_Processor->Is_16_Bit_Format());
    }
    Log_Line("[MAIN] Initialising the stream", 37);
    std::string error_text;
    if (Init_Camera_Engine(error_text)) {
        // The controls are filled before they are declared ready to the camera, so the ready flag
        // never precedes them.
        Populate_Controls();
        Camera_Processor->Set_Controls_Ready(true);
        Show_Depth();
        return true;
    }
    wxMessageBox(wxString::FromUTF8(error_text), "Critical Error", wxOK | wxCENTRE, nullptr);
    SetStatusText("STATUS: ERROR", 5);
    Clear_Failed_Stream();
    return false;
}

// Undoes a start that failed at any stage, so each part is tested before use. The order matters:
// stop the thread, stop the preview, free the engine, then free the camera. Errors on the way are
// only logged, because leaving early would skip the join or the deletes.
void UI__Korvinex_Capture::Clear_Failed_Stream() {
    // A capture thread that was started is stopped and joined before the
    // engine it runs on is freed: a detached thread would go on using it.
    Stop_Histogram();
    // Lowered before the join, so that the join does not wait on a stream still marked as running.
    capture_state.running.exchange(false);
    // A thread that has already been joined is not joinable, and joining it again would throw.
    if (capture_thread != nullptr && capture_thread->joinable()) {
        if (Camera_Processor != nullptr) {
            try {
                Camera_Processor->End_Camera_Loop(1);
            } catch (const std::exception& e) {
                Log_Line(std::string("[MAIN] Unable to end the camera loop: ") + e.what(), 31);
            }
        }
        capture_thread->join();
    }
    capture_thread.reset();
    capture_thread_done.reset();
    if (engine != nullptr) {
        try {
            engine->Stop_Preview();
        } catch (const std::exception& e) {
            Log_Line(std::string("[MAIN] Unable to stop the preview: ") + e.what(), 31);
        }
    }
    Forget_Calibration_Masters();
    if (engine != nullptr) engine->Let_Files_Outlive_The_Engine();
    // The engine goes before the camera because it was constructed with the Camera_Processor
    // pointer. Both members are set to null afterwards, so a second call finds nothing to free;
    // deleting a null pointer does nothing.
    delete engine;
    engine = nullptr;
    // Called once the member is null, so that an open capture window does not keep the address of
    // the deleted engine.
    Capture_Window_Engine_Changed();
    delete Camera_Processor;
    Camera_Processor = nullptr;
    camera_connected.exchange(false);
    Show_Dropped_Frames(0);
    Hide_Preview_Canvas();
}

void UI__Korvinex_Capture::Hide_Preview_Canvas() {
    // Only the preview draws into the canvas's own X window; the toolkit
    // never paints it. Left shown without an engine, it would keep the last
    // frame, and where a resize uncovers more of it, whatever the screen
    // held there before.
    if (gl_canvas != nullptr) gl_canvas->Hide();
    if (sdl_canvas != nullptr) sdl_canvas->Hide();
    Clear_Preview_Size();
    // The area is laid out again because hiding a window does not by itself rearrange its
    // neighbours.
    if (preview_area != nullptr) preview_area->Layout();
}

// Makes the engine for a camera mode; the caller owns the result. The engines share the window,
// the capture state and the camera, but the DSLR, INDI and simulated ones take no reply queue, and
// the UVC one also takes the startup delay. A mode without a case throws, which Init_Camera_Engine
// turns into its error text.
Korvinex::Video_Engine* UI__Korvinex_Capture::Make_Engine(int mode) {
    switch (mode) {
        case Korvinex::Camera_Mode_Uvc:
            return new Korvinex::uvc_Engine(this, &capture_state, Camera_Processor, &reply_queue,
                                            capture_settings.startup_delay);
        case Korvinex::Camera_Mode_Zwo:
            return new Korvinex::zwo_Engine(this, &capture_state, Camera_Processor, &reply_queue);
        case Korvinex::Camera_Mode_Qhy:
            return new Korvinex::qhy_Engine(this, &capture_state, Camera_Processor, &reply_queue);
        case Korvinex::Camera_Mode_Svbony:
            return new Korvinex::svBony_Engine(this, &capture_state, Camera_Processor, &reply_queue);
        case Korvinex::Camera_Mode_Lumenera:
            return new Korvinex::lum_Engine(this, &capture_state, Camera_Processor, &reply_queue);
        case Korvinex::Camera_Mode_PlayerOne:
            return new Korvinex::p1_Engine(this, &capture_state, Camera_Processor, &reply_queue);
        case Korvinex::Camera_Mode_Touptek:
            return new Korvinex::touptek_Engine(this, &capture_state, Camera_Processor, &reply_queue);
        case Korvinex::Camera_Mode_Atik:
            return new Korvinex::atik_Engine(this, &capture_state, Camera_Processor, &reply_queue);
        case Korvinex::Camera_Mode_Dslr:
            return new Korvinex::dslr_Engine(this, &capture_state, Camera_Processor);
        case Korvinex::Camera_Mode_PiCam:
            return new Korvinex::piCam_Engine(this, &capture_state, Camera_Processor, &reply_queue);
        case Korvinex::Camera_Mode_Indi:
            return new Korvinex::indi_Engine(this, &capture_state, Camera_Processor);
        case Korvinex::Camera_Mode_Simulated:
            return new Korvinex::sim_Engine(this, &capture_state, Camera_Processor);
        default:
            throw std::runtime_error("The capture engine of this camera is not available yet.");
    }
}

// Builds the engine, its tables, its preview and finally its thread, in that order. On failure it
// fills error_text and answers false, leaving whatever was already made in place for
// Clear_Failed_Stream, which Start_Stream calls.
bool UI__Korvinex_Capture::Init_Camera_Engine(std::string& error_text) {
    Log_Line("[MAIN] Initialising polymorphic engine object.", 37);
    try {
        std::string made_line = "[MAIN] Polymorphic engine object already initialised";
        // With flag 82 set, the engine that exists is kept and only the steps below are repeated;
        // engine must then not be null, since Init_Preview is called on it unchecked.
        if (feature_flags[82] == 0) {
            // Modes outside 0 to 12, and the value for no camera, are refused with their own
            // message. A mode inside the range that has no engine still ends in the exception from
            // Make_Engine.
            if (camera_mode > 12 || camera_mode < 0 || camera_mode == Korvinex::Camera_Mode_None) {
                error_text =
                    "Invalid camera mode.\n\nThis is most likely due to a bug in the software. "
                    "Please contact the software developer.";
                return false;
            }
            engine = Make_Engine(camera_mode);
            // Before its thread starts: an open capture window takes it.
            Capture_Window_Engine_Changed();
            // The canvas is shown before Init_Preview, because an OpenGL context can only be made
            // current on a wxGLCanvas that is shown.
            if (preview_mode.load() == 1 && gl_canvas != nullptr) gl_canvas->Show();
            made_line = "[MAIN] Polymorphic engine object initialised";
        }
        Log_Line(made_line, 37);
        Show_Performance_Tip();
        Start_Connection_Monitor();
        Build_Lookup_Tables();

        uint64_t window_id = 0;
        if (preview_mode.load() != 1 && sdl_canvas != nullptr) {
            // Shown before its handle and native window id are read just below.
            sdl_canvas->Show();
            preview_widget = sdl_canvas->GetHandle();
            // The X11 window SDL draws into, not the toolkit's id of the panel.
            window_id = Korvinex::Native_Window_Id(sdl_canvas);
        }
        // Made when first needed and then kept. The target and the calibration file names go in as
        // addresses, so names changed later are seen through the same maker.
        if (part_maker == nullptr)
            part_maker = std::make_unique<Main_Part_Maker>(
                capture_settings, &capture_state, preview_mode, &sdl_window,
                preview_mode.load() == 1 ? static_cast<wxGLCanvas*>(gl_canvas) : nullptr, window_id,
                Korvinex::Calibration_Masters{&calibration_setup.flat_file_name,
                                              &calibration_setup.dark_file_name},
                Korvinex::Mount_Target{&Target_Object.Name, &Target_Object.Ra, &Target_Object.Dec},
                capture_writer_maker);
        engine->Init_Preview(nullptr, *part_maker);
        // A digital camera's engine gets the window's own flag and range arrays, by address,
        // before its thread starts. Stream_Started hands them over again.
        if (camera_mode == Korvinex::Camera_Mode_Dslr) {
            engine->Set_Dslr_Flags(feature_flags.data());
            engine->Set_Dslr_Output(control_ranges.data());
        }
        // The files of this stream carry the camera's binning: every change
        // of it (connection, the binning choice, a restart) passes here
        // before frames come.
        capture_state.binning.exchange(static_cast<int32_t>(Camera_Processor->Get_Binning()));
        // By this point the engine has its lookup tables, preview and binning. Anything the thread
        // needs from its first frame must be set above this line.
        Start_Capture_Thread();
        Resize_Preview(feature_flags[81] == 0);
        SetStatusText("STATUS: Initialising, please wait...", 5);
        Log_Line("[MAIN] Initialised the camera polymorphic object", 37);
        capture_state.exposure_units.exchange(Camera_Processor->Get_Exposure_Units());
        Log_Line_Value("[MAIN] Camera exposure units are: ", capture_state.exposure_units.load(), 37);
        return true;
    } catch (const std::exception& e) {
        error_text = std::string("Unable to initialise the base video engine\n\n") + e.what();
        Log_Line(std::string("[MAIN] Unable to initialise the base video engine: ") + e.what(), 31);
        // The caller stops the thread and frees the engine.
        return false;
    }
}

// Fills the gamma, contrast and brightness tables once and gives them to the current engine. Later
// calls skip the filling and only pass the pointer on, which is needed because each new engine
// starts without it.
void UI__Korvinex_Capture::Build_Lookup_Tables() {
    using T = Software_Lookup_Tables;
    if (!lookup_tables_ready.load() || lookup_table_views == nullptr) {
        // Each table is one flat array, with an entry at row * stride + input value: row 3, input
        // 10 is at 3 * stride + 10. The views below point into these vectors, so resizing a vector
        // later would leave a view pointing at freed memory.
        gamma_table.assign(size_t(T::Gamma_Rows) * T::Gamma_Stride, 0);
        contrast_table.assign(size_t(T::Contrast_Rows) * T::Contrast_Stride, 0);
        brightness_table.assign(size_t(T::Brightness_Rows) * T::Brightness_Stride, 0);
        // Rows by slider position, so that the neutral positions change nothing.
        for (int row = 0; row < T::Gamma_Rows; ++row)
            for (int j = 0; j < 256; ++j)
                gamma_table[size_t(row) * T::Gamma_Stride + j] = Software_Values::Gamma_Entry(row, j);
        // Contrast and brightness share this loop, which relies on both having the same number of
        // rows.
        for (int row = 0; row < T::Contrast_Rows; ++row) {
            for (int j = 0; j < 256; ++j) {
                contrast_table[size_t(row) * T::Contrast_Stride + j] = Software_Values::Contrast_Entry(row, j);
                brightness_table[size_t(row) * T::Brightness_Stride + j] =
                    Software_Values::Brightness_Entry(row, j);
            }
        }
        lookup_table_views = std::make_unique<T>();
        lookup_table_views->gamma = gamma_table.data();
        lookup_table_views->contrast = contrast_table.data();
        lookup_table_views->brightness = brightness_table.data();
        lookup_tables = lookup_table_views.get();
        // Raised last, after the tables are filled and the views point at them, so a reader that
        // sees it set finds complete tables.
        lookup_tables_ready.exchange(true);
    }
    if (engine != nullptr) engine->Set_Lookup_Tables(lookup_tables);
}

// Sorts the camera by frame size: 1920 x 1080 is 2.07 megapixels and gives level 1, 3096 x 2080 is
// 6.44 and gives 2, 4144 x 2822 is 11.69 and gives 3. Below 2 megapixels the level stays 0.
void UI__Korvinex_Capture::Show_Performance_Tip() {
    uint16_t width = 0;
    uint16_t height = 0;
    Camera_Processor->Get_Frame_Size(width, height);
    // Both sides are converted to double first: 65535 x 65535 would overflow a 32-bit int.
    const double megapixels = double(width) * double(height) / 1000000.0;
    int level = 0;
    if (megapixels >= 10)
        level = 3;
    else if (megapixels >= 6)
        level = 2;
    else if (megapixels >= 2)
        level = 1;
    // Set from 6 megapixels upward. It is only raised here, so a smaller frame does not lower it.
    if (level >= 2) high_megapixel = true;
    Log_Line("[MAIN] Camera is " + std::to_string(megapixels) +
                 " Megapixel - setting display performance value to " + std::to_string(level),
             37);
}

// Completes the start once the stream runs. The camera's defaults are applied first, then the
// streaming and loop flags are raised, and only after that are the capture button and the controls
// enabled, so the user cannot start a capture before the defaults are in.
void UI__Korvinex_Capture::Stream_Started() {
    Log_Line("[MAIN] Sending initial values for the log file", 37);
    if (engine != nullptr) {
        engine->Set_Dslr_Flags(feature_flags.data());
        engine->Set_Dslr_Output(control_ranges.data());
    }
    SetStatusText("STATUS: Applying Camera Defaults", 5);
    Set_Default_Controls();
    camera_streaming.exchange(true);
    // Init_Camera_Engine passes true to Resize_Preview when this flag is 0, so clearing it decides
    // how the next start sizes the preview.
    feature_flags[81] = 0;
    loop_active.exchange(true);
    // The region of interest's start as the camera has it.
    if (Camera_Processor != nullptr &&
        (camera_mode == Korvinex::Camera_Mode_Zwo || camera_mode == Korvinex::Camera_Mode_Qhy ||
         camera_mode == Korvinex::Camera_Mode_Svbony)) {
        try {
            int x = 0;
            int y = 0;
            Camera_Processor->Get_Roi_Start(x, y);
            // ChangeValue, unlike SetValue, sends no text event, so showing the camera's own
            // position is not taken for an edit by the user.
            if (roi_horizontal_field != nullptr) roi_horizontal_field->ChangeValue(wxString() << x);
            if (roi_vertical_field != nullptr) roi_vertical_field->ChangeValue(wxString() << y);
        } catch (const std::exception& e) {
            Log_Line(std::string("[MAIN] Unable to read the region of interest: ") + e.what(), 31);
        } catch (...) {
            // Catches exceptions that do not derive from std::exception, so that an unreadable
            // position costs only these two fields and the rest of the start still runs.
            Log_Line("[MAIN] Unable to read the region of interest", 31);
        }
    }
    Refresh_Control_Panel();
    if (capture_button != nullptr) capture_button->Enable(true);
    Set_Controls_Enabled(true, camera_mode);
    Resume_Frame_Integration();
    // The software image controls start from their sliders.
    Store_Software_Rows();
    // A digital still camera starts its histogram with its first photograph.
    if (camera_mode != Korvinex::Camera_Mode_Dslr) Start_Histogram();
    SetStatusText("STATUS: Streaming", 5);
    Show_Depth();
    Log_Line("[MAIN] Camera is Streaming", 36);
}

// Writes the sample depth into status field 3. An 8-bit format gives "DEPTH: 8-Bit"; a 16-bit
// format from a 12-bit converter gives "DEPTH: 16-bit (ADC: 12bit)". Start_Stream calls it, and
// Stream_Started calls it again after the defaults, which may have changed the format.
void UI__Korvinex_Capture::Show_Depth() {
    if (Camera_Processor == nullptr) return;
    wxString text = "DEPTH: ";
    if (!Camera_Processor->Is_16_Bit_Format()) {
        text += "8-Bit";
    } else {
        const int adc = Camera_Processor->Get_Adc_Bits();
        text += "16-bit (";
        if (adc == 12 || adc == 14 || adc == 16) text += wxString::Format("ADC: %d", adc);
        text += "bit)";
    }
    SetStatusText(text, 3);
}
