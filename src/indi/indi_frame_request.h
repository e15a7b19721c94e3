#pragma once
// The pixel-format codes of an INDI camera and what a frame read asks the
// camera client for.

namespace Korvinex_INDI {

// The pixel-format codes of an INDI camera; also the colour mode of its
// capture engine.
enum INDI_Pixel_Format : int {
    Pixel_Raw_8 = 0,    // 8-bit samples of a colour filter array
    Pixel_Mono_8 = 1,
    Pixel_Raw_16 = 2,   // 16-bit samples of a colour filter array
    Pixel_Mono_16 = 3,
    Pixel_Rgb_24 = 4,   // three 8-bit planes, delivered as 3 bytes a pixel
    Pixel_Format_Invalid = 65534,
};

// What a frame read asks for: the frame size the stream runs at and the
// pixel-format code of the buffer it fills.
struct Frame_Request {
    int width = 0;
    int height = 0;
    int pixel_format = -1;
};

// Bytes a pixel of the code takes in the engine's buffer; 0 for a code the
// engine cannot take.
int Frame_Bytes_Per_Pixel(int pixel_format);

}  // namespace Korvinex_INDI
