// The main window's exposure modes: the long exposure countdown on the
// progress bar, the frames and notifications of a long exposure, leaving long
// exposure mode, the exposure delay with "Expose Now", and a digital still
// camera's short, long and bulb shutter speeds. A scripted camera sits in the
// window without a capture thread; timer ticks and notifications are sent
// through the window's event table instead of waiting on real time.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cameras/makers/filterwheel/filterwheel_engine.h"
#include "capture/cam_processor.h"
#include "capture/video_engine.h"
#include "core/kvx_timer.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/stream_test_support.h"
#include "ui/main/streaming_engine.h"

namespace kvx_test {
namespace {

// Shutter speeds for a digital still camera and a record of the mode
// switches; leaving single exposures can be refused.
class Mode_Camera : public Fake_Processor {
public:
    std::vector<std::string> shutter_speeds;
    std::vector<int> long_mode_calls;
    std::string refuse_short_mode;

    std::string Get_Dslr_Choice_Text(int kind, int index) override {
        if (kind != 11500 || index < 0 || index >= int(shutter_speeds.size())) return "Error";
        return shutter_speeds[std::size_t(index)];
    }
    void Set_Long_Exposure_Mode(int on) override {
        long_mode_calls.push_back(on);
        if (on == 0 && !refuse_short_mode.empty()) throw std::runtime_error(refuse_short_mode);
    }
};

// An engine that only records the preview texts it is asked for.
class Status_Engine : public Korvinex::Video_Engine {
public:
    Status_Engine(wxEvtHandler* window, Capture_State* state, Korvinex::Cam_Processor* camera,
                  Reply_Queue* replies)
        : Video_Engine(window, state, camera, replies) {}
    std::vector<int> shown;
    void Show_Status_Text(int kind) override { shown.push_back(kind); }
    int Run_Loop() override { return 0; }
    uint8_t* Get_Frame_8(bool) override { return nullptr; }
    uint16_t* Get_Frame_16(bool) override { return nullptr; }
    void Compute_Colour_Mode() override {}
};

// Three filters; the second has the ratio 1.5. Position -1: the wheel
// cannot tell where it stands.
class Test_Wheel : public Korvinex::FilterWheel_Engine {
public:
    Test_Wheel() {
        Set_Slots(3);
        Set_Filter("Red", 1, 1.5);
    }
    int position = 2;
    void Discover_Wheels() override {}
    void Connect(int) override {}
    void Close() override {}
    int Move_To_Slot(int slot) override { return slot + 1; }
    int Get_Position() override { return position; }
};

class Exposure_Modes_Test : public Main_Stream_Test {
protected:
    // The window with the scripted camera of that mode; nothing streams.
    Stream_Window* Open_With_Camera(int mode, std::deque<int> answers = {}) {
        Stream_Window* w = Open_Stream(std::move(answers));
        camera_ = std::make_unique<Mode_Camera>();
        camera_->Set_Camera_Mode(static_cast<uint16_t>(mode));
        w->Camera_Processor = camera_.get();
        w->camera_mode = static_cast<int16_t>(mode);
        engine_ = std::make_unique<Status_Engine>(w, &w->capture_state, camera_.get(),
                                                  &w->reply_queue);
        w->engine = engine_.get();
        return w;
    }
    void TearDown() override {
        // The camera and engine are the test's, not the window's.
        if (window_ != nullptr) {
            window_->engine = nullptr;
            window_->Camera_Processor = nullptr;
            window_->filter_wheel = nullptr;
        }
        Main_Stream_Test::TearDown();
        engine_.reset();
        camera_.reset();
    }

    void Send(wxEvent& event) { window_->ProcessWindowEvent(event); }
    void Note(int id, int value = 0) {
        wxCommandEvent event(wxEVT_TEXT, id);
        event.SetInt(value);
        Send(event);
    }
    void Tick(int id = Main_Id::Timer_Exposure) {
        Kvx_TimerEvent event(Kvx_TimerEvent_Type, id);
        Send(event);
    }
    void Click(int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        Send(event);
    }
    void Choose_Delay(const wxString& item) {
        wxChoice* choice = window_->exposure_delay_choice;
        ASSERT_TRUE(choice->SetStringSelection(item)) << item;
        wxCommandEvent event(wxEVT_CHOICE, Main_Id::Choice_Exposure_Delay);
        event.SetInt(choice->GetSelection());
        event.SetString(item);
        Send(event);
    }
    // A frame notice as the capture thread posts it, to a window that streams.
    void Frame(int ms) {
        window_->capture_state.streaming.exchange(true);
        window_->feature_flags[88] = 0;
        Note(Main_Id::Note_Frame, ms);
    }
    // The exposure in milliseconds, in the fake camera's microseconds.
    void Set_Exposure_Ms(int64_t ms) {
        window_->capture_state.exposure.exchange(ms * camera_->exposure_units);
    }
    wxString Bar() const { return window_->progress_bar->Get_Text(); }

    std::unique_ptr<Mode_Camera> camera_;
    std::unique_ptr<Status_Engine> engine_;
};

TEST_F(Exposure_Modes_Test, CountdownShowsTheTimeLeftThenPreparingImage) {
    Stream_Window* w = Open_With_Camera(Korvinex::Camera_Mode_Zwo);
    w->long_exposure_mode = true;
    w->progress_timer->Start(w->progress_step_ms);
    struct Case {
        int32_t remaining;
        const char* shown;  // null: the bar keeps its text
        int32_t after;
        bool progress_paused;
    };
    const Case cases[] = {
        {120050, "2m 0s", 120000, true},
        {61050, "1m 1s", 61000, true},
        {3600050, "1h 0m 0s", 3600000, true},
        {12350, "12 s", 12300, true},
        {50, "0 s", 0, true},
        {49, nullptr, -1, true},
        {0, nullptr, -50, true},
        {-1, "Preparing Image", -51, false},
        {-5000, "Preparing Image", -5050, false},
    };
    for (const Case& c : cases) {
        w->progress_bar->Set_Text("before");
        w->progress_timer->Pause();
        w->exposure_remaining_ms = c.remaining;
        Tick();
        EXPECT_EQ(Bar(), c.shown != nullptr ? c.shown : "before") << c.remaining;
        EXPECT_EQ(w->exposure_remaining_ms, c.after) << c.remaining;
        EXPECT_EQ(w->progress_timer->Is_Paused(), c.progress_paused) << c.remaining;
        if (c.remaining > 49) {
            EXPECT_EQ(w->progress_bar->Get_Value(), c.after) << c.remaining;
        }
    }

    // From 99 ms: one step still shows, the 49 ms left change nothing, then
    // the image is being prepared.
    w->exposure_remaining_ms = 99;
    w->progress_bar->Set_Text("before");
    Tick();
    EXPECT_EQ(Bar(), "0 s");
    Tick();
    EXPECT_EQ(Bar(), "0 s");
    Tick();
    EXPECT_EQ(Bar(), "Preparing Image");
}

TEST_F(Exposure_Modes_Test, CountdownStates) {
    Stream_Window* w = Open_With_Camera(Korvinex::Camera_Mode_Zwo);
    Test_Wheel wheel;
    w->filter_wheel = &wheel;

    // Filter ratios in use with a connected wheel lead the time.
    w->long_exposure_mode = true;
    w->feature_flags[87] = 1;
    w->filter_wheel_connected = 1;
    w->exposure_remaining_ms = 120050;
    Tick();
    EXPECT_EQ(Bar(), "Filter Ratio 1.5 = 2m 0s");
    wheel.position = -1;
    w->exposure_remaining_ms = 120050;
    Tick();
    EXPECT_EQ(Bar(), "Filter Error2m 0s");
    // Without the wheel the ratios are not shown.
    w->filter_wheel_connected = 0;
    w->exposure_remaining_ms = 120050;
    Tick();
    EXPECT_EQ(Bar(), "2m 0s");

    // A connection failure replaces the countdown and stops it.
    w->connection_problem = true;
    w->exposure_remaining_ms = 5000;
    Tick();
    EXPECT_EQ(Bar(), "Connection Failed");
    EXPECT_EQ(w->exposure_remaining_ms, 5000);
    w->connection_problem = false;

    // Outside long exposure mode a tick shows short mode with a full bar.
    w->long_exposure_mode = false;
    Tick();
    EXPECT_EQ(Bar(), "Short Exposure Mode");
    EXPECT_EQ(w->exposure_remaining_ms, 0);
    EXPECT_EQ(w->progress_bar->Get_Range(), 1);
    EXPECT_EQ(w->progress_bar->Get_Value(), 1);

    // The progress step fills the bar.
    w->progress_bar->Set_Range(1000);
    w->progress_bar->Set_Value(10);
    Tick(Main_Id::Timer_Progress);
    EXPECT_EQ(w->progress_bar->Get_Value(), 1000);

    // While the window closes ticks change nothing.
    w->long_exposure_mode = true;
    w->exposure_remaining_ms = 5000;
    w->progress_bar->Set_Text("before");
    w->closing.exchange(true);
    Start_Log();
    Tick();
    const std::string log = Stop_Log();
    w->closing.exchange(false);
    EXPECT_TRUE(Contains(log, "[MAIN] Timer event ignored because the application is closing"));
    EXPECT_EQ(Bar(), "before");
    EXPECT_EQ(w->exposure_remaining_ms, 5000);
}

TEST_F(Exposure_Modes_Test, FramesOfALongExposureResetTheCountdown) {
    Stream_Window* w = Open_With_Camera(Korvinex::Camera_Mode_Zwo);
    w->long_exposure_mode = true;
    Set_Exposure_Ms(5000);
    w->exposure_timer->Start(50);
    w->progress_bar->Set_Range(5000);
    w->progress_bar->Set_Value(17);
    w->exposure_remaining_ms = -300;

    Start_Log();
    Frame(5012);
    std::string log = Stop_Log();
    EXPECT_TRUE(Contains(log, "[MAIN] Long exposure complete, length: 5012 milliseconds")) << log;
    EXPECT_EQ(Field(2), "FPS: LX");
    EXPECT_EQ(w->exposure_remaining_ms, 5000);
    EXPECT_TRUE(w->exposure_timer->Is_Paused());
    // A running exposure was cancelled: the bar is left to the countdown.
    EXPECT_EQ(w->progress_bar->Get_Value(), 17);

    // The exposure that could not be cancelled ended: the bar is full again.
    w->feature_flags[84] = 1;
    Frame(5003);
    EXPECT_EQ(w->progress_bar->Get_Range(), 5000);
    EXPECT_EQ(w->progress_bar->Get_Value(), 5000);

    // A cancelled exposure is logged as such, not as a length.
    w->exposure_remaining_ms = 1234;
    Start_Log();
    Frame(UI__Korvinex_Capture::Long_Exposure_Cancelled);
    log = Stop_Log();
    EXPECT_TRUE(Contains(log, "[MAIN] Long exposure cancelled")) << log;
    EXPECT_FALSE(Contains(log, "length:")) << log;
    EXPECT_EQ(w->exposure_remaining_ms, 5000);
    EXPECT_TRUE(w->long_exposure_mode);
}

// The frame of an exposure of one second or more still counts as long; a
// shorter one ends long exposure mode.
TEST_F(Exposure_Modes_Test, FrameOfAShortExposureLeavesLongExposureMode) {
    Stream_Window* w = Open_With_Camera(Korvinex::Camera_Mode_Zwo);
    w->long_exposure_mode = true;
    Set_Exposure_Ms(1000);
    Frame(1000);
    EXPECT_TRUE(w->long_exposure_mode);
    EXPECT_EQ(w->exposure_remaining_ms, 1000);
    EXPECT_TRUE(camera_->long_mode_calls.empty());

    w->exposure_timer->Start(50);
    w->progress_timer->Start(w->progress_step_ms);
    w->feature_flags[84] = 1;
    w->feature_flags[46] = 1;  // the camera offers automatic exposure, not gain
    w->restart_with_gain_check->SetValue(true);
    w->restart_with_gain_check->Show();
    w->exposure_slider->SetToolTip("Exposure is not applied until the slider is released.");
    Set_Exposure_Ms(999);
    Frame(999);
    EXPECT_FALSE(w->long_exposure_mode);
    EXPECT_EQ(camera_->long_mode_calls, std::vector<int>{0});
    EXPECT_FALSE(w->exposure_timer->Is_Running());
    EXPECT_FALSE(w->progress_timer->Is_Running());
    EXPECT_EQ(w->feature_flags[84], 0);
    EXPECT_EQ(w->exposure_remaining_ms, 0);
    EXPECT_EQ(Bar(), "Short Exposure Mode");
    EXPECT_EQ(w->progress_bar->Get_Range(), 1);
    EXPECT_EQ(w->progress_bar->Get_Value(), 1);
    EXPECT_EQ(w->exposure_slider->GetToolTip(), nullptr);
    EXPECT_TRUE(w->auto_exposure_button->IsShown());
    EXPECT_FALSE(w->auto_gain_button->IsShown());
    EXPECT_FALSE(w->restart_with_gain_check->GetValue());
    EXPECT_FALSE(w->restart_with_gain_check->IsShown());
    EXPECT_TRUE(w->capture_state.running.load());
    EXPECT_TRUE(Shown().empty());
}

TEST_F(Exposure_Modes_Test, CameraThatCannotLeaveLongExposuresEndsTheLoop) {
    Stream_Window* w = Open_With_Camera(Korvinex::Camera_Mode_Zwo);
    camera_->refuse_short_mode = "the camera is busy";
    w->long_exposure_mode = true;
    w->capture_state.running.exchange(true);
    Start_Log();
    w->Leave_Long_Exposure_Mode();
    const std::string log = Stop_Log();
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].caption, "Error");
    EXPECT_EQ(Shown()[0].text, "the camera is busy");
    EXPECT_TRUE(Shown()[0].style & wxICON_ERROR);
    EXPECT_TRUE(Contains(log, "[MAIN] Long Exposure Mode Terminating")) << log;
    EXPECT_FALSE(w->capture_state.running.load());
    // The window is back in short mode all the same.
    EXPECT_FALSE(w->long_exposure_mode);
    EXPECT_EQ(Bar(), "Short Exposure Mode");
}

TEST_F(Exposure_Modes_Test, ExposureNotificationsDriveTheTimers) {
    Stream_Window* w = Open_With_Camera(Korvinex::Camera_Mode_Zwo);
    w->long_exposure_mode = true;
    Set_Exposure_Ms(90000);

    // With an exposure delay nothing started the countdown before the
    // exposure began; the start of the exposure does.
    ASSERT_FALSE(w->exposure_timer->Is_Running());
    Note(Main_Id::Note_Exposure_Started);
    EXPECT_EQ(w->exposure_remaining_ms, 90000);
    EXPECT_TRUE(w->exposure_timer->Is_Running());
    EXPECT_FALSE(w->exposure_timer->Is_Paused());
    EXPECT_TRUE(w->progress_timer->Is_Paused());
    // Only a digital camera shows its exposing text.
    EXPECT_TRUE(engine_->shown.empty());
    // The running timer's ticks reach the countdown.
    EXPECT_TRUE(Pump_Until([&] { return w->exposure_remaining_ms < 90000; }));
    EXPECT_TRUE(Bar().StartsWith("1m ")) << Bar();

    Note(Main_Id::Note_Exposure_Stopped);
    EXPECT_TRUE(w->exposure_timer->Is_Paused());
    EXPECT_FALSE(w->progress_timer->Is_Paused());

    Note(Main_Id::Note_Exposure_Started);
    EXPECT_FALSE(w->exposure_timer->Is_Paused());
    EXPECT_TRUE(w->progress_timer->Is_Paused());

    Set_Exposure_Ms(45000);
    Note(Main_Id::Note_Exposure_Restarted);
    EXPECT_TRUE(w->exposure_timer->Is_Paused());
    EXPECT_TRUE(w->progress_timer->Is_Paused());
    EXPECT_EQ(w->exposure_remaining_ms, 45000);
    EXPECT_EQ(w->progress_bar->Get_Range(), 45000);
    EXPECT_EQ(w->progress_bar->Get_Value(), 45000);

    // A failed exposure while streaming holds the connection monitor back.
    w->monitor_timer->Start(60000);
    w->capture_state.streaming.exchange(true);
    Note(Main_Id::Note_Exposure_Error);
    EXPECT_FALSE(w->monitor_timer->Is_Running());
    w->capture_state.streaming.exchange(false);
    Start_Log();
    Note(Main_Id::Note_Exposure_Error);
    EXPECT_TRUE(Contains(Stop_Log(), "[EVENTS] System not ready, returning"));

    // Nothing changes while the window closes.
    w->closing.exchange(true);
    w->exposure_remaining_ms = 7;
    Note(Main_Id::Note_Exposure_Started);
    Note(Main_Id::Note_Exposure_Restarted);
    EXPECT_EQ(w->exposure_remaining_ms, 7);
    w->closing.exchange(false);
}

TEST_F(Exposure_Modes_Test, DelayChoicesSetTheDelayAndExposeNow) {
    Stream_Window* w = Open_With_Camera(Korvinex::Camera_Mode_Zwo);
    struct Case {
        const char* item;
        int delay;
        const char* log;
    };
    const Case cases[] = {
        {"1s", 1, "[EVENTS] Exposure delay is set to 1"},
        {"2s", 2, "[EVENTS] Exposure delay is set to 2"},
        {"5s", 5, "[EVENTS] Exposure delay is set to 5"},
        {"10s", 10, "[EVENTS] Exposure delay is set to 10"},
        {"15s", 15, "[EVENTS] Exposure delay is set to 15"},
        {"30s", 30, "[EVENTS] Exposure delay is set to 30"},
        {"60s", 60, "[EVENTS] Exposure delay is set to 60"},
        {"Stop Exposing", -1, "[EVENTS] Exposure delay is set to BLOCK"},
        {"No Delay", 0, "[EVENTS] Exposure delay has been disabled "},
    };
    int cancels = 0;
    for (const Case& c : cases) {
        w->capture_state.delay_enabled.exchange(false);
        Start_Log();
        Choose_Delay(c.item);
        const std::string log = Stop_Log();
        EXPECT_EQ(w->capture_state.exposure_delay.load(), c.delay) << c.item;
        EXPECT_EQ(w->capture_state.delay_enabled.load(), c.delay != 0) << c.item;
        EXPECT_EQ(w->expose_now_button->IsEnabled(), c.delay != 0) << c.item;
        EXPECT_TRUE(Contains(log, c.log)) << c.item << "\n" << log;
        // Every change cancels the exposure under way.
        EXPECT_EQ(camera_->Calls("Cancel_Exposure"), ++cancels) << c.item;
    }
    EXPECT_EQ(Bar(), "Short Exposure Mode");

    // "Stop Exposing": the loop waits for "Expose Now".
    Choose_Delay("Stop Exposing");
    Note(Main_Id::Note_Delay_State, Korvinex::Delay_Waiting_For_Trigger);
    EXPECT_EQ(Field(2), "FPS: STOPPED");
    EXPECT_EQ(Bar(), "Exposure Loop Stopped");
    EXPECT_EQ(w->feature_flags[79], 1);
    w->long_exposure_mode = true;
    Click(Main_Id::Button_Expose_Now);
    EXPECT_TRUE(w->capture_state.delay_trigger.load());
    EXPECT_TRUE(w->exposure_timer->Is_Running());
    EXPECT_FALSE(w->expose_now_button->IsEnabled());
    EXPECT_FALSE(w->exposure_delay_choice->IsEnabled());
    // The frame that follows gives both back while a delay is set.
    Set_Exposure_Ms(5000);
    Frame(5000);
    EXPECT_TRUE(w->expose_now_button->IsEnabled());
    EXPECT_TRUE(w->exposure_delay_choice->IsEnabled());

    // A refused cancel is only logged.
    camera_->Script("Cancel_Exposure", {Fake_Step::Text("busy")});
    Start_Log();
    Choose_Delay("5s");
    EXPECT_TRUE(Contains(Stop_Log(),
                         "[EVENTS] Failed to cancel exposure when using the exposure delay function"));
    EXPECT_EQ(w->capture_state.exposure_delay.load(), 5);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(Exposure_Modes_Test, DelayStatesOnTheProgressBar) {
    Stream_Window* w = Open_With_Camera(Korvinex::Camera_Mode_Zwo);
    w->monitor_timer->Start(60000);
    w->capture_state.exposure_delay.exchange(5);
    Note(Main_Id::Note_Delay_State, 4);
    EXPECT_EQ(Bar(), "Delayed - Exposing in: 4s");
    EXPECT_FALSE(w->monitor_timer->Is_Running());
    Note(Main_Id::Note_Delay_State, Korvinex::Delay_Waiting_For_Trigger);
    EXPECT_EQ(Bar(), "Wait...");
    Note(Main_Id::Note_Delay_Countdown_Text, 3);
    EXPECT_EQ(Bar(), "Delayed - Exposing in: 3s");

    w->feature_flags[79] = 0;
    Note(Main_Id::Note_Delay_State, Korvinex::Delay_Switched_Off);
    EXPECT_EQ(Field(2), "FPS: -");
    EXPECT_EQ(Bar(), "Short Exposure Mode");
    EXPECT_EQ(w->feature_flags[79], 1);
    // In long exposure mode the switch-off leaves the bar to the countdown.
    w->long_exposure_mode = true;
    w->progress_bar->Set_Text("1m 5s");
    Note(Main_Id::Note_Delay_State, Korvinex::Delay_Switched_Off);
    EXPECT_EQ(Bar(), "1m 5s");
}

// "No Delay" shows short mode only outside long exposure mode; in both,
// "Expose Now" has nothing left to trigger.
TEST_F(Exposure_Modes_Test, NoDelayLeavesTheLongExposureTextsAlone) {
    Stream_Window* w = Open_With_Camera(Korvinex::Camera_Mode_Zwo);
    for (bool long_mode : {true, false}) {
        w->long_exposure_mode = long_mode;
        Choose_Delay("10s");
        w->progress_bar->Set_Text("Long Exposure Mode");
        Start_Log();
        Choose_Delay("No Delay");
        const std::string log = Stop_Log();
        EXPECT_EQ(Bar(), long_mode ? "Long Exposure Mode" : "Short Exposure Mode") << long_mode;
        EXPECT_EQ(Contains(log, "[EVENTS] Exposure delay has been disabled"), !long_mode) << log;
        EXPECT_FALSE(w->expose_now_button->IsEnabled()) << long_mode;
        EXPECT_EQ(w->capture_state.exposure_delay.load(), 0);
    }
}

TEST_F(Exposure_Modes_Test, DigitalCameraShutterSpeedsChooseTheMode) {
    Stream_Window* w = Open_With_Camera(Korvinex::Camera_Mode_Dslr);
    camera_->exposure_units = 1;
    camera_->shutter_speeds = {"1", "2", "Bulb", "1/250", "30", "Error"};
    w->exposure_slider->SetRange(0, 5);
    w->bulb_seconds = 7;
    struct Case {
        int index;
        bool long_mode;
        bool bulb;
        int64_t exposure;
        const char* bar;
        int long_mode_call;
        const char* log;
    };
    const Case cases[] = {
        {0, false, false, 0, "Short Exposure Mode", 0, "[MAIN] Operating in short exposure mode"},
        {1, true, false, 2000, "Long Exposure Mode", 0, "[MAIN] Operating in long exposure mode"},
        {2, true, true, 7000, "Bulb Mode", 1, "[MAIN] Entering DSLR Bulb mode"},
        {3, false, false, 0, "Short Exposure Mode", 0, "[MAIN] Leaving DSLR Bulb mode"},
        {4, true, false, 30000, "Long Exposure Mode", 0, "[MAIN] Exposure is now: 30 s"},
        {5, false, false, 0, "Short Exposure Mode", 0, "[MAIN] Exposure is now: Error s"},
    };
    for (const Case& c : cases) {
        w->exposure_slider->SetValue(c.index);
        Start_Log();
        w->Set_Exposure_Mode();
        const std::string log = Stop_Log();
        const std::string text = camera_->shutter_speeds[std::size_t(c.index)];
        EXPECT_EQ(w->long_exposure_mode, c.long_mode) << text;
        EXPECT_EQ(w->dslr_bulb_mode, c.bulb) << text;
        EXPECT_EQ(w->capture_state.exposure.load(), c.exposure) << text;
        EXPECT_EQ(Bar(), c.bar) << text;
        EXPECT_EQ(w->exposure_field->GetValue(), text);
        ASSERT_FALSE(camera_->long_mode_calls.empty());
        EXPECT_EQ(camera_->long_mode_calls.back(), c.long_mode_call) << text;
        EXPECT_TRUE(Contains(log, c.log)) << text << "\n" << log;
        EXPECT_EQ(w->bulb_field->IsEnabled(), c.bulb) << text;
        EXPECT_EQ(w->bulb_field->IsEditable(), c.bulb) << text;
        if (c.bulb) {
            EXPECT_EQ(w->bulb_field->GetValue(), "7");
        }
    }
    EXPECT_EQ(w->DSLR_Choice_Value(4), 30);
    EXPECT_EQ(w->DSLR_Choice_Value(2), 0);
    EXPECT_EQ(w->DSLR_Choice_Value(99), 0);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(Exposure_Modes_Test, BulbExposureTimeCancelAndEnd) {
    Stream_Window* w = Open_With_Camera(Korvinex::Camera_Mode_Dslr);
    camera_->exposure_units = 1;
    camera_->shutter_speeds = {"1", "Bulb"};
    w->exposure_slider->SetRange(0, 1);

    // Without bulb mode a cancel changes nothing.
    w->progress_bar->Set_Text("Short Exposure Mode");
    Click(Main_Id::Button_Cancel_Exposure);
    Note(Main_Id::Note_Cancel_Request);
    EXPECT_EQ(camera_->Calls("Cancel_Exposure"), 0);
    EXPECT_EQ(Bar(), "Short Exposure Mode");
    EXPECT_TRUE(engine_->shown.empty());

    w->exposure_slider->SetValue(1);
    w->Set_Exposure_Mode();
    ASSERT_TRUE(w->dslr_bulb_mode);
    // A new bulb time applies to the camera and the bar.
    w->bulb_field->ChangeValue("12");
    Note(Main_Id::Note_Bulb_Time);
    EXPECT_EQ(w->capture_state.exposure.load(), 12000);
    EXPECT_EQ(camera_->long_mode_calls.back(), 1);
    EXPECT_EQ(w->exposure_remaining_ms, 12000);
    EXPECT_EQ(w->progress_bar->Get_Range(), 12000);
    ASSERT_FALSE(camera_->controls_set.empty());
    EXPECT_EQ(std::get<0>(camera_->controls_set.back()), 11500);
    EXPECT_EQ(std::get<1>(camera_->controls_set.back()), 1);
    EXPECT_EQ(engine_->shown, std::vector<int>{0});

    // The photo's exposure: the shutter button cancels it.
    w->fire_shutter_button->SetLabel("Cancel Bulb Exposure");
    w->fire_shutter_button->SetId(Main_Id::Button_Cancel_Exposure);
    w->progress_timer->Start(w->progress_step_ms);
    w->progress_timer->Pause();
    w->exposure_timer->Start(50);
    Note(Main_Id::Note_Exposure_Started);
    EXPECT_EQ(engine_->shown.back(), 0);
    Click(Main_Id::Button_Cancel_Exposure);
    EXPECT_EQ(camera_->Calls("Cancel_Exposure"), 1);
    EXPECT_EQ(Bar(), "Cancelling Exposure");
    EXPECT_EQ(engine_->shown.back(), 2);
    EXPECT_FALSE(w->fire_shutter_button->IsEnabled());
    EXPECT_TRUE(w->exposure_timer->Is_Paused());
    EXPECT_FALSE(w->progress_timer->Is_Paused());

    // The photo ends: the button fires again and nothing stays busy.
    w->dslr_photo_busy = true;
    Note(Main_Id::Note_Exposure_Finished);
    EXPECT_EQ(Bar(), "Bulb Mode");
    EXPECT_EQ(w->fire_shutter_button->GetLabel(), "Fire Shutter");
    EXPECT_EQ(w->fire_shutter_button->GetId(), Main_Id::Button_Fire_Shutter);
    EXPECT_TRUE(w->fire_shutter_button->IsEnabled());
    EXPECT_TRUE(w->capture_button->IsEnabled());
    EXPECT_EQ(w->progress_bar->Get_Value(), 12000);
    EXPECT_TRUE(w->progress_timer->Is_Paused());
    EXPECT_FALSE(w->dslr_photo_busy);

    // The capture dialog's cancel reaches the same cancellation.
    Note(Main_Id::Note_Cancel_Request);
    EXPECT_EQ(camera_->Calls("Cancel_Exposure"), 2);

    // The shutter loop takes the next photo as soon as one ends.
    w->feature_flags[62] = 1;
    w->shutter_loop_on = true;
    w->dslr_photo_busy = true;
    w->capture_state.photo_request.exchange(false);
    Note(Main_Id::Note_Exposure_Finished);
    EXPECT_TRUE(w->shutter_loop_on);
    EXPECT_TRUE(w->dslr_photo_busy);
    EXPECT_TRUE(w->capture_state.photo_request.load());
    EXPECT_FALSE(Shown_Text("not available"));
}

// A dialog's photo leaves the bar and the buttons to the dialog; a closing
// window only clears the busy photo.
TEST_F(Exposure_Modes_Test, ExposureFinishedForADialogOrWhileClosing) {
    Stream_Window* w = Open_With_Camera(Korvinex::Camera_Mode_Dslr);
    camera_->exposure_units = 1;
    w->long_exposure_mode = true;
    Set_Exposure_Ms(4000);
    for (bool closing : {false, true}) {
        w->dialog_photo_request = !closing;
        w->closing.exchange(closing);
        w->dslr_photo_busy = true;
        w->fire_shutter_button->Enable(false);
        w->progress_bar->Set_Text("before");
        Note(Main_Id::Note_Exposure_Finished);
        EXPECT_FALSE(w->dslr_photo_busy) << closing;
        EXPECT_EQ(Bar(), "before") << closing;
        EXPECT_FALSE(w->fire_shutter_button->IsEnabled()) << closing;
    }
    w->closing.exchange(false);

    // The dialog ends: its photo request is over and long mode shows again.
    w->dialog_photo_request = true;
    Note(Main_Id::Note_Exposure_Mode_Buttons);
    EXPECT_FALSE(w->dialog_photo_request);
    EXPECT_EQ(Bar(), "Long Exposure Mode");
    EXPECT_EQ(w->exposure_remaining_ms, 4000);
    EXPECT_TRUE(w->fire_shutter_button->IsEnabled());
}

}  // namespace
}  // namespace kvx_test
