/*
 * Builds a shell line from separate words by putting each between single quotes, where a POSIX
 * shell gives no character but the closing quote a meaning.
 */
#include "indi/ui/shell_quote.h"

#include <stdexcept>

std::string Shell_Quote(const std::string& word) {
    if (word.find('\0') != std::string::npos)
        throw std::runtime_error("A command argument must not contain a zero byte");
    std::string quoted = "'";
    for (char c : word) {
        // it's becomes 'it'\''s': the quotes close, an escaped quote follows, and the quotes open
        // again.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return quoted;
}

std::string Shell_Command(const std::vector<std::string>& words) {
    std::string command;
    for (const std::string& word : words) {
        if (!command.empty()) command += ' ';
        command += Shell_Quote(word);
    }
    return command;
}
