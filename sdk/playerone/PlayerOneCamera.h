/*
 * Player One camera library: the interface this program calls.
 *
 * This header goes with our simulated library (sdk/playerone). The record
 * layouts are ours; code that uses them must go by field name only. Every
 * function answers a result code, POA_OK (0) meaning success.
 */
#ifndef KVX_SDK_PLAYERONECAMERA_H
#define KVX_SDK_PLAYERONECAMERA_H

#ifdef __cplusplus
extern "C" {
#endif

#define POA_API __attribute__((visibility("default")))

enum POAErrors {
  POA_OK = 0,
  POA_ERROR_INVALID_INDEX = 1,
  POA_ERROR_INVALID_ID = 2,
  POA_ERROR_INVALID_CONFIG = 3,     /* unknown configuration id */
  POA_ERROR_INVALID_ARGU = 4,
  POA_ERROR_NOT_OPENED = 5,
  POA_ERROR_DEVICE_NOT_FOUND = 6,   /* the camera was unplugged */
  POA_ERROR_OUT_OF_LIMIT = 7,
  POA_ERROR_EXPOSURE_FAILED = 8,
  POA_ERROR_TIMEOUT = 9,            /* no image within the read time-out */
  POA_ERROR_SIZE_LESS = 10,         /* buffer too small */
  POA_ERROR_EXPOSING = 11,
  POA_ERROR_POINTER = 12,
  POA_ERROR_CONF_CANNOT_WRITE = 13,
  POA_ERROR_CONF_CANNOT_READ = 14,
  POA_ERROR_ACCESS_DENIED = 15,
  POA_ERROR_OPERATION_FAILED = 16,
  POA_ERROR_MEMORY_FAILED = 17
};

/* Image formats. */
enum POAImgFormat {
  POA_RAW8 = 0,  /* width x height bytes */
  POA_RAW16 = 1, /* width x height 16-bit little-endian */
  POA_RGB24 = 2, /* width x height x 3 bytes */
  POA_MONO8 = 3, /* width x height bytes of luminance from a colour sensor */
  POA_END = -1
};

/* Bayer patterns, numbered as the program numbers them. */
enum POABayerPattern {
  POA_BAYER_RG = 0,
  POA_BAYER_BG = 1,
  POA_BAYER_GB = 2,
  POA_BAYER_GR = 3,
  POA_BAYER_MONO = -1
};

/* Configuration ids. */
enum POAConfig {
  POA_EXPOSURE = 0,        /* microseconds, integer */
  POA_GAIN = 1,            /* integer */
  POA_TEMPERATURE = 3,     /* degrees Celsius, double; read only */
  POA_WB_R = 4,
  POA_WB_G = 5,
  POA_WB_B = 6,
  POA_OFFSET = 7,
  POA_COOLER_POWER = 16,   /* percent; read only */
  POA_TARGET_TEMP = 17,    /* degrees Celsius */
  POA_COOLER = 18,         /* on/off */
  POA_HEATER = 19,         /* on/off */
  POA_HEATER_POWER = 20,
  POA_FAN_POWER = 21,
  POA_FRAME_LIMIT = 26,    /* frames per second, 0 = no limit */
  POA_USB_BANDWIDTH_LIMIT = 28
};

enum POAValueType { VAL_INT = 0, VAL_FLOAT = 1, VAL_BOOL = 2 };

typedef union POAConfigValue {
  long intValue;
  double floatValue;
  int boolValue;
} POAConfigValue;

typedef struct POACameraProperties {
  char cameraModelName[256]; /* NUL-terminated; the record starts with it */
  int cameraID;              /* id to pass to every other call */
  int maxWidth;
  int maxHeight;
  int bitDepth;              /* ADC bits */
  int isColorCamera;
  int isHasCooler;
  int isUSB3Speed;
  int bayerPattern;          /* POABayerPattern */
  double pixelSize;          /* micrometres */
  int bins[8];               /* ended by the first 0 */
  int imgFormats[8];         /* ended by POA_END */
} POACameraProperties;

typedef struct POAConfigAttributes {
  int isSupportAuto;
  int isWritable;
  int isReadable;
  int configID;   /* POAConfig */
  int valueType;  /* POAValueType */
  POAConfigValue maxValue;
  POAConfigValue minValue;
  POAConfigValue defaultValue;
  char szConfName[64];
  char szDescription[128];
} POAConfigAttributes;

POA_API int POAGetCameraCount(void);
POA_API int POAGetCameraProperties(int index, POACameraProperties* properties);
POA_API int POAOpenCamera(int id);
POA_API int POAInitCamera(int id);
POA_API int POACloseCamera(int id);

POA_API int POAGetConfigsCount(int id, int* count);
POA_API int POAGetConfigAttributes(int id, int index, POAConfigAttributes* attributes);
POA_API int POASetConfig(int id, int config, POAConfigValue value, int is_auto);
POA_API int POAGetConfig(int id, int config, POAConfigValue* value, int* is_auto);

POA_API int POASetImageBin(int id, int bin);
POA_API int POASetImageSize(int id, int width, int height);
POA_API int POASetImageFormat(int id, int format);
POA_API int POASetImageStartPos(int id, int x, int y);
POA_API int POAGetImageStartPos(int id, int* x, int* y);

/* Exposures: single_frame 0 streams continuously. GetImageData waits up to
   timeout_ms for the next image (POA_ERROR_TIMEOUT when none came). */
POA_API int POAStartExposure(int id, int single_frame);
POA_API int POAStopExposure(int id);
POA_API int POAGetImageData(int id, unsigned char* buffer, long size, int timeout_ms);
/* Images the stream dropped (not fetched in time, or lost on the way) since
   the exposure started. */
POA_API int POAGetDroppedImagesCount(int id, int* dropped);

POA_API const char* POAGetErrorString(int code);
POA_API const char* POAGetSDKVersion(void);

#ifdef __cplusplus
}
#endif

#endif
