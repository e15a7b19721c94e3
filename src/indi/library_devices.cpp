/*
 * Lets go of library devices in layers: Release_Devices runs Release_Device on each device of a
 * client, which frees BLOB buffers through Free_Blob_Memory and cuts each property's link back to
 * its device. Empty_Device does the same and then removes the properties too.
 */
#include "indi/library_devices.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <libindi/indiapi.h>

#include <libindi/indipropertyblob.h>

namespace Korvinex_INDI {

void Release_Devices(const INDI::AbstractBaseClient& client) {
    for (const INDI::BaseDevice& device : client.getDevices()) Release_Device(device);
}

INDI::BaseDevice Device_Erased_For(const INDI::AbstractBaseClient& client, const INDI::BaseDevice& removed) {
    // The library's list is ordered by device name; the comparison it makes
    // holds for every device as valid as the removed one.
    for (const INDI::BaseDevice& device : client.getDevices())
        if (device.isValid() == removed.isValid()) return device;
    return INDI::BaseDevice();
}

void Release_Device(INDI::BaseDevice device) {
    for (INDI::Property property : device.getProperties()) {
        Free_Blob_Memory(property);
        property.setBaseDevice(INDI::BaseDevice());
    }
}

void Empty_Device(INDI::BaseDevice device) {
    // The names are copied out before the first removal, so removeProperty does not shrink a
    // collection that is still being walked.
    std::vector<std::string> names;
    for (INDI::Property property : device.getProperties())
        if (property.getName() != nullptr) names.emplace_back(property.getName());
    Release_Device(device);
    char error[MAXRBUF];
    for (const std::string& name : names) device.removeProperty(name.c_str(), error);
}

void Free_Blob_Memory(const INDI::Property& property) {
    if (property.getType() != INDI_BLOB) return;
    INDI::PropertyBlob blobs(property);
    for (INDI::WidgetView<IBLOB>& blob : blobs) {
        std::free(blob.blob);
        // A cleared pointer makes a second pass over the same property harmless, as freeing null
        // does nothing.
        blob.blob = nullptr;
        blob.bloblen = 0;
        blob.size = 0;
    }
}

}  // namespace Korvinex_INDI
