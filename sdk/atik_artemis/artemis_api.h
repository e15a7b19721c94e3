/*
 * Atik camera library, Artemis function interface: what this program calls.
 *
 * This header goes with our simulated library (sdk/atik_artemis). The record
 * layouts are ours; code that uses them must go by field name only. Unless a
 * function is said to answer true/false, it answers ARTEMIS_OK (0) on success.
 */
#ifndef KVX_SDK_ARTEMIS_API_H
#define KVX_SDK_ARTEMIS_API_H

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

#define ARTEMIS_API __attribute__((visibility("default")))

typedef void* ArtemisHandle;

enum ARTEMISERROR {
  ARTEMIS_OK = 0,
  ARTEMIS_INVALID_PARAMETER = 1,
  ARTEMIS_NOT_CONNECTED = 2,
  ARTEMIS_NOT_IMPLEMENTED = 3,
  ARTEMIS_NO_RESPONSE = 4,
  ARTEMIS_INVALID_FUNCTION = 5,
  ARTEMIS_NOT_INITIALISED = 6,
  ARTEMIS_OPERATION_FAILED = 7
};

/* Camera states (ArtemisCameraState). */
enum ARTEMISCAMERASTATE {
  CAMERA_ERROR = -1,
  CAMERA_IDLE = 0,
  CAMERA_WAITING = 1,
  CAMERA_EXPOSING = 2,
  CAMERA_READING = 3,
  CAMERA_DOWNLOADING = 4,
  CAMERA_FLUSHING = 5
};

/* Colour types (ArtemisColourProperties). */
enum ARTEMISCOLOURTYPE { ARTEMIS_COLOUR_UNKNOWN = 0, ARTEMIS_COLOUR_NONE = 1, ARTEMIS_COLOUR_RGGB = 2 };

/* Bits of ARTEMISPROPERTIES.cameraflags. */
enum ARTEMISPROPERTIESCAMERAFLAGS {
  ARTEMIS_PROPERTIES_CAMERAFLAGS_FIFO = 1,
  ARTEMIS_PROPERTIES_CAMERAFLAGS_EXT_TRIGGER = 2,
  ARTEMIS_PROPERTIES_CAMERAFLAGS_PREVIEW = 4,
  ARTEMIS_PROPERTIES_CAMERAFLAGS_SUBSAMPLE = 8,
  ARTEMIS_PROPERTIES_CAMERAFLAGS_HAS_SHUTTER = 16
};

/* Bits of the cooling flags (ArtemisCoolingInfo). */
enum ARTEMISCOOLINGINFO {
  ARTEMIS_COOLING_INFO_HASCOOLING = 1,
  ARTEMIS_COOLING_INFO_CONTROLLABLE = 2,
  ARTEMIS_COOLING_INFO_ONOFFCOOLINGCONTROL = 4,
  ARTEMIS_COOLING_INFO_POWERLEVELCONTROL = 8,
  ARTEMIS_COOLING_INFO_SETPOINTCONTROL = 16,
  ARTEMIS_COOLING_INFO_WARMINGUP = 32,
  ARTEMIS_COOLING_INFO_COOLINGON = 64,
  ARTEMIS_COOLING_INFO_SETPOINTCOOLING = 128
};

typedef struct ARTEMISPROPERTIES {
  int Protocol;
  int nPixelsX;        /* sensor size in pixels */
  int nPixelsY;
  float PixelMicronsX;
  float PixelMicronsY;
  int ccdflags;
  int cameraflags;     /* ARTEMISPROPERTIESCAMERAFLAGS */
  char Description[40];
  char Manufacturer[40];
} ARTEMISPROPERTIES;

ARTEMIS_API int ArtemisDLLVersion(void);

ARTEMIS_API int ArtemisDeviceCount(void);
/* Writes the name (at most 255 bytes, NUL included); false when no device. */
ARTEMIS_API bool ArtemisDeviceName(int index, char* name);
/* Null on failure. */
ARTEMIS_API ArtemisHandle ArtemisConnect(int index);
ARTEMIS_API bool ArtemisDisconnect(ArtemisHandle camera);

ARTEMIS_API int ArtemisProperties(ArtemisHandle camera, ARTEMISPROPERTIES* properties);
ARTEMIS_API int ArtemisColourProperties(ArtemisHandle camera, int* colour_type,
                                        int* normal_offset_x, int* normal_offset_y,
                                        int* preview_offset_x, int* preview_offset_y);
ARTEMIS_API int ArtemisBin(ArtemisHandle camera, int x, int y);
ARTEMIS_API int ArtemisSetPreview(ArtemisHandle camera, bool preview);

ARTEMIS_API int ArtemisStartExposureMS(ArtemisHandle camera, int milliseconds);
ARTEMIS_API int ArtemisStopExposure(ArtemisHandle camera);
ARTEMIS_API bool ArtemisImageReady(ArtemisHandle camera);
ARTEMIS_API int ArtemisCameraState(ArtemisHandle camera); /* ARTEMISCAMERASTATE */
ARTEMIS_API int ArtemisGetImageData(ArtemisHandle camera, int* x, int* y, int* width, int* height,
                                    int* bin_x, int* bin_y);
/* The last image: width x height 16-bit samples; null when there is none. */
ARTEMIS_API void* ArtemisImageBuffer(ArtemisHandle camera);

/* Sensor 0 answers the number of sensors; sensors from 1 answer hundredths
   of a degree Celsius. */
ARTEMIS_API int ArtemisTemperatureSensorInfo(ArtemisHandle camera, int sensor, int* value);
/* The cooler's power level lies between the minimum and maximum levels;
   the set point is in whole degrees Celsius. */
ARTEMIS_API int ArtemisCoolingInfo(ArtemisHandle camera, int* flags, int* level, int* min_level,
                                   int* max_level, int* setpoint);
/* Switches set-point cooling on with this target (whole degrees Celsius). */
ARTEMIS_API int ArtemisSetCooling(ArtemisHandle camera, int setpoint);
/* Switches cooling on at a fixed power level (0 to the maximum level). */
ARTEMIS_API int ArtemisSetCoolingPower(ArtemisHandle camera, int power);
ARTEMIS_API int ArtemisCoolerWarmUp(ArtemisHandle camera);

ARTEMIS_API int ArtemisOpenShutter(ArtemisHandle camera);
ARTEMIS_API int ArtemisCloseShutter(ArtemisHandle camera);

#ifdef __cplusplus
}
#endif

#endif
