/*
 * Exercises the worker pool by running callbacks that count their own calls, then checking the
 * counts once Run has returned. Run hands each callback a piece number and a lane number; the
 * tests index per-piece and per-lane atomics with them, so a repeated piece or two pieces sharing
 * a lane shows up as a wrong count. The later tests cover splitting rows into bands, splitting
 * items into ranges, and choosing between no pool, the shared pool and a private one.
 */
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(Worker_Pool_Test, EveryPieceRunsExactlyOnceInEveryRound) {
    // Many short rounds back to back, so workers join while others leave
    // and some arrive after a round has closed.
    Worker_Pool pool(6);
    ASSERT_GE(pool.Lane_Count(), 1u);
    for (unsigned round = 0; round < 2000; ++round) {
        // Piece counts cycle from 1 to 37: round 36 gives 37 and round 37 starts again at 1.
        const unsigned pieces = 1 + round % 37;
        // Atomics can be neither copied nor moved, so the vector is built at its final size, with
        // every counter at zero.
        std::vector<std::atomic<int>> runs(pieces);
        std::vector<std::atomic<int>> lane_busy(pool.Lane_Count());
        std::atomic<bool> lane_shared{false};
        pool.Run(pieces, [&](unsigned piece, unsigned lane) {
            // fetch_add returns the old value, so anything but 0 means another piece is still
            // between this line and the matching fetch_sub on the same lane.
            if (lane_busy[lane].fetch_add(1) != 0) lane_shared = true;
            runs[piece].fetch_add(1);
            lane_busy[lane].fetch_sub(1);
        });
        for (unsigned i = 0; i < pieces; ++i) ASSERT_EQ(runs[i].load(), 1) << "round " << round << " piece " << i;
        ASSERT_FALSE(lane_shared) << "two pieces ran on one lane at once";
    }
}

TEST(Worker_Pool_Test, RunReturnsOnlyAfterTheSlowestPiece) {
    Worker_Pool pool(4);
    std::atomic<int> finished{0};
    pool.Run(8, [&](unsigned piece, unsigned) {
        // The other seven pieces are quick, so a Run that returned without waiting for this one
        // would leave the count at 7.
        if (piece == 5) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        finished.fetch_add(1);
    });
    EXPECT_EQ(finished.load(), 8);
}

TEST(Worker_Pool_Test, WorkersWakeAfterSleeping) {
    Worker_Pool pool(4);
    for (int round = 0; round < 3; ++round) {
        // Long enough for every worker to stop looking and go to sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::atomic<int> sum{0};
        pool.Run(100, [&](unsigned piece, unsigned) { sum.fetch_add(static_cast<int>(piece)); });
        // The pieces are numbered 0 to 99, and 99 * 100 / 2 = 4950.
        EXPECT_EQ(sum.load(), 4950);
    }
}

TEST(Worker_Pool_Test, FirstErrorIsThrownAfterAllPiecesFinished) {
    Worker_Pool pool(4);
    std::atomic<int> finished{0};
    EXPECT_THROW(pool.Run(16,
                          [&](unsigned piece, unsigned) {
                              // The throw comes before the increment, so 15 of the 16 pieces
                              // count; a pool that dropped the remaining pieces after an error
                              // would end lower.
                              if (piece == 3) throw std::runtime_error("piece 3 failed");
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                              finished.fetch_add(1);
                          }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 15);
    // The pool is still usable afterwards.
    std::atomic<int> again{0};
    pool.Run(5, [&](unsigned, unsigned) { again.fetch_add(1); });
    EXPECT_EQ(again.load(), 5);
}

TEST(Worker_Pool_Test, BandsCoverEveryRowOnce) {
    struct Case {
        unsigned rows, lanes, min_rows;
    };
    const Case cases[] = {{1080, 16, 16}, {7, 16, 16}, {0, 4, 16}, {100, 1, 16}, {2822, 3, 16}, {33, 8, 4}};
    for (const Case& c : cases) {
        const Row_Bands bands(c.rows, c.lanes, c.min_rows);
        ASSERT_GE(bands.count, 1u);
        EXPECT_EQ(bands.Band_Start(0), 0u);
        EXPECT_EQ(bands.Band_Start(bands.count), c.rows);
        // Band i runs from Band_Start(i) to Band_Start(i + 1). With the ends fixed at 0 and
        // c.rows, starts that never decrease leave no gap or overlap; equal starts, an empty band,
        // are allowed, as zero rows need.
        for (unsigned i = 0; i < bands.count; ++i) EXPECT_LE(bands.Band_Start(i), bands.Band_Start(i + 1));
        if (c.lanes == 1) {
            EXPECT_EQ(bands.count, 1u);
        }
    }
}

TEST(Worker_Pool_Test, CallersOnSeveralThreadsTakeTurns) {
    // The shared pool serves the capture thread and the preview's thread.
    Worker_Pool pool(4);
    std::atomic<bool> failed{false};
    auto caller = [&] {
        for (unsigned round = 0; round < 300 && !failed; ++round) {
            const unsigned pieces = 1 + round % 23;
            std::vector<std::atomic<int>> runs(pieces);
            // The counters belong to one call, so this detects a shared lane within a Run, not
            // between two callers.
            std::vector<std::atomic<int>> lane_busy(pool.Lane_Count());
            pool.Run(pieces, [&](unsigned piece, unsigned lane) {
                if (lane_busy[lane].fetch_add(1) != 0) failed = true;
                runs[piece].fetch_add(1);
                lane_busy[lane].fetch_sub(1);
            });
            for (unsigned i = 0; i < pieces; ++i)
                if (runs[i].load() != 1) failed = true;
        }
    };
    std::thread a(caller), b(caller), c(caller);
    // All callers must be joined before the flag is read and before the pool they use by reference
    // is destroyed.
    a.join();
    b.join();
    c.join();
    EXPECT_FALSE(failed.load());
}

TEST(Worker_Pool_Test, PiecesCoverTheItemsOnceAndInOrder) {
    Worker_Pool pool(3);
    struct Case {
        Worker_Pool* pool;
        std::size_t count, min_piece;
        unsigned max_pieces;
    };
    const Case cases[] = {
        {&pool, 1000, 10, 64}, {&pool, 1000, 400, 64}, {&pool, 99, 100, 64}, {&pool, 5, 1, 64},
        {&pool, 1u << 20, 1, 7}, {&pool, 0, 1, 64},    {nullptr, 1000, 10, 64}, {&pool, 1000, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " items, pieces of " << c.min_piece << ", at most "
                                          << c.max_pieces << (c.pool ? "" : ", no pool"));
        // The backwards range {1, 0} marks a slot no call has written, which fails the checks
        // below. 64 is the largest max_pieces in the table, and each piece writes only its own
        // slot, so no lock is needed.
        std::vector<std::pair<std::size_t, std::size_t>> ranges(64, {1, 0});
        std::atomic<int> calls{0};
        const unsigned pieces =
            Run_In_Pieces(c.pool, c.count, c.min_piece, c.max_pieces, [&](unsigned i, std::size_t b, std::size_t e) {
                ranges[i] = {b, e};
                calls.fetch_add(1);
            });
        EXPECT_EQ(calls.load(), static_cast<int>(pieces));
        if (c.count == 0) {
            EXPECT_EQ(pieces, 0u);
            continue;
        }
        ASSERT_GE(pieces, 1u);
        EXPECT_LE(pieces, c.max_pieces);
        // Two pieces need twice the minimum: 99 items with a minimum of 100 stay whole, while 1000
        // with 400 may split. A minimum of 0 counts as 1 here.
        if (c.pool == nullptr || c.count < 2 * std::max<std::size_t>(c.min_piece, 1)) {
            EXPECT_EQ(pieces, 1u);
        }
        std::size_t next = 0;
        for (unsigned i = 0; i < pieces; ++i) {
            EXPECT_EQ(ranges[i].first, next) << i;
            EXPECT_GT(ranges[i].second, ranges[i].first) << i;
            // A lone piece may be shorter than the minimum, as with 99 items and a minimum of 100.
            if (pieces > 1) {
                EXPECT_GE(ranges[i].second - ranges[i].first, c.min_piece) << i;
            }
            next = ranges[i].second;
        }
        EXPECT_EQ(next, c.count);
    }
}

TEST(Worker_Pool_Test, ChoiceOfThreads) {
    // One thread means no pool, and Run_In_Pieces takes that null pointer and does the work as a
    // single piece.
    EXPECT_EQ(Pool_Choice(1).Get(), nullptr);
    ASSERT_NE(Shared_Worker_Pool(), nullptr);
    EXPECT_EQ(Pool_Choice(0).Get(), Shared_Worker_Pool());
    Pool_Choice own(3);
    Worker_Pool* pool = own.Get();
    ASSERT_NE(pool, nullptr);
    EXPECT_NE(pool, Shared_Worker_Pool());
    EXPECT_LE(pool->Lane_Count(), 3u);
    // A second Get must hand back the same private pool, not build another.
    EXPECT_EQ(own.Get(), pool);
}

}  // namespace
