// The camera-mode-0 engine on its capture thread with the V4L2 processor and
// a fake device: what the preview and the file receive in each pixel format
// and output format, greyscale, integration, the start-up delay, failed
// fetches and stopping a stream that delivers nothing.
#include "capture/uvc_engine.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cameras/system/v4l2_test_support.h"
#include "capture/engine_parts_fakes.h"
#include "capture/engine_test_support.h"
#include "capture/frame_flip.h"
#include "capture/jpeg_fixture.h"
#include "capture/uvc_convert.h"
#include "support/log_capture.h"

namespace {

using namespace std::chrono_literals;
using Korvinex::uvc_Engine;
using kvx_test::Fake_Device;
using kvx_test::Notice_Recorder;
using Clock = std::chrono::steady_clock;

// Tests done() before looking at the clock, so a condition that already holds succeeds even with a
// zero limit. Past the limit it returns false instead of failing, which lets the caller put it in
// ASSERT_TRUE and leave the test.
template <class Condition>
bool Wait_For(Condition done, std::chrono::milliseconds limit = 5000ms) {
    const auto start = Clock::now();
    while (!done()) {
        if (Clock::now() - start > limit) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Both sizes stay even: YUYV shares one chroma pair between two columns, and YU12 shares it
// between two rows as well.
constexpr uint32_t W = 40;  // wide enough for the vector steps
constexpr uint32_t H = 4;

// A device at /dev/video0 that delivers the same frame again and again.
Fake_Device Device(uint32_t fourcc, const std::vector<uint8_t>& frame) {
    Fake_Device d = kvx_test::V4l2_Camera(0, "Cam", "usb-1", fourcc, W, H);
    d.frame_gap_ms = 2;
    kvx_test::Repeat_Frame(d, frame);
    return d;
}

// The engine holds pointers to the window, the state, the processor and the replies, and its
// preview comes from the maker. It is declared after them so that it is destroyed first.
struct Uvc_Rig {
    kvx_test::V4l2_Rig camera;
    Reply_Queue replies;
    Notice_Recorder window;
    Notice_Recorder capture_window;
    kvx_test::Fake_Maker maker;
    std::unique_ptr<uvc_Engine> engine;
    std::thread thread;

    explicit Uvc_Rig(const Fake_Device& device) : camera({device}) {}
    // A test that leaves early on a failed ASSERT still has a running thread here. Destroying a
    // joinable std::thread would terminate the whole program.
    ~Uvc_Rig() { Stop(); }

    Capture_State& State() { return camera.state; }

    // Opens the camera and sets its mode before asking for Is_Raw_Bayer, and stores the answer
    // before the engine is constructed. Tests put the output format, flip and greyscale into
    // State() before this call.
    uvc_Engine& Make(int startup_delay_s = 0) {
        Korvinex::v4l2_Processor& p = camera.Open();
        p.Set_Camera_Mode(Korvinex::Camera_Mode_Uvc);
        // What the main window sets for a raw camera.
        State().raw_bayer = p.Is_Raw_Bayer();
        engine = std::make_unique<uvc_Engine>(&window, &State(), &p, &replies, startup_delay_s);
        engine->Set_Capture_Window(&capture_window);
        engine->Init_Preview(nullptr, maker);
        return *engine;
    }
    // Needs Make first, since the thread uses engine at once. The running flag is raised before
    // the thread exists; raised inside it, the flag could undo a Stop that came early.
    void Start() {
        State().running = true;
        thread = std::thread([this] { engine->Main_Thread(); });
    }
    // Counts what the device handed out, not what the engine finished, so the last counted frame
    // may still be in work. The tests therefore call Stop before they read the maker's records.
    bool Wait_Frames(uint64_t frames, std::chrono::milliseconds limit = 5000ms) {
        return Wait_For([&] { return camera.devices.Frames_Delivered(0) >= frames; }, limit);
    }
    // May be called twice: after the join the thread is no longer joinable, so the destructor's
    // call returns at once. The flag has to drop before the join, or the join would wait for a
    // loop that goes on. Pumping afterwards hands the thread's last notices to the recorders.
    void Stop() {
        if (!thread.joinable()) return;
        State().running = false;
        thread.join();
        kvx_test::Pump_Events();
    }
};

// Gives a repeatable frame whose neighbouring bytes differ, so a shifted or mirrored pixel shows.
// Seed 1 starts 31, 104, 177, 250, 67. The i >> 3 term keeps the sequence from repeating after 256
// bytes: index 256 comes out 32 above index 0, modulo 256.
std::vector<uint8_t> Pattern(std::size_t n, unsigned seed) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 73 + seed * 31 + (i >> 3)) & 0xFF);
    return v;
}

// The fakes record samples as 16-bit numbers whatever the depth. Bytes keep their value here, so
// 200 stays 200 and is not scaled up.
std::vector<uint16_t> Widen(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::vector<uint8_t> Jpeg(const std::vector<uint8_t>& rgb) { return kvx_test::Encode_Jpeg(rgb, W, H); }

// Every format reaches the preview converted, flipped and in the byte order
// of the output format, and the file gets the buffer its colour mode saves.
TEST(Uvc_Engine, EveryFormatReachesThePreviewAndTheFileInTheOutputsOrder) {
    // The rows describe an unflipped, red-first frame. The two channel counts differ for Bayer,
    // where the preview gets three channels and the file keeps the one-channel mosaic.
    struct Case {
        const char* name;
        uint32_t fourcc;
        int channels_shown;
        int bit_width;
        int file_channels;
        int ser_colour_id;  // for SER; AVI files get the same but the BGR pattern
    };
    const std::vector<Case> cases = {
        {"GREY", V4L2_PIX_FMT_GREY, 1, 8, 1, 0},
        {"YUYV", V4L2_PIX_FMT_YUYV, 3, 8, 3, 100},
        {"YU12", V4L2_PIX_FMT_YUV420, 3, 8, 3, 100},
        {"RGB565", V4L2_PIX_FMT_RGB565, 3, 8, 3, 100},
        {"Y16", V4L2_PIX_FMT_Y16, 1, 16, 1, 0},
        {"RGGB", V4L2_PIX_FMT_SRGGB8, 3, 8, 1, 8},
        {"GBRG", V4L2_PIX_FMT_SGBRG8, 3, 8, 1, 10},
        {"GRBG", V4L2_PIX_FMT_SGRBG8, 3, 8, 1, 9},
        {"BGGR", V4L2_PIX_FMT_SBGGR8, 3, 8, 1, 11},
    };
    for (const Case& c : cases) {
        // One value from each side of the blue_first test below: 0 is blue first, 3 is red first.
        for (int output_format : {0, 3}) {
            for (int flip : {0, 1}) {
                SCOPED_TRACE(std::string(c.name) + " output " + std::to_string(output_format) + " flip " +
                             std::to_string(flip));
                const std::size_t pixels = W * H;
                const std::vector<uint8_t> frame =
                    Pattern(kvx_test::Fake_V4l2::Frame_Bytes(c.fourcc, W, H), c.fourcc & 0xFF);
                Uvc_Rig rig(Device(c.fourcc, frame));
                rig.State().output_format = output_format;
                rig.State().flip_mode = flip;
                rig.Make();
                rig.State().capturing = true;
                rig.Start();
                ASSERT_TRUE(rig.Wait_Frames(4));
                rig.Stop();

                const bool blue_first = output_format <= 2;
                std::vector<uint16_t> shown;  // what the preview must have
                std::vector<uint16_t> saved;
                const int code = Korvinex::V4l2_Format_Code(c.fourcc);
                std::vector<uint8_t> rgb(pixels * 3);
                std::vector<uint8_t> mono(pixels);
                // The expected samples come from calling the conversion functions directly. What
                // is compared is therefore whether the engine applies the right conversion, flip
                // and colour order to a format, not the colour arithmetic.
                switch (code) {
                    case Korvinex::Uvc_Format::Yuyv:
                        Korvinex::Convert_Yuyv(frame.data(), rgb.data(), nullptr, W, H, flip, blue_first);
                        shown = saved = Widen(rgb);
                        break;
                    case Korvinex::Uvc_Format::Yu12:
                        Korvinex::Convert_Yu12(frame.data(), rgb.data(), nullptr, W, H, flip, blue_first);
                        shown = saved = Widen(rgb);
                        break;
                    case Korvinex::Uvc_Format::Rgb565: {
                        std::vector<uint16_t> words(pixels);
                        // Copied into real 16-bit storage, since reading the byte vector through a
                        // uint16_t pointer would break the aliasing rules.
                        std::memcpy(words.data(), frame.data(), pixels * 2);
                        Korvinex::Convert_Rgb565(words.data(), rgb.data(), W, H, flip, blue_first);
                        shown = saved = Widen(rgb);
                        break;
                    }
                    case Korvinex::Uvc_Format::Grey16: {
                        std::vector<uint16_t> words(pixels);
                        std::memcpy(words.data(), frame.data(), pixels * 2);
                        shown.resize(pixels);
                        // A pixel size of 2 moves both bytes of a sample together. With size 1 and
                        // twice the width, mirroring would also exchange the bytes inside each
                        // sample.
                        Korvinex::Flip_Copy(reinterpret_cast<const uint8_t*>(words.data()),
                                            reinterpret_cast<uint8_t*>(shown.data()), W, H, 2, flip);
                        saved = shown;
                        break;
                    }
                    default:  // grey and Bayer: the flipped bytes; the fake demosaic spreads them
                        Korvinex::Flip_Copy(frame.data(), mono.data(), W, H, 1, flip);
                        saved = Widen(mono);
                        shown = c.channels_shown == 1 ? saved : std::vector<uint16_t>();
                        // Each mosaic byte is expected three times in a row: mono values 7 and 9
                        // become 7, 7, 7, 9, 9, 9.
                        if (c.channels_shown == 3)
                            for (std::size_t i = 0; i < pixels * 3; ++i) shown.push_back(mono[i / 3]);
                        break;
                }

                ASSERT_FALSE(rig.maker.preview.frames.empty());
                // The device repeats one frame, so it doesn't matter which delivery was the last
                // to be processed before the stop.
                const kvx_test::Taken_Frame& taken = rig.maker.preview.frames.back();
                EXPECT_EQ(taken.channels, c.channels_shown);
                EXPECT_EQ(taken.bit_width, c.bit_width);
                EXPECT_EQ(taken.samples, shown);

                ASSERT_EQ(rig.maker.save.handlers.size(), 1u);
                const kvx_test::Handler_History& file = rig.maker.save.handlers[0];
                EXPECT_EQ(file.setup.channels, c.file_channels);
                EXPECT_EQ(file.setup.bit_depth, c.bit_width);
                // The pattern follows the format; mirroring exchanges the
                // columns, and for the blue-first files the demosaic is
                // given the pattern with red and blue exchanged.
                int ser = c.ser_colour_id;
                // The tables are indexed by the SER id, and the zeros fill the places below 8 that
                // no Bayer row uses. RGGB (8) mirrored becomes GRBG (9), and with blue first that
                // becomes GBRG (10).
                if (Korvinex::Uvc_Format::Is_Bayer(code)) {
                    const int mirrored[] = {0, 0, 0, 0, 0, 0, 0, 0, 9, 8, 11, 10};
                    const int swapped[] = {0, 0, 0, 0, 0, 0, 0, 0, 11, 10, 9, 8};
                    if (flip == 1) ser = mirrored[ser];
                    if (blue_first) ser = swapped[ser];
                }
                EXPECT_EQ(file.setup.ser_colour_id, ser);
                ASSERT_FALSE(file.frames.empty());
                EXPECT_EQ(file.frames.back(), saved);
            }
        }
    }
}

TEST(Uvc_Engine, JpegFramesAreShownAndSavedInTheOutputsOrder) {
    // JPEG is lossy, so the picture is one flat colour and the decoded samples are compared within
    // 4 levels.
    std::vector<uint8_t> rgb(W * H * 3);
    for (std::size_t i = 0; i < W * H; ++i) {
        rgb[3 * i] = 200;  // red
        rgb[3 * i + 1] = 90;
        rgb[3 * i + 2] = 30;
    }
    for (int output_format : {0, 3}) {
        SCOPED_TRACE(output_format);
        Uvc_Rig rig(Device(V4L2_PIX_FMT_MJPEG, Jpeg(rgb)));
        // The control is added before Make, because the quality is expected to be 100 as soon as
        // Make returns.
        rig.camera.devices.Change(0, [](Fake_Device& d) {
            d.controls[V4L2_CID_JPEG_COMPRESSION_QUALITY] = {1, 100, 75, 75, 0};
        });
        rig.State().output_format = output_format;
        rig.Make();
        EXPECT_EQ(rig.camera.devices.Control_Value(0, V4L2_CID_JPEG_COMPRESSION_QUALITY), 100)
            << "the engine asks for the best quality";
        rig.State().capturing = true;
        rig.Start();
        ASSERT_TRUE(rig.Wait_Frames(3));
        rig.Stop();
        const auto& taken = rig.maker.preview.frames.back();
        ASSERT_EQ(taken.channels, 3);
        // Blue first puts 30 at the front and 200 at the end of the pixel data; red first is the
        // reverse. Hence 230 - first for the last sample.
        const int first = output_format <= 2 ? 30 : 200;
        EXPECT_NEAR(taken.samples[0], first, 4);
        EXPECT_NEAR(taken.samples[1], 90, 4);
        EXPECT_NEAR(taken.samples.back(), 230 - first, 4);
        // Needs no tolerance, as it compares the saved frame with the shown one and both stem from
        // the same JPEG.
        EXPECT_EQ(rig.maker.save.handlers.at(0).frames.back(), taken.samples);
    }
}

TEST(Uvc_Engine, GreyscaleShowsAndSavesTheLuma) {
    const std::vector<uint8_t> frame = Pattern(W * H * 2, 5);
    Uvc_Rig rig(Device(V4L2_PIX_FMT_YUYV, frame));
    rig.State().greyscale = true;
    rig.State().flip_mode = 2;
    rig.State().output_format = 3;
    rig.Make();
    rig.State().capturing = true;
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(4));
    rig.Stop();
    std::vector<uint8_t> luma(W * H);
    // In YUYV the even bytes are luma and the odd ones chroma, so the luma of pixel i is byte 2 *
    // i and no colour conversion is involved.
    for (std::size_t i = 0; i < W * H; ++i) luma[i] = frame[2 * i];
    std::vector<uint8_t> flipped(W * H);
    Korvinex::Flip_Copy(luma.data(), flipped.data(), W, H, 1, 2);
    const auto& taken = rig.maker.preview.frames.back();
    EXPECT_EQ(taken.channels, 1);
    EXPECT_EQ(taken.samples, Widen(flipped));
    const auto& file = rig.maker.save.handlers.at(0);
    EXPECT_EQ(file.setup.channels, 1);
    EXPECT_EQ(file.setup.ser_colour_id, 0);
    EXPECT_EQ(file.frames.back(), Widen(flipped));
    const uint8_t* current = rig.engine->Get_Frame_8(false);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(current, current + W * H), flipped) << "the histogram's frame too";
}

TEST(Uvc_Engine, IntegrationOnlyWhereTheFrameCanBeIntegrated) {
    {
        Uvc_Rig rig(Device(V4L2_PIX_FMT_Y16, Pattern(W * H * 2, 1)));
        rig.Make();
        // The refusal must also leave the integration flag clear, or the rest of the program would
        // take integration to be running.
        EXPECT_THROW(rig.engine->Start_Integration(4), std::runtime_error) << "16-bit frames are not integrated";
        EXPECT_FALSE(rig.State().integration.load());
    }
    {
        Uvc_Rig rig(Device(V4L2_PIX_FMT_YUYV, Pattern(W * H * 2, 1)));
        rig.Make();
        rig.engine->Start_Integration(4);
        rig.Start();
        ASSERT_TRUE(rig.Wait_Frames(5));
        rig.Stop();
        // Five frames were delivered, but the stop may come before the last of them are added, so
        // three are enough.
        EXPECT_GE(rig.maker.integration.frames_added, 3);
        // Three channels, because YUYV is integrated after its conversion to colour.
        EXPECT_EQ(rig.maker.integration.calls.at(1), "Allocate 40x4x3");
    }
}

TEST(Uvc_Engine, StartupDelayHoldsTheFirstFetchAndEndsWithAStop) {
    {
        Uvc_Rig rig(Device(V4L2_PIX_FMT_GREY, Pattern(W * H, 1)));
        rig.Make(1);
        // Taken before the thread starts, so the measured time contains the whole delay. The bound
        // of 950 ms leaves a little room below the full second.
        const auto start = Clock::now();
        rig.Start();
        ASSERT_TRUE(rig.Wait_Frames(1, 10000ms));
        EXPECT_GE(Clock::now() - start, 950ms);
        EXPECT_TRUE(rig.camera.devices.Streaming(0)) << "the delay comes after streaming started";
    }
    {
        Uvc_Rig rig(Device(V4L2_PIX_FMT_GREY, Pattern(W * H, 1)));
        // The delay is far longer than the 2 s allowed for Stop, so the test passes only if the
        // wait itself notices that running was cleared.
        rig.Make(30);
        rig.Start();
        std::this_thread::sleep_for(100ms);
        const auto start = Clock::now();
        rig.Stop();
        EXPECT_LT(Clock::now() - start, 2s);
        EXPECT_EQ(rig.camera.devices.Frames_Delivered(0), 0u);
    }
}

TEST(Uvc_Engine, FailedFetchesPauseAndNeverEndTheLoop) {
    kvx_test::Log_File_Capture log;
    Uvc_Rig rig(Device(V4L2_PIX_FMT_GREY, Pattern(W * H, 1)));
    // Set before the thread starts, so that the first fetch already fails.
    rig.camera.devices.Change(0, [](Fake_Device& d) { d.dqbuf_errno = EIO; });
    rig.Make();
    rig.Start();
    const auto attempts = [&] { return rig.camera.devices.Count("DQBUF"); };
    ASSERT_TRUE(Wait_For([&] { return attempts() >= 1; }, 30s));
    // The attempts counted between two looks were made between them.
    const auto from = Clock::now();
    const int before = attempts();
    ASSERT_TRUE(Wait_For([&] { return attempts() >= before + 2; }, 30s)) << "the loop goes on after a failure";
    const int after = attempts();
    const auto to = Clock::now();
    // The division rounds down and the 1 covers an attempt right at the start of the window: 250
    // ms allow at most 2 + 1 = 3 attempts. A loop that retried without a pause would go far beyond
    // that.
    EXPECT_LE(after - before, (to - from) / 100ms + 1) << "each failure costs 100 ms";
    // The error is cleared while the loop runs, so the frames that follow show that it recovers
    // without a restart.
    rig.camera.devices.Change(0, [](Fake_Device& d) { d.dqbuf_errno = 0; });
    ASSERT_TRUE(rig.Wait_Frames(3));
    rig.Stop();
    EXPECT_GE(log.Count(std::string("[UVC_ENGINE] Exposure failed: ") + std::strerror(EIO)), 2);
    EXPECT_FALSE(rig.window.Has(Korvinex::Event_Critical_Error));
    EXPECT_FALSE(rig.maker.preview.frames.empty());
}

TEST(Uvc_Engine, AStreamThatDeliversNothingStillStops) {
    Fake_Device d = Device(V4L2_PIX_FMT_YUYV, Pattern(W * H * 2, 1));
    d.hold_frames = true;
    Uvc_Rig rig(d);
    rig.Make();
    rig.Start();
    ASSERT_TRUE(Wait_For([&] { return rig.camera.devices.Streaming(0); }));
    // Gives the loop time to get into its wait for a frame, so that the stop meets it there.
    std::this_thread::sleep_for(200ms);
    const auto start = Clock::now();
    rig.Stop();
    EXPECT_LT(Clock::now() - start, 1s);
    // Checked after the join, so streaming must have been switched off and the device closed by
    // the capture thread before it ended.
    EXPECT_FALSE(rig.camera.devices.Streaming(0));
    EXPECT_EQ(rig.camera.devices.Open_Descriptors(), 0) << "the camera was closed";
    EXPECT_EQ(rig.window.got.back().id, Korvinex::Event_Thread_Ended);
}

TEST(Uvc_Engine, AFormatWithoutACodeIsReportedNotFetched) {
    Fake_Device d = Device(V4L2_PIX_FMT_NV12, Pattern(W * H * 2, 1));
    Uvc_Rig rig(d);
    rig.Make();
    rig.Start();
    // A fixed pause, as there is no frame to wait for. It gives a wrong fetch the chance to show
    // up in the count below.
    std::this_thread::sleep_for(100ms);
    rig.Stop();
    EXPECT_TRUE(rig.window.Has(Korvinex::Event_Unsupported_Format));
    EXPECT_EQ(rig.camera.devices.Count("DQBUF"), 0);
}

}  // namespace
