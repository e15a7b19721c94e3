// The V4L2 processor on a real kernel device: a v4l2loopback node fed by
// ffmpeg's test source. Runs where the module is loaded, or can be loaded
// (as root with modprobe); elsewhere it is skipped with the reason.
#include "cameras/system/v4l2_processor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "capture/capture_state.h"
#include "capture/uvc_convert.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Passed to modprobe only when the fixture loads the module itself. Loopback_Node does not look at
// it, so a device already there under another label is used too.
const char* const Card_Label = "Kvx Loopback Test";

// The node of a loopback device ("/dev/video7"), or "" for none.
std::string Loopback_Node() {
    // Only devices without hardware behind them appear in this sysfs folder, so a plugged-in
    // webcam is not mistaken for the loopback.
    const fs::path virtual_nodes = "/sys/devices/virtual/video4linux";
    std::error_code error;
    if (!fs::is_directory(virtual_nodes, error)) return "";
    for (const auto& entry : fs::directory_iterator(virtual_nodes, error)) {
        const std::string name = entry.path().filename().string();
        // The sysfs entry can show up before the node under /dev does, so both must be there.
        if (name.rfind("video", 0) == 0 && fs::exists("/dev/" + name)) return "/dev/" + name;
    }
    return "";
}

// Finds or makes the loopback node before the test, and afterwards undoes only what it did itself.
// A skip in SetUp keeps the test body from running, but TearDown still runs.
class V4l2_Loopback : public ::testing::Test {
protected:
    void SetUp() override {
        node_ = Loopback_Node();
        if (!node_.empty()) return;
        if (geteuid() != 0) GTEST_SKIP() << "no v4l2loopback device, and loading the module needs root";
        const auto load = kvx_test::Run_Process(
            {"modprobe", "v4l2loopback", "devices=1", "exclusive_caps=1", std::string("card_label=") + Card_Label},
            {}, 20000);
        if (load.exit_code != 0)
            GTEST_SKIP() << "no v4l2loopback device, and the module cannot be loaded here (modprobe "
                         << (load.exit_code == -1 ? std::string("could not be run")
                                                   : "answered " + std::to_string(load.exit_code) + ": " + load.output)
                         << ")";
        // Set before the wait, so that TearDown unloads the module even when no node ever appears.
        loaded_ = true;
        // Up to 50 waits of 100 ms, so 5 seconds for the node to be made.
        for (int i = 0; i < 50 && node_.empty(); ++i) {
            std::this_thread::sleep_for(100ms);
            node_ = Loopback_Node();
        }
        if (node_.empty()) GTEST_SKIP() << "v4l2loopback loaded but made no device node";
    }
    void TearDown() override {
        // The feeder goes first: while ffmpeg holds the node open, the module is in use and cannot
        // be unloaded.
        if (feeder_ > 0) {
            kill(feeder_, SIGTERM);
            kvx_test::Wait_Process(feeder_, 5000);
        }
        if (loaded_) kvx_test::Run_Process({"modprobe", "-r", "v4l2loopback"}, {}, 20000);
    }

    std::string node_;
    bool loaded_ = false;
    pid_t feeder_ = -1;
};

TEST_F(V4l2_Loopback, FramesOfATestSourceArriveThroughTheProcessor) {
    const std::string log = testing::TempDir() + "kvx_loopback_feeder.log";
    // With -re ffmpeg sends the frames at their own rate of 30 a second, as a camera would,
    // instead of as fast as it can.
    feeder_ = kvx_test::Spawn_Process({"ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i",
                                       "testsrc2=size=320x240:rate=30", "-pix_fmt", "yuyv422", "-f", "v4l2",
                                       node_},
                                      {}, log);
    ASSERT_GT(feeder_, 0);

    // The node offers capture once the feeder writes to it.
    Korvinex::v4l2_Processor p;
    Capture_State state;
    state.transfer_buffers = 4;
    p.Set_Capture_State(&state);
    int index = -1;
    // Up to 10 seconds. Each round counts and names the cameras afresh, then looks for the node's
    // path; the position found in Devices() is the index Open_Camera takes.
    for (int attempt = 0; attempt < 100 && index < 0; ++attempt) {
        std::this_thread::sleep_for(100ms);
        const int count = p.Count_Cameras();
        for (int i = 0; i < count; ++i) p.Get_Camera_Name(i);
        for (std::size_t i = 0; i < p.Devices().size(); ++i)
            if (p.Devices()[i].device_path == node_) index = static_cast<int>(i);
    }
    ASSERT_GE(index, 0) << "the loopback node never offered capture; feeder log: " << log;

    p.Open_Camera(index);
    p.Query_Capabilities();
    p.Discover_Pixel_Formats();
    int yuyv = -1;
    for (int i = 0; i < p.Get_Format_Count(); ++i)
        if (p.Get_Format_Code(i) == Korvinex::Uvc_Format::Yuyv) yuyv = i;
    ASSERT_GE(yuyv, 0);
    p.Select_Pixel_Format(yuyv);
    p.Discover_Resolutions();
    p.Set_Frame_Size(320, 240, 1);
    p.Query_Frame_Rates();
    bool retry = false;
    try {
        p.Apply_Frame_Setup(retry);
    } catch (const std::exception& e) {
        // A device that refuses the frame interval streams all the same,
        // as the capture-card answer lets it.
        ASSERT_TRUE(retry) << e.what();
    }
    bool warning = false;
    std::string text;
    p.Init_Transfer_Buffers(warning, text);
    p.Start_Streaming();

    std::vector<uint8_t> frame(Korvinex::Uvc_Fetch_Bytes(Korvinex::Uvc_Format::Yuyv, 320, 240));
    std::vector<uint8_t> rgb(320 * 240 * 3);
    std::set<uint32_t> colours;
    // Each fetch overwrites the last, so the tenth frame is the one examined. Take_No_Frame tells
    // a delivered frame from a fetch that came back empty.
    for (int i = 0; i < 10; ++i) {
        p.Fetch_Frame_8(frame.data());
        ASSERT_FALSE(p.Take_No_Frame());
    }
    Korvinex::Convert_Yuyv(frame.data(), rgb.data(), nullptr, 320, 240, 0, false);
    // Takes every 97th pixel, 792 of the 76800. As 97 does not divide the row length of 320, the
    // samples wander over the columns instead of staying in a few. A blank picture would give a
    // single colour.
    for (std::size_t i = 0; i < rgb.size(); i += 3 * 97)
        colours.insert(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
    EXPECT_GT(colours.size(), 8u) << "the test source's colour bars and gradients";
    p.Close_Camera();
}

}  // namespace
