#pragma once
// What the capture engine holds of the objects that live in the processing,
// display and output libraries. Those libraries stand above this one, so the
// engine reaches each of them through the narrow interface below, owns it
// through that interface, and has it made by the main window's part maker,
// which knows the real classes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/notify.h"

struct Capture_State;
struct Software_Lookup_Tables;
struct Motion_Settings;
class wxEvtHandler;

namespace Korvinex {

class Cam_Processor;

// The preview screen as the engine drives it.
class Preview_Port {
public:
    virtual ~Preview_Port() = default;
    // Queues a text for the render thread; seconds -1 keeps it until the next frame.
    virtual void Show_Message(const std::string& text, int position, int seconds, int resize) = 0;
    // Called once per turn after the frame's hand-off: a text posted with the
    // duration -1 disappears with the next drawn frame.
    virtual void Expire_Frame_Message() = 0;
    // Takes one frame for display (copied or converted at once).
    virtual void Take_Frame_8(const uint8_t* frame, int channels, int bit_width, uint16_t brightest,
                              uint16_t dimmest) = 0;
    virtual void Take_Frame_16(const uint16_t* frame, int channels, int bit_width, uint16_t brightest,
                               uint16_t dimmest) = 0;
    // Asks the render thread to re-initialise after a colour-mode change and
    // clears Capture_State.colour_mode_changed.
    virtual void Request_Reset() = 0;
    // Makes the display buffer again for a new frame size.
    virtual void Reinitialise(uint16_t width, uint16_t height) = 0;
    // Clears the render thread's run flag and joins it; throws when it cannot.
    virtual void Stop_Thread() = 0;
};

// The log of a capture that has ended, composed as it ended; written once the
// capture's file is finished, perhaps on another thread and after the engine
// and the camera are gone.
class Prepared_Capture_Log {
public:
    virtual ~Prepared_Capture_Log() = default;
    // Writes the file with the frames the capture's file holds and the
    // average frame rate; throws with the reason.
    virtual void Write(int32_t saved_frames, double frames_per_second) = 0;
};

// The per-capture log writer as the engine drives it.
class Capture_Log_Port {
public:
    virtual ~Capture_Log_Port() = default;
    // Keep, without owning, the main window's control flags (one byte per
    // generic control number) and control ranges (minimum, maximum, default
    // per generic control number), read when the log is written.
    virtual void Set_Control_Flags(const uint8_t* flags) = 0;
    virtual void Set_Control_Ranges(const int32_t* ranges) = 0;
    // Records the start time of the capture.
    virtual void Mark_Start() = 0;
    // Writes the log file of the capture that just ended: the frames it
    // saved, the frames per integrated sum (0 without integration), the
    // frames it lost (dropped by the camera while it recorded, or refused by
    // a writer that had fallen behind) and the average frame rate. Throws
    // with the reason.
    virtual void Write_Log(int32_t saved_frames, int32_t integration_frames, int32_t dropped_frames,
                           double frames_per_second) = 0;
    // The log of the capture that just ended, composed now from what it reads
    // of the camera and the records, for Prepared_Capture_Log::Write once its
    // file is finished. Null: this log is written with Write_Log only.
    virtual std::unique_ptr<Prepared_Capture_Log> Prepare_Log(int32_t /*integration_frames*/,
                                                              int32_t /*dropped_frames*/) {
        return nullptr;
    }
};

// The motion detector: the engine owns it during a capture and hands it to
// the save handler, which consults it before it writes a frame.
class Motion_Detector_Port {
public:
    virtual ~Motion_Detector_Port() = default;
    // How many bits of the capture's 16-bit samples carry the picture.
    virtual void Set_Sample_Bits(int /*bits*/) {}
};

// The save handler's refusal to write over a file that exists, as the engine
// receives it (the writers' OverWrite_Exception); its text names the file.
class Target_Exists_Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The save handler of one capture. Every failure throws a standard exception
// with the reason; an existing target file throws Target_Exists_Error.
class Save_Handler_Port {
public:
    virtual ~Save_Handler_Port() = default;  // deletes the writer without finishing it
    // The window that receives the handler's own notifications (the capture window).
    virtual void Set_Event_Receiver(wxEvtHandler* window) = 0;
    // Not owned; with the gate on, frames the detector does not pass are not written.
    virtual void Set_Motion_Detector(Motion_Detector_Port* detector, bool gate) = 0;
    // Creates the folders and the file-name stem of the capture.
    virtual void Build_Save_Path(int camera_mode) = 0;
    // Creates the writer of Capture_State.output_format and opens its container.
    virtual void Open_Writer(const int32_t* dslr_output, const uint8_t* dslr_flags) = 0;
    // Writes one frame (samples interleaved, the channel count and depth the
    // handler was made with) and adds 1 to the counter when it was written
    // (or taken to be written: see the two counts below).
    virtual void Write_Frame_8(const uint8_t* frame, int32_t& counter) = 0;
    virtual void Write_Frame_16(const uint16_t* frame, int32_t& counter) = 0;
    // Frames the handler refused since the last call because its writer had
    // fallen too far behind: lost, not counted; the engine counts them as
    // dropped.
    virtual int32_t Take_Dropped_Frames() { return 0; }
    // Frames the handler counted that a failed write then lost, since the
    // last call; the engine takes them off its count of saved frames.
    virtual int32_t Take_Unwritten_Frames() { return 0; }
    // Frames counted that are not in the file yet (waiting for a writer that
    // is behind, or lost by a failed write and not yet taken). A handler that
    // writes each frame as it comes has none.
    virtual int32_t Frames_Not_Yet_Written() { return 0; }
    // Waits until the frames still waiting for the writer differ from seen,
    // or the limit has passed, and answers them; a negative seen answers at once.
    virtual int32_t Wait_For_Writes(int32_t /*seen*/, std::chrono::milliseconds /*limit*/) { return 0; }
    // Closes the container with the number of frames it holds.
    virtual void Finish_Writer(int32_t count) = 0;
    // Brings the open container's counts and sizes on disk up to the frames
    // written so far, so that the file is readable should the program die;
    // a failure is logged, not thrown. Called when frames stop coming.
    virtual void Update_Container() {}
    // Appends the text to the file-name prefix; the next file carries it.
    virtual void Append_Name_Suffix(const std::string& text) = 0;
    // The next files are written whole or not at all: each is written under
    // a temporary name and takes its own name only once it is complete. A
    // handler that writes no files of its own has nothing to do.
    virtual void Write_Whole_Files() {}
    // Where the camera's raw file of the current frame is to be saved.
    virtual std::string Raw_File_Path() = 0;
    // A frame kept outside the capture's file (a digital camera's own raw
    // file): adds 1 to the counter and counts toward the run's limits
    // without being written.
    virtual void Skip_Frame(int32_t& counter) { ++counter; }
};

// The dark and flat master store.
class Calibration_Port {
public:
    virtual ~Calibration_Port() = default;
    // Correct a frame of Frame_Samples() samples in place with the loaded
    // masters; with in_place 0 the result is also kept as the corrected copy.
    virtual void Apply_Flat_8(uint8_t* frame, int in_place) = 0;
    virtual void Apply_Dark_8(uint8_t* frame, int in_place) = 0;
    virtual void Apply_Dark_Flat_8(uint8_t* frame, int in_place) = 0;
    virtual void Apply_Flat_16(uint16_t* frame, int in_place) = 0;
    virtual void Apply_Dark_16(uint16_t* frame, int in_place) = 0;
    virtual void Apply_Dark_Flat_16(uint16_t* frame, int in_place) = 0;
    // Adds a frame to the sums.
    virtual void Accumulate_8(const uint8_t* frame) = 0;
    virtual void Accumulate_16(const uint16_t* frame) = 0;
    // The averaged master (null when there is none); clears the sums.
    virtual const uint8_t* Average_8() = 0;
    virtual const uint16_t* Average_16() = 0;
    virtual void Abort() = 0;
    virtual bool Is_Busy() const = 0;
    // The copy of the last calibrated frame, or null before there is one.
    virtual const uint8_t* Corrected_Buffer_8() = 0;
    virtual const uint16_t* Corrected_Buffer_16() = 0;
    // Installs a master, one value per sample of the frame: a dark level to
    // subtract or a flat multiplier; an empty one removes the master. A
    // master of another size throws std::runtime_error and changes nothing.
    // The engine owns it from then on.
    virtual void Set_Dark_Master(std::vector<int32_t> levels) = 0;
    virtual void Set_Flat_Master(std::vector<double> multipliers) = 0;
    // Copies of the installed masters, in the engine's colour order; empty
    // when none is installed.
    virtual std::vector<int32_t> Dark_Master() const = 0;
    virtual std::vector<double> Flat_Master() const = 0;
    // Three-channel masters: exchanges the first and third value of every
    // pixel of each installed master and records the order (1 red first, 0
    // blue first); nothing for one channel.
    virtual void Set_Colour_Order(int order) = 0;
    virtual int Colour_Order() const = 0;
    virtual bool Is_Measuring_Brightness() const = 0;
    // Samples of one frame: width x height x channels.
    virtual std::size_t Frame_Samples() const = 0;
};

// The frame integration: sums of 8-bit frames into one 16-bit frame.
class Integration_Port {
public:
    virtual ~Integration_Port() = default;
    virtual void Set_Frame_Count(int frames) = 0;
    virtual void Allocate(uint16_t width, uint16_t height, int channels) = 0;
    virtual bool Has_Result() const = 0;
    // The 16-bit sums; null when released.
    virtual const uint16_t* Sum_Buffer() = 0;
    virtual void Reset() = 0;
    // Frees both buffers and clears Capture_State.integration.
    virtual void Release() = 0;
    virtual void Add_Frame_8(const uint8_t* frame) = 0;
};

// The demosaic.
class Demosaic_Port {
public:
    virtual ~Demosaic_Port() = default;
    virtual void Demosaic_8(const uint8_t* raw, uint8_t* rgb, int pattern, int debayer_mode,
                            int algorithm, uint16_t width, uint16_t height, int adc_mapping,
                            int adc_bits) = 0;
    virtual void Demosaic_16(const uint16_t* raw, uint16_t* rgb, int pattern, int debayer_mode,
                             int algorithm, uint16_t width, uint16_t height, int adc_mapping,
                             int adc_bits) = 0;
    virtual void Reset() = 0;
};

// The software white balance (grey world), in place.
class White_Balance_Port {
public:
    virtual ~White_Balance_Port() = default;
    virtual void White_Balance_8(uint8_t* rgb, uint16_t width, uint16_t height, int bit_depth,
                                 int channels, bool refresh) = 0;
    virtual void White_Balance_16(uint16_t* rgb, uint16_t width, uint16_t height, int bit_depth,
                                  int channels, bool refresh) = 0;
};

// What the engine hands its preview screen when it makes it.
struct Preview_Setup {
    Capture_State* state = nullptr;
    // The engine's own slots, so that the preview sees the engines appear.
    const std::unique_ptr<Integration_Port>* integration = nullptr;
    const std::unique_ptr<Calibration_Port>* calibration = nullptr;
    // Guards the calibration slot: held while the slot is read and its
    // engine used, as the engine holds it while it replaces or releases it.
    std::mutex* calibration_mutex = nullptr;
    const Software_Lookup_Tables* lookup_tables = nullptr;
    Event_Target main_window;
    uint16_t width = 0;
    uint16_t height = 0;
    int camera_mode = 0;
    int bit_depth = 8;
    bool debayer = false;
    int adc_bits = 0;
};

// What the engine hands the save handler of a capture when it makes it.
struct Save_Setup {
    wxEvtHandler* main_window = nullptr;
    Capture_State* state = nullptr;
    int camera_mode = 0;
    int32_t colour_mode = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t channels = 1;
    int16_t ser_colour_id = 0;
    uint16_t bit_depth = 8;
    int32_t frame_time_ms = 0;
};

// The two flags of the motion settings the engine looks at.
struct Motion_Flags {
    bool detection = false;  // motion detection on for captures
    bool test = false;       // the motion options dialog runs a test
};

// Supplied by the main window: makes the engine's parts with its own canvas,
// display settings and records, which pass through unchanged. The maker
// outlives the engine. Make_Save_Handler, Make_Motion_Detector and
// Read_Motion_Settings are called on the capture thread, the others on the
// user-interface thread; none of them may touch a window.
class Engine_Part_Maker {
public:
    virtual ~Engine_Part_Maker() = default;
    virtual std::unique_ptr<Capture_Log_Port> Make_Capture_Log(Capture_State* state,
                                                               Cam_Processor* processor) = 0;
    virtual std::unique_ptr<Preview_Port> Make_Preview(const Preview_Setup& setup) = 0;
    virtual std::unique_ptr<Save_Handler_Port> Make_Save_Handler(const Save_Setup& setup) = 0;

    // Parts this build may not have yet: without them the engine carries on
    // without that step (no demosaic, no balance, no motion gate, no
    // calibration or integration).
    virtual std::unique_ptr<Demosaic_Port> Make_Demosaic() { return nullptr; }
    virtual std::unique_ptr<White_Balance_Port> Make_White_Balance() { return nullptr; }
    virtual std::unique_ptr<Motion_Detector_Port> Make_Motion_Detector(uint16_t /*width*/,
                                                                       uint16_t /*height*/,
                                                                       Capture_State* /*state*/,
                                                                       wxEvtHandler* /*motion_window*/) {
        return nullptr;
    }
    virtual Motion_Flags Read_Motion_Settings(const Motion_Settings& /*settings*/) { return {}; }
    virtual std::unique_ptr<Calibration_Port> Make_Calibration_Engine(
        Capture_State* /*state*/, uint16_t /*width*/, uint16_t /*height*/, int /*channels*/,
        int /*bit_depth*/, const Software_Lookup_Tables* /*tables*/) {
        return nullptr;
    }
    virtual std::unique_ptr<Integration_Port> Make_Integration_Engine(
        Capture_State* /*state*/, const Software_Lookup_Tables* /*tables*/) {
        return nullptr;
    }
};

}  // namespace Korvinex
