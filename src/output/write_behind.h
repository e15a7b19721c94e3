#pragma once
// Write_Behind: lets a writer put one job (the write of a frame it has
// already prepared) on a thread of its own while the capture thread goes on
// with the next frame: the byte-order or plane pass of the next frame then
// overlaps the write of the last one.
//
// At most one job is in flight. Wait() waits for it and answers its result,
// so a failed write is known to the writer at its next frame or at its close
// at the latest. The thread is started with the first job and ends in
// Stop() or the destructor, which wait for the job in flight first. Nothing
// is allocated per job.
//
// Each side watches for the other for a short while before it sleeps: a
// thread put to sleep between back-to-back frames is woken through its
// processor, which on a virtual machine costs tens of microseconds a frame
// on both sides. A capture whose frames come slower than they are written
// finds the write done and never watches; the writer's thread watches for
// the next job no longer than Writer_Watch after each write.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Korvinex {

class Write_Behind {
public:
    class Job {
    public:
        // Runs on the writer's thread; false on a failure, whose text the
        // job keeps for its writer.
        virtual bool Run() = 0;

    protected:
        ~Job() = default;
    };

    // How long the capture thread watches for the write in flight to end,
    // and the writer's thread for the next job, before sleeping.
    static constexpr std::chrono::microseconds Capture_Watch{2000};
    static constexpr std::chrono::microseconds Writer_Watch{500};

    Write_Behind() = default;
    ~Write_Behind();
    Write_Behind(const Write_Behind&) = delete;
    Write_Behind& operator=(const Write_Behind&) = delete;

    // Waits until no job is in flight; false when the last job failed. The
    // result is answered once.
    bool Wait();
    // Hands the job to the thread; the caller has had Wait() answer first.
    // When no thread can be started the job runs here, at once.
    void Start(Job& job);
    // Waits for the job in flight and ends the thread; false as Wait().
    bool Stop();

private:
    void Loop();
    // Returns once ready() holds: watching for it until watch has passed,
    // then asleep until a Changed() finds it holding.
    template <class Ready>
    void Await(std::chrono::microseconds watch, Ready ready);
    // Wakes the other side if it sleeps; after every change of job_ or stopping_.
    void Changed();

    std::mutex mutex_;  // held only to sleep and to wake a sleeper
    std::condition_variable changed_;
    std::atomic<int> sleepers_{0};
    std::thread thread_;
    std::atomic<Job*> job_{nullptr};  // the job in flight, null when idle
    std::atomic<bool> failed_{false};
    std::atomic<bool> stopping_{false};
};

}  // namespace Korvinex
