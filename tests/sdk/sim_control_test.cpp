// The test control of the simulated libraries: cameras from the environment,
// injected results, delays, call counts and replacing the attached cameras.
#include "ASICamera2.h"
#include "kvx_sim_control.h"
#include "sdk_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using kvx_sim::Maker;
using namespace sdk_test;

class Sim_Control : public ::testing::Test {
protected:
  void SetUp() override
  {
#ifndef KVX_SDK_STANDIN_ZWO_ASI
    GTEST_SKIP() << "built with the maker's own ZWO ASI library";
#endif
    // The variable is cleared before Reset because a changed setting takes hold through Reset, as
    // the environment test below does for each of its cases.
    unsetenv("KVX_SIM_ZWO_ASI");
    kvx_sim::Reset();
  }
  void TearDown() override
  {
    // The environment belongs to the whole process, so a setting left here would reach the tests
    // that run after this one.
    unsetenv("KVX_SIM_ZWO_ASI");
    kvx_sim::Reset();
  }

  // Walks the listing by position, which is not the same as a camera's id. A count of zero or
  // below gives an empty list.
  static std::vector<std::string> Listed_Names()
  {
    std::vector<std::string> names;
    const int count = ASIGetNumOfConnectedCameras();
    for (int i = 0; i < count; ++i) {
      ASI_CAMERA_INFO info;
      // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot stand in a
      // function that returns one.
      EXPECT_EQ(ASIGetCameraProperty(&info, i), ASI_SUCCESS);
      names.emplace_back(info.Name);
    }
    return names;
  }
};

TEST_F(Sim_Control, CamerasFromTheEnvironment)
{
  // Taken from the catalogue and not written out, so the cases still hold when the first model
  // changes.
  const std::string first = kvx_sim::Catalogue(Maker::Zwo_Asi).at(0).name;
  struct Case {
    const char* setting; // null: not set
    std::vector<std::string> names;
  };
  // A number asks for that many copies of the first model, held to 8 at most: 40 gives 8. A list
  // of names gives those cameras in its order; the blank after a comma is ignored and an unknown
  // name is skipped, so the last case lists one camera.
  const Case cases[] = {
      {nullptr, {first}},
      {"none", {}},
      {"0", {}},
      {"3", {first, first, first}},
      {"40", std::vector<std::string>(8, first)},
      {"ZWO ASI Sim 1280M, ZWO ASI Sim 640C", {"ZWO ASI Sim 1280M", "ZWO ASI Sim 640C"}},
      {"No Such Camera,ZWO ASI Sim 3840M Pro", {"ZWO ASI Sim 3840M Pro"}},
  };
  for (const Case& c : cases) {
    if (c.setting)
      setenv("KVX_SIM_ZWO_ASI", c.setting, 1);
    else
      unsetenv("KVX_SIM_ZWO_ASI");
    kvx_sim::Reset();
    EXPECT_EQ(Listed_Names(), c.names) << (c.setting ? c.setting : "(not set)");
  }
}

// The SVBONY, QHY, ToupTek, Player One, Lumenera and both Atik stand-ins
// present their cameras as the ZWO one does, chosen by their own variables.
TEST_F(Sim_Control, OtherMakersCamerasFromTheirVariables)
{
  struct Library {
    Maker maker;
    const char* variable;
  };
  const Library libraries[] = {
      {Maker::Svbony, "KVX_SIM_SVBONY"},           {Maker::Qhy, "KVX_SIM_QHY"},
      {Maker::Altaircam, "KVX_SIM_ALTAIRCAM"},     {Maker::Toupcam, "KVX_SIM_TOUPCAM"},
      {Maker::Omegonprocam, "KVX_SIM_OMEGONPROCAM"}, {Maker::Starshootg, "KVX_SIM_STARSHOOTG"},
      {Maker::Nncam, "KVX_SIM_NNCAM"},           {Maker::Player_One, "KVX_SIM_PLAYER_ONE"},
      {Maker::Lumenera, "KVX_SIM_LUMENERA"},       {Maker::Atik_Artemis, "KVX_SIM_ATIK_ARTEMIS"},
      {Maker::Atik_Camera, "KVX_SIM_ATIK_CAMERA"},
  };
  for (const Library& library : libraries) {
    const std::vector<kvx_sim::Camera_Model> models = kvx_sim::Catalogue(library.maker);
    // The case by name below reads models[1], so a shorter catalogue has to stop the test here.
    ASSERT_GE(models.size(), 2u) << library.variable;
    const std::string second = models[1].name;
    struct Case {
      const char* setting;
      int count;
    };
    // The pointer from second.c_str() stays valid because second outlives this loop. Naming one
    // model gives one camera, even though it is not the first in the catalogue.
    for (const Case& c : {Case{nullptr, 1}, Case{"none", 0}, Case{"2", 2}, Case{second.c_str(), 1}}) {
      if (c.setting)
        setenv(library.variable, c.setting, 1);
      else
        unsetenv(library.variable);
      kvx_sim::Reset();
      EXPECT_EQ(kvx_sim::Camera_Count(library.maker), c.count)
          << library.variable << "=" << (c.setting ? c.setting : "(not set)");
    }
    // TearDown clears the ZWO variable only, so each of these is cleared here; otherwise the last
    // setting, a model name, would stay for later tests.
    unsetenv(library.variable);
  }
}

TEST_F(Sim_Control, OtherLibrariesPresentNoCameraByDefault)
{
  for (Maker m : {Maker::Zwo_Efw})
    EXPECT_EQ(kvx_sim::Camera_Count(m), 0) << static_cast<int>(m);
}

TEST_F(Sim_Control, InjectedResultsAndCallCounts)
{
  // The last argument limits the injection to two calls. The third reaches the library and finds
  // the one default camera; injected calls are counted like real ones, hence the 3 below.
  kvx_sim::Set_Result(Maker::Zwo_Asi, "ASIGetNumOfConnectedCameras", -1, 2);
  EXPECT_EQ(ASIGetNumOfConnectedCameras(), -1);
  EXPECT_EQ(ASIGetNumOfConnectedCameras(), -1);
  EXPECT_EQ(ASIGetNumOfConnectedCameras(), 1);
  EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIGetNumOfConnectedCameras"), 3);
  // Counts are kept per maker, so the same function name under another maker is still at 0.
  EXPECT_EQ(kvx_sim::Call_Count(Maker::Svbony, "ASIGetNumOfConnectedCameras"), 0);

  // Without end until cleared; the call does nothing meanwhile.
  kvx_sim::Set_Result(Maker::Zwo_Asi, "ASIOpenCamera", ASI_ERROR_GENERAL_ERROR);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ASIOpenCamera(0), ASI_ERROR_GENERAL_ERROR);
  // The closed result shows that the injected opens never opened the camera.
  EXPECT_EQ(ASISetControlValue(0, ASI_GAIN, 1, false), ASI_ERROR_CAMERA_CLOSED);
  kvx_sim::Clear_Results();
  EXPECT_EQ(ASIOpenCamera(0), ASI_SUCCESS);
  // Three injected failures and one real open make 4; clearing the results leaves the counts
  // alone.
  EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIOpenCamera"), 4);

  kvx_sim::Reset_Call_Counts();
  EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIOpenCamera"), 0);

  // Reset forgets injected results.
  kvx_sim::Set_Result(Maker::Zwo_Asi, "ASIGetNumOfConnectedCameras", 5);
  kvx_sim::Reset();
  EXPECT_EQ(ASIGetNumOfConnectedCameras(), 1);
}

TEST_F(Sim_Control, DelayedCalls)
{
  kvx_sim::Set_Delay(Maker::Zwo_Asi, "ASIOpenCamera", std::chrono::milliseconds(40));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ASIOpenCamera(0), ASI_SUCCESS);
  // One millisecond less than the delay, to leave room for rounding between clocks.
  EXPECT_GE(Elapsed_Ms(start), 39.0);
  kvx_sim::Reset();
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(ASIGetNumOfConnectedCameras(), 1);
  EXPECT_LT(Elapsed_Ms(start), 39.0) << "Reset forgets delays";
}

TEST_F(Sim_Control, NewCamerasUnplugTheOldOnes)
{
  kvx_sim::Set_Cameras(Maker::Zwo_Asi, {Small_Colour()});
  ASSERT_EQ(ASIOpenCamera(0), ASI_SUCCESS);
  ASSERT_EQ(ASIInitCamera(0), ASI_SUCCESS);
  // The exposure is in microseconds, so a frame takes a minute. The fetch below waits 10 seconds
  // at most and so cannot end with a frame.
  ASSERT_EQ(ASISetControlValue(0, ASI_EXPOSURE, 60000000, false), ASI_SUCCESS);
  ASSERT_EQ(ASIStartVideoCapture(0), ASI_SUCCESS);
  std::atomic<int> result{-1};
  // Up to the join below nothing may return early, so ASSERT has no place there: destroying a
  // std::thread that has not been joined ends the program.
  std::thread capture([&] {
    std::vector<unsigned char> frame(64 * 48);
    // 64 * 48 bytes hold one full frame of one byte per pixel, the format the camera has after
    // init.
    result = ASIGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 10000);
  });
  // Replace the cameras only once the fetch is under way on the old one.
  for (int i = 0; i < 5000 && kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIGetVideoData") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The count shows only that the call was made; the pause gives it time to settle into its wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kvx_sim::Set_Cameras(Maker::Zwo_Asi, {Small_Mono_Usb2(), Small_Colour()});
  capture.join();
  EXPECT_EQ(result.load(), ASI_ERROR_CAMERA_REMOVED);
  // Id 0 is now the new mono camera, not yet opened.
  EXPECT_EQ(ASIStartVideoCapture(0), ASI_ERROR_CAMERA_CLOSED);
  EXPECT_EQ(Listed_Names(), (std::vector<std::string>{"Test Mono USB2", "Test Colour 64"}));
}

} // namespace
