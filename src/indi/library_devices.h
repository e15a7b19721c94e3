#pragma once
// What every INDI client of the program does with the devices the client
// library keeps for it. The library holds a device and its properties alive
// through each other, so a device it drops is never freed, and it fills a
// BLOB with memory of its own that it never frees when the property goes.
// These let go of both; call them only where the library is about to drop
// the devices and no other thread works on them (in removeDevice, at the end
// of a server connection, after the listening thread has stopped).

#include <libindi/abstractbaseclient.h>
#include <libindi/basedevice.h>
#include <libindi/indiproperty.h>

namespace Korvinex_INDI {

void Release_Device(INDI::BaseDevice device);
// The same for a device the server removed, whose properties also go from
// it: the client library (Debian's 1.9.9) may keep the device itself (it
// then drops another device in its place), and would take the definitions
// of the device when it comes back for those it still holds, and ignore
// them, instead of defining them anew.
void Empty_Device(INDI::BaseDevice device);
// Every device the client holds.
void Release_Devices(const INDI::AbstractBaseClient& client);

// The device the client library erases from its list when the server
// removes the given one (called from removeDevice, before the erase).
// Debian's 1.9.9 looks the removed device up in its list by comparing
// device handles through their truth value, so it erases the first valid
// device it holds, by name, whichever was removed: the removed one when
// that comes first, another device, still running, otherwise. Invalid when
// the list holds no valid device.
INDI::BaseDevice Device_Erased_For(const INDI::AbstractBaseClient& client, const INDI::BaseDevice& removed);
void Free_Blob_Memory(const INDI::Property& property);

}  // namespace Korvinex_INDI
