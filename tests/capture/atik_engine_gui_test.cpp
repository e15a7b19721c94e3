// The Atik engine on its capture thread with each of the two Atik
// interfaces and its stand-in camera: what the preview and the file receive,
// the read-back of the shutter and the fast preview, cancel, failed
// exposures, a camera unplugged mid-exposure, and captures through the real
// save handler in every 16-bit format, which their checkers accept.
#include "capture/atik_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cameras/makers/atik_test_support.h"
#include "capture/maker_engine_rig.h"
#include "capture/saving_maker.h"
#include "capture/step_engine.h"
#include "output/output_test_support.h"
#include "sim_scene.h"
#include "support/joined_thread.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;
using Korvinex::atik_Engine;
using kvx_sim::Maker;
using kvx_test::Wait_For;

constexpr int Exposure_Ms = 2;

// A rig whose exposures are short: the Atik processors count in
// milliseconds.
template <class Processor, Maker library>
struct Atik_Rig : kvx_test::Maker_Rig<Processor, atik_Engine> {
    using Base = kvx_test::Maker_Rig<Processor, atik_Engine>;
    static constexpr Maker sim = library;
    // The library call that starts an exposure.
    static const char* Start_Call() {
        return library == Maker::Atik_Artemis ? "ArtemisStartExposureMS" : "AtikCamera::startExposure";
    }
    int Starts() const { return kvx_sim::Call_Count(library, Start_Call()); }
    Atik_Rig() : Base(library, true) {}
    atik_Engine& Make(int row, uint16_t width = 16, uint16_t height = 8) {
        atik_Engine& engine = Base::Make(row, width, height);
        Expose_For(Exposure_Ms);
        return engine;
    }
    void Expose_For(int ms) {
        this->State().exposure = ms;
        this->camera.processor.Set_Exposure(ms);
    }
    Processor& Processor_() { return this->camera.processor; }
    // Notices of this id, in order.
    std::vector<int> Values(int id) const {
        std::vector<int> values;
        for (const kvx_test::Notice& n : this->window.got)
            if (n.id == id) values.push_back(n.value);
        return values;
    }
};

using Artemis_Rig = Atik_Rig<Korvinex::artemis_Processor, Maker::Atik_Artemis>;
using Class_Rig = Atik_Rig<Korvinex::atikcm_Processor, Maker::Atik_Camera>;

template <class Rig>
kvx_sim::Camera_Model Camera(bool colour = false, bool shutter = true) {
    return atik_test::Ccd(Rig::sim, colour ? "Atik Test Colour" : "Atik Test Mono", colour, shutter);
}

template <class Rig>
class Atik_Engine : public ::testing::Test {
protected:
    void SetUp() override {
        if (kvx_sim::Catalogue(Rig::sim).empty()) GTEST_SKIP() << "built with the maker's own Atik library";
        atik_test::Attach(Rig::sim, {Camera<Rig>()});
    }
    void TearDown() override { kvx_sim::Reset(); }
};

using Interfaces = ::testing::Types<Artemis_Rig, Class_Rig>;
struct Interface_Names {
    template <class Rig>
    static std::string GetName(int) {
        return Rig::sim == Maker::Atik_Artemis ? "Artemis" : "CameraClass";
    }
};
TYPED_TEST_SUITE(Atik_Engine, Interfaces, Interface_Names);

TYPED_TEST(Atik_Engine, EachSensorReachesThePreviewAndTheFileInItsLayout) {
    const uint16_t l = atik_test::Mono_Level();
    const uint16_t r = makers_test::Red_Level;
    const uint16_t g = makers_test::Green_Level;
    const bool artemis = TypeParam::sim == Maker::Atik_Artemis;
    // The Artemis library's colour sensors are GRBG, the camera class's RGGB.
    const int pattern = artemis ? 3 : 0;
    const int ser_id = artemis ? 9 : 8;
    const std::vector<uint16_t> first = artemis ? std::vector<uint16_t>{g, r} : std::vector<uint16_t>{r, g};
    kvx_test::Expect_Layouts<TypeParam>(TypeParam::sim, pattern,
                                        {{"mono", Camera<TypeParam>(false), atik_test::Row, 16, {l, l}, 0},
                                         {"colour", Camera<TypeParam>(true), atik_test::Row, 16, first, ser_id}});
}

// The greyscale check box leaves an Atik file as it is: the mosaic keeps
// its pattern's colour id, a demosaiced capture its three channels.
TYPED_TEST(Atik_Engine, GreyscaleLeavesTheFileInColour) {
    const bool artemis = TypeParam::sim == Maker::Atik_Artemis;
    struct Case {
        const char* what;
        int debayer_mode;
        bool save_rgb;
        int channels;
        int ser_colour_id;
    };
    const Case cases[] = {
        {"mosaic", 0, false, 1, artemis ? 9 : 8},
        {"demosaiced", 2, true, 3, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        atik_test::Attach(TypeParam::sim, {Camera<TypeParam>(true)});
        TypeParam rig;
        rig.State().greyscale = true;
        rig.State().raw_bayer = true;
        rig.State().bayer_pattern = artemis ? 3 : 0;
        rig.State().debayer_mode = c.debayer_mode;
        rig.State().save_rgb = c.save_rgb;
        rig.State().output_format = 3;
        rig.Make(atik_test::Row);
        rig.State().capturing = true;
        rig.Start();
        ASSERT_TRUE(rig.Wait_Frames(3));
        rig.Stop();
        ASSERT_EQ(rig.maker.save.handlers.size(), 1u);
        const kvx_test::Handler_History& file = rig.maker.save.handlers[0];
        EXPECT_EQ(file.setup.channels, c.channels);
        EXPECT_EQ(file.setup.ser_colour_id, c.ser_colour_id);
        EXPECT_FALSE(file.frames.empty());
        EXPECT_EQ(rig.maker.save.null_writes, 0);
    }
}

TYPED_TEST(Atik_Engine, ThereIsNoEightBitFrame) {
    TypeParam rig;
    rig.Make(atik_test::Row);
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(2));
    EXPECT_EQ(rig.engine->Get_Frame_8(false), nullptr);
    EXPECT_EQ(rig.engine->Get_Frame_8(true), nullptr);
    EXPECT_NE(rig.engine->Get_Frame_16(false), nullptr);
    rig.Stop();
}

// The shutter and the fast preview are read back after every frame once
// the main window has set the controls up: both are told once, then only
// when they change.
TYPED_TEST(Atik_Engine, TheReadBackPostsOnceThenOnlyChanges) {
    TypeParam rig;
    rig.Make(atik_test::Row);
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(3));
    kvx_test::Pump_Events();
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Shutter_State)) << "not before the controls are ready";
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Fast_Preview_State));

    rig.State().defaults_set = true;
    rig.State().controls_populated = true;
    ASSERT_TRUE(rig.Wait_Frames(rig.Delivered() + 4));
    ASSERT_TRUE(kvx_test::Pump_Until([&] {
        return rig.Posted(Korvinex::Event_Shutter_State) && rig.Posted(Korvinex::Event_Fast_Preview_State);
    }));
    EXPECT_EQ(rig.Values(Korvinex::Event_Shutter_State), std::vector<int>{0});
    EXPECT_EQ(rig.Values(Korvinex::Event_Fast_Preview_State), std::vector<int>{0});

    auto& p = rig.Processor_();
    p.Set_Control(p.Map_Control_Id(34), 1, "Shutter State");
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return rig.Values(Korvinex::Event_Shutter_State).size() == 2; }));
    p.Set_Control(p.Map_Control_Id(23), 1, "Fast Preview");
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return rig.Values(Korvinex::Event_Fast_Preview_State).size() == 2; }));
    ASSERT_TRUE(rig.Wait_Frames(rig.Delivered() + 4));
    rig.Stop();
    EXPECT_EQ(rig.Values(Korvinex::Event_Shutter_State), (std::vector<int>{0, 1}));
    EXPECT_EQ(rig.Values(Korvinex::Event_Fast_Preview_State), (std::vector<int>{0, 1}));
}

// A camera without shutter or preview mode is not read back at all.
TYPED_TEST(Atik_Engine, NothingIsReadBackOfControlsTheCameraLacks) {
    atik_test::Attach(TypeParam::sim, {atik_test::Guide(TypeParam::sim)});
    TypeParam rig;
    rig.Make(atik_test::Row);
    rig.State().defaults_set = true;
    rig.State().controls_populated = true;
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(4));
    rig.Stop();
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Shutter_State));
    // The camera class offers the preview switch on every camera.
    EXPECT_EQ(rig.Posted(Korvinex::Event_Fast_Preview_State), TypeParam::sim == Maker::Atik_Camera);
}

TYPED_TEST(Atik_Engine, CancelShowsNothingNewAndWritesNothing) {
    TypeParam rig;
    rig.State().output_format = 3;
    rig.Make(atik_test::Row);
    rig.Processor_().Set_Long_Exposure_Mode(1);
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(2));
    rig.State().capturing = true;
    const int before = rig.Starts();
    rig.Expose_For(30'000);
    // Once a 30 s exposure runs, nothing new is shown or written. A short
    // exposure already starting may come first: the long one is the start
    // that no other follows.
    ASSERT_TRUE(Wait_For([&] { return rig.Starts() > before; }));
    for (int seen = rig.Starts(), turn = 0; turn < 50; ++turn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * Exposure_Ms + 50));
        const int now = rig.Starts();
        if (now == seen) break;
        seen = now;
    }
    const size_t shown = rig.maker.preview.frames.size();
    const size_t saved = rig.maker.save.handlers.empty() ? 0 : rig.maker.save.handlers[0].frames.size();

    EXPECT_TRUE(rig.Processor_().Cancel_Exposure(1));
    ASSERT_TRUE(Wait_For([&] { return !rig.State().cancel_exposure.load(); }))
        << "the loop clears the cancel after the turn";
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(rig.maker.preview.frames.size(), shown) << "the cut-short exposure was not shown";
    EXPECT_EQ(rig.maker.save.handlers.empty() ? 0 : rig.maker.save.handlers[0].frames.size(), saved)
        << "nor written";

    // Frames come again with the next exposure setting.
    rig.Expose_For(Exposure_Ms);
    ASSERT_TRUE(rig.Wait_Frames(rig.Delivered() + 3));
    rig.State().capturing = false;
    rig.Stop();
    EXPECT_GT(rig.maker.preview.frames.size(), shown);
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
}

// Failed exposures are counted with their duration: quick ones in a row end
// the loop, as a camera that can no longer expose does.
TYPED_TEST(Atik_Engine, QuickFailuresInARowEndTheLoop) {
    TypeParam rig;
    rig.Make(atik_test::Row);
    kvx_sim::Fail_Exposures(TypeParam::sim, 0, true);
    rig.Start();
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return rig.Posted(Korvinex::Event_Thread_Ended); }, 20s));
    rig.Stop();
    EXPECT_FALSE(rig.engine->Get_Error_Text().empty());
}

// A camera unplugged mid-exposure: the fetches fail, the loop does not spin
// and ends when the stream is stopped or the failures end it.
TYPED_TEST(Atik_Engine, RemovalMidExposureEndsCleanly) {
    kvx_test::Log_Capture log;
    TypeParam rig;
    rig.Make(atik_test::Row);
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(2));
    rig.Expose_For(200);
    std::this_thread::sleep_for(50ms);
    kvx_sim::Remove_Camera(TypeParam::sim, 0);
    ASSERT_TRUE(Wait_For([&] { return log.Text().find("Exposure Failed: ") != std::string::npos; }));
    rig.Stop();
    EXPECT_TRUE(rig.Posted(Korvinex::Event_Thread_Ended));
}

// One capture format a 16-bit camera offers, and how its files are checked.
struct Format_Case {
    int output_format;
    const char* extension;
    std::vector<std::string> checker;  // run on each file; empty: none
    const char* checker_says;
    size_t files;
};

// Ten frames written through the real save handler in every format a
// 16-bit camera offers: each file is complete and its format's own checker
// accepts it.
TYPED_TEST(Atik_Engine, TenFrameCapturesInEverySixteenBitFormat) {
    const Format_Case cases[] = {
        {3, ".ser", {}, "", 1},
        {4, ".tiff", {"tiffinfo"}, "Bits/Sample: 16", 10},
        {5, ".fits", {"fitsverify", "-q"}, "verification OK", 10},
        {6, ".png", {"pngcheck"}, "OK:", 10},
    };
    for (const Format_Case& c : cases) {
        SCOPED_TRACE(c.extension);
        atik_test::Attach(TypeParam::sim, {Camera<TypeParam>()});
        kvx_test::Scratch_Dir scratch;
        Capture_Settings settings = kvx_test::Saving_Settings(scratch.Path(), c.extension);
        kvx_test::Saving_Maker saving{&settings};
        makers_test::Camera<std::decay_t<decltype(std::declval<TypeParam&>().Processor_())>> camera;
        camera.Open(atik_test::Row, 64, 48, 1, false);
        camera.state.exposure = Exposure_Ms;
        camera.processor.Set_Exposure(Exposure_Ms);
        Reply_Queue replies;
        kvx_test::Notice_Recorder window;
        kvx_test::Notice_Recorder capture_window;
        {
            atik_Engine engine(&window, &camera.state, &camera.processor, &replies);
            engine.Set_Capture_Window(&capture_window);
            engine.Init_Preview(nullptr, saving);
            camera.state.output_format = c.output_format;
            camera.state.capture_mode = 0;
            camera.state.frame_limit = 10;
            camera.state.capturing = true;
            camera.state.running = true;
            kvx_test::Joined_Thread thread([&] { engine.Main_Thread(); }, [&] { camera.state.running = false; });
            const bool ended = Wait_For([&] { return !camera.state.capturing.load(); }, 20s);
            camera.state.running = false;
            camera.processor.End_Camera_Loop(1);
            thread.Join();
            kvx_test::Pump_Events();
            ASSERT_TRUE(ended) << "the capture did not end at its frame limit";
        }
        EXPECT_FALSE(capture_window.Has(Korvinex::Event_Capture_Error));
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.Path()))
            if (entry.path().extension() == c.extension) files.push_back(entry.path().string());
        ASSERT_EQ(files.size(), c.files);
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            if (c.checker.empty()) {
                // SER: the header counts ten 16-bit frames, and they follow it
                // with their time stamps.
                const std::vector<uint8_t> bytes = kvx_test::Read_Bytes(file);
                ASSERT_GE(bytes.size(), 178u);
                EXPECT_EQ(kvx_test::LE32(bytes, 38), 10u);
                EXPECT_EQ(kvx_test::LE32(bytes, 34), 16u);
                EXPECT_EQ(bytes.size(), 178u + 10u * (64u * 48u * 2u + 8u));
                continue;
            }
            std::vector<std::string> argv = c.checker;
            argv.push_back(file);
            const auto verify = kvx_test::Run_Process(argv);
            EXPECT_EQ(verify.exit_code, 0) << verify.output;
            EXPECT_NE(verify.output.find(c.checker_says), std::string::npos) << verify.output;
        }
    }
}

}  // namespace
