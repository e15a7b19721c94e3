#include "output/capture_facts.h"

#include <chrono>

#include "capture/capture_state.h"

namespace Korvinex {

Frame_Facts Read_Frame_Facts(const Capture_State& state) {
    Frame_Facts f;
    f.exposure = state.exposure.load();
    f.exposure_units = state.exposure_units.load();
    f.binning = state.binning.load();
    // A camera that delivers raw mosaic data has a colour sensor whose
    // pattern the FITS header names.
    f.colour_sensor = state.raw_bayer.load();
    f.bayer_pattern = state.bayer_pattern.load();
    f.debayer_mode = state.debayer_mode.load();
    f.sensor_temperature = state.sensor_temperature.load();
    f.pixel_x = state.pixel_size.x.load();
    f.pixel_y = state.pixel_size.y.load();
    const Control_Values& c = state.control_values;
    f.controls = {c.gain.load(),      c.gamma.load(),   c.brightness.load(), c.contrast.load(),
                  c.sharpness.load(), c.hue.load(),     c.saturation.load(), c.wb_red.load(),
                  c.wb_blue.load(),   c.wb_green.load(), c.white_balance.load(), c.black_level.load()};
    f.frame_time_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          state.last_frame_time.load().time_since_epoch())
                          .count();
    f.taken_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    return f;
}

std::string Read_Camera_Name(const Capture_State& state) { return state.camera_name; }

bool Solver_Path_Prepared(const Capture_State& state) {
    // The main window prepared the path of the image it takes for the plate
    // solver (capture mode 5); a snapshot's file is never replaced.
    return state.snapshot.load() && state.capture_mode.load() == 5;
}

Run_Facts Read_Run_Facts(const Capture_State& state) {
    Run_Facts r;
    r.output_format = state.output_format.load();
    r.capture_mode = state.capture_mode.load();
    r.separate_folders = state.separate_directories.load();
    r.folder_option = state.directory_option.load();
    return r;
}

bool Timelapse_Paused(const Capture_State& state) { return state.timelapse_pause.load(); }

}  // namespace Korvinex
