#pragma once
// The part every INDI device client shares: one connection to one INDI
// server through the INDI client library, the device it follows, and the
// callbacks that concern servers, devices and connections. The camera,
// focuser, filter wheel and mount clients derive from it and add what their
// kind of device needs through the hooks below.
//
// Threads: the public operations run on the user-interface thread and read
// only what the callbacks keep (the helper's Records, each client's own
// copies), never the library's objects. The library calls the callbacks on
// the client's listening thread; they reach windows only through events
// queued to the target window.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <libindi/baseclient.h>
#include <libindi/basedevice.h>

#include "indi/connection_parameters.h"
#include "indi/defined_properties.h"
#include "indi/definition_requests.h"
#include "indi/indi_helper.h"
#include "indi/kvx_indi_event.h"

class wxEvtHandler;

namespace Korvinex_INDI {

class indi_client : public INDI::BaseClient {
public:
    // A null target window makes a client that posts nothing.
    indi_client(wxEvtHandler* target_window, int32_t device_kind, const std::string& tag);
    ~indi_client() override;
    indi_client(const indi_client&) = delete;
    indi_client& operator=(const indi_client&) = delete;

    // Connects, blocking until the server answers or the library's
    // connection time-out passes; throws "Failed connection: ..." otherwise.
    void Connect_Server(const std::string& host, int port);
    // Leaves the server; a quiet disconnect posts no 1100001.
    void Disconnect_Server(bool quiet);
    // True while the connection is up (false once the server has gone away).
    bool Is_Server_Connected() const;
    bool Is_Device_Connected(const std::string& name) const;
    void Set_Device_Name(const std::string& name);
    virtual void Watch_Device(const std::string& name);
    // Sends the connect; when the server has not described the device's
    // connection yet, the request waits for it without holding the caller
    // and a refusal comes as 1100043 (indi_helper::Connect_Device).
    virtual void Connect_Device(const std::string& name);
    virtual void Disconnect_Device(const std::string& name);
    // How long a connect waits for the device's CONNECTION switch.
    void Set_Connection_Wait(std::chrono::milliseconds limit) { Helper->Connection_Wait = limit; }
    // For the device named by Set_Device_Name.
    void Get_Connection_Parameters(Connection_Parameters& record);
    void Set_Connection_Parameters(const Connection_Parameters& record);

    // The device whose properties the client follows.
    std::string Followed_Device() const { return Device_Name.Get(); }

protected:
    // Library callbacks.
    void serverConnected() override;
    void serverDisconnected(int exit_code) override;
    void newProperty(INDI::Property property) override;
    void updateProperty(INDI::Property property) override;
    void removeProperty(INDI::Property property) override;
    void removeDevice(INDI::BaseDevice device) override;
    void newMessage(INDI::BaseDevice device, int message_id) override;

    // What a kind of client adds. Property_Defined, Property_Updated and
    // Property_Removed see the properties of the followed device only;
    // updates of the connection properties that the shared part reports
    // (CONNECTION and the connection parameters) do not reach them.
    virtual void Forget_Properties() {}
    // A device of this client's kind can be connected: its DRIVER_INFO and
    // its CONNECTION switch are both known. Once for each device.
    virtual void Device_Announced(const INDI::BaseDevice& device);
    // After the CONNECTION switch of a device of this kind changed and 1100004
    // went out; forgets the cached properties when the device is not connected.
    virtual void Device_Connection_Changed(const INDI::BaseDevice& device);
    // Whether connection-parameter changes are reported (1100005, 1100006).
    virtual bool Reports_Connection_Parameters() const { return true; }
    virtual void Property_Defined(const INDI::Property&) {}
    virtual void Property_Updated(const INDI::Property&) {}
    virtual void Property_Removed(const INDI::Property&) {}

    // Ends the server connection and waits for the listening thread to stop
    // calling back. A derived client calls it first in its own destructor.
    void End_Connection();

    // A new event of this client's kind, or null when there is no window.
    Kvx_INDI_Event* New_Event(int id) const;
    void Post(Kvx_INDI_Event* event) const;
    [[noreturn]] void Throw_Error(const std::string& text) const { Helper->Throw_Error(text); }
    const std::string& Tag() const { return Helper->Tag; }

    wxEvtHandler* const Target_Window;
    const std::unique_ptr<indi_helper> Helper;
    Device_Name_Slot Device_Name;
    std::string Selected_Device;  // user-interface thread only
    std::atomic<bool> Quiet_Disconnect{false};

private:
    bool Handle_Connection_Property(const INDI::BaseDevice& device, const INDI::Property& property);
    // A device's report of a property, or a definition anew that changed it.
    void Take_Report(const INDI::BaseDevice& device, const INDI::Property& property);
    // Where the library is about to erase another device than the one the
    // server removed (library_devices.h): keeps that device to be released
    // with the others, and asks the server to describe it again.
    void Recover_Erased_Device(const INDI::BaseDevice& removed);
    // Lets go of the devices the library erased behind the client's back.
    void Release_Erased_Devices();

    // Set while the server connection is up, from serverConnected to the one
    // report of its end; the library may report an end more than once, or
    // for a connection that never came up.
    std::atomic<bool> Server_Up{false};
    // What the library has defined for the client (listening thread).
    Defined_Properties Defined;
    Definition_Requests Redefinitions;
    std::mutex Erased_Lock;
    std::vector<INDI::BaseDevice> Erased_Devices;
};

}  // namespace Korvinex_INDI
