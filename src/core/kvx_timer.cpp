/*
 * Runs a timer as a detached thread that sleeps in short steps and compares a steady clock with
 * the period. The timer object and its thread share one State: atomics carry the commands and
 * readings, and the mutex, held by the thread for its whole run, lets Stop wait for its end.
 * Expiries reach the window as queued events, so handlers run on the window's thread.
 */
#include "core/kvx_timer.h"

#include <chrono>
#include <thread>
#include <time.h>

wxDEFINE_EVENT(Kvx_TimerEvent_Type, Kvx_TimerEvent);

namespace {

using Clock = std::chrono::steady_clock;

// Sleeps the whole time even when a signal interrupts the sleep.
void Sleep_Us(int us) {
    timespec want{us / 1000000, static_cast<long>(us % 1000000) * 1000};
    timespec left{};
    while (nanosleep(&want, &left) != 0) want = left;
}

int Ms_Since(Clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

void Kvx_Post_Timer_Event(wxEvtHandler* target, int id) {
    if (target == nullptr) return;
    Kvx_TimerEvent event(Kvx_TimerEvent_Type, id);
    event.SetEventObject(target);
    // QueueEvent takes ownership of the heap copy and may be called from another thread.
    target->QueueEvent(event.Clone());
}

KvxTimer::KvxTimer() : state_(std::make_shared<State>()) {}

KvxTimer::KvxTimer(wxEvtHandler* window, int id) : state_(std::make_shared<State>()) {
    state_->id = id;
    state_->window = window;
}

KvxTimer::~KvxTimer() { Shutdown(); }

void KvxTimer::Start(int period_ms) {
    State& s = *state_;
    if (s.shut_down) return;
    s.poll_step_us = (period_ms == 50) ? 100 : 1000;
    s.period_ms = period_ms;
    // Set before the running test: on a running timer, Start only restarts the count with the new
    // period and launches no second thread.
    s.restart = true;
    if (s.running) return;
    s.running = true;
    s.paused = false;
    std::thread(&KvxTimer::Run, state_).detach();
}

// May block for about one poll step, 10 ms when paused. Events queued earlier can still arrive
// afterwards.
void KvxTimer::Stop() {
    state_->running = false;
    state_->paused = false;
    // The thread holds the lock until it has left its loop.
    std::lock_guard<std::mutex> wait_for_thread(state_->lock);
}

void KvxTimer::Shutdown() {
    // Set first, so that a later Start is refused.
    state_->shut_down = true;
    Stop();
}

void KvxTimer::Pause() {
    state_->poll_step_us = 10000;
    state_->paused = true;
}

void KvxTimer::Resume() {
    state_->poll_step_us = (state_->period_ms == 50) ? 100 : 1000;
    state_->paused = false;
}

int KvxTimer::Remaining_Ms() const { return state_->period_ms - state_->elapsed_ms; }
int KvxTimer::Elapsed_Ms() const { return state_->elapsed_ms; }
bool KvxTimer::Is_Running() const { return state_->running; }
bool KvxTimer::Is_Paused() const { return state_->paused; }
int KvxTimer::Poll_Step_Us() const { return state_->poll_step_us; }

bool KvxTimer::Wait_Signal(int limit_ms) {
    // Armed here, so a Signal sent before the wait begins does not count.
    state_->waiting = true;
    const Clock::time_point start = Clock::now();
    for (;;) {
        if (!state_->waiting) return true;
        if (Ms_Since(start) >= limit_ms) return false;
        Sleep_Us(100);
    }
}

void KvxTimer::Signal() { state_->waiting = false; }

void KvxTimer::Run(std::shared_ptr<State> state) {
    State& s = *state;
    std::lock_guard<std::mutex> hold(s.lock);
    wxEvtHandler* const window = s.window;
    Clock::time_point start = Clock::now();
    while (s.running) {
        const int step = s.poll_step_us;
        if (step > 0) Sleep_Us(step);
        if (s.restart.exchange(false)) start = Clock::now();
        s.elapsed_ms = Ms_Since(start);
        // Time keeps counting during a pause: with a period of 1000 ms, a timer paused at 400 and
        // resumed at 1500 sends its event at the next poll.
        if (s.paused || s.elapsed_ms < s.period_ms || window == nullptr) continue;
        start = Clock::now();
        Kvx_Post_Timer_Event(window, s.id);
        s.elapsed_ms = 0;
    }
}
