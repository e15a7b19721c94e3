/*
 * Runs the capture-thread life cycle of Video_Engine through a small derived engine and a scripted
 * processor. The engine sets up the camera, runs its loop and closes the camera on its own thread,
 * while the test thread pumps events so that notices reach the window recorder and answers can go
 * back through the reply queue. Capture_State is shared by both threads: clearing running asks for
 * a stop, and the loop and getters read realtime_calibration to decide on locking. Expectations
 * compare the notices in order with the processor's call log. The later tests check figures and
 * the preview without starting a thread.
 */
#include "capture/video_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/engine_parts_fakes.h"
#include "capture/engine_test_support.h"

namespace {

using namespace std::chrono_literals;
using Korvinex::Video_Engine;
using kvx_test::Capture_Thread;
using kvx_test::Fake_Processor;
using kvx_test::Fake_Step;
using kvx_test::Notice;
using kvx_test::Notice_Recorder;

// A family in its simplest form: fetch under the engine mutex, hand the frame
// over under the processing mutex (and the calibration mutex while realtime
// calibration is on), in the engine's lock order.
class Test_Engine : public Video_Engine {
public:
    Test_Engine(wxEvtHandler* window, Capture_State* state, Fake_Processor* camera,
                Reply_Queue* replies)
        : Video_Engine(window, state, camera, replies) {
        // Comes first because it provides the frame size used below. Compute_Colour_Mode is
        // virtual and is called here because the base constructor could not yet reach this class's
        // version.
        Setup_From_Processor();
        Compute_Colour_Mode();
        // One operand is widened before the multiplication, so the product is formed in size_t and
        // not in int.
        live_.assign(static_cast<size_t>(frame_width_) * frame_height_, 0);
        // A getter called before the first frame thus finds a buffer of the right size filled with
        // zeros.
        shown_ = live_;
    }

    int end_after_turns = 1;  // 0: run until Capture_State.running drops
    int loop_result = 0;
    // Atomic because the test thread polls it while the loop counts.
    std::atomic<int> turns{0};

    // The engine mutex is held across the fetch, which may block, and the processing mutex just
    // for the copy. Getters that need the processing mutex are therefore not held up by a slow
    // camera. The order is engine, processing, calibration; taking them in another order elsewhere
    // could deadlock.
    int Run_Loop() override {
        while (state_->running.load()) {
            std::unique_lock<std::mutex> frame(engine_mutex_);
            processor_->Fetch_Frame_8(live_.data());
            {
                std::lock_guard<std::mutex> colour(processing_mutex_);
                // The value 6 means calibration is off. Otherwise the mutex is taken and dropped
                // at once: no calibration is done here, but the loop waits for a step in progress.
                if (state_->realtime_calibration.load() != 6) {
                    std::lock_guard<std::mutex> calibrate(calibration_mutex_);
                }
                std::copy(live_.begin(), live_.end(), shown_.begin());
            }
            frame.unlock();
            // The count is raised before the comparison, so 1 ends the loop after one frame, while
            // 0 is not met by the first pass or those after it.
            if (++turns == end_after_turns) break;
        }
        // The text must be set before returning, because the base class reports it once the loop
        // has ended with -1.
        if (loop_result == -1) error_text_ = "Lost the camera";
        return loop_result;
    }
    // Goes through Pick_Frame instead of returning the pointer directly, since the base class does
    // the locking there; the calibration wait tested below depends on it.
    uint8_t* Get_Frame_8(bool) override {
        return Pick_Frame([this] { return shown_.data(); });
    }
    uint16_t* Get_Frame_16(bool) override {
        // This engine has no 16-bit frames, so null is the regular answer and not a failure.
        return Pick_Frame([]() -> uint16_t* { return nullptr; });
    }
    void Compute_Colour_Mode() override {
        channels_ = 1;
        bit_depth_ = 8;
    }

    std::mutex& Engine_Mutex() { return engine_mutex_; }
    std::mutex& Calibration_Mutex() { return calibration_mutex_; }
    // Plain addresses are enough to check that the preview was given this engine's own slots.
    const void* Integration_Slot() const { return &integration_engine_; }
    const void* Calibration_Slot() const { return &calibration_engine_; }

private:
    std::vector<uint8_t> live_;
    std::vector<uint8_t> shown_;
};

// Everything one capture thread needs, made fresh for each case.
struct Rig {
    Capture_State state;
    Fake_Processor camera;
    Reply_Queue replies;
    Notice_Recorder window;
    std::unique_ptr<Test_Engine> engine;

    // The recorder gets the queue in either case, so that it can answer the capture-card question.
    // Without with_queue the engine itself has none and nobody can answer it. A repeated call
    // replaces the engine, and the new one is constructed before the old one is destroyed.
    void Make_Engine(bool with_queue = true) {
        window.replies = &replies;
        engine = std::make_unique<Test_Engine>(&window, &state, &camera,
                                               with_queue ? &replies : nullptr);
    }
    // Runs the capture thread to its end and returns what the window got.
    std::vector<Notice> Run_To_End() {
        {
            // The inner block ends the thread object before the final pump, so notices still
            // queued at that point are in the returned list.
            Capture_Thread thread(*engine, state, camera);
            // Pumping is part of the run: the capture-card question is answered by the window on
            // this thread, and a plain wait here would leave the capture thread without its
            // answer.
            EXPECT_TRUE(kvx_test::Pump_Until([&] { return window.Has(Korvinex::Event_Thread_Ended); }))
                << "the capture thread never reported its end";
        }
        kvx_test::Pump_Events();
        return window.got;
    }
};

// Inheriting from Rig lets the tests use state, camera and engine by name, fresh for each test.
class Engine_Test : public ::testing::Test, protected Rig {};

// The table fills these fields by position, so a new field belongs at the end or every row has to
// change. An empty card_answer means the window gives no answer, which differs from 0 for no and 1
// for yes. loop_runs tells whether a fetch is expected.
struct Life_Case {
    const char* name;
    std::vector<std::pair<std::string, Fake_Step>> script;
    bool capture_card = false;
    std::optional<int> card_answer;
    int loop_result = 0;
    bool transfer_warning = false;
    int transfer_buffers = 0;
    bool with_queue = true;
    bool loop_runs = true;
    std::vector<Notice> expected;
};

// Every way out of the capture thread closes the camera once, as its last
// call, and reports the end with 1000041 after any error text.
TEST_F(Engine_Test, EveryEndClosesTheCameraAndReportsInOrder) {
    // A notice is compared by id, number and text. 1000004 asks about the capture card, 1000001
    // carries errors from set-up or thrown out of the loop, 1000000 those of a loop that returned
    // -1 or of closing, and 1000002 the transfer warning.
    const Notice ended_ok{1000041, 0, ""};
    const Notice ended_error{1000041, -1, ""};
    const Notice question{1000004, 0, ""};
    // A set-up failure marked true offers a retry, so the question is asked unless the state
    // already names a capture card. A closing error replaces the loop's own text, follows a set-up
    // error as a second notice, and is not reported after a normal stop.
    const std::vector<Life_Case> cases = {
        {"normal stop", {}, false, {}, 0, false, 0, true, true, {ended_ok}},
        {"loop ends in error", {}, false, {}, -1, false, 0, true, true,
         {{1000000, 0, "Lost the camera"}, ended_error}},
        {"closing fails after a loop error",
         {{"Close_Camera", Fake_Step::Text("Camera will not close")}}, false, {}, -1, false, 0, true,
         true, {{1000000, 0, "Camera will not close"}, ended_error}},
        {"closing fails after a normal stop",
         {{"Close_Camera", Fake_Step::Text("Camera will not close")}}, false, {}, 0, false, 0, true,
         true, {ended_ok}},
        {"set-up fails, no retry", {{"Apply_Frame_Setup", Fake_Step::Text("Bad format")}}, false, {},
         0, false, 0, true, false, {{1000001, 0, "Bad format"}, ended_error}},
        {"set-up fails, user says it is no capture card",
         {{"Apply_Frame_Setup", Fake_Step::Text("Bad format", true)}}, false, 0, 0, false, 0, true,
         false, {question, {1000001, 0, "Bad format"}, ended_error}},
        {"set-up fails, user says it is a capture card",
         {{"Apply_Frame_Setup", Fake_Step::Text("Bad format", true)}}, false, 1, 0, false, 0, true,
         true, {question, ended_ok}},
        {"set-up fails on a known capture card",
         {{"Apply_Frame_Setup", Fake_Step::Text("Bad format", true)}}, true, {}, 0, false, 0, true,
         true, {ended_ok}},
        {"set-up fails with nobody to answer",
         {{"Apply_Frame_Setup", Fake_Step::Text("Bad format", true)}}, false, {}, 0, false, 0, false,
         false, {question, {1000001, 0, "Bad format"}, ended_error}},
        {"set-up and closing both fail",
         {{"Apply_Frame_Setup", Fake_Step::Text("Bad format")},
          {"Close_Camera", Fake_Step::Text("Camera will not close")}},
         false, {}, 0, false, 0, true, false,
         {{1000001, 0, "Bad format"}, {1000000, 0, "Camera will not close"}, ended_error}},
        {"transfer buffers fail", {{"Init_Transfer_Buffers", Fake_Step::Text("No buffers")}}, false,
         {}, 0, false, 0, true, false, {{1000001, 0, "No buffers"}, ended_error}},
        {"streaming fails", {{"Start_Streaming", Fake_Step::Text("Stream refused")}}, false, {}, 0,
         false, 0, true, false, {{1000001, 0, "Stream refused"}, ended_error}},
        {"fetch throws out of the loop", {{"Fetch_Frame_8", Fake_Step::Text("USB gone")}}, false, {},
         0, false, 0, true, true, {{1000001, 0, "USB gone"}, ended_error}},
        {"fetch throws a family code out of the loop", {{"Fetch_Frame_8", Fake_Step::Code(-9)}},
         false, {}, 0, false, 0, true, true,
         {{1000001, 0, "Unknown error in the capture thread"}, ended_error}},
        {"transfer warning with several buffers", {}, false, {}, 0, true, 2, true, true,
         {{1000002, 0, "Only 2 buffers"}, ended_ok}},
        {"transfer warning with one buffer stays quiet", {}, false, {}, 0, true, 1, true, true,
         {ended_ok}},
    };
    for (const Life_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row, used in place of the fixture's own members, so that scripts,
        // notices and replies don't carry over.
        Rig rig;
        rig.state.capture_card = c.capture_card;
        rig.state.transfer_buffers = c.transfer_buffers;
        for (const auto& [operation, step] : c.script) rig.camera.Script(operation, {step});
        rig.camera.transfer_warning = c.transfer_warning;
        rig.camera.transfer_text = "Only 2 buffers";
        rig.window.card_answer = c.card_answer;
        rig.Make_Engine(c.with_queue);
        rig.engine->loop_result = c.loop_result;

        EXPECT_EQ(rig.Run_To_End(), c.expected);

        const std::vector<std::string> calls = rig.camera.Call_Log();
        // Has to stop the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "Close_Camera");
        EXPECT_EQ(rig.camera.Calls("Close_Camera"), 1);
        // Compares two truth values, so a fetch that happened against expectation fails as well as
        // one that is missing.
        EXPECT_EQ(rig.camera.Calls("Fetch_Frame_8") > 0, c.loop_runs);
        if (c.loop_runs) {
            EXPECT_TRUE(rig.state.streaming.load());
            EXPECT_EQ(rig.camera.Calls("Start_Streaming"), 1);
        }
        // An answer left in the queue could be taken for the reply to a later question.
        EXPECT_EQ(rig.replies.Pending(), 0u);
    }
}

TEST_F(Engine_Test, SetUpStepsRunInOrderBeforeTheLoop) {
    Make_Engine();
    // Cleared after the engine is made, so that the true value checked at the end must come from
    // the run.
    state.colour_mode_changed = false;
    Run_To_End();
    const std::vector<std::string> expected = {"Apply_Frame_Setup", "Init_Transfer_Buffers",
                                               "Start_Streaming", "Fetch_Frame_8", "Close_Camera"};
    EXPECT_EQ(camera.Call_Log(), expected);
    EXPECT_TRUE(state.colour_mode_changed.load());
}

// The main window stops the stream while the capture thread waits for the
// capture-card answer: the wait gives up and the thread ends.
TEST_F(Engine_Test, StopWhileWaitingForTheAnswerEndsTheThread) {
    camera.Script("Apply_Frame_Setup", {Fake_Step::Text("Bad format", true)});
    Make_Engine();
    Capture_Thread thread(*engine, state, camera);
    // No card_answer is set, so the capture thread is certain to be waiting for a reply once the
    // question has arrived.
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return window.Has(1000004); }));
    state.running = false;
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return window.Has(1000041); }));
    thread.Stop();
    // Giving up counts as no answer: the original set-up error is still reported before the end.
    EXPECT_EQ(window.Ids(), (std::vector<int>{1000004, 1000001, 1000041}));
    EXPECT_EQ(camera.Calls("Start_Streaming"), 0);
    EXPECT_EQ(camera.Calls("Close_Camera"), 1);
}

// A stop that arrives while the camera is being set up is not undone when
// the thread reaches the loop.
TEST_F(Engine_Test, StopDuringSetUpSkipsTheLoop) {
    camera.Script("Apply_Frame_Setup", {Fake_Step::Block()});
    Make_Engine();
    // With 0 the loop would not end by itself, so entering it by mistake would show as fetches.
    engine->end_after_turns = 0;
    Capture_Thread thread(*engine, state, camera);
    ASSERT_TRUE(camera.Wait_Until_Blocked());
    // Cleared while set-up is held and before the release; the other way round, the thread might
    // reach the loop ahead of the stop.
    state.running = false;
    camera.Release();
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return window.Has(1000041); }));
    thread.Stop();
    EXPECT_EQ(window.got, (std::vector<Notice>{{1000041, 0, ""}}));
    EXPECT_EQ(camera.Calls("Fetch_Frame_8"), 0);
    EXPECT_FALSE(state.running.load());
    EXPECT_EQ(camera.Calls("Close_Camera"), 1);
}

TEST_F(Engine_Test, LoopRunsUntilTheWindowClearsRunning) {
    Make_Engine();
    engine->end_after_turns = 0;
    Capture_Thread thread(*engine, state, camera);
    // Three turns without an end notice show that the loop goes on until the flag drops.
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return engine->turns.load() >= 3; }));
    EXPECT_FALSE(window.Has(1000041));
    state.running = false;
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return window.Has(1000041); }));
    thread.Stop();
    EXPECT_EQ(window.got.back(), (Notice{1000041, 0, ""}));
}

// The getters must answer while the loop holds the engine mutex for a fetch
// that waits on the camera.
TEST_F(Engine_Test, GettersDoNotWaitForABlockedFetch) {
    // The first fetch completes, so there is a frame to show; the second then blocks with the
    // engine mutex held.
    camera.Script("Fetch_Frame_8", {Fake_Step::Answer(), Fake_Step::Block()});
    Make_Engine();
    engine->end_after_turns = 0;
    Capture_Thread thread(*engine, state, camera);
    ASSERT_TRUE(camera.Wait_Until_Blocked());
    ASSERT_FALSE(engine->Engine_Mutex().try_lock()) << "the fetch runs under the engine mutex";

    // 6 is calibration off; 7 and 12 are two values for which the getters also take the
    // calibration mutex.
    for (int calibration : {6, 7, 12}) {
        SCOPED_TRACE(calibration);
        state.realtime_calibration = calibration;
        // The getters run on threads of their own, so that a getter that waits is noticed by the
        // time limit.
        auto frame_8 = std::async(std::launch::async, [&] { return engine->Get_Frame_8(false); });
        auto frame_16 = std::async(std::launch::async, [&] { return engine->Get_Frame_16(false); });
        ASSERT_EQ(frame_8.wait_for(10s), std::future_status::ready);
        ASSERT_EQ(frame_16.wait_for(10s), std::future_status::ready);
        const uint8_t* frame = frame_8.get();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame[5], 5) << "the first frame's ramp is shown";
        EXPECT_EQ(frame_16.get(), nullptr);
    }
    thread.Stop();
}

// While realtime calibration is on a getter waits for the calibration step
// in progress; with calibration off it does not look at that mutex.
TEST_F(Engine_Test, GettersWaitForACalibrationStepInProgress) {
    Make_Engine();
    // The test thread holds the mutex as a calibration step would.
    std::unique_lock<std::mutex> calibrating(engine->Calibration_Mutex());

    state.realtime_calibration = 6;
    auto off = std::async(std::launch::async, [&] { return engine->Get_Frame_8(false); });
    ASSERT_EQ(off.wait_for(10s), std::future_status::ready);

    state.realtime_calibration = 8;
    auto on = std::async(std::launch::async, [&] { return engine->Get_Frame_8(false); });
    // EXPECT and not ASSERT: leaving the test here would destroy the future while the mutex is
    // still locked, and the destructor of a future from std::async waits for its task, which could
    // then never finish.
    EXPECT_EQ(on.wait_for(50ms), std::future_status::timeout);
    calibrating.unlock();
    ASSERT_EQ(on.wait_for(10s), std::future_status::ready);
    EXPECT_NE(on.get(), nullptr);
}

TEST_F(Engine_Test, SetUpFromTheProcessorFillsTheSharedRecord) {
    camera.Set_Name("ASI Test Camera");
    camera.pixel_x = 2.9;
    camera.pixel_y = 3.75;
    // These three are set beforehand so that the checks below show them being reset when the
    // engine is made.
    state.capturing = true;
    state.stop_after_frame = true;
    state.calibration_gather = 1;
    Make_Engine();
    EXPECT_EQ(state.camera_name, "ASI Test Camera");
    EXPECT_DOUBLE_EQ(state.pixel_size.x.load(), 2.9);
    EXPECT_DOUBLE_EQ(state.pixel_size.y.load(), 3.75);
    EXPECT_FALSE(state.capturing.load());
    EXPECT_FALSE(state.stop_after_frame.load());
    EXPECT_EQ(state.calibration_gather.load(), 0);
    EXPECT_EQ(engine->Get_Channels(), 1);
    // No frame has been measured yet, and -1 says so, since 0 would be a valid mean.
    EXPECT_EQ(engine->Get_Mean_Level(), -1);
}

TEST_F(Engine_Test, HistogramChannelsAndOutputBits) {
    struct Case {
        const char* name;
        bool debayer;
        int debayer_mode;
        bool raw_bayer, greyscale;
        int channels;
    };
    // Rows two and five differ just in raw_bayer: debayer mode 0 leaves a raw mosaic at one
    // channel, but an RGB format still has three. Greyscale brings a demosaiced format back to
    // one.
    const std::vector<Case> cases = {
        {"mono camera", false, 2, false, false, 1},
        {"raw shown undemosaiced", true, 0, true, false, 1},
        {"grey mapping", true, 2, true, true, 1},
        {"demosaiced", true, 1, true, false, 3},
        {"debayer off on an RGB format", true, 0, false, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.needs_debayer = c.debayer;
        state.debayer_mode = c.debayer_mode;
        state.raw_bayer = c.raw_bayer;
        state.greyscale = c.greyscale;
        Make_Engine();
        EXPECT_EQ(engine->Get_Histogram_Channels(), c.channels);
    }
    // Uses the engine of the last row. The output is 16 bits while integration is on although its
    // frames have 8, and it follows the flag at once in both directions.
    state.integration = true;
    EXPECT_EQ(engine->Get_Output_Bits(), 16);
    state.integration = false;
    EXPECT_EQ(engine->Get_Output_Bits(), 8);
}

// ---- The preview screen and capture log, made by the main window's maker.

using kvx_test::Fake_Maker;

TEST_F(Engine_Test, PreviewIsMadeOnceWithTheEngineFigures) {
    camera.needs_debayer = true;
    camera.Set_Adc_Bits(12);
    Make_Engine();
    // The maker is local and would be gone before the fixture's engine, so the engine has to be
    // reset inside the test.
    Fake_Maker maker;
    const int32_t resets = 4;
    const uint8_t flags[90] = {};
    const int32_t ranges[54] = {};
    // The flags are set before the preview and log exist and the ranges afterwards; both must
    // reach the log.
    engine->Set_Dslr_Flags(flags);
    engine->Init_Preview(&resets, maker);
    engine->Set_Dslr_Output(ranges);
    // The second call must leave the existing preview alone, which the count of one below checks.
    engine->Init_Preview(&resets, maker);

    EXPECT_EQ(maker.previews_made, 1);
    EXPECT_TRUE(engine->Is_Preview_Ready());
    EXPECT_EQ(engine->Get_Reset_Count(), 4);
    EXPECT_EQ(maker.setup.state, &state);
    EXPECT_EQ(maker.setup.width, 64);
    EXPECT_EQ(maker.setup.height, 48);
    EXPECT_EQ(maker.setup.bit_depth, 8);
    EXPECT_TRUE(maker.setup.debayer);
    EXPECT_EQ(maker.setup.adc_bits, 12);
    EXPECT_EQ(static_cast<const void*>(maker.setup.integration), engine->Integration_Slot());
    EXPECT_EQ(static_cast<const void*>(maker.setup.calibration), engine->Calibration_Slot());
    EXPECT_EQ(maker.setup.main_window.Window(), &window);
    // Compares addresses, so the log must receive the caller's arrays and not copies; they have to
    // outlive its use of them.
    EXPECT_EQ(maker.log.flags, flags);
    EXPECT_EQ(maker.log.ranges, ranges);

    engine->Show_Preview_Text("ROI: Width Limit Reached", 2);
    engine->Clear_Preview_Text();
    const std::vector<std::tuple<std::string, int, int, int>> expected = {
        {"ROI: Width Limit Reached", 2, -1, 0}, {"", 2, 1, 0}};
    EXPECT_EQ(maker.preview.messages, expected);

    engine->Stop_Preview();
    EXPECT_EQ(maker.preview.stops, 1);
    EXPECT_FALSE(engine->Is_Preview_Ready());
    engine.reset();  // the preview refers to the maker's records
    EXPECT_TRUE(maker.preview.destroyed);
}

TEST_F(Engine_Test, DestructorStopsThePreviewEvenWhenStoppingFails) {
    Make_Engine();
    Fake_Maker maker;
    // Destructors are noexcept by default, so an exception that left the engine's would terminate
    // the program. It must be caught inside, and the preview still destroyed.
    maker.preview.stop_throws = true;
    engine->Init_Preview(nullptr, maker);
    EXPECT_NO_THROW(engine.reset());
    EXPECT_EQ(maker.preview.stops, 1);
    EXPECT_TRUE(maker.preview.destroyed);
}

}  // namespace
