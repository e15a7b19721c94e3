// The INDI driver catalogue's XML files. What a file must give is worked out
// here from the toolkit's own reading of its tree, apart from the code under
// test: a file the toolkit cannot load is refused with the catalogue's text,
// one it loads is read; one whose root is not "driversList" adds nothing;
// otherwise every element under the root is a group (by its "group"
// attribute, groups of one name merged), every element under a group a
// device (its "manufacturer" attribute, shown as "Unknown" when empty, and
// its "label"), and the text of a device's "driver" child is the driver of
// its label (the last one read wins). Every list is sorted.
#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "fuzz_support.h"
#include "indi/ui/driver_catalogue.h"

namespace {

using Device = std::tuple<wxString, wxString, wxString>;  // group, manufacturer attribute, label

struct Expected {
    std::set<wxString> groups;
    std::multiset<Device> devices;
    std::map<wxString, wxString> drivers;
};

wxString First_Text(const wxXmlNode* node) {
    for (const wxXmlNode* child = node->GetChildren(); child != nullptr; child = child->GetNext())
        if (child->GetType() == wxXML_TEXT_NODE || child->GetType() == wxXML_CDATA_SECTION_NODE)
            return child->GetContent();
    return wxString();
}

Expected Expected_Of(const wxXmlNode* root) {
    Expected e;
    if (root->GetName() != "driversList") return e;
    for (const wxXmlNode* group = root->GetChildren(); group != nullptr; group = group->GetNext()) {
        if (group->GetType() != wxXML_ELEMENT_NODE) continue;
        e.groups.insert(group->GetAttribute("group"));
        for (const wxXmlNode* device = group->GetChildren(); device != nullptr; device = device->GetNext()) {
            if (device->GetType() != wxXML_ELEMENT_NODE) continue;
            const wxString label = device->GetAttribute("label");
            e.devices.insert({group->GetAttribute("group"), device->GetAttribute("manufacturer"), label});
            for (const wxXmlNode* child = device->GetChildren(); child != nullptr; child = child->GetNext())
                if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == "driver")
                    e.drivers[label] = First_Text(child);
        }
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static wxInitializer toolkit;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = kvx_fuzz::Write_File("drivers.xml", data, size);
    wxXmlDocument document;
    bool loads = false;
    {
        wxLogNull quiet;
        loads = document.Load(wxString::FromUTF8(path.c_str())) && document.GetRoot() != nullptr;
    }
    Driver_Catalogue catalogue;
    try {
        catalogue = Read_Driver_Catalogue({wxString::FromUTF8(path.c_str())});
    } catch (const std::runtime_error& e) {
        FUZZ_CHECK(!loads, "a file the toolkit loads refused");
        FUZZ_CHECK(std::string(e.what()) == "Unable to add INDI devices.\n\nXML files not found.", "another refusal");
        return 0;
    }
    FUZZ_CHECK(loads, "a file the toolkit cannot load read");
    const Expected expected = Expected_Of(document.GetRoot());

    auto by_name = [](const Catalogue_Group& a, const Catalogue_Group& b) { return a.name < b.name; };
    FUZZ_CHECK(std::is_sorted(catalogue.groups.begin(), catalogue.groups.end(), by_name), "groups not sorted");
    std::set<wxString> groups;
    std::multiset<Device> devices;
    for (const Catalogue_Group& group : catalogue.groups) {
        FUZZ_CHECK(groups.insert(group.name).second, "a group shown twice");
        auto by_text = [](const Catalogue_Manufacturer& a, const Catalogue_Manufacturer& b) { return a.text < b.text; };
        FUZZ_CHECK(std::is_sorted(group.manufacturers.begin(), group.manufacturers.end(), by_text),
                   "manufacturers not sorted");
        std::set<wxString> makers;
        for (const Catalogue_Manufacturer& maker : group.manufacturers) {
            FUZZ_CHECK(makers.insert(maker.attribute).second, "a manufacturer shown twice in a group");
            FUZZ_CHECK(maker.text == (maker.attribute.empty() ? wxString("Unknown") : maker.attribute),
                       "a manufacturer shown by another name");
            FUZZ_CHECK(std::is_sorted(maker.devices.begin(), maker.devices.end()), "devices not sorted");
            for (const wxString& device : maker.devices) devices.insert({group.name, maker.attribute, device});
        }
    }
    FUZZ_CHECK(groups == expected.groups, "groups other than the file's");
    FUZZ_CHECK(devices == expected.devices, "devices other than the file's, or in other groups");
    FUZZ_CHECK(catalogue.drivers == expected.drivers, "drivers other than the file's");
    return 0;
}
