/*
 * Opens a camera on a thread of its own, so that a slow or stuck camera library does not block the
 * caller. The constructor starts Run, which makes the attempts and pauses between them; the caller
 * looks at Done or calls Wait, then reads the results and takes the processor. One mutex guards
 * the flags and results, and done_ is set last, so a caller that sees it true finds the rest
 * complete. Workers given up by their owner go to a shared list, from which Reap_Abandoned deletes
 * those that have ended.
 */
#include "cameras/system/camera_connect_worker.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "core/log.h"

namespace Korvinex {

namespace {

// Workers whose owner gave up on them. Made once and never destroyed, so
// that a worker still stuck in a camera library at exit is not torn down
// under its own thread.
struct Abandoned_Workers {
    std::mutex lock;
    std::vector<std::unique_ptr<Camera_Connect_Worker>> workers;
};

Abandoned_Workers& Abandoned() {
    static Abandoned_Workers* list = new Abandoned_Workers();
    return *list;
}

}  // namespace

Camera_Connect_Worker::Camera_Connect_Worker(std::unique_ptr<Cam_Processor> processor,
                                             int camera_index, Camera_Connect_Retry retry)
    : processor_(std::move(processor)) {
    retry.attempts = std::max(1, retry.attempts);
    thread_ = std::thread(&Camera_Connect_Worker::Run, this, camera_index, retry);
}

Camera_Connect_Worker::~Camera_Connect_Worker() {
    // Cancel only cuts short the pause between attempts, so the join still lasts as long as a
    // camera call already running.
    Cancel();
    if (thread_.joinable()) thread_.join();
}

bool Camera_Connect_Worker::Done() const {
    std::lock_guard<std::mutex> hold(lock_);
    return done_;
}

bool Camera_Connect_Worker::Wait(std::chrono::milliseconds limit) {
    {
        std::unique_lock<std::mutex> hold(lock_);
        // The test runs before any waiting, so a limit of 0 just asks whether the thread is done
        // and joins it if so.
        if (!changed_.wait_for(hold, limit, [this] { return done_; })) return false;
    }
    // The thread only unlocks and returns after setting the flag.
    if (thread_.joinable()) thread_.join();
    return true;
}

void Camera_Connect_Worker::Cancel() {
    std::lock_guard<std::mutex> hold(lock_);
    cancelled_ = true;
    changed_.notify_all();
}

bool Camera_Connect_Worker::Succeeded() const {
    std::lock_guard<std::mutex> hold(lock_);
    return succeeded_;
}

bool Camera_Connect_Worker::Uncaught() const {
    std::lock_guard<std::mutex> hold(lock_);
    return uncaught_;
}

std::string Camera_Connect_Worker::Error_Text() const {
    std::lock_guard<std::mutex> hold(lock_);
    return error_text_;
}

int Camera_Connect_Worker::Attempts_Made() const {
    std::lock_guard<std::mutex> hold(lock_);
    return attempts_made_;
}

std::unique_ptr<Cam_Processor> Camera_Connect_Worker::Take_Processor() {
    std::lock_guard<std::mutex> hold(lock_);
    // Run works through a plain pointer to this processor, so it must not leave the worker before
    // done_ is set.
    if (!done_) return nullptr;
    return std::move(processor_);
}

void Camera_Connect_Worker::Abandon(std::unique_ptr<Camera_Connect_Worker> worker) {
    if (!worker) return;
    // Declared outside the block so that the camera is released after the worker's lock, not while
    // holding it.
    std::unique_ptr<Cam_Processor> doomed;
    {
        std::lock_guard<std::mutex> hold(worker->lock_);
        worker->abandoned_ = true;
        worker->cancelled_ = true;
        worker->changed_.notify_all();
        // A thread still running deletes the processor itself when it ends.
        if (worker->done_) doomed = std::move(worker->processor_);
    }
    doomed.reset();
    Log_Line("[CONNECT] Connection abandoned, the camera is released when its library answers",
             35);
    {
        std::lock_guard<std::mutex> hold(Abandoned().lock);
        Abandoned().workers.push_back(std::move(worker));
    }
    Reap_Abandoned();
}

int Camera_Connect_Worker::Reap_Abandoned() {
    std::vector<std::unique_ptr<Camera_Connect_Worker>> finished;
    int running = 0;
    {
        std::lock_guard<std::mutex> hold(Abandoned().lock);
        auto& list = Abandoned().workers;
        for (auto& worker : list) {
            // Moving a worker out leaves a null entry, which the erase below removes. With three
            // workers of which one has ended, two stay listed and 2 is returned.
            if (worker->Done())
                finished.push_back(std::move(worker));
            else
                ++running;
        }
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    }
    // Destroyed outside the list's lock: each joins a thread that has ended.
    finished.clear();
    return running;
}

void Camera_Connect_Worker::Run(int camera_index, Camera_Connect_Retry retry) {
    Cam_Processor* processor = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        processor = processor_.get();
    }
    bool opened = false;
    bool uncaught = false;
    std::string error;
    int attempt = 0;
    while (processor != nullptr && attempt < retry.attempts) {
        ++attempt;
        {
            std::lock_guard<std::mutex> hold(lock_);
            attempts_made_ = attempt;
        }
        try {
            processor->Open_Camera(camera_index);
            processor->Query_Capabilities();
            processor->Set_Camera_Index(static_cast<uint16_t>(camera_index));
            processor->Discover_Pixel_Formats();
            opened = true;
            break;
        } catch (const std::exception& e) {
            error = e.what();
            uncaught = false;
        } catch (...) {
            error.clear();
            uncaught = true;
        }
        Log_Line("[CONNECT] Unable to open the camera (attempt " + std::to_string(attempt) +
                     " of " + std::to_string(retry.attempts) + "): " +
                     (uncaught ? std::string("unknown exception") : error),
                 35);
        if (attempt >= retry.attempts) break;
        // Release what the failed attempt may hold before the next one.
        try {
            processor->Close_Camera();
        } catch (...) {
        }
        std::unique_lock<std::mutex> hold(lock_);
        // The cancel flag is looked at only here, so a first attempt is made even after an early
        // Cancel. With 3 attempts and a pause of 1000 ms there are at most two pauses.
        if (changed_.wait_for(hold, retry.pause, [this] { return cancelled_; })) break;
    }
    if (processor == nullptr) error = "No camera processor";

    std::unique_ptr<Cam_Processor> doomed;
    {
        std::lock_guard<std::mutex> hold(lock_);
        succeeded_ = opened;
        // An earlier attempt may have left uncaught or error set, so both are dropped when a later
        // one opened the camera.
        uncaught_ = !opened && uncaught;
        error_text_ = opened ? std::string() : error;
        if (abandoned_) doomed = std::move(processor_);
    }
    // Nobody takes the result of an abandoned connection.
    doomed.reset();
    std::lock_guard<std::mutex> hold(lock_);
    // Set after the processor has been dealt with, because from here on the owner may take it or
    // join the thread.
    done_ = true;
    changed_.notify_all();
}

}  // namespace Korvinex
