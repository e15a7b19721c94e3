#pragma once
// Asks an INDI server to describe a device again, without touching the
// client's own connection: a short connection of its own sends
//     <getProperties version="1.7" device="..."/>
// and leaves once the server has read it. The server hands the request to
// the device's driver, whose answer (the definition of every property, with
// its present values) the server sends to every client that follows the
// device, the asking client's own connection among them.
//
// A client asks where its client library has lost a device the server still
// runs (indi_client::removeDevice): the library then builds the device anew
// from that answer.
//
// The requests go out in order on a thread of their own, so that the
// library's listening thread, which asks, never waits for a network
// connection. A request that fails is logged and given up: the device's
// next definitions (a new server connection) bring it back all the same.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Korvinex_INDI {

class Definition_Requests {
public:
    // The tag is put in front of every line logged; the limit bounds the
    // connection to the server and the wait for it to read the request.
    explicit Definition_Requests(std::string tag,
                                 std::chrono::milliseconds limit = std::chrono::seconds(5));
    ~Definition_Requests();
    Definition_Requests(const Definition_Requests&) = delete;
    Definition_Requests& operator=(const Definition_Requests&) = delete;

    // Queues a request for the device of the server at host and port;
    // returns at once. Any thread.
    void Ask(const std::string& host, int port, const std::string& device);
    // Gives up what is queued and under way and waits for the thread; later
    // requests start it again. Any thread but the requests' own.
    void Stop();
    // How many requests have been read by their server so far.
    int Requests_Sent() const { return sent_.load(); }

private:
    struct Request {
        std::string host;
        int port = 0;
        std::string device;
    };
    void Run(unsigned generation);
    // Sends one request; empty when the server read it, else why not.
    std::string Send(const Request& request, const std::function<bool()>& given_up) const;

    const std::string tag_;
    const std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Request> queue_;
    // Raised by each Stop; a worker ends once it differs from its own.
    std::atomic<unsigned> generation_{0};
    std::atomic<int> sent_{0};
    std::thread worker_;
};

// The getProperties request for the device, its name escaped for an XML
// attribute, ended by a newline.
std::string Get_Properties_Request(const std::string& device);

}  // namespace Korvinex_INDI
