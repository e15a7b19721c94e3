/*
 * Checks the text side of talking to the solver: building its argument list, sorting its output
 * into an outcome, reading the solved position and finding the banner line. No process is started;
 * the functions work on strings alone. A position is parsed from output that holds the solution
 * marker, and missing values there raise an exception rather than give a partial position.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "solver/solver_output.h"

using namespace Korvinex_INDI;

TEST(SolverArguments, NumbersAreGeneralFormWithSixDigitsAndDeclinationBecomesPolarDistance) {
    struct Case {
        double ra, dec;
        const char* ra_text;
        const char* spd_text;
    };
    // The polar distance is 90 + declination, rounded to six significant digits: 90 + 22.34567 =
    // 112.34567 becomes 112.346. Very small values turn to exponent form.
    const Case cases[] = {
        {5.5, -20.0, "5.5", "70"},
        {12.3456789, 90.0, "12.3457", "180"},
        {0.0, -90.0, "0", "0"},
        {23.99999999, 22.34567, "24", "112.346"},
        {1e-7, -89.9999999, "1e-07", "1e-07"},
    };
    for (const Case& c : cases) {
        const auto args = Solver_Arguments("/opt/astap", "/tmp/i.tiff", c.ra, c.dec, "0.61442", "20");
        const std::vector<std::string> expected = {"/opt/astap", "-f", "/tmp/i.tiff", "-ra",
                                                   c.ra_text, "-spd", c.spd_text, "-fov",
                                                   "0.61442", "-r", "20"};
        EXPECT_EQ(args, expected) << c.ra << " " << c.dec;
    }
}

TEST(SolverArguments, TextsPassUnchangedAsOneArgumentEach) {
    const std::string hostile = "a b; rm -rf ~ 'q' \"d\" $(x)";
    const auto args = Solver_Arguments(hostile, hostile, 1, 1, hostile, hostile);
    // The program path is entry 0, followed by five pairs of option and value.
    ASSERT_EQ(args.size(), 11u);
    EXPECT_EQ(args[0], hostile);
    EXPECT_EQ(args[2], hostile);
    EXPECT_EQ(args[8], hostile);
    EXPECT_EQ(args[10], hostile);
}

TEST(SolverOutput, ClassifiedByTheFirstMarkerThatMatches) {
    struct Case {
        const char* output;
        Solver_Outcome outcome;
    };
    // The markers are tried in a fixed order, solution, no solution, file error, wherever they
    // stand in the output. The second row thus counts as solved although the failure line comes
    // first.
    const Case cases[] = {
        {"Solution found: 05: 35 17.3 -05d 23 28\nSolved in 1 sec\n", Solver_Outcome::Solution},
        {"No solution found!\nSolution found: 1: 2 3 4d 5 6\n", Solver_Outcome::Solution},
        {"No solution found!\n", Solver_Outcome::No_Solution},
        {"No solution found!\nError, accessing the file!\n", Solver_Outcome::No_Solution},
        {"Error, accessing the file!\n", Solver_Outcome::File_Error},
        {"Error, no star database found\n", Solver_Outcome::Not_Parsed},
        {"", Solver_Outcome::Not_Parsed},
    };
    for (const Case& c : cases) EXPECT_EQ(Classify_Solver_Output(c.output), c.outcome) << c.output;
}

TEST(SolverOutput, SolutionTokensBecomeColonTexts) {
    struct Case {
        const char* output;
        const char* ra;
        const char* dec;
    };
    // The colon and the d after the first value of each triple are dropped, and signs and leading
    // zeros are kept. Spaces and tabs both separate values.
    const Case cases[] = {
        {"x\nSolution found: 05: 35 17.3 -05d 23 28\nSolved in 1.2 sec\n", "05:35:17.3", "-05:23:28"},
        // No "Solved in": parsed to the end; extra values are ignored.
        {"Solution found: 23: 59 59.9\t+89d 59 59 extra values\n", "23:59:59.9", "+89:59:59"},
        // "Solved in" before the marker does not cut the solution short.
        {"Solved in earlier run\nSolution found: 01: 02 03 04d 05 06", "01:02:03", "04:05:06"},
    };
    for (const Case& c : cases) {
        std::string ra, dec;
        Parse_Solver_Solution(c.output, ra, dec);
        EXPECT_EQ(ra, c.ra);
        EXPECT_EQ(dec, c.dec);
    }
}

TEST(SolverOutput, TooFewSolutionValuesThrow) {
    std::string ra, dec;
    EXPECT_THROW(Parse_Solver_Solution("Solution found: 05: 35 17.3 -05d 23\nSolved in 1 sec", ra, dec),
                 std::runtime_error);
    // Values after "Solved in" do not count.
    EXPECT_THROW(Parse_Solver_Solution("Solution found: 05: 35\nSolved in 17.3 -05d 23 28", ra, dec),
                 std::runtime_error);
}

TEST(SolverOutput, BannerIsTheLineFromTheMarkerOn) {
    std::string line;
    // The text before the marker on its own line is dropped as well, and the line break is not
    // included.
    EXPECT_TRUE(Find_Solver_Banner("Other text\nxx ASTAP astrometric solver version CLI-1\n(C) 2022\n", line));
    EXPECT_EQ(line, "ASTAP astrometric solver version CLI-1");
    EXPECT_TRUE(Find_Solver_Banner("ASTAP astrometric solver", line));
    EXPECT_EQ(line, "ASTAP astrometric solver");
    // The marker is matched with its exact case.
    EXPECT_FALSE(Find_Solver_Banner("astap astrometric solver\n", line));
}
