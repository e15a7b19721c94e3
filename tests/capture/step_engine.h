/*
 * Runs the base engine's frame loop on a fake camera, with buffers, clock and stopping point in
 * the test's hands. On each turn the base calls the overrides here: the fetch fills the buffer of
 * the colour mode, the preparation measures, flips and hands it off in place, and the save offers
 * the same buffers to the base. channels_, set with the colour mode, decides whether a raw mode
 * shows its raw buffer or the debayered one. Step_Rig owns all that the engine points to; its Make
 * has to come before any turn.
 */
#pragma once
// A camera family for run-control and per-frame tests, shaped like the ZWO
// engine: four colour modes (8-bit mono, 8-bit raw, 24-bit colour delivered
// blue first, 16-bit raw), its fetch, preparation and save on the engine's
// own frame loop, which tests run a turn at a time (Turn), and its save call
// through the base. The base's steps are opened up so that tests can call
// them one by one. Also a log reader.

#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "capture/engine_parts_fakes.h"
#include "capture/engine_test_support.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "support/log_capture.h"

namespace kvx_test {

class Step_Engine : public Korvinex::Video_Engine {
public:
    // The values are compared with colour_mode_ and are also what Step_Rig gives the camera as its
    // mode, so both sides must keep the same numbers.
    enum Mode { Raw8 = 0, Rgb24 = 1, Raw16 = 2, Mono8 = 3 };

    Step_Engine(wxEvtHandler* window, Capture_State* state, Fake_Processor* camera,
                Reply_Queue* replies)
        : Video_Engine(window, state, camera, replies) {
        // Comes first because the frame size and colour mode are read right below. Called from
        // this constructor, any virtual call it makes reaches the overrides of this class, which a
        // call from the base's constructor would not.
        Setup_From_Processor();
        // A 4 by 3 frame has 12 pixels, so raw8 and raw16 hold 12 samples, rgb and rgb16 36.
        const size_t pixels = static_cast<size_t>(frame_width_) * frame_height_;
        raw8.assign(pixels, 0);
        rgb.assign(pixels * 3, 0);
        raw16.assign(pixels, 0);
        rgb16.assign(pixels * 3, 0);
        if (colour_mode_ == Mono8) mono.assign(pixels, 0);  // Rgb24 makes it on first use
    }

    bool integrates = true;
    int turns_before_stop = 0;  // Run_Loop's frames; 0: until Capture_State.running drops
    std::vector<uint8_t> raw8, rgb, mono;
    std::vector<uint16_t> raw16, rgb16;

    using Video_Engine::After_Frame_Saved;
    using Video_Engine::Apply_Control;
    using Video_Engine::Apply_Exposure;
    using Video_Engine::Apply_Pending_Controls;
    using Video_Engine::Apply_Roi;
    using Video_Engine::Compute_Ser_Colour_Id;
    using Video_Engine::Count_Exposure_Failure;
    using Video_Engine::Exposure_Delay;
    using Video_Engine::Flip_Frame_16;
    using Video_Engine::Flip_Frame_8;
    using Video_Engine::Gather_Calibration_Frame;
    using Video_Engine::Hand_Off_16;
    using Video_Engine::Hand_Off_8;
    using Video_Engine::Hand_Off_Bayer_16;
    using Video_Engine::Hand_Off_Bayer_8;
    using Video_Engine::Integrate_Before_Save;
    using Video_Engine::Measure_Mean_16;
    using Video_Engine::Measure_Mean_8;
    using Video_Engine::Read_Back_Controls;
    using Video_Engine::Redetect_Bayer;
    using Video_Engine::Report_Unsupported_Format;
    using Video_Engine::Rgb_To_Grey;
    using Video_Engine::Save_Calibration_Master;
    using Video_Engine::Start_Capture;

    bool Can_Integrate() const override { return integrates; }
    // The engine's own mutex, not a copy, so a test can hold it against the engine.
    std::mutex& Engine_Mutex() { return engine_mutex_; }
    void Set_Failure_Count(int count) { failure_count_.store(count); }
    int Failure_Count() const { return failure_count_.load(); }
    int Ser_Colour_Id() const { return ser_colour_id_; }
    int Bayer_Pattern() const { return bayer_pattern_; }
    int Saved_Frames() const { return saved_frames_; }
    bool Has_Save_Handler() const { return static_cast<bool>(save_handler_); }
    std::vector<uint8_t>& Flip_Buffer_8() { return flip_buffer_8_; }

    // The raw modes write channels_ just when they debayer, which takes both the flag and a
    // debayer mode above 0; otherwise it keeps the value it had before the call.
    void Compute_Colour_Mode() override {
        switch (colour_mode_) {
            case Raw8:
                bit_depth_ = static_cast<uint16_t>(Get_Output_Bits());
                Compute_Ser_Colour_Id();
                if (debayer_.load() && state_->debayer_mode.load() > 0) channels_ = 3;
                break;
            case Rgb24:
                ser_colour_id_ = 100;
                channels_ = 3;
                bit_depth_ = static_cast<uint16_t>(Get_Output_Bits());
                break;
            case Raw16:
                bit_depth_ = 16;
                Compute_Ser_Colour_Id();
                if (debayer_.load() && state_->debayer_mode.load() > 0) channels_ = 3;
                break;
            default:
                ser_colour_id_ = 0;
                channels_ = 1;
                bit_depth_ = static_cast<uint16_t>(Get_Output_Bits());
                break;
        }
        // Stands after the switch so that greyscale wins over each mode: Rgb24 goes from colour id
        // 100 with 3 channels to id 0 with 1.
        if (state_->greyscale.load()) {
            ser_colour_id_ = 0;
            channels_ = 1;
        }
    }

    // The argument is ignored. Raw8 with three channels gives rgb, which Prepare fills from raw8;
    // Raw16 has no 8-bit frame and gives null.
    uint8_t* Get_Frame_8(bool) override {
        return Pick_Frame([this]() -> uint8_t* {
            switch (colour_mode_) {
                case Raw8: return channels_ == 3 ? rgb.data() : raw8.data();
                case Rgb24: return rgb.data();
                case Mono8: return mono.data();
                default: return nullptr;
            }
        });
    }
    uint16_t* Get_Frame_16(bool) override {
        return Pick_Frame([this]() -> uint16_t* {
            if (colour_mode_ != Raw16) return nullptr;
            return channels_ == 3 ? rgb16.data() : raw16.data();
        });
    }

    // The frame the save call offers, by colour mode.
    Korvinex::Frame_To_Save Frame() const {
        // The pointers lead into the engine's own buffers, so they hold one frame's data until the
        // next fetch overwrites it.
        Korvinex::Frame_To_Save f;
        switch (colour_mode_) {
            case Raw8: f.frame_8 = channels_ == 3 ? rgb.data() : raw8.data(); break;
            case Rgb24:
                f.frame_8 = rgb.data();
                // mono stays empty in this mode until Prepare first makes a grey frame; until then
                // the save call gets null for it. frame_8 remains the colour frame either way.
                f.grey = mono.empty() ? nullptr : mono.data();
                break;
            case Raw16: f.frame_16 = channels_ == 3 ? rgb16.data() : raw16.data(); break;
            case Mono8: f.frame_8 = mono.data(); break;
            default: break;
        }
        return f;
    }

    void Save(int frame_time_ms) {
        // A frame time of 20 moves the clock by 20000 microseconds, but with clock_step at 5000 it
        // moves by 5000 whatever the frame time. It moves first, so that the save call already
        // sees the new time.
        clock_now += clock_step.count() > 0 ? clock_step : std::chrono::microseconds(frame_time_ms * 1000);
        Save_Current_Frame(Frame(), frame_time_ms, "STEP_ENGINE", false);
    }
    // The capture's clock: moved on before each save call by clock_step,
    // or by the call's frame time while that is 0.
    std::chrono::steady_clock::time_point clock_now{};
    std::chrono::microseconds clock_step{0};
    // Replaces the base's clock, so that capture times in tests depend on the save calls and not
    // on the speed of the machine.
    std::chrono::steady_clock::time_point Capture_Clock() const override { return clock_now; }
    // Returns once the frames handed to the save handler are written.
    void Wait_For_Writer() {
        if (save_handler_) save_handler_->Update_Container();
    }

    // One turn of the engine's frame loop, as Run_Loop takes them (the
    // loop's start comes before the first); false when the loop is to end.
    bool Turn() {
        // The flag lets the loop's start run before the first turn and not before later ones.
        if (!loop_begun_) Begin_Frame_Loop();
        loop_begun_ = true;
        return Frame_Loop_Turn(Delay_Save_Text, true);
    }

    int Run_Loop() override {
        // Marks the loop as begun, so that a Turn after this run does not start it a second time.
        loop_begun_ = true;
        return Run_Frame_Loop(Delay_Save_Text, true);
    }

    static constexpr const char* Delay_Save_Text = "[STEP_ENGINE] Taking snapshot after delaying";

protected:
    // The family's steps of a turn of the frame loop.
    Fetched Fetch_Frame(std::unique_lock<std::mutex>& frame) override {
        try {
            switch (colour_mode_) {
                case Raw8: processor_->Fetch_Frame_8(raw8.data()); break;
                case Rgb24: processor_->Fetch_Frame_8(rgb.data()); break;
                case Raw16: processor_->Fetch_Frame_16(raw16.data()); break;
                case Mono8: processor_->Fetch_Frame_8(mono.data()); break;
                default: Report_Unsupported_Format(frame); return Fetched::Unsupported;
            }
        } catch (const std::exception& e) {
            // A count other than 0 turns the failure into an exception that leaves this function,
            // as a throw inside a handler is not caught by its own try. With 0 the turn merely has
            // no frame.
            if (Count_Exposure_Failure(frame, e.what(), -1) != 0) throw std::runtime_error(error_text_);
            return Fetched::Failed;
        }
        // Failed fetches have returned before this and do not count. With a limit of 3 the third
        // good fetch lowers running, yet its frame is still returned to be prepared like the
        // others.
        if (turns_before_stop > 0 && ++fetched_ == turns_before_stop) state_->running.store(false);
        return Fetched::Frame;
    }
    void Prepare_Frame() override { Prepare(); }
    void Integrate_Frame() override {
        if (!integration_engine_) return;
        // Under greyscale Rgb24 takes mono, so Prepare must have made the grey frame first, or
        // mono would still be empty or hold the previous frame.
        const uint8_t* f = colour_mode_ == Rgb24 ? (state_->greyscale.load() ? mono.data() : rgb.data())
                           : colour_mode_ == Mono8 ? mono.data()
                                                    : raw8.data();
        integration_engine_->Add_Frame_8(f);
    }
    void Save_Frame(int frame_time_ms) override { Save(frame_time_ms); }
    Korvinex::Frame_To_Save Current_Frame() override { return Frame(); }

private:
    // Works in place in the order measure, flip, hand off. Frame later offers these same buffers,
    // so the save gets the flipped picture. The flip and measure settings are read once, so a
    // change from another thread takes effect with the next frame.
    void Prepare() {
        const int flip = state_->flip_mode.load();
        const bool measure = state_->measure_level.load();
        switch (colour_mode_) {
            case Mono8:
                if (measure) Measure_Mean_8(mono.data(), 1);
                if (flip != 0) Flip_Frame_8(mono.data(), 1, 8, 1, flip);
                Hand_Off_8(mono.data(), 8);
                break;
            case Raw8:
                if (measure) Measure_Mean_8(raw8.data(), 1);
                if (flip != 0) Flip_Frame_8(raw8.data(), 1, 8, 1, flip);
                // The flip has already been done on the raw samples, so rgb is made from the
                // flipped frame and needs no flip of its own.
                if (debayer_.load())
                    Hand_Off_Bayer_8(raw8.data(), rgb.data(), 8, 1);
                else
                    Hand_Off_8(raw8.data(), 8);
                break;
            case Raw16:
                if (measure) Measure_Mean_16(raw16.data(), 1);
                if (flip != 0) Flip_Frame_16(raw16.data(), 1, 16, 2, flip);
                if (debayer_.load())
                    Hand_Off_Bayer_16(raw16.data(), rgb16.data(), 16, 1);
                else
                    Hand_Off_16(raw16.data(), 16);
                break;
            case Rgb24:
                if (measure) Measure_Mean_8(rgb.data(), 1);
                if (state_->greyscale.load()) {
                    // The grey frame goes into mono and is flipped there. The break below skips
                    // the colour exchange, so rgb keeps the blue-first, unflipped frame of the
                    // camera.
                    Rgb_To_Grey(rgb.data(), mono, true);
                    if (flip != 0) Flip_Frame_8(mono.data(), 1, 8, 1, flip);
                    Hand_Off_8(mono.data(), 8);
                    break;
                }
                // Output formats above 2 get red first: the bytes 10, 20, 30 become 30, 20, 10.
                // Writing the bound as i + 2 < size keeps it right for an empty buffer, where size
                // - 2 would wrap round.
                if (state_->output_format.load() > 2)
                    for (size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
                if (flip != 0) Flip_Frame_8(rgb.data(), 3, 8, 3, flip);
                // Source and target are one buffer, as the frame has its three channels already.
                Hand_Off_Bayer_8(rgb.data(), rgb.data(), 8, 0);
                break;
            default: break;
        }
    }

    bool loop_begun_ = false;
    // Counts while turns_before_stop is above 0 and is not reset between runs. After a run of 3
    // frames, another run on the same engine needs a limit above 3 to stop by itself.
    int fetched_ = 0;
};

using Log_Capture = Log_File_Capture;

// One engine with its camera, window and fake parts.
struct Step_Rig {
    Capture_State state;
    Fake_Processor camera;
    Reply_Queue replies;
    Notice_Recorder window;   // main window
    Notice_Recorder capture;  // capture window
    Notice_Recorder motion;   // motion window
    Fake_Maker maker;
    // Declared last and so destroyed first, while the state, camera, replies, windows and maker it
    // was given still exist.
    std::unique_ptr<Step_Engine> engine;

    Step_Rig(uint16_t width = 4, uint16_t height = 3, int mode = Step_Engine::Mono8)
        : camera(width, height, mode) {
        // Done here because the engine reads the camera's set-up in its constructor; for the same
        // reason a test changes the camera before it calls Make.
        if (mode == Step_Engine::Rgb24) camera.channels = 3;
    }

    // The reference is good until the next Make, which replaces the engine.
    Step_Engine& Make() {
        engine = std::make_unique<Step_Engine>(&window, &state, &camera, &replies);
        engine->Set_Capture_Window(&capture);
        engine->Set_Motion_Window(&motion);
        engine->Init_Preview(nullptr, maker);
        return *engine;
    }

    // Fetches and hands off one frame as the loop does, without saving.
    void Fetch_One() {
        // Capturing is lowered for this one turn so that nothing is saved, then put back as the
        // test had it.
        const bool was = state.capturing.load();
        state.capturing.store(false);
        engine->Turn();
        state.capturing.store(was);
    }
};

}  // namespace kvx_test
