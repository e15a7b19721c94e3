#pragma once
// The main window's side of the capture window: opening it, and what the main
// window shows while it runs a capture (status-bar field 5, the on-screen log,
// the controls locked during a run). The main window owns its controls and
// status bar; these functions make the window and the texts it shows.

#include <cstdint>
#include <wx/string.h>
#include <wx/window.h>

struct Capture_Settings;
struct Capture_State;
class UI__Capture_Dialog;

namespace Korvinex {
class Cam_Processor;
class FilterWheel_Engine;
class Video_Engine;
}  // namespace Korvinex

// Tooltips of the main window's buttons while the capture window is open.
extern const char* const Capture_Window_Open_Tip;  // "C&apture Data"
extern const char* const Snapshot_Disabled_Tip;    // "Take Snapshot"

// What the main window hands the capture window.
struct Capture_Window_Request {
    wxWindow* main_window = nullptr;
    Capture_Settings* settings = nullptr;
    Capture_State* state = nullptr;
    Korvinex::Video_Engine** engine = nullptr;  // the main window's engine pointer
    Korvinex::FilterWheel_Engine* wheel = nullptr;
    Korvinex::Cam_Processor* processor = nullptr;
    uint16_t camera_mode = 0;
    bool wheel_connected = false;
    const uint16_t* shown_frame_ms = nullptr;  // the frame time the status bar shows
};

// Makes the capture window titled "Vuvadur" with the camera's frame size and
// the engine's channel count, sets up its save formats for the camera's bit
// depth and name, loads the settings into it and shows it (not modal).
UI__Capture_Dialog* Open_Capture_Window(const Capture_Window_Request& request);

// What one notification changes in the main window.
struct Run_Progress {
    wxString status;   // status-bar field 5
    wxString log;      // the on-screen log line ("[CAPTURE] " is the log's tag); empty for none
    enum class Lock { Keep, Lock, Unlock } flips = Lock::Keep;  // flip boxes and white balance button
};

// Notification 1000047: value 1 a run started, 2 paused, any other ended.
// exposure_ms is Capture_State.exposure in milliseconds; long_exposure_mode
// the main window's long exposure mode.
Run_Progress Capture_Progress_Text(int value, const Capture_Settings& settings, int64_t exposure_ms,
                                   bool long_exposure_mode);

// Notification 1000055: the frames (or groups) captured so far.
Run_Progress Time_Remaining_Text(int count, const Capture_Settings& settings, int64_t exposure_ms,
                                 bool long_exposure_mode);
