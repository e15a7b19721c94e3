// The ToupTek engine on its capture thread with the stand-in camera, whose
// library delivers on a thread of its own: what the preview and the file
// receive in each format and output format, long exposures with cancel, a
// failed delivery, and size and format changes mid-stream.
#include "capture/touptek_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cameras/makers/touptek/touptek_test_support.h"
#include "capture/maker_engine_rig.h"
#include "capture/step_engine.h"
#include "sim_scene.h"

namespace {

using namespace std::chrono_literals;
using Korvinex::touptek_Engine;
using kvx_sim::Maker;
using kvx_test::Wait_For;
using touptek_test::Library;
using makers_test::B8;
using makers_test::G8;
using makers_test::R8;

struct Touptek_Rig : kvx_test::Maker_Rig<touptek_test::Toupcam_Processor, touptek_Engine> {
    Touptek_Rig() : Maker_Rig(Library, true) {}
    touptek_test::Toupcam_Processor& Processor() { return camera.processor; }
    // The library takes frames of 16 x 16 pixels or more.
    touptek_Engine& Make(int row, uint16_t width = 16, uint16_t height = 16) {
        return Maker_Rig::Make(row, width, height);
    }
    // The library streams on its own from the first fetch: this waits for
    // what it delivered, a few frames more than asked for. What the engine
    // has shown or written is waited for with Wait_Shown.
    bool Wait_Frames(uint64_t frames) {
        return Wait_For([&] { return Delivered() >= frames + 5; });
    }
    // Ends the loop as the main window does for a change of format: the
    // camera stays open for the next engine. The loop end comes before the
    // stop, in that order: a capture thread that saw the stop first would
    // close the camera on its way out, as it does at any other stop.
    void Stop_Keeping_The_Camera() {
        camera.processor.End_Camera_Loop(0);
        State().running = false;
        thread.join();
        kvx_test::Pump_Events();
    }
};

// A new engine on the rig's camera, run until it has shown a few frames.
void Restart(Touptek_Rig& rig) {
    rig.maker.preview.frames.clear();
    rig.maker.preview.taken = 0;
    rig.engine = std::make_unique<touptek_Engine>(&rig.window, &rig.State(), &rig.camera.processor, &rig.replies);
    rig.engine->Init_Preview(nullptr, rig.maker);
    rig.Start();
    ASSERT_TRUE(rig.Wait_Shown(3));
    rig.Stop_Keeping_The_Camera();
}

int Closes() { return kvx_sim::Call_Count(Library, "Toupcam_Close"); }

class Touptek_Engine : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_TOUPCAM
        GTEST_SKIP() << "built with the maker's own ToupTek libraries";
#endif
        touptek_test::Attach({touptek_test::Colour_Camera()});
    }
    void TearDown() override { kvx_sim::Reset(); }
};

TEST_F(Touptek_Engine, ColourFramesFollowTheOutputFormatsByteOrder) {
    kvx_test::Expect_Colour_Byte_Order<Touptek_Rig>(Library, touptek_test::Colour_Camera(), touptek_test::Row_Rgb24);
}

TEST_F(Touptek_Engine, EachFormatReachesThePreviewAndTheFileInItsLayout) {
    const auto l = static_cast<uint16_t>(
        kvx_sim::Luminance(makers_test::Red_Level, makers_test::Green_Level, makers_test::Blue_Level));
    const uint16_t l8 = l >> 4;
    kvx_test::Expect_Layouts<Touptek_Rig>(
        Library, 0,  // RGGB
        {{"RAW 8", touptek_test::Colour_Camera(), touptek_test::Row_Raw8, 8, {R8, G8}, 8},
         {"RAW 16", touptek_test::Colour_Camera(), touptek_test::Row_Raw16, 16,
          {makers_test::Red_Level, makers_test::Green_Level}, 8},
         {"MONO 8", touptek_test::Mono_Camera(), touptek_test::Row_Mono_8, 8, {l8, l8}, 0},
         {"MONO 16", touptek_test::Mono_Camera(), touptek_test::Row_Mono_16, 16, {l, l}, 0}});
}

// RGB 48 comes pushed by the library: 16-bit colour, red first, shown and
// saved as colour.
TEST_F(Touptek_Engine, SixteenBitColourIsShownAndSavedAsColour) {
    Touptek_Rig rig;
    rig.State().adc_mapping = 1;
    rig.State().output_format = 3;
    rig.State().debayer_mode = 0;
    rig.Make(touptek_test::Row_Rgb48);
    rig.State().capturing = true;
    rig.Start();
    ASSERT_TRUE(rig.Wait_Shown(3));
    rig.Stop();
    const std::vector<uint16_t> expected = {makers_test::Red_Level << 4, makers_test::Green_Level << 4,
                                            makers_test::Blue_Level << 4};
    ASSERT_FALSE(rig.maker.preview.frames.empty());
    const kvx_test::Taken_Frame& shown = rig.Last_Shown();
    EXPECT_EQ(shown.channels, 3);
    EXPECT_EQ(shown.bit_width, 16);
    for (size_t i = 0; i < shown.samples.size(); ++i) ASSERT_EQ(shown.samples[i], expected[i % 3]) << i;
    ASSERT_EQ(rig.maker.save.handlers.size(), 1u);
    const kvx_test::Handler_History& file = rig.maker.save.handlers[0];
    EXPECT_EQ(file.setup.ser_colour_id, 100);
    ASSERT_FALSE(file.frames.empty());
    EXPECT_EQ(std::vector<uint16_t>(file.frames[0].begin(), file.frames[0].begin() + 3), expected);
}

// Greyscale: 8-bit colour is mapped to grey and saved as one channel; 16-bit
// colour is never mapped, so its file stays colour. Either way the file's
// description matches the frames written into it.
TEST_F(Touptek_Engine, GreyscaleKeepsEachFileTrueToItsFrames) {
    const std::vector<uint16_t> rgb48 = {makers_test::Red_Level << 4, makers_test::Green_Level << 4,
                                         makers_test::Blue_Level << 4};
    for (const int row : {touptek_test::Row_Rgb24, touptek_test::Row_Rgb48}) {
        SCOPED_TRACE(row == touptek_test::Row_Rgb24 ? "RGB 24" : "RGB 48");
        touptek_test::Attach({touptek_test::Colour_Camera()});
        Touptek_Rig rig;
        rig.State().greyscale = true;
        rig.State().adc_mapping = 1;
        rig.State().output_format = 3;
        rig.State().debayer_mode = 0;
        rig.Make(row);
        rig.State().capturing = true;
        rig.Start();
        ASSERT_TRUE(rig.Wait_Shown(3));
        rig.Stop();
        ASSERT_EQ(rig.maker.save.handlers.size(), 1u);
        const kvx_test::Handler_History& file = rig.maker.save.handlers[0];
        ASSERT_FALSE(file.frames.empty());
        const std::vector<uint16_t>& saved = file.frames[0];
        if (row == touptek_test::Row_Rgb24) {
            EXPECT_EQ(file.setup.channels, 1);
            EXPECT_EQ(file.setup.ser_colour_id, 0);
            EXPECT_NE(saved[0], 0);
            EXPECT_EQ(std::count(saved.begin(), saved.end(), saved[0]), static_cast<long>(saved.size()))
                << "one grey level throughout";
        } else {
            EXPECT_EQ(file.setup.channels, 3);
            EXPECT_EQ(file.setup.ser_colour_id, 100);
            EXPECT_EQ(std::vector<uint16_t>(saved.begin(), saved.begin() + 3), rgb48);
        }
    }
}

TEST_F(Touptek_Engine, FramesAreNotIntegrated) {
    Touptek_Rig rig;
    EXPECT_FALSE(rig.Make(touptek_test::Row_Rgb24).Can_Integrate());
}

// A cancelled long exposure is neither shown nor written, the loop clears
// the cancel, and frames come again.
TEST_F(Touptek_Engine, CancelShowsNothingNewAndWritesNothing) {
    kvx_test::Log_Capture log;
    Touptek_Rig rig;
    rig.State().output_format = 3;
    rig.Make(touptek_test::Row_Raw8);
    rig.Processor().Set_Long_Exposure_Mode(1);
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(2));
    rig.State().capturing = true;
    rig.State().exposure = 30'000'000;
    rig.Processor().Set_Exposure(30'000'000);
    // Once the 30 s exposure runs, nothing new comes.
    std::this_thread::sleep_for(60ms);
    const uint64_t delivered = kvx_sim::Frames_Delivered(Library, 0);
    std::this_thread::sleep_for(30ms);
    ASSERT_EQ(kvx_sim::Frames_Delivered(Library, 0), delivered) << "a long exposure runs";

    const size_t shown = rig.maker.preview.frames.size();
    const size_t saved = rig.maker.save.handlers.empty() ? 0 : rig.maker.save.handlers[0].frames.size();

    EXPECT_TRUE(rig.Processor().Cancel_Exposure(1));
    ASSERT_TRUE(Wait_For([&] { return log.Has("[TOUPTEK_ENGINE] Exposure cancelled at level 2"); }));
    ASSERT_TRUE(Wait_For([&] { return !rig.State().cancel_exposure.load(); }))
        << "the loop clears the cancel after the turn";
    // The cancel cut the 30 s exposure short: the library delivers that
    // frame first, and the program drops it. The 20 ms exposure the cancel
    // then starts is a new frame, and it (or one after it) may already be
    // shown and, while capturing, written: only frames the library delivered
    // after the cut-short one may have come. (The counts are read before the
    // deliveries, so that each frame counted was delivered before.)
    const size_t shown_since = rig.maker.preview.frames.size() - shown;
    const size_t saved_since = (rig.maker.save.handlers.empty() ? 0 : rig.maker.save.handlers[0].frames.size()) - saved;
    const uint64_t delivered_since = kvx_sim::Frames_Delivered(Library, 0) - delivered;
    const uint64_t after_cut_short = delivered_since > 0 ? delivered_since - 1 : 0;
    rig.State().capturing = false;
    EXPECT_LE(shown_since, after_cut_short) << "the cut-short exposure was not shown (" << delivered_since
                                            << " delivered since the cancel)";
    EXPECT_LE(saved_since, after_cut_short) << "nor written";

    // Frames come again with the next exposure setting.
    rig.State().exposure = 1000;
    rig.State().Post_Exposure_Change(1000);
    ASSERT_TRUE(rig.Wait_Frames(kvx_sim::Frames_Delivered(Library, 0) + 3));
    rig.Stop();
    EXPECT_GT(rig.maker.preview.frames.size(), shown);
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
}

// A pull that fails on the library's thread is logged by the engine and
// the loop goes on.
TEST_F(Touptek_Engine, AFailedDeliveryIsLoggedAndTheLoopGoesOn) {
    kvx_test::Log_Capture log;
    Touptek_Rig rig;
    rig.Make(touptek_test::Row_Raw8);
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(2));
    kvx_sim::Set_Result(Library, "Toupcam_PullImageV2", static_cast<int>(0x80004005u), 3);
    ASSERT_TRUE(Wait_For([&] { return log.Count("[TOUPTEK_ENGINE] Callback failed") >= 1; }));
    const uint64_t delivered = kvx_sim::Frames_Delivered(Library, 0);
    ASSERT_TRUE(rig.Wait_Frames(delivered + 3)) << "frames come again";
    rig.Stop();
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Connection_Failure));
}

// A change of format mid-stream: the loop ends keeping the camera open,
// and the next engine sets the camera up in the new format and streams.
TEST_F(Touptek_Engine, SizeAndFormatChangesMidStream) {
    Touptek_Rig rig;
    rig.State().output_format = 3;
    rig.State().debayer_mode = 0;
    rig.Make(touptek_test::Row_Raw8);
    rig.Start();
    ASSERT_TRUE(rig.Wait_Shown(3));
    // A new binning: the loop ends keeping the camera open, and the next
    // engine sets it up binned.
    const int closes = Closes();
    rig.Stop_Keeping_The_Camera();
    EXPECT_EQ(Closes(), closes) << "the camera stayed open";
    ASSERT_FALSE(rig.maker.preview.frames.empty());
    EXPECT_EQ(rig.Last_Shown().samples.size(), 16u * 16u);
    rig.camera.processor.Set_Frame_Size(64, 48, 2);
    Restart(rig);
    EXPECT_EQ(Closes(), closes) << "the camera stayed open";
    ASSERT_FALSE(rig.maker.preview.frames.empty());
    const kvx_test::Taken_Frame& binned = rig.Last_Shown();
    EXPECT_EQ(binned.channels, 1);
    ASSERT_EQ(binned.samples.size(), 32u * 24u);
    EXPECT_EQ(std::vector<uint16_t>(binned.samples.begin(), binned.samples.begin() + 2),
              (std::vector<uint16_t>{R8, G8}));

    // A new format: the loop's end closes the camera, which opens again.
    rig.camera.processor.End_Camera_Loop(1);
    rig.camera.processor.Close_Camera();
    rig.camera.processor.Open_Camera(0);
    rig.camera.processor.Discover_Pixel_Formats();
    rig.camera.processor.Select_Pixel_Format(touptek_test::Row_Rgb48);
    rig.camera.processor.Set_Frame_Size(16, 16, 1);
    Restart(rig);
    ASSERT_FALSE(rig.maker.preview.frames.empty());
    const kvx_test::Taken_Frame& colour = rig.Last_Shown();
    EXPECT_EQ(colour.channels, 3);
    EXPECT_EQ(colour.bit_width, 16);
    EXPECT_EQ(colour.samples.size(), 16u * 16u * 3u);
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
}

}  // namespace
