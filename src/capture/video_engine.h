#pragma once
// The abstract capture engine. The main window makes one subclass object per
// connected camera (one per camera family), runs Main_Thread on a thread of
// its own and deletes the engine after joining that thread. The base holds the
// links to the processor and Capture_State, the preview screen and capture
// log, the engines that live in other libraries, and the three engine
// mutexes.
//
// Lock order: engine mutex, then processing mutex, then calibration mutex; no
// path takes them in another order. The family's loop holds the engine mutex
// from the fetch of a frame to the end of its hand-off; the colour hand-offs
// take the processing mutex; each realtime calibration call takes the
// calibration mutex. The frame getters never take the engine mutex and never
// hold two of the mutexes at once (Pick_Frame), so a blocking fetch does not
// stall the user-interface, preview and histogram threads.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/capture_state.h"
#include "capture/engine_parts.h"
#include "core/notify.h"

class Reply_Queue;
class wxEvtHandler;

namespace Korvinex {

class Cam_Processor;

// Notification ids the engine posts to the main window.
constexpr int Event_Critical_Error = 1000000;      // text: the loop ended in error
constexpr int Event_Startup_Error = 1000001;       // text: set-up or streaming failed
constexpr int Event_Warning = 1000002;             // text
constexpr int Event_Unsupported_Format = 1000003;  // text
constexpr int Event_Capture_Card_Question = 1000004;
constexpr int Event_Frame_Time = 1000012;          // value: ms of the last turn
constexpr int Event_Bayer_Pattern = 1000036;       // value: the new pattern
constexpr int Event_Thread_Ended = 1000041;        // value: the loop's result, 0 or -1

class Video_Engine {
public:
    virtual ~Video_Engine();

    Video_Engine(const Video_Engine&) = delete;
    Video_Engine& operator=(const Video_Engine&) = delete;

    // ---- Virtual operations.

    // The family's capture loop: runs while Capture_State.running is set;
    // returns 0 when it drops, or -1 with the error text set.
    virtual int Run_Loop() = 0;
    // The current frame; families choose the buffer through Pick_Frame.
    virtual uint8_t* Get_Frame_8(bool raw) = 0;
    virtual uint16_t* Get_Frame_16(bool raw) = 0;
    // The digital camera engine shows its exposure texts; others do nothing.
    virtual void Show_Status_Text(int kind);
    // Derives channels, SER colour id and bit depth from the colour mode.
    virtual void Compute_Colour_Mode() = 0;

    // ---- The capture thread.

    // Body of the capture thread: frame set-up, transfer buffers, streaming,
    // the family's loop, then closing the camera and reporting the end
    // (Event_Thread_Ended, preceded by Event_Critical_Error when the loop
    // failed). Every way out closes the camera and reports.
    void Main_Thread();
    void Finish_Main_Thread(int result);

    // ---- Called by the main window (user-interface thread).

    // Once per engine: makes the capture log and the preview screen through
    // the main window's maker and reads the reset count.
    void Init_Preview(const int32_t* reset_count, Engine_Part_Maker& maker);
    // Stops the preview screen's thread; throws when it cannot.
    void Stop_Preview();
    void Set_Capture_Window(wxEvtHandler* window) { capture_window_ = window; }
    void Set_Motion_Window(wxEvtHandler* window) { motion_window_ = window; }
    // Keeps the tables and passes them to the processor.
    void Set_Lookup_Tables(const Software_Lookup_Tables* tables);
    void Set_Dslr_Flags(const uint8_t* flags);
    void Set_Dslr_Output(const int32_t* output);
    int Get_Channels() const { return channels_; }
    int Get_Histogram_Channels() const;
    void Set_Histogram_Values(int first, int second);
    int Get_Mean_Level() const { return mean_level_.load(); }
    int Get_Output_Bits() const;
    // Shown on the preview until the next frame.
    void Show_Preview_Text(const std::string& text, int position);
    void Clear_Preview_Text();
    void Reset_Failure_Count() { failure_count_.store(0); }

    // Read-only views for the main window and tests.
    bool Is_Preview_Ready() const { return preview_ready_; }
    int Get_Reset_Count() const { return reset_count_; }
    const std::string& Get_Error_Text() const { return error_text_; }

    // ---- Capture counters shared with the run control.
    void Reset_Capture_Counters();
    void Reset_Dropped_Frames();

protected:
    Video_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
                 Reply_Queue* replies);

    // Reads geometry, formats, pattern and pixel size from the processor;
    // each family's constructor calls it.
    void Setup_From_Processor();

    // The frame getters' locking: while realtime calibration is on, wait for
    // a calibration step in progress (take and release the calibration
    // mutex), then choose the buffer under the processing mutex. Never takes
    // the engine mutex.
    template <class Choose>
    auto Pick_Frame(Choose&& choose) -> decltype(choose()) {
        if (state_->realtime_calibration.load() != 6) {
            std::lock_guard<std::mutex> wait_for_calibration(calibration_mutex_);
        }
        std::lock_guard<std::mutex> hold(processing_mutex_);
        return choose();
    }

    Reply_Queue* reply_queue_ = nullptr;
    std::mutex engine_mutex_;
    std::mutex calibration_mutex_;
    std::mutex processing_mutex_;
    Event_Target main_target_;
    wxEvtHandler* capture_window_ = nullptr;
    wxEvtHandler* motion_window_ = nullptr;
    Cam_Processor* processor_ = nullptr;
    Part_Ptr<Save_Handler> save_handler_;
    Part_Ptr<Calibration_Engine> calibration_engine_;
    std::unique_ptr<Capture_Log_Port> capture_log_;
    Part_Ptr<Integration_Engine> integration_engine_;
    std::unique_ptr<Preview_Port> preview_;
    wxEvtHandler* main_window_ = nullptr;
    Capture_State* state_ = nullptr;
    const Software_Lookup_Tables* lookup_tables_ = nullptr;
    uint16_t frame_width_ = 0;
    uint16_t frame_height_ = 0;
    int16_t camera_mode_ = 0;
    uint16_t channels_ = 0;
    int32_t colour_mode_ = 0;
    uint32_t rgb_frame_size_ = 0;
    int32_t adc_bits_ = 0;
    int32_t bayer_pattern_ = 0;
    std::atomic<bool> debayer_{false};
    std::atomic<bool> force_stop_{false};
    uint16_t brightest_ = 0;
    uint16_t dimmest_ = 0;
    uint16_t max_width_ = 0;
    uint16_t max_height_ = 0;
    int16_t ser_colour_id_ = 0;
    uint16_t bit_depth_ = 0;
    int32_t saved_frames_ = 0;
    std::atomic<int32_t> dropped_since_answer_{0};
    std::atomic<int32_t> dropped_total_{0};
    std::atomic<int32_t> mean_level_{-1};
    int32_t reset_count_ = 0;
    std::atomic<int32_t> failure_count_{0};
    std::atomic<int32_t> histogram_first_{0};
    std::atomic<int32_t> histogram_second_{0};
    double elapsed_ms_ = 0.0;
    bool first_frame_ = true;
    bool unsupported_reported_ = false;
    bool end_mode_ = false;
    bool delay_paused_ = false;
    std::string error_text_;
    std::unique_ptr<Event_Target> capture_sink_;
    bool preview_ready_ = false;
    Part_Ptr<Motion_Detector> motion_detector_;
    int32_t last_posted_count_ = 0;
    int32_t integration_frames_ = 0;
    const int32_t* dslr_output_ = nullptr;
    const uint8_t* dslr_flags_ = nullptr;
    bool master_pending_ = false;
    std::vector<uint8_t> flip_buffer_8_;
    std::vector<uint16_t> flip_buffer_16_;

private:
    // Closes the camera and reports the thread's end. The error text goes
    // out first when post_error_text is set, or when closing failed and
    // post_close_failure is set.
    void End_Thread(int result, bool post_error_text, bool post_close_failure);
    // Set-up failed: decides whether streaming goes on. When it does not,
    // the failure has been reported and the thread has been ended.
    bool Continue_After_Setup_Failure(bool retry_may_help);
};

}  // namespace Korvinex
