// Writer throughput against plain writes of the same bytes, to the same
// folder. Goals: SER and AVI at least 0.9 of the plain rate, FITS (one file
// per frame) at least 0.8 of plain files of the same bytes.
//
// A disk's write-back makes single runs vary a lot, so each writer benchmark
// also writes every frame plainly into a twin file, alternating which goes
// first, and reports the ratio of the two times as the counter vs_plain: the
// number to compare with the goal. Its own time is the writer's alone. Files
// are replaced every group of frames so that the disk does not fill.
//
//   build-bench/bin/bench_writers                      (folder /tmp)
//   KVX_BENCH_DIR=/dev/shm build-bench/bin/bench_writers   (memory only)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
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
using Clock = std::chrono::steady_clock;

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

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The same bytes written plainly: into one file (appended, replaced every
// group of frames) or into a file of their own per frame.
class Plain_Twin {
public:
    explicit Plain_Twin(bool file_per_frame) : file_per_frame_(file_per_frame) {}
    ~Plain_Twin() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Write(const void* data, std::size_t size) {
        const std::string path = Bench_Dir() + "/plain_" + std::to_string(file_per_frame_ ? n_ : 0) + ".raw";
        if (file_per_frame_ || fd_ < 0) fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool ok = fd_ >= 0 && ::write(fd_, data, size) == ssize_t(size);
        if (file_per_frame_) {
            ::close(fd_);
            fd_ = -1;
        }
        if (++n_ == Frames_Per_File) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            n_ = 0;
        }
        return ok;
    }

private:
    bool file_per_frame_;
    int fd_ = -1;
    int n_ = 0;
};

// Times each frame of the writer and of its plain twin, alternating which
// goes first. The writer's time is the benchmark's; vs_plain is the plain
// time over the writer's (1 means no cost above the bytes themselves).
void Run_Against_Plain(benchmark::State& state, bool file_per_frame, const void* bytes,
                       const std::function<bool()>& write_frame, const std::function<void()>& between_groups) {
    Plain_Twin plain(file_per_frame);
    const std::size_t size = Frame_Bytes(state);
    Clock::duration writer_time{}, plain_time{};
    int in_group = 0;
    bool writer_first = true;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        bool ok;
        if (writer_first) {
            ok = write_frame();
            const auto t1 = Clock::now();
            ok = plain.Write(bytes, size) && ok;
            writer_time += t1 - t0;
            plain_time += Clock::now() - t1;
            state.SetIterationTime(Seconds(t1 - t0));
        } else {
            ok = plain.Write(bytes, size);
            const auto t1 = Clock::now();
            ok = write_frame() && ok;
            const auto t2 = Clock::now();
            plain_time += t1 - t0;
            writer_time += t2 - t1;
            state.SetIterationTime(Seconds(t2 - t1));
        }
        if (!ok) state.SkipWithError("write failed");
        writer_first = !writer_first;
        if (++in_group == Frames_Per_File) {
            between_groups();
            in_group = 0;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.counters["vs_plain"] = Seconds(plain_time) / Seconds(writer_time);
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
    auto open = [&] {
        ser = std::make_unique<Korvinex::SER_Processor>(&settings, w, h, state.range(3) == 3 ? 100 : 0,
                                                        wide ? 16 : 8, &error);
        if (!ser->Open_Container()) state.SkipWithError(error.c_str());
    };
    open();
    Run_Against_Plain(
        state, false, wide ? static_cast<const void*>(frame16.data()) : frame8.data(),
        [&] { return wide ? ser->Write_Frame_16(frame16.data()) : ser->Write_Frame_8(frame8.data()); },
        [&] {
            ser->Close_Container(ser->Frames_Written());
            ser.reset();
            Remove_All();
            open();
        });
    ser.reset();
    Remove_All();
}

void BM_Avi_Write(benchmark::State& state) {
    Remove_All();
    Capture_Settings settings = Bench_Settings(".avi");
    const uint16_t w = uint16_t(state.range(0)), h = uint16_t(state.range(1));
    const uint16_t planes = uint16_t(state.range(3));
    std::vector<uint8_t> frame(Frame_Bytes(state), 0x5A);
    std::string error;
    std::unique_ptr<Korvinex::AVI_Processor> avi;
    uint32_t in_file = 0;
    auto open = [&] {
        avi = std::make_unique<Korvinex::AVI_Processor>(&settings, w, h, 0, planes, false, &error);
        if (!avi->Open_Container()) state.SkipWithError(error.c_str());
        in_file = 0;
    };
    open();
    Run_Against_Plain(
        state, false, frame.data(), [&] { return ++in_file, avi->Write_Frame_8(frame.data()); },
        [&] {
            avi->Close_Container(int32_t(in_file));
            avi.reset();
            Remove_All();
            open();
        });
    avi.reset();
    Remove_All();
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
    Run_Against_Plain(
        state, true, wide ? static_cast<const void*>(frame16.data()) : frame8.data(),
        [&] { return wide ? fits.Write_Frame_16(frame16.data()) : fits.Write_Frame_8(frame8.data()); },
        [&] { Remove_All(); });
    Remove_All();
}

// 1920 × 1080: 8-bit and 16-bit mono, 8-bit colour.
#define KVX_FRAME_ARGS                                                                                         \
    Args({1920, 1080, 1, 1})->Args({1920, 1080, 2, 1})->Args({1920, 1080, 1, 3})->Unit(benchmark::kMillisecond)
#define KVX_WRITER_ARGS KVX_FRAME_ARGS->UseManualTime()

BENCHMARK(BM_Plain_Write)->KVX_FRAME_ARGS->UseRealTime();
BENCHMARK(BM_Ser_Write)->KVX_WRITER_ARGS;
BENCHMARK(BM_Avi_Write)->Args({1920, 1080, 1, 1})->Args({1920, 1080, 1, 3})->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Plain_File_Per_Frame)->KVX_FRAME_ARGS->UseRealTime();
BENCHMARK(BM_Fits_Write)->KVX_WRITER_ARGS;

}  // namespace

BENCHMARK_MAIN();
