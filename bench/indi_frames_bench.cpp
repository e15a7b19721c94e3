// The per-frame work of an INDI camera's image: the decode of the FITS BLOB
// into the engine's frame, with its header checked against the frame, for a
// 1280 x 1024 and a 6248 x 4176 16-bit sensor and a 1920 x 1080 RGB camera,
// plain and tile-compressed (RICE_1, one row a tile, as drivers send
// ".fits.fz"). The frame buffer is made by the first decode and reused;
// frames per second are the items processed per second, and
// allocations_per_frame the heap allocations a decode makes once the
// first one is done.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "allocation_count.h"
#include "fits_image.h"
#include "indi/indi_frame_decoder.h"
#include "support/fits_images.h"

namespace {

using kvx_bench::Fits_Image;

void Decode_16(benchmark::State& state) {
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    const auto image = Fits_Image(w, h, 1, 16);
    Korvinex_INDI::Frame_Decoder decoder;
    uint16_t* frame = nullptr;
    int count = 0;
    for (auto _ : state) {
        const std::string refusal =
            decoder.Decode_16(image.data(), image.size(), {w, h, Korvinex_INDI::Pixel_Mono_16}, frame, count);
        if (!refusal.empty()) state.SkipWithError(refusal.c_str());
        benchmark::DoNotOptimize(frame);
    }
    delete[] frame;
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(w) * h * 2);
}
BENCHMARK(Decode_16)->Args({1280, 1024})->Args({6248, 4176})->Unit(benchmark::kMillisecond);

void Decode_Rgb_24(benchmark::State& state) {
    const int w = 1920;
    const int h = 1080;
    const auto image = Fits_Image(w, h, 3, 8);
    Korvinex_INDI::Frame_Decoder decoder;
    uint8_t* frame = nullptr;
    int count = 0;
    for (auto _ : state) {
        const std::string refusal =
            decoder.Decode_8(image.data(), image.size(), {w, h, Korvinex_INDI::Pixel_Rgb_24}, frame, count);
        if (!refusal.empty()) state.SkipWithError(refusal.c_str());
        benchmark::DoNotOptimize(frame);
    }
    delete[] frame;
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(w) * h * 3);
}
BENCHMARK(Decode_Rgb_24)->Unit(benchmark::kMillisecond);

void Decode_Compressed_16(benchmark::State& state) {
    kvx_test::Tiled_Fits_Shape shape;
    shape.width = int(state.range(0));
    shape.height = int(state.range(1));
    shape.image_type = USHORT_IMG;
    const auto image = kvx_test::Tiled_Fits(shape);
    if (image.empty()) {
        state.SkipWithError("CFITSIO could not make the image");
        return;
    }
    Korvinex_INDI::Frame_Decoder decoder;
    uint16_t* frame = nullptr;
    int count = 0;
    const Korvinex_INDI::Frame_Request request{shape.width, shape.height, Korvinex_INDI::Pixel_Mono_16};
    decoder.Decode_16(image.data(), image.size(), request, frame, count);
    const unsigned long long before = kvx_bench::Heap_Allocations();
    for (auto _ : state) {
        const std::string refusal = decoder.Decode_16(image.data(), image.size(), request, frame, count);
        if (!refusal.empty()) state.SkipWithError(refusal.c_str());
        benchmark::DoNotOptimize(frame);
    }
    state.counters["allocations_per_frame"] =
        double(kvx_bench::Heap_Allocations() - before) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["compressed_bytes"] = double(image.size());
    delete[] frame;
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(shape.width) * shape.height * 2);
}
BENCHMARK(Decode_Compressed_16)->Args({1280, 1024})->Args({6248, 4176})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
