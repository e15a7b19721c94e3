#pragma once
// The capture engine of QHY cameras (camera mode 2): the QHY pixel formats
// as frame layouts, and its handling of failed fetches: the turns the
// processor spends on its exposure time fix (the integer -9) pass without a
// frame, and failed frames are counted like the other families'.

#include "capture/maker_engine.h"

namespace Korvinex {

class qhy_Engine : public Maker_Engine {
public:
    // Throws "Bad alloc in the QHY engine constructor" when its buffers
    // cannot be made.
    qhy_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
               Reply_Queue* replies);
    ~qhy_Engine() override;

    int Run_Loop() override;

private:
    Fetched Fetch_Failed(std::unique_lock<std::mutex>& frame_lock, std::exception_ptr failure) override;
};

}  // namespace Korvinex
