#include "capture/capture_finish.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>

#include "capture/capture_state.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "core/texts.h"

namespace Korvinex {

namespace {

// How often the finish looks at the writer when no frame has been written.
constexpr std::chrono::milliseconds Progress_Wait{250};

// The finishes under way, and those kept after their engine went.
struct Finish_Table {
    std::mutex mutex;
    std::condition_variable none_running;
    int running = 0;
    std::list<std::unique_ptr<Capture_Finish>> kept;
};

Finish_Table& Table() {
    // Never destroyed: a finish's thread uses it to its last step.
    static Finish_Table* table = new Finish_Table();
    return *table;
}

// Joins the kept finishes that are done; the table's mutex is held.
std::list<std::unique_ptr<Capture_Finish>> Take_Done(Finish_Table& table) {
    std::list<std::unique_ptr<Capture_Finish>> done;
    for (auto it = table.kept.begin(); it != table.kept.end();) {
        auto next = std::next(it);
        if ((*it)->Done()) done.splice(done.end(), table.kept, it);
        it = next;
    }
    return done;
}

void Post_Progress(Capture_Ending& ending, int32_t waiting) {
    if (ending.sink.Window() != nullptr) Kvx_Post_Quiet_Value(ending.sink, waiting, Event_Capture_Finishing);
}

}  // namespace

bool Capture_Finish::Needs_Thread(const Capture_Ending& ending, std::chrono::milliseconds grace) {
    if (!ending.handler || ending.in_file <= 0) return false;
    const auto until = std::chrono::steady_clock::now() + grace;
    int32_t left = ending.handler->Wait_For_Writes(-1, std::chrono::milliseconds(0));
    while (left > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) break;
        left = ending.handler->Wait_For_Writes(
            left, std::chrono::duration_cast<std::chrono::milliseconds>(until - now) + std::chrono::milliseconds(1));
    }
    return left > 0;
}

void Capture_Finish::Now(Capture_Ending& ending) { Run(ending, false); }

std::unique_ptr<Capture_Finish> Capture_Finish::Start(Capture_Ending ending) {
    return std::unique_ptr<Capture_Finish>(new Capture_Finish(std::move(ending)));
}

Capture_Finish::Capture_Finish(Capture_Ending ending) : ending_(std::move(ending)) {
    Finish_Table& table = Table();
    {
        std::lock_guard<std::mutex> hold(table.mutex);
        ++table.running;
    }
    Log_Line("[PROC] The capture's file is finished while the camera goes on", 37);
    try {
        thread_ = std::thread([this] {
            Run(ending_, true);
            {
                std::lock_guard<std::mutex> hold(Table().mutex);
                --Table().running;
                done_.store(true);
            }
            Table().none_running.notify_all();
            // Last: whoever waits for the files may go on when it arrives.
            Kvx_SendEvent_Id(ending_.main, Event_Capture_File_Finished);
        });
    } catch (const std::exception& e) {
        // Without a thread the file is finished here.
        Log_Line(std::string("[PROC] No thread could finish the capture's file: ") + e.what(), 35);
        Run(ending_, false);
        {
            std::lock_guard<std::mutex> hold(table.mutex);
            --table.running;
            done_.store(true);
        }
        table.none_running.notify_all();
    }
}

Capture_Finish::~Capture_Finish() {
    if (thread_.joinable()) thread_.join();
}

int Capture_Finish::Running() {
    Finish_Table& table = Table();
    std::list<std::unique_ptr<Capture_Finish>> done;
    int running = 0;
    {
        std::lock_guard<std::mutex> hold(table.mutex);
        done = Take_Done(table);
        running = table.running;
    }
    return running;  // the done ones are joined here, unlocked
}

bool Capture_Finish::Wait_For_All(std::chrono::milliseconds limit) {
    Finish_Table& table = Table();
    std::unique_lock<std::mutex> hold(table.mutex);
    const bool none = table.none_running.wait_for(hold, limit, [&] { return table.running == 0; });
    std::list<std::unique_ptr<Capture_Finish>> done = Take_Done(table);
    hold.unlock();
    return none;
}

void Capture_Finish::Keep(std::unique_ptr<Capture_Finish> finish) {
    if (!finish) return;
    Finish_Table& table = Table();
    std::list<std::unique_ptr<Capture_Finish>> done;
    {
        std::lock_guard<std::mutex> hold(table.mutex);
        table.kept.push_back(std::move(finish));
        done = Take_Done(table);
    }
}

void Capture_Finish::Run(Capture_Ending& e, bool on_own_thread) {
    // The frames still on their way to the file go out first; the capture
    // window hears how many are left as the writer catches up.
    if (on_own_thread && e.handler) {
        int32_t told = -1;
        for (;;) {
            const int32_t left = e.handler->Wait_For_Writes(told, Progress_Wait);
            if (left != told) {
                Post_Progress(e, left);
                told = left;
            }
            if (left <= 0) break;
        }
    }

    int32_t saved = e.counted;
    std::string close_error;
    if (e.handler && e.in_file > 0) {
        try {
            e.handler->Finish_Writer(e.in_file);
        } catch (const std::exception& x) {
            close_error = x.what();
        } catch (...) {
            close_error = "Unable to close the capture file.";
        }
        // Frames that were counted on their way to the file but that a
        // failed write lost are not saved.
        const int32_t unwritten = e.handler->Take_Unwritten_Frames();
        saved -= unwritten;
        if (!close_error.empty()) {
            Log_Line("[PROC] Unable to close the capture file: " + close_error, 31);
            if (e.errors.Window() != nullptr) Kvx_SendEvent_Text(e.errors, close_error, Event_Capture_Error);
        }
        if (e.log_file_count) Log_Line_Value(e.saved_text.c_str(), e.in_file - unwritten, 37);
    }
    if (!e.log_file_count) Log_Line_Value(e.saved_text.c_str(), saved, 37);
    if (e.report_end && e.dropped > 0) Log_Line_Value("[PROC] Frames Dropped: ", e.dropped, 35);

    // The capture window counts a time-lapse group's frames one by one, the
    // one with which the group ended included.
    if (e.timelapse && e.sink.Window() != nullptr)
        for (int32_t n = e.last_posted + 1; n <= saved; ++n) Kvx_Post_Quiet_Value(e.sink, n, Event_Frames_Saved);

    if (e.write_log) {
        const double rate =
            e.rate_known && saved >= 2 ? Frames_Per_Second(saved - 1, e.saved_span) : 0.0;
        try {
            e.write_log(saved, rate);
        } catch (const std::exception& x) {
            Log_Line(std::string("[PROC] Unable to write the camera log file: ") + x.what(), 31);
            Kvx_SendEvent_Text(e.warnings, std::string("Unable to write the camera log file.\n\n") + x.what(),
                               Event_Warning);
        }
        if (e.state != nullptr) e.state->capture_log_written.store(true);
    }

    // The master is written before the end is reported: the window that
    // hears of the end may put the file naming back at once.
    if (e.master && e.handler) {
        try {
            e.handler->Append_Name_Suffix("_master");
            // The master appears under its name whole or not at all.
            e.handler->Write_Whole_Files();
            int32_t written = 0;
            if (!e.master_8.empty())
                e.handler->Write_Frame_8(e.master_8.data(), written);
            else if (!e.master_16.empty())
                e.handler->Write_Frame_16(e.master_16.data(), written);
        } catch (const std::exception& x) {
            Kvx_SendEvent_Text(e.errors,
                               std::string("Korvinex Vuvadur has been unable to save your average calibration "
                                           "frame.\n\n") +
                                   x.what(),
                               Event_Capture_Error);
        }
    }

    if (e.report_end && e.sink.Window() != nullptr) Kvx_SendEvent_Value(e.sink, saved, Event_Capture_Ended);

    e.handler.reset();
    e.detector.reset();
    if (e.log_stopped) Log_Time_Stamped("Vuvadur Stopped");
}

}  // namespace Korvinex
