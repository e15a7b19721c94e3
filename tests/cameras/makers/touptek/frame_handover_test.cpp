/*
 * Checks the exchange of frames between a thread that delivers them and one that takes them, first
 * on a single thread, where results are exact, then with a real delivery thread. Resume sizes the
 * buffers and lets delivery start; Deliver runs the caller's fill function on a buffer and answers
 * Handed_Over, Refused or Held; Take copies out the newest frame. Hold stops delivery until the
 * next Resume, and Wake with Wait_For_Wake passes a signal apart from the frames.
 */
#include "cameras/makers/touptek/frame_handover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Korvinex::Frame_Handover;
using Delivery = Frame_Handover::Delivery;

// Fills the frame with one value.
auto Fill_With(uint8_t value) {
    // The value is captured by copy, so the function returned stays valid after Fill_With ends.
    // Returning true tells Deliver that the buffer now holds a frame.
    return [value](uint8_t* buffer, size_t bytes) {
        std::memset(buffer, value, bytes);
        return true;
    };
}

TEST(Frame_Handover, TakesOnlySizedFramesAndOnlyOnce) {
    Frame_Handover h;
    EXPECT_EQ(h.Deliver(Fill_With(1)), Delivery::Held) << "nothing is taken before the buffers are sized";
    h.Resume(16);
    std::vector<uint8_t> out(16, 0);
    EXPECT_FALSE(h.Take(out.data(), out.size())) << "no frame yet";
    EXPECT_EQ(h.Deliver(Fill_With(1)), Delivery::Handed_Over);
    // No Take comes between these two deliveries, so the second replaces the first: the bytes
    // taken are 2 and Replaced counts 1.
    EXPECT_EQ(h.Deliver(Fill_With(2)), Delivery::Handed_Over);
    ASSERT_TRUE(h.Take(out.data(), out.size()));
    EXPECT_EQ(out, std::vector<uint8_t>(16, 2)) << "the newest frame";
    EXPECT_FALSE(h.Take(out.data(), out.size())) << "taken once";
    EXPECT_EQ(h.Replaced(), 1u) << "the first frame was never taken";
    EXPECT_EQ(h.Deliver(Fill_With(3)), Delivery::Handed_Over);
    ASSERT_TRUE(h.Take(out.data(), out.size()));
    EXPECT_EQ(h.Replaced(), 1u) << "a frame taken is not replaced";

    EXPECT_EQ(h.Deliver([](uint8_t*, size_t) { return false; }), Delivery::Refused);
    EXPECT_FALSE(h.Take(out.data(), out.size())) << "a failed fill is no frame";

    h.Hold();
    EXPECT_EQ(h.Deliver(Fill_With(3)), Delivery::Held);
    h.Release();
    EXPECT_EQ(h.Frame_Bytes(), 0u);
    EXPECT_EQ(h.Deliver(Fill_With(3)), Delivery::Held);
}

TEST(Frame_Handover, TakeCopiesNoMoreThanTheDestinationHolds) {
    Frame_Handover h;
    h.Resume(32);
    ASSERT_EQ(h.Deliver(Fill_With(7)), Delivery::Handed_Over);
    // The vector has 20 bytes but Take is told 16. Exactly 16 sevens show that the 32-byte frame
    // was cut there and the last four bytes were left alone.
    std::vector<uint8_t> out(20, 0);
    ASSERT_TRUE(h.Take(out.data(), 16));
    EXPECT_EQ(std::count(out.begin(), out.end(), 7), 16);
}

// The delivery thread hands frames over as fast as it can while the
// capture thread takes them, and each fills or copies outside the lock:
// every frame taken is one whole frame, never two half frames.
TEST(Frame_Handover, FramesTakenWhileDeliveringAreWhole) {
    Frame_Handover h;
    constexpr size_t bytes = 16 * 1024;
    h.Resume(bytes);
    std::atomic<bool> delivering{true};
    auto library = std::async(std::launch::async, [&] {
        // The value wraps from 255 to 0, which does no harm: each frame is compared with its own
        // first byte, not with a running count.
        uint8_t value = 0;
        int handed = 0;
        while (delivering.load()) {
            ++value;
            if (h.Deliver(Fill_With(value)) == Delivery::Handed_Over) ++handed;
            h.Wake();
            // A camera's frames come one after another, never all at once.
            std::this_thread::yield();
        }
        return handed;
    });
    std::vector<uint8_t> out(bytes);
    int taken = 0;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (taken < 200 && std::chrono::steady_clock::now() < end) {
        // A wait may also end by its 5 ms limit, so Take alone decides whether there is a frame.
        h.Wait_For_Wake(5ms);
        if (!h.Take(out.data(), out.size())) continue;
        ++taken;
        ASSERT_EQ(std::count(out.begin(), out.end(), out[0]), static_cast<long>(bytes)) << "frame " << taken;
    }
    delivering = false;
    EXPECT_GT(library.get(), 0);
    EXPECT_EQ(taken, 200);
}

// Holding waits for a fill under way, and none starts until Resume: the
// buffers can then be made anew without the delivery thread writing into
// them.
TEST(Frame_Handover, HoldWaitsForTheFillUnderWay) {
    Frame_Handover h;
    h.Resume(8);
    std::atomic<bool> filling{false};
    std::atomic<bool> filled{false};
    auto library = std::async(std::launch::async, [&] {
        return h.Deliver([&](uint8_t* buffer, size_t n) {
            // Set from inside the fill, so that Hold below is called while the fill is running.
            filling = true;
            std::this_thread::sleep_for(50ms);
            std::memset(buffer, 1, n);
            filled = true;
            return true;
        });
    });
    while (!filling.load()) std::this_thread::yield();
    h.Hold();
    EXPECT_TRUE(filled.load()) << "Hold returned only once the fill had ended";
    EXPECT_EQ(library.get(), Delivery::Held) << "a frame finished while held is not handed over";
    EXPECT_EQ(h.Deliver(Fill_With(2)), Delivery::Held);
    h.Resume(4);
    std::vector<uint8_t> out(4, 0);
    EXPECT_FALSE(h.Take(out.data(), out.size())) << "nor is it handed on after the buffers were made anew";
}

TEST(Frame_Handover, AWakeBeforeTheWaitEndsItAtOnce) {
    Frame_Handover h;
    // The wake must be remembered until a wait uses it up; if it were lost, the wait would last
    // its full two seconds.
    h.Wake();
    const auto start = std::chrono::steady_clock::now();
    h.Wait_For_Wake(2s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

}  // namespace
