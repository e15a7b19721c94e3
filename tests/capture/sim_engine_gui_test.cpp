// The simulated camera's engine: stored FITS images reach the preview as
// 16-bit frames on the capture thread; nothing is saved; an image that can
// no longer be read ends the stream with its reason.
#include "capture/sim_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "cameras/system/fits_fixture.h"
#include "cameras/system/sim_processor.h"
#include "capture/engine_parts_fakes.h"
#include "capture/engine_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Korvinex::sim_Engine;
using Korvinex::sim_Processor;

// For the 6 by 4 images here the planes lie 20000 apart and x + 100 * y stays at or below 305, so
// no two samples are equal and a swapped row, column or plane shows. The largest value, Pattern(5,
// 3, 2) = 40305, still fits 16 bits.
uint16_t Pattern(int x, int y, int p) { return static_cast<uint16_t>(20000 * p + 100 * y + x); }

struct Sim_Rig {
    fs::path folder;
    Korvinex::Simulator_Image_Paths paths;
    Capture_State state;
    std::unique_ptr<sim_Processor> processor;
    kvx_test::Notice_Recorder window;
    kvx_test::Fake_Maker maker;
    std::unique_ptr<sim_Engine> engine;
    std::thread thread;

    explicit Sim_Rig(int planes) {
        // The process id keeps test programs running side by side apart. Rigs within one process
        // share the folder, so two must not live at once.
        folder = fs::temp_directory_path() / ("kvx_sim_engine_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        for (int i = 0; i < 4; ++i)
            paths.cameras[i] = (folder / ("image" + std::to_string(i) + ".fits")).string();
        paths.default_image = paths.cameras[0];
        kvx_test::Write_Fits(paths.cameras[0], 6, 4, planes, 16, Pattern);
        processor = std::make_unique<sim_Processor>(paths);
        processor->Set_Capture_State(&state);
        processor->Open_Camera(0);
        processor->Discover_Pixel_Formats();
        processor->Discover_Resolutions();
        processor->Select_Pixel_Format(0);
        processor->Set_Frame_Size(6, 4, 1);
        engine = std::make_unique<sim_Engine>(&window, &state, processor.get());
        engine->Init_Preview(nullptr, maker);
    }
    ~Sim_Rig() {
        // The thread runs engine->Main_Thread(), so it is joined before the engine goes. This also
        // covers a test left early by a failed ASSERT, where destroying a joinable std::thread
        // would end the program.
        Stop();
        engine.reset();
        fs::remove_all(folder);
    }
    void Start() {
        // Set before the thread exists, so that Main_Thread cannot find it still false.
        state.running.store(true);
        thread = std::thread([this] { engine->Main_Thread(); });
    }
    void Stop() {
        // A test's own Stop is followed by the destructor's, which finds the thread joined already
        // and returns here.
        if (!thread.joinable()) return;
        state.running = false;
        thread.join();
        // Pumped after the join, when the thread can post nothing more, so that its last notices
        // are in window.got too.
        kvx_test::Pump_Events();
    }
    int Frames_Shown() {
        // The count covers the rig's whole life, not the time since the previous call.
        kvx_test::Pump_Events();
        int n = 0;
        for (const kvx_test::Notice& notice : window.got) n += notice.id == Korvinex::Event_Frame_Time;
        return n;
    }
};

TEST(Sim_Engine, MonoImagesReachThePreviewAsSixteenBitFrames) {
    Sim_Rig rig(1);
    rig.state.capturing = true;  // the simulated camera saves nothing
    rig.Start();
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return rig.Frames_Shown() >= 3; }));
    EXPECT_EQ(rig.engine->Get_Frame_16(true), nullptr);
    EXPECT_EQ(rig.engine->Get_Frame_8(false), nullptr);
    // Read while the stream runs: each frame comes from the same file, so sample 23 (column 5, row
    // 3) is 305 whichever frame is current.
    const uint16_t* current = rig.engine->Get_Frame_16(false);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current[4 * 6 - 1], Pattern(5, 3, 0));
    rig.Stop();

    // The recorded frames are read after Stop, when the capture thread can no longer add to them.
    ASSERT_FALSE(rig.maker.preview.frames.empty());
    const kvx_test::Taken_Frame& shown = rig.maker.preview.frames.back();
    EXPECT_TRUE(shown.sixteen);
    EXPECT_EQ(shown.channels, 1);
    EXPECT_EQ(shown.bit_width, 16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(shown.samples[y * 6 + x], Pattern(x, y, 0));
    EXPECT_TRUE(rig.maker.save.handlers.empty());
    // Only frame times and the end of the thread reach the main window.
    for (const kvx_test::Notice& n : rig.window.got)
        EXPECT_TRUE(n.id == Korvinex::Event_Frame_Time || n.id == Korvinex::Event_Thread_Ended) << n;
}

TEST(Sim_Engine, ColourImagesArriveInterleaved) {
    Sim_Rig rig(3);
    rig.Start();
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return rig.Frames_Shown() >= 2; }));
    rig.Stop();
    const kvx_test::Taken_Frame& shown = rig.maker.preview.frames.back();
    EXPECT_EQ(shown.channels, 3);
    // The last pixel is number 3 * 6 + 5 = 23, so its samples are 69, 70 and 71, expected as 305,
    // 20305 and 40305.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(shown.samples[(3 * 6 + 5) * 3 + p], Pattern(5, 3, p));
}

TEST(Sim_Engine, AnImageThatCannotBeReadEndsTheStream) {
    Sim_Rig rig(1);
    rig.Start();
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return rig.Frames_Shown() >= 1; }));
    // Removed once a frame has been shown, so that the failure falls in the running stream and not
    // in opening the camera.
    fs::remove(rig.paths.cameras[0]);
    // Nothing has lowered state.running yet, so this end is the engine's own and not that of Stop.
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return rig.window.Has(Korvinex::Event_Thread_Ended); }));
    rig.Stop();
    bool reported = false;
    for (const kvx_test::Notice& n : rig.window.got) {
        if (n.id == Korvinex::Event_Critical_Error) {
            reported = true;
            // rfind from position 0 compares the beginning alone; the reason after the blank line
            // may vary.
            EXPECT_EQ(n.text.rfind("Unable to open FITS file.\n\n", 0), 0u) << n.text;
        }
        if (n.id == Korvinex::Event_Thread_Ended) {
            EXPECT_EQ(n.value, -1);
        }
    }
    EXPECT_TRUE(reported);
}

}  // namespace
