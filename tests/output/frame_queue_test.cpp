// The queue of frames between the capture thread and the writer: frames
// leave in order and whole, a full queue refuses, a failed write lets go of
// the frames waiting and is kept, and the thread ends on every path.
#include "output/frame_queue.h"

#include <gtest/gtest.h>

#include "support/joined_thread.h"
#include "support/paused_pages.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

using Korvinex::Frame_Queue;
using Korvinex::Frame_Facts;

// Records what it is given; holds each write while closed, fails the writes
// whose numbers it is told.
class Recording_Sink : public Frame_Queue::Sink {
public:
    bool Write_Queued(const void* frame, bool sixteen_bit, const Frame_Facts& facts) override {
        std::unique_lock<std::mutex> hold(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(hold, [this] { return open_; });
        --waiting_;
        const auto* bytes = static_cast<const uint8_t*>(frame);
        frames.emplace_back(bytes, bytes + 4);
        sixteen.push_back(sixteen_bit);
        times.push_back(facts.taken_ns);
        gains.push_back(facts.controls[0]);
        return frames.size() != fail_at;
    }
    void Close() {
        std::lock_guard<std::mutex> hold(mutex_);
        open_ = false;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool Wait_Until_Held() {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::seconds(30), [this] { return waiting_ > 0; });
    }

    std::vector<std::vector<uint8_t>> frames;
    std::vector<bool> sixteen;
    std::vector<int64_t> times;
    std::vector<int32_t> gains;
    std::size_t fail_at = 0;  // the write (counted from 1) that fails; 0 none

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int waiting_ = 0;
};

std::vector<uint8_t> Frame(uint8_t n) { return {n, uint8_t(n + 1), uint8_t(n + 2), uint8_t(n + 3)}; }

// The facts of a frame handed over at ns, with a gain of its own.
Frame_Facts At(int64_t ns) {
    Frame_Facts t;
    t.taken_ns = ns;
    t.controls[0] = int32_t(ns / 10);
    return t;
}

TEST(Frame_Queue, SlotsFitTheMemoryBoundWithinTheirLimits) {
    struct Case {
        std::size_t frame_bytes;
        std::size_t bound;
        std::size_t slots;
    };
    const std::vector<Case> cases = {
        {2073600, std::size_t(256) << 20, 129},  // 1920 x 1080 8-bit frames
        {6220800, std::size_t(256) << 20, 43},   // the same in RGB 24
        {100, 250, 2},
        {100u << 20, std::size_t(256) << 20, 2},
        {128, std::size_t(256) << 20, 4096},  // a small region of interest
        {0, 1000, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Frame_Queue::Slots_For(c.frame_bytes, c.bound), c.slots) << c.frame_bytes;
    EXPECT_GT(Frame_Queue::Default_Memory_Bound(), 0u);
    EXPECT_LE(Frame_Queue::Default_Memory_Bound(), std::size_t(256) << 20);
}

// While the writer is held the frames wait in their slots; a frame that
// finds them all taken is refused; once the writer goes on, every frame
// taken leaves in order, whole, with its depth and its own facts.
TEST(Frame_Queue, FramesWaitForAHeldWriterAndLeaveInOrder) {
    Recording_Sink sink;
    Frame_Queue queue(sink, 4, 3);
    sink.Close();
    ASSERT_EQ(queue.Push(Frame(0).data(), 4, false, At(10)), Frame_Queue::Pushed::Queued);
    ASSERT_TRUE(sink.Wait_Until_Held());
    EXPECT_EQ(queue.Push(Frame(10).data(), 4, true, At(20)), Frame_Queue::Pushed::Queued);
    EXPECT_EQ(queue.Push(Frame(20).data(), 4, false, At(30)), Frame_Queue::Pushed::Queued);
    EXPECT_EQ(queue.Push(Frame(30).data(), 4, false, At(40)), Frame_Queue::Pushed::Full);
    EXPECT_EQ(queue.Waiting(), 3u);
    sink.Open();
    queue.Drain();
    EXPECT_EQ(queue.Waiting(), 0u);
    EXPECT_EQ(queue.Deepest(), 3u);
    // The slots are free again.
    EXPECT_EQ(queue.Push(Frame(40).data(), 4, false, At(50)), Frame_Queue::Pushed::Queued);
    queue.Finish();
    EXPECT_EQ(sink.frames, (std::vector<std::vector<uint8_t>>{Frame(0), Frame(10), Frame(20), Frame(40)}));
    EXPECT_EQ(sink.sixteen, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(sink.times, (std::vector<int64_t>{10, 20, 30, 50}));
    EXPECT_EQ(sink.gains, (std::vector<int32_t>{1, 2, 3, 5}));
    EXPECT_EQ(queue.Push(Frame(50).data(), 4, false, At(60)), Frame_Queue::Pushed::Failed) << "after the end";
    EXPECT_EQ(queue.Take_Unwritten(), 0);
}

// A failed write: the frames waiting behind it are let go unwritten and
// counted with it, later frames are refused, the failure is kept.
TEST(Frame_Queue, AFailedWriteLetsGoOfTheFramesWaiting) {
    Recording_Sink sink;
    sink.fail_at = 2;
    Frame_Queue queue(sink, 4, 8);
    sink.Close();
    ASSERT_EQ(queue.Push(Frame(0).data(), 4, false, {}), Frame_Queue::Pushed::Queued);
    ASSERT_TRUE(sink.Wait_Until_Held());
    for (uint8_t n : {10, 20, 30}) ASSERT_EQ(queue.Push(Frame(n).data(), 4, false, {}), Frame_Queue::Pushed::Queued);
    EXPECT_FALSE(queue.Failed());
    sink.Open();
    queue.Drain();
    EXPECT_TRUE(queue.Failed());
    EXPECT_EQ(sink.frames, (std::vector<std::vector<uint8_t>>{Frame(0), Frame(10)})) << "nothing after the failure";
    EXPECT_EQ(queue.Take_Unwritten(), 3) << "the failed frame and the two behind it";
    EXPECT_EQ(queue.Take_Unwritten(), 0);
    EXPECT_EQ(queue.Push(Frame(40).data(), 4, false, {}), Frame_Queue::Pushed::Failed);
    EXPECT_EQ(queue.Waiting(), 0u);
}

// A write that fails while the capture thread is still copying a frame into
// its slot: that frame is refused too, and no write follows the failure.
// The copy is held in the middle by memory that stops the copying thread
// until the test has seen the failure.
TEST(Frame_Queue, AFrameCopiedWhileAWriteFailsIsNotWritten) {
    Recording_Sink sink;
    sink.fail_at = 1;
    Frame_Queue queue(sink, 4, 4);
    kvx_test::Paused_Pages held_frame(4);
    if (!held_frame.Available()) GTEST_SKIP() << "no userfaultfd here: " << held_frame.Why();
    sink.Close();
    ASSERT_EQ(queue.Push(Frame(0).data(), 4, false, {}), Frame_Queue::Pushed::Queued);
    ASSERT_TRUE(sink.Wait_Until_Held());

    Frame_Queue::Pushed pushed = Frame_Queue::Pushed::Queued;
    kvx_test::Joined_Thread capture([&] { pushed = queue.Push(held_frame.Data(), 4, false, {}); },
                                    [&] { held_frame.Release(); });
    // The second push has taken its slot and stands in its copy.
    ASSERT_TRUE(held_frame.Wait_Until_Touched(std::chrono::seconds(30)));
    sink.Open();  // the first write fails
    queue.Drain();
    ASSERT_TRUE(queue.Failed());
    ASSERT_TRUE(held_frame.Fill(Frame(10)));  // the copy goes on
    capture.Join();

    EXPECT_EQ(pushed, Frame_Queue::Pushed::Failed);
    queue.Finish();
    EXPECT_EQ(sink.frames, (std::vector<std::vector<uint8_t>>{Frame(0)})) << "a frame was written after the failure";
    EXPECT_EQ(queue.Take_Unwritten(), 1) << "the failed frame; the refused one was never taken";
    EXPECT_EQ(queue.Waiting(), 0u);
}

// The queue's end writes what waits; a writer that throws counts as failed.
TEST(Frame_Queue, TheEndWritesWhatWaitsAndAThrowIsAFailure) {
    {
        Recording_Sink sink;
        {
            Frame_Queue queue(sink, 4, 4);
            sink.Close();
            queue.Push(Frame(0).data(), 4, false, {});
            ASSERT_TRUE(sink.Wait_Until_Held());
            queue.Push(Frame(10).data(), 4, false, {});
            sink.Open();
        }  // the destructor drains and joins
        EXPECT_EQ(sink.frames.size(), 2u);
    }
    struct Throwing_Sink : Frame_Queue::Sink {
        bool Write_Queued(const void*, bool, const Frame_Facts&) override { throw std::runtime_error("no disk"); }
    } throwing;
    Frame_Queue queue(throwing, 4, 2);
    queue.Push(Frame(0).data(), 4, false, {});
    queue.Drain();
    EXPECT_TRUE(queue.Failed());
    EXPECT_EQ(queue.Take_Unwritten(), 1);
}

}  // namespace
