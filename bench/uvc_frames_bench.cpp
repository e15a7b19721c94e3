// The per-frame work of USB video and V4L2 cameras at 1920 x 1080 (and YUYV
// at 640 x 480): the conversions to three bytes a pixel, the JPEG decode of
// an MJPEG frame, and the processor's fetch from a (fake) device with the
// software controls applied to the saved data. Frames per second are the
// items processed per second; YUYV and YU12 should exceed 1000 at
// 1920 x 1080 (vector 0: the plain loop, as on a processor without AVX2).
#include <benchmark/benchmark.h>

#include <cstring>
#include <turbojpeg.h>
#include <vector>

#include "cameras/system/fake_v4l2_devices.h"
#include "cameras/system/v4l2_processor.h"
#include "capture/cam_processor.h"
#include "capture/capture_state.h"
#include "capture/jpeg_fixture.h"
#include "capture/lookup_tables_fixture.h"
#include "capture/uvc_convert.h"

namespace {

// Both sides are even, which the subsampled layouts below rely on: YUYV shares colour between two
// pixels, YU12 between two by two.
constexpr std::size_t Full_W = 1920;
constexpr std::size_t Full_H = 1080;

// Fills a repeatable pattern, so runs can be compared. The multiple of 7 alone repeats every 256
// bytes; the second term shifts it by 13 every 2048 bytes, so that such blocks differ: byte 0 is
// 0, byte 2048 is 14336 + 13, which the mask cuts to 13.
std::vector<uint8_t> Scene(std::size_t bytes) {
    std::vector<uint8_t> v(bytes);
    for (std::size_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>((i * 7 + (i >> 11) * 13) & 0xFF);
    return v;
}

void Yuyv(benchmark::State& state) {
    const std::size_t w = static_cast<std::size_t>(state.range(0));
    const std::size_t h = static_cast<std::size_t>(state.range(1));
    const int flip = static_cast<int>(state.range(2));
    const bool vector = state.range(3) != 0;
    // Two bytes a pixel in, three out: at 1920 x 1080, 4,147,200 bytes become 6,220,800. Both
    // buffers are made before the loop, so their allocation is not timed.
    const auto source = Scene(w * h * 2);
    std::vector<uint8_t> rgb(w * h * 3);
    for (auto _ : state) {
        Korvinex::Convert_Yuyv(source.data(), rgb.data(), nullptr, w, h, flip, false, vector);
        benchmark::DoNotOptimize(rgb.data());
        // Makes the compiler treat the pixels as read by someone, so it cannot drop the stores of
        // a picture nobody uses.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    // Bytes per second count the camera's data read, not the larger RGB picture written.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(Yuyv)
    ->ArgNames({"w", "h", "flip", "vector"})
    ->Args({Full_W, Full_H, 0, 1})
    ->Args({Full_W, Full_H, 1, 1})
    ->Args({Full_W, Full_H, 0, 0})
    ->Args({640, 480, 0, 1})
    ->Unit(benchmark::kMillisecond);

void Yu12(benchmark::State& state) {
    const int flip = static_cast<int>(state.range(0));
    const bool vector = state.range(1) != 0;
    // One and a half bytes a pixel. Multiplying before halving keeps the size exact: 6,220,800 / 2
    // = 3,110,400.
    const auto source = Scene(Full_W * Full_H * 3 / 2);
    std::vector<uint8_t> rgb(Full_W * Full_H * 3);
    for (auto _ : state) {
        Korvinex::Convert_Yu12(source.data(), rgb.data(), nullptr, Full_W, Full_H, flip, false, vector);
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(Yu12)
    ->ArgNames({"flip", "vector"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

void Rgb565(benchmark::State& state) {
    std::vector<uint16_t> source(Full_W * Full_H);
    // The product is taken first, then shifted, then cut to its low 16 bits: pixel 1 gives
    // 5184444, stored as 7100. Neighbours thus differ widely in all three colour fields.
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint16_t>(i * 2654435761u >> 9);
    std::vector<uint8_t> rgb(Full_W * Full_H * 3);
    for (auto _ : state) {
        Korvinex::Convert_Rgb565(source.data(), rgb.data(), Full_W, Full_H, 0, true);
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Rgb565)->Unit(benchmark::kMillisecond);

// A 1920 x 1080 JPEG as a webcam sends it (4:2:2, quality 90).
std::vector<uint8_t> Mjpeg_Frame() {
    std::vector<uint8_t> rgb(Full_W * Full_H * 3);
    for (std::size_t y = 0; y < Full_H; ++y)
        for (std::size_t x = 0; x < Full_W; ++x) {
            // Two smooth ramps and a checkerboard of 40-pixel squares (20 or 220) give the encoder
            // both flat areas and hard edges. The ramps multiply before dividing, as x / Full_W
            // would be 0 everywhere; the last column gets 254.
            uint8_t* p = &rgb[(y * Full_W + x) * 3];
            p[0] = static_cast<uint8_t>(x * 255 / Full_W);
            p[1] = static_cast<uint8_t>(y * 255 / Full_H);
            p[2] = static_cast<uint8_t>(((x / 40 + y / 40) % 2) * 200 + 20);
        }
    return kvx_test::Encode_Jpeg(rgb, Full_W, Full_H, TJSAMP_422, 90);
}

void Mjpeg(benchmark::State& state) {
    // Encoded once, ahead of the loop, so that only decoding is timed.
    const auto jpeg = Mjpeg_Frame();
    // Declared before the decoder that is given its address, so it is destroyed after it.
    Capture_State capture;
    capture.output_format = 3;
    Korvinex::Stub_Processor decoder;
    decoder.Set_Capture_State(&capture);
    decoder.Set_Frame_Size(Full_W, Full_H, 1);
    std::vector<uint8_t> rgb(Full_W * Full_H * 3);
    for (auto _ : state) {
        decoder.Decode_Jpeg(jpeg.data(), rgb.data(), jpeg.size());
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
}
BENCHMARK(Mjpeg)->Unit(benchmark::kMillisecond);

// The processor's fetch of a 1080p YUYV frame: wait, dequeue, copy,
// requeue, and with controls on the software controls over the luma.
void V4l2_Fetch(benchmark::State& state) {
    const bool controls = state.range(0) != 0;
    kvx_test::Fake_Device device;
    device.node = 0;
    kvx_test::Fake_Format format;
    kvx_test::Fake_Size size;
    size.width = Full_W;
    size.height = Full_H;
    size.intervals = {{1, 30}};
    format.sizes = {size};
    device.formats = {format};
    const std::size_t frame_bytes = Full_W * Full_H * 2;
    // Reports a full frame without writing a pixel, so the fake device adds no drawing time to the
    // fetch.
    device.frame = [frame_bytes](uint8_t*, std::size_t, uint64_t) { return static_cast<uint32_t>(frame_bytes); };
    kvx_test::Fake_V4l2 devices({device});
    kvx_test::Lookup_Table_Store tables;
    Capture_State capture;
    capture.transfer_buffers = 4;
    capture.software_controls_saved = controls;
    // Set in both runs; only the flag above differs between them.
    capture.software_gain = 1.5f;
    Korvinex::v4l2_Processor p(devices);
    p.Set_Capture_State(&capture);
    p.Set_Lookup_Tables(&tables.tables);
    // Setup follows a camera's opening order, each step choosing index 0, the single device and
    // format described above. It all precedes the loop and is not timed.
    p.Count_Cameras();
    p.Get_Camera_Name(0);
    p.Open_Camera(0);
    p.Discover_Pixel_Formats();
    p.Select_Pixel_Format(0);
    p.Discover_Resolutions();
    p.Set_Frame_Size(Full_W, Full_H, 1);
    p.Query_Frame_Rates();
    bool retry = false;
    p.Apply_Frame_Setup(retry);
    bool warning = false;
    std::string text;
    p.Init_Transfer_Buffers(warning, text);
    p.Start_Streaming();
    // Holds the frame as YUYV, two bytes a pixel, since the fetch does not convert to RGB.
    std::vector<uint8_t> room(frame_bytes);
    for (auto _ : state) {
        p.Fetch_Frame_8(room.data());
        benchmark::DoNotOptimize(room.data());
    }
    p.Close_Camera();
    state.SetItemsProcessed(state.iterations());
}
// The difference between the two rows is the cost of the software controls.
BENCHMARK(V4l2_Fetch)->ArgName("controls")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
