// Frame integration on the capture thread: adding one 8-bit frame to the
// 16-bit sums must be one pass without allocation, at the frame rate of the
// camera; the preview's picture of a completed cycle runs once per cycle.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "capture/capture_state.h"
#include "display/preview_screen.h"
#include "display/frame_integration.h"

namespace {

void BM_Add_Frame(benchmark::State& run) {
    const uint16_t width = static_cast<uint16_t>(run.range(0));
    const uint16_t height = static_cast<uint16_t>(run.range(1));
    const int channels = static_cast<int>(run.range(2));
    Capture_State state;
    auto integration = Korvinex::Make_Frame_Integration(&state, nullptr);
    integration->Set_Frame_Count(250);
    integration->Allocate(width, height, channels);
    const std::vector<uint8_t> frame(size_t(width) * height * size_t(channels), 1);
    int added = 0;
    for (auto _ : run) {
        integration->Add_Frame_8(frame.data());
        if (++added == 249) {
            integration->Reset();
            added = 0;
        }
    }
    run.SetBytesProcessed(int64_t(run.iterations()) * int64_t(frame.size()));
}
BENCHMARK(BM_Add_Frame)->Args({1920, 1080, 1})->Args({1920, 1080, 3})->Args({640, 480, 1});

void BM_Show_Cycle(benchmark::State& run) {
    const int transform = static_cast<int>(run.range(0));
    Capture_State state;
    state.display_transform.exchange(transform);
    state.capturing.exchange(true);  // the picture does not restart the cycle
    std::unique_ptr<Korvinex::Integration_Port> slot =
        Korvinex::Make_Frame_Integration(&state, nullptr);
    auto display = Korvinex::Make_Integration_Display(&slot);
    slot->Set_Frame_Count(2);
    slot->Allocate(1920, 1080, 1);
    std::vector<uint8_t> frame(size_t(1920) * 1080);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i);
    slot->Add_Frame_8(frame.data());
    slot->Add_Frame_8(frame.data());
    uint8_t seen = 0;
    for (auto _ : run) {
        display->Draw_Result([&](const uint8_t* image) { seen ^= image[0]; });
        benchmark::DoNotOptimize(seen);
    }
}
BENCHMARK(BM_Show_Cycle)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
