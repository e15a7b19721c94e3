// The main window connects a camera, streams it to the preview and tears it
// down: the simulated ZWO camera of the stand-in library behind a connection
// dialog that answers at once, and the scripted fake camera for the errors
// and the end of the capture thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <wx/splash.h>

#include "cameras/system/camera_library_table.h"
#include "cameras/system/dslr_processor.h"
#include "cameras/system/fake_gphoto_cameras.h"
#include "cameras/system/v4l2_test_support.h"
#include "capture/cam_processor.h"
#include "capture/dslr_engine.h"
#include "capture/video_engine.h"
#include "core/notify.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/main_window_test_support.h"
#include "ui/main/stream_test_support.h"
#include "ui/main/streaming_engine.h"

namespace kvx_test {
namespace {

TEST_F(Main_Stream_Test, ZwoCameraStreamsToThePreviewAndDisconnectsInOrder) {
    Stream_Window* w = Open_Stream({wxID_YES});
    w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
    Connect();
    ASSERT_TRUE(w->camera_connected.load());
    ASSERT_NE(w->engine, nullptr);
    EXPECT_EQ(w->camera_mode, Korvinex::Camera_Mode_Zwo);
    EXPECT_TRUE(w->lookup_tables_ready.load());
    // What the camera offers is recorded before the first frame.
    EXPECT_TRUE(w->capture_state.controls_populated.load());
    EXPECT_EQ(w->feature_flags[76], 1);
    EXPECT_EQ(w->feature_flags[3], 1);
    EXPECT_LT(w->exposure_min, w->exposure_max);
    EXPECT_EQ(w->feature_flags[38], 1);
    ASSERT_NE(w->resolution_choice, nullptr);
    {
        EXPECT_GT(w->resolution_choice->GetCount(), 0u);
        EXPECT_EQ(w->resolution_choice->GetSelection(), w->Camera_Processor->Get_Resolution_Index());
        EXPECT_TRUE(w->resolution_choice->GetString(0).Contains(" x "));
    }

    // The first frame completes the start; frames keep coming.
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    // The end notice of the replaced loop does not stop the new stream.
    Pump_For(std::chrono::milliseconds(300));
    EXPECT_EQ(Field(5), "STATUS: Streaming");
    EXPECT_TRUE(w->loop_active.load());
    EXPECT_TRUE(Field(0).StartsWith("CAMERA: "));
    EXPECT_EQ(Field(3), "DEPTH: 8-Bit");
    EXPECT_EQ(w->feature_flags[88], 0);
    // The set-up choices can be used from the first stream on.
    ASSERT_NE(w->pixel_format_choice, nullptr);
    EXPECT_TRUE(w->pixel_format_choice->IsEnabled());
    EXPECT_TRUE(w->resolution_choice->IsEnabled());
    EXPECT_TRUE(w->capture_button->IsEnabled());
    EXPECT_TRUE(w->loop_active.load());
    // The first 30 frames show the instantaneous rate, the later ones the median.
    ASSERT_TRUE(Pump_Until([&] { return w->feature_flags[79] == 0; }));
    ASSERT_TRUE(Field(2).StartsWith("FPS: "));
    double rate = 0;
    EXPECT_TRUE(Field(2).Mid(5).ToCDouble(&rate) || Field(2).Mid(5).ToDouble(&rate));
    EXPECT_GT(rate, 0.0);

    wxCommandEvent disconnect(wxEVT_MENU, Main_Id::Menu_Disconnect_Camera);
    w->On_Disconnect_Camera(disconnect);
    EXPECT_EQ(Count_Shown("Information"), 1);
    EXPECT_FALSE(w->camera_connected.load());
    EXPECT_EQ(w->engine, nullptr);
    EXPECT_EQ(w->capture_thread, nullptr);
    EXPECT_EQ(w->Camera_Processor, nullptr);
    EXPECT_EQ(w->feature_flags[88], 1);

    // A second connection after the disconnection streams again.
    Connect();
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
}

// The SVBONY, QHY, Player One and Lumenera stand-in cameras take the same
// road: connected, streamed to the preview in each of their formats and
// disconnected.
TEST_F(Main_Stream_Test, SvbonyAndQhyCamerasStreamAndDisconnect) {
    struct Case {
        int library;
        uint16_t mode;
        int formats;
    };
    Stream_Window* w = Open_Stream(std::deque<int>(32, wxID_YES));
    for (const Case& c : {Case{9, Korvinex::Camera_Mode_Svbony, 4}, Case{5, Korvinex::Camera_Mode_Qhy, 3},
                          Case{18, Korvinex::Camera_Mode_PlayerOne, 4}, Case{11, Korvinex::Camera_Mode_Lumenera, 2}}) {
        for (int format = 0; format < c.formats; ++format) {
            SCOPED_TRACE(std::string(Korvinex::Camera_Libraries[c.library].name) + " format " + std::to_string(format));
            w->dialog = [&](auto* slot) { return Open_Library_Camera(slot, c.library, format); };
            Connect();
            ASSERT_TRUE(w->camera_connected.load());
            ASSERT_NE(w->engine, nullptr);
            EXPECT_EQ(w->camera_mode, c.mode);
            EXPECT_TRUE(w->capture_state.controls_populated.load());
            ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
            ASSERT_TRUE(Pump_Until([&] { return w->feature_flags[79] == 0; })) << "frames keep coming";
            EXPECT_EQ(Field(5), "STATUS: Streaming");
            EXPECT_EQ(Count_Shown("Critical Error"), 0);

            wxCommandEvent disconnect(wxEVT_MENU, Main_Id::Menu_Disconnect_Camera);
            w->On_Disconnect_Camera(disconnect);
            EXPECT_FALSE(w->camera_connected.load());
            EXPECT_EQ(w->engine, nullptr);
            EXPECT_EQ(w->Camera_Processor, nullptr);
        }
    }
}

TEST_F(Main_Stream_Test, CancelledDialogAndRefusedSecondConnectionLeaveTheCameraAlone) {
    Stream_Window* w = Open_Stream({wxID_NO});
    w->dialog = [](auto*) { return 1; };
    Connect();
    EXPECT_FALSE(w->camera_connected.load());
    EXPECT_EQ(w->engine, nullptr);
    EXPECT_EQ(w->Camera_Processor, nullptr);
    EXPECT_TRUE(Shown().empty());

    w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
    Connect();
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    Korvinex::Video_Engine* first = w->engine;
    // "No" keeps the camera that streams; no dialog opens.
    Connect();
    EXPECT_EQ(Count_Shown("Information"), 1);
    EXPECT_EQ(w->dialogs, 2);
    EXPECT_EQ(w->engine, first);
    EXPECT_TRUE(w->camera_streaming.load());
}

// Only Yes to "Connect to new camera?" or to the disconnect question goes
// on: No, Escape and the close box (both answer Cancel) keep the camera that
// streams.
TEST_F(Main_Stream_Test, OnlyYesReplacesOrDisconnectsTheStreamingCamera) {
    const int refusals[] = {wxID_NO, wxID_CANCEL};
    std::deque<int> answers;
    for (int answer : refusals) answers.insert(answers.end(), {answer, answer});
    Stream_Window* w = Open_Stream(answers);
    w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
    Connect();
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    Korvinex::Video_Engine* first = w->engine;
    int asked = 0;
    for (int answer : refusals) {
        SCOPED_TRACE(answer == wxID_NO ? "No" : "Cancel");
        Connect();
        wxCommandEvent disconnect(wxEVT_MENU, Main_Id::Menu_Disconnect_Camera);
        w->On_Disconnect_Camera(disconnect);
        asked += 2;
        EXPECT_EQ(Count_Shown("Information"), asked);
        EXPECT_EQ(w->dialogs, 1) << "no connection dialog after a refusal";
        EXPECT_TRUE(w->camera_connected.load());
        EXPECT_EQ(w->engine, first);
        EXPECT_NE(w->Camera_Processor, nullptr);
    }
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
}

// A V4L2 camera (camera mode 0) gets its engine and streams; the device is
// closed and its buffers released on disconnection.
TEST_F(Main_Stream_Test, V4l2CameraStreamsAndIsReleased) {
    // Outlives the window, which may still hold the processor at the end.
    static Fake_V4l2 devices({V4l2_Camera(0, "Webcam: Webcam", "usb-1", V4L2_PIX_FMT_YUYV, 64, 48)});
    Stream_Window* w = Open_Stream({wxID_YES});
    w->dialog = [](auto* slot) {
        auto camera = std::make_unique<Korvinex::v4l2_Processor>(devices);
        camera->Set_Camera_Mode(Korvinex::Camera_Mode_Uvc);
        camera->Count_Cameras();
        camera->Get_Camera_Name(0);
        camera->Open_Camera(0);
        camera->Discover_Pixel_Formats();
        camera->Select_Pixel_Format(0);
        camera->Discover_Resolutions();
        camera->Set_Frame_Size(64, 48, 1);
        camera->Set_Resolution_Index(0);
        *slot = std::move(camera);
        return 0;
    };
    Connect();
    ASSERT_TRUE(w->camera_connected.load());
    ASSERT_NE(w->engine, nullptr);
    EXPECT_EQ(w->camera_mode, Korvinex::Camera_Mode_Uvc);
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    EXPECT_TRUE(Field(0).Contains("Webcam"));
    EXPECT_GT(devices.Frames_Delivered(0), 0u);
    EXPECT_FALSE(Shown_Text("not available yet"));

    wxCommandEvent disconnect(wxEVT_MENU, Main_Id::Menu_Disconnect_Camera);
    w->On_Disconnect_Camera(disconnect);
    EXPECT_EQ(w->engine, nullptr);
    EXPECT_EQ(devices.Open_Descriptors(), 0);
    EXPECT_EQ(devices.Mapped_Buffers(), 0);
}

// A digital camera gets its engine, whose loop waits for a photo; the
// camera is closed on disconnection.
TEST_F(Main_Stream_Test, DigitalCameraGetsItsEngineAndIsClosed) {
    // Outlives the window, which may still hold the processor at the end.
    static Fake_Gphoto gphoto;
    gphoto.cameras = {Canon_Camera()};
    Stream_Window* w = Open_Stream({wxID_YES});
    w->dialog = Dslr_Connection(gphoto, 1);
    Connect();
    ASSERT_TRUE(w->camera_connected.load());
    ASSERT_NE(dynamic_cast<Korvinex::dslr_Engine*>(w->engine), nullptr);
    EXPECT_EQ(w->camera_mode, Korvinex::Camera_Mode_Dslr);
    EXPECT_FALSE(Shown_Text("not available yet"));
    EXPECT_TRUE(Field(0).Contains("Canon EOS 600D"));
    // The camera's parameters were read into the controls.
    ASSERT_NE(w->iso_choice, nullptr);
    EXPECT_EQ(w->iso_choice->GetStringSelection(), "400");
    EXPECT_TRUE(gphoto.cameras[0].open);

    wxCommandEvent disconnect(wxEVT_MENU, Main_Id::Menu_Disconnect_Camera);
    w->On_Disconnect_Camera(disconnect);
    EXPECT_EQ(w->engine, nullptr);
    EXPECT_FALSE(gphoto.cameras[0].open);
}

TEST_F(Main_Stream_Test, CameraWithoutEngineIsRefusedAndFreed) {
    Stream_Window* w = Open_Stream();
    std::atomic<bool> destroyed{false};
    w->dialog = [&](auto* slot) {
        auto camera = std::make_unique<Watched_Processor>(&destroyed);
        camera->Set_Camera_Mode(Korvinex::Camera_Mode_Atik);
        *slot = std::move(camera);
        return 0;
    };
    // A family whose engine cannot be made.
    w->make_engine = []() -> Korvinex::Video_Engine* {
        throw std::runtime_error("The capture engine of this camera is not available yet.");
    };
    Connect();
    EXPECT_EQ(Count_Shown("Critical Error"), 1);
    EXPECT_TRUE(Shown_Text("not available yet"));
    EXPECT_EQ(Field(5), "STATUS: ERROR");
    EXPECT_TRUE(destroyed.load());
    EXPECT_FALSE(w->camera_connected.load());
    EXPECT_EQ(w->engine, nullptr);
    EXPECT_EQ(w->capture_thread, nullptr);
}

// The fake camera's streaming fails: its reason comes first, then the end of
// the thread; a critical error hides the warnings that follow it.
TEST_F(Main_Stream_Test, LoopErrorAndThreadEndReachTheUser) {
    Stream_Window* w = Open_Stream();
    std::atomic<bool> destroyed{false};
    std::atomic<bool> engine_gone{false};
    std::atomic<int> frames{0};
    Fake_Processor* fake = nullptr;
    w->dialog = [&](auto* slot) {
        auto camera = std::make_unique<Watched_Processor>(&destroyed);
        camera->Set_Camera_Mode(Korvinex::Camera_Mode_Simulated);
        camera->Script("Start_Streaming", {Fake_Step::Text("the cable is out")});
        fake = camera.get();
        *slot = std::move(camera);
        return 0;
    };
    w->make_engine = [&] {
        return new Streaming_Engine(w, &w->capture_state, w->Camera_Processor, &w->reply_queue,
                                    &frames, &engine_gone);
    };
    Connect();
    ASSERT_NE(fake, nullptr);
    ASSERT_TRUE(Pump_Until([&] { return Field(5) == "STATUS: Stream Stopped"; }));
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_EQ(Shown()[0].caption, "Critical Error");
    EXPECT_TRUE(Shown()[0].text.StartsWith(
        "A critical error has occurred during the camera initialisation routine."));
    EXPECT_TRUE(Shown()[0].text.EndsWith("\n\nthe cable is out"));
    EXPECT_EQ(Shown()[1].text, "The main video processor exited in error.");
    EXPECT_FALSE(w->loop_active.load());
    EXPECT_EQ(Field(5), "STATUS: Stream Stopped");

    // A critical error stops the loop and hides the warnings after it.
    w->capture_state.running.store(true);
    Kvx_SendEvent_Text(Event_Target(w), "the sensor is too hot", Korvinex::Event_Critical_Error);
    ASSERT_TRUE(Pump_Until([&] { return Shown().size() == 3; }));
    EXPECT_EQ(Shown()[2].text,
              "A critical error has occurred. The error details are listed below:\n\nthe sensor is too hot");
    EXPECT_TRUE(w->fatal_error.load());
    EXPECT_FALSE(w->capture_state.running.load());

    const size_t before = Shown().size();
    Kvx_SendEvent_Text(Event_Target(w), "late warning", Korvinex::Event_Warning);
    Pump_For(std::chrono::milliseconds(100));
    EXPECT_EQ(Shown().size(), before);

    w->Master_Reset();
    EXPECT_TRUE(engine_gone.load());
    EXPECT_TRUE(destroyed.load());
}

TEST_F(Main_Stream_Test, WarningAndStartupErrorAreShown) {
    Stream_Window* w = Open_Stream();
    Kvx_SendEvent_Text(Event_Target(w), "few transfer buffers", Korvinex::Event_Warning);
    Kvx_SendEvent_Text(Event_Target(w), "no such format", Main_Id::Note_Startup_Error);
    ASSERT_TRUE(Pump_Until([&] { return Shown().size() >= 2; }));
    EXPECT_EQ(Shown()[0].caption, "Warning");
    EXPECT_EQ(Shown()[0].text, "few transfer buffers");
    EXPECT_EQ(Shown()[1].caption, "Critical Error");
    EXPECT_TRUE(Shown()[1].text.EndsWith("The exact error is detailed below.\n\nno such format"));
}

}  // namespace
}  // namespace kvx_test

namespace kvx_test {
namespace {

// The first 30 frames show each frame's own rate; then the median of every
// 21 frames, so single slow frames do not move it.
TEST_F(Main_Stream_Test, FrameRateIsInstantaneousFirstThenTheMedian) {
    Stream_Window* w = Open_Stream();
    w->capture_state.streaming.store(true);
    w->feature_flags[88] = 0;
    w->feature_flags[79] = 1;
    const auto frames = [&](std::initializer_list<int> times) {
        for (int t : times) Kvx_SendEvent_Value(Event_Target(w), t, Korvinex::Event_Frame_Time);
        Pump_For(std::chrono::milliseconds(50));
    };
    frames({30});
    EXPECT_EQ(Field(2), "FPS: 33.3");
    frames({40});
    EXPECT_EQ(Field(2), "FPS: 25");
    for (int i = 0; i < 28; ++i) frames({40});
    EXPECT_EQ(w->feature_flags[79], 0);

    // 20 frames keep the text; the 21st shows the median, not the slow ones.
    for (int i = 0; i < 5; ++i) frames({500, 20, 20, 20});
    EXPECT_EQ(Field(2), "FPS: 25");
    frames({20});
    EXPECT_EQ(Field(2), "FPS: 50");

    // Frames before the stream runs are left alone.
    w->capture_state.streaming.store(false);
    frames({10});
    EXPECT_EQ(Field(2), "FPS: 50");
}

}  // namespace
}  // namespace kvx_test

namespace kvx_test {
namespace {

// The engine base's frame loop with frames whose times the test sets: each
// fetch waits until the test lets a frame go and moves the engine's frame
// clock on by that frame's time since the one before.
class Clocked_Engine : public Korvinex::Video_Engine {
public:
    Clocked_Engine(wxEvtHandler* window, Capture_State* state, Korvinex::Cam_Processor* camera,
                   Reply_Queue* replies)
        : Video_Engine(window, state, camera, replies) {
        Setup_From_Processor();
    }

    // Lets these frames go, each this long after the one before.
    void Release(int frames, std::chrono::microseconds apart) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            for (int i = 0; i < frames; ++i) waiting_.push_back(apart);
        }
        released_.notify_all();
    }

    int Run_Loop() override { return Run_Frame_Loop(nullptr, true); }
    uint8_t* Get_Frame_8(bool) override { return nullptr; }
    uint16_t* Get_Frame_16(bool) override { return nullptr; }
    void Compute_Colour_Mode() override {}

protected:
    Fetched Fetch_Frame(std::unique_lock<std::mutex>&) override {
        std::unique_lock<std::mutex> hold(mutex_);
        // The stop is seen at the next look: the window joins this thread.
        while (waiting_.empty() && state_->running.load())
            released_.wait_for(hold, std::chrono::milliseconds(5));
        if (waiting_.empty()) return Fetched::No_Frame;
        clock_ += waiting_.front();
        waiting_.pop_front();
        return Fetched::Frame;
    }
    // Read on the capture thread only.
    std::chrono::steady_clock::time_point Capture_Clock() const override { return clock_; }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::deque<std::chrono::microseconds> waiting_;
    std::chrono::steady_clock::time_point clock_{};
};

// The status bar's rate comes from the frames' own times, not from turn
// times cut to whole milliseconds: frames 13.64 ms apart read 73.3 frames a
// second (not 76.9 or 71.4), each frame's own in the first 30 frames of a
// stream and the median of 21 afterwards, which a single slow frame does not
// move.
TEST_F(Main_Stream_Test, FrameRateComesFromTheFramesOwnClock) {
    using std::chrono::microseconds;
    Stream_Window* w = Open_Stream();
    std::atomic<bool> destroyed{false};
    Clocked_Engine* engine = nullptr;
    w->dialog = [&](auto* slot) {
        auto camera = std::make_unique<Watched_Processor>(&destroyed);
        camera->Set_Camera_Mode(Korvinex::Camera_Mode_Simulated);
        *slot = std::move(camera);
        return 0;
    };
    w->make_engine = [&] {
        engine = new Clocked_Engine(w, &w->capture_state, w->Camera_Processor, &w->reply_queue);
        return engine;
    };
    Connect();
    ASSERT_NE(engine, nullptr);
    engine->Release(1, microseconds(13640));
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));

    // As after a restart of the stream: each frame shows its own rate.
    w->feature_flags[79] = 1;
    w->fast_fps_count = 0;
    engine->Release(30, microseconds(13640));
    ASSERT_TRUE(Pump_Until([&] { return w->feature_flags[79] == 0; }));
    EXPECT_EQ(Field(2), "FPS: 73.3");
    EXPECT_EQ(w->shown_frame_ms, 14);

    // Then the median of 21: 13.1 ms apart, one frame 400 ms late.
    engine->Release(10, microseconds(13100));
    engine->Release(1, microseconds(400000));
    engine->Release(10, microseconds(13100));
    ASSERT_TRUE(Pump_Until([&] { return Field(2) != "FPS: 73.3"; }));
    EXPECT_EQ(Field(2), "FPS: 76.3");
    EXPECT_EQ(w->shown_frame_ms, 13);

    w->Master_Reset();
    EXPECT_TRUE(destroyed.load());
}

}  // namespace
}  // namespace kvx_test

namespace kvx_test {
namespace {

TEST_F(Main_Stream_Test, ControlsTheCameraLacksAreRecordedAsMissing) {
    Stream_Window* w = Open_Stream();
    std::atomic<bool> destroyed{false};
    std::atomic<bool> engine_gone{false};
    std::atomic<int> frames{0};
    w->dialog = [&](auto* slot) {
        auto camera = std::make_unique<Watched_Processor>(&destroyed);
        camera->Set_Camera_Mode(Korvinex::Camera_Mode_Simulated);
        camera->missing_controls = {36, 41};
        camera->raw_bayer = true;
        camera->bayer_pattern = 2;
        *slot = std::move(camera);
        return 0;
    };
    w->make_engine = [&] {
        return new Streaming_Engine(w, &w->capture_state, w->Camera_Processor, &w->reply_queue,
                                    &frames, &engine_gone);
    };
    w->capture_state.flip_mode.store(3);
    Connect();
    ASSERT_TRUE(w->capture_state.controls_populated.load());
    EXPECT_EQ(w->feature_flags[36], 0);
    EXPECT_EQ(w->feature_flags[41], 0);
    EXPECT_EQ(w->capture_state.flip_mode.load(), 0);
    EXPECT_EQ(w->feature_flags[22], 1);
    EXPECT_EQ(w->feature_flags[37], 1);
    EXPECT_EQ(w->feature_flags[43], 1);
    EXPECT_EQ(w->capture_state.bayer_pattern.load(), 2);
    // The fake reports no ranges: no exposure and no image control.
    EXPECT_EQ(w->feature_flags[3], 0);
    EXPECT_EQ(w->feature_flags[4], 0);
    EXPECT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    // The engine and camera use this test's counters: they go first.
    w->Master_Reset();
    EXPECT_TRUE(engine_gone.load());
    EXPECT_TRUE(destroyed.load());
}

}  // namespace
}  // namespace kvx_test

namespace kvx_test {
namespace {

// A new pixel format or resolution while frames come: the loop ends, the
// camera takes the new set-up and streams again.
TEST_F(Main_Stream_Test, FormatAndResolutionChangeRestartTheStream) {
    Stream_Window* w = Open_Stream();
    ASSERT_NE(w->pixel_format_choice, nullptr);
    ASSERT_NE(w->resolution_choice, nullptr);
    w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
    Connect();
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    ASSERT_GT(w->pixel_format_choice->GetCount(), 1u);
    const uint16_t old_resolution = w->Camera_Processor->Get_Resolution_Index();
    EXPECT_EQ(w->resolution_choice->GetSelection(), old_resolution);

    w->pixel_format_choice->SetSelection(1);
    wxCommandEvent choice(wxEVT_CHOICE, Main_Id::Choice_Pixel_Format);
    w->On_Pixel_Format_Choice(choice);
    EXPECT_EQ(w->Camera_Processor->Get_Format_Index(), 1);
    EXPECT_EQ(w->format_selection, 1);
    EXPECT_EQ(w->feature_flags[88], 1);
    ASSERT_NE(w->engine, nullptr);
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    // The end notice of the replaced loop does not stop the new stream.
    Pump_For(std::chrono::milliseconds(300));
    EXPECT_EQ(Field(5), "STATUS: Streaming");
    EXPECT_TRUE(w->loop_active.load());

    // The resolution: the frame size follows the chosen entry.
    const int next = old_resolution == 0 ? 1 : 0;
    w->resolution_choice->SetSelection(next);
    wxCommandEvent resolution(wxEVT_CHOICE, Main_Id::Choice_Resolution);
    w->On_Resolution_Choice(resolution);
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t frame_width = 0;
    uint16_t frame_height = 0;
    w->Camera_Processor->Get_Resolution(width, height, next);
    w->Camera_Processor->Get_Frame_Size(frame_width, frame_height);
    EXPECT_EQ(frame_width, width);
    EXPECT_EQ(frame_height, height);
    EXPECT_EQ(w->resolution_selection, next);
}

}  // namespace
}  // namespace kvx_test
