// The simulated QHYCCD library answers as the QHY processor relies on: ids
// of the form MODEL-SERIAL, handles that go stale when their camera closes,
// control availability and ranges with steps, live frames that never wait,
// single frames that wait for their exposure and end on a cancel, frame
// layouts and unplugging.
#include "kvx_sim_control.h"
#include "qhyccd.h"
#include "sdk_test_support.h"
#include "sim_scene.h"
#include "support/joined_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using kvx_sim::Maker;
using namespace sdk_test;

// Camera 0: colour RGGB, open (live stream mode, initialised) through
// `handle`, 24 x 10 frames of flat levels, 1 ms exposures. Camera 1: mono,
// single frames only, never opened.
class Qhy : public ::testing::Test {
protected:
  // Cameras and scenes are in place before the library starts, and the stream mode is chosen
  // before InitQHYCCD. A failed ASSERT here keeps the test body from running, so the tests may
  // rely on `handle`.
  void SetUp() override
  {
#ifndef KVX_SDK_STANDIN_QHY
    GTEST_SKIP() << "built with the maker's own QHYCCD library";
#endif
    kvx_sim::Reset();
    kvx_sim::Camera_Model colour = Small_Colour();
    colour.name = "QHY Test Colour";
    // Bin 3 is left out on purpose for the test of the controls, which expects it to be refused.
    colour.bins = {1, 2, 4};
    kvx_sim::Camera_Model ccd = Small_Mono_Usb2();
    ccd.name = "QHY Test CCD";
    ccd.live_video = false;
    ccd.cooler = true;
    kvx_sim::Set_Cameras(Maker::Qhy, {colour, ccd});
    kvx_sim::Frame_Content flat;
    flat.kind = kvx_sim::Content::Flat;
    flat.level[0] = 3000;
    flat.level[1] = 1600;
    flat.level[2] = 800;
    kvx_sim::Set_Content(Maker::Qhy, 0, flat);
    kvx_sim::Set_Content(Maker::Qhy, 1, flat);
    // Takes the first count on the library's resources; the release in TearDown gives it back.
    ASSERT_EQ(InitQHYCCDResource(), QHYCCD_SUCCESS);
    handle = Open(0);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(SetQHYCCDStreamMode(handle, 1), QHYCCD_SUCCESS);
    ASSERT_EQ(InitQHYCCD(handle), QHYCCD_SUCCESS);
    ASSERT_EQ(SetQHYCCDResolution(handle, 0, 0, 24, 10), QHYCCD_SUCCESS);
    ASSERT_EQ(SetQHYCCDParam(handle, CONTROL_EXPOSURE, 1000.0), QHYCCD_SUCCESS);
  }
  void TearDown() override
  {
    // The result is not checked, as TearDown also runs after a SetUp that ended early.
    ReleaseQHYCCDResource();
    kvx_sim::Reset();
  }

  static std::string Id(uint32_t index)
  {
    // Zeroed and one longer than the id length, so an id that fills the whole length still ends in
    // a zero.
    char id[QHYCCD_ID_LENGTH + 1] = {};
    EXPECT_EQ(GetQHYCCDId(index, id), QHYCCD_SUCCESS);
    return id;
  }
  static qhyccd_handle* Open(uint32_t index)
  {
    // OpenQHYCCD takes a writable char pointer, hence the local copy. A refused open comes back as
    // nullptr, which some tests expect, so it is not checked here.
    std::string id = Id(index);
    return OpenQHYCCD(&id[0]);
  }
  // Polls for a live frame for up to a second.
  static uint32_t Live_Frame(qhyccd_handle* h, std::vector<unsigned char>& frame, uint32_t* bits = nullptr,
                             uint32_t* channels = nullptr)
  {
    // The library does not wait for live frames, so this asks again every 100 microseconds.
    // `frame` must already be large enough for the format in force; the width and height are
    // dropped.
    uint32_t w = 0, hh = 0, b = 0, c = 0;
    const auto start = std::chrono::steady_clock::now();
    uint32_t result = QHYCCD_ERROR;
    // Time is checked first, so after a second without a frame `result` still holds the last
    // failure.
    while (Elapsed_Ms(start) < 1000 && (result = GetQHYCCDLiveFrame(h, &w, &hh, &b, &c, frame.data())) != QHYCCD_SUCCESS)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (bits) *bits = b;
    if (channels) *channels = c;
    return result;
  }

  // Tests that close the camera or release the library must open it again and store the new handle
  // here.
  qhyccd_handle* handle = nullptr;
};

TEST_F(Qhy, IdsNameTheModelBeforeTheirLastDash)
{
  EXPECT_EQ(ScanQHYCCD(), 2u);
  // The id is split at its last dash, so a model name may itself contain dashes.
  const std::string id = Id(1);
  ASSERT_NE(id.rfind('-'), std::string::npos);
  EXPECT_EQ(id.substr(0, id.rfind('-')), "QHY Test CCD");
  EXPECT_NE(Id(0), id) << "each camera its own serial";
  char none[QHYCCD_ID_LENGTH] = "x";
  // Index 2 is one past the last of the two cameras.
  EXPECT_EQ(GetQHYCCDId(2, none), QHYCCD_ERROR);
  char unknown[] = "QHY Nothing-0000";
  EXPECT_EQ(OpenQHYCCD(unknown), nullptr);
  // SetUp still holds camera 0 open.
  EXPECT_EQ(Open(0), nullptr) << "a camera opens once";
}

TEST_F(Qhy, ControlsOnOfferAndTheColourAnswer)
{
  struct Case {
    int control;
    bool colour_camera, ccd;
  };
  // SetUp leaves camera 1 closed; opened here, it is closed by the release in TearDown.
  qhyccd_handle* ccd = Open(1);
  ASSERT_NE(ccd, nullptr);
  // Each row gives the control and whether the colour camera and the CCD offer it. White balance
  // goes with colour, the cooler controls with the CCD's cooler, and live video is missing where
  // the model turned it off.
  const Case cases[] = {
      {CONTROL_GAIN, true, true},       {CONTROL_WBR, true, false},         {CONTROL_USBTRAFFIC, true, false},
      {CONTROL_TRANSFERBIT, true, true}, {CONTROL_CURTEMP, true, true},      {CONTROL_COOLER, false, true},
      {CONTROL_MANULPWM, false, true},  {CAM_BIN1X1MODE, true, true},        {CAM_BIN2X2MODE, true, true},
      {CAM_BIN3X3MODE, false, false},   {CAM_BIN4X4MODE, true, true},        {CAM_HUMIDITY_SENSOR, true, true},
      {CAM_LIVEVIDEOMODE, true, false}, {CONTROL_AUTOWHITEBALANCE, false, false}, {74, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsQHYCCDControlAvailable(handle, c.control) == QHYCCD_SUCCESS, c.colour_camera) << c.control;
    EXPECT_EQ(IsQHYCCDControlAvailable(ccd, c.control) == QHYCCD_SUCCESS, c.ccd) << c.control;
  }
  // This query answers with the Bayer pattern itself instead of QHYCCD_SUCCESS, so it cannot be a
  // row in the table above.
  EXPECT_EQ(IsQHYCCDControlAvailable(handle, CAM_COLOR), static_cast<uint32_t>(BAYER_RG));
  EXPECT_EQ(IsQHYCCDControlAvailable(ccd, CAM_COLOR), QHYCCD_ERROR);
  EXPECT_EQ(SetQHYCCDStreamMode(ccd, 1), QHYCCD_ERROR) << "no live video";

  double min = 0, max = 0, step = 0;
  ASSERT_EQ(GetQHYCCDParamMinMaxStep(handle, CONTROL_WBR, &min, &max, &step), QHYCCD_SUCCESS);
  // Compared as one vector, so a failure prints minimum, maximum and step together.
  EXPECT_EQ((std::vector<double>{min, max, step}), (std::vector<double>{0, 2550, 10}));
  EXPECT_EQ(GetQHYCCDParamMinMaxStep(handle, CONTROL_COOLER, &min, &max, &step), QHYCCD_ERROR);
  ASSERT_EQ(SetQHYCCDParam(handle, CONTROL_GAIN, 30.0), QHYCCD_SUCCESS);
  EXPECT_DOUBLE_EQ(GetQHYCCDParam(handle, CONTROL_GAIN), 30.0);
  EXPECT_EQ(SetQHYCCDParam(handle, 74, 1.0), QHYCCD_ERROR);
  // The function returns a double, so a failure is the unsigned error code turned into one, not a
  // negative number.
  EXPECT_EQ(GetQHYCCDParam(handle, 74), static_cast<double>(QHYCCD_ERROR));

  double chip_w = 0, chip_h = 0, pixel_w = 0, pixel_h = 0;
  uint32_t image_w = 0, image_h = 0, bpp = 0;
  ASSERT_EQ(GetQHYCCDChipInfo(handle, &chip_w, &chip_h, &image_w, &image_h, &pixel_w, &pixel_h, &bpp), QHYCCD_SUCCESS);
  // The size is that of the whole sensor, not of the 24 x 10 region set in SetUp.
  EXPECT_EQ((std::vector<uint32_t>{image_w, image_h, bpp}), (std::vector<uint32_t>{64, 48, 16}));
  EXPECT_DOUBLE_EQ(pixel_w, 3.2);
}

// Live frames in each mode: the RGGB mosaic, the library's own demosaic
// blue first, and 16-bit samples carrying the ADC value in their top bits.
TEST_F(Qhy, LiveFrameLayoutsAndNoWait)
{
  // Room for the largest format used here, three channels of 8 bits: 720 bytes. One channel of 16
  // bits needs 480.
  std::vector<unsigned char> frame(24 * 10 * 3, 0);
  ASSERT_EQ(BeginQHYCCDLive(handle), QHYCCD_SUCCESS);
  uint32_t bits = 0, channels = 0;
  ASSERT_EQ(Live_Frame(handle, frame, &bits, &channels), QHYCCD_SUCCESS);
  EXPECT_EQ((std::vector<uint32_t>{bits, channels}), (std::vector<uint32_t>{8, 1}));
  // Indices 24 and 25 begin the second row, so these four are one RGGB cell: 187, 100, 100, 50.
  EXPECT_EQ((std::vector<int>{frame[0], frame[1], frame[24], frame[25]}),
            (std::vector<int>{3000 >> 4, 1600 >> 4, 1600 >> 4, 800 >> 4}));

  // Switched while live runs; the next frame fetched must already have the new format.
  ASSERT_EQ(SetQHYCCDDebayerOnOff(handle, true), QHYCCD_SUCCESS);
  ASSERT_EQ(Live_Frame(handle, frame, &bits, &channels), QHYCCD_SUCCESS);
  EXPECT_EQ(channels, 3u);
  EXPECT_EQ((std::vector<int>{frame[0], frame[1], frame[2]}), (std::vector<int>{800 >> 4, 1600 >> 4, 3000 >> 4}));

  // Debayering goes off before 16 bits come on: three channels of 16 bits would take 1440 bytes,
  // twice the buffer.
  ASSERT_EQ(SetQHYCCDDebayerOnOff(handle, false), QHYCCD_SUCCESS);
  ASSERT_EQ(SetQHYCCDBitsMode(handle, 16), QHYCCD_SUCCESS);
  ASSERT_EQ(Live_Frame(handle, frame, &bits), QHYCCD_SUCCESS);
  EXPECT_EQ(bits, 16u);
  // The 12-bit value moved to the top: 48000.
  EXPECT_EQ(Sample16(frame, 0), 3000 << 4);

  // No frame is ready: the call answers at once.
  ASSERT_EQ(SetQHYCCDParam(handle, CONTROL_EXPOSURE, 10'000'000.0), QHYCCD_SUCCESS);
  Live_Frame(handle, frame);  // the frame already under way
  uint32_t w = 0, h = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(GetQHYCCDLiveFrame(handle, &w, &h, &bits, &channels, frame.data()), QHYCCD_ERROR);
  EXPECT_LT(Elapsed_Ms(start), 50.0);
  ASSERT_EQ(StopQHYCCDLive(handle), QHYCCD_SUCCESS);
  EXPECT_EQ(GetQHYCCDLiveFrame(handle, &w, &h, &bits, &channels, frame.data()), QHYCCD_ERROR);
}

// A single frame waits for its exposure to be read out; a cancel ends it
// with a failure.
TEST_F(Qhy, SingleFramesWaitForTheirExposureAndEndOnACancel)
{
  // One byte per pixel is enough, as the camera is still in its 8-bit mosaic form.
  std::vector<unsigned char> frame(24 * 10, 0);
  uint32_t w = 0, h = 0, bits = 0, channels = 0;
  EXPECT_EQ(GetQHYCCDSingleFrame(handle, &w, &h, &bits, &channels, frame.data()), QHYCCD_ERROR)
      << "nothing was exposed";
  ASSERT_EQ(SetQHYCCDParam(handle, CONTROL_EXPOSURE, 40'000.0), QHYCCD_SUCCESS);
  ASSERT_EQ(ExpQHYCCDSingleFrame(handle), QHYCCD_SUCCESS);
  EXPECT_EQ(ExpQHYCCDSingleFrame(handle), QHYCCD_ERROR) << "one exposure at a time";
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(GetQHYCCDSingleFrame(handle, &w, &h, &bits, &channels, frame.data()), QHYCCD_SUCCESS);
  // The clock starts after the exposure of 40 ms does, so the wait measured may be a little
  // shorter; 10 ms are allowed for that.
  EXPECT_GE(Elapsed_Ms(start), 30.0);
  EXPECT_EQ((std::vector<uint32_t>{w, h, bits, channels}), (std::vector<uint32_t>{24, 10, 8, 1}));
  EXPECT_EQ(frame[0], 3000 >> 4);

  // Thirty seconds: if the fetch ends soon, only the cancel can have ended it.
  ASSERT_EQ(SetQHYCCDParam(handle, CONTROL_EXPOSURE, 30'000'000.0), QHYCCD_SUCCESS);
  ASSERT_EQ(ExpQHYCCDSingleFrame(handle), QHYCCD_SUCCESS);
  // Starts at 0, the value of QHYCCD_SUCCESS, so the error expected later must come from the call
  // itself.
  std::atomic<uint32_t> result{0};
  kvx_test::Joined_Thread fetch([&] { result = GetQHYCCDSingleFrame(handle, &w, &h, &bits, &channels, frame.data()); });
  // Gives the thread time to enter its wait, so that the cancel meets a fetch under way.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  start = std::chrono::steady_clock::now();
  ASSERT_EQ(CancelQHYCCDExposing(handle), QHYCCD_SUCCESS);
  // The thread writes to `frame`, `w`, `h` and the others by reference; they may be used here
  // again only after the join.
  fetch.Join();
  EXPECT_EQ(result.load(), QHYCCD_ERROR);
  EXPECT_LT(Elapsed_Ms(start), 500.0);

  // Failed exposures come back as failures.
  ASSERT_EQ(SetQHYCCDParam(handle, CONTROL_EXPOSURE, 1000.0), QHYCCD_SUCCESS);
  // The failure shows when the frame is fetched; starting the exposure still succeeds.
  kvx_sim::Fail_Exposures(Maker::Qhy, 0, true);
  ASSERT_EQ(ExpQHYCCDSingleFrame(handle), QHYCCD_SUCCESS);
  EXPECT_EQ(GetQHYCCDSingleFrame(handle, &w, &h, &bits, &channels, frame.data()), QHYCCD_ERROR);
}

// A handle goes stale when its camera closes, is unplugged, or the library's
// resources are released for the last time.
TEST_F(Qhy, HandlesGoStale)
{
  ASSERT_EQ(CloseQHYCCD(handle), QHYCCD_SUCCESS);
  // `handle` keeps its old value after the close, and the library has to recognise it as stale and
  // refuse it.
  EXPECT_EQ(CloseQHYCCD(handle), QHYCCD_ERROR);
  EXPECT_EQ(InitQHYCCD(handle), QHYCCD_ERROR);
  handle = Open(0);
  ASSERT_NE(handle, nullptr) << "a closed camera opens again";

  // Resources are counted: only the last release closes the cameras.
  ASSERT_EQ(InitQHYCCDResource(), QHYCCD_SUCCESS);
  ASSERT_EQ(ReleaseQHYCCDResource(), QHYCCD_SUCCESS);
  EXPECT_EQ(InitQHYCCD(handle), QHYCCD_SUCCESS);
  ASSERT_EQ(ReleaseQHYCCDResource(), QHYCCD_SUCCESS);
  EXPECT_EQ(InitQHYCCD(handle), QHYCCD_ERROR);
  // An error code, not a count of 0 cameras.
  EXPECT_EQ(ScanQHYCCD(), QHYCCD_ERROR) << "nothing without resources";
  // Needed to open the camera again, and it gives the release in TearDown its counterpart.
  ASSERT_EQ(InitQHYCCDResource(), QHYCCD_SUCCESS);
  handle = Open(0);
  ASSERT_NE(handle, nullptr);

  // Unplugged: a waiting single frame ends, every call fails.
  ASSERT_EQ(SetQHYCCDParam(handle, CONTROL_EXPOSURE, 30'000'000.0), QHYCCD_SUCCESS);
  ASSERT_EQ(ExpQHYCCDSingleFrame(handle), QHYCCD_SUCCESS);
  // The camera was opened anew without SetUp's 24 x 10 region, so the buffer has room for the
  // whole 64 x 48 sensor.
  std::vector<unsigned char> frame(64 * 48, 0);
  uint32_t w = 0, h = 0, bits = 0, channels = 0;
  std::atomic<uint32_t> result{0};
  kvx_test::Joined_Thread fetch([&] { result = GetQHYCCDSingleFrame(handle, &w, &h, &bits, &channels, frame.data()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The exposure would last 30 seconds, so the join returns soon only if unplugging wakes the
  // waiting fetch.
  kvx_sim::Remove_Camera(Maker::Qhy, 0);
  fetch.Join();
  EXPECT_EQ(result.load(), QHYCCD_ERROR);
  EXPECT_EQ(GetQHYCCDLiveFrame(handle, &w, &h, &bits, &channels, frame.data()), QHYCCD_ERROR);
  // Only the CCD is left on the list.
  EXPECT_EQ(ScanQHYCCD(), 1u);
}

} // namespace
