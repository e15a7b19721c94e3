#pragma once
// The capture engine of Atik cameras (camera mode 3), whichever of the two
// Atik library interfaces their processor uses: 16-bit frames only, mono
// (colour mode 0) or a colour sensor's mosaic (colour mode 1). After every
// fetch it reads the camera's mechanical shutter and fast preview back and
// tells the main window when either changed; a failed exposure is counted
// with its duration, so that only a run of quick failures ends the loop.

#include <chrono>

#include "capture/maker_engine.h"

namespace Korvinex {

// Notification ids of the read-back: the value read.
constexpr int Event_Shutter_State = 1000030;
constexpr int Event_Fast_Preview_State = 1000032;

class atik_Engine : public Maker_Engine {
public:
    // The colour modes: the Atik processors' pixel-format codes.
    enum Colour_Mode { Mono16 = 0, Colour16 = 1 };

    // Throws "Bad alloc in the ATIK engine constructor" when its buffers
    // cannot be made.
    atik_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
                Reply_Queue* replies);
    ~atik_Engine() override;

    int Run_Loop() override;
    // Atik frames have no 8-bit form.
    uint8_t* Get_Frame_8(bool) override { return nullptr; }

private:
    Fetched Fetch_Frame(std::unique_lock<std::mutex>& frame_lock) override;
    Fetched Fetch_Failed(std::unique_lock<std::mutex>& frame_lock, std::exception_ptr failure) override;
    // Reads the shutter and the fast preview back once the main window has
    // set the camera's controls up, and posts a value that changed.
    void Readback_Poll();
    // One control of the read-back: posted with id when it differs from last.
    void Poll_Control(int control, int& last, int id);

    std::chrono::steady_clock::time_point fetch_start_{};
    int last_shutter_state_ = -999;
    int last_fast_preview_state_ = -999;
};

}  // namespace Korvinex
