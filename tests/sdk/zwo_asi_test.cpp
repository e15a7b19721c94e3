// The simulated ZWO ASI library answers as the ZWO processor relies on:
// listing and properties, result codes, controls, video waits, single
// exposures and unplugging.
#include "ASICamera2.h"
#include "kvx_sim_control.h"
#include "sdk_test_support.h"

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

// Camera 0: small colour camera, open. Camera 1: mono USB2 camera without a
// movable region, open. Camera 2: small colour camera, never opened.
class Zwo_Asi : public ::testing::Test {
protected:
  void SetUp() override
  {
#ifndef KVX_SDK_STANDIN_ZWO_ASI
    GTEST_SKIP() << "built with the maker's own ZWO ASI library";
#endif
    kvx_sim::Reset();
    // The order fixes the ids the tests use: 0, 1 and 2.
    kvx_sim::Set_Cameras(Maker::Zwo_Asi, {Small_Colour(), Small_Mono_Usb2(), Small_Colour()});
    ASSERT_EQ(ASIOpenCamera(0), ASI_SUCCESS);
    // Init has to follow open; on a closed camera it is refused, as the table of result codes
    // shows for camera 2.
    ASSERT_EQ(ASIInitCamera(0), ASI_SUCCESS);
    ASSERT_EQ(ASIOpenCamera(1), ASI_SUCCESS);
    ASSERT_EQ(ASIInitCamera(1), ASI_SUCCESS);
  }
  void TearDown() override { kvx_sim::Reset(); }

  // Reads one control of an open camera and drops the automatic flag. A failed read is reported
  // and leaves -1 as the result.
  static long Get(int id, int control)
  {
    long value = -1;
    bool is_auto = false;
    EXPECT_EQ(ASIGetControlValue(id, control, &value, &is_auto), ASI_SUCCESS) << control;
    return value;
  }

  // Polls the single exposure until it leaves "working"; records every
  // status seen.
  static std::vector<int> Poll_Exposure(int id)
  {
    // Repeats are folded together, so polls that see working, working, success give just working,
    // success. The tests can then compare whole sequences without depending on the number of
    // polls.
    std::vector<int> seen;
    int status = ASI_EXP_WORKING;
    const auto start = std::chrono::steady_clock::now();
    // The limit of 5 seconds keeps a stuck exposure from hanging the test; the list then ends with
    // "working" and fails the caller's comparison.
    while (status == ASI_EXP_WORKING && Elapsed_Ms(start) < 5000) {
      EXPECT_EQ(ASIGetExpStatus(id, &status), ASI_SUCCESS);
      if (seen.empty() || seen.back() != status) seen.push_back(status);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return seen;
  }
};

TEST_F(Zwo_Asi, VersionTextHasCommasAndBlanks) { EXPECT_STREQ(ASIGetSDKVersion(), "1, 31, 0"); }

TEST_F(Zwo_Asi, PropertiesOfEveryCatalogueModel)
{
  // Pairs the two sets of constants by name, so the test does not assume that their numbers agree.
  struct Expected_Bayer {
    int model;
    int asi;
  };
  // The library numbers patterns by their first row: RG, BG, GR, GB.
  const Expected_Bayer bayer[] = {{kvx_sim::Bayer_Rggb, ASI_BAYER_RG},
                                  {kvx_sim::Bayer_Bggr, ASI_BAYER_BG},
                                  {kvx_sim::Bayer_Grbg, ASI_BAYER_GR},
                                  {kvx_sim::Bayer_Gbrg, ASI_BAYER_GB}};
  const auto catalogue = kvx_sim::Catalogue(Maker::Zwo_Asi);
  // Four Bayer patterns have to occur, and fewer models than that could not cover them.
  ASSERT_GE(catalogue.size(), 4u);
  for (const kvx_sim::Camera_Model& m : catalogue) {
    SCOPED_TRACE(m.name);
    // Each model in turn is the only camera, which gives it index 0 and id 0.
    kvx_sim::Set_Cameras(Maker::Zwo_Asi, {m});
    ASSERT_EQ(ASIGetNumOfConnectedCameras(), 1);
    ASI_CAMERA_INFO info;
    // The properties are available without opening the camera, so a program can list cameras it
    // does not use.
    ASSERT_EQ(ASIGetCameraProperty(&info, 0), ASI_SUCCESS);
    EXPECT_EQ(std::string(info.Name), m.name);
    EXPECT_EQ(info.CameraID, 0);
    EXPECT_EQ(info.MaxWidth, m.width);
    EXPECT_EQ(info.MaxHeight, m.height);
    EXPECT_EQ(info.IsColorCam, m.colour);
    // A mono camera has no pattern to compare, so the field is left unchecked for it.
    if (m.colour) {
      auto b = std::find_if(std::begin(bayer), std::end(bayer),
                            [&](const Expected_Bayer& e) { return e.model == m.bayer; });
      EXPECT_EQ(info.BayerPattern, b->asi);
    }
    std::vector<int> bins;
    // The list of binnings ends at the first 0, or after 16 entries when there is none.
    for (int i = 0; i < 16 && info.SupportedBins[i] != 0; ++i) bins.push_back(info.SupportedBins[i]);
    EXPECT_EQ(bins, m.bins);
    EXPECT_DOUBLE_EQ(info.PixelSize, m.pixel_um);
    EXPECT_EQ(info.IsUSB3Camera, m.usb3);
    EXPECT_EQ(info.BitDepth, m.adc_bits);
  }
  // All four patterns occur in the catalogue.
  for (const Expected_Bayer& b : bayer)
    EXPECT_TRUE(std::any_of(catalogue.begin(), catalogue.end(), [&](const kvx_sim::Camera_Model& m) {
      // A mono model does not count towards the patterns, whatever its bayer field holds.
      return m.colour && m.bayer == b.model;
    })) << b.model;
}

TEST_F(Zwo_Asi, ResultCodes)
{
  long value = 0;
  bool is_auto = false;
  int x = 0, y = 0, n = 0;
  // Large enough for a full frame in RGB24, the largest format in use here, so a row that expects
  // another result does not fail on the buffer size.
  std::vector<unsigned char> frame(64 * 48 * 3);
  ASI_CAMERA_INFO info;
  ASI_CONTROL_CAPS caps;
  // The call is stored and runs in the loop after the table, so the order of the rows is the order
  // in which the camera sees them.
  struct Case {
    const char* what;
    std::function<int()> call;
    int expected;
  };
  // The rows rest on 64 x 48 sensors: 64 x 32 at binning 2 would need 128 x 64 pixels, and a
  // full-width region cannot start at column 8. On the USB2 camera 64 * 46 is 2944, not a multiple
  // of 1024, while 32 * 32 is exactly 1024; 64 * 48 is 3072 and passes that rule, so there only
  // the image type is at fault. The two rows that succeed change the formats and therefore stand
  // last.
  const Case cases[] = {
      {"property of a missing index", [&] { return ASIGetCameraProperty(&info, 3); }, ASI_ERROR_INVALID_INDEX},
      {"property of a negative index", [&] { return ASIGetCameraProperty(&info, -1); }, ASI_ERROR_INVALID_INDEX},
      {"open of an unknown id", [&] { return ASIOpenCamera(7); }, ASI_ERROR_INVALID_ID},
      {"control read of an unknown id", [&] { return ASIGetControlValue(-1, ASI_GAIN, &value, &is_auto); }, ASI_ERROR_INVALID_ID},
      {"init before open", [&] { return ASIInitCamera(2); }, ASI_ERROR_CAMERA_CLOSED},
      {"control before open", [&] { return ASISetControlValue(2, ASI_GAIN, 1, false); }, ASI_ERROR_CAMERA_CLOSED},
      {"controls count before open", [&] { return ASIGetNumOfControls(2, &n); }, ASI_ERROR_CAMERA_CLOSED},
      {"video before open", [&] { return ASIStartVideoCapture(2); }, ASI_ERROR_CAMERA_CLOSED},
      {"close before open", [&] { return ASICloseCamera(2); }, ASI_ERROR_CAMERA_CLOSED},
      {"processor-side id 29", [&] { return ASISetControlValue(0, 29, 1, false); }, ASI_ERROR_INVALID_CONTROL_TYPE},
      {"processor-side id 35", [&] { return ASISetControlValue(0, 35, 1, false); }, ASI_ERROR_INVALID_CONTROL_TYPE},
      {"flip id 950002", [&] { return ASISetControlValue(0, 950002, 1, false); }, ASI_ERROR_INVALID_CONTROL_TYPE},
      {"read of id 33", [&] { return ASIGetControlValue(0, 33, &value, &is_auto); }, ASI_ERROR_INVALID_CONTROL_TYPE},
      {"cooler id on an uncooled camera", [&] { return ASIGetControlValue(0, ASI_COOLER_ON, &value, &is_auto); }, ASI_ERROR_INVALID_CONTROL_TYPE},
      {"write of the temperature", [&] { return ASISetControlValue(0, ASI_TEMPERATURE, 100, false); }, ASI_ERROR_INVALID_CONTROL_TYPE},
      {"caps past the end", [&] { return ASIGetControlCaps(0, 99, &caps); }, ASI_ERROR_INVALID_INDEX},
      {"binning not offered", [&] { return ASISetROIFormat(0, 16, 16, 3, ASI_IMG_RAW8); }, ASI_ERROR_INVALID_SIZE},
      {"width not a multiple of 8", [&] { return ASISetROIFormat(0, 60, 48, 1, ASI_IMG_RAW8); }, ASI_ERROR_INVALID_SIZE},
      {"odd height", [&] { return ASISetROIFormat(0, 64, 47, 1, ASI_IMG_RAW8); }, ASI_ERROR_INVALID_SIZE},
      {"larger than the sensor", [&] { return ASISetROIFormat(0, 64, 32, 2, ASI_IMG_RAW8); }, ASI_ERROR_INVALID_SIZE},
      {"USB2 size not a multiple of 1024", [&] { return ASISetROIFormat(1, 64, 46, 1, ASI_IMG_RAW8); }, ASI_ERROR_INVALID_SIZE},
      {"RGB24 on a mono camera", [&] { return ASISetROIFormat(1, 64, 48, 1, ASI_IMG_RGB24); }, ASI_ERROR_INVALID_IMGTYPE},
      {"unknown image type", [&] { return ASISetROIFormat(0, 64, 48, 1, 7); }, ASI_ERROR_INVALID_IMGTYPE},
      {"start position of a fixed region", [&] { return ASIGetStartPos(1, &x, &y); }, ASI_ERROR_INVALID_CONTROL_TYPE},
      {"moving a fixed region", [&] { return ASISetStartPos(1, 0, 0); }, ASI_ERROR_INVALID_CONTROL_TYPE},
      {"start past the sensor edge", [&] { return ASISetStartPos(0, 8, 0); }, ASI_ERROR_OUTOF_BOUNDARY},
      {"negative start", [&] { return ASISetStartPos(0, -2, 0); }, ASI_ERROR_OUTOF_BOUNDARY},
      {"image before any exposure", [&] { return ASIGetDataAfterExp(0, frame.data(), static_cast<long>(frame.size())); }, ASI_ERROR_INVALID_SEQUENCE},
      {"video buffer too small", [&] { return ASIGetVideoData(0, frame.data(), 64 * 48 - 1, 0); }, ASI_ERROR_BUFFER_TOO_SMALL},
      {"video frame not ready", [&] { return ASIGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 0); }, ASI_ERROR_TIMEOUT},
      {"a good format", [&] { return ASISetROIFormat(0, 32, 24, 2, ASI_IMG_RGB24); }, ASI_SUCCESS},
      {"USB2 size of 1024 multiples", [&] { return ASISetROIFormat(1, 32, 32, 1, ASI_IMG_Y8); }, ASI_SUCCESS},
  };
  // The text in what names the failing row in the report.
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
}

TEST_F(Zwo_Asi, VideoAndExposureExcludeEachOther)
{
  // A fifth of a second, so that the calls after the start of the exposure still find it running.
  ASSERT_EQ(ASISetControlValue(0, ASI_EXPOSURE, 200000, false), ASI_SUCCESS);
  ASSERT_EQ(ASIStartVideoCapture(0), ASI_SUCCESS);
  // The two ways of taking pictures have separate codes: this one for a running video,
  // ASI_ERROR_EXPOSURE_IN_PROGRESS for a running exposure.
  EXPECT_EQ(ASIStartExposure(0, false), ASI_ERROR_VIDEO_MODE_ACTIVE);
  ASSERT_EQ(ASIStopVideoCapture(0), ASI_SUCCESS);
  ASSERT_EQ(ASIStartExposure(0, false), ASI_SUCCESS);
  EXPECT_EQ(ASIStartVideoCapture(0), ASI_ERROR_EXPOSURE_IN_PROGRESS);
  EXPECT_EQ(ASIStartExposure(0, false), ASI_ERROR_EXPOSURE_IN_PROGRESS);
  // This format is valid in itself, so only the running exposure can be the reason for the
  // refusal.
  EXPECT_EQ(ASISetROIFormat(0, 32, 24, 1, ASI_IMG_RAW8), ASI_ERROR_EXPOSURE_IN_PROGRESS);
  ASSERT_EQ(ASIStopExposure(0), ASI_SUCCESS);
  // Succeeds without waiting for the exposure time to pass, since the stop ends the exposure.
  EXPECT_EQ(ASIStartVideoCapture(0), ASI_SUCCESS);
}

TEST_F(Zwo_Asi, ControlsAreListedWithRangesAndClamped)
{
  // Replaces the fixture's cameras, so both new ones are opened and initialised again in the loop
  // below.
  kvx_sim::Set_Cameras(Maker::Zwo_Asi, {Small_Colour(), Small_Cooled()});
  struct Expect {
    int camera;
    std::vector<int> ids;
  };
  // The order is part of the check. The cooled camera lists what the plain one does and then adds
  // its five cooling and heating controls at the end.
  const Expect lists[] = {
      {0, {ASI_GAIN, ASI_EXPOSURE, ASI_GAMMA, ASI_WB_R, ASI_WB_B, ASI_OFFSET, ASI_BANDWIDTHOVERLOAD,
           ASI_TEMPERATURE, ASI_HIGH_SPEED_MODE}},
      {1, {ASI_GAIN, ASI_EXPOSURE, ASI_GAMMA, ASI_WB_R, ASI_WB_B, ASI_OFFSET, ASI_BANDWIDTHOVERLOAD,
           ASI_TEMPERATURE, ASI_HIGH_SPEED_MODE, ASI_COOLER_POWER_PERC, ASI_TARGET_TEMP, ASI_COOLER_ON,
           ASI_FAN_ON, ASI_ANTI_DEW_HEATER}},
  };
  for (const Expect& e : lists) {
    ASSERT_EQ(ASIOpenCamera(e.camera), ASI_SUCCESS);
    ASSERT_EQ(ASIInitCamera(e.camera), ASI_SUCCESS);
    int count = 0;
    ASSERT_EQ(ASIGetNumOfControls(e.camera, &count), ASI_SUCCESS);
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) {
      ASI_CONTROL_CAPS caps;
      ASSERT_EQ(ASIGetControlCaps(e.camera, i, &caps), ASI_SUCCESS);
      ids.push_back(caps.ControlType);
      EXPECT_LE(caps.MinValue, caps.DefaultValue) << caps.Name;
      EXPECT_LE(caps.DefaultValue, caps.MaxValue) << caps.Name;
      // Only writable controls start at their default; the others, such as the temperature, are
      // readings. This has to run before the writes further down change the values.
      if (caps.IsWritable) {
        EXPECT_EQ(Get(e.camera, caps.ControlType), caps.DefaultValue) << caps.Name;
      }
    }
    EXPECT_EQ(ids, e.ids) << e.camera;
  }

  // Bandwidth 0 (the processor's "auto off" value) is brought up to the minimum.
  EXPECT_EQ(ASISetControlValue(0, ASI_BANDWIDTHOVERLOAD, 0, false), ASI_SUCCESS);
  // The write reports success although the value was changed, so a caller that needs the real
  // value has to read it back.
  EXPECT_EQ(Get(0, ASI_BANDWIDTHOVERLOAD), 40);
  EXPECT_EQ(ASISetControlValue(0, ASI_GAIN, 100000, false), ASI_SUCCESS);
  // 300 is the gain_max of Small_Colour; values above the range are brought down to it in the same
  // silent way.
  EXPECT_EQ(Get(0, ASI_GAIN), 300);
  // Automatic mode sticks on capable controls only.
  EXPECT_EQ(ASISetControlValue(0, ASI_EXPOSURE, 5000, true), ASI_SUCCESS);
  EXPECT_EQ(ASISetControlValue(0, ASI_GAMMA, 60, true), ASI_SUCCESS);
  long value = 0;
  bool is_auto = false;
  ASSERT_EQ(ASIGetControlValue(0, ASI_EXPOSURE, &value, &is_auto), ASI_SUCCESS);
  EXPECT_EQ(value, 5000);
  EXPECT_TRUE(is_auto);
  ASSERT_EQ(ASIGetControlValue(0, ASI_GAMMA, &value, &is_auto), ASI_SUCCESS);
  EXPECT_EQ(value, 60);
  // The request for automatic mode is dropped without an error, while the value 60 sent with it is
  // kept.
  EXPECT_FALSE(is_auto);

  // Temperature in tenths of a degree; the cooler draws power only when on.
  EXPECT_NEAR(Get(1, ASI_TEMPERATURE), 200, 5);
  EXPECT_EQ(Get(1, ASI_COOLER_POWER_PERC), 0);
  // The target is in whole degrees, unlike the reading in tenths: -10 here corresponds to a
  // temperature value of -100.
  ASSERT_EQ(ASISetControlValue(1, ASI_TARGET_TEMP, -10, false), ASI_SUCCESS);
  ASSERT_EQ(ASISetControlValue(1, ASI_COOLER_ON, 1, false), ASI_SUCCESS);
  // The power rises as soon as the cooler is on, because the target lies far below the sensor's
  // temperature.
  EXPECT_GT(Get(1, ASI_COOLER_POWER_PERC), 0);
  // The temperature falls over time and not at once, so the simulation gets a moment before the
  // next reading.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_LT(Get(1, ASI_TEMPERATURE), 200);
}

TEST_F(Zwo_Asi, InitRestoresDefaultsAndCentresTheRegion)
{
  // Any value other than the default of 100 would do; it lets the check after the second init show
  // that the gain was put back.
  ASSERT_EQ(ASISetControlValue(0, ASI_GAIN, 7, false), ASI_SUCCESS);
  // Setting a format also places the region in the middle of the binned sensor, which is 32 x 24
  // here, so a start position has to be set after the format and not before.
  ASSERT_EQ(ASISetROIFormat(0, 16, 8, 2, ASI_IMG_RAW16), ASI_SUCCESS);
  int x = -1, y = -1;
  ASSERT_EQ(ASIGetStartPos(0, &x, &y), ASI_SUCCESS);
  EXPECT_EQ(x, 8); // (64 / 2 - 16) / 2
  EXPECT_EQ(y, 8); // (48 / 2 - 8) / 2
  // Both values are inside the allowed range, since 32 - 16 and 24 - 8 leave room up to 16. The
  // change seen below is therefore the rounding down to even numbers and not a limit.
  ASSERT_EQ(ASISetStartPos(0, 15, 3), ASI_SUCCESS);
  ASSERT_EQ(ASIGetStartPos(0, &x, &y), ASI_SUCCESS);
  EXPECT_EQ(x, 14); // starts are even
  EXPECT_EQ(y, 2);
  ASSERT_EQ(ASIInitCamera(0), ASI_SUCCESS);
  EXPECT_EQ(Get(0, ASI_GAIN), 100);
  ASSERT_EQ(ASIGetStartPos(0, &x, &y), ASI_SUCCESS);
  // The region covers the whole sensor again, so its centred position is the corner.
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // Holds 3072 bytes. Had the 16-bit type survived the init, a full frame would need 6144 and the
  // fetch would be refused.
  std::vector<unsigned char> frame(64 * 48);
  ASSERT_EQ(ASIStartVideoCapture(0), ASI_SUCCESS);
  EXPECT_EQ(ASIGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 2000), ASI_SUCCESS)
      << "full sensor RAW8 after init";
}

TEST_F(Zwo_Asi, VideoDeliversFramesAndTimesOut)
{
  std::vector<unsigned char> frame(64 * 48);
  ASSERT_EQ(ASISetControlValue(0, ASI_EXPOSURE, 1000, false), ASI_SUCCESS);

  // Not streaming: the wait runs out.
  auto start = std::chrono::steady_clock::now();
  // A fetch without a running capture is no error of its own: it waits its full time and then
  // answers like a late frame.
  EXPECT_EQ(ASIGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 30), ASI_ERROR_TIMEOUT);
  EXPECT_GE(Elapsed_Ms(start), 29.0);

  ASSERT_EQ(ASIStartVideoCapture(0), ASI_SUCCESS);
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(ASIGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 1000), ASI_SUCCESS) << i;
  // The fetch that timed out before the start is not counted.
  EXPECT_EQ(kvx_sim::Frames_Delivered(Maker::Zwo_Asi, 0), 5u);

  // An exposure longer than the wait: time-out, then the frame.
  ASSERT_EQ(ASISetControlValue(0, ASI_EXPOSURE, 300000, false), ASI_SUCCESS);
  // A short frame may still be waiting from before the change: take it first.
  ASSERT_EQ(ASIGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 2000), ASI_SUCCESS);
  // A wait of 20 ms against an exposure of 300 ms.
  EXPECT_EQ(ASIGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 20), ASI_ERROR_TIMEOUT);
  // The time-out does not abandon the exposure; its frame is there for the next fetch.
  EXPECT_EQ(ASIGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 2000), ASI_SUCCESS);

  // Stopped: no more frames.
  ASSERT_EQ(ASISetControlValue(0, ASI_EXPOSURE, 1000, false), ASI_SUCCESS);
  // The exposure was shortened first, so a capture that still ran would deliver a frame well
  // within the waits below and fail the check.
  ASSERT_EQ(ASIStopVideoCapture(0), ASI_SUCCESS);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Also shows that no finished frame is left over for fetching once the capture has stopped.
  EXPECT_EQ(ASIGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 10), ASI_ERROR_TIMEOUT);
}

TEST_F(Zwo_Asi, OnlyTheNewestFrameIsKept)
{
  std::vector<unsigned char> frame(64 * 48);
  // One frame per millisecond, so many are finished during the pause below while nobody fetches.
  ASSERT_EQ(ASISetControlValue(0, ASI_EXPOSURE, 1000, false), ASI_SUCCESS);
  ASSERT_EQ(ASIStartVideoCapture(0), ASI_SUCCESS);
  // Makes sure the stream is running before the pause begins.
  ASSERT_EQ(ASIGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 1000), ASI_SUCCESS);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_EQ(ASIGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 1000), ASI_SUCCESS);
  // Roughly 30 frames fall into the pause and one of them is kept. Asking for only 10 drops leaves
  // room for a slow or busy machine.
  EXPECT_GE(kvx_sim::Frames_Dropped(Maker::Zwo_Asi, 0), 10u);
  // Dropped frames do not count as delivered: the two fetches account for both.
  EXPECT_EQ(kvx_sim::Frames_Delivered(Maker::Zwo_Asi, 0), 2u);
}

TEST_F(Zwo_Asi, WaitEndsWhenTheCameraIsClosedOrUnplugged)
{
  ASSERT_EQ(ASISetControlValue(0, ASI_EXPOSURE, 60000000, false), ASI_SUCCESS); // a minute per frame
  ASSERT_EQ(ASISetControlValue(1, ASI_EXPOSURE, 60000000, false), ASI_SUCCESS);
  ASSERT_EQ(ASIStartVideoCapture(0), ASI_SUCCESS);
  ASSERT_EQ(ASIStartVideoCapture(1), ASI_SUCCESS);

  // The interrupting action is stored and runs on the test's thread while the capture thread is
  // inside its fetch.
  struct Case {
    int camera;
    std::function<void()> interrupt;
    int expected;
  };
  const Case cases[] = {
      {0, [] { EXPECT_EQ(ASICloseCamera(0), ASI_SUCCESS); }, ASI_ERROR_CAMERA_CLOSED},
      {1, [] { kvx_sim::Remove_Camera(Maker::Zwo_Asi, 1); }, ASI_ERROR_CAMERA_REMOVED},
  };
  for (const Case& c : cases) {
    std::atomic<int> result{-1};
    auto start = std::chrono::steady_clock::now();
    // The thread refers to c and result, which is fine because it is joined before the loop moves
    // on. Until that join nothing may return early, since destroying a std::thread that is still
    // joinable ends the program.
    std::thread capture([&] {
      std::vector<unsigned char> frame(64 * 48);
      result = ASIGetVideoData(c.camera, frame.data(), static_cast<long>(frame.size()), 10000);
    });
    // Gives the thread time to enter its wait, so that the interruption meets a fetch under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c.interrupt();
    capture.join();
    // The two causes have different codes, so a caller can tell a camera it closed itself from one
    // that was unplugged.
    EXPECT_EQ(result.load(), c.expected) << c.camera;
    // Half of the 10-second limit, so a wait that merely ran out cannot pass.
    EXPECT_LT(Elapsed_Ms(start), 5000.0) << "the wait did not end early";
  }
}

TEST_F(Zwo_Asi, SingleExposureStatusSequences)
{
  std::vector<unsigned char> frame(64 * 48);
  const long size = static_cast<long>(frame.size());
  // 30 ms is long compared with the 1 ms between polls, so "working" is seen before the end.
  ASSERT_EQ(ASISetControlValue(0, ASI_EXPOSURE, 30000, false), ASI_SUCCESS);
  int status = -1;
  ASSERT_EQ(ASIGetExpStatus(0, &status), ASI_SUCCESS);
  EXPECT_EQ(status, ASI_EXP_IDLE);

  // Runs to its end: working, then success, then the image.
  ASSERT_EQ(ASIStartExposure(0, false), ASI_SUCCESS);
  EXPECT_EQ(Poll_Exposure(0), (std::vector<int>{ASI_EXP_WORKING, ASI_EXP_SUCCESS}));
  // The refused call does not use up the image, as the next one still gets it with a buffer of the
  // right size.
  EXPECT_EQ(ASIGetDataAfterExp(0, frame.data(), size - 1), ASI_ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(ASIGetDataAfterExp(0, frame.data(), size), ASI_SUCCESS);

  // Stopped while working: back to idle, and no image.
  ASSERT_EQ(ASISetControlValue(0, ASI_EXPOSURE, 10000000, false), ASI_SUCCESS);
  // With ten seconds to go, the status read straight afterwards still finds the exposure running.
  ASSERT_EQ(ASIStartExposure(0, false), ASI_SUCCESS);
  ASSERT_EQ(ASIGetExpStatus(0, &status), ASI_SUCCESS);
  EXPECT_EQ(status, ASI_EXP_WORKING);
  ASSERT_EQ(ASIStopExposure(0), ASI_SUCCESS);
  ASSERT_EQ(ASIGetExpStatus(0, &status), ASI_SUCCESS);
  EXPECT_EQ(status, ASI_EXP_IDLE);
  // The image of the earlier exposure is gone too: starting a new one and stopping it leaves
  // nothing to fetch.
  EXPECT_EQ(ASIGetDataAfterExp(0, frame.data(), size), ASI_ERROR_INVALID_SEQUENCE);

  // A camera whose exposures fail: working, then failed.
  kvx_sim::Fail_Exposures(Maker::Zwo_Asi, 0, true);
  ASSERT_EQ(ASISetControlValue(0, ASI_EXPOSURE, 20000, false), ASI_SUCCESS);
  // The start itself succeeds; the failure shows only in the status once the exposure is over.
  ASSERT_EQ(ASIStartExposure(0, false), ASI_SUCCESS);
  EXPECT_EQ(Poll_Exposure(0), (std::vector<int>{ASI_EXP_WORKING, ASI_EXP_FAILED}));
  // A failed exposure answers as if there had been none, so the reason has to be read from the
  // status.
  EXPECT_EQ(ASIGetDataAfterExp(0, frame.data(), size), ASI_ERROR_INVALID_SEQUENCE);

  // Unplugged while exposing: the status call answers "removed".
  kvx_sim::Fail_Exposures(Maker::Zwo_Asi, 0, false);
  ASSERT_EQ(ASISetControlValue(0, ASI_EXPOSURE, 10000000, false), ASI_SUCCESS);
  ASSERT_EQ(ASIStartExposure(0, false), ASI_SUCCESS);
  kvx_sim::Remove_Camera(Maker::Zwo_Asi, 0);
  // Here the call itself fails. A loop that polls the status has to check the result code as well,
  // or it could go on with an old status.
  EXPECT_EQ(ASIGetExpStatus(0, &status), ASI_ERROR_CAMERA_REMOVED);
}

TEST_F(Zwo_Asi, DarkExposureHoldsNoLight)
{
  kvx_sim::Frame_Content sky;
  // Noise and the offset set to 0 below are both taken away, because either could lift a dark
  // sample above 0 and the dark frame is compared with exactly 0.
  sky.noise = false;
  kvx_sim::Set_Content(Maker::Zwo_Asi, 0, sky);
  ASSERT_EQ(ASISetControlValue(0, ASI_OFFSET, 0, false), ASI_SUCCESS);
  std::vector<unsigned char> light(64 * 48), dark(64 * 48);
  // The light frame comes first, from the same camera and settings, so the shutter flag is the
  // only difference between the two.
  for (bool is_dark : {false, true}) {
    ASSERT_EQ(ASIStartExposure(0, is_dark), ASI_SUCCESS);
    // The sequence is not needed here; the call serves only to wait for the end, because the image
    // cannot be fetched earlier.
    Poll_Exposure(0);
    auto& frame = is_dark ? dark : light;
    ASSERT_EQ(ASIGetDataAfterExp(0, frame.data(), static_cast<long>(frame.size())), ASI_SUCCESS);
  }
  EXPECT_GT(Mean(light), 10.0);
  // The largest byte being 0 means that every byte is.
  EXPECT_EQ(*std::max_element(dark.begin(), dark.end()), 0);
}

TEST_F(Zwo_Asi, UnpluggedAfterSomeFrames)
{
  std::vector<unsigned char> frame(64 * 48);
  const long size = static_cast<long>(frame.size());
  ASSERT_EQ(ASISetControlValue(0, ASI_EXPOSURE, 1000, false), ASI_SUCCESS);
  ASSERT_EQ(ASIStartVideoCapture(0), ASI_SUCCESS);
  // Two more frames are allowed before the camera goes, which matches the two fetches that succeed
  // below.
  kvx_sim::Remove_After_Frames(Maker::Zwo_Asi, 0, 2);
  EXPECT_EQ(ASIGetVideoData(0, frame.data(), size, 1000), ASI_SUCCESS);
  EXPECT_EQ(ASIGetVideoData(0, frame.data(), size, 1000), ASI_SUCCESS);
  EXPECT_EQ(ASIGetVideoData(0, frame.data(), size, 1000), ASI_ERROR_CAMERA_REMOVED);
  // The removal is not limited to fetching: settings for the old id are refused with the same
  // code.
  EXPECT_EQ(ASISetControlValue(0, ASI_GAIN, 1, false), ASI_ERROR_CAMERA_REMOVED);

  // The listing moves on: the mono camera is now first, keeping its id.
  EXPECT_EQ(ASIGetNumOfConnectedCameras(), 2);
  ASI_CAMERA_INFO info;
  ASSERT_EQ(ASIGetCameraProperty(&info, 0), ASI_SUCCESS);
  EXPECT_EQ(std::string(info.Name), "Test Mono USB2");
  // The position changed from 1 to 0 but the id did not, so a camera must be addressed by the id
  // from its record.
  EXPECT_EQ(info.CameraID, 1);
  EXPECT_EQ(ASIGetCameraProperty(&info, 2), ASI_ERROR_INVALID_INDEX);

  // The unplugged camera can still be closed, once.
  EXPECT_EQ(ASICloseCamera(0), ASI_SUCCESS);
  // The second close answers "removed" and not "closed", so the id still refers to the unplugged
  // camera.
  EXPECT_EQ(ASICloseCamera(0), ASI_ERROR_CAMERA_REMOVED);
  EXPECT_EQ(ASIOpenCamera(0), ASI_ERROR_CAMERA_REMOVED);
}

TEST_F(Zwo_Asi, ControlsFromOneThreadWhileAnotherFetches)
{
  // Half a millisecond per frame keeps the fetching thread busy, so its calls overlap with many of
  // the control calls below.
  ASSERT_EQ(ASISetControlValue(0, ASI_EXPOSURE, 500, false), ASI_SUCCESS);
  ASSERT_EQ(ASIStartVideoCapture(0), ASI_SUCCESS);
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  // The thread only counts surprises; they are checked after the join, where a failure is easier
  // to report.
  std::atomic<int> unexpected{0};
  std::thread capture([&] {
    std::vector<unsigned char> frame(64 * 48 * 3); // fits every format used below
    for (;;) {
      // The limit of a second bounds each fetch, so the thread comes back to look at stop even
      // when no frame arrives.
      int r = ASIGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 1000);
      if (r == ASI_SUCCESS)
        ++frames;
      else if (r == ASI_ERROR_CAMERA_CLOSED)
        return;
      else if (r != ASI_ERROR_TIMEOUT)
        ++unexpected;
      // A second way out besides the closed camera, for a fetch that ended in another way around
      // the moment of closing.
      if (stop) return;
    }
  });
  const int types[] = {ASI_IMG_RAW8, ASI_IMG_RGB24, ASI_IMG_RAW16, ASI_IMG_Y8};
  for (int i = 0; i < 200; ++i) {
    // The values run from 0 to 199, all below the maximum of 300.
    EXPECT_EQ(ASISetControlValue(0, ASI_GAIN, i, false), ASI_SUCCESS);
    long t = 0;
    bool a = false;
    EXPECT_EQ(ASIGetControlValue(0, ASI_TEMPERATURE, &t, &a), ASI_SUCCESS);
    if (i % 20 == 0) {
      // Unlike during an exposure, the format may change while video runs. Every twentieth step
      // takes the next pair: step 0 is binning 1 with RAW8, step 20 binning 2 with RGB24, step 40
      // binning 1 with RAW16. At binning 2 the 32 x 24 region is the whole sensor.
      EXPECT_EQ(ASISetROIFormat(0, 32, 24, 1 + (i / 20) % 2, types[(i / 20) % 4]), ASI_SUCCESS);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(ASICloseCamera(0), ASI_SUCCESS); // ends the capture thread's wait
  stop = true;
  capture.join();
  // Without this the test could pass although the threads had never really worked side by side.
  EXPECT_GT(frames.load(), 0);
  EXPECT_EQ(unexpected.load(), 0);
}

// The default camera at the controls it starts with shows the planet well
// exposed: no part of it at full scale, its brightest part above half
// scale, and the cloud bands darker than the bright zones between them.
TEST(Zwo_Asi_Default_Camera, FirstPictureShowsThePlanetsBandsUnsaturated)
{
#ifndef KVX_SDK_STANDIN_ZWO_ASI
  GTEST_SKIP() << "built with the maker's own ZWO ASI library";
#endif
  // This test has no fixture, so it clears the simulation itself, here and at its end.
  kvx_sim::Reset();
  kvx_sim::Set_Cameras(Maker::Zwo_Asi, {kvx_sim::Catalogue(Maker::Zwo_Asi).front()});
  ASSERT_EQ(ASIOpenCamera(0), ASI_SUCCESS);
  // Init puts the controls at their defaults and none is changed afterwards, because the defaults
  // are what is being judged.
  ASSERT_EQ(ASIInitCamera(0), ASI_SUCCESS);
  ASI_CAMERA_INFO info;
  ASSERT_EQ(ASIGetCameraProperty(&info, 0), ASI_SUCCESS);
  const int width = static_cast<int>(info.MaxWidth);
  const int height = static_cast<int>(info.MaxHeight);
  ASSERT_EQ(ASISetROIFormat(0, width, height, 1, ASI_IMG_RAW16), ASI_SUCCESS);
  // The cast comes first so that the product is computed as std::size_t and not as int. RAW16
  // takes two bytes per pixel.
  std::vector<unsigned char> frame(static_cast<std::size_t>(width) * height * 2);
  ASSERT_EQ(ASIStartVideoCapture(0), ASI_SUCCESS);
  ASSERT_EQ(ASIGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 5000), ASI_SUCCESS);
  ASSERT_EQ(ASIStopVideoCapture(0), ASI_SUCCESS);

  // Green of each 2x2 cell down the middle column (RGGB: the two greens of
  // a cell), across the middle of the disc, where the limb hardly dims it
  // and the planet lies whatever its drift.
  const int full = 65535 - 15; // 12-bit samples at the top of 16 bits
  // Clearing the lowest bit makes the column even, so it begins a 2x2 cell. In RGGB the greens are
  // then at x + 1 in the even row and at x in the odd row.
  const int x = (width / 2) & ~1;
  std::vector<double> column;
  // Counts single samples and not cells, so both greens of a cell can add to it. The mean of the
  // two could hide one that is at full scale.
  int saturated = 0;
  // Covers an eighth of the height around the middle, starting on an even row: for a height of 960
  // that is rows 420 to 539, or 60 cells.
  for (int y = (height / 2 - height / 16) & ~1; y < height / 2 + height / 16; y += 2) {
    const int g1 = Sample16(frame, static_cast<std::size_t>(y) * width + x + 1);
    const int g2 = Sample16(frame, static_cast<std::size_t>(y + 1) * width + x);
    saturated += (g1 >= full) + (g2 >= full);
    column.push_back((g1 + g2) / 2.0);
  }
  const auto [low, high] = std::minmax_element(column.begin(), column.end());
  EXPECT_EQ(saturated, 0) << "samples at full scale on the planet";
  // Half of 65520 is 32760, so a picture that is merely too dark fails here even though nothing in
  // it is saturated.
  EXPECT_GT(*high, 0.5 * full) << "the planet's bright zones";
  // Compared with the brightest value found and not with full scale, so the contrast of the bands
  // is judged apart from the exposure.
  EXPECT_LT(*low, 0.8 * *high) << "darker cloud bands between the bright zones";
  ASSERT_EQ(ASICloseCamera(0), ASI_SUCCESS);
  kvx_sim::Reset();
}

} // namespace
