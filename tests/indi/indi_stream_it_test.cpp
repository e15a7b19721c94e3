// The INDI camera from the server to the files: the camera client, the
// camera processor and the capture engine of camera mode 11, with the real
// save handler, stream the CCD simulator (16-bit mono) and the scripted
// colour camera (8-bit RGB) into every writer; the files are read back by
// ffprobe. Also the processor's control map and its refusals, and the
// engine's pause when the device's pixel format changes under it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "indi/indi_test_clients.h"
#include "indi/scripted_driver.h"
#include "output/capture_log.h"
#include "output/capture_log_reading.h"
#include "output/file_maker.h"
#include "output/fits_processor.h"
#include "output/output_test_support.h"
#include "support/gui_support.h"
#include "support/fits_images.h"
#include "support/indi_server.h"
#include "support/joined_thread.h"
#include "support/process.h"
#include "support/temp_folder.h"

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
        // Once announced, as the camera panel offers it: the device can be
        // connected then.
        connected = window.Wait_For(INDI_Device_Added, device) != nullptr;
        // As the camera panel does: a device connected already is watched,
        // which makes it define its properties for this client too.
        client.Set_Device_Name(device);
        const bool watched = client.Is_Device_Connected(device);
        if (watched)
            client.Watch_Device(device);
        else
            client.Connect_Device(device);
        // Until the stream property, one of the last the drivers define, has
        // come; for a watched device, after the reconnection that watching
        // makes (the first definitions may still reach the client before it).
        connected = connected && kvx_test::Wait_Until([&] {
            bool reconnected = !watched;
            for (const Kvx_INDI_Event& e : window.All()) {
                if (e.GetId() == INDI_Camera_Lost) reconnected = true;
                if (reconnected && e.GetId() == INDI_Camera_Stream) return true;
            }
            return false;
        });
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

// A capture of `frames` frames in the output format, started as the capture
// window starts a frame-limited run, and run until it ends (or the limit).
void Run_Frame_Limited_Capture(Indi_Camera& camera, indi_Processor& processor, kvx_test::File_Maker& maker,
                               kvx_test::Notice_Recorder& capture_window, int output_format, int frames,
                               int adc_mapping) {
    camera.state.output_format = output_format;
    camera.state.capture_mode = 0;
    camera.state.frame_limit = frames;
    camera.state.adc_mapping = adc_mapping;
    indi_Engine engine(&camera.main_window, &camera.state, &processor);
    engine.Set_Capture_Window(&capture_window);
    engine.Init_Preview(nullptr, maker);
    camera.state.capturing = true;
    Run_Engine(engine, camera, 60s);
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
        Run_Frame_Limited_Capture(camera, processor, maker, capture_window, c.output_format, Frames, 1);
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
        if (one_file) {
            EXPECT_NE(probe.output.find("\nnb_read_frames=" + std::to_string(Frames) + "\n"), std::string::npos)
                << probe.output;
        }
    }
}

TEST(Indi_Stream, RedGreenAndBlueOfAnRgbCameraKeepTheirPlacesInEveryWriter) {
    // The scripted camera's three-plane images hold red, green and blue with
    // green 70 above red and blue 70 above green (modulo 256) in every
    // pixel; each file's first frame, decoded by ffmpeg into red, green and
    // blue, must show the same.
    Scripted_Driver colour(Colour_Scenario);
    Indi_Test_Server server({colour.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    struct Case {
        int output_format;
        const char* extension;
    };
    const Case cases[] = {{0, ".avi"}, {2, ".bmp"}, {3, ".ser"}, {4, ".tif"}, {6, ".png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        Indi_Camera camera(server, "Colour Camera");
        ASSERT_TRUE(camera.connected);
        indi_Processor& processor = camera.Open(64, 48);
        kvx_test::Scratch_Dir folder;
        kvx_test::File_Maker maker(folder.Path(), "Indi", c.extension);
        kvx_test::Notice_Recorder capture_window;
        Run_Frame_Limited_Capture(camera, processor, maker, capture_window, c.output_format, 2, 0);
        ASSERT_TRUE(capture_window.Has(Korvinex::Event_Capture_Ended));
        const std::vector<std::string> files = Files(folder.Path(), c.extension);
        ASSERT_FALSE(files.empty());
        const std::string raw = folder.Path() + "/frame.rgb";
        const auto decoded = kvx_test::Run_Process({"ffmpeg", "-v", "error", "-i", files.front(), "-frames:v", "1",
                                                    "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
        ASSERT_EQ(decoded.exit_code, 0) << decoded.output;
        const std::vector<uint8_t> rgb = kvx_test::Read_Bytes(raw);
        ASSERT_EQ(rgb.size(), 64u * 48u * 3u);
        for (size_t i = 0; i < rgb.size(); i += 3) {
            ASSERT_EQ(uint8_t(rgb[i + 1] - rgb[i]), 70) << "pixel " << i / 3 << ": red and blue exchanged";
            ASSERT_EQ(uint8_t(rgb[i + 2] - rgb[i + 1]), 70) << "pixel " << i / 3;
        }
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

TEST(Indi_Stream, ImagesTheClientRefusesAreToldToTheUserOnceAndTheStreamGoesOn) {
    // A good image, five the client cannot use (of another size, of
    // another format, not a FITS file, tile-compressed ones with a tile of
    // width 0 and a tile claiming 4 GB), then good ones.
    kvx_test::Temp_Folder folder;
    std::string packed;
    for (const kvx_test::Hostile_Fits& h : kvx_test::Hostile_Tiled_Fits(BYTE_IMG)) {
        if (h.name != "ZTILE1 0" && h.name != "tile of 4 GB") continue;
        const std::string path = folder.Path() + "/" + std::to_string(packed.size()) + ".fits.fz";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(h.bytes.data()), std::streamsize(h.bytes.size()));
        packed += R"(, "file:)" + path + R"(")";
    }
    Scripted_Driver driver(R"({"devices": [{"name": "Mixed Camera", "width": 16, "height": 10, "bits": 8,
        "exposure": [0.001, 10, 0.001], "exposure_value": 0.001,
        "images": ["normal", "larger", "jpeg", "not_fits")" + packed + R"(, "normal"]}]})");
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    Indi_Camera camera(server, "Mixed Camera");
    ASSERT_TRUE(camera.connected);
    indi_Processor& processor = camera.Open(16, 10);
    processor.Set_Last_Live_Format(Korvinex_INDI::Pixel_Mono_8);
    uint8_t* frame = nullptr;
    int frames = 0;
    for (int turn = 0; turn < 2000 && frames < 3; ++turn) {
        try {
            frames += processor.Expose_Frame_8(&frame);
        } catch (int code) {
            ASSERT_EQ(code, -9998);
            std::this_thread::sleep_for(5ms);
        }
    }
    std::unique_ptr<uint8_t[]> owned(frame);
    EXPECT_EQ(frames, 3) << "the stream went on past the refused images";
    kvx_test::Pump_Events();
    std::vector<std::string> told;
    for (const kvx_test::Notice& n : camera.main_window.got)
        if (n.id == Korvinex::Event_Warning) told.push_back(n.text);
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    EXPECT_NE(told[0].find("32 x 18 does not match the frame of 16 x 10"), std::string::npos) << told[0];
}

TEST(Indi_Stream, CompressedImagesOfTheSimulatorReachThePreviewAndAreCapturedAsFits) {
    Indi_Test_Server server({"indi_simulator_ccd"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Indi_Camera camera(server, "CCD Simulator");
    ASSERT_TRUE(camera.connected);
    // The driver's compression switch, as the camera panel offers it: the
    // images come as tile-compressed FITS (".fits.fz") from then on.
    kvx_test::Send_Switch(camera.client, "CCD Simulator", "CCD_COMPRESSION", "INDI_ENABLED");
    ASSERT_TRUE(kvx_test::Wait_Until([&] {
        const INDI::PropertySwitch compression = camera.client.getDevice("CCD Simulator").getSwitch("CCD_COMPRESSION");
        return compression.isValid() && compression.getState() == IPS_OK && compression.findOnSwitch() != nullptr &&
               compression.findOnSwitch()->isNameMatch("INDI_ENABLED");
    }));
    indi_Processor& processor = camera.Open(320, 240);

    constexpr int Frames = 3;
    kvx_test::Scratch_Dir folder;
    kvx_test::File_Maker maker(folder.Path(), "Indi", ".fits");
    kvx_test::Notice_Recorder capture_window;
    Run_Frame_Limited_Capture(camera, processor, maker, capture_window, 5, Frames, 1);
    ASSERT_TRUE(capture_window.Has(Korvinex::Event_Capture_Ended))
        << ::testing::PrintToString(capture_window.got) << ::testing::PrintToString(camera.main_window.got);
    EXPECT_FALSE(camera.main_window.Has(Korvinex::Event_Warning)) << "no image was refused";
    ASSERT_GE(maker.preview.frames.size(), size_t(Frames));
    for (const kvx_test::Taken_Frame& frame : maker.preview.frames) {
        ASSERT_EQ(frame.samples.size(), 320u * 240u);
        ASSERT_TRUE(frame.sixteen);
    }
    const std::vector<std::string> files = Files(folder.Path(), ".fits");
    ASSERT_EQ(files.size(), size_t(Frames));
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const auto verified = kvx_test::Run_Process({"fitsverify", "-q", "-e", file});
        EXPECT_EQ(verified.exit_code, 0) << verified.output;
        EXPECT_NE(verified.output.find("verification OK"), std::string::npos) << verified.output;
        Korvinex::FITS_Processor reader(true);
        std::vector<uint16_t> samples;
        int width = 0, height = 0, planes = 0, depth = 0;
        reader.Read_16(samples, width, height, planes, depth, file, false);
        EXPECT_EQ(std::vector<int>({width, height, planes, depth}), std::vector<int>({320, 240, 1, 16}));
    }
}

// The real save handler and capture log.
class Logging_File_Maker : public kvx_test::File_Maker {
public:
    using File_Maker::File_Maker;
    std::unique_ptr<Korvinex::Capture_Log_Port> Make_Capture_Log(Capture_State* state,
                                                                 Korvinex::Cam_Processor* processor) override {
        return std::make_unique<Korvinex::Capture_Log>(state, &settings, processor, Korvinex::Calibration_Masters{},
                                                       Korvinex::Mount_Target{}, nullptr);
    }
};

TEST(Indi_Stream, ACaptureWhoseServerStopsLeavesItsWholeLogWithTheFramesSaved) {
    // The log reads the settings database of a home of the test's own.
    kvx_test::Scratch_Dir home;
    std::filesystem::create_directories(home.Path() + "/.Korvinex");
    const char* old_home = std::getenv("HOME");
    const std::string kept_home = old_home != nullptr ? old_home : "";
    setenv("HOME", home.Path().c_str(), 1);
    struct Home_Back {
        std::string path;
        ~Home_Back() { path.empty() ? unsetenv("HOME") : setenv("HOME", path.c_str(), 1); }
    } home_back{kept_home};

    Indi_Test_Server server({"indi_simulator_ccd"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Indi_Camera camera(server, "CCD Simulator");
    ASSERT_TRUE(camera.connected);
    indi_Processor& processor = camera.Open(320, 240);

    kvx_test::Scratch_Dir folder;
    Logging_File_Maker maker(folder.Path(), "Indi", ".ser");
    kvx_test::Notice_Recorder capture_window;
    camera.state.output_format = 3;
    camera.state.capture_mode = 0;
    camera.state.adc_mapping = 1;
    {
        indi_Engine engine(&camera.main_window, &camera.state, &processor);
        engine.Set_Capture_Window(&capture_window);
        engine.Init_Preview(nullptr, maker);
        camera.state.capturing = true;
        camera.state.running = true;
        std::thread thread([&] { engine.Main_Thread(); });
        const auto saved = [&] {
            int count = 0;
            for (const kvx_test::Notice& n : capture_window.got)
                if (n.id == Korvinex::Event_Frames_Saved) count = std::max(count, n.value);
            return count;
        };
        // Four frames, then the server goes away under the running capture,
        // and the camera loop is ended as the main window ends it then.
        const bool four = kvx_test::Pump_Until([&] { return saved() >= 4; }, 60s);
        server.Stop();
        const bool gone = kvx_test::Pump_Until([&] { return !camera.client.Is_Server_Connected(); }, 10s);
        processor.End_Camera_Loop(1);
        camera.state.running = false;
        thread.join();
        kvx_test::Pump_Events();
        ASSERT_TRUE(four) << "frames saved: " << saved();
        ASSERT_TRUE(gone);
        ASSERT_TRUE(camera.state.capture_log_written.load());
    }
    EXPECT_FALSE(camera.main_window.Has(Korvinex::Event_Warning)) << ::testing::PrintToString(camera.main_window.got);

    const std::vector<std::string> sers = Files(folder.Path(), ".ser");
    ASSERT_EQ(sers.size(), 1u);
    const std::vector<uint8_t> ser = kvx_test::Read_Bytes(sers[0]);
    ASSERT_GE(ser.size(), 42u);
    const uint32_t in_file = kvx_test::LE32(ser, 38);
    EXPECT_GE(in_file, 4u);
    const std::vector<std::string> logs = Files(folder.Path(), ".txt");
    ASSERT_EQ(logs.size(), 1u);
    std::vector<std::string> lines;
    std::ifstream in(logs[0]);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Every section to the last, with the camera's pixel size as it gave it
    // at the start and the frames the file holds.
    kvx_test::Expect_Log_Values(kvx_test::Log_Values(lines), {{"Camera Name", "CCD Simulator"},
                                                              {"Pixel Size", "5.2 x 5.2 ( micrometres )"},
                                                              {"Resolution", "320 x 240"},
                                                              {"Frames Captured", std::to_string(in_file)},
                                                              {"Realtime Calibration", "NOT ACTIVE"}});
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
