// Small helpers for the tests of the simulated camera libraries.
#ifndef KVX_TESTS_SDK_TEST_SUPPORT_H
#define KVX_TESTS_SDK_TEST_SUPPORT_H

#include "kvx_sim_control.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sdk_test {

// A small camera, so frames are cheap to draw.
inline kvx_sim::Camera_Model Small_Colour(int bayer = kvx_sim::Bayer_Rggb)
{
  // Fields not set here keep the defaults of Camera_Model, so a test that depends on one has to
  // set it itself, as the SVBONY fixture does with soft_trigger.
  kvx_sim::Camera_Model m;
  m.name = "Test Colour 64";
  m.width = 64;
  m.height = 48;
  m.colour = true;
  m.bayer = bayer;
  m.adc_bits = 12;
  m.pixel_um = 3.2;
  // The ZWO tests ask for binning 3 and expect a refusal, so 3 must stay out of this list.
  m.bins = {1, 2};
  m.usb3 = true;
  m.has_start_pos = true;
  m.high_speed_mode = true;
  m.gain_max = 300;
  m.gain_default = 100;
  m.offset_max = 50;
  m.offset_default = 4;
  return m;
}

inline kvx_sim::Camera_Model Small_Mono_Usb2()
{
  kvx_sim::Camera_Model m = Small_Colour();
  m.name = "Test Mono USB2";
  m.colour = false;
  m.usb3 = false;
  m.has_start_pos = false;
  m.high_speed_mode = false;
  m.bins = {1, 2, 4};
  return m;
}

inline kvx_sim::Camera_Model Small_Cooled()
{
  kvx_sim::Camera_Model m = Small_Colour();
  m.name = "Test Cooled";
  m.adc_bits = 14;
  m.cooler = m.fan = m.heater = true;
  return m;
}

// The index counts samples, not bytes: index 1 reads bytes 2 and 3, low byte first, so 0x80 and
// 0xBB give 0xBB80. The frame must hold at least 2 * index + 2 bytes.
inline std::uint16_t Sample16(const std::vector<unsigned char>& frame, std::size_t index)
{
  return static_cast<std::uint16_t>(frame[2 * index] | (frame[2 * index + 1] << 8));
}

// Averages bytes, so the result is a brightness for 8-bit frames only. An empty frame gives 0.
inline double Mean(const std::vector<unsigned char>& frame)
{
  double sum = 0;
  for (unsigned char v : frame) sum += v;
  return frame.empty() ? 0.0 : sum / static_cast<double>(frame.size());
}

inline double Elapsed_Ms(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

} // namespace sdk_test

#endif
