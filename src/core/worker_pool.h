#pragma once
// A small pool of worker threads that splits one frame's work into numbered
// pieces (row bands, tiles) and runs them on every core. The calling thread
// works too and returns only when every piece is done, so the caller sees a
// plain function call. The pool owns its threads and joins them when it is
// destroyed.
//
// Between frames a worker keeps looking for new work for a short while
// before it goes to sleep, so that frames arriving back to back do not pay
// for waking every thread.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Worker_Pool {
public:
    // A piece of work: (piece number, lane). The lane is 0 for the calling
    // thread and 1 .. Lane_Count() - 1 for the workers; no two pieces run on
    // one lane at the same time, so a lane can own scratch memory.
    using Job = std::function<void(unsigned piece, unsigned lane)>;

    // lanes: how many threads share the work, the caller included; 0 takes
    // the number of cores. Threads the system refuses to start are simply
    // not used.
    explicit Worker_Pool(unsigned lanes = 0);
    ~Worker_Pool();

    Worker_Pool(const Worker_Pool&) = delete;
    Worker_Pool& operator=(const Worker_Pool&) = delete;

    unsigned Lane_Count() const { return static_cast<unsigned>(workers_.size()) + 1; }

    // Runs job(0) .. job(pieces - 1) and returns when all have finished. The
    // first exception a piece throws is thrown again here, after the others
    // have finished. Callers on several threads take turns; a piece must not
    // call Run on its own pool.
    void Run(unsigned pieces, const Job& job);

private:
    void Worker_Loop(unsigned lane);
    bool Try_Join(uint64_t& seen_round);
    void Take_Pieces(unsigned lane);

    // One word holds the round number (bits 17 and up), whether the round
    // still admits workers (bit 16) and how many workers are in it (bits 0
    // to 15). A worker joins with a compare-and-swap on the whole word, so
    // none can join once the caller has closed the round.
    static constexpr uint64_t kOpen = uint64_t{1} << 16;
    static constexpr uint64_t kCountMask = kOpen - 1;
    static constexpr int kRoundShift = 17;
    std::atomic<uint64_t> state_{0};

    // The current round's work; written by Run before it opens the round,
    // read by workers that joined it.
    const Job* job_ = nullptr;
    unsigned pieces_ = 0;
    std::atomic<unsigned> next_piece_{0};

    std::vector<std::thread> workers_;
    std::mutex turn_mutex_;  // one Run at a time
    std::mutex mutex_;       // sleeping, stopping, the first error
    std::condition_variable wake_;
    std::atomic<unsigned> sleepers_{0};
    std::atomic<bool> stopping_{false};
    std::exception_ptr error_;
};

// Splits rows 0 .. rows - 1 into bands for a pool: band i covers
// [Band_Start(i), Band_Start(i + 1)). Bands are at least min_rows high.
struct Row_Bands {
    Row_Bands(unsigned rows, unsigned lanes, unsigned min_rows);
    unsigned count;
    unsigned rows;
    unsigned Band_Start(unsigned band) const {
        return static_cast<unsigned>(static_cast<unsigned long long>(rows) * band / count);
    }
};

// The pool that the frame steps share (demosaic, software controls, white
// balance): one lane per core, made on first use and kept until the program
// ends. Null when it cannot be made; the callers then work alone.
Worker_Pool* Shared_Worker_Pool() noexcept;

// How many threads an owner lets share one frame: 0 every core through the
// shared pool, 1 the calling thread alone, n a pool of the owner's own with
// n lanes, made on first use (the calling thread alone when it cannot be
// made).
class Pool_Choice {
public:
    explicit Pool_Choice(unsigned threads) : threads_(threads) {}
    // The pool to use, or null for the calling thread alone.
    Worker_Pool* Get();

private:
    unsigned threads_;
    std::unique_ptr<Worker_Pool> own_;
};

// Splits the items 0 .. count - 1 into pieces of at least min_piece items
// (and at most max_pieces pieces) and calls body(piece, begin, end) for each,
// spread over the pool's lanes. Piece i covers [begin, end) in order, so the
// caller can keep one result per piece. Without a pool, or when count is too
// small to share, the calling thread does it all as piece 0. Returns the
// number of pieces.
template <typename Body>
unsigned Run_In_Pieces(Worker_Pool* pool, std::size_t count, std::size_t min_piece, unsigned max_pieces,
                       const Body& body) {
    if (count == 0) return 0;
    std::size_t pieces = 1;
    if (pool != nullptr && pool->Lane_Count() > 1 && max_pieces > 1) {
        // A few pieces per lane even out lanes that start late.
        pieces = std::min<std::size_t>({count / std::max<std::size_t>(min_piece, 1),
                                        std::size_t{pool->Lane_Count()} * 4, max_pieces});
        pieces = std::max<std::size_t>(pieces, 1);
    }
    if (pieces == 1) {
        body(0u, std::size_t{0}, count);
        return 1;
    }
    struct Split {
        const Body& body;
        std::size_t count;
        std::size_t pieces;
    } split{body, count, pieces};
    // The job holds one reference, small enough to live inside the
    // std::function without a heap block.
    pool->Run(static_cast<unsigned>(pieces), [&split](unsigned piece, unsigned) {
        const auto edge = [&split](std::size_t i) {
            return static_cast<std::size_t>(static_cast<unsigned long long>(split.count) * i / split.pieces);
        };
        split.body(piece, edge(piece), edge(piece + 1));
    });
    return static_cast<unsigned>(pieces);
}
