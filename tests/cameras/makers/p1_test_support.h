#pragma once
// A Player One processor on the stand-in library.

#include <vector>

#include "PlayerOneCamera.h"
#include "cameras/makers/p1_processor.h"
#include "cameras/makers/makers_test_support.h"
#include "kvx_sim_control.h"

namespace p1_test {

// Small cameras, so frames are cheap to draw. Colour sensors are RGGB.
inline kvx_sim::Camera_Model Colour_Camera() {
    kvx_sim::Camera_Model m = makers_test::Small_Model(kvx_sim::Maker::Player_One, "Player One Test Colour");
    m.bayer = kvx_sim::Bayer_Rggb;
    m.bins = {1, 2, 3, 4};
    return m;
}

// A mono camera with an 8-bit ADC: one format only.
inline kvx_sim::Camera_Model Mono8_Camera() {
    kvx_sim::Camera_Model m = makers_test::Small_Model(kvx_sim::Maker::Player_One, "Player One Test Mono", false);
    m.adc_bits = 8;
    return m;
}

// A 12-bit mono camera.
inline kvx_sim::Camera_Model Mono_Camera() {
    return makers_test::Small_Model(kvx_sim::Maker::Player_One, "Player One Test Mono 12", false);
}

inline kvx_sim::Camera_Model Cooled_Camera() {
    kvx_sim::Camera_Model m = Colour_Camera();
    m.name = "Player One Test Cooled";
    m.cooler = m.fan = m.heater = true;
    return m;
}

inline void Attach(const std::vector<kvx_sim::Camera_Model>& cameras) {
    makers_test::Attach(kvx_sim::Maker::Player_One, cameras);
}

// Format rows of a colour camera, and of a mono one.
enum Row { Row_Rgb24 = 0, Row_Mono8 = 1, Row_Raw8 = 2, Row_Raw16 = 3 };
enum Mono_Row { Row_Mono_8 = 0, Row_Mono_16 = 1 };

using Camera = makers_test::Camera<Korvinex::p1_Processor>;

}  // namespace p1_test
