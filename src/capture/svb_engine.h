#pragma once
// The capture engine of SVBONY cameras (camera mode 5): the SVBONY pixel
// formats as frame layouts, a half-second pause before the first frame,
// and its handling of failed fetches: a frame that did not come is logged
// and the loop goes on, and an exposure that overran its watchdog makes the
// loop wait for the connection monitor to stop the stream.

#include "capture/maker_engine.h"

namespace Korvinex {

class svBony_Engine : public Maker_Engine {
public:
    // Throws "Bad alloc in the SVBony engine constructor" when its buffers
    // cannot be made.
    svBony_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
                  Reply_Queue* replies);
    ~svBony_Engine() override;

    int Run_Loop() override;

private:
    Fetched Fetch_Frame(std::unique_lock<std::mutex>& frame_lock) override;
    Fetched Fetch_Failed(std::unique_lock<std::mutex>& frame_lock, std::exception_ptr failure) override;
};

}  // namespace Korvinex
