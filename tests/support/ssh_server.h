#pragma once
// An SSH server of a test's own: Debian's sshd on a free loopback port, with
// a host key, a user key and its own configuration made by the test in a
// private folder. Nothing of the machine's own SSH set-up is used or
// changed: the server reads only its own configuration, listens only on
// 127.0.0.1, and sees a password for the test's user (root) through a
// password file of its own, laid over the system's in a mount namespace that
// only the server and its sessions see. The "remote computer" is this one.
// The server is stopped by process id when the object ends, also when the
// test fails; should the test program die, the kernel ends the server.
//
//     kvx_test::Ssh_Test_Server server;
//     ASSERT_TRUE(server.Started()) << server.Error();
//     server.Trust_Host_Key(home + "/.ssh/known_hosts");
//     login.port = server.Port(); login.password = server.Password();
//
// Needs root (sshd must run as root to log a user in). Make it on the
// thread that lives longest in the test (the main thread).

#include <string>
#include <sys/types.h>

namespace kvx_test {

class Ssh_Test_Server {
public:
    struct Options {
        bool password_login = true;
        bool key_login = true;
        std::string host_key_type = "ed25519";  // as ssh-keygen -t takes it
    };

    Ssh_Test_Server();
    explicit Ssh_Test_Server(const Options& options);
    ~Ssh_Test_Server();
    Ssh_Test_Server(const Ssh_Test_Server&) = delete;
    Ssh_Test_Server& operator=(const Ssh_Test_Server&) = delete;

    // True once the server answers on its port; otherwise Error says why.
    bool Started() const { return pid_ > 0; }
    const std::string& Error() const { return error_; }

    std::string Host() const { return "127.0.0.1"; }
    int Port() const { return port_; }
    // The user the tests log in as, and the password the server takes for it.
    const std::string& User() const { return user_; }
    static const char* Password() { return "kvx test 'pass' $(id) \"x\""; }
    // The private folder (removed at the end) for a test's own files.
    const std::string& Folder() const { return folder_; }

    // The host key's SHA-256 fingerprint as ssh-keygen shows it ("SHA256:...").
    std::string Host_Key_Fingerprint() const;
    // Adds the host key to a known-hosts file ("[127.0.0.1]:port key").
    bool Trust_Host_Key(const std::string& known_hosts) const;
    // Puts the user key pair into an SSH folder as id_ed25519 (made 0700).
    bool Install_User_Key(const std::string& ssh_folder) const;
    // A new host key (of the given type), the server started again on the same port.
    bool Change_Host_Key(const std::string& type);

    // Ends the server now.
    void Stop();
    // What the server wrote to standard error.
    std::string Log_Text() const;

private:
    bool Make_Files();
    bool Make_Host_Key(const std::string& type);
    bool Start();
    bool Start_Once();

    Options options_;
    std::string folder_;
    std::string user_;
    std::string error_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace kvx_test
