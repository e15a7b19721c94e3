#pragma once
// The lines written into the INDI server's control FIFO to start and stop a
// driver. The server reads the driver path as one word and the device name
// between double quotes, so every part is checked before a line is built:
// a name that could smuggle another option or a second command in is
// refused with a std::runtime_error that says what is wrong.

#include <string>

// A driver's executable name: letters, digits and . _ + - only, not "." or "..".
bool Is_Valid_Driver_Name(const std::string& executable);
// Throws std::runtime_error saying what is wrong when the driver name is not valid.
void Check_Driver_Name(const std::string& executable);
// A custom device name: not empty, no double quote, backslash or control character.
bool Is_Valid_Custom_Name(const std::string& name);
// Throws std::runtime_error saying what is wrong when the custom name is not valid.
void Check_Custom_Name(const std::string& name);

// "start <root>/bin/<executable> -n \"<custom name>\"" and a line feed.
std::string Driver_Start_Line(const std::string& root, const std::string& executable,
                              const std::string& custom_name);
// "stop <root>/bin/<executable> \"<custom name>\"" and a line feed.
std::string Driver_Stop_Line(const std::string& root, const std::string& executable,
                             const std::string& custom_name);
