// The one quoting of remote command lines: every argument one word between
// single quotes, whatever it holds. That a real shell reads the words back
// unchanged is shown over SSH (ssh_server_host_it_test.cpp).
#include "indi/ui/shell_quote.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(Shell_Quote, EveryWordIsOneSingleQuotedWord) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"two words", "'two words'"},
        {"it's", "'it'\\''s'"},
        {"''", "''\\'''\\'''"},
        {"\"double\"", "'\"double\"'"},
        {"$(id) `id` ${HOME}", "'$(id) `id` ${HOME}'"},
        {"a; rm -rf / && b | c > d < e & f", "'a; rm -rf / && b | c > d < e & f'"},
        {"*?[a]~", "'*?[a]~'"},
        {"back\\slash", "'back\\slash'"},
        {"line\nbreak", "'line\nbreak'"},
        {"-n", "'-n'"},
    };
    for (const auto& c : cases) EXPECT_EQ(Shell_Quote(c.first), c.second) << c.first;
}

TEST(Shell_Quote, ACommandIsItsQuotedWordsWithBlanksBetween) {
    EXPECT_EQ(Shell_Command({"ls", "-l", "/opt/my indi"}), "'ls' '-l' '/opt/my indi'");
    EXPECT_EQ(Shell_Command({"echo", "it's"}), "'echo' 'it'\\''s'");
    EXPECT_EQ(Shell_Command({}), "");
}

TEST(Shell_Quote, AZeroByteIsRefused) {
    EXPECT_THROW(Shell_Quote(std::string("a\0b", 3)), std::runtime_error);
    EXPECT_THROW(Shell_Command({"ok", std::string("\0", 1)}), std::runtime_error);
}

}  // namespace
