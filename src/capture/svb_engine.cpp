#include "capture/svb_engine.h"

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "capture/cam_processor.h"
#include "core/log.h"

namespace Korvinex {

namespace {

// The SVBONY processor's pixel-format codes.
constexpr int Code_Rgb24 = 50000;
constexpr int Code_Raw8 = 50001;
constexpr int Code_Raw16 = 50002;
constexpr int Code_Mono8 = 50003;
constexpr int Code_Mono16 = 50004;

constexpr auto Settling_Pause = std::chrono::milliseconds(500);

Frame_Layout Layout_Of(int colour_mode) {
    switch (colour_mode) {
        case Code_Rgb24: return Frame_Layout::Bgr24;
        case Code_Raw8: return Frame_Layout::Raw8;
        case Code_Raw16: return Frame_Layout::Raw16;
        case Code_Mono8: return Frame_Layout::Mono8;
        case Code_Mono16: return Frame_Layout::Mono16;
        default: return Frame_Layout::Unsupported;
    }
}

const Maker_Engine::Family Svb_Family = {"SVB_ENGINE", "SVBony", Layout_Of, false, 0};

}  // namespace

svBony_Engine::svBony_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
                             Reply_Queue* replies)
    : Maker_Engine(main_window, state, processor, replies, Svb_Family) {
    Log_Line("[SVB_ENGINE] Constructed Engine", 33);
}

svBony_Engine::~svBony_Engine() { Log_Line("[SVB_ENGINE] Destroyed Engine", 33); }

int svBony_Engine::Run_Loop() {
    // The camera settles before its first frame.
    Wait_Before_First_Turn(Settling_Pause);
    return Run_Frame_Loop("[SVB_ENGINE] Taking snapshot after delaying", false);
}

svBony_Engine::Fetched svBony_Engine::Fetch_Frame(std::unique_lock<std::mutex>& frame_lock) {
    const Fetched fetched = Maker_Engine::Fetch_Frame(frame_lock);
    // Once the main window has seen the stream, every fetch that did not
    // fail clears the failure count.
    if ((fetched == Fetched::Frame || fetched == Fetched::No_Frame || fetched == Fetched::Cancelled) &&
        state_->stream_confirmed.load())
        Reset_Failure_Count();
    return fetched;
}

svBony_Engine::Fetched svBony_Engine::Fetch_Failed(std::unique_lock<std::mutex>& frame_lock,
                                                   std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        if (state_->cancel_exposure.load()) {
            Log_Line("[SVB_ENGINE] Exposure Cancelled", 37);
            return Fetched::Cancelled;
        }
        // A frame that did not come is not counted: the loop goes on.
        frame_lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        Log_Line(std::string("[SVB_ENGINE] Unable to get frame: ") + e.what(), 31);
        return Fetched::Failed;
    } catch (int) {
        // The processor's watchdog: the exposure overran its limit. The
        // stream stays until the connection monitor (or the user) stops it.
        Count_Exposure_Failure(frame_lock, "Exposure took too long to complete", -1);
        Log_Line("[SVB_ENGINE] Exposure taking too long, waiting for connection monitor to terminate", 37);
        while (state_->running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Fetched::Failed;
    } catch (...) {
        if (state_->cancel_exposure.load()) {
            Log_Line("[SVB_ENGINE] Exposure Cancelled", 37);
            return Fetched::Cancelled;
        }
        Count_Exposure_Failure(frame_lock, "Unknown error during exposing", -1);
        Kvx_SendEvent_Value(main_target_, 0, Event_Stream_Failure);
        return Fetched::Failed;
    }
}

}  // namespace Korvinex
