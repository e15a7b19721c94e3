#pragma once
// A thread a test starts, joined however the test leaves the scope: a failed
// ASSERT returns early and an exception unwinds, and a std::thread destroyed
// while still joinable ends the whole test program ("terminate called
// without an active exception") and with it every other test in the binary.
//
// Join() is the test's own join. On any other way out the destructor first
// runs the release given at the start, which ends whatever the thread may be
// waiting for (clears the running flag, interrupts a read), and then joins.

#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

namespace kvx_test {

class Joined_Thread {
public:
    Joined_Thread() = default;
    template <class Body>
    explicit Joined_Thread(Body&& body, std::function<void()> release = {}) {
        Start(std::forward<Body>(body), std::move(release));
    }
    ~Joined_Thread() {
        if (!thread_.joinable()) return;
        if (release_) {
            try {
                release_();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "releasing the test's thread failed: " << e.what();
            } catch (...) {
                ADD_FAILURE() << "releasing the test's thread failed";
            }
        }
        thread_.join();
    }
    Joined_Thread(const Joined_Thread&) = delete;
    Joined_Thread& operator=(const Joined_Thread&) = delete;

    // Starts the thread (a joiner made before its body can be, such as a
    // rig's member); a thread started before is joined first.
    template <class Body>
    void Start(Body&& body, std::function<void()> release = {}) {
        Join();
        release_ = std::move(release);
        thread_ = std::thread(std::forward<Body>(body));
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    bool Joinable() const { return thread_.joinable(); }

private:
    std::function<void()> release_;
    std::thread thread_;
};

}  // namespace kvx_test
