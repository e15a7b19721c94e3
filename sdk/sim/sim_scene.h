// Frame generator of the simulated cameras: draws the scene a camera sees
// into the byte layout its library delivers.
#ifndef KVX_SDK_SIM_SCENE_H
#define KVX_SDK_SIM_SCENE_H

#include "kvx_sim_control.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvx_sim {

enum class Pixel_Layout {
  Raw8,  // one byte per pixel: the Bayer mosaic of a colour sensor, else luminance
  Raw16, // as Raw8 with 16-bit little-endian samples
  Y8,    // luminance, one byte per pixel
  Y16,   // luminance, 16-bit little-endian
  Bgr24, // blue, green, red bytes
  Rgb24, // red, green, blue bytes
  Rgb48  // red, green, blue 16-bit little-endian samples
};

struct Frame_Geometry {
  int width = 0;   // delivered size, after binning
  int height = 0;
  int bin = 1;
  int start_x = 0; // top-left corner on the binned sensor
  int start_y = 0;
  Pixel_Layout layout = Pixel_Layout::Raw8;
  bool msb_aligned = true; // 16-bit samples shifted to the top bit

  bool operator==(const Frame_Geometry& o) const;
  bool operator!=(const Frame_Geometry& o) const { return !(*this == o); }
};

// What the camera's controls do to the picture.
struct Exposure_Settings {
  double exposure_us = 10000.0;
  double gain_factor = 1.0;             // linear amplification
  int black_level = 0;                  // ADC units added to every sample
  double white_balance[3] = {1, 1, 1};  // red, green, blue; applied to RGB and luminance output
};

int Bytes_Per_Pixel(Pixel_Layout layout);
std::size_t Frame_Bytes(const Frame_Geometry& geometry);

// Luminance of three channel values, rounded.
int Luminance(int r, int g, int b);

// Draws frames of one camera. The scene is drawn once per frame set-up and
// scaled once per change of the exposure settings; each frame is then copied
// out of that picture at the drift position of its time, with noise added
// from a fixed table, so a frame costs about one copy.
// Not thread-safe: one caller at a time.
class Frame_Generator {
public:
  explicit Frame_Generator(const Camera_Model& model);

  // Draws the frame seen `seconds` after the stream began into `out`, which
  // holds Frame_Bytes(geometry) bytes.
  void Render(const Frame_Geometry& geometry, const Exposure_Settings& settings,
              const Frame_Content& content, double seconds, std::uint8_t* out);

  // Margin of the drawn picture around the frame: the drift reaches this far.
  static constexpr int kMargin = 32;

private:
  enum class Linear_Kind { Mosaic, Mono, Rgb };

  void Prepare(const Frame_Geometry& g, const Exposure_Settings& s, const Frame_Content& c);
  void Draw_Linear(const Frame_Geometry& g);
  void Build_Canvas(const Frame_Geometry& g, const Exposure_Settings& s, const Frame_Content& c);
  void Build_Noise(const Frame_Geometry& g, double sigma_adc);
  int Output_Sample(long adc, const Frame_Geometry& g) const;

  Camera_Model model_;
  int full_adc_;

  // Scene in linear units (65535 = full brightness) with the margin around it.
  std::vector<std::uint16_t> linear_;
  Linear_Kind linear_kind_ = Linear_Kind::Mono;
  Frame_Geometry linear_geometry_;
  bool linear_valid_ = false;

  // Picture in output units, ready to copy from.
  std::vector<std::uint8_t> canvas_;
  Frame_Geometry canvas_geometry_;
  Exposure_Settings canvas_settings_;
  Frame_Content canvas_content_;
  bool canvas_valid_ = false;
  int canvas_width_ = 0;  // pixels per canvas row
  int channels_ = 1;
  int sample_bytes_ = 1;

  // Noise in output units, read at a random offset for each row.
  std::vector<std::uint8_t> noise_;
  double noise_sigma_ = -1.0;
  Frame_Geometry noise_geometry_;
  int noise_mean_adc_ = 0;
  std::uint64_t rng_ = 0x9E3779B97F4A7C15ull;
};

} // namespace kvx_sim

#endif
