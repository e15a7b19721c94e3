#pragma once
// A D-Bus session bus of the test program's own, and the toolkit's settings
// kept in the program.
//
// Without a bus named in DBUS_SESSION_BUS_ADDRESS, the first library that
// wants one (GIO for dconf, the accessibility bridge) starts one through
// dbus-launch, tied to the X display DISPLAY names at that moment: when that
// display ends (a private Xvfb stopped in a test's tear-down), the bus ends
// with it and GDBus ends the program with SIGTERM. A bus of the program's
// own ends only after the program.

#include <chrono>
#include <string>
#include <sys/types.h>

namespace kvx_test {

class Session_Bus {
public:
    Session_Bus() = default;
    ~Session_Bus() { Stop(); }
    Session_Bus(const Session_Bus&) = delete;
    Session_Bus& operator=(const Session_Bus&) = delete;

    // Starts dbus-daemon with the session configuration and waits at most
    // the limit for its address. Should the program end without Stop, the
    // kernel ends the bus after it. False, with the reason in error, when it
    // did not start.
    bool Start(std::chrono::milliseconds limit, std::string& error);

    // Stops the bus with the services it started, once GIO's connection to
    // it is closed: GDBus ends its program with SIGTERM when the session bus
    // it is connected to goes away. Call it when the toolkit has shut down.
    void Stop();

    const std::string& Address() const { return address_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// Sets up what a test program runs on before the toolkit starts: the
// toolkit's settings (GSettings) in memory, so that no test reads or writes
// the user's dconf database or another test's; no accessibility bridge, which
// would start a bus and a registry of its own; and, unless DBUS_SESSION_BUS_ADDRESS
// names one already (own-display starts one for each test), a session bus of
// the program's own in `bus`. False, with the reason in error, when the bus
// did not start.
bool Own_Session(Session_Bus& bus, std::string& error);

}  // namespace kvx_test
