// Writer throughput against plain writes of the same bytes, to the same
// folder. Goals: every writer at least 0.9 of the plain rate (FITS against
// one plain file per frame), as a capture drives it (overlap 1, after the
// camera's copy).
//
// A disk's write-back makes single runs vary a lot, so each writer benchmark
// also writes every group of frames plainly into a twin file, alternating
// which goes first, and reports the ratio of the two times as the counter
// vs_plain: the number to compare with the goal. Its own time is the
// writer's alone. Files are replaced every group of frames so that the disk
// does not fill.
//
// The rows labelled after_camera_copy give the writer each frame as an
// engine does: first copied out of one of four camera buffers into the frame
// handed over, and the plain twin does the same copy before its write, so
// that vs_plain compares the whole work of a frame, the camera's copy
// included. An overlapped writer's pass and write then run beside the next
// frame's copy, as they do in a capture; alone, the writer does nothing but
// its pass while the write is in flight, on a frame already in the cache.
//
//   build-bench/bin/bench_writers                      (folder /tmp)
//   KVX_BENCH_DIR=/dev/shm build-bench/bin/bench_writers   (memory only)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "output/output_engine.h"
#include "output/sample_kernels.h"
#include "output/save_handler.h"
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

// The frames a writer and its plain twin are given: the same frame every
// time, or each one copied from the next of four camera buffers.
class Frame_Source {
public:
    Frame_Source(std::size_t bytes, bool wide, bool camera_copy) : frame_(bytes) {
        for (std::size_t i = 0; i < bytes; ++i) frame_[i] = wide ? (i % 2 ? 0x12 : 0x34) : 0x5A;
        if (camera_copy) camera_.assign(4, frame_);
    }
    const void* Next() {
        if (!camera_.empty()) {
            std::memcpy(frame_.data(), camera_[next_].data(), frame_.size());
            next_ = (next_ + 1) % camera_.size();
        }
        return frame_.data();
    }

private:
    std::vector<uint8_t> frame_;
    std::vector<std::vector<uint8_t>> camera_;
    std::size_t next_ = 0;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool Write_Frame(Korvinex::Output_Engine& writer, bool wide, const void* frame) {
    return wide ? writer.Write_Frame_16(static_cast<const uint16_t*>(frame))
                : writer.Write_Frame_8(static_cast<const uint8_t*>(frame));
}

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

// Times the writer and its plain twin group by group (Frames_Per_File frames
// each), alternating which goes first. A writer group ends with its drain
// (finish_group: the close of a container, or the wait for the files in
// flight), which is timed: a writer that writes on a thread of its own is
// measured by the frames it has put on disk, not by the calls that returned.
// The writer's time is the benchmark's; vs_plain is the plain time over the
// writer's (1 means no cost above the bytes themselves).
void Run_Against_Plain(benchmark::State& state, bool file_per_frame, Frame_Source& source,
                       const std::function<bool(const void*)>& write_frame, const std::function<bool()>& finish_group,
                       const std::function<void()>& between_groups) {
    Plain_Twin plain(file_per_frame);
    const std::size_t size = Frame_Bytes(state);
    Clock::duration writer_time{}, plain_time{}, group_time{};
    int in_group = 0;
    bool writer_first = true;
    bool ok = true;
    auto plain_group = [&] {
        const auto t0 = Clock::now();
        for (int i = 0; i < Frames_Per_File; ++i) ok = plain.Write(source.Next(), size) && ok;
        plain_time += Clock::now() - t0;
    };
    for (auto _ : state) {
        if (in_group == 0 && !writer_first) plain_group();
        const auto t0 = Clock::now();
        ok = write_frame(source.Next()) && ok;
        Clock::duration frame_time = Clock::now() - t0;
        if (++in_group == Frames_Per_File) {
            const auto t1 = Clock::now();
            ok = finish_group() && ok;
            frame_time += Clock::now() - t1;
            writer_time += group_time + frame_time;
            group_time = {};
            if (writer_first) plain_group();
            between_groups();
            in_group = 0;
            writer_first = !writer_first;
        } else {
            group_time += frame_time;
        }
        state.SetIterationTime(Seconds(frame_time));
        if (!ok) {
            state.SkipWithError("write failed");
            break;
        }
    }
    if (in_group > 0) finish_group();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    if (writer_time.count() > 0) state.counters["vs_plain"] = Seconds(plain_time) / Seconds(writer_time);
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

// args: width, height, bytes per sample, planes, overlap (the writer's
// Overlap_Writes, as a capture uses it: 1; each frame written at once: 0),
// and the camera's copy before each frame (1) or none (0).
bool Camera_Copy(benchmark::State& state) {
    const bool on = state.range(5) != 0;
    if (on) state.SetLabel("after_camera_copy");
    return on;
}

void BM_Ser_Write(benchmark::State& state) {
    Remove_All();
    Capture_Settings settings = Bench_Settings(".ser");
    const uint16_t w = uint16_t(state.range(0)), h = uint16_t(state.range(1));
    const bool wide = state.range(2) == 2;
    Frame_Source source(Frame_Bytes(state), wide, Camera_Copy(state));
    std::string error;
    std::unique_ptr<Korvinex::SER_Processor> ser;
    int32_t in_file = 0;
    auto open = [&] {
        ser = std::make_unique<Korvinex::SER_Processor>(&settings, w, h, state.range(3) == 3 ? 100 : 0,
                                                        wide ? 16 : 8, &error);
        if (state.range(4)) ser->Overlap_Writes();
        if (!ser->Open_Container()) state.SkipWithError(error.c_str());
        in_file = 0;
    };
    open();
    Run_Against_Plain(
        state, false, source,
        [&](const void* frame) { return ++in_file, Write_Frame(*ser, wide, frame); },
        [&] { return ser->Close_Container(in_file); },
        [&] {
            ser.reset();
            Remove_All();
            open();
        });
    ser.reset();
    Remove_All();
}

// The SER header's frame count, written after every frame so that a killed
// capture's file counts its frames: one 4-byte write at the header, against
// the write of a 1920 x 1080 8-bit frame into the same file. count_share is
// the count's time over the frame's.
void BM_Ser_Count_Update(benchmark::State& state) {
    Remove_All();
    std::vector<uint8_t> frame(std::size_t(1920) * 1080, 0x5A);
    const std::string path = Bench_Dir() + "/count.ser";
    int fd = -1;
    int in_file = Frames_Per_File;
    Clock::duration frame_time{}, count_time{};
    uint32_t count = 0;
    for (auto _ : state) {
        if (in_file == Frames_Per_File) {
            if (fd >= 0) ::close(fd);
            ::unlink(path.c_str());
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            in_file = 0;
        }
        const auto t0 = Clock::now();
        const bool written = ::write(fd, frame.data(), frame.size()) == ssize_t(frame.size());
        const auto t1 = Clock::now();
        ++count;
        const bool counted = ::pwrite(fd, &count, 4, 38) == 4;
        const auto t2 = Clock::now();
        frame_time += t1 - t0;
        count_time += t2 - t1;
        state.SetIterationTime(Seconds(t2 - t1));
        if (!written || !counted) state.SkipWithError("write failed");
        ++in_file;
    }
    ::close(fd);
    ::unlink(path.c_str());
    state.counters["count_share"] = Seconds(count_time) / Seconds(frame_time);
}

void BM_Avi_Write(benchmark::State& state) {
    Remove_All();
    Capture_Settings settings = Bench_Settings(".avi");
    const uint16_t w = uint16_t(state.range(0)), h = uint16_t(state.range(1));
    const uint16_t planes = uint16_t(state.range(3));
    Frame_Source source(Frame_Bytes(state), false, false);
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
        state, false, source,
        [&](const void* frame) { return ++in_file, avi->Write_Frame_8(static_cast<const uint8_t*>(frame)); },
        [&] { return avi->Close_Container(int32_t(in_file)); },
        [&] {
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
    Frame_Source source(Frame_Bytes(state), wide, Camera_Copy(state));
    std::string error;
    Korvinex::FITS_Processor fits(&settings, &capture_state, nullptr, w, h, planes, wide ? 16 : 8, &error);
    if (state.range(4)) fits.Overlap_Writes();
    Run_Against_Plain(
        state, true, source,
        [&](const void* frame) { return Write_Frame(fits, wide, frame); },
        [&] { return fits.Close_Container(0); }, [&] { Remove_All(); });
    Remove_All();
}

// The 16-bit pass of the FITS writer (offset and byte order) over a
// 1920 x 1080 frame at each vector level the processor runs (arg: 0 plain,
// 1 SSSE3, 2 AVX2), against a copy of the same bytes: the
// counter vs_copy is the copy's time over the pass's.
void BM_Fits_Sample_Pass(benchmark::State& state) {
    const auto level = Korvinex::Vector_Level(state.range(0));
    if (int(level) > int(Korvinex::Best_Vector_Level())) {
        state.SkipWithError("not on this processor");
        for (auto _ : state) {
        }
        return;
    }
    std::vector<uint16_t> in(std::size_t(1920) * 1080, 0x1234), out(in.size());
    Clock::duration pass_time{}, copy_time{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Korvinex::To_Fits_16_At(level, in.data(), out.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        const auto t1 = Clock::now();
        std::memcpy(out.data(), in.data(), in.size() * 2);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        pass_time += t1 - t0;
        copy_time += t2 - t1;
        state.SetIterationTime(Seconds(t1 - t0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size() * 2));
    state.counters["vs_copy"] = Seconds(copy_time) / Seconds(pass_time);
}

// The save handler's hand-over of one 1920 × 1080 8-bit frame of a
// time-lapse into SER: argument 1, the run waits between two groups, so the
// frame goes unwritten; 0, a group records, so the frame is copied into the
// queue for the writer. Goal: a frame between two groups costs no more than
// one that is written (a few hundred microseconds at most): the capture
// thread is back for the camera's next frame at once, at any frame rate.
void BM_Timelapse_Hand_Over(benchmark::State& state) {
    constexpr uint16_t Width = 1920;
    constexpr uint16_t Height = 1080;
    const bool between_groups = state.range(0) != 0;
    Capture_Settings settings = Bench_Settings(".ser");
    Capture_State capture;
    capture.output_format = 3;
    capture.capture_mode = 2;
    capture.timelapse_pause = between_groups;
    const std::vector<uint8_t> frame(std::size_t(Width) * Height, 7);
    int32_t counter = 0;
    {
        Save_Handler handler(&settings, &capture, 0, Width, Height, 1, 0, 8, 0);
        handler.Build_Save_Path(0);
        handler.Open_Writer();
        for (auto _ : state) handler.Write_Frame_8(frame.data(), counter);
        handler.Finish_Writer(counter);
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Bench_Dir()))
        if (entry.is_regular_file()) std::filesystem::remove(entry.path());
    state.SetLabel(between_groups ? "between groups" : "group records");
}

// 1920 × 1080: 8-bit and 16-bit mono, 8-bit colour; the writers also with
// their writes overlapped (fifth argument 1) where they have a pass to
// overlap, each alone and after the camera's copy (last argument 1).
#define KVX_FRAME_ARGS                                                                                         \
    Args({1920, 1080, 1, 1})->Args({1920, 1080, 2, 1})->Args({1920, 1080, 1, 3})->Unit(benchmark::kMillisecond)
#define KVX_WRITER_ARGS                                                                                        \
    ArgsProduct({{1920}, {1080}, {1}, {1}, {0}, {0, 1}})                                                       \
        ->ArgsProduct({{1920}, {1080}, {2}, {1}, {0, 1}, {0, 1}})                                              \
        ->ArgsProduct({{1920}, {1080}, {1}, {3}, {0, 1}, {0, 1}})                                              \
        ->Unit(benchmark::kMillisecond)                                                                        \
        ->Iterations(4 * Frames_Per_File)                                                                      \
        ->UseManualTime()

BENCHMARK(BM_Plain_Write)->KVX_FRAME_ARGS->UseRealTime();
BENCHMARK(BM_Ser_Write)->KVX_WRITER_ARGS;
BENCHMARK(BM_Ser_Count_Update)->Unit(benchmark::kMicrosecond)->Iterations(4 * Frames_Per_File)->UseManualTime();
BENCHMARK(BM_Avi_Write)
    ->Args({1920, 1080, 1, 1})
    ->Args({1920, 1080, 1, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4 * Frames_Per_File)
    ->UseManualTime();
BENCHMARK(BM_Plain_File_Per_Frame)->KVX_FRAME_ARGS->UseRealTime();
BENCHMARK(BM_Fits_Write)->KVX_WRITER_ARGS;
BENCHMARK(BM_Fits_Sample_Pass)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_Timelapse_Hand_Over)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond)->Iterations(Frames_Per_File);

}  // namespace

BENCHMARK_MAIN();
