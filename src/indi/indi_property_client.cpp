#include "indi/indi_property_client.h"

#include "core/log.h"

namespace Korvinex_INDI {

indi_property_client::indi_property_client(wxEvtHandler* target_window, int32_t device_kind, const std::string& tag,
                                           const std::string& made_text)
    : indi_client(target_window, device_kind, tag) {
    Log(made_text);
}

indi_property_client::~indi_property_client() { Log("Deallocated Server memory"); }

void indi_property_client::Log(const std::string& text) const { Log_Line(Tag() + text, 37); }

// Kept before it goes, so that every report the device makes of it comes
// later and replaces it: a report is never overwritten by the request it
// answers. Busy, as the library marks a property it sends.
void indi_property_client::Keep_Sent(INDI::Property vector, const std::string& key) {
    vector.setState(IPS_BUSY);
    Cache.Replace_Sent(vector, key);
}

void indi_property_client::Send(INDI::PropertyNumber& vector, const std::string& key) {
    Keep_Sent(vector, key);
    sendNewNumber(vector);
}

void indi_property_client::Send(INDI::PropertySwitch& vector, const std::string& key) {
    Keep_Sent(vector, key);
    sendNewSwitch(vector);
}

void indi_property_client::Send(INDI::PropertyText& vector, const std::string& key) {
    Keep_Sent(vector, key);
    sendNewText(vector);
}

}  // namespace Korvinex_INDI
