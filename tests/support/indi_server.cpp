#include "support/indi_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/process.h"

extern char** environ;

namespace kvx_test {

namespace {

using Clock = std::chrono::steady_clock;

bool Answers(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

}  // namespace

int Indi_Test_Server::Free_Port() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

Indi_Test_Server::Indi_Test_Server(const std::vector<std::string>& drivers) : Indi_Test_Server(drivers, 0) {}

Indi_Test_Server::Indi_Test_Server(const std::vector<std::string>& drivers, int first_port) {
    char pattern[] = "/tmp/kvx_indi_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        error_ = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    folder_ = pattern;
    fifo_ = folder_ + "/fifo";
    socket_ = folder_ + "/socket";
    log_ = folder_ + "/server.log";
    if (mkfifo(fifo_.c_str(), 0600) != 0) {
        error_ = std::string("mkfifo: ") + std::strerror(errno);
        return;
    }
    // Another program may take the free port between the look-up and the
    // server's bind; the server then ends and another port is tried.
    for (int attempt = 0; attempt < 5 && !Started(); ++attempt)
        Start_Once(drivers, attempt == 0 && first_port > 0 ? first_port : Free_Port());
}

bool Indi_Test_Server::Start_Once(const std::vector<std::string>& drivers, int port) {
    const std::string program = Find_Program("indiserver");
    if (program.empty()) {
        error_ = "indiserver is not installed (package indi-bin)";
        return false;
    }
    port_ = port;
    std::vector<std::string> args = {program, "-v", "-p", std::to_string(port_), "-u", socket_,
                                     "-f", fifo_};
    args.insert(args.end(), drivers.begin(), drivers.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The drivers keep their configuration files under $HOME/.indi: each
    // server gets the private folder as its home, so that no test reads or
    // changes the user's files or another test's.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "HOME=", 5) != 0) environment.emplace_back(*entry);
    environment.push_back("HOME=" + folder_);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        // Its own process group, so that the server and its drivers end
        // together; and the end of the test program ends it.
        if (!Become_Owned_Child(parent, log_.c_str(), true)) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    setpgid(pid, pid);
    const std::string listening = "listening to port " + std::to_string(port_) + " on fd";
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < deadline) {
        if (Has_Ended(pid)) {
            error_ = "indiserver ended at start: " + Log_Text();
            return false;
        }
        // A server that could not bind the port (another took it after the
        // look-up) still starts its drivers before it ends, and the port
        // answers all the while: only its own log tells that it listens.
        if (Log_Text().find(listening) != std::string::npos && Answers(port_)) {
            pid_ = pid;
            error_.clear();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    error_ = "indiserver did not answer on port " + std::to_string(port_);
    return false;
}

Indi_Test_Server::~Indi_Test_Server() {
    Stop();
    if (folder_.empty()) return;
    // With the drivers' configuration folder in it.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void Indi_Test_Server::Stop() {
    if (pid_ <= 0) return;
    const pid_t pid = pid_;
    pid_ = -1;
    Stop_Owned_Process(pid, true);
}

bool Indi_Test_Server::Send(const std::string& line) {
    const int fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return written;
}

std::string Indi_Test_Server::Log_Text() const {
    std::ifstream in(log_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace kvx_test
