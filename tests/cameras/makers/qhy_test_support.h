#pragma once
// A QHY processor on the stand-in library.

#include <vector>

#include "cameras/makers/qhy_processor.h"
#include "cameras/makers/makers_test_support.h"
#include "kvx_sim_control.h"
#include "qhyccd.h"

namespace qhy_test {

// Small cameras, so frames are cheap to draw.
inline kvx_sim::Camera_Model Colour_Camera(int bayer = kvx_sim::Bayer_Rggb) {
    kvx_sim::Camera_Model m = makers_test::Small_Model(kvx_sim::Maker::Qhy, "QHY Test Colour");
    m.bayer = bayer;
    m.bins = {1, 2, 4};
    return m;
}

inline kvx_sim::Camera_Model Mono_Camera() {
    return makers_test::Small_Model(kvx_sim::Maker::Qhy, "QHY Test Mono", false);
}

// Cooled, single frames only.
inline kvx_sim::Camera_Model Ccd_Camera() {
    kvx_sim::Camera_Model m = makers_test::Small_Model(kvx_sim::Maker::Qhy, "QHY Test CCD", false);
    m.live_video = false;
    m.cooler = true;
    return m;
}

// 8-bit only, without a temperature sensor.
inline kvx_sim::Camera_Model Guide_Camera() {
    kvx_sim::Camera_Model m = makers_test::Small_Model(kvx_sim::Maker::Qhy, "QHY5LII-C");
    m.transfer_16 = false;
    m.temperature_sensor = false;
    return m;
}

inline void Attach(const std::vector<kvx_sim::Camera_Model>& cameras) {
    makers_test::Attach(kvx_sim::Maker::Qhy, cameras);
}

// Format rows of a colour camera, and of a mono one.
enum Row { Row_Rgb24 = 0, Row_Raw8 = 1, Row_Raw16 = 2 };
enum Mono_Row { Row_Mono_8 = 0, Row_Mono_16 = 1 };

using Camera = makers_test::Camera<Korvinex::qhy_Processor>;

}  // namespace qhy_test
