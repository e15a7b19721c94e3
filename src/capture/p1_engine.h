#pragma once
// The capture engine of Player One cameras (camera mode 10): the Player One
// image formats as frame layouts, no exposure delay, and its handling of a
// failed fetch: a cancelled exposure passes, any other failure is counted
// with the connection monitor's hint and the loop goes on.

#include "capture/maker_engine.h"

namespace Korvinex {

class p1_Engine : public Maker_Engine {
public:
    // Throws "Bad alloc in the P1 engine constructor" when its buffers
    // cannot be made.
    p1_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor, Reply_Queue* replies);
    ~p1_Engine() override;

    int Run_Loop() override;

private:
    Fetched Fetch_Failed(std::unique_lock<std::mutex>& frame_lock, std::exception_ptr failure) override;
};

}  // namespace Korvinex
