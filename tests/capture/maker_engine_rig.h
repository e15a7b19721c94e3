#pragma once
// A maker's engine on its capture thread with the stand-in camera: the
// camera and its processor, the engine with the recording parts of the
// engine tests, and the capture thread, which the rig always ends.

#include <chrono>
#include <memory>
#include <thread>

#include "cameras/vendor/vendor_test_support.h"
#include "capture/engine_parts_fakes.h"
#include "capture/engine_test_support.h"
#include "core/reply_queue.h"
#include "kvx_sim_control.h"

namespace kvx_test {

// Polls (without pumping events) until the condition holds or 5 s pass.
template <class Condition>
bool Wait_For(Condition done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

template <class Processor, class Engine>
struct Maker_Rig {
    // end_loop_to_stop: Stop ends the camera loop first, as the main window
    // does; otherwise only when the processor is in long-exposure mode (a
    // streaming camera lets the loop see the request at its next frame).
    Maker_Rig(kvx_sim::Maker library, bool end_loop_to_stop) : library_(library), end_loop_(end_loop_to_stop) {}
    ~Maker_Rig() { Stop(); }

    vendor_test::Camera<Processor> camera;
    Reply_Queue replies;
    Notice_Recorder window;
    Notice_Recorder capture_window;
    Fake_Maker maker;
    std::unique_ptr<Engine> engine;
    std::thread thread;

    Capture_State& State() { return camera.state; }
    Processor& Processor_() { return camera.processor; }

    // Opens the camera in the format row (the capture thread sets it up and
    // starts streaming) and makes the engine.
    Engine& Make(int row, uint16_t width = 16, uint16_t height = 8) {
        camera.Open(row, width, height, 1, false);
        engine = std::make_unique<Engine>(&window, &State(), &camera.processor, &replies);
        engine->Set_Capture_Window(&capture_window);
        engine->Init_Preview(nullptr, maker);
        return *engine;
    }
    void Start() {
        State().running.store(true);
        thread = std::thread([this] { engine->Main_Thread(); });
    }
    uint64_t Delivered() const { return kvx_sim::Frames_Delivered(library_, 0); }
    // Waits until the camera has delivered this many frames.
    bool Wait_Frames(uint64_t frames) {
        return Wait_For([&] { return Delivered() >= frames; });
    }
    void Stop() {
        if (!thread.joinable()) return;
        State().running = false;
        if (end_loop_ || camera.processor.Is_Long_Exposure_Mode()) {
            try {
                camera.processor.End_Camera_Loop(1);
            } catch (const std::exception&) {
                // A camera that is gone cannot stop; the loop ends all the same.
            }
        }
        thread.join();
        Pump_Events();
    }

    const Taken_Frame& Last_Shown() const { return maker.preview.frames.back(); }
    bool Posted(int id) const { return window.Has(id); }

private:
    kvx_sim::Maker library_;
    bool end_loop_;
};

}  // namespace kvx_test
