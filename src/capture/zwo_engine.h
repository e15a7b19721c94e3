#pragma once
// The capture engine of ZWO ASI cameras (camera mode 1). It adds to the base
// what depends on the ZWO pixel formats: the frame buffers of each format,
// how a fetched frame is prepared (mean level, greyscale mapping, byte
// order, flip) before the hand-off, which buffer is saved and integrated,
// and how a failed fetch is told apart from a cancelled exposure in video
// and long-exposure mode.
//
// The colour mode and frame size are read once, in the constructor, and the
// buffers made then stay for the engine's life; the loop allocates nothing
// per frame (the greyscale buffer of RGB24 is made on its first use).

#include <cstdint>
#include <vector>

#include "capture/video_engine.h"

namespace Korvinex {

class zwo_Engine : public Video_Engine {
public:
    // The colour modes: the ZWO library's image types.
    enum Colour_Mode { Raw8 = 0, Rgb24 = 1, Raw16 = 2, Y8 = 3 };

    // Throws "Bad alloc in the ZWO engine constructor" when its buffers
    // cannot be made.
    zwo_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
               Reply_Queue* replies);
    ~zwo_Engine() override;

    int Run_Loop() override;
    uint8_t* Get_Frame_8(bool raw) override;
    uint16_t* Get_Frame_16(bool raw) override;
    void Compute_Colour_Mode() override;
    // RGB24, Y8, and RAW8 that is not demosaiced are integrated.
    bool Can_Integrate() const override;

private:
    // The steps of the shared frame loop.
    Fetched Fetch_Frame(std::unique_lock<std::mutex>& frame_lock) override;
    void Prepare_Frame() override;
    void Save_Frame(int frame_time_ms) override;
    void Integrate_Frame() override;

    void Process_Y8();
    void Process_Rgb24();
    void Process_Raw8();
    void Process_Raw16();
    Frame_To_Save Current_Frame() override;
    bool Debayer() const { return debayer_.load(); }

    std::vector<uint8_t> raw8_;    // W x H: RAW8 as fetched
    std::vector<uint8_t> rgb_;     // W x H x 3: RGB24 as fetched, or RAW8 demosaiced
    std::vector<uint8_t> mono_;    // W x H: Y8 as fetched, or RGB24 mapped to grey
    std::vector<uint16_t> raw16_;  // W x H: RAW16 as fetched
    std::vector<uint16_t> rgb16_;  // W x H x 3: RAW16 demosaiced
};

}  // namespace Korvinex
