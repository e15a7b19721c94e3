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

    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    Job* job_ = nullptr;  // the job in flight, null when idle
    bool failed_ = false;
    bool stopping_ = false;
};

}  // namespace Korvinex
