#include "core/notify.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/log.h"
#include "support/gui_support.h"

namespace {

struct Received {
    wxEventType type;
    int id;
    int value;
    wxString text;
    wxObject* object;
};

// Records every text and check-box command event it is sent.
class Recorder : public wxEvtHandler {
public:
    Recorder() {
        Bind(wxEVT_TEXT, &Recorder::On_Event, this);
        Bind(wxEVT_CHECKBOX, &Recorder::On_Event, this);
    }
    std::vector<Received> got;

private:
    void On_Event(wxCommandEvent& e) {
        got.push_back({e.GetEventType(), e.GetId(), e.GetInt(), e.GetString(), e.GetEventObject()});
    }
};

class Notify_Test : public ::testing::Test {
protected:
    void TearDown() override { Log_Verbose = Log_Colour = false; }
    Recorder window;
};

TEST_F(Notify_Test, QueuedSendersCarryTheirPayloads) {
    const Event_Target target(&window);
    Kvx_SendEvent_Id(target, 1000001);
    Kvx_SendEvent_Value(target, -7, 1000002);
    Kvx_SendEvent_Text(target, "Camera disconnected: \xc2\xb0" "C", 1000003);
    Kvx_SendEvent_Text_Value(target, "", 42, 1000004);
    Kvx_SendEvent_Type(target, wxEVT_CHECKBOX, 1000073);
    Kvx_Post_Quiet_Value(target, 99, 1000005);
    EXPECT_TRUE(window.got.empty()) << "queued senders return before the handler runs";
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return window.got.size() == 6; }));

    struct Expect {
        wxEventType type;
        int id;
        int value;
        wxString text;
    };
    const std::vector<Expect> expect = {
        {wxEVT_TEXT, 1000001, 0, ""},
        {wxEVT_TEXT, 1000002, -7, ""},
        {wxEVT_TEXT, 1000003, 0, wxString::FromUTF8("Camera disconnected: \xc2\xb0" "C")},
        {wxEVT_TEXT, 1000004, 42, ""},
        {wxEVT_CHECKBOX, 1000073, 0, ""},
        {wxEVT_TEXT, 1000005, 99, ""},
    };
    for (size_t i = 0; i < expect.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(window.got[i].type, expect[i].type);
        EXPECT_EQ(window.got[i].id, expect[i].id);
        EXPECT_EQ(window.got[i].value, expect[i].value);
        EXPECT_EQ(window.got[i].text, expect[i].text);
        EXPECT_EQ(window.got[i].object, &window);
    }
}

TEST_F(Notify_Test, AtOnceSendersRunTheHandlerBeforeReturning) {
    const Event_Target target(&window);
    Kvx_SendEvent_Now(target, 1000010);
    ASSERT_EQ(window.got.size(), 1u);
    EXPECT_EQ(window.got[0].id, 1000010);
    Kvx_SendEvent_Value_Now(target, 5, 1000011);
    ASSERT_EQ(window.got.size(), 2u);
    EXPECT_EQ(window.got[1].value, 5);
}

TEST_F(Notify_Test, EachSenderWritesItsLogLines) {
    Log_Verbose = true;
    const Event_Target target(&window);
    struct Case {
        std::function<void()> send;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {[&] { Kvx_SendEvent_Id(target, 1000001); },
         ">>> Kvx_SendEvent 1 - ID is: 1000001\n>>> Kvx_SendEvent 1 - Sent: 1000001\n"},
        {[&] { Kvx_SendEvent_Value(target, 3, 1000002); },
         ">>> Kvx_SendEvent 2 - ID is: 1000002\n>>> Kvx_SendEvent 2 - Sent: 1000002\n"},
        {[&] { Kvx_SendEvent_Text(target, "x", 1000003); },
         ">>> Kvx_SendEvent 3 - ID is: 1000003\n>>> Kvx_SendEvent 3 - Sent: 1000003\n"},
        {[&] { Kvx_SendEvent_Text_Value(target, "x", 1, 1000004); },
         ">>> Kvx_SendEvent 4 - ID is: 1000004\n>>> Kvx_SendEvent 4 - Sent: 1000004\n"},
        {[&] { Kvx_SendEvent_Type(target, wxEVT_CHECKBOX, 1000073); },
         ">>> Kvx_SendEvent 5 - ID is: 1000073\n>>> Kvx_SendEvent 5 - Sent: 1000073\n"},
        {[&] { Kvx_Post_Quiet_Value(target, 1, 1000005); }, ""},
        {[&] { Kvx_SendEvent_Now(target, 1000006); },
         ">>> Kvx_SendEvent 1 - ID is: 1000006\n>>> Kvx_SendEvent 1 - Sent: 1000006\n"},
        {[&] { Kvx_SendEvent_Value_Now(target, 2, 1000007); },
         ">>> Kvx_SendEvent 1 - ID is: 1000007\n>>> Kvx_SendEvent 1 - Sent: 1000007\n"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        ::testing::internal::CaptureStderr();
        cases[i].send();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), cases[i].expected);
    }
    kvx_test::Pump_Events();
}

TEST_F(Notify_Test, NotificationsFromOneThreadArriveInOrder) {
    const Event_Target target(&window);
    const int count = 2000;
    std::thread worker([&] {
        for (int i = 0; i < count; ++i) Kvx_Post_Quiet_Value(target, i, 1000001);
    });
    const bool all = kvx_test::Pump_Until([&] { return window.got.size() == size_t(count); });
    worker.join();
    ASSERT_TRUE(all);
    for (int i = 0; i < count; ++i) ASSERT_EQ(window.got[i].value, i);
}

TEST_F(Notify_Test, ManyThreadsKeepTheirOwnOrder) {
    const Event_Target target(&window);
    const int threads = 4, count = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < count; ++i) Kvx_SendEvent_Value(target, t * 100000 + i, 1000001 + t);
        });
    const bool all = kvx_test::Pump_Until([&] { return window.got.size() == size_t(threads * count); });
    for (auto& w : workers) w.join();
    ASSERT_TRUE(all);
    std::vector<int> next(threads, 0);
    for (const Received& r : window.got) {
        const int t = r.id - 1000001;
        ASSERT_EQ(r.value, t * 100000 + next[t]);
        ++next[t];
    }
}

// A window that closes while a thread still sends to it: what was sent
// before it went arrives, nothing sent through any copy of its guarded
// target touches it once it has gone (AddressSanitizer watches the freed
// window), and other windows are not affected.
TEST_F(Notify_Test, AGuardedTargetSendsNothingOnceItsWindowHasGone) {
    auto* closing = new Recorder();
    const Event_Target guarded = Kvx_Guarded_Target(closing);
    EXPECT_TRUE(guarded.Same_Window(Event_Target(closing)));
    const Event_Target kept = Kvx_Guarded_Target(&window);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread sender([&, copy = guarded] {
        while (!stop.load()) {
            Kvx_Post_Quiet_Value(copy, sent.fetch_add(1), 1000001);
            Kvx_Post_Quiet_Value(kept, 0, 1000002);
        }
    });
    const bool arrived = kvx_test::Pump_Until([&] { return closing->got.size() >= 10; });
    Kvx_Window_Gone(closing);
    delete closing;
    const int after = sent.load();
    // The sender goes on through its copy for a while after the window has
    // gone; the events of the window that stays wait in its queue meanwhile.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sent.load() <= after + 1000 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.store(true);
    sender.join();
    EXPECT_TRUE(arrived);
    EXPECT_GT(sent.load(), after + 1000);
    EXPECT_EQ(guarded.Window(), nullptr);
    EXPECT_EQ(kept.Window(), &window);
    window.got.clear();
    kvx_test::Pump_Until([&] { return !window.got.empty(); });
    EXPECT_FALSE(window.got.empty()) << "the window that stays still hears from the thread";
}

}  // namespace
