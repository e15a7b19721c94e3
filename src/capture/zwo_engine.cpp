/*
 * Adapts the shared maker engine to ZWO cameras through a family record, which carries the
 * colour-mode mapping, and two overrides. Run_Loop posts a pending change and then hands control
 * to the inherited frame loop. Fetch_Failed sorts a fetch's exception into Cancelled or Failed,
 * guided by flags in the shared capture state and the processor's exposure mode.
 */
#include "capture/zwo_engine.h"

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "capture/cam_processor.h"
#include "core/channel_order.h"
#include "core/log.h"

namespace Korvinex {

namespace {

Frame_Layout Layout_Of(int colour_mode) {
    switch (colour_mode) {
        case zwo_Engine::Raw8: return Frame_Layout::Raw8;
        // The mode called Rgb24 is handled as blue-first pixels.
        case zwo_Engine::Rgb24: return Frame_Layout::Bgr24;
        case zwo_Engine::Raw16: return Frame_Layout::Raw16;
        case zwo_Engine::Y8: return Frame_Layout::Mono8;
        default: return Frame_Layout::Unsupported;
    }
}

const Maker_Engine::Family Zwo_Family = {"ZWO_ENGINE", "ZWO", Layout_Of, true, 0};

}  // namespace

zwo_Engine::zwo_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
                       Reply_Queue* replies)
    : Maker_Engine(main_window, state, processor, replies, Zwo_Family) {
    Log_Line("[ZWO_ENGINE] Constructed Engine", 33);
}

zwo_Engine::~zwo_Engine() { Log_Line("[ZWO_ENGINE] Destroyed Engine", 34); }

int zwo_Engine::Run_Loop() {
    // The first turn reads the colour mode and bayer pattern again.
    state_->Post_Change(Pending_Change::Redetect_Bayer);
    return Run_Frame_Loop("[ZWO_ENGINE] Taking snapshot after delaying", true);
}

zwo_Engine::Fetched zwo_Engine::Fetch_Failed(std::unique_lock<std::mutex>& frame_lock,
                                             std::exception_ptr failure) {
    try {
        // Rethrowing gives access to the message; an exception not derived from std::exception
        // passes the handler below and leaves this method.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        const bool long_exposure = processor_->Is_Long_Exposure_Mode();
        // Tested before both failure paths, so a cancelled exposure is not counted in either mode,
        // and frame_lock stays as it was passed in.
        if (state_->cancel_exposure.load()) {
            Log_Line("[ZWO_ENGINE] Exposure Cancelled", 37);
            return Fetched::Cancelled;
        }
        if (long_exposure) {
            Log_Line(std::string("[ZWO_ENGINE] Exposure failed : ") + e.what(), 31);
            Count_Exposure_Failure(frame_lock, e.what(), -2);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return Fetched::Failed;
        }
        // Video: failures before the main window has seen the first frame
        // are the camera starting up.
        if (state_->stream_confirmed.load()) {
            Count_Exposure_Failure(frame_lock, e.what(), -1);
            Kvx_SendEvent_Value(main_target_, 0, Event_Stream_Failure);
        } else if (frame_lock.owns_lock()) {
            // Unlocking a unique_lock that owns nothing throws std::system_error, hence the
            // ownership test.
            frame_lock.unlock();
        }
        return Fetched::Failed;
    }
}

}  // namespace Korvinex
