/*
 * Sends queued requests one at a time from a single worker thread, each over a connection of its
 * own. Ask queues a request and starts the worker if there is none; Run takes requests in order
 * and hands each to Send, which connects, writes the XML, shuts down its sending side and reads
 * until the server closes. Stop raises generation_, which ends the worker's waits, and then joins
 * it. mutex_ guards the queue and the thread handle and is not held during network work.
 */
#include "indi/definition_requests.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/log.h"

namespace Korvinex_INDI {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks whether it has been given up.
constexpr std::chrono::milliseconds Slice(50);

// Owns the descriptor, -1 for none, so that each early return or continue in Send closes it.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

struct Addresses {
    addrinfo* list = nullptr;
    ~Addresses() {
        if (list != nullptr) freeaddrinfo(list);
    }
};

// Waits until the socket is ready for the events, the deadline passes or the
// requests are given up: the poll result, 0 for the last two.
int Wait_Ready(int fd, short events, Clock::time_point deadline, const std::function<bool()>& given_up,
               short& revents) {
    for (;;) {
        if (given_up()) return 0;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return 0;
        pollfd entry{fd, events, 0};
        // Sleeps one slice at most, so that given_up is tested about every 50 ms; with 20 ms left
        // it sleeps only 20.
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min(left, Slice).count()));
        if (ready < 0 && errno == EINTR) continue;
        // Zero means only that the slice ran out, so the loop goes on. A poll error is returned as
        // a negative value, which the callers treat like a timeout.
        if (ready != 0) {
            revents = entry.revents;
            return ready;
        }
    }
}

std::string System_Error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

// Works in one pass over the original characters, so the ampersand of an escape is not escaped
// again: A&B becomes A&amp;B.
std::string Get_Properties_Request(const std::string& device) {
    std::string name;
    for (const char c : device) {
        switch (c) {
            case '&': name += "&amp;"; break;
            case '<': name += "&lt;"; break;
            case '>': name += "&gt;"; break;
            case '"': name += "&quot;"; break;
            case '\'': name += "&apos;"; break;
            default: name += c;
        }
    }
    return "<getProperties version=\"1.7\" device=\"" + name + "\"/>\n";
}

Definition_Requests::Definition_Requests(std::string tag, std::chrono::milliseconds limit)
    : tag_(std::move(tag)), limit_(limit) {}

Definition_Requests::~Definition_Requests() { Stop(); }

void Definition_Requests::Ask(const std::string& host, int port, const std::string& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(Request{host, port, device});
    // A worker returns only after Stop has raised the generation, and Stop takes the handle away
    // under the same lock, so a joinable worker_ is still serving the queue.
    if (!worker_.joinable()) worker_ = std::thread(&Definition_Requests::Run, this, generation_.load());
    wake_.notify_all();
}

void Definition_Requests::Stop() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A worker serves its generation only: one that a later request
        // starts is not this one.
        ++generation_;
        queue_.clear();
        // Moved out so that the join happens without the lock, which Run needs in order to see the
        // new generation and return.
        worker = std::move(worker_);
    }
    wake_.notify_all();
    if (worker.joinable()) worker.join();
}

void Definition_Requests::Run(unsigned generation) {
    const std::function<bool()> given_up = [this, generation] { return generation_.load() != generation; };
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return given_up() || !queue_.empty(); });
            // Tested before the queue is touched: a stopped worker must not take a request that a
            // later Ask queued for its successor.
            if (given_up()) return;
            request = queue_.front();
            queue_.pop_front();
        }
        // Called without the lock, so Ask and Stop are not held up by the network. A failure that
        // follows a Stop is not logged.
        const std::string failure = Send(request, given_up);
        if (failure.empty()) {
            ++sent_;
            Log_Line(tag_ + "Asked the INDI server to describe the device " + request.device + " again", 37);
        } else if (!given_up()) {
            Log_Line(tag_ + "Unable to ask the INDI server to describe the device " + request.device +
                         " again: " + failure,
                     35);
        }
    }
}

std::string Definition_Requests::Send(const Request& request, const std::function<bool()>& given_up) const {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    Addresses addresses;
    const int found = getaddrinfo(request.host.c_str(), std::to_string(request.port).c_str(), &hints, &addresses.list);
    if (found != 0) return std::string("the host is not known: ") + gai_strerror(found);

    // The time starts after the name lookup and is shared by all addresses tried and by the
    // sending: with 5 s allowed, an address that uses up 3 s leaves 2 s for the rest.
    const Clock::time_point deadline = Clock::now() + limit_;
    std::string failure = "the server could not be reached";
    Socket socket;
    for (addrinfo* address = addresses.list; address != nullptr && socket.fd < 0; address = address->ai_next) {
        Socket attempt;
        attempt.fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                              address->ai_protocol);
        if (attempt.fd < 0) {
            failure = System_Error("socket");
            continue;
        }
        if (::connect(attempt.fd, address->ai_addr, address->ai_addrlen) != 0) {
            // A non-blocking connect normally reports EINPROGRESS; other errors move on to the
            // next address, and failure keeps the latest reason.
            if (errno != EINPROGRESS) {
                failure = System_Error("connect");
                continue;
            }
            short revents = 0;
            if (Wait_Ready(attempt.fd, POLLOUT, deadline, given_up, revents) <= 0) {
                failure = "no connection within the time allowed";
                continue;
            }
            // Becoming writable means only that the attempt has ended; SO_ERROR tells whether it
            // succeeded.
            int error = 0;
            socklen_t length = sizeof(error);
            if (getsockopt(attempt.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
                errno = error;
                failure = System_Error("connect");
                continue;
            }
        }
        // Hands the open descriptor to the outer socket and leaves -1 in attempt, whose destructor
        // then closes nothing. This also ends the loop.
        std::swap(socket.fd, attempt.fd);
    }
    if (socket.fd < 0) return failure;

    const std::string text = Get_Properties_Request(request.device);
    for (size_t written = 0; written < text.size();) {
        // May accept only part of the text: if 20 of 60 bytes go out, the next turn sends 40 from
        // offset 20. MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE.
        const ssize_t n = ::send(socket.fd, text.data() + written, text.size() - written, MSG_NOSIGNAL);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            short revents = 0;
            if (Wait_Ready(socket.fd, POLLOUT, deadline, given_up, revents) <= 0)
                return "the request could not be sent in time";
            continue;
        }
        return System_Error("send");
    }
    // The server closes its side once it has read the request and the end
    // of ours; what it sends meanwhile (the description, to this connection
    // too) is read and dropped, so that nothing unread makes the close reset
    // the connection before the server has read the request.
    ::shutdown(socket.fd, SHUT_WR);
    // A fresh limit for the waits on the server's close, apart from the one spent on connecting
    // and sending.
    const Clock::time_point drain_deadline = Clock::now() + limit_;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(socket.fd, buffer, sizeof(buffer), 0);
        if (n == 0) return std::string();
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return System_Error("recv");
        short revents = 0;
        if (Wait_Ready(socket.fd, POLLIN, drain_deadline, given_up, revents) <= 0)
            return "the server did not read the request in time";
    }
}

}  // namespace Korvinex_INDI
