// The Lumenera engine on its capture thread with the stand-in camera: what
// the preview and the file receive in each format, a SER capture through the
// real save handler, snapshots, failed frames and a camera unplugged
// mid-stream.
#include "capture/lum_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cameras/makers/lucam_test_support.h"
#include "capture/maker_engine_rig.h"
#include "capture/maker_ser_capture.h"
#include "capture/step_engine.h"

namespace {

using namespace std::chrono_literals;
using Korvinex::lum_Engine;
using kvx_sim::Maker;
using kvx_test::Wait_For;
using makers_test::G8;
using makers_test::R8;

// The main window ends the camera loop before it stops the stream.
struct Lum_Rig : kvx_test::Maker_Rig<Korvinex::lucam_Processor, lum_Engine> {
    Lum_Rig() : Maker_Rig(Maker::Lumenera, true) {}
    Korvinex::lucam_Processor& Processor() { return camera.processor; }
};

class Lum_Engine : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_LUMENERA
        GTEST_SKIP() << "built with the maker's own Lumenera library";
#endif
        lucam_test::Attach({lucam_test::Camera_Model()});
    }
    void TearDown() override { kvx_sim::Reset(); }
};

TEST_F(Lum_Engine, EachFormatReachesThePreviewAndTheFileInItsLayout) {
    kvx_test::Expect_Layouts<Lum_Rig>(
        Maker::Lumenera, 0,  // RGGB
        {{"RAW 8", lucam_test::Camera_Model(), lucam_test::Row_Raw8, 8, {R8, G8}, 8},
         {"RAW 16", lucam_test::Camera_Model(), lucam_test::Row_Raw16, 16,
          {makers_test::Red_Level, makers_test::Green_Level}, 8}});
}

TEST_F(Lum_Engine, ASerCaptureOf25FramesIsCompleteOnDisk) {
    kvx_test::Expect_Ser_Capture_Of_25<Korvinex::lucam_Processor, lum_Engine>(
        {Maker::Lumenera, lucam_test::Row_Raw16, 0, 2, 8, 16,
         {makers_test::Red_Level, makers_test::Green_Level, makers_test::Red_Level}});
}

// The stop of the stream waits for a close already under way, and a stop
// after the close finds nothing to stop: ending the loop never fails.
TEST_F(Lum_Engine, EndingTheLoopWhileTheCaptureThreadClosesTheCameraSucceeds) {
    kvx_test::Expect_Loop_End_Survives_The_Close<Lum_Rig>(Maker::Lumenera, lucam_test::Row_Raw8,
                                                          "LucamStreamVideoControl", "LucamCameraClose");
}

// In snapshot mode every frame is one snapshot of the exposure in force.
TEST_F(Lum_Engine, SnapshotsStreamToThePreview) {
    Lum_Rig rig;
    rig.Processor().Set_Control(lucam_test::Id_Stream_Mode, 0, "Stream mode");
    rig.Make(lucam_test::Row_Raw8);
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(3));
    rig.Stop();
    EXPECT_GE(kvx_sim::Call_Count(Maker::Lumenera, "LucamTakeSnapshot"), 3);
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Lumenera, "LucamTakeVideo"), 0);
    ASSERT_FALSE(rig.maker.preview.frames.empty());
    EXPECT_EQ(rig.Last_Shown().samples[0], R8);
}

// Failed frames are skipped without counting towards the connection
// monitor; a run of them is logged once, and frames come again after it.
TEST_F(Lum_Engine, FailedFramesAreSkippedAndLoggedOncePerRun) {
    kvx_test::Log_Capture log;
    Lum_Rig rig;
    rig.State().error_after_frames = 1;
    rig.Make(lucam_test::Row_Raw8);
    kvx_sim::Set_Result(Maker::Lumenera, "LucamTakeVideo", LucamTimeout, 5);
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(3)) << "frames come again after the failures";
    rig.Stop();
    EXPECT_EQ(log.Count("[LUCAM] Exposure errorExposure error | LucamTimeout"), 1);
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Connection_Failure));
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
}

// A camera unplugged mid-stream: the loop neither spins nor floods the log,
// and ends when the stream is stopped.
TEST_F(Lum_Engine, RemovalMidStreamKeepsTheLoopAlive) {
    kvx_test::Log_Capture log;
    Lum_Rig rig;
    rig.Make(lucam_test::Row_Raw8);
    kvx_sim::Remove_After_Frames(Maker::Lumenera, 0, 3);
    rig.Start();
    const auto takes = [] { return kvx_sim::Call_Count(Maker::Lumenera, "LucamTakeVideo"); };
    ASSERT_TRUE(Wait_For([&] { return takes() >= 6; }));
    // The calls counted between two looks were made between them, each
    // failure 10 ms after the one before.
    const auto from = std::chrono::steady_clock::now();
    const int before = takes();
    ASSERT_TRUE(Wait_For([&] { return takes() >= before + 3; })) << "the loop goes on";
    const int after = takes();
    const auto to = std::chrono::steady_clock::now();
    EXPECT_LE(after - before, (to - from) / 10ms + 1) << "the loop pauses between failures";
    rig.Stop();
    EXPECT_EQ(log.Count("[LUCAM] Exposure errorExposure error | LucamCameraNotFound"), 1);
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
    EXPECT_TRUE(rig.Posted(Korvinex::Event_Thread_Ended));
}

}  // namespace
