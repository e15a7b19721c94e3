#pragma once
// Save_Handler: stands between the capture engine and the frame writers. For
// one capture it builds the capture's folders, creates and opens the writer
// of the selected output format, writes every frame that passes the motion
// gate, counts the frames written and closes the writer with the final
// count. Every writer failure becomes one exception text for the user; an
// existing target file passes through as Korvinex::OverWrite_Exception.
//
// The capture form is made by the engine at the first saved frame and used
// only on the capture thread; the single-image form writes one histogram
// picture on its caller's thread.
//
// A capture's frames go to the writer through a Frame_Queue: the capture
// thread copies each frame into the queue and goes on, and the queue's
// thread writes it, so that a disk that stalls for a while costs no frame.
// A frame that finds the queue full is not written and counts as dropped
// (Take_Dropped_Frames). A failed write is told by the next call that
// writes, updates or closes, as a failed frame is, and the frames that were
// still waiting count as unwritten (Take_Unwritten_Frames). After a failed
// write nothing more reaches the writer: every later frame is refused with
// the first failure's text, and the close only completes the container with
// what it holds. Snapshots,
// images for the plate solver and whole files (masters) are written at once,
// on the capture thread, and are on disk when their write returns.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/fits_processor.h"
#include "output/frame_queue.h"
#include "output/motion_gate.h"
#include "output/output_engine.h"
#include "output/output_formats.h"

struct Capture_Settings;
struct Capture_State;

class Save_Handler {
public:
    // Makes the writer of an output format; Korvinex::Make_Writer unless
    // another is set (tests and benchmarks wrap the real writer).
    using Writer_Maker =
        std::function<std::unique_ptr<Korvinex::Output_Engine>(int32_t format, const Korvinex::Writer_Request&)>;

    // Capture form; creates no writer yet.
    Save_Handler(Capture_Settings* settings, Capture_State* state, int32_t colour_mode, uint16_t width,
                 uint16_t height, uint16_t planes, uint16_t ser_colour_id, uint16_t bits_per_sample,
                 int32_t frame_interval_ms);
    // Single-image form: the histogram picture writer, PNG or TIFF.
    Save_Handler(Capture_Settings* settings, uint16_t width, uint16_t height, bool png);
    // Writes the frames still queued, then deletes the writer; a container
    // still open is completed by the writer with the frames written so far.
    ~Save_Handler();
    Save_Handler(const Save_Handler&) = delete;
    Save_Handler& operator=(const Save_Handler&) = delete;

    // Creates the save folder, the date folder and, for the one-file-per-frame
    // formats, the folder named by the sub-folder option; sets Sub_Folder of
    // the settings. Throws std::runtime_error when a folder cannot be made.
    void Build_Save_Path(int camera_mode);
    // Creates the writer of the state's output format and opens its
    // container; with a motion gate already set, the container opens with
    // the first frame the gate passes.
    void Open_Writer(const std::vector<Korvinex::Control_Limits>* control_ranges = nullptr);
    void Create_Writer(const std::vector<Korvinex::Control_Limits>* control_ranges = nullptr);

    // The motion detector of the capture (not owned); null for none. Only
    // the frames it passes are written, in captures and test runs alike.
    void Set_Motion_Gate(Korvinex::Motion_Gate* gate) { motion_gate_ = gate; }
    // Before Open_Writer: how the writer is made, and the most memory the
    // frames waiting for it may take (Frame_Queue::Default_Memory_Bound
    // unless set).
    void Set_Writer_Maker(Writer_Maker maker) { writer_maker_ = std::move(maker); }
    void Set_Queue_Memory(std::size_t bytes) { queue_memory_ = bytes; }

    // Writes one frame, or hands it to the queue; adds one to the counter
    // when it was written or queued and counts. A time-lapse between two
    // groups (Capture_State.timelapse_pause) lets the frame go at once,
    // unwritten and uncounted.
    void Write_Frame_8(const uint8_t* frame, int32_t& counter);
    void Write_Frame_16(const uint16_t* frame, int32_t& counter);
    // Writes the frames still queued and closes the container with the
    // final count; a queued write that failed is told here, after the
    // container was closed with the frames it holds.
    void Finish_Writer(int32_t frame_count);
    // Writes the frames still queued and brings the container on disk up to
    // the frames written so far; a failure is logged with the writer's text
    // and answered false.
    bool Update_Writer();
    // Frames counted as written that are not in the file yet: those waiting
    // for the writer, and those a failed write lost that are yet to be taken
    // (Take_Unwritten_Frames).
    int32_t Frames_Not_Yet_Written() const;
    // Waits until the frames still to write differ from seen, or the limit
    // has passed, and answers them (the frames waiting for the writer); a
    // negative seen answers at once.
    int32_t Wait_For_Writes(int32_t seen, std::chrono::milliseconds limit) const;
    // Frames that found the queue full, since the last call.
    int32_t Take_Dropped_Frames();
    // Frames counted as written that a failed write lost, since the last call.
    int32_t Take_Unwritten_Frames();
    // The queue of the capture; null while frames are written as they come.
    const Korvinex::Frame_Queue* Queue() const { return queue_.get(); }
    // The next files carry the tag after the prefix (calibration masters:
    // "_master"); the prefix kept in the settings is left as it is.
    void Add_Name_Tag(const std::string& tag);
    // The next files are written whole or not at all (masters).
    void Write_Whole_Files();
    // The path for the digital camera's raw file of the next frame.
    const std::string& Raw_File_Path();
    // A frame kept only as the camera's raw file: counted, and held to the
    // run's limits, without being written.
    void Skip_Frame(int32_t& counter);
    // Single-image form: writes the picture.
    void Write_Image(const uint8_t* image);

    Korvinex::Output_Engine* Writer() const { return writer_.get(); }
    const std::string& Error_Text() const { return error_text_; }

private:
    template <typename Sample>
    void Write_Frame(const Sample* frame, int32_t& counter);
    template <typename Sample>
    void Write_Solver_Image(const Sample* frame);
    int32_t Expected_Frames() const;
    // Raises the stop flag once the frames written reach the run's limits;
    // ends a time-lapse group at its size.
    void Enforce_Run_Limits(int32_t written);
    [[noreturn]] void Fail(const std::string& text);
    // A write, or the container it goes into, failed: the text is kept, and
    // every later write is refused with it (Repeat_Failure) without reaching
    // the writer. Fail_Overwrite: the writer refused to replace a file.
    [[noreturn]] void Fail_Write(const std::string& text);
    [[noreturn]] void Fail_Overwrite();
    [[noreturn]] void Repeat_Failure() const;
    // A queued write failed: its text, or the writer's refusal to replace a
    // file, passes to the caller.
    [[noreturn]] void Fail_Queued_Write();
    std::string Frame_Failure_Text() const;
    void Open_Container();
    // Closes the container; quiet: a failure is only logged (a failed write
    // is told instead).
    void Finish_Container(int32_t frame_count, bool quiet);
    // Frames are written as they come from now on (the queue's frames first).
    void Stop_Queue();
    void Start_Queue();

    // The queue's thread writes through this.
    struct Queue_Sink : Korvinex::Frame_Queue::Sink {
        Save_Handler* owner = nullptr;
        bool Write_Queued(const void* frame, bool sixteen_bit, const Korvinex::Frame_Facts& facts) override;
    };

    Capture_Settings* settings_ = nullptr;
    Capture_State* state_ = nullptr;
    Korvinex::Motion_Gate* motion_gate_ = nullptr;
    // Before the writer: the writer reports into it to its end. While frames
    // wait in the queue only the queue's thread writes it (the writer's and
    // the sink's reasons); this thread reads it once the queue has answered
    // Failed or has been drained or finished, after which the queue's thread
    // writes nothing more.
    std::string error_text_;
    Writer_Maker writer_maker_;
    std::unique_ptr<Korvinex::Output_Engine> writer_;
    Queue_Sink queue_sink_;
    std::size_t queue_memory_ = 0;  // 0: the default bound
    // Before the writer: it ends first, writing what it holds.
    std::unique_ptr<Korvinex::Frame_Queue> queue_;
    bool queue_failed_ = false;      // a queued write failed and that is yet to be told
    bool queue_overwrite_ = false;   // ... because the file it was to create exists
    // A write failed and has been told; what was told.
    bool write_failed_ = false;
    bool failure_overwrite_ = false;
    std::string failure_text_;
    int32_t dropped_ = 0;
    int32_t unwritten_ = 0;
    std::string name_tag_;
    bool whole_files_ = false;
    bool container_pending_ = false;  // the writer's container opens with the first frame written
    int32_t colour_mode_ = 0;
    int32_t frame_interval_ = 0;
    uint16_t width_ = 0;
    uint16_t height_ = 0;
    uint16_t planes_ = 1;
    uint16_t ser_colour_id_ = 0;
    uint16_t bits_per_sample_ = 8;
};
