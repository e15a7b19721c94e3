/*
 * Checks and converts text from entry fields: names for use in files, text for the system's
 * locale, and numbers. The two problem functions return a message to show, where an empty one from
 * File_Prefix_Problem means the name is acceptable.
 */
#include "ui/options/name_checks.h"

#include <climits>
#include <cstdlib>

namespace {

bool Is_Control(wxUniChar c) { return c.GetValue() < 0x20 || c.GetValue() == 0x7F; }

}  // namespace

wxString File_Prefix_Problem(const wxString& text) {
    bool bad = text == "." || text == "..";
    for (wxUniChar c : text)
        if (c == '/' || Is_Control(c)) bad = true;
    if (!bad) return wxString();
    return "The object name cannot contain \"/\" or control characters, and cannot be \".\" or \"..\", "
           "because files named with it would not be saved in your data folder.\n\n"
           "Please choose another object name.";
}

// Empty text is handled first because a conversion of length 0 otherwise means failure; on
// failure, out is left unchanged.
bool To_Locale_Text(const wxString& text, std::string& out) {
    if (text.empty()) {
        out.clear();
        return true;
    }
    const wxCharBuffer converted = text.mb_str(wxConvLibc);
    if (converted.length() == 0) return false;
    out.assign(converted.data(), converted.length());
    return true;
}

wxString Conversion_Problem(const wxString& field, const wxString& place) {
    return "The " + field + " holds characters that your system's language setting cannot store in " + place +
           ".\n\nPlease use other characters.";
}

std::string Safe_Name_Part(const std::string& text) {
    if (text == "." || text == "..") return "_";
    std::string out = text;
    // The unsigned copy keeps bytes from 0x80 up, as in UTF-8 letters, from counting as below
    // 0x20.
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7F) c = '_';
    }
    return out;
}

// "12abc" gives 12, empty text and "-5" give 0, and 5000000000 gives INT_MAX.
int Leading_Number(const wxString& text) {
    const std::string digits = text.ToStdString(wxConvUTF8);
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    if (value < 0) return 0;
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}
