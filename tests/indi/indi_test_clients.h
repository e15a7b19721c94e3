#pragma once
// What the tests of the focuser, filter wheel and mount clients share: a
// client of one kind with its recording window, following one device of the
// test's server, and bounded waits on the client's operations.

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <libindi/baseclient.h>
#include <libindi/indipropertynumber.h>
#include <libindi/indipropertyswitch.h>
#include <libindi/indipropertytext.h>

#include "indi/indi_event_recorder.h"
#include "support/indi_server.h"

namespace kvx_test {

// Calls until the call stops throwing, or the limit passes; true when it
// came through.
inline bool Wait_Until_Works(const std::function<void()>& call,
                             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return Wait_Until(
        [&] {
            try {
                call();
                return true;
            } catch (const std::exception&) {
                return false;
            }
        },
        limit);
}

// The text of the std::runtime_error the call throws; empty when it throws
// nothing.
inline std::string Failure_Of(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return std::string();
}

// Send one element of a device's property in a property of the test's own,
// as the program sends its requests: the client library's own objects (which
// the library's send-by-name calls write into) are rewritten and freed on the
// library's thread, so a test never writes into them either. A driver takes
// a vector that names only some of its elements.
inline void Send_Number(INDI::BaseClient& client, const char* device, const char* property, const char* element,
                        double value) {
    INDI::PropertyNumber request(1);
    request[0].fill(element, element, "%g", 0, 0, 0, value);
    request.fill(device, property, property, "", IP_RW, 0, IPS_IDLE);
    client.sendNewNumber(request);
}
inline void Send_Text(INDI::BaseClient& client, const char* device, const char* property, const char* element,
                      const char* text) {
    INDI::PropertyText request(1);
    request[0].fill(element, element, text);
    request.fill(device, property, property, "", IP_RW, 0, IPS_IDLE);
    client.sendNewText(request);
}
// The element switched on.
inline void Send_Switch(INDI::BaseClient& client, const char* device, const char* property, const char* element) {
    INDI::PropertySwitch request(1);
    request[0].fill(element, element, ISS_ON);
    request.fill(device, property, property, "", IP_RW, ISR_ATMOST1, 0, IPS_IDLE);
    client.sendNewSwitch(request);
}

// A client (made with its window) connected to the server, following the
// device, which it connected.
template <class Client>
struct Following {
    template <class... Extra>
    Following(const Indi_Test_Server& server, const std::string& device, Extra... extra)
        : client(std::make_unique<Client>(&window, extra...)) {
        client->Connect_Server(server.Host(), server.Port());
        if (!window.Wait_For(INDI_Device_Added, device)) return;
        client->Set_Device_Name(device);
        client->Watch_Device(device);
        client->Connect_Device(device);
        ready = window.Wait_For_Match([&](const Kvx_INDI_Event& e) {
            return e.GetId() == INDI_Device_Connection && e.GetInt() == 0 && e.GetString() == device;
        }) != nullptr;
    }
    INDI_Event_Recorder window;
    std::unique_ptr<Client> client;
    bool ready = false;
};

}  // namespace kvx_test
