/*
 * Checks a queue that hands integer answers from one thread to another: their order, the wait for
 * an answer, and a wait that is given up.
 */
#include "core/reply_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(Reply_Queue, AnswersComeOutOldestFirst) {
    Reply_Queue queue;
    queue.Push(1);
    queue.Push(0);
    queue.Push(7);
    EXPECT_EQ(queue.Pending(), 3u);
    EXPECT_EQ(queue.Receive(), 1);
    EXPECT_EQ(queue.Receive(), 0);
    EXPECT_EQ(queue.Receive(), 7);
    EXPECT_EQ(queue.Pending(), 0u);
}

TEST(Reply_Queue, ReceiveWaitsForAnAnswerFromAnotherThread) {
    Reply_Queue queue;
    auto waiter = std::async(std::launch::async, [&] { return queue.Receive(); });
    // The short wait must run out, which shows that Receive blocks; the long one below only bounds
    // a failure.
    EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout) << "no answer yet";
    queue.Push(1);
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiter.get(), 1);
}

TEST(Reply_Queue, GivingUpCountsAsNo) {
    Reply_Queue queue;
    // Atomic because this thread writes it while the waiter reads it.
    std::atomic<bool> keep_waiting{true};
    auto waiter = std::async(std::launch::async,
                             [&] { return queue.Receive([&] { return keep_waiting.load(); }); });
    EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
    // Nothing is pushed after this change, so Receive has to ask the condition again by itself
    // while it waits.
    keep_waiting = false;
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiter.get(), 0);

    // An answer already there is taken even when the waiter would give up.
    queue.Push(1);
    EXPECT_EQ(queue.Receive([] { return false; }), 1);
}

}  // namespace
