#include "support/session_bus.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/process.h"

namespace kvx_test {

bool Session_Bus::Start(std::chrono::milliseconds limit, std::string& error) {
    const std::string program = Find_Program("dbus-daemon");
    if (program.empty()) {
        error = "dbus-daemon is not installed (package dbus-daemon)";
        return false;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // An abstract socket, which leaves no file behind however the bus ends.
    const std::string listen =
        "--address=unix:abstract=/tmp/kvx-test-bus-" + std::to_string(getpid()) + "-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    std::vector<std::string> args = {program, "--session", "--nofork", "--nopidfile", listen, "--print-address=3"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (pid == 0) {
        // Only system calls from here on. The address goes to descriptor 3
        // (open across the exec); the bus's own messages are dropped.
        if (ends[1] == 3) {
            if (fcntl(3, F_SETFD, 0) != 0) _exit(125);
        } else if (dup2(ends[1], 3) != 3) {
            _exit(125);
        }
        // A process group of its own (the services it starts belong to it),
        // and killed by the kernel once this program has ended.
        if (!Become_Owned_Child(parent, "/dev/null", false)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(ends[1]);
    std::string named;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    while (named.empty() || named.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                               std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{ends[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[256];
        const ssize_t n = read(ends[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended = true;
            break;
        }
        named.append(buffer, static_cast<size_t>(n));
    }
    close(ends[0]);
    while (!named.empty() && (named.back() == '\n' || named.back() == '\r')) named.pop_back();
    if (named.empty()) {
        error = ended ? "dbus-daemon ended at start" : "dbus-daemon named no address in time";
        Stop_Owned_Process(pid, true);
        return false;
    }
    pid_ = pid;
    address_ = named;
    return true;
}

void Session_Bus::Stop() {
    if (pid_ <= 0) return;
    // The program's shared connection to the session bus, if any: made now
    // otherwise, which costs a moment on a bus that runs.
    if (GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    Stop_Owned_Process(pid_, true);
    pid_ = -1;
}

bool Own_Session(Session_Bus& bus, std::string& error) {
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (named != nullptr && *named != '\0') return true;
    // Generous: a sanitized run on a loaded machine starts slowly.
    if (!bus.Start(std::chrono::seconds(30), error)) return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    return true;
}

}  // namespace kvx_test
