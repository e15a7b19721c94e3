/*
 * ZWO ASI camera library: the interface this program calls.
 *
 * This header goes with our simulated library (sdk/zwo_asi). It declares the
 * functions, records, result codes and ids the ZWO camera processor uses. The
 * record layouts are ours; code that uses them must go by field name only.
 * Every function answers a result code, ASI_SUCCESS (0) meaning success.
 */
#ifndef KVX_SDK_ASICAMERA2_H
#define KVX_SDK_ASICAMERA2_H

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

#define ASICAMERA_API __attribute__((visibility("default")))

/* Result codes. */
enum ASI_ERROR_CODE {
  ASI_SUCCESS = 0,
  ASI_ERROR_INVALID_INDEX = 1,        /* no camera at that index */
  ASI_ERROR_INVALID_ID = 2,           /* no camera with that id */
  ASI_ERROR_INVALID_CONTROL_TYPE = 3, /* unknown control id, or the camera lacks the feature */
  ASI_ERROR_CAMERA_CLOSED = 4,        /* the camera is not open */
  ASI_ERROR_CAMERA_REMOVED = 5,       /* the camera was unplugged */
  ASI_ERROR_INVALID_PATH = 6,
  ASI_ERROR_INVALID_FILEFORMAT = 7,
  ASI_ERROR_INVALID_SIZE = 8,         /* width, height or binning not accepted */
  ASI_ERROR_INVALID_IMGTYPE = 9,      /* image type not offered by this camera */
  ASI_ERROR_OUTOF_BOUNDARY = 10,      /* the region lies outside the sensor */
  ASI_ERROR_TIMEOUT = 11,             /* no frame within the wait */
  ASI_ERROR_INVALID_SEQUENCE = 12,    /* call out of order (e.g. data before the exposure ended) */
  ASI_ERROR_BUFFER_TOO_SMALL = 13,
  ASI_ERROR_VIDEO_MODE_ACTIVE = 14,
  ASI_ERROR_EXPOSURE_IN_PROGRESS = 15,
  ASI_ERROR_GENERAL_ERROR = 16,
  ASI_ERROR_END = 17
};

/* Image types; the program uses them as its pixel-format codes. */
enum ASI_IMG_TYPE {
  ASI_IMG_RAW8 = 0,  /* width x height bytes (Bayer mosaic on a colour sensor) */
  ASI_IMG_RGB24 = 1, /* width x height x 3 bytes, blue, green, red */
  ASI_IMG_RAW16 = 2, /* width x height 16-bit little-endian words, ADC value in the top bits */
  ASI_IMG_Y8 = 3,    /* width x height bytes of luminance */
  ASI_IMG_END = -1
};

/* Bayer pattern of a colour sensor, named by its first row. */
enum ASI_BAYER_PATTERN {
  ASI_BAYER_RG = 0,
  ASI_BAYER_BG = 1,
  ASI_BAYER_GR = 2,
  ASI_BAYER_GB = 3
};

/* State of a single (long) exposure. */
enum ASI_EXPOSURE_STATUS {
  ASI_EXP_IDLE = 0,
  ASI_EXP_WORKING = 1,
  ASI_EXP_SUCCESS = 2,
  ASI_EXP_FAILED = 3
};

/* Control ids. */
enum ASI_CONTROL_TYPE {
  ASI_GAIN = 0,
  ASI_EXPOSURE = 1,           /* microseconds */
  ASI_GAMMA = 2,
  ASI_WB_R = 3,
  ASI_WB_B = 4,
  ASI_OFFSET = 5,             /* brightness / black level */
  ASI_BANDWIDTHOVERLOAD = 6,  /* USB bandwidth, percent; automatic mode possible */
  ASI_TEMPERATURE = 8,        /* sensor temperature, tenths of a degree Celsius; read only */
  ASI_HIGH_SPEED_MODE = 14,   /* automatic mode possible */
  ASI_COOLER_POWER_PERC = 15, /* cooler power, percent; read only */
  ASI_TARGET_TEMP = 16,       /* cooler set point, degrees Celsius */
  ASI_COOLER_ON = 17,
  ASI_FAN_ON = 19,
  ASI_ANTI_DEW_HEATER = 21
};

/* Camera properties, filled by ASIGetCameraProperty. */
typedef struct ASI_CAMERA_INFO {
  char Name[64];               /* model name, NUL-terminated */
  int CameraID;                /* id to pass to every other call */
  long MaxHeight;              /* sensor size in pixels */
  long MaxWidth;
  bool IsColorCam;
  int BayerPattern;            /* ASI_BAYER_PATTERN; meaningful on a colour sensor */
  int SupportedBins[16];       /* binning levels, ended by the first 0 */
  int SupportedVideoFormat[8]; /* image types, ended by ASI_IMG_END */
  double PixelSize;            /* micrometres */
  bool IsCoolerCam;
  bool IsUSB3Host;
  bool IsUSB3Camera;
  int BitDepth;                /* ADC bits */
} ASI_CAMERA_INFO;

/* What one control offers, filled by ASIGetControlCaps. */
typedef struct ASI_CONTROL_CAPS {
  char Name[64];
  char Description[128];
  long MaxValue;
  long MinValue;
  long DefaultValue;
  bool IsAutoSupported;
  bool IsWritable;
  int ControlType; /* ASI_CONTROL_TYPE */
} ASI_CONTROL_CAPS;

/* Listing. Count: the number of cameras attached, -1 on a failure. */
ASICAMERA_API int ASIGetNumOfConnectedCameras(void);
ASICAMERA_API int ASIGetCameraProperty(ASI_CAMERA_INFO* info, int index);

/* Opening and closing. Init brings the camera to its defaults: full sensor,
   binning 1, RAW8, every control at its default. */
ASICAMERA_API int ASIOpenCamera(int id);
ASICAMERA_API int ASIInitCamera(int id);
ASICAMERA_API int ASICloseCamera(int id);

/* Controls. Values outside a control's range are brought into it. */
ASICAMERA_API int ASIGetNumOfControls(int id, int* count);
ASICAMERA_API int ASIGetControlCaps(int id, int index, ASI_CONTROL_CAPS* caps);
ASICAMERA_API int ASIGetControlValue(int id, int control, long* value, bool* is_auto);
ASICAMERA_API int ASISetControlValue(int id, int control, long value, bool is_auto);

/* Frame format: width and height after binning. Setting the format centres
   the region on the sensor. */
ASICAMERA_API int ASISetROIFormat(int id, int width, int height, int bin, int img_type);
ASICAMERA_API int ASISetStartPos(int id, int x, int y);
ASICAMERA_API int ASIGetStartPos(int id, int* x, int* y);

/* Video: GetVideoData waits up to wait_ms for the next frame
   (ASI_ERROR_TIMEOUT when none came). */
ASICAMERA_API int ASIStartVideoCapture(int id);
ASICAMERA_API int ASIStopVideoCapture(int id);
ASICAMERA_API int ASIGetVideoData(int id, unsigned char* buffer, long size, int wait_ms);
/* Frames the video stream dropped (completed while the program had not yet
   fetched the one before, or lost on the way) since it started; 0 again once
   the capture is stopped. */
ASICAMERA_API int ASIGetDroppedFrames(int id, int* dropped);

/* Single exposures: start, poll the status until it leaves ASI_EXP_WORKING,
   then fetch the image. */
ASICAMERA_API int ASIStartExposure(int id, bool is_dark);
ASICAMERA_API int ASIStopExposure(int id);
ASICAMERA_API int ASIGetExpStatus(int id, int* status);
ASICAMERA_API int ASIGetDataAfterExp(int id, unsigned char* buffer, long size);

/* Version text, numbers separated by commas and blanks ("1, 31, 0"). */
ASICAMERA_API const char* ASIGetSDKVersion(void);

#ifdef __cplusplus
}
#endif

#endif
