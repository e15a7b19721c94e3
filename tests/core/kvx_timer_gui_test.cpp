/*
 * Runs KvxTimer against real time and counts the events it sends to a wxEvtHandler. The timer
 * works on a thread of its own, but its events reach the handler only while the test pumps the
 * event loop, so waits for ticks go through Pump_Until with a generous limit. Where a timer has a
 * handler, the handler is declared first, so the timer is destroyed before it and cannot send to
 * an object that is gone.
 */
#include "core/kvx_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/gui_support.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Receives only events with the id given to the constructor. A timer is expected to set its window
// as the event object, and wrong_object counts the events for which that does not hold.
class Tick_Counter : public wxEvtHandler {
public:
    explicit Tick_Counter(int id) { Bind(Kvx_TimerEvent_Type, &Tick_Counter::On_Tick, this, id); }
    std::vector<steady_clock::time_point> ticks;
    int wrong_object = 0;

private:
    void On_Tick(Kvx_TimerEvent& e) {
        if (e.GetEventObject() != this) ++wrong_object;
        ticks.push_back(steady_clock::now());
    }
};

// The same timer id through a static event table row.
class Table_Window : public wxEvtHandler {
public:
    int ticks = 0;
    void On_Tick(Kvx_TimerEvent&) { ++ticks; }
    wxDECLARE_EVENT_TABLE();
};
// The id in the row must equal the one given to the timer, or the event passes this handler by.
wxBEGIN_EVENT_TABLE(Table_Window, wxEvtHandler)
    EVT_KVX_TIMER(17001, Table_Window::On_Tick)
wxEND_EVENT_TABLE()

TEST(Kvx_Timer, SendsEventsAtItsPeriodToItsWindow) {
    Tick_Counter window(17002);
    KvxTimer timer(&window, 17002);
    const auto start = steady_clock::now();
    timer.Start(100);
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return window.ticks.size() >= 5; }, 5s));
    timer.Stop();
    // Each interval is the period plus up to one poll step and the queueing.
    const auto first = duration_cast<milliseconds>(window.ticks[0] - start).count();
    EXPECT_GE(first, 100);
    // Handling jitters with the event pump, so compare the whole span.
    const auto span = duration_cast<milliseconds>(window.ticks.back() - window.ticks.front()).count();
    // Five ticks enclose four intervals, so their span must reach 100 * 4 - 20 = 380 ms.
    EXPECT_GE(span, 100 * static_cast<long>(window.ticks.size() - 1) - 20);
    EXPECT_EQ(window.wrong_object, 0);
}

TEST(Kvx_Timer, StaticTableRowReceivesTicks) {
    Table_Window window;
    KvxTimer timer(&window, 17001);
    timer.Start(50);
    // The poll step depends on the period and on pausing: 100 us for 50 ms here, while a test
    // below expects 1000 us for 100 ms and 10000 us when paused.
    EXPECT_EQ(timer.Poll_Step_Us(), 100);
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return window.ticks >= 3; }, 5s));
    timer.Stop();
}

TEST(Kvx_Timer, NoEventAfterStopReturns) {
    Tick_Counter window(5);
    KvxTimer timer(&window, 5);
    timer.Start(0);  // a period of 0 sends at every poll step
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return window.ticks.size() >= 10; }, 5s));
    timer.Stop();
    EXPECT_FALSE(timer.Is_Running());
    // Events queued before Stop may still be waiting. They are handled before the count is taken,
    // so a later rise would mean that the thread was still sending.
    kvx_test::Pump_Events();
    const size_t after_stop = window.ticks.size();
    kvx_test::Pump_For(50ms);
    EXPECT_EQ(window.ticks.size(), after_stop);
}

TEST(Kvx_Timer, WithoutWindowMeasuresAndSendsNothing) {
    Tick_Counter window(4);
    KvxTimer timer;
    timer.Start(200);
    // Wait on the measurement itself: a loaded machine may run the thread late.
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return timer.Elapsed_Ms() >= 50; }, 5s));
    // At least 50 of the 200 ms are gone, so at most 150 remain, and a late check only lowers the
    // figure.
    EXPECT_LE(timer.Remaining_Ms(), 150);
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return timer.Remaining_Ms() < 0; }, 5s))
        << "the stopwatch keeps counting past the period";
    timer.Stop();
    EXPECT_TRUE(window.ticks.empty());
}

TEST(Kvx_Timer, StartWhileRunningRetunesAndRestartsTheInterval) {
    Tick_Counter window(6);
    KvxTimer timer(&window, 6);
    timer.Start(10000);
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return timer.Elapsed_Ms() >= 20; }, 5s));
    const auto retune = steady_clock::now();
    timer.Start(60);
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return !window.ticks.empty(); }, 2s));
    // A tick within 2 s shows that the old period of 10 s is gone. The 59 ms show that the
    // interval began anew: counting the 20 ms already run would have sent it after about 40.
    EXPECT_GE(duration_cast<milliseconds>(window.ticks[0] - retune).count(), 59);
    timer.Stop();
}

TEST(Kvx_Timer, ResumeAfterLongPauseSendsAtNextPoll) {
    Tick_Counter window(7);
    KvxTimer timer(&window, 7);
    timer.Start(100);
    timer.Pause();
    EXPECT_EQ(timer.Poll_Step_Us(), 10000);
    // 200 ms is twice the period, so a tick is overdue by the time Resume is called.
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return timer.Elapsed_Ms() >= 200; }, 5s))
        << "a paused timer keeps measuring";
    EXPECT_TRUE(window.ticks.empty()) << "a paused timer sends nothing";
    const auto resumed = steady_clock::now();
    timer.Resume();
    EXPECT_EQ(timer.Poll_Step_Us(), 1000);
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return !window.ticks.empty(); }, 2s));
    // At the next poll, not a whole period later (generous for a loaded machine).
    EXPECT_LT(duration_cast<milliseconds>(window.ticks[0] - resumed).count(), 90);
    timer.Stop();
}

TEST(Kvx_Timer, ShutdownIgnoresLaterStartsButStopDoesNot) {
    Tick_Counter window(8);
    KvxTimer timer(&window, 8);
    timer.Stop();  // stopping a stopped timer returns at once
    timer.Start(20);
    EXPECT_TRUE(timer.Is_Running());
    timer.Stop();
    timer.Start(20);
    EXPECT_TRUE(timer.Is_Running()) << "Start after Stop starts a new thread";
    timer.Shutdown();
    timer.Start(20);
    EXPECT_FALSE(timer.Is_Running());
}

TEST(Kvx_Timer, DestroyingARunningTimerStopsItsThread) {
    Tick_Counter window(9);
    {
        KvxTimer timer(&window, 9);
        timer.Start(0);
        ASSERT_TRUE(kvx_test::Pump_Until([&] { return window.ticks.size() >= 3; }, 2s));
    }
    kvx_test::Pump_Events();
    const size_t after = window.ticks.size();
    kvx_test::Pump_For(30ms);
    EXPECT_EQ(window.ticks.size(), after);
}

TEST(Kvx_Timer, WaitSignalTimesOutOrIsReleased) {
    KvxTimer timer;
    auto start = steady_clock::now();
    EXPECT_FALSE(timer.Wait_Signal(0));
    EXPECT_FALSE(timer.Wait_Signal(300));
    auto waited = duration_cast<milliseconds>(steady_clock::now() - start).count();
    EXPECT_GE(waited, 300);
    EXPECT_LT(waited, 1500);

    start = steady_clock::now();
    std::thread signaller([&] {
        std::this_thread::sleep_for(100ms);
        timer.Signal();
    });
    // A true result well before the 5000 ms limit shows that Signal ended the wait and not the
    // timeout.
    EXPECT_TRUE(timer.Wait_Signal(5000));
    waited = duration_cast<milliseconds>(steady_clock::now() - start).count();
    signaller.join();
    EXPECT_GE(waited, 95);
    EXPECT_LT(waited, 2000);
}

}  // namespace
