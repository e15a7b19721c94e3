#pragma once
// The two kinds of server host for tests that ask the same of both: this
// computer, and a remote computer over SSH (the test's own sshd on loopback,
// logged in with its password), with names for typed test suites.

#include <chrono>
#include <memory>
#include <string>
#include <type_traits>

#include "indi/ui/local_server_host.h"
#include "indi/ui/ssh_server_host.h"
#include "indi/ui/ssh_test_support.h"

namespace kvx_test {

class Local_Maker {
public:
    bool Start() { return true; }
    std::unique_ptr<Server_Host> Make(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return std::make_unique<Local_Server_Host>(limit);
    }
};

class Ssh_Maker {
public:
    bool Start() { return login_.Start_Server() && login_.Connect(); }
    std::unique_ptr<Server_Host> Make(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return std::make_unique<Ssh_Server_Host>(login_.ssh, limit);
    }

private:
    Ssh_Login_Fixture login_;
};

using Host_Makers = ::testing::Types<Local_Maker, Ssh_Maker>;

class Host_Maker_Names {
public:
    template <class T>
    static std::string GetName(int) {
        return std::is_same<T, Local_Maker>::value ? "Local" : "Ssh";
    }
};

}  // namespace kvx_test
