#pragma once
// A ToupTek processor of one of the library's five builds on its stand-in.

#include <string>
#include <vector>

#include "cameras/makers/touptek/touptek_processor.h"
#include "cameras/makers/makers_test_support.h"
#include "kvx_sim_control.h"

namespace touptek_test {

// One build of the library: the processor's brand number, the stand-in
// build that answers it, and its texts.
struct Build {
    const char* library;  // the connection dialog's row
    int brand;
    kvx_sim::Maker maker;
    const char* tag;
    const char* version_prefix;
};

inline const std::vector<Build>& Builds() {
    static const std::vector<Build> builds = {
        {"Altair", TOUP::Brand_Altair, kvx_sim::Maker::Altaircam, "[ALTAIR] ", "Altair SDK: "},
        {"Toupcam", TOUP::Brand_Toupcam, kvx_sim::Maker::Toupcam, "[TOUPCAM] ", "Toupcam SDK: "},
        {"Omegon Pro", TOUP::Brand_Omegon, kvx_sim::Maker::Omegonprocam, "[OMEGON] ", "Omegon SDK: "},
        {"Orion Starshoot", TOUP::Brand_Starshoot, kvx_sim::Maker::Starshootg, "[STARSHOOT] ", "StarShoot SDK: "},
        {"RisingCam", TOUP::Brand_Risingcam, kvx_sim::Maker::Nncam, "[RISINGCAM] ", "RisingCam SDK: "},
    };
    return builds;
}

// The processor of a brand, made without arguments as the test rigs make
// processors.
template <int Brand>
class Brand_Processor : public Korvinex::touptek_Processor {
public:
    Brand_Processor() : touptek_Processor(Brand) {}
};

// The Toupcam build is the one most tests use.
using Toupcam_Processor = Brand_Processor<TOUP::Brand_Toupcam>;
constexpr kvx_sim::Maker Library = kvx_sim::Maker::Toupcam;

// Small cameras, so frames are cheap to draw. Colour sensors are RGGB.
inline kvx_sim::Camera_Model Colour_Camera(kvx_sim::Maker maker = Library) {
    return makers_test::Small_Model(maker, "ToupTek Test Colour");
}
inline kvx_sim::Camera_Model Mono_Camera(kvx_sim::Maker maker = Library) {
    return makers_test::Small_Model(maker, "ToupTek Test Mono", false);
}
// A 14-bit camera with cooler, fan and heater.
inline kvx_sim::Camera_Model Cooled_Camera() {
    kvx_sim::Camera_Model m = Colour_Camera();
    m.name = "ToupTek Test TEC";
    m.adc_bits = 14;
    m.cooler = m.fan = m.heater = true;
    return m;
}

inline void Attach(const std::vector<kvx_sim::Camera_Model>& cameras, kvx_sim::Maker maker = Library) {
    makers_test::Attach(maker, cameras);
}

// Format rows of a colour camera, and of a mono one.
enum Row { Row_Raw8 = 0, Row_Raw16 = 1, Row_Rgb24 = 2, Row_Rgb48 = 3 };
enum Mono_Row { Row_Mono_8 = 0, Row_Mono_16 = 1 };

using Camera = makers_test::Camera<Toupcam_Processor>;

}  // namespace touptek_test
