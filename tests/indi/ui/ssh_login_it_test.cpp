// Logging in to a real SSH server (the test's own sshd on loopback): the
// host key decides before anything is sent, an unknown key is stored only
// when the user accepts its fingerprint, a changed key is always refused,
// and the login works with the user's key or the password.
#include "indi/ui/ssh_login.h"

#include <gtest/gtest.h>

#include <libssh/libssh.h>

#include "indi/ui/ssh_server_host.h"
#include "indi/ui/ssh_test_support.h"

namespace kvx_test {
namespace {

// The connection answers: a command runs on the remote computer.
std::string Remote_User_Id(SSH_Session& ssh) {
    Ssh_Server_Host host(ssh);
    std::string output;
    EXPECT_EQ(host.Run({"id", "-u"}, output, false), 0u);
    return output;
}

TEST_F(Ssh_Test, AnUnknownHostKeyIsStoredOnlyWhenTheUserAcceptsItsFingerprint) {
    ASSERT_TRUE(Start_Server());
    const std::string fingerprint = server->Host_Key_Fingerprint();
    ASSERT_EQ(fingerprint.rfind("SHA256:", 0), 0u) << fingerprint;

    // Refused: nothing stored, nothing sent, the record empty again.
    view.trust = false;
    EXPECT_FALSE(Ssh_Connect(ssh, Login(), view));
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.questions[0].host, "127.0.0.1");
    EXPECT_EQ(view.questions[0].type, "ssh-ed25519");
    EXPECT_EQ(view.questions[0].fingerprint, fingerprint);
    EXPECT_TRUE(view.Logged_Starting("SSH: ERROR: The host key of 127.0.0.1 was not accepted"));
    EXPECT_EQ(ssh.session, nullptr);
    EXPECT_FALSE(ssh.connected);
    EXPECT_TRUE(Read_Text(Known_Hosts()).empty());
    EXPECT_EQ(server->Log_Text().find("Accepted"), std::string::npos) << "no login was tried";

    // Accepted: stored in the user's known hosts, and logged in.
    view = Recording_Login_View();
    view.trust = true;
    ASSERT_TRUE(Ssh_Connect(ssh, Login(), view));
    EXPECT_TRUE(ssh.connected);
    EXPECT_EQ(view.lines.back(), "SSH: Connected");
    EXPECT_NE(Read_Text(Known_Hosts()).find("[127.0.0.1]:" + std::to_string(server->Port()) + " ssh-ed25519 "),
              std::string::npos);
    EXPECT_EQ(Remote_User_Id(ssh), "0\n");

    // Known now: the next login asks nothing.
    Ssh_Close(ssh);
    view = Recording_Login_View();
    ASSERT_TRUE(Ssh_Connect(ssh, Login(), view));
    EXPECT_TRUE(view.questions.empty());
}

TEST_F(Ssh_Test, AChangedHostKeyIsAlwaysRefused) {
    struct Case {
        const char* new_type;
        const char* complaint;
    };
    const Case cases[] = {
        {"ed25519", "has changed since it was stored"},
        {"ecdsa", "is of another type than the one stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.new_type);
        ASSERT_TRUE(Start_Server());
        boost::filesystem::remove(Known_Hosts());
        ASSERT_TRUE(Connect());
        Ssh_Close(ssh);
        const std::string known = Read_Text(Known_Hosts());

        ASSERT_TRUE(server->Change_Host_Key(c.new_type)) << server->Error();
        view = Recording_Login_View();
        view.trust = true;  // not even asked
        EXPECT_FALSE(Ssh_Connect(ssh, Login(), view));
        EXPECT_TRUE(view.questions.empty());
        EXPECT_TRUE(view.Logged_Starting(std::string("SSH: ERROR: ")));
        bool said = false;
        for (const std::string& line : view.lines) said = said || line.find(c.complaint) != std::string::npos;
        EXPECT_TRUE(said) << view.lines.back();
        EXPECT_FALSE(ssh.connected);
        EXPECT_EQ(ssh.session, nullptr);
        EXPECT_EQ(Read_Text(Known_Hosts()), known) << "the stored key stays";
    }
}

TEST_F(Ssh_Test, ThePasswordLogsInAndAWrongOneIsRefused) {
    ASSERT_TRUE(Start_Server());
    ASSERT_TRUE(Trust_Server());
    EXPECT_FALSE(Ssh_Connect(ssh, Login("wrong password"), view));
    EXPECT_TRUE(view.Logged_Starting("SSH: ERROR: "));
    EXPECT_EQ(ssh.session, nullptr);
    EXPECT_FALSE(ssh.connected);
    for (const std::string& line : view.lines)
        EXPECT_EQ(line.find("wrong password"), std::string::npos) << "a password is never logged";

    // A second try starts a new session.
    view = Recording_Login_View();
    ASSERT_TRUE(Ssh_Connect(ssh, Login(), view));
    EXPECT_EQ(Remote_User_Id(ssh), "0\n");
    EXPECT_NE(server->Log_Text().find("Accepted password for"), std::string::npos);
}

TEST_F(Ssh_Test, TheUsersKeyLogsInWithoutAPassword) {
    Ssh_Test_Server::Options options;
    options.password_login = false;
    ASSERT_TRUE(Start_Server(options));
    ASSERT_TRUE(Trust_Server());
    // Without the key: no way in.
    EXPECT_FALSE(Ssh_Connect(ssh, Login(""), view));
    EXPECT_FALSE(ssh.connected);

    ASSERT_TRUE(server->Install_User_Key(home.path + "/.ssh"));
    view = Recording_Login_View();
    ASSERT_TRUE(Ssh_Connect(ssh, Login(""), view));
    EXPECT_EQ(Remote_User_Id(ssh), "0\n");
    EXPECT_NE(server->Log_Text().find("Accepted publickey for"), std::string::npos);
}

TEST_F(Ssh_Test, NobodyListeningIsAConnectionErrorAndTheRecordStaysEmpty) {
    ASSERT_TRUE(Start_Server());
    const int port = server->Port();
    server->Stop();
    Ssh_Login_Details login = Login();
    login.port = port;
    EXPECT_FALSE(Ssh_Connect(ssh, login, view));
    ASSERT_EQ(view.lines.size(), 1u);
    EXPECT_EQ(view.lines[0].rfind("SSH: ERROR: ", 0), 0u);
    EXPECT_EQ(ssh.session, nullptr);
}

TEST_F(Ssh_Test, ACommandOnAConnectionThatIsGoneFailsWithoutWaiting) {
    ASSERT_TRUE(Start_Server());
    ASSERT_TRUE(Connect());
    // The flag still says connected; the connection itself is gone.
    ssh_disconnect(ssh.session);
    Ssh_Server_Host host(ssh);
    std::string output;
    try {
        host.Run({"echo", "x"}, output, false);
        ADD_FAILURE() << "ran";
    } catch (const Host_Not_Connected&) {
        ADD_FAILURE() << "the flag said connected";
    } catch (const std::runtime_error& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
    }
    EXPECT_TRUE(ssh.connected) << "the flag is the login's to change";
}

}  // namespace
}  // namespace kvx_test
