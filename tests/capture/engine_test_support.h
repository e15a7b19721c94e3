#pragma once
// Helpers for capture engine tests: a window that records the engine's
// notifications (and answers the capture-card question the way the main
// window does), and an owner for the capture thread that always ends it.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <wx/event.h>

#include "capture/capture_state.h"
#include "capture/fake_processor.h"
#include "capture/video_engine.h"
#include "core/reply_queue.h"
#include "support/gui_support.h"

namespace kvx_test {

// Polls (without pumping events) until the condition holds or the time
// limit passes; false when it passed.
template <class Condition>
bool Wait_For(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Notice {
    int id;
    int value;
    std::string text;
    bool operator==(const Notice& o) const {
        return id == o.id && value == o.value && text == o.text;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Notice& n) {
    return out << "{" << n.id << ", " << n.value << ", \"" << n.text << "\"}";
}

// Stands in for the main window: records every notification and, when given
// an answer, pushes it into the reply queue on the capture-card question.
class Notice_Recorder : public wxEvtHandler {
public:
    Notice_Recorder() { Bind(wxEVT_TEXT, &Notice_Recorder::On_Event, this); }

    std::vector<Notice> got;
    Reply_Queue* replies = nullptr;
    std::optional<int> card_answer;

    bool Has(int id) const {
        for (const Notice& n : got)
            if (n.id == id) return true;
        return false;
    }
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (const Notice& n : got) ids.push_back(n.id);
        return ids;
    }
    // The values of the notices with the id, in order.
    std::vector<int> Values(int id) const {
        std::vector<int> values;
        for (const Notice& n : got)
            if (n.id == id) values.push_back(n.value);
        return values;
    }

private:
    void On_Event(wxCommandEvent& e) {
        got.push_back({e.GetId(), e.GetInt(), e.GetString().ToStdString()});
        if (e.GetId() == Korvinex::Event_Capture_Card_Question && replies && card_answer)
            replies->Push(*card_answer);
    }
};

// Runs Main_Thread on its own thread; ending the owner stops the loop,
// releases any blocked camera call and joins.
class Capture_Thread {
public:
    Capture_Thread(Korvinex::Video_Engine& engine, Capture_State& state, Fake_Processor& camera)
        : state_(state), camera_(camera), thread_((state.running.store(true), std::thread([&engine] { engine.Main_Thread(); }))) {}
    ~Capture_Thread() { Stop(); }
    Capture_Thread(const Capture_Thread&) = delete;
    Capture_Thread& operator=(const Capture_Thread&) = delete;

    void Stop() {
        if (!thread_.joinable()) return;
        state_.running = false;
        camera_.Release();
        thread_.join();
    }

private:
    Capture_State& state_;
    Fake_Processor& camera_;
    std::thread thread_;
};

}  // namespace kvx_test
