// Simulated Atik Artemis library: no camera is attached.
#include "artemis_api.h"

extern "C" {

int ArtemisDLLVersion(void) { return 1; }
int ArtemisDeviceCount(void) { return 0; }

bool ArtemisDeviceName(int, char* name)
{
  if (name) name[0] = '\0';
  return false;
}

ArtemisHandle ArtemisConnect(int) { return nullptr; }
bool ArtemisDisconnect(ArtemisHandle) { return false; }
int ArtemisProperties(ArtemisHandle, ARTEMISPROPERTIES*) { return ARTEMIS_NOT_CONNECTED; }
int ArtemisColourProperties(ArtemisHandle, int*, int*, int*, int*, int*) { return ARTEMIS_NOT_CONNECTED; }
int ArtemisBin(ArtemisHandle, int, int) { return ARTEMIS_NOT_CONNECTED; }
int ArtemisSetPreview(ArtemisHandle, bool) { return ARTEMIS_NOT_CONNECTED; }
int ArtemisStartExposureMS(ArtemisHandle, int) { return ARTEMIS_NOT_CONNECTED; }
int ArtemisStopExposure(ArtemisHandle) { return ARTEMIS_NOT_CONNECTED; }
bool ArtemisImageReady(ArtemisHandle) { return false; }
int ArtemisCameraState(ArtemisHandle) { return CAMERA_ERROR; }
int ArtemisGetImageData(ArtemisHandle, int*, int*, int*, int*, int*, int*) { return ARTEMIS_NOT_CONNECTED; }
void* ArtemisImageBuffer(ArtemisHandle) { return nullptr; }
int ArtemisTemperatureSensorInfo(ArtemisHandle, int, int*) { return ARTEMIS_NOT_CONNECTED; }
int ArtemisCoolingInfo(ArtemisHandle, int*, int*, int*, int*, int*) { return ARTEMIS_NOT_CONNECTED; }
int ArtemisSetCooling(ArtemisHandle, int) { return ARTEMIS_NOT_CONNECTED; }
int ArtemisSetCoolingPower(ArtemisHandle, int) { return ARTEMIS_NOT_CONNECTED; }
int ArtemisCoolerWarmUp(ArtemisHandle) { return ARTEMIS_NOT_CONNECTED; }
int ArtemisOpenShutter(ArtemisHandle) { return ARTEMIS_NOT_CONNECTED; }
int ArtemisCloseShutter(ArtemisHandle) { return ARTEMIS_NOT_CONNECTED; }

}
