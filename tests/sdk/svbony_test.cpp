// The simulated SVBONY library answers as the SVBONY processor relies on:
// listing and records, result codes, controls, video and triggered frames,
// waits that end at their limit, frame layouts and unplugging.
#include "SVBCameraSDK.h"
#include "kvx_sim_control.h"
#include "sdk_test_support.h"
#include "sim_scene.h"
#include "support/joined_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using kvx_sim::Maker;
using namespace sdk_test;

kvx_sim::Camera_Model Colour_Camera()
{
  // The library reports no pattern of its own in these tests, so the GRBG order the layout test
  // expects is fixed here.
  kvx_sim::Camera_Model m = Small_Colour(kvx_sim::Bayer_Grbg);
  m.name = "SVBONY Test Colour";
  // Binning 4 is left out so that the table of result codes can ask for it and be refused.
  m.bins = {1, 2, 3};
  return m;
}

// Camera 0: colour, open, 24 x 10 frames of flat levels, 1 ms exposures.
// Camera 1: mono without trigger, never opened.
class Svbony : public ::testing::Test {
protected:
  void SetUp() override
  {
#ifndef KVX_SDK_STANDIN_SVBONY
    GTEST_SKIP() << "built with the maker's own SVBONY library";
#endif
    kvx_sim::Reset();
    kvx_sim::Camera_Model mono = Small_Mono_Usb2();
    // Gives the fixture one camera of each kind: triggers are tried on camera 0, the refusal of
    // trigger mode on camera 1.
    mono.soft_trigger = false;
    kvx_sim::Set_Cameras(Maker::Svbony, {Colour_Camera(), mono});
    kvx_sim::Frame_Content flat;
    flat.kind = kvx_sim::Content::Flat;
    // Red, green and blue in 12-bit ADC counts. They stay distinct in 8-bit frames too, where the
    // shift by 4 gives 187, 100 and 50, so swapped colours show up in the layout test.
    flat.level[0] = 3000;
    flat.level[1] = 1600;
    flat.level[2] = 800;
    kvx_sim::Set_Content(Maker::Svbony, 0, flat);
    kvx_sim::Set_Content(Maker::Svbony, 1, flat);
    ASSERT_EQ(SVBOpenCamera(0), SVB_SUCCESS);
    // The arguments are start x, start y, width, height and binning. Only camera 0 gets this
    // region; a test that fetches from camera 1 has to open it and set the region itself.
    ASSERT_EQ(SVBSetROIFormat(0, 0, 0, 24, 10, 1), SVB_SUCCESS);
    ASSERT_EQ(SVBSetControlValue(0, SVB_EXPOSURE, 1000, false), SVB_SUCCESS);
  }
  void TearDown() override { kvx_sim::Reset(); }

  // Runs one whole cycle of type, start, fetch and stop, so calls can follow each other with
  // different types. The camera must be open with a 24 x 10 region, and bytes_per_pixel must suit
  // the type: 3 for RGB24, 2 for the 16-bit types, otherwise 1. A failed step is reported, but the
  // buffer is still returned.
  static std::vector<unsigned char> Grab(int id, int type, int bytes_per_pixel)
  {
    EXPECT_EQ(SVBSetOutputImageType(id, type), SVB_SUCCESS);
    EXPECT_EQ(SVBStartVideoCapture(id), SVB_SUCCESS);
    // A byte the library leaves unwritten reads as 171, which is none of the values 187, 100 and
    // 50 expected of the three colours.
    std::vector<unsigned char> frame(24 * 10 * static_cast<std::size_t>(bytes_per_pixel), 0xAB);
    EXPECT_EQ(SVBGetVideoData(id, frame.data(), static_cast<long>(frame.size()), 2000), SVB_SUCCESS);
    EXPECT_EQ(SVBStopVideoCapture(id), SVB_SUCCESS);
    return frame;
  }
};

TEST_F(Svbony, RecordsOfEveryCatalogueModel)
{
  const auto catalogue = kvx_sim::Catalogue(Maker::Svbony);
  // Also keeps the loop below from passing without having looked at a model.
  ASSERT_GE(catalogue.size(), 3u);
  for (const kvx_sim::Camera_Model& m : catalogue) {
    SCOPED_TRACE(m.name);
    // Each model in turn is the only camera, so it has index 0 and id 0 and has to be opened anew.
    kvx_sim::Set_Cameras(Maker::Svbony, {m});
    ASSERT_EQ(SVBGetNumOfConnectedCameras(), 1);
    SVB_CAMERA_INFO info;
    ASSERT_EQ(SVBGetCameraInfo(&info, 0), SVB_SUCCESS);
    EXPECT_EQ(std::string(info.FriendlyName), m.name);
    EXPECT_EQ(info.CameraID, 0);
    ASSERT_EQ(SVBOpenCamera(info.CameraID), SVB_SUCCESS);
    SVB_CAMERA_PROPERTY p;
    ASSERT_EQ(SVBGetCameraProperty(0, &p), SVB_SUCCESS);
    EXPECT_EQ(p.MaxWidth, m.width);
    EXPECT_EQ(p.MaxHeight, m.height);
    EXPECT_EQ(p.IsColorCam, m.colour);
    EXPECT_EQ(p.IsTriggerCam, m.soft_trigger);
    EXPECT_EQ(p.MaxBitDepth, m.adc_bits);
    std::vector<int> bins;
    // The list of binnings ends at the first 0; the limit of 16 keeps the loop inside the array
    // when it is full.
    for (int i = 0; i < 16 && p.SupportedBins[i] != 0; ++i) bins.push_back(p.SupportedBins[i]);
    EXPECT_EQ(bins, m.bins);
    std::vector<int> types;
    // Here the end is marked by SVB_IMG_END and not by 0, because 0 can be a real image type.
    for (int i = 0; i < 8 && p.SupportedVideoFormat[i] != SVB_IMG_END; ++i) types.push_back(p.SupportedVideoFormat[i]);
    // The order counts, since whole vectors are compared. Y16 is for mono cameras only and RGB24
    // for colour ones, which is why the table of result codes can ask the colour camera for Y16
    // and be refused.
    const std::vector<int> expected = m.colour ? std::vector<int>{SVB_IMG_RGB24, SVB_IMG_RAW8, SVB_IMG_RAW16, SVB_IMG_Y8}
                                               : std::vector<int>{SVB_IMG_RAW8, SVB_IMG_RAW16, SVB_IMG_Y8, SVB_IMG_Y16};
    EXPECT_EQ(types, expected);
    float pixel = 0;
    ASSERT_EQ(SVBGetSensorPixelSize(0, &pixel), SVB_SUCCESS);
    // The library gives a float and the model holds a double. A value such as 3.2 differs between
    // the two, so the model's value is narrowed before comparing.
    EXPECT_FLOAT_EQ(pixel, static_cast<float>(m.pixel_um));
    // The program takes every SVBONY sensor as GRBG.
    if (m.colour) {
      EXPECT_EQ(m.bayer, kvx_sim::Bayer_Grbg);
    }
  }
  EXPECT_STREQ(SVBGetSDKVersion(), "1.11.4");
}

TEST_F(Svbony, ResultCodes)
{
  // The calls in the table capture these variables by reference, so they are declared before it
  // and outlive it.
  long value = 0;
  bool is_auto = false;
  int n = 0;
  std::vector<unsigned char> frame(24 * 10 * 3);
  SVB_CAMERA_INFO info;
  SVB_CONTROL_CAPS caps;
  // The call is stored and runs only in the loop below, so the rows act on the cameras in table
  // order.
  struct Case {
    const char* what;
    std::function<int()> call;
    int expected;
  };
  // The rows rest on the fixture's state: two cameras, so index 2 is missing; camera 1 closed; a
  // region of 24 from column 50 would end at 74 on a sensor 64 wide; a frame needs 240 bytes, so
  // 10 are too few. The small buffer is refused although no capture runs, so that check comes
  // before the wait.
  const Case cases[] = {
      {"info of a missing index", [&] { return SVBGetCameraInfo(&info, 2); }, SVB_ERROR_INVALID_INDEX},
      {"open of an unknown id", [&] { return SVBOpenCamera(7); }, SVB_ERROR_INVALID_ID},
      {"controls before open", [&] { return SVBGetNumOfControls(1, &n); }, SVB_ERROR_CAMERA_CLOSED},
      {"close before open", [&] { return SVBCloseCamera(1); }, SVB_ERROR_CAMERA_CLOSED},
      // The processor's own ids reach the library on a write: refused.
      {"processor id 20200405", [&] { return SVBSetControlValue(0, 20200405, 1, false); }, SVB_ERROR_INVALID_CONTROL_TYPE},
      {"processor id 20200410", [&] { return SVBSetControlValue(0, 20200410, 1, false); }, SVB_ERROR_INVALID_CONTROL_TYPE},
      {"cooler on an uncooled camera", [&] { return SVBGetControlValue(0, SVB_COOLER_ENABLE, &value, &is_auto); }, SVB_ERROR_INVALID_CONTROL_TYPE},
      {"write of the cooler power", [&] { return SVBSetControlValue(0, SVB_COOLER_POWER, 1, false); }, SVB_ERROR_INVALID_CONTROL_TYPE},
      {"caps past the end", [&] { return SVBGetControlCaps(0, 99, &caps); }, SVB_ERROR_INVALID_INDEX},
      {"binning not offered", [&] { return SVBSetROIFormat(0, 0, 0, 16, 16, 4); }, SVB_ERROR_INVALID_SIZE},
      {"region past the sensor", [&] { return SVBSetROIFormat(0, 50, 0, 24, 10, 1); }, SVB_ERROR_OUTOF_BOUNDARY},
      {"mono type of a colour camera", [&] { return SVBSetOutputImageType(0, SVB_IMG_Y16); }, SVB_ERROR_INVALID_IMGTYPE},
      {"mode of no number", [&] { return SVBSetCameraMode(0, 5); }, SVB_ERROR_INVALID_MODE},
      {"trigger in video mode", [&] { return SVBSendSoftTrigger(0); }, SVB_ERROR_INVALID_MODE},
      {"buffer too small", [&] { return SVBGetVideoData(0, frame.data(), 10, 100); }, SVB_ERROR_BUFFER_TOO_SMALL},
  };
  // Every row is a refusal, so none should disturb the state that later rows need. Camera 1 may be
  // opened only after the loop, because two rows expect it closed.
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  // A camera without trigger refuses the mode.
  ASSERT_EQ(SVBOpenCamera(1), SVB_SUCCESS);
  EXPECT_EQ(SVBSetCameraMode(1, SVB_MODE_TRIG_SOFT), SVB_ERROR_INVALID_MODE);
}

TEST_F(Svbony, ControlsAreListedAndKeepTheirValues)
{
  int count = 0;
  ASSERT_EQ(SVBGetNumOfControls(0, &count), SVB_SUCCESS);
  std::vector<int> ids;
  for (int i = 0; i < count; ++i) {
    SVB_CONTROL_CAPS caps;
    ASSERT_EQ(SVBGetControlCaps(0, i, &caps), SVB_SUCCESS);
    ids.push_back(caps.ControlType);
  }
  // Only the presence of these controls is checked, so the library may list others and in any
  // order.
  for (int id : {SVB_GAIN, SVB_EXPOSURE, SVB_GAMMA, SVB_WB_R, SVB_WB_G, SVB_WB_B, SVB_FRAME_SPEED_MODE, SVB_CONTRAST,
                 SVB_SHARPNESS, SVB_SATURATION, SVB_BLACK_LEVEL})
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
  long value = 0;
  bool is_auto = true;
  ASSERT_EQ(SVBSetControlValue(0, SVB_GAIN, 50, true), SVB_SUCCESS);
  // Reads back both parts of the write: the value and the automatic flag are stored together.
  ASSERT_EQ(SVBGetControlValue(0, SVB_GAIN, &value, &is_auto), SVB_SUCCESS);
  EXPECT_EQ(value, 50);
  EXPECT_TRUE(is_auto);
  ASSERT_EQ(SVBWhiteBalanceOnce(0), SVB_SUCCESS);
  ASSERT_EQ(SVBGetControlValue(0, SVB_WB_R, &value, &is_auto), SVB_SUCCESS);
  // The single white balance has finished by the time its call returns, so the next read already
  // gives the new red value.
  EXPECT_EQ(value, 140);

  // A cooled camera: temperatures in tenths of a degree.
  kvx_sim::Camera_Model cooled = Colour_Camera();
  cooled.cooler = true;
  kvx_sim::Set_Cameras(Maker::Svbony, {cooled});
  // The cameras were replaced, so id 0 is a new camera and the open done by the fixture no longer
  // counts.
  ASSERT_EQ(SVBOpenCamera(0), SVB_SUCCESS);
  ASSERT_EQ(SVBSetControlValue(0, SVB_TARGET_TEMPERATURE, -100, false), SVB_SUCCESS);
  ASSERT_EQ(SVBGetControlValue(0, SVB_CURRENT_TEMPERATURE, &value, &is_auto), SVB_SUCCESS);
  // 200 is 20.0 degrees. The target of -10.0 has no effect yet because the cooler has not been
  // switched on.
  EXPECT_EQ(value, 200);
  // The current temperature is a reading: it can be read as a control but not written.
  EXPECT_EQ(SVBSetControlValue(0, SVB_CURRENT_TEMPERATURE, 1, false), SVB_ERROR_INVALID_CONTROL_TYPE);
}

// Each image type in its layout: the GRBG mosaic, blue-green-red, 16-bit
// little-endian samples carrying the ADC value in their top bits, luminance.
TEST_F(Svbony, FrameLayoutsOfEveryImageType)
{
  // The expected luminance comes from the simulation's own function, in ADC counts like the
  // levels, so the weights of the colours are not repeated here.
  const int lum = kvx_sim::Luminance(3000, 1600, 800);
  const auto raw8 = Grab(0, SVB_IMG_RAW8, 1);
  // Index 24 begins the second row of a frame 24 wide. The GRBG cell is therefore green 100 and
  // red 187 above blue 50 and green 100.
  EXPECT_EQ((std::vector<int>{raw8[0], raw8[1], raw8[24], raw8[25]}),
            (std::vector<int>{1600 >> 4, 3000 >> 4, 800 >> 4, 1600 >> 4}));
  const auto rgb = Grab(0, SVB_IMG_RGB24, 3);
  // The first byte of a pixel is blue, so the levels appear in reverse: 50, 100, 187.
  EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{800 >> 4, 1600 >> 4, 3000 >> 4}));
  const auto raw16 = Grab(0, SVB_IMG_RAW16, 2);
  // Sample 1 is the red one of the top row; 3000 << 4 is 48000.
  EXPECT_EQ(Sample16(raw16, 1), 3000 << 4);
  const auto y8 = Grab(0, SVB_IMG_Y8, 1);
  // The scene is flat and luminance has no mosaic, so any pixel would serve.
  EXPECT_EQ(y8[5], lum >> 4);
  ASSERT_EQ(SVBOpenCamera(1), SVB_SUCCESS);
  // The region has to match the 24 x 10 buffer that Grab allocates.
  ASSERT_EQ(SVBSetROIFormat(1, 0, 0, 24, 10, 1), SVB_SUCCESS);
  const auto y16 = Grab(1, SVB_IMG_Y16, 2);
  EXPECT_EQ(Sample16(y16, 7), lum << 4);
}

// A wait without a frame ends at its limit with SVB_ERROR_TIMEOUT; stopping
// the capture ends it at once.
TEST_F(Svbony, VideoWaitsEndAtTheirLimit)
{
  std::vector<unsigned char> frame(24 * 10);
  ASSERT_EQ(SVBSetOutputImageType(0, SVB_IMG_RAW8), SVB_SUCCESS);
  // Ten seconds per frame, longer than both waits below, so neither can end with a frame.
  ASSERT_EQ(SVBSetControlValue(0, SVB_EXPOSURE, 10'000'000, false), SVB_SUCCESS);
  ASSERT_EQ(SVBStartVideoCapture(0), SVB_SUCCESS);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SVBGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 60), SVB_ERROR_TIMEOUT);
  // The lower bound leaves a millisecond for rounding; the upper one only has to be far below the
  // exposure time.
  EXPECT_GE(Elapsed_Ms(start), 59.0);
  EXPECT_LT(Elapsed_Ms(start), 1000.0);

  std::atomic<int> result{-1};
  // The fetch above has already been counted once, so the loop waits for a count of 2. The thread
  // writes into frame, which is therefore declared before it and left alone until Join.
  kvx_test::Joined_Thread fetch([&] { result = SVBGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 5000); });
  while (kvx_sim::Call_Count(Maker::Svbony, "SVBGetVideoData") < 2) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Started again here so that only the time from the stop to the end of the wait is measured.
  start = std::chrono::steady_clock::now();
  ASSERT_EQ(SVBStopVideoCapture(0), SVB_SUCCESS);
  fetch.Join();
  // A stopped wait has the same code as one that ran out. Only the elapsed time, well under the
  // 5-second limit, tells the two apart.
  EXPECT_EQ(result.load(), SVB_ERROR_TIMEOUT);
  EXPECT_LT(Elapsed_Ms(start), 1000.0);
}

// In trigger mode one trigger gives one frame, after its exposure; a
// shorter exposure ends a triggered one sooner.
TEST_F(Svbony, OneFramePerSoftTrigger)
{
  std::vector<unsigned char> frame(24 * 10);
  ASSERT_EQ(SVBSetOutputImageType(0, SVB_IMG_RAW8), SVB_SUCCESS);
  ASSERT_EQ(SVBSetCameraMode(0, SVB_MODE_TRIG_SOFT), SVB_SUCCESS);
  // The mode is right by now, so the refusal is about order; in video mode the same call answers
  // SVB_ERROR_INVALID_MODE.
  EXPECT_EQ(SVBSendSoftTrigger(0), SVB_ERROR_INVALID_SEQUENCE) << "before the capture starts";
  ASSERT_EQ(SVBStartVideoCapture(0), SVB_SUCCESS);
  EXPECT_EQ(SVBGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 30), SVB_ERROR_TIMEOUT)
      << "no trigger, no frame";
  ASSERT_EQ(SVBSendSoftTrigger(0), SVB_SUCCESS);
  EXPECT_EQ(SVBGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 1000), SVB_SUCCESS);
  // The one frame has been taken, so a further wait runs out instead of returning it again.
  EXPECT_EQ(SVBGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 30), SVB_ERROR_TIMEOUT);
  // Fetches that timed out do not add to the count.
  EXPECT_EQ(kvx_sim::Frames_Delivered(Maker::Svbony, 0), 1u);

  // Twenty seconds, longer than the 5-second fetch below, so that fetch can succeed only if the
  // running exposure is cut short.
  ASSERT_EQ(SVBSetControlValue(0, SVB_EXPOSURE, 20'000'000, false), SVB_SUCCESS);
  ASSERT_EQ(SVBSendSoftTrigger(0), SVB_SUCCESS);
  std::atomic<int> result{-1};
  kvx_test::Joined_Thread fetch([&] { result = SVBGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 5000); });
  // Lets the triggered exposure run well past the 1 ms it is about to be given, so the change
  // should end it almost at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(SVBSetControlValue(0, SVB_EXPOSURE, 1000, false), SVB_SUCCESS);
  fetch.Join();
  EXPECT_EQ(result.load(), SVB_SUCCESS);
  EXPECT_LT(Elapsed_Ms(start), 500.0);

  // Failed exposures come back as failures.
  kvx_sim::Fail_Exposures(Maker::Svbony, 0, true);
  ASSERT_EQ(SVBSendSoftTrigger(0), SVB_SUCCESS);
  // The failure reaches the caller through the fetch, not through the trigger, which is still
  // accepted.
  EXPECT_EQ(SVBGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 1000), SVB_ERROR_GENERAL_ERROR);
}

TEST_F(Svbony, UnpluggingEndsAWaitAndListsTheCameraNoMore)
{
  std::vector<unsigned char> frame(24 * 10);
  ASSERT_EQ(SVBSetOutputImageType(0, SVB_IMG_RAW8), SVB_SUCCESS);
  // The exposure outlasts the 5-second wait, so neither a frame nor a time-out can come before the
  // camera is unplugged.
  ASSERT_EQ(SVBSetControlValue(0, SVB_EXPOSURE, 10'000'000, false), SVB_SUCCESS);
  ASSERT_EQ(SVBStartVideoCapture(0), SVB_SUCCESS);
  std::atomic<int> result{-1};
  kvx_test::Joined_Thread fetch([&] { result = SVBGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 5000); });
  while (kvx_sim::Call_Count(Maker::Svbony, "SVBGetVideoData") < 1) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Done from this thread while the other is inside the fetch, which must wake up and not sit out
  // its limit.
  kvx_sim::Remove_Camera(Maker::Svbony, 0);
  fetch.Join();
  EXPECT_EQ(result.load(), SVB_ERROR_CAMERA_REMOVED);
  EXPECT_EQ(SVBGetNumOfConnectedCameras(), 1);
  SVB_CAMERA_INFO info;
  ASSERT_EQ(SVBGetCameraInfo(&info, 0), SVB_SUCCESS);
  // Positions move up when a camera goes, but ids stay. Position 0 now leads to id 1, so callers
  // have to open by CameraID and not by position.
  EXPECT_EQ(info.CameraID, 1) << "the listing skips the unplugged camera";
  // Calls with the old id answer that the camera was removed, not that the id is unknown.
  EXPECT_EQ(SVBStopVideoCapture(0), SVB_ERROR_CAMERA_REMOVED);
}

} // namespace
