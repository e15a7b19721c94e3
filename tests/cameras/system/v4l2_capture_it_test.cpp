// Captures from a fake V4L2 device through the camera-mode-0 engine and the
// real save handler, read back by ffprobe and ffmpeg: the files hold the
// frames counted, at the camera's size, in colours that survive the file's
// byte order.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cameras/system/v4l2_test_support.h"
#include "capture/engine_parts_fakes.h"
#include "capture/engine_test_support.h"
#include "capture/uvc_convert.h"
#include "capture/uvc_engine.h"
#include "core/records.h"
#include "output/file_maker.h"
#include "output/output_test_support.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t W = 64;
constexpr uint32_t H = 48;
constexpr int Frames = 12;


std::string Only_File(const std::string& folder, const std::string& extension) {
    std::string found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == extension) found = entry.path().string();
    return found;
}

TEST(V4l2_Capture, FramesLimitedCaptureReadsBackFromSerAndAvi) {
    struct Case {
        const char* name;
        uint32_t fourcc;
        int output_format;
        const char* extension;
        const char* pix_fmt;    // what ffprobe reports (16-bit: either byte order)
        const char* read_as;    // what ffmpeg decodes to for the comparison
    };
    const std::vector<Case> cases = {
        {"YUYV to SER", V4L2_PIX_FMT_YUYV, 3, ".ser", "rgb24", "rgb24"},
        {"YUYV to AVI", V4L2_PIX_FMT_YUYV, 0, ".avi", "bgr24", "rgb24"},
        {"Y16 to SER", V4L2_PIX_FMT_Y16, 3, ".ser", "gray16", "gray16le"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> frame(kvx_test::Fake_V4l2::Frame_Bytes(c.fourcc, W, H));
        for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 37 + i / 97) & 0xFF);
        kvx_test::Fake_Device device = kvx_test::V4l2_Camera(0, "Cam", "usb-1", c.fourcc, W, H);
        device.frame_gap_ms = 2;
        kvx_test::Repeat_Frame(device, frame);

        kvx_test::Scratch_Dir folder;
        kvx_test::File_Maker maker(folder.Path(), "Moon", c.extension);
        kvx_test::V4l2_Rig camera({device});
        Reply_Queue replies;
        kvx_test::Notice_Recorder window;
        kvx_test::Notice_Recorder capture_window;
        Korvinex::v4l2_Processor& p = camera.Open();
        p.Set_Camera_Mode(Korvinex::Camera_Mode_Uvc);
        Capture_State& state = camera.state;
        state.output_format = c.output_format;
        state.capture_mode = 0;
        state.frame_limit = Frames;
        {
            Korvinex::uvc_Engine engine(&window, &state, &p, &replies, 0);
            engine.Set_Capture_Window(&capture_window);
            engine.Init_Preview(nullptr, maker);
            state.capturing = true;
            state.running = true;
            std::thread thread([&] { engine.Main_Thread(); });
            const auto start = std::chrono::steady_clock::now();
            while (state.capturing.load() && std::chrono::steady_clock::now() - start < 10s)
                std::this_thread::sleep_for(5ms);
            state.running = false;
            thread.join();
            kvx_test::Pump_Events();
        }
        EXPECT_FALSE(state.capturing.load()) << "the frame limit ended the capture";
        EXPECT_TRUE(capture_window.Has(Korvinex::Event_Capture_Ended));

        const std::string path = Only_File(folder.Path(), c.extension);
        ASSERT_FALSE(path.empty());
        const auto probe = kvx_test::Run_Process({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                                  "-show_entries", "stream=width,height,pix_fmt,nb_read_frames", "-of",
                                                  "default=nw=1", path});
        ASSERT_EQ(probe.exit_code, 0) << probe.output;
        EXPECT_EQ(probe.output.rfind("width=64\nheight=48\npix_fmt=" + std::string(c.pix_fmt), 0), 0u)
            << probe.output;
        EXPECT_NE(probe.output.find("\nnb_read_frames=" + std::to_string(Frames) + "\n"), std::string::npos)
            << probe.output;

        // The first frame decoded: the camera's frame, converted.
        const std::string raw = folder.Path() + "/first.raw";
        const auto decode = kvx_test::Run_Process(
            {"ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", c.read_as, raw});
        ASSERT_EQ(decode.exit_code, 0) << decode.output;
        std::vector<uint8_t> expected;
        if (c.fourcc == V4L2_PIX_FMT_YUYV) {
            expected.resize(W * H * 3);
            Korvinex::Convert_Yuyv(frame.data(), expected.data(), nullptr, W, H, 0, false);
        } else {
            expected = frame;  // Y16 samples, little-endian both ways
        }
        EXPECT_EQ(kvx_test::Read_Bytes(raw), expected);
    }
}

}  // namespace
