// The frame path of the makers' cameras (ZWO, SVBONY, QHY, ToupTek, Player
// One, Lumenera) with their stand-in cameras delivering frames at once: frames
// per second and heap allocations per frame (the goal is none).
//
// Processor: the fetch (the library's copy of the frame included), the
// software controls on 8-bit frames and the 16-bit unpacking.
// Engine: the whole turn on the capture thread (fetch, software controls,
// 16-bit unpacking, byte order, hand-off to the preview), frames counted as
// the preview takes them; with neutral software controls the frames need
// no work. No engine row captures: the RGB 24 rows ("Rgb24_Preview") end at
// the preview and write no file.
// (ToupTek, Player One and Lumenera apply no software controls.)
// Cancel: from the cancel of a running long exposure to the fetch's return.
// Cooler poll: the engine's turn while another thread reads the thermal
// values the way the main window's cooler poll does, each library call
// taking 20 ms; the frame rate should match the plain turn.
// Histogram: a ZWO stream with the histogram off and on in turns, the
// histogram's thread counting the frames the capture thread copies for it.
// Copy only (rows named so): the stand-in hands out a picture drawn once,
// one copy a frame, so the rows show the program's share of a frame's time;
// `program_share` is the part of the turn left after a plain copy of the
// frame's bytes, timed in the same row.
// Atik (both library interfaces, 16-bit mono and colour mosaic), V4L2 (on
// fake device nodes that hand out their mapped buffers untouched: YUYV,
// 8-bit and 16-bit grey) and INDI (the camera client's decode of the FITS
// image into the engine's frame) have rows of their own.
// Allocations are counted by the global operator new of allocation_count.cpp, on every thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "cameras/system/fake_v4l2_devices.h"
#include "cameras/system/v4l2_processor.h"
#include "cameras/makers/artemis_processor.h"
#include "cameras/makers/atikcm_processor.h"
#include "cameras/makers/lucam_processor.h"
#include "cameras/makers/p1_processor.h"
#include "cameras/makers/qhy_processor.h"
#include "cameras/makers/svb_processor.h"
#include "cameras/makers/touptek/touptek_processor.h"
#include "cameras/makers/zwo_processor.h"
#include "capture/atik_engine.h"
#include "capture/capture_state.h"
#include "capture/engine_parts.h"
#include "capture/lookup_tables_fixture.h"
#include "capture/lum_engine.h"
#include "capture/p1_engine.h"
#include "capture/qhy_engine.h"
#include "capture/svb_engine.h"
#include "allocation_count.h"
#include "capture/touptek_engine.h"
#include "capture/uvc_convert.h"
#include "capture/uvc_engine.h"
#include "capture/zwo_engine.h"
#include "display/histogram_counts.h"
#include "display/histogram_engine.h"
#include "fits_image.h"
#include "indi/indi_frame_decoder.h"
#include "kvx_sim_control.h"


namespace {

using kvx_sim::Maker;

// One maker's family: its library, processor, engine and the format rows
// of its colour cameras.
struct Zwo {
    using Processor = Korvinex::zwo_Processor;
    using Engine = Korvinex::zwo_Engine;
    static constexpr Maker maker = Maker::Zwo_Asi;
    static constexpr int raw8 = 0, raw16 = 1, rgb24 = 2;
};
struct Svbony {
    using Processor = Korvinex::svb_Processor;
    using Engine = Korvinex::svBony_Engine;
    static constexpr Maker maker = Maker::Svbony;
    static constexpr int rgb24 = 0, raw8 = 1, raw16 = 2;
};
struct Qhy {
    using Processor = Korvinex::qhy_Processor;
    using Engine = Korvinex::qhy_Engine;
    static constexpr Maker maker = Maker::Qhy;
    static constexpr int rgb24 = 0, raw8 = 1, raw16 = 2;
};
// The ToupTek library's Toupcam build; its own thread delivers the frames.
class Toupcam_Processor : public Korvinex::touptek_Processor {
public:
    Toupcam_Processor() : touptek_Processor(TOUP::Brand_Toupcam) {}
};
struct Touptek {
    using Processor = Toupcam_Processor;
    using Engine = Korvinex::touptek_Engine;
    static constexpr Maker maker = Maker::Toupcam;
    static constexpr int raw8 = 0, raw16 = 1, rgb24 = 2, rgb48 = 3;
};

struct Player_One {
    using Processor = Korvinex::p1_Processor;
    using Engine = Korvinex::p1_Engine;
    static constexpr Maker maker = Maker::Player_One;
    static constexpr int rgb24 = 0, raw8 = 2, raw16 = 3;
};
// Raw formats only.
struct Lumenera {
    using Processor = Korvinex::lucam_Processor;
    using Engine = Korvinex::lum_Engine;
    static constexpr Maker maker = Maker::Lumenera;
    static constexpr int raw8 = 0, raw16 = 1;
};

// Atik: 16-bit single exposures only, one format row; the sensor mono or
// a colour mosaic (GRBG as the Artemis library reports colour sensors, RGGB
// through the camera class). Exposures count in milliseconds: none at all.
template <Maker library, class Atik_Processor, bool colour_sensor>
struct Atik {
    using Processor = Atik_Processor;
    using Engine = Korvinex::atik_Engine;
    static constexpr Maker maker = library;
    static constexpr int raw16 = 0;
    static constexpr int exposure = 0;
    static void Sensor(kvx_sim::Camera_Model& m) {
        m.colour = colour_sensor;
        m.bayer = library == Maker::Atik_Artemis ? kvx_sim::Bayer_Grbg : kvx_sim::Bayer_Rggb;
        m.adc_bits = 16;
    }
};
using Artemis_Mono = Atik<Maker::Atik_Artemis, Korvinex::artemis_Processor, false>;
using Artemis_Colour = Atik<Maker::Atik_Artemis, Korvinex::artemis_Processor, true>;
using Atik_Class_Mono = Atik<Maker::Atik_Camera, Korvinex::atikcm_Processor, false>;
using Atik_Class_Colour = Atik<Maker::Atik_Camera, Korvinex::atikcm_Processor, true>;

// A family's exposure in the capture state's units: 1 unless it says.
template <class F, class = void>
struct Exposure_Of : std::integral_constant<int, 1> {};
template <class F>
struct Exposure_Of<F, std::void_t<decltype(F::exposure)>> : std::integral_constant<int, F::exposure> {};
// A family's RGB 24 format row, -1 when it has none.
template <class F, class = void>
struct Rgb24_Row : std::integral_constant<int, -1> {};
template <class F>
struct Rgb24_Row<F, std::void_t<decltype(F::rgb24)>> : std::integral_constant<int, F::rgb24> {};
// A family's own sensor settings, when it has any.
template <class F, class = void>
struct Has_Sensor : std::false_type {};
template <class F>
struct Has_Sensor<F, std::void_t<decltype(&F::Sensor)>> : std::true_type {};

// A camera of the given size whose frames are ready at once (or read out
// at the given speed).
kvx_sim::Camera_Model Instant_Camera(Maker maker, int width, int height, bool cooled,
                                     double readout_mb_per_s = 1e9) {
    kvx_sim::Camera_Model m = kvx_sim::Catalogue(maker).front();
    m.name = "Bench Camera";
    m.width = width;
    m.height = height;
    m.adc_bits = maker == Maker::Zwo_Asi ? 14 : 12;
    m.exposure_min_us = 1;
    m.readout_mb_per_s = readout_mb_per_s;
    m.cooler = m.fan = m.heater = cooled;
    return m;
}

template <class Family>
kvx_sim::Camera_Model Family_Camera(int width, int height, bool cooled, double readout_mb_per_s) {
    kvx_sim::Camera_Model m = Instant_Camera(Family::maker, width, height, cooled, readout_mb_per_s);
    if constexpr (Has_Sensor<Family>::value) Family::Sensor(m);
    return m;
}

template <class Family>
struct Bench_Camera {
    Capture_State state;
    kvx_test::Lookup_Table_Store tables;
    typename Family::Processor processor;
    uint16_t brightest = 0;
    uint16_t dimmest = 0;

    Bench_Camera(int width, int height, int row, bool software_controls, bool stream = true,
                 bool cooled = false, bool neutral = false, double readout_mb_per_s = 1e9,
                 bool copy_only = false) {
        kvx_sim::Reset();
        kvx_sim::Set_Cameras(Family::maker, {Family_Camera<Family>(width, height, cooled, readout_mb_per_s)});
        if (copy_only) {
            kvx_sim::Frame_Content content;
            content.copy_only = true;
            kvx_sim::Set_Content(Family::maker, 0, content);
        }
        processor.Set_Capture_State(&state);
        processor.Set_Lookup_Tables(&tables.tables);
        state.software_controls_saved = software_controls;
        if (neutral) {
            // Controls that leave every value as it is: gain 1, an exact
            // gamma 1 row, contrast and brightness 0.
            for (int j = 0; j < 256; ++j) tables.gamma[9 * 256 + j] = j;
            state.software_gain = 1.0f;
            state.software_gamma = 9;
            state.software_brightness = 256;
            state.software_contrast = 256;
        } else {
            state.software_gain = 1.2f;
            state.software_gamma = 12;
            state.software_brightness = 270;
            state.software_contrast = 260;
        }
        state.exposure = Exposure_Of<Family>::value;
        processor.Count_Cameras();
        processor.Open_Camera(0);
        processor.Discover_Pixel_Formats();
        processor.Select_Pixel_Format(row);
        processor.Set_Frame_Size(static_cast<uint16_t>(width), static_cast<uint16_t>(height), 1);
        rgb24_ = row == Rgb24_Row<Family>::value;
        const int bytes = Bytes_Per_Pixel();
        processor.Set_Buffer_Size(bytes);
        if (bytes == 2) processor.Alloc_Raw16_Buffer(&brightest, &dimmest, true);
        processor.Set_Exposure(Exposure_Of<Family>::value);
        if (!stream) return;  // the capture thread sets the frame up and streams
        bool retry = false;
        processor.Apply_Frame_Setup(retry);
        processor.Set_Exposure(Exposure_Of<Family>::value);  // the set-up may choose an exposure of its own
        processor.Start_Streaming();
    }
    ~Bench_Camera() {
        try {
            processor.End_Camera_Loop(1);
            processor.Close_Camera();
        } catch (const std::exception&) {
            // Closed by the capture thread already.
        }
        kvx_sim::Reset();
    }
    int Bytes_Per_Pixel() {
        if (processor.Is_16_Bit_Format()) return 2;
        return rgb24_ || processor.Get_Sensor_Kind() == 1 ? 3 : 1;
    }

private:
    bool rgb24_ = false;  // the RGB 24 row, whatever the processor calls its sensor
};

void Report(benchmark::State& state, unsigned long long allocations, double pixels) {
    state.SetItemsProcessed(state.iterations());  // items per second = frames per second
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    state.counters["ns_per_pixel"] = benchmark::Counter(
        pixels * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Family>
void Processor_Fetch_8(benchmark::State& state, int row, bool software_controls) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    Bench_Camera<Family> camera(width, height, row, software_controls);
    const size_t bytes = static_cast<size_t>(width) * height * camera.Bytes_Per_Pixel();
    std::vector<uint8_t> frame(bytes);
    camera.processor.Fetch_Frame_8(frame.data());  // the library draws its scene once
    const unsigned long long before = kvx_bench::Heap_Allocations();
    for (auto _ : state) {
        camera.processor.Fetch_Frame_8(frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    Report(state, kvx_bench::Heap_Allocations() - before, static_cast<double>(width) * height);
}

template <class Family>
void Processor_Fetch_16(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    Bench_Camera<Family> camera(width, height, Family::raw16, false);
    std::vector<uint16_t> frame(static_cast<size_t>(width) * height);
    camera.processor.Fetch_Frame_16(frame.data());
    const unsigned long long before = kvx_bench::Heap_Allocations();
    for (auto _ : state) {
        camera.processor.Fetch_Frame_16(frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    Report(state, kvx_bench::Heap_Allocations() - before, static_cast<double>(width) * height);
}

template <class F>
void BM_Processor_Raw8(benchmark::State& s) { Processor_Fetch_8<F>(s, F::raw8, false); }
template <class F>
void BM_Processor_Raw8_Software_Controls(benchmark::State& s) { Processor_Fetch_8<F>(s, F::raw8, true); }
template <class F>
void BM_Processor_Rgb24_Software_Controls(benchmark::State& s) { Processor_Fetch_8<F>(s, F::rgb24, true); }
template <class F>
void BM_Processor_Raw16_Unpack(benchmark::State& s) { Processor_Fetch_16<F>(s); }

// ---- The engine's whole turn.

// The preview as the engine drives it: counts the frames it takes.
class Counting_Preview : public Korvinex::Preview_Port {
public:
    explicit Counting_Preview(std::atomic<uint64_t>& frames) : frames_(frames) {}
    void Show_Message(const std::string&, int, int, int) override {}
    void Expire_Frame_Message() override {}
    void Take_Frame_8(const uint8_t* frame, int, int, uint16_t, uint16_t) override {
        benchmark::DoNotOptimize(frame);
        frames_.fetch_add(1, std::memory_order_release);
    }
    void Take_Frame_16(const uint16_t* frame, int, int, uint16_t, uint16_t) override {
        benchmark::DoNotOptimize(frame);
        frames_.fetch_add(1, std::memory_order_release);
    }
    void Request_Reset() override {}
    void Reinitialise(uint16_t, uint16_t) override {}
    void Stop_Thread() override {}

private:
    std::atomic<uint64_t>& frames_;
};

// Only the preview: no demosaic (frames are shown raw), no capture.
class Preview_Only_Maker : public Korvinex::Engine_Part_Maker {
public:
    std::atomic<uint64_t> frames{0};
    std::unique_ptr<Korvinex::Capture_Log_Port> Make_Capture_Log(Capture_State*,
                                                                 Korvinex::Cam_Processor*) override {
        return nullptr;
    }
    std::unique_ptr<Korvinex::Preview_Port> Make_Preview(const Korvinex::Preview_Setup&) override {
        return std::make_unique<Counting_Preview>(frames);
    }
    std::unique_ptr<Korvinex::Save_Handler_Port> Make_Save_Handler(const Korvinex::Save_Setup&) override {
        return nullptr;
    }
};

// The thermal reads of one cooler poll: status, temperature, power, set
// point, fan and heater.
void Poll_Thermal_Values(Korvinex::Cam_Processor& camera) {
    for (int control : {27, 26, 25, 32, 33})
        benchmark::DoNotOptimize(camera.Read_Control(camera.Map_Control_Id(control)));
    benchmark::DoNotOptimize(camera.Get_Sensor_Temperature());
}

// Frames the preview took and allocations while the benchmark ran: waits
// until the preview has taken a few frames (buffers made, scene drawn),
// then one frame per iteration.
struct Turn_Count {
    uint64_t frames = 0;
    unsigned long long allocations = 0;
    double seconds = 0.0;  // from the first frame counted to the last
};

Turn_Count Count_Turns(benchmark::State& state, const std::atomic<uint64_t>& shown) {
    auto next_frame = [&shown](uint64_t after) {
        while (shown.load(std::memory_order_acquire) <= after) std::this_thread::yield();
    };
    next_frame(2);
    const uint64_t first = shown.load();
    const unsigned long long before = kvx_bench::Heap_Allocations();
    const auto start = std::chrono::steady_clock::now();
    uint64_t seen = first;
    for (auto _ : state) {
        next_frame(seen);
        seen = shown.load(std::memory_order_acquire);
    }
    const auto end = std::chrono::steady_clock::now();
    return {seen - first, kvx_bench::Heap_Allocations() - before, std::chrono::duration<double>(end - start).count()};
}

void Report_Turns(benchmark::State& state, const Turn_Count& count) {
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(count.frames), benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"] = benchmark::Counter(
        count.frames == 0 ? 0.0 : static_cast<double>(count.allocations) / static_cast<double>(count.frames));
}

// The yardstick of the copy-only rows: microseconds of a plain copy of one
// frame's bytes (the stand-in's whole share), the fastest of a few.
double Copy_Us(std::size_t bytes) {
    std::vector<uint8_t> from(bytes, 0x5A);
    std::vector<uint8_t> to(bytes);
    double best = 1e300;
    for (int i = 0; i < 15; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Marks a copy-only row and puts the program's share of a turn beside it:
// the part of the turn's time that a plain copy of the frame does not take.
void Report_Copy_Only(benchmark::State& state, const Turn_Count& count, std::size_t frame_bytes) {
    state.SetLabel("copy_only");
    const double copy_us = Copy_Us(frame_bytes);
    const double turn_us = count.frames == 0 ? 0.0 : count.seconds * 1e6 / static_cast<double>(count.frames);
    state.counters["copy_us"] = copy_us;
    state.counters["program_share"] = turn_us > 0.0 ? std::max(0.0, 1.0 - copy_us / turn_us) : 0.0;
}

template <class Family>
void Engine_Turns(benchmark::State& state, int row, bool software_controls, int output_format,
                  bool cooler_poll = false, bool neutral = false, bool copy_only = false) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    Bench_Camera<Family> camera(width, height, row, software_controls, false, cooler_poll, neutral, 1e9,
                                copy_only);
    camera.state.debayer_mode = 0;
    camera.state.output_format = output_format;
    Preview_Only_Maker maker;
    typename Family::Engine engine(nullptr, &camera.state, &camera.processor, nullptr);
    engine.Init_Preview(nullptr, maker);
    engine.Set_Lookup_Tables(&camera.tables.tables);
    std::thread capture([&engine] { engine.Main_Thread(); });
    // A set-up that chooses an exposure of its own gets the bench's back.
    camera.state.Post_Exposure_Change(Exposure_Of<Family>::value);
    std::atomic<bool> polling{cooler_poll};
    std::atomic<uint64_t> polls{0};
    std::thread poller;
    if (cooler_poll) {
        kvx_sim::Set_Delay(Maker::Zwo_Asi, "ASIGetControlValue", std::chrono::milliseconds(20));
        poller = std::thread([&] {
            while (polling.load()) {
                Poll_Thermal_Values(camera.processor);
                polls.fetch_add(1);
            }
        });
    }

    const Turn_Count count = Count_Turns(state, maker.frames);
    polling = false;
    if (poller.joinable()) poller.join();
    camera.state.running = false;
    capture.join();
    if (cooler_poll) state.counters["cooler_polls"] = benchmark::Counter(static_cast<double>(polls.load()));
    Report_Turns(state, count);
    if (copy_only) Report_Copy_Only(state, count, std::size_t(width) * height * camera.Bytes_Per_Pixel());
}

template <class F>
void BM_Engine_Raw8_Software_Controls(benchmark::State& s) { Engine_Turns<F>(s, F::raw8, true, 3); }
template <class F>
void BM_Engine_Raw8(benchmark::State& s) { Engine_Turns<F>(s, F::raw8, false, 3); }
template <class F>
void BM_Engine_Rgb24_Preview_Software_Controls(benchmark::State& s) { Engine_Turns<F>(s, F::rgb24, true, 3); }
template <class F>
void BM_Engine_Rgb24_Preview(benchmark::State& s) { Engine_Turns<F>(s, F::rgb24, false, 0); }
template <class F>
void BM_Engine_Raw16(benchmark::State& s) { Engine_Turns<F>(s, F::raw16, false, 3); }
// ToupTek's 16-bit colour, pushed by the library's thread.
void BM_Engine_Rgb48_Push(benchmark::State& s) { Engine_Turns<Touptek>(s, Touptek::rgb48, false, 3); }
void BM_Engine_Raw8_Cooler_Poll(benchmark::State& s) { Engine_Turns<Zwo>(s, Zwo::raw8, false, 3, true); }
void BM_Engine_Raw8_Neutral_Software_Controls(benchmark::State& s) {
    Engine_Turns<Zwo>(s, Zwo::raw8, true, 3, false, true);
}

// Copy only: the program's share.
template <class F>
void BM_Engine_Raw8_Software_Controls_Copy_Only(benchmark::State& s) {
    Engine_Turns<F>(s, F::raw8, true, 3, false, false, true);
}
// RGB 24 frames with the software controls, red first as the SER writer
// takes them; no file is written (the save path has rows of its own).
template <class F>
void BM_Engine_Rgb24_Ser_Order_Software_Controls_Copy_Only(benchmark::State& s) {
    Engine_Turns<F>(s, F::rgb24, true, 3, false, false, true);
}
// ToupTek, Player One and Lumenera offer no software controls: their rows
// carry none, and their names say so.
template <class F>
void BM_Engine_Raw8_Copy_Only(benchmark::State& s) {
    Engine_Turns<F>(s, F::raw8, false, 3, false, false, true);
}
template <class F>
void BM_Engine_Rgb24_Ser_Order_Copy_Only(benchmark::State& s) {
    Engine_Turns<F>(s, F::rgb24, false, 3, false, false, true);
}
template <class F>
void BM_Engine_Raw16_Copy_Only(benchmark::State& s) {
    Engine_Turns<F>(s, F::raw16, false, 3, false, false, true);
}
// Atik: the stand-in draws every frame.
template <class F>
void BM_Engine_Atik_Raw16(benchmark::State& s) { Engine_Turns<F>(s, F::raw16, false, 3); }

// ---- V4L2: the USB video engine on fake device nodes.

// A device offering one format at width x height whose mapped buffers are
// filled once and then handed out as they are, so a frame costs the
// processor's copy out of the buffer and the engine's work.
kvx_test::Fake_Device V4l2_Device(uint32_t fourcc, uint32_t width, uint32_t height) {
    kvx_test::Fake_Device device;
    device.node = 0;
    kvx_test::Fake_Format format;
    format.fourcc = fourcc;
    kvx_test::Fake_Size size;
    size.width = width;
    size.height = height;
    size.intervals = {{1, 30}};
    format.sizes = {size};
    device.formats = {format};
    // Buffers go round in the order queued: the first frames fill each once.
    constexpr uint32_t buffers = 4;
    device.max_buffers = buffers;
    const std::size_t bytes = kvx_test::Fake_V4l2::Frame_Bytes(fourcc, width, height);
    auto picture = std::make_shared<std::vector<uint8_t>>(bytes);
    for (std::size_t i = 0; i < bytes; ++i) (*picture)[i] = static_cast<uint8_t>((i * 7 + (i >> 11) * 13) & 0xFF);
    device.frame = [picture](uint8_t* data, std::size_t length, uint64_t frame) {
        if (frame < buffers) std::memcpy(data, picture->data(), std::min(picture->size(), length));
        return static_cast<uint32_t>(picture->size());
    };
    return device;
}

// Third argument: the device's four-character code.
void BM_Engine_V4l2(benchmark::State& state) {
    const auto width = static_cast<uint32_t>(state.range(0));
    const auto height = static_cast<uint32_t>(state.range(1));
    const auto fourcc = static_cast<uint32_t>(state.range(2));
    kvx_test::Fake_V4l2 devices({V4l2_Device(fourcc, width, height)});
    devices.Record_Calls(false);
    kvx_test::Lookup_Table_Store tables;
    Capture_State capture;
    capture.transfer_buffers = 4;
    capture.output_format = 3;
    capture.exposure = 1;
    Korvinex::v4l2_Processor processor(devices);
    processor.Set_Capture_State(&capture);
    processor.Set_Lookup_Tables(&tables.tables);
    processor.Count_Cameras();
    processor.Get_Camera_Name(0);
    processor.Open_Camera(0);
    processor.Discover_Pixel_Formats();
    processor.Select_Pixel_Format(0);
    processor.Discover_Resolutions();
    processor.Set_Frame_Size(static_cast<uint16_t>(width), static_cast<uint16_t>(height), 1);
    processor.Query_Frame_Rates();
    Preview_Only_Maker maker;
    Turn_Count count;
    {
        Korvinex::uvc_Engine engine(nullptr, &capture, &processor, nullptr, 0);
        engine.Init_Preview(nullptr, maker);
        engine.Set_Lookup_Tables(&tables.tables);
        std::thread thread([&engine] { engine.Main_Thread(); });
        count = Count_Turns(state, maker.frames);
        capture.running = false;
        thread.join();
    }
    processor.Close_Camera();
    Report_Turns(state, count);
}

// ---- INDI: the camera client's decode of the image a driver sent into
// the engine's frame, through the decoder's entry points as the client
// calls them (the frame made by the first decode, then reused).

template <typename Sample>
void Indi_Decode(benchmark::State& state, int pixel_format, int planes, int bits) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto image = kvx_bench::Fits_Image(width, height, planes, bits);
    const Korvinex_INDI::Frame_Request request{width, height, pixel_format};
    Korvinex_INDI::Frame_Decoder decoder;
    Sample* frame = nullptr;
    int count = 0;
    auto decode = [&] {
        std::string refusal;
        if constexpr (sizeof(Sample) == 1)
            refusal = decoder.Decode_8(image.data(), image.size(), request, frame, count);
        else
            refusal = decoder.Decode_16(image.data(), image.size(), request, frame, count);
        if (!refusal.empty()) state.SkipWithError(refusal.c_str());
    };
    decode();
    const unsigned long long before = kvx_bench::Heap_Allocations();
    for (auto _ : state) {
        decode();
        benchmark::DoNotOptimize(frame);
    }
    Report(state, kvx_bench::Heap_Allocations() - before, static_cast<double>(width) * height);
    delete[] frame;
}
void BM_Indi_Decode_Mono8(benchmark::State& s) { Indi_Decode<uint8_t>(s, Korvinex_INDI::Pixel_Mono_8, 1, 8); }
void BM_Indi_Decode_Mono16(benchmark::State& s) {
    Indi_Decode<uint16_t>(s, Korvinex_INDI::Pixel_Mono_16, 1, 16);
}
void BM_Indi_Decode_Rgb24(benchmark::State& s) { Indi_Decode<uint8_t>(s, Korvinex_INDI::Pixel_Rgb_24, 3, 8); }

// ---- The histogram beside the capture thread.

// The histogram's thread as the histogram engine runs it, without drawing:
// at its priority, every 20 ms it counts the newest frame the capture thread
// copied for it and asks for the next.
class Histogram_Reader {
public:
    Histogram_Reader(Korvinex::Histogram_Feed& feed, std::size_t capacity) : feed_(feed), buffer_(capacity) {
        feed_.Lend(buffer_.data(), buffer_.size());
        counter_.Set_Channel(Korvinex::Histogram_Channel_Grey);
        thread_ = std::thread([this] { Run(); });
    }
    ~Histogram_Reader() {
        running_ = false;
        thread_.join();
        feed_.Take_Back();
    }
    uint64_t Counted() const { return counted_.load(); }

private:
    void Run() {
        Korvinex::Lower_Thread_Priority();
        while (running_.load()) {
            feed_.Hold([this](const Korvinex::Histogram_Feed::Frame& f, void* buffer) {
                if (!f.fresh || buffer == nullptr) return;
                Korvinex::Histogram_Frame frame;
                frame.samples = buffer;
                frame.pixels = std::size_t(f.width) * f.height;
                frame.channels = f.channels;
                frame.sample_bytes = f.sample_bytes;
                counter_.Count(frame, Korvinex::Fold_For(f.sample_bytes == 2, 0, 8));
                counter_.Scale(Korvinex::Histogram_Mode_Linear);
                counted_.fetch_add(1);
            });
            feed_.Ask(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    Korvinex::Histogram_Feed& feed_;
    std::vector<uint8_t> buffer_;
    Korvinex::Histogram_Counter counter_;
    std::atomic<bool> running_{true};
    std::atomic<uint64_t> counted_{0};
    std::thread thread_;
};

// One stream, the histogram switched off and on in turns of a quarter of a
// second, many times over so that a busy machine weighs on both alike:
// the frame rates side by side and their ratio (the goal: at least 0.95).
// Third argument: 1 frames ready at once, 0 the stand-in's own readout speed.
void BM_Engine_Mono8_Histogram_Side_By_Side(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const double readout = state.range(2) != 0 ? 1e9 : kvx_sim::Camera_Model{}.readout_mb_per_s;
    constexpr int y800 = 3;  // the ZWO colour camera's 8-bit luminance format
    Bench_Camera<Zwo> camera(width, height, y800, false, false, false, false, readout);
    camera.state.output_format = 3;
    Preview_Only_Maker maker;
    Korvinex::zwo_Engine engine(nullptr, &camera.state, &camera.processor, nullptr);
    engine.Init_Preview(nullptr, maker);
    std::thread capture([&engine] { engine.Main_Thread(); });
    camera.state.Post_Exposure_Change(1);
    while (maker.frames.load() < 3) std::this_thread::yield();

    const auto window = std::chrono::milliseconds(250);
    const auto frames_in = [&](auto length) {
        const uint64_t first = maker.frames.load();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(length);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return static_cast<double>(maker.frames.load() - first) / seconds;
    };
    double off = 0.0;
    double on = 0.0;
    uint64_t counted = 0;
    int turns = 0;
    for (auto _ : state) {
        off += frames_in(window);
        {
            Histogram_Reader histogram(engine.Histogram_Frames(), std::size_t(width) * height * 3);
            on += frames_in(window);
            counted += histogram.Counted();
        }
        ++turns;
    }
    camera.state.running = false;
    capture.join();
    state.counters["fps_histogram_off"] = off / turns;
    state.counters["fps_histogram_on"] = on / turns;
    state.counters["on_over_off"] = on / off;
    state.counters["histograms_per_second"] = static_cast<double>(counted) / (turns * 0.25);
}

// ---- Cancel of a running long exposure.

void BM_Cancel_Long_Exposure(benchmark::State& state) {
    Bench_Camera<Zwo> camera(64, 48, Zwo::raw8, false);
    camera.processor.Set_Long_Exposure_Mode(1);
    std::vector<uint8_t> frame(64 * 48);
    for (auto _ : state) {
        camera.processor.Set_Exposure(60'000'000);  // 60 s; also re-arms the fetches
        const int polls = kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIGetExpStatus");
        auto fetch = std::async(std::launch::async, [&] {
            try {
                camera.processor.Fetch_Frame_8(frame.data());
            } catch (const std::exception&) {
                // "Exposure error": the exposure was cancelled.
            }
            return std::chrono::steady_clock::now();
        });
        while (kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIGetExpStatus") < polls + 3)
            std::this_thread::yield();
        const auto start = std::chrono::steady_clock::now();
        camera.processor.Cancel_Exposure(1);
        const auto returned = fetch.get();
        state.SetIterationTime(std::chrono::duration<double>(returned - start).count());
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({1920, 1080})->Args({4144, 2822})->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK_TEMPLATE(BM_Processor_Raw8, Zwo)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Processor_Raw8_Software_Controls, Zwo)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Processor_Rgb24_Software_Controls, Zwo)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Processor_Raw16_Unpack, Zwo)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Raw8_Software_Controls, Zwo)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Rgb24_Preview_Software_Controls, Zwo)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Rgb24_Preview, Zwo)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Raw16, Zwo)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Raw8, Zwo)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Processor_Raw8, Svbony)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Processor_Raw8_Software_Controls, Svbony)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Processor_Rgb24_Software_Controls, Svbony)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Processor_Raw16_Unpack, Svbony)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Raw8_Software_Controls, Svbony)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Rgb24_Preview_Software_Controls, Svbony)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Rgb24_Preview, Svbony)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Raw16, Svbony)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Raw8, Svbony)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Processor_Raw8, Qhy)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Processor_Raw8_Software_Controls, Qhy)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Processor_Rgb24_Software_Controls, Qhy)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Processor_Raw16_Unpack, Qhy)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Raw8_Software_Controls, Qhy)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Rgb24_Preview_Software_Controls, Qhy)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Rgb24_Preview, Qhy)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Raw16, Qhy)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Raw8, Qhy)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Processor_Raw8, Player_One)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Processor_Raw16_Unpack, Player_One)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Rgb24_Preview_Software_Controls, Player_One)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Rgb24_Preview, Player_One)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Raw16, Player_One)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Raw8, Player_One)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Processor_Raw8, Lumenera)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Processor_Raw16_Unpack, Lumenera)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Raw16, Lumenera)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Raw8, Lumenera)->Apply(Sizes);
// ToupTek processes no frame in software in its fetch: only the plain paths.
BENCHMARK_TEMPLATE(BM_Processor_Raw8, Touptek)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Processor_Raw16_Unpack, Touptek)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Rgb24_Preview, Touptek)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Raw16, Touptek)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Raw8, Touptek)->Apply(Sizes);
BENCHMARK(BM_Engine_Rgb48_Push)->Apply(Sizes);
BENCHMARK(BM_Engine_Raw8_Neutral_Software_Controls)->Apply(Sizes);
BENCHMARK(BM_Engine_Raw8_Cooler_Poll)->Apply(Sizes);
// The program's share: the stand-ins hand out a picture drawn once.
void Copy_Only_Size(benchmark::internal::Benchmark* b) {
    b->Args({1920, 1080})->Unit(benchmark::kMicrosecond)->UseRealTime();
}
BENCHMARK_TEMPLATE(BM_Engine_Raw8_Software_Controls_Copy_Only, Zwo)->Apply(Copy_Only_Size);
BENCHMARK_TEMPLATE(BM_Engine_Raw8_Software_Controls_Copy_Only, Svbony)->Apply(Copy_Only_Size);
BENCHMARK_TEMPLATE(BM_Engine_Raw8_Software_Controls_Copy_Only, Qhy)->Apply(Copy_Only_Size);
BENCHMARK_TEMPLATE(BM_Engine_Raw8_Copy_Only, Touptek)->Apply(Copy_Only_Size);
BENCHMARK_TEMPLATE(BM_Engine_Raw8_Copy_Only, Player_One)->Apply(Copy_Only_Size);
BENCHMARK_TEMPLATE(BM_Engine_Raw8_Copy_Only, Lumenera)->Apply(Copy_Only_Size);
BENCHMARK_TEMPLATE(BM_Engine_Rgb24_Ser_Order_Software_Controls_Copy_Only, Zwo)->Apply(Copy_Only_Size);
BENCHMARK_TEMPLATE(BM_Engine_Rgb24_Ser_Order_Software_Controls_Copy_Only, Svbony)->Apply(Copy_Only_Size);
BENCHMARK_TEMPLATE(BM_Engine_Rgb24_Ser_Order_Software_Controls_Copy_Only, Qhy)->Apply(Copy_Only_Size);
BENCHMARK_TEMPLATE(BM_Engine_Rgb24_Ser_Order_Copy_Only, Touptek)->Apply(Copy_Only_Size);
BENCHMARK_TEMPLATE(BM_Engine_Rgb24_Ser_Order_Copy_Only, Player_One)->Apply(Copy_Only_Size);
BENCHMARK_TEMPLATE(BM_Engine_Raw16_Copy_Only, Artemis_Mono)->Apply(Copy_Only_Size);
BENCHMARK_TEMPLATE(BM_Engine_Raw16_Copy_Only, Artemis_Colour)->Apply(Copy_Only_Size);
BENCHMARK_TEMPLATE(BM_Engine_Raw16_Copy_Only, Atik_Class_Mono)->Apply(Copy_Only_Size);
BENCHMARK_TEMPLATE(BM_Engine_Raw16_Copy_Only, Atik_Class_Colour)->Apply(Copy_Only_Size);
// Atik, both library interfaces.
BENCHMARK_TEMPLATE(BM_Engine_Atik_Raw16, Artemis_Mono)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Atik_Raw16, Artemis_Colour)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Atik_Raw16, Atik_Class_Mono)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Engine_Atik_Raw16, Atik_Class_Colour)->Apply(Sizes);
BENCHMARK(BM_Engine_V4l2)
    ->ArgNames({"w", "h", "fourcc"})
    ->Args({1920, 1080, V4L2_PIX_FMT_YUYV})
    ->Args({1920, 1080, V4L2_PIX_FMT_GREY})
    ->Args({1920, 1080, V4L2_PIX_FMT_Y16})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_Indi_Decode_Mono8)->Apply(Sizes);
BENCHMARK(BM_Indi_Decode_Mono16)->Apply(Sizes);
BENCHMARK(BM_Indi_Decode_Rgb24)->Args({1920, 1080})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Engine_Mono8_Histogram_Side_By_Side)
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 0})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Cancel_Long_Exposure)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
