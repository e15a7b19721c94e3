#include "capture/atik_engine.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "capture/cam_processor.h"
#include "core/log.h"

namespace Korvinex {

namespace {

// The generic controls the read-back follows.
constexpr int Control_Fast_Preview = 23;
constexpr int Control_Shutter_State = 34;

Frame_Layout Layout_Of(int colour_mode) {
    switch (colour_mode) {
        case atik_Engine::Mono16: return Frame_Layout::Mono16;
        case atik_Engine::Colour16: return Frame_Layout::Raw16;
        default: return Frame_Layout::Unsupported;
    }
}

// The processors copy each frame straight into the engine's buffer. The
// greyscale check box leaves an Atik file's colour alone: its frames are
// 16-bit only, and the colour id tells a later demosaic the pattern.
const Maker_Engine::Family Atik_Family = {"ATIK_ENGINE", "ATIK", Layout_Of, false, 0, false, false};

}  // namespace

atik_Engine::atik_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
                         Reply_Queue* replies)
    : Maker_Engine(main_window, state, processor, replies, Atik_Family) {
    Log_Line("[ATIK_ENGINE] Constructed Engine", 33);
}

atik_Engine::~atik_Engine() { Log_Line("[ATIK_ENGINE] Destroyed Engine", 33); }

int atik_Engine::Run_Loop() { return Run_Frame_Loop("[ATIK_ENGINE] Taking snapshot after delaying", true); }

atik_Engine::Fetched atik_Engine::Fetch_Frame(std::unique_lock<std::mutex>& frame_lock) {
    fetch_start_ = std::chrono::steady_clock::now();
    const Fetched fetched = Maker_Engine::Fetch_Frame(frame_lock);
    // The read-back follows every fetch that did not fail, a cancelled
    // exposure's too (the engine mutex is still held then).
    if (fetched == Fetched::Frame || fetched == Fetched::No_Frame || fetched == Fetched::Cancelled)
        Readback_Poll();
    return fetched;
}

atik_Engine::Fetched atik_Engine::Fetch_Failed(std::unique_lock<std::mutex>& frame_lock,
                                               std::exception_ptr failure) {
    std::string reason = "Exposure Error";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        if (state_->cancel_exposure.load()) {
            Log_Line("[ATIK_ENGINE] Exposure Cancelled", 37);
            return Fetched::Cancelled;
        }
        reason = e.what();
    } catch (...) {
        // The processor's exposure timed out: counted as an exposure error.
    }
    // Quick failures in a row end the loop; slow ones are reported once.
    if (Count_Exposure_Failure(frame_lock, reason, Elapsed_Ms(fetch_start_)) != 0)
        throw std::runtime_error(error_text_);
    return Fetched::Failed;
}

void atik_Engine::Readback_Poll() {
    if (!state_->defaults_set.load() || !state_->controls_populated.load()) return;
    Poll_Control(Control_Shutter_State, last_shutter_state_, Event_Shutter_State);
    Poll_Control(Control_Fast_Preview, last_fast_preview_state_, Event_Fast_Preview_State);
}

void atik_Engine::Poll_Control(int control, int& last, int id) {
    const int sdk_id = processor_->Map_Control_Id(control);
    if (!processor_->Is_Control_Available(sdk_id)) return;
    const int value = processor_->Read_Control(sdk_id);
    if (value == last) return;
    Kvx_SendEvent_Value(main_target_, value, id);
    last = value;
}

}  // namespace Korvinex
