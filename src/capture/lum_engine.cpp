/*
 * Fits one camera family onto the shared maker engine through a table of its traits and its own
 * treatment of failed fetches. Fetch_Failed sets failing_ and Fetch_Frame clears it, which limits
 * the log to the first failure of a run.
 */
#include "capture/lum_engine.h"

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "capture/cam_processor.h"
#include "core/log.h"

namespace Korvinex {

namespace {

// The Lumenera processor's pixel-format codes.
constexpr int Code_Raw8 = 0;
constexpr int Code_Raw16 = 1;

constexpr auto Failure_Pause = std::chrono::milliseconds(10);

Frame_Layout Layout_Of(int colour_mode) {
    switch (colour_mode) {
        case Code_Raw8: return Frame_Layout::Raw8;
        case Code_Raw16: return Frame_Layout::Raw16;
        default: return Frame_Layout::Unsupported;
    }
}

// The two members left out keep their defaults, so 16-bit frames are unpacked from the processor's
// buffer and the greyscale rule applies.
const Maker_Engine::Family Lum_Family = {"LUCAM_ENGINE", "Lumenera", Layout_Of, true, 0};

}  // namespace

lum_Engine::lum_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
                       Reply_Queue* replies)
    : Maker_Engine(main_window, state, processor, replies, Lum_Family) {}

lum_Engine::~lum_Engine() = default;

int lum_Engine::Run_Loop() { return Run_Frame_Loop("[LUCAM_ENGINE] Taking snapshot after delaying", false); }

lum_Engine::Fetched lum_Engine::Fetch_Frame(std::unique_lock<std::mutex>& frame_lock) {
    const Fetched fetched = Maker_Engine::Fetch_Frame(frame_lock);
    // A turn without a frame leaves the flag set, so failures separated only by empty turns still
    // count as one run.
    if (fetched == Fetched::Frame) failing_ = false;
    return fetched;
}

lum_Engine::Fetched lum_Engine::Fetch_Failed(std::unique_lock<std::mutex>& frame_lock, std::exception_ptr failure) {
    try {
        // Rethrowing recovers the exception's type; one not derived from std::exception leaves
        // this method with the lock still held.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        frame_lock.unlock();
        if (!failing_) Log_Line(std::string("[LUCAM] Exposure error") + e.what(), 31);
        failing_ = true;
        std::this_thread::sleep_for(Failure_Pause);
        return Fetched::Failed;
    }
}

}  // namespace Korvinex
