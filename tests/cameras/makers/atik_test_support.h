#pragma once
// Atik processors on their stand-in libraries: the Artemis functions and the
// camera class. Small 16-bit cameras, so frames are cheap to draw and their
// samples are the flat levels themselves.

#include <vector>

#include "cameras/makers/artemis_processor.h"
#include "cameras/makers/atikcm_processor.h"
#include "cameras/makers/makers_test_support.h"
#include "kvx_sim_control.h"
#include "sim_scene.h"

namespace atik_test {

using kvx_sim::Maker;

// A cooled CCD of the library's default model: single exposures, a fast
// preview, and, when asked, a mechanical shutter.
inline kvx_sim::Camera_Model Ccd(Maker maker, const char* name, bool colour, bool shutter = false) {
    kvx_sim::Camera_Model m = makers_test::Small_Model(maker, name, colour);
    m.adc_bits = 16;
    m.bins = {1, 2};
    m.exposure_min_us = 1000;
    m.live_video = false;
    m.soft_trigger = false;
    m.cooler = true;
    m.fast_preview = true;
    m.mechanical_shutter = shutter;
    // The Artemis library takes colour sensors for GRBG, the camera class
    // for RGGB: the stand-in draws the pattern the program expects.
    m.bayer = maker == Maker::Atik_Artemis ? kvx_sim::Bayer_Grbg : kvx_sim::Bayer_Rggb;
    return m;
}

// A guide camera: no cooler, no preview mode, no shutter.
inline kvx_sim::Camera_Model Guide(Maker maker) {
    kvx_sim::Camera_Model m = Ccd(maker, "Atik Test GP", false);
    m.cooler = false;
    m.fast_preview = false;
    return m;
}

inline void Attach(Maker maker, const std::vector<kvx_sim::Camera_Model>& cameras) {
    makers_test::Attach(maker, cameras);
}

// The one format row of either processor.
constexpr int Row = 0;

using Artemis_Camera = makers_test::Camera<Korvinex::artemis_Processor>;
using Class_Camera = makers_test::Camera<Korvinex::atikcm_Processor>;

// The flat levels as the camera draws them: the luminance of a mono pixel,
// and the first two samples of a colour row in each library's pattern.
inline uint16_t Mono_Level() {
    return static_cast<uint16_t>(
        kvx_sim::Luminance(makers_test::Red_Level, makers_test::Green_Level, makers_test::Blue_Level));
}

}  // namespace atik_test
