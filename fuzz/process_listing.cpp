// One line of the remote computer's process listing ("ps -eo
// pid=,uid=,args="), as the SSH server host reads it: a line is refused, or
// gives the process and user id and the command's words, none empty, which
// are the command line's own.
#include <sstream>

#include "fuzz_support.h"
#include "indi/ui/ssh_server_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line = kvx_fuzz::Text(data, size);
    Process_Listing_Entry entry;
    if (!Parse_Process_Line(line, entry)) return 0;
    FUZZ_CHECK(!entry.words.empty(), "a process without a word");
    std::string joined;
    for (const std::string& word : entry.words) {
        FUZZ_CHECK(!word.empty(), "an empty word");
        FUZZ_CHECK(entry.command_line.find(word) != std::string::npos, "a word not in the command line");
        joined += word;
    }
    std::string packed;
    std::istringstream split(entry.command_line);
    for (std::string word; split >> word;) packed += word;
    FUZZ_CHECK(packed == joined, "the words are not those of the command line");
    FUZZ_CHECK(line.find(entry.command_line) != std::string::npos, "a command line not in the listing's line");
    return 0;
}
