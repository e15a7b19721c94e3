/*
 * Passes answers between threads through a deque guarded by a mutex: Push appends and signals,
 * Receive sleeps until the deque holds something and pops the front.
 */
#include "core/reply_queue.h"

#include <chrono>
#include <system_error>

void Reply_Queue::Push(int32_t answer) {
    std::lock_guard<std::mutex> hold(lock_);
    answers_.push_back(answer);
    ready_.notify_one();
}

int32_t Reply_Queue::Receive(const std::function<bool()>& keep_waiting) {
    try {
        std::unique_lock<std::mutex> hold(lock_);
        const auto has_answer = [this] { return !answers_.empty(); };
        if (!keep_waiting) {
            ready_.wait(hold, has_answer);
        } else {
            // keep_waiting runs with lock_ held, so it must not call this queue. An answer already
            // queued is taken without asking it.
            while (!ready_.wait_for(hold, std::chrono::milliseconds(100), has_answer)) {
                if (!keep_waiting()) return 0;
            }
        }
        const int32_t answer = answers_.front();
        answers_.pop_front();
        return answer;
    } catch (const std::system_error&) {
        return 0;
    }
}

size_t Reply_Queue::Pending() const {
    std::lock_guard<std::mutex> hold(lock_);
    return answers_.size();
}
