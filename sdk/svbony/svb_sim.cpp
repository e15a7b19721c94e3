// Simulated SVBONY camera library: no camera is attached.
#include "SVBCameraSDK.h"

extern "C" {

const char* SVBGetSDKVersion(void) { return "1.11.4"; }
int SVBGetNumOfConnectedCameras(void) { return 0; }
int SVBGetCameraInfo(SVB_CAMERA_INFO*, int) { return SVB_ERROR_INVALID_INDEX; }
int SVBOpenCamera(int) { return SVB_ERROR_INVALID_ID; }
int SVBCloseCamera(int) { return SVB_ERROR_INVALID_ID; }
int SVBGetCameraProperty(int, SVB_CAMERA_PROPERTY*) { return SVB_ERROR_INVALID_ID; }
int SVBSetAutoSaveParam(int, bool) { return SVB_ERROR_INVALID_ID; }
int SVBSetROIFormat(int, int, int, int, int, int) { return SVB_ERROR_INVALID_ID; }
int SVBSetCameraMode(int, int) { return SVB_ERROR_INVALID_ID; }
int SVBSetOutputImageType(int, int) { return SVB_ERROR_INVALID_ID; }
int SVBGetNumOfControls(int, int*) { return SVB_ERROR_INVALID_ID; }
int SVBGetControlCaps(int, int, SVB_CONTROL_CAPS*) { return SVB_ERROR_INVALID_ID; }
int SVBGetControlValue(int, int, long*, bool*) { return SVB_ERROR_INVALID_ID; }
int SVBSetControlValue(int, int, long, bool) { return SVB_ERROR_INVALID_ID; }
int SVBWhiteBalanceOnce(int) { return SVB_ERROR_INVALID_ID; }
int SVBStartVideoCapture(int) { return SVB_ERROR_INVALID_ID; }
int SVBStopVideoCapture(int) { return SVB_ERROR_INVALID_ID; }
int SVBSendSoftTrigger(int) { return SVB_ERROR_INVALID_ID; }
int SVBGetVideoData(int, unsigned char*, long, int) { return SVB_ERROR_INVALID_ID; }
int SVBGetSensorPixelSize(int, float*) { return SVB_ERROR_INVALID_ID; }

}
