#pragma once
// The save handler as the capture engine drives it: the engine reaches the
// save handler of a capture through this interface, made by the main
// window's part maker with the records the handler reads. An existing target
// file reaches the engine as Target_Exists_Error.

#include <string>
#include <vector>

#include "capture/engine_parts.h"
#include "output/save_handler.h"

struct Capture_Settings;

namespace Korvinex {

class Engine_Save_Port : public Save_Handler_Port {
public:
    // control_ranges: the main window's table for the FITS header; may be
    // null. writer_maker: how the handler makes its writer (empty: the
    // writer of the output format).
    Engine_Save_Port(Capture_Settings* settings, const Save_Setup& setup,
                     const std::vector<Control_Limits>* control_ranges,
                     Save_Handler::Writer_Maker writer_maker = {});

    // The handler posts nothing of its own.
    void Set_Event_Receiver(wxEvtHandler* window) override;
    // The detector gates the frames when it is a motion gate and the gate is on.
    void Set_Motion_Detector(Motion_Detector_Port* detector, bool gate) override;
    void Build_Save_Path(int camera_mode) override;
    // The writer gets the control ranges given at construction.
    void Open_Writer(const int32_t* dslr_output, const uint8_t* dslr_flags) override;
    void Write_Frame_8(const uint8_t* frame, int32_t& counter) override;
    void Write_Frame_16(const uint16_t* frame, int32_t& counter) override;
    void Finish_Writer(int32_t count) override;
    void Update_Container() override;
    void Append_Name_Suffix(const std::string& text) override;
    void Write_Whole_Files() override;
    std::string Raw_File_Path() override;
    void Skip_Frame(int32_t& counter) override;
    int32_t Take_Dropped_Frames() override;
    int32_t Take_Unwritten_Frames() override;
    int32_t Frames_Not_Yet_Written() override;
    int32_t Wait_For_Writes(int32_t seen, std::chrono::milliseconds limit) override;

    Save_Handler& Handler() { return handler_; }

private:
    Save_Handler handler_;
    const std::vector<Control_Limits>* control_ranges_;
};

}  // namespace Korvinex
