// The preview must never slow the capture thread: the hand-off is one copy
// of the frame (or nothing, when the render thread has not taken the last
// copy yet), and the conversion runs on the render thread. These measure
// both per frame, at 1920 x 1080 and 4144 x 2822, through the preview's own
// calls with a back-end that only notes the time.
//
// Hand-off: the time Take_Frame takes on the calling thread, with the render
// thread idle between turns. Dropped: the same while a copy is pending.
// Conversion: from the start of the render turn that takes the copy to the
// moment the picture is handed to the back-end. The copy and the request
// that marks the turn's start are made while the render thread sleeps
// between turns, so the next turn converts that copy.

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/capture_state.h"
#include "display/preview_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Turn_Times {
    std::mutex mutex;
    std::condition_variable changed;
    int presents = 0;
    int pictures = 0;
    Clock::time_point turn_start;
    Clock::time_point picture;
};

// Marks the start of a turn (the reset the benchmark asks for comes first in
// a turn) and the hand-over of the picture.
class Timing_Backend : public Korvinex::Preview_Backend {
public:
    explicit Timing_Backend(Turn_Times& t) : t_(t) {}
    void Start() override {}
    void Finish() override {}
    void Reset_Texture() override {
        std::lock_guard<std::mutex> lock(t_.mutex);
        t_.turn_start = Clock::now();
    }
    void Update_View() override {}
    void Draw_Picture(const uint8_t*, bool) override {
        {
            std::lock_guard<std::mutex> lock(t_.mutex);
            t_.picture = Clock::now();
            ++t_.pictures;
        }
        t_.changed.notify_all();
    }
    void Prepare_Markers() override {}
    void Draw_Markers(const uint8_t*, bool) override {}
    void Draw_Text(const std::string&, int, bool) override {}
    void Draw_Reticle() override {}
    void Draw_Roi() override {}
    void Present() override {
        {
            std::lock_guard<std::mutex> lock(t_.mutex);
            ++t_.presents;
        }
        t_.changed.notify_all();
    }

private:
    Turn_Times& t_;
};

struct Rig {
    Capture_State state;
    Turn_Times times;
    std::atomic<int32_t> mode{0};
    std::unique_ptr<Korvinex::Preview_Screen> screen;

    Rig(int width, int height, int bits, int transform) {
        state.display_transform = transform;
        Korvinex::Preview_Setup setup;
        setup.state = &state;
        setup.width = static_cast<uint16_t>(width);
        setup.height = static_cast<uint16_t>(height);
        setup.bit_depth = bits;
        setup.adc_bits = bits == 8 ? 8 : 14;
        Korvinex::Preview_Display display;
        display.preview_mode = &mode;
        display.window_id = 1;
        display.make_backend = [this](Korvinex::Preview_Screen&) {
            return std::make_unique<Timing_Backend>(times);
        };
        screen = std::make_unique<Korvinex::Preview_Screen>(setup, std::move(display));
    }
    ~Rig() { screen->Stop_Thread(); }

    // Returns once a turn has ended, so that the render thread sleeps.
    void Wait_Between_Turns() {
        std::unique_lock<std::mutex> lock(times.mutex);
        const int target = times.presents + 1;
        times.changed.wait(lock, [&] { return times.presents >= target; });
    }
    void Wait_Picture(int count) {
        std::unique_lock<std::mutex> lock(times.mutex);
        times.changed.wait(lock, [&] { return times.pictures >= count; });
    }
};

template <typename T>
void Hand(Rig& rig, const std::vector<T>& frame, int channels) {
    if constexpr (sizeof(T) == 1)
        rig.screen->Take_Frame_8(frame.data(), channels, 8, 255, 0);
    else
        rig.screen->Take_Frame_16(frame.data(), channels, 16, 16383, 0);
}

template <typename T>
std::vector<T> Frame(int width, int height, int channels) {
    std::vector<T> frame(static_cast<std::size_t>(width) * height * channels);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<T>(i * 7919);
    return frame;
}

// args: width, height, channels, transform
template <typename T>
void BM_Preview_HandOff(benchmark::State& s) {
    const int width = static_cast<int>(s.range(0));
    const int height = static_cast<int>(s.range(1));
    const int channels = static_cast<int>(s.range(2));
    Rig rig(width, height, sizeof(T) * 8, 1);
    const std::vector<T> frame = Frame<T>(width, height, channels);
    Hand(rig, frame, channels);  // first copy allocates
    for (auto _ : s) {
        rig.Wait_Between_Turns();  // the last copy is taken
        const auto start = Clock::now();
        Hand(rig, frame, channels);
        s.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * frame.size() * sizeof(T));
}

template <typename T>
void BM_Preview_HandOff_Dropped(benchmark::State& s) {
    const int width = static_cast<int>(s.range(0));
    const int height = static_cast<int>(s.range(1));
    const int channels = static_cast<int>(s.range(2));
    Rig rig(width, height, sizeof(T) * 8, 1);
    const std::vector<T> frame = Frame<T>(width, height, channels);
    rig.Wait_Between_Turns();
    Hand(rig, frame, channels);  // pending until the next turn
    for (auto _ : s) Hand(rig, frame, channels);
}

template <typename T>
void BM_Preview_Conversion(benchmark::State& s) {
    const int width = static_cast<int>(s.range(0));
    const int height = static_cast<int>(s.range(1));
    const int channels = static_cast<int>(s.range(2));
    Rig rig(width, height, sizeof(T) * 8, static_cast<int>(s.range(3)));
    const std::vector<T> frame = Frame<T>(width, height, channels);
    // The first copy allocates; the turns after it convert at full speed.
    Hand(rig, frame, channels);
    rig.Wait_Between_Turns();
    rig.Wait_Between_Turns();
    for (auto _ : s) {
        rig.Wait_Between_Turns();
        int pictures = 0;
        {
            std::lock_guard<std::mutex> lock(rig.times.mutex);
            pictures = rig.times.pictures;
        }
        Hand(rig, frame, channels);
        rig.screen->Request_Reset();
        rig.Wait_Picture(pictures + 1);
        std::lock_guard<std::mutex> lock(rig.times.mutex);
        s.SetIterationTime(
            std::chrono::duration<double>(rig.times.picture - rig.times.turn_start).count());
    }
}

void Sizes(benchmark::internal::Benchmark* b, bool transforms) {
    for (auto size : {std::pair<int, int>{1920, 1080}, {4144, 2822}})
        for (int channels : {1, 3})
            for (int transform : transforms ? std::vector<int>{1, 3} : std::vector<int>{1})
                b->Args({size.first, size.second, channels, transform});
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Preview_HandOff, uint8_t)->Apply([](auto* b) { Sizes(b, false); });
BENCHMARK_TEMPLATE(BM_Preview_HandOff, uint16_t)->Apply([](auto* b) { Sizes(b, false); });
BENCHMARK_TEMPLATE(BM_Preview_HandOff_Dropped, uint16_t)
    ->Args({4144, 2822, 3, 1})
    ->Unit(benchmark::kNanosecond);
BENCHMARK_TEMPLATE(BM_Preview_Conversion, uint8_t)->Apply([](auto* b) { Sizes(b, false); });
BENCHMARK_TEMPLATE(BM_Preview_Conversion, uint16_t)->Apply([](auto* b) { Sizes(b, true); });

BENCHMARK_MAIN();
