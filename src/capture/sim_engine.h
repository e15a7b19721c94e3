#pragma once
// The capture engine of the simulated camera (camera mode 12): a bare
// preview loop. Each turn the processor reads a stored 16-bit image into the
// engine's frame, which goes to the preview. No control changes, no exposure
// delay, no calibration, integration or saving.

#include <cstdint>

#include "capture/video_engine.h"

namespace Korvinex {

class sim_Engine : public Video_Engine {
public:
    // The colour modes of the simulated camera.
    enum Colour_Mode { Colour_16 = 0, Mono_16 = 1 };

    // Throws "Bad alloc in the simulator engine constructor" when the
    // processor's buffer cannot be made.
    sim_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor);
    ~sim_Engine() override;

    int Run_Loop() override;
    uint8_t* Get_Frame_8(bool) override { return nullptr; }
    // The current frame; none with the raw flag set.
    uint16_t* Get_Frame_16(bool raw) override;
    void Compute_Colour_Mode() override {}

private:
    // Made by the processor at the first exposure (new[]); freed here.
    // The capture thread alone passes them to the processor; a new pointer
    // is published under the processing mutex, where the getter reads it.
    uint16_t* colour_frame_ = nullptr;  // W x H x 3 samples
    uint16_t* mono_frame_ = nullptr;    // W x H samples
};

}  // namespace Korvinex
