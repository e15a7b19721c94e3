#pragma once
// Reading a capture log back in tests: its value lines by label, and a table
// of the values expected.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kvx_test {

// Value lines by label (trailing blanks of the label removed); a label
// written twice keeps its first value. Every "=" of a value line must stand
// in the 27th column.
inline std::map<std::string, std::string> Log_Values(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> values;
    for (const std::string& line : lines) {
        const std::string::size_type at = line.find(" = ");
        if (at == std::string::npos) continue;
        EXPECT_EQ(line.find('='), 26u) << line;
        std::string label = line.substr(0, at);
        while (!label.empty() && label.back() == ' ') label.pop_back();
        values.emplace(label, line.substr(at + 3));
    }
    return values;
}

inline void Expect_Log_Values(const std::map<std::string, std::string>& values,
                              const std::vector<std::pair<std::string, std::string>>& expected) {
    for (const auto& e : expected) {
        SCOPED_TRACE(e.first);
        ASSERT_EQ(values.count(e.first), 1u);
        EXPECT_EQ(values.at(e.first), e.second);
    }
}

}  // namespace kvx_test
