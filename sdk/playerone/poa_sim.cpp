// Simulated Player One camera library: no camera is attached.
#include "PlayerOneCamera.h"

extern "C" {

const char* POAGetSDKVersion(void) { return "3.3.0"; }

const char* POAGetErrorString(int code)
{
  static const char* const names[] = {
      "no error",           "invalid index",         "invalid camera id",
      "invalid config",     "invalid argument",      "camera not opened",
      "device not found",   "value out of limit",    "exposure failed",
      "timeout",            "buffer size too small", "camera is exposing",
      "null pointer",       "config cannot write",   "config cannot read",
      "access denied",      "operation failed",      "memory allocation failed"};
  if (code < 0 || code >= static_cast<int>(sizeof names / sizeof names[0])) return "unknown error";
  return names[code];
}

int POAGetCameraCount(void) { return 0; }
int POAGetCameraProperties(int, POACameraProperties*) { return POA_ERROR_INVALID_INDEX; }
int POAOpenCamera(int) { return POA_ERROR_INVALID_ID; }
int POAInitCamera(int) { return POA_ERROR_INVALID_ID; }
int POACloseCamera(int) { return POA_ERROR_INVALID_ID; }
int POAGetConfigsCount(int, int*) { return POA_ERROR_INVALID_ID; }
int POAGetConfigAttributes(int, int, POAConfigAttributes*) { return POA_ERROR_INVALID_ID; }
int POASetConfig(int, int, POAConfigValue, int) { return POA_ERROR_INVALID_ID; }
int POAGetConfig(int, int, POAConfigValue*, int*) { return POA_ERROR_INVALID_ID; }
int POASetImageBin(int, int) { return POA_ERROR_INVALID_ID; }
int POASetImageSize(int, int, int) { return POA_ERROR_INVALID_ID; }
int POASetImageFormat(int, int) { return POA_ERROR_INVALID_ID; }
int POASetImageStartPos(int, int, int) { return POA_ERROR_INVALID_ID; }
int POAGetImageStartPos(int, int*, int*) { return POA_ERROR_INVALID_ID; }
int POAStartExposure(int, int) { return POA_ERROR_INVALID_ID; }
int POAStopExposure(int) { return POA_ERROR_INVALID_ID; }
int POAGetImageData(int, unsigned char*, long, int) { return POA_ERROR_INVALID_ID; }

}
