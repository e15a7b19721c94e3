// A capture that rides out a stalling disk: the ZWO stand-in's default
// camera at RAW 8, 1920 x 1080 and its shortest exposure (its full rate,
// about 73 frames a second at the bandwidth of 40), through the real ZWO
// engine, save handler and SER writer into a file in /tmp, for 30 seconds,
// while the writer stalls for 300 ms once every 3 seconds, as a slow or
// busy disk does.
//
// Counters: frames saved (the SER header's count), the frames the camera
// completed that never reached the file (lost = completed - saved; the
// stand-in knows what it completed), lost per 1,000, and how many of them
// the program counted as dropped (counted_lost, the goal: every lost frame
// counted; lost_per_1000 below 1).
//
// Each turn of the capture thread is timed in three steps: the fetch
// (waiting for the camera and the copy of the frame, up to the hand-off to
// the preview), the hand-off (preview, histogram: up to the save call) and
// the save call. Their means and longest show where a stall lands: the
// save call is the capture thread's own wait for the disk, during which
// the camera goes on without it.
//
// The "stall_in_save_call" row holds the capture thread itself in the save
// call instead (a machine too busy to run it): frames are lost then, and
// the row shows that they are counted.
//
// The end of a capture on such a disk: BM_Capture_Ends_While_The_Writer_Stalls
// records 5 seconds, then the writer stalls for 10 seconds, the capture
// ending 2 seconds into the stall; BM_Capture_Frame_Limit_On_A_Slow_Disk
// records 300 frames into a writer of 30 MB/s. Counters: the frames still
// to write as the capture ended (to_write_at_end), the seconds from the end
// to the whole file (finish_s), the frames the camera handed on from the
// stop (from the start with the frame limit) to the whole file
// (turns_in_finish, the preview going on) and the longest gap between two
// of them (longest_gap_ms: the capture thread's own wait at the end, at
// most the short grace it gives a writer that is a little behind), the
// frames the file holds and whether it is whole (file_whole).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cameras/makers/zwo_processor.h"
#include "capture/capture_state.h"
#include "capture/engine_parts.h"
#include "capture/zwo_engine.h"
#include "core/records.h"
#include "kvx_sim_control.h"
#include "capture/capture_finish.h"
#include "output/engine_save_port.h"
#include "output/held_writer.h"
#include "output/output_formats.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto Run_Time = std::chrono::seconds(30);
constexpr auto Stall_Every = std::chrono::seconds(3);
constexpr auto Stall_Length = std::chrono::milliseconds(300);

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The times of one step over the run.
struct Step_Times {
    double total_ms = 0.0;
    double longest_ms = 0.0;
    uint64_t count = 0;
    void Add(Clock::duration d) {
        const double ms = Ms(d);
        total_ms += ms;
        longest_ms = std::max(longest_ms, ms);
        ++count;
    }
    double Mean() const { return count == 0 ? 0.0 : total_ms / static_cast<double>(count); }
};

// The capture thread's timeline: the end of the last save call, the
// hand-off, the save call. Written by the capture thread only.
// The stand-in's counts at the first and the last save call tell the
// frames its stream completed while the capture ran.
struct Turn_Clock {
    Clock::time_point last_save_end{};
    Clock::time_point handed_off{};
    Step_Times fetch, hand_off, save;
    uint64_t first_delivered = 0, first_dropped = 0, last_delivered = 0, last_dropped = 0;
    uint64_t Completed() const {
        if (save.count == 0) return 0;
        return last_delivered - first_delivered + 1 + last_dropped - first_dropped;
    }
};

// Stalls once every Stall_Every: the first call after the interval has
// passed waits Stall_Length.
class Stall_Schedule {
public:
    void Start() { next_ = Clock::now() + Stall_Every; }
    void Maybe_Stall() {
        if (Clock::now() < next_) return;
        std::this_thread::sleep_for(Stall_Length);
        ++stalls_;
        next_ = Clock::now() + Stall_Every;
    }
    int Stalls() const { return stalls_; }

private:
    Clock::time_point next_{};
    int stalls_ = 0;
};

class Timing_Preview : public Korvinex::Preview_Port {
public:
    explicit Timing_Preview(Turn_Clock& clock) : clock_(clock) {}
    void Show_Message(const std::string&, int, int, int) override {}
    void Expire_Frame_Message() override {}
    void Take_Frame_8(const uint8_t* frame, int, int, uint16_t, uint16_t) override { Mark(frame); }
    void Take_Frame_16(const uint16_t* frame, int, int, uint16_t, uint16_t) override { Mark(frame); }
    void Request_Reset() override {}
    void Reinitialise(uint16_t, uint16_t) override {}
    void Stop_Thread() override {}

private:
    void Mark(const void* frame) {
        benchmark::DoNotOptimize(frame);
        const Clock::time_point now = Clock::now();
        if (clock_.last_save_end != Clock::time_point{}) clock_.fetch.Add(now - clock_.last_save_end);
        clock_.handed_off = now;
    }
    Turn_Clock& clock_;
};

// The real save handler, its calls timed; with stall_call set the capture
// thread itself waits in the save call on the stall schedule.
class Timed_Port : public Korvinex::Save_Handler_Port {
public:
    Timed_Port(std::unique_ptr<Korvinex::Engine_Save_Port> port, Turn_Clock& clock, Stall_Schedule* stall_call,
               std::atomic<int>& dropped)
        : port_(std::move(port)), clock_(clock), stall_call_(stall_call), dropped_(dropped) {}
    void Set_Event_Receiver(wxEvtHandler* window) override { port_->Set_Event_Receiver(window); }
    void Set_Motion_Detector(Korvinex::Motion_Detector_Port* d, bool gate) override {
        port_->Set_Motion_Detector(d, gate);
    }
    void Build_Save_Path(int camera_mode) override { port_->Build_Save_Path(camera_mode); }
    void Open_Writer(const int32_t* output, const uint8_t* flags) override {
        port_->Open_Writer(output, flags);
        if (stall_call_ != nullptr) stall_call_->Start();
    }
    void Write_Frame_8(const uint8_t* frame, int32_t& counter) override {
        Timed([&] { port_->Write_Frame_8(frame, counter); });
    }
    void Write_Frame_16(const uint16_t* frame, int32_t& counter) override {
        Timed([&] { port_->Write_Frame_16(frame, counter); });
    }
    int32_t Take_Dropped_Frames() override {
        const int32_t n = port_->Take_Dropped_Frames();
        dropped_.fetch_add(n);
        return n;
    }
    int32_t Take_Unwritten_Frames() override { return port_->Take_Unwritten_Frames(); }
    int32_t Frames_Not_Yet_Written() override { return port_->Frames_Not_Yet_Written(); }
    int32_t Wait_For_Writes(int32_t seen, std::chrono::milliseconds limit) override {
        return port_->Wait_For_Writes(seen, limit);
    }
    void Finish_Writer(int32_t count) override { port_->Finish_Writer(count); }
    void Update_Container() override { port_->Update_Container(); }
    void Append_Name_Suffix(const std::string& text) override { port_->Append_Name_Suffix(text); }
    void Write_Whole_Files() override { port_->Write_Whole_Files(); }
    std::string Raw_File_Path() override { return port_->Raw_File_Path(); }
    void Skip_Frame(int32_t& counter) override { port_->Skip_Frame(counter); }

private:
    template <class Call>
    void Timed(Call call) {
        clock_.last_delivered = kvx_sim::Frames_Delivered(kvx_sim::Maker::Zwo_Asi, 0);
        clock_.last_dropped = kvx_sim::Frames_Dropped(kvx_sim::Maker::Zwo_Asi, 0);
        if (clock_.save.count == 0) {
            clock_.first_delivered = clock_.last_delivered;
            clock_.first_dropped = clock_.last_dropped;
        }
        const Clock::time_point start = Clock::now();
        if (clock_.handed_off != Clock::time_point{}) clock_.hand_off.Add(start - clock_.handed_off);
        if (stall_call_ != nullptr) stall_call_->Maybe_Stall();
        call();
        clock_.last_save_end = Clock::now();
        clock_.save.Add(clock_.last_save_end - start);
    }
    std::unique_ptr<Korvinex::Engine_Save_Port> port_;
    Turn_Clock& clock_;
    Stall_Schedule* stall_call_;
    std::atomic<int>& dropped_;
};

class Bench_Maker : public Korvinex::Engine_Part_Maker {
public:
    Bench_Maker(Capture_Settings* settings, bool stall_in_save_call) : settings_(settings) {
        if (stall_in_save_call) stall_call_ = &schedule_;
    }
    Turn_Clock clock;
    std::atomic<int> queue_dropped{0};

    std::unique_ptr<Korvinex::Capture_Log_Port> Make_Capture_Log(Capture_State*, Korvinex::Cam_Processor*) override {
        return nullptr;
    }
    std::unique_ptr<Korvinex::Preview_Port> Make_Preview(const Korvinex::Preview_Setup&) override {
        return std::make_unique<Timing_Preview>(clock);
    }
    std::unique_ptr<Korvinex::Save_Handler_Port> Make_Save_Handler(const Korvinex::Save_Setup& setup) override {
        Save_Handler::Writer_Maker writer;
        if (stall_call_ == nullptr) {
            writer = [this](int32_t format, const Korvinex::Writer_Request& request) {
                auto held = std::make_unique<kvx_test::Held_Writer>(Korvinex::Make_Writer(format, request), request);
                held->Before_Each_Write([this] {
                    if (!started_) {
                        schedule_.Start();
                        started_ = true;
                    }
                    schedule_.Maybe_Stall();
                });
                return held;
            };
        }
        auto port = std::make_unique<Korvinex::Engine_Save_Port>(settings_, setup, nullptr, std::move(writer));
        return std::make_unique<Timed_Port>(std::move(port), clock, stall_call_, queue_dropped);
    }
    int Stalls() const { return schedule_.Stalls(); }

private:
    Capture_Settings* settings_;
    Stall_Schedule schedule_;
    Stall_Schedule* stall_call_ = nullptr;
    bool started_ = false;  // the writer's thread only
};

uint32_t Ser_Frame_Count(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    unsigned char count[4] = {0, 0, 0, 0};
    const bool read = std::fseek(file, 38, SEEK_SET) == 0 && std::fread(count, 1, 4, file) == 4;
    std::fclose(file);
    if (!read) return 0;
    return uint32_t(count[0]) | uint32_t(count[1]) << 8 | uint32_t(count[2]) << 16 | uint32_t(count[3]) << 24;
}

// A scratch folder made from the pattern (empty, and the benchmark skipped,
// when none can be made) and the stand-in with one ZWO camera.
std::string Prepare_Run(benchmark::State& state, std::string pattern) {
    const char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) {
        state.SkipWithError("no scratch folder");
        return {};
    }
    kvx_sim::Reset();
    kvx_sim::Set_Cameras(kvx_sim::Maker::Zwo_Asi, {kvx_sim::Catalogue(kvx_sim::Maker::Zwo_Asi).front()});
    kvx_sim::Frame_Content content;
    content.copy_only = true;  // the stand-in's own drawing stays out of the way
    kvx_sim::Set_Content(kvx_sim::Maker::Zwo_Asi, 0, content);
    return made;
}

// The stand-in colour camera at 1920 x 1080 RAW 8 and its full rate.
void Open_Full_Rate_Camera(Korvinex::zwo_Processor& processor, Capture_State& capture) {
    processor.Set_Capture_State(&capture);
    processor.Count_Cameras();
    processor.Open_Camera(0);
    processor.Discover_Pixel_Formats();
    processor.Discover_Resolutions();
    processor.Select_Pixel_Format(0);  // RAW 8
    processor.Set_Frame_Size(1920, 1080, 1);
    processor.Set_Buffer_Size(1);
    processor.Set_Control(processor.Map_Control_Id(1), 40, "USB Bandwidth");
    capture.exposure = 32;
    processor.Set_Exposure(32);
}

void Stalling_Capture(benchmark::State& state, bool stall_in_save_call) {
    const std::string folder = Prepare_Run(state, "/tmp/kvx_stall_bench_XXXXXX");
    if (folder.empty()) return;

    Capture_Settings settings;
    settings.path = folder;
    settings.prefix = "Stall";
    settings.extension = ".ser";
    settings.timestamp_toggle = false;
    settings.ser_time_stamps = true;

    uint64_t saved = 0, completed = 0, camera_dropped = 0;
    int queue_dropped = 0, counted = 0, stalls = 0;
    Turn_Clock turns;
    for (auto _ : state) {
        Capture_State capture;
        Korvinex::zwo_Processor processor;
        Open_Full_Rate_Camera(processor, capture);
        capture.output_format = 3;
        capture.capture_mode = 3;
        capture.debayer_mode = 0;

        Bench_Maker maker(&settings, stall_in_save_call);
        {
            Korvinex::zwo_Engine engine(nullptr, &capture, &processor, nullptr);
            engine.Init_Preview(nullptr, maker);
            capture.running = true;
            std::thread thread([&] { engine.Main_Thread(); });
            capture.Post_Exposure_Change(32);
            // A few frames first: the stream is up.
            while (kvx_sim::Frames_Delivered(kvx_sim::Maker::Zwo_Asi, 0) < 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            capture.capturing = true;
            std::this_thread::sleep_for(Run_Time);
            engine.Request_Capture_Stop();
            while (capture.capturing.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            capture.running = false;
            processor.End_Camera_Loop(1);
            thread.join();
            counted = capture.dropped_frames.load();
        }
        saved = Ser_Frame_Count(folder + settings.Sub_Folder + "/Stall__000001__data.ser");
        queue_dropped = maker.queue_dropped.load();
        stalls = maker.Stalls();
        turns = maker.clock;
        completed = turns.Completed();
        camera_dropped = turns.last_dropped - turns.first_dropped;
    }
    const uint64_t lost = completed > saved ? completed - saved : 0;
    state.counters["frames_saved"] = static_cast<double>(saved);
    state.counters["completed"] = static_cast<double>(completed);
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["lost_per_1000"] = completed == 0 ? 0.0 : 1000.0 * static_cast<double>(lost) / completed;
    state.counters["counted_lost"] = counted;
    state.counters["camera_dropped"] = static_cast<double>(camera_dropped);
    state.counters["queue_dropped"] = queue_dropped;
    state.counters["stalls"] = stalls;
    state.counters["fetch_ms_mean"] = turns.fetch.Mean();
    state.counters["fetch_ms_max"] = turns.fetch.longest_ms;
    state.counters["hand_off_ms_mean"] = turns.hand_off.Mean();
    state.counters["hand_off_ms_max"] = turns.hand_off.longest_ms;
    state.counters["save_ms_mean"] = turns.save.Mean();
    state.counters["save_ms_max"] = turns.save.longest_ms;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    kvx_sim::Reset();
}

// ---- The end of a capture on a disk that is behind.

// The times of the frames the camera hands the capture thread (its preview
// hand-offs), from a moment on.
class Hand_Off_Clock : public Korvinex::Preview_Port {
public:
    void Show_Message(const std::string&, int, int, int) override {}
    void Expire_Frame_Message() override {}
    void Take_Frame_8(const uint8_t* frame, int, int, uint16_t, uint16_t) override { Mark(frame); }
    void Take_Frame_16(const uint16_t* frame, int, int, uint16_t, uint16_t) override { Mark(frame); }
    void Request_Reset() override {}
    void Reinitialise(uint16_t, uint16_t) override {}
    void Stop_Thread() override {}

    // Counts the hand-offs from now until Stop_Counting.
    void Start_Counting() {
        std::lock_guard<std::mutex> hold(mutex_);
        counting_ = true;
        count_ = 0;
        longest_ = Clock::duration::zero();
        last_ = Clock::now();
    }
    void Stop_Counting() {
        std::lock_guard<std::mutex> hold(mutex_);
        if (counting_) longest_ = std::max(longest_, Clock::now() - last_);
        counting_ = false;
    }
    uint64_t Count() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return count_;
    }
    double Longest_Ms() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return Ms(longest_);
    }

private:
    void Mark(const void* frame) {
        benchmark::DoNotOptimize(frame);
        std::lock_guard<std::mutex> hold(mutex_);
        if (!counting_) return;
        const Clock::time_point now = Clock::now();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
        ++count_;
    }
    mutable std::mutex mutex_;
    bool counting_ = false;
    uint64_t count_ = 0;
    Clock::duration longest_{};
    Clock::time_point last_{};
};

class End_Maker : public Korvinex::Engine_Part_Maker {
public:
    End_Maker(Capture_Settings* settings, kvx_test::Write_Gate* gate, int64_t bytes_per_second)
        : settings_(settings), gate_(gate), bytes_per_second_(bytes_per_second) {}
    Hand_Off_Clock* clock = nullptr;
    std::atomic<int> writes{0};  // frames the writer has taken

    std::unique_ptr<Korvinex::Capture_Log_Port> Make_Capture_Log(Capture_State*, Korvinex::Cam_Processor*) override {
        return nullptr;
    }
    std::unique_ptr<Korvinex::Preview_Port> Make_Preview(const Korvinex::Preview_Setup&) override {
        auto preview = std::make_unique<Hand_Off_Clock>();
        clock = preview.get();
        return preview;
    }
    std::unique_ptr<Korvinex::Save_Handler_Port> Make_Save_Handler(const Korvinex::Save_Setup& setup) override {
        Save_Handler::Writer_Maker writer = [this](int32_t format, const Korvinex::Writer_Request& request) {
            auto held = std::make_unique<kvx_test::Held_Writer>(Korvinex::Make_Writer(format, request), request, gate_);
            const auto per_frame =
                bytes_per_second_ > 0 ? std::chrono::microseconds(int64_t(request.width) * request.height *
                                                                  request.planes * 1000000 / bytes_per_second_)
                                      : std::chrono::microseconds(0);
            held->Before_Each_Write([this, per_frame] {
                ++writes;
                if (per_frame.count() > 0) std::this_thread::sleep_for(per_frame);
            });
            return held;
        };
        return std::make_unique<Korvinex::Engine_Save_Port>(settings_, setup, nullptr, std::move(writer));
    }

private:
    Capture_Settings* settings_;
    kvx_test::Write_Gate* gate_;
    int64_t bytes_per_second_;
};

// stall: the writer stalls this long as the capture ends after 5 seconds;
// zero: the capture records frame_limit frames into a writer of
// bytes_per_second.
void Ending_Capture(benchmark::State& state, std::chrono::seconds stall, int32_t frame_limit,
                    int64_t bytes_per_second) {
    const std::string folder = Prepare_Run(state, "/tmp/kvx_end_bench_XXXXXX");
    if (folder.empty()) return;

    Capture_Settings settings;
    settings.path = folder;
    settings.prefix = "End";
    settings.extension = ".ser";
    settings.timestamp_toggle = false;
    settings.ser_time_stamps = true;

    double to_write = 0, finish_s = 0, longest_gap = 0;
    int written_at_end = 0;
    uint64_t turns = 0;
    uint32_t saved = 0;
    bool whole = false;
    for (auto _ : state) {
        Capture_State capture;
        Korvinex::zwo_Processor processor;
        Open_Full_Rate_Camera(processor, capture);
        capture.output_format = 3;
        capture.capture_mode = stall.count() > 0 ? 3 : 0;
        capture.debayer_mode = 0;

        kvx_test::Write_Gate gate;
        End_Maker maker(&settings, &gate, bytes_per_second);
        {
            Korvinex::zwo_Engine engine(nullptr, &capture, &processor, nullptr);
            engine.Init_Preview(nullptr, maker);
            capture.running = true;
            std::thread thread([&] { engine.Main_Thread(); });
            capture.Post_Exposure_Change(32);
            while (kvx_sim::Frames_Delivered(kvx_sim::Maker::Zwo_Asi, 0) < 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (frame_limit > 0) capture.frame_limit = frame_limit;
            Clock::time_point stalled{};
            if (stall.count() > 0) {
                capture.capturing = true;
                std::this_thread::sleep_for(std::chrono::seconds(5));
                // The disk stalls; two seconds of frames wait for it as the capture ends.
                gate.Close();
                stalled = Clock::now();
                std::this_thread::sleep_for(std::chrono::seconds(2));
                maker.clock->Start_Counting();
                capture.stop_after_frame = true;
            } else {
                maker.clock->Start_Counting();
                capture.capturing = true;
            }
            // The capture has ended once its counters are reset.
            while (capture.capturing.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const Clock::time_point ended = Clock::now();
            written_at_end = maker.writes.load();
            if (stall.count() > 0) {
                std::this_thread::sleep_until(stalled + stall);
                gate.Open();
            }
            Korvinex::Capture_Finish::Wait_For_All(std::chrono::minutes(10));
            finish_s = std::chrono::duration<double>(Clock::now() - ended).count();
            maker.clock->Stop_Counting();
            turns = maker.clock->Count();
            longest_gap = maker.clock->Longest_Ms();
            capture.running = false;
            processor.End_Camera_Loop(1);
            thread.join();
        }
        const std::string path = folder + settings.Sub_Folder + "/End__000001__data.ser";
        saved = Ser_Frame_Count(path);
        to_write = std::max(0.0, double(saved) - double(written_at_end));
        std::error_code ec;
        const uintmax_t size = std::filesystem::file_size(path, ec);
        whole = !ec && size == 178 + uintmax_t(saved) * (1920 * 1080 + 8);
    }
    state.counters["to_write_at_end"] = to_write;
    state.counters["finish_s"] = finish_s;
    state.counters["turns_in_finish"] = static_cast<double>(turns);
    state.counters["longest_gap_ms"] = longest_gap;
    state.counters["frames_saved"] = saved;
    state.counters["file_whole"] = whole ? 1 : 0;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    kvx_sim::Reset();
}

void BM_Capture_Ends_While_The_Writer_Stalls(benchmark::State& state) {
    Ending_Capture(state, std::chrono::seconds(10), 0, 0);
}
void BM_Capture_Frame_Limit_On_A_Slow_Disk(benchmark::State& state) {
    Ending_Capture(state, std::chrono::seconds(0), 300, 30'000'000);
}

void BM_Capture_Writer_Stalls_300ms_Every_3s(benchmark::State& state) { Stalling_Capture(state, false); }
void BM_Capture_Stall_In_Save_Call_300ms_Every_3s(benchmark::State& state) { Stalling_Capture(state, true); }

BENCHMARK(BM_Capture_Writer_Stalls_300ms_Every_3s)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Capture_Ends_While_The_Writer_Stalls)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Capture_Frame_Limit_On_A_Slow_Disk)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Capture_Stall_In_Save_Call_300ms_Every_3s)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Name("BM_Capture_Stall_In_Save_Call_300ms_Every_3s/stall_in_save_call");

}  // namespace

BENCHMARK_MAIN();
