#pragma once
// An SVBONY processor on the stand-in library.

#include <vector>

#include "SVBCameraSDK.h"
#include "cameras/makers/svb_processor.h"
#include "cameras/makers/makers_test_support.h"
#include "kvx_sim_control.h"

namespace svb_test {

// Small cameras, so frames are cheap to draw. Colour sensors are GRBG.
inline kvx_sim::Camera_Model Colour_Camera() {
    kvx_sim::Camera_Model m = makers_test::Small_Model(kvx_sim::Maker::Svbony, "SVBONY Test Colour");
    m.bayer = kvx_sim::Bayer_Grbg;
    m.bins = {1, 2, 3};
    return m;
}

inline kvx_sim::Camera_Model Mono_Camera() {
    kvx_sim::Camera_Model m = makers_test::Small_Model(kvx_sim::Maker::Svbony, "SVBONY Test Mono", false);
    m.soft_trigger = false;
    return m;
}

// A 14-bit cooled camera of the SV405 family.
inline kvx_sim::Camera_Model Cooled_Camera() {
    kvx_sim::Camera_Model m = Colour_Camera();
    m.name = "SVBONY SV405 Test";
    m.adc_bits = 14;
    m.cooler = true;
    return m;
}

inline void Attach(const std::vector<kvx_sim::Camera_Model>& cameras) {
    makers_test::Attach(kvx_sim::Maker::Svbony, cameras);
}

// Format rows of a colour camera, and of a mono one.
enum Row { Row_Rgb24 = 0, Row_Raw8 = 1, Row_Raw16 = 2, Row_Mono8 = 3 };
enum Mono_Row { Row_Mono_8 = 0, Row_Mono_16 = 1 };

using Camera = makers_test::Camera<Korvinex::svb_Processor>;

}  // namespace svb_test
