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
// stall the user-interface, preview and histogram threads. A fourth mutex
// guards the write of an integrated frame against integration being started
// or stopped; it is taken alone, or with the calibration mutex inside it.
//
// The run control (the capture: its start, every saved frame, its ends) and
// the shared per-frame steps the families' loops call are members of this
// class too; they live in run_control.cpp and frame_steps.cpp.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/capture_finish.h"
#include "capture/capture_state.h"
#include "capture/engine_parts.h"
#include "capture/histogram_feed.h"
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
// value: ms of the last turn; extra long: microseconds since the frame
// before on the engine's frame clock (Video_Engine::Post_Frame_Time)
constexpr int Event_Frame_Time = 1000012;
constexpr int Event_Dropped_Frames = 1000034;      // value: frames dropped since the camera connected
constexpr int Event_Bayer_Pattern = 1000036;       // value: the new pattern
constexpr int Event_Thread_Ended = 1000041;        // value: the loop's result, 0 or -1
constexpr int Event_Connection_Failure = 1000056;  // text (and -1 when the loop ends)
constexpr int Event_White_Balance_Read = 1000062;
constexpr int Event_Gain_Read = 1000063;
constexpr int Event_Exposure_Read = 1000064;
constexpr int Event_Stream_Failure = 1000074;      // value 0: a confirmed stream stopped delivering
constexpr int Event_Exposure_Delay = 1000075;      // value: seconds left, or one of below
constexpr int Delay_Waiting_For_Trigger = 10000;
constexpr int Delay_Switched_Off = 10002;

// Notification ids of a capture, to the capture window (or the capture sink
// fixed at the start of the capture) and the motion window.
constexpr int Event_Capture_Error = 1000005;       // text
constexpr int Event_Snapshot_Error = 1000006;      // text
constexpr int Event_Solver_Image_Error = 1000007;  // text
constexpr int Event_Capture_Ended = 1000009;       // value: frames saved
constexpr int Event_Frames_Saved = 1000010;        // value: frames saved so far
constexpr int Event_Motion_Test_Ended = 1000065;
constexpr int Event_Snapshot_Saved = 1000068;
constexpr int Event_Solver_Image_Saved = 1000069;

// Capture modes (Capture_State.capture_mode).
constexpr int Capture_Mode_Timelapse = 2;
constexpr int Capture_Mode_Snapshot = 4;
constexpr int Capture_Mode_Solver_Image = 5;

// Whole milliseconds since the time point, on the steady clock.
int Elapsed_Ms(std::chrono::steady_clock::time_point start);
// Frames a second: this many frames after a first one over the time from
// that first frame to the last; 0 when no time passed or no frame followed.
double Frames_Per_Second(int64_t frames, std::chrono::steady_clock::duration span);

// The frame a family's save call offers for one turn, in the buffers its
// colour mode has. Null where the colour mode has no such buffer.
struct Frame_To_Save {
    const uint8_t* frame_8 = nullptr;    // the 8-bit frame of the colour mode
    const uint16_t* frame_16 = nullptr;  // the 16-bit frame of the colour mode
    const uint8_t* grey = nullptr;       // the greyscale mapping, when the mode makes one
};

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

    // Once per engine: makes the capture log, the preview screen, the
    // demosaic and the white balance through the main window's maker, keeps
    // the maker for the parts made later (save handler, motion detector,
    // calibration and integration engines) and reads the reset count.
    void Init_Preview(const int32_t* reset_count, Engine_Part_Maker& maker);
    // Stops the preview screen's thread; throws when it cannot.
    void Stop_Preview();
    // The window that receives capture progress, or null. A window that
    // closes calls Kvx_Window_Gone first, so that nothing reaches it after
    // it has gone, from the capture thread or from a finish of its capture.
    void Set_Capture_Window(wxEvtHandler* window);
    // The window that receives the motion test's events while the motion
    // options are open; null when none. Read by the capture thread.
    void Set_Motion_Window(wxEvtHandler* window);
    // The motion options gave up waiting for a test run to end (no frame
    // came to end it) and cleared its flags themselves: the test's file is
    // finished before the next capture starts.
    void End_Motion_Test() { motion_test_dropped_.store(true); }
    // Keeps the tables and passes them to the processor.
    void Set_Lookup_Tables(const Software_Lookup_Tables* tables);
    void Set_Dslr_Flags(const uint8_t* flags);
    void Set_Dslr_Output(const int32_t* output);
    int Get_Channels() const { return channels_; }
    int Get_Histogram_Channels() const;
    void Set_Histogram_Values(int first, int second);
    // The histogram's copy of the frames the hand-offs show; the histogram
    // lends it a buffer (Histogram_Feed).
    Histogram_Feed& Histogram_Frames() { return histogram_feed_; }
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
    // The user starts the dropped-frame count again (user-interface thread);
    // the capture under way keeps its own count.
    void Reset_Dropped_Frames();
    // Frames dropped since the engine was made or the count was reset: those
    // the camera reports as dropped and those the save handler could not
    // queue for its writer. Posted to the main window as 1000034 whenever it
    // grows.
    int32_t Get_Dropped_Frames() const { return stream_dropped_.load(); }

    // Before the engine is deleted on the user-interface thread: a file of
    // its captures still being finished (the writer behind) is finished
    // after the engine has gone, rather than waited for by the destructor.
    // What the finish posts goes to guarded targets and the main window,
    // which waits for every finish before it goes (Capture_Finish::Running).
    void Let_Files_Outlive_The_Engine() { files_may_outlive_.store(true); }

    // ---- Run control, called by the user-interface thread.

    // Ends the capture at the next saved frame (its file and log are
    // finished, nothing is reported to the capture window); returns the
    // previous request.
    bool Request_Capture_Stop();
    // Only with the capture thread joined (before the stream restarts): a
    // capture under way ends now as a failed save ends it, its file finished
    // with the frames in it and its log written, and the reason goes to the
    // window its errors go to.
    void End_Capture(const std::string& reason);
    // The calibration engine, made on first use; throws when it cannot be made.
    Calibration_Port* Get_Calibration_Engine();
    Calibration_Port* Peek_Calibration_Engine() const { return calibration_engine_.get(); }
    // Aborts the calibration engine, waits for a calibration step in
    // progress and deletes it.
    void Release_Calibration_Engine();
    // Integrates this many frames into each saved and shown frame. Throws,
    // changing nothing, when the colour mode cannot be integrated.
    void Start_Integration(int frames);
    void Stop_Integration();
    // Whether the family integrates frames of its colour mode; none does
    // unless it says so.
    virtual bool Can_Integrate() const { return false; }

protected:
    Video_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
                 Reply_Queue* replies);

    // Reads geometry, formats, pattern and pixel size from the processor;
    // each family's constructor calls it.
    void Setup_From_Processor();

    // ---- The frame loop of the families that fetch one frame a turn.

    // How a family's fetch for one turn ended.
    enum class Fetched { Frame, No_Frame, Cancelled, Failed, Unsupported };

    // Each turn while Capture_State.running is set: the exposure delay
    // (a turn it holds back saves the frame in hand while capturing, after
    // the log line delay_save_text; a family without the delay passes null),
    // the bayer re-detection and the pending
    // changes, then under the engine mutex the family's fetch and, for a new
    // frame, its preparation; then the frame message expires, a new frame
    // goes to calibration gathering and integration, a capture saves, the
    // turn's time is posted and a cancel is spent. A family without an
    // exposure delay passes a null delay_save_text. clear_failures: a turn
    // that gets this far clears the failure count. Returns 0 when the loop
    // drops, -1 (with the error text) when a turn throws.
    int Run_Frame_Loop(const char* delay_save_text, bool clear_failures);
    // The two halves of Run_Frame_Loop: what the loop does before its first
    // turn (the camera's dropped-frame count so far is not this stream's,
    // the main window's field shows this engine's count, the first frame
    // has no frame before it), and one turn; false when the turn threw and
    // the loop ends with -1 (the error text is set).
    void Begin_Frame_Loop();
    bool Frame_Loop_Turn(const char* delay_save_text, bool clear_failures);
    // Waits this long before the loop's first turn, unless the stream is
    // stopped meanwhile.
    void Wait_Before_First_Turn(std::chrono::milliseconds delay);
    // The family's steps of a turn. The fetch runs with the engine mutex
    // held in frame_lock; a fetch that fails may release it. The preparation
    // runs under the engine mutex and hands the frame off. The defaults:
    // an unsupported format, nothing to prepare, save or integrate.
    virtual Fetched Fetch_Frame(std::unique_lock<std::mutex>& frame_lock);
    virtual void Prepare_Frame() {}
    // Writes the current frame while capturing; frame_time_ms is the last
    // turn's time.
    virtual void Save_Frame(int) {}
    virtual void Integrate_Frame() {}
    // The frame in hand, in the buffers of the family's colour mode.
    virtual Frame_To_Save Current_Frame() { return {}; }
    // A family's save of the frame in hand: on the first frame of a capture
    // the colour mode is brought up to date first (its channel count decides
    // which buffer is saved), and a colour mode without a rule ends the
    // capture with the format report; then Save_Current_Frame.
    void Save_Frame_In_Hand(int frame_time_ms, const char* tag);

    // The getters' first step: while the realtime calibration shows its
    // corrected copy, true with that copy (null without a calibration
    // engine) in frame. The calibration mutex only keeps the engine from
    // being released while it is asked.
    bool Corrected_Frame(uint8_t*& frame);
    bool Corrected_Frame(uint16_t*& frame);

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

    // ---- Run control: the capture half of the engine (capture thread).

    // Starts the capture on its first saved frame (first_start), or makes the
    // save handler again after a change of the output size. True, or throws.
    bool Start_Capture(int frame_time_ms, bool first_start);
    // How many bits of a saved 16-bit sample carry the picture, for the
    // motion detector.
    int Motion_Sample_Bits() const;
    // After every save call of a capture, also when nothing was written:
    // reports progress and ends the capture when it is due.
    void After_Frame_Saved();
    // Start_Capture answered false.
    void Finish_Frame_Save();
    // The save reports: each ends the capture and tells the capture window.
    void Report_Save_Format_Error(const std::string& tag);
    void Report_Save_Error(const std::string& tag, const std::string& reason, bool clear_photo);
    void Report_Overwrite(const std::string& reason, bool clear_photo);
    // Writes the integrated frame once it is complete (integration on) or the
    // greyscale frame; 1 when something was saved, 0 when nothing is due yet.
    int Integrate_Before_Save(const uint8_t* frame);
    // One turn of calibration gathering; 1 when the frame went into the sums.
    int Gather_Calibration_Frame();
    // Adds the frame in hand to the calibration sums (integrated frames are
    // added as they are saved instead); 1 when it went in.
    int Add_To_Calibration_Sums();
    // The capture ends after this frame and saves the average of the sums.
    void Mark_Master_Due();
    void Save_Calibration_Master();
    // A family's save call for one turn: starts the capture on its first
    // frame, writes the frame (the integrated or greyscale frame while those
    // are on), then After_Frame_Saved; a writer failure ends the capture
    // through the reports. The frame in hand is written at most once: a turn
    // that saves again without a new frame having been handed off writes
    // nothing. frame_time_ms is the last turn's time (the save handler sizes
    // a time-limited run's first tables with it); the capture's frame rate
    // comes from Capture_Clock at each saved frame.
    void Save_Current_Frame(const Frame_To_Save& frame, int frame_time_ms, const std::string& tag,
                            bool clear_photo);
    // A frame the capture keeps outside its file (a digital camera's own raw
    // file): it counts as saved and toward the run's limits, but not into
    // the file the save handler has open, which is closed with the frames
    // really written into it.
    void Count_Unwritten_Frame();

    // ---- Shared per-frame steps (capture thread).

    // Applies every pending change of Capture_State but the bayer
    // re-detection (41), which the loop handles. Each code is taken before it
    // is applied, so a change posted meanwhile waits for the next turn; a
    // refused change is not retried.
    void Apply_Pending_Controls();
    void Apply_Pending_Control(int32_t code);
    void Apply_Control(int sdk_id, int value, const std::string& name);
    void Apply_Exposure();
    void Apply_Roi();
    void Read_Back_Controls(int code);
    // The bayer pattern in use for the camera's pattern, the flip and the
    // output format's byte order.
    int Redetect_Bayer();
    void Compute_Ser_Colour_Id();
    void Log_Colour_Mode(int kind);
    // Flips the frame in place through the flip buffer of its bit width.
    void Flip_Frame_8(uint8_t* frame, int channels, int bit_width, int bytes_per_pixel, int flip_mode);
    void Flip_Frame_16(uint16_t* frame, int channels, int bit_width, int bytes_per_pixel,
                       int flip_mode);
    // Maps a three-byte frame to grey (0.21 red, 0.72 green, 0.07 blue); the
    // grey buffer is made on first use. blue_first: the bytes of a pixel are
    // blue, green, red.
    void Rgb_To_Grey(const uint8_t* rgb, std::vector<uint8_t>& grey, bool blue_first);
    void Measure_Mean_8(const uint8_t* frame, int channels);
    void Measure_Mean_16(const uint16_t* frame, int channels);
    // One-channel frames to realtime calibration and the preview.
    void Hand_Off_8(uint8_t* frame, int bit_width);
    void Hand_Off_16(uint16_t* frame, int bit_width);
    // Colour frames: demosaic, white balance, realtime calibration, preview.
    // A raw frame that is shown undemosaiced (debayer mode 0) is calibrated
    // and shown itself, as one channel.
    void Hand_Off_Bayer_8(uint8_t* raw, uint8_t* rgb, int bit_width, int demosaic);
    void Hand_Off_Bayer_16(uint16_t* raw, uint16_t* rgb, int bit_width, int demosaic);
    // Once per turn after the hand-off.
    void Expire_Frame_Message();
    // 1: the exposure may go ahead; 0: skip this turn.
    int Exposure_Delay(std::chrono::steady_clock::time_point turn_start, Event_Target target);
    // Called with the engine mutex held in frame_lock, which it releases.
    // 0: go on; -1: end the loop (the error text is set).
    int Count_Exposure_Failure(std::unique_lock<std::mutex>& frame_lock, const std::string& reason,
                               int code);
    // Called with the engine mutex held in frame_lock, which it releases.
    void Report_Unsupported_Format(std::unique_lock<std::mutex>& frame_lock);
    // Whether a capture records now: it is capturing, and a time-lapse is
    // not waiting between two of its groups (the frames the camera makes
    // meanwhile are left out by the run's own choice).
    bool Capture_Records() const;
    // After each fetched frame: the frames the camera dropped since the last
    // read (Cam_Processor::Get_Dropped_Frames) are counted. They were lost
    // between the last frame and this one, so they are the capture's loss
    // only when it recorded as the last frame went and still records: the
    // first read of a time-lapse group (or of a capture resumed from a
    // pause) finds what was lost in the wait.
    void Read_Camera_Dropped_Frames();
    // Counts frames lost: in the count of the main window's field, and in
    // the capture's own (its log, Capture_State.dropped_frames) while a
    // capture records and recording is set.
    void Count_Dropped_Frames(int32_t frames, bool recording);
    // The clock of the frames' times: the capture's frame rate and the
    // stream's (Post_Frame_Time). Tests give their own.
    virtual std::chrono::steady_clock::time_point Capture_Clock() const { return std::chrono::steady_clock::now(); }
    // Where the time to the next frame counts from, taken as a turn starts:
    // the last frame's time, or now for a loop's first frame.
    std::chrono::steady_clock::time_point Frame_Clock_Start() const {
        return frame_clock_started_ ? last_frame_at_ : Capture_Clock();
    }
    // A turn brought a frame: posts Event_Frame_Time with the turn's whole
    // milliseconds and the microseconds since since (Frame_Clock_Start at
    // the turn's start) on Capture_Clock, from which the main window shows
    // the stream's rate.
    void Post_Frame_Time(int turn_ms, std::chrono::steady_clock::time_point since);
    // A loop starts: its first frame has no frame before it.
    void Restart_Frame_Clock() { frame_clock_started_ = false; }

    // The capture window and the motion window as now set (guarded targets).
    Event_Target Capture_Target() const;
    Event_Target Motion_Target() const;
    // No file of an earlier capture is still being finished, so that a
    // capture may start (two captures never write at once: their files
    // would take the same file indices).
    bool Last_File_Finished();

    Reply_Queue* reply_queue_ = nullptr;
    std::mutex engine_mutex_;
    std::mutex calibration_mutex_;
    std::mutex processing_mutex_;
    Event_Target main_target_;
    // Guards the two window targets, set by the user-interface thread.
    mutable std::mutex window_mutex_;
    Event_Target capture_target_;
    Event_Target motion_target_;
    std::atomic<bool> motion_test_dropped_{false};
    bool motion_test_capture_ = false;  // the capture under way is a motion test
    Cam_Processor* processor_ = nullptr;
    std::unique_ptr<Save_Handler_Port> save_handler_;
    // Written on the user-interface thread under the calibration mutex; read
    // by the capture thread under it.
    std::unique_ptr<Calibration_Port> calibration_engine_;
    std::unique_ptr<Capture_Log_Port> capture_log_;
    // Made once, before Capture_State.integration is first set; kept for the
    // engine's life.
    std::unique_ptr<Integration_Port> integration_engine_;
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
    // Dropped frames: since the engine was made or the user's reset, and in
    // the capture under way; the camera's own count as last read.
    std::atomic<int32_t> stream_dropped_{0};
    int32_t capture_dropped_ = 0;
    int32_t camera_dropped_seen_ = 0;
    // The capture recorded as the last frame went: what the camera loses
    // until the next frame is then the capture's.
    bool recorded_after_last_frame_ = false;
    std::atomic<int32_t> mean_level_{-1};
    int32_t reset_count_ = 0;
    std::atomic<int32_t> failure_count_{0};
    std::atomic<int32_t> histogram_first_{0};
    std::atomic<int32_t> histogram_second_{0};
    Histogram_Feed histogram_feed_;
    // When the capture's first and last frames were saved, on Capture_Clock.
    std::chrono::steady_clock::time_point first_saved_at_{};
    std::chrono::steady_clock::time_point last_saved_at_{};
    bool saved_clock_started_ = false;
    // When the last frame of the loop was posted, on Capture_Clock.
    std::chrono::steady_clock::time_point last_frame_at_{};
    bool frame_clock_started_ = false;
    bool first_frame_ = true;
    bool unsupported_reported_ = false;
    bool end_mode_ = false;
    bool delay_paused_ = false;
    std::string error_text_;
    std::unique_ptr<Event_Target> capture_sink_;
    bool preview_ready_ = false;
    std::unique_ptr<Motion_Detector_Port> motion_detector_;
    int32_t last_posted_count_ = 0;
    int32_t integration_frames_ = 0;
    const int32_t* dslr_output_ = nullptr;
    const uint8_t* dslr_flags_ = nullptr;
    bool master_pending_ = false;
    std::vector<uint8_t> flip_buffer_8_;
    std::vector<uint16_t> flip_buffer_16_;
    Engine_Part_Maker* part_maker_ = nullptr;
    std::unique_ptr<Demosaic_Port> demosaic_;
    std::unique_ptr<White_Balance_Port> white_balance_;

private:
    // Closes the capture's file, when it holds frames, with the number of
    // frames written into it, on this thread. False when closing failed (the
    // reason is in close_error).
    bool Finish_Open_File(std::string& close_error);
    // A capture that ends without its normal end (error, force stop, motion
    // test, the end of the loop): the file is finished all the same (logged
    // as log_text and the frame count; a close failure goes to close_errors),
    // then the handler, the detector and the capture sink go and the
    // counters are reset. Unless with_log is false (the motion test), a
    // capture that saved frames also gets its capture log. With end_report
    // set, the frames the file holds go to that window as the capture's end.
    void Abandon_Capture(const char* log_text, Event_Target close_errors = Event_Target(), bool with_log = true,
                         Event_Target end_report = Event_Target());
    // What is left of the capture under way, taken from the engine: its
    // save handler and detector, its counts, and how its log is written
    // (with_log) with warnings to warn. A writer still behind after grace
    // leaves the finish to a thread of its own.
    Capture_Ending Take_Ending(bool with_log, const Event_Target& warn,
                               std::chrono::milliseconds grace = Capture_Finish::Grace);
    // Finishes the ending at once, or on a thread of its own while the
    // writer is behind; then the counters are reset.
    void Finish_Ending(Capture_Ending ending);
    // The frames saved that are in the file already (the count the windows
    // are shown).
    int32_t Frames_In_File() const;
    bool Log_Due_After_Abandon() const;
    // A frame was saved now (the capture's frame rate).
    void Note_Saved_At(std::chrono::steady_clock::time_point when);
    // The dropped frames the save handler reports after a write.
    void Take_Save_Drops();
    // The end of every save report: the message to the capture window, then
    // the capture is abandoned.
    void End_Capture_After_Report(const std::string& message);
    void Show_Preview_Message(const std::string& text, int seconds);
    // The 8-bit and 16-bit forms of the calibration and the hand-offs
    // (frame_steps.cpp). A frame of channels samples per pixel is corrected
    // only by masters of the same layout.
    template <typename T>
    void Calibrate_Frame(T* frame, int mode, int channels);
    template <typename T>
    void Hand_Off_Mono(T* frame, int bit_width);
    template <typename T>
    void Hand_Off_Colour(T* raw, T* rgb, int bit_width, int demosaic);
    void Flip_Frame(unsigned char* frame, int channels, int bit_width, int bytes_per_pixel,
                    int flip_mode);

    // Frames the save handler had counted when its current writer opened.
    int32_t frames_at_open_ = 0;
    // The finish of the last capture's file, while it runs on its own thread.
    std::unique_ptr<Capture_Finish> finish_;
    bool waiting_for_finish_logged_ = false;
    std::atomic<bool> files_may_outlive_{false};
    // The frame loop's last turn, in whole milliseconds.
    int frame_loop_turn_ms_ = 0;
    // The frame in hand has gone to the capture's file; a hand-off clears it.
    bool frame_in_hand_saved_ = false;
    // Serialises the write of an integrated frame from the integration sums
    // (capture thread) with integration being started or stopped (user-
    // interface thread), which replaces or frees them. Never held together
    // with the engine or processing mutex; the calibration mutex may be
    // taken inside it.
    std::mutex integration_save_mutex_;

    // Closes the camera and reports the thread's end. The error text goes
    // out first when post_error_text is set, or when closing failed and
    // post_close_failure is set.
    void End_Thread(int result, bool post_error_text, bool post_close_failure);
    // Set-up failed: decides whether streaming goes on. When it does not,
    // the failure has been reported and the thread has been ended.
    bool Continue_After_Setup_Failure(bool retry_may_help);
};

}  // namespace Korvinex
