// Asking an INDI server to describe a device again, against a listening
// socket of the test's own: what is sent and in which order, and that a
// server that is not there or never lets go is given up without hanging.
#include "indi/definition_requests.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "indi/indi_event_recorder.h"
#include "support/indi_server.h"
#include "support/joined_thread.h"
#include "support/log_capture.h"

namespace {

using Korvinex_INDI::Definition_Requests;
using Korvinex_INDI::Get_Properties_Request;
using kvx_test::Joined_Thread;
using kvx_test::Wait_Until;
using namespace std::chrono_literals;

// A loopback server that takes connections one at a time.
class Listening_Socket {
public:
    Listening_Socket() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~Listening_Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Listening_Socket(const Listening_Socket&) = delete;
    Listening_Socket& operator=(const Listening_Socket&) = delete;

    int Port() const { return port_; }

    // Accepts one connection and reads from it until the client ends its
    // side, or, when holding, until a whole line came and then until
    // released; then closes it. What came, or "(nothing)" when no
    // connection came within the limit.
    std::string Take_One(bool hold = false, const std::atomic<bool>* released = nullptr) {
        if (!Ready(fd_, 10s)) return "(nothing)";
        const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return "(nothing)";
        std::string text;
        char buffer[256];
        while (Ready(client, 10s)) {
            const ssize_t n = read(client, buffer, sizeof(buffer));
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
            if (hold && text.find('\n') != std::string::npos) break;
        }
        if (hold) {
            lines_read_ = true;
            while (released != nullptr && !released->load()) std::this_thread::sleep_for(20ms);
        }
        close(client);
        return text;
    }
    bool Line_Read() const { return lines_read_.load(); }

private:
    static bool Ready(int fd, std::chrono::milliseconds limit) {
        pollfd entry{fd, POLLIN, 0};
        return poll(&entry, 1, static_cast<int>(limit.count())) == 1;
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> lines_read_{false};
};

TEST(Definition_Requests, TheRequestNamesTheDeviceEscapedForAnXmlAttribute) {
    EXPECT_EQ(Get_Properties_Request("Focuser Simulator"),
              "<getProperties version=\"1.7\" device=\"Focuser Simulator\"/>\n");
    EXPECT_EQ(Get_Properties_Request("Tom & Jerry's <\"Cam\">"),
              "<getProperties version=\"1.7\" device=\"Tom &amp; Jerry&apos;s &lt;&quot;Cam&quot;&gt;\"/>\n");
}

TEST(Definition_Requests, RequestsReachTheServerInTheOrderAskedEachOnAConnectionOfItsOwn) {
    Listening_Socket server;
    ASSERT_NE(server.Port(), 0);
    kvx_test::Log_File_Capture log;
    std::vector<std::string> taken;
    Joined_Thread serving([&] {
        taken.push_back(server.Take_One());
        taken.push_back(server.Take_One());
    });
    Definition_Requests requests("[TEST] ");
    requests.Ask("127.0.0.1", server.Port(), "Main Camera");
    requests.Ask("127.0.0.1", server.Port(), "Filter & Focuser");
    serving.Join();
    EXPECT_EQ(taken, (std::vector<std::string>{Get_Properties_Request("Main Camera"),
                                               Get_Properties_Request("Filter & Focuser")}));
    ASSERT_TRUE(Wait_Until([&] { return requests.Requests_Sent() == 2; }));
    EXPECT_TRUE(log.Has("[TEST] Asked the INDI server to describe the device Main Camera again"));
}

TEST(Definition_Requests, AServerThatIsNotThereIsLoggedAndTheNextRequestGoesAllTheSame) {
    kvx_test::Log_File_Capture log;
    Listening_Socket server;
    ASSERT_NE(server.Port(), 0);
    Definition_Requests requests("[TEST] ");
    requests.Ask("127.0.0.1", kvx_test::Indi_Test_Server::Free_Port(), "Gone Camera");
    ASSERT_TRUE(Wait_Until([&] {
        return log.Text().find("[TEST] Unable to ask the INDI server to describe the device Gone Camera again: "
                               "connect: Connection refused") != std::string::npos;
    }));
    EXPECT_EQ(requests.Requests_Sent(), 0);

    std::string taken;
    Joined_Thread serving([&] { taken = server.Take_One(); });
    requests.Ask("127.0.0.1", server.Port(), "Main Camera");
    serving.Join();
    EXPECT_EQ(taken, Get_Properties_Request("Main Camera"));
    EXPECT_TRUE(Wait_Until([&] { return requests.Requests_Sent() == 1; }));
}

// A server that has the request but never closes: the asking waits up to
// its limit, and a stop ends it at once; a request after the stop goes.
TEST(Definition_Requests, AStopEndsARequestTheServerHoldsAndLaterRequestsStillGo) {
    Listening_Socket server;
    ASSERT_NE(server.Port(), 0);
    std::atomic<bool> released{false};
    std::string held;
    Joined_Thread holding([&] { held = server.Take_One(true, &released); }, [&] { released = true; });
    Definition_Requests requests("[TEST] ", std::chrono::minutes(10));
    requests.Ask("127.0.0.1", server.Port(), "Held Camera");
    ASSERT_TRUE(Wait_Until([&] { return server.Line_Read(); }));
    const auto asked = std::chrono::steady_clock::now();
    requests.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 60s) << "the stop waited for the limit";
    EXPECT_EQ(requests.Requests_Sent(), 0);
    released = true;
    holding.Join();
    EXPECT_EQ(held, Get_Properties_Request("Held Camera"));

    std::string taken;
    Joined_Thread serving([&] { taken = server.Take_One(); });
    requests.Ask("127.0.0.1", server.Port(), "Next Camera");
    serving.Join();
    EXPECT_EQ(taken, Get_Properties_Request("Next Camera"));
    EXPECT_TRUE(Wait_Until([&] { return requests.Requests_Sent() == 1; }));
}

}  // namespace
