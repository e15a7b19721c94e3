// The SVBONY engine on its capture thread with the stand-in camera: what the
// preview and the file receive in each format and output format, the pause
// before the first frame, failed frames, an exposure that overruns its
// watchdog, long exposures with cancel, and a camera unplugged mid-stream.
#include "capture/svb_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cameras/makers/svb_test_support.h"
#include "capture/maker_engine_rig.h"
#include "capture/step_engine.h"
#include "sim_scene.h"

namespace {

using namespace std::chrono_literals;
using Korvinex::svBony_Engine;
using kvx_sim::Maker;
using kvx_test::Wait_For;
using makers_test::B8;
using makers_test::G8;
using makers_test::R8;

struct Svb_Rig : kvx_test::Maker_Rig<Korvinex::svb_Processor, svBony_Engine> {
    Svb_Rig() : Maker_Rig(Maker::Svbony, true) {}
    Korvinex::svb_Processor& Processor() { return camera.processor; }
};

class Svb_Engine : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_SVBONY
        GTEST_SKIP() << "built with the maker's own SVBONY library";
#endif
        svb_test::Attach({svb_test::Colour_Camera()});
    }
    void TearDown() override { kvx_sim::Reset(); }
};

TEST_F(Svb_Engine, ColourFramesFollowTheOutputFormatsByteOrder) {
    kvx_test::Expect_Colour_Byte_Order<Svb_Rig>(Maker::Svbony, svb_test::Colour_Camera(), svb_test::Row_Rgb24);
}

TEST_F(Svb_Engine, EachFormatReachesThePreviewAndTheFileInItsLayout) {
    const auto l = static_cast<uint16_t>(
        kvx_sim::Luminance(makers_test::Red_Level, makers_test::Green_Level, makers_test::Blue_Level));
    const uint16_t l8 = l >> 4;
    kvx_test::Expect_Layouts<Svb_Rig>(
        Maker::Svbony, 3,  // GRBG
        {{"RAW 8", svb_test::Colour_Camera(), svb_test::Row_Raw8, 8, {G8, R8}, 9},
         {"RAW 16", svb_test::Colour_Camera(), svb_test::Row_Raw16, 16,
          {makers_test::Green_Level, makers_test::Red_Level}, 9},
         {"MONO8", svb_test::Colour_Camera(), svb_test::Row_Mono8, 8, {l8, l8}, 0},
         {"MONO16", svb_test::Mono_Camera(), svb_test::Row_Mono_16, 16, {l, l}, 0}});
}

TEST_F(Svb_Engine, FramesTheStreamLosesAreCountedAsDropped) {
    kvx_test::Expect_Skipped_Frames_Counted<Svb_Rig>(Maker::Svbony, svb_test::Row_Raw8);
}

// The stop of the video waits for a close already under way, and a stop
// after the close finds nothing to stop: ending the loop never fails.
TEST_F(Svb_Engine, EndingTheLoopWhileTheCaptureThreadClosesTheCameraSucceeds) {
    kvx_test::Expect_Loop_End_Survives_The_Close<Svb_Rig>(Maker::Svbony, svb_test::Row_Raw8, "SVBStopVideoCapture",
                                                          "SVBCloseCamera");
}

TEST_F(Svb_Engine, TheFirstFrameComesAfterTheSettlingPause) {
    Svb_Rig rig;
    rig.Make(svb_test::Row_Raw8);
    const auto start = std::chrono::steady_clock::now();
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(1));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_TRUE(kvx_test::Pump_Until([&] { return rig.Posted(Korvinex::Event_Frame_Time); }));
    rig.Stop();
}

TEST_F(Svb_Engine, RawFramesAreNotIntegrated) {
    Svb_Rig rig;
    EXPECT_FALSE(rig.Make(svb_test::Row_Raw8).Can_Integrate());
    svb_test::Attach({svb_test::Colour_Camera()});
    Svb_Rig colour;
    EXPECT_TRUE(colour.Make(svb_test::Row_Rgb24).Can_Integrate());
}

// A frame that does not come is logged and the loop goes on: it is not
// counted, so the main window hears nothing of it.
TEST_F(Svb_Engine, FailedFramesAreLoggedAndTheLoopGoesOn) {
    kvx_test::Log_Capture log;
    Svb_Rig rig;
    rig.State().error_after_frames = 1;
    rig.State().stream_confirmed = true;
    rig.Make(svb_test::Row_Raw8);
    kvx_sim::Set_Result(Maker::Svbony, "SVBGetVideoData", SVB_ERROR_GENERAL_ERROR, 5);
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(3)) << "frames come again after the failures";
    rig.Stop();
    EXPECT_EQ(log.Count("[SVB_ENGINE] Unable to get frame: Exposure Error : SVB_ERROR_GENERAL_ERROR"), 5);
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Connection_Failure));
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
}

// An exposure that overruns its watchdog is reported once and the loop
// waits, quietly, until the stream is stopped.
TEST_F(Svb_Engine, AnOverrunWaitsForTheStreamToStop) {
    kvx_test::Log_Capture log;
    Svb_Rig rig;
    rig.State().error_after_frames = 1;
    rig.Processor().Set_Control(20200409, 0, "Stream mode");
    rig.Processor().Set_Watchdog_Margin(50ms);
    rig.Make(svb_test::Row_Raw8);
    rig.Processor().Set_Long_Exposure_Mode(1);
    kvx_sim::Set_Result(Maker::Svbony, "SVBGetVideoData", SVB_ERROR_TIMEOUT);
    kvx_sim::Set_Delay(Maker::Svbony, "SVBGetVideoData", 2ms);
    rig.Start();
    const std::string waiting =
        "[SVB_ENGINE] Exposure taking too long, waiting for connection monitor to terminate";
    ASSERT_TRUE(Wait_For([&] { return log.Has(waiting); }));
    EXPECT_TRUE(kvx_test::Pump_Until([&] { return rig.Posted(Korvinex::Event_Connection_Failure); }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(log.Count(waiting), 1) << "logged once, not every millisecond";
    rig.Stop();
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error)) << "the loop ends normally";
    EXPECT_TRUE(rig.Posted(Korvinex::Event_Thread_Ended));
}

TEST_F(Svb_Engine, CancelShowsNothingNewAndWritesNothing) {
    kvx_test::Log_Capture log;
    Svb_Rig rig;
    rig.State().output_format = 3;
    rig.Processor().Set_Control(20200409, 0, "Stream mode");
    rig.Make(svb_test::Row_Raw8);
    rig.Processor().Set_Long_Exposure_Mode(1);
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(2));
    rig.State().capturing = true;
    rig.State().exposure = 30'000'000;
    rig.Processor().Set_Exposure(30'000'000);
    // Once a 30 s exposure runs, nothing new is shown or written.
    const int waits = kvx_sim::Call_Count(Maker::Svbony, "SVBGetVideoData");
    ASSERT_TRUE(Wait_For([&] { return kvx_sim::Call_Count(Maker::Svbony, "SVBGetVideoData") > waits + 1; }));
    std::this_thread::sleep_for(20ms);
    const size_t shown = rig.maker.preview.frames.size();
    const size_t saved = rig.maker.save.handlers.empty() ? 0 : rig.maker.save.handlers[0].frames.size();

    EXPECT_TRUE(rig.Processor().Cancel_Exposure(1));
    ASSERT_TRUE(Wait_For([&] { return log.Has("[SVB] Exposure terminated"); }));
    ASSERT_TRUE(Wait_For([&] { return !rig.State().cancel_exposure.load(); }))
        << "the loop clears the cancel after the turn";
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(rig.maker.preview.frames.size(), shown) << "the cut-short exposure was not shown";
    EXPECT_EQ(rig.maker.save.handlers.empty() ? 0 : rig.maker.save.handlers[0].frames.size(), saved)
        << "nor written";

    // Frames come again with the next exposure setting.
    rig.State().exposure = 1000;
    rig.State().Post_Exposure_Change(1000);
    ASSERT_TRUE(rig.Wait_Frames(rig.Delivered() + 3));
    rig.State().capturing = false;
    rig.Stop();
    EXPECT_GT(rig.maker.preview.frames.size(), shown);
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
}

// A camera unplugged mid-stream: the loop logs its failed frames without
// spinning and ends when the stream is stopped.
TEST_F(Svb_Engine, RemovalMidStreamKeepsTheLoopAlive) {
    kvx_test::Log_Capture log;
    Svb_Rig rig;
    rig.Make(svb_test::Row_Raw8);
    kvx_sim::Remove_After_Frames(Maker::Svbony, 0, 3);
    rig.Start();
    const std::string failed = "[SVB_ENGINE] Unable to get frame: Exposure Error : SVB_ERROR_CAMERA_REMOVED";
    ASSERT_TRUE(Wait_For([&] { return log.Count(failed) >= 2; }));
    rig.Stop();
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
    EXPECT_TRUE(rig.Posted(Korvinex::Event_Thread_Ended));
}

}  // namespace
