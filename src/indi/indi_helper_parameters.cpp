// Reading a device's connection parameters into the dialog's record and
// sending the user's choices back.
#include <libindi/indidevapi.h>

#include "indi/indi_helper.h"
#include "indi/property_cache.h"

namespace Korvinex_INDI {

namespace {

std::string Text_Or(const char* text, const char* missing) {
    return text != nullptr ? std::string(text) : std::string(missing);
}

std::string Interface_Text(uint16_t flags) {
    if (flags & INDI::BaseDevice::TELESCOPE_INTERFACE) return "Mount Device";
    if (flags & INDI::BaseDevice::CCD_INTERFACE) return "Camera Device";
    if (flags & INDI::BaseDevice::FOCUSER_INTERFACE) return "Focuser Device";
    if (flags & INDI::BaseDevice::FILTER_INTERFACE) return "Filter Wheel Device";
    return "Error";
}

// Turns every element off and the one at index on.
void Select_Only(INDI::PropertySwitch& switches, int index) {
    switches.reset();
    switches[index].setState(ISS_ON);
}

bool In_Range(int32_t index, int count) {
    return index >= 0 && index < count;
}

}  // namespace

// Both work on a device of the client's own, made of the copies it keeps of
// the named device, never on the client library's objects, whose texts the
// library frees and replaces on its own thread.
void indi_helper::Get_Connection_Parameters(const std::string& name, Connection_Parameters& record) {
    INDI::ParentDevice device(INDI::ParentDevice::Valid);
    if (!Records.Copy_Device(name, device))
        Throw_Error("ER-01: ( Unable to get connection parameters ) BaseDevice is null");
    Read_Parameters(device, record);
}

void indi_helper::Read_Parameters(const INDI::BaseDevice& device, Connection_Parameters& record) const {
    // A driver that does not describe itself reads as "Error", the record's
    // word for a value the device did not give.
    record.Driver_Name = Text_Or(device.getDriverName(), "Error");
    record.Driver_Exec = Text_Or(device.getDriverExec(), "Error");
    record.Driver_Version = Text_Or(device.getDriverVersion(), "Error");
    record.Interface = Interface_Text(device.getDriverInterface());

    INDI::PropertySwitch modes = device.getSwitch("CONNECTION_MODE");
    if (modes.isValid()) {
        const ISwitchVectorProperty* switches = modes.getSwitch();
        record.Connection_Modes.clear();
        for (int i = 0; i < switches->nsp; ++i) record.Connection_Modes.emplace_back(switches->sp[i].label);
        record.Connection_Mode_Index = IUFindOnSwitchIndex(switches);
    } else {
        record.Connection_Mode_Index = -1;
    }

    INDI::PropertySwitch type = device.getSwitch("CONNECTION_TYPE");
    INDI::PropertySwitch baud = device.getSwitch("DEVICE_BAUD_RATE");
    INDI::PropertyText port = device.getText("DEVICE_PORT");
    if (type.isValid()) {
        Log("Connection mode is NETWORK");
        record.Mode = Connection_Network;
        INDI::PropertyText address = device.getText("DEVICE_ADDRESS");
        if (!address.isValid()) Throw_Error("ENR-1: ITextVectorProperty is null");
        const IText* host = IUFindText(address.getText(), "ADDRESS");
        const IText* host_port = IUFindText(address.getText(), "PORT");
        if (host == nullptr || host_port == nullptr) Throw_Error("ENR-0: IUFindText output is null");
        record.Address = Text_Or(host->text, "");
        record.Port = Text_Or(host_port->text, "");
        const ISwitchVectorProperty* protocols = type.getSwitch();
        const int on = IUFindOnSwitchIndex(protocols);
        // With no protocol chosen on the device the record says so, and
        // applying it is refused rather than guessing one.
        if (on < 0)
            record.Protocol = -1;
        else
            record.Protocol = std::string(protocols->sp[on].name) == "TCP" ? 0 : 1;
    } else if (baud.isValid() && port.isValid()) {
        Log("Connection mode is SERIAL");
        record.Mode = Connection_Serial;
        const ISwitchVectorProperty* rates = baud.getSwitch();
        record.Baud_Rates.clear();
        for (int i = 0; i < rates->nsp; ++i) {
            record.Baud_Rates.emplace_back(rates->sp[i].name);
            if (rates->sp[i].s == ISS_ON) record.Baud_Index = i;
        }
        const ITextVectorProperty* ports = port.getText();
        if (ports->ntp > 0) record.Serial_Port = Text_Or(ports->tp[0].text, "");
    } else {
        Log("Connection mode is USB");
        record.Mode = Connection_Usb;
    }
}

void indi_helper::Set_Connection_Parameters(const std::string& name, const Connection_Parameters& record) {
    INDI::ParentDevice device(INDI::ParentDevice::Valid);
    if (!Records.Copy_Device(name, device))
        Throw_Error("EW-01: ( Unable to set connection parameters ) BaseDevice is null");
    Apply_Parameters(device, record);
}

void indi_helper::Apply_Parameters(const INDI::BaseDevice& device, const Connection_Parameters& record) {
    if (record.Mode_Only) {
        Apply_Connection_Mode(device, record);
        return;
    }
    switch (record.Mode) {
        case Connection_Serial: Apply_Serial(device, record); break;
        case Connection_Network: Apply_Network(device, record); break;
        default: Log("Connection parameters error"); break;
    }
}

// Every part of the record is checked before anything is sent, so a refused
// record leaves the device as it was. The requests are built on copies of
// the device's properties: the client library rewrites its own objects on
// its thread whenever the device reports, so a request made in them could go
// out with the report's values in place of the record's (or, for a text,
// write into memory the library has just freed). The device's reports bring
// the values it took.
void indi_helper::Apply_Serial(const INDI::BaseDevice& device, const Connection_Parameters& record) {
    INDI::PropertyText port(Copy_Property(device.getText("DEVICE_PORT")));
    INDI::PropertySwitch baud(Copy_Property(device.getSwitch("DEVICE_BAUD_RATE")));
    if (!port.isValid() || !baud.isValid())
        Throw_Error("ESS-03: ( ITextVectorProperty or ISwitchVectorProperty ) is null ");
    INDI::WidgetView<IText>* port_element = port.findWidgetByName("PORT");
    if (port_element == nullptr) Throw_Error("ESS-02: ( IUFindText ) is null ");
    if (!In_Range(record.Baud_Index, static_cast<int>(baud.size()))) Throw_Error("ESS-01: ( Serial out of range )");

    port_element->setText(record.Serial_Port);
    Client->sendNewText(port);
    Select_Only(baud, record.Baud_Index);
    Client->sendNewSwitch(baud);
}

void indi_helper::Apply_Network(const INDI::BaseDevice& device, const Connection_Parameters& record) {
    INDI::PropertySwitch type(Copy_Property(device.getSwitch("CONNECTION_TYPE")));
    if (!type.isValid()) Throw_Error("ENS-04: ( ITextVectorProperty or ISwitchVectorProperty ) is null ");
    INDI::PropertyText address(Copy_Property(device.getText("DEVICE_ADDRESS")));
    if (!address.isValid()) Throw_Error("ENS-03: ( IUFindText ) is null ");
    INDI::WidgetView<IText>* host = address.findWidgetByName("ADDRESS");
    INDI::WidgetView<IText>* host_port = address.findWidgetByName("PORT");
    if (host == nullptr || host_port == nullptr) Throw_Error("ENS-01: ( IUFindText ) is null ");
    if (!In_Range(record.Protocol, static_cast<int>(type.size())))
        Throw_Error("ENS-02: ( Network protocol out of range )");

    host->setText(record.Address);
    host_port->setText(record.Port);
    Client->sendNewText(address);
    Select_Only(type, record.Protocol);
    Client->sendNewSwitch(type);
}

void indi_helper::Apply_Connection_Mode(const INDI::BaseDevice& device,
                                        const Connection_Parameters& record) {
    INDI::PropertySwitch modes(Copy_Property(device.getSwitch("CONNECTION_MODE")));
    if (!modes.isValid()) Throw_Error("ENS-06: ( ITextVectorProperty ) is null ");
    if (!In_Range(record.Connection_Mode_Index, static_cast<int>(modes.size())))
        Throw_Error("ENS-05: ( Network protocol out of range )");
    Select_Only(modes, record.Connection_Mode_Index);
    Client->sendNewSwitch(modes);
}

}  // namespace Korvinex_INDI
