#pragma once
// A periodic timer on its own detached thread. Each time its period passes it
// queues a Kvx_TimerEvent with its id to its window. Without a window it only
// measures time (a stopwatch), and Wait_Signal/Signal make a handshake
// between two threads.

#include <atomic>
#include <memory>
#include <mutex>
#include <wx/event.h>

class Kvx_TimerEvent;
wxDECLARE_EVENT(Kvx_TimerEvent_Type, Kvx_TimerEvent);

class Kvx_TimerEvent : public wxCommandEvent {
public:
    explicit Kvx_TimerEvent(wxEventType type = Kvx_TimerEvent_Type, int id = 0)
        : wxCommandEvent(type, id) {}
    Kvx_TimerEvent(const Kvx_TimerEvent& other) = default;
    ~Kvx_TimerEvent() override = default;
    wxEvent* Clone() const override { return new Kvx_TimerEvent(*this); }
};

typedef void (wxEvtHandler::*Kvx_TimerEventFunction)(Kvx_TimerEvent&);
#define Kvx_TimerEventHandler(func) wxEVENT_HANDLER_CAST(Kvx_TimerEventFunction, func)
// Static event table row for a timer id.
#define EVT_KVX_TIMER(id, func) wx__DECLARE_EVT1(Kvx_TimerEvent_Type, id, Kvx_TimerEventHandler(func))

// Queues a timer event with the id to the window; called by timer threads.
void Kvx_Post_Timer_Event(wxEvtHandler* target, int id);

class KvxTimer {
public:
    KvxTimer();
    KvxTimer(wxEvtHandler* window, int id);
    // Shuts the timer down and waits for its thread to stop sending.
    ~KvxTimer();

    KvxTimer(const KvxTimer&) = delete;
    KvxTimer& operator=(const KvxTimer&) = delete;

    void Start(int period_ms);
    void Stop();
    void Shutdown();
    void Pause();
    void Resume();
    int Remaining_Ms() const;
    int Elapsed_Ms() const;
    bool Is_Running() const;
    bool Is_Paused() const;
    int Poll_Step_Us() const;
    bool Wait_Signal(int limit_ms);
    void Signal();

private:
    // Shared with the timer thread, so that a thread still leaving its loop
    // never touches a destroyed timer.
    struct State {
        int id = 0;
        wxEvtHandler* window = nullptr;
        std::mutex lock;
        std::atomic<bool> shut_down{false};
        std::atomic<bool> restart{true};
        std::atomic<bool> running{false};
        std::atomic<bool> paused{false};
        std::atomic<bool> waiting{false};
        std::atomic<int> poll_step_us{1000};
        std::atomic<int> period_ms{0};
        std::atomic<int> elapsed_ms{0};
    };

    static void Run(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};
