// Simulated Lumenera camera library: no camera is attached.
#include "lucamapi.h"

namespace {
thread_local uint32_t last_error = LucamNoError;

LUCAM_BOOL Fail(uint32_t code)
{
  last_error = code;
  return 0;
}
} // namespace

extern "C" {

int32_t LucamNumCameras(void) { return 0; }
int32_t LucamEnumCameras(LUCAM_VERSION*, uint32_t) { return 0; }

LUCAM_HANDLE LucamCameraOpen(uint32_t)
{
  last_error = LucamNoSuchIndex;
  return nullptr;
}

LUCAM_BOOL LucamCameraClose(LUCAM_HANDLE) { return Fail(LucamCameraNotFound); }
uint32_t LucamGetLastError(void) { return last_error; }
LUCAM_BOOL LucamGetProperty(LUCAM_HANDLE, uint32_t, float*, int32_t*) { return Fail(LucamCameraNotFound); }
LUCAM_BOOL LucamSetProperty(LUCAM_HANDLE, uint32_t, float, int32_t) { return Fail(LucamCameraNotFound); }
LUCAM_BOOL LucamPropertyRange(LUCAM_HANDLE, uint32_t, float*, float*, float*, int32_t*)
{
  return Fail(LucamCameraNotFound);
}
LUCAM_BOOL LucamGetFormat(LUCAM_HANDLE, LUCAM_FRAME_FORMAT*, float*) { return Fail(LucamCameraNotFound); }
LUCAM_BOOL LucamSetFormat(LUCAM_HANDLE, const LUCAM_FRAME_FORMAT*, float) { return Fail(LucamCameraNotFound); }

uint32_t LucamEnumAvailableFrameRates(LUCAM_HANDLE, uint32_t, float*)
{
  last_error = LucamCameraNotFound;
  return 0;
}

LUCAM_BOOL LucamStreamVideoControl(LUCAM_HANDLE, uint32_t, void*) { return Fail(LucamCameraNotFound); }
LUCAM_BOOL LucamTakeVideo(LUCAM_HANDLE, int32_t, uint8_t*) { return Fail(LucamCameraNotFound); }
LUCAM_BOOL LucamTakeSnapshot(LUCAM_HANDLE, LUCAM_SNAPSHOT*, uint8_t*) { return Fail(LucamCameraNotFound); }
LUCAM_BOOL LucamOneShotAutoExposure(LUCAM_HANDLE, uint8_t, uint32_t, uint32_t, uint32_t, uint32_t)
{
  return Fail(LucamCameraNotFound);
}
LUCAM_BOOL LucamOneShotAutoGain(LUCAM_HANDLE, uint8_t, uint32_t, uint32_t, uint32_t, uint32_t)
{
  return Fail(LucamCameraNotFound);
}
LUCAM_BOOL LucamDigitalWhiteBalance(LUCAM_HANDLE, uint32_t, uint32_t, uint32_t, uint32_t)
{
  return Fail(LucamCameraNotFound);
}
LUCAM_BOOL LucamOneShotAutoWhiteBalance(LUCAM_HANDLE, uint32_t, uint32_t, uint32_t, uint32_t)
{
  return Fail(LucamCameraNotFound);
}

}
