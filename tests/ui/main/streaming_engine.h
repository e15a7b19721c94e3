#pragma once
// A camera that streams for the main window's teardown tests: the scripted
// fake processor of the engine tests and an engine whose loop posts one frame
// notice every few milliseconds until it is told to stop. Both say when they
// are destroyed.

#include <atomic>
#include <chrono>
#include <thread>

#include "capture/fake_processor.h"
#include "capture/video_engine.h"
#include "core/notify.h"

namespace kvx_test {

class Watched_Processor : public Fake_Processor {
public:
    explicit Watched_Processor(std::atomic<bool>* destroyed) : destroyed_(destroyed) {}
    ~Watched_Processor() override { destroyed_->store(true); }

private:
    std::atomic<bool>* destroyed_;
};

class Streaming_Engine : public Korvinex::Video_Engine {
public:
    Streaming_Engine(wxEvtHandler* window, Capture_State* state, Korvinex::Cam_Processor* camera,
                     Reply_Queue* replies, std::atomic<int>* frames, std::atomic<bool>* destroyed)
        : Video_Engine(window, state, camera, replies), frames_(frames), destroyed_(destroyed) {
        Setup_From_Processor();
    }
    ~Streaming_Engine() override { destroyed_->store(true); }

    // A stuck camera call: the loop does not see the stop.
    bool stuck = false;

    int Run_Loop() override {
        while (stuck) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        while (state_->running.load()) {
            Kvx_Post_Quiet_Value(main_target_, 5, Korvinex::Event_Frame_Time);
            frames_->fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }
    uint8_t* Get_Frame_8(bool) override { return nullptr; }
    uint16_t* Get_Frame_16(bool) override { return nullptr; }
    void Compute_Colour_Mode() override {}

private:
    std::atomic<int>* frames_;
    std::atomic<bool>* destroyed_;
};

// An engine whose capture thread applies the changes the window hands over,
// once per frame.
class Applying_Engine : public Streaming_Engine {
public:
    using Streaming_Engine::Streaming_Engine;
    int Run_Loop() override {
        while (state_->running.load()) {
            Apply_Pending_Controls();
            Kvx_Post_Quiet_Value(main_target_, 5, Korvinex::Event_Frame_Time);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }
};

}  // namespace kvx_test
