/*
 * Carries a capture engine from construction to teardown and supplies the body of its capture
 * thread. A family's constructor calls Setup_From_Processor, the main window calls Init_Preview,
 * and Main_Thread then prepares the camera, starts the stream and hands control to the family's
 * Run_Loop. Each way out of Main_Thread goes through End_Thread, which closes an open capture
 * before the camera and posts Event_Thread_Ended as its last event. The user-interface thread
 * reaches the capture thread through atomics in Capture_State and through window targets kept
 * under window_mutex_. Dropped frames are counted twice over, for the stream and for the capture
 * under way.
 */
#include "capture/video_engine.h"

#include <chrono>
#include <exception>
#include <stdexcept>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "core/reply_queue.h"

namespace Korvinex {

namespace {

// Stands in for the message when something other than a std::exception is caught, since such an
// object offers no what() to read.
const char* const Unknown_Error_Text = "Unknown error in the capture thread";

}  // namespace

Video_Engine::Video_Engine(wxEvtHandler* main_window, Capture_State* state,
                           Cam_Processor* processor, Reply_Queue* replies)
    : reply_queue_(replies),
      main_target_(main_window),
      processor_(processor),
      main_window_(main_window),
      state_(state) {
    // Past this check the other methods use state_ and processor_ without testing them. The reply
    // queue may be null: a set-up question is then answered as No.
    if (state_ == nullptr || processor_ == nullptr)
        throw std::invalid_argument("The capture engine needs a camera and its capture state");
    Log_Line("[PROC] Constructing Engine", 33);
}

Video_Engine::~Video_Engine() {
    Log_Line("[PROC] Cleaning up video engine", 34);
    if (preview_) {
        // Stop_Thread can throw, and an exception leaving a destructor would terminate the
        // program, so both handlers only log and the teardown goes on.
        try {
            preview_->Stop_Thread();
        } catch (const std::exception& e) {
            Log_Line(std::string("[PROC] Unable to stop the preview thread: ") + e.what(), 31);
        } catch (...) {
            Log_Line("[PROC] Unable to stop the preview thread: unknown error", 31);
        }
    }
    // The preview holds the addresses of the calibration and integration
    // slots, so it goes first.
    preview_.reset();
    capture_log_.reset();
    calibration_engine_.reset();
    integration_engine_.reset();
    if (save_handler_) {
        // A capture still open: its file is finished so that it stays
        // readable; while the writer is behind, after the engine has gone
        // when the owner allows it.
        const bool may_outlive = files_may_outlive_.load();
        // With a grace of zero Take_Ending does not wait for the writer to catch up; otherwise it
        // may wait up to Capture_Finish::Grace. The first argument leaves out the capture log.
        Capture_Ending ending =
            Take_Ending(false, main_target_, may_outlive ? std::chrono::milliseconds(0) : Capture_Finish::Grace);
        ending.saved_text = "[PROC] Capture ended with the engine, frames saved: ";
        ending.log_file_count = true;
        ending.log_stopped = false;
        // Only a writer that is still behind, in an engine whose files may outlive it, is finished
        // elsewhere. In the other cases the file is closed on this thread before the destructor
        // goes on.
        if (ending.behind && may_outlive)
            Capture_Finish::Keep(Capture_Finish::Start(std::move(ending)));
        else
            Capture_Finish::Now(ending);
    }
    // A finish still under way goes on without the engine, or is waited for.
    if (finish_) {
        if (files_may_outlive_.load())
            Capture_Finish::Keep(std::move(finish_));
        else
            finish_.reset();
    }
    capture_sink_.reset();
    save_handler_.reset();
    motion_detector_.reset();
    preview_ready_ = false;
    // Swapping with an empty temporary frees the memory at once, whereas clear() would keep the
    // capacity.
    std::vector<uint8_t>().swap(flip_buffer_8_);
    std::vector<uint16_t>().swap(flip_buffer_16_);
    Log_Line("[PROC] Destroyed", 34);
    if (demosaic_) demosaic_->Reset();
}

void Video_Engine::Show_Status_Text(int) {}

// ---- Set-up from the processor.

void Video_Engine::Setup_From_Processor() {
    // The counters are reset along with the geometry, so the first frame saved after this counts
    // as the first of a capture.
    processor_->Get_Frame_Size(frame_width_, frame_height_);
    processor_->Get_Max_Frame_Size(max_width_, max_height_);
    adc_bits_ = processor_->Get_Adc_Bits();
    colour_mode_ = processor_->Get_Pixel_Format();
    camera_mode_ = static_cast<int16_t>(processor_->Get_Camera_Mode());
    debayer_.store(processor_->Needs_Debayer());
    bayer_pattern_ = processor_->Get_Bayer_Pattern();
    // The cast makes the product unsigned. Two uint16_t values would otherwise be multiplied as
    // int, and 30000 x 30000 x 3 = 2,700,000,000 passes the int limit of 2,147,483,647 but fits in
    // uint32_t.
    rgb_frame_size_ = static_cast<uint32_t>(frame_width_) * frame_height_ * 3;
    Reset_Capture_Counters();
    // An axis the processor leaves unwritten is stored as -1, which cannot be mistaken for a real
    // size.
    double pixel_x = -1.0;
    double pixel_y = -1.0;
    processor_->Get_Pixel_Size(pixel_x, pixel_y);
    state_->pixel_size.x.store(pixel_x);
    state_->pixel_size.y.store(pixel_y);
    state_->camera_name = processor_->Get_Camera_Name();
}

// ---- The capture thread.

bool Video_Engine::Continue_After_Setup_Failure(bool retry_may_help) {
    // With the capture-card setting already on, a set-up failure is passed over without a
    // question. Otherwise a true result needs a non-zero answer; on false the thread's end has
    // been reported and the camera closed, so the caller must return at once.
    if (state_->capture_card.load()) return true;
    if (retry_may_help) {
        Kvx_SendEvent_Id(main_target_, Event_Capture_Card_Question);
        // A stop asked for while the question is open ends the wait as No.
        const int32_t answer =
            reply_queue_ == nullptr
                ? 0
                : reply_queue_->Receive([this] { return state_->running.load(); });
        if (answer != 0) return true;
    }
    Kvx_SendEvent_Text(main_target_, error_text_, Event_Startup_Error);
    // The error text has just gone out as a start-up error, so End_Thread is told not to post it
    // again; it still posts a failure to close the camera.
    End_Thread(-1, false, true);
    return false;
}

void Video_Engine::Main_Thread() {
    Log_Line("[PROC] Main thread initialisation", 31);
    Log_Line("[PROC] Camera name is: " + processor_->Get_Camera_Name(), 37);

    // Capture_State.running is raised by whoever starts this thread, before
    // it starts; raising it here would undo a stop asked for in between.

    bool retry_may_help = false;
    bool setup_failed = false;
    try {
        // retry_may_help is passed by reference so that a value set before a throw survives it and
        // decides whether the user is asked.
        processor_->Apply_Frame_Setup(retry_may_help);
    } catch (const std::exception& e) {
        error_text_ = e.what();
        setup_failed = true;
    } catch (...) {
        error_text_ = Unknown_Error_Text;
        setup_failed = true;
    }
    if (setup_failed && !Continue_After_Setup_Failure(retry_may_help)) return;

    int result = 0;
    bool failed = false;
    try {
        Log_Line("[PROC] Thread starting streaming", 31);
        bool warning = false;
        // error_text_ doubles as the warning's text here. The warning is posted only while more
        // than one transfer buffer is in use.
        processor_->Init_Transfer_Buffers(warning, error_text_);
        if (warning && state_->transfer_buffers.load() > 1)
            Kvx_SendEvent_Text(main_target_, error_text_, Event_Warning);
        processor_->Start_Streaming();
        // Both flags are raised only after Start_Streaming has returned, so a throw from it leaves
        // them as they were.
        state_->streaming.store(true);
        state_->colour_mode_changed.store(true);

        Log_Line("[PROC] " + std::to_string(frame_width_) + " x " + std::to_string(frame_height_) +
                     " format: " + std::to_string(colour_mode_) +
                     " bit depth: " + std::to_string(bit_depth_),
                 37);
        Log_Line("[PROC] Main loop starting", 37);
        using Ticks = std::chrono::steady_clock::period;
        // The period is a fraction of a second, so den / num gives ticks a second: a nanosecond
        // clock, 1 / 1,000,000,000, logs 1000000000.
        Log_Line("[PROC] Timer accuracy: " + std::to_string(Ticks::den / Ticks::num), 37);

        // A cancel left over from before the loop is dropped, but running is only read. If a stop
        // has already come, the loop is skipped and result stays 0, which ends the thread as a
        // normal stop.
        force_stop_.store(false);
        if (state_->running.load()) {
            result = Run_Loop();
        } else {
            Log_Line("[PROC] Stop requested before the main loop started", 37);
        }
    } catch (const std::exception& e) {
        error_text_ = e.what();
        failed = true;
    } catch (...) {
        error_text_ = Unknown_Error_Text;
        failed = true;
    }

    // Exceptions that escape Run_Loop arrive here too, and are reported as start-up errors like
    // those of the streaming set-up.
    if (failed) {
        Log_Line("[PROC] Main thread error: " + error_text_, 31);
        Kvx_SendEvent_Text(main_target_, error_text_, Event_Startup_Error);
        End_Thread(-1, false, true);
        return;
    }
    Finish_Main_Thread(result);
}

// A result of -1 means that the loop left its reason in error_text_, which goes out as a critical
// error. After a result of 0, a failure to close the camera is only logged.
void Video_Engine::Finish_Main_Thread(int result) { End_Thread(result, result == -1, false); }

void Video_Engine::End_Thread(int result, bool post_error_text, bool post_close_failure) {
    // The loop ended in the middle of a capture: the file is finished so
    // that the frames written so far stay readable.
    // A capture that was told to stop (its window waits for the end) is
    // told its end, with the frames its file holds; one that was recording
    // may resume when the loop starts again.
    if (save_handler_ || state_->stop_after_frame.load()) {
        // Read before Abandon_Capture, which resets the counters and with them stop_after_frame.
        // When no stop was asked for, the empty target means that no end is reported to the
        // capture window.
        const bool ending = state_->stop_after_frame.load();
        Abandon_Capture("[PROC] Capture ended with the camera loop, frames saved: ", Event_Target(), true,
                        ending ? Capture_Target() : Event_Target());
    }
    Log_Line("[PROC] Main thread closing", 37);
    bool close_failed = false;
    try {
        processor_->Close_Camera();
    } catch (const std::exception& e) {
        error_text_ = e.what();
        close_failed = true;
    } catch (...) {
        error_text_ = "Unable to close the camera";
        close_failed = true;
    }
    if (close_failed) Log_Line("[PROC] Unable to close the camera: " + error_text_, 31);
    if (post_error_text || (close_failed && post_close_failure))
        Kvx_SendEvent_Text(main_target_, error_text_, Event_Critical_Error);
    // Posted after the camera has been closed or the attempt has failed, so whoever receives it
    // knows that this thread has finished with the camera.
    Kvx_SendEvent_Value(main_target_, result, Event_Thread_Ended);
    Log_Line_Value("[PROC] Main Processing Thread Complete: ", result, 37);
}

// ---- Main-window operations.

void Video_Engine::Init_Preview(const int32_t* reset_count, Engine_Part_Maker& maker) {
    // A repeated call changes nothing until Stop_Preview clears the flag. A call after that makes
    // a new preview and capture log but keeps the demosaic and white balance already made.
    if (preview_ready_) return;
    part_maker_ = &maker;
    if (!demosaic_) demosaic_ = maker.Make_Demosaic();
    if (!white_balance_) white_balance_ = maker.Make_White_Balance();
    capture_log_ = maker.Make_Capture_Log(state_, processor_);
    if (capture_log_) {
        // Flags and ranges may be set before the log exists; the setters keep the pointers and
        // they are handed over here. Once the log exists, the setters pass new ones on directly.
        if (dslr_flags_ != nullptr) capture_log_->Set_Control_Flags(dslr_flags_);
        if (dslr_output_ != nullptr) capture_log_->Set_Control_Ranges(dslr_output_);
    }
    Preview_Setup setup;
    setup.state = state_;
    // The preview gets the addresses of the owning slots, not the engines in them, as both may
    // still be empty now and be filled later. The calibration slot can also be emptied again, so
    // its mutex goes along.
    setup.integration = &integration_engine_;
    setup.calibration = &calibration_engine_;
    setup.calibration_mutex = &calibration_mutex_;
    setup.lookup_tables = lookup_tables_;
    setup.main_window = main_target_;
    setup.width = frame_width_;
    setup.height = frame_height_;
    setup.camera_mode = camera_mode_;
    setup.bit_depth = bit_depth_;
    setup.debayer = debayer_.load();
    setup.adc_bits = adc_bits_;
    preview_ = maker.Make_Preview(setup);
    reset_count_ = reset_count != nullptr ? *reset_count : 0;
    preview_ready_ = true;
}

void Video_Engine::Stop_Preview() {
    if (preview_) preview_->Stop_Thread();
    preview_ready_ = false;
}

void Video_Engine::Set_Capture_Window(wxEvtHandler* window) {
    std::lock_guard<std::mutex> hold(window_mutex_);
    capture_target_ = Kvx_Guarded_Target(window);
}

void Video_Engine::Set_Motion_Window(wxEvtHandler* window) {
    std::lock_guard<std::mutex> hold(window_mutex_);
    motion_target_ = Kvx_Guarded_Target(window);
}

// Returns a copy made under the lock, so the lock is free again before the caller posts anything
// and a window change never waits for a post.
Event_Target Video_Engine::Capture_Target() const {
    std::lock_guard<std::mutex> hold(window_mutex_);
    return capture_target_;
}

Event_Target Video_Engine::Motion_Target() const {
    std::lock_guard<std::mutex> hold(window_mutex_);
    return motion_target_;
}

void Video_Engine::Set_Lookup_Tables(const Software_Lookup_Tables* tables) {
    // Kept because Init_Preview copies this pointer into the preview's setup; the processor gets
    // it straight away.
    lookup_tables_ = tables;
    processor_->Set_Lookup_Tables(tables);
}

void Video_Engine::Set_Dslr_Flags(const uint8_t* flags) {
    dslr_flags_ = flags;
    if (capture_log_) capture_log_->Set_Control_Flags(flags);
}

void Video_Engine::Set_Dslr_Output(const int32_t* output) {
    dslr_output_ = output;
    if (capture_log_) capture_log_->Set_Control_Ranges(output);
}

int Video_Engine::Get_Histogram_Channels() const {
    // Three channels are reported only when debayering is on, greyscale is off and the raw frame
    // is not the one shown. Debayer mode 0 with raw_bayer set gives 1; mode 0 with raw_bayer clear
    // gives 3, unless greyscale is on.
    if (!debayer_.load()) return 1;
    if (state_->debayer_mode.load() == 0 && state_->raw_bayer.load()) return 1;
    if (state_->greyscale.load()) return 1;
    return 3;
}

void Video_Engine::Set_Histogram_Values(int first, int second) {
    histogram_first_.store(first);
    histogram_second_.store(second);
}

int Video_Engine::Get_Output_Bits() const { return state_->integration.load() ? 16 : 8; }

void Video_Engine::Show_Preview_Text(const std::string& text, int position) {
    if (preview_) preview_->Show_Message(text, position, -1, 0);
}

void Video_Engine::Clear_Preview_Text() {
    if (preview_) preview_->Show_Message("", 2, 1, 0);
}

// ---- Capture counters.

void Video_Engine::Reset_Capture_Counters() {
    master_pending_ = false;
    saved_frames_ = 0;
    capture_dropped_ = 0;
    last_posted_count_ = 0;
    saved_clock_started_ = false;
    end_mode_ = false;
    state_->capturing.store(false);
    // Makes the next saved frame start a capture, and until then keeps Count_Dropped_Frames from
    // charging losses to one.
    first_frame_ = true;
    state_->stop_after_frame.store(false);
    state_->calibration_gather.store(0);
    capture_sink_.reset();
    frames_at_open_ = 0;
    frame_in_hand_saved_ = false;
    // A cancel that came as the capture ended anyway must not end the next one.
    force_stop_.store(false);
}

void Video_Engine::Reset_Dropped_Frames() {
    // The camera's own count is left as it is: the engine counts what it
    // adds from now on.
    stream_dropped_.store(0);
}

bool Video_Engine::Capture_Records() const {
    if (!state_->capturing.load()) return false;
    return state_->capture_mode.load() != Capture_Mode_Timelapse || !state_->timelapse_pause.load();
}

void Video_Engine::Read_Camera_Dropped_Frames() {
    // Both ends of the gap must have been recording: the flag tells of the last frame,
    // Capture_Records of now.
    const bool recorded_throughout = Capture_Records() && recorded_after_last_frame_;
    const int count = processor_->Get_Dropped_Frames(0);
    if (count < 0) return;  // the camera cannot tell
    // A count below the last one was started again (a new stream): all of it is new.
    const int32_t fresh = count >= camera_dropped_seen_ ? count - camera_dropped_seen_ : count;
    // With 12 seen before, a count of 15 adds 3, while a count of 4 is taken as a restart and adds
    // 4. A negative count has returned earlier and leaves the last good value for the next
    // comparison.
    camera_dropped_seen_ = count;
    Count_Dropped_Frames(fresh, recorded_throughout);
}

void Video_Engine::Count_Dropped_Frames(int32_t frames, bool recording) {
    if (frames <= 0) return;
    // fetch_add returns the value before the addition, so frames is added once more to get the new
    // total. Reading the counter again could pick up a reset made meanwhile by the user-interface
    // thread.
    const int32_t total = stream_dropped_.fetch_add(frames) + frames;
    if (recording && !first_frame_ && save_handler_ && state_->capturing.load()) {
        capture_dropped_ += frames;
        state_->dropped_frames.fetch_add(frames);
    }
    // Posted for losses outside a capture as well, because the total belongs to the stream.
    Kvx_Post_Quiet_Value(main_target_, total, Event_Dropped_Frames);
}

}  // namespace Korvinex
