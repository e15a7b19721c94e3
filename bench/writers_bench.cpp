// Writer throughput against plain sequential writes of the same bytes, in
// the same run and to the same folder: the container formats should cost
// little more than the bytes themselves (goal: at least 0.9 of the plain rate).
//
// Each run writes groups of frames into a fresh file and removes it, so the
// disk does not fill. Compare bytes_per_second of BM_Plain_Write and the
// writer with the same arguments.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "capture/capture_state.h"
#include "core/records.h"
#include "output/avi_processor.h"
#include "output/fits_processor.h"
#include "output/ser_processor.h"

namespace {

constexpr int Frames_Per_File = 64;

std::string Bench_Dir() {
    static std::string dir = [] {
        const char* base = std::getenv("KVX_BENCH_DIR");
        std::string d = std::string(base ? base : "/tmp") + "/kvx_writers_bench";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

Capture_Settings Bench_Settings(const char* extension) {
    Capture_Settings s;
    s.path = Bench_Dir();
    s.Sub_Folder.clear();
    s.prefix = "Bench";
    s.extension = extension;
    s.index = 1;
    s.timestamp_toggle = false;
    s.ser_time_stamps = true;
    s.avi_frame_rate = 30;
    return s;
}

void Remove_All() {
    for (const auto& entry : std::filesystem::directory_iterator(Bench_Dir())) std::filesystem::remove(entry.path());
}

// args: width, height, bytes per sample, planes
std::size_t Frame_Bytes(const benchmark::State& state) {
    return std::size_t(state.range(0)) * state.range(1) * state.range(2) * state.range(3);
}

void BM_Plain_Write(benchmark::State& state) {
    std::vector<uint8_t> frame(Frame_Bytes(state), 0x5A);
    const std::string path = Bench_Dir() + "/plain.raw";
    int fd = -1;
    int in_file = Frames_Per_File;
    for (auto _ : state) {
        if (in_file == Frames_Per_File) {
            if (fd >= 0) ::close(fd);
            state.PauseTiming();
            ::unlink(path.c_str());
            state.ResumeTiming();
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            in_file = 0;
        }
        if (::write(fd, frame.data(), frame.size()) != ssize_t(frame.size())) state.SkipWithError("write failed");
        ++in_file;
    }
    ::close(fd);
    ::unlink(path.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}

void BM_Ser_Write(benchmark::State& state) {
    Remove_All();
    Capture_Settings settings = Bench_Settings(".ser");
    const uint16_t w = uint16_t(state.range(0)), h = uint16_t(state.range(1));
    const bool wide = state.range(2) == 2;
    std::vector<uint8_t> frame8(Frame_Bytes(state), 0x5A);
    std::vector<uint16_t> frame16(Frame_Bytes(state) / 2, 0x1234);
    std::string error;
    std::unique_ptr<Korvinex::SER_Processor> ser;
    int in_file = Frames_Per_File;
    for (auto _ : state) {
        if (in_file == Frames_Per_File) {
            if (ser) ser->Close_Container(in_file);
            ser.reset();
            state.PauseTiming();
            Remove_All();
            state.ResumeTiming();
            ser = std::make_unique<Korvinex::SER_Processor>(&settings, w, h, state.range(3) == 3 ? 100 : 0,
                                                            wide ? 16 : 8, &error);
            if (!ser->Open_Container()) state.SkipWithError(error.c_str());
            in_file = 0;
        }
        const bool ok = wide ? ser->Write_Frame_16(frame16.data()) : ser->Write_Frame_8(frame8.data());
        if (!ok) state.SkipWithError(error.c_str());
        ++in_file;
    }
    if (ser) ser->Close_Container(in_file);
    ser.reset();
    Remove_All();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Frame_Bytes(state)));
}

void BM_Avi_Write(benchmark::State& state) {
    Remove_All();
    Capture_Settings settings = Bench_Settings(".avi");
    const uint16_t w = uint16_t(state.range(0)), h = uint16_t(state.range(1));
    const uint16_t planes = uint16_t(state.range(3));
    std::vector<uint8_t> frame(Frame_Bytes(state), 0x5A);
    std::string error;
    std::unique_ptr<Korvinex::AVI_Processor> avi;
    int in_file = Frames_Per_File;
    for (auto _ : state) {
        if (in_file == Frames_Per_File) {
            if (avi) avi->Close_Container(in_file);
            avi.reset();
            state.PauseTiming();
            Remove_All();
            state.ResumeTiming();
            avi = std::make_unique<Korvinex::AVI_Processor>(&settings, w, h, 0, planes, false, &error);
            if (!avi->Open_Container()) state.SkipWithError(error.c_str());
            in_file = 0;
        }
        if (!avi->Write_Frame_8(frame.data())) state.SkipWithError(error.c_str());
        ++in_file;
    }
    if (avi) avi->Close_Container(in_file);
    avi.reset();
    Remove_All();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Frame_Bytes(state)));
}

// FITS writes one file per frame: compare with one plain file per frame.
void BM_Plain_File_Per_Frame(benchmark::State& state) {
    Remove_All();
    std::vector<uint8_t> frame(Frame_Bytes(state), 0x5A);
    int n = 0;
    for (auto _ : state) {
        const std::string path = Bench_Dir() + "/plain_" + std::to_string(n++) + ".raw";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (::write(fd, frame.data(), frame.size()) != ssize_t(frame.size())) state.SkipWithError("write failed");
        ::close(fd);
        if (n == Frames_Per_File) {
            state.PauseTiming();
            Remove_All();
            n = 0;
            state.ResumeTiming();
        }
    }
    Remove_All();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}

void BM_Fits_Write(benchmark::State& state) {
    Remove_All();
    Capture_Settings settings = Bench_Settings(".fits");
    Capture_State capture_state;
    const uint16_t w = uint16_t(state.range(0)), h = uint16_t(state.range(1));
    const bool wide = state.range(2) == 2;
    const uint16_t planes = uint16_t(state.range(3));
    std::vector<uint8_t> frame8(Frame_Bytes(state), 0x5A);
    std::vector<uint16_t> frame16(Frame_Bytes(state) / 2, 0x1234);
    std::string error;
    Korvinex::FITS_Processor fits(&settings, &capture_state, nullptr, w, h, planes, wide ? 16 : 8, &error);
    int n = 0;
    for (auto _ : state) {
        const bool ok = wide ? fits.Write_Frame_16(frame16.data()) : fits.Write_Frame_8(frame8.data());
        if (!ok) state.SkipWithError(error.c_str());
        if (++n == Frames_Per_File) {
            state.PauseTiming();
            Remove_All();
            n = 0;
            state.ResumeTiming();
        }
    }
    Remove_All();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Frame_Bytes(state)));
}

// 1920 × 1080: 8-bit and 16-bit mono, 8-bit colour.
#define KVX_FRAME_ARGS                                                                                         \
    Args({1920, 1080, 1, 1})->Args({1920, 1080, 2, 1})->Args({1920, 1080, 1, 3})->Unit(benchmark::kMillisecond) \
        ->UseRealTime()

BENCHMARK(BM_Plain_Write)->KVX_FRAME_ARGS;
BENCHMARK(BM_Ser_Write)->KVX_FRAME_ARGS;
BENCHMARK(BM_Avi_Write)->Args({1920, 1080, 1, 1})->Args({1920, 1080, 1, 3})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Plain_File_Per_Frame)->KVX_FRAME_ARGS;
BENCHMARK(BM_Fits_Write)->KVX_FRAME_ARGS;

}  // namespace

BENCHMARK_MAIN();
