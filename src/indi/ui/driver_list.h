#pragma once
// The rules of the INDI configurator's driver list that need no window: how
// a new entry is named among the host's entries, which lines of a catalogue
// listing are catalogue files, and where a remote catalogue file is copied.

#include <string>
#include <vector>

// The device name of a new entry among the host's device names: the
// catalogue's name when no entry has it as its base (an entry's text up to
// its first " #", or all of it), otherwise the name, " # " and the smallest
// number from 1 that no entry has, so that names stay unique per host.
std::string Numbered_Device_Name(const std::vector<std::string>& names, const std::string& device);

// The catalogue files in the output of a listing of "<root>/share/indi/*.xml"
// (one path a line): the lines that hold a "/" and not "_sk.xml".
std::vector<std::string> Catalogue_Paths(const std::string& listing);

// Where the remote catalogue file is copied: folder, "/", the host name with
// every "/" as "_", "_" and the file's own name (the text after its last
// "/"). Throws std::runtime_error for a file name that is empty, "." or "..",
// or holds a control character.
std::string Local_Catalogue_Path(const std::string& folder, const std::string& host,
                                 const std::string& remote_path);
