#include "profiles/equipment_rules.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <utility>

const char Equipment_Name_Comma_Refusal[] =
    "Profile names cannot contain a comma (\",\"): the equipment export file separates its fields with commas.";

namespace {

bool Is_Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The number of a factor's text; 0 when it is no number.
double Factor_Number(const std::string& text) {
    double value = 0.0;
    return Read_Decimal_Number(text, value) ? value : 0.0;
}

}  // namespace

bool Read_Decimal_Number(const std::string& text, double& value) {
    // The grammar first: from_chars alone would also take "inf", "nan" and
    // a leading minus sign.
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < text.size() && Is_Digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && Is_Digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < text.size() && Is_Digit(text[i])) ++i, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    if (i != text.size()) return false;

    double parsed = 0.0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, parsed);
    if (error != std::errc() || end != last || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

std::string Equipment_Profile_Problem(const Equipment_Profile_Fields& profile) {
    if (profile.name.empty() || profile.focal_length.empty() || profile.aperture.empty())
        return "Please enter a value for the profile name, focal length and aperture.";
    if (profile.name.find(',') != std::string::npos) return Equipment_Name_Comma_Refusal;
    double focal_length = 0.0;
    double aperture = 0.0;
    // A length of 0 makes every ratio and the field of view 0 or infinite.
    if (!Read_Decimal_Number(profile.focal_length, focal_length) || focal_length <= 0.0 ||
        !Read_Decimal_Number(profile.aperture, aperture) || aperture <= 0.0)
        return "Focal length and aperture values must be numbers greater than 0.";
    if (profile.reducer != "NONE") {
        const double reducer = Factor_Number(profile.reducer);
        if (reducer > 1.01) return "Focal reducer values must be less than 1.0.";
        // A factor of 0 would make the effective focal length and ratio 0.
        if (reducer <= 0.0) return "Focal reducer values must be greater than 0.";
    }
    if (profile.barlow != "NONE" && Factor_Number(profile.barlow) < 1.01)
        return "Barlow values much be greater than 1.0.";
    return std::string();
}

std::vector<std::string> Equipment_Export_Fields(const std::string& bytes) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : bytes) {
        if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty()) fields.push_back(field);
    return fields;
}

std::vector<Equipment_Profile_Fields> Read_Equipment_Export(const std::string& bytes) {
    if (bytes.size() > Equipment_Import_Limit)
        throw std::runtime_error("The file is larger than " + std::to_string(Equipment_Import_Limit / 1024) +
                                 " KiB.");
    const std::vector<std::string> fields = Equipment_Export_Fields(bytes);
    // The export never writes one: such a field is no text a profile holds.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].find('\0') != std::string::npos)
            throw std::runtime_error("Field " + std::to_string(i + 1) +
                                     " of the file holds a zero byte: the file is no equipment export.");
    if (fields.size() % 5 != 0)
        throw std::runtime_error("The file holds " + std::to_string(fields.size()) +
                                 " fields; every equipment profile has five.");
    std::vector<Equipment_Profile_Fields> profiles;
    for (std::size_t i = 0; i < fields.size(); i += 5) {
        Equipment_Profile_Fields profile{fields[i], fields[i + 1], fields[i + 2], fields[i + 3], fields[i + 4]};
        // A group the form would refuse also means the file's fields may have
        // slipped (a name that held a comma): none of it can be trusted.
        const std::string problem = Equipment_Profile_Problem(profile);
        if (!problem.empty())
            throw std::runtime_error("Profile " + std::to_string(i / 5 + 1) + " (\"" + profile.name +
                                     "\") is not an equipment profile: " + problem);
        profiles.push_back(std::move(profile));
    }
    return profiles;
}
