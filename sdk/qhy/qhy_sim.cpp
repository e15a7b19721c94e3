// Simulated QHYCCD camera library: no camera is attached. The resource and
// log-level calls succeed so the program can start without a camera.
#include "qhyccd.h"

extern "C" {

uint32_t GetQHYCCDSDKVersion(uint32_t* year, uint32_t* month, uint32_t* day, uint32_t* subday)
{
  if (year) *year = 23;
  if (month) *month = 4;
  if (day) *day = 7;
  if (subday) *subday = 0;
  return QHYCCD_SUCCESS;
}

uint32_t InitQHYCCDResource(void) { return QHYCCD_SUCCESS; }
uint32_t ReleaseQHYCCDResource(void) { return QHYCCD_SUCCESS; }
void SetQHYCCDLogLevel(uint8_t) {}
uint32_t ScanQHYCCD(void) { return 0; }
uint32_t GetQHYCCDId(uint32_t, char*) { return QHYCCD_ERROR; }
qhyccd_handle* OpenQHYCCD(char*) { return nullptr; }
uint32_t CloseQHYCCD(qhyccd_handle*) { return QHYCCD_ERROR; }
uint32_t IsQHYCCDControlAvailable(qhyccd_handle*, int) { return QHYCCD_ERROR; }
uint32_t SetQHYCCDStreamMode(qhyccd_handle*, uint8_t) { return QHYCCD_ERROR; }
uint32_t InitQHYCCD(qhyccd_handle*) { return QHYCCD_ERROR; }
uint32_t GetQHYCCDChipInfo(qhyccd_handle*, double*, double*, uint32_t*, uint32_t*, double*, double*,
                           uint32_t*)
{
  return QHYCCD_ERROR;
}
uint32_t SetQHYCCDBitsMode(qhyccd_handle*, uint32_t) { return QHYCCD_ERROR; }
uint32_t SetQHYCCDBinMode(qhyccd_handle*, uint32_t, uint32_t) { return QHYCCD_ERROR; }
uint32_t SetQHYCCDResolution(qhyccd_handle*, uint32_t, uint32_t, uint32_t, uint32_t)
{
  return QHYCCD_ERROR;
}
uint32_t SetQHYCCDDebayerOnOff(qhyccd_handle*, bool) { return QHYCCD_ERROR; }
double GetQHYCCDParam(qhyccd_handle*, int) { return -1.0; }
uint32_t SetQHYCCDParam(qhyccd_handle*, int, double) { return QHYCCD_ERROR; }
uint32_t GetQHYCCDParamMinMaxStep(qhyccd_handle*, int, double*, double*, double*)
{
  return QHYCCD_ERROR;
}
uint32_t BeginQHYCCDLive(qhyccd_handle*) { return QHYCCD_ERROR; }
uint32_t StopQHYCCDLive(qhyccd_handle*) { return QHYCCD_ERROR; }
uint32_t GetQHYCCDLiveFrame(qhyccd_handle*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint8_t*)
{
  return QHYCCD_ERROR;
}
uint32_t ExpQHYCCDSingleFrame(qhyccd_handle*) { return QHYCCD_ERROR; }
uint32_t GetQHYCCDSingleFrame(qhyccd_handle*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint8_t*)
{
  return QHYCCD_ERROR;
}
uint32_t CancelQHYCCDExposing(qhyccd_handle*) { return QHYCCD_ERROR; }

}
