// Simulated Atik camera class library: no camera is attached.
#include "atik_camera.h"

#include <cstddef>

static_assert(sizeof(AtikCapabilities) == 80, "the capabilities record is 80 bytes");
static_assert(offsetof(AtikCapabilities, pixelCountX) == 8, "maximum width at byte 8");
static_assert(offsetof(AtikCapabilities, pixelSizeX) == 16, "pixel width at byte 16");
static_assert(offsetof(AtikCapabilities, tempSensorCount) == 40, "sensor count at byte 40");
static_assert(offsetof(AtikCapabilities, cooler) == 44, "cooler type at byte 44");
static_assert(offsetof(AtikCapabilities, colour) == 48, "colour type at byte 48");

int AtikCamera::list(AtikCamera** cameras, int max)
{
  for (int i = 0; cameras && i < max; ++i) cameras[i] = nullptr;
  return 0;
}
