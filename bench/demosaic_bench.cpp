// Demosaic and software white balance per frame, side by side with OpenCV's
// Bayer conversion and libdc1394's Bayer functions of the same names, at
// 1920x1080 and 4144x2822, 8 and 16 bits. Times are wall-clock per frame
// (the engine spreads a frame over every core). libdc1394 works on one
// thread: every kvx row also times libdc1394 on the same frame in the same
// loop and reports vs_libdc1394 (libdc1394's time over ours), on every core
// (kvx) and on one thread (kvx_one_thread) — the second is the like-for-like
// figure.
#include <benchmark/benchmark.h>

#include "processing/bayer_engine.h"
#include "processing/software_controls.h"

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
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

template <typename T>
bool Dc1394_Demosaic(const std::vector<T>& raw, std::vector<T>& rgb, int width, int height, int algorithm) {
    dc1394error_t err;
    if constexpr (sizeof(T) == 1) {
        err = dc1394_bayer_decoding_8bit(raw.data(), rgb.data(), width, height, DC1394_COLOR_FILTER_RGGB,
                                         Dc1394_Method(algorithm));
    } else {
        err = dc1394_bayer_decoding_16bit(raw.data(), rgb.data(), width, height, DC1394_COLOR_FILTER_RGGB,
                                          Dc1394_Method(algorithm), 16);
    }
    return err == DC1394_SUCCESS;
}

// Our engine; threads 0 uses every core, 1 only the calling thread. Each
// turn also runs libdc1394 on the same frame, timed apart: vs_libdc1394.
template <typename T>
void BM_Kvx(benchmark::State& state, int width, int height, int algorithm, unsigned threads) {
    using Clock = std::chrono::steady_clock;
    const std::vector<T> raw = Noise_Mosaic<T>(width, height, sizeof(T) * 8);
    std::vector<T> rgb(raw.size() * 3);
    std::vector<T> theirs(raw.size() * 3);
    Bayer_Engine engine(threads);
    Engine_Demosaic(engine, raw, rgb, algorithm, width, height);  // threads and work areas
    bool compared = true;
    Clock::duration ours{}, dc1394{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Engine_Demosaic(engine, raw, rgb, algorithm, width, height);
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        if (compared) compared = Dc1394_Demosaic(raw, theirs, width, height, algorithm);
        benchmark::DoNotOptimize(theirs.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        ours += t1 - t0;
        dc1394 += t2 - t1;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (compared && ours.count() > 0)
        state.counters["vs_libdc1394"] =
            std::chrono::duration<double>(dc1394).count() / std::chrono::duration<double>(ours).count();
}

template <typename T>
void BM_Dc1394(benchmark::State& state, int width, int height, int algorithm) {
    const std::vector<T> raw = Noise_Mosaic<T>(width, height, sizeof(T) * 8);
    std::vector<T> rgb(raw.size() * 3);
    for (auto _ : state) {
        if (!Dc1394_Demosaic(raw, rgb, width, height, algorithm)) {
            state.SkipWithError("libdc1394 refused the frame");
            break;
        }
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
}

template <typename T>
void BM_OpenCV_Bilinear(benchmark::State& state, int width, int height) {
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

// The software white balance on every core (threads 0) or on the calling
// thread alone (1).
template <typename T>
void BM_White_Balance(benchmark::State& state, int width, int height, bool compensate, unsigned threads) {
    const std::vector<T> raw = Noise_Mosaic<T>(width, height, sizeof(T) * 8);
    std::vector<T> rgb(raw.size() * 3);
    Bayer_Engine engine;
    Engine_Demosaic(engine, raw, rgb, Debayer_Bilinear, width, height);
    const std::vector<T> original = rgb;
    Software_Controls controls(threads);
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

const char* Algorithm_Name(int algorithm) {
    switch (algorithm) {
        case Debayer_Nearest: return "nearest";
        case Debayer_Bilinear: return "bilinear";
        case Debayer_Hq_Linear: return "hq_linear";
        default: return "ahd";
    }
}

// Wall-clock time per frame: the engine spreads a frame over every core.
void Timed(benchmark::internal::Benchmark* b) {
    b->UseRealTime();
    b->Unit(benchmark::kMillisecond);
}

// The same, for rows that time their own part of each turn.
void Timed_By_Hand(benchmark::internal::Benchmark* b) {
    b->UseManualTime();
    b->Unit(benchmark::kMillisecond);
}

template <typename T>
void Register_Depth() {
    const std::string depth = sizeof(T) == 1 ? "8bit" : "16bit";
    for (const auto& size : {std::pair<int, int>{1920, 1080}, std::pair<int, int>{4144, 2822}}) {
        const int w = size.first, h = size.second;
        const std::string frame = std::to_string(w) + "x" + std::to_string(h);
        for (int algorithm : {Debayer_Nearest, Debayer_Bilinear, Debayer_Hq_Linear, Debayer_Ahd}) {
            const std::string stem = std::string("demosaic/") + depth + "/" + frame + "/" + Algorithm_Name(algorithm);
            Timed_By_Hand(benchmark::RegisterBenchmark((stem + "/kvx").c_str(), BM_Kvx<T>, w, h, algorithm, 0u));
            Timed_By_Hand(
                benchmark::RegisterBenchmark((stem + "/kvx_one_thread").c_str(), BM_Kvx<T>, w, h, algorithm, 1u));
            Timed(benchmark::RegisterBenchmark((stem + "/libdc1394").c_str(), BM_Dc1394<T>, w, h, algorithm));
            if (algorithm == Debayer_Bilinear)
                Timed(benchmark::RegisterBenchmark((stem + "/opencv").c_str(), BM_OpenCV_Bilinear<T>, w, h));
        }
    }
    for (const auto& size : {std::pair<int, int>{1920, 1080}, std::pair<int, int>{4144, 2822}})
        for (bool compensate : {false, true}) {
            const std::string name = std::string("white_balance/") + depth + "/" + std::to_string(size.first) + "x" +
                                     std::to_string(size.second) + (compensate ? "/compensated" : "/plain");
            for (const auto& variant : {std::pair<const char*, unsigned>{"", 0u}, {"/one_thread", 1u}})
                Timed(benchmark::RegisterBenchmark((name + variant.first).c_str(), BM_White_Balance<T>, size.first,
                                                   size.second, compensate, variant.second));
        }
}

}  // namespace

int main(int argc, char** argv) {
    Register_Depth<uint8_t>();
    Register_Depth<uint16_t>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
