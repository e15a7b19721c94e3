// The capture thread's per-frame steps at common frame sizes: flips, grey
// mapping, mean level, and a whole colour frame from preparation to the save
// call while a capture runs. The capture thread must not allocate per frame:
// every benchmark reports the heap allocations of one frame (allocs_per_frame),
// which must be 0 once the first frame has made the buffers.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "../tests/capture/fake_processor.h"
#include "allocation_count.h"
#include "capture/capture_state.h"
#include "capture/engine_parts.h"
#include "capture/video_engine.h"


namespace {

// Parts that do no work of their own, so that only the engine's steps count.
class Quiet_Preview : public Korvinex::Preview_Port {
public:
    void Show_Message(const std::string&, int, int, int) override {}
    void Expire_Frame_Message() override {}
    // Frames are neither copied nor kept: passing the pointer to DoNotOptimize marks it as used,
    // so a hand-off to the preview adds almost nothing to a turn.
    void Take_Frame_8(const uint8_t* f, int, int, uint16_t, uint16_t) override { benchmark::DoNotOptimize(f); }
    void Take_Frame_16(const uint16_t* f, int, int, uint16_t, uint16_t) override { benchmark::DoNotOptimize(f); }
    void Request_Reset() override {}
    void Reinitialise(uint16_t, uint16_t) override {}
    void Stop_Thread() override {}
};

class Quiet_Log : public Korvinex::Capture_Log_Port {
public:
    void Set_Control_Flags(const uint8_t*) override {}
    void Set_Control_Ranges(const int32_t*) override {}
    void Mark_Start() override {}
    void Write_Log(int32_t, int32_t, int32_t, double) override {}
};

// Stands in for the writer during a capture. Frames are dropped, so no disk time enters the
// figures.
class Counting_Save : public Korvinex::Save_Handler_Port {
public:
    void Set_Event_Receiver(wxEvtHandler*) override {}
    void Set_Motion_Detector(Korvinex::Motion_Detector_Port*, bool) override {}
    void Build_Save_Path(int) override {}
    void Open_Writer(const int32_t*, const uint8_t*) override {}
    void Write_Frame_8(const uint8_t* f, int32_t& counter) override {
        benchmark::DoNotOptimize(f);
        // The counter is the caller's own variable, taken by reference; it goes up by one per
        // frame, as if the frame had been written.
        ++counter;
    }
    void Write_Frame_16(const uint16_t* f, int32_t& counter) override {
        benchmark::DoNotOptimize(f);
        ++counter;
    }
    void Finish_Writer(int32_t) override {}
    void Append_Name_Suffix(const std::string&) override {}
    std::string Raw_File_Path() override { return {}; }
};

// Gives the engine a fresh part on each call and passes ownership to it through the unique_ptr.
// The setup arguments are ignored, since the quiet parts need none of them.
class Quiet_Maker : public Korvinex::Engine_Part_Maker {
public:
    std::unique_ptr<Korvinex::Capture_Log_Port> Make_Capture_Log(Capture_State*, Korvinex::Cam_Processor*) override {
        return std::make_unique<Quiet_Log>();
    }
    std::unique_ptr<Korvinex::Preview_Port> Make_Preview(const Korvinex::Preview_Setup&) override {
        return std::make_unique<Quiet_Preview>();
    }
    std::unique_ptr<Korvinex::Save_Handler_Port> Make_Save_Handler(const Korvinex::Save_Setup&) override {
        return std::make_unique<Counting_Save>();
    }
};

// A colour camera delivering blue-first frames, prepared as the families do.
class Bench_Engine : public Korvinex::Video_Engine {
public:
    Bench_Engine(Capture_State* state, kvx_test::Fake_Processor* camera)
        : Video_Engine(nullptr, state, camera, nullptr) {
        // Comes before the buffer is made, because the next line takes its size from frame_width_
        // and frame_height_.
        Setup_From_Processor();
        rgb.assign(static_cast<size_t>(frame_width_) * frame_height_ * 3, 0);
        // The cast keeps the low byte, so values wrap: i = 36 gives 252 and i = 37 gives 259,
        // stored as 3. As 7 is odd, all 256 levels occur before the pattern repeats.
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
        channels_ = 3;
        bit_depth_ = 8;
    }
    int Run_Loop() override { return 0; }
    uint8_t* Get_Frame_8(bool) override { return rgb.data(); }
    uint16_t* Get_Frame_16(bool) override { return nullptr; }
    void Compute_Colour_Mode() override {}

    using Video_Engine::Flip_Frame_8;
    using Video_Engine::Measure_Mean_8;
    using Video_Engine::Rgb_To_Grey;

    // One frame in the engine's order: measure, convert if greyscale is on, flip, hand to the
    // preview, then save. The flip comes before the hand-off, so preview and save are given the
    // same buffers after it. Mode 0 skips the flip.
    void Colour_Turn(int flip_mode) {
        Measure_Mean_8(rgb.data(), 1);
        if (state_->greyscale.load()) {
            // grey is a member, so the storage made in the first greyscale turn is there for the
            // following ones. Only this copy is flipped in this branch; the colour frame stays as
            // it was.
            Rgb_To_Grey(rgb.data(), grey, true);
            if (flip_mode != 0) Flip_Frame_8(grey.data(), 1, 8, 1, flip_mode);
            Hand_Off_8(grey.data(), 8);
        } else {
            if (flip_mode != 0) Flip_Frame_8(rgb.data(), 3, 8, 3, flip_mode);
            Hand_Off_Bayer_8(rgb.data(), rgb.data(), 8, 0);
        }
        Expire_Frame_Message();
        Korvinex::Frame_To_Save frame;
        frame.frame_8 = rgb.data();
        // With greyscale off from the start, grey is never filled, and the save step gets a null
        // pointer.
        frame.grey = grey.empty() ? nullptr : grey.data();
        Save_Current_Frame(frame, 20, "BENCH_ENGINE", false);
    }

    std::vector<uint8_t> rgb;
    std::vector<uint8_t> grey;
};

// The engine holds pointers to state and camera. It is declared last, so it is destroyed first,
// while both still exist; keep that order.
struct Bench_Rig {
    Bench_Rig(uint16_t width, uint16_t height) : camera(width, height, 1) {
        // Set before the engine is made, because the engine's constructor already reads the
        // camera.
        camera.channels = 3;
        engine = std::make_unique<Bench_Engine>(&state, &camera);
        engine->Init_Preview(nullptr, maker);
    }
    Capture_State state;
    kvx_test::Fake_Processor camera;
    Quiet_Maker maker;
    std::unique_ptr<Bench_Engine> engine;
};

void Report(benchmark::State& state, long allocated, uint64_t pixels) {
    // kAvgIterations divides the total by the iterations: 5 allocations in 100 frames show as
    // 0.05, so even a rare one keeps the figure from being 0.
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    // pixels is width times height whatever the channel count, so the byte rate reads as pixels
    // per second: 2073600 for each 1920 x 1080 frame.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pixels));
}

void BM_Flip_Colour(benchmark::State& state) {
    Bench_Rig rig(static_cast<uint16_t>(state.range(0)), static_cast<uint16_t>(state.range(1)));
    const int mode = static_cast<int>(state.range(2));
    rig.engine->Flip_Frame_8(rig.engine->rgb.data(), 3, 8, 3, mode);  // makes the buffer
    const long before = static_cast<long>(kvx_bench::Heap_Allocations());
    for (auto _ : state) {
        rig.engine->Flip_Frame_8(rig.engine->rgb.data(), 3, 8, 3, mode);
        benchmark::ClobberMemory();
    }
    // The difference is worked out before Report is entered, so what Report allocates for its own
    // counter is not included.
    Report(state, static_cast<long>(kvx_bench::Heap_Allocations()) - before, static_cast<uint64_t>(state.range(0)) * state.range(1));
}
// Arguments are width, height and flip mode. The largest frame has 26091648 pixels, or 78274944
// bytes in three channels.
BENCHMARK(BM_Flip_Colour)
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 2})
    ->Args({1920, 1080, 3})
    ->Args({6248, 4176, 3})
    ->Unit(benchmark::kMillisecond);

void BM_Rgb_To_Grey(benchmark::State& state) {
    Bench_Rig rig(static_cast<uint16_t>(state.range(0)), static_cast<uint16_t>(state.range(1)));
    std::vector<uint8_t> grey;
    // This untimed call sizes grey before the count is read; the loop then reuses the same vector.
    rig.engine->Rgb_To_Grey(rig.engine->rgb.data(), grey, true);
    const long before = static_cast<long>(kvx_bench::Heap_Allocations());
    for (auto _ : state) {
        rig.engine->Rgb_To_Grey(rig.engine->rgb.data(), grey, true);
        benchmark::ClobberMemory();
    }
    Report(state, static_cast<long>(kvx_bench::Heap_Allocations()) - before, static_cast<uint64_t>(state.range(0)) * state.range(1));
}
BENCHMARK(BM_Rgb_To_Grey)->Args({1920, 1080})->Args({6248, 4176})->Unit(benchmark::kMillisecond);

void BM_Mean_Level(benchmark::State& state) {
    Bench_Rig rig(static_cast<uint16_t>(state.range(0)), static_cast<uint16_t>(state.range(1)));
    // No call is made beforehand here, so an allocation in the first measurement would be counted.
    const long before = static_cast<long>(kvx_bench::Heap_Allocations());
    for (auto _ : state) rig.engine->Measure_Mean_8(rig.engine->rgb.data(), 3);
    Report(state, static_cast<long>(kvx_bench::Heap_Allocations()) - before, static_cast<uint64_t>(state.range(0)) * state.range(1));
}
BENCHMARK(BM_Mean_Level)->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// One colour frame from preparation to the save call, during a capture
// (greyscale off and on, mirrored).
void BM_Capture_Turn(benchmark::State& state) {
    Bench_Rig rig(1920, 1080);
    // The flags are set before the untimed turn, so that it takes the same branch as the timed
    // ones and makes the buffers they need.
    rig.state.greyscale.store(state.range(0) != 0);
    rig.state.capturing.store(true);
    rig.state.colour_mode_changed.store(false);
    rig.engine->Colour_Turn(1);  // starts the capture and makes the buffers
    const long before = static_cast<long>(kvx_bench::Heap_Allocations());
    for (auto _ : state) rig.engine->Colour_Turn(1);
    Report(state, static_cast<long>(kvx_bench::Heap_Allocations()) - before, 1920ull * 1080);
}
// 0 runs the colour branch of Colour_Turn, 1 the greyscale branch.
BENCHMARK(BM_Capture_Turn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
