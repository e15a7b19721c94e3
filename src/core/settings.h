#pragma once
// The settings files: INI files in the settings folder ".Korvinex" of the
// user's home directory, read key by key and written whole through Boost
// property_tree. The records they fill are in core/records.h; their readers
// and writers are members of those records.
//
// Keys are addressed as section name, "." and key name. A missing or
// malformed key never fails a read: the target keeps its value and the log
// says so. A write never loses the previous file: the new content goes to a
// temporary file in the same folder, reaches the disk, and then replaces the
// old file in one step.

#include <boost/property_tree/ptree.hpp>
#include <cstdint>
#include <string>

#include "core/records.h"

using Settings_Tree = boost::property_tree::ptree;

// Read one key into the target; on any failure (no such key, or a value that
// is not wholly of the target's type) the target keeps its value and the line
// "[HELPER] Error processing a specific key in the configuration file, a
// default value will be used: " with the reason is logged. For the key
// "Filename_Parameters.path" a failure first sets the target to the default
// data folder. Never throw.
void Settings_Get_String(const Settings_Tree& tree, std::string& target, const std::string& key);
void Settings_Get_Int(const Settings_Tree& tree, int32_t& target, const std::string& key);
void Settings_Get_Double(const Settings_Tree& tree, double& target, const std::string& key);
void Settings_Get_Bool(const Settings_Tree& tree, bool& target, const std::string& key);

// Checks for values that go on to name a file, a folder, a host or a port.
// Host: a host name (letters, digits, "-" and ".", labels of 1 to 63
// characters) or an IPv4 or IPv6 address. Port: 1 to 65535. Absolute path:
// starts with "/" and holds no control characters. File-name part: no "/",
// no control characters, and neither "." nor "..".
bool Is_Valid_Host(const std::string& host);
bool Is_Valid_Port(int32_t port);
bool Is_Valid_Absolute_Path(const std::string& path);
bool Is_Valid_File_Name_Part(const std::string& part);

// The settings folder without its trailing "/" (home folder, "/.Korvinex").
std::string Settings_Folder();

// Creates the settings folder with mode 0700 when it is missing; an existing
// folder keeps its permissions. Throws std::runtime_error on failure.
void Ensure_Settings_Folder();

// Replaces the file at path with the given bytes: writes a temporary file
// (mode 0600) in the same folder, flushes it to the disk and renames it over
// the old file, so that a crash or a full disk leaves the old file intact.
// Throws std::runtime_error ("<path>: cannot write file") on failure, with
// errno set to the cause.
void Replace_File(const std::string& path, const std::string& bytes);

// Makes the file at path its owner's only, for the databases of the settings
// folder before SQLite opens them (SQLite makes its journals with the
// database's mode): a missing file is created empty with mode 0600, an
// existing one loses its group and other bits. Anything but a regular file
// in its place is left alone; so is a file that cannot be opened, for its
// opener to report.
void Make_Private_File(const std::string& path);

// The full path of a settings file: the settings folder, the name and ".conf".
std::string Settings_File_Path(const std::string& name);

// Opens a file that the program reads at start (a settings file, the key
// file) for reading, without blocking: only a regular file, or a symbolic
// link to one, is opened. Anything else in its place (a FIFO, a device, a
// socket, a folder) is closed at once instead of hanging the reader. Returns
// the descriptor, or -1 with the reason in reason: "cannot open file" with
// errno set, or "not a regular file" and what the name is, with errno 0.
int Open_Regular_File(const std::string& path, std::string& reason);

// Reads the whole of a file as Open_Regular_File opens it. False with the
// reason ("cannot read file" when reading failed) and errno as above.
bool Read_Regular_File(const std::string& path, std::string& text, std::string& reason);

// Reads a whole settings file into the tree, as Read_Regular_File reads it.
// Throws boost::property_tree::ini_parser_error, whose text begins with the
// path ("<path>: cannot open file", errno set), when the file cannot be read
// or breaks the INI syntax.
void Read_Settings_Tree(const std::string& path, Settings_Tree& tree);

// Parses settings text (the bytes of a settings file) into the tree. Throws
// boost::property_tree::ini_parser_error, whose text begins with source,
// when the text breaks the INI syntax.
void Parse_Settings_Text(const std::string& text, Settings_Tree& tree, const std::string& source);

// Writes the dark-mode flag ("win32_darkmode" settings file, key
// "General.darkmode"), read at the next start. Throws std::runtime_error on
// failure.
void Write_Dark_Mode(bool dark);
