#include "capture/p1_engine.h"

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "capture/cam_processor.h"
#include "core/log.h"

namespace Korvinex {

namespace {

// The Player One processor's pixel-format codes: the library's image formats.
constexpr int Code_Raw8 = 0;
constexpr int Code_Raw16 = 1;
constexpr int Code_Rgb24 = 2;
constexpr int Code_Mono8 = 3;

Frame_Layout Layout_Of(int colour_mode) {
    switch (colour_mode) {
        case Code_Raw8: return Frame_Layout::Raw8;
        case Code_Raw16: return Frame_Layout::Raw16;
        // The library delivers colour frames blue first, as the ZWO one does.
        case Code_Rgb24: return Frame_Layout::Bgr24;
        case Code_Mono8: return Frame_Layout::Mono8;
        default: return Frame_Layout::Unsupported;
    }
}

const Maker_Engine::Family P1_Family = {"P1_ENGINE", "P1", Layout_Of, true, 0};

}  // namespace

p1_Engine::p1_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
                     Reply_Queue* replies)
    : Maker_Engine(main_window, state, processor, replies, P1_Family) {
    Log_Line("[P1_ENGINE] Constructed Engine", 33);
}

p1_Engine::~p1_Engine() { Log_Line("[P1_ENGINE] Destroyed Engine", 34); }

int p1_Engine::Run_Loop() {
    // The first turn reads the colour mode and bayer pattern again.
    state_->Post_Change(Pending_Change::Redetect_Bayer);
    return Run_Frame_Loop(nullptr, true);
}

p1_Engine::Fetched p1_Engine::Fetch_Failed(std::unique_lock<std::mutex>& frame_lock, std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        if (state_->cancel_exposure.load()) {
            Log_Line("[P1_ENGINE] Exposure Cancelled", 37);
            return Fetched::Cancelled;
        }
        // Counted for the connection monitor; the loop goes on.
        Log_Line(std::string("[P1_ENGINE] Exposure failed : ") + e.what(), 31);
        Count_Exposure_Failure(frame_lock, "Exposure Failed: ", -2);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Fetched::Failed;
    }
}

}  // namespace Korvinex
