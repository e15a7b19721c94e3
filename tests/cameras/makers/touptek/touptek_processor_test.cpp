/*
 * Runs touptek_Processor against a simulated camera library, from listing and opening through
 * formats, delivery, cancelling and controls to closing. A typical test opens a camera, picks a
 * format row and a size, applies the set-up and fetches until a frame arrives, while the library
 * delivers on its own thread. The simulator's known pixel levels, call counts and forced results
 * show what happened. End_Camera_Loop comes before Close_Camera, and its argument decides whether
 * that close lets go of the camera. The simulator's state is shared between tests, so the fixture
 * resets it after each one.
 */
#include "cameras/makers/touptek/touptek_processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "cameras/makers/touptek/touptek_test_support.h"
#include "sim_scene.h"

namespace {

using namespace std::chrono_literals;
using Korvinex::touptek_Processor;
using kvx_sim::Maker;
using touptek_test::Attach;
using touptek_test::Camera;
using touptek_test::Library;
using makers_test::B8;
using makers_test::Blue_Level;
using makers_test::G8;
using makers_test::Green_Level;
using makers_test::Logged;
using makers_test::R8;
using makers_test::Red_Level;
using makers_test::Thrown;

using Clock = std::chrono::steady_clock;

// Passed straight to Read_Control and Set_Control, without the Map_Control_Id step used for the
// other controls. The mode is 1 for streaming and 0 for software triggers.
constexpr int Stream_Mode = 21;

// The integer a call throws, or 0 when it throws none.
template <class Call>
int Signal_Of(Call&& call) {
    // Only an int is caught. An exception of another type goes on to the caller and fails the
    // test, which keeps signals apart from the errors that carry a text.
    try {
        call();
    } catch (int signal) {
        return signal;
    }
    return 0;
}

// Fetches until a frame comes (a fetch may return without one while the
// delivery starts); false after two seconds without one.
template <class Sample>
bool Fetch_Frame(touptek_Processor& p, Sample* destination) {
    // The time limit turns a delivery that never starts into a failed assertion instead of an
    // endless loop. Take_No_Frame is asked after each fetch, so its answer belongs to the fetch
    // just made.
    const auto end = Clock::now() + 2s;
    while (Clock::now() < end) {
        // The choice must be made at compile time: with a plain if, both calls would have to
        // compile for one pointer type.
        if constexpr (sizeof(Sample) == 1)
            p.Fetch_Frame_8(destination);
        else
            p.Fetch_Frame_16(destination);
        if (!p.Take_No_Frame()) return true;
    }
    return false;
}

// Gives each test one colour camera to begin with. A test that needs another model calls Attach
// again before it opens anything.
class Touptek_Processor : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_TOUPCAM
        // A skip in SetUp keeps the test body from running. The bodies depend on simulated cameras
        // and call counts, which the maker's libraries do not have.
        GTEST_SKIP() << "built with the maker's own ToupTek libraries";
#endif
        Attach({touptek_test::Colour_Camera()});
    }
    void TearDown() override { kvx_sim::Reset(); }
};

// ---- The five builds.

TEST_F(Touptek_Processor, EachBuildListsOpensAndStreamsItsOwnCameras) {
    // Every build at once, each with a camera of its own name.
    kvx_sim::Reset();
    kvx_sim::Frame_Content flat;
    flat.kind = kvx_sim::Content::Flat;
    flat.level[0] = Red_Level;
    flat.level[1] = Green_Level;
    flat.level[2] = Blue_Level;
    for (const touptek_test::Build& b : touptek_test::Builds()) {
        kvx_sim::Camera_Model m = touptek_test::Colour_Camera(b.maker);
        // Only the first camera is renamed after its library. The second keeps the same name in
        // every build, so the first name is what shows that a processor listed its own build's
        // cameras.
        m.name = std::string(b.library) + " Test";
        kvx_sim::Set_Cameras(b.maker, {m, touptek_test::Mono_Camera(b.maker)});
        kvx_sim::Set_Content(b.maker, 0, flat);
    }
    for (const touptek_test::Build& b : touptek_test::Builds()) {
        SCOPED_TRACE(b.library);
        // Declared before the processor, so it is destroyed after the processor that was given its
        // address.
        Capture_State state;
        touptek_Processor p(b.brand);
        p.Set_Capture_State(&state);
        ASSERT_EQ(p.Count_Cameras(), 2);
        EXPECT_EQ(p.Get_Camera_Name_At(0), std::string(b.library) + " Test");
        EXPECT_EQ(p.Get_Camera_Name_At(1), "ToupTek Test Mono");
        const std::string opened = Logged([&] { p.Open_Camera(0); });
        EXPECT_NE(opened.find(std::string(b.tag) + "Opening Camera"), std::string::npos) << opened;
        EXPECT_EQ(p.Get_Camera_Name(), std::string(b.library) + " Test");
        // rfind with position 0 can match only at the start, so a result of 0 means that the
        // version begins with the prefix.
        EXPECT_EQ(p.Get_Sdk_Version().rfind(b.version_prefix, 0), 0u) << p.Get_Sdk_Version();
        p.Discover_Pixel_Formats();
        p.Discover_Resolutions();
        p.Select_Pixel_Format(touptek_test::Row_Raw8);
        p.Set_Frame_Size(64, 48, 1);
        bool retry = false;
        p.Apply_Frame_Setup(retry);
        p.Set_Exposure(1000);
        std::vector<uint8_t> frame(64 * 48);
        ASSERT_TRUE(Fetch_Frame(p, frame.data()));
        // The mosaic has red and green in row 0, green and blue in row 1. Index 64 + 1 = 65 is
        // therefore x = 1, y = 1, the blue pixel of the first two-by-two cell.
        EXPECT_EQ(frame[0], R8);
        EXPECT_EQ(frame[1], G8);
        EXPECT_EQ(frame[64 + 1], B8);
        EXPECT_GE(kvx_sim::Frames_Delivered(b.maker, 0), 1u) << "the frame came from this build";
        p.End_Camera_Loop(1);
        p.Close_Camera();
    }
}

TEST_F(Touptek_Processor, ListingErrorsNameTheBrand) {
    Attach({}, Maker::Starshootg);
    touptek_Processor p(TOUP::Brand_Starshoot);
    EXPECT_EQ(p.Count_Cameras(), 0);
    EXPECT_EQ(p.Get_Camera_Name_At(0), "");
    // Opening fails in two ways: with no cameras listed the message says so, while index 1 in a
    // list of one lies outside the table and gives the internal error below.
    EXPECT_EQ(Thrown([&] { p.Open_Camera(0); }), "No Starshoot cameras found");
    Attach({touptek_test::Colour_Camera(Maker::Starshootg)}, Maker::Starshootg);
    // The same processor found none a moment ago, so each count has to look for cameras again and
    // not keep the earlier answer.
    EXPECT_EQ(p.Count_Cameras(), 1);
    EXPECT_EQ(p.Get_Camera_Name_At(1), "") << "outside the table";
    EXPECT_EQ(Thrown([&] { p.Open_Camera(1); }), "Internal error in the Starshoot subsystem");
    EXPECT_EQ(touptek_Processor(99).Count_Cameras(), 0) << "an unknown brand has no cameras";
}

// ---- Formats.

struct Format_Case {
    const char* name;
    bool colour;
    int row;
    // With 0 the samples keep the 12-bit range, up to 4095. With 1 they are shifted left by four
    // bits, and the brightest output becomes 65535.
    int adc_mapping;
    std::vector<uint16_t> first;  // the first samples of the frame
    uint16_t brightest;           // 16-bit formats
};

TEST_F(Touptek_Processor, EachFormatDeliversItsLayout) {
    // A mono sensor sees the three flat levels as one luminance. It is a 12-bit value, so MONO 8
    // drops the four low bits (l >> 4) and the mapped MONO 16 adds four (l << 4).
    const auto l = static_cast<uint16_t>(kvx_sim::Luminance(Red_Level, Green_Level, Blue_Level));
    const std::vector<Format_Case> cases = {
        {"RAW 8", true, touptek_test::Row_Raw8, 0, {R8, G8, R8, G8}, 0},
        {"RAW 16 as read", true, touptek_test::Row_Raw16, 0, {Red_Level, Green_Level}, 4095},
        {"RAW 16 mapped", true, touptek_test::Row_Raw16, 1, {Red_Level << 4, Green_Level << 4}, 65535},
        {"RGB 24, red first", true, touptek_test::Row_Rgb24, 0, {R8, G8, B8, R8}, 0},
        {"RGB 48, pushed", true, touptek_test::Row_Rgb48, 1,
         {Red_Level << 4, Green_Level << 4, Blue_Level << 4, Red_Level << 4}, 65535},
        {"MONO 8", false, touptek_test::Row_Mono_8, 0, {static_cast<uint16_t>(l >> 4)}, 0},
        {"MONO 16", false, touptek_test::Row_Mono_16, 1, {static_cast<uint16_t>(l << 4)}, 65535},
    };
    for (const Format_Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attach({c.colour ? touptek_test::Colour_Camera() : touptek_test::Mono_Camera()});
        Camera cam;
        // Set before Open, so the mapping is already in place when the camera is set up for the
        // format.
        cam.state.adc_mapping = c.adc_mapping;
        cam.Open(c.row, 64, 48, 1, false);
        touptek_Processor& p = cam.processor;
        // RGB formats hold three samples for each pixel, 64 * 48 * 3 = 9216; the raw and mono
        // formats hold one, 3072.
        const size_t samples = 64 * 48 * (c.row == touptek_test::Row_Rgb24 || c.row == touptek_test::Row_Rgb48 ? 3 : 1);
        if (p.Is_16_Bit_Format()) {
            uint16_t brightest = 0;
            // Starts at 1 because 0 is the value expected. The check below then passes only if the
            // fetch really wrote the output.
            uint16_t dimmest = 1;
            p.Set_Level_Outputs(&brightest, &dimmest);
            std::vector<uint16_t> frame(samples);
            ASSERT_TRUE(Fetch_Frame(p, frame.data()));
            EXPECT_EQ(std::vector<uint16_t>(frame.begin(), frame.begin() + c.first.size()), c.first);
            EXPECT_EQ(brightest, c.brightest);
            EXPECT_EQ(dimmest, 0);
        } else {
            // One byte beyond the frame shows the copy stops at its end.
            std::vector<uint8_t> frame(samples + 1, 0xEE);
            ASSERT_TRUE(Fetch_Frame(p, frame.data()));
            EXPECT_EQ(std::vector<uint16_t>(frame.begin(), frame.begin() + c.first.size()), c.first);
            EXPECT_EQ(frame.back(), 0xEE);
        }
        p.End_Camera_Loop(1);
        p.Close_Camera();
    }
}

TEST_F(Touptek_Processor, RgbFramesComeTopRowFirst) {
    kvx_sim::Frame_Content ramp;
    ramp.kind = kvx_sim::Content::Ramp;
    kvx_sim::Set_Content(Library, 0, ramp);
    Camera cam;
    cam.Open(touptek_test::Row_Rgb24, 64, 48, 1, false);
    std::vector<uint8_t> frame(64 * 48 * 3);
    ASSERT_TRUE(Fetch_Frame(cam.processor, frame.data()));
    // The ramp is (x + 2y) mod 256 in every channel.
    EXPECT_EQ(frame[0], 0);
    // Index 15 is x = 5 in row 0, so the ramp gives 5. With the bottom row first, the frame would
    // begin with 2 * 47 = 94 instead of 0.
    EXPECT_EQ(frame[3 * 5], 5);
    EXPECT_EQ(frame[64 * 3], 2) << "row 1";
    EXPECT_EQ(frame[47 * 64 * 3], 94) << "the last row comes last";
}

TEST_F(Touptek_Processor, PushModeLeavesTheEightBitFetchAlone) {
    Camera cam;
    cam.Open(touptek_test::Row_Rgb48, 64, 48, 1, false);
    std::vector<uint8_t> frame(64 * 48 * 3, 0x5A);
    const auto start = Clock::now();
    // The library pushes RGB 48 as 16-bit data, so there is nothing for an 8-bit fetch to take. It
    // has to return promptly, report no frame and leave the 0x5A fill untouched.
    cam.processor.Fetch_Frame_8(frame.data());
    EXPECT_LT(Clock::now() - start, 100ms);
    EXPECT_TRUE(cam.processor.Take_No_Frame());
    EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0x5A));
}

// ---- Delivery.

// Once delivering, the library's thread pulls every image as it comes,
// whether or not the capture thread is fetching, and the next fetch takes
// the newest.
TEST_F(Touptek_Processor, TheLibraryThreadNeverWaitsForTheCaptureThread) {
    Camera cam;
    cam.Open(touptek_test::Row_Raw8, 64, 48, 1, false);
    // Frames 10 ms apart.
    cam.processor.Set_Exposure(10000);
    std::vector<uint8_t> frame(64 * 48);
    ASSERT_TRUE(Fetch_Frame(cam.processor, frame.data()));
    const int pulls = kvx_sim::Call_Count(Library, "Toupcam_PullImageV2");
    // The capture thread is busy elsewhere for a while.
    std::this_thread::sleep_for(200ms);
    // At 10 ms a frame, 200 ms has room for about 20 pulls. Asking for more than 5 leaves a margin
    // for a slow machine, yet fails if the library's thread waits for a fetch.
    EXPECT_GT(kvx_sim::Call_Count(Library, "Toupcam_PullImageV2"), pulls + 5)
        << "the library's thread went on pulling";
    // One fetch without a retry is enough here, because a frame is already waiting.
    cam.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(cam.processor.Take_No_Frame());
    EXPECT_EQ(frame[0], R8);
}

// The capture thread fetches while the user-interface thread reads and
// sets the camera's values as fast as it can and the library delivers on
// its own thread: every fetch gets a whole frame.
TEST_F(Touptek_Processor, FramesStayWholeUnderLoadWithTheUserInterfaceBusy) {
    Attach({touptek_test::Cooled_Camera()});
    Camera cam;
    cam.Open(touptek_test::Row_Raw16, 64, 48, 1, false);
    touptek_Processor& p = cam.processor;
    std::atomic<bool> busy{true};
    std::atomic<int> turns{0};
    auto user_interface = std::async(std::launch::async, [&] {
        int gain = 100;
        while (busy.load()) {
            p.Read_Control(p.Map_Control_Id(29));
            p.Read_Control(p.Map_Control_Id(27));
            p.Get_Sensor_Temperature();
            p.Set_Control(p.Map_Control_Id(4), gain, "Gain");
            // Switching between 100 and 200 makes each set a real change of value, not a repeat of
            // the one before.
            gain = gain == 100 ? 200 : 100;
            turns.fetch_add(1);
        }
    });
    std::vector<uint16_t> frame(64 * 48);
    int frames = 0;
    const auto end = Clock::now() + 5s;
    while (frames < 40 && Clock::now() < end) {
        // All the frames look alike, so pixels left from the one before would hide a fetch that
        // copied only part of a frame. Clearing first makes such a gap show.
        std::fill(frame.begin(), frame.end(), 0);
        p.Fetch_Frame_16(frame.data());
        if (p.Take_No_Frame()) continue;
        ++frames;
        // Flat frames: every pixel of the mosaic holds its colour's level.
        for (size_t y = 0; y < 48; ++y)
            for (size_t x = 0; x < 64; ++x) {
                const int expected = y % 2 == 0 ? (x % 2 == 0 ? Red_Level : Green_Level)
                                                : (x % 2 == 0 ? Green_Level : Blue_Level);
                ASSERT_EQ(frame[y * 64 + x], expected) << "frame " << frames << " at " << x << "," << y;
            }
    }
    busy = false;
    user_interface.get();
    EXPECT_EQ(frames, 40);
    EXPECT_GT(turns.load(), 10) << "the user-interface thread was never held up for long";
}

TEST_F(Touptek_Processor, AFailedPullEndsTheWaitAndTheNextFetchThrowsMinusNine) {
    Camera cam;
    cam.Open(touptek_test::Row_Raw8, 64, 48, 1, false);
    std::vector<uint8_t> frame(64 * 48);
    ASSERT_TRUE(Fetch_Frame(cam.processor, frame.data()));
    int signal = 0;
    const std::string logged = Logged([&] {
        // 0x80004005 is the standard E_FAIL code, which explains the text "Unspecified failure" in
        // the log. The cast is needed because the value is too large for a positive int. The
        // failure is forced for one pull only, so later pulls can succeed.
        kvx_sim::Set_Result(Library, "Toupcam_PullImageV2", static_cast<int>(0x80004005u), 1);
        // The wait the failed pull ends returns; the next fetch hears of it.
        const auto end = Clock::now() + 2s;
        while (signal == 0 && Clock::now() < end) {
            signal = Signal_Of([&] { cam.processor.Fetch_Frame_8(frame.data()); });
            cam.processor.Take_No_Frame();
        }
    });
    EXPECT_EQ(signal, Korvinex::Toup_Delivery_Failed);
    EXPECT_NE(logged.find("[TOUPCAM] Pull Callback: Got exposure error Unspecified failure"), std::string::npos)
        << logged;
    // No new set-up is made after the signal: the delivery has to carry on by itself once the
    // failure has been reported.
    ASSERT_TRUE(Fetch_Frame(cam.processor, frame.data())) << "frames come again";
    EXPECT_EQ(frame[0], R8);
}

// ---- Close, end of the loop and a format change while frames arrive.

TEST_F(Touptek_Processor, CloseWhileFramesArrive) {
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        Attach({touptek_test::Colour_Camera()});
        auto cam = std::make_unique<Camera>();
        // Even rounds use the pulled format and odd rounds the pushed one, so the close is tried
        // against both ways of delivery. The wait for 2 + round frames moves the moment of
        // closing, from 2 frames in the first round to 9 in the last.
        const int row = round % 2 == 0 ? touptek_test::Row_Raw8 : touptek_test::Row_Rgb48;
        cam->Open(row, 64, 48, 1, false);
        touptek_Processor& p = cam->processor;
        std::atomic<int> fetched{0};
        std::atomic<bool> stop{false};
        auto capture = std::async(std::launch::async, [&] {
            // Sized for the larger format, RGB 48 with three 16-bit samples a pixel. RAW 8 uses
            // the same memory as bytes.
            std::vector<uint16_t> frame(64 * 48 * 3);
            const auto end = Clock::now() + 5s;
            while (!stop.load() && Clock::now() < end) {
                if (row == touptek_test::Row_Raw8)
                    p.Fetch_Frame_8(reinterpret_cast<uint8_t*>(frame.data()));
                else
                    p.Fetch_Frame_16(frame.data());
                if (!p.Take_No_Frame()) fetched.fetch_add(1);
            }
        });
        while (fetched.load() < 2 + round) std::this_thread::sleep_for(1ms);
        // The main window ends the loop and closes while the library delivers.
        const auto start = Clock::now();
        // The stop flag is set only after the close, so the capture thread may still be inside a
        // fetch while the camera goes away. That overlap is the point of the test.
        p.End_Camera_Loop(1);
        p.Close_Camera();
        // The capture thread sees the end at its next turn.
        stop = true;
        // Checked before get, which would wait without a limit for a fetch that never returned.
        ASSERT_EQ(capture.wait_for(2s), std::future_status::ready) << "the fetch ended";
        capture.get();
        EXPECT_LT(Clock::now() - start, 1s);
        const uint64_t delivered = kvx_sim::Frames_Delivered(Library, 0);
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(kvx_sim::Frames_Delivered(Library, 0), delivered) << "nothing is delivered after the close";
        cam.reset();
    }
}

// Neither End_Camera_Loop nor Close_Camera is called, so the destructor alone has to stop the
// delivery. The frame count belongs to the simulator and can still be read once the processor is
// gone.
TEST_F(Touptek_Processor, DestroyingAnOpenProcessorStopsTheDelivery) {
    auto cam = std::make_unique<Camera>();
    cam->Open(touptek_test::Row_Raw8, 64, 48, 1, false);
    std::vector<uint8_t> frame(64 * 48);
    ASSERT_TRUE(Fetch_Frame(cam->processor, frame.data()));
    cam.reset();  // the library's thread must not call into what is gone
    const uint64_t delivered = kvx_sim::Frames_Delivered(Library, 0);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(kvx_sim::Frames_Delivered(Library, 0), delivered);
}

TEST_F(Touptek_Processor, AnEndThatKeepsTheCameraLeavesItOpenForTheNextSetUp) {
    Camera cam;
    cam.Open(touptek_test::Row_Raw8, 64, 48, 1, false);
    touptek_Processor& p = cam.processor;
    // Sized for the RGB 24 frame fetched after the format change; the RAW 8 frame fills only the
    // first third.
    std::vector<uint8_t> frame(64 * 48 * 3);
    ASSERT_TRUE(Fetch_Frame(p, frame.data()));
    p.End_Camera_Loop(0);
    const auto start = Clock::now();
    p.Fetch_Frame_8(frame.data());
    EXPECT_TRUE(p.Take_No_Frame()) << "the ended loop's fetch returns without a frame";
    EXPECT_LT(Clock::now() - start, 50ms);
    // After a loop ended with 0, Close_Camera only logs and leaves the camera open. That is why
    // the set-up below needs no Open_Camera.
    EXPECT_NE(Logged([&] { p.Close_Camera(); }).find("Camera already closed or not is not going to be closed"),
              std::string::npos);
    // The next set-up (a format change) streams again from the same opening.
    p.Select_Pixel_Format(touptek_test::Row_Rgb24);
    bool retry = false;
    p.Apply_Frame_Setup(retry);
    ASSERT_TRUE(Fetch_Frame(p, frame.data()));
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 3), (std::vector<uint8_t>{R8, G8, B8}));
    // Ending with 1 is what lets the same Close_Camera call close the camera this time.
    p.End_Camera_Loop(1);
    EXPECT_NE(Logged([&] { p.Close_Camera(); }).find("[TOUPCAM] Camera Closed"), std::string::npos);
}

// Changes mid-stream, on the capture thread as the engine makes them, while
// the library keeps delivering: a new size or binning keeps the camera open
// (the loop ends with 0), a new format reopens it (the loop ends with 1).
// Each fetch gets a whole frame of the new layout and nothing is written
// past a buffer.
TEST_F(Touptek_Processor, FormatChangeMidStream) {
    Camera cam;
    cam.state.adc_mapping = 1;
    cam.Open(touptek_test::Row_Raw8, 64, 48, 1, false);
    touptek_Processor& p = cam.processor;
    std::vector<uint8_t> raw(64 * 48);
    ASSERT_TRUE(Fetch_Frame(p, raw.data()));
    bool retry = false;
    // Each round begins and ends in RAW 8 at full size, so the next can repeat the whole sequence
    // from the same state.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Binned 2: the camera stays open.
        p.End_Camera_Loop(0);
        p.Close_Camera();
        // The size is given in unbinned pixels: 64 by 48 with binning 2 comes back from
        // Get_Frame_Size as 32 by 24.
        p.Set_Frame_Size(64, 48, 2);
        p.Apply_Frame_Setup(retry);
        uint16_t w = 0;
        uint16_t h = 0;
        p.Get_Frame_Size(w, h);
        ASSERT_EQ(w, 32);
        ASSERT_EQ(h, 24);
        std::vector<uint8_t> binned(32 * 24 + 1, 0xEE);
        ASSERT_TRUE(Fetch_Frame(p, binned.data()));
        EXPECT_EQ(binned[0], R8);
        EXPECT_EQ(binned.back(), 0xEE) << "nothing past the smaller frame";

        // RGB 48 at full size: the camera is opened again, and the library pushes.
        p.End_Camera_Loop(1);
        p.Close_Camera();
        // A reopened camera goes through the order of a first opening again: open, discover the
        // formats, select a row, set the size, apply.
        p.Open_Camera(0);
        p.Discover_Pixel_Formats();
        p.Select_Pixel_Format(touptek_test::Row_Rgb48);
        p.Set_Frame_Size(64, 48, 1);
        p.Apply_Frame_Setup(retry);
        std::vector<uint16_t> rgb(64 * 48 * 3 + 1, 0xBEEF);
        ASSERT_TRUE(Fetch_Frame(p, rgb.data()));
        EXPECT_EQ(rgb[0], Red_Level << 4);
        // The last sample, index 9215, is the blue of the last pixel. It is shifted by four bits
        // because adc_mapping is 1.
        EXPECT_EQ(rgb[64 * 48 * 3 - 1], Blue_Level << 4);
        EXPECT_EQ(rgb.back(), 0xBEEF) << "nothing past the frame";

        // And back to RAW 8 without closing: the delivery follows the new
        // transfer mode instead of waiting for images that never come.
        p.Select_Pixel_Format(touptek_test::Row_Raw8);
        p.Apply_Frame_Setup(retry);
        // The buffer still holds the RAW 8 frame from before the rounds or from the last one,
        // which would satisfy the checks below even if nothing new were copied.
        std::fill(raw.begin(), raw.end(), 0);
        ASSERT_TRUE(Fetch_Frame(p, raw.data()));
        EXPECT_EQ(raw[0], R8);
        EXPECT_EQ(raw[64 + 1], B8);
    }
}

// ---- Long exposures, cancel and the stream mode.

TEST_F(Touptek_Processor, CancelEndsARunningLongExposureWithMinusEight) {
    Camera cam;
    cam.Open(touptek_test::Row_Raw8, 64, 48, 1, false);
    touptek_Processor& p = cam.processor;
    std::vector<uint8_t> frame(64 * 48);
    ASSERT_TRUE(Fetch_Frame(p, frame.data()));
    EXPECT_NE(Logged([&] { EXPECT_FALSE(p.Cancel_Exposure(1)); }).find("attempting to cancel previous exposure"),
              std::string::npos)
        << "outside long-exposure mode a cancel only logs";

    p.Set_Long_Exposure_Mode(1);
    EXPECT_TRUE(p.Is_Long_Exposure_Mode());
    // The exposure is in microseconds, so this is 30 seconds. No fetch can outlast it within this
    // test's limits, and only the cancel can end the wait in time.
    p.Set_Exposure(30'000'000);
    // Let a frame of the old exposure go by, then wait in the long one.
    auto fetch = std::async(std::launch::async, [&] {
        int signal = 0;
        const auto end = Clock::now() + 3s;
        while (signal == 0 && Clock::now() < end) {
            signal = Signal_Of([&] { p.Fetch_Frame_8(frame.data()); });
            p.Take_No_Frame();
        }
        return signal;
    });
    // Gives the other thread time to enter the long wait, so that the cancel meets an exposure
    // that is already running.
    std::this_thread::sleep_for(100ms);
    const auto start = Clock::now();
    EXPECT_TRUE(p.Cancel_Exposure(1));
    EXPECT_TRUE(cam.state.cancel_exposure.load());
    ASSERT_EQ(fetch.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(fetch.get(), Korvinex::Toup_Exposure_Cancelled);
    EXPECT_LT(Clock::now() - start, 500ms);
}

TEST_F(Touptek_Processor, StreamModeChanges) {
    Camera cam;
    cam.Open(touptek_test::Row_Raw8, 64, 48, 1, false);
    touptek_Processor& p = cam.processor;
    EXPECT_EQ(p.Read_Control(Stream_Mode), 1);
    // Refusals come in two kinds. A mode that does not exist throws a text, while a valid mode
    // asked for during long-exposure mode throws an int, hence the two helpers.
    EXPECT_EQ(Thrown([&] { p.Set_Control(Stream_Mode, 2, "Stream mode"); }), "Invalid video mode");
    EXPECT_EQ(p.Read_Control(Stream_Mode), 1) << "the mode keeps its value";
    p.Set_Long_Exposure_Mode(1);
    EXPECT_EQ(Signal_Of([&] { p.Set_Control(Stream_Mode, 0, "Stream mode"); }), Korvinex::Toup_Stream_Mode_Refused);
    // Long-exposure mode has to be off again, or the change to trigger mode below would be refused
    // as well.
    p.Set_Long_Exposure_Mode(0);

    // Trigger mode from the next set-up, while the camera streams: one
    // software trigger, one frame.
    bool retry = false;
    p.Apply_Frame_Setup(retry);
    std::vector<uint8_t> streamed(64 * 48);
    ASSERT_TRUE(Fetch_Frame(p, streamed.data()));
    p.Set_Control(Stream_Mode, 0, "Stream mode");
    EXPECT_EQ(p.Read_Control(Stream_Mode), 0);
    std::vector<uint8_t> frame(64 * 48);
    p.Fetch_Frame_8(frame.data());
    EXPECT_TRUE(p.Take_No_Frame()) << "fetches pause until the next set-up";
    EXPECT_EQ(p.Read_Control(p.Map_Control_Id(29)), -9999) << "values cannot be read meanwhile";
    p.Apply_Frame_Setup(retry);
    // Counted after the set-up, so a higher count later comes from fetching: in trigger mode each
    // frame has to be asked for.
    const int triggers = kvx_sim::Call_Count(Library, "Toupcam_Trigger");
    ASSERT_TRUE(Fetch_Frame(p, frame.data()));
    EXPECT_GT(kvx_sim::Call_Count(Library, "Toupcam_Trigger"), triggers);
    EXPECT_EQ(frame[0], R8);
}

// ---- Controls and the cooler.

TEST_F(Touptek_Processor, CoolerFanAndHeaterReachTheCamera) {
    Attach({touptek_test::Cooled_Camera()});
    Camera cam;
    cam.Open(touptek_test::Row_Raw16, 64, 48, 1, false);
    touptek_Processor& p = cam.processor;
    const int cooler = p.Map_Control_Id(24);
    const int target = p.Map_Control_Id(25);
    const int state = p.Map_Control_Id(27);
    const int fan = p.Map_Control_Id(32);
    // The cooler state is not offered as a control, yet it can be read: it gives 1 below once the
    // cooler is switched on.
    EXPECT_FALSE(p.Is_Control_Available(state));
    for (int id : {cooler, target, fan, p.Map_Control_Id(29)}) EXPECT_TRUE(p.Is_Control_Available(id)) << id;
    p.Set_Control(target, -10, "Target");
    p.Set_Control(cooler, 1, "Cooler");
    p.Set_Control(fan, 2, "Fan");
    EXPECT_EQ(p.Read_Control(state), 1);
    EXPECT_EQ(p.Read_Control(target), -10);
    EXPECT_EQ(p.Read_Control(fan), 2);
    const double t = p.Get_Sensor_Temperature();
    // The bounds are wide because the sensor need not have reached the target of -10 yet. They
    // still rule out -9999, the value that stands for a failed read.
    EXPECT_GT(t, -60.0);
    EXPECT_LT(t, 60.0);
    kvx_sim::Set_Result(Library, "Toupcam_get_Temperature", static_cast<int>(0x80004005u), 1);
    EXPECT_EQ(p.Read_Control(p.Map_Control_Id(29)), -9999) << "a failed read is not a reading";
}

}  // namespace
