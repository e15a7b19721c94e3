// The connection monitor in the main window: the deadline armed when a
// camera connects, a camera that stops delivering frames reset and streaming
// again (or declared offline with the monitor off), failed resets retried
// and then put to the user, the engine's lost-connection report, the menu
// switch, the options menu, and the pause while a menu is open. The scripted
// fake camera streams through an engine that stops posting frames on
// request; the monitor's own timer and event table do the rest.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <wx/checkbox.h>
#include <wx/menu.h>

#include "capture/cam_processor.h"
#include "capture/video_engine.h"
#include "core/dialog_test_support.h"
#include "core/notify.h"
#include "ui/capture/capture_window.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/stream_test_support.h"
#include "ui/main/streaming_engine.h"
#include "ui/options/monitor_options_dialog.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;

// What the engine's loops did, shared with the test.
struct Loop_Record {
    std::atomic<int> loops{0};       // Run_Loop calls
    std::atomic<int> stall_loop{0};  // this loop (1 = the first) stops posting frames
    std::atomic<int> frames{0};
    std::atomic<bool> capturing_at_start[4] = {};  // Capture_State.capturing as loop n began
};

// Posts a frame notice every few milliseconds while it runs, except in the
// loop the test stalls, which goes on running without a frame: a camera
// that stopped delivering.
class Stalling_Engine : public Korvinex::Video_Engine {
public:
    Stalling_Engine(wxEvtHandler* window, Capture_State* state, Korvinex::Cam_Processor* camera,
                    Reply_Queue* replies, Loop_Record* record)
        : Video_Engine(window, state, camera, replies), record_(record) {
        Setup_From_Processor();
    }
    int Run_Loop() override {
        const int loop = ++record_->loops;
        if (loop < 4) record_->capturing_at_start[loop].store(state_->capturing.load());
        while (state_->running.load()) {
            if (loop != record_->stall_loop.load()) {
                Kvx_Post_Quiet_Value(main_target_, 5, Korvinex::Event_Frame_Time);
                ++record_->frames;
            }
            std::this_thread::sleep_for(5ms);
        }
        return 0;
    }
    uint8_t* Get_Frame_8(bool) override { return nullptr; }
    uint16_t* Get_Frame_16(bool) override { return nullptr; }
    void Compute_Colour_Mode() override {}

private:
    Loop_Record* record_;
};

class Monitor_Window : public Stream_Window {
public:
    using Stream_Window::Stream_Window;
    std::function<int(Connection_Monitor_Settings&)> options_dialog;

protected:
    int Run_Monitor_Options_Dialog() override { return options_dialog(monitor_settings); }
};

// Answers like the fixture's recorder and lets the test act while a box of
// the watched caption is up. Only those: another box may come as the window
// is destroyed (its settings not written on a full disk), when the window
// the test looks at is half gone.
class Watching_Recorder : public Message_Box_Recorder {
public:
    Watching_Recorder(wxString watched_caption, std::deque<int> answers = {})
        : Message_Box_Recorder(std::move(answers)), caption_(std::move(watched_caption)) {}
    std::function<void()> on_box;

protected:
    int Enter(wxDialog* dialog) override {
        const int answer = Message_Box_Recorder::Enter(dialog);
        if (on_box && !Shown().empty() && Shown().back().caption == caption_) on_box();
        return answer;
    }

private:
    wxString caption_;
};

class Monitor_Test : public Main_Stream_Test {
protected:
    // Connects the fake camera (camera mode 12 unless said) with the given
    // lines of the Connection_Monitor settings section, and waits for frames.
    // prepare scripts the camera before its stream starts, so that the
    // script holds from the monitor's first deadline on.
    void Connect_Fake(const std::string& monitor_lines,
                      int mode = Korvinex::Camera_Mode_Simulated,
                      std::function<void(Watched_Processor&)> prepare = {}) {
        Write_Settings("", "[Connection_Monitor]\n" + monitor_lines + "\n");
        w = Open_Stream<Monitor_Window>();
        w->dialog = [this, mode, prepare](auto* slot) {
            auto made = std::make_unique<Watched_Processor>(&camera_gone);
            made->Set_Camera_Mode(static_cast<uint16_t>(mode));
            made->Discover_Resolutions();
            if (prepare) prepare(*made);
            camera = made.get();
            *slot = std::move(made);
            return 0;
        };
        w->make_engine = [this] {
            ++engines_made;
            return new Stalling_Engine(w, &w->capture_state, w->Camera_Processor, &w->reply_queue,
                                       &record);
        };
        w->options_dialog = [](Connection_Monitor_Settings&) { return 0; };
        Connect();
        ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    }

    // The exposure in milliseconds as the monitor counts it (the fake camera
    // counts 1000 units per millisecond).
    int64_t Exposure_Ms() const { return w->capture_state.exposure.load() / 1000; }

    bool Frames_Flow() {
        const int before = record.frames.load();
        return Pump_Until([&] { return record.frames.load() > before + 3; });
    }
    void Stall() { record.stall_loop = record.loops.load(); }

    void Send_Menu_Switch(bool tick) {
        w->GetMenuBar()->Check(Main_Id::Menu_Connection_Monitor, tick);
        wxCommandEvent event(wxEVT_MENU, Main_Id::Menu_Connection_Monitor);
        event.SetInt(tick ? 1 : 0);
        w->ProcessWindowEvent(event);
    }
    wxMenuItem* Switch_Item() const {
        return w->GetMenuBar()->FindItem(Main_Id::Menu_Connection_Monitor);
    }
    bool Controls_Withdrawn() const {
        for (int i = 0; i <= 77; ++i)
            if (w->feature_flags[i] != 0) return false;
        return !w->pixel_format_choice->IsEnabled() && !w->resolution_choice->IsEnabled();
    }

    Monitor_Window* w = nullptr;
    Watched_Processor* camera = nullptr;
    Loop_Record record;
    std::atomic<bool> camera_gone{false};
    int engines_made = 0;
};

TEST_F(Monitor_Test, ConnectionArmsTheDeadlineAndFramesKeepTheTimerRunning) {
    Start_Log();
    Connect_Fake("");
    const std::string log = Stop_Log();
    const int32_t expected = int32_t(8000 + Exposure_Ms());
    EXPECT_EQ(w->monitor_timeout_ms, expected);
    EXPECT_TRUE(Contains(log, "[MAIN] Connection Monitor Active: Reset at: " +
                                  std::to_string(expected) + " ms\n"))
        << log;
    EXPECT_TRUE(Contains(log, "[MAIN] Adaptive timeout addition is: 0\n")) << log;
    EXPECT_TRUE(Switch_Item()->IsChecked());
    EXPECT_TRUE(Pump_Until([&] { return w->monitor_timer->Is_Running(); }));

    // An exposure delay in force leaves the deadline as it is.
    w->capture_state.exposure_delay.exchange(5);
    w->long_exposure_mode = true;
    Start_Log();
    w->Start_Connection_Monitor();
    EXPECT_TRUE(Contains(Stop_Log(), "[EVENTS] Not setting connection monitor timers because "
                                     "exposure delay is active"));
    EXPECT_EQ(w->monitor_timeout_ms, expected);
    w->capture_state.exposure_delay.exchange(0);
    w->long_exposure_mode = false;
}

// The camera stops delivering: the loop ends, the camera is reset and
// opened again on the kept engine, and the capture that was running resumes
// with the first new frame.
TEST_F(Monitor_Test, StalledCameraIsResetAndTheCaptureResumes) {
    Connect_Fake("timeout_short=1");
    ASSERT_EQ(w->monitor_timeout_ms, int32_t(1000 + Exposure_Ms()));
    w->capture_state.capturing.exchange(true);
    ASSERT_TRUE(Frames_Flow());
    Stall();
    ASSERT_TRUE(Pump_Until([&] { return w->capture_state.monitor_resets.load() == 1; }));

    EXPECT_EQ(camera->Calls("Reset_Connection"), 1);
    EXPECT_EQ(camera->Calls("Open_Camera"), 1);
    EXPECT_EQ(engines_made, 1);
    EXPECT_EQ(record.loops.load(), 2);
    EXPECT_FALSE(w->connection_problem);
    EXPECT_EQ(w->monitor_retries, 0);
    EXPECT_EQ(w->progress_bar->Get_Text(), "Short Exposure Mode");
    // Paused while the camera came back, resumed by its first frame.
    EXPECT_FALSE(record.capturing_at_start[2].load());
    EXPECT_TRUE(Pump_Until([&] { return w->feature_flags[88] == 0; }));
    EXPECT_TRUE(w->capture_state.capturing.load());
    EXPECT_TRUE(Frames_Flow());
    EXPECT_EQ(Field(5), "STATUS: Streaming");
    EXPECT_TRUE(w->monitor_timer->Is_Running());
    EXPECT_TRUE(Shown().empty());
}

// The window's thread was busy while the camera went on delivering: the
// deadline's event was queued behind frames that pushed the deadline back,
// and comes after them. It belongs to a deadline that no longer stands and
// resets nothing; the camera goes on streaming.
TEST_F(Monitor_Test, ADeadlineEventQueuedBehindFramesResetsNothing) {
    // A deadline far off, so that only the queued event can be early.
    Connect_Fake("timeout_short=30");
    ASSERT_TRUE(Frames_Flow());
    ASSERT_TRUE(w->monitor_timer->Is_Running());
    Kvx_TimerEvent queued(Kvx_TimerEvent_Type, Main_Id::Timer_Monitor);
    w->ProcessWindowEvent(queued);
    EXPECT_EQ(camera->Calls("Reset_Connection"), 0);
    EXPECT_FALSE(w->connection_problem);
    EXPECT_EQ(record.loops.load(), 1);
    EXPECT_TRUE(w->monitor_timer->Is_Running());
    EXPECT_TRUE(Frames_Flow());
    EXPECT_EQ(w->capture_state.monitor_resets.load(), 0);
}

// Stop is pressed as the camera stalls: the capture never sees another
// frame to end on. The reset ends it (the window hears the end), and the
// first frame of the camera that comes back starts no capture of its own.
TEST_F(Monitor_Test, ACaptureStoppedAsTheCameraStallsEndsWithTheResetAndNoneStartsAgain) {
    Connect_Fake("timeout_short=1");
    w->capture_settings.run_duration_opt = 3;
    UI__Capture_Dialog* capture = Open_Capture_Window(3);
    ASSERT_NE(capture, nullptr);
    const auto click = [capture](int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(capture->FindWindow(id));
        capture->GetEventHandler()->ProcessEvent(event);
    };
    click(UI__Capture_Dialog::Id_Capture);
    ASSERT_TRUE(capture->Is_Run_Active());
    ASSERT_TRUE(w->capture_state.capturing.load());
    ASSERT_TRUE(Frames_Flow());
    // A machine too busy to run the camera's thread for a second may have
    // had the camera reset already: its new loop is stalled only once the
    // window has its first frame (before it, no deadline stands), and the
    // reset of this stall is the next one.
    ASSERT_TRUE(Pump_Until([&] { return w->feature_flags[88] == 0; }));
    Stall();
    const int resets = w->capture_state.monitor_resets.load();
    click(UI__Capture_Dialog::Id_Stop);
    ASSERT_TRUE(Pump_Until([&] { return w->capture_state.monitor_resets.load() > resets; }, 30s));
    ASSERT_TRUE(Pump_Until([&] { return w->feature_flags[88] == 0; }, 30s)) << "the camera did not come back";
    EXPECT_TRUE(Frames_Flow());
    EXPECT_FALSE(w->capture_state.capturing.load()) << "a capture was started that nobody asked for";
    EXPECT_TRUE(Pump_Until([&] { return !capture->Is_Run_Active(); }, 30s)) << "the run waits for an end that never comes";
    EXPECT_FALSE(w->capture_state.capturing.load());
}

TEST_F(Monitor_Test, FailedResetsAreRetriedAndThenPutToTheUser) {
    struct Case {
        const char* what;
        int answer;
    };
    for (const Case& c : {Case{"retry refused", wxID_NO}, Case{"retry asked for", wxID_YES}}) {
        SCOPED_TRACE(c.what);
        record.loops = 0;
        record.stall_loop = 0;
        // The camera fails every reset from the start, whichever deadline
        // runs out first.
        Connect_Fake("timeout_short=1", Korvinex::Camera_Mode_Simulated, [this](Watched_Processor& made) {
            w->monitor_retry_ms = 2;
            made.Script("Reset_Connection", std::vector<Fake_Step>(51, Fake_Step::Text("Camera not found")));
        });
        wxString status_at_question;
        auto watching = std::make_unique<Watching_Recorder>("Camera offline", std::deque<int>{c.answer});
        watching->on_box = [&] {
            if (status_at_question.empty()) status_at_question = Field(5);
            // The attempt after Yes waits long enough to be looked at.
            w->monitor_retry_ms = 1000;
        };
        recorder_ = std::move(watching);
        Stall();
        ASSERT_TRUE(Pump_Until([&] { return Box("Camera offline") != nullptr; }, 10s));
        Pump_Events();

        EXPECT_EQ(camera->Calls("Reset_Connection"), 51);
        EXPECT_EQ(camera->Calls("Open_Camera"), 0);
        EXPECT_EQ(status_at_question,
                  "STATUS: Camera Connection Problem: Resetting Camera - (Retry: 50)");
        const Shown_Message* question = Box("Camera offline");
        EXPECT_TRUE(question->text.Contains("The exact error is: Camera not found\n\nWould you "
                                            "like the software to retry? "));
        EXPECT_TRUE(w->connection_problem);
        EXPECT_EQ(w->capture_state.monitor_resets.load(), 0);
        if (c.answer == wxID_NO) {
            ASSERT_EQ(Shown().size(), 2u);
            EXPECT_EQ(Shown()[1].caption, "Camera offline");
            EXPECT_TRUE(Shown()[1].text.StartsWith("Critical Error\n\nYour camera connection has "
                                                   "failed."));
            EXPECT_TRUE(Shown()[1].text.Contains("Camera not found\n\nThe software is now unstable"));
            EXPECT_FALSE(w->monitor_timer->Is_Running());
            EXPECT_TRUE(Controls_Withdrawn());
            // The refused retry leaves the last count showing.
            EXPECT_EQ(Field(5), status_at_question);
            // Disconnecting starts the next camera's count afresh.
            w->Master_Reset();
            EXPECT_EQ(w->monitor_retries, 0);
            EXPECT_FALSE(w->connection_problem);
        } else {
            EXPECT_EQ(Shown().size(), 1u);
            EXPECT_EQ(Field(5), "STATUS: Camera Connection Problem: Resetting Camera - (Retry: 0)");
            EXPECT_EQ(w->monitor_retries, 0);
            EXPECT_TRUE(w->monitor_timer->Is_Running());
            // The camera is back for the next attempt.
            EXPECT_TRUE(Pump_Until([&] { return w->capture_state.monitor_resets.load() == 1; }));
            EXPECT_EQ(camera->Calls("Reset_Connection"), 52);
            EXPECT_FALSE(w->connection_problem);
            EXPECT_EQ(engines_made, 1);
            EXPECT_TRUE(Frames_Flow());
        }
        wxWeakRef<Stream_Window> ref(w);
        w->Shutdown_Main(false);
        Pump_Until([&] { return !ref; });
        window_ = nullptr;
        engines_made = 0;
    }
}

// Switching the monitor while a reset waits for its next attempt does not
// drop the attempt: the camera still comes back.
TEST_F(Monitor_Test, SwitchingTheMonitorDuringAResetKeepsTheAttempts) {
    Connect_Fake("timeout_short=1");
    // The next attempt comes long after the failed one, so that the switch
    // falls between them even when a busy machine is slow to show the first.
    w->monitor_retry_ms = 2000;
    camera->Script("Reset_Connection", {Fake_Step::Text("Camera not found")});
    ASSERT_TRUE(Frames_Flow());
    Stall();
    ASSERT_TRUE(Pump_Until([&] { return camera->Calls("Reset_Connection") >= 1; }, std::chrono::seconds(20)));
    Send_Menu_Switch(false);
    EXPECT_FALSE(w->monitor_on);
    EXPECT_TRUE(
        Pump_Until([&] { return w->capture_state.monitor_resets.load() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(camera->Calls("Reset_Connection"), 2);
    EXPECT_TRUE(Frames_Flow());
    EXPECT_TRUE(Shown().empty());
}

TEST_F(Monitor_Test, WithTheMonitorOffAStalledCameraIsDeclaredOffline) {
    Start_Log();
    Connect_Fake("primary_state=false\ntimeout_connection=1");
    const int32_t expected = int32_t(Exposure_Ms() + 1000 + 1);
    EXPECT_EQ(w->monitor_timeout_ms, expected);
    EXPECT_TRUE(Contains(Stop_Log(), "[MAIN] Connection monitor disabled, timeout connection at " +
                                         std::to_string(expected) + " ms\n"));
    EXPECT_FALSE(Switch_Item()->IsChecked());
    EXPECT_EQ(Switch_Item()->GetItemLabelText(), "Connection Monitor: Disabled");
    ASSERT_TRUE(Frames_Flow());
    wxString fps_at_box;
    wxString status_at_box;
    auto watching = std::make_unique<Watching_Recorder>("Camera Offline");
    watching->on_box = [&] {
        fps_at_box = Field(2);
        status_at_box = Field(5);
    };
    recorder_ = std::move(watching);
    Stall();
    ASSERT_TRUE(Pump_Until([&] { return Box("Camera Offline") != nullptr; }));

    EXPECT_TRUE(Box("Camera Offline")
                    ->text.StartsWith("The connected camera has not delivered any recent data and "
                                      "appears to be offline.\n\nPlease check the camera "
                                      "connection (and cable)"));
    EXPECT_TRUE(Box("Camera Offline")->text.EndsWith("The software should now be restarted."));
    EXPECT_EQ(fps_at_box, "FPS: ERR");
    EXPECT_EQ(status_at_box, "STATUS: ERROR");
    EXPECT_EQ(w->progress_bar->Get_Text(), "Connection Failed");
    EXPECT_TRUE(w->connection_problem);
    EXPECT_FALSE(w->capture_state.running.load());
    EXPECT_TRUE(Controls_Withdrawn());
    EXPECT_EQ(camera->Calls("Reset_Connection"), 0);
    EXPECT_FALSE(w->monitor_timer->Is_Running());
    EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(Monitor_Test, NeverTimingOutKeepsTheTimerStoppedWhileFramesFlow) {
    Connect_Fake("primary_state=false\ntimeout_connection=-1");
    ASSERT_TRUE(Frames_Flow());
    EXPECT_FALSE(w->monitor_timer->Is_Running());
}

TEST_F(Monitor_Test, LostConnectionReport) {
    struct Case {
        const char* what;
        int mode;
        int value;  // the report's integer
        int answer;
        const char* caption;
        bool reset;
    };
    const Case cases[] = {
        {"more than 200 failures", Korvinex::Camera_Mode_Simulated, -1, wxID_OK, "Error", false},
        {"an Atik camera is not reinitialised", Korvinex::Camera_Mode_Atik, 0, wxID_OK, "Error",
         false},
        {"reinitialisation refused", Korvinex::Camera_Mode_Simulated, 0, wxID_NO,
         "Connection Failure", false},
        {"reinitialisation asked for", Korvinex::Camera_Mode_Simulated, 0, wxID_YES,
         "Connection Failure", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        record.loops = 0;
        record.stall_loop = 0;
        Connect_Fake("timeout_frame_count=4", c.mode);
        Answer({c.answer});
        Start_Log();
        wxCommandEvent report(wxEVT_TEXT, Main_Id::Note_Connection_Lost);
        report.SetInt(c.value);
        report.SetString("Exposure Failed: Count = 4");
        w->ProcessWindowEvent(report);
        const std::string log = Stop_Log();

        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(Shown()[0].caption, c.caption);
        if (c.answer == wxID_OK)
            EXPECT_EQ(Shown()[0].text, "The application has suddenly lost connection to the camera. "
                                       "Reconnect the camera and restart the software.\n\nExposure "
                                       "Failed: Count = 4");
        else
            EXPECT_EQ(Shown()[0].text,
                      "The camera has not delivered any new data for 4 consecutive frames.\n\n"
                      "Check the camera connections and click 'YES' to attempt to reinitialise "
                      "the camera from the point of failure.\n\nThe timeout value is currently "
                      "set to 4. This value can be changed in the main options drop down menu.");
        EXPECT_TRUE(w->capture_state.connection_failed.load());
        EXPECT_EQ(camera->Calls("Reset_Connection"), c.reset ? 1 : 0);
        EXPECT_EQ(w->capture_state.monitor_resets.load(), c.reset ? 1 : 0);
        EXPECT_EQ(w->fatal_error.load(), !c.reset);
        if (c.reset) {
            EXPECT_TRUE(Frames_Flow());
            EXPECT_FALSE(w->connection_problem);
        } else {
            EXPECT_TRUE(Contains(log, "[EVENTS] Camera connection has now failed")) << log;
            EXPECT_FALSE(w->capture_state.running.load());
            EXPECT_FALSE(w->pixel_format_choice->IsEnabled());
            EXPECT_EQ(w->progress_bar->Get_Text(), "Connection Failed");
            EXPECT_FALSE(w->monitor_timer->Is_Running());
        }
        wxWeakRef<Stream_Window> ref(w);
        w->Shutdown_Main(false);
        Pump_Until([&] { return !ref; });
        window_ = nullptr;
        engines_made = 0;
    }
}

TEST_F(Monitor_Test, MenuSwitchFollowsTheCameraFamilysSupport) {
    Connect_Fake("");
    const int32_t on_deadline = int32_t(8000 + Exposure_Ms());
    const int32_t off_deadline = int32_t(Exposure_Ms() + 30000 + 1);
    struct Step {
        const char* what;
        int support_level;
        bool tick;
        std::deque<int> answers;
        const char* advice;  // the advice box's text start, or nullptr
        bool on;
    };
    const Step steps[] = {
        {"switched off", 2, false, {}, nullptr, false},
        {"not supported for the family", 3, true, {},
         "The connection monitor is not supported for this class of camera.", false},
        {"not recommended, declined", 4, true, {wxID_NO}, "Due to an issue with the camera SDK",
         false},
        {"not recommended, accepted", 5, true, {wxID_YES}, "Due to the relatively slow CPU", true},
        {"switched off again", 2, false, {}, nullptr, false},
        {"supported", 2, true, {}, nullptr, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        w->monitor_settings.support_level = s.support_level;
        Answer(s.answers);
        Send_Menu_Switch(s.tick);
        if (s.advice != nullptr) {
            ASSERT_EQ(Shown().size(), 1u);
            EXPECT_TRUE(Shown()[0].text.StartsWith(s.advice));
        } else {
            EXPECT_TRUE(Shown().empty());
        }
        EXPECT_EQ(w->monitor_on, s.on);
        EXPECT_EQ(w->monitor_settings.run_state, s.on);
        EXPECT_EQ(Switch_Item()->IsChecked(), s.on);
        EXPECT_EQ(Switch_Item()->GetItemLabelText(),
                  s.on ? "Connection Monitor: Enabled" : "Connection Monitor: Disabled");
        EXPECT_EQ(w->monitor_timeout_ms, s.on ? on_deadline : off_deadline);
    }
    // The stored choice is the options dialog's to change.
    EXPECT_TRUE(w->monitor_settings.primary_state);
}

TEST_F(Monitor_Test, OptionsMenuReArmsOnlyWhenConfirmed) {
    Connect_Fake("");
    const int32_t on_deadline = int32_t(8000 + Exposure_Ms());
    // Cancelled: even a record the dialog had touched is not acted on.
    w->options_dialog = [](Connection_Monitor_Settings& s) {
        s.timeout_short = 12;
        return 0;
    };
    wxCommandEvent menu(wxEVT_MENU, Main_Id::Menu_Monitor_Timeouts);
    w->ProcessWindowEvent(menu);
    EXPECT_EQ(w->monitor_timeout_ms, on_deadline);
    EXPECT_TRUE(w->monitor_on);

    w->options_dialog = [](Connection_Monitor_Settings& s) {
        s.run_state = false;
        s.timeout_connection = 45;
        return 1;
    };
    w->ProcessWindowEvent(menu);
    EXPECT_FALSE(w->monitor_on);
    EXPECT_EQ(w->monitor_timeout_ms, int32_t(Exposure_Ms() + 45000 + 1));
    EXPECT_EQ(Switch_Item()->GetItemLabelText(), "Connection Monitor: Disabled");
    EXPECT_FALSE(Switch_Item()->IsChecked());
}

// A menu held open past the deadline does not reset the camera; closing it
// lets the deadline that ran out fire at once.
TEST_F(Monitor_Test, OpenMenuPausesTheMonitor) {
    Connect_Fake("timeout_short=1");
    ASSERT_TRUE(Frames_Flow());
    Stall();
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, nullptr);
    w->ProcessWindowEvent(open);
    EXPECT_TRUE(w->monitor_timer->Is_Paused());
    Pump_For(std::chrono::milliseconds(w->monitor_timeout_ms + 400));
    EXPECT_EQ(camera->Calls("Reset_Connection"), 0);

    wxMenuEvent close(wxEVT_MENU_CLOSE, 0, nullptr);
    w->ProcessWindowEvent(close);
    EXPECT_EQ(Field(0), "CAMERA: Fake Camera");
    EXPECT_TRUE(Pump_Until([&] { return camera->Calls("Reset_Connection") == 1; }, 500ms));
}

TEST_F(Monitor_Test, CaptureWindowPausesTheMonitorUntilTheNextFrame) {
    Connect_Fake("");
    ASSERT_TRUE(Pump_Until([&] { return w->monitor_timer->Is_Running(); }));
    Stall();
    Start_Log();
    wxCommandEvent pause(wxEVT_TEXT, Main_Id::Note_Pause_Monitor);
    w->ProcessWindowEvent(pause);
    EXPECT_TRUE(Contains(Stop_Log(), "[EVENTS] Temporarily stopping the connection monitor, it "
                                     "will be restarted"));
    EXPECT_FALSE(w->monitor_timer->Is_Running());
    // A deadline event queued before the stop is not acted on.
    Kvx_TimerEvent late(Kvx_TimerEvent_Type, Main_Id::Timer_Monitor);
    w->ProcessWindowEvent(late);
    EXPECT_EQ(camera->Calls("Reset_Connection"), 0);
    EXPECT_FALSE(w->connection_problem);

    record.stall_loop = 0;
    EXPECT_TRUE(Pump_Until([&] { return w->monitor_timer->Is_Running(); }));
}

// The menu item opens the real dialog; its OK is what re-arms the monitor.
TEST_F(Main_Window_Test, TimeoutOptionsDialogFromTheMenu) {
    Write_Settings("");
    Test_Window* window = Open();
    // The dialog is worked from inside its modal run, not answered outright.
    recorder_.reset();
    dialog_test::Modal_Answerer answer({
        [](wxDialog* d) {
            auto* monitor = dynamic_cast<wxCheckBox*>(d->FindWindow(UI__Options_3::Id_Monitor));
            monitor->SetValue(false);
            wxCommandEvent event(wxEVT_CHECKBOX, UI__Options_3::Id_Monitor);
            event.SetEventObject(monitor);
            monitor->GetEventHandler()->ProcessEvent(event);
        },
        [](wxDialog* d) { dialog_test::Click(d, UI__Options_3::Id_Ok); },
    });
    wxCommandEvent menu(wxEVT_MENU, Main_Id::Menu_Monitor_Timeouts);
    window->ProcessWindowEvent(menu);
    EXPECT_EQ(answer.Steps_Run(), 2u);
    EXPECT_FALSE(window->monitor_on);
    EXPECT_FALSE(window->monitor_settings.run_state);
    EXPECT_FALSE(window->monitor_settings.primary_state);
    wxMenuItem* item = window->GetMenuBar()->FindItem(Main_Id::Menu_Connection_Monitor);
    EXPECT_EQ(item->GetItemLabelText(), "Connection Monitor: Disabled");
    EXPECT_FALSE(item->IsChecked());
}

}  // namespace
}  // namespace kvx_test
