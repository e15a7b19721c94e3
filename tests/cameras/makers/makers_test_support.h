#pragma once
// A maker's camera processor on its stand-in library, opened and set up the
// way the connection dialog and the capture thread do it; flat frames whose
// colour channels each have their own level, so that a frame's layout and
// byte order show; and the helpers the processor tests share.

#include <chrono>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "capture/capture_state.h"
#include "core/log.h"
#include "kvx_sim_control.h"

namespace makers_test {

// Flat frames: the level of each colour channel, in ADC units of a 12-bit
// camera.
constexpr int Red_Level = 3000;
constexpr int Green_Level = 1600;
constexpr int Blue_Level = 800;

// The levels as 8-bit samples of a 12-bit camera.
constexpr int R8 = Red_Level >> 4;
constexpr int G8 = Green_Level >> 4;
constexpr int B8 = Blue_Level >> 4;

// Milliseconds since `start` on the steady clock.
inline double Ms_Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Waits (up to five seconds) until the maker's library has been called
// `calls` times by that name; false when it never was.
inline bool Wait_For_Calls(kvx_sim::Maker maker, const char* call, int calls) {
    const auto start = std::chrono::steady_clock::now();
    while (kvx_sim::Call_Count(maker, call) < calls) {
        if (Ms_Since(start) > 5000) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Attaches the cameras to the library (camera 0 first), each with flat frames.
inline void Attach(kvx_sim::Maker maker, const std::vector<kvx_sim::Camera_Model>& cameras) {
    kvx_sim::Reset();
    kvx_sim::Set_Cameras(maker, cameras);
    kvx_sim::Frame_Content flat;
    flat.kind = kvx_sim::Content::Flat;
    flat.level[0] = Red_Level;
    flat.level[1] = Green_Level;
    flat.level[2] = Blue_Level;
    for (size_t i = 0; i < cameras.size(); ++i) kvx_sim::Set_Content(maker, static_cast<int>(i), flat);
}

// A small camera of the library's default model, so frames are cheap to draw.
inline kvx_sim::Camera_Model Small_Model(kvx_sim::Maker maker, const std::string& name, bool colour = true) {
    kvx_sim::Camera_Model m = kvx_sim::Catalogue(maker).front();
    m.name = name;
    m.width = 64;
    m.height = 48;
    m.colour = colour;
    m.adc_bits = 12;
    m.bins = {1, 2};
    m.exposure_min_us = 32;
    m.readout_mb_per_s = 1000.0;
    return m;
}

// One processor with its capture state.
template <class Processor>
struct Camera {
    Capture_State state;
    Processor processor;
    uint16_t brightest = 0;
    uint16_t dimmest = 0;

    Camera() { processor.Set_Capture_State(&state); }

    // Bytes a pixel of the selected format: 16-bit, colour or one byte.
    int Bytes_Per_Pixel() {
        if (processor.Is_16_Bit_Format()) return 2;
        return processor.Get_Sensor_Kind() == 1 ? 3 : 1;
    }

    // Opens camera `index` in the format row and size (before binning), sets
    // 1 ms exposures, sets the frame up and, when asked, starts streaming.
    void Open(int row, uint16_t width, uint16_t height, uint16_t binning = 1, bool stream = true,
              int index = 0) {
        if (processor.Count_Cameras() <= index) throw std::runtime_error("camera not attached");
        processor.Open_Camera(index);
        processor.Discover_Pixel_Formats();
        processor.Discover_Resolutions();
        processor.Select_Pixel_Format(row);
        processor.Set_Frame_Size(width, height, binning);
        const int bytes = Bytes_Per_Pixel();
        processor.Set_Buffer_Size(bytes);
        if (bytes == 2) processor.Alloc_Raw16_Buffer(&brightest, &dimmest, true);
        state.exposure = 1000;
        processor.Set_Exposure(1000);
        bool retry = false;
        processor.Apply_Frame_Setup(retry);
        // The set-up may choose an exposure of its own; the main window then
        // applies the user's.
        processor.Set_Exposure(1000);
        if (stream) processor.Start_Streaming();
    }

    size_t Pixels() const {
        uint16_t w = 0;
        uint16_t h = 0;
        processor.Get_Frame_Size(w, h);
        return static_cast<size_t>(w) * h;
    }
};

// The text a call throws, or "" when it returns.
template <class Call>
std::string Thrown(Call&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Log lines written while the call runs.
template <class Call>
std::string Logged(Call&& call) {
    Log_Verbose = true;
    Log_Colour = false;
    testing::internal::CaptureStderr();
    call();
    std::string text = testing::internal::GetCapturedStderr();
    Log_Verbose = false;
    return text;
}

}  // namespace makers_test
