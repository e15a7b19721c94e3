// Realtime calibration on the capture thread: a dark and a flat applied to a
// 4144 x 2822 frame must cost no more than two copies of that frame
// (each row's counter copies, against a memcpy in the same loop; BM_Frame_Copy
// alone for reference), so that calibration never lowers the
// frame rate of a camera the rest of the frame path keeps up with. Times are
// wall-clock per frame: the engine spreads a large frame over every core.
// Gathering calibration frames adds every frame to the sums, on the same
// thread.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "processing/calibration_engine.h"

namespace {

constexpr uint16_t Width = 4144;
constexpr uint16_t Height = 2822;

template <typename T>
std::vector<T> Noise_Frame(std::size_t samples, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> level(0, sizeof(T) == 1 ? 255 : 65535);
    std::vector<T> frame(samples);
    for (T& sample : frame) sample = static_cast<T>(level(random));
    return frame;
}

// A dark of a few hundred levels and a flat of +-20 % vignetting. Made from
// frames (from_frames), as the calibration dialog makes them: the dark's
// levels are a dark frame's samples, the flat's multipliers the median over
// a flat frame's sample of the frame's depth. Otherwise every multiplier is
// a different number: a flat the engine must read in its full form (eight
// bytes per sample), as it read every flat before.
template <typename T>
void Install_Masters(Calibration_Engine& engine, std::size_t samples, bool from_frames) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> dark(0, 400);
    std::uniform_real_distribution<double> flat(0.8, 1.2);
    const double median = sizeof(T) == 1 ? 200.0 : 40000.0;
    std::vector<int32_t> levels(samples);
    std::vector<double> multipliers(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        levels[i] = dark(random);
        multipliers[i] = from_frames ? median / std::floor(median * flat(random)) : flat(random);
    }
    engine.Set_Dark_Master(std::move(levels));
    engine.Set_Flat_Master(std::move(multipliers));
}

template <typename T>
void BM_Frame_Copy(benchmark::State& run) {
    const int channels = static_cast<int>(run.range(0));
    const std::size_t samples = std::size_t{Width} * Height * channels;
    const std::vector<T> frame = Noise_Frame<T>(samples, 1);
    std::vector<T> copy(samples);
    for (auto _ : run) {
        std::memcpy(copy.data(), frame.data(), samples * sizeof(T));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    run.SetBytesProcessed(int64_t(run.iterations()) * int64_t(samples * sizeof(T)));
}

// The frame is corrected in place each turn, as the hand-off does; the dark
// and flat keep its values spread, so the same frame serves every turn. Each
// turn also copies the frame (memcpy, one thread), timed apart: copies is
// the correction's time over the copy's, the figure to hold to the goal.
template <typename T>
void BM_Dark_Flat(benchmark::State& run) {
    using Clock = std::chrono::steady_clock;
    const int channels = static_cast<int>(run.range(0));
    const unsigned threads = static_cast<unsigned>(run.range(1));
    const bool from_frames = run.range(2) != 0;
    const std::size_t samples = std::size_t{Width} * Height * channels;
    Calibration_Engine engine(nullptr, Width, Height, channels, sizeof(T) * 8, nullptr, threads);
    Install_Masters<T>(engine, samples, from_frames);
    std::vector<T> frame = Noise_Frame<T>(samples, 2);
    std::vector<T> copy(samples);
    Clock::duration corrected{}, copied{};
    for (auto _ : run) {
        const auto t0 = Clock::now();
        if constexpr (sizeof(T) == 1)
            engine.Apply_Dark_Flat_8(frame.data(), 1);
        else
            engine.Apply_Dark_Flat_16(frame.data(), 1);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(copy.data(), frame.data(), samples * sizeof(T));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        corrected += t1 - t0;
        copied += t2 - t1;
        run.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    run.SetBytesProcessed(int64_t(run.iterations()) * int64_t(samples * sizeof(T)));
    if (copied.count() > 0)
        run.counters["copies"] =
            std::chrono::duration<double>(corrected).count() / std::chrono::duration<double>(copied).count();
}

void BM_Accumulate_16(benchmark::State& run) {
    const std::size_t samples = std::size_t{Width} * Height;
    Calibration_Engine engine(nullptr, Width, Height, 1, 16, nullptr, 0);
    const std::vector<uint16_t> frame = Noise_Frame<uint16_t>(samples, 3);
    int added = 0;
    for (auto _ : run) {
        engine.Accumulate_16(frame.data());
        if (++added == 60000) {  // the sums hold 65537 full-scale frames
            run.PauseTiming();
            engine.Average_16();
            added = 0;
            run.ResumeTiming();
        }
    }
    run.SetBytesProcessed(int64_t(run.iterations()) * int64_t(samples * 2));
}

// Arguments: channels; for the corrections also threads (0 every core, 1 the
// capture thread alone) and the masters (1 made from frames, 0 a flat of
// different multipliers everywhere).
BENCHMARK_TEMPLATE(BM_Frame_Copy, uint16_t)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Dark_Flat, uint16_t)
    ->Args({1, 0, 1})
    ->Args({1, 1, 1})
    ->Args({3, 0, 1})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_TEMPLATE(BM_Frame_Copy, uint8_t)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Dark_Flat, uint8_t)
    ->Args({1, 0, 1})
    ->Args({1, 1, 1})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_Accumulate_16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
