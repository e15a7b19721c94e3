#pragma once
// What the writers and the save handler read of the shared capture state,
// gathered in one place.

#include <array>
#include <cstdint>
#include <string>

struct Capture_State;

namespace Korvinex {

// The camera's state for one frame, as it was when the frame was handed to
// the writer. Fixed in size and without anything allocated, so that a frame
// waiting in the save handler's queue keeps a copy of its own: whatever a
// frame's file says of that frame (its exposure, gain, temperature, time)
// is of that frame, however late it is written.
struct Frame_Facts {
    int64_t exposure = 0;        // camera units
    int32_t exposure_units = 1;  // units per millisecond
    int32_t binning = 1;
    bool colour_sensor = false;
    int32_t bayer_pattern = 0;   // 0 RGGB, 1 BGGR, 2 GBRG, 3 GRBG
    int32_t debayer_mode = 0;    // 2: frames are demosaiced
    double sensor_temperature = -255;  // -255: no sensor
    double pixel_x = -1, pixel_y = -1;  // micrometres
    // The camera control values in the order of the FITS control keywords:
    // gain, gamma, brightness, contrast, sharpness, hue, saturation, WB red,
    // WB blue, WB green, white balance, black level. -9999: not set.
    std::array<int32_t, 12> controls{};
    // The camera's frame time (Capture_State.last_frame_time; 0 when never
    // stamped) and the system clock's time as the frame was handed over,
    // both in nanoseconds since 1970-01-01 UTC.
    int64_t frame_time_ns = 0;
    int64_t taken_ns = 0;
};

// Reads the state and the system clock now.
Frame_Facts Read_Frame_Facts(const Capture_State& state);

// The camera's name; written only while no capture thread runs, so the same
// for every frame of a capture.
std::string Read_Camera_Name(const Capture_State& state);

// The main window prepared the folder of an image for the plate solver: its
// TIFF file replaces an older one of the same name.
bool Solver_Path_Prepared(const Capture_State& state);

// The settings of the run that the save handler follows.
struct Run_Facts {
    int32_t output_format = 0;
    int32_t capture_mode = 0;
    bool separate_folders = false;
    int32_t folder_option = 0;
};

Run_Facts Read_Run_Facts(const Capture_State& state);

// The capture window holds the frames between two time-lapse groups.
bool Timelapse_Paused(const Capture_State& state);

}  // namespace Korvinex
