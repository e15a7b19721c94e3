#pragma once
// What the two USB video processors (V4L2 and libuvc) do alike with a frame
// the camera delivered: the copy into the engine's buffer, the software
// controls by pixel-format code, and the levels of a 16-bit frame.

#include <cstddef>
#include <cstdint>

struct Capture_State;
struct Software_Lookup_Tables;

namespace Korvinex {

// Copies a frame of needed bytes, of which the camera filled used, into a
// buffer of room bytes: never more than the buffer holds. Throws
// "Incomplete frame from the camera (U of N bytes)" when the camera filled
// less than a whole frame.
void Copy_Whole_Frame(const uint8_t* data, std::size_t used, std::size_t needed, uint8_t* destination,
                      std::size_t room);

// The software controls on a delivered 8-bit frame of the code: grey and
// the 8-bit Bayer formats of V4L2 and the Y plane of YU12 over width x
// height bytes, the luma bytes of YUYV, the three bytes a pixel of decoded
// JPEG; no other code (the libuvc processor's Bayer and 16-bit grey among
// them).
void Apply_Video_Software_Controls(int32_t code, uint8_t* frame, std::size_t width, std::size_t height,
                                   const Software_Lookup_Tables* tables, const Capture_State& state);

// The levels of a 16-bit frame of samples: with the endpoint trim on, its
// darkest and brightest sample; else 0 and the top of the ADC's range of
// adc_bits (65535 with the upper ADC mapping).
void Frame_Levels_16(const uint16_t* frame, std::size_t samples, int adc_bits, const Capture_State* state,
                     uint16_t& brightest, uint16_t& dimmest);

}  // namespace Korvinex
