#pragma once
// What the plate solver runner says to the solver program and reads back
// from it: the argument list of a solve, the classification of the printed
// output, the solved centre and the banner that identifies the solver.
// Plain functions without state, usable from any thread.

#include <string>
#include <vector>

namespace Korvinex_INDI {

// A number as the solver's arguments carry it: general notation, at most
// six significant digits, trailing zeros dropped (5.5, 12.3457, 70, 1e-07),
// with a point whatever the locale.
std::string Solver_Number_Text(double value);

// The program followed by "-f" image, "-ra" hours, "-spd" declination + 90,
// "-fov" text, "-r" text; each element is one argument.
std::vector<std::string> Solver_Arguments(const std::string& program, const std::string& image,
                                          double ra_hours, double dec_degrees,
                                          const std::string& fov, const std::string& radius);

// The arguments joined by single blanks, for the log.
std::string Join_Arguments(const std::vector<std::string>& args);

enum class Solver_Outcome { Solution, No_Solution, File_Error, Not_Parsed };

// The first marker that matches: "Solution found:", "No solution found!",
// "Error, accessing the file!", otherwise not parsed.
Solver_Outcome Classify_Solver_Output(const std::string& output);

// The centre from the text after "Solution found:" up to "Solved in": the
// right ascension "h:m:s" and the declination "d:m:s" as printed (the ":"
// after the hours and the "d" after the degrees dropped). Throws
// std::runtime_error when fewer than six values follow the marker.
void Parse_Solver_Solution(const std::string& output, std::string& ra_text,
                           std::string& dec_text);

// The line from "ASTAP astrometric solver" to its end; false when the output
// does not hold the banner.
bool Find_Solver_Banner(const std::string& output, std::string& line);

}  // namespace Korvinex_INDI
