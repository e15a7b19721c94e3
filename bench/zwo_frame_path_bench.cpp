// The ZWO frame path with the stand-in camera delivering frames at once:
// frames per second and heap allocations per frame (the goal is none).
//
// Processor: the fetch (the library's copy of the frame included), the
// software controls on 8-bit frames and the 16-bit unpacking.
// Allocations are counted by the global operator new below.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "cameras/vendor/zwo_processor.h"
#include "capture/capture_state.h"
#include "capture/lookup_tables_fixture.h"
#include "kvx_sim_control.h"

namespace {
// Times the fetching of frames through the processor from a simulated camera and counts the heap
// allocations made meanwhile. The replaced global new operators add to one process-wide counter,
// so allocations by other threads count as well. A benchmark body builds a Bench_Camera, fetches
// one frame untimed, reads the counter, runs the timed loop and passes the difference to Report.
// The camera has to be streaming before the first fetch, which is why its constructor does the
// whole setup.
std::atomic<unsigned long long> Allocations{0};
}  // namespace

// Kept out of line, so that the compiler does not pair a new-expression with
// the free() inside.
[[gnu::noinline]] void* Counted_Allocation(std::size_t size) noexcept {
    // Relaxed order is enough, as the counter guards no other data.
    Allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which operator new would turn into bad_alloc, so a size of 0 asks
    // for one byte.
    return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] void Counted_Release(void* p) noexcept { std::free(p); }

void* operator new(std::size_t size) {
    if (void* p = Counted_Allocation(size)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Counted_Allocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Counted_Allocation(size);
}
void operator delete(void* p) noexcept { Counted_Release(p); }
void operator delete[](void* p) noexcept { Counted_Release(p); }
void operator delete(void* p, std::size_t) noexcept { Counted_Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Counted_Release(p); }

namespace {

using kvx_sim::Maker;

// A camera of the given size whose frames are ready at once.
kvx_sim::Camera_Model Instant_Camera(int width, int height) {
    // A copy of the first catalogue entry, so the catalogue must not be empty; fields not set
    // below keep that entry's values.
    kvx_sim::Camera_Model m = kvx_sim::Catalogue(Maker::Zwo_Asi).front();
    m.name = "Bench ASI";
    m.width = width;
    m.height = height;
    m.adc_bits = 14;
    m.exposure_min_us = 1;
    m.readout_mb_per_s = 1e9;
    return m;
}

struct Bench_Camera {
    // The processor is given pointers to state and tables. Declared before it, they are destroyed
    // after it.
    Capture_State state;
    kvx_test::Lookup_Table_Store tables;
    Korvinex::zwo_Processor processor;
    uint16_t brightest = 0;
    uint16_t dimmest = 0;

    Bench_Camera(int width, int height, int row, bool software_controls) {
        kvx_sim::Reset();
        // The list holds this one camera, so index 0 below opens it.
        kvx_sim::Set_Cameras(Maker::Zwo_Asi, {Instant_Camera(width, height)});
        processor.Set_Capture_State(&state);
        processor.Set_Lookup_Tables(&tables.tables);
        state.software_controls_saved = software_controls;
        state.software_gain = 1.2f;
        state.software_gamma = 12;
        state.software_brightness = 270;
        state.software_contrast = 260;
        processor.Count_Cameras();
        processor.Open_Camera(0);
        processor.Discover_Pixel_Formats();
        processor.Select_Pixel_Format(row);
        processor.Set_Frame_Size(static_cast<uint16_t>(width), static_cast<uint16_t>(height), 1);
        // The format code is not the row number: row 2 (RGB24) needs 3 bytes per pixel, which goes
        // with code 1, and code 2 takes 2.
        const int code = processor.Get_Pixel_Format();
        processor.Set_Buffer_Size(code == 1 ? 3 : code == 2 ? 2 : 1);
        // The addresses are handed to the processor, so both values are members and not locals of
        // the constructor.
        if (code == 2) processor.Alloc_Raw16_Buffer(&brightest, &dimmest, true);
        processor.Set_Exposure(1);
        bool retry = false;
        processor.Apply_Frame_Setup(retry);
        processor.Start_Streaming();
    }
    ~Bench_Camera() {
        // The loop is ended and the camera closed before the simulator is reset beneath them. The
        // library may run a benchmark body several times, and each run starts from a reset
        // simulator.
        processor.End_Camera_Loop(1);
        processor.Close_Camera();
        kvx_sim::Reset();
    }
};

void Report(benchmark::State& state, unsigned long long allocations, double pixels) {
    state.SetItemsProcessed(state.iterations());  // items per second = frames per second
    // An average over the run: one allocation in 1000 frames shows as 0.001.
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    // The rate is pixels per second and kInvert turns it into seconds per pixel. 1000 frames of
    // 1920 x 1080 in one second give 2.07e9 pixels per second, or about 0.48 ns each.
    state.counters["ns_per_pixel"] = benchmark::Counter(
        pixels * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Rows of a colour camera: 0 RAW 8, 1 RAW 16, 2 RGB24, 3 Y800.
void Processor_Fetch_8(benchmark::State& state, int row, bool software_controls) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    Bench_Camera camera(width, height, row, software_controls);
    // The cast comes first so that the product is formed in size_t; RGB24 at 1920 x 1080 takes
    // 6,220,800 bytes.
    const size_t bytes = static_cast<size_t>(width) * height * (row == 2 ? 3 : 1);
    std::vector<uint8_t> frame(bytes);
    camera.processor.Fetch_Frame_8(frame.data());  // the library draws its scene once
    // Read after the vector and the first fetch, whose allocations would otherwise be charged to
    // the loop.
    const unsigned long long before = Allocations.load();
    for (auto _ : state) {
        camera.processor.Fetch_Frame_8(frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    // The counter is read before Report is entered, so the entries Report adds to the counters are
    // left out.
    Report(state, Allocations.load() - before, static_cast<double>(width) * height);
}

void Processor_Fetch_16(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    // Row 1 makes the constructor allocate the 16-bit buffer.
    Bench_Camera camera(width, height, 1, false);
    std::vector<uint16_t> frame(static_cast<size_t>(width) * height);
    camera.processor.Fetch_Frame_16(frame.data());
    const unsigned long long before = Allocations.load();
    for (auto _ : state) {
        camera.processor.Fetch_Frame_16(frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    Report(state, Allocations.load() - before, static_cast<double>(width) * height);
}

void BM_Processor_Raw8(benchmark::State& s) { Processor_Fetch_8(s, 0, false); }
// Same format and sizes as the benchmark above, so the difference in time is the cost of the
// software controls.
void BM_Processor_Raw8_Software_Controls(benchmark::State& s) { Processor_Fetch_8(s, 0, true); }
void BM_Processor_Rgb24_Software_Controls(benchmark::State& s) { Processor_Fetch_8(s, 2, true); }
void BM_Processor_Raw16_Unpack(benchmark::State& s) { Processor_Fetch_16(s); }

void Sizes(benchmark::internal::Benchmark* b) {
    // Width and height arrive as range(0) and range(1). Rates use wall-clock time, so waiting and
    // work on other threads are included.
    b->Args({1920, 1080})->Args({4144, 2822})->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK(BM_Processor_Raw8)->Apply(Sizes);
BENCHMARK(BM_Processor_Raw8_Software_Controls)->Apply(Sizes);
BENCHMARK(BM_Processor_Rgb24_Software_Controls)->Apply(Sizes);
BENCHMARK(BM_Processor_Raw16_Unpack)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
