#pragma once
// The main window's answer channel to the capture thread. A worker that needs
// the user's answer posts a notification; the main window asks the user on the
// user-interface thread and pushes the answer here; the waiting thread takes
// the oldest answer. The only record shared between the threads with a lock.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

class Reply_Queue {
public:
    Reply_Queue() = default;
    Reply_Queue(const Reply_Queue&) = delete;
    Reply_Queue& operator=(const Reply_Queue&) = delete;

    // Appends one answer (1 Yes, 0 No) and wakes the waiting thread.
    void Push(int32_t answer);

    // Blocks until an answer is there and takes the oldest one. A failing
    // wait counts as answer 0. When keep_waiting is given it is asked about
    // every tenth of a second; once it says false the wait gives up with 0,
    // so that a thread asked to stop while it waits for the user still ends.
    int32_t Receive(const std::function<bool()>& keep_waiting = {});

    // Number of answers not yet taken.
    size_t Pending() const;

private:
    mutable std::mutex lock_;
    std::condition_variable ready_;
    std::deque<int32_t> answers_;
};
