// Atik camera library, camera class interface: what this program calls.
//
// This header goes with our simulated library (sdk/atik_camera). The program
// reaches a camera through the positions of AtikCamera's virtual operations,
// so their order below is fixed; the reserved_N entries hold the positions
// the program does not use. The capabilities record is 80 bytes with the byte
// positions noted beside its members.
#ifndef KVX_SDK_ATIK_CAMERA_H
#define KVX_SDK_ATIK_CAMERA_H

#include <cstdint>

#define ATIK_CAMERA_API __attribute__((visibility("default")))

// Defined by the program; the library only reads it (verbose library log).
extern bool AtikDebug;

enum COOLER_TYPE {
  COOLER_NONE = 0,
  COOLER_ALWAYSON = 1,
  COOLER_WARMUP = 2,
  COOLER_POWER = 3,
  COOLER_SETPOINT = 4
};

enum COLOUR_TYPE { COLOUR_NONE = 1, COLOUR_RGGB = 2 };

enum CAMERA_TYPE { ORIGINAL_HSC = 1, IC24 = 2, QUICKER = 3, IIDC = 4, SONY_SCI = 5 };

// Cooling states (getCoolingStatus).
enum COOLING_STATE {
  COOLING_INACTIVE = 0,
  COOLING_ON = 1,
  COOLING_SETPOINT = 2,
  WARMING_UP = 3
};

struct AtikCapabilities {
  bool hasShutter;           //  0
  bool hasGuidePort;         //  1
  bool hasFilterWheel;       //  2
  bool supportsLongExposure; //  3
  int lineCount;             //  4
  int pixelCountX;           //  8
  int pixelCountY;           // 12
  double pixelSizeX;         // 16: micrometres
  double pixelSizeY;         // 24
  int maxBinX;               // 32
  int maxBinY;               // 36
  int tempSensorCount;       // 40
  int cooler;                // 44: COOLER_TYPE
  int colour;                // 48: COLOUR_TYPE
  int offsetX;               // 52
  int offsetY;               // 56
  int reserved;              // 60
  double minShortExposure;   // 64: milliseconds
  double maxShortExposure;   // 72
};

class ATIK_CAMERA_API AtikCamera {
public:
  // Fills up to max entries of the table with the cameras attached and
  // answers how many it filled. The objects belong to the library.
  static int list(AtikCamera** cameras, int max);

  virtual const char* name() = 0;                                         //  0
  virtual bool open() = 0;                                                //  1
  virtual void close() = 0;                                               //  2
  virtual void reserved_3() = 0;                                          //  3
  virtual void reserved_4() = 0;                                          //  4
  virtual void reserved_5() = 0;                                          //  5
  virtual bool getCapabilities(const char** name, int* type, AtikCapabilities* caps) = 0; // 6
  virtual bool getTemperatureSensorStatus(unsigned sensor, float* temperature) = 0;      // 7
  virtual bool getCoolingStatus(int* state, float* setpoint, float* power) = 0;          // 8
  virtual bool setCooling(float target) = 0;                              //  9
  virtual bool initiateWarmUp() = 0;                                      // 10
  virtual void reserved_11() = 0;                                         // 11
  virtual void reserved_12() = 0;                                         // 12
  virtual bool setPreviewMode(bool preview) = 0;                          // 13
  virtual void reserved_14() = 0;                                         // 14
  virtual void reserved_15() = 0;                                         // 15
  virtual bool startExposure(bool amp) = 0;                               // 16
  virtual void reserved_17() = 0;                                         // 17
  virtual bool readCCD(unsigned x, unsigned y, unsigned width, unsigned height, unsigned bin_x,
                       unsigned bin_y) = 0;                               // 18
  virtual void reserved_19() = 0;                                         // 19
  virtual bool getImage(std::uint16_t* image, unsigned pixels) = 0;       // 20
  virtual bool setShutter(bool open) = 0;                                 // 21
  virtual void reserved_22() = 0;                                         // 22
  virtual void reserved_23() = 0;                                         // 23
  virtual void reserved_24() = 0;                                         // 24
  virtual void reserved_25() = 0;                                         // 25
  virtual void reserved_26() = 0;                                         // 26
  virtual bool setGainOffset(int gain, int offset) = 0;                   // 27
  virtual void reserved_28() = 0;                                         // 28
  virtual std::uint16_t imageWidth(unsigned max_width, unsigned bin) = 0;  // 29
  virtual std::uint16_t imageHeight(unsigned max_height, unsigned bin) = 0; // 30
  virtual void reserved_31() = 0;                                         // 31
  virtual void reserved_32() = 0;                                         // 32
  virtual void reserved_33() = 0;                                         // 33
  virtual const char* getLastError() = 0;                                 // 34
  virtual void reserved_35() = 0;                                         // 35
  virtual void release() = 0;                                             // 36

protected:
  AtikCamera() = default;
  ~AtikCamera() = default;
};

#endif
