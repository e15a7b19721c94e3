// The INDI camera from the server to the files: the camera client, the
// camera processor and the capture engine of camera mode 11, with the real
// save handler, stream the CCD simulator (16-bit mono) and the scripted
// colour camera (8-bit RGB) into every writer; the files are read back by
// ffprobe. Also the processor's control map and its refusals, and the
// engine's pause when the device's pixel format changes under it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/engine_parts_fakes.h"
#include "capture/engine_test_support.h"
#include "capture/indi_engine.h"
#include "indi/indi_cam.h"
#include "indi/indi_event_recorder.h"
#include "indi/indi_processor.h"
#include "indi/scripted_driver.h"
#include "output/file_maker.h"
#include "output/fits_processor.h"
#include "output/output_test_support.h"
#include "support/gui_support.h"
#include "support/indi_server.h"
#include "support/joined_thread.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;
using Korvinex::indi_Engine;
using Korvinex::indi_Processor;
using kvx_test::Indi_Test_Server;
using kvx_test::Scripted_Driver;

const char* const Colour_Scenario = R"({"devices": [{"name": "Colour Camera", "width": 64, "height": 48,
    "bits": 8, "cfa": "RGGB", "formats": [["RAW", "Raw 8"], ["RGB", "RGB 24"]], "format_on": 1,
    "exposure": [0.001, 10, 0.001], "exposure_value": 0.001}]})";


// A camera of a test's server, connected, with its processor opened for
// the given frame size.
struct Indi_Camera {
    Indi_Camera(const Indi_Test_Server& server, const std::string& device) : client(&window) {
        client.Connect_Server(server.Host(), server.Port());
        connected = kvx_test::Wait_Until(
            [&] { return client.getDevice(device.c_str()).getSwitch("CONNECTION").isValid(); });
        // As the camera panel does: a device connected already is watched,
        // which makes it define its properties for this client too.
        client.Set_Device_Name(device);
        if (client.Is_Device_Connected(device))
            client.Watch_Device(device);
        else
            client.Connect_Device(device);
        // Until the stream property, one of the last the drivers define, has come.
        connected = connected && kvx_test::Wait_Until([&] { return window.Count(INDI_Camera_Stream) > 0; });
    }

    indi_Processor& Open(uint16_t width, uint16_t height) {
        processor = std::make_unique<indi_Processor>(&client);
        processor->Set_Frame_Size(width, height, 1);
        processor->Open_Camera(0);
        processor->Discover_Pixel_Formats();
        processor->Discover_Resolutions();
        processor->Set_Capture_State(&state);
        processor->Set_Event_Target(Event_Target(&main_window));
        return *processor;
    }

    kvx_test::INDI_Event_Recorder window;
    Korvinex_INDI::indi_cam client;
    bool connected = false;
    Capture_State state;
    kvx_test::Notice_Recorder main_window;
    std::unique_ptr<indi_Processor> processor;
};

// Runs the engine until the capture has ended (or the limit), then stops it
// the way the main window does.
void Run_Engine(indi_Engine& engine, Indi_Camera& camera, std::chrono::seconds limit) {
    camera.state.running = true;
    kvx_test::Joined_Thread thread([&] { engine.Main_Thread(); }, [&] { camera.state.running = false; });
    const auto end = std::chrono::steady_clock::now() + limit;
    while (camera.state.capturing.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    camera.processor->End_Camera_Loop(1);
    camera.state.running = false;
    thread.Join();
    kvx_test::Pump_Events();
}

std::vector<std::string> Files(const std::string& folder, const std::string& extension) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == extension) found.push_back(entry.path().string());
    return found;
}

TEST(Indi_Stream, TenFramesOfEachCameraReachEveryWriter) {
    Scripted_Driver colour(Colour_Scenario);
    Indi_Test_Server server({"indi_simulator_ccd", colour.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    constexpr int Frames = 10;
    struct Case {
        const char* device;
        int width, height;
        int output_format;
        const char* extension;
        const char* pix_fmt;  // what ffprobe reports, 16-bit in either byte order; FITS: the planes
    };
    // The simulator makes about one image a second: its 16-bit frames go to
    // the formats that keep 16 bits, the scripted camera's to all of them.
    const Case cases[] = {
        {"CCD Simulator", 320, 240, 3, ".ser", "gray16"}, {"CCD Simulator", 320, 240, 5, ".fits", "1"},
        {"Colour Camera", 64, 48, 3, ".ser", "rgb24"},    {"Colour Camera", 64, 48, 0, ".avi", "bgr24"},
        {"Colour Camera", 64, 48, 2, ".bmp", "bgr24"},    {"Colour Camera", 64, 48, 4, ".tif", "rgb24"},
        {"Colour Camera", 64, 48, 6, ".png", "rgb24"},    {"Colour Camera", 64, 48, 5, ".fits", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.extension);
        Indi_Camera camera(server, c.device);
        ASSERT_TRUE(camera.connected);
        indi_Processor& processor = camera.Open(uint16_t(c.width), uint16_t(c.height));
        EXPECT_EQ(processor.Get_Camera_Mode(), Korvinex::Camera_Mode_Indi);
        EXPECT_EQ(processor.Get_Camera_Name(), c.device);

        kvx_test::Scratch_Dir folder;
        kvx_test::File_Maker maker(folder.Path(), "Indi", c.extension);
        kvx_test::Notice_Recorder capture_window;
        camera.state.output_format = c.output_format;
        camera.state.capture_mode = 0;
        camera.state.frame_limit = Frames;
        camera.state.adc_mapping = 1;
        {
            indi_Engine engine(&camera.main_window, &camera.state, &processor);
            engine.Set_Capture_Window(&capture_window);
            engine.Init_Preview(nullptr, maker);
            camera.state.capturing = true;
            Run_Engine(engine, camera, 60s);
        }
        EXPECT_FALSE(camera.state.capturing.load()) << "the frame limit ended the capture";
        ASSERT_TRUE(capture_window.Has(Korvinex::Event_Capture_Ended))
            << ::testing::PrintToString(capture_window.got) << ::testing::PrintToString(camera.main_window.got);

        const std::vector<std::string> files = Files(folder.Path(), c.extension);
        const bool one_file = c.output_format == 3 || c.output_format == 0;
        ASSERT_EQ(files.size(), one_file ? 1u : size_t(Frames));
        if (c.output_format == 5) {
            // ffprobe reads no three-plane FITS: the program's own reader does.
            Korvinex::FITS_Processor reader(true);
            std::vector<uint16_t> samples;
            int width = 0, height = 0, planes = 0, depth = 0;
            reader.Read_16(samples, width, height, planes, depth, files.front(), false);
            EXPECT_EQ(std::vector<int>({width, height, planes}),
                      std::vector<int>({c.width, c.height, std::stoi(c.pix_fmt)}));
            continue;
        }
        const auto probe = kvx_test::Run_Process({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                                  "-show_entries", "stream=width,height,pix_fmt,nb_read_frames", "-of",
                                                  "default=nw=1", files.front()});
        ASSERT_EQ(probe.exit_code, 0) << probe.output;
        EXPECT_EQ(probe.output.rfind("width=" + std::to_string(c.width) + "\nheight=" + std::to_string(c.height) +
                                         "\npix_fmt=" + c.pix_fmt,
                                     0),
                  0u)
            << probe.output;
        if (one_file)
            EXPECT_NE(probe.output.find("\nnb_read_frames=" + std::to_string(Frames) + "\n"), std::string::npos)
                << probe.output;
    }
}

TEST(Indi_Stream, TheEngineStopsFetchingWhenTheDevicesFormatChanges) {
    Scripted_Driver colour(Colour_Scenario);
    Indi_Test_Server server({colour.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    Indi_Camera camera(server, "Colour Camera");
    ASSERT_TRUE(camera.connected);
    camera.client.Set_Pixel_Format("Raw 8");
    ASSERT_TRUE(kvx_test::Wait_Until([&] { return camera.client.Get_Pixel_Format() == Korvinex_INDI::Pixel_Raw_8; }));
    indi_Processor& processor = camera.Open(64, 48);
    camera.state.debayer_mode = 0;  // the mosaic is shown as it is: one channel

    kvx_test::Fake_Maker maker;
    {
        indi_Engine engine(&camera.main_window, &camera.state, &processor);
        engine.Init_Preview(nullptr, maker);
        camera.state.running = true;
        kvx_test::Joined_Thread thread([&] { engine.Main_Thread(); }, [&] { camera.state.running = false; });
        std::this_thread::sleep_for(1500ms);
        camera.client.Set_Pixel_Format("RGB 24");
        std::this_thread::sleep_for(2500ms);
        processor.End_Camera_Loop(1);
        camera.state.running = false;
        thread.Join();
        kvx_test::Pump_Events();
    }
    EXPECT_GT(maker.preview.frames.size(), 3u) << "frames came before the change";
    for (const kvx_test::Taken_Frame& frame : maker.preview.frames) {
        ASSERT_EQ(frame.channels, 1) << "no RGB frame went into the RAW engine's buffers";
        ASSERT_EQ(frame.bit_width, 8);
    }
    int changes = 0;
    for (const kvx_test::Notice& n : camera.main_window.got) changes += n.id == indi_Engine::Event_Format_Changed;
    EXPECT_EQ(changes, 1) << "the change is told once";
}

TEST(Indi_Stream, ProcessorMapsControlsAndRefusesReadsAfterTheLoopEnds) {
    Indi_Test_Server server({"indi_simulator_ccd"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Indi_Camera camera(server, "CCD Simulator");
    ASSERT_TRUE(camera.connected);
    indi_Processor& processor = camera.Open(160, 120);

    // The generic control numbers the program uses, and two it does not.
    const std::pair<int, int> map[] = {{3, Korvinex_INDI::Control_Exposure}, {4, Korvinex_INDI::Control_Gain},
                                       {15, Korvinex_INDI::Control_Offset}, {24, Korvinex_INDI::Control_Cooler_Switch},
                                       {41, Korvinex::Indi_Control_Always_On}, {77, Korvinex::Indi_Control_Never},
                                       {2, Korvinex::Control_Not_Available}, {78, Korvinex::Control_Not_Available}};
    for (const auto& [generic, mapped] : map) EXPECT_EQ(processor.Map_Control_Id(generic), mapped) << generic;
    EXPECT_EQ(processor.Read_Control(Korvinex::Indi_Control_Always_On), 1);
    EXPECT_EQ(processor.Read_Control(Korvinex::Control_Not_Available), -9999);
    EXPECT_FALSE(processor.Is_Control_Available(Korvinex::Indi_Control_Never));

    EXPECT_EQ(processor.Get_Format_Count(), 1);
    EXPECT_EQ(processor.Get_Format_Label(0), "Mono");
    EXPECT_EQ(processor.Get_Format_Name(0), "Uncompressed");
    ASSERT_EQ(processor.Get_Resolution_Count(), 1);
    uint16_t width = 0, height = 0;
    processor.Get_Resolution(width, height, 0);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 1024);
    EXPECT_EQ(processor.Get_Max_Binning(), 1) << "binning is not offered while the program cannot set it";
    EXPECT_TRUE(processor.Is_16_Bit_Format());
    EXPECT_EQ(processor.Get_Adc_Bits(), 16);
    EXPECT_EQ(processor.Get_Live_Pixel_Format(), Korvinex_INDI::Pixel_Mono_16);
    EXPECT_EQ(processor.Get_Sdk_Version(), "INDI Client: 1.9.9");
    int64_t minimum = 0, maximum = 0, value = 0;
    int step = 0;
    EXPECT_TRUE(processor.Discover_Exposure_Range(value, minimum, maximum, step));
    EXPECT_EQ(minimum, 10000);
    EXPECT_EQ(maximum, 3600000000LL);

    // The frame read of the simulator's camera: one 16-bit frame of the size
    // the camera was opened with, the trim tracking its end points.
    processor.Set_Last_Live_Format(Korvinex_INDI::Pixel_Mono_16);
    uint16_t brightest = 0, dimmest = 0;
    processor.Set_Level_Outputs(&brightest, &dimmest);
    camera.state.endpoint_trim = true;
    uint16_t* frame = nullptr;
    bool got = false;
    for (int turn = 0; turn < 500 && !got; ++turn) {
        try {
            got = processor.Expose_Frame_16(&frame) == 1;
        } catch (int code) {
            ASSERT_EQ(code, -9998) << "no frame yet, not blocked";
            std::this_thread::sleep_for(10ms);
        }
    }
    std::unique_ptr<uint16_t[]> owned(frame);
    ASSERT_TRUE(got);
    EXPECT_LE(dimmest, brightest);
    EXPECT_NE(brightest, 65535) << "the end points are the frame's own";

    processor.End_Camera_Loop(1);
    for (int turn = 0; turn < 3; ++turn) {
        try {
            processor.Expose_Frame_16(&frame);
            ADD_FAILURE() << "a read went through after the loop ended";
        } catch (int code) {
            EXPECT_EQ(code, -9999);
        }
    }
    processor.Set_Exposure(20000);
    bool again = false;
    for (int turn = 0; turn < 500 && !again; ++turn) {
        try {
            again = processor.Expose_Frame_16(&frame) == 1;
        } catch (int code) {
            std::this_thread::sleep_for(10ms);
        }
    }
    EXPECT_TRUE(again) << "setting the exposure lets reads through again";
}

}  // namespace
