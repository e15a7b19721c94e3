// The histogram's copy of the shown frames: a frame is copied only when the
// histogram asked for one, whole and once; the capture thread never waits
// while the histogram holds its buffer, and never writes past it or into a
// buffer taken back.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

#include "capture/histogram_feed.h"
#include "support/joined_thread.h"

namespace {

using Korvinex::Histogram_Feed;

struct Feed_Fixture : ::testing::Test {
    Feed_Fixture() {
        frame.resize(4 * 3 * 3);
        std::iota(frame.begin(), frame.end(), uint8_t(1));
        feed.Lend(buffer.data(), buffer.size());
    }
    // The frame the buffer holds, and whether it was fresh.
    Histogram_Feed::Frame Held() {
        Histogram_Feed::Frame held;
        feed.Hold([&](const Histogram_Feed::Frame& f, void*) { held = f; });
        return held;
    }

    std::vector<uint8_t> frame;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(64, 0);
    Histogram_Feed feed;
};

TEST_F(Feed_Fixture, CopiesOnlyWhenAskedAndOnlyOnce) {
    feed.Offer(frame.data(), 4, 3, 3, 1);
    EXPECT_FALSE(Held().fresh) << "nothing asked for";
    EXPECT_EQ(buffer[0], 0);

    feed.Ask(true);
    feed.Offer(frame.data(), 4, 3, 3, 1);
    std::vector<uint8_t> second(frame.size(), 200);
    feed.Offer(second.data(), 4, 3, 3, 1);  // the request was spent by the first
    const Histogram_Feed::Frame held = Held();
    EXPECT_TRUE(held.fresh);
    EXPECT_EQ(held.width, 4);
    EXPECT_EQ(held.height, 3);
    EXPECT_EQ(held.channels, 3);
    EXPECT_EQ(held.sample_bytes, 1);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), buffer.begin()));
    EXPECT_EQ(buffer[frame.size()], 0) << "nothing past the frame";
    EXPECT_FALSE(Held().fresh) << "a frame is fresh once";
}

TEST_F(Feed_Fixture, AFrameLargerThanTheBufferIsNotCopied) {
    std::vector<uint16_t> large(64, 7);
    feed.Ask(true);
    feed.Offer(large.data(), 8, 4, 1, 2);  // 64 bytes fit
    EXPECT_TRUE(Held().fresh);
    feed.Ask(true);
    std::vector<uint16_t> larger(65, 9);
    feed.Offer(larger.data(), 65, 1, 1, 2);
    EXPECT_FALSE(Held().fresh);
    EXPECT_TRUE(feed.Take_Oversized());
    EXPECT_FALSE(feed.Take_Oversized()) << "reported once";
    EXPECT_EQ(buffer[0], 7);
}

TEST_F(Feed_Fixture, ABufferTakenBackIsNeverWritten) {
    feed.Ask(true);
    feed.Take_Back();
    feed.Ask(true);
    feed.Offer(frame.data(), 4, 3, 3, 1);
    EXPECT_EQ(buffer[0], 0);
    bool had_buffer = true;
    feed.Hold([&](const Histogram_Feed::Frame& f, void* b) { had_buffer = b != nullptr || f.fresh; });
    EXPECT_FALSE(had_buffer);
}

// While the histogram reads its buffer the capture thread goes on at once
// and leaves the buffer alone.
TEST_F(Feed_Fixture, TheOfferNeverWaitsForTheHistogram) {
    std::promise<void> holding;
    std::promise<void> release;
    std::shared_future<void> released(release.get_future());
    kvx_test::Joined_Thread histogram([&] {
        feed.Hold([&](const Histogram_Feed::Frame&, void*) {
            holding.set_value();
            released.wait();
        });
    }, [&] { release.set_value(); });
    holding.get_future().wait();
    feed.Ask(true);
    auto offered = std::async(std::launch::async, [&] { feed.Offer(frame.data(), 4, 3, 3, 1); });
    const bool returned = offered.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    release.set_value();
    histogram.Join();
    ASSERT_TRUE(returned) << "the offer waited for the histogram";
    EXPECT_EQ(buffer[0], 0);
    // The request stands: the next frame is copied.
    feed.Offer(frame.data(), 4, 3, 3, 1);
    EXPECT_TRUE(Held().fresh);
}

}  // namespace
