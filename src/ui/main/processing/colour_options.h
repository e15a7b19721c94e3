#pragma once
// What the colour, debayer, flip and frame integration choices of the main
// window mean for the capture state, as plain functions of the entries.

#include <array>

namespace Colour_Options {

// One entry of the "Debayer Mode:" choice.
struct Debayer_Entry {
    int mode;                // Capture_State.debayer_mode: 0 raw, 1 display only, 2 full
    int histogram_channels;  // the histogram's colour mode: 2 three channels, 3 raw
    const char* output_text;  // "Output Info:"
    bool algorithm_used;     // the algorithm choice is enabled
    int usual_algorithm;     // the algorithm entry the mode starts with; -1 none
};

// 0 "Debayer: Full", 1 "Debayer: None", any other "Colour Display / RAW Out".
inline Debayer_Entry Debayer_Mode_Entry(int selection) {
    switch (selection) {
        case 0: return {2, 2, "RGB Output", true, 2};
        case 1: return {0, 3, "RAW Output", false, -1};
        default: return {1, 2, "RAW Output / Display RGB", true, 0};
    }
}

// The choice's entry for a debayer mode of the capture state.
inline int Debayer_Entry_For_Mode(int mode) {
    switch (mode) {
        case 2: return 0;
        case 0: return 1;
        default: return 2;
    }
}

// Nearest neighbour, bilinear, HQ linear; AHD for any other entry.
inline int Debayer_Algorithm_Id(int selection) {
    switch (selection) {
        case 0: return 1024;
        case 1: return 1025;
        case 2: return 1026;
        default: return 1027;
    }
}

// 0 none, 1 horizontal flop, 2 vertical flip, 3 both.
inline int Flip_Mode(bool horizontal_flop, bool vertical_flip) {
    return (horizontal_flop ? 1 : 0) | (vertical_flip ? 2 : 0);
}

// The frames integrated into one for the entries 1 to 11 ("x2" to "x250");
// any later entry gives 250, entry 0 ("NONE") none.
inline int Integration_Frames(int selection) {
    static constexpr std::array<int, 11> frames = {2, 4, 8, 10, 15, 20, 50, 100, 150, 200, 250};
    if (selection <= 0) return 0;
    if (selection > 10) return 250;
    return frames[static_cast<size_t>(selection - 1)];
}

// The display-performance level of the slider's position (0 to 5): 1 "Max
// Quality" to 6 "Max Speed / Lower Quality".
inline int Display_Performance_Level(int position) {
    if (position < 0) return 1;
    if (position > 5) return 6;
    return position + 1;
}

}  // namespace Colour_Options
