#include "indi/indi_client.h"

#include <wx/event.h>

#include "core/log.h"
#include "core/notify.h"
#include "indi/library_devices.h"

namespace Korvinex_INDI {

indi_client::indi_client(wxEvtHandler* target_window, int32_t device_kind, const std::string& tag)
    : Target_Window(target_window),
      Helper(std::make_unique<indi_helper>(this, target_window, device_kind, tag)),
      Redefinitions(tag) {}

indi_client::~indi_client() {
    End_Connection();
}

void indi_client::End_Connection() {
    if (isServerConnected()) {
        Quiet_Disconnect = true;
        disconnectServer(0);
    }
    // A connect still waiting for its switch sends nothing once the client goes.
    Helper->Stop_Connect_Wait();
    Redefinitions.Stop();
    Server_Up = false;
    Release_Erased_Devices();
    Release_Devices(*this);
}

void indi_client::Release_Erased_Devices() {
    std::vector<INDI::BaseDevice> erased;
    {
        std::lock_guard<std::mutex> lock(Erased_Lock);
        erased.swap(Erased_Devices);
    }
    for (const INDI::BaseDevice& device : erased) Release_Device(device);
}

// ---- Operations (user-interface thread) ----

void indi_client::Connect_Server(const std::string& host, int port) {
    // A new connection reports its own loss, whatever the last disconnect was.
    Quiet_Disconnect = false;
    // After the server went away the library still counts itself connected
    // and would refuse a new connection; close what is left of the old one.
    if (!Server_Up && isServerConnected()) disconnectServer(0);
    // The devices of an earlier connection are dropped when this one starts,
    // and so are its requests.
    if (!isServerConnected()) {
        Redefinitions.Stop();
        Release_Erased_Devices();
        Release_Devices(*this);
    }
    Helper->Connect_Server(host, port);
}

void indi_client::Disconnect_Server(bool quiet) {
    Quiet_Disconnect = quiet;
    Helper->Disconnect_Server(Device_Name);
    // The library does not always report a disconnect that it was asked for;
    // the report is made here then, and only once either way.
    serverDisconnected(0);
}

bool indi_client::Is_Server_Connected() const {
    return Server_Up && isServerConnected();
}

bool indi_client::Is_Device_Connected(const std::string& name) const {
    return Helper->Is_Device_Connected(name);
}

void indi_client::Set_Device_Name(const std::string& name) {
    Selected_Device = name;
}

void indi_client::Watch_Device(const std::string& name) {
    Forget_Properties();
    Helper->Watch_Device(name, Device_Name);
}

void indi_client::Connect_Device(const std::string& name) {
    Helper->Connect_Device(name, Device_Name);
}

void indi_client::Disconnect_Device(const std::string& name) {
    Helper->Disconnect_Device(name, Device_Name);
}

void indi_client::Get_Connection_Parameters(Connection_Parameters& record) {
    Helper->Get_Connection_Parameters(Selected_Device, record);
}

void indi_client::Set_Connection_Parameters(const Connection_Parameters& record) {
    Helper->Set_Connection_Parameters(Selected_Device, record);
}

// ---- Events ----

Kvx_INDI_Event* indi_client::New_Event(int id) const {
    if (Target_Window == nullptr) return nullptr;
    return New_INDI_Event(id, Helper->Device_Kind);
}

void indi_client::Post(Kvx_INDI_Event* event) const {
    if (event != nullptr) Target_Window->QueueEvent(event);
}

// ---- Library callbacks (listening thread) ----

void indi_client::serverConnected() {
    Server_Up = true;
    Helper->Server_Connected();
}

void indi_client::serverDisconnected(int exit_code) {
    if (!Server_Up.exchange(false)) return;
    // The library drops every device and property once the connection ends.
    Forget_Properties();
    Helper->Records.Forget();
    Defined.Forget();
    if (!Quiet_Disconnect) Helper->Server_Disconnected(exit_code);
    Release_Erased_Devices();
    Release_Devices(*this);
}

void indi_client::Device_Announced(const INDI::BaseDevice& device) {
    Helper->Device_Added(device.getDeviceName());
}

void indi_client::Device_Connection_Changed(const INDI::BaseDevice& device) {
    if (!device.isConnected()) Forget_Properties();
}

void indi_client::newProperty(INDI::Property property) {
    INDI::BaseDevice device = property.getBaseDevice();
    if (!device.isValid()) return;
    switch (Defined.Define(property)) {
        case Defined_Properties::Definition::New: break;
        // The library had lost the device and builds it anew from a new
        // description (asked for in removeDevice): the device was there all
        // along, and only a value it changed meanwhile is news, as a report.
        case Defined_Properties::Definition::Changed: Take_Report(device, property); return;
        case Defined_Properties::Definition::Unchanged: return;
    }
    // Kept for every device: a server may define the connection switch
    // before DRIVER_INFO tells the device's kind.
    Helper->Records.Keep(property);
    if (!Helper->Is_Own_Kind(device)) return;
    // A device is announced once it can be connected: when both DRIVER_INFO
    // and CONNECTION are known, whichever came last.
    if ((property.isNameMatch("DRIVER_INFO") || property.isNameMatch("CONNECTION")) &&
        Helper->Records.Take_Announcement(device.getDeviceName()))
        Device_Announced(device);
    if (Device_Name.Is(property.getDeviceName())) Property_Defined(property);
}

void indi_client::updateProperty(INDI::Property property) {
    INDI::BaseDevice device = property.getBaseDevice();
    if (!device.isValid()) return;
    Defined.Report(property);
    Take_Report(device, property);
}

void indi_client::Take_Report(const INDI::BaseDevice& device, const INDI::Property& property) {
    Helper->Records.Keep(property);
    if (!Helper->Is_Own_Kind(device)) return;
    if (Handle_Connection_Property(device, property)) return;
    if (Device_Name.Is(property.getDeviceName())) Property_Updated(property);
}

bool indi_client::Handle_Connection_Property(const INDI::BaseDevice& device,
                                             const INDI::Property& property) {
    if (property.getType() == INDI_SWITCH) {
        const INDI::PropertySwitch vector(property);
        if (vector.isNameMatch("CONNECTION")) {
            Helper->On_Connection_Switch(device, vector);
            Device_Connection_Changed(device);
            return true;
        }
        if (!Reports_Connection_Parameters()) return false;
        if (vector.isNameMatch("DEVICE_BAUD_RATE")) {
            Helper->On_Parameter_Changed(vector, "Baud Rate");
            return true;
        }
        if (vector.isNameMatch("CONNECTION_MODE")) {
            Helper->On_Parameter_Changed(vector, "Connection Mode");
            Post(New_Event(INDI_Connection_Mode_Changed));
            return true;
        }
        if (vector.isNameMatch("CONNECTION_TYPE")) {
            Helper->On_Parameter_Changed(vector, "Protocol");
            return true;
        }
        return false;
    }
    if (property.getType() == INDI_TEXT && Reports_Connection_Parameters()) {
        const INDI::PropertyText vector(property);
        if (vector.isNameMatch("DEVICE_PORT")) {
            Helper->On_Address_Changed(vector, "Device Port");
            return true;
        }
        if (vector.isNameMatch("DEVICE_ADDRESS")) {
            Helper->On_Address_Changed(vector, "Address");
            return true;
        }
    }
    return false;
}

void indi_client::removeProperty(INDI::Property property) {
    if (property.getDeviceName() != nullptr && property.getName() != nullptr) {
        Helper->Records.Drop(property.getDeviceName(), property.getName());
        Defined.Drop(property.getDeviceName(), property.getName());
    }
    if (Device_Name.Is(property.getDeviceName())) Property_Removed(property);
    Free_Blob_Memory(property);
}

void indi_client::removeDevice(INDI::BaseDevice device) {
    if (device.getDeviceName() != nullptr) {
        Helper->Records.Drop_Device(device.getDeviceName());
        Defined.Drop_Device(device.getDeviceName());
    }
    if (Helper->Is_Own_Kind(device)) {
        const std::string name = device.getDeviceName();
        Helper->Device_Removed(name);
        if (Device_Name.Is(name.c_str())) Forget_Properties();
    }
    Recover_Erased_Device(device);
    Empty_Device(device);
}

void indi_client::Recover_Erased_Device(const INDI::BaseDevice& removed) {
    const INDI::BaseDevice erased = Device_Erased_For(*this, removed);
    if (!erased.isValid() || erased.getDeviceName() == nullptr || removed.getDeviceName() == nullptr) return;
    const std::string name = erased.getDeviceName();
    if (name == removed.getDeviceName()) return;
    // The erased device goes with its properties, which hold it alive; it is
    // released with the others once nothing calls back any more.
    {
        std::lock_guard<std::mutex> lock(Erased_Lock);
        Erased_Devices.push_back(erased);
    }
    // A device whose driver stopped before needs nothing: it is the
    // library's leftover of it.
    if (Helper->Records.Is_Removed(name)) return;
    // Until the library is told of the device again it refuses the device's
    // reports ("device not found"), though the device runs and takes
    // requests. The server describes it anew to every client that follows
    // it; this client's records and copies stay as they are, and what the
    // device changed meanwhile comes as a report (newProperty).
    Log_Line(Tag() + "The INDI client library dropped the device " + name + " with " + removed.getDeviceName() +
                 "; asking the server to describe it again",
             35);
    const char* host = getHost();
    Redefinitions.Ask(host != nullptr ? host : "", getPort(), name);
}

void indi_client::newMessage(INDI::BaseDevice device, int message_id) {
    Kvx_INDI_Event* event = New_Event(INDI_Device_Message);
    if (event == nullptr) return;
    event->SetString(Kvx_Event_Text(device.messageQueue(message_id)));
    Post(event);
}

}  // namespace Korvinex_INDI
