#pragma once
// The camera libraries the connection dialog asks for cameras: one row per
// library, keyed by the library index used everywhere in the dialog, and the
// order in which their cameras are listed. How the dialog reaches each
// library's processor (make it, count its cameras, name them) is a table of
// functions of its own, so that a test can put its own processors behind any
// row.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture/cam_processor.h"

namespace Korvinex {

constexpr int Camera_Library_Count = 20;

// The library of the "Deprecated Driver" row: it never has a processor.
constexpr uint16_t Deprecated_Library = 10;

// Advice kind left as the caller passed it.
constexpr int Advice_Unchanged = -1;

struct Camera_Library {
    uint16_t index;
    const char* name;      // shown in the drop-down rows and the log
    uint16_t camera_mode;  // given to the processor when one of its cameras is chosen
    int advice_kind;       // connection-monitor advice kind, or Advice_Unchanged
    bool advice_usb2_only; // the advice applies only when the camera is not a USB 3 camera
};

// The 20 libraries in index order.
extern const std::array<Camera_Library, Camera_Library_Count> Camera_Libraries;

// The order in which the libraries' rows are listed (library indices).
extern const std::array<uint16_t, Camera_Library_Count> Camera_Listing_Order;

// How the dialog reaches one library. Empty functions mean: no processor
// object for the library (make), no way to count or name its cameras (count,
// name: the library counts 0), no USB 3 answer (is_usb3: false), no colour
// mode to hand over (set_colour_mode). Each may throw std::exception.
struct Camera_Library_Ops {
    std::function<std::unique_ptr<Cam_Processor>()> make;
    std::function<int(Cam_Processor&)> count;
    std::function<std::string(Cam_Processor&, int)> name;
    std::function<bool(Cam_Processor&)> is_usb3;
    std::function<void(Cam_Processor&, int)> set_colour_mode;
};

using Camera_Library_Ops_Table = std::array<Camera_Library_Ops, Camera_Library_Count>;

// The program's own processors for every library. Libraries whose family is
// not part of this build get a stub processor without cameras; they keep
// their place in the table, the listing order and the log.
Camera_Library_Ops_Table Default_Camera_Library_Ops();

}  // namespace Korvinex
