// The QHY engine on its capture thread with the stand-in camera: what the
// preview and the file receive in each format and output format, the turns
// spent on the exposure time fix, failed frames counted without ending the
// stream, long exposures with cancel, and a camera unplugged mid-stream.
#include "capture/qhy_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cameras/makers/qhy_test_support.h"
#include "capture/maker_engine_rig.h"
#include "capture/step_engine.h"
#include "sim_scene.h"

namespace {

using namespace std::chrono_literals;
using Korvinex::qhy_Engine;
using kvx_sim::Maker;
using kvx_test::Wait_For;
using makers_test::B8;
using makers_test::G8;
using makers_test::R8;

struct Qhy_Rig : kvx_test::Maker_Rig<Korvinex::qhy_Processor, qhy_Engine> {
    Qhy_Rig() : Maker_Rig(Maker::Qhy, true) {}
    Korvinex::qhy_Processor& Processor() { return camera.processor; }
};

class Qhy_Engine : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_QHY
        GTEST_SKIP() << "built with the maker's own QHYCCD library";
#endif
        qhy_test::Attach({qhy_test::Colour_Camera()});
    }
    void TearDown() override { kvx_sim::Reset(); }
};

// Colour frames come demosaiced by the library, blue first.
TEST_F(Qhy_Engine, ColourFramesFollowTheOutputFormatsByteOrder) {
    kvx_test::Expect_Colour_Byte_Order<Qhy_Rig>(Maker::Qhy, qhy_test::Colour_Camera(), qhy_test::Row_Rgb24);
}

TEST_F(Qhy_Engine, EachFormatReachesThePreviewAndTheFileInItsLayout) {
    const auto l = static_cast<uint16_t>(
        kvx_sim::Luminance(makers_test::Red_Level, makers_test::Green_Level, makers_test::Blue_Level));
    const uint16_t l8 = l >> 4;
    kvx_test::Expect_Layouts<Qhy_Rig>(
        Maker::Qhy, 0,  // RGGB
        {{"RAW 8", qhy_test::Colour_Camera(), qhy_test::Row_Raw8, 8, {R8, G8}, 8},
         {"RAW 16", qhy_test::Colour_Camera(), qhy_test::Row_Raw16, 16,
          {makers_test::Red_Level, makers_test::Green_Level}, 8},
         {"MONO 8", qhy_test::Mono_Camera(), qhy_test::Row_Mono_8, 8, {l8, l8}, 0},
         {"MONO 16", qhy_test::Mono_Camera(), qhy_test::Row_Mono_16, 16, {l, l}, 0}});
}

// A failed frame no longer ends the stream as if it had stopped normally:
// failures are counted, the main window hears of them after its limit, and
// the loop goes on.
TEST_F(Qhy_Engine, FailedFramesAreCountedAndTheStreamGoesOn) {
    kvx_test::Log_Capture log;
    qhy_test::Attach({qhy_test::Ccd_Camera()});
    Qhy_Rig rig;
    rig.State().error_after_frames = 3;
    rig.Make(qhy_test::Row_Mono_8);
    kvx_sim::Fail_Exposures(Maker::Qhy, 0, true);
    rig.Start();
    EXPECT_TRUE(kvx_test::Pump_Until([&] { return rig.Posted(Korvinex::Event_Connection_Failure); }));
    EXPECT_GE(log.Count("[QHY_ENGINE] Exposure failed: Unable to get exposure - code is -1"), 3);
    kvx_sim::Fail_Exposures(Maker::Qhy, 0, false);
    ASSERT_TRUE(rig.Wait_Frames(rig.Delivered() + 2)) << "the loop still exposes";
    rig.Stop();
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
    EXPECT_TRUE(rig.engine->Get_Error_Text().empty());
}

// In single-frame mode with long exposures, a new exposure makes the next
// turn run the processor's exposure time fix: that turn passes without a
// frame, and the loop goes on.
TEST_F(Qhy_Engine, TheExposureTimeFixSkipsATurn) {
    kvx_test::Log_Capture log;
    qhy_test::Attach({qhy_test::Ccd_Camera()});
    Qhy_Rig rig;
    rig.Make(qhy_test::Row_Mono_8);
    rig.Processor().Set_Long_Exposure_Mode(1);
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(2));
    // The set-up's exposure took one fix already.
    const std::string fix = "[QHY_ENGINE] QHY exposure fix active";
    const int fixes = log.Count(fix);
    rig.State().exposure = 2000;
    rig.State().Post_Exposure_Change(2000);
    ASSERT_TRUE(Wait_For([&] { return log.Count(fix) > fixes; }));
    const uint64_t delivered = rig.Delivered();
    ASSERT_TRUE(rig.Wait_Frames(delivered + 2));
    rig.Stop();
    EXPECT_EQ(log.Count(fix), fixes + 1);
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
}

TEST_F(Qhy_Engine, CancelShowsNothingNewAndWritesNothing) {
    kvx_test::Log_Capture log;
    qhy_test::Attach({qhy_test::Ccd_Camera()});
    Qhy_Rig rig;
    rig.State().output_format = 3;
    rig.Make(qhy_test::Row_Mono_8);
    rig.Processor().Set_Long_Exposure_Mode(1);
    // A capture of 30 s exposures from the start: the first turn runs the
    // exposure time fix (the first read), the second starts the exposure
    // (the second read). Counted from the start, the reads say when the
    // exposure runs, however late the test looks.
    rig.State().capturing = true;
    rig.State().exposure = 30'000'000;
    rig.Processor().Set_Exposure(30'000'000);
    kvx_sim::Reset_Call_Counts();
    rig.Start();
    ASSERT_TRUE(Wait_For([&] { return log.Has("[QHY_ENGINE] QHY exposure fix active"); }));
    ASSERT_TRUE(Wait_For([&] { return kvx_sim::Call_Count(Maker::Qhy, "GetQHYCCDSingleFrame") >= 2; }));
    std::this_thread::sleep_for(20ms);
    const size_t shown = rig.maker.preview.frames.size();
    const size_t saved = rig.maker.save.handlers.empty() ? 0 : rig.maker.save.handlers[0].frames.size();

    EXPECT_TRUE(rig.Processor().Cancel_Exposure(1));
    ASSERT_TRUE(Wait_For([&] { return log.Has("[QHY_ENGINE] Exposure Cancelled"); }));
    ASSERT_TRUE(Wait_For([&] { return !rig.State().cancel_exposure.load(); }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(rig.maker.preview.frames.size(), shown);
    EXPECT_EQ(rig.maker.save.handlers.empty() ? 0 : rig.maker.save.handlers[0].frames.size(), saved);
    EXPECT_FALSE(log.Has("[QHY_ENGINE] Exposure failed: Unable to get exposure - code is -1"))
        << "a cancel is no failure";
    rig.State().capturing = false;
    rig.Stop();
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
}

// A live camera unplugged mid-stream delivers nothing more; stopping the
// stream still ends the loop at once.
TEST_F(Qhy_Engine, RemovalMidStreamIsEndedByTheStop) {
    Qhy_Rig rig;
    rig.Make(qhy_test::Row_Raw8);
    kvx_sim::Remove_After_Frames(Maker::Qhy, 0, 3);
    rig.Start();
    ASSERT_TRUE(Wait_For([&] { return kvx_sim::Camera_Count(Maker::Qhy) == 0; }));
    std::this_thread::sleep_for(30ms);
    const auto start = std::chrono::steady_clock::now();
    rig.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(rig.Posted(Korvinex::Event_Thread_Ended));
}

TEST_F(Qhy_Engine, SixteenBitFramesAreNotIntegrated) {
    kvx_test::Log_Capture log;
    Qhy_Rig rig;
    EXPECT_FALSE(rig.Make(qhy_test::Row_Raw16).Can_Integrate());
    qhy_test::Attach({qhy_test::Mono_Camera()});
    Qhy_Rig mono;
    EXPECT_TRUE(mono.Make(qhy_test::Row_Mono_8).Can_Integrate()) << "8-bit raw frames that are not demosaiced";
}

}  // namespace
