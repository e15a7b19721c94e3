#pragma once
// The copies of a device's properties that a client works on.
//
// The INDI client library writes the values of its own property objects on
// the client's listening thread whenever the device reports, and drops the
// objects when the device deletes them or goes away. The operations of the
// focuser, filter wheel and mount clients run on the user-interface thread,
// so they never touch the library's objects: the callbacks keep a copy of
// every property the client follows here, an operation takes a copy of its
// own to read, or to change and send, and what it sent replaces the kept
// copy until the device reports again (so a value just sent reads back at
// once, as the device will soon report it). A kept copy is never changed
// once kept, and a copy handed out belongs to its holder alone.
//
// Every copy is filed under a key (the property's name unless the client
// files two names under one key) together with the device it came from;
// only the copies of the device asked for are handed out.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include <libindi/indiproperty.h>
#include <libindi/indipropertynumber.h>
#include <libindi/indipropertyswitch.h>
#include <libindi/indipropertytext.h>

namespace Korvinex_INDI {

class Property_Cache {
public:
    // Keeps a copy of a number, switch or text property under the key (its
    // name when the key is empty); other kinds are not kept.
    void Keep(const INDI::Property& property, const std::string& key = std::string());
    // Replaces the copy under the key with the device's new report, when the
    // key holds a property of that name and device; false otherwise.
    bool Refresh(const INDI::Property& property, const std::string& key = std::string());
    // The same for a property the client has just sent; not counted as a report.
    void Replace_Sent(const INDI::Property& property, const std::string& key = std::string());
    // Drops the copy under the key when it is of the named property.
    void Drop_Property(const std::string& property_name);
    void Forget();

    bool Has(const std::string& key, const std::string& device) const;
    // Copies of their own of what the key holds for the device; an invalid
    // property when the key holds nothing of that kind for it.
    INDI::PropertyNumber Number(const std::string& key, const std::string& device) const;
    INDI::PropertySwitch Switch(const std::string& key, const std::string& device) const;
    INDI::PropertyText Text(const std::string& key, const std::string& device) const;
    // How many reports of the device replaced the copy since it was kept.
    uint64_t Reports(const std::string& key) const;

private:
    struct Entry {
        INDI::Property copy;
        uint64_t reports = 0;
    };
    INDI::Property Find(const std::string& key, const std::string& device, INDI_PROPERTY_TYPE type) const;
    bool Replace(const INDI::Property& property, const std::string& key, bool report);

    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

// A copy of the property with values of its own: number, switch and text
// properties; an invalid property for any other kind.
INDI::Property Copy_Property(const INDI::Property& property);

// A number from a device as a 32-bit int, truncated toward zero; values out
// of range are held at the limits and a value that is not a number gives 0.
int32_t Truncate_To_Int(double value);

// The text of an element (empty for none), safe for a null text.
std::string Element_Text(const IText* element);

// Logs the tag and the text in the colour and throws the text alone.
[[noreturn]] void Throw_Logged(const std::string& tag, const std::string& text, int colour);

}  // namespace Korvinex_INDI
