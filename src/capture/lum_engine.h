#pragma once
// The capture engine of Lumenera cameras (camera mode 7): the two raw
// formats as frame layouts, and its handling of a failed fetch: the frame is
// skipped and logged, without counting towards the connection monitor (the
// Lumenera camera cannot be reset). A run of failures is logged once and the
// loop pauses briefly between them, so that an unplugged camera neither
// floods the log nor spins.

#include "capture/maker_engine.h"

namespace Korvinex {

class lum_Engine : public Maker_Engine {
public:
    // Throws "Bad alloc in the Lumenera engine constructor" when its
    // buffers cannot be made.
    lum_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor, Reply_Queue* replies);
    ~lum_Engine() override;

    int Run_Loop() override;

private:
    Fetched Fetch_Frame(std::unique_lock<std::mutex>& frame_lock) override;
    Fetched Fetch_Failed(std::unique_lock<std::mutex>& frame_lock, std::exception_ptr failure) override;

    bool failing_ = false;  // the last fetch failed (capture thread only)
};

}  // namespace Korvinex
