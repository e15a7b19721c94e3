#include "capture/touptek_engine.h"

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "core/log.h"

namespace Korvinex {

namespace {

// The ToupTek processor's pixel-format codes.
constexpr int Code_Raw8 = 0;
constexpr int Code_Raw16 = 1;
constexpr int Code_Rgb24 = 2;
constexpr int Code_Rgb48 = 3;
constexpr int Code_Mono8 = 4;
constexpr int Code_Mono16 = 5;

// What the processor throws when the library's thread failed to deliver
// the last image, and when the exposure was cancelled while it was awaited.
constexpr int Delivery_Failed_Signal = -9;
constexpr int Cancelled_Signal = -8;

Frame_Layout Layout_Of(int colour_mode) {
    switch (colour_mode) {
        case Code_Raw8: return Frame_Layout::Raw8;
        case Code_Raw16: return Frame_Layout::Raw16;
        case Code_Rgb24: return Frame_Layout::Rgb24;
        case Code_Rgb48: return Frame_Layout::Rgb48;
        // Mono frames take the raw frames' buffers and steps.
        case Code_Mono8: return Frame_Layout::Raw8;
        case Code_Mono16: return Frame_Layout::Raw16;
        default: return Frame_Layout::Unsupported;
    }
}

const Maker_Engine::Family Touptek_Family = {"TOUPTEK_ENGINE", "Touptek", Layout_Of, false, 0};

}  // namespace

touptek_Engine::touptek_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
                               Reply_Queue* replies)
    : Maker_Engine(main_window, state, processor, replies, Touptek_Family) {
    Log_Line("[TOUPTEK_ENGINE] Constructed Engine", 33);
}

touptek_Engine::~touptek_Engine() { Log_Line("[TOUPTEK_ENGINE] Destroyed Engine", 34); }

int touptek_Engine::Run_Loop() { return Run_Frame_Loop(nullptr, false); }

touptek_Engine::Fetched touptek_Engine::Fetch_Failed(std::unique_lock<std::mutex>& frame_lock,
                                                     std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        if (state_->cancel_exposure.load()) {
            Log_Line("[TOUPTEK_ENGINE] Exposure Cancelled at level 1", 31);
            return Fetched::Cancelled;
        }
        // A frame that did not come is not counted: the loop goes on.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        frame_lock.unlock();
        Log_Line(std::string("[TOUPTEK_ENGINE] Exposure failed: ") + e.what(), 31);
        return Fetched::Failed;
    } catch (int signal) {
        if (signal == Delivery_Failed_Signal) {
            Log_Line("[TOUPTEK_ENGINE] Callback failed", 31);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frame_lock.unlock();
            return Fetched::Failed;
        }
        if (signal == Cancelled_Signal) Log_Line("[TOUPTEK_ENGINE] Exposure cancelled at level 2", 31);
        // No new frame: the buffers keep the one already handed on, which
        // is neither shown nor saved again. The cancel flag may already be
        // spent (the wait the cancel ended was a turn of its own), so this
        // turn must not count as a cancelled one that the save looks at.
        return Fetched::No_Frame;
    }
}

}  // namespace Korvinex
