// The ZWO engine on its capture thread with the stand-in camera: what the
// preview and the file receive in each format and output format, long
// exposures with cancel and failure, video failures and removal, and
// control changes through the loop.
#include "capture/zwo_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cameras/makers/zwo_test_support.h"
#include "capture/capture_finish.h"
#include "capture/engine_parts_fakes.h"
#include "capture/engine_test_support.h"
#include "capture/lookup_tables_fixture.h"
#include "capture/maker_engine_rig.h"
#include "capture/saving_maker.h"
#include "capture/step_engine.h"
#include "output/held_writer.h"
#include "output/output_formats.h"
#include "output/output_test_support.h"
#include "processing/bayer_engine.h"
#include "sim_scene.h"
#include "support/joined_thread.h"

namespace {

using namespace std::chrono_literals;
using Korvinex::zwo_Engine;
using kvx_sim::Maker;
using kvx_test::Notice_Recorder;

using Clock = std::chrono::steady_clock;

using kvx_test::Wait_For;

// The ZWO rig: a streaming camera lets the loop see the end at its next
// frame; a long exposure is ended as the main window ends it.
struct Zwo_Rig : kvx_test::Maker_Rig<Korvinex::zwo_Processor, zwo_Engine> {
    Zwo_Rig() : Maker_Rig(Maker::Zwo_Asi, false) {}
    Korvinex::zwo_Processor& Processor() { return camera.processor; }
};

class Zwo_Engine : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_ZWO_ASI
        GTEST_SKIP() << "built with the maker's own ZWO ASI library";
#endif
        zwo_test::Attach({zwo_test::Colour_Camera()});
    }
    void TearDown() override { kvx_sim::Reset(); }
};

constexpr int R8 = zwo_test::Red_Level >> 4;
constexpr int G8 = zwo_test::Green_Level >> 4;
constexpr int B8 = zwo_test::Blue_Level >> 4;

TEST_F(Zwo_Engine, ColourFramesFollowTheOutputFormatsByteOrder) {
    kvx_test::Expect_Colour_Byte_Order<Zwo_Rig>(Maker::Zwo_Asi, zwo_test::Colour_Camera(), zwo_test::Row_Rgb24);
}

TEST_F(Zwo_Engine, EachFormatReachesThePreviewInItsLayout) {
    struct Case {
        const char* name;
        int row;
        int debayer_mode;
        int channels;
        int bit_width;
        std::vector<uint16_t> first_samples;  // the first two pixels
    };
    const int luminance =
        kvx_sim::Luminance(zwo_test::Red_Level, zwo_test::Green_Level, zwo_test::Blue_Level);
    const std::vector<Case> cases = {
        // Not demosaiced: the mosaic itself, red then green on the first row.
        {"RAW8 raw", zwo_test::Row_Raw8, 0, 1, 8, {R8, G8}},
        // Demosaiced (the test's demosaic spreads each sample over its pixel).
        {"RAW8 demosaiced", zwo_test::Row_Raw8, 1, 3, 8, {R8, R8, R8, G8, G8, G8}},
        {"RAW16 raw", zwo_test::Row_Raw16, 0, 1, 16, {zwo_test::Red_Level, zwo_test::Green_Level}},
        {"Y8", zwo_test::Row_Y8, 1, 1, 8,
         {static_cast<uint16_t>(luminance >> 4), static_cast<uint16_t>(luminance >> 4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zwo_test::Attach({zwo_test::Colour_Camera()});
        Zwo_Rig rig;
        rig.State().debayer_mode = c.debayer_mode;
        rig.Make(c.row);
        rig.Start();
        ASSERT_TRUE(rig.Wait_Frames(3));
        rig.Stop();
        ASSERT_FALSE(rig.maker.preview.frames.empty());
        const kvx_test::Taken_Frame& shown = rig.Last_Shown();
        EXPECT_EQ(shown.channels, c.channels);
        EXPECT_EQ(shown.bit_width, c.bit_width);
        EXPECT_EQ(std::vector<uint16_t>(shown.samples.begin(),
                                        shown.samples.begin() + c.first_samples.size()),
                  c.first_samples);
    }
}

// The program's demosaic behind the engine's interface.
class Bayer_Demosaic : public Korvinex::Demosaic_Port {
public:
    void Demosaic_8(const uint8_t* raw, uint8_t* rgb, int pattern, int mode, int algorithm,
                    uint16_t width, uint16_t height, int mapping, int bits) override {
        engine_.Demosaic_8(raw, rgb, pattern, mode, algorithm, width, height, mapping, bits);
    }
    void Demosaic_16(const uint16_t* raw, uint16_t* rgb, int pattern, int mode, int algorithm,
                     uint16_t width, uint16_t height, int mapping, int bits) override {
        engine_.Demosaic_16(raw, rgb, pattern, mode, algorithm, width, height, mapping, bits);
    }
    void Reset() override { engine_.Reset(); }

private:
    Bayer_Engine engine_{1};
};

class Demosaicing_Maker : public kvx_test::Fake_Maker {
public:
    std::unique_ptr<Korvinex::Demosaic_Port> Make_Demosaic() override {
        return std::make_unique<Bayer_Demosaic>();
    }
};

// Raw colour frames, demosaiced, follow the same byte order as RGB24 for
// every sensor pattern: blue first for AVI and BMP, red first otherwise.
TEST_F(Zwo_Engine, DemosaicedFramesFollowTheOutputFormatsByteOrder) {
    for (int pattern : {kvx_sim::Bayer_Rggb, kvx_sim::Bayer_Bggr, kvx_sim::Bayer_Gbrg,
                        kvx_sim::Bayer_Grbg}) {
        for (int format : {0, 2, 3, 6}) {
            SCOPED_TRACE("pattern " + std::to_string(pattern) + ", output format " +
                         std::to_string(format));
            zwo_test::Attach({zwo_test::Colour_Camera(pattern)});
            zwo_test::Camera camera;
            camera.state.raw_bayer = true;
            camera.state.auto_bayer = true;
            camera.state.debayer_mode = 2;
            camera.state.output_format = format;
            camera.Open(zwo_test::Row_Raw8, 16, 8, 1, false);
            Demosaicing_Maker maker;
            Notice_Recorder window;
            zwo_Engine engine(&window, &camera.state, &camera.processor, nullptr);
            engine.Init_Preview(nullptr, maker);
            camera.state.running.store(true);
            std::thread capture([&engine] { engine.Main_Thread(); });
            EXPECT_TRUE(Wait_For([] { return kvx_sim::Frames_Delivered(Maker::Zwo_Asi, 0) >= 3; }));
            camera.state.running = false;
            capture.join();
            kvx_test::Pump_Events();

            ASSERT_FALSE(maker.preview.frames.empty());
            const kvx_test::Taken_Frame& shown = maker.preview.frames.back();
            ASSERT_EQ(shown.channels, 3);
            const size_t centre = (4 * 16 + 8) * 3;  // away from the borders
            const std::vector<uint16_t> expected =
                format <= 2 ? std::vector<uint16_t>{B8, G8, R8} : std::vector<uint16_t>{R8, G8, B8};
            EXPECT_EQ(std::vector<uint16_t>(shown.samples.begin() + centre,
                                            shown.samples.begin() + centre + 3),
                      expected);
        }
    }
}

// Greyscale: RGB24 is mapped to grey (its bytes blue first) for the preview
// and the file; formats that have no grey frame save their own frame.
TEST_F(Zwo_Engine, GreyscaleSavesTheGreyFrameWhereTheFormatMakesOne) {
    const auto grey = static_cast<uint16_t>(0.21 * R8 + 0.72 * G8 + 0.07 * B8);
    struct Case {
        int row;
        uint16_t first_saved;
    };
    for (const Case& c : {Case{zwo_test::Row_Rgb24, grey}, Case{zwo_test::Row_Raw8, R8},
                          Case{zwo_test::Row_Raw16, zwo_test::Red_Level}}) {
        SCOPED_TRACE(c.row);
        zwo_test::Attach({zwo_test::Colour_Camera()});
        Zwo_Rig rig;
        rig.State().greyscale = true;
        rig.State().output_format = 3;
        rig.State().debayer_mode = 0;
        rig.Make(c.row);
        rig.State().capturing = true;
        rig.Start();
        ASSERT_TRUE(rig.Wait_Frames(4));
        rig.Stop();
        ASSERT_EQ(rig.maker.save.handlers.size(), 1u);
        const kvx_test::Handler_History& file = rig.maker.save.handlers[0];
        EXPECT_EQ(file.setup.channels, 1);
        EXPECT_EQ(file.setup.ser_colour_id, 0);
        ASSERT_FALSE(file.frames.empty());
        EXPECT_EQ(file.frames[0][0], c.first_saved);
        EXPECT_EQ(rig.maker.save.null_writes, 0);
        EXPECT_EQ(rig.Last_Shown().channels, 1);
    }
}

// RGB24 with the software controls applied to the saved data: the frame
// shown and saved holds the controls' values in the output format's order
// (blue first for AVI, red first for SER, whether the fetch exchanged red
// and blue in the controls' pass or the engine did: with the level measured
// on a frame of 16 x 8, a pixel count that three does not divide, the engine
// does), and the grey frame is made from them in the camera's order.
TEST_F(Zwo_Engine, SoftwareControlledColourFramesFollowTheOutputFormatsByteOrder) {
    const kvx_test::Lookup_Table_Store store;
    const auto mapped = [&store](int v) { return store.Expected(v, 1.5f, 14, 300, 280); };
    struct Case {
        int output_format;
        bool greyscale, measure_level;
        std::vector<uint16_t> centre;
    };
    const auto grey = static_cast<uint16_t>(0.21 * mapped(R8) + 0.72 * mapped(G8) + 0.07 * mapped(B8));
    const Case cases[] = {
        {0, false, false, {mapped(B8), mapped(G8), mapped(R8)}},
        {3, false, false, {mapped(R8), mapped(G8), mapped(B8)}},
        {3, false, true, {mapped(R8), mapped(G8), mapped(B8)}},
        {3, true, false, {grey}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "output format " << c.output_format << (c.greyscale ? ", grey" : "")
                                          << (c.measure_level ? ", level measured" : ""));
        zwo_test::Attach({zwo_test::Colour_Camera()});
        Zwo_Rig rig;
        rig.State().output_format = c.output_format;
        rig.State().greyscale = c.greyscale;
        rig.State().measure_level = c.measure_level;
        rig.State().debayer_mode = 0;
        rig.State().software_controls_saved = true;
        rig.State().software_gain = 1.5f;
        rig.State().software_gamma = 14;
        rig.State().software_brightness = 280;
        rig.State().software_contrast = 300;
        rig.Make(zwo_test::Row_Rgb24);
        rig.engine->Set_Lookup_Tables(&store.tables);
        rig.State().capturing = true;
        rig.Start();
        ASSERT_TRUE(rig.Wait_Frames(4));
        rig.Stop();
        const size_t channels = c.centre.size();
        const size_t centre = (4 * 16 + 8) * channels;  // away from the borders
        const kvx_test::Taken_Frame& shown = rig.Last_Shown();
        ASSERT_EQ(static_cast<size_t>(shown.channels), channels);
        EXPECT_EQ(std::vector<uint16_t>(shown.samples.begin() + centre, shown.samples.begin() + centre + channels),
                  c.centre);
        ASSERT_EQ(rig.maker.save.handlers.size(), 1u);
        ASSERT_FALSE(rig.maker.save.handlers[0].frames.empty());
        const std::vector<uint16_t>& saved = rig.maker.save.handlers[0].frames.back();
        EXPECT_EQ(std::vector<uint16_t>(saved.begin() + centre, saved.begin() + centre + channels), c.centre);
    }
}

TEST_F(Zwo_Engine, FramesTheStreamLosesAreCountedAsDropped) {
    kvx_test::Expect_Skipped_Frames_Counted<Zwo_Rig>(Maker::Zwo_Asi, zwo_test::Row_Raw8);
}

// A disk that holds the writer back while the camera delivers twenty frames
// (some 300 ms at 15 ms a frame): the capture thread goes on meanwhile, the
// frames wait for the writer, none finds the queue full, and the file holds
// every frame the capture saved, whole.
TEST_F(Zwo_Engine, ACaptureRidesOutAWriterHeldBack) {
    constexpr uint16_t Width = 64;
    constexpr uint16_t Height = 32;
    constexpr int32_t Frames = 60;
    constexpr uint64_t Held_For = 20;
    kvx_test::Scratch_Dir scratch;
    Capture_Settings settings = kvx_test::Saving_Settings(scratch.Path(), ".ser");
    kvx_test::Write_Gate gate;
    kvx_test::Saving_Maker maker(&settings, [&gate](int32_t format, const Korvinex::Writer_Request& request) {
        return std::make_unique<kvx_test::Held_Writer>(Korvinex::Make_Writer(format, request), request, &gate);
    });
    zwo_test::Camera camera;
    Capture_State& state = camera.state;
    state.output_format = 3;
    state.capture_mode = 0;
    state.debayer_mode = 0;
    camera.Open(zwo_test::Row_Raw8, Width, Height, 1, false);
    Reply_Queue replies;
    Notice_Recorder window;
    Notice_Recorder capture_window;
    zwo_Engine engine(&window, &state, &camera.processor, &replies);
    engine.Set_Capture_Window(&capture_window);
    engine.Init_Preview(nullptr, maker);
    state.frame_limit = Frames;
    state.running = true;
    kvx_test::Joined_Thread thread([&] { engine.Main_Thread(); },
                                   [&] {
                                       gate.Open();
                                       state.running = false;
                                       camera.processor.End_Camera_Loop(1);
                                   });
    state.Post_Exposure_Change(15000);
    gate.Close();
    state.capturing = true;
    ASSERT_TRUE(gate.Wait_Until_A_Write_Waits(std::chrono::seconds(30)));
    const uint64_t held_at = kvx_sim::Frames_Delivered(Maker::Zwo_Asi, 0);
    ASSERT_TRUE(kvx_test::Wait_For([&] { return kvx_sim::Frames_Delivered(Maker::Zwo_Asi, 0) >= held_at + Held_For; },
                                   std::chrono::seconds(30)))
        << "the capture thread waited for the disk";
    gate.Open();
    const bool ended =
        kvx_test::Pump_Until([&] { return capture_window.Has(Korvinex::Event_Capture_Ended); }, std::chrono::seconds(30));
    state.running = false;
    camera.processor.End_Camera_Loop(1);
    thread.Join();
    kvx_test::Pump_Events();
    ASSERT_TRUE(ended);

    EXPECT_EQ(maker.queue_dropped, 0) << "no frame found the queue full";
    EXPECT_EQ(gate.Held_Writes(), 1);
    EXPECT_EQ(capture_window.Values(Korvinex::Event_Capture_Ended), (std::vector<int>{Frames}));
    char name[64];
    std::snprintf(name, sizeof name, "/Moon__%06d__data.ser", 1);
    const std::vector<uint8_t> file = kvx_test::Read_Bytes(scratch.Path() + settings.Sub_Folder + name);
    ASSERT_GE(file.size(), 178u);
    EXPECT_EQ(kvx_test::LE32(file, 38), static_cast<uint32_t>(Frames));
    EXPECT_EQ(file.size(), 178u + Frames * (std::size_t(Width) * Height + 8));
}

// A capture that ends while the disk holds the writer back: the frames it
// counted still wait for the writer when its last one is taken. The camera
// goes on meanwhile, its frames shown and their times posted; the capture
// window hears that the file is being finished and how many frames are left
// to write, and only once the writer has caught up does it hear the end,
// with the frames the file holds.
struct Held_End_Rig {
    static constexpr uint16_t Width = 64;
    static constexpr uint16_t Height = 32;
    static constexpr int32_t Frames = 40;

    kvx_test::Scratch_Dir scratch;
    Capture_Settings settings = kvx_test::Saving_Settings(scratch.Path(), ".ser");
    kvx_test::Write_Gate gate;
    kvx_test::Saving_Maker maker{&settings, [this](int32_t format, const Korvinex::Writer_Request& request) {
        return std::make_unique<kvx_test::Held_Writer>(Korvinex::Make_Writer(format, request), request, &gate);
    }};
    zwo_test::Camera camera;
    Reply_Queue replies;
    Notice_Recorder window;
    std::unique_ptr<Notice_Recorder> capture_window = std::make_unique<Notice_Recorder>();
    std::unique_ptr<zwo_Engine> engine;
    kvx_test::Joined_Thread thread;

    Held_End_Rig() {
        camera.state.output_format = 3;
        camera.state.capture_mode = 0;
        camera.state.debayer_mode = 0;
        camera.Open(zwo_test::Row_Raw8, Width, Height, 1, false);
        engine = std::make_unique<zwo_Engine>(&window, &camera.state, &camera.processor, &replies);
        engine->Set_Capture_Window(capture_window.get());
        engine->Init_Preview(nullptr, maker);
    }
    ~Held_End_Rig() {
        gate.Open();
        Stop_Loop();
        thread.Join();
        engine.reset();
    }
    void Stop_Loop() {
        camera.state.running = false;
        camera.processor.End_Camera_Loop(1);
    }
    int Frame_Times() const { return static_cast<int>(window.Values(Korvinex::Event_Frame_Time).size()); }

    // Streams, holds the writer, records Frames frames and waits until the
    // capture window hears that the file is being finished.
    bool Run_To_The_Held_End() {
        camera.state.frame_limit = Frames;
        camera.state.running = true;
        thread.Start([this] { engine->Main_Thread(); }, [this] {
            gate.Open();
            Stop_Loop();
        });
        camera.state.Post_Exposure_Change(15000);
        gate.Close();
        camera.state.capturing = true;
        if (!gate.Wait_Until_A_Write_Waits(std::chrono::seconds(30))) return false;
        return kvx_test::Pump_Until([&] { return capture_window && capture_window->Has(Korvinex::Event_Capture_Finishing); },
                                    std::chrono::seconds(30));
    }
    std::vector<uint8_t> File() const {
        return kvx_test::Read_Bytes(scratch.Path() + settings.Sub_Folder + "/Moon__000001__data.ser");
    }
};

TEST_F(Zwo_Engine, ACaptureThatEndsWhileTheWriterIsHeldKeepsTheCameraGoing) {
    Held_End_Rig rig;
    ASSERT_TRUE(rig.Run_To_The_Held_End()) << "the capture thread waited for the disk at the capture's end";
    EXPECT_FALSE(rig.camera.state.capturing.load());
    const std::vector<int> left = rig.capture_window->Values(Korvinex::Event_Capture_Finishing);
    ASSERT_FALSE(left.empty());
    EXPECT_GT(left.front(), 0) << "frames still to write";
    EXPECT_LE(left.front(), Held_End_Rig::Frames);

    // The camera goes on while the writer is held.
    const int times = rig.Frame_Times();
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return rig.Frame_Times() >= times + 20; }, std::chrono::seconds(30)))
        << "no frames came while the file was being finished";
    EXPECT_FALSE(rig.capture_window->Has(Korvinex::Event_Capture_Ended)) << "the end came before the file was whole";
    for (int shown : rig.capture_window->Values(Korvinex::Event_Frames_Saved))
        EXPECT_LE(shown, Held_End_Rig::Frames - left.front()) << "a frame still waiting for the writer was counted";

    rig.gate.Open();
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return rig.capture_window->Has(Korvinex::Event_Capture_Ended); },
                                     std::chrono::seconds(30)));
    EXPECT_EQ(rig.capture_window->Values(Korvinex::Event_Capture_Ended), (std::vector<int>{Held_End_Rig::Frames}));
    EXPECT_EQ(rig.capture_window->Values(Korvinex::Event_Capture_Finishing).back(), 0);
    const std::vector<uint8_t> file = rig.File();
    ASSERT_GE(file.size(), 178u);
    EXPECT_EQ(kvx_test::LE32(file, 38), static_cast<uint32_t>(Held_End_Rig::Frames));
    EXPECT_EQ(file.size(), 178u + Held_End_Rig::Frames * (std::size_t(Held_End_Rig::Width) * Held_End_Rig::Height + 8));
    ASSERT_EQ(rig.maker.log.writes.size(), 1u);
    EXPECT_EQ(rig.maker.log.writes[0].frames, Held_End_Rig::Frames);
}

// The loop that ends while the file is being finished (a stream restart,
// a disconnection, the program closing) ends at once: whoever joins the
// capture thread does not wait for the disk. The file is finished all the
// same once the writer catches up, and a capture window that has closed
// meanwhile hears nothing of it.
TEST_F(Zwo_Engine, TheLoopEndsAtOnceWhileTheFileIsFinishedAndAClosedWindowHearsNothing) {
    Held_End_Rig rig;
    ASSERT_TRUE(rig.Run_To_The_Held_End()) << "the capture thread waited for the disk at the capture's end";
    rig.Stop_Loop();
    EXPECT_TRUE(kvx_test::Pump_Until([&] { return rig.window.Has(Korvinex::Event_Thread_Ended); },
                                     std::chrono::seconds(30)))
        << "the capture thread waits for the disk";
    rig.thread.Join();

    // The capture window closes before the file is whole.
    Kvx_Window_Gone(rig.capture_window.get());
    rig.capture_window.reset();
    EXPECT_EQ(Korvinex::Capture_Finish::Running(), 1);
    rig.gate.Open();
    ASSERT_TRUE(Korvinex::Capture_Finish::Wait_For_All(std::chrono::seconds(30)));
    kvx_test::Pump_Events();
    const std::vector<uint8_t> file = rig.File();
    ASSERT_GE(file.size(), 178u);
    EXPECT_EQ(kvx_test::LE32(file, 38), static_cast<uint32_t>(Held_End_Rig::Frames));
    EXPECT_EQ(file.size(), 178u + Held_End_Rig::Frames * (std::size_t(Held_End_Rig::Width) * Held_End_Rig::Height + 8));
}

// The stop of the video waits for a close already under way, and a stop
// after the close finds nothing to stop: ending the loop never fails.
TEST_F(Zwo_Engine, EndingTheLoopWhileTheCaptureThreadClosesTheCameraSucceeds) {
    kvx_test::Expect_Loop_End_Survives_The_Close<Zwo_Rig>(Maker::Zwo_Asi, zwo_test::Row_Raw8, "ASIStopVideoCapture",
                                                          "ASICloseCamera");
}

TEST_F(Zwo_Engine, TheFirstTurnReadsTheBayerPatternAndChangesReachTheCamera) {
    zwo_test::Attach({zwo_test::Colour_Camera(kvx_sim::Bayer_Grbg)});
    Zwo_Rig rig;
    rig.State().raw_bayer = true;
    rig.State().auto_bayer = true;
    rig.State().output_format = 3;
    rig.Make(zwo_test::Row_Raw8);
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(2));
    EXPECT_EQ(rig.State().bayer_pattern.load(), 3) << "GRBG";

    rig.State().Post_Control_Change(Pending_Change::Gain, 150);
    const uint64_t now = kvx_sim::Frames_Delivered(Maker::Zwo_Asi, 0);
    ASSERT_TRUE(rig.Wait_Frames(now + 3));
    long gain = 0;
    bool is_auto = false;
    ASSERT_EQ(ASIGetControlValue(0, ASI_GAIN, &gain, &is_auto), ASI_SUCCESS);
    EXPECT_EQ(gain, 150);
    EXPECT_FALSE(rig.State().Has_Pending_Change());
    rig.Stop();
    EXPECT_TRUE(rig.Posted(Korvinex::Event_Frame_Time));
}

// ---- Long exposures.

class Zwo_Engine_Long : public Zwo_Engine {
protected:
    void Start_Long(int row = zwo_test::Row_Raw8) {
        rig.Make(row);
        rig.Processor().Set_Long_Exposure_Mode(1);
        rig.Start();
    }
    // 30 s exposures from the first turn on, and the first of them polled.
    // Counted from the start, the polls say that it runs however late the
    // test looks: a cancel cannot meet a shorter exposure as it finishes,
    // nor the loop between two turns.
    void Start_30_S_Exposures() {
        rig.State().exposure = 30'000'000;
        rig.Make(zwo_test::Row_Raw8);
        rig.Processor().Set_Long_Exposure_Mode(1);
        rig.Processor().Set_Exposure(30'000'000);
        kvx_sim::Reset_Call_Counts();
        rig.Start();
        ASSERT_TRUE(Wait_For([&] { return kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIGetExpStatus") > 5; }));
        ASSERT_EQ(kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIStartExposure"), 1);
    }
    Zwo_Rig rig;
};

// Stands in for the main window and holds the thread that tells it the
// exposure stopped until the test lets it go: a cancel caught half-way, as
// a busy machine may leave it for a while.
class Holding_Window : public wxEvtHandler {
public:
    void QueueEvent(wxEvent* event) override {
        const bool hold = event->GetId() == Korvinex::Event_Exposure_Stopped;
        delete event;
        if (!hold) return;
        std::unique_lock<std::mutex> lock(mutex_);
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }
    bool Wait_Held() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return held_; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

TEST_F(Zwo_Engine_Long, CancelShowsNothingNewWritesNothingAndClearsTheFlag) {
    kvx_test::Log_Capture log;
    rig.State().output_format = 3;
    ASSERT_NO_FATAL_FAILURE(Start_30_S_Exposures());
    rig.State().capturing = true;

    EXPECT_TRUE(rig.Processor().Cancel_Exposure(1));
    ASSERT_TRUE(Wait_For([&] { return log.Has("[ZWO_ENGINE] Exposure Cancelled"); }));
    ASSERT_TRUE(Wait_For([&] { return !rig.State().cancel_exposure.load(); }))
        << "the loop clears the cancel after the turn";
    // Until the main window applies the next exposure the camera delivers
    // nothing; the loop turns meanwhile.
    std::this_thread::sleep_for(30ms);
    const uint64_t delivered = kvx_sim::Frames_Delivered(Maker::Zwo_Asi, 0);
    rig.State().Post_Exposure_Change(1000);
    ASSERT_TRUE(rig.Wait_Frames(delivered + 3));
    rig.State().capturing = false;
    rig.Stop();

    // Every frame shown or written is a frame the camera delivered: neither
    // the cancelled turn nor the turns without a frame handed the old one on.
    const uint64_t total = kvx_sim::Frames_Delivered(Maker::Zwo_Asi, 0);
    EXPECT_LE(rig.maker.preview.frames.size(), static_cast<size_t>(total));
    ASSERT_EQ(rig.maker.save.handlers.size(), 1u);
    EXPECT_LE(rig.maker.save.handlers[0].frames.size(), static_cast<size_t>(total + 1));
    EXPECT_FALSE(log.Has("[ZWO_ENGINE] Exposure failed : Exposure error"));
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
}

// The exposure the cancel ends is a cancel to the engine however far the
// cancel itself has got: never an exposure that failed.
TEST_F(Zwo_Engine_Long, ACancelCaughtHalfWayIsNoFailedExposure) {
    kvx_test::Log_Capture log;
    Holding_Window main_window;
    rig.Processor().Set_Event_Target(Event_Target(&main_window));
    ASSERT_NO_FATAL_FAILURE(Start_30_S_Exposures());

    bool cancelled = false;
    kvx_test::Joined_Thread canceller([&] { cancelled = rig.Processor().Cancel_Exposure(1); },
                                      [&] { main_window.Release(); });
    ASSERT_TRUE(main_window.Wait_Held());
    const bool ended = Wait_For([&] {
        return log.Has("[ZWO_ENGINE] Exposure Cancelled") || log.Has("[ZWO_ENGINE] Exposure failed : Exposure error");
    });
    main_window.Release();
    canceller.Join();
    rig.Stop();

    ASSERT_TRUE(ended) << "the fetch the cancel ended came back";
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(log.Has("[ZWO_ENGINE] Exposure Cancelled"));
    EXPECT_FALSE(log.Has("[ZWO_ENGINE] Exposure failed : Exposure error"));
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
}

// The capture window ends a capture while the camera delivers nothing (it
// waits for the next exposure setting after a cancel): the capture still
// ends, with the frames it has, and no frame is written twice.
TEST_F(Zwo_Engine_Long, ACaptureEndsWhileNoFramesCome) {
    Start_Long();
    rig.State().capturing = true;
    ASSERT_TRUE(rig.Wait_Frames(4));
    rig.Processor().Set_Exposure(30'000'000);
    const int polls = kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIGetExpStatus");
    ASSERT_TRUE(Wait_For([&] { return kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIGetExpStatus") > polls + 5; }));
    EXPECT_TRUE(rig.Processor().Cancel_Exposure(1));
    std::this_thread::sleep_for(20ms);

    rig.State().stop_after_frame = true;
    EXPECT_TRUE(kvx_test::Pump_Until([&] { return rig.capture_window.Has(Korvinex::Event_Capture_Ended); }));
    EXPECT_TRUE(Wait_For([&] { return !rig.State().capturing.load(); }));
    rig.Stop();
    ASSERT_EQ(rig.maker.save.handlers.size(), 1u);
    EXPECT_TRUE(rig.maker.save.Every_File_Finished());
    EXPECT_LE(rig.maker.save.handlers[0].frames.size(),
              static_cast<size_t>(kvx_sim::Frames_Delivered(Maker::Zwo_Asi, 0)));
}

TEST_F(Zwo_Engine_Long, AFailedExposureIsCountedAndTheLoopGoesOn) {
    kvx_test::Log_Capture log;
    kvx_sim::Fail_Exposures(Maker::Zwo_Asi, 0, true);
    Start_Long();
    ASSERT_TRUE(Wait_For([&] { return log.Count("[ZWO_ENGINE] Exposure failed : Exposure error") >= 2; }));
    kvx_sim::Fail_Exposures(Maker::Zwo_Asi, 0, false);
    const uint64_t delivered = kvx_sim::Frames_Delivered(Maker::Zwo_Asi, 0);
    ASSERT_TRUE(rig.Wait_Frames(delivered + 2)) << "the loop keeps exposing";
    rig.Stop();
    const std::vector<std::string> texts = rig.maker.preview.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Exposure error: Count = 1 (if active, the connection monitor will reset "
                        "the camera soon)"),
              texts.end());
    EXPECT_FALSE(rig.Posted(1000074));
    // The loop never ended in error.
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
}

// ---- Video failures.

TEST_F(Zwo_Engine, VideoFailuresAreSilentUntilTheStreamIsConfirmed) {
    Zwo_Rig rig;
    rig.State().error_after_frames = 3;
    rig.Make(zwo_test::Row_Raw8);
    kvx_sim::Remove_After_Frames(Maker::Zwo_Asi, 0, 3);
    rig.Start();
    // The camera goes after three frames; the main window has not yet
    // confirmed the stream.
    ASSERT_TRUE(Wait_For([&] { return kvx_sim::Camera_Count(Maker::Zwo_Asi) == 0; }));
    std::this_thread::sleep_for(60ms);
    kvx_test::Pump_Events();
    EXPECT_FALSE(rig.Posted(1000074));
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Connection_Failure));
    const int silent_calls = kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIGetVideoData");

    rig.State().stream_confirmed = true;
    EXPECT_TRUE(kvx_test::Pump_Until([&] { return rig.Posted(Korvinex::Event_Connection_Failure); }))
        << "after error_after_frames failures the main window hears of it";
    rig.Stop();
    EXPECT_TRUE(rig.Posted(1000074));
    for (const kvx_test::Notice& n : rig.window.got) {
        if (n.id == 1000074) {
            EXPECT_EQ(n.value, 0);
        }
    }
    // A removed camera is not asked in a tight loop (each failed fetch
    // pauses): about 60 ms of silent failures took few calls.
    EXPECT_LT(silent_calls, 40);
    EXPECT_TRUE(rig.Posted(Korvinex::Event_Thread_Ended));
}

}  // namespace
