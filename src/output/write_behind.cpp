#include "output/write_behind.h"

#include <system_error>

namespace Korvinex {

Write_Behind::~Write_Behind() { Stop(); }

bool Write_Behind::Wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [&] { return job_ == nullptr; });
    const bool ok = !failed_;
    failed_ = false;
    return ok;
}

void Write_Behind::Start(Job& job) {
    {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [&] { return job_ == nullptr; });
        if (!thread_.joinable()) {
            stopping_ = false;
            try {
                thread_ = std::thread(&Write_Behind::Loop, this);
            } catch (const std::system_error&) {
                // No thread: the write is done here, as without one.
                hold.unlock();
                const bool ok = job.Run();
                hold.lock();
                failed_ = failed_ || !ok;
                return;
            }
        }
        job_ = &job;
    }
    changed_.notify_all();
}

bool Write_Behind::Stop() {
    {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [&] { return job_ == nullptr; });
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(mutex_);
    const bool ok = !failed_;
    failed_ = false;
    return ok;
}

void Write_Behind::Loop() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        changed_.wait(hold, [&] { return job_ != nullptr || stopping_; });
        if (job_ == nullptr) return;
        Job* job = job_;
        hold.unlock();
        bool ok = false;
        try {
            ok = job->Run();
        } catch (...) {
            ok = false;  // a job that throws counts as failed; its text says what it could
        }
        hold.lock();
        failed_ = failed_ || !ok;
        job_ = nullptr;
        changed_.notify_all();
    }
}

}  // namespace Korvinex
