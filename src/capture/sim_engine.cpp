/*
 * Runs a capture loop in which the processor fills a 16-bit frame and the base engine's hand-off
 * passes it on. The constructor has the processor allocate its raw buffer for the two supported
 * colour modes; on each turn the mode then selects the colour or the mono frame pointer. The loop
 * holds the engine mutex for a whole exposure and adds the processing mutex only while it swaps a
 * pointer.
 */
#include "capture/sim_engine.h"

#include <chrono>
#include <exception>
#include <new>
#include <stdexcept>

#include "capture/cam_processor.h"
#include "core/log.h"

namespace Korvinex {

sim_Engine::sim_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor)
    : Video_Engine(main_window, state, processor, nullptr) {
    try {
        Setup_From_Processor();
        switch (colour_mode_) {
            case Colour_16:
            case Mono_16:
                processor_->Alloc_Raw16_Buffer(&brightest_, &dimmest_, true);
                processor_->Set_Buffer_Size(2);
                bit_depth_ = 16;
                // Three channels need all three conditions; Mono_16, or Colour_16 with
                // debayer_mode 0, gives one.
                channels_ = colour_mode_ == Colour_16 && state_->debayer_mode.load() >= 1 &&
                                    debayer_.load()
                                ? 3
                                : 1;
                break;
            default:
                Log_Line_Value("[SIMULATOR_ENGINE] Unable to allocate buffer memory", colour_mode_,
                               31);
                break;
        }
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Bad alloc in the simulator engine constructor");
    }
}

sim_Engine::~sim_Engine() {
    // Either pointer is still null if its mode never delivered a frame; delete[] accepts that.
    delete[] colour_frame_;
    delete[] mono_frame_;
}

uint16_t* sim_Engine::Get_Frame_16(bool raw) {
    if (raw) return nullptr;
    // Under the processing mutex, not the engine mutex: the engine mutex is
    // held while the image file is read, which must not hold up the caller.
    return Pick_Frame([this] { return debayer_.load() ? colour_frame_ : mono_frame_; });
}

int sim_Engine::Run_Loop() {
    state_->Post_Change(Pending_Change::Redetect_Bayer);  // this loop applies no changes
    Restart_Frame_Clock();

    while (state_->running.load()) {
        // Taken before the lock, so the posted time includes any wait for the engine mutex.
        const auto start = std::chrono::steady_clock::now();
        const auto frame_clock_start = Frame_Clock_Start();
        std::unique_lock<std::mutex> frame_lock(engine_mutex_);

        uint16_t** slot = nullptr;
        if (colour_mode_ == Colour_16)
            slot = &colour_frame_;
        else if (colour_mode_ == Mono_16)
            slot = &mono_frame_;
        if (slot == nullptr) {
            Report_Unsupported_Format(frame_lock);
            continue;
        }

        try {
            // The processor gets the address of a copy, so the member keeps its old pointer until
            // the swap below.
            uint16_t* frame = *slot;
            processor_->Expose_Frame_16(&frame);
            if (frame == nullptr) throw std::runtime_error("The simulated camera delivered no image");
            // On the first exposure the slot is null, so the new buffer is adopted here; later
            // turns that reuse it skip the lock.
            if (frame != *slot) {
                std::lock_guard<std::mutex> publish(processing_mutex_);
                delete[] *slot;
                *slot = frame;
            }
            if (colour_mode_ == Colour_16)
                Hand_Off_Bayer_16(frame, frame, 16, 0);
            else
                Hand_Off_16(frame, 16);
        } catch (const std::exception& e) {
            frame_lock.unlock();
            error_text_ = e.what();
            return -1;
        }

        frame_lock.unlock();
        Expire_Frame_Message();
        Post_Frame_Time(Elapsed_Ms(start), frame_clock_start);
    }
    return 0;
}

}  // namespace Korvinex
