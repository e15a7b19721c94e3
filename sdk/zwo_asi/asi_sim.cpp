// Simulated ZWO ASI camera library.
#include "ASICamera2.h"

extern "C" {

const char* ASIGetSDKVersion(void) { return "1, 31, 0"; }
int ASIGetNumOfConnectedCameras(void) { return 0; }
int ASIGetCameraProperty(ASI_CAMERA_INFO*, int) { return ASI_ERROR_INVALID_INDEX; }
int ASIOpenCamera(int) { return ASI_ERROR_INVALID_ID; }
int ASIInitCamera(int) { return ASI_ERROR_INVALID_ID; }
int ASICloseCamera(int) { return ASI_ERROR_INVALID_ID; }
int ASIGetNumOfControls(int, int*) { return ASI_ERROR_INVALID_ID; }
int ASIGetControlCaps(int, int, ASI_CONTROL_CAPS*) { return ASI_ERROR_INVALID_ID; }
int ASIGetControlValue(int, int, long*, bool*) { return ASI_ERROR_INVALID_ID; }
int ASISetControlValue(int, int, long, bool) { return ASI_ERROR_INVALID_ID; }
int ASISetROIFormat(int, int, int, int, int) { return ASI_ERROR_INVALID_ID; }
int ASISetStartPos(int, int, int) { return ASI_ERROR_INVALID_ID; }
int ASIGetStartPos(int, int*, int*) { return ASI_ERROR_INVALID_ID; }
int ASIStartVideoCapture(int) { return ASI_ERROR_INVALID_ID; }
int ASIStopVideoCapture(int) { return ASI_ERROR_INVALID_ID; }
int ASIGetVideoData(int, unsigned char*, long, int) { return ASI_ERROR_INVALID_ID; }
int ASIStartExposure(int, bool) { return ASI_ERROR_INVALID_ID; }
int ASIStopExposure(int) { return ASI_ERROR_INVALID_ID; }
int ASIGetExpStatus(int, int*) { return ASI_ERROR_INVALID_ID; }
int ASIGetDataAfterExp(int, unsigned char*, long) { return ASI_ERROR_INVALID_ID; }

}
