// The INDI driver catalogue's XML files: a file is refused with the
// catalogue's text, or read into groups, manufacturers and devices whose
// lists are sorted, every driver that of a device shown.
#include <algorithm>
#include <set>
#include <stdexcept>
#include <wx/init.h>

#include "fuzz_support.h"
#include "indi/ui/driver_catalogue.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static wxInitializer toolkit;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = kvx_fuzz::Write_File("drivers.xml", data, size);
    Driver_Catalogue catalogue;
    try {
        catalogue = Read_Driver_Catalogue({wxString::FromUTF8(path.c_str())});
    } catch (const std::runtime_error& e) {
        FUZZ_CHECK(std::string(e.what()) == "Unable to add INDI devices.\n\nXML files not found.", "another refusal");
        return 0;
    }
    auto by_name = [](const Catalogue_Group& a, const Catalogue_Group& b) { return a.name < b.name; };
    FUZZ_CHECK(std::is_sorted(catalogue.groups.begin(), catalogue.groups.end(), by_name), "groups not sorted");
    std::set<wxString> listed;
    for (const Catalogue_Group& group : catalogue.groups) {
        auto by_text = [](const Catalogue_Manufacturer& a, const Catalogue_Manufacturer& b) { return a.text < b.text; };
        FUZZ_CHECK(std::is_sorted(group.manufacturers.begin(), group.manufacturers.end(), by_text),
                   "manufacturers not sorted");
        for (const Catalogue_Manufacturer& maker : group.manufacturers) {
            FUZZ_CHECK(!maker.text.empty(), "a manufacturer shown without a name");
            FUZZ_CHECK(std::is_sorted(maker.devices.begin(), maker.devices.end()), "devices not sorted");
            for (const wxString& device : maker.devices) listed.insert(device);
        }
    }
    // Every driver is that of a device shown.
    for (const auto& [label, driver] : catalogue.drivers) FUZZ_CHECK(listed.count(label) == 1, "a driver of no device shown");
    // Every driver is that of a device shown.
    for (const auto& [label, driver] : catalogue.drivers) FUZZ_CHECK(listed.count(label) == 1, "a driver of no device shown");
    return 0;
}
