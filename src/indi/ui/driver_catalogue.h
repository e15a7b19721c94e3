#pragma once
// The INDI driver catalogue: the XML files an INDI installation keeps under
// "<root>/share/indi/", each a "driversList" root with device groups (their
// "group" attribute), devices in them (their "label" and "manufacturer"
// attributes) and each device's "driver" child, whose text names the driver
// program. Read into groups, manufacturers and device labels, every list
// sorted by code value (capital letters before small ones), and the driver
// of each label. No window is needed.

#include <map>
#include <vector>
#include <wx/string.h>

struct Catalogue_Manufacturer {
    wxString attribute;  // as written; groups the devices
    wxString text;       // shown: the attribute, "Unknown" when empty
    std::vector<wxString> devices;
};

struct Catalogue_Group {
    wxString name;
    std::vector<Catalogue_Manufacturer> manufacturers;
};

struct Driver_Catalogue {
    std::vector<Catalogue_Group> groups;
    // Device label to driver name; a later file or device of the same label wins.
    std::map<wxString, wxString> drivers;
};

// Reads the files in the order given; groups of one name merge across files.
// A well-formed file whose root element is not "driversList" is logged and
// adds nothing. Throws std::runtime_error "Unable to add INDI devices.\n\nXML
// files not found." for a file that cannot be loaded (missing, not a regular
// file, not well-formed).
Driver_Catalogue Read_Driver_Catalogue(const std::vector<wxString>& files);
