/*
 * Lumenera camera library: the interface this program calls.
 *
 * This header goes with our simulated library (sdk/lumenera). Functions that
 * answer a BOOL give non-zero on success; LucamGetLastError then tells the
 * code of the last failure. The frame format record is 28 bytes and the
 * snapshot record keeps the byte positions the program fills.
 */
#ifndef KVX_SDK_LUCAMAPI_H
#define KVX_SDK_LUCAMAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUCAM_API __attribute__((visibility("default")))

typedef void* LUCAM_HANDLE;
typedef int32_t LUCAM_BOOL;

/* Error codes (LucamGetLastError). */
enum LUCAM_ERROR {
  LucamNoError = 0,
  LucamNoSuchIndex = 1,
  LucamSnapshotNotSupported = 2,
  LucamInvalidPixelFormat = 3,
  LucamSubsamplingZero = 4,
  LucamBusy = 5,
  LucamFailedToSetSubsampling = 6,
  LucamFailedToSetStartPosition = 7,
  LucamPixelFormatNotSupported = 8,
  LucamInvalidFrameFormat = 9,
  LucamPreparationFailed = 10,
  LucamCannotRun = 11,
  LucamNotRunning = 14,
  LucamCannotSetupFrameFormat = 16,
  LucamCameraNotFound = 18,
  LucamTimeout = 19,
  LucamPropertyUnknown = 20,
  LucamPropertyUnsupported = 21,
  LucamUndeterminedFrameFormat = 28,
  LucamInvalidParameter = 29,
  LucamNotEnoughResources = 30,
  LucamInsufficientLight = 46,
  LucamTooMuchLight = 66,
  LucamUnknownCameraModel = 68,
  LucamAlreadyInitialised = 71,
  LucamUnexpectedError = 79,
  LucamStreamingStopped = 80,
  LucamUnknownError = 85
};

/* Property ids. */
enum LUCAM_PROPERTY {
  LUCAM_PROP_BRIGHTNESS = 0,
  LUCAM_PROP_CONTRAST = 1,
  LUCAM_PROP_HUE = 2,
  LUCAM_PROP_SATURATION = 3,
  LUCAM_PROP_GAMMA = 5,
  LUCAM_PROP_EXPOSURE = 20,      /* milliseconds */
  LUCAM_PROP_GAIN = 40,
  LUCAM_PROP_GAIN_RED = 41,
  LUCAM_PROP_GAIN_BLUE = 42,
  LUCAM_PROP_GAIN_GREEN1 = 43,
  LUCAM_PROP_GAIN_GREEN2 = 44,
  LUCAM_PROP_MAX_WIDTH = 81,
  LUCAM_PROP_MAX_HEIGHT = 82
};

enum LUCAM_PIXEL_FORMAT { LUCAM_PF_8 = 0, LUCAM_PF_16 = 1 };
enum LUCAM_STREAM_CONTROL { LUCAM_STOP_STREAMING = 0, LUCAM_START_STREAMING = 1 };

/* One camera of the listing: six 32-bit members, the sixth the model. */
typedef struct LUCAM_VERSION {
  uint32_t firmware;
  uint32_t fpga;
  uint32_t api;
  uint32_t driver;
  uint32_t serialnumber;
  uint32_t cameraid; /* model number */
} LUCAM_VERSION;

/* Frame format, 28 bytes. */
typedef struct LUCAM_FRAME_FORMAT {
  uint32_t xOffset;
  uint32_t yOffset;
  uint32_t width;
  uint32_t height;
  uint32_t pixelFormat; /* LUCAM_PIXEL_FORMAT */
  uint16_t subSampleX;
  uint16_t flagsX;
  uint16_t subSampleY;
  uint16_t flagsY;
} LUCAM_FRAME_FORMAT;

/* Snapshot settings. */
typedef struct LUCAM_SNAPSHOT {
  float exposure;          /*  0: milliseconds */
  float gain;              /*  4 */
  float gainRed;           /*  8 */
  float gainBlue;          /* 12 */
  float gainGrn1;          /* 16 */
  float gainGrn2;          /* 20 */
  int32_t useStrobe;       /* 24 */
  float strobeDelay;       /* 28 */
  uint32_t useHwTrigger;   /* 32 */
  float timeout;           /* 36: milliseconds */
  LUCAM_FRAME_FORMAT format; /* 40 to 67 */
  uint32_t shutterType;    /* 68 */
  uint32_t bufferlastframe; /* 72 */
  uint32_t reserved;       /* 76 */
} LUCAM_SNAPSHOT;

LUCAM_API int32_t LucamNumCameras(void);
/* Fills up to count entries; -1 on failure. */
LUCAM_API int32_t LucamEnumCameras(LUCAM_VERSION* list, uint32_t count);
/* index counts from 1; null on failure. */
LUCAM_API LUCAM_HANDLE LucamCameraOpen(uint32_t index);
LUCAM_API LUCAM_BOOL LucamCameraClose(LUCAM_HANDLE camera);
LUCAM_API uint32_t LucamGetLastError(void);

LUCAM_API LUCAM_BOOL LucamGetProperty(LUCAM_HANDLE camera, uint32_t property, float* value,
                                      int32_t* flags);
LUCAM_API LUCAM_BOOL LucamSetProperty(LUCAM_HANDLE camera, uint32_t property, float value,
                                      int32_t flags);
LUCAM_API LUCAM_BOOL LucamPropertyRange(LUCAM_HANDLE camera, uint32_t property, float* min,
                                        float* max, float* def, int32_t* flags);

LUCAM_API LUCAM_BOOL LucamGetFormat(LUCAM_HANDLE camera, LUCAM_FRAME_FORMAT* format, float* rate);
LUCAM_API LUCAM_BOOL LucamSetFormat(LUCAM_HANDLE camera, const LUCAM_FRAME_FORMAT* format,
                                    float rate);
/* Number of rates offered; fills up to count of them (list may be null). */
LUCAM_API uint32_t LucamEnumAvailableFrameRates(LUCAM_HANDLE camera, uint32_t count, float* list);

LUCAM_API LUCAM_BOOL LucamStreamVideoControl(LUCAM_HANDLE camera, uint32_t control, void* window);
LUCAM_API LUCAM_BOOL LucamTakeVideo(LUCAM_HANDLE camera, int32_t frames, uint8_t* buffer);
LUCAM_API LUCAM_BOOL LucamTakeSnapshot(LUCAM_HANDLE camera, LUCAM_SNAPSHOT* settings,
                                       uint8_t* buffer);

LUCAM_API LUCAM_BOOL LucamOneShotAutoExposure(LUCAM_HANDLE camera, uint8_t target, uint32_t x,
                                              uint32_t y, uint32_t width, uint32_t height);
LUCAM_API LUCAM_BOOL LucamOneShotAutoGain(LUCAM_HANDLE camera, uint8_t target, uint32_t x,
                                          uint32_t y, uint32_t width, uint32_t height);
LUCAM_API LUCAM_BOOL LucamDigitalWhiteBalance(LUCAM_HANDLE camera, uint32_t x, uint32_t y,
                                              uint32_t width, uint32_t height);
LUCAM_API LUCAM_BOOL LucamOneShotAutoWhiteBalance(LUCAM_HANDLE camera, uint32_t x, uint32_t y,
                                                  uint32_t width, uint32_t height);

#ifdef __cplusplus
}
#endif

#endif
