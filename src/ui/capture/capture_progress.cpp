/*
 * Builds the capture window from the main window's request and turns the run's notifications into
 * status and log text. The two text functions keep no state between calls: each picks its wording
 * from run_duration_opt and returns a fresh Run_Progress for the caller to show. Both take the
 * remaining time from the same helper, and only for frame-limit runs in long exposure mode.
 */
#include "ui/capture/capture_progress.h"

#include "capture/cam_processor.h"
#include "capture/video_engine.h"
#include "core/records.h"
#include "core/texts.h"
#include "ui/capture/capture_window.h"

const char* const Capture_Window_Open_Tip = "Vuvadur dialog already open, use ALT Tab to obtain focus";
const char* const Snapshot_Disabled_Tip = "This function is disabled because the Vuvadur dialog box is open";

namespace {

// The time the rest of a frame-limit run needs: exposure times the frames
// still to come, in whole seconds. 64-bit, so long runs of long exposures
// do not wrap.
wxString Time_Left(int64_t exposure_ms, int total, int done) {
    // For example, 5000 ms exposures with 3 of 10 frames done give 50000 - 15000 = 35000 ms.
    return Duration_Text_Ms(exposure_ms * total - exposure_ms * done, true);
}

}  // namespace

// r.processor must not be null, as it is used at once. The window destroys itself when it closes,
// so the caller must not delete the returned pointer or use it after that.
UI__Capture_Dialog* Open_Capture_Window(const Capture_Window_Request& r) {
    uint16_t width = 0;
    uint16_t height = 0;
    r.processor->Get_Frame_Size(width, height);
    // Both the outer and the inner pointer may be null; the channel count then falls back to 1.
    // The window receives r.engine itself, not this copy.
    Korvinex::Video_Engine* engine = r.engine != nullptr ? *r.engine : nullptr;
    const uint16_t channels = static_cast<uint16_t>(engine != nullptr ? engine->Get_Channels() : 1);
    auto* window = new UI__Capture_Dialog(r.main_window, "Vuvadur", r.settings, r.state, r.engine, r.wheel,
                                          r.processor, width, height, channels, r.camera_mode, r.wheel_connected,
                                          r.shown_frame_ms);
    // Save formats and settings are in place before the window first appears.
    window->Setup_Save_Formats(r.processor->Is_16_Bit_Format(), r.processor->Get_Camera_Name());
    window->Load_Settings();
    window->Show();
    return window;
}

Run_Progress Capture_Progress_Text(int value, const Capture_Settings& s, int64_t exposure_ms,
                                   bool long_exposure_mode) {
    Run_Progress p;
    const int mode = s.run_duration_opt;
    const wxString frames = wxString::Format("%d", s.run_duration_frames);
    if (value == 1) {
        // Modes 1 and 3 have no frame total to count towards, so their status gives a plain count.
        if (mode == 1 || mode == 3) {
            p.log = "Starting capture run";
            p.status = wxString::Format("STATUS: Captured %d frames", value);
        } else if (mode == 0) {
            wxString tail;
            if (long_exposure_mode) {
                const wxString left = Time_Left(exposure_ms, s.run_duration_frames, value);
                tail = " | Time Remaining = " + left;
                p.log = "Starting capture run, requested frames: " + frames + " time required: " + left;
            } else {
                p.log = "Starting short exposure capture run of " + frames + " frames";
            }
            p.status = "STATUS: Captured 0  of " + frames + tail;
        } else {
            // Any other mode counts against the number of intervals and leaves the log text empty.
            p.status = wxString::Format("STATUS: Captured 0  of %d", s.run_duration_tlaps_intervals);
        }
        p.flips = Run_Progress::Lock::Lock;
    } else if (value == 2) {
        // flips stays Keep here, so a pause does not release the controls locked at the start.
        p.status = "STATUS: Vuvadur Paused";
        p.log = "Vuvadur paused";
    } else {
        // Every value other than 1 and 2 lands here, including the 0 of a finished run, and
        // releases the lock.
        p.status = "STATUS: Streaming";
        p.log = "Vuvadur Stopped";
        p.flips = Run_Progress::Lock::Unlock;
    }
    return p;
}

Run_Progress Time_Remaining_Text(int count, const Capture_Settings& s, int64_t exposure_ms,
                                 bool long_exposure_mode) {
    Run_Progress p;
    const int mode = s.run_duration_opt;
    const wxString frames = wxString::Format("%d", s.run_duration_frames);
    if (mode == 1 || mode == 3) {
        p.status = wxString::Format("STATUS: Captured %d frames", count);
    } else if (mode == 0) {
        wxString tail;
        if (long_exposure_mode) {
            const wxString left = Time_Left(exposure_ms, s.run_duration_frames, count);
            tail = " | Time Remaining = " + left;
            // Only long exposure runs log each count; for short exposures log stays empty and just
            // the status changes.
            p.log = wxString::Format("Captured %d of ", count) + frames + " time remaining: " + left +
                    " (approximately)";
        }
        p.status = wxString::Format("STATUS: Captured %d of ", count) + frames + tail;
    } else {
        p.status = wxString::Format("STATUS: Captured %d of %d", count, s.run_duration_tlaps_intervals);
    }
    return p;
}
