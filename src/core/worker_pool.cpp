#include "core/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// How long a worker keeps looking for the next round before it sleeps.
constexpr std::chrono::microseconds kSpinTime{50};

// A short busy wait first; after that each turn offers the core to other
// threads, so that waiting lanes never hold up a lane that was preempted on
// a busy machine.
inline void Cpu_Relax(unsigned spins) {
#if defined(__x86_64__) || defined(__i386__)
    if (spins < 64) {
        _mm_pause();
        return;
    }
#else
    (void)spins;
#endif
    std::this_thread::yield();
}

}  // namespace

Worker_Pool::Worker_Pool(unsigned lanes) {
    if (lanes == 0) lanes = std::max(1u, std::thread::hardware_concurrency());
    lanes = std::min<unsigned>(lanes, kCountMask);
    workers_.reserve(lanes - 1);
    for (unsigned lane = 1; lane < lanes; ++lane) {
        try {
            workers_.emplace_back(&Worker_Pool::Worker_Loop, this, lane);
        } catch (const std::system_error&) {
            break;  // work with the threads we have
        }
    }
}

Worker_Pool::~Worker_Pool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_.store(true);
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void Worker_Pool::Run(unsigned pieces, const Job& job) {
    if (pieces == 0) return;
    if (workers_.empty() || pieces == 1) {
        std::exception_ptr error;
        for (unsigned i = 0; i < pieces; ++i) {
            try {
                job(i, 0);
            } catch (...) {
                if (!error) error = std::current_exception();
            }
        }
        if (error) std::rethrow_exception(error);
        return;
    }
    std::lock_guard<std::mutex> turn(turn_mutex_);
    // No worker is inside a round now, so the round's fields are ours.
    job_ = &job;
    pieces_ = pieces;
    next_piece_.store(0, std::memory_order_relaxed);
    const uint64_t round = (state_.load(std::memory_order_relaxed) >> kRoundShift) + 1;
    state_.store((round << kRoundShift) | kOpen);
    if (sleepers_.load() > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        wake_.notify_all();
    }

    Take_Pieces(0);

    // Every piece has been claimed. Close the round once the workers still
    // on a piece have left it.
    for (unsigned spins = 0;; ++spins) {
        uint64_t current = state_.load(std::memory_order_acquire);
        if ((current & kCountMask) == 0 &&
            state_.compare_exchange_weak(current, current & ~kOpen, std::memory_order_acq_rel)) {
            break;
        }
        Cpu_Relax(spins);
    }
    job_ = nullptr;

    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(error, error_);
    }
    if (error) std::rethrow_exception(error);
}

void Worker_Pool::Take_Pieces(unsigned lane) {
    for (;;) {
        const unsigned piece = next_piece_.fetch_add(1, std::memory_order_relaxed);
        if (piece >= pieces_) return;
        try {
            (*job_)(piece, lane);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!error_) error_ = std::current_exception();
        }
    }
}

bool Worker_Pool::Try_Join(uint64_t& seen_round) {
    uint64_t current = state_.load(std::memory_order_acquire);
    for (;;) {
        const uint64_t round = current >> kRoundShift;
        if (round == seen_round) return false;
        if ((current & kOpen) == 0) {
            seen_round = round;  // that round is over already
            return false;
        }
        if (state_.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
            seen_round = round;
            return true;
        }
    }
}

void Worker_Pool::Worker_Loop(unsigned lane) {
    uint64_t seen_round = 0;
    for (;;) {
        bool joined = false;
        const auto spin_start = std::chrono::steady_clock::now();
        for (unsigned spins = 0;; ++spins) {
            if (stopping_.load(std::memory_order_relaxed)) return;
            if (Try_Join(seen_round)) {
                joined = true;
                break;
            }
            if ((spins & 15) == 15 && std::chrono::steady_clock::now() - spin_start > kSpinTime) break;
            Cpu_Relax(spins);
        }
        if (!joined) {
            std::unique_lock<std::mutex> lock(mutex_);
            sleepers_.fetch_add(1);
            wake_.wait(lock, [&] { return stopping_.load() || (state_.load() >> kRoundShift) != seen_round; });
            sleepers_.fetch_sub(1);
            if (stopping_.load()) return;
            continue;
        }
        Take_Pieces(lane);
        state_.fetch_sub(1, std::memory_order_release);
    }
}

Worker_Pool* Shared_Worker_Pool() noexcept {
    try {
        static Worker_Pool pool;
        return &pool;
    } catch (...) {
        return nullptr;  // tried again on the next call
    }
}

Worker_Pool* Pool_Choice::Get() {
    if (threads_ == 1) return nullptr;
    if (threads_ == 0) return Shared_Worker_Pool();
    if (!own_) {
        try {
            own_ = std::make_unique<Worker_Pool>(threads_);
        } catch (const std::exception&) {
            threads_ = 1;  // no pool: every frame on the calling thread
            return nullptr;
        }
    }
    return own_.get();
}

Row_Bands::Row_Bands(unsigned rows_, unsigned lanes, unsigned min_rows) : count(1), rows(rows_) {
    if (lanes > 1 && min_rows > 0) {
        // A few bands per lane evens out lanes that start late.
        count = std::max(1u, std::min(rows / min_rows, lanes * 4));
    }
}
