// Test control of our simulated camera and filter wheel libraries (sdk/). This header is ours:
// it is not part of any maker's interface, and the program never includes it.
// Tests use it to choose the cameras attached, their models and frame
// content, to make a library call answer a given result code or wait before
// it answers, to unplug a camera mid-stream, and to count calls.
//
// Cameras attached by default: each complete stand-in library (ZWO ASI,
// SVBONY, QHY and each of the five ToupTek builds, Player One,
// Lumenera and both Atik libraries) presents one
// simulated camera. The environment variable KVX_SIM_<MAKER> (for example
// KVX_SIM_ZWO_ASI) changes that when the simulation first starts and at every
// Reset(): "none" or "0" attaches no camera, a number N (1 to 8) attaches N
// cameras of the default model, and a comma-separated list of model names
// from Catalogue() attaches those models in that order.
//
// Every function is safe to call from any thread while the libraries run.
#ifndef KVX_SDK_SIM_CONTROL_H
#define KVX_SDK_SIM_CONTROL_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kvx_sim {

// The simulated libraries.
enum class Maker {
  Zwo_Asi,
  Zwo_Efw,
  Svbony,
  Qhy,
  Player_One,
  Lumenera,
  Atik_Artemis,
  Atik_Camera,
  Altaircam,
  Toupcam,
  Omegonprocam,
  Starshootg,
  Nncam
};

// Bayer patterns, named by the colours of the first two rows.
enum Bayer { Bayer_Rggb = 0, Bayer_Bggr = 1, Bayer_Gbrg = 2, Bayer_Grbg = 3 };

// One camera model: what the library reports and what the simulation draws.
struct Camera_Model {
  std::string name;
  int width = 1920;            // sensor size in pixels
  int height = 1080;
  bool colour = true;
  int bayer = Bayer_Rggb;      // colour sensors only
  int adc_bits = 12;
  double pixel_um = 2.9;
  std::vector<int> bins = {1, 2, 4};
  bool usb3 = true;
  double readout_mb_per_s = 380.0; // how fast a frame is read out at full bandwidth
  bool has_start_pos = true;   // the region of interest can be moved
  bool high_speed_mode = true;
  int gain_max = 500;          // gain in 0.1 dB steps, 0..gain_max
  int gain_default = 200;
  int offset_max = 100;        // black level
  int offset_default = 8;
  long exposure_min_us = 32;
  long exposure_max_us = 2000000000L;
  bool cooler = false;         // a regulated cooler (power, set point, on/off)
  bool fan = false;
  bool heater = false;         // anti-dew heater
  bool temperature_sensor = true; // the sensor temperature can be read
  bool live_video = true;      // streams video besides single exposures
  bool soft_trigger = true;    // takes one frame per software trigger
  bool transfer_16 = true;     // delivers 16-bit frames besides 8-bit ones
  bool mechanical_shutter = false; // a shutter the program can open and close
  bool fast_preview = false;   // a quicker, lower quality readout for framing
};

// The models a library offers; the first is its default camera.
std::vector<Camera_Model> Catalogue(Maker maker);

// What frames show.
enum class Content {
  Sky,  // a planet with cloud bands, a few stars, a sky gradient; it drifts
        // slowly, brightness follows exposure and gain, noise follows gain
  Flat, // every sample of colour channel c is level[c] (ADC units): no
        // noise, no motion, exposure and gain ignored
  Ramp  // the sample at column x, row y is ((x + 2y) mod 256) << (ADC bits - 8)
        // in every channel: no noise, no motion
};

struct Frame_Content {
  Content kind = Content::Sky;
  int level[3] = {0, 0, 0}; // Flat: red, green, blue in ADC units
  bool noise = true;        // Sky only
  // Sky only: the picture is drawn once and every frame is a plain copy of
  // it (no drift, no noise, and exposure, gain and black level changes are
  // not drawn until the frame size or layout changes), so a frame costs the
  // library one copy. For measuring the program's own share of a frame's
  // time.
  bool copy_only = false;
};

// Frame layouts: how one ADC sample becomes bytes.
//  8-bit samples are the ADC value >> (ADC bits - 8); 16-bit samples are
//  little-endian, the ADC value << (16 - ADC bits) where a library aligns
//  them to the top bit, the ADC value itself otherwise. A luminance sample is
//  (299 r + 587 g + 114 b + 500) / 1000 of the channel values.

// Back to the start: the cameras of the environment or the defaults, frame
// content Sky, no injected results, no delays, call counts zero. Cameras a
// library had open are forgotten by the library (their ids become invalid).
void Reset();

// The cameras attached to a library from now on, in listing order. The
// cameras attached before are unplugged.
void Set_Cameras(Maker maker, const std::vector<Camera_Model>& cameras);
int Camera_Count(Maker maker); // attached and not unplugged

// Frame content of one camera (its position in the list given to
// Set_Cameras, which is also its id in libraries with ids).
void Set_Content(Maker maker, int camera, const Frame_Content& content);

// Single exposures of this camera end as failed from now on.
void Fail_Exposures(Maker maker, int camera, bool fail);

// Unplug a camera now: waiting calls return at once with the library's
// "removed" answer, later calls give it too, and listings no longer show it.
void Remove_Camera(Maker maker, int camera);
// Unplug the camera as soon as it has delivered this many more frames.
void Remove_After_Frames(Maker maker, int camera, int frames);

// The next `times` calls of the library function named `call` (its C name,
// e.g. "ASIGetVideoData") answer `code` without doing anything; times -1
// keeps answering so until Clear_Results or Reset.
void Set_Result(Maker maker, const std::string& call, int code, int times = -1);
void Clear_Results();

// Every later call of `call` waits this long before it does anything.
void Set_Delay(Maker maker, const std::string& call, std::chrono::milliseconds delay);

// Calls of a library function since the last Reset or Reset_Call_Counts.
int Call_Count(Maker maker, const std::string& call);
void Reset_Call_Counts();

// Frames a camera delivered, and frames it produced that nobody fetched
// before a newer one was ready or that were skipped (video only).
std::uint64_t Frames_Delivered(Maker maker, int camera);
std::uint64_t Frames_Dropped(Maker maker, int camera);

// The camera's video stream loses its next `frames` frames on their way, as
// a busy USB link does: the fetch after them gets the frame that follows,
// and they count as dropped (Frames_Dropped and the library's own count of
// dropped frames, where it keeps one). Libraries whose video waits in
// sdk/sim (ZWO ASI, SVBONY, QHY, Player One, Lumenera).
void Skip_Frames(Maker maker, int camera, int frames);

// ---- Filter wheels (the ZWO EFW library) ----
//
// Wheels attached by default: one of the default model. The environment
// variable KVX_SIM_ZWO_EFW changes that as KVX_SIM_<MAKER> does for cameras
// ("none", a number of default wheels, or model names from
// Wheel_Catalogue()). A wheel's library id is its position in the list given
// to Set_Wheels plus one, so ids and listing indexes differ, and they part
// further once a wheel is unplugged. Set_Result, Set_Delay and Call_Count
// work on wheels through Maker::Zwo_Efw; Reset() brings the wheels back too.

struct Wheel_Model {
  std::string name = "ZWO EFW Sim 5";
  int slots = 5;
  // Time to turn by one slot; a move takes the shorter way round.
  std::chrono::milliseconds move_per_slot{250};
  int start_slot = 0; // where the wheel stands when attached
};

// The wheel models; the first is the default wheel.
std::vector<Wheel_Model> Wheel_Catalogue();

// The wheels attached from now on, in listing order. The wheels attached
// before are unplugged.
void Set_Wheels(const std::vector<Wheel_Model>& wheels);
int Wheel_Count(); // attached and not unplugged

// By position in the list given to Set_Wheels:
// Unplug the wheel now: its calls answer "removed" from then on.
void Remove_Wheel(int wheel);
// A jammed wheel starts its moves but never arrives: it reports that it
// is moving until it is freed, and then stands at the slot it was sent to.
void Jam_Wheel(int wheel, bool jammed);
// Whether the program holds the wheel open.
bool Wheel_Open(int wheel);
// The slot the wheel stands at, -1 while it moves (or unknown wheel).
int Wheel_Slot(int wheel);

} // namespace kvx_sim

#endif
