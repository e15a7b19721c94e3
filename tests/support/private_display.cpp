#include "support/private_display.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/process.h"

// Last: the X headers define short macros (None, Status) that other headers
// use as names.
#include <X11/Xlib.h>

namespace kvx_test {

namespace {

// How long the server may take to start and to answer on a busy machine.
constexpr std::chrono::seconds Server_Limit{30};

// Reads the display number Xvfb writes to the pipe once it accepts clients;
// empty when it did not within the limit or ended first.
std::string Read_Display_Number(int fd) {
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + Server_Limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::string();
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::string();
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::string();
        if (c == '\n') return number;
        number += c;
    }
}

// Opens a connection to the server, waiting at most the limit: Xlib waits
// for the server's answer without one. A server that does not answer in
// time is killed, which ends the wait.
Display* Open_Within_Limit(const std::string& name, pid_t server) {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    Display* display = nullptr;
    std::thread opener([&] {
        Display* opened = XOpenDisplay(name.c_str());
        std::lock_guard<std::mutex> lock(mutex);
        display = opened;
        done = true;
        answered.notify_one();
    });
    bool in_time = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        in_time = answered.wait_for(lock, Server_Limit, [&] { return done; });
    }
    if (!in_time) ::kill(server, SIGKILL);
    opener.join();
    if (!in_time && display != nullptr) {
        XCloseDisplay(display);
        display = nullptr;
    }
    return display;
}

}  // namespace

void Private_Display::SetUp() {
    const std::string program = Find_Program("Xvfb");
    ASSERT_FALSE(program.empty()) << "Xvfb is not installed (package xvfb)";
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    // -noreset: the server keeps its state when its last client leaves, and
    // never makes a client that connects meanwhile wait for the reset.
    std::vector<std::string> args = {program,     "-displayfd", "3",   "-screen",    "0",   "1920x1080x24",
                                     "-nolisten", "tcp",        "-noreset", "+extension", "GLX"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only system calls from here on. The server writes its display
        // number to descriptor 3 (open across the exec).
        if (ends[1] == 3) {
            if (::fcntl(3, F_SETFD, 0) != 0) ::_exit(125);
        } else if (::dup2(ends[1], 3) != 3) {
            ::_exit(125);
        }
        // Killed by the kernel should the test program end without its
        // tear-down.
        if (!Become_Owned_Child(parent, "/dev/null", false)) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        FAIL() << "Xvfb could not be started";
    }
    pid_ = pid;
    const std::string number = Read_Display_Number(ends[0]);
    ::close(ends[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb named no display in time";
    const std::string name = ":" + number;
    connection_ = Open_Within_Limit(name, pid_);
    ASSERT_NE(connection_, nullptr) << "Xvfb did not answer on " << name;
    const char* old = std::getenv("DISPLAY");
    had_display_ = old != nullptr;
    if (had_display_) old_display_ = old;
    ::setenv("DISPLAY", name.c_str(), 1);
}

void Private_Display::TearDown() {
    if (had_display_)
        ::setenv("DISPLAY", old_display_.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
    if (connection_ != nullptr) {
        XCloseDisplay(connection_);
        connection_ = nullptr;
    }
    if (pid_ > 0) {
        // Asked to end, killed after a few seconds.
        Stop_Owned_Process(pid_, false);
        pid_ = -1;
    }
}

}  // namespace kvx_test
