// Demosaic and software white balance per frame, side by side with OpenCV's
// Bayer conversion and libdc1394's Bayer functions of the same names, at
// 1920x1080 and 4144x2822, 8 and 16 bits. Times are wall-clock per frame
// (the engine spreads a frame over every core).
#include <benchmark/benchmark.h>

#include "processing/bayer_engine.h"
#include "processing/software_controls.h"

#include <cstdint>
#include <random>
#include <vector>

#include <dc1394/conversions.h>
#include <opencv2/imgproc.hpp>

namespace {

template <typename T>
std::vector<T> Noise_Mosaic(int width, int height, int bits) {
    std::vector<T> raw(static_cast<std::size_t>(width) * height);
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> dist(0, (1 << bits) - 1);
    // A smooth gradient with noise on top, closer to a sky frame than pure noise.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int base = ((x + y) * ((1 << bits) - 1)) / (width + height);
            raw[static_cast<std::size_t>(y) * width + x] = static_cast<T>((base * 3 + dist(rng)) / 4);
        }
    return raw;
}

dc1394bayer_method_t Dc1394_Method(int algorithm) {
    switch (algorithm) {
        case Debayer_Nearest: return DC1394_BAYER_METHOD_NEAREST;
        case Debayer_Bilinear: return DC1394_BAYER_METHOD_BILINEAR;
        case Debayer_Hq_Linear: return DC1394_BAYER_METHOD_HQLINEAR;
        default: return DC1394_BAYER_METHOD_AHD;
    }
}

void Frame_Args(benchmark::internal::Benchmark* b) {
    for (int algorithm : {Debayer_Nearest, Debayer_Bilinear, Debayer_Hq_Linear, Debayer_Ahd}) {
        b->Args({1920, 1080, algorithm});
        b->Args({4144, 2822, algorithm});
    }
    b->ArgNames({"w", "h", "algo"});
    b->UseRealTime();
    b->Unit(benchmark::kMillisecond);
}

void Bilinear_Args(benchmark::internal::Benchmark* b) {
    b->Args({1920, 1080});
    b->Args({4144, 2822});
    b->ArgNames({"w", "h"});
    b->UseRealTime();
    b->Unit(benchmark::kMillisecond);
}

template <typename T>
void Engine_Demosaic(Bayer_Engine& engine, const std::vector<T>& raw, std::vector<T>& rgb, int algorithm,
                     int width, int height) {
    if constexpr (sizeof(T) == 1) {
        engine.Demosaic_8(raw.data(), rgb.data(), Bayer_RGGB, 2, algorithm, static_cast<uint16_t>(width),
                          static_cast<uint16_t>(height), 0, 8);
    } else {
        engine.Demosaic_16(raw.data(), rgb.data(), Bayer_RGGB, 2, algorithm, static_cast<uint16_t>(width),
                           static_cast<uint16_t>(height), 1, 16);
    }
}

// Our engine on every core.
template <typename T>
void BM_Kvx(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const int algorithm = static_cast<int>(state.range(2));
    const std::vector<T> raw = Noise_Mosaic<T>(width, height, sizeof(T) * 8);
    std::vector<T> rgb(raw.size() * 3);
    Bayer_Engine engine;
    Engine_Demosaic(engine, raw, rgb, algorithm, width, height);  // threads and work areas
    for (auto _ : state) {
        Engine_Demosaic(engine, raw, rgb, algorithm, width, height);
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
}

// Our engine on the calling thread only.
template <typename T>
void BM_Kvx_One_Thread(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const int algorithm = static_cast<int>(state.range(2));
    const std::vector<T> raw = Noise_Mosaic<T>(width, height, sizeof(T) * 8);
    std::vector<T> rgb(raw.size() * 3);
    Bayer_Engine engine(1);
    for (auto _ : state) {
        Engine_Demosaic(engine, raw, rgb, algorithm, width, height);
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
}

template <typename T>
void BM_Dc1394(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const int algorithm = static_cast<int>(state.range(2));
    const std::vector<T> raw = Noise_Mosaic<T>(width, height, sizeof(T) * 8);
    std::vector<T> rgb(raw.size() * 3);
    for (auto _ : state) {
        dc1394error_t err;
        if constexpr (sizeof(T) == 1) {
            err = dc1394_bayer_decoding_8bit(raw.data(), rgb.data(), width, height, DC1394_COLOR_FILTER_RGGB,
                                             Dc1394_Method(algorithm));
        } else {
            err = dc1394_bayer_decoding_16bit(raw.data(), rgb.data(), width, height, DC1394_COLOR_FILTER_RGGB,
                                              Dc1394_Method(algorithm), 16);
        }
        if (err != DC1394_SUCCESS) {
            state.SkipWithError("libdc1394 refused the frame");
            break;
        }
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
}

template <typename T>
void BM_OpenCV_Bilinear(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    std::vector<T> raw_data = Noise_Mosaic<T>(width, height, sizeof(T) * 8);
    const int type = sizeof(T) == 1 ? CV_8UC1 : CV_16UC1;
    const cv::Mat raw(height, width, type, raw_data.data());
    cv::Mat rgb;
    cv::cvtColor(raw, rgb, cv::COLOR_BayerBG2RGB);
    for (auto _ : state) {
        cv::cvtColor(raw, rgb, cv::COLOR_BayerBG2RGB);
        benchmark::DoNotOptimize(rgb.data);
        benchmark::ClobberMemory();
    }
}

template <typename T>
void BM_White_Balance(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const bool compensate = state.range(2) != 0;
    const std::vector<T> raw = Noise_Mosaic<T>(width, height, sizeof(T) * 8);
    std::vector<T> rgb(raw.size() * 3);
    Bayer_Engine engine;
    Engine_Demosaic(engine, raw, rgb, Debayer_Bilinear, width, height);
    const std::vector<T> original = rgb;
    Software_Controls controls;
    for (auto _ : state) {
        state.PauseTiming();
        rgb = original;
        state.ResumeTiming();
        if constexpr (sizeof(T) == 1) {
            controls.White_Balance_8(rgb.data(), width, height, 8, 3, compensate);
        } else {
            controls.White_Balance_16(rgb.data(), width, height, 16, 3, compensate);
        }
        benchmark::DoNotOptimize(rgb.data());
    }
}

void White_Balance_Args(benchmark::internal::Benchmark* b) {
    for (int compensate : {0, 1}) {
        b->Args({1920, 1080, compensate});
        b->Args({4144, 2822, compensate});
    }
    b->ArgNames({"w", "h", "compensate"});
    b->UseRealTime();
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Kvx, uint8_t)->Apply(Frame_Args);
BENCHMARK_TEMPLATE(BM_Kvx_One_Thread, uint8_t)->Apply(Frame_Args);
BENCHMARK_TEMPLATE(BM_Dc1394, uint8_t)->Apply(Frame_Args);
BENCHMARK_TEMPLATE(BM_OpenCV_Bilinear, uint8_t)->Apply(Bilinear_Args);
BENCHMARK_TEMPLATE(BM_Kvx, uint16_t)->Apply(Frame_Args);
BENCHMARK_TEMPLATE(BM_Kvx_One_Thread, uint16_t)->Apply(Frame_Args);
BENCHMARK_TEMPLATE(BM_Dc1394, uint16_t)->Apply(Frame_Args);
BENCHMARK_TEMPLATE(BM_OpenCV_Bilinear, uint16_t)->Apply(Bilinear_Args);
BENCHMARK_TEMPLATE(BM_White_Balance, uint8_t)->Apply(White_Balance_Args);
BENCHMARK_TEMPLATE(BM_White_Balance, uint16_t)->Apply(White_Balance_Args);

BENCHMARK_MAIN();
