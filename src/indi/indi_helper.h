#pragma once
// What the four INDI device clients (camera, focuser, filter wheel, mount) do
// alike: connecting to and leaving an INDI server, connecting, disconnecting
// and re-connecting a device, reading and applying a device's connection
// parameters, and turning the server and connection callbacks into the
// notifications 1100000 to 1100005. Each client owns one helper.
//
// The device operations run on the user-interface thread and work on the
// copies the client keeps of its devices (Records), never on the client
// library's own objects; the notification operations run on the client's
// listening thread and only queue events.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include <libindi/baseclient.h>
#include <libindi/basedevice.h>

#include "indi/connection_parameters.h"
#include "indi/device_records.h"
#include "indi/kvx_indi_event.h"

class wxEvtHandler;

namespace Korvinex_INDI {

// The name of the device a client follows. The user-interface thread writes
// it, the listening thread compares against it in every callback.
class Device_Name_Slot {
public:
    std::string Get() const;
    void Set(const std::string& name);
    bool Is(const char* name) const;

private:
    mutable std::mutex mutex_;
    std::string name_;
};

// The driver-interface flag of a device kind (0 mount, 1 camera, 2 filter
// wheel, 3 focuser); 0 for any other kind.
uint16_t Interface_Flag(int32_t device_kind);

class indi_helper {
public:
    indi_helper(INDI::BaseClient* client, wxEvtHandler* target_window, int32_t device_kind,
                std::string tag);
    virtual ~indi_helper() = default;
    indi_helper(const indi_helper&) = delete;
    indi_helper& operator=(const indi_helper&) = delete;

    const std::string Tag;
    INDI::BaseClient* const Client;
    wxEvtHandler* const Target_Window;
    const int32_t Device_Kind;

    // "Mount", "Camera", "Filter Wheel", "Focuser" or "Error".
    std::string Kind_Name() const;
    // Whether the device's driver-interface flags hold this client's kind.
    bool Is_Own_Kind(const INDI::BaseDevice& device) const;
    // Logs the text behind the tag in red and throws it without the tag.
    [[noreturn]] void Throw_Error(const std::string& text) const;

    // What the client keeps of the server's devices, filled by its callbacks.
    Device_Records Records;
    // How long a connect waits for a device's CONNECTION switch when the
    // server has not sent it yet.
    std::chrono::milliseconds Connection_Wait{std::chrono::seconds(5)};

    // User-interface thread.
    void Connect_Server(const std::string& host, int port);
    void Disconnect_Server(Device_Name_Slot& device_name);
    bool Is_Device_Connected(const std::string& name) const;
    void Watch_Device(const std::string& name, Device_Name_Slot& device_name);
    // Sends the connect request, built on the kept CONNECTION switch; throws
    // "Unable to connect to device: ..." when the switch does not come
    // within Connection_Wait, so that a request is never lost unsaid, and
    // at once, saying so, when the server removes the device or the server
    // connection ends before it came.
    void Connect_Device(const std::string& name, Device_Name_Slot& device_name);
    // Throws "Unable to disconnect from device: ..." at once when the
    // device's CONNECTION switch is not known.
    void Disconnect_Device(const std::string& name, Device_Name_Slot& device_name);
    void Get_Connection_Parameters(const std::string& name, Connection_Parameters& record);
    void Set_Connection_Parameters(const std::string& name, const Connection_Parameters& record);
    // The same for a device already found.
    void Read_Parameters(const INDI::BaseDevice& device, Connection_Parameters& record) const;
    void Apply_Parameters(const INDI::BaseDevice& device, const Connection_Parameters& record);

    // Listening thread: each queues one notification, or logs "Event pointer
    // is null: " and its code when the client has no window.
    void Server_Connected();
    void Server_Disconnected(int exit_code);
    void Device_Added(const std::string& name);
    void Device_Removed(const std::string& name);
    void On_Connection_Switch(const INDI::BaseDevice& device, const INDI::PropertySwitch& vector);
    void On_Parameter_Changed(const INDI::PropertySwitch& vector, const std::string& parameter);
    void On_Address_Changed(const INDI::PropertyText& vector, const std::string& parameter);

    // A new event of this client's kind; null, with the log line, when there
    // is no window to send it to.
    Kvx_INDI_Event* New_Event(int id, const char* code) const;
    // Hands the event to the window, which takes ownership.
    void Queue(Kvx_INDI_Event* event) const;

private:
    void Log(const std::string& text, int colour = 37) const;
    std::string Server_Text(const char* separator) const;
    void Apply_Serial(const INDI::BaseDevice& device, const Connection_Parameters& record);
    void Apply_Network(const INDI::BaseDevice& device, const Connection_Parameters& record);
    void Apply_Connection_Mode(const INDI::BaseDevice& device, const Connection_Parameters& record);
    // Sends the CONNECTION switch with CONNECT or DISCONNECT on.
    void Send_Connection(INDI::PropertySwitch connection, bool connect);
};

}  // namespace Korvinex_INDI
