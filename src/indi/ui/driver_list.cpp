/*
 * Holds plain string rules for naming driver entries, picking catalogue files out of a listing and
 * forming local file names. The functions share no state, and only Local_Catalogue_Path refuses
 * its input.
 */
#include "indi/ui/driver_list.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace {

std::string Base_Name(const std::string& name) {
    // Without " #" find gives npos, and substr then returns the whole name.
    return name.substr(0, name.find(" #"));
}

bool Has_Control_Character(const std::string& text) {
    // The unsigned parameter keeps UTF-8 bytes from 0x80 up from turning negative and counting as
    // control characters.
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace

std::string Numbered_Device_Name(const std::vector<std::string>& names, const std::string& device) {
    const bool used = std::any_of(names.begin(), names.end(),
                                  [&](const std::string& name) { return Base_Name(name) == device; });
    if (!used) return device;
    const std::set<std::string> taken(names.begin(), names.end());
    // With "CCD" and "CCD # 1" present, a new "CCD" becomes "CCD # 2"; with only "CCD # 2" present
    // it becomes "CCD # 1". The names are finite, so a free number is found.
    for (size_t number = 1;; ++number) {
        std::string candidate = device + " # " + std::to_string(number);
        if (taken.count(candidate) == 0) return candidate;
    }
}

std::vector<std::string> Catalogue_Paths(const std::string& listing) {
    std::vector<std::string> paths;
    size_t start = 0;
    while (start <= listing.size()) {
        // The last line may lack a line feed: npos is cut to the listing's size, and the next
        // start then lies beyond it and ends the loop.
        const size_t end = std::min(listing.find('\n', start), listing.size());
        const std::string line = listing.substr(start, end - start);
        if (line.find('/') != std::string::npos && line.find("_sk.xml") == std::string::npos)
            paths.push_back(line);
        start = end + 1;
    }
    return paths;
}

std::string Local_Catalogue_Path(const std::string& folder, const std::string& host,
                                 const std::string& remote_path) {
    // Without a "/" rfind gives npos, and adding 1 wraps to 0, so the whole text is the name.
    const std::string name = remote_path.substr(remote_path.rfind('/') + 1);
    if (name.empty() || name == "." || name == ".." || Has_Control_Character(name) ||
        Has_Control_Character(host))
        throw std::runtime_error("Refused the catalogue file name of " + remote_path);
    std::string safe_host = host;
    std::replace(safe_host.begin(), safe_host.end(), '/', '_');
    return folder + "/" + safe_host + "_" + name;
}
