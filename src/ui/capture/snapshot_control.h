#pragma once
// "Take Snapshot": the main window turns the running stream into a one-frame
// capture. The capture settings a snapshot changes are kept in the snapshot
// record, the snapshot's name, format, folder and processing are set, and
// capturing rises; the engine saves one frame, ends the capture and reports
// to the main window (1000068, or 1000006 for a write error), whose handler
// then restores the settings. "Snapshot Config" and "Snapshot Settings" open
// the snapshot dialog on the same record.

#include <cstdint>
#include <memory>
#include <string>
#include <wx/string.h>
#include <wx/window.h>

struct Capture_Settings;
struct Capture_State;

namespace Korvinex {
class Cam_Processor;
class Video_Engine;
}  // namespace Korvinex

// The settings a snapshot replaces, kept until it has ended, and the object
// name of snapshots. Made on first use; lives as long as the main window.
struct Snapshot_Record {
    int32_t output_format = 0;
    int32_t capture_mode = 0;
    int32_t adc_mapping = 0;
    int32_t save_directory_toggle = 0;
    int32_t save_directory_option = 0;
    int32_t debayer_algorithm = 0;
    int32_t debayer_mode = 0;
    bool save_rgb = false;
    int32_t index = 0;
    std::string extension;
    wxString object_name = "Object-Name";
    std::string prefix;  // kept byte for byte
};

class Snapshot_Control {
public:
    // The record, made with the object name "Object-Name" when there is none.
    Snapshot_Record& Record();
    bool Has_Record() const { return record_ != nullptr; }

    // Take_Snapshot up to the raising of capturing: logs, switches an Atik
    // camera's Fast Preview off (telling the user), shows "Snapshot started,
    // please wait..." on the preview, makes the main window the engine's
    // capture window, keeps the settings in the record and sets the
    // snapshot's. Returns true when Fast Preview was switched off (the main
    // window unticks its box). The main window disables its snapshot buttons
    // and stops its connection monitor timer first, and fires a digital
    // camera's shutter after this and before Start.
    bool Prepare(wxWindow* main_window, Korvinex::Video_Engine* engine, Korvinex::Cam_Processor* processor,
                 uint16_t camera_mode, Capture_Settings& settings, Capture_State& state);
    // Raises capturing, the last write: the engine saves the next frame.
    void Start(Capture_State& state);
    // Restore_After_Snapshot: puts every kept value back and advances the
    // snapshot index. The main window enables its snapshot buttons again.
    void Restore(Capture_Settings& settings, Capture_State& state);
    // Open_Snapshot_Dialog: the snapshot dialog on the record's object name
    // and the snapshot index, shown modally.
    void Open_Dialog(Capture_Settings& settings);

private:
    std::unique_ptr<Snapshot_Record> record_;
    bool pending_ = false;
};
