#pragma once
// Opens a chosen camera away from the user-interface thread: open, check its
// capabilities, set its index and list its pixel formats, trying again a few
// times when the camera library refuses. The worker owns the processor while
// its thread runs and hands it back once the thread has ended.
//
// A worker is never destroyed with its thread still running: the owner waits
// for it (Wait), or gives it up (Abandon), which keeps the worker until its
// thread ends, deletes the processor and joins the thread.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "capture/cam_processor.h"

namespace Korvinex {

struct Camera_Connect_Retry {
    int attempts = 3;                                // at least 1
    std::chrono::milliseconds pause{1000};           // between attempts
};

class Camera_Connect_Worker {
public:
    // Starts the thread at once.
    Camera_Connect_Worker(std::unique_ptr<Cam_Processor> processor, int camera_index,
                          Camera_Connect_Retry retry);
    // Cancels and joins; the owner makes sure the thread has ended first
    // (Done, Wait) or uses Abandon instead.
    ~Camera_Connect_Worker();

    Camera_Connect_Worker(const Camera_Connect_Worker&) = delete;
    Camera_Connect_Worker& operator=(const Camera_Connect_Worker&) = delete;

    // The thread has ended.
    bool Done() const;
    // Waits up to the limit for the thread to end; true when it has ended,
    // and then the thread is joined.
    bool Wait(std::chrono::milliseconds limit);
    // No further attempt is started; an attempt already running goes on.
    void Cancel();

    // After Done: whether the camera opened, the last failure's text, and the
    // processor (null after it was taken).
    bool Succeeded() const;
    // The failure was not a std::exception (Error_Text is then empty).
    bool Uncaught() const;
    std::string Error_Text() const;
    int Attempts_Made() const;
    std::unique_ptr<Cam_Processor> Take_Processor();

    // Gives the result up: the worker is kept, still running, until its thread
    // ends; then the processor is deleted and the thread joined.
    static void Abandon(std::unique_ptr<Camera_Connect_Worker> worker);
    // Joins and deletes the abandoned workers whose thread has ended; returns
    // how many are still running.
    static int Reap_Abandoned();

private:
    void Run(int camera_index, Camera_Connect_Retry retry);

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::unique_ptr<Cam_Processor> processor_;
    bool done_ = false;
    bool cancelled_ = false;
    bool abandoned_ = false;
    bool succeeded_ = false;
    bool uncaught_ = false;
    int attempts_made_ = 0;
    std::string error_text_;
    std::thread thread_;
};

}  // namespace Korvinex
