// Frames of the simulated cameras: byte layouts per image type and Bayer
// pattern, and a scene that follows exposure, gain and time.
#include "ASICamera2.h"
#include "kvx_sim_control.h"
#include "sdk_test_support.h"
#include "sim_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using kvx_sim::Maker;
using namespace sdk_test;

// Channel (0 red, 1 green, 2 blue) of the mosaic at column x, row y.
int Expected_Channel(int bayer, int x, int y)
{
  // Indexed by pattern, row parity, then column parity, since a mosaic repeats every two pixels
  // both ways. With bayer 0, x = 3 and y = 2 the lookup is rows[0][0][1] = 'G', so the channel is
  // 1. `bayer` must lie in 0 to 3.
  const char* rows[4][2] = {{"RG", "GB"}, {"BG", "GR"}, {"GB", "RG"}, {"GR", "BG"}};
  const char c = rows[bayer][y & 1][x & 1];
  return c == 'R' ? 0 : c == 'G' ? 1 : 2;
}

// Each test plugs in its own camera, sets the scene where it needs one, then calls Grab once per
// format. Resetting the simulator before and after keeps one test's cameras and scenes out of the
// next.
class Frame_Layout : public ::testing::Test {
protected:
  void SetUp() override
  {
#ifndef KVX_SDK_STANDIN_ZWO_ASI
    // Leaves SetUp at once and keeps the test body from running; TearDown still runs.
    GTEST_SKIP() << "built with the maker's own ZWO ASI library";
#endif
    kvx_sim::Reset();
  }
  void TearDown() override { kvx_sim::Reset(); }

  // One video frame of camera 0 in the given format.
  static std::vector<unsigned char> Grab(int width, int height, int bin, int type, long gain = -1)
  {
    // Every call runs the whole cycle from open to close, so a test can grab several formats in a
    // row. The steps use EXPECT because ASSERT needs a function returning void: a failed step is
    // reported, but the later ones still run and a frame is still returned.
    EXPECT_EQ(ASIOpenCamera(0), ASI_SUCCESS);
    EXPECT_EQ(ASIInitCamera(0), ASI_SUCCESS);
    // The default of -1 leaves the gain alone; 0 is a gain that can be asked for.
    if (gain >= 0) {
      EXPECT_EQ(ASISetControlValue(0, ASI_GAIN, gain, false), ASI_SUCCESS);
    }
    EXPECT_EQ(ASISetROIFormat(0, width, height, bin, type), ASI_SUCCESS);
    // In microseconds: 1 ms, far below the 2000 ms that ASIGetVideoData may wait.
    EXPECT_EQ(ASISetControlValue(0, ASI_EXPOSURE, 1000, false), ASI_SUCCESS);
    EXPECT_EQ(ASIStartVideoCapture(0), ASI_SUCCESS);
    const int bytes = type == ASI_IMG_RGB24 ? 3 : type == ASI_IMG_RAW16 ? 2 : 1;
    // Sized exactly for the format: 24 x 10 takes 240 bytes in RAW8 and Y8, 480 in RAW16, 720 in
    // RGB24. The filler 0xAB (171) differs from the 187, 100 and 50 of the flat colour scene, so
    // bytes left unwritten there are noticed.
    std::vector<unsigned char> frame(static_cast<std::size_t>(width) * height * bytes, 0xAB);
    EXPECT_EQ(ASIGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 2000), ASI_SUCCESS);
    EXPECT_EQ(ASIStopVideoCapture(0), ASI_SUCCESS);
    EXPECT_EQ(ASICloseCamera(0), ASI_SUCCESS);
    return frame;
  }
};

TEST_F(Frame_Layout, FlatLevelsInEveryImageTypeAndPattern)
{
  // 12-bit ADC levels; the 8-bit forms keep the top 8 bits, RAW16 carries the
  // value in its top 12 bits.
  const int level[3] = {3000, 1600, 800};
  for (int bayer = 0; bayer < 4; ++bayer) {
    SCOPED_TRACE("bayer " + std::to_string(bayer));
    // The list is replaced on every turn by one camera with the pattern under test, and the scene
    // is then set for index 0 of that list.
    kvx_sim::Set_Cameras(Maker::Zwo_Asi, {Small_Colour(bayer)});
    kvx_sim::Frame_Content flat;
    flat.kind = kvx_sim::Content::Flat;
    std::copy(std::begin(level), std::end(level), flat.level);
    kvx_sim::Set_Content(Maker::Zwo_Asi, 0, flat);

    const int w = 24, h = 10;
    const auto raw8 = Grab(w, h, 1, ASI_IMG_RAW8);
    const auto raw16 = Grab(w, h, 1, ASI_IMG_RAW16);
    const auto rgb = Grab(w, h, 1, ASI_IMG_RGB24);
    const auto y8 = Grab(w, h, 1, ASI_IMG_Y8);
    // Taken from the simulator's own function, so the Y8 check covers scaling and layout, not the
    // weights of the colours.
    const int luminance = kvx_sim::Luminance(level[0], level[1], level[2]);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Rows follow each other without padding: x = 3, y = 2 is pixel 2 * 24 + 3 = 51.
        const std::size_t p = static_cast<std::size_t>(y) * w + x;
        const int c = Expected_Channel(bayer, x, y);
        // ASSERT stops at the first wrong pixel instead of reporting up to 240 of them. A red
        // pixel reads 3000 >> 4 = 187 here and 3000 << 4 = 48000 in RAW16.
        ASSERT_EQ(raw8[p], level[c] >> 4) << x << "," << y;
        ASSERT_EQ(Sample16(raw16, p), level[c] << 4) << x << "," << y;
        // Every RGB24 pixel holds all three colours whatever its place in the mosaic: 50, 100,
        // 187.
        ASSERT_EQ(rgb[3 * p], level[2] >> 4) << "blue first";
        ASSERT_EQ(rgb[3 * p + 1], level[1] >> 4);
        ASSERT_EQ(rgb[3 * p + 2], level[0] >> 4) << "red last";
        ASSERT_EQ(y8[p], luminance >> 4);
      }
    }
  }
}

TEST_F(Frame_Layout, MonoSensorDeliversLuminance)
{
  // Without a mosaic, a flat scene must give one and the same value in all 1024 pixels.
  kvx_sim::Set_Cameras(Maker::Zwo_Asi, {Small_Mono_Usb2()});
  kvx_sim::Frame_Content flat;
  flat.kind = kvx_sim::Content::Flat;
  flat.level[0] = 4000;
  flat.level[1] = 2000;
  flat.level[2] = 100;
  kvx_sim::Set_Content(Maker::Zwo_Asi, 0, flat);
  const int luminance = kvx_sim::Luminance(4000, 2000, 100);
  const auto raw8 = Grab(32, 32, 1, ASI_IMG_RAW8);
  const auto raw16 = Grab(32, 32, 1, ASI_IMG_RAW16);
  EXPECT_TRUE(std::all_of(raw8.begin(), raw8.end(), [&](unsigned char v) { return v == luminance >> 4; }));
  for (std::size_t p = 0; p < 32 * 32; ++p) ASSERT_EQ(Sample16(raw16, p), luminance << 4);
}

TEST_F(Frame_Layout, RampShowsRowsAndColumns)
{
  // The ramp rises by 1 per column and 2 per row, so swapped axes or a wrong row length show up.
  // Pixel (5, 3) is 5 + 6 = 11 in RAW8 and 11 << 8 = 2816 in RAW16.
  kvx_sim::Set_Cameras(Maker::Zwo_Asi, {Small_Colour()});
  kvx_sim::Frame_Content ramp;
  ramp.kind = kvx_sim::Content::Ramp;
  kvx_sim::Set_Content(Maker::Zwo_Asi, 0, ramp);
  const int w = 32, h = 12;
  // The expected values are the same for both bins: the ramp counts pixels of the delivered frame,
  // not of the sensor.
  for (int bin : {1, 2}) {
    const auto raw8 = Grab(w, h, bin, ASI_IMG_RAW8);
    const auto raw16 = Grab(w, h, bin, ASI_IMG_RAW16);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::size_t p = static_cast<std::size_t>(y) * w + x;
        ASSERT_EQ(raw8[p], (x + 2 * y) % 256) << x << "," << y;
        ASSERT_EQ(Sample16(raw16, p), ((x + 2 * y) % 256) << 8) << x << "," << y;
      }
  }
}

TEST_F(Frame_Layout, SixteenBitSamplesAreAlignedToTheTopBit)
{
  struct Case {
    int adc_bits;
    int step;
  };
  // The step is 2 to the power of 16 - adc_bits, the distance between neighbouring ADC values once
  // shifted to the top: 10 bits give 64.
  for (Case c : {Case{10, 64}, Case{12, 16}, Case{14, 4}, Case{16, 1}}) {
    kvx_sim::Camera_Model m = Small_Colour();
    m.adc_bits = c.adc_bits;
    // Makes room in the gain range for the 600 passed to Grab below.
    m.gain_max = 600;
    kvx_sim::Set_Cameras(Maker::Zwo_Asi, {m});
    const auto raw16 = Grab(64, 48, 1, ASI_IMG_RAW16, 600); // saturated planet, loud noise
    // The full ADC value after the shift: for 12 bits 4095 * 16 = 65520 = 65536 - 16.
    const int top = 65536 - c.step;
    int highest = 0;
    for (std::size_t p = 0; p < 64 * 48; ++p) {
      const int v = Sample16(raw16, p);
      // The unused low bits must be zero. With 16 bits the step is 1 and this holds for any value,
      // so there only the highest sample tells something.
      ASSERT_EQ(v % c.step, 0) << c.adc_bits << " bits, sample " << v;
      highest = std::max(highest, v);
    }
    EXPECT_EQ(highest, top) << c.adc_bits << " bits";
  }
}

// The generator directly, for the layouts other libraries will use.
TEST(Frame_Generator, ChannelOrdersAndLowAlignedSamples)
{
  kvx_sim::Camera_Model m = Small_Colour();
  kvx_sim::Frame_Generator generator(m);
  kvx_sim::Frame_Content flat;
  flat.kind = kvx_sim::Content::Flat;
  flat.level[0] = 4000;
  flat.level[1] = 2048;
  flat.level[2] = 16;
  kvx_sim::Frame_Geometry g;
  g.width = 8;
  g.height = 4;
  struct Case {
    kvx_sim::Pixel_Layout layout;
    bool msb;
    std::vector<int> first_pixel; // byte values
  };
  const int y = kvx_sim::Luminance(4000, 2048, 16);
  // The 8-bit layouts keep the top 8 of 12 bits: 250, 128, 1. The 16-bit ones are low-aligned with
  // the low byte first: 4000 is 160 then 15, 2048 is 0 then 8.
  const Case cases[] = {
      {kvx_sim::Pixel_Layout::Rgb24, true, {4000 >> 4, 2048 >> 4, 16 >> 4}},
      {kvx_sim::Pixel_Layout::Bgr24, true, {16 >> 4, 2048 >> 4, 4000 >> 4}},
      {kvx_sim::Pixel_Layout::Rgb48, false, {4000 & 255, 4000 >> 8, 0, 8, 16, 0}},
      {kvx_sim::Pixel_Layout::Y16, false, {y & 255, y >> 8}},
  };
  for (const Case& c : cases) {
    g.layout = c.layout;
    g.msb_aligned = c.msb;
    std::vector<unsigned char> frame(kvx_sim::Frame_Bytes(g));
    generator.Render(g, {}, flat, 0.0, frame.data());
    // The length of the expected pixel is also the bytes per pixel (3, 3, 6, 2), so the modulo
    // compares every pixel of the frame with it.
    const std::size_t pixel = c.first_pixel.size();
    for (std::size_t p = 0; p < frame.size(); ++p)
      ASSERT_EQ(frame[p], c.first_pixel[p % pixel]) << static_cast<int>(c.layout) << " byte " << p;
  }
}

TEST(Frame_Generator, SkyFollowsExposureGainAndTime)
{
  kvx_sim::Camera_Model m = kvx_sim::Catalogue(Maker::Zwo_Asi).front();
  m.width = 320;
  m.height = 240;
  kvx_sim::Frame_Generator generator(m);
  kvx_sim::Frame_Geometry g;
  g.width = 320;
  g.height = 240;
  kvx_sim::Frame_Content quiet;
  // Noise would make exact comparison of two frames impossible.
  quiet.noise = false;
  auto render = [&](const kvx_sim::Exposure_Settings& s, const kvx_sim::Frame_Content& c, double t) {
    std::vector<unsigned char> frame(kvx_sim::Frame_Bytes(g));
    generator.Render(g, s, c, t, frame.data());
    return frame;
  };
  kvx_sim::Exposure_Settings dim;
  dim.exposure_us = 4000;
  kvx_sim::Exposure_Settings longer = dim;
  longer.exposure_us = 16000;
  kvx_sim::Exposure_Settings louder = dim;
  louder.gain_factor = 4.0;

  const auto base = render(dim, quiet, 0.0);
  // Exposure and gain are each raised fourfold, but only a doubled mean is asked for, which leaves
  // room for pixels that clip and for light that does not scale.
  EXPECT_GT(Mean(render(longer, quiet, 0.0)), 2.0 * Mean(base));
  EXPECT_GT(Mean(render(louder, quiet, 0.0)), 2.0 * Mean(base));

  // A planet in the middle, dark sky in the corners.
  const auto at = [&](const std::vector<unsigned char>& f, int x, int y) { return f[y * 320 + x]; };
  // The extra 10 matters when the corner is black: four times 0 alone would let a planet of level
  // 1 pass.
  EXPECT_GT(at(base, 160, 120), 4 * at(base, 5, 5) + 10);

  // Without noise the same moment gives the same frame; the scene drifts.
  EXPECT_EQ(render(dim, quiet, 1.0), render(dim, quiet, 1.0));
  EXPECT_NE(render(dim, quiet, 1.0), render(dim, quiet, 6.0));
  // With noise two frames of one moment differ.
  kvx_sim::Frame_Content noisy;
  EXPECT_NE(render(dim, noisy, 1.0), render(dim, noisy, 1.0));

  // Copy only: every frame is the picture first drawn, whatever the moment,
  // the noise asked for or a changed exposure (an exposure timed by the
  // clock differs in every frame); it shows the sky, the planet in the
  // middle. A new frame size draws anew.
  kvx_sim::Frame_Content copy_only;
  copy_only.copy_only = true;
  // A generator of its own, so that the first picture it draws, and then keeps, is the one made
  // with `dim` below.
  kvx_sim::Frame_Generator still_generator(m);
  auto still_frame = [&](const kvx_sim::Exposure_Settings& s, double t) {
    std::vector<unsigned char> frame(kvx_sim::Frame_Bytes(g));
    still_generator.Render(g, s, copy_only, t, frame.data());
    return frame;
  };
  const auto still = still_frame(dim, 0.0);
  EXPECT_EQ(still_frame(dim, 3.7), still);
  // `longer` gave more than twice the mean above, so equality here shows that the exposure is
  // ignored.
  EXPECT_EQ(still_frame(longer, 9.1), still);
  EXPECT_GT(at(still, 160, 120), 4 * at(still, 5, 5) + 10);
  // A new frame size draws anew, with the exposure of then.
  g.width = 160;
  const auto smaller_longer = still_frame(longer, 9.1);
  // `still_generator` now keeps the 160-wide picture drawn with `longer`; the one drawn with `dim`
  // has to come from another generator.
  kvx_sim::Frame_Generator fresh(m);
  std::vector<unsigned char> smaller_dim(kvx_sim::Frame_Bytes(g));
  fresh.Render(g, dim, copy_only, 0.0, smaller_dim.data());
  EXPECT_GT(Mean(smaller_longer), 2.0 * Mean(smaller_dim));
}

} // namespace
