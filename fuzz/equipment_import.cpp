// The equipment export file (".kvx"), as "Import" reads it: a file is taken
// whole or refused with the reason; every profile taken is one the entry
// form takes (no field with a zero byte, no comma in a name, focal length
// and aperture whole decimal numbers above 0, a reducer above 0 up to 1.01,
// a Barlow of at least 1.01); and the profiles taken, exported again, read
// back as the same profiles.
#include <stdexcept>
#include <wx/init.h>

#include "fuzz_support.h"
#include "profiles/equipment_profile_dialog.h"
#include "profiles/equipment_rules.h"

namespace {

// The form's rule for a factor, checked apart from the code under test.
bool Factor_Taken(const std::string& text, bool reducer) {
    if (text == "NONE") return true;
    double value = 0;
    if (!Read_Decimal_Number(text, value)) return false;
    return reducer ? value > 0 && value <= 1.01 : value >= 1.01;
}

bool Number_Taken(const std::string& text) {
    double value = 0;
    if (!Read_Decimal_Number(text, value) || !(value > 0)) return false;
    // Digits, at most one point, then an exponent: nothing else.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
    return text[0] != '+' && text[0] != '-';
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static wxInitializer toolkit;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes = kvx_fuzz::Text(data, size);
    std::vector<Equipment_Profile_Fields> profiles;
    try {
        profiles = Read_Equipment_Export(bytes);
    } catch (const std::runtime_error&) {
        return 0;
    }
    FUZZ_CHECK(bytes.find('\0') == std::string::npos, "a file with a zero byte taken");
    std::vector<std::string> fields;
    for (const Equipment_Profile_Fields& p : profiles) {
        FUZZ_CHECK(Equipment_Profile_Problem(p).empty(), "a profile the form refuses taken");
        FUZZ_CHECK(!p.name.empty() && p.name.find(',') == std::string::npos, "a name the form refuses taken");
        FUZZ_CHECK(Number_Taken(p.focal_length) && Number_Taken(p.aperture), "a length the form refuses taken");
        FUZZ_CHECK(Factor_Taken(p.reducer, true), "a reducer the form refuses taken");
        FUZZ_CHECK(Factor_Taken(p.barlow, false), "a Barlow the form refuses taken");
        for (const std::string* f : {&p.name, &p.focal_length, &p.aperture, &p.reducer, &p.barlow})
            fields.push_back(*f);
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
