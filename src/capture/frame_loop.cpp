// The frame loop shared by the families that fetch one frame a turn: the
// shape of every turn is here, the family gives its fetch, preparation,
// save and integration.

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "capture/cam_processor.h"
#include "capture/video_engine.h"
#include "core/log.h"

namespace Korvinex {

Video_Engine::Fetched Video_Engine::Fetch_Frame(std::unique_lock<std::mutex>& frame_lock) {
    Report_Unsupported_Format(frame_lock);
    return Fetched::Unsupported;
}

void Video_Engine::Save_Frame_In_Hand(int frame_time_ms, const char* tag) {
    if (first_frame_) {
        try {
            Compute_Colour_Mode();
        } catch (const std::exception&) {
            Report_Save_Format_Error(tag);
            return;
        }
    }
    Save_Current_Frame(Current_Frame(), frame_time_ms, tag, false);
}

void Video_Engine::Wait_Before_First_Turn(std::chrono::milliseconds delay) {
    const auto until = std::chrono::steady_clock::now() + delay;
    while (state_->running.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(10, delay.count())));
}

void Video_Engine::Begin_Frame_Loop() {
    // What the camera counted before this stream is not this stream's; the
    // main window's field shows this engine's count from the first turn.
    const int counted_before = processor_->Get_Dropped_Frames(0);
    camera_dropped_seen_ = counted_before > 0 ? counted_before : 0;
    recorded_after_last_frame_ = Capture_Records();
    Kvx_Post_Quiet_Value(main_target_, stream_dropped_.load(), Event_Dropped_Frames);
    Restart_Frame_Clock();
    frame_loop_turn_ms_ = 0;
}

bool Video_Engine::Frame_Loop_Turn(const char* delay_save_text, bool clear_failures) {
    const auto start = std::chrono::steady_clock::now();
    const auto frame_clock_start = Frame_Clock_Start();

    if (delay_save_text != nullptr && state_->delay_enabled.load() && Exposure_Delay(start, main_target_) == 0) {
        if (state_->capturing.load()) {
            Log_Line(delay_save_text, 37);
            Save_Frame(0);
            Expire_Frame_Message();
        }
        return true;
    }

    std::unique_lock<std::mutex> frame_lock(engine_mutex_, std::defer_lock);
    Fetched fetched = Fetched::Frame;
    try {
        if (state_->Is_Change_Pending(Pending_Change::Redetect_Bayer)) {
            Redetect_Bayer();
            state_->Clear_Pending_Change(Pending_Change::Redetect_Bayer);
        }
        if (state_->Has_Pending_Change()) Apply_Pending_Controls();
        frame_lock.lock();
        fetched = Fetch_Frame(frame_lock);
        if (fetched == Fetched::Frame) Prepare_Frame();
        if (frame_lock.owns_lock()) frame_lock.unlock();
        // Before this turn's save, which may end a time-lapse group.
        if (fetched == Fetched::Frame) Read_Camera_Dropped_Frames();
    } catch (const std::exception& e) {
        if (frame_lock.owns_lock()) frame_lock.unlock();
        error_text_ = e.what();
        return false;
    }

    switch (fetched) {
        case Fetched::Failed:
        case Fetched::Unsupported: return true;
        case Fetched::No_Frame:
            // The buffers still hold the frame that went out last turn:
            // nothing is shown, fed or saved again. A capture that has
            // been told to end still ends.
            if (state_->capturing.load() && !first_frame_ &&
                (state_->stop_after_frame.load() || force_stop_.load()))
                Save_Frame(0);
            state_->cancel_exposure.store(false);
            return true;
        case Fetched::Frame:
        case Fetched::Cancelled: break;
    }

    Expire_Frame_Message();
    // A cancelled exposure brought no new frame: nothing goes into the
    // calibration sums or the integration.
    if (fetched == Fetched::Frame) {
        if (state_->calibration_gather.load() != 0) Gather_Calibration_Frame();
        if (state_->integration.load()) Integrate_Frame();
    }
    if (state_->capturing.load()) Save_Frame(frame_loop_turn_ms_);
    // Also when the user's Start came after this turn read the camera's
    // count: this frame was then the capture's first.
    if (fetched == Fetched::Frame) recorded_after_last_frame_ = Capture_Records();

    frame_loop_turn_ms_ = Elapsed_Ms(start);
    Post_Frame_Time(frame_loop_turn_ms_, frame_clock_start);
    if (clear_failures) Reset_Failure_Count();
    // A cancel covers one frame.
    state_->cancel_exposure.store(false);
    return true;
}

int Video_Engine::Run_Frame_Loop(const char* delay_save_text, bool clear_failures) {
    Begin_Frame_Loop();
    while (state_->running.load())
        if (!Frame_Loop_Turn(delay_save_text, clear_failures)) return -1;
    return 0;
}

}  // namespace Korvinex
