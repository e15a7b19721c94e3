// How the main window ends and resets: the close request and its answers,
// the shutdown and the master reset with a camera streaming on its capture
// thread, a capture thread waiting for the capture-card answer, the forced
// shutdown after a fatal error, and the plate solver's image.
#include <gtest/gtest.h>

#include "ui/main/window/main_ids.h"
#include "ui/main/main_window_test_support.h"
#include "ui/main/streaming_engine.h"

namespace kvx_test {
namespace {

// A main window with a camera streaming on its capture thread.
class Streaming_Test : public Main_Window_Test {
protected:
    // Builds the stream by hand in place of the connect dialog: settings, window, fake camera,
    // engine, then the thread. The camera and the engine are allocated here but handed to the
    // window, and the shutdown and the reset are expected to free both, so a test deletes neither.
    // A non-empty setup scripts what the camera's Apply_Frame_Setup does, and stuck makes an
    // engine whose thread does not end when asked.
    Test_Window* Open_Streaming(std::vector<Fake_Step> setup = {}, bool stuck = false) {
        Write_Settings("");
        Test_Window* window = Open();
        auto* camera = new Watched_Processor(&camera_gone_);
        if (!setup.empty()) camera->Script("Apply_Frame_Setup", std::move(setup));
        camera_ = camera;
        window->Camera_Processor = camera;
        // The engine keeps working on the window's capture state and reply queue and on this
        // fixture's counters from another thread, so it has to be gone before either of them is
        // destroyed.
        auto* engine = new Streaming_Engine(window, &window->capture_state, camera,
                                            &window->reply_queue, &frames_, &engine_gone_);
        engine->stuck = stuck;
        window->engine = engine;
        window->camera_connected.exchange(true);
        window->camera_mode = 12;
        // Comes last: the thread uses the camera, the engine and the mode, so the script, the
        // stuck flag and the connected state must be in place before it runs.
        window->Start_Capture_Thread();
        return window;
    }

    // Handles window events while it waits, so a question the capture thread has posted is shown
    // and answered in here. The count runs from the start of the stream, not from the call: after
    // five frames, Wait_Frames(3) returns at once.
    bool Wait_Frames(int count) {
        return Pump_Until([&] { return frames_.load() >= count; });
    }

    // Counted on the capture thread and read by the test, hence atomic.
    std::atomic<int> frames_{0};
    // These two flags belong to the fixture, so a test can still ask whether the camera or the
    // engine was destroyed when its pointer can no longer be used.
    std::atomic<bool> camera_gone_{false};
    std::atomic<bool> engine_gone_{false};
    // Borrowed from the window: valid only until a reset or a shutdown frees the camera.
    Watched_Processor* camera_ = nullptr;
};

// The added line break makes the message match only where it ends its log line, while text in
// front of it is allowed. Gives npos when the message is missing.
size_t Find(const std::string& log, const std::string& line) { return log.find(line + "\n"); }

TEST_F(Main_Window_Test, CloseWithoutCameraWritesTheSettingsAndEnds) {
    Write_Settings("start_size_auto=true\nstart_maximised=false\nstart_size_x=880\n"
                   "start_size_y=620");
    // The weak reference turns null when the window is destroyed, which is how the test sees the
    // end; a plain pointer would dangle.
    wxWeakRef<Test_Window> window(Open({wxID_YES}));
    // Taken after the window opened, so that only boxes shown by the close request count below.
    const size_t before = Shown().size();
    Start_Log();
    wxCommandEvent exit(wxEVT_MENU, Main_Id::Menu_Exit);
    window->ProcessWindowEvent(exit);
    // wxWidgets deletes a closed top-level window later, from the event loop, so events must be
    // handled before the reference clears. The log runs on until then because its last expected
    // line comes from the destructor.
    ASSERT_TRUE(Pump_Until([&] { return !window; }));
    const std::string log = Stop_Log();
    ASSERT_EQ(Shown().size(), before + 1);
    EXPECT_EQ(Shown().back().caption, "Confirm Close");
    EXPECT_EQ(Shown().back().text, "Do you want to close Korvinex Vuvadur?");
    EXPECT_NE(Find(log, "[MAIN] Exit Routine Started"), std::string::npos) << log;
    EXPECT_NE(Find(log, "[MAIN] Closing after intialisation error (memory may leak)"),
              std::string::npos)
        << log;
    EXPECT_LT(Find(log, "[MAIN] Starting shutdown procedure"),
              Find(log, "[MAIN] Destroyed Main Application"));
    EXPECT_LT(Find(log, "[MAIN] Destroyed Main Application"),
              Find(log, "[UI-02] Primary 02 - Destructor completed"));
    // The width the window was opened with comes back out of the file written on closing.
    EXPECT_TRUE(Contains(Read_Text(Settings_File("korvinex_settings")), "start_size_x=880"));
}

TEST_F(Main_Window_Test, CloseAnsweredNoKeepsTheWindowWithItsMonitorStopped) {
    Write_Settings("");
    Test_Window* window = Open({wxID_NO});
    // A minute is far longer than the test, so the timer runs without firing. It has to be running
    // beforehand, or finding it stopped below would prove nothing.
    window->monitor_timer->Start(60000);
    Start_Log();
    window->Request_Close();
    const std::string log = Stop_Log();
    Pump_Events();
    EXPECT_FALSE(window->IsBeingDeleted());
    EXPECT_FALSE(window->closing.load());
    EXPECT_FALSE(window->monitor_timer->Is_Running());
    EXPECT_NE(Find(log, "[MAIN] Cancelling close request"), std::string::npos) << log;
}

TEST_F(Main_Window_Test, CloseThatCannotBeRefusedIsNotAsked) {
    Write_Settings("");
    wxWeakRef<Test_Window> window(Open());
    const size_t before = Shown().size();
    // With true, the close event cannot be vetoed, so a question would have no use: the number of
    // boxes must stay the same.
    window->Close(true);
    EXPECT_TRUE(Pump_Until([&] { return !window; }));
    EXPECT_EQ(Shown().size(), before);
}

TEST_F(Main_Window_Test, SecondCloseRequestWhileClosingDoesNothing) {
    Write_Settings("");
    Test_Window* window = Open({wxID_YES});
    // Set by hand to stand for a first request still under way. The Yes prepared above would let
    // the window go if this second request got as far as asking.
    window->closing.exchange(true);
    Start_Log();
    window->Request_Close();
    const std::string log = Stop_Log();
    EXPECT_NE(Find(log, "[MAIN] Already closing, code not invoked"), std::string::npos) << log;
    EXPECT_FALSE(window->IsBeingDeleted());
    // Cleared so that the window is not left marked as closing when the test ends.
    window->closing.exchange(false);
}

// A restart the user asks for (a new font size, the other preview) brings the
// window back as the user has it, and the log says it is a restart.
TEST_F(Main_Window_Test, RestartKeepsTheWindowAsTheUserHasItAndSaysItIsARestart) {
    Write_Settings("start_size_auto=true\nstart_maximised=false\nstart_size_x=900\nstart_size_y=600");
    wxWeakRef<Test_Window> window(Open());
    window->Show();
    ASSERT_TRUE(Wait_Managed(window.get(), false)) << Managed_State(window.get());
    // The user maximises it where a window manager runs, else makes it larger.
    const bool managed = Window_Manager_Running();
    const wxSize before = window->GetClientSize();
    if (managed)
        window->Maximize(true);
    else
        window->SetClientSize(1000, 700);
    // A window manager applies the request some time after the call, so both the new size and the
    // maximised state are awaited.
    ASSERT_TRUE(Pump_Until([&] { return window->GetClientSize() != before && window->IsMaximized() == managed; }))
        << Managed_State(window.get());
    // Lets late size changes arrive before the size is taken as the one the settings must hold.
    Pump_For(std::chrono::milliseconds(200));
    const wxSize size = window->GetClientSize();

    Start_Log();
    window->Shutdown_Main(true);
    ASSERT_TRUE(Pump_Until([&] { return !window; }));
    const std::string log = Stop_Log();
    const std::string settings = Read_Text(Settings_File("korvinex_settings"));
    EXPECT_TRUE(Contains(settings, managed ? "start_maximised=true" : "start_maximised=false")) << settings;
    EXPECT_TRUE(Contains(settings, "start_size_x=" + std::to_string(size.GetWidth()))) << settings;
    EXPECT_TRUE(Contains(settings, "start_size_y=" + std::to_string(size.GetHeight()))) << settings;
    EXPECT_NE(Find(log, "[MAIN] Restarting to apply the changed settings"), std::string::npos) << log;
    EXPECT_EQ(Find(log, "[MAIN] Closing after intialisation error (memory may leak)"), std::string::npos) << log;
}

TEST_F(Streaming_Test, CloseStopsTheStreamAndJoinsTheCaptureThread) {
    wxWeakRef<Test_Window> window(Open_Streaming());
    ASSERT_TRUE(Wait_Frames(5));
    // Installed only now because Open_Streaming opens the window without any answers; this Yes is
    // for the close question.
    recorder_ = std::make_unique<Message_Box_Recorder>(std::deque<int>{wxID_YES});
    Start_Log();
    window->Request_Close();
    // No events are handled between the request and the checks below, so the thread must have been
    // stopped inside Request_Close itself.
    const std::string log = Stop_Log();
    // Joined and freed before the window went: the processor closed the camera.
    EXPECT_TRUE(engine_gone_.load());
    EXPECT_TRUE(camera_gone_.load());
    const size_t order[] = {
        Find(log, "[MAIN] Starting shutdown procedure"),
        Find(log, "[MAIN] Deallocating memory and stopping threads"),
        Find(log, "[MAIN] Stopping preview engine"),
        Find(log, "[MAIN] Closing main thread, waiting for lock"),
        Find(log, "[MAIN] Main thread, got lock, continuing to deallocate memory"),
        Find(log, "[MAIN] video handler is dead"),
    };
    // Presence is checked before order: npos is the largest size_t, so a missing later line would
    // otherwise pass as coming after the one before it.
    for (size_t i = 0; i < std::size(order); ++i) EXPECT_NE(order[i], std::string::npos) << i;
    for (size_t i = 1; i < std::size(order); ++i) EXPECT_LT(order[i - 1], order[i]) << i;
    // No frame is counted once the thread has been joined.
    const int frames = frames_.load();
    EXPECT_TRUE(Pump_Until([&] { return !window; }));
    EXPECT_EQ(frames_.load(), frames);
}

TEST_F(Streaming_Test, MasterResetJoinsTheThreadAndKeepsTheWindow) {
    Test_Window* window = Open_Streaming();
    ASSERT_TRUE(Wait_Frames(5));
    // This and the next two values are moved off their defaults so that the reset has something to
    // undo: flag 12 must go from 1 to 0 and exposure_min from 32 to -9999.
    window->fatal_error.exchange(true);
    window->feature_flags[12] = 1;
    window->exposure_min = 32;
    Start_Log();
    window->Master_Reset();
    const std::string log = Stop_Log();
    EXPECT_TRUE(engine_gone_.load());
    EXPECT_TRUE(camera_gone_.load());
    EXPECT_EQ(window->engine, nullptr);
    EXPECT_EQ(window->Camera_Processor, nullptr);
    EXPECT_EQ(window->capture_thread, nullptr);
    EXPECT_FALSE(window->camera_connected.load());
    EXPECT_FALSE(window->fatal_error.load());
    EXPECT_EQ(window->camera_mode, -1);
    EXPECT_EQ(window->feature_flags[12], 0);
    // The flags do not all reset to zero: this one is 1 after a reset.
    EXPECT_EQ(window->feature_flags[88], 1);
    EXPECT_EQ(window->exposure_min, -9999);
    EXPECT_FALSE(window->IsBeingDeleted());
    EXPECT_NE(Find(log, "[MASTER_RESET] Stopping Worker Threads"), std::string::npos) << log;
    EXPECT_LT(Find(log, "[RESET] Master reset started"), Find(log, "[RESET] Master reset complete"));
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0), "CAMERA: Not Connected");
    // A second reset finds nothing to stop.
    Start_Log();
    window->Master_Reset();
    EXPECT_EQ(Find(Stop_Log(), "[MASTER_RESET] Stopping Worker Threads"), std::string::npos);
}

TEST_F(Streaming_Test, MasterResetIfConnectedClearsTheIndiStream) {
    Test_Window* window = Open_Streaming();
    ASSERT_TRUE(Wait_Frames(1));
    // The INDI panels end no other camera's stream.
    window->INDI_Streaming = true;
    window->Master_Reset_If_Connected();
    EXPECT_FALSE(engine_gone_.load());
    EXPECT_TRUE(window->camera_connected.load());
    // Same flag, other mode: with 12 the call above left the stream alone, with 11 it resets.
    window->camera_mode = 11;
    window->Master_Reset_If_Connected();
    EXPECT_FALSE(window->INDI_Streaming);
    EXPECT_TRUE(engine_gone_.load());
    // Without a camera nothing happens.
    window->INDI_Streaming = true;
    window->Master_Reset_If_Connected();
    EXPECT_TRUE(window->INDI_Streaming);
}

TEST_F(Streaming_Test, ResetWhileTheThreadWaitsForTheCardAnswerDoesNotHang) {
    Test_Window* window = Open_Streaming({Fake_Step::Text("set-up refused", true)});
    // The thread asks and waits; the question stays in the window's queue
    // because no event is handled before the reset.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Sleeps instead of using Pump_Until, which would handle the thread's question and so answer
    // it, and the reset would no longer meet a waiting thread.
    while (camera_->Calls("Apply_Frame_Setup") == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(camera_->Calls("Apply_Frame_Setup"), 1);
    // The call count rises before the thread has asked its question; the pause gives it time to
    // reach the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    // Runs on the thread that would also have to show the question, so the reset must release the
    // waiting thread without an answer, or joining it would block both.
    window->Master_Reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(engine_gone_.load());
    // The question arrives after the reset: nobody waits, nothing is asked
    // and no answer is left for the next camera.
    const size_t before = Shown().size();
    // Delivers the question that was still queued when the reset ran.
    Pump_For(std::chrono::milliseconds(100));
    for (size_t i = before; i < Shown().size(); ++i)
        EXPECT_NE(Shown()[i].text, "Is the currently connected device a Vuvadur Card?");
    EXPECT_EQ(window->reply_queue.Pending(), 0u);
}

TEST_F(Streaming_Test, CardAnswerReachesTheWaitingThread) {
    Test_Window* window = Open_Streaming({Fake_Step::Text("set-up refused", true)});
    // In place before the first events are handled: the thread may have asked already, but the box
    // appears only once Wait_Frames pumps.
    recorder_ = std::make_unique<Message_Box_Recorder>(std::deque<int>{wxID_YES});
    // The question is asked and answered Yes: the thread goes on streaming.
    ASSERT_TRUE(Wait_Frames(3));
    bool asked = false;
    for (const Shown_Message& m : Shown())
        asked |= m.caption == "Warning" &&
                 m.text == "Is the currently connected device a Vuvadur Card?";
    EXPECT_TRUE(asked);
    EXPECT_TRUE(window->capture_state.capture_card.load());
    window->Master_Reset();
    EXPECT_TRUE(engine_gone_.load());
}

TEST_F(Streaming_Test, ForcedShutdownStillJoinsAThreadThatEnds) {
    wxWeakRef<Test_Window> window(Open_Streaming());
    ASSERT_TRUE(Wait_Frames(3));
    // With this set, Shutdown_Main takes the forced path, which the log line below confirms.
    window->fatal_error.exchange(true);
    Start_Log();
    window->Shutdown_Main(false);
    const std::string log = Stop_Log();
    EXPECT_NE(Find(log, "[MAIN] Force terminating, (memory may leak)"), std::string::npos) << log;
    // The window goes only after the thread that uses its records.
    EXPECT_TRUE(engine_gone_.load());
    EXPECT_TRUE(camera_gone_.load());
    EXPECT_TRUE(Pump_Until([&] { return !window; }));
}

TEST_F(Streaming_Test, ForcedShutdownEndsTheProgramWhenTheThreadDoesNotEnd) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The block runs in a child process, so the exit ends only that child. The threadsafe style
    // starts the test program afresh for it instead of merely forking, as a plain fork is
    // unreliable with threads about. The window and its stuck thread are made inside the block for
    // the same reason. The wait is cut to 200 ms to keep the test short, and the message is looked
    // for in the child's stderr.
    EXPECT_EXIT(
        {
            Test_Window* window = Open_Streaming({}, true);
            window->fatal_error.exchange(true);
            window->forced_stop_wait_ms = 200;
            Log_Verbose = true;
            window->Shutdown_Main(false);
        },
        ::testing::ExitedWithCode(1), "The capture thread did not end, the program ends now");
}

// ---- The plate solver's image.

// The plate-solving dialog's part: a window that records its notices.
class Notice_Target : public wxWindow {
public:
    // A child of the main window, which deletes it, so the tests create it with new and never free
    // it. Bound without an id, the handler receives notices of every id, and the tests check which
    // one came.
    explicit Notice_Target(wxWindow* parent) : wxWindow(parent, wxID_ANY) {
        Bind(wxEVT_TEXT, &Notice_Target::On_Text, this);
    }
    std::vector<std::pair<int, std::string>> got;

private:
    void On_Text(wxCommandEvent& e) { got.emplace_back(e.GetId(), e.GetString().ToStdString()); }
};

TEST_F(Main_Window_Test, SolverImageWithoutCameraTellsTheSolver) {
    Write_Settings("");
    Test_Window* window = Open();
    Notice_Target& target = *new Notice_Target(window);
    const std::string prefix = window->capture_settings.prefix;
    window->Take_Solver_Image(&target, "/tmp/solver");
    // The result is not used: if no notice comes in time, the size check below fails.
    Pump_Until([&] { return !target.got.empty(); });
    ASSERT_EQ(target.got.size(), 1u);
    EXPECT_EQ(target.got[0].first, Main_Id::Note_Solver_Message);
    EXPECT_EQ(target.got[0].second, "Is the camera connected and streaming?");
    // A refused request must leave the user's naming as it was, not switch it first and then give
    // up.
    EXPECT_EQ(window->capture_settings.prefix, prefix);
    EXPECT_FALSE(window->capture_state.capturing.load());
}

TEST_F(Streaming_Test, SolverImageSwitchesTheNamingAndTheResetPutsItBack) {
    Test_Window* window = Open_Streaming();
    ASSERT_TRUE(Wait_Frames(1));
    // A reference, so each check below reads the window's live settings.
    Capture_Settings& c = window->capture_settings;
    c.prefix = "M42";
    c.extension = ".fits";
    c.index = 17;
    c.timestamp_toggle = true;
    const std::string folder = c.path;
    // Like the names above, 3 and 1 differ from the 4 and 5 the solver image sets, so a value that
    // was not put back shows up.
    window->capture_state.output_format.exchange(3);
    window->capture_state.capture_mode.exchange(1);
    Notice_Target& target = *new Notice_Target(window);

    // The second round shows that the reset leaves things ready for another image, and that the
    // user's values survive being stored and put back twice.
    for (int image = 0; image < 2; ++image) {
        window->Take_Solver_Image(&target, "/tmp/solver");
        EXPECT_EQ(c.prefix, "solve");
        EXPECT_EQ(c.extension, ".tiff");
        EXPECT_EQ(c.index, 0);
        EXPECT_EQ(c.path, "/tmp/solver");
        EXPECT_FALSE(c.timestamp_toggle);
        EXPECT_TRUE(c.Sub_Folder.empty());
        EXPECT_EQ(window->capture_state.output_format.load(), 4);
        EXPECT_EQ(window->capture_state.capture_mode.load(), 5);
        EXPECT_TRUE(window->capture_state.snapshot.load());
        EXPECT_TRUE(window->capture_state.capturing.load());
        // The engine would end the one-frame capture; here the test does.
        window->capture_state.capturing.exchange(false);
        window->Reset_Save_Parameters();
        EXPECT_FALSE(window->capture_state.snapshot.load());
    }
    EXPECT_EQ(c.prefix, "M42");
    EXPECT_EQ(c.extension, ".fits");
    EXPECT_EQ(c.index, 17);
    EXPECT_EQ(c.path, folder);
    EXPECT_TRUE(c.timestamp_toggle);
    EXPECT_EQ(window->capture_state.output_format.load(), 3);
    EXPECT_EQ(window->capture_state.capture_mode.load(), 1);
    // The target hears of refusals; an image that could be started sends it no notice here.
    EXPECT_TRUE(target.got.empty());
}

TEST_F(Streaming_Test, SolverImageTakenAgainBeforeTheResetKeepsTheUsersNaming) {
    Test_Window* window = Open_Streaming();
    ASSERT_TRUE(Wait_Frames(1));
    Capture_Settings& c = window->capture_settings;
    c.prefix = "M42";
    c.index = 17;
    Notice_Target& target = *new Notice_Target(window);
    // A solve whose settings were not given back (a cancelled exposure)
    // followed by another solve: the user's naming survives both.
    window->Take_Solver_Image(&target, "/tmp/solver");
    // Ends the capture without the reset, so the settings still hold the solver's names. Were they
    // stored again by the next call, "solve" and 0 would replace "M42" and 17 as the values to put
    // back.
    window->capture_state.capturing.exchange(false);
    window->Take_Solver_Image(&target, "/tmp/solver");
    window->capture_state.capturing.exchange(false);
    window->Reset_Save_Parameters();
    EXPECT_EQ(c.prefix, "M42");
    EXPECT_EQ(c.index, 17);
    // A second reset changes nothing the user set since.
    c.prefix = "M43";
    // The earlier reset used up the stored naming, so this one must not bring "M42" back over
    // "M43".
    window->Reset_Save_Parameters();
    EXPECT_EQ(c.prefix, "M43");
}

TEST_F(Streaming_Test, SolverImageDuringACaptureIsRefused) {
    Test_Window* window = Open_Streaming();
    ASSERT_TRUE(Wait_Frames(1));
    window->capture_settings.prefix = "Jupiter";
    // Marks a capture as running without starting one; the request has to be turned down on this
    // flag alone, although the camera is streaming.
    window->capture_state.capturing.exchange(true);
    Notice_Target& target = *new Notice_Target(window);
    window->Take_Solver_Image(&target, "/tmp/solver");
    Pump_Until([&] { return !target.got.empty(); });
    ASSERT_EQ(target.got.size(), 1u);
    EXPECT_EQ(target.got[0].first, Main_Id::Note_Solver_Message);
    EXPECT_EQ(window->capture_settings.prefix, "Jupiter");
    EXPECT_FALSE(window->capture_state.snapshot.load());
    // Nothing else ends this pretended capture, so it is cleared before the window is closed.
    window->capture_state.capturing.exchange(false);
}

TEST_F(Main_Window_Test, StartingAnIndiCameraSaysWhyItCannot) {
    Write_Settings("");
    Test_Window* window = Open();
    EXPECT_THROW(window->Start_INDI_Camera(), std::runtime_error);
    // The failed start leaves the mode at -1, the value a master reset also gives it.
    EXPECT_EQ(window->camera_mode, -1);
}

}  // namespace
}  // namespace kvx_test
