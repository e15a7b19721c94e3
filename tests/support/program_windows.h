#pragma once
// The windows of a program a test started, found and closed from outside
// through X (xdotool for the search, a WM_DELETE_WINDOW message to close) on
// the private server they run on (tests/support/private_display.h).
#include <X11/Xlib.h>
#include <sys/types.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "support/private_display.h"
#include "support/process.h"

namespace kvx_test {

inline std::vector<unsigned long> Windows_Of(pid_t pid) {
    const auto found =
        Run_Process({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, {}, 10000);
    std::vector<unsigned long> windows;
    std::istringstream lines(found.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            windows.push_back(std::stoul(line));
    return windows;
}

inline std::string Window_Name(unsigned long window) {
    auto name = Run_Process({"xdotool", "getwindowname", std::to_string(window)}, {}, 10000).output;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

// Asks a window to close as a window manager does (WM_DELETE_WINDOW): no
// keyboard focus is involved, so tests running side by side cannot disturb it.
// Sent through the private server's connection, kept open while it runs.
inline bool Close_Window(unsigned long window) {
    Display* display = Private_Display::Connection();
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    // Delivered (and any error about it reported) before the test goes on.
    XSync(display, False);
    return sent != 0;
}

}  // namespace kvx_test
