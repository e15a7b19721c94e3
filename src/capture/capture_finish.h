#pragma once
// The end of a capture's file: the frames still waiting for the writer are
// written, the container is closed with the frames it holds, the capture log
// and a calibration master are written, and the windows are told.
//
// When the writer has kept up this is done at once, on the capture thread.
// When it is behind (a slow or stalled disk, or a queue of frames left at
// the end) it is done on a thread of its own, so that the camera loop goes
// on: the preview keeps moving, the frames keep pushing the connection
// monitor's deadline, and a thread that stops or joins the loop never waits
// for the disk. Such a finish owns everything it needs (the save handler
// with its writer and queue, the composed capture log, the master's frame)
// and may outlive the engine and the camera; what it reads of the main
// window's records (the capture settings, the capture state) lives until the
// main window, which waits for every finish before it goes
// (Capture_Finish::Running).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/engine_parts.h"
#include "core/notify.h"

struct Capture_State;

namespace Korvinex {

// Notification ids of a finish.
// To the capture window: the file is being finished; value: frames still
// to write.
constexpr int Event_Capture_Finishing = 1000011;
// To the main window: a finish that ran on a thread of its own is done.
constexpr int Event_Capture_File_Finished = 1000080;

// Everything that is left of a capture as it ends.
struct Capture_Ending {
    std::unique_ptr<Save_Handler_Port> handler;
    // Used by the handler's gate: it goes after the handler.
    std::unique_ptr<Motion_Detector_Port> detector;
    int32_t counted = 0;  // frames the capture counted as saved, its files together
    int32_t in_file = 0;  // of them, those in the file the handler has open
    int32_t dropped = 0;  // frames the capture lost
    // The writer is behind (Needs_Thread): finished on a thread of its own.
    bool behind = false;
    // The time from the first saved frame to the last; rate_known false
    // when fewer than one such span exists.
    std::chrono::steady_clock::duration saved_span{};
    bool rate_known = false;
    // Writes the capture log with the frames saved and the rate; empty for
    // no log. Set, the log is due and its flag is raised once written.
    std::function<void(int32_t saved, double frames_per_second)> write_log;
    Capture_State* state = nullptr;  // for Capture_State.capture_log_written
    // The calibration master's average, written after the file (empty: none).
    std::vector<uint8_t> master_8;
    std::vector<uint16_t> master_16;
    bool master = false;
    // Where the file's close failure and the master's failure go, where a
    // log failure goes, and the window told of the progress and the end.
    Event_Target errors;
    Event_Target warnings;
    Event_Target sink;
    // Post Event_Capture_Ended with the frames saved to the sink at the end.
    bool report_end = false;
    // A time-lapse counts its frames one notification each: the counts from
    // last_posted + 1 to the frames saved go out before the end.
    bool timelapse = false;
    int32_t last_posted = 0;
    // The line logged with the frames saved ("[PROC] Frames Saved: "); with
    // log_file_count, with those in the open file, when it holds any.
    std::string saved_text = "[PROC] Frames Saved: ";
    bool log_file_count = false;
    bool log_stopped = true;  // log the time-stamped "Vuvadur Stopped"
    // The main window, told when a finish on a thread of its own is done.
    Event_Target main;
};

class Capture_Finish {
public:
    // How long the capture thread waits for a writer that is a little
    // behind before it leaves the finish to a thread of its own.
    static constexpr std::chrono::milliseconds Grace{500};
    // Waits up to grace for the frames still waiting for the writer; true
    // when some still wait: the ending is finished on a thread of its own
    // (Start); false: at once (Now).
    static bool Needs_Thread(const Capture_Ending& ending, std::chrono::milliseconds grace = Grace);
    // Finishes on the calling thread.
    static void Now(Capture_Ending& ending);
    // Starts the finish on a thread of its own.
    static std::unique_ptr<Capture_Finish> Start(Capture_Ending ending);

    // Finishes still under way in the process, their own threads' and those
    // kept after their engine went.
    static int Running();
    // Waits until none runs (tests, benchmarks; the program waits for the
    // notice Event_Capture_File_Finished instead); false after the limit.
    static bool Wait_For_All(std::chrono::milliseconds limit);
    // A finish whose engine goes before it is done: kept, and joined once done.
    static void Keep(std::unique_ptr<Capture_Finish> finish);

    ~Capture_Finish();  // waits for the finish
    Capture_Finish(const Capture_Finish&) = delete;
    Capture_Finish& operator=(const Capture_Finish&) = delete;

    bool Done() const { return done_.load(); }

private:
    explicit Capture_Finish(Capture_Ending ending);
    static void Run(Capture_Ending& ending, bool on_own_thread);

    Capture_Ending ending_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace Korvinex
