/*
 * Runs a real sshd as a child process out of a folder in /tmp. The constructor makes keys and
 * password file once, then writes a configuration and forks the server until one try reports in
 * its log that it listens. Success shows only as a positive pid_; a failing step leaves its reason
 * in error_ instead. Changing the host key stops the server and starts it again from the same
 * configuration, so the port stays. The helpers for clients read the key files in the folder, not
 * the running server.
 */
#include "support/ssh_server.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/indi_server.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace kvx_test {

namespace {

using Clock = std::chrono::steady_clock;

bool Copy(const std::string& from, const std::string& to, mode_t mode) {
    const std::string bytes = Read_Text(from);
    const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // The mode given to open is cut by the umask and ignored for a file that already exists, so it
    // is set again here.
    fchmod(fd, mode);
    return close(fd) == 0 && written;
}

}  // namespace

Ssh_Test_Server::Ssh_Test_Server() : Ssh_Test_Server(Options()) {}

Ssh_Test_Server::Ssh_Test_Server(const Options& options) : options_(options) {
    if (geteuid() != 0) {
        error_ = "the SSH server of the tests needs root";
        return;
    }
    if (const passwd* me = getpwuid(geteuid())) user_ = me->pw_name;
    char pattern[] = "/tmp/kvx_sshd_XXXXXX";
    // mkdtemp fills in the pattern in place. On failure folder_ stays empty, and the destructor
    // then has nothing to remove.
    if (mkdtemp(pattern) == nullptr) {
        error_ = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    folder_ = pattern;
    if (!Make_Files()) return;
    // Another program may take the free port between the look-up and the
    // server's bind; the server then ends and another port is tried.
    for (int attempt = 0; attempt < 5 && !Started(); ++attempt) {
        port_ = Indi_Test_Server::Free_Port();
        // A server that neither ends nor listens uses up its full 15 seconds, so five tries can
        // take 75.
        Start();
    }
}

Ssh_Test_Server::~Ssh_Test_Server() {
    Stop();
    if (!folder_.empty()) Run_Process({"rm", "-rf", folder_});
}

bool Ssh_Test_Server::Make_Host_Key(const std::string& type) {
    const std::string key = folder_ + "/host_key";
    // ssh-keygen asks before it overwrites a key, so the old pair goes first. On the first call
    // there is none, and the failed unlink does not matter.
    unlink(key.c_str());
    unlink((key + ".pub").c_str());
    const Process_Result made =
        Run_Process({"ssh-keygen", "-q", "-t", type, "-N", "", "-C", "kvx-test-host", "-f", key});
    if (made.exit_code != 0) {
        error_ = "ssh-keygen (host key): " + made.output;
        return false;
    }
    return true;
}

bool Ssh_Test_Server::Make_Files() {
    if (!Make_Host_Key(options_.host_key_type)) return false;
    const std::string user_key = folder_ + "/user_key";
    const Process_Result user =
        Run_Process({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "kvx-test-user", "-f", user_key});
    if (user.exit_code != 0) {
        error_ = "ssh-keygen (user key): " + user.output;
        return false;
    }
    if (!Copy(user_key + ".pub", folder_ + "/authorized_keys", 0600)) {
        error_ = "cannot write authorized_keys";
        return false;
    }
    // The password file the server sees in place of the system's: the
    // test's user with the test's password, changed long ago, never expiring.
    const Process_Result hash = Run_Process({"openssl", "passwd", "-6", "-salt", "kvxtestsalt", Password()});
    // openssl ends the hash with a newline; left in, it would break the one-line shadow record in
    // two.
    std::string crypted = hash.output;
    while (!crypted.empty() && (crypted.back() == '\n' || crypted.back() == '\r')) crypted.pop_back();
    if (hash.exit_code != 0 || crypted.empty()) {
        error_ = "openssl passwd: " + hash.output;
        return false;
    }
    // The temporary stream closes at the end of this statement, so the record is on file before
    // the chmod and before any server reads it.
    std::ofstream(folder_ + "/shadow") << user_ << ":" << crypted << ":19000:0:99999:7:::\n";
    chmod((folder_ + "/shadow").c_str(), 0600);
    return true;
}

bool Ssh_Test_Server::Start() {
    std::ofstream config(folder_ + "/sshd_config", std::ios::trunc);
    // With PAM off, sshd checks the password against /etc/shadow itself, where Start_Once lays the
    // test's file. StrictModes would refuse an authorized_keys file below the world-writable /tmp.
    // The address must match the log line Start_Once looks for.
    config << "Port " << port_ << "\n"
           << "ListenAddress 127.0.0.1\n"
           << "HostKey " << folder_ << "/host_key\n"
           << "PidFile none\n"
           << "UsePAM no\n"
           << "PermitRootLogin yes\n"
           << "PasswordAuthentication " << (options_.password_login ? "yes" : "no") << "\n"
           << "PubkeyAuthentication " << (options_.key_login ? "yes" : "no") << "\n"
           << "KbdInteractiveAuthentication no\n"
           << "AuthorizedKeysFile " << folder_ << "/authorized_keys\n"
           << "StrictModes no\n"
           << "PrintMotd no\n"
           << "MaxStartups 100\n"
           << "LogLevel VERBOSE\n"
           << "Subsystem sftp internal-sftp\n";
    // Flushes the configuration; sshd opens the file while this stream is still in scope.
    config.close();
    return Start_Once();
}

bool Ssh_Test_Server::Start_Once() {
    const std::string config = folder_ + "/sshd_config";
    const std::string log = folder_ + "/sshd.log";
    const std::string shadow = folder_ + "/shadow";
    std::vector<std::string> args = {"/usr/sbin/sshd", "-D", "-e", "-f", config};
    // The pointers lead into the strings of args, which must not change until the exec. Both are
    // built before the fork because the child may not allocate.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char* const no_environment[] = {nullptr};
    const pid_t parent = getpid();
    // Only what this start writes counts: an earlier start wrote the same line.
    const size_t log_start = Log_Text().size();

    const pid_t pid = fork();
    if (pid < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        // Only system calls from here on. The server gets a view of the file
        // system of its own: a private /run (for its privilege separation
        // folder) and the test's password file.
        if (!Become_Owned_Child(parent, log.c_str(), false)) _exit(126);
        if (unshare(CLONE_NEWNS) != 0) _exit(120);
        // Without this, the mounts below could spread to the machine's own mount namespace where /
        // is shared.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(121);
        if (mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=755") != 0) _exit(122);
        // Must follow the tmpfs mount, or the folder would be made in the machine's real /run.
        if (mkdir("/run/sshd", 0755) != 0) _exit(123);
        if (mount(shadow.c_str(), "/etc/shadow", nullptr, MS_BIND, nullptr) != 0) _exit(124);
        execve(argv[0], argv.data(), no_environment);
        _exit(127);
    }
    // Fails harmlessly if the child has already reached its exec.
    setpgid(pid, pid);
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // The status is the raw wait status: a child that left with _exit(122) shows as 122 *
            // 256 = 31232.
            error_ = "sshd ended at start (status " + std::to_string(status) + "): " + Log_Text();
            return false;
        }
        const std::string written = Log_Text();
        if (written.find("Server listening on 127.0.0.1 port " + std::to_string(port_), log_start) !=
            std::string::npos) {
            // Set only now, so a child that failed to start is never taken for a running server.
            // The reason left by an earlier try is dropped with it.
            pid_ = pid;
            error_.clear();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    error_ = "sshd did not listen on port " + std::to_string(port_) + ": " + Log_Text();
    return false;
}

void Ssh_Test_Server::Stop() {
    if (pid_ <= 0) return;
    const pid_t pid = pid_;
    // Cleared first, so a second call, such as the destructor's after an explicit Stop, returns at
    // once.
    pid_ = -1;
    // Only the listener: each login's session is a process group of its own
    // and ends with its connection.
    Stop_Owned_Process(pid, false);
}

// On false the server stays stopped. Start_Once is used rather than Start because sshd_config
// already names the port and the key's path.
bool Ssh_Test_Server::Change_Host_Key(const std::string& type) {
    Stop();
    if (!Make_Host_Key(type)) return false;
    // The port was ours a moment ago; a few tries cover a slow release.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (Start_Once()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

std::string Ssh_Test_Server::Host_Key_Fingerprint() const {
    const Process_Result shown = Run_Process({"ssh-keygen", "-l", "-E", "sha256", "-f", folder_ + "/host_key.pub"});
    std::istringstream words(shown.output);
    std::string bits;
    std::string fingerprint;
    // The second word is the fingerprint: "256 SHA256:abc kvx-test-host (ED25519)" gives
    // "SHA256:abc".
    words >> bits >> fingerprint;
    return fingerprint;
}

bool Ssh_Test_Server::Trust_Host_Key(const std::string& known_hosts) const {
    std::string key = Read_Text(folder_ + "/host_key.pub");
    if (key.empty()) return false;
    if (key.back() != '\n') key += '\n';
    // Appends, so entries already there stay, including one for a key since replaced by
    // Change_Host_Key.
    std::ofstream out(known_hosts, std::ios::app);
    out << "[127.0.0.1]:" << port_ << " " << key;
    return static_cast<bool>(out);
}

bool Ssh_Test_Server::Install_User_Key(const std::string& ssh_folder) const {
    // An existing folder keeps its mode; if the folder cannot be made, the copies below fail and
    // report it.
    mkdir(ssh_folder.c_str(), 0700);
    return Copy(folder_ + "/user_key", ssh_folder + "/id_ed25519", 0600) &&
           Copy(folder_ + "/user_key.pub", ssh_folder + "/id_ed25519.pub", 0644);
}

std::string Ssh_Test_Server::Log_Text() const {
    return Read_Text(folder_ + "/sshd.log");
}

}  // namespace kvx_test
