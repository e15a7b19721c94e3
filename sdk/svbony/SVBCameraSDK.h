/*
 * SVBONY camera library: the interface this program calls.
 *
 * This header goes with our simulated library (sdk/svbony). The record
 * layouts are ours; code that uses them must go by field name only. Every
 * function answers a result code, SVB_SUCCESS (0) meaning success.
 */
#ifndef KVX_SDK_SVBCAMERASDK_H
#define KVX_SDK_SVBCAMERASDK_H

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

#define SVB_API __attribute__((visibility("default")))

enum SVB_ERROR_CODE {
  SVB_SUCCESS = 0,
  SVB_ERROR_INVALID_INDEX = 1,
  SVB_ERROR_INVALID_ID = 2,
  SVB_ERROR_INVALID_CONTROL_TYPE = 3,
  SVB_ERROR_CAMERA_CLOSED = 4,
  SVB_ERROR_CAMERA_REMOVED = 5,
  SVB_ERROR_INVALID_PATH = 6,
  SVB_ERROR_INVALID_FILEFORMAT = 7,
  SVB_ERROR_INVALID_SIZE = 8,
  SVB_ERROR_INVALID_IMGTYPE = 9,
  SVB_ERROR_OUTOF_BOUNDARY = 10,
  SVB_ERROR_TIMEOUT = 11,
  SVB_ERROR_INVALID_SEQUENCE = 12,
  SVB_ERROR_BUFFER_TOO_SMALL = 13,
  SVB_ERROR_VIDEO_MODE_ACTIVE = 14,
  SVB_ERROR_EXPOSURE_IN_PROGRESS = 15,
  SVB_ERROR_GENERAL_ERROR = 16,
  SVB_ERROR_INVALID_MODE = 17,
  SVB_ERROR_END = 20
};

/* Output image types. */
enum SVB_IMG_TYPE {
  SVB_IMG_RAW8 = 0,   /* width x height bytes */
  SVB_IMG_RAW16 = 4,  /* width x height 16-bit little-endian */
  SVB_IMG_Y8 = 5,     /* width x height bytes */
  SVB_IMG_Y16 = 9,    /* width x height 16-bit little-endian */
  SVB_IMG_RGB24 = 10, /* width x height x 3 bytes */
  SVB_IMG_END = -1
};

/* Camera modes. */
enum SVB_CAMERA_MODE {
  SVB_MODE_NORMAL = 0,       /* continuous video */
  SVB_MODE_TRIG_SOFT = 1     /* one frame per SVBSendSoftTrigger */
};

/* Control ids. */
enum SVB_CONTROL_TYPE {
  SVB_GAIN = 0,
  SVB_EXPOSURE = 1,            /* microseconds */
  SVB_GAMMA = 2,
  SVB_WB_R = 4,
  SVB_WB_G = 5,
  SVB_WB_B = 6,
  SVB_FRAME_SPEED_MODE = 8,
  SVB_CONTRAST = 9,
  SVB_SHARPNESS = 10,
  SVB_SATURATION = 11,
  SVB_BLACK_LEVEL = 13,
  SVB_COOLER_ENABLE = 14,      /* 1 = on */
  SVB_TARGET_TEMPERATURE = 15, /* tenths of a degree Celsius */
  SVB_CURRENT_TEMPERATURE = 16, /* tenths of a degree Celsius; read only */
  SVB_COOLER_POWER = 17        /* percent; read only */
};

/* Listing record, filled by SVBGetCameraInfo. */
typedef struct SVB_CAMERA_INFO {
  char FriendlyName[32];
  char CameraSN[32];
  char PortType[32];
  unsigned int DeviceID;
  int CameraID; /* id to pass to every other call */
} SVB_CAMERA_INFO;

/* Properties of an open camera, filled by SVBGetCameraProperty. */
typedef struct SVB_CAMERA_PROPERTY {
  long MaxHeight;
  long MaxWidth;
  bool IsColorCam;
  int BayerPattern;
  int SupportedBins[16];           /* ended by the first 0 */
  int SupportedVideoFormat[8];     /* ended by SVB_IMG_END */
  int MaxBitDepth;
  bool IsTriggerCam;
} SVB_CAMERA_PROPERTY;

typedef struct SVB_CONTROL_CAPS {
  char Name[64];
  char Description[128];
  long MaxValue;
  long MinValue;
  long DefaultValue;
  bool IsAutoSupported;
  bool IsWritable;
  int ControlType; /* SVB_CONTROL_TYPE */
} SVB_CONTROL_CAPS;

SVB_API int SVBGetNumOfConnectedCameras(void);
SVB_API int SVBGetCameraInfo(SVB_CAMERA_INFO* info, int index);
SVB_API int SVBOpenCamera(int id);
SVB_API int SVBCloseCamera(int id);
SVB_API int SVBGetCameraProperty(int id, SVB_CAMERA_PROPERTY* property);
SVB_API int SVBSetAutoSaveParam(int id, bool enable);
SVB_API int SVBSetROIFormat(int id, int x, int y, int width, int height, int bin);
SVB_API int SVBSetCameraMode(int id, int mode);
SVB_API int SVBSetOutputImageType(int id, int img_type);
SVB_API int SVBGetNumOfControls(int id, int* count);
SVB_API int SVBGetControlCaps(int id, int index, SVB_CONTROL_CAPS* caps);
SVB_API int SVBGetControlValue(int id, int control, long* value, bool* is_auto);
SVB_API int SVBSetControlValue(int id, int control, long value, bool is_auto);
SVB_API int SVBWhiteBalanceOnce(int id);
SVB_API int SVBStartVideoCapture(int id);
SVB_API int SVBStopVideoCapture(int id);
SVB_API int SVBSendSoftTrigger(int id);
/* Waits up to wait_ms for the next frame (SVB_ERROR_TIMEOUT when none came). */
SVB_API int SVBGetVideoData(int id, unsigned char* buffer, long size, int wait_ms);
/* Frames the video capture dropped since it started; 0 again once it is
   stopped. */
SVB_API int SVBGetDroppedFrames(int id, int* dropped);
SVB_API int SVBGetSensorPixelSize(int id, float* pixel_size_um);
SVB_API const char* SVBGetSDKVersion(void);

#ifdef __cplusplus
}
#endif

#endif
