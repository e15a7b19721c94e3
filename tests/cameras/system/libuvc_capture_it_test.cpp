// Captures from fake USB video class cameras through the libuvc processor,
// the camera-mode-0 engine and the real save handler into SER files, read
// back by ffprobe and ffmpeg: each of the processor's formats arrives as the
// frames counted, at the camera's size, converted as the engine converts it.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <string>
#include <vector>

#include "cameras/system/capture_file_support.h"
#include "cameras/system/libuvc_test_support.h"
#include "capture/jpeg_fixture.h"
#include "capture/uvc_convert.h"

namespace {

constexpr uint16_t W = 64;
constexpr uint16_t H = 48;
constexpr int Frames = 12;

std::vector<uint8_t> Pattern(std::size_t bytes) {
    std::vector<uint8_t> frame(bytes);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 37 + i / 97) & 0xFF);
    return frame;
}

// Three bytes a pixel, red first, as TurboJPEG decodes the frame for the
// processor.
std::vector<uint8_t> Decoded(const std::vector<uint8_t>& jpeg) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(W) * H * 3);
    tjhandle handle = tjInitDecompress();
    EXPECT_EQ(tjDecompress2(handle, jpeg.data(), jpeg.size(), rgb.data(), W, 0, H, TJPF_RGB, TJFLAG_FASTDCT), 0);
    tjDestroy(handle);
    return rgb;
}

TEST(Libuvc_Capture, EveryFormatReadsBackFromSer) {
    struct Case {
        std::string fourcc;
        const char* pix_fmt;  // what ffprobe reports (16-bit: either byte order)
        const char* read_as;  // what ffmpeg decodes to for the comparison
    };
    const std::vector<Case> cases = {
        {"YUY2", "rgb24", "rgb24"},
        {"Y800", "gray", "gray"},
        {"BY8 ", "bayer_gbrg8", "bayer_gbrg8"},
        {"MJPG", "rgb24", "rgb24"},
        {"Y16 ", "gray16", "gray16le"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourcc);
        std::vector<uint8_t> frame;
        std::vector<uint8_t> expected;
        if (c.fourcc == "MJPG") {
            frame = kvx_test::Encode_Jpeg(Pattern(static_cast<std::size_t>(W) * H * 3), W, H);
            expected = Decoded(frame);
        } else if (c.fourcc == "YUY2") {
            frame = Pattern(static_cast<std::size_t>(W) * H * 2);
            expected.resize(static_cast<std::size_t>(W) * H * 3);
            Korvinex::Convert_Yuyv(frame.data(), expected.data(), nullptr, W, H, 0, false);
        } else {
            frame = Pattern(static_cast<std::size_t>(W) * H * (c.fourcc == "Y16 " ? 2 : 1));
            expected = frame;  // as delivered (16-bit: little-endian both ways)
        }
        kvx_test::Fake_Uvc_Device camera = kvx_test::Uvc_Camera(2, "Cam", c.fourcc, {{W, H}});
        camera.frame_gap_ms = 2;
        kvx_test::Repeat_Uvc_Frame(camera, frame);

        kvx_test::Scratch_Dir folder;
        kvx_test::Uvc_Rig rig({camera});
        Korvinex::libuvc_Processor& p = rig.Open();
        // Bayer frames are kept as the mosaic, in the camera's pattern.
        rig.state.debayer_mode = 0;
        rig.state.bayer_pattern = p.Get_Bayer_Pattern();
        const std::string path = kvx_test::Capture_Frames(p, rig.state, Frames, 3, folder.Path(), ".ser");
        ASSERT_FALSE(path.empty());
        const std::string probe = kvx_test::Probe_Video(path);
        EXPECT_EQ(probe.rfind("width=64\nheight=48\npix_fmt=" + std::string(c.pix_fmt), 0), 0u) << probe;
        EXPECT_NE(probe.find("\nnb_read_frames=" + std::to_string(Frames) + "\n"), std::string::npos) << probe;
        EXPECT_EQ(kvx_test::First_Frame(path, c.read_as, folder.Path()), expected);
        EXPECT_EQ(rig.cameras.Open_Handles(), 0) << "the capture thread closed the camera";
    }
}

}  // namespace
