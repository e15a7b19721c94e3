#pragma once
// The capture engine of ZWO ASI cameras (camera mode 1): the ZWO image
// types as frame layouts, and how a failed fetch is told apart from a
// cancelled exposure in video and long-exposure mode. The buffers, the
// preparation of each layout and the loop are the maker engine's.

#include "capture/maker_engine.h"

namespace Korvinex {

class zwo_Engine : public Maker_Engine {
public:
    // The colour modes: the ZWO library's image types.
    enum Colour_Mode { Raw8 = 0, Rgb24 = 1, Raw16 = 2, Y8 = 3 };

    // Throws "Bad alloc in the ZWO engine constructor" when its buffers
    // cannot be made.
    zwo_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
               Reply_Queue* replies);
    ~zwo_Engine() override;

    int Run_Loop() override;

private:
    Fetched Fetch_Failed(std::unique_lock<std::mutex>& frame_lock, std::exception_ptr failure) override;
};

}  // namespace Korvinex
