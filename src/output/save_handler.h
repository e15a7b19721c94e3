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

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/fits_processor.h"
#include "output/motion_gate.h"
#include "output/output_engine.h"

struct Capture_Settings;
struct Capture_State;

class Save_Handler {
public:
    // Capture form; creates no writer yet.
    Save_Handler(Capture_Settings* settings, Capture_State* state, int32_t colour_mode, uint16_t width,
                 uint16_t height, uint16_t planes, uint16_t ser_colour_id, uint16_t bits_per_sample,
                 int32_t frame_interval_ms);
    // Single-image form: the histogram picture writer, PNG or TIFF.
    Save_Handler(Capture_Settings* settings, uint16_t width, uint16_t height, bool png);
    // Deletes the writer; a container still open is completed by the writer
    // with the frames written so far.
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

    // Writes one frame; adds one to the counter when it was written and counts.
    void Write_Frame_8(const uint8_t* frame, int32_t& counter);
    void Write_Frame_16(const uint16_t* frame, int32_t& counter);
    // Closes the container with the final count.
    void Finish_Writer(int32_t frame_count);
    // Brings the container on disk up to the frames written so far; a
    // failure is logged with the writer's text and answered false.
    bool Update_Writer();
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
    // Raises the stop flag once the frames written reach the run's limits.
    void Enforce_Run_Limits(int32_t written);
    [[noreturn]] void Fail(const std::string& text);
    void Open_Container();

    Capture_Settings* settings_ = nullptr;
    Capture_State* state_ = nullptr;
    Korvinex::Motion_Gate* motion_gate_ = nullptr;
    std::string error_text_;  // before the writer: the writer reports into it to its end
    std::unique_ptr<Korvinex::Output_Engine> writer_;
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
