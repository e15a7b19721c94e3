// The Player One engine on its capture thread with the stand-in camera: what
// the preview and the file receive in each format and output format, a SER
// capture through the real save handler, failed exposures, long exposures
// with cancel, and a camera unplugged mid-stream.
#include "capture/p1_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cameras/makers/p1_test_support.h"
#include "capture/maker_engine_rig.h"
#include "capture/maker_ser_capture.h"
#include "capture/step_engine.h"
#include "sim_scene.h"

namespace {

using namespace std::chrono_literals;
using Korvinex::p1_Engine;
using kvx_sim::Maker;
using kvx_test::Wait_For;
using makers_test::B8;
using makers_test::G8;
using makers_test::R8;

// The main window ends the camera loop before it stops the stream.
struct P1_Rig : kvx_test::Maker_Rig<Korvinex::p1_Processor, p1_Engine> {
    P1_Rig() : Maker_Rig(Maker::Player_One, true) {}
    Korvinex::p1_Processor& Processor() { return camera.processor; }
};

class P1_Engine : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_PLAYERONE
        GTEST_SKIP() << "built with the maker's own Player One library";
#endif
        p1_test::Attach({p1_test::Colour_Camera()});
    }
    void TearDown() override { kvx_sim::Reset(); }
};

// The library delivers colour frames blue first: they reach the preview and
// the files in the byte order of each output format.
TEST_F(P1_Engine, ColourFramesFollowTheOutputFormatsByteOrder) {
    kvx_test::Expect_Colour_Byte_Order<P1_Rig>(Maker::Player_One, p1_test::Colour_Camera(), p1_test::Row_Rgb24);
}

TEST_F(P1_Engine, EachFormatReachesThePreviewAndTheFileInItsLayout) {
    const auto l = static_cast<uint16_t>(
        kvx_sim::Luminance(makers_test::Red_Level, makers_test::Green_Level, makers_test::Blue_Level));
    const uint16_t l8 = l >> 4;
    kvx_test::Expect_Layouts<P1_Rig>(
        Maker::Player_One, 0,  // RGGB
        {{"RAW-8", p1_test::Colour_Camera(), p1_test::Row_Raw8, 8, {R8, G8}, 8},
         {"RAW-16", p1_test::Colour_Camera(), p1_test::Row_Raw16, 16,
          {makers_test::Red_Level, makers_test::Green_Level}, 8},
         {"MONO-8 of a colour camera", p1_test::Colour_Camera(), p1_test::Row_Mono8, 8, {l8, l8}, 0},
         {"MONO-8", p1_test::Mono_Camera(), p1_test::Row_Mono_8, 8, {l8, l8}, 0},
         {"MONO-16", p1_test::Mono_Camera(), p1_test::Row_Mono_16, 16, {l, l}, 0}});
}

TEST_F(P1_Engine, ASerCaptureOf25FramesIsCompleteOnDisk) {
    kvx_test::Expect_Ser_Capture_Of_25<Korvinex::p1_Processor, p1_Engine>(
        {Maker::Player_One, p1_test::Row_Raw8, 0, 1, 8, 8, {R8, G8, R8, G8}});
}

TEST_F(P1_Engine, FramesTheStreamLosesAreCountedAsDropped) {
    kvx_test::Expect_Skipped_Frames_Counted<P1_Rig>(Maker::Player_One, p1_test::Row_Raw8);
}

TEST_F(P1_Engine, OnlyFramesThatAreNotDemosaicedAreIntegrated) {
    struct Case {
        kvx_sim::Camera_Model model;
        int row;
        bool integrates;
    };
    for (const Case& c : {Case{p1_test::Colour_Camera(), p1_test::Row_Rgb24, true},
                          Case{p1_test::Colour_Camera(), p1_test::Row_Mono8, true},
                          Case{p1_test::Colour_Camera(), p1_test::Row_Raw8, false},
                          Case{p1_test::Colour_Camera(), p1_test::Row_Raw16, false},
                          Case{p1_test::Mono_Camera(), p1_test::Row_Mono_8, true}}) {
        p1_test::Attach({c.model});
        P1_Rig rig;
        EXPECT_EQ(rig.Make(c.row).Can_Integrate(), c.integrates) << c.model.name << " row " << c.row;
    }
}

// Failed exposures are counted with the connection monitor's hint and the
// loop goes on: frames come again after them.
TEST_F(P1_Engine, FailedExposuresAreCountedAndTheLoopGoesOn) {
    kvx_test::Log_Capture log;
    P1_Rig rig;
    rig.Make(p1_test::Row_Raw8);
    kvx_sim::Set_Result(Maker::Player_One, "POAGetImageData", POA_ERROR_EXPOSURE_FAILED, 4);
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(3)) << "frames come again after the failures";
    rig.Stop();
    EXPECT_EQ(log.Count("[P1_ENGINE] Exposure failed : Exposure error: exposure failed"), 4);
    const std::vector<std::string> shown = rig.maker.preview.Texts();
    EXPECT_NE(std::find(shown.begin(), shown.end(),
                        "Exposure Failed: : Count = 4 (if active, the connection monitor will reset the camera soon)"),
              shown.end())
        << "the preview shows the count";
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
    EXPECT_TRUE(rig.Posted(Korvinex::Event_Thread_Ended));
}

// A cancel ends the running exposure at once: the frame it cut short is
// neither shown nor written, and the stream goes on with the 1 ms exposure
// the cancel set until the main window applies its own.
TEST_F(P1_Engine, CancelShowsNothingOfTheCutShortExposure) {
    kvx_test::Log_Capture log;
    P1_Rig rig;
    rig.State().output_format = 3;
    rig.Make(p1_test::Row_Raw8);
    rig.Processor().Set_Long_Exposure_Mode(1);
    rig.State().capturing = true;
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(2));
    rig.State().exposure = 30'000'000;
    rig.Processor().Set_Exposure(30'000'000);
    // Once a 30 s exposure runs, nothing new is shown or written.
    std::this_thread::sleep_for(50ms);
    const uint64_t delivered = rig.Delivered();
    const size_t shown = rig.maker.preview.frames.size();
    ASSERT_FALSE(rig.maker.save.handlers.empty());
    const size_t saved = rig.maker.save.handlers[0].frames.size();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rig.Delivered(), delivered);

    EXPECT_TRUE(rig.Processor().Cancel_Exposure(1));
    ASSERT_TRUE(rig.Wait_Frames(delivered + 4)) << "the cut-short exposure ends at once and frames follow";
    // A long exposure again holds the frames back while they are counted.
    rig.Processor().Set_Exposure(30'000'000);
    std::this_thread::sleep_for(50ms);
    const uint64_t after = rig.Delivered() - delivered;
    EXPECT_EQ(rig.maker.preview.frames.size() - shown, after - 1) << "every frame but the cut-short one is shown";
    EXPECT_EQ(rig.maker.save.handlers[0].frames.size() - saved, after - 1) << "and written";
    EXPECT_FALSE(rig.State().cancel_exposure.load()) << "the loop clears the cancel after the turn";
    rig.Stop();
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
}

// A camera unplugged mid-stream: the loop counts its failed exposures and
// ends when the stream is stopped.
TEST_F(P1_Engine, RemovalMidStreamKeepsTheLoopAlive) {
    kvx_test::Log_Capture log;
    P1_Rig rig;
    rig.Make(p1_test::Row_Raw8);
    kvx_sim::Remove_After_Frames(Maker::Player_One, 0, 3);
    rig.Start();
    const std::string failed = "[P1_ENGINE] Exposure failed : Exposure error: device not found";
    ASSERT_TRUE(Wait_For([&] { return log.Count(failed) >= 2; }));
    rig.Stop();
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
    EXPECT_TRUE(rig.Posted(Korvinex::Event_Thread_Ended));
}

}  // namespace
