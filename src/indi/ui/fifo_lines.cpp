/*
 * Builds the start and stop commands for the INDI server's FIFO out of checked parts. Both line
 * builders go through Driver_Path and Quoted_Name, which throw before any text is returned, so a
 * caller never receives a partial line. The Is_Valid functions hold the rules and the Check
 * functions turn a failure into an exception.
 */
#include "indi/ui/fifo_lines.h"

#include <algorithm>
#include <stdexcept>

namespace {

bool Is_Control(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// The driver path is read as one word: no blank, quote or control character.
std::string Driver_Path(const std::string& root, const std::string& executable) {
    // The root is written without quotes, so a blank would split the path into two words. "/" is
    // allowed here, unlike in the executable name.
    const bool root_ok = !root.empty() && std::none_of(root.begin(), root.end(), [](unsigned char c) {
        return Is_Control(c) || c == ' ' || c == '"' || c == '\'' || c == '\\';
    });
    if (!root_ok)
        throw std::runtime_error(
            "The INDI path cannot be used to start drivers: it must not contain blanks, quotes, "
            "backslashes or control characters");
    Check_Driver_Name(executable);
    return root + "/bin/" + executable;
}

std::string Quoted_Name(const std::string& name) {
    Check_Custom_Name(name);
    // Blanks and single quotes may stay in the name because the double quotes enclose them; a
    // double quote or backslash could end or alter the quoting.
    return "\"" + name + "\"";
}

}  // namespace

bool Is_Valid_Driver_Name(const std::string& executable) {
    if (executable.empty() || executable == "." || executable == "..") return false;
    // Explicit ranges keep the result independent of the locale. With "/" left out, the name
    // cannot point outside the "bin" folder.
    return std::all_of(executable.begin(), executable.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '+' || c == '-';
    });
}

bool Is_Valid_Custom_Name(const std::string& name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](unsigned char c) {
        return Is_Control(c) || c == '"' || c == '\\';
    });
}

void Check_Driver_Name(const std::string& executable) {
    if (!Is_Valid_Driver_Name(executable))
        throw std::runtime_error(
            "Invalid INDI driver name: only letters, digits and the characters . _ + - are allowed");
}

void Check_Custom_Name(const std::string& name) {
    if (!Is_Valid_Custom_Name(name))
        throw std::runtime_error(
            "Invalid custom device name: it must not be empty or contain double quotes, backslashes "
            "or control characters");
}

std::string Driver_Start_Line(const std::string& root, const std::string& executable,
                              const std::string& custom_name) {
    // Root "/usr", executable "indi_x" and name "My Scope" give: start /usr/bin/indi_x -n "My
    // Scope". The final line feed is the only one, since the checks refuse control characters in
    // all three parts.
    return "start " + Driver_Path(root, executable) + " -n " + Quoted_Name(custom_name) + "\n";
}

std::string Driver_Stop_Line(const std::string& root, const std::string& executable,
                             const std::string& custom_name) {
    // Unlike the start line, the stop line has no "-n" before the name.
    return "stop " + Driver_Path(root, executable) + " " + Quoted_Name(custom_name) + "\n";
}
