#pragma once
// A stand-in for the main window in the INDI tests: it keeps every INDI
// notification queued to it, in order, from whichever thread queued it, and
// lets a test wait (bounded) for the ones it expects. Nothing is handled, so
// no event loop is needed.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <wx/event.h>

#include "indi/kvx_indi_event.h"

namespace kvx_test {

class INDI_Event_Recorder : public wxEvtHandler {
public:
    void QueueEvent(wxEvent* event) override {
        std::unique_ptr<wxEvent> owned(event);
        auto* indi = dynamic_cast<Kvx_INDI_Event*>(event);
        std::lock_guard<std::mutex> lock(mutex_);
        if (indi == nullptr) {
            ++foreign_;
        } else {
            events_.push_back(*indi);
            if (std::this_thread::get_id() != creator_) ++from_other_threads_;
        }
        changed_.notify_all();
    }

    std::vector<Kvx_INDI_Event> All() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

    std::vector<Kvx_INDI_Event> With_Id(int id) const {
        std::vector<Kvx_INDI_Event> found;
        for (const Kvx_INDI_Event& e : All())
            if (e.GetId() == id) found.push_back(e);
        return found;
    }

    // The first event with the id whose String is text, after waiting up to
    // the limit for it; null when none came.
    std::unique_ptr<Kvx_INDI_Event> Wait_For(int id, const wxString& text,
                                             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return Wait_For_Match(
            [&](const Kvx_INDI_Event& e) { return e.GetId() == id && e.GetString() == text; }, limit);
    }

    std::unique_ptr<Kvx_INDI_Event> Wait_For_Match(
        const std::function<bool(const Kvx_INDI_Event&)>& match,
        std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        const Kvx_INDI_Event* found = nullptr;
        changed_.wait_for(lock, limit, [&] {
            for (const Kvx_INDI_Event& e : events_)
                if (match(e)) {
                    found = &e;
                    return true;
                }
            return false;
        });
        return found != nullptr ? std::make_unique<Kvx_INDI_Event>(*found) : nullptr;
    }

    size_t Count(int id) const { return With_Id(id).size(); }
    size_t Size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_.size();
    }
    // Events queued from a thread other than the one that made the recorder.
    size_t From_Other_Threads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return from_other_threads_;
    }
    size_t Foreign_Events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return foreign_;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Kvx_INDI_Event> events_;
    std::thread::id creator_ = std::this_thread::get_id();
    size_t from_other_threads_ = 0;
    size_t foreign_ = 0;
};

// Polls the condition every 20 ms until it holds or the limit passes.
inline bool Wait_Until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace kvx_test
