/*
 * Loads driver catalogue XML files with wxXmlDocument and merges them into one Driver_Catalogue.
 * Each file is checked, loaded and walked from root to group to device, while Find_Or_Add joins
 * groups and manufacturers that occur more than once. Sorting waits until the last file has been
 * merged. A file that cannot be loaded ends the whole read with an exception, so the caller gets a
 * complete catalogue or none.
 */
#include "indi/ui/driver_catalogue.h"

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "core/log.h"

namespace {

// The first text or character-data section inside the node, unchanged.
wxString Text_Of(const wxXmlNode* node) {
    // Only direct children are examined, so a comment ahead of the text is passed over; a node
    // without text gives an empty string.
    for (const wxXmlNode* child = node->GetChildren(); child != nullptr; child = child->GetNext())
        if (child->GetType() == wxXML_TEXT_NODE || child->GetType() == wxXML_CDATA_SECTION_NODE)
            return child->GetContent();
    return wxString();
}

bool Is_Regular_File(const wxString& path) {
    struct stat info;
    // stat follows symbolic links, so a link to a regular file passes, while a folder, a pipe or a
    // missing path does not.
    return ::stat(path.fn_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The key is a pointer to the member that identifies an item. The returned reference lasts only
// until the next item is added to the same vector, because growth may move the items.
template <class Item, class Key>
Item& Find_Or_Add(std::vector<Item>& items, Key key, const wxString& value) {
    auto found = std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.*key == value; });
    if (found != items.end()) return *found;
    items.emplace_back();
    items.back().*key = value;
    return items.back();
}

}  // namespace

Driver_Catalogue Read_Driver_Catalogue(const std::vector<wxString>& files) {
    Driver_Catalogue catalogue;
    for (const wxString& path : files) {
        wxXmlDocument document;
        bool loaded = false;
        if (Is_Regular_File(path)) {
            // A file that does not load is reported below, not by the toolkit.
            wxLogNull quiet;
            loaded = document.Load(path);
        }
        if (!loaded || document.GetRoot() == nullptr)
            throw std::runtime_error("Unable to add INDI devices.\n\nXML files not found.");
        const wxXmlNode* root = document.GetRoot();
        if (root->GetName() != "driversList") {
            Log_Line("XML cannot parse file: " + std::string(path.ToUTF8()) + " not a valid INDI driver xml file",
                     37);
            continue;
        }
        for (const wxXmlNode* group_node = root->GetChildren(); group_node != nullptr;
             group_node = group_node->GetNext()) {
            if (group_node->GetType() != wxXML_ELEMENT_NODE) continue;
            // This reference stays valid through the device loop, since only the vectors inside
            // the group grow there.
            Catalogue_Group& group =
                Find_Or_Add(catalogue.groups, &Catalogue_Group::name, group_node->GetAttribute("group"));
            for (const wxXmlNode* device = group_node->GetChildren(); device != nullptr; device = device->GetNext()) {
                if (device->GetType() != wxXML_ELEMENT_NODE) continue;
                const wxString attribute = device->GetAttribute("manufacturer");
                Catalogue_Manufacturer& maker =
                    Find_Or_Add(group.manufacturers, &Catalogue_Manufacturer::attribute, attribute);
                // Items are matched by attribute, not by this text, so an empty attribute and a
                // literal "Unknown" stay two entries that look alike.
                maker.text = attribute.empty() ? wxString("Unknown") : attribute;
                const wxString label = device->GetAttribute("label");
                maker.devices.push_back(label);
                // A device without a "driver" child keeps its label in the list but adds nothing
                // to the driver map.
                for (const wxXmlNode* child = device->GetChildren(); child != nullptr; child = child->GetNext())
                    if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == "driver")
                        catalogue.drivers[label] = Text_Of(child);
            }
        }
    }
    // Sorted by code value at every level.
    std::sort(catalogue.groups.begin(), catalogue.groups.end(),
              [](const Catalogue_Group& a, const Catalogue_Group& b) { return a.name < b.name; });
    for (Catalogue_Group& group : catalogue.groups) {
        // Manufacturers are ordered by the shown text, so those with an empty attribute sort under
        // "Unknown".
        std::sort(group.manufacturers.begin(), group.manufacturers.end(),
                  [](const Catalogue_Manufacturer& a, const Catalogue_Manufacturer& b) { return a.text < b.text; });
        for (Catalogue_Manufacturer& maker : group.manufacturers) std::sort(maker.devices.begin(), maker.devices.end());
    }
    return catalogue;
}
