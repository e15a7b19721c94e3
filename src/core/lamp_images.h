#pragma once
// The status lamp images built into the program: 20 x 20 RGBA PNG files
// (scripts/make-lamp-images draws them).

#include <cstddef>

extern const unsigned char Lamp_Off_Png[];        // red disc
extern const unsigned char Lamp_Blink_A_Png[];    // orange disc
extern const unsigned char Lamp_Ready_Png[];      // green disc
extern const unsigned char Lamp_Blink_B_Png[];    // fully transparent
extern const std::size_t Lamp_Off_Png_Size;
extern const std::size_t Lamp_Blink_A_Png_Size;
extern const std::size_t Lamp_Ready_Png_Size;
extern const std::size_t Lamp_Blink_B_Png_Size;
