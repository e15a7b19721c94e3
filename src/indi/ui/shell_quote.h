#pragma once
// The one way a command line for a remote computer's shell is put together:
// every argument becomes one word between single quotes, so that no blank,
// quote, "$", backtick, ";" or line break in a path or name is read by the
// shell. Every remote command of the program is built from these.

#include <string>
#include <vector>

// The word between single quotes, each single quote in it written as '\''.
// Throws std::runtime_error for a text with a zero byte, which no program
// argument can hold.
std::string Shell_Quote(const std::string& word);

// The words, each quoted, separated by blanks.
std::string Shell_Command(const std::vector<std::string>& words);
