#pragma once
// What the software image controls of the Preview Controls section mean,
// as plain functions: the typed gamma, brightness and contrast values and
// the slider positions they stand for, the texts the value fields show, the
// display-performance names, and the fine and coarse ranges of the two
// ArcSinH stretch sliders.

#include <optional>
#include <string>

namespace Software_Values {

// Slider positions: gamma x 10 (1 to 70), brightness and contrast + 255
// (0 to 510), gain x 100 (0 to 300).
constexpr int Gamma_Minimum = 1;
constexpr int Gamma_Maximum = 70;
constexpr int Level_Offset = 255;
constexpr int Level_Maximum = 510;

// A typed gamma from 0.1 to 7.0: its slider position (truncated tenths);
// nothing for text that is not a number or lies outside.
std::optional<int> Gamma_Position(const std::string& text);
// A typed brightness or contrast from -255 to 255: its slider position;
// nothing for text that is not a whole number or lies outside.
std::optional<int> Level_Position(const std::string& text);

// The value fields' texts for a slider position.
std::string Gamma_Text(int position);  // "1", "2.5"
std::string Level_Text(int position);  // "-255" .. "255"
std::string Gain_Text(int position);   // "1", "0.25"
float Gain_Of(int position);

// Entries of the software lookup tables (value 0 to 255 in, 0 to 255 out),
// their rows named by the slider positions the capture state holds: gamma
// row r is gamma r / 10 (row 0 as row 1), contrast and brightness row r the
// level r - 255. So the sliders' neutral positions (gamma 10, contrast and
// brightness 255) leave every value as it is.
int Gamma_Entry(int row, int value);
int Contrast_Entry(int row, int value);
int Brightness_Entry(int row, int value);

// The display-performance slider (0 to 5): its name, "Max Quality" to
// "Max Speed / Lower Quality".
const char* Display_Performance_Name(int position);

// One of the two stretch sliders: the coarse range, the range it has now
// and its position.
struct Slider_Range {
    int coarse_maximum;
    int coarse_minimum;
    int maximum;
    int minimum;
    int position;
};

constexpr Slider_Range Stretch_Start{10000, 1, 10000, 1, 1801};
constexpr Slider_Range Black_Point_Start{10000, 1, 10000, 1, 1};
// The span of the fine ranges.
constexpr int Stretch_Fine_Span = 1000;
constexpr int Black_Point_Fine_Span = 500;

// "Fine" ticked at the slider's position: a range of span from there, the
// thumb in its middle. Unticked: the coarse range, the thumb where it is.
Slider_Range Fine_Range(Slider_Range range, int span);
Slider_Range Coarse_Range(Slider_Range range);

// The ArcSinH multiplier of a stretch position.
double Stretch_Factor(int position);
// The black point of a position: a fraction of the coarse range, fine or not.
double Black_Point(const Slider_Range& range, int position);

}  // namespace Software_Values
