// Captures from a fake V4L2 device through the camera-mode-0 engine and the
// real save handler, read back by ffprobe and ffmpeg: the files hold the
// frames counted, at the camera's size, in colours that survive the file's
// byte order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cameras/system/capture_file_support.h"
#include "cameras/system/v4l2_test_support.h"
#include "capture/uvc_convert.h"

namespace {

constexpr uint32_t W = 64;
constexpr uint32_t H = 48;
constexpr int Frames = 12;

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
        kvx_test::V4l2_Rig camera({device});
        Korvinex::v4l2_Processor& p = camera.Open();
        const std::string path =
            kvx_test::Capture_Frames(p, camera.state, Frames, c.output_format, folder.Path(), c.extension);
        ASSERT_FALSE(path.empty());
        const std::string probe = kvx_test::Probe_Video(path);
        EXPECT_EQ(probe.rfind("width=64\nheight=48\npix_fmt=" + std::string(c.pix_fmt), 0), 0u) << probe;
        EXPECT_NE(probe.find("\nnb_read_frames=" + std::to_string(Frames) + "\n"), std::string::npos) << probe;

        // The first frame decoded: the camera's frame, converted.
        std::vector<uint8_t> expected;
        if (c.fourcc == V4L2_PIX_FMT_YUYV) {
            expected.resize(W * H * 3);
            Korvinex::Convert_Yuyv(frame.data(), expected.data(), nullptr, W, H, 0, false);
        } else {
            expected = frame;  // Y16 samples, little-endian both ways
        }
        EXPECT_EQ(kvx_test::First_Frame(path, c.read_as, folder.Path()), expected);
    }
}

}  // namespace
