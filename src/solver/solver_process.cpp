/*
 * Spawns a program with its output on a pipe and polls that pipe together with a second one that
 * Stop writes to, so a waiting run wakes at once. The run finishes when the output closes, the
 * limit passes or Stop is called; the last two go through End_Child. The child is collected only
 * after its group has been signalled, because an uncollected child keeps its process id from being
 * reused.
 */
#include "solver/solver_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Korvinex_INDI {

namespace {

using Clock = std::chrono::steady_clock;

// Closes a descriptor when it goes out of scope.
struct Fd {
    // -1 means nothing to close, so an early Close is not repeated by the destructor.
    int fd = -1;
    ~Fd() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Spawn failures that mean "this path names no program we can run": the
// run then simply prints nothing.
bool Is_Not_Runnable(int error) {
    switch (error) {
        case ENOENT:
        case EACCES:
        case ENOEXEC:
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
        case EISDIR:
        case ETXTBSY:
        case EPERM:
            return true;
        default:
            return false;
    }
}

// The child has ended (it is at most a zombie, so its group id is still
// ours); the status is not collected.
bool Has_Ended(pid_t pid) {
    siginfo_t info{};
    // With WNOHANG the call also succeeds while the child still runs; a process id left at zero is
    // what tells the two apart.
    info.si_pid = 0;
    const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    // ECHILD means there is no child left to wait for, which counts as ended so that the waiting
    // loops finish.
    if (r < 0) return errno == ECHILD;
    return info.si_pid == pid;
}

void Reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

Solver_Process::Solver_Process() {
    int fds[2];
    // Non-blocking, so the write in Stop cannot hang on a full pipe. When no pipe can be made both
    // ends stay -1 and Run throws.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wake_read_ = fds[0];
        wake_write_ = fds[1];
    }
}

Solver_Process::~Solver_Process() {
    std::lock_guard<std::mutex> guard(wake_lock_);
    if (wake_read_ >= 0) ::close(wake_read_);
    if (wake_write_ >= 0) ::close(wake_write_);
    wake_read_ = wake_write_ = -1;
}

void Solver_Process::Stop() {
    // The flag is set before the byte is written, so a run woken by the byte finds it set. The
    // byte is not read back, which keeps the pipe readable for later polls.
    stopped_.store(true);
    std::lock_guard<std::mutex> guard(wake_lock_);
    if (wake_write_ >= 0) (void)!::write(wake_write_, "x", 1);
}

void Solver_Process::End_Child(pid_t pid) {
    ::kill(-pid, SIGTERM);
    const Clock::time_point grace = Clock::now() + std::chrono::milliseconds(1000);
    while (!Has_Ended(pid) && Clock::now() < grace)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Whatever the program started goes with it.
    ::kill(-pid, SIGKILL);
    // Comes after the last kill: once collected, the process id could belong to another process.
    Reap(pid);
}

std::string Solver_Process::Run(const std::vector<std::string>& args,
                                std::chrono::milliseconds limit) {
    std::string output;
    if (args.empty() || stopped_.load()) return output;
    if (wake_read_ < 0) throw std::runtime_error("popen() failed!");

    Fd out_read, out_write;
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("popen() failed!");
        out_read.fd = fds[0];
        out_write.fd = fds[1];
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) throw std::runtime_error("popen() failed!");
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        throw std::runtime_error("popen() failed!");
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicate on descriptor 1 stays open across the exec, while the pipe's own descriptors
    // close there.
    posix_spawn_file_actions_adddup2(&actions, out_write.fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Its own process group, no blocked signals and the usual dispositions,
    // whatever the calling thread had.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, s);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    // The argument pointers point into this copy, so it must stay unchanged until the spawn
    // returns.
    std::vector<std::string> strings = args;
    std::vector<char*> argv;
    argv.reserve(strings.size() + 1);
    for (std::string& s : strings) argv.push_back(&s[0]);
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While this process held the write end, the read below would not see the end of the output.
    out_write.Close();
    if (spawned != 0) {
        if (Is_Not_Runnable(spawned)) return output;
        throw std::runtime_error("popen() failed!");
    }
    pid_.store(pid);

    const bool limited = limit.count() > 0;
    const Clock::time_point deadline = Clock::now() + limit;
    char buffer[4096];
    bool ended_early = false;
    while (!ended_early) {
        if (stopped_.load()) {
            ended_early = true;
            break;
        }
        // -1 lets poll wait without a time limit; Stop can still wake it.
        int wait_ms = -1;
        if (limited) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                timed_out_.store(true);
                ended_early = true;
                break;
            }
            wait_ms = static_cast<int>(left.count());
        }
        pollfd ready[2] = {{out_read.fd, POLLIN, 0}, {wake_read_, POLLIN, 0}};
        const int polled = ::poll(ready, 2, wait_ms);
        if (polled < 0) {
            if (errno == EINTR) continue;
            ended_early = true;
            break;
        }
        if (polled == 0) continue;  // the limit is checked at the top
        // Tested before the output, so a Stop takes effect even while the program keeps printing.
        if (ready[1].revents != 0) {
            ended_early = true;
            break;
        }
        const ssize_t got = ::read(out_read.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // Zero comes once every holder of the write end has closed it, including processes the
        // program started.
        if (got <= 0) break;
        // With 1048000 bytes held, a block of 4096 adds its first 576 and the rest is dropped.
        if (output.size() < Output_Limit)
            output.append(buffer, std::min(static_cast<size_t>(got), Output_Limit - output.size()));
    }

    if (ended_early) {
        End_Child(pid);
    } else {
        // The output is closed; the program may still be finishing.
        while (!Has_Ended(pid)) {
            if (stopped_.load() || (limited && Clock::now() >= deadline)) {
                // A run ended by Stop is not marked as timed out, even when its limit has passed
                // as well.
                if (!stopped_.load()) timed_out_.store(true);
                ::kill(-pid, SIGTERM);
                End_Child(pid);
                pid_.store(-1);
                return output;
            }
            // Pauses up to 20 ms between two looks at the child; a Stop cuts the pause short.
            pollfd wake = {wake_read_, POLLIN, 0};
            ::poll(&wake, 1, 20);
        }
        // Nothing the program left behind lives on.
        ::kill(-pid, SIGKILL);
        Reap(pid);
    }
    pid_.store(-1);
    return output;
}

}  // namespace Korvinex_INDI
