#pragma once
// What the SSH tests share: a home folder of the test's own (so that the
// user's SSH folder is "<temp>/.ssh" and the settings folder
// "<temp>/.Korvinex"), the test's SSH server, a login view that records what
// it is told and answers the host-key question as the test says, and a login
// to the server with its password.

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "indi/ui/ssh_login.h"
#include "indi/ui/ssh_session.h"
#include "support/ssh_server.h"
#include "support/temp_folder.h"

namespace kvx_test {

class Recording_Login_View : public Ssh_Login_View {
public:
    bool trust = false;
    std::vector<std::string> lines;
    struct Question {
        std::string host;
        std::string type;
        std::string fingerprint;
    };
    std::vector<Question> questions;

    void Log(const std::string& text) override { lines.push_back(text); }
    bool Trust_Host_Key(const std::string& host, const std::string& type, const std::string& fingerprint) override {
        questions.push_back({host, type, fingerprint});
        return trust;
    }
    bool Logged_Starting(const std::string& start) const {
        for (const std::string& line : lines)
            if (line.rfind(start, 0) == 0) return true;
        return false;
    }
};

// Points HOME at a fresh temporary folder while it lives, and puts it back.
class Temp_Home {
public:
    Temp_Home() : folder_("kvx_ssh_home"), path(folder_.Path()) {
        const char* old = std::getenv("HOME");
        had_home_ = old != nullptr;
        if (had_home_) old_home_ = old;
        setenv("HOME", path.c_str(), 1);
        // No agent of the machine's offers keys to the test's server.
        unsetenv("SSH_AUTH_SOCK");
    }
    ~Temp_Home() {
        if (had_home_)
            setenv("HOME", old_home_.c_str(), 1);
        else
            unsetenv("HOME");
    }
    Temp_Home(const Temp_Home&) = delete;
    Temp_Home& operator=(const Temp_Home&) = delete;

private:
    Temp_Folder folder_;

public:
    const std::string path;

private:
    std::string old_home_;
    bool had_home_ = false;
};

// The test's SSH server and a login to it, in a home of the test's own.
class Ssh_Login_Fixture {
public:
    ~Ssh_Login_Fixture() {
        Ssh_Close(ssh);
        server.reset();
    }

    // Starts the test's server; false (with the reason added to the test)
    // when it cannot run.
    bool Start_Server(const Ssh_Test_Server::Options& options = Ssh_Test_Server::Options()) {
        server = std::make_unique<Ssh_Test_Server>(options);
        if (!server->Started()) ADD_FAILURE() << server->Error();
        return server->Started();
    }
    std::string Known_Hosts() const { return home.path + "/.ssh/known_hosts"; }
    bool Trust_Server() {
        boost::filesystem::create_directories(home.path + "/.ssh");
        return server->Trust_Host_Key(Known_Hosts());
    }
    Ssh_Login_Details Login(const std::string& password = Ssh_Test_Server::Password()) const {
        Ssh_Login_Details login;
        login.host = server->Host();
        login.port = server->Port();
        login.user = server->User();
        login.password = password;
        return login;
    }
    // Logs in with the password to a server whose key is known.
    bool Connect() { return Trust_Server() && Ssh_Connect(ssh, Login(), view); }

    Temp_Home home;
    std::unique_ptr<Ssh_Test_Server> server;
    SSH_Session ssh;
    Recording_Login_View view;
};

class Ssh_Test : public ::testing::Test, public Ssh_Login_Fixture {};

}  // namespace kvx_test
