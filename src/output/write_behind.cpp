#include "output/write_behind.h"

#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Korvinex {

namespace {

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

Write_Behind::~Write_Behind() { Stop(); }

template <class Ready>
void Write_Behind::Await(std::chrono::microseconds watch, Ready ready) {
    if (ready()) return;
    const auto until = std::chrono::steady_clock::now() + watch;
    do {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return;
            Relax();
        }
    } while (std::chrono::steady_clock::now() < until);
    // Counted as a sleeper before the last look: a change made after that
    // look finds the count and wakes this side (both are sequentially
    // consistent, so one of the two sees the other).
    std::unique_lock<std::mutex> hold(mutex_);
    sleepers_.fetch_add(1);
    changed_.wait(hold, ready);
    sleepers_.fetch_sub(1);
}

void Write_Behind::Changed() {
    if (sleepers_.load() == 0) return;
    { std::lock_guard<std::mutex> hold(mutex_); }
    changed_.notify_all();
}

bool Write_Behind::Wait() {
    Await(Capture_Watch, [&] { return job_.load() == nullptr; });
    return !failed_.exchange(false);
}

void Write_Behind::Start(Job& job) {
    Await(Capture_Watch, [&] { return job_.load() == nullptr; });
    if (!thread_.joinable()) {
        stopping_.store(false);
        try {
            thread_ = std::thread(&Write_Behind::Loop, this);
        } catch (const std::system_error&) {
            // No thread: the write is done here, as without one.
            if (!job.Run()) failed_.store(true);
            return;
        }
    }
    job_.store(&job);
    Changed();
}

bool Write_Behind::Stop() {
    Await(Capture_Watch, [&] { return job_.load() == nullptr; });
    if (thread_.joinable()) {
        stopping_.store(true);
        Changed();
        thread_.join();
    }
    return !failed_.exchange(false);
}

void Write_Behind::Loop() {
    for (;;) {
        Await(Writer_Watch, [&] { return job_.load() != nullptr || stopping_.load(); });
        Job* job = job_.load();
        if (job == nullptr) return;
        bool ok = false;
        try {
            ok = job->Run();
        } catch (...) {
            ok = false;  // a job that throws counts as failed; its text says what it could
        }
        if (!ok) failed_.store(true);
        job_.store(nullptr);
        Changed();
    }
}

}  // namespace Korvinex
