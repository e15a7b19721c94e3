// The per-frame work of an INDI camera's image: the decode of the FITS BLOB
// into the engine's frame, with its header checked against the frame, for a
// 1280 x 1024 and a 6248 x 4176 16-bit sensor and a 1920 x 1080 RGB camera.
// The frame buffer is made by the first decode and reused; frames per second
// are the items processed per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "indi/indi_frame_decoder.h"

namespace {

// A FITS file as a camera driver sends it: header, big-endian samples.
std::vector<uint8_t> Fits(int width, int height, int planes, int bits) {
    std::string header;
    const auto card = [&](const char* key, const std::string& value) {
        char text[81];
        std::snprintf(text, sizeof text, "%-8s= %20s", key, value.c_str());
        std::string line(text);
        header += line + std::string(80 - line.size(), ' ');
    };
    card("SIMPLE", "T");
    card("BITPIX", std::to_string(bits));
    card("NAXIS", planes == 3 ? "3" : "2");
    card("NAXIS1", std::to_string(width));
    card("NAXIS2", std::to_string(height));
    if (planes == 3) card("NAXIS3", "3");
    if (bits == 16) card("BZERO", "32768");
    header += "END" + std::string(77, ' ');
    header.resize((header.size() + 2879) / 2880 * 2880, ' ');
    std::vector<uint8_t> file(header.begin(), header.end());
    const size_t bytes = size_t(width) * height * planes * (bits / 8);
    for (size_t i = 0; i < bytes; ++i) file.push_back(uint8_t(i * 7 + (i >> 11)));
    file.resize((file.size() + 2879) / 2880 * 2880, 0);
    return file;
}

void Decode_16(benchmark::State& state) {
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    const auto image = Fits(w, h, 1, 16);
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
    const auto image = Fits(w, h, 3, 8);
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

}  // namespace

BENCHMARK_MAIN();
