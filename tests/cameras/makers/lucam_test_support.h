#pragma once
// A Lumenera processor on the stand-in library.

#include <vector>

#include "cameras/makers/lucam_processor.h"
#include "cameras/makers/makers_test_support.h"
#include "kvx_sim_control.h"
#include "lucamapi.h"

namespace lucam_test {

// Small RGGB cameras, so frames are cheap to draw; the model number ends the
// name.
inline kvx_sim::Camera_Model Camera_Model(const char* name = "Lumenera Test 500") {
    kvx_sim::Camera_Model m = makers_test::Small_Model(kvx_sim::Maker::Lumenera, name);
    m.bayer = kvx_sim::Bayer_Rggb;
    m.bins = {1};
    return m;
}

inline void Attach(const std::vector<kvx_sim::Camera_Model>& cameras) {
    makers_test::Attach(kvx_sim::Maker::Lumenera, cameras);
}

enum Row { Row_Raw8 = 0, Row_Raw16 = 1 };

// The stream mode control: 1 video, 0 snapshots.
constexpr int Id_Stream_Mode = 60048;

using Camera = makers_test::Camera<Korvinex::lucam_Processor>;

}  // namespace lucam_test
