// The equipment export file (".kvx"), as "Import" reads it. The file's rules
// are worked out here apart from the code under test: its fields (each ","
// ends one, text after the last "," is one more), taken in groups of five;
// the whole file is taken when it is within the size limit, holds no zero
// byte, comes in whole groups and every group is a profile the entry form
// takes (name, focal length and aperture present, no comma in a name, focal
// length and aperture numbers above 0, a reducer "NONE" or a number above 0
// up to 1.01, a Barlow "NONE" or a number of at least 1.01; a number is
// digits with at most one point, then an optional exponent, finite and
// within a double's range). A file the rules take must be taken as exactly
// its groups, one they refuse must be refused; the profiles taken, exported
// again, read back as the same profiles.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <wx/init.h>

#include "fuzz_support.h"
#include "profiles/equipment_profile_dialog.h"
#include "profiles/equipment_rules.h"

namespace {

// A number as the form takes it; false when the text is none.
bool Number_Of(const std::string& text, double& value) {
    static const std::regex shape("([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?");
    if (!std::regex_match(text, shape)) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && errno == 0 && std::isfinite(value);
}

bool Length_Taken(const std::string& text) {
    double value = 0;
    return Number_Of(text, value) && value > 0;
}

bool Factor_Taken(const std::string& text, bool reducer) {
    if (text == "NONE") return true;
    double value = 0;
    if (!Number_Of(text, value)) return false;
    return reducer ? value > 0 && value <= 1.01 : value >= 1.01;
}

// The fields of the file, split here at every comma.
std::vector<std::string> Fields_Of(const std::string& bytes) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = bytes.find(',', start);
        if (comma == std::string::npos) break;
        fields.push_back(bytes.substr(start, comma - start));
        start = comma + 1;
    }
    if (start < bytes.size()) fields.push_back(bytes.substr(start));
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static wxInitializer toolkit;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes = kvx_fuzz::Text(data, size);
    const std::vector<std::string> fields = Fields_Of(bytes);
    bool taken = bytes.size() <= Equipment_Import_Limit && bytes.find('\0') == std::string::npos &&
                 fields.size() % 5 == 0;
    for (std::size_t i = 0; taken && i < fields.size(); i += 5)
        taken = !fields[i].empty() && Length_Taken(fields[i + 1]) && Length_Taken(fields[i + 2]) &&
                Factor_Taken(fields[i + 3], true) && Factor_Taken(fields[i + 4], false);

    std::vector<Equipment_Profile_Fields> profiles;
    try {
        profiles = Read_Equipment_Export(bytes);
    } catch (const std::runtime_error& e) {
        FUZZ_CHECK(!taken, "a file the rules take refused");
        FUZZ_CHECK(e.what()[0] != 0, "a refusal without its reason");
        return 0;
    }
    FUZZ_CHECK(taken, "a file the rules refuse taken");
    FUZZ_CHECK(profiles.size() * 5 == fields.size(), "a file taken as another number of profiles");
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const Equipment_Profile_Fields& p = profiles[i];
        FUZZ_CHECK(p.name == fields[5 * i] && p.focal_length == fields[5 * i + 1] && p.aperture == fields[5 * i + 2] &&
                       p.reducer == fields[5 * i + 3] && p.barlow == fields[5 * i + 4],
                   "a profile taken as other texts than the file's");
        FUZZ_CHECK(Equipment_Profile_Problem(p).empty(), "a profile taken that the form refuses");
    }
    // Exported again and read back: the same profiles.
    const std::vector<Equipment_Profile_Fields> again = Read_Equipment_Export(UI_Equipment_Profile::Export_Text(fields));
    FUZZ_CHECK(again.size() == profiles.size(), "exported profiles read back as another number");
    for (std::size_t i = 0; i < again.size(); ++i)
        FUZZ_CHECK(again[i].name == profiles[i].name && again[i].focal_length == profiles[i].focal_length &&
                       again[i].aperture == profiles[i].aperture && again[i].reducer == profiles[i].reducer &&
                       again[i].barlow == profiles[i].barlow,
                   "an exported profile read back as another");
    return 0;
}
