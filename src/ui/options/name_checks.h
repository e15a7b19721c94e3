#pragma once
// Checks of the texts that become part of a file's path: the object name (the
// prefix of every file name) and the save folder. User-interface thread.

#include <string>
#include <wx/string.h>

// Why the text cannot start a file name, or an empty text when it can. A
// prefix must keep the file inside the capture folder and give a name the
// system can store: no "/", no control characters, and not "." or "..".
wxString File_Prefix_Problem(const wxString& text);

// The text in the multibyte encoding of the current locale, as the settings
// keep it. False, leaving out untouched, when some character has no such
// encoding.
bool To_Locale_Text(const wxString& text, std::string& out);

// The message for a field whose text has no multibyte encoding in the
// current locale; field names it ("save folder", "object name"), and place
// says what the text was to go into.
wxString Conversion_Problem(const wxString& field, const wxString& place = "a file name");

// A filter name made fit to follow the prefix: "/" and control characters
// become "_", and a name of "." or ".." becomes "_".
std::string Safe_Name_Part(const std::string& text);

// The leading decimal digits of the text as a number (0 when there are none),
// held within 0 to 2147483647.
int Leading_Number(const wxString& text);
