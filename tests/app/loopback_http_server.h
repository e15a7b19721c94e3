/*
 * Accepts one connection at a time, reads the request up to the end of its headers, records it,
 * then sends a canned response and closes the connection. The constructor binds and listens before
 * it starts the thread, so a client may connect as soon as the object exists. The test's thread
 * and the serving thread share the stop flag and the counter as atomics, and the request line
 * under a mutex. Both polling loops wake at least every 20 ms to look at the flag, which the
 * destructor sets before it joins.
 */
#pragma once
// A tiny HTTP server on 127.0.0.1 for the version check's tests: it answers
// every request in one chosen way, on a free port, from its own thread.
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvx_test {

class Loopback_Http_Server {
public:
    enum class Answer {
        Body,            // 200 with Content-Length and the body
        Chunked,         // 200, chunked, the body sent in pieces of 8 bytes
        Stall,           // reads the request and never answers
        Not_Found,       // 404
        Redirect,        // 302 with the body
    };

    Loopback_Http_Server(Answer answer, std::string body) : answer_(answer), body_(std::move(body)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            // After a failed setup no thread runs and Port() stays 0, which a test can check.
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    ~Loopback_Http_Server() {
        stop_ = true;
        // Joined before the sockets are closed, because the serving thread uses listener_ and adds
        // to held_ without a lock.
        if (thread_.joinable()) thread_.join();
        for (int fd : held_) ::close(fd);
        if (listener_ >= 0) ::close(listener_);
    }

    int Port() const { return port_; }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int Requests() const { return requests_.load(); }
    // The request line of the last request ("GET /version_check_linux.html HTTP/1.1").
    std::string Last_Request_Line() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return last_request_line_;
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            const std::string request = Read_Request(client);
            {
                std::lock_guard<std::mutex> hold(mutex_);
                // Without a line end, find gives npos and the whole text is kept, empty if the
                // client sent nothing.
                last_request_line_ = request.substr(0, request.find("\r\n"));
            }
            // Counted after the line is stored and before the answer goes out, so a client that
            // has its answer finds both up to date.
            ++requests_;
            if (answer_ == Answer::Stall) {
                // Kept open until destruction, so the client sees silence and not a closed
                // connection.
                held_.push_back(client);
                continue;
            }
            Send(client, Response());
            ::close(client);
        }
    }

    std::string Read_Request(int client) {
        std::string request;
        char bytes[1024];
        // Searches all the text so far, since the blank line may arrive split between two reads.
        while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(client, bytes, sizeof(bytes), 0);
            if (n <= 0) break;
            request.append(bytes, static_cast<std::size_t>(n));
        }
        return request;
    }

    std::string Response() const {
        const std::string length = "Content-Length: " + std::to_string(body_.size()) + "\r\n";
        switch (answer_) {
        case Answer::Body:
            return "HTTP/1.1 200 OK\r\n" + length + "Connection: close\r\n\r\n" + body_;
        case Answer::Not_Found:
            return "HTTP/1.1 404 Not Found\r\n" + length + "Connection: close\r\n\r\n" + body_;
        case Answer::Redirect:
            return "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\n" + length +
                   "Connection: close\r\n\r\n" + body_;
        case Answer::Chunked: {
            std::string r = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
            // A body of 20 bytes goes out as chunks of 8, 8 and 4; an empty one goes straight to
            // the closing zero chunk.
            for (std::size_t at = 0; at < body_.size(); at += 8) {
                const std::string piece = body_.substr(at, 8);
                char size[16];
                std::snprintf(size, sizeof(size), "%zx\r\n", piece.size());
                r += size + piece + "\r\n";
            }
            return r + "0\r\n\r\n";
        }
        case Answer::Stall:
            break;
        }
        return "";
    }

    static void Send(int client, const std::string& data) {
        std::size_t done = 0;
        while (done < data.size()) {
            // MSG_NOSIGNAL turns a client that hung up into an error return, where SIGPIPE would
            // end the test process.
            const ssize_t n = ::send(client, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    Answer answer_;
    std::string body_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::string last_request_line_;
    std::vector<int> held_;
    std::thread thread_;
};

}  // namespace kvx_test
