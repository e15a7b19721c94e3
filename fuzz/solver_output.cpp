// What the plate solver prints, as the runner reads it: the outcome, the
// solved centre (six values after "Solution found:", or a refusal) and the
// banner line.
#include <stdexcept>

#include "fuzz_support.h"
#include "solver/solver_output.h"

using namespace Korvinex_INDI;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string output = kvx_fuzz::Text(data, size);
    const Solver_Outcome outcome = Classify_Solver_Output(output);
    const bool marked = output.find("Solution found:") != std::string::npos;
    if (outcome == Solver_Outcome::Solution) FUZZ_CHECK(marked, "a solution without its marker");
    try {
        std::string ra, dec;
        Parse_Solver_Solution(output, ra, dec);
        FUZZ_CHECK(marked, "a centre read without the marker");
        // Three values each, joined by ":", none of them holding a blank.
        for (const std::string* text : {&ra, &dec}) {
            int colons = 0;
            for (char c : *text) {
                colons += c == ':';
                FUZZ_CHECK(c != ' ' && c != '\n' && c != '\t', "a blank inside a coordinate");
            }
            FUZZ_CHECK(colons >= 2, "a coordinate of fewer than three parts");
        }
    } catch (const std::runtime_error&) {
    }
    std::string line;
    if (Find_Solver_Banner(output, line)) {
        FUZZ_CHECK(line.rfind("ASTAP astrometric solver", 0) == 0, "a banner that does not start as one");
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos, "a banner of more than one line");
        FUZZ_CHECK(output.find(line) != std::string::npos, "a banner not in the output");
    } else {
        FUZZ_CHECK(output.find("ASTAP astrometric solver") == std::string::npos, "a banner not found");
    }
    return 0;
}
