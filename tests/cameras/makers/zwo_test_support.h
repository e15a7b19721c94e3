#pragma once
// A ZWO processor on the stand-in library, opened and set up the way the
// connection dialog and the capture thread do it.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ASICamera2.h"
#include "cameras/makers/makers_test_support.h"
#include "cameras/makers/zwo_processor.h"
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

using makers_test::Blue_Level;
using makers_test::Green_Level;
using makers_test::Red_Level;

// Attaches the cameras (camera 0 first) with flat frames.
inline void Attach(const std::vector<kvx_sim::Camera_Model>& cameras) {
    makers_test::Attach(kvx_sim::Maker::Zwo_Asi, cameras);
}

// Format rows of a colour camera.
enum Row { Row_Raw8 = 0, Row_Raw16 = 1, Row_Rgb24 = 2, Row_Y8 = 3 };

using Camera = makers_test::Camera<Korvinex::zwo_Processor>;

}  // namespace zwo_test
