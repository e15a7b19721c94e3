// Motion detection runs on the capture thread for every frame a gated capture
// is about to write: the measure of a 1920 x 1080 8-bit frame (grey image,
// compare, count and, in the dynamic mode, the new reference) must stay well
// under a millisecond, without allocation after the first frames: every row
// reports the heap allocations of the detector's calls per frame
// (allocs_per_frame). The frames here alternate between still and moving, so
// a run sees one start of a detection, whose log line allocates once: a run
// of n frames shows 1/n, anything more is an allocation per frame. Full and
// scaled frames, one and three samples.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "allocation_count.h"
#include "capture/capture_state.h"
#include "processing/motion_detector.h"


namespace {

void BM_Motion_Measure(benchmark::State& run) {
    const uint16_t width = uint16_t(run.range(0));
    const uint16_t height = uint16_t(run.range(1));
    const int channels = int(run.range(2));
    Capture_State state;
    Motion_Settings& settings = state.Make_Motion_Settings();
    settings.performance = int32_t(run.range(3));
    settings.sensitivity = 1000;
    Korvinex::Motion_Detector detector(width, height, &state, nullptr);
    // Two frames that differ in a moving band, so that both answers occur.
    const std::size_t samples = std::size_t(width) * height * channels;
    std::vector<uint8_t> frames[2] = {std::vector<uint8_t>(samples), std::vector<uint8_t>(samples)};
    for (std::size_t i = 0; i < samples; ++i) {
        frames[0][i] = uint8_t(i * 7);
        frames[1][i] = uint8_t(i * 7 + ((i / 4096) % 3 == 0 ? 60 : 0));
    }
    int turn = 0;
    bool seen = false;
    // The first two frames make the detector's buffers (the second its
    // reference).
    for (int warm = 0; warm < 2; ++warm) {
        detector.Load_Frame(frames[1].data(), channels);
        seen ^= detector.Detect();
    }
    // Counted around the detector's calls alone: the benchmark's own
    // bookkeeping may allocate.
    long allocated = 0;
    for (auto _ : run) {
        const long before = static_cast<long>(kvx_bench::Heap_Allocations());
        detector.Load_Frame(frames[turn].data(), channels);
        seen ^= detector.Detect();
        allocated += static_cast<long>(kvx_bench::Heap_Allocations()) - before;
        turn ^= 1;
    }
    run.counters["allocs_per_frame"] = double(allocated) / double(run.iterations() > 0 ? run.iterations() : 1);
    benchmark::DoNotOptimize(seen);
    run.SetBytesProcessed(int64_t(run.iterations()) * int64_t(samples));
}
BENCHMARK(BM_Motion_Measure)
    ->ArgNames({"width", "height", "channels", "scaled"})
    ->Args({1920, 1080, 1, 0})
    ->Args({1920, 1080, 3, 0})
    ->Args({1920, 1080, 1, 1})
    ->Args({1920, 1080, 3, 1})
    ->Args({4144, 2822, 1, 0})
    ->Args({4144, 2822, 1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
