/*
 * Runs commands, starts a server in the background, lists processes, writes to the control FIFO
 * and copies files, all on this computer through POSIX and Linux calls. Run and Start_Detached
 * share one convention: a program that cannot be started yields the shell's code 126 or 127, while
 * other system failures throw. Both process searches go through Read_Processes and differ in their
 * filter alone. Descriptors are held by a small owning class, so a throw on any path still closes
 * them.
 */
#include "indi/ui/local_server_host.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "indi/ui/private_files.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Takes the error number as an argument so that a caller can save errno first, before a later call
// changes it.
std::string System_Error(int error) {
    return std::strerror(error);
}

// Closes a file descriptor when it goes out of scope.
class Descriptor {
public:
    // A negative number means that nothing is held. Copying is deleted because two owners would
    // close the same descriptor twice.
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    void Close() { Reset(-1); }
    // Gives the descriptor up without closing it.
    void Release() { fd_ = -1; }
    // Closes the descriptor held so far before taking the new one. Do not pass the number already
    // held: it would be closed and then kept.
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// A pipe whose ends close on exec and when it goes out of scope.
struct Pipe {
    Pipe() {
        int fds[2];
        // With O_CLOEXEC a started program does not inherit the pipe ends themselves. Run gives
        // its child duplicates, and Start_Detached relies on the closing to learn that exec
        // succeeded.
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("Command failed: " + System_Error(errno));
        read_end.Reset(fds[0]);
        write_end.Reset(fds[1]);
    }
    Descriptor read_end;
    Descriptor write_end;
};

// The exit code a shell would give for a program that could not be started.
unsigned Start_Failure_Code(int error) {
    return error == ENOENT || error == ENOTDIR ? 127u : 126u;
}

// Separates errors that concern the program file, which callers turn into an exit code, from
// others such as EAGAIN or ENOMEM, for which they throw.
bool Is_Start_Failure(int error) {
    switch (error) {
        case ENOENT: case ENOTDIR: case EACCES: case ENOEXEC: case ELOOP: case ENAMETOOLONG:
        case EISDIR: case EPERM:
            return true;
        default:
            return false;
    }
}

unsigned Exit_Code(int status) {
    if (WIFEXITED(status)) return static_cast<unsigned>(WEXITSTATUS(status));
    // A program ended by a signal gives 128 plus the signal number, as in a shell: SIGKILL, which
    // is 9, gives 137.
    if (WIFSIGNALED(status)) return 128u + static_cast<unsigned>(WTERMSIG(status));
    return 255u;
}

// Pointers into the strings for exec; the strings must outlive them.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings) pointers.push_back(s.data());
    // exec finds the end of the list by this null pointer.
    pointers.push_back(nullptr);
    return pointers;
}

// This program's environment with the given entries set.
std::vector<std::string> Environment_With(const std::vector<std::string>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // The name is compared together with its equals sign. A change "TZ=UTC" replaces an entry
        // "TZ=CET", but a change "TZDIR=/x" does not, as "TZD" differs from "TZ=".
        const bool replaced = std::any_of(changes.begin(), changes.end(), [&](const std::string& c) {
            return c.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (!replaced) result.push_back(text);
    }
    result.insert(result.end(), changes.begin(), changes.end());
    return result;
}

// Where the shell would find a program named without a folder.
std::string Find_In_Path(const std::string& name) {
    // A name with a slash is returned untested; a wrong one shows up later as a failed execve.
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        // An empty part of PATH means the current folder. For "/bin:" the second round has start
        // and end both at 5 and tries "."; start then becomes 6 and the loop ends.
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::string();
}

// Waits for the child until the deadline; kills it when the deadline passes.
bool Wait_Child(pid_t pid, Clock::time_point deadline, int& status) {
    for (;;) {
        // WNOHANG makes this a poll, repeated every 2 ms, because waitpid has no time limit of its
        // own. A child that has already ended is reaped here even when the deadline has passed.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return true;
        if (done < 0 && errno != EINTR) return false;
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int Remaining_Ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Never negative, since poll takes a negative time-out as waiting without limit. A passed
    // deadline gives 0, which makes poll return at once.
    return static_cast<int>(std::max<long long>(0, std::min<long long>(left.count(), INT_MAX)));
}

}  // namespace

// Runs the program to its end and returns its exit code. What it prints is appended to output,
// which is not cleared first. Standard input is empty, and standard error is either joined to the
// output or dropped.
unsigned Local_Server_Host::Run(const std::vector<std::string>& args, std::string& output,
                                bool join_stderr) {
    if (args.empty() || args[0].empty()) throw std::runtime_error("Command failed: no program given");
    Pipe out;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicate made by dup2 does not close on exec, unlike the pipe end it comes from, so the
    // program keeps it as its standard output.
    posix_spawn_file_actions_adddup2(&actions, out.write_end.Get(), 1);
    if (join_stderr)
        posix_spawn_file_actions_adddup2(&actions, out.write_end.Get(), 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv_strings = args;
    std::vector<char*> argv = Pointers(argv_strings);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The read loop sees the end of the output only when every write end is closed, this program's
    // copy included. Left open, it would hold the loop until the deadline.
    out.write_end.Close();
    if (spawned != 0) {
        if (Is_Start_Failure(spawned)) return Start_Failure_Code(spawned);
        throw std::runtime_error("Command failed: " + System_Error(spawned));
    }

    // One deadline covers both reading the output and waiting for the exit, so the two together
    // stay within run_limit_.
    const Clock::time_point deadline = Clock::now() + run_limit_;
    std::vector<char> buffer(65536);
    size_t kept = 0;
    for (;;) {
        pollfd ready = {out.read_end.Get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, Remaining_Ms(deadline));
        if (polled < 0 && errno == EINTR) continue;
        if (polled == 0) {
            int status = 0;
            // The deadline given is the present moment, so a child still running is killed and
            // reaped at once.
            Wait_Child(pid, Clock::now(), status);
            throw std::runtime_error("Command did not end in time: " + args[0]);
        }
        const ssize_t got = ::read(out.read_end.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Output past Output_Limit is read and dropped rather than left in the pipe, where it
        // would block the program once the pipe was full. take is then 0 and the loop goes on.
        const size_t take = std::min(static_cast<size_t>(got), Output_Limit - kept);
        output.append(buffer.data(), take);
        kept += take;
    }
    int status = 0;
    if (!Wait_Child(pid, deadline, status))
        throw std::runtime_error("Command did not end in time: " + args[0]);
    return Exit_Code(status);
}

// Returns 0 once the program has been executed, not when it is ready for work. The exit code of
// the server itself is never seen here.
unsigned Local_Server_Host::Start_Detached(const std::vector<std::string>& args,
                                           const std::vector<std::string>& environment) {
    if (args.empty() || args[0].empty()) throw std::runtime_error("Command failed: no program given");
    // Searched before the fork, because the search allocates memory, which the child of a threaded
    // program must not do, and execve does not look in PATH. The argument and environment lists
    // are built early for the same reason.
    const std::string program = Find_In_Path(args[0]);
    if (program.empty()) return 127;
    std::vector<std::string> argv_strings = args;
    std::vector<char*> argv = Pointers(argv_strings);
    std::vector<std::string> env_strings = Environment_With(environment);
    std::vector<char*> envp = Pointers(env_strings);
    Pipe status;
    const int report = status.write_end.Get();

    // Started twice over, so that the server is nobody's child here and
    // lives on in a session of its own, as a program started in the
    // background by a shell does. Between fork and exec only calls that are
    // safe after fork are made.
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("Command failed: " + System_Error(errno));
    if (child == 0) {
        ::setsid();
        // The server is not the leader of the new session, so it cannot acquire a controlling
        // terminal by opening one.
        const pid_t server = ::fork();
        if (server == 0) {
            // The signal mask survives exec. Without this reset, a signal blocked in the calling
            // thread would stay blocked in the server.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            const int null_fd = ::open("/dev/null", O_RDWR);
            if (null_fd >= 0) {
                ::dup2(null_fd, 0);
                ::dup2(null_fd, 1);
                ::dup2(null_fd, 2);
                // A number of 2 or less means that the descriptor is itself one of the standard
                // streams and has to stay open.
                if (null_fd > 2) ::close(null_fd);
            }
            // None of this program's open files goes along with the server.
            ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
            ::execve(program.c_str(), argv.data(), envp.data());
            // Reached only when execve failed. The report pipe was marked to close on exec, not
            // closed, so it can still carry the error number, saved here before write can change
            // errno.
            const int error = errno;
            (void)!::write(report, &error, sizeof error);
            ::_exit(127);
        }
        if (server < 0) {
            const int error = errno;
            (void)!::write(report, &error, sizeof error);
        }
        ::_exit(0);
    }
    // With this copy closed, the read below meets the end of the pipe as soon as the server's copy
    // goes.
    status.write_end.Close();
    int child_status = 0;
    // Reaps the middle process, which exits right after the second fork, so that it does not
    // remain as a zombie.
    while (::waitpid(child, &child_status, 0) < 0 && errno == EINTR) {
    }
    // The report pipe closes without a word when the server's exec succeeded.
    int error = 0;
    // poll also counts a closed pipe as ready, so success and failure both end the wait. The read
    // then gives 0 bytes for success or a whole int for an error.
    pollfd ready = {status.read_end.Get(), POLLIN, 0};
    if (::poll(&ready, 1, 5000) <= 0) throw std::runtime_error("Command did not start in time: " + args[0]);
    const ssize_t got = ::read(status.read_end.Get(), &error, sizeof error);
    if (got == static_cast<ssize_t>(sizeof error)) {
        if (Is_Start_Failure(error)) return Start_Failure_Code(error);
        throw std::runtime_error("Command failed: " + System_Error(error));
    }
    return 0;
}

namespace {

// The processes of /proc that wanted keeps, in the order of their ids.
std::vector<Host_Process> Read_Processes(const std::function<bool(const Host_Process&)>& wanted) {
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) throw std::runtime_error("Unable to list processes (" + System_Error(errno) + ")");
    const uid_t me = ::geteuid();
    std::vector<Host_Process> found;
    std::vector<char> buffer(65536);
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::string folder = "/proc/" + name;
        Descriptor cmdline(::open((folder + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC));
        // A process may end between the listing and this open, so a failure here skips the entry
        // instead of failing the search.
        if (cmdline.Get() < 0) continue;
        size_t length = 0;
        while (length < buffer.size()) {
            const ssize_t got = ::read(cmdline.Get(), buffer.data() + length, buffer.size() - length);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            length += static_cast<size_t>(got);
        }
        Host_Process process;
        // The arguments are separated by zero bytes. For "ls", zero, "-l", zero the length is 6
        // and start goes 0, 3, 6. strnlen stops at length, so a command line cut off at the
        // buffer's size still gives its last piece.
        for (size_t start = 0; start < length;) {
            const char* begin = buffer.data() + start;
            const size_t size = ::strnlen(begin, length - start);
            process.args.emplace_back(begin, size);
            start += size + 1;
        }
        // Processes that have ended but not been reaped have no command line.
        if (process.args.empty()) continue;
        process.pid = std::stol(name);
        // The filter runs before the owner is looked up, so it can use pid and args but must not
        // rely on own.
        if (!wanted(process)) continue;
        struct stat owner;
        if (::stat(folder.c_str(), &owner) != 0) continue;
        process.own = owner.st_uid == me;
        found.push_back(std::move(process));
    }
    // readdir promises no order, so the ids are sorted as numbers here.
    std::sort(found.begin(), found.end(),
              [](const Host_Process& a, const Host_Process& b) { return a.pid < b.pid; });
    return found;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        line += word;
    }
    return line;
}

}  // namespace

// Matches the file name part of the first argument exactly: "/usr/bin/indiserver" is cut after
// position 8 and gives "indiserver". Without a slash, rfind gives npos, and adding 1 wraps to 0,
// so the whole word is compared. args[0] exists because Read_Processes drops empty command lines.
std::vector<Host_Process> Local_Server_Host::Find_Processes(const std::string& program) {
    return Read_Processes([&](const Host_Process& process) {
        const std::string& first = process.args[0];
        return first.substr(first.rfind('/') + 1) == program;
    });
}

// Searches the arguments joined by blanks, so the text may span several of them. This program is
// left out, as its own command line could contain the text too.
std::vector<Host_Process> Local_Server_Host::Find_Processes_Containing(const std::string& text) {
    const long me = static_cast<long>(::getpid());
    return Read_Processes([&](const Host_Process& process) {
        return process.pid != me && Joined(process.args).find(text) != std::string::npos;
    });
}

void Local_Server_Host::Write_Fifo(const std::string& path, const std::string& line) {
    // One write of at most PIPE_BUF bytes reaches the reader whole.
    if (line.size() > PIPE_BUF) throw std::runtime_error("The command for the INDI server is too long");
    // Without O_NONBLOCK the open would wait until some process reads the FIFO; with it, a missing
    // reader gives ENXIO at once. O_NOFOLLOW turns a symbolic link at the end of the path into
    // ELOOP.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENXIO) throw std::runtime_error("No INDI server reads the control FIFO " + path);
        if (error == ELOOP) throw std::runtime_error("The control FIFO " + path + " is not a FIFO of this user");
        throw std::runtime_error("Unable to open the control FIFO " + path + " (" + System_Error(error) + ")");
    }
    Descriptor fifo(fd);
    struct stat info;
    // Checks the opened descriptor, not the path, so what is tested is the very object written to,
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode) || info.st_uid != ::geteuid())
        throw std::runtime_error("The control FIFO " + path + " is not a FIFO of this user");
    // The line goes out exactly as given, with no line end added. As the descriptor does not
    // block, a full FIFO makes the write fail instead of waiting.
    const ssize_t written = ::write(fd, line.data(), line.size());
    if (written < 0)
        throw std::runtime_error("Unable to write to the control FIFO " + path + " (" + System_Error(errno) + ")");
    if (static_cast<size_t>(written) != line.size())
        throw std::runtime_error("Unable to write to the control FIFO " + path + " (short write)");
}

void Local_Server_Host::Copy_File(const std::string& from, const std::string& to) {
    // Without blocking: a FIFO or device where a file is expected is refused.
    Descriptor source(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (source.Get() < 0) throw std::runtime_error("Unable to read " + from + " (" + System_Error(errno) + ")");
    struct stat info;
    // The source is checked before the target is opened, so a refused source leaves the target
    // untouched.
    if (::fstat(source.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw std::runtime_error("Unable to read " + from + " (not a regular file)");
    if (static_cast<unsigned long long>(info.st_size) > Copy_Limit)
        throw std::runtime_error("Unable to read " + from + " (the file is too large)");
    Descriptor target(Open_Private_File(to));
    std::vector<char> buffer(16384);
    size_t copied = 0;
    for (;;) {
        const ssize_t got = ::read(source.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::runtime_error("Unable to read " + from + " (" + System_Error(errno) + ")");
        if (got == 0) break;
        copied += static_cast<size_t>(got);
        // Counted again while reading, because a file can grow after fstat, and some, such as
        // those in /proc, report a size of 0.
        if (copied > Copy_Limit) throw std::runtime_error("Unable to read " + from + " (the file is too large)");
        Write_All(target.Get(), buffer.data(), static_cast<size_t>(got), to);
    }
    // Closed by hand because close can report a late write error, which the destructor would
    // ignore. Release comes first so that the destructor does not close the same number again.
    const int fd = target.Get();
    target.Release();
    if (::close(fd) != 0) throw std::runtime_error("Unable to write " + to + " (" + System_Error(errno) + ")");
}
