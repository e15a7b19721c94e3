#pragma once
// What the tests of the focuser, filter wheel and mount clients share: a
// client of one kind with its recording window, following one device of the
// test's server, and bounded waits on the client's operations.

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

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
