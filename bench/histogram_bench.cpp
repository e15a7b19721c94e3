// The histogram's count of one frame on its own thread: 8-bit against 16-bit
// samples, one channel and three, at 1920 x 1080 and 20 megapixels, in
// milliseconds per frame. The histogram counts at most one frame per 20 ms
// turn, so a count well under 20 ms keeps up with any camera. The yardstick
// is a copy of the same frame (memcpy), timed in the same loop: vs_memcpy is
// the count's time over the copy's (the histogram's thread copies each frame
// before it counts it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "display/histogram_counts.h"

namespace {

using namespace Korvinex;

template <typename Sample>
std::vector<Sample> Noise(std::size_t samples, unsigned limit) {
    std::mt19937 random(7);
    std::uniform_int_distribution<unsigned> level(0, limit);
    std::vector<Sample> frame(samples);
    for (Sample& s : frame) s = static_cast<Sample>(level(random));
    return frame;
}

template <typename Sample>
void Count(benchmark::State& state, int channel, int channels) {
    const std::size_t pixels = static_cast<std::size_t>(state.range(0)) * state.range(1);
    const bool sixteen = sizeof(Sample) == 2;
    const std::vector<Sample> frame = Noise<Sample>(pixels * channels, sixteen ? 4095 : 255);
    Histogram_Frame f;
    f.samples = frame.data();
    f.pixels = pixels;
    f.channels = channels;
    f.sample_bytes = sizeof(Sample);
    Histogram_Counter counter;
    counter.Set_Channel(channel);
    const Histogram_Fold fold = Fold_For(sixteen, 0, 12);
    std::vector<Sample> copy(frame.size());
    using Clock = std::chrono::steady_clock;
    Clock::duration count_time{}, copy_time{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        counter.Count(f, fold);
        counter.Scale(Histogram_Mode_Linear);
        benchmark::DoNotOptimize(counter.Values(0).data());
        const auto t1 = Clock::now();
        std::memcpy(copy.data(), frame.data(), frame.size() * sizeof(Sample));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        count_time += t1 - t0;
        copy_time += t2 - t1;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (copy_time.count() > 0)
        state.counters["vs_memcpy"] = std::chrono::duration<double>(count_time).count() /
                                      std::chrono::duration<double>(copy_time).count();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size() * sizeof(Sample)));
}

void BM_Count_Mono8(benchmark::State& s) { Count<uint8_t>(s, Histogram_Channel_Grey, 1); }
void BM_Count_Mono16(benchmark::State& s) { Count<uint16_t>(s, Histogram_Channel_Grey, 1); }
void BM_Count_Rgb8_Three_Colours(benchmark::State& s) { Count<uint8_t>(s, Histogram_Channel_Rgb, 3); }
void BM_Count_Rgb16_Three_Colours(benchmark::State& s) { Count<uint16_t>(s, Histogram_Channel_Rgb, 3); }
void BM_Count_Rgb8_Luminance(benchmark::State& s) { Count<uint8_t>(s, Histogram_Channel_Luminance, 3); }
void BM_Count_Rgb16_Luminance(benchmark::State& s) { Count<uint16_t>(s, Histogram_Channel_Luminance, 3); }

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({1920, 1080})->Args({5472, 3648})->Unit(benchmark::kMillisecond)->UseManualTime();
}

BENCHMARK(BM_Count_Mono8)->Apply(Sizes);
BENCHMARK(BM_Count_Mono16)->Apply(Sizes);
BENCHMARK(BM_Count_Rgb8_Three_Colours)->Apply(Sizes);
BENCHMARK(BM_Count_Rgb16_Three_Colours)->Apply(Sizes);
BENCHMARK(BM_Count_Rgb8_Luminance)->Apply(Sizes);
BENCHMARK(BM_Count_Rgb16_Luminance)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
