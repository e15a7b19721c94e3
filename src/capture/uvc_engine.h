#pragma once
// The capture engine of camera mode 0: webcams, video grabbers and
// astronomy cameras reached through V4L2 or the USB video class library.
// Their frames come in video pixel formats (packed and planar YUV, JPEG,
// Bayer, RGB565, 8-bit and 16-bit grey), so each fetched frame is converted
// into the 8-bit colour, 8-bit grey or 16-bit grey form the rest of the
// capture path takes, the flip applied in the same pass. The loop is the
// shared frame loop; this engine gives its fetch, conversions, save and
// integration, and waits the start-up delay chosen at connection before its
// first turn.
//
// Colour frames reach the preview and the writers blue first for the AVI
// and BMP outputs and red first for the others; YUV and RGB565 frames are
// converted that way here, JPEG frames are decoded that way by the
// processor. The buffers are made in the constructor for the colour mode and
// frame size; nothing is allocated per frame except the grey buffer on its
// first use.

#include <cstdint>
#include <vector>

#include "capture/video_engine.h"

namespace Korvinex {

class uvc_Engine : public Video_Engine {
public:
    // startup_delay_s: seconds to wait before the first turn (0 none).
    // Throws "Bad alloc in the UVC engine constructor" when its buffers
    // cannot be made.
    uvc_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
               Reply_Queue* replies, int startup_delay_s);
    ~uvc_Engine() override;

    int Run_Loop() override;
    uint8_t* Get_Frame_8(bool raw) override;
    uint16_t* Get_Frame_16(bool raw) override;
    void Compute_Colour_Mode() override;
    bool Can_Integrate() const override;

private:
    Fetched Fetch_Frame(std::unique_lock<std::mutex>& frame_lock) override;
    void Prepare_Frame() override;
    void Save_Frame(int frame_time_ms) override;
    void Integrate_Frame() override;

    void Process_Grey8();
    void Process_Grey16();
    void Process_Bayer8();
    void Process_Mjpeg();
    void Process_Rgb();
    void Convert_Yuyv();
    void Convert_Yu12();
    void Convert_Rgb565();
    // The hand-off of a converted YUV frame: the grey frame while greyscale
    // is on, else the colour frame.
    void Hand_Off_Yuv(bool greyscale);
    // The grey buffer, made on its first use.
    uint8_t* Grey_Buffer();
    bool Blue_First() const;
    Frame_To_Save Current_Frame() override;
    bool Debayer() const { return debayer_.load(); }

    int startup_delay_s_ = 0;
    std::vector<uint8_t> grey_;          // W x H: grey frame, or the greyscale mapping
    std::vector<uint8_t> receive_;       // the frame as fetched (grey, Bayer, YUYV, YU12)
    std::vector<uint8_t> colour_;        // W x H x 3: converted or decoded colour
    std::vector<uint8_t> bayer_copy_;    // W x H: the Bayer frame after the flip copy
    std::vector<uint16_t> rgb565_;       // W x H: RGB565 as fetched
    std::vector<uint16_t> receive_16_;   // W x H: Y16 as fetched
    std::vector<uint16_t> grey_16_;      // W x H: Y16 after the flip copy
};

}  // namespace Korvinex
