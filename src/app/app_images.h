#pragma once
// Pictures built into the program as PNG data.
#include <cstddef>

// The logo of the new-version dialog, 200 x 200 pixels.
extern const unsigned char Version_Logo_Png[];
extern const std::size_t Version_Logo_Png_Size;

// The picture of the About dialog, 155 x 200 pixels with an alpha channel.
extern const unsigned char About_Picture_Png[];
extern const std::size_t About_Picture_Png_Size;
