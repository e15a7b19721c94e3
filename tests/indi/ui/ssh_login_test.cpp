// What the SSH login takes as a host and port before anything is sent, and the
// remote host's answer while no connection is open. The login itself, with
// a real SSH server, is in ssh_login_it_test.cpp.
#include "indi/ui/ssh_login.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "indi/ui/ssh_server_host.h"

namespace {

class Recording_View : public Ssh_Login_View {
public:
    std::vector<std::string> lines;
    int questions = 0;
    void Log(const std::string& text) override { lines.push_back(text); }
    bool Trust_Host_Key(const std::string&, const std::string&, const std::string&) override {
        ++questions;
        return false;
    }
};

TEST(Ssh_Login, HostNamesAndAddressesAreTakenAndNothingElse) {
    for (const char* good : {"obs1", "astro-pi.local", "Astro_PI", "192.168.1.20", "::1", "fe80::1", "a"})
        EXPECT_TRUE(Is_Valid_Host_Name(good)) << good;
    const std::string hostile[] = {
        "",         "-oProxyCommand=touch /tmp/x", "host name", "host;id", "$(id)", "`id`", "user@host",
        "a/b",      "..",                          ".hidden",   "obs1\n",  "obs\t1", "host'",  "host\"",
        "h\\x",     std::string(254, 'a'),
    };
    for (const std::string& host : hostile) {
        EXPECT_FALSE(Is_Valid_Host_Name(host)) << host;
        // Refused before a session is made.
        SSH_Session ssh;
        Recording_View view;
        Ssh_Login_Details login;
        login.host = host;
        EXPECT_FALSE(Ssh_Connect(ssh, login, view));
        EXPECT_EQ(ssh.session, nullptr);
        EXPECT_FALSE(ssh.connected);
        ASSERT_EQ(view.lines.size(), 1u);
        EXPECT_EQ(view.lines[0].rfind("SSH: ERROR: Invalid host name", 0), 0u) << view.lines[0];
    }
}

// A port outside 1 to 65535 is refused in words, not replaced by another
// port: the login must go where the user said or nowhere.
TEST(Ssh_Login, APortOutsideTheRangeIsRefusedBeforeASessionIsMade) {
    for (const int port : {0, -22, 65536, 70000, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(port);
        SSH_Session ssh;
        Recording_View view;
        Ssh_Login_Details login;
        login.host = "127.0.0.1";
        login.port = port;
        EXPECT_FALSE(Ssh_Connect(ssh, login, view));
        EXPECT_EQ(ssh.session, nullptr);
        EXPECT_FALSE(ssh.connected);
        EXPECT_EQ(view.lines, std::vector<std::string>{"SSH: ERROR: Invalid port: it must be a number from 1 to 65535"});
    }
}

TEST(Ssh_Server_Host, EveryOperationSaysNotConnectedWithoutASession) {
    SSH_Session ssh;
    Ssh_Server_Host host(ssh);
    EXPECT_TRUE(host.Is_Remote());
    EXPECT_FALSE(host.Is_Connected());
    std::string output;
    const std::function<void()> operations[] = {
        [&] { host.Run({"echo"}, output, false); },
        [&] { host.Run_Command("echo", output); },
        [&] { host.Start_Detached({"/usr/bin/indiserver"}, {}); },
        [&] { host.Find_Processes("indiserver"); },
        [&] { host.Find_Processes_Containing("indi_"); },
        [&] { host.Write_Fifo("/tmp/kvxFIFO", "start x\n"); },
        [&] { host.Copy_File("/usr/share/indi/drivers.xml", "/tmp/never_written.xml"); },
    };
    for (const auto& operation : operations) EXPECT_THROW(operation(), Host_Not_Connected);
    // A flag without a session is not a connection either.
    ssh.connected = true;
    EXPECT_FALSE(host.Is_Connected());
    EXPECT_THROW(host.Run({"echo"}, output, false), Host_Not_Connected);
}

}  // namespace
