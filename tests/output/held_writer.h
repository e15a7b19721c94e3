#pragma once
// A writer that stands for a slow disk: it passes every call to the real
// writer of the format, but each frame's write may first be held back, by
// a gate the test opens when it chooses or by a hook (a benchmark's timed
// stall). Made through the save handler's writer maker.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "output/output_engine.h"
#include "output/output_formats.h"

namespace kvx_test {

// Holds the writes of the writers that share it while it is closed.
class Write_Gate {
public:
    void Close() {
        std::lock_guard<std::mutex> hold(mutex_);
        closed_ = true;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            closed_ = false;
        }
        changed_.notify_all();
    }
    // Waits (up to the limit) until a write is held at the closed gate.
    bool Wait_Until_A_Write_Waits(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, limit, [this] { return waiting_ > 0; });
    }
    // The writer's side: returns once the gate is open, or after a minute
    // (a test that holds the thread it waits on fails instead of hanging).
    void Pass() {
        std::unique_lock<std::mutex> hold(mutex_);
        if (!closed_) return;
        ++waiting_;
        ++held_writes_;
        changed_.notify_all();
        changed_.wait_for(hold, std::chrono::minutes(1), [this] { return !closed_; });
        --waiting_;
    }
    bool Closed() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return closed_;
    }
    int Held_Writes() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return held_writes_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    int waiting_ = 0;
    int held_writes_ = 0;
};

class Held_Writer : public Korvinex::Output_Engine {
public:
    Held_Writer(std::unique_ptr<Korvinex::Output_Engine> real, const Korvinex::Writer_Request& request,
                Write_Gate* gate = nullptr)
        : Output_Engine(request.settings, request.error_text, request.width, request.height, request.planes,
                        request.bits_per_sample),
          real_(std::move(real)),
          gate_(gate) {}

    // Runs before each frame's write, on the thread that writes.
    void Before_Each_Write(std::function<void()> hook) { hook_ = std::move(hook); }

    bool Write_Frame_8(const uint8_t* frame) override {
        Hold_Back();
        return real_->Write_Frame_8(frame);
    }
    bool Write_Frame_16(const uint16_t* frame) override {
        Hold_Back();
        return real_->Write_Frame_16(frame);
    }
    bool Open_Container() override { return real_->Open_Container(); }
    bool Close_Container(int32_t frame_count) override { return real_->Close_Container(frame_count); }
    std::string Container_Name() const override { return real_->Container_Name(); }
    bool Update_Container() override { return real_->Update_Container(); }
    void Overlap_Writes() override { real_->Overlap_Writes(); }

private:
    void Hold_Back() {
        if (hook_) hook_();
        if (gate_ != nullptr) gate_->Pass();
        real_->Set_Frame_Facts(Given_Facts());
    }

    std::unique_ptr<Korvinex::Output_Engine> real_;
    Write_Gate* gate_;
    std::function<void()> hook_;
};

}  // namespace kvx_test
