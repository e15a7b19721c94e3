// The makers' libraries the program links: each answers its version and,
// without a simulated device, lists nothing and refuses every device call.
// (The filter wheel library presents a wheel by default: zwo_efw_test.cpp.)
// All headers are included together, as the version texts need them.
#include "ASICamera2.h"
#include "EFW_filter.h"
#include "PlayerOneCamera.h"
#include "SVBCameraSDK.h"
#include "altaircam.h"
#include "artemis_api.h"
#include "atik_camera.h"
#include "lucamapi.h"
#include "nncam.h"
#include "omegonprocam.h"
#include "qhyccd.h"
#include "starshootg.h"
#include "toupcam.h"

#include "kvx_sim_control.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

// The program defines this flag for the camera class library.
bool AtikDebug = false;

namespace {

// The libraries without a device: the stand-ins that present simulated
// cameras have theirs unplugged.
class MakerLibraries : public ::testing::Test {
protected:
  void SetUp() override
  {
    for (kvx_sim::Maker maker : {kvx_sim::Maker::Zwo_Asi, kvx_sim::Maker::Svbony, kvx_sim::Maker::Qhy,
                                 kvx_sim::Maker::Atik_Artemis, kvx_sim::Maker::Atik_Camera})
      kvx_sim::Set_Cameras(maker, {});
    for (kvx_sim::Maker maker : {kvx_sim::Maker::Player_One, kvx_sim::Maker::Lumenera, kvx_sim::Maker::Altaircam, kvx_sim::Maker::Toupcam,
                                 kvx_sim::Maker::Omegonprocam, kvx_sim::Maker::Starshootg, kvx_sim::Maker::Nncam})
      kvx_sim::Set_Cameras(maker, {});
  }
  void TearDown() override { kvx_sim::Reset(); }
};

#ifdef KVX_SDK_ALL_STANDINS
#define MAKER_TEST(name) TEST_F(MakerLibraries, name)
#else
// Built with a maker's own library: its answers are not ours to check.
#define MAKER_TEST(name) TEST_F(MakerLibraries, DISABLED_##name)
#endif

MAKER_TEST(VersionTexts)
{
  struct Case {
    const char* library;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"ZWO ASI", ASIGetSDKVersion(), "1, 31, 0"},
      {"ZWO EFW", EFWGetSDKVersion(), "1, 7, 0"},
      {"SVBONY", SVBGetSDKVersion(), "1.11.4"},
      {"Player One", POAGetSDKVersion(), "3.3.0"},
      {"Altair", Altaircam_Version(), "55.23001.20230107"},
      {"Toupcam", Toupcam_Version(), "55.23002.20230107"},
      {"Omegon", Omegonprocam_Version(), "55.23003.20230107"},
      {"Starshoot", Starshootg_Version(), "55.23004.20230107"},
      {"RisingCam", Nncam_Version(), "55.23005.20230107"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.library;

  uint32_t year = 0, month = 0, day = 0, subday = 99;
  EXPECT_EQ(GetQHYCCDSDKVersion(&year, &month, &day, &subday), QHYCCD_SUCCESS);
  EXPECT_EQ(year, 23u);
  EXPECT_EQ(month, 4u);
  EXPECT_EQ(day, 7u);
  EXPECT_EQ(subday, 0u);

  EXPECT_EQ(ArtemisDLLVersion(), 1);
}

MAKER_TEST(QhyLogLevelAndResourcesWorkWithoutCamera)
{
  SetQHYCCDLogLevel(0);
  SetQHYCCDLogLevel(0);
  EXPECT_EQ(InitQHYCCDResource(), QHYCCD_SUCCESS);
  EXPECT_EQ(ScanQHYCCD(), 0u);
  char id[QHYCCD_ID_LENGTH] = "x";
  EXPECT_EQ(GetQHYCCDId(0, id), QHYCCD_ERROR);
  EXPECT_EQ(OpenQHYCCD(id), nullptr);
  EXPECT_EQ(ReleaseQHYCCDResource(), QHYCCD_SUCCESS);
}

MAKER_TEST(NoDeviceListedAndDeviceCallsRefused)
{
  // Listing.
  EXPECT_EQ(SVBGetNumOfConnectedCameras(), 0);
  EXPECT_EQ(POAGetCameraCount(), 0);
  EXPECT_EQ(LucamNumCameras(), 0);
  EXPECT_EQ(ArtemisDeviceCount(), 0);
  AtikCamera* atik[10];
  EXPECT_EQ(AtikCamera::list(atik, 10), 0);

  // The first device call of each family.
  EXPECT_EQ(EFWOpen(0), EFW_ERROR_INVALID_ID); // no wheel has the id 0
  SVB_CAMERA_INFO svb{};
  EXPECT_EQ(SVBGetCameraInfo(&svb, 0), SVB_ERROR_INVALID_INDEX);
  EXPECT_EQ(SVBOpenCamera(0), SVB_ERROR_INVALID_ID);
  POACameraProperties poa{};
  EXPECT_EQ(POAGetCameraProperties(0, &poa), POA_ERROR_INVALID_INDEX);
  EXPECT_EQ(POAOpenCamera(0), POA_ERROR_INVALID_ID);
  EXPECT_EQ(LucamCameraOpen(1), nullptr);
  EXPECT_EQ(LucamGetLastError(), static_cast<uint32_t>(LucamNoSuchIndex));
  char name[255] = "x";
  EXPECT_FALSE(ArtemisDeviceName(0, name));
  EXPECT_EQ(ArtemisConnect(0), nullptr);
}

MAKER_TEST(ToupTekBuildsEnumerateNothing)
{
  // Tables as large as each build's maximum; nothing may be written.
  AltaircamDeviceV2 altair[ALTAIRCAM_MAX];
  ToupcamDeviceV2 toupcam[TOUPCAM_MAX];
  OmegonprocamDeviceV2 omegon[OMEGONPROCAM_MAX];
  StarshootgDeviceV2 starshoot[STARSHOOTG_MAX];
  NncamDeviceV2 nncam[NNCAM_MAX];
  EXPECT_EQ(Altaircam_EnumV2(altair), 0u);
  EXPECT_EQ(Toupcam_EnumV2(toupcam), 0u);
  EXPECT_EQ(Omegonprocam_EnumV2(omegon), 0u);
  EXPECT_EQ(Starshootg_EnumV2(starshoot), 0u);
  EXPECT_EQ(Nncam_EnumV2(nncam), 0u);
  EXPECT_EQ(Toupcam_Open("none"), nullptr);
  EXPECT_LT(Nncam_get_MaxBitDepth(nullptr), 0);
}

MAKER_TEST(RecordLayoutsTheProgramReadsByPosition)
{
  EXPECT_EQ(sizeof(EFW_INFO), 72u);
  EXPECT_EQ(offsetof(EFW_INFO, Name), 4u);
  EXPECT_EQ(offsetof(EFW_INFO, slotNum), 68u);
  EXPECT_EQ(sizeof(LUCAM_FRAME_FORMAT), 28u);
  EXPECT_EQ(offsetof(LUCAM_FRAME_FORMAT, subSampleX), 20u);
  EXPECT_EQ(offsetof(LUCAM_FRAME_FORMAT, subSampleY), 24u);
  EXPECT_EQ(offsetof(LUCAM_SNAPSHOT, useHwTrigger), 32u);
  EXPECT_EQ(offsetof(LUCAM_SNAPSHOT, timeout), 36u);
  EXPECT_EQ(offsetof(LUCAM_SNAPSHOT, format), 40u);
  EXPECT_EQ(offsetof(LUCAM_SNAPSHOT, bufferlastframe), 72u);
  EXPECT_EQ(sizeof(LUCAM_VERSION), 24u);
  EXPECT_EQ(offsetof(LUCAM_VERSION, cameraid), 20u);
  EXPECT_EQ(sizeof(ToupcamDeviceV2), 136u);
  EXPECT_EQ(offsetof(ToupcamModelV2, flag), 8u);
  EXPECT_EQ(sizeof(AtikCapabilities), 80u);
}

} // namespace
