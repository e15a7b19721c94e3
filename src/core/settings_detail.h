#pragma once
// Helpers shared by the settings readers and writers; not for other callers.

#include <stdexcept>
#include <string>

#include "core/settings.h"

// A parsed settings file, handed to the records' key readers.
struct Settings_Keys {
    const Settings_Tree& tree;
};

namespace settings_detail {

// Reads a string key and takes it only when valid() accepts it; otherwise the
// target keeps its value and the per-key line names the key and what.
void Get_Checked_String(const Settings_Tree& tree, std::string& target, const std::string& key,
                        bool (*valid)(const std::string&), const char* what);

// Reads a port number (1 to 65535); otherwise the target keeps its value.
void Get_Port(const Settings_Tree& tree, int32_t& target, const std::string& key);

// Puts a string value with any line break turned into a blank. The reader
// trims the blanks around a value, so a value with a blank at either end (or
// one that starts with a double quote) is written between double quotes.
void Put_String(Settings_Tree& tree, const std::string& key, std::string value);

// A string value as read from a file: one pair of double quotes around it is
// removed. Values written without quotes (every value of older files but
// those that were themselves quoted) read as they stand.
std::string Stored_String(const std::string& value);

// Logs a settings file that could not be read or written, in red: the prefix,
// the failure and the current errno's text.
void Log_Settings_File_Error(const char* prefix, const std::exception& e);

// The tree in the INI form: sections and keys in the order of their first
// put, "key=value" lines, no blank lines.
std::string To_Ini_Text(const Settings_Tree& tree);

}  // namespace settings_detail
