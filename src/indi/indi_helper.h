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
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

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
    // Ends a connect that still waits for its switch, posting nothing.
    virtual ~indi_helper();
    indi_helper(const indi_helper&) = delete;
    indi_helper& operator=(const indi_helper&) = delete;

    const std::string Tag;
    INDI::BaseClient* const Client;
    wxEvtHandler* const Target_Window;
    const int32_t Device_Kind;

    // "Mount", "Camera", "Filter Wheel", "Focuser" or "Error".
    std::string Kind_Name() const;
    // Whether the device's driver-interface flags hold this client's kind:
    // those of its DRIVER_INFO, or, while the library holds none for it,
    // those the records kept.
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
    // Sends the connect request, built on the kept CONNECTION switch. A
    // request is never lost unsaid: when the server has removed the device
    // or the server connection has ended, it is refused at once ("Unable to
    // connect to device: ...", thrown). When the server has not sent the
    // switch yet, the request waits for it (up to Connection_Wait) on a
    // thread of its own, never on the caller's, and is sent once the switch
    // comes; a refusal then (the switch did not come in time, the device or
    // the server went) comes as the notification 1100043 with its text. A
    // client without a window waits on the caller's thread and throws it.
    // A new connect ends a wait still under way, which then posts nothing.
    void Connect_Device(const std::string& name, Device_Name_Slot& device_name);
    // Ends a connect that still waits for its switch; it posts nothing.
    void Stop_Connect_Wait();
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
    // The refusal of a connect whose wait ended so; empty when the switch came.
    static std::string Connect_Refusal(const std::string& name, Connection_Wait_End end);

    // The connect waiting for its device's CONNECTION switch, if any.
    std::thread Connect_Waiter;
    std::atomic<bool> Connect_Cancelled{false};
};

}  // namespace Korvinex_INDI
