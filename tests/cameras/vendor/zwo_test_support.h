#pragma once
// A ZWO processor on the stand-in library, opened and set up the way the
// connection dialog and the capture thread do it.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ASICamera2.h"
#include "cameras/vendor/zwo_processor.h"
#include "capture/capture_state.h"
#include "kvx_sim_control.h"

namespace zwo_test {

// Small cameras, so frames are cheap to draw.
inline kvx_sim::Camera_Model Colour_Camera(int bayer = kvx_sim::Bayer_Rggb) {
    kvx_sim::Camera_Model m;
    m.name = "Test ASI Colour";
    m.width = 64;
    m.height = 48;
    m.colour = true;
    m.bayer = bayer;
    m.adc_bits = 12;
    m.pixel_um = 2.9;
    m.bins = {1, 2};
    m.usb3 = true;
    m.has_start_pos = true;
    m.high_speed_mode = true;
    m.gain_max = 300;
    m.gain_default = 100;
    m.exposure_min_us = 32;
    return m;
}

inline kvx_sim::Camera_Model Mono_Usb2_Camera() {
    kvx_sim::Camera_Model m = Colour_Camera();
    m.name = "Test ASI Mono USB2";
    m.width = 128;
    m.height = 64;
    m.colour = false;
    m.usb3 = false;
    m.has_start_pos = false;
    m.high_speed_mode = false;
    return m;
}

inline kvx_sim::Camera_Model Cooled_Camera() {
    kvx_sim::Camera_Model m = Colour_Camera();
    m.name = "Test ASI Cooled";
    m.adc_bits = 14;
    m.cooler = m.fan = m.heater = true;
    return m;
}

// Flat frames: each colour channel has its own level (ADC units of a 12-bit
// camera), so the byte order of a frame shows.
constexpr int Red_Level = 3000;
constexpr int Green_Level = 1600;
constexpr int Blue_Level = 800;

// Attaches the cameras (camera 0 first) with flat frames.
inline void Attach(const std::vector<kvx_sim::Camera_Model>& cameras) {
    kvx_sim::Reset();
    kvx_sim::Set_Cameras(kvx_sim::Maker::Zwo_Asi, cameras);
    kvx_sim::Frame_Content flat;
    flat.kind = kvx_sim::Content::Flat;
    flat.level[0] = Red_Level;
    flat.level[1] = Green_Level;
    flat.level[2] = Blue_Level;
    for (size_t i = 0; i < cameras.size(); ++i)
        kvx_sim::Set_Content(kvx_sim::Maker::Zwo_Asi, static_cast<int>(i), flat);
}

// Format rows of a colour camera.
enum Row { Row_Raw8 = 0, Row_Raw16 = 1, Row_Rgb24 = 2, Row_Y8 = 3 };

inline int Bytes_Per_Pixel(int code) { return code == 1 ? 3 : code == 2 ? 2 : 1; }

// One processor with its capture state.
struct Camera {
    Capture_State state;
    Korvinex::zwo_Processor processor;
    uint16_t brightest = 0;
    uint16_t dimmest = 0;

    Camera() { processor.Set_Capture_State(&state); }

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
        const int code = processor.Get_Pixel_Format();
        processor.Set_Buffer_Size(Bytes_Per_Pixel(code));
        if (code == 2) processor.Alloc_Raw16_Buffer(&brightest, &dimmest, true);
        processor.Set_Exposure(1000);
        bool retry = false;
        processor.Apply_Frame_Setup(retry);
        if (stream) processor.Start_Streaming();
    }

    size_t Pixels() const {
        uint16_t w = 0;
        uint16_t h = 0;
        processor.Get_Frame_Size(w, h);
        return static_cast<size_t>(w) * h;
    }
};

}  // namespace zwo_test
