// The capture log of real captures: the engine with the real save handler,
// SER writer and capture log, in a home of the test's own. A capture of the
// stand-in camera leaves its log beside the file, and a capture ended by a
// write error still leaves one with the frames it saved.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cameras/makers/zwo_test_support.h"
#include "capture/engine_parts_fakes.h"
#include "capture/engine_test_support.h"
#include "capture/step_engine.h"
#include "capture/zwo_engine.h"
#include "output/capture_log.h"
#include "output/capture_log_reading.h"
#include "output/engine_save_port.h"
#include "output/output_test_support.h"
#include "profiles/kvx_database.h"
#include "sim_scene.h"
#include "support/joined_thread.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

Strings Text_Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Strings lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The files under a folder whose names end so.
Strings Files_Ending(const std::string& folder, const std::string& ending) {
    Strings found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().string();
        if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            found.push_back(name);
    }
    return found;
}

// The real save handler and capture log with the other parts recorded.
class Logging_Maker : public Fake_Maker {
public:
    explicit Logging_Maker(Capture_Settings* settings) : settings_(settings) {}
    std::unique_ptr<Korvinex::Save_Handler_Port> Make_Save_Handler(const Korvinex::Save_Setup& s) override {
        return std::make_unique<Korvinex::Engine_Save_Port>(settings_, s, nullptr);
    }
    std::unique_ptr<Korvinex::Capture_Log_Port> Make_Capture_Log(Capture_State* state,
                                                                 Korvinex::Cam_Processor* processor) override {
        return std::make_unique<Korvinex::Capture_Log>(state, settings_, processor, Korvinex::Calibration_Masters{},
                                                       Korvinex::Mount_Target{&target, &ra, &dec}, &preview_mode);
    }
    std::string target = "Jupiter";
    double ra = 40.5;
    double dec = 15.25;
    std::atomic<int32_t> preview_mode{1};

private:
    Capture_Settings* settings_;
};

// A home of the test's own (its settings folder holds the settings
// database the log reads) with a data folder for the captures.
class Capture_Log_Run : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("HOME");
        if (old != nullptr) old_home_ = old;
        setenv("HOME", home_.Path().c_str(), 1);
        std::filesystem::create_directories(home_.Path() + "/.Korvinex");
        settings.path = home_.Path() + "/data";
        settings.prefix = "Moon";
        settings.extension = ".ser";
        settings.index = 1;
        settings.timestamp_toggle = false;
        settings.ser_time_stamps = true;
        settings.run_duration_opt = 0;
        settings.run_duration_frames = 10;
    }
    void TearDown() override {
        if (old_home_.empty())
            unsetenv("HOME");
        else
            setenv("HOME", old_home_.c_str(), 1);
    }

    // The value lines of the capture's one log.
    std::map<std::string, std::string> Capture_Log_Values() {
        const Strings logs = Files_Ending(settings.path, "__log.txt");
        EXPECT_EQ(logs, Strings{settings.path + settings.Sub_Folder + "/Moon-000001__log.txt"});
        if (logs.size() != 1) return {};
        return Log_Values(Text_Lines(logs[0]));
    }

    Scratch_Dir home_;
    std::string old_home_;
    Capture_Settings settings;
    Logging_Maker maker{&settings};
};

TEST_F(Capture_Log_Run, TenFrameSerCaptureFromTheStandInCameraLeavesItsLog) {
#ifndef KVX_SDK_STANDIN_ZWO_ASI
    GTEST_SKIP() << "built with the maker's own ZWO ASI library";
#endif
    {
        Kvx_Database sites(Kvx_Database::Location_Data);
        sites.Save_Location("Backyard", 48.5, 9.25, 400, 0);
        sites.Set_Active_Location("Backyard");
    }
    zwo_test::Attach({zwo_test::Mono_Usb2_Camera()});
    zwo_test::Camera camera;
    Reply_Queue replies;
    Notice_Recorder window;
    Notice_Recorder capture_window;
    camera.Open(0, 128, 64, 1, false);
    auto engine = std::make_unique<Korvinex::zwo_Engine>(&window, &camera.state, &camera.processor, &replies);
    engine->Set_Capture_Window(&capture_window);
    engine->Init_Preview(nullptr, maker);
    std::array<uint8_t, 90> flags{};
    std::array<int32_t, 54> ranges{};
    engine->Set_Dslr_Flags(flags.data());
    engine->Set_Dslr_Output(ranges.data());

    camera.state.output_format = 3;
    camera.state.capture_mode = 0;
    camera.state.frame_limit = 10;
    camera.state.running = true;
    Joined_Thread thread([&] { engine->Main_Thread(); }, [&] { camera.state.running = false; });
    ASSERT_TRUE(Pump_Until([&] { return camera.state.streaming.load(); }));
    camera.state.capturing = true;
    const bool logged = Pump_Until([&] { return camera.state.capture_log_written.load(); });
    camera.state.running = false;
    thread.Join();
    Pump_Events();
    engine.reset();
    kvx_sim::Reset();
    ASSERT_TRUE(logged) << "the capture did not end with its log";

    const Strings sers = Files_Ending(settings.path, ".ser");
    ASSERT_EQ(sers.size(), 1u);
    const std::vector<uint8_t> ser = Read_Bytes(sers[0]);
    ASSERT_GE(ser.size(), 42u);
    EXPECT_EQ(LE32(ser, 38), 10u);

    Expect_Log_Values(Capture_Log_Values(), {
                                    {"Mode", "Hardware Acceleration"},
                                    {"Site Name", "Backyard"},
                                    {"Elevation", "400 ( metres )"},
                                    {"Object", "Jupiter"},
                                    {"Equipment", "Not Defined"},
                                    {"Camera Name", camera.processor.Get_Camera_Name()},
                                    {"Resolution", "128 x 64"},
                                    {"Output Format", "SER (8-Bit)"},
                                    {"Vuvadur Mode", "Frame Limit (Frames Requested 10)"},
                                    {"Frames Captured", "10"},
                                });
}

TEST_F(Capture_Log_Run, ACaptureEndedByAWriteErrorStillLeavesItsLog) {
    constexpr uint16_t Width = 64;
    constexpr uint16_t Height = 64;
    Step_Rig rig(Width, Height);
    rig.state.output_format = 3;
    rig.state.capture_mode = 0;
    rig.engine = std::make_unique<Step_Engine>(&rig.window, &rig.state, &rig.camera, &rig.replies);
    rig.engine->Set_Capture_Window(&rig.capture);
    rig.engine->Init_Preview(nullptr, maker);
    rig.state.capturing = true;
    auto turn = [&rig] {
        rig.Fetch_One();
        rig.engine->Save(40);
    };
    Log_Capture log;
    turn();
    turn();
    {
        // The third frame does not fit; the log, smaller than a frame, does.
        File_Size_Limit limit(178 + 2 * Width * Height + 5);
        turn();
        rig.engine->Wait_For_Writer();
    }
    turn();  // hears of the failed write
    Pump_Events();
    rig.engine.reset();
    EXPECT_TRUE(rig.capture.Has(1000005));
    EXPECT_TRUE(rig.state.capture_log_written.load());
    EXPECT_FALSE(rig.window.Has(1000002)) << "the log could not be written";
    Expect_Log_Values(Capture_Log_Values(), {{"Frames Captured", "2"}, {"Output Format", "SER (8-Bit)"}});
    // The third frame was counted as it went to the writer; the program's
    // log counts what the file holds.
    EXPECT_TRUE(log.Has("[PROC] Capture ended by an error, frames saved: 2")) << log.Text();
}

}  // namespace
}  // namespace kvx_test
