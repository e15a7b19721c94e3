#pragma once
// What the focuser, filter wheel and mount clients add alike to the shared
// client part: they work on copies of the followed device's properties
// (property_cache.h), never on the library's own objects, send a changed
// copy whole and keep it until the device reports again, and forget the
// copies whenever the device, its connection or the server goes. Their log
// lines carry the client's tag.

#include <string>

#include "indi/indi_client.h"
#include "indi/property_cache.h"

namespace Korvinex_INDI {

class indi_property_client : public indi_client {
protected:
    // Logs the made text ("Instantiated Server") behind the tag.
    indi_property_client(wxEvtHandler* target_window, int32_t device_kind, const std::string& tag,
                         const std::string& made_text);
    ~indi_property_client() override;

    // Copies of their own of the followed device's property kept under the
    // key; invalid when none of that kind is kept.
    INDI::PropertyNumber Number(const std::string& key) const { return Cache.Number(key, Device_Name.Get()); }
    INDI::PropertySwitch Switch(const std::string& key) const { return Cache.Switch(key, Device_Name.Get()); }
    INDI::PropertyText Text(const std::string& key) const { return Cache.Text(key, Device_Name.Get()); }
    // Sends the property whole; it reads back as sent until the device
    // reports it. The key is the one it is kept under (its name when empty).
    void Send(INDI::PropertyNumber& vector, const std::string& key = std::string());
    void Send(INDI::PropertySwitch& vector, const std::string& key = std::string());
    void Send(INDI::PropertyText& vector, const std::string& key = std::string());
    void Keep_Sent(INDI::Property vector, const std::string& key);

    // An information line behind the tag.
    void Log(const std::string& text) const;
    // Logs the failure as information, not as an error, and throws it.
    [[noreturn]] void Fail_Quietly(const std::string& text) const { Throw_Logged(Tag(), text, 37); }

    void Forget_Properties() override { Cache.Forget(); }
    // The library frees the property once this returns; the operations then
    // fail as when the device never defined it.
    void Property_Removed(const INDI::Property& property) override { Cache.Drop_Property(property.getName()); }

    Property_Cache Cache;
};

}  // namespace Korvinex_INDI
