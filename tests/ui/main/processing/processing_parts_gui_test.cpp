// The motion gate as the main window makes it, in a capture of the stand-in
// ZWO camera through the real save handler and SER writer: a gated capture
// keeps the frame in which a light came on and the frames after it, and a
// motion test keeps the same frames, reports the detection and, once
// stopped, leaves a finished file or, where nothing moved, none.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cameras/makers/zwo_test_support.h"
#include "capture/engine_parts_fakes.h"
#include "capture/engine_test_support.h"
#include "capture/zwo_engine.h"
#include "kvx_sim_control.h"
#include "output/engine_save_port.h"
#include "output/output_test_support.h"
#include "processing/motion_detector.h"
#include "support/gui_support.h"
#include "ui/main/processing/processing_parts.h"

namespace {


constexpr std::size_t Ser_Header = 178;
constexpr int Width = 64;
constexpr int Height = 48;

// Up to ten seconds: frames are drawn while other tests run.
template <class Condition>
bool Wait_For(Condition done) {
    return kvx_test::Wait_For(done, std::chrono::seconds(10));
}

// The engine's parts with the main window's motion detection and a real
// save handler writing SER files into a scratch folder.
class Motion_Maker : public kvx_test::Fake_Maker {
public:
    explicit Motion_Maker(const std::string& folder) {
        settings.path = folder;
        settings.prefix = "Meteor";
        settings.extension = ".ser";
        settings.timestamp_toggle = false;
        settings.ser_time_stamps = false;
    }
    std::unique_ptr<Korvinex::Save_Handler_Port> Make_Save_Handler(const Korvinex::Save_Setup& s) override {
        return std::make_unique<Korvinex::Engine_Save_Port>(&settings, s, nullptr);
    }
    std::unique_ptr<Korvinex::Motion_Detector_Port> Make_Motion_Detector(uint16_t width, uint16_t height,
                                                                       Capture_State* state,
                                                                       wxEvtHandler* window) override {
        ++detectors_made;
        return Korvinex::Make_Motion_Detection(width, height, state, window);
    }
    Korvinex::Motion_Flags Read_Motion_Settings(const Motion_Settings& s) override {
        return Korvinex::Read_Motion_Flags(s);
    }
    Capture_Settings settings;
    int detectors_made = 0;
};

// Sets the stand-in camera's flat frames to a luminance level (ADC units).
void Light(int level) {
    kvx_sim::Frame_Content flat;
    flat.kind = kvx_sim::Content::Flat;
    flat.level[0] = flat.level[1] = flat.level[2] = level;
    kvx_sim::Set_Content(kvx_sim::Maker::Zwo_Asi, 0, flat);
}

constexpr int Dark = 800;     // 50 in 8 bits
constexpr int Bright = 2400;  // 150 in 8 bits

struct Motion_Rig {
    zwo_test::Camera camera;
    Reply_Queue replies;
    kvx_test::Notice_Recorder window;
    kvx_test::Notice_Recorder capture_window;
    kvx_test::Notice_Recorder motion_window;
    kvx_test::Scratch_Dir scratch;
    Motion_Maker maker{scratch.Path()};
    std::unique_ptr<Korvinex::zwo_Engine> engine;
    std::thread thread;
    Motion_Settings& motion = camera.state.Make_Motion_Settings();

    Capture_State& State() { return camera.state; }

    Motion_Rig() {
        Light(Dark);
        camera.Open(zwo_test::Row_Y8, Width, Height, 1, false);
        State().output_format = 3;
        State().capture_mode = 3;
        engine = std::make_unique<Korvinex::zwo_Engine>(&window, &State(), &camera.processor, &replies);
        engine->Set_Capture_Window(&capture_window);
        engine->Set_Motion_Window(&motion_window);
        engine->Init_Preview(nullptr, maker);
        State().running.store(true);
        thread = std::thread([this] { engine->Main_Thread(); });
    }
    ~Motion_Rig() {
        Stop();
        engine.reset();
    }
    void Stop() {
        if (!thread.joinable()) return;
        State().running = false;
        thread.join();
        kvx_test::Pump_Events();
    }
    bool Wait_More_Frames(uint64_t frames) {
        const uint64_t from = kvx_sim::Frames_Delivered(kvx_sim::Maker::Zwo_Asi, 0);
        return Wait_For([&] { return kvx_sim::Frames_Delivered(kvx_sim::Maker::Zwo_Asi, 0) >= from + frames; });
    }
    // The capture's file: the only SER file in the date folder.
    std::vector<uint8_t> File() {
        return kvx_test::Read_Bytes(scratch.Path() + maker.settings.Sub_Folder + "/Meteor__000001__data.ser");
    }
};

// The file is complete (its header counts the frames it holds) and each
// frame is one flat level; returns those levels.
std::vector<int> Frame_Levels(const std::vector<uint8_t>& file) {
    const std::size_t frame_bytes = std::size_t(Width) * Height;
    EXPECT_GE(file.size(), Ser_Header);
    if (file.size() < Ser_Header) return {};
    const uint32_t count = kvx_test::LE32(file, 38);
    EXPECT_EQ(file.size(), Ser_Header + count * frame_bytes) << "the header does not count the frames written";
    std::vector<int> levels;
    for (uint32_t f = 0; f < count && Ser_Header + (f + 1) * frame_bytes <= file.size(); ++f) {
        const uint8_t* frame = &file[Ser_Header + f * frame_bytes];
        for (std::size_t i = 1; i < frame_bytes; ++i) EXPECT_EQ(frame[i], frame[0]) << "frame " << f;
        levels.push_back(frame[0]);
    }
    return levels;
}

class Motion_Capture : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_ZWO_ASI
        GTEST_SKIP() << "built with the maker's own ZWO ASI library";
#endif
        zwo_test::Attach({zwo_test::Colour_Camera()});
    }
    void TearDown() override { kvx_sim::Reset(); }
};

TEST_F(Motion_Capture, GatedCaptureKeepsTheLightAndTheFramesAfterIt) {
    struct Case {
        const char* what;
        int32_t frames_after;
        int32_t background_mode;
        bool every_bright_frame;  // else exactly frames_after frames
    };
    const Case cases[] = {
        {"dynamic, one frame", 1, 0, false},
        {"dynamic, three frames", 3, 0, false},
        {"static: every frame since the light", 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zwo_test::Attach({zwo_test::Colour_Camera()});
        Motion_Rig rig;
        rig.motion.active = true;
        rig.motion.frames_after = c.frames_after;
        rig.motion.background_mode = c.background_mode;
        rig.State().capturing = true;
        ASSERT_TRUE(rig.Wait_More_Frames(6));
        Light(Bright);
        ASSERT_TRUE(rig.Wait_More_Frames(uint64_t(c.frames_after) + 6));
        rig.State().stop_after_frame = true;
        ASSERT_TRUE(Wait_For([&] { return !rig.State().capturing.load(); }));
        rig.Stop();

        EXPECT_EQ(rig.maker.detectors_made, 1);
        const std::vector<int> levels = Frame_Levels(rig.File());
        // Only bright frames were kept: the dark ones before the light show
        // no motion.
        ASSERT_FALSE(levels.empty());
        for (int level : levels) EXPECT_EQ(level, Bright >> 4);
        if (c.every_bright_frame)
            EXPECT_GE(levels.size(), 6u);
        else
            EXPECT_EQ(levels.size(), std::size_t(c.frames_after));
        // The capture window heard the end with the count of frames kept.
        ASSERT_TRUE(rig.capture_window.Has(Korvinex::Event_Capture_Ended));
        EXPECT_EQ(rig.capture_window.got.back().value, int(levels.size()));
    }
}

// The motion options' test run gates its frames as a capture does: in a
// still scene it writes nothing and takes no file index; when a light comes
// on it keeps that frame alone, in a finished file, and reports the one
// detection.
TEST_F(Motion_Capture, TestRunKeepsOnlyWhatTheGatePasses) {
    struct Case {
        const char* what;
        int32_t format;
        const char* extension;
        bool moving;
    };
    const Case cases[] = {
        {"SER, still", 3, ".ser", false},
        {"SER, a light comes on", 3, ".ser", true},
        {"TIFF, still", 4, ".tif", false},
        {"TIFF, a light comes on", 4, ".tif", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zwo_test::Attach({zwo_test::Colour_Camera()});
        Motion_Rig rig;
        rig.State().output_format = c.format;
        rig.maker.settings.extension = c.extension;
        const int32_t first_index = rig.maker.settings.index;
        // As the motion options start a test.
        rig.motion.test_running = true;
        rig.State().motion_test = true;
        rig.State().capturing = true;
        ASSERT_TRUE(rig.Wait_More_Frames(6));
        if (c.moving) Light(Bright);
        ASSERT_TRUE(rig.Wait_More_Frames(6));
        // Stopped: the engine ends the test at its next frame.
        rig.motion.test_running = false;
        ASSERT_TRUE(Wait_For([&] { return !rig.State().motion_test.load(); }));
        EXPECT_FALSE(rig.State().capturing.load());
        rig.Stop();

        int detections = 0;
        for (const kvx_test::Notice& n : rig.motion_window.got) {
            if (n.id != Korvinex::Event_Motion_Detected) continue;
            ++detections;
            EXPECT_EQ(n.value, Width * Height);
        }
        EXPECT_EQ(detections, c.moving ? 1 : 0);
        ASSERT_FALSE(rig.motion_window.got.empty());
        EXPECT_EQ(rig.motion_window.got.back().id, Korvinex::Event_Motion_Test_Ended);

        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(rig.scratch.Path()))
            if (entry.is_regular_file()) files.push_back(entry.path().string());
        const int32_t written = c.moving ? 1 : 0;
        ASSERT_EQ(files.size(), std::size_t(written));
        EXPECT_EQ(rig.maker.settings.index, first_index + written) << "file indexes used up";
        if (!c.moving) continue;
        char name[64];
        std::snprintf(name, sizeof name, "/Meteor__%06d__data%s", int(first_index), c.extension);
        EXPECT_EQ(files.front(), rig.scratch.Path() + rig.maker.settings.Sub_Folder + name);
        if (c.format == 3) {
            EXPECT_EQ(Frame_Levels(rig.File()), std::vector<int>{Bright >> 4});
        }
    }
}

}  // namespace
