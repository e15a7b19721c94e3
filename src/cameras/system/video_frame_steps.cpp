/*
 * Works on one delivered frame at a time and keeps nothing between calls. The copy checks the
 * frame's size before it writes, the 8-bit controls then change a frame in place, and the level
 * step only reads its samples. Buffer sizes are the caller's to guarantee, except for the copy's
 * destination.
 */
#include "cameras/system/video_frame_steps.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>

#include "capture/capture_state.h"
#include "capture/software_tables.h"
#include "capture/uvc_convert.h"

namespace Korvinex {

void Copy_Whole_Frame(const uint8_t* data, std::size_t used, std::size_t needed, uint8_t* destination,
                      std::size_t room) {
    // Tested before the copy, so a short frame leaves the destination untouched; bytes beyond
    // needed are ignored.
    if (used < needed)
        throw std::runtime_error("Incomplete frame from the camera (" + std::to_string(used) + " of " +
                                 std::to_string(needed) + " bytes)");
    // A smaller room cuts the frame without an error: needed 6 and room 4 copies 4 bytes.
    std::memcpy(destination, data, std::min(needed, room));
}

void Apply_Video_Software_Controls(int32_t code, uint8_t* frame, std::size_t width, std::size_t height,
                                   const Software_Lookup_Tables* tables, const Capture_State& state) {
    const std::size_t pixels = width * height;
    switch (code) {
        case Uvc_Format::Grey8:
        case Uvc_Format::Rggb8:
        case Uvc_Format::Gbrg8:
        case Uvc_Format::Grbg8:
        case Uvc_Format::Bggr8:
        case Uvc_Format::Yu12:  // its Y plane
            Apply_Software_Controls(frame, pixels, tables, state);
            break;
        case Uvc_Format::Yuyv: {
            // The luma bytes: every other one. The map of the 256 values is
            // made by running the controls over them once.
            uint8_t map[256];
            std::iota(map, map + 256, 0);
            Apply_Software_Controls(map, sizeof map, tables, state);
            // Two pixels lie as Y U Y V, so offsets 0 and 2 are mapped and the colour bytes at 1
            // and 3 stay.
            for (std::size_t i = 0; i < pixels * 2; i += 2) frame[i] = map[frame[i]];
            break;
        }
        case Uvc_Format::Mjpeg:
        case Uvc_Format::Jpeg: Apply_Software_Controls(frame, pixels * 3, tables, state); break;
        default: break;
    }
}

void Frame_Levels_16(const uint16_t* frame, std::size_t samples, int adc_bits, const Capture_State* state,
                     uint16_t& brightest, uint16_t& dimmest) {
    if (state != nullptr && state->endpoint_trim.load()) {
        // With no samples these starting values remain, leaving dimmest above brightest.
        brightest = 0;
        dimmest = 65535;
        if (samples > 0) {
            const auto [low, high] = std::minmax_element(frame, frame + samples);
            brightest = *high;
            dimmest = *low;
        }
        return;
    }
    // Bit counts outside 1 to 15 take the full range, which also keeps the shift below valid; 12
    // bits give 4095.
    const bool full = (state != nullptr && state->adc_mapping.load() == 1) || adc_bits <= 0 || adc_bits >= 16;
    brightest = full ? 65535 : static_cast<uint16_t>((1u << adc_bits) - 1);
    dimmest = 0;
}

}  // namespace Korvinex
