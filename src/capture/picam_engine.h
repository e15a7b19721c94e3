#pragma once
// The engine of camera mode 8 (Raspberry Pi camera), which this build does
// not support: its loop ends at once, it has no frames and no colour mode.
// The capture thread of such a camera starts streaming, ends immediately and
// reports the end with 0.

#include "capture/video_engine.h"

namespace Korvinex {

class piCam_Engine : public Video_Engine {
public:
    piCam_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
                 Reply_Queue* replies);

    int Run_Loop() override { return 0; }
    uint8_t* Get_Frame_8(bool) override { return nullptr; }
    uint16_t* Get_Frame_16(bool) override { return nullptr; }
    void Compute_Colour_Mode() override {}
};

}  // namespace Korvinex
