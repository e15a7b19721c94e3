#include "output/capture_facts.h"

#include "capture/capture_state.h"

namespace Korvinex {

Frame_Facts Read_Frame_Facts(const Capture_State& state) {
    Frame_Facts f;
    f.exposure = state.exposure.load();
    f.exposure_units = state.exposure_units.load();
    f.binning = state.binning.load();
    f.colour_sensor = state.colour_sensor.load() != 0;
    f.bayer_pattern = state.bayer_pattern.load();
    f.debayer_mode = state.debayer_mode.load();
    f.sensor_temperature = state.sensor_temperature.load();
    f.pixel_x = state.pixel_size[0].load();
    f.pixel_y = state.pixel_size[1].load();
    f.camera_name = state.camera_name;
    f.frame_time_ns = state.last_frame_time.load();
    return f;
}

std::array<int32_t, 12> Read_Control_Values(const Capture_State& state) {
    // The record keeps gain, gamma, brightness, contrast, sharpness,
    // saturation, hue, white balance, WB red, WB blue, WB green, black level.
    const auto v = [&](int i) { return state.control_values[i].load(); };
    return {v(0), v(1), v(2), v(3), v(4), v(6), v(5), v(8), v(9), v(10), v(7), v(11)};
}

bool Solver_Path_Prepared(const Capture_State& state) { return state.path_prepared.load() != 0; }

Run_Facts Read_Run_Facts(const Capture_State& state) {
    Run_Facts r;
    r.output_format = state.output_format.load();
    r.capture_mode = state.capture_mode.load();
    r.separate_folders = state.save_directory_toggle.load() != 0;
    r.folder_option = state.save_directory_option.load();
    return r;
}

bool Timelapse_Paused(const Capture_State& state) { return state.timelapse_pause.load() != 0; }

}  // namespace Korvinex
