/*
 * Swaps the live capture settings for those of a one-frame capture and swaps them back afterwards.
 * Prepare copies the current values into the record, overwrites them and sets pending_; Start then
 * raises the capturing flag, and Restore writes the record back while pending_ is set. Calls must
 * keep that order, because a second Prepare before Restore would store the snapshot's own values
 * as the ones to bring back.
 */
#include "ui/capture/snapshot_control.h"

#include <exception>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "capture/cam_processor.h"
#include "capture/capture_state.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "core/message_box.h"
#include "core/records.h"
#include "ui/options/snapshot_config_dialog.h"

namespace {

constexpr int Fast_Preview_Control = 23;

// Switches an Atik camera's Fast Preview off before a frame is saved. True
// when it was on and has been switched off.
bool Disable_Fast_Preview(wxWindow* parent, Korvinex::Cam_Processor* processor) {
    try {
        const int id = processor->Map_Control_Id(Fast_Preview_Control);
        // A camera without this control, or one whose control does not read 1, leaves here before
        // any message, cancelled exposure or delay.
        if (id == Korvinex::Control_Not_Available || processor->Read_Control(id) != 1) return false;
        {
            // The inner block destroys the message box before the camera is touched.
            YQ_MessageBox box(parent);
            box.Show_Message("Information",
                             "Fast Preview is currently active and will be automatically disabled.\n\nIf frame data "
                             "were to be saved with Fast Preview active, the image quality could be compromised.",
                             YQ_MB_Notice);
        }
        processor->Set_Control(id, 0, "Fast Preview");
        processor->Cancel_Exposure(0);
        wxMilliSleep(1000);
        Log_Line("[MAIN] Fast preview has been disabled", 37);
        return true;
    } catch (const std::exception& e) {
        wxMessageBox("An error occurred while disabling the fast preview function.\n\n" + wxString(e.what(), wxConvLibc),
                     "Error", wxOK | wxICON_ERROR, parent);
        Log_Line(std::string("[CAPTURE] Error disabling fast preview: ") + e.what(), 37);
        // A failure does not stop the snapshot: Prepare only passes this false on to its caller
        // and continues.
        return false;
    }
}

}  // namespace

Snapshot_Record& Snapshot_Control::Record() {
    if (!record_) record_ = std::make_unique<Snapshot_Record>();
    return *record_;
}

bool Snapshot_Control::Prepare(wxWindow* main_window, Korvinex::Video_Engine* engine,
                               Korvinex::Cam_Processor* processor, uint16_t camera_mode, Capture_Settings& settings,
                               Capture_State& state) {
    Log_Line("[MAIN] Snapshot routine started", 32);
    bool fast_preview_off = false;
    if (camera_mode == 3 && processor != nullptr) fast_preview_off = Disable_Fast_Preview(main_window, processor);
    if (engine != nullptr) {
        engine->Show_Preview_Text("Snapshot started, please wait...", 2);
        engine->Set_Capture_Window(main_window);
    }

    // Every value must be read here before the first exchange below, or Restore would bring back
    // snapshot values.
    Snapshot_Record& r = Record();
    r.output_format = state.output_format.load();
    r.capture_mode = state.capture_mode.load();
    r.adc_mapping = state.adc_mapping.load();
    r.save_directory_toggle = state.separate_directories.load() ? 1 : 0;
    r.save_directory_option = state.directory_option.load();
    r.debayer_algorithm = state.debayer_algorithm.load();
    r.debayer_mode = state.debayer_mode.load();
    r.save_rgb = state.save_rgb.load();
    r.extension = settings.extension;
    r.prefix = settings.prefix;
    r.index = settings.index;

    // The snapshot borrows the file index. With index 12 and snapshot_index 3 it runs with 3;
    // Restore then puts 12 back and moves snapshot_index on to 4.
    settings.index = settings.snapshot_index;
    switch (settings.snapshot_format) {
        case 4:
            state.output_format.exchange(4);
            settings.extension = ".tiff";
            break;
        case 5:
            state.output_format.exchange(5);
            settings.extension = settings.file_extension == 0 ? ".fits" : settings.file_extension == 1 ? ".fit" : ".fts";
            break;
        // Any format other than 4 or 5 is saved as PNG.
        default:
            state.output_format.exchange(6);
            settings.extension = ".png";
            break;
    }
    state.capture_mode.exchange(4);
    state.adc_mapping.exchange(1);
    state.separate_directories.exchange(true);
    state.directory_option.exchange(2);
    state.debayer_algorithm.exchange(1026);
    state.debayer_mode.exchange(2);
    state.save_rgb.exchange(true);
    settings.prefix = r.object_name.utf8_string();
    pending_ = true;
    return fast_preview_off;
}

void Snapshot_Control::Start(Capture_State& state) {
    // Last: everything the snapshot needs is in place before the engine sees it.
    state.capturing.exchange(true);
}

void Snapshot_Control::Restore(Capture_Settings& settings, Capture_State& state) {
    // Without a Prepare before it, or when called twice, this does nothing, so newer settings are
    // not overwritten and the snapshot index advances once per snapshot.
    if (!pending_ || !record_) return;
    pending_ = false;
    const Snapshot_Record& r = *record_;
    state.output_format.exchange(r.output_format);
    state.capture_mode.exchange(r.capture_mode);
    state.adc_mapping.exchange(r.adc_mapping);
    state.separate_directories.exchange(r.save_directory_toggle != 0);
    state.directory_option.exchange(r.save_directory_option);
    state.debayer_algorithm.exchange(r.debayer_algorithm);
    state.debayer_mode.exchange(r.debayer_mode);
    state.save_rgb.exchange(r.save_rgb);
    settings.extension = r.extension;
    settings.prefix = r.prefix;
    settings.index = r.index;
    ++settings.snapshot_index;
}

void Snapshot_Control::Open_Dialog(Capture_Settings& settings) {
    Snapshot_Record& r = Record();
    // The dialog gets pointers to the record's name and the index, so it works on the live values
    // and both must outlast ShowModal.
    UI_SnapShot_Prefix dialog(&settings, &r.object_name, &settings.snapshot_index);
    dialog.ShowModal();
}
