#include "capture/qhy_engine.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include "capture/cam_processor.h"
#include "core/log.h"

namespace Korvinex {

namespace {

// The QHY processor's pixel-format codes.
constexpr int Code_Raw8 = 0;
constexpr int Code_Raw16 = 1;
constexpr int Code_Rgb24 = 2;

// The processor spent the fetch on its exposure time fix.
constexpr int Exposure_Fix_Signal = -9;

Frame_Layout Layout_Of(int colour_mode) {
    switch (colour_mode) {
        case Code_Raw8: return Frame_Layout::Raw8;
        case Code_Raw16: return Frame_Layout::Raw16;
        case Code_Rgb24: return Frame_Layout::Bgr24;
        default: return Frame_Layout::Unsupported;
    }
}

// The library demosaics colour frames and may write a few bytes past them.
const Maker_Engine::Family Qhy_Family = {"QHY_ENGINE", "QHY", Layout_Of, true, 3};

}  // namespace

qhy_Engine::qhy_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
                       Reply_Queue* replies)
    : Maker_Engine(main_window, state, processor, replies, Qhy_Family) {
    Log_Line("[QHY_ENGINE] Constructed Engine", 33);
}

qhy_Engine::~qhy_Engine() { Log_Line("[QHY_ENGINE] Destroyed Engine", 33); }

int qhy_Engine::Run_Loop() { return Run_Frame_Loop("[QHY_ENGINE] Taking snapshot after delaying", true); }

qhy_Engine::Fetched qhy_Engine::Fetch_Failed(std::unique_lock<std::mutex>& frame_lock,
                                             std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::runtime_error& e) {
        if (state_->cancel_exposure.load()) {
            Log_Line("[QHY_ENGINE] Exposure Cancelled", 37);
            return Fetched::Cancelled;
        }
        // A failed frame is counted and the stream goes on: repeated
        // failures reach the main window as a connection failure.
        frame_lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Log_Line(std::string("[QHY_ENGINE] Exposure failed: ") + e.what(), 31);
        Count_Exposure_Failure(frame_lock, e.what(), -1);
        return Fetched::Failed;
    } catch (int signal) {
        if (signal == Exposure_Fix_Signal) {
            Log_Line("[QHY_ENGINE] QHY exposure fix active", 37);
            frame_lock.unlock();
            return Fetched::Failed;
        }
        // Any other signal: no new frame, the turn goes on.
        return Fetched::Cancelled;
    }
}

}  // namespace Korvinex
