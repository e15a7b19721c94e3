/*
 * Turns a solve request into an argument list and searches the printed reply for fixed marker
 * texts. The reply is meant to be classified first: the solution parser looks for the same marker
 * as the classifier and throws when it is absent. The banner search stands apart from both and
 * reads the output of any run.
 */
#include "solver/solver_output.h"

#include <algorithm>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace Korvinex_INDI {

namespace {
// An array rather than a pointer, because the parser takes its length with sizeof.
const char Solution_Marker[] = "Solution found:";
const char Banner[] = "ASTAP astrometric solver";
}  // namespace

std::string Solver_Number_Text(double value) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

std::vector<std::string> Solver_Arguments(const std::string& program, const std::string& image,
                                          double ra_hours, double dec_degrees,
                                          const std::string& fov, const std::string& radius) {
    // The declination is shifted from -90..90 to 0..180, so -30.5 is passed as "59.5".
    return {program, "-f", image, "-ra", Solver_Number_Text(ra_hours),
            "-spd", Solver_Number_Text(dec_degrees + 90.0), "-fov", fov, "-r", radius};
}

std::string Join_Arguments(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) {
        if (!text.empty()) text += ' ';
        text += a;
    }
    return text;
}

Solver_Outcome Classify_Solver_Output(const std::string& output) {
    if (output.find(Solution_Marker) != std::string::npos) return Solver_Outcome::Solution;
    if (output.find("No solution found!") != std::string::npos) return Solver_Outcome::No_Solution;
    if (output.find("Error, accessing the file!") != std::string::npos)
        return Solver_Outcome::File_Error;
    return Solver_Outcome::Not_Parsed;
}

void Parse_Solver_Solution(const std::string& output, std::string& ra_text,
                           std::string& dec_text) {
    const size_t start = output.find(Solution_Marker);
    if (start == std::string::npos) throw std::runtime_error("The solver printed no solution");
    size_t end = output.find("Solved in");
    // A "Solved in" that is absent or stands before the marker is ignored, and the text runs to
    // the end of the output.
    if (end == std::string::npos || end < start) end = output.size();
    std::string part = output.substr(start, end - start);
    // sizeof counts the closing zero too, hence the minus one.
    part.erase(0, sizeof Solution_Marker - 1);
    if (!part.empty() && part[0] == ' ') part.erase(0, 1);

    std::istringstream in(part);
    std::vector<std::string> tokens;
    std::string token;
    while (tokens.size() < 6 && in >> token) tokens.push_back(token);
    if (tokens.size() < 6)
        throw std::runtime_error("The solution holds " + std::to_string(tokens.size()) +
                                 " values where 6 are needed");
    // "10: 41 12.3 +41d 16 09" gives "10:41:12.3" and "+41:16:09"; a sign stays with the degrees.
    tokens[0].erase(std::remove(tokens[0].begin(), tokens[0].end(), ':'), tokens[0].end());
    tokens[3].erase(std::remove(tokens[3].begin(), tokens[3].end(), 'd'), tokens[3].end());
    ra_text = tokens[0] + ":" + tokens[1] + ":" + tokens[2];
    dec_text = tokens[3] + ":" + tokens[4] + ":" + tokens[5];
}

bool Find_Solver_Banner(const std::string& output, std::string& line) {
    const size_t start = output.find(Banner);
    if (start == std::string::npos) return false;
    // Stops at either line-end character, so no carriage return is left on the line.
    size_t end = output.find_first_of("\r\n", start);
    if (end == std::string::npos) end = output.size();
    line = output.substr(start, end - start);
    return true;
}

}  // namespace Korvinex_INDI
