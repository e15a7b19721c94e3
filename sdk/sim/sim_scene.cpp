// Frame generator of the simulated cameras.
#include "sim_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kvx_sim {

// Prepare compares geometries with this to decide whether the drawn scene and the canvas can be
// reused. A new field that changes the picture must join the comparison, or frames would come from
// a stale canvas.
bool Frame_Geometry::operator==(const Frame_Geometry& o) const
{
  return width == o.width && height == o.height && bin == o.bin && start_x == o.start_x &&
         start_y == o.start_y && layout == o.layout && msb_aligned == o.msb_aligned;
}

int Bytes_Per_Pixel(Pixel_Layout layout)
{
  switch (layout) {
  case Pixel_Layout::Raw8:
  case Pixel_Layout::Y8: return 1;
  case Pixel_Layout::Raw16:
  case Pixel_Layout::Y16: return 2;
  case Pixel_Layout::Bgr24:
  case Pixel_Layout::Rgb24: return 3;
  case Pixel_Layout::Rgb48: return 6;
  }
  return 1;
}

// Bytes of one tightly packed frame, 0 for an empty one. The factors are widened before
// multiplying because a 30000 x 30000 frame at 3 bytes per pixel passes the range of a 32-bit int.
std::size_t Frame_Bytes(const Frame_Geometry& g)
{
  if (g.width <= 0 || g.height <= 0) return 0;
  return static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height) *
         static_cast<std::size_t>(Bytes_Per_Pixel(g.layout));
}

// The weights add up to 1000 and the 500 rounds to nearest, so three equal values come back
// unchanged: 100, 100, 100 gives 100500 / 1000 = 100.
int Luminance(int r, int g, int b) { return (299 * r + 587 * g + 114 * b + 500) / 1000; }

namespace {

constexpr double kReferenceExposureUs = 20000.0; // exposure at which the planet is near full scale
constexpr double kDriftPeriodS = 20.0;           // one turn of the drift circle
constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kNoiseSpan = 65536;        // row start offsets into the noise table

int Channels(Pixel_Layout l)
{
  return (l == Pixel_Layout::Bgr24 || l == Pixel_Layout::Rgb24 || l == Pixel_Layout::Rgb48) ? 3 : 1;
}

// Times Channels this must equal Bytes_Per_Pixel for the same layout (Rgb48: 2 * 3 = 6), since
// Render steps through rows with the product while callers size the buffer with Frame_Bytes.
int Sample_Bytes(Pixel_Layout l)
{
  return (l == Pixel_Layout::Raw16 || l == Pixel_Layout::Y16 || l == Pixel_Layout::Rgb48) ? 2 : 1;
}

// Xorshift step with a final multiplication. The state must not be zero, because the shifts and
// XORs would then keep it zero. Callers take the high bits of the result.
std::uint64_t Next(std::uint64_t& s)
{
  s ^= s >> 12;
  s ^= s << 25;
  s ^= s >> 27;
  return s * 0x2545F4914F6CDD1Dull;
}

// Colour channel (0 red, 1 green, 2 blue) at a mosaic position.
int Bayer_Channel(int pattern, int x, int y)
{
  static const int table[4][2][2] = {
      {{0, 1}, {1, 2}}, // RGGB
      {{2, 1}, {1, 0}}, // BGGR
      {{1, 2}, {0, 1}}, // GBRG
      {{1, 0}, {2, 1}}, // GRBG
  };
  // The masks keep the indices in range for any input. Margin pixels have negative coordinates,
  // and & 1 continues the mosaic across them: x = -1 gives column 1.
  return table[pattern & 3][y & 1][x & 1];
}

// Linear colour with 1.0 as full brightness. Sums may pass 1.0; To_Linear does the clamping when a
// value is stored.
struct Rgb {
  double r, g, b;
};

Rgb Mix(const Rgb& a, const Rgb& b, double t)
{
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Colour of the planet's cloud bands at latitude v (-1 pole .. 1 pole).
Rgb Band_Colour(double v)
{
  const Rgb light{0.95, 0.88, 0.74};
  const Rgb dark{0.66, 0.47, 0.34};
  double t = 0.5 + 0.5 * std::sin(v * 11.0 + 0.8 * std::sin(v * 4.0));
  Rgb c = Mix(dark, light, t);
  // Darkens towards the poles: factor 1.0 at the equator, 0.7 at v = -1 or 1.
  double polar = 1.0 - 0.3 * v * v;
  return {c.r * polar, c.g * polar, c.b * polar};
}

// Maps 0..1 to 0..65535, rounded, and clamps outside that range so the cast cannot wrap. For
// example 0.5 becomes 32768.
std::uint16_t To_Linear(double v)
{
  if (v <= 0.0) return 0;
  if (v >= 1.0) return 65535;
  return static_cast<std::uint16_t>(v * 65535.0 + 0.5);
}

void Add_Saturated_8(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
  std::size_t i = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time, with unaligned loads because rows and random noise offsets can start
  // at any address. The plain loop below finishes the tail, or does all the work without SSE2.
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(x, y));
  }
#endif
  for (; i < n; ++i) {
    unsigned v = unsigned(a[i]) + unsigned(b[i]);
    dst[i] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
  }
}

// 16-bit little-endian samples, saturating at `full`.
void Add_Saturated_16(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
                      std::uint16_t full)
{
  std::size_t i = 0;
#ifdef __SSE2__
  // The cast only carries the bit pattern: limits above 32767 look negative as a short, but the
  // unsigned operations below read them correctly.
  const __m128i limit = _mm_set1_epi16(static_cast<short>(full));
  for (; i + 8 <= n; i += 8) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * i));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * i));
    // SSE2 has no unsigned 16-bit minimum, so the excess over the limit is subtracted instead.
    // With full = 4095, 4000 + 200 = 4200 has an excess of 105 and ends at 4095.
    __m128i s = _mm_adds_epu16(x, y);
    s = _mm_sub_epi16(s, _mm_subs_epu16(s, limit)); // min(s, full)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), s);
  }
#endif
  for (; i < n; ++i) {
    unsigned x = unsigned(a[2 * i]) | (unsigned(a[2 * i + 1]) << 8);
    unsigned y = unsigned(b[2 * i]) | (unsigned(b[2 * i + 1]) << 8);
    unsigned v = std::min(x + y, unsigned(full));
    dst[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
    dst[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
}

} // namespace

Frame_Generator::Frame_Generator(const Camera_Model& model) : model_(model)
{
  // Keeping the depth within 8..16 makes the shifts by adc_bits - 8 and 16 - adc_bits used
  // throughout non-negative.
  model_.adc_bits = std::clamp(model_.adc_bits, 8, 16);
  full_adc_ = (1 << model_.adc_bits) - 1;
}

// Clamps an ADC value and converts it to the delivered sample. A 12-bit 4095 becomes 255 in 8-bit
// layouts, 65520 when MSB aligned, and stays 4095 otherwise. It reads sample_bytes_, so Prepare
// must have run for this layout.
int Frame_Generator::Output_Sample(long adc, const Frame_Geometry& g) const
{
  if (adc < 0) adc = 0;
  if (adc > full_adc_) adc = full_adc_;
  if (sample_bytes_ == 1) return static_cast<int>(adc >> (model_.adc_bits - 8));
  if (g.msb_aligned) return static_cast<int>(adc << (16 - model_.adc_bits));
  return static_cast<int>(adc);
}

// Prepare first brings the cached canvas and noise table up to date; then a window of the frame's
// size is copied row by row from the canvas, with noise added on the way. An empty geometry or
// null buffer returns with `out` untouched.
void Frame_Generator::Render(const Frame_Geometry& g, const Exposure_Settings& s,
                             const Frame_Content& c, double seconds, std::uint8_t* out)
{
  if (g.width <= 0 || g.height <= 0 || !out) return;
  Prepare(g, s, c);

  // Flat, ramp and copy-only frames keep this centred window, so their first pixel is the canvas
  // pixel just inside the margin.
  int dx = kMargin;
  int dy = kMargin;
  if (c.kind == Content::Sky && !c.copy_only) {
    // Turns the time into an angle on the drift circle; negative times count as 0.
    double phase = 2.0 * kPi * std::fmod(std::max(0.0, seconds), kDriftPeriodS) / kDriftPeriodS;
    // Offsets are even so that the window moves by whole 2 x 2 mosaic cells and the Bayer pattern
    // keeps its phase. At 0 s the window is at (64, 32), at 5 s at (32, 64), at 10 s at (0, 32).
    dx = 2 * static_cast<int>(std::floor(kMargin / 2.0 * (1.0 + std::cos(phase))));
    dy = 2 * static_cast<int>(std::floor(kMargin / 2.0 * (1.0 + std::sin(phase))));
    // An offset of 2 * kMargin is the last one at which the window still fits inside the canvas.
    dx = std::clamp(dx, 0, 2 * kMargin);
    dy = std::clamp(dy, 0, 2 * kMargin);
  }

  const std::size_t pixel_bytes = static_cast<std::size_t>(channels_) * sample_bytes_;
  const std::size_t row_elements = static_cast<std::size_t>(g.width) * channels_;
  const std::size_t row_bytes = row_elements * sample_bytes_;
  const std::size_t canvas_row_bytes = static_cast<std::size_t>(canvas_width_) * pixel_bytes;
  const std::uint8_t* src = canvas_.data() + static_cast<std::size_t>(dy) * canvas_row_bytes +
                            static_cast<std::size_t>(dx) * pixel_bytes;
  const bool noisy = c.kind == Content::Sky && c.noise && !c.copy_only && !noise_.empty();
  // The noisy sum is capped at the largest sample the layout can deliver, for example 65520 for
  // MSB-aligned 12-bit data, not at 65535.
  const std::uint16_t full_out = static_cast<std::uint16_t>(Output_Sample(full_adc_, g));

  for (int y = 0; y < g.height; ++y) {
    std::uint8_t* dst = out + static_cast<std::size_t>(y) * row_bytes;
    const std::uint8_t* row = src + static_cast<std::size_t>(y) * canvas_row_bytes;
    if (!noisy) {
      std::memcpy(dst, row, row_bytes);
      continue;
    }
    // The top 16 bits give an offset of 0..65535. Each row draws its own, and rng_ carries on
    // between frames, so the fixed table does not show as a standing pattern.
    std::size_t offset = static_cast<std::size_t>(Next(rng_) >> 48) % kNoiseSpan;
    const std::uint8_t* noise = noise_.data() + offset * sample_bytes_;
    if (sample_bytes_ == 1)
      Add_Saturated_8(dst, row, noise, row_elements);
    else
      Add_Saturated_16(dst, row, noise, row_elements, full_out);
  }
}

// Refreshes the caches in order of dependence: scene, noise table, canvas. The canvas comes last
// because it is scaled from linear_ and its black level uses noise_mean_adc_; a rebuild of either
// clears canvas_valid_.
void Frame_Generator::Prepare(const Frame_Geometry& g, const Exposure_Settings& s,
                              const Frame_Content& c)
{
  // Set before anything else, since Output_Sample and Build_Canvas work from these two members.
  channels_ = Channels(g.layout);
  sample_bytes_ = Sample_Bytes(g.layout);

  if (c.kind == Content::Sky) {
    // A mono camera needs one value per pixel in any layout. A colour camera keeps the mosaic for
    // raw layouts and full RGB for the rest, including Y8 and Y16, whose luminance is computed
    // later from balanced channels.
    Linear_Kind kind = !model_.colour ? Linear_Kind::Mono
                       : (g.layout == Pixel_Layout::Raw8 || g.layout == Pixel_Layout::Raw16)
                           ? Linear_Kind::Mosaic
                           : Linear_Kind::Rgb;
    // The key leaves out the byte layout, so a change from Bgr24 to Rgb24 rebuilds the canvas but
    // not the costlier drawing.
    Frame_Geometry place = g;
    place.layout = Pixel_Layout::Raw8; // the drawing does not depend on the byte layout
    place.msb_aligned = true;
    if (!linear_valid_ || linear_kind_ != kind || linear_geometry_ != place) {
      // The kind must be stored before the call because Draw_Linear reads it to size and fill the
      // buffer.
      linear_kind_ = kind;
      linear_geometry_ = place;
      Draw_Linear(g);
      linear_valid_ = true;
      canvas_valid_ = false;
    }
  }

  // The noise spread is worked out in ADC units: 12 bits at gain 1 gives 16 * 0.6 = 9.6.
  if (c.kind == Content::Sky && c.noise && !c.copy_only) {
    // Read noise grows with the square root of the amplification.
    double sigma_adc = std::ldexp(1.0, model_.adc_bits - 8) * 0.6 * std::sqrt(std::max(s.gain_factor, 0.0));
    Frame_Geometry noise_key = g;
    noise_key.start_x = noise_key.start_y = noise_key.bin = 0;
    noise_key.height = 0;
    // A table built for a wider frame also serves narrower ones, so only a growing width forces a
    // rebuild. The initial sigma of -1 makes the first noisy frame build it.
    if (sigma_adc != noise_sigma_ || noise_geometry_.layout != g.layout ||
        noise_geometry_.msb_aligned != g.msb_aligned || noise_geometry_.width < g.width) {
      Build_Noise(g, sigma_adc);
      noise_geometry_ = noise_key;
      noise_sigma_ = sigma_adc;
      canvas_valid_ = false;
    }
  }

  const bool same_settings =
      canvas_settings_.exposure_us == s.exposure_us && canvas_settings_.gain_factor == s.gain_factor &&
      canvas_settings_.black_level == s.black_level &&
      std::equal(std::begin(s.white_balance), std::end(s.white_balance),
                 std::begin(canvas_settings_.white_balance));
  const bool same_content = canvas_content_.kind == c.kind && canvas_content_.noise == c.noise &&
                            std::equal(std::begin(c.level), std::end(c.level), std::begin(canvas_content_.level));
  // A copy-only picture stays as first drawn, whatever the exposure does.
  const bool keep_picture = c.copy_only && canvas_valid_;
  // Changed settings alone do not redraw a valid copy-only picture; a new geometry, content kind,
  // noise flag or level still does.
  if (!canvas_valid_ || canvas_geometry_ != g || (!same_settings && !keep_picture) || !same_content) {
    Build_Canvas(g, s, c);
    canvas_geometry_ = g;
    canvas_settings_ = s;
    canvas_content_ = c;
    canvas_valid_ = true;
  }
}

// Draws the scene in sensor coordinates, margin included, so binning and the frame's position
// select a view of the same picture. The result does not depend on exposure, gain or white
// balance, which Build_Canvas applies.
void Frame_Generator::Draw_Linear(const Frame_Geometry& g)
{
  const int cw = g.width + 2 * kMargin;
  const int ch = g.height + 2 * kMargin;
  const int nc = linear_kind_ == Linear_Kind::Rgb ? 3 : 1;
  linear_.assign(static_cast<std::size_t>(cw) * ch * nc, 0);

  const double sw = model_.width;
  const double sh = model_.height;
  const double cx0 = sw * 0.5;
  const double cy0 = sh * 0.5;
  const double radius = 0.18 * std::min(sw, sh);
  const double flattening = 0.93;
  const double bin = std::max(1, g.bin);

  // Stores one colour in the form linear_kind_ asks for. The mosaic phase is counted from the
  // frame's corner, not the canvas corner, to match Build_Canvas.
  auto store = [&](int cx, int cy, const Rgb& col) {
    std::size_t i = static_cast<std::size_t>(cy) * cw + cx;
    switch (linear_kind_) {
    case Linear_Kind::Mono: linear_[i] = To_Linear(0.299 * col.r + 0.587 * col.g + 0.114 * col.b); break;
    case Linear_Kind::Mosaic: {
      int channel = Bayer_Channel(model_.bayer, cx - kMargin, cy - kMargin);
      linear_[i] = To_Linear(channel == 0 ? col.r : channel == 1 ? col.g : col.b);
      break;
    }
    case Linear_Kind::Rgb:
      linear_[3 * i] = To_Linear(col.r);
      linear_[3 * i + 1] = To_Linear(col.g);
      linear_[3 * i + 2] = To_Linear(col.b);
      break;
    }
  };

  for (int cy = 0; cy < ch; ++cy) {
    // Centre of the canvas row in unbinned sensor pixels. With bin 2 and start_y 100, the first
    // frame row lies at (100 + 0.5) * 2 = 201.
    const double sy = (g.start_y + (cy - kMargin) + 0.5) * bin;
    // Dividing by the flattened radius turns the oval disc into a unit circle, so u * u + v * v <
    // 1 tests for the planet.
    const double v = (sy - cy0) / (radius * flattening);
    // The band colour depends on the row alone and is computed once here. Rows that miss the disc
    // get black, which is not used because rr is then at least 1.
    const Rgb band = std::abs(v) < 1.0 ? Band_Colour(v) : Rgb{0, 0, 0};
    const double sky = 0.012 + 0.012 * (sy / sh);
    const Rgb sky_col{sky * 0.8, sky * 0.9, sky * 1.25};
    for (int cx = 0; cx < cw; ++cx) {
      const double sx = (g.start_x + (cx - kMargin) + 0.5) * bin;
      const double u = (sx - cx0) / radius;
      const double rr = u * u + v * v;
      Rgb col = sky_col;
      if (rr < 1.0) {
        // Limb darkening: 1.0 at the disc's centre, falling to 0.3 at its edge. The test above
        // keeps the square root's argument positive.
        const double limb = 0.3 + 0.7 * std::sqrt(1.0 - rr);
        col = {band.r * limb * 0.85, band.g * limb * 0.85, band.b * limb * 0.85};
        // An oval spot centred at (0.32, 0.36) in disc units, blended in at 80 percent and dimmed
        // by the same limb factor.
        const double su = (u - 0.32) / 0.2;
        const double sv = (v - 0.36) / 0.1;
        if (su * su + sv * sv < 1.0) col = Mix(col, Rgb{0.8 * limb, 0.42 * limb, 0.3 * limb}, 0.8);
      }
      store(cx, cy, col);
    }
  }

  // Moons along the equator and two field stars, drawn as small soft discs.
  struct Star {
    double x, y, brightness;
    Rgb colour;
  };
  const Star stars[] = {
      {cx0 - 1.7 * radius, cy0 + 0.04 * radius, 0.9, {1.0, 0.97, 0.9}},
      {cx0 + 2.3 * radius, cy0 - 0.05 * radius, 0.8, {0.95, 0.95, 1.0}},
      {cx0 + 3.1 * radius, cy0 + 0.08 * radius, 0.6, {1.0, 0.9, 0.8}},
      {cx0 - 2.9 * radius, cy0 - 0.02 * radius, 0.7, {1.0, 1.0, 1.0}},
      {sw * 0.12, sh * 0.18, 1.0, {0.8, 0.85, 1.0}},
      {sw * 0.84, sh * 0.78, 0.5, {1.0, 0.8, 0.6}},
  };
  // The disc size follows the sensor and shrinks with binning, but not below 0.8 output pixels, so
  // a star still spreads over neighbouring pixels.
  const double sigma_sensor = std::max(1.2, 0.0025 * std::min(sw, sh));
  const double sigma = std::max(0.8, sigma_sensor / bin);
  const int reach = static_cast<int>(std::ceil(4.0 * sigma));
  for (const Star& star : stars) {
    // Inverse of the pixel-to-sensor mapping above, giving the star's centre in canvas pixels with
    // its fraction kept.
    const double ox = star.x / bin - g.start_x - 0.5 + kMargin;
    const double oy = star.y / bin - g.start_y - 0.5 + kMargin;
    const int x0 = static_cast<int>(std::floor(ox)) - reach;
    const int y0 = static_cast<int>(std::floor(oy)) - reach;
    // The box is cut to the canvas, so a star outside the view costs no pixels and one at the
    // border is drawn in part.
    for (int cy = std::max(0, y0); cy <= std::min(ch - 1, y0 + 2 * reach + 1); ++cy) {
      for (int cx = std::max(0, x0); cx <= std::min(cw - 1, x0 + 2 * reach + 1); ++cx) {
        const double d2 = (cx - ox) * (cx - ox) + (cy - oy) * (cy - oy);
        const double a = star.brightness * std::exp(-d2 / (2.0 * sigma * sigma));
        if (a < 1e-4) continue;
        const std::size_t i = static_cast<std::size_t>(cy) * cw + cx;
        // Adds light to what is already there, so stars brighten the sky behind them; To_Linear
        // stops the sum at full scale.
        auto add = [&](std::size_t k, double value) {
          linear_[k] = To_Linear(linear_[k] / 65535.0 + value);
        };
        switch (linear_kind_) {
        case Linear_Kind::Mono:
          add(i, a * (0.299 * star.colour.r + 0.587 * star.colour.g + 0.114 * star.colour.b));
          break;
        case Linear_Kind::Mosaic: {
          int channel = Bayer_Channel(model_.bayer, cx - kMargin, cy - kMargin);
          add(i, a * (channel == 0 ? star.colour.r : channel == 1 ? star.colour.g : star.colour.b));
          break;
        }
        case Linear_Kind::Rgb:
          add(3 * i, a * star.colour.r);
          add(3 * i + 1, a * star.colour.g);
          add(3 * i + 2, a * star.colour.b);
          break;
        }
      }
    }
  }
}

// Fills the table with positive noise in output units, ready for a plain saturating add. Its mean
// is kept in noise_mean_adc_ for Build_Canvas to subtract. The fixed seed gives the same table for
// the same inputs.
void Frame_Generator::Build_Noise(const Frame_Geometry& g, double sigma_adc)
{
  const int sb = Sample_Bytes(g.layout);
  // Size of one output step in ADC units. For 12-bit data delivered as bytes it is 16, so a sigma
  // of 9.6 ADC units becomes 0.6 steps.
  const double unit_adc = sb == 1 ? std::ldexp(1.0, model_.adc_bits - 8) : 1.0;
  const double sigma = sigma_adc / unit_adc;
  // A sum of four uniform values: close to a normal spread, never negative.
  const double width = std::sqrt(3.0) * sigma;
  // Four uniform values sum to 2 on average with a spread of 1 / sqrt(3), so scaling by width
  // gives the wanted sigma and a mean of 2 * width. In the 12-bit example at gain 1 the mean is 33
  // ADC units.
  noise_mean_adc_ = static_cast<int>(std::lround(2.0 * width * unit_adc));
  // One row of elements beyond the span lets a row start at the last offset and still read inside
  // the table.
  const std::size_t count = kNoiseSpan + static_cast<std::size_t>(g.width) * Channels(g.layout);
  noise_.assign(count * sb, 0);
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  const int shift = (sb == 2 && g.msb_aligned) ? 16 - model_.adc_bits : 0;
  for (std::size_t i = 0; i < count; ++i) {
    double sum = 0.0;
    // Keeps the top 53 bits, which a double holds exactly, and scales them to 0 up to but not
    // including 1.
    for (int k = 0; k < 4; ++k) sum += static_cast<double>(Next(state) >> 11) * (1.0 / 9007199254740992.0);
    long value = std::lround(sum * width);
    if (sb == 1) {
      noise_[i] = static_cast<std::uint8_t>(std::min(value, 255L));
    } else {
      long v = std::min(value, static_cast<long>(full_adc_)) << shift;
      noise_[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
      noise_[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
  }
}

// Turns the content into finished output samples, margin included, so that Render only has to copy
// and add noise. Flat and ramp are computed directly in ADC units; the sky is scaled from linear_,
// which Prepare must have drawn.
void Frame_Generator::Build_Canvas(const Frame_Geometry& g, const Exposure_Settings& s,
                                   const Frame_Content& c)
{
  canvas_width_ = g.width + 2 * kMargin;
  const int ch = g.height + 2 * kMargin;
  const std::size_t pixels = static_cast<std::size_t>(canvas_width_) * ch;
  canvas_.assign(pixels * channels_ * sample_bytes_, 0);

  auto put = [&](std::size_t element, long adc) {
    const int v = Output_Sample(adc, g);
    if (sample_bytes_ == 1) {
      canvas_[element] = static_cast<std::uint8_t>(v);
    } else {
      canvas_[2 * element] = static_cast<std::uint8_t>(v & 0xFF);
      canvas_[2 * element + 1] = static_cast<std::uint8_t>(v >> 8);
    }
  };
  const bool bgr = g.layout == Pixel_Layout::Bgr24;
  const bool raw = g.layout == Pixel_Layout::Raw8 || g.layout == Pixel_Layout::Raw16;

  // Writes the three channel values of one pixel in the layout's form.
  auto put_pixel = [&](int cx, int cy, long r, long gr, long b) {
    const std::size_t p = static_cast<std::size_t>(cy) * canvas_width_ + cx;
    if (channels_ == 3) {
      // A mono camera has no colour, so all three output channels get the same luminance.
      if (!model_.colour) r = gr = b = Luminance(int(r), int(gr), int(b));
      put(3 * p, bgr ? b : r);
      put(3 * p + 1, gr);
      put(3 * p + 2, bgr ? r : b);
    } else if (raw && model_.colour) {
      int channel = Bayer_Channel(model_.bayer, cx - kMargin, cy - kMargin);
      put(p, channel == 0 ? r : channel == 1 ? gr : b);
    } else {
      put(p, Luminance(int(r), int(gr), int(b)));
    }
  };

  if (c.kind == Content::Flat) {
    // The margin is filled as well, although flat frames are read from the centre, which keeps one
    // canvas size for every content kind.
    for (int cy = 0; cy < ch; ++cy)
      for (int cx = 0; cx < canvas_width_; ++cx) put_pixel(cx, cy, c.level[0], c.level[1], c.level[2]);
    return;
  }
  if (c.kind == Content::Ramp) {
    for (int cy = 0; cy < ch; ++cy) {
      for (int cx = 0; cx < canvas_width_; ++cx) {
        const int x = cx - kMargin;
        const int y = cy - kMargin;
        // The second modulo brings negative margin coordinates into range: x = y = -32 gives -96,
        // then 160. The shift scales the 256 steps to the ADC depth, so 255 becomes 4080 at 12
        // bits, and 255 again in 8-bit output.
        const long v = static_cast<long>(((x + 2 * y) % 256 + 256) % 256) << (model_.adc_bits - 8);
        put_pixel(cx, cy, v, v, v);
      }
    }
    return;
  }

  // The sky: linear units to ADC units through one table per channel.
  const double brightness = std::max(0.0, s.exposure_us) / kReferenceExposureUs * std::max(0.0, s.gain_factor);
  // The noise table holds no negative values, so its mean is taken off the black level here to
  // offset the lift it gives the picture.
  const long black = static_cast<long>(s.black_level) - (c.noise ? noise_mean_adc_ : 0);
  const int lut_channels = linear_kind_ == Linear_Kind::Rgb ? 3 : 1;
  std::vector<std::int32_t> lut(static_cast<std::size_t>(65536) * lut_channels);
  for (int k = 0; k < lut_channels; ++k) {
    // White balance applies to RGB scenes only; mosaic and mono samples keep their plain scale.
    const double wb = linear_kind_ == Linear_Kind::Rgb ? s.white_balance[k] : 1.0;
    const double scale = full_adc_ * brightness * wb / 65535.0;
    for (int v = 0; v < 65536; ++v) {
      double adc = v * scale + black;
      // Clamping before the cast keeps a very long exposure within the ADC range, and makes the
      // added 0.5 round correctly because the value is no longer negative.
      adc = std::clamp(adc, 0.0, static_cast<double>(full_adc_));
      lut[static_cast<std::size_t>(k) * 65536 + v] = static_cast<std::int32_t>(adc + 0.5);
    }
  }

  if (linear_kind_ != Linear_Kind::Rgb) {
    // Mosaic or mono sensor: one sample per pixel, replicated for RGB output.
    for (std::size_t p = 0; p < pixels; ++p) {
      const long adc = lut[linear_[p]];
      if (channels_ == 3) {
        put(3 * p, adc);
        put(3 * p + 1, adc);
        put(3 * p + 2, adc);
      } else {
        put(p, adc);
      }
    }
    return;
  }
  // Each channel goes through its own 65536-entry part of the table first; put_pixel then orders
  // the channels or merges them into luminance, so Y8 and Y16 include the white balance.
  for (int cy = 0; cy < ch; ++cy) {
    for (int cx = 0; cx < canvas_width_; ++cx) {
      const std::size_t p = static_cast<std::size_t>(cy) * canvas_width_ + cx;
      put_pixel(cx, cy, lut[linear_[3 * p]], lut[65536 + linear_[3 * p + 1]],
                lut[2 * 65536 + linear_[3 * p + 2]]);
    }
  }
}

} // namespace kvx_sim
