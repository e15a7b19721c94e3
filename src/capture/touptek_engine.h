#pragma once
// The capture engine of the ToupTek cameras (camera mode 9), in any of the
// library's five makers' builds: the ToupTek pixel formats as frame layouts
// (RGB 24 arrives red first), and its handling of failed fetches, among them
// the integers the processor throws when the library's thread failed to
// deliver an image or an exposure was cancelled while it was awaited. The
// loop has no exposure delay, integrates no frames and leaves the failure
// count alone.

#include "capture/maker_engine.h"

namespace Korvinex {

class touptek_Engine : public Maker_Engine {
public:
    // Throws "Bad alloc in the Touptek engine constructor" when its buffers
    // cannot be made.
    touptek_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
                   Reply_Queue* replies);
    ~touptek_Engine() override;

    int Run_Loop() override;
    bool Can_Integrate() const override { return false; }

private:
    Fetched Fetch_Failed(std::unique_lock<std::mutex>& frame_lock, std::exception_ptr failure) override;
};

}  // namespace Korvinex
