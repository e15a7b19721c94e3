// The lines of the remote computer's process listing: what is taken from
// each, and which lines are refused.
#include "indi/ui/ssh_server_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs sample lines of a process listing through Parse_Process_Line and compares the verdict, ids,
// command line and words with a table. In a row that must be refused, the values after the verdict
// are only fillers.
struct Line_Case {
    const char* what;
    std::string line;
    bool parses;
    long pid;
    long uid;
    std::string command_line;
    std::vector<std::string> words;
};

TEST(Process_Listing, EachLineGivesItsIdsAndWordsOrIsRefused) {
    // After the user id one space is taken as the separator and the rest is kept as it stands. So
    // "9 5 \tindiserver" keeps its tab in command_line, while the words, split at blanks, hold
    // only "indiserver".
    const Line_Case cases[] = {
        {"plain", "  412  1000 /usr/bin/indiserver -v -p 7624", true, 412, 1000,
         "/usr/bin/indiserver -v -p 7624", {"/usr/bin/indiserver", "-v", "-p", "7624"}},
        {"blanks inside the command", "7 0 indi_simulator_ccd\t  --flag", true, 7, 0,
         "indi_simulator_ccd\t  --flag", {"indi_simulator_ccd", "--flag"}},
        {"tab before the command", "9 5 \tindiserver", true, 9, 5, "\tindiserver", {"indiserver"}},
        {"vertical tab alone", "12 1000 \v", false, 0, 0, "", {}},
        {"blanks alone", "12 1000 \t \f \r", false, 0, 0, "", {}},
        {"no command", "12 1000", false, 0, 0, "", {}},
        {"spaces after the ids only", "12 1000    ", false, 0, 0, "", {}},
        {"no user id", "12 indiserver", false, 0, 0, "", {}},
        {"empty", "", false, 0, 0, "", {}},
        {"words only", "indiserver -p 7624", false, 0, 0, "", {}},
    };
    for (const Line_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Process_Listing_Entry entry;
        const bool parsed = Parse_Process_Line(c.line, entry);
        EXPECT_EQ(parsed, c.parses);
        // A refused line promises nothing about the entry, and a wrong verdict was already
        // reported above.
        if (!parsed || !c.parses) continue;
        EXPECT_EQ(entry.pid, c.pid);
        EXPECT_EQ(entry.uid, c.uid);
        EXPECT_EQ(entry.command_line, c.command_line);
        EXPECT_EQ(entry.words, c.words);
    }
}

}  // namespace
