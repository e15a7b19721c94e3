/*
 * QHYCCD camera library: the interface this program calls.
 *
 * This header goes with our simulated library (sdk/qhy). Functions answer
 * QHYCCD_SUCCESS (0) on success and QHYCCD_ERROR on failure unless noted.
 */
#ifndef KVX_SDK_QHYCCD_H
#define KVX_SDK_QHYCCD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

#define QHYCCD_API __attribute__((visibility("default")))

#define QHYCCD_SUCCESS 0
#define QHYCCD_ERROR 0xFFFFFFFFu /* -1 as an int */

/* Longest camera id text GetQHYCCDId writes, its NUL included. */
#define QHYCCD_ID_LENGTH 64

typedef struct qhyccd_handle qhyccd_handle;

/* Control ids. */
enum CONTROL_ID {
  CONTROL_BRIGHTNESS = 0,
  CONTROL_CONTRAST = 1,
  CONTROL_WBR = 2,
  CONTROL_WBB = 3,
  CONTROL_WBG = 4,
  CONTROL_GAMMA = 5,
  CONTROL_GAIN = 6,
  CONTROL_OFFSET = 7,
  CONTROL_EXPOSURE = 8,       /* microseconds */
  CONTROL_SPEED = 9,
  CONTROL_TRANSFERBIT = 10,   /* 16-bit transfer available */
  CONTROL_USBTRAFFIC = 12,
  CONTROL_CURTEMP = 14,       /* degrees Celsius */
  CONTROL_CURPWM = 15,        /* cooler power now */
  CONTROL_MANULPWM = 16,      /* cooler power to set */
  CONTROL_COOLER = 18,        /* cooler set point */
  CAM_COLOR = 20,             /* colour sensor: answers a BAYER_ID */
  CAM_BIN1X1MODE = 21,
  CAM_BIN2X2MODE = 22,
  CAM_BIN3X3MODE = 23,
  CAM_BIN4X4MODE = 24,
  CAM_HUMIDITY_SENSOR = 32,   /* stands for the temperature sensor's presence */
  CONTROL_AUTOWHITEBALANCE = 38,
  CONTROL_AUTOEXPOSURE = 39,
  CAM_LIVEVIDEOMODE = 58,
  CONTROL_ID_74 = 74
};

/* Answers of IsQHYCCDControlAvailable (CAM_COLOR) on a colour sensor. */
enum BAYER_ID {
  BAYER_GB = 1,
  BAYER_GR = 2,
  BAYER_BG = 3,
  BAYER_RG = 4
};

QHYCCD_API uint32_t InitQHYCCDResource(void);
QHYCCD_API uint32_t ReleaseQHYCCDResource(void);
QHYCCD_API void SetQHYCCDLogLevel(uint8_t level);

/* Number of cameras attached, QHYCCD_ERROR on a failure. */
QHYCCD_API uint32_t ScanQHYCCD(void);
/* Writes the camera id "MODEL-SERIAL" (at most QHYCCD_ID_LENGTH bytes). */
QHYCCD_API uint32_t GetQHYCCDId(uint32_t index, char* id);
/* Null on failure. */
QHYCCD_API qhyccd_handle* OpenQHYCCD(char* id);
QHYCCD_API uint32_t CloseQHYCCD(qhyccd_handle* handle);

/* QHYCCD_SUCCESS when the camera offers the control; for CAM_COLOR a
   BAYER_ID on a colour sensor. */
QHYCCD_API uint32_t IsQHYCCDControlAvailable(qhyccd_handle* handle, int control);
QHYCCD_API uint32_t SetQHYCCDStreamMode(qhyccd_handle* handle, uint8_t mode); /* 0 single, 1 live */
QHYCCD_API uint32_t InitQHYCCD(qhyccd_handle* handle);
QHYCCD_API uint32_t GetQHYCCDChipInfo(qhyccd_handle* handle, double* chip_width_mm,
                                      double* chip_height_mm, uint32_t* image_width,
                                      uint32_t* image_height, double* pixel_width_um,
                                      double* pixel_height_um, uint32_t* bits_per_pixel);
QHYCCD_API uint32_t SetQHYCCDBitsMode(qhyccd_handle* handle, uint32_t bits);
QHYCCD_API uint32_t SetQHYCCDBinMode(qhyccd_handle* handle, uint32_t bin_x, uint32_t bin_y);
QHYCCD_API uint32_t SetQHYCCDResolution(qhyccd_handle* handle, uint32_t x, uint32_t y,
                                        uint32_t width, uint32_t height);
QHYCCD_API uint32_t SetQHYCCDDebayerOnOff(qhyccd_handle* handle, bool on);

QHYCCD_API double GetQHYCCDParam(qhyccd_handle* handle, int control);
QHYCCD_API uint32_t SetQHYCCDParam(qhyccd_handle* handle, int control, double value);
QHYCCD_API uint32_t GetQHYCCDParamMinMaxStep(qhyccd_handle* handle, int control, double* min,
                                             double* max, double* step);

/* Live video: GetQHYCCDLiveFrame answers QHYCCD_SUCCESS when it copied a
   frame and something else when none is ready yet. */
QHYCCD_API uint32_t BeginQHYCCDLive(qhyccd_handle* handle);
QHYCCD_API uint32_t StopQHYCCDLive(qhyccd_handle* handle);
QHYCCD_API uint32_t GetQHYCCDLiveFrame(qhyccd_handle* handle, uint32_t* width, uint32_t* height,
                                       uint32_t* bits_per_pixel, uint32_t* channels,
                                       uint8_t* buffer);

/* Single frames: GetQHYCCDSingleFrame blocks until the exposure is read out;
   CancelQHYCCDExposing ends it. */
QHYCCD_API uint32_t ExpQHYCCDSingleFrame(qhyccd_handle* handle);
QHYCCD_API uint32_t GetQHYCCDSingleFrame(qhyccd_handle* handle, uint32_t* width,
                                         uint32_t* height, uint32_t* bits_per_pixel,
                                         uint32_t* channels, uint8_t* buffer);
QHYCCD_API uint32_t CancelQHYCCDExposing(qhyccd_handle* handle);

/* Version as a date: two-digit year, month, day and a sub-day number. */
QHYCCD_API uint32_t GetQHYCCDSDKVersion(uint32_t* year, uint32_t* month, uint32_t* day,
                                        uint32_t* subday);

#ifdef __cplusplus
}
#endif

#endif
