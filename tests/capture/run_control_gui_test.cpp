// The capture half of the engine: start, progress and every way a capture
// ends, the save reports, calibration gathering and frame integration.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capture/picam_engine.h"
#include "capture/step_engine.h"
#include "core/texts.h"

namespace {

using namespace std::chrono_literals;
using kvx_test::Capture_Thread;
using kvx_test::Handler_History;
using kvx_test::Log_Capture;
using kvx_test::Notice;
using kvx_test::Step_Engine;
using kvx_test::Step_Rig;

// Motion settings live with the motion detection; the engine only hands
// their address to the maker, which answers for them here.
Motion_Settings* Some_Motion_Settings() {
    static char storage[1];
    return reinterpret_cast<Motion_Settings*>(storage);
}

class Run_Control : public ::testing::Test, protected Step_Rig {
protected:
    // Fetches one frame and runs the save call with it.
    void Capture_Turn(int frame_time_ms = 40) {
        Fetch_One();
        engine->Save(frame_time_ms);
    }
    std::vector<Notice> Capture_Notices() {
        kvx_test::Pump_Events();
        return capture.got;
    }
    const Handler_History& Handler(size_t i = 0) { return maker.save.handlers.at(i); }
};

TEST_F(Run_Control, FrameLimitCaptureSavesEveryFrameAndEndsWithAFinishedFile) {
    Log_Capture log;
    Make();
    state.capture_mode = 0;
    state.capturing = true;
    Capture_Turn(0);
    Capture_Turn(50);
    state.stop_after_frame = true;  // the capture window: limit reached
    Capture_Turn(50);

    ASSERT_EQ(maker.save.handlers.size(), 1u);
    const Handler_History& h = Handler();
    EXPECT_EQ(h.calls, (std::vector<std::string>{"Build_Save_Path 0", "Open_Writer", "Write_Frame_8",
                                                "Write_Frame_8", "Write_Frame_8", "Finish_Writer 3",
                                                "Destroyed"}));
    EXPECT_EQ(h.receiver, &capture);
    EXPECT_EQ(h.setup.width, 4);
    EXPECT_EQ(h.setup.height, 3);
    EXPECT_EQ(h.setup.channels, 1);
    EXPECT_EQ(h.setup.bit_depth, 8);
    // Three different frames, as fetched.
    ASSERT_EQ(h.frames.size(), 3u);
    EXPECT_NE(h.frames[0], h.frames[1]);
    EXPECT_NE(h.frames[1], h.frames[2]);

    EXPECT_EQ(maker.log.starts, 1);
    ASSERT_EQ(maker.log.writes.size(), 1u);
    EXPECT_EQ(maker.log.writes[0].frames, 3);
    // Two frames after the first, 100 ms after it.
    EXPECT_DOUBLE_EQ(maker.log.writes[0].rate, 2 / 0.1);
    EXPECT_TRUE(state.capture_log_written.load());
    EXPECT_EQ(Capture_Notices(), (std::vector<Notice>{{1000010, 1, ""}, {1000010, 2, ""}, {1000009, 3, ""}}));
    EXPECT_FALSE(state.capturing.load());
    EXPECT_FALSE(state.stop_after_frame.load());
    EXPECT_FALSE(engine->Has_Save_Handler());
    EXPECT_TRUE(log.Has("[PROC] Save initialised and running with pixel format: 3"));
    EXPECT_TRUE(log.Has("[PROC] Frames Saved: 3"));

    // The next capture starts afresh.
    state.capturing = true;
    state.stop_after_frame = true;
    Capture_Turn();
    ASSERT_EQ(maker.save.handlers.size(), 2u);
    EXPECT_EQ(Handler(1).calls.back(), "Destroyed");
    EXPECT_TRUE(maker.save.Every_File_Finished());
}

// A capture stopped before anything was saved finishes no file, and its log
// gets a rate of 0, not a division by zero.
TEST_F(Run_Control, CaptureWithoutFramesLogsRateZero) {
    Log_Capture log;
    Make();
    state.capturing = true;
    state.cancel_exposure = true;  // this turn writes nothing
    state.stop_after_frame = true;
    Fetch_One();
    state.cancel_exposure = true;
    engine->Save(0);
    EXPECT_EQ(Handler().calls, (std::vector<std::string>{"Build_Save_Path 0", "Open_Writer", "Destroyed"}));
    ASSERT_EQ(maker.log.writes.size(), 1u);
    EXPECT_EQ(maker.log.writes[0].frames, 0);
    EXPECT_EQ(maker.log.writes[0].rate, 0.0);
    EXPECT_TRUE(log.Has("[PROC] Frames Saved: 0"));
    EXPECT_EQ(Capture_Notices(), (std::vector<Notice>{{1000009, 0, ""}}));
}

TEST_F(Run_Control, RateIsZeroWhenNoTimeWasMeasured) {
    Make();
    state.capturing = true;
    state.stop_after_frame = true;
    Capture_Turn(0);
    ASSERT_EQ(maker.log.writes.size(), 1u);
    EXPECT_EQ(maker.log.writes[0].frames, 1);
    EXPECT_EQ(maker.log.writes[0].rate, 0.0);
}

// The rate is the frames after the first over the time from the first saved
// frame to the last on the capture's own clock: turns of 13.64 ms count as
// such, not as the 13 whole milliseconds each turn's time is posted as.
TEST_F(Run_Control, FrameRateComesFromTheCapturesOwnClock) {
    Make();
    state.capturing = true;
    engine->clock_step = std::chrono::microseconds(13640);
    for (int i = 0; i < 10; ++i) Capture_Turn(13);
    state.stop_after_frame = true;
    Capture_Turn(13);
    ASSERT_EQ(maker.log.writes.size(), 1u);
    EXPECT_EQ(maker.log.writes[0].frames, 11);
    EXPECT_NEAR(maker.log.writes[0].rate, 1e6 / 13640.0, 1e-9);
}

// The camera's count of dropped frames, read after each frame: what it adds
// while a capture records goes into the capture's count (its log,
// Capture_State.dropped_frames) and the main window's (1000034, shown from
// the loop's start); what it adds outside a capture, or counted before the
// loop began, into the main window's only. A count that falls belongs to a
// new stream. Frames the save handler refused because its queue was full
// count as dropped too.
TEST_F(Run_Control, DroppedFramesOfTheCameraAndTheQueueAreCounted) {
    Make();
    camera.dropped_frames = 1;  // before this stream
    engine->Turn();
    camera.dropped_frames = 3;
    engine->Turn();  // streaming before the capture
    state.capturing = true;
    engine->Turn();  // the capture's first frame
    camera.dropped_frames = 6;
    maker.save.dropped = {4};
    engine->Turn();
    camera.dropped_frames = 1;  // a new stream counts from 0
    engine->Turn();
    state.stop_after_frame = true;
    engine->Turn();
    ASSERT_EQ(maker.log.writes.size(), 1u);
    EXPECT_EQ(maker.log.writes[0].frames, 4);
    EXPECT_EQ(maker.log.writes[0].dropped_frames, 3 + 4 + 1);
    EXPECT_EQ(state.dropped_frames.load(), 3 + 4 + 1);
    EXPECT_EQ(engine->Get_Dropped_Frames(), 2 + 3 + 4 + 1);
    kvx_test::Pump_Events();
    EXPECT_EQ(window.Values(1000034), (std::vector<int>{0, 2, 5, 9, 10}));

    // The user's reset starts the main window's count again; the camera's
    // next drop counts from there, outside any capture.
    engine->Reset_Dropped_Frames();
    EXPECT_EQ(engine->Get_Dropped_Frames(), 0);
    camera.dropped_frames = 3;
    engine->Turn();
    kvx_test::Pump_Events();
    EXPECT_EQ(window.Values(1000034).back(), 2);
    EXPECT_EQ(state.dropped_frames.load(), 8);
}

// The user's Start can come while a turn is under way, after the camera's
// count was read and before the frame is saved: that frame is the capture's
// first, and what the camera loses after it is the capture's loss.
TEST_F(Run_Control, FramesLostAfterTheFirstFrameOfACaptureStartedWithinATurnAreCounted) {
    Make();
    camera.dropped_frames = 0;
    engine->Turn();  // streaming before the capture
    camera.Script("Get_Dropped_Frames", {kvx_test::Fake_Step::Block()});
    std::thread turn([this] { engine->Turn(); });
    const bool held = camera.Wait_Until_Blocked();
    state.capturing = true;
    camera.Release();
    turn.join();
    ASSERT_TRUE(held) << "the turn did not read the camera's count";
    ASSERT_EQ(maker.save.handlers.size(), 1u) << "the turn saved no first frame";
    camera.dropped_frames = 5;
    engine->Turn();
    EXPECT_EQ(state.dropped_frames.load(), 5);
    state.stop_after_frame = true;
    engine->Turn();
    ASSERT_EQ(maker.log.writes.size(), 1u);
    EXPECT_EQ(maker.log.writes[0].dropped_frames, 5);
}

// A time-lapse records only while a group is taken. The camera's count is
// read after each frame and tells what was lost since the frame before:
// what it adds while the run waits for a group (before the first, between
// two), and what the first frame of a group finds (lost in the wait before
// it), go into the main window's count only; what it adds between two
// frames of a group goes into the capture's too. The pause flag means
// nothing to other runs (the capture window raises it as every run starts).
TEST_F(Run_Control, TimelapseCountsTheCamerasDropsOnlyWhileAGroupRecords) {
    struct Turn_Case {
        bool paused;        // the capture window's flag as the turn begins
        int camera_count;   // the camera's dropped count after this turn's frame
        int capture_count;  // the capture's count after the turn
    };
    const Turn_Case turns[] = {
        {true, 0, 0},     // the first frame opens the file; the run waits for its first group
        {true, 4, 0},     // before the first group
        {false, 6, 0},    // the group's first frame: lost in the wait
        {false, 7, 1},    // within the group
        {false, 9, 3},
        {true, 12, 3},    // between two groups
        {true, 20, 3},
        {false, 21, 3},   // the next group's first frame
        {false, 24, 6},
    };
    Make();
    state.capture_mode = 2;
    state.capturing = true;
    for (const Turn_Case& t : turns) {
        SCOPED_TRACE(t.camera_count);
        state.timelapse_pause = t.paused;
        camera.dropped_frames = t.camera_count;
        engine->Turn();
        EXPECT_EQ(state.dropped_frames.load(), t.capture_count);
    }
    EXPECT_EQ(engine->Get_Dropped_Frames(), 24);
    state.stop_after_frame = true;
    engine->Turn();
    ASSERT_EQ(maker.log.writes.size(), 1u);
    EXPECT_EQ(maker.log.writes[0].dropped_frames, 6);

    // A frame-limit run counts what the camera drops while the flag is up.
    state.capture_mode = 0;
    state.timelapse_pause = true;
    state.dropped_frames = 0;
    state.capturing = true;
    engine->Turn();
    camera.dropped_frames = 27;
    engine->Turn();
    EXPECT_EQ(state.dropped_frames.load(), 3);
}

// Frames counted on their way to the file that a failed write then lost are
// not saved: the log, the end notice and the log line give what the file holds.
TEST_F(Run_Control, FramesAFailedWriteLostAreNotCountedAsSaved) {
    Log_Capture log;
    Make();
    state.capturing = true;
    for (int i = 0; i < 3; ++i) Capture_Turn();
    maker.save.unwritten_at_finish = 2;
    state.stop_after_frame = true;
    Capture_Turn();
    ASSERT_EQ(maker.log.writes.size(), 1u);
    EXPECT_EQ(maker.log.writes[0].frames, 2);
    EXPECT_EQ(Capture_Notices().back(), (Notice{1000009, 2, ""}));
    EXPECT_TRUE(log.Has("[PROC] Frames Saved: 2"));
}

// A time-lapse count goes out once for each frame saved, the frame that
// ends its group (the save handler raised the stop flag with it) included,
// ahead of the end: the capture window counts a group's frames one by one.
TEST_F(Run_Control, TimelapseReportsEachCountOnceTheLastBeforeTheEnd) {
    Make();
    state.capture_mode = 2;
    state.capturing = true;
    Capture_Turn();                 // 1
    engine->Save(40);               // the same frame again: nothing written
    Capture_Turn();                 // 2
    state.stop_after_frame = true;  // as the group's last frame raises it
    Capture_Turn();                 // 3
    EXPECT_EQ(Capture_Notices(), (std::vector<Notice>{{1000010, 1, ""},
                                                      {1000010, 2, ""},
                                                      {1000010, 3, ""},
                                                      {1000009, 3, ""}}));
}

TEST_F(Run_Control, SnapshotsAndSolverImagesEndAfterOneFrameWithoutLog) {
    struct Case {
        int mode;
        int saved_event;
    };
    for (const Case& c : {Case{4, 1000068}, Case{5, 1000069}}) {
        SCOPED_TRACE(c.mode);
        Step_Rig rig;
        rig.Make();
        rig.state.capture_mode = c.mode;
        rig.state.snapshot = true;  // the main window prepared the path
        rig.state.capturing = true;
        rig.Fetch_One();
        rig.engine->Save(30);
        kvx_test::Pump_Events();
        EXPECT_EQ(rig.capture.got, (std::vector<Notice>{{c.saved_event, 0, ""}, {1000009, 1, ""}}));
        EXPECT_EQ(rig.maker.save.handlers[0].calls,
                  (std::vector<std::string>{"Open_Writer", "Write_Frame_8", "Finish_Writer 1", "Destroyed"}));
        EXPECT_TRUE(rig.maker.log.writes.empty());
        EXPECT_FALSE(rig.state.capture_log_written.load());
        EXPECT_FALSE(rig.state.capturing.load());
    }
}

// Every way a capture can end after frames were written leaves its file
// finished with the number of frames in it, and its log with that count
// (the motion test has none).
TEST_F(Run_Control, EveryEndFinishesTheFile) {
    struct Case {
        const char* name;
        std::function<void(Step_Rig&)> setup;  // before the capture starts
        std::function<void(Step_Rig&)> end;    // after two saved frames
        std::vector<int> capture_ids;          // what the capture window gets in all
        std::vector<int> motion_ids;
        int finished_with;
        int logged_frames;  // -1: no log written
    };
    const auto turn = [](Step_Rig& r) {
        r.Fetch_One();
        r.engine->Save(40);
    };
    const std::vector<Case> cases = {
        {"user stop", {}, [&](Step_Rig& r) { r.state.stop_after_frame = true; turn(r); },
         {1000010, 1000010, 1000009}, {}, 3, 3},
        {"force stop", {}, [&](Step_Rig& r) { r.engine->Request_Capture_Stop(); turn(r); },
         {1000010, 1000010}, {}, 3, 3},
        // An error ends the capture: the window hears why, then what the file holds.
        {"disk full on the third frame",
         [](Step_Rig& r) { r.maker.save.failures.Script("Write_Frame", {"", "", "No space left on device"}); },
         turn, {1000010, 1000010, 1000005, 1000009}, {}, 2, 2},
        {"file exists at the third frame",
         [](Step_Rig& r) { r.maker.save.failures.Script("Write_Frame", {"", "", "exists:File exists"}); },
         turn, {1000010, 1000010, 1000005, 1000009}, {}, 2, 2},
        {"motion test ends",
         [](Step_Rig& r) {
             r.state.motion_settings = Some_Motion_Settings();
             r.maker.motion.flags.test = true;
             r.state.motion_test = true;
         },
         [&](Step_Rig& r) { r.maker.motion.flags.test = false; turn(r); }, {}, {1000065}, 3, -1},
        {"size change opens a second file",
         {}, [&](Step_Rig& r) { r.engine->Start_Capture(40, false); },
         {1000010, 1000010}, {}, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Step_Rig rig;
        rig.Make();
        if (c.setup) c.setup(rig);
        rig.state.capturing = true;
        turn(rig);
        turn(rig);
        c.end(rig);
        kvx_test::Pump_Events();
        EXPECT_EQ(rig.capture.Ids(), c.capture_ids);
        EXPECT_EQ(rig.motion.Ids(), c.motion_ids);
        EXPECT_TRUE(rig.maker.save.Every_File_Finished());
        EXPECT_EQ(rig.maker.save.handlers[0].calls.back(), "Destroyed");
        bool finished = false;
        for (const std::string& call : rig.maker.save.handlers[0].calls)
            if (call == "Finish_Writer " + std::to_string(c.finished_with)) finished = true;
        EXPECT_TRUE(finished);
        EXPECT_EQ(rig.maker.save.null_writes, 0);
        if (c.logged_frames < 0) {
            EXPECT_TRUE(rig.maker.log.writes.empty());
        } else {
            ASSERT_EQ(rig.maker.log.writes.size(), 1u);
            EXPECT_EQ(rig.maker.log.writes[0].frames, c.logged_frames);
            EXPECT_TRUE(rig.state.capture_log_written.load());
        }
    }
}

// The motion options gave up on a test whose camera sent no frame to end it
// and cleared its flags: the next capture finishes the test's file first and
// writes into a file of its own.
TEST_F(Run_Control, MotionTestGivenUpIsFinishedBeforeTheNextCapture) {
    Make();
    state.motion_settings = Some_Motion_Settings();
    maker.motion.flags.test = true;
    state.motion_test = true;
    state.capturing = true;
    Capture_Turn();
    Capture_Turn();
    // As the dialog ends the test itself.
    maker.motion.flags.test = false;
    state.motion_test = false;
    state.capturing = false;
    engine->End_Motion_Test();
    // A capture starts later.
    state.capturing = true;
    Capture_Turn();
    ASSERT_EQ(maker.save.handlers.size(), 2u);
    EXPECT_EQ(Handler(0).calls, (std::vector<std::string>{"Build_Save_Path 0", "Open_Writer", "Write_Frame_8",
                                                          "Write_Frame_8", "Finish_Writer 2", "Destroyed"}));
    EXPECT_EQ(Handler(1).frames.size(), 1u);
    EXPECT_TRUE(state.capturing.load());
    // A notice that reaches a capture other than a test changes nothing.
    engine->End_Motion_Test();
    Capture_Turn();
    EXPECT_EQ(maker.save.handlers.size(), 2u);
    EXPECT_EQ(Handler(1).frames.size(), 2u);
}

// The capture window is going: nothing more is posted to it, but the frames
// saved keep their log.
TEST_F(Run_Control, ForceStopPostsNothingAndKeepsTheLog) {
    Log_Capture log;
    Make();
    state.capturing = true;
    Capture_Turn();
    EXPECT_FALSE(engine->Request_Capture_Stop());
    EXPECT_TRUE(engine->Request_Capture_Stop());
    Capture_Turn();
    EXPECT_EQ(Capture_Notices(), (std::vector<Notice>{{1000010, 1, ""}}));
    EXPECT_TRUE(log.Has("[PROC] Force termination of capture"));
    ASSERT_EQ(maker.log.writes.size(), 1u);
    EXPECT_EQ(maker.log.writes[0].frames, static_cast<int32_t>(Handler().frames.size()));
    EXPECT_TRUE(state.capture_log_written.load());
    EXPECT_FALSE(state.capturing.load());
    EXPECT_FALSE(engine->Request_Capture_Stop());  // cleared again
}

TEST_F(Run_Control, CancelThatComesTooLateDoesNotEndTheNextCapture) {
    Make();
    state.capturing = true;
    state.stop_after_frame = true;
    Capture_Turn();  // ended by its limit
    engine->Request_Capture_Stop();
    state.capturing = true;
    Capture_Turn();
    Capture_Turn();
    EXPECT_EQ(Handler(1).frames.size(), 2u);
    EXPECT_NE(Handler(1).calls.back(), "Destroyed");
}

TEST_F(Run_Control, FileThatCannotBeFinishedIsReportedAndTheCaptureStillEnds) {
    Make();
    maker.save.failures.Script("Finish_Writer", {"Unable to finalise the SER container object."});
    maker.log.failures.Script("Write_Log", {"Permission denied"});
    state.capturing = true;
    Capture_Turn();
    state.stop_after_frame = true;
    Capture_Turn();
    EXPECT_EQ(Capture_Notices(),
              (std::vector<Notice>{{1000010, 1, ""},
                                   {1000005, 0, "Unable to finalise the SER container object."},
                                   {1000002, 0, "Unable to write the camera log file.\n\nPermission denied"},
                                   {1000009, 2, ""}}));
    EXPECT_TRUE(state.capture_log_written.load());
    EXPECT_FALSE(engine->Has_Save_Handler());
}

// ---- Failed starts and save reports.

TEST_F(Run_Control, FailuresGoToTheCaptureWindowByCaptureMode) {
    struct Case {
        const char* name;
        int mode;
        const char* operation;
        const char* outcome;
        std::vector<Notice> expected;  // the error first; a run's capture then ends with what its file holds
        bool logged;
    };
    const std::vector<Case> cases = {
        {"folder cannot be made", 0, "Build_Save_Path", "Unable to create directories.\n\nPermission denied",
         {{1000005, 0, "Unable to create directories.\n\nPermission denied"}, {1000009, 0, ""}}, true},
        {"container does not open, snapshot", 4, "Open_Writer", "Unable to initialise the SER container",
         {{1000006, 0, "Unable to initialise the SER container"}}, true},
        {"write fails, solver image", 5, "Write_Frame", "Disk error", {{1000007, 0, "Disk error"}}, true},
        {"file exists", 1, "Write_Frame", "exists:/data/Moon__000001__data.ser exists",
         {{1000005, 0, "/data/Moon__000001__data.ser exists"}, {1000009, 0, ""}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log_Capture log;
        Step_Rig rig;
        rig.Make();
        rig.state.capture_mode = c.mode;
        rig.maker.save.failures.Script(c.operation, {c.outcome});
        rig.state.capturing = true;
        rig.Fetch_One();
        rig.engine->Save(40);
        kvx_test::Pump_Events();
        EXPECT_EQ(rig.capture.got, c.expected);
        EXPECT_FALSE(rig.state.capturing.load());
        EXPECT_FALSE(rig.engine->Has_Save_Handler());
        EXPECT_EQ(rig.maker.save.handlers[0].calls.back(), "Destroyed");
        EXPECT_EQ(log.Has("STEP_ENGINE: Unable to save data: " + Replace_All(c.expected[0].text, "\n\n", false)),
                  c.logged);
        // The next save call starts a new capture.
        rig.state.capturing = true;
        rig.Fetch_One();
        rig.engine->Save(40);
        EXPECT_EQ(rig.maker.save.handlers.size(), 2u);
    }
}

TEST_F(Run_Control, ColourModeWithoutAFrameToSaveIsReported) {
    Step_Rig rig(4, 3, 9);
    rig.Make();
    rig.state.capturing = true;
    rig.engine->Save(40);
    kvx_test::Pump_Events();
    EXPECT_EQ(rig.capture.got,
              (std::vector<Notice>{{1000005, 0,
                                    "Korvinex Vuvadur was unable to save your data.\n\nThe selected "
                                    "colour-space setting is not currently supported for saving data."},
                                   {1000009, 0, ""}}));
    EXPECT_FALSE(rig.state.capturing.load());
}

TEST_F(Run_Control, MotionDetectionGatesTheCapture) {
    Log_Capture log;
    Make();
    state.motion_settings = Some_Motion_Settings();
    maker.motion.flags.detection = true;
    state.capturing = true;
    Capture_Turn();
    EXPECT_EQ(maker.motion.made, 1);
    EXPECT_EQ(maker.motion.window, &motion);
    EXPECT_NE(Handler().detector, nullptr);
    EXPECT_TRUE(Handler().gate);
    EXPECT_TRUE(log.Has("SAVE: Motion detection active"));
    state.stop_after_frame = true;
    Capture_Turn();
    EXPECT_EQ(maker.motion.destroyed, 1);
}

// ---- Greyscale and integration.

TEST_F(Run_Control, GreyscaleSavesTheGreyFrameOnlyWhereOneIsMade) {
    struct Case {
        const char* name;
        int mode;
        bool sixteen;
        int channels;
    };
    const std::vector<Case> cases = {
        {"mono camera: the frame itself", Step_Engine::Mono8, false, 1},
        {"raw 8-bit: the raw frame", Step_Engine::Raw8, false, 1},
        {"raw 16-bit: the raw frame, 16-bit", Step_Engine::Raw16, true, 1},
        {"colour camera: the grey mapping", Step_Engine::Rgb24, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Step_Rig rig(4, 3, c.mode);
        rig.camera.needs_debayer = c.mode != Step_Engine::Mono8;
        rig.state.greyscale = true;
        rig.Make();
        rig.state.capturing = true;
        rig.Fetch_One();
        rig.engine->Save(40);
        EXPECT_EQ(rig.maker.save.null_writes, 0);
        const Handler_History& h = rig.maker.save.handlers.at(0);
        ASSERT_EQ(h.frames.size(), 1u);
        EXPECT_EQ(h.setup.channels, c.channels);
        EXPECT_EQ(h.calls[2], c.sixteen ? "Write_Frame_16" : "Write_Frame_8");
        std::vector<uint16_t> expected;
        switch (c.mode) {
            case Step_Engine::Mono8: expected.assign(rig.engine->mono.begin(), rig.engine->mono.end()); break;
            case Step_Engine::Raw8: expected.assign(rig.engine->raw8.begin(), rig.engine->raw8.end()); break;
            case Step_Engine::Raw16: expected.assign(rig.engine->raw16.begin(), rig.engine->raw16.end()); break;
            default: expected.assign(rig.engine->mono.begin(), rig.engine->mono.end()); break;
        }
        EXPECT_EQ(h.frames[0], expected);
    }
}

TEST_F(Run_Control, IntegrationSavesEachCompleteSumOnce) {
    Make();
    engine->Start_Integration(4);
    EXPECT_EQ(maker.integration.calls, (std::vector<std::string>{"Set_Frame_Count 4", "Allocate 4x3x1"}));
    EXPECT_TRUE(state.integration.load());
    state.capturing = true;
    Capture_Turn();
    Capture_Turn();
    EXPECT_EQ(Handler().frames.size(), 0u);  // nothing complete yet
    maker.integration.sums.assign(12, 300);
    maker.integration.ready = true;
    Capture_Turn();
    ASSERT_EQ(Handler().frames.size(), 1u);
    EXPECT_EQ(Handler().frames[0], std::vector<uint16_t>(12, 300));
    EXPECT_EQ(Handler().calls.back(), "Write_Frame_16");
    EXPECT_EQ(Handler().setup.bit_depth, 16);
    EXPECT_EQ(maker.integration.calls.back(), "Reset");
    EXPECT_EQ(Capture_Notices(), (std::vector<Notice>{{1000010, 1, ""}}));

    state.stop_after_frame = true;
    maker.integration.ready = true;
    Capture_Turn();
    ASSERT_EQ(maker.log.writes.size(), 1u);
    EXPECT_EQ(maker.log.writes[0].integration_frames, 4);
    EXPECT_TRUE(maker.save.Every_File_Finished());

    engine->Stop_Integration();
    EXPECT_EQ(maker.integration.calls.back(), "Release");
    EXPECT_FALSE(state.integration.load());
}

TEST_F(Run_Control, IntegrationIsRefusedWhereTheFormatCannotIntegrate) {
    Make();
    engine->integrates = false;
    try {
        engine->Start_Integration(8);
        FAIL() << "integration started";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Frame integration is not available for the selected pixel format.");
    }
    EXPECT_FALSE(state.integration.load());
    EXPECT_TRUE(maker.integration.calls.empty());
}

// ---- Calibration frames.

// The dialog asks for N frames with a count of N - 1: N frames are saved,
// the same N go into the sums, and their average is written whole.
TEST_F(Run_Control, GatheringAddsTheRequestedFramesAndSavesTheMaster) {
    Make();
    engine->Get_Calibration_Engine();
    state.calibration_count = 3;
    state.calibration_gather = 1;
    for (int turn = 0; turn < 6; ++turn) engine->Turn();  // the loop sets capturing itself

    const auto& calls = maker.calibration.calls;
    EXPECT_EQ(calls, (std::vector<std::string>{"Accumulate_8", "Accumulate_8", "Accumulate_8", "Accumulate_8",
                                               "Average_8"}));
    // The sums got exactly the frames that were saved, one each.
    ASSERT_EQ(Handler().frames.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        std::vector<uint16_t> added(maker.calibration.accumulated[i].begin(), maker.calibration.accumulated[i].end());
        EXPECT_EQ(added, Handler().frames[i]);
    }
    EXPECT_EQ(Handler().calls, (std::vector<std::string>{
                                   "Build_Save_Path 0", "Open_Writer", "Write_Frame_8", "Write_Frame_8",
                                   "Write_Frame_8", "Write_Frame_8", "Finish_Writer 4",
                                   "Append_Name_Suffix _master", "Write_Whole_Files", "Write_Frame_8",
                                   "Destroyed"}));
    EXPECT_EQ(Handler().frames[4], std::vector<uint16_t>(12, 77));
    EXPECT_EQ(state.calibration_gather.load(), 0);
    EXPECT_FALSE(state.capturing.load());
    // The end is told once the master is on disk.
    EXPECT_EQ(Capture_Notices().back(), (Notice{1000009, 4, ""}));
}

TEST_F(Run_Control, OneFrameIsSavedAndIsItsOwnMaster) {
    Make();
    engine->Get_Calibration_Engine();
    state.calibration_count = 0;
    state.calibration_gather = 1;
    engine->Turn();
    EXPECT_EQ(maker.calibration.calls, (std::vector<std::string>{"Accumulate_8", "Average_8"}));
    ASSERT_EQ(Handler().frames.size(), 2u);
    EXPECT_EQ(Capture_Notices(), (std::vector<Notice>{{1000009, 1, ""}}));
}

TEST_F(Run_Control, GatheringRequestsWithoutEngineOrWhilePausedSaveNothing) {
    Make();
    state.calibration_gather = 1;
    state.calibration_count = 5;
    EXPECT_EQ(engine->Gather_Calibration_Frame(), 0);  // no calibration engine: skipped
    EXPECT_FALSE(state.capturing.load());

    state.calibration_gather = 4;
    state.capturing = true;
    engine->Gather_Calibration_Frame();
    EXPECT_FALSE(state.capturing.load());
    EXPECT_EQ(state.calibration_gather.load(), 4);
}

// Finish asked for before a frame was saved: nothing to average, no file,
// and the window hears of the end at once; after frames were saved, the
// frame in hand is saved and averaged with them and the capture ends.
TEST_F(Run_Control, FinishEndsTheGatheringWithWhatWasSaved) {
    Make();
    engine->Get_Calibration_Engine();
    state.calibration_gather = 3;
    engine->Turn();
    EXPECT_EQ(state.calibration_gather.load(), 0);
    EXPECT_FALSE(state.capturing.load());
    EXPECT_FALSE(state.stop_after_frame.load());
    EXPECT_TRUE(maker.calibration.calls.empty());
    EXPECT_TRUE(maker.save.handlers.empty());
    EXPECT_EQ(Capture_Notices(), (std::vector<Notice>{{1000009, 0, ""}}));
    capture.got.clear();

    state.calibration_count = 10;
    state.calibration_gather = 1;
    engine->Turn();
    engine->Turn();
    state.calibration_gather = 4;  // paused: the finish still ends it
    engine->Turn();
    state.calibration_gather = 3;
    engine->Turn();
    EXPECT_EQ(maker.calibration.calls, (std::vector<std::string>{"Accumulate_8", "Accumulate_8", "Accumulate_8",
                                                                 "Average_8"}));
    EXPECT_EQ(Handler().frames.size(), 4u);  // three frames and the master
    EXPECT_EQ(Capture_Notices().back(), (Notice{1000009, 3, ""}));
    EXPECT_FALSE(state.stop_after_frame.load());
}

TEST_F(Run_Control, MasterThatCannotBeSavedIsReported) {
    Make();
    engine->Get_Calibration_Engine();
    maker.save.failures.Script("Append_Name_Suffix", {"Name too long"});
    state.calibration_count = 0;
    state.calibration_gather = 1;
    engine->Turn();
    EXPECT_EQ(Capture_Notices(),
              (std::vector<Notice>{{1000005, 0,
                                    "Korvinex Vuvadur has been unable to save your average calibration "
                                    "frame.\n\nName too long"},
                                   {1000009, 1, ""}}));
    EXPECT_FALSE(state.capturing.load());
}

// With integration on, each complete integrated frame goes into the sums
// once; the partial sums of the turns in between do not.
TEST_F(Run_Control, GatheringWithIntegrationAddsEachIntegratedFrameOnce) {
    Make();
    engine->Start_Integration(2);
    engine->Get_Calibration_Engine();
    EXPECT_EQ(maker.calibration.bit_depth, 16);
    state.calibration_count = 2;
    state.calibration_gather = 1;
    for (uint16_t value : {10, 20}) {
        engine->Turn();  // half-way
        maker.integration.sums.assign(12, value);
        maker.integration.ready = true;
        engine->Turn();  // complete: saved
    }
    EXPECT_EQ(maker.calibration.calls, (std::vector<std::string>{"Accumulate_16", "Accumulate_16"}));
    EXPECT_EQ(maker.calibration.accumulated[0], std::vector<uint16_t>(12, 10));
    EXPECT_EQ(maker.calibration.accumulated[1], std::vector<uint16_t>(12, 20));
}

TEST_F(Run_Control, CalibrationEngineIsMadeOnceAndReleasedWhenIdle) {
    Log_Capture log;
    Make();
    Korvinex::Calibration_Port* made = engine->Get_Calibration_Engine();
    EXPECT_EQ(engine->Get_Calibration_Engine(), made);
    EXPECT_EQ(engine->Peek_Calibration_Engine(), made);
    EXPECT_EQ(maker.calibrations_made, 1);
    EXPECT_EQ(maker.calibration.channels, 1);
    EXPECT_TRUE(log.Has("[PROC] Allocated object and memory for the calibration engine"));

    maker.calibration.busy_answers = 3;
    engine->Release_Calibration_Engine();
    EXPECT_EQ(engine->Peek_Calibration_Engine(), nullptr);
    EXPECT_TRUE(maker.calibration.destroyed);
    EXPECT_EQ(maker.calibration.calls, std::vector<std::string>{"Abort"});
    EXPECT_EQ(log.Count("[PROC] Waiting for calibration to complete"), 3);
    EXPECT_TRUE(log.Has("[PROC] Calibration system memory allocation released"));
    engine->Release_Calibration_Engine();  // none left: nothing happens
}

// ---- Exposure delay during a capture.

// A turn that skips its exposure saves the frame in hand at most once.
TEST_F(Run_Control, FrameInHandIsSavedOnceWhileTheDelayHoldsTheExposure) {
    Make();
    state.capturing = true;
    Capture_Turn();
    for (int i = 0; i < 5; ++i) engine->Save(0);  // the delay said "skip" five times
    EXPECT_EQ(Handler().frames.size(), 1u);
    EXPECT_EQ(engine->Saved_Frames(), 1);
    Capture_Turn();
    EXPECT_EQ(Handler().frames.size(), 2u);
    // A stop asked for meanwhile still ends the capture on the next call.
    state.stop_after_frame = true;
    engine->Save(0);
    EXPECT_EQ(Handler().calls.back(), "Destroyed");
    EXPECT_TRUE(maker.save.Every_File_Finished());
}

TEST_F(Run_Control, CaptureWithDelaySavesANewFrameEachTurn) {
    Make();
    state.exposure_delay = 1;
    state.delay_enabled = true;
    state.capturing = true;
    const auto start = std::chrono::steady_clock::now();
    engine->Turn();
    engine->Turn();
    EXPECT_GE(Korvinex::Elapsed_Ms(start), 2000);
    ASSERT_EQ(Handler().frames.size(), 2u);
    EXPECT_NE(Handler().frames[0], Handler().frames[1]);
}

// ---- The capture thread.

TEST_F(Run_Control, LoopThatEndsDuringACaptureFinishesTheFile) {
    Make();
    state.capturing = true;
    engine->turns_before_stop = 3;
    {
        Capture_Thread thread(*engine, state, camera);
        ASSERT_TRUE(kvx_test::Pump_Until([&] { return window.Has(Korvinex::Event_Thread_Ended); }));
    }
    ASSERT_EQ(maker.save.handlers.size(), 1u);
    EXPECT_EQ(Handler().calls.back(), "Destroyed");
    EXPECT_NE(std::find(Handler().calls.begin(), Handler().calls.end(), "Finish_Writer 3"),
              Handler().calls.end());
    EXPECT_FALSE(state.capturing.load());
    // Finished before the camera was closed.
    const std::vector<std::string> camera_calls = camera.Call_Log();
    EXPECT_EQ(camera_calls.back(), "Close_Camera");
}

TEST_F(Run_Control, EngineDeletedDuringACaptureFinishesTheFile) {
    Make();
    state.capturing = true;
    Capture_Turn();
    Capture_Turn();
    engine.reset();
    EXPECT_EQ(Handler().calls, (std::vector<std::string>{"Build_Save_Path 0", "Open_Writer", "Write_Frame_8",
                                                        "Write_Frame_8", "Finish_Writer 2", "Destroyed"}));
}

TEST_F(Run_Control, StubEngineEndsAtOnce) {
    camera.Set_Camera_Mode(8);
    Korvinex::piCam_Engine stub(&window, &state, &camera, &replies);
    EXPECT_EQ(stub.Get_Frame_8(false), nullptr);
    EXPECT_EQ(stub.Get_Frame_16(true), nullptr);
    {
        Capture_Thread thread(stub, state, camera);
        ASSERT_TRUE(kvx_test::Pump_Until([&] { return window.Has(Korvinex::Event_Thread_Ended); }));
    }
    EXPECT_EQ(window.got, (std::vector<Notice>{{1000041, 0, ""}}));
    EXPECT_EQ(camera.Calls("Start_Streaming"), 1);
    EXPECT_THROW(stub.Start_Integration(2), std::runtime_error);
}

}  // namespace
