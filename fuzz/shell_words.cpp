// The words of a remote shell command: each argument is one quoted word, so
// that a POSIX shell splits the command back into exactly the words given,
// whatever they hold; a word with a zero byte is refused.
#include <stdexcept>

#include "fuzz_support.h"
#include "indi/ui/shell_quote.h"

namespace {

// How a POSIX shell reads words made only of blanks, single-quoted parts and
// backslash escapes: false for anything else (the quoting must make nothing
// else).
bool Shell_Split(const std::string& command, std::vector<std::string>& words) {
    std::size_t i = 0;
    while (i < command.size()) {
        if (command[i] == ' ') {
            ++i;
            continue;
        }
        std::string word;
        while (i < command.size() && command[i] != ' ') {
            if (command[i] == '\'') {
                const std::size_t end = command.find('\'', i + 1);
                if (end == std::string::npos) return false;
                word += command.substr(i + 1, end - i - 1);
                i = end + 1;
            } else if (command[i] == '\\' && i + 1 < command.size()) {
                word += command[i + 1];
                i += 2;
            } else {
                return false;  // a character outside quotes the shell may read
            }
        }
        words.push_back(word);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string raw = kvx_fuzz::Text(data, size);
    bool refused = false;
    try {
        std::vector<std::string> one;
        FUZZ_CHECK(Shell_Split(Shell_Quote(raw), one) && one.size() == 1 && one[0] == raw, "a word read back as another");
    } catch (const std::runtime_error&) {
        refused = true;
    }
    FUZZ_CHECK(refused == (raw.find('\0') != std::string::npos), "a word refused without a zero byte, or taken with one");

    // The words of a command: the input cut at its first zero bytes (the
    // last word may keep some, and is then refused).
    const std::vector<std::string> words = kvx_fuzz::Parts(data, size, 1 + (size > 0 ? data[0] % 5 : 0));
    bool zero = false;
    for (const std::string& word : words) zero = zero || word.find('\0') != std::string::npos;
    std::string command;
    try {
        command = Shell_Command(words);
        FUZZ_CHECK(!zero, "a word with a zero byte taken");
    } catch (const std::runtime_error&) {
        FUZZ_CHECK(zero, "a command refused without a zero byte");
        return 0;
    }
    std::vector<std::string> back;
    FUZZ_CHECK(Shell_Split(command, back), "a command the shell reads otherwise");
    FUZZ_CHECK(back == words, "the command's words read back as others");
    return 0;
}
