/*
 * Does the connection work that the device clients share: it opens and closes the server link,
 * sends connect and disconnect requests, and turns callbacks into window events. A request is
 * built on the CONNECTION switch looked up in Records. If a client with a window has no such
 * switch yet, Connect_Device leaves the wait to the Connect_Waiter thread, which later sends the
 * request or queues a refusal. Stop_Connect_Wait has to finish before another wait starts or the
 * helper is destroyed, since that thread uses the helper's members. Events are made by New_Event
 * and handed over by Queue.
 */
#include "indi/indi_helper.h"

#include <sstream>
#include <stdexcept>
#include <utility>
#include <wx/event.h>

#include <libindi/indidevapi.h>

#include "core/log.h"
#include "core/notify.h"

namespace Korvinex_INDI {

// Returns a copy made under the lock; a reference would let the caller read the text while Set
// rewrites it.
std::string Device_Name_Slot::Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return name_;
}

void Device_Name_Slot::Set(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = name;
}

// Compares under the lock without copying. A null name matches nothing, not even an empty slot.
bool Device_Name_Slot::Is(const char* name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return name != nullptr && name_ == name;
}

// The result is a bit mask to test against a device's interface flags. Is_Own_Kind takes 0 as
// belonging to no client.
uint16_t Interface_Flag(int32_t device_kind) {
    switch (device_kind) {
        case INDI_Kind_Mount: return INDI::BaseDevice::TELESCOPE_INTERFACE;
        case INDI_Kind_Camera: return INDI::BaseDevice::CCD_INTERFACE;
        case INDI_Kind_Filter_Wheel: return INDI::BaseDevice::FILTER_INTERFACE;
        case INDI_Kind_Focuser: return INDI::BaseDevice::FOCUSER_INTERFACE;
        default: return 0;
    }
}

// Both pointers are kept and never deleted here, so client and window must stay alive for as long
// as the helper, and its waiting thread, can use them.
indi_helper::indi_helper(INDI::BaseClient* client, wxEvtHandler* target_window, int32_t device_kind,
                         std::string tag)
    : Tag(std::move(tag)), Client(client), Target_Window(target_window), Device_Kind(device_kind) {}

// Destroying a std::thread that is still joinable terminates the program, so the wait is ended and
// joined first.
indi_helper::~indi_helper() { Stop_Connect_Wait(); }

std::string indi_helper::Kind_Name() const {
    switch (Device_Kind) {
        case INDI_Kind_Mount: return "Mount";
        case INDI_Kind_Camera: return "Camera";
        case INDI_Kind_Filter_Wheel: return "Filter Wheel";
        case INDI_Kind_Focuser: return "Focuser";
        default: return "Error";
    }
}

// The flags are tested as bits, so a device that offers several interfaces, such as a camera with
// a built-in filter wheel, counts as the own kind of more than one client.
bool indi_helper::Is_Own_Kind(const INDI::BaseDevice& device) const {
    const uint16_t flag = Interface_Flag(Device_Kind);
    if (flag == 0) return false;
    // A device the library builds anew has no DRIVER_INFO until the
    // description reaches it; the records still have the one kept before.
    if (!device.getProperty("DRIVER_INFO").isValid())
        return device.getDeviceName() != nullptr && (Records.Driver_Interface(device.getDeviceName()) & flag) != 0;
    return (device.getDriverInterface() & flag) != 0;
}

void indi_helper::Log(const std::string& text, int colour) const {
    Log_Line(Tag + text, colour);
}

void indi_helper::Throw_Error(const std::string& text) const {
    Log(text, 31);
    throw std::runtime_error(text);
}

// Gives an empty text while no host is set. With host localhost, port 7624 and the separator " on
// " it gives "localhost on 7624".
std::string indi_helper::Server_Text(const char* separator) const {
    const char* host = Client->getHost();
    if (host == nullptr || *host == '\0') return std::string();
    std::ostringstream text;
    text << host << separator << Client->getPort();
    return text.str();
}

// ---- Server and device operations (user-interface thread) ----

void indi_helper::Connect_Server(const std::string& host, int port) {
    if (Target_Window != nullptr)
        Log("Connecting to " + host + " on port " + std::to_string(port));
    else
        Log("Connected to temporary INDI server");
    // Built once, because a refused port and a failed connection are reported with the same text.
    const std::string failure =
        "Failed connection: " + host + " on " + std::to_string(port) + " failed, check host and port";
    // A port the network cannot carry is refused before the library folds it
    // into 16 bits and tries another server.
    if (host.empty() || port < 1 || port > 65535) Throw_Error(failure);
    // The server must be set before connectServer, which takes its host and port from there. The
    // range check above makes the cast exact.
    Client->setServer(host.c_str(), static_cast<unsigned int>(port));
    if (!Client->connectServer()) Throw_Error(failure);
}

void indi_helper::Disconnect_Server(Device_Name_Slot& device_name) {
    if (Target_Window != nullptr) {
        // The name is cleared before the link is closed, so callbacks that still arrive no longer
        // match a followed device. A client without a window keeps its name.
        const std::string server = Server_Text(" port ");
        device_name.Set(std::string());
        Log("Disconnecting from " + server);
    } else {
        Log("Temporary INDI server disconnected");
    }
    Client->disconnectServer(0);
}

bool indi_helper::Is_Device_Connected(const std::string& name) const {
    return !name.empty() && Records.Is_Connected(name);
}

// Needs both elements to be present and sends nothing if either is missing.
void indi_helper::Send_Connection(INDI::PropertySwitch connection, bool connect) {
    INDI::WidgetView<ISwitch>* on = connection.findWidgetByName("CONNECT");
    INDI::WidgetView<ISwitch>* off = connection.findWidgetByName("DISCONNECT");
    if (on == nullptr || off == nullptr) return;
    // Every element goes off first, because the vector can still carry an older choice.
    // Watch_Device passes the same vector twice, first for DISCONNECT and then for CONNECT, and
    // each request must have just one element on.
    connection.reset();
    (connect ? on : off)->setState(ISS_ON);
    Client->sendNewSwitch(connection);
}

void indi_helper::Watch_Device(const std::string& name, Device_Name_Slot& device_name) {
    Log("Watching Device: " + name);
    // Re-connecting a connected device makes the driver send all its
    // properties again, this time to this client too.
    if (Is_Device_Connected(name)) {
        // A limit of zero only looks the switch up, so the user-interface thread is not held. A
        // device that is not connected gets no request here and is merely noted as followed.
        const INDI::PropertySwitch connection = Records.Connection_Switch(name, std::chrono::milliseconds(0));
        if (connection.isValid()) {
            Send_Connection(connection, false);
            Send_Connection(connection, true);
        }
    }
    device_name.Set(name);
}

// Found and Cancelled give an empty text, as neither is a refusal. Timed_Out leaves the switch
// statement and takes the final return.
std::string indi_helper::Connect_Refusal(const std::string& name, Connection_Wait_End end) {
    const std::string refused = "Unable to connect to device: " + name;
    switch (end) {
        case Connection_Wait_End::Found:
        case Connection_Wait_End::Cancelled: return std::string();
        case Connection_Wait_End::Server_Lost:
            return refused + ", the connection to the INDI server was lost. INDI services are no longer available.";
        case Connection_Wait_End::Device_Removed: return refused + ", the INDI server has removed the device.";
        case Connection_Wait_End::Timed_Out: break;
    }
    return refused + ", the INDI server has not described how to connect it. Please try again.";
}

void indi_helper::Stop_Connect_Wait() {
    if (!Connect_Waiter.joinable()) return;
    // The flag is set before the wake-up; the other way round, the waiter could wake, find no
    // cancellation and go back to sleep. The join then blocks until the thread is done, so this
    // must not be called from the waiter itself.
    Connect_Cancelled = true;
    Records.Wake_Waits();
    Connect_Waiter.join();
}

void indi_helper::Connect_Device(const std::string& name, Device_Name_Slot& device_name) {
    Log("Processing connection to: " + name);
    device_name.Set(name);
    // Besides dropping the earlier request, this leaves Connect_Waiter empty; assigning a new
    // thread to one that is still joinable would terminate the program.
    Stop_Connect_Wait();
    // A server may describe a device before it sends the device's CONNECTION
    // switch; a connect can only be sent in that switch.
    Connection_Wait_End end = Connection_Wait_End::Timed_Out;
    // With a window the first look does not wait at all, which keeps the interface responsive.
    // Without one the caller itself waits, up to Connection_Wait, 5 seconds unless changed.
    const auto limit = Target_Window != nullptr ? std::chrono::milliseconds(0) : Connection_Wait;
    const INDI::PropertySwitch connection = Records.Connection_Switch(name, limit, &end);
    if (end == Connection_Wait_End::Found) {
        Send_Connection(connection, true);
        return;
    }
    // Only a timeout in a client with a window goes on to the background wait. A lost server or a
    // removed device is thrown at once, since waiting could not bring the switch.
    if (end != Connection_Wait_End::Timed_Out || Target_Window == nullptr) Throw_Error(Connect_Refusal(name, end));
    // The switch may still come. The wait ends early when it no longer can.
    Connect_Cancelled = false;
    // The name and the limit are copied because the thread outlives this call and a reference to
    // the argument would dangle. The members reached through this remain valid since the
    // destructor joins the thread. Connect_Cancelled can be cleared just before because the
    // previous waiter has already been joined and cannot miss its cancellation.
    Connect_Waiter = std::thread([this, name, wait = Connection_Wait] {
        Connection_Wait_End ended = Connection_Wait_End::Timed_Out;
        const INDI::PropertySwitch found = Records.Connection_Switch(name, wait, &ended, &Connect_Cancelled);
        if (ended == Connection_Wait_End::Cancelled) return;
        if (ended == Connection_Wait_End::Found) {
            Send_Connection(found, true);
            return;
        }
        // The refusal is logged and queued, not thrown: an exception that leaves a thread's
        // function terminates the program.
        const std::string refusal = Connect_Refusal(name, ended);
        Log(refusal, 31);
        Kvx_INDI_Event* event = New_Event(INDI_Connect_Refused, "A8");
        if (event == nullptr) return;
        event->SetString(Kvx_Event_Text(refusal));
        event->Text_1 = Kvx_Event_Text(name);
        // The number tells the window why the connect failed, while the text is for the user and
        // Text_1 names the device. The last branch stands for the timeout, the only end left at
        // this point.
        event->SetInt(ended == Connection_Wait_End::Server_Lost      ? Connect_Server_Lost
                      : ended == Connection_Wait_End::Device_Removed ? Connect_Device_Removed
                                                                     : Connect_Timed_Out);
        Queue(event);
    });
}

void indi_helper::Disconnect_Device(const std::string& name, Device_Name_Slot& device_name) {
    Log("Processing disconnection from: " + name);
    device_name.Set(name);
    // Looks without waiting. Without the switch there is nothing to build the request on, so the
    // call throws.
    const INDI::PropertySwitch connection = Records.Connection_Switch(name, std::chrono::milliseconds(0));
    if (!connection.isValid())
        Throw_Error("Unable to disconnect from device: " + name + ", the INDI server has not described its connection.");
    Send_Connection(connection, false);
}

// ---- Notifications (listening thread) ----

Kvx_INDI_Event* indi_helper::New_Event(int id, const char* code) const {
    // Callers must test for null before filling in the event; code serves only to identify the
    // notification in the log.
    if (Target_Window == nullptr) {
        Log(std::string("Event pointer is null: ") + code);
        return nullptr;
    }
    return New_INDI_Event(id, Device_Kind);
}

void indi_helper::Queue(Kvx_INDI_Event* event) const {
    // QueueEvent may be called from a thread other than the window's, which handles the event
    // later. The caller must not touch the event after this.
    if (event != nullptr) Target_Window->QueueEvent(event);
}

void indi_helper::Server_Connected() {
    Kvx_INDI_Event* event = New_Event(INDI_Server_Connected, "A1");
    if (event == nullptr) return;
    Log("Connected to INDI Server");
    event->SetString(Kvx_Event_Text(Server_Text(" on ")));
    Queue(event);
}

void indi_helper::Server_Disconnected(int exit_code) {
    Kvx_INDI_Event* event = New_Event(INDI_Server_Disconnected, "A2");
    // The null test comes before the log line, so a client without a window logs only the text
    // from New_Event.
    if (event == nullptr) return;
    Log("Disconnected server, exit code was: " + std::to_string(exit_code));
    event->SetString(Kvx_Event_Text(Server_Text(" on ")));
    event->Exit_Code = exit_code;
    Queue(event);
}

void indi_helper::Device_Added(const std::string& name) {
    Kvx_INDI_Event* event = New_Event(INDI_Device_Added, "A3");
    if (event == nullptr) return;
    Log("INDI Added " + Kind_Name() + " Device " + name);
    event->SetString(Kvx_Event_Text(name));
    Queue(event);
}

void indi_helper::Device_Removed(const std::string& name) {
    Kvx_INDI_Event* event = New_Event(INDI_Device_Removed, "A4");
    if (event == nullptr) return;
    Log("INDI Removed " + Kind_Name() + " Device " + name);
    event->SetString(Kvx_Event_Text(name));
    Queue(event);
}

void indi_helper::On_Connection_Switch(const INDI::BaseDevice& device,
                                       const INDI::PropertySwitch& vector) {
    Kvx_INDI_Event* event = New_Event(INDI_Device_Connection, "A5");
    if (event == nullptr) return;
    // The number is 0 for connected and 1 for not connected, the reverse of the usual truth value.
    event->SetInt(device.isConnected() ? 0 : 1);
    event->SetString(Kvx_Event_Text(vector.getDeviceName()));
    Queue(event);
}

void indi_helper::On_Parameter_Changed(const INDI::PropertySwitch& vector,
                                       const std::string& parameter) {
    Kvx_INDI_Event* event = New_Event(INDI_Parameter_Changed, "A6");
    if (event == nullptr) return;
    const ISwitchVectorProperty* switches = vector.getSwitch();
    // Answers -1 when no element is on, so the index is tested before it is used. With parameter
    // "Baud" and element "9600" on, the text starts "Baud changed to 9600 for device".
    const int on = IUFindOnSwitchIndex(switches);
    // A vector with no element on (a driver in the middle of a change) says so.
    const std::string value = on >= 0 ? switches->sp[on].name : "none";
    event->SetString(Kvx_Event_Text(parameter + " changed to " + value + " for device " +
                                     vector.getDeviceName()));
    Queue(event);
}

void indi_helper::On_Address_Changed(const INDI::PropertyText& vector, const std::string& parameter) {
    Kvx_INDI_Event* event = New_Event(INDI_Parameter_Changed, "A7");
    if (event == nullptr) return;
    const ITextVectorProperty* texts = vector.getText();
    std::string text;
    // The text stays empty for a vector that is neither of the two named here, and the event is
    // queued all the same.
    if (vector.isNameMatch("DEVICE_PORT")) {
        // The count is tested before element 0 is read, and a null text becomes an empty one
        // because adding a null pointer to a string is undefined.
        const char* port = texts->ntp > 0 && texts->tp[0].text ? texts->tp[0].text : "";
        text = parameter + " changed to " + port + " for device " + vector.getDeviceName();
    } else if (vector.isNameMatch("DEVICE_ADDRESS")) {
        // The elements are found by name, so their order in the vector does not matter. If one is
        // missing, the event carries an error text in place of the address.
        const IText* address = IUFindText(texts, "ADDRESS");
        const IText* port = IUFindText(texts, "PORT");
        if (address != nullptr && port != nullptr)
            text = parameter + " change to IP=" + (address->text ? address->text : "") +
                   " Port=" + (port->text ? port->text : "");
        else
            text = "Error getting IP or Port, IUFindText is null";
    }
    event->SetString(Kvx_Event_Text(text));
    Queue(event);
}

}  // namespace Korvinex_INDI
