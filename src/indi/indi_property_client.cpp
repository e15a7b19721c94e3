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

void indi_property_client::Send(INDI::PropertyNumber& vector, const std::string& key) {
    sendNewNumber(vector);
    Cache.Replace_Sent(vector, key);
}

void indi_property_client::Send(INDI::PropertySwitch& vector, const std::string& key) {
    sendNewSwitch(vector);
    Cache.Replace_Sent(vector, key);
}

void indi_property_client::Send(INDI::PropertyText& vector, const std::string& key) {
    sendNewText(vector);
    Cache.Replace_Sent(vector, key);
}

}  // namespace Korvinex_INDI
