// Simulated ToupTek camera library: no camera is attached. Built once per
// maker's build; TOUP_BUILD_HEADER names that build's header, TOUP_SIM_NAME its
// prefix (TOUP_SIM_UPPER in capitals) and TOUP_SIM_VERSION its version text.
#include TOUP_BUILD_HEADER

#include <cstddef>

#define KVX_SIM_CAT_(a, b) a##b
#define KVX_SIM_CAT(a, b) KVX_SIM_CAT_(a, b)
#define FN(x) KVX_SIM_CAT(TOUP_SIM_NAME, x)
#define TYPE(x) KVX_SIM_CAT(TOUP_SIM_NAME, x)
#define CONST(x) KVX_SIM_CAT(TOUP_SIM_UPPER, x)
#define HANDLE KVX_SIM_CAT(H, TOUP_SIM_NAME)

static_assert(sizeof(TYPE(DeviceV2)) == 136, "the device entry is 136 bytes");
static_assert(offsetof(TYPE(ModelV2), flag) == 8, "the model flag word is at byte 8");
static_assert(sizeof(TYPE(FrameInfoV2)) == 24, "the pull frame information is 24 bytes");

namespace {
constexpr int kNoDevice = CONST(_E_INVALIDARG);
}

extern "C" {

const char* FN(_Version)(void) { return TOUP_SIM_VERSION; }
unsigned FN(_EnumV2)(TYPE(DeviceV2)*) { return 0; }
HANDLE FN(_Open)(const char*) { return nullptr; }
void FN(_Close)(HANDLE) {}

int FN(_get_Resolution)(HANDLE, unsigned, int*, int*) { return kNoDevice; }
int FN(_get_MaxBitDepth)(HANDLE) { return kNoDevice; }
int FN(_get_Roi)(HANDLE, unsigned*, unsigned*, unsigned*, unsigned*) { return kNoDevice; }
int FN(_put_Roi)(HANDLE, unsigned, unsigned, unsigned, unsigned) { return kNoDevice; }
int FN(_get_Option)(HANDLE, unsigned, int*) { return kNoDevice; }
int FN(_put_Option)(HANDLE, unsigned, int) { return kNoDevice; }
int FN(_get_ExpTimeRange)(HANDLE, unsigned*, unsigned*, unsigned*) { return kNoDevice; }
int FN(_put_ExpoTime)(HANDLE, unsigned) { return kNoDevice; }
int FN(_put_AutoExpoEnable)(HANDLE, int) { return kNoDevice; }
int FN(_get_ExpoAGainRange)(HANDLE, unsigned short*, unsigned short*, unsigned short*) { return kNoDevice; }
int FN(_put_ExpoAGain)(HANDLE, unsigned short) { return kNoDevice; }
int FN(_get_MaxSpeed)(HANDLE) { return kNoDevice; }
int FN(_get_Speed)(HANDLE, unsigned short*) { return kNoDevice; }
int FN(_put_Speed)(HANDLE, unsigned short) { return kNoDevice; }
int FN(_get_FanMaxSpeed)(HANDLE) { return kNoDevice; }
int FN(_get_Temperature)(HANDLE, short*) { return kNoDevice; }
int FN(_get_PixelSize)(HANDLE, unsigned, float*, float*) { return kNoDevice; }
int FN(_put_VFlip)(HANDLE, int) { return kNoDevice; }
int FN(_put_Hue)(HANDLE, int) { return kNoDevice; }
int FN(_put_Saturation)(HANDLE, int) { return kNoDevice; }
int FN(_put_Brightness)(HANDLE, int) { return kNoDevice; }
int FN(_put_Contrast)(HANDLE, int) { return kNoDevice; }
int FN(_put_Gamma)(HANDLE, int) { return kNoDevice; }
int FN(_put_TempTint)(HANDLE, int, int) { return kNoDevice; }
int FN(_StartPullModeWithCallback)(HANDLE, KVX_SIM_CAT(P, CONST(_EVENT_CALLBACK)), void*) { return kNoDevice; }
int FN(_StartPushModeV3)(HANDLE, KVX_SIM_CAT(P, CONST(_DATA_CALLBACK_V3)), void*,
                         KVX_SIM_CAT(P, CONST(_EVENT_CALLBACK)), void*)
{
  return kNoDevice;
}
int FN(_PullImageV2)(HANDLE, void*, int, TYPE(FrameInfoV2)*) { return kNoDevice; }
int FN(_PullStillImageV2)(HANDLE, void*, int, TYPE(FrameInfoV2)*) { return kNoDevice; }
int FN(_Stop)(HANDLE) { return kNoDevice; }
int FN(_Trigger)(HANDLE, unsigned short) { return kNoDevice; }
int FN(_AwbOnce)(HANDLE, KVX_SIM_CAT(P, CONST(_TEMPTINT_CALLBACK)), void*) { return kNoDevice; }

}
