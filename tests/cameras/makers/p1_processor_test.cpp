/*
 * Runs the p1 camera processor against a simulated Player One library and checks the values it
 * returns, the texts it throws, the lines it logs and the library calls it makes. A test attaches
 * simulated cameras, takes a processor through count, open, set-up and, where frames are wanted,
 * streaming, then fetches frames and asks Take_No_Frame whether the last read delivered one. The
 * simulated library is shared by the whole process, so attaching starts with a reset and the
 * fixture resets again afterwards. Order matters: cameras must be counted before one is opened,
 * and the camera loop must be ended before the camera is closed.
 */
#include "cameras/makers/p1_processor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "cameras/makers/p1_test_support.h"
#include "sim_scene.h"

namespace {

using namespace std::chrono_literals;
using kvx_sim::Maker;
using Korvinex::p1_Processor;
using p1_test::Attach;
using p1_test::Camera;
using makers_test::B8;
using makers_test::G8;
using makers_test::Logged;
using makers_test::Ms_Since;
using makers_test::R8;
using makers_test::Thrown;
using makers_test::Wait_For_Calls;

using Clock = std::chrono::steady_clock;



// Gives each test one colour camera on a freshly reset library. Tests that need another model
// attach it themselves, which replaces this one.
class P1_Processor : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_PLAYERONE
        // The skip returns from this function only. A derived SetUp that calls this one carries on
        // afterwards, so it has to ask IsSkipped before it touches a camera.
        GTEST_SKIP() << "built with the maker's own Player One library";
#endif
        Attach({p1_test::Colour_Camera()});
    }
    // Runs before the fixture object is destroyed. A Camera local to a test body is already gone
    // by then, while the one held by P1_Long_Exposure is destroyed after this reset.
    void TearDown() override { kvx_sim::Reset(); }
};

// ---- Listing and opening.

TEST_F(P1_Processor, ListsTheAttachedCamerasAndRefusesOtherIndices) {
    Attach({p1_test::Colour_Camera(), p1_test::Mono_Camera()});
    p1_Processor p;
    // Two cameras are attached, yet opening the first one fails, because the processor knows of
    // none until Count_Cameras has run. The count must therefore stay below this line.
    EXPECT_EQ(Thrown([&] { p.Open_Camera(0); }), "No P1 cameras found");
    EXPECT_EQ(p.Count_Cameras(), 2);
    EXPECT_EQ(p.Get_Camera_Name_At(0), "Player One Test Colour");
    EXPECT_EQ(p.Get_Camera_Name_At(1), "Player One Test Mono 12");
    // With two cameras the valid indices are 0 and 1, so 2 is the first one past the end. The name
    // lookup and the opening each refuse it with a text of their own.
    EXPECT_EQ(Thrown([&] { p.Get_Camera_Name_At(2); }), "Unable to count cameras: invalid index");
    EXPECT_EQ(Thrown([&] { p.Open_Camera(2); }), "Internal error in the P1 subsystem");
}

TEST_F(P1_Processor, OpeningReadsTheCameraOnce) {
    Camera c;
    // Streaming stays off, as these values are available from an opened and set-up camera without
    // a frame being read.
    c.Open(p1_test::Row_Raw8, 64, 48, 1, false);
    p1_Processor& p = c.processor;
    EXPECT_EQ(p.Get_Camera_Name(), "Player One Test Colour");
    EXPECT_EQ(p.Get_Binning_Count(), 4);
    EXPECT_EQ(p.Get_Sdk_Version(), "PlayerOne SDK: 3.3.0");
    EXPECT_EQ(p.Get_Bayer_Pattern(), 0);
    EXPECT_EQ(p.Get_Exposure_Units(), 1000);
    double x = 0;
    double y = 0;
    p.Get_Pixel_Size(x, y);
    EXPECT_NEAR(x, 2.9, 1e-9);
    EXPECT_NEAR(y, 2.9, 1e-9);
    uint16_t w = 0;
    uint16_t h = 0;
    p.Get_Max_Frame_Size(w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    // The second opening throws nothing and only logs. The call count below, still 1 after two
    // requests, shows that it never got as far as the library.
    const std::string log = Logged([&] { p.Open_Camera(0); });
    EXPECT_NE(log.find("[P1] Camera is already open"), std::string::npos) << log;
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Player_One, "POAOpenCamera"), 1);
}

// The format code is not the row number. On a colour camera RGB-24 is row 0 with code 2 and RAW-8
// is row 2 with code 0, while on the mono cameras row and code agree.
TEST_F(P1_Processor, FormatsOfColourAndMonoCameras) {
    struct Row {
        std::string label;
        int code;
        bool debayer, raw_bayer;
        int sensor_kind;
        bool sixteen_bit;
    };
    struct Case {
        const char* name;
        kvx_sim::Camera_Model model;
        std::vector<Row> rows;
    };
    const std::vector<Case> cases = {
        {"colour, 12-bit",
         p1_test::Colour_Camera(),
         {{"RGB-24", 2, true, false, 0, false},
          {"MONO-8", 3, false, false, 2, false},
          {"RAW-8", 0, true, true, 0, false},
          {"RAW-16", 1, true, true, 0, true}}},
        {"mono, 12-bit", p1_test::Mono_Camera(), {{"MONO-8", 0, false, false, 2, false}, {"MONO-16", 1, false, false, 2, true}}},
        {"mono, 8-bit", p1_test::Mono8_Camera(), {{"MONO-8", 0, false, false, 2, false}}},
    };
    // Each case attaches its own model and builds a new processor, so no format list is carried
    // over from the case before. Row 0 is opened because every model here has one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attach({c.model});
        Camera camera;
        camera.Open(0, 64, 48, 1, false);
        p1_Processor& p = camera.processor;
        ASSERT_EQ(p.Get_Format_Count(), static_cast<int>(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const Row& r = c.rows[i];
            SCOPED_TRACE(r.label);
            EXPECT_EQ(p.Get_Format_Label(static_cast<int>(i)), r.label);
            EXPECT_EQ(p.Get_Format_Name(static_cast<int>(i)), "Uncompressed");
            // The label and name are looked up by index, but the queries from here on answer for
            // the selected format, so the selection has to come first.
            p.Select_Pixel_Format(static_cast<int>(i));
            EXPECT_EQ(p.Get_Pixel_Format(), r.code);
            EXPECT_EQ(p.Needs_Debayer(), r.debayer);
            EXPECT_EQ(p.Is_Raw_Bayer(), r.raw_bayer);
            EXPECT_EQ(p.Get_Sensor_Kind(), r.sensor_kind);
            bool sixteen = false;
            int bits = 0;
            p.Get_Bit_Depth_Info(sixteen, bits);
            EXPECT_EQ(sixteen, r.sixteen_bit);
            // The bit count is the depth of the camera's converter, not of the delivered samples:
            // RAW-8 of a 12-bit camera reports 12 with the sixteen-bit flag off.
            EXPECT_EQ(bits, c.model.adc_bits);
        }
    }
}

// Only level 3 rounds to even numbers. 1000 / 3 gives 333, which becomes 332, and 750 / 3 is 250
// already. Level 2 keeps the odd 375, and level 4 cuts 187.5 to an odd 187. No camera is needed
// for the calculation.
TEST_F(P1_Processor, BinnedSizesAreEvenAtLevelThree) {
    p1_Processor p;
    struct Case {
        uint16_t bin, width, height;
    };
    for (const Case& c : {Case{1, 1000, 750}, Case{2, 500, 375}, Case{3, 332, 250}, Case{4, 250, 187}}) {
        // The size is passed by reference and overwritten with the binned one, so each pass starts
        // again from 1000 x 750.
        uint16_t w = 1000;
        uint16_t h = 750;
        p.Bin_Frame_Size(w, h, c.bin);
        EXPECT_EQ(w, c.width) << c.bin;
        EXPECT_EQ(h, c.height) << c.bin;
    }
}

TEST_F(P1_Processor, EachFormatDeliversItsLayout) {
    const uint16_t w = 16;
    const uint16_t h = 8;
    // The expected grey value on the 12-bit scale. MONO-16 delivers it as it is, and MONO-8
    // delivers it shifted right by four bits.
    const int l = kvx_sim::Luminance(makers_test::Red_Level, makers_test::Green_Level, makers_test::Blue_Level);
    struct Case {
        const char* name;
        kvx_sim::Camera_Model model;
        int row;
        int bytes_per_pixel;
        std::vector<int> first_row;   // the first four samples of the first row
        std::vector<int> second_row;  // and of the second
    };
    const std::vector<Case> cases = {
        // RGGB mosaic.
        {"RAW-8", p1_test::Colour_Camera(), p1_test::Row_Raw8, 1, {R8, G8, R8, G8}, {G8, B8, G8, B8}},
        // Blue first, as the maker's library delivers colour frames.
        {"RGB-24", p1_test::Colour_Camera(), p1_test::Row_Rgb24, 3, {B8, G8, R8, B8}, {B8, G8, R8, B8}},
        {"MONO-8 of a colour camera", p1_test::Colour_Camera(), p1_test::Row_Mono8, 1,
         {l >> 4, l >> 4, l >> 4, l >> 4}, {l >> 4, l >> 4, l >> 4, l >> 4}},
        {"RAW-16", p1_test::Colour_Camera(), p1_test::Row_Raw16, 2,
         {makers_test::Red_Level, makers_test::Green_Level, makers_test::Red_Level, makers_test::Green_Level},
         {makers_test::Green_Level, makers_test::Blue_Level, makers_test::Green_Level, makers_test::Blue_Level}},
        {"MONO-16", p1_test::Mono_Camera(), p1_test::Row_Mono_16, 2, {l, l, l, l}, {l, l, l, l}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attach({c.model});
        Camera camera;
        // Open sizes the buffer through Bytes_Per_Pixel, which takes three bytes only for sensor
        // kind 1. This processor reports kind 0 for RGB-24, so Open sets one byte a pixel there,
        // and the buffer has to be set again before the fetch.
        camera.Open(c.row, w, h);
        // The engine's buffer of the format.
        camera.processor.Set_Buffer_Size(c.bytes_per_pixel);
        // Counts samples, not bytes: 16 in a row for one channel and 48 for RGB-24. A 16-bit
        // sample counts once, because that frame is a vector of uint16_t.
        const size_t row_samples = static_cast<size_t>(w) * (c.bytes_per_pixel == 3 ? 3 : 1);
        std::vector<int> first;
        std::vector<int> second;
        if (c.bytes_per_pixel == 2) {
            std::vector<uint16_t> frame(camera.Pixels(), 0);
            camera.processor.Fetch_Frame_16(frame.data());
            // Four samples are enough to tell the layouts apart: two periods of the mosaic, or one
            // whole colour pixel and the first channel of the next.
            first.assign(frame.begin(), frame.begin() + 4);
            second.assign(frame.begin() + row_samples, frame.begin() + row_samples + 4);
            // Open handed the address of this field to the processor along with the 16-bit buffer.
            // It ends at the top of the 12-bit range, not at the brightest sample, which is 3000
            // in the RAW-16 frame.
            EXPECT_EQ(camera.brightest, 4095);
        } else {
            // Exactly one frame's bytes: the library is told the frame's size.
            std::vector<uint8_t> frame(camera.Pixels() * c.bytes_per_pixel, 0);
            camera.processor.Fetch_Frame_8(frame.data());
            first.assign(frame.begin(), frame.begin() + 4);
            second.assign(frame.begin() + row_samples, frame.begin() + row_samples + 4);
        }
        EXPECT_FALSE(camera.processor.Take_No_Frame());
        EXPECT_EQ(first, c.first_row);
        EXPECT_EQ(second, c.second_row);
    }
}

// A frame larger than the engine's buffer is refused, not written past it.
TEST_F(P1_Processor, AFrameLargerThanItsBufferIsRefused) {
    Camera c;
    c.Open(p1_test::Row_Rgb24, 16, 8);
    // An RGB-24 frame of 16 x 8 needs 384 bytes, and one byte a pixel allows 128.
    c.processor.Set_Buffer_Size(1);
    // The vector holds 192 bytes, less than the whole frame, so the refusal has to come before any
    // copying. The fill value still being there afterwards shows that nothing was written at its
    // start.
    std::vector<uint8_t> frame(c.Pixels() + 64, 0xAB);
    EXPECT_EQ(Thrown([&] { c.processor.Fetch_Frame_8(frame.data()); }), "Exposure error: buffer size too small");
    EXPECT_EQ(frame[0], 0xAB);
}

// ---- Controls.

TEST_F(P1_Processor, GenericControlsMapToLibraryAndProgramIds) {
    // The mapping works without a camera. Some generic ids become ids of the library, others
    // become the program's own numbers, such as 1000 to 1005 and 950002, which the processor has
    // to recognise itself.
    p1_Processor p;
    const std::vector<std::pair<int, int>> map = {
        {1, 28},   {3, 0},    {4, 1},    {11, 4},   {12, 5},       {13, 6},      {15, 7},
        {24, 18},  {25, 17},  {26, 16},  {27, 1005}, {29, 3},      {32, 21},     {33, 20},
        {36, 1003}, {40, 1004}, {41, 950002}, {45, 1001}, {46, 1000}, {47, 1002}, {77, 950003}};
    for (const auto& [generic, id] : map) EXPECT_EQ(p.Map_Control_Id(generic), id) << generic;
    // Ids without a mapping, zero and negative ones included, all give 99999999. The tests below
    // pass that value on and expect it to be unavailable and to read as -9999.
    for (int generic : {0, 2, 5, 21, 51, 78, -1}) EXPECT_EQ(p.Map_Control_Id(generic), 99999999) << generic;
}

TEST_F(P1_Processor, ControlAvailabilityFollowsFormatAndCamera) {
    Attach({p1_test::Cooled_Camera()});
    Camera c;
    c.Open(p1_test::Row_Raw8, 16, 8, 1, false);
    p1_Processor& p = c.processor;
    struct Case {
        int row;
        int id;
        bool available;
    };
    const std::vector<Case> cases = {
        {p1_test::Row_Raw8, 950002, true},     {p1_test::Row_Raw8, 99999999, false},
        {p1_test::Row_Raw8, 1000, true},       {p1_test::Row_Raw8, 1001, true},
        {p1_test::Row_Raw8, 1002, true},       {p1_test::Row_Mono8, 1002, false},
        {p1_test::Row_Mono8, 2021072801, false}, {p1_test::Row_Rgb24, 2021072801, true},
        {p1_test::Row_Raw8, 1003, false},      {p1_test::Row_Rgb24, 1003, true},
        {p1_test::Row_Mono8, 1003, true},      {p1_test::Row_Raw16, 1003, false},
        {p1_test::Row_Raw16, 1004, true},      {p1_test::Row_Raw8, 1004, false},
        {p1_test::Row_Raw8, POA_FAN_POWER, true}, {p1_test::Row_Raw8, POA_COOLER, true},
        {p1_test::Row_Raw8, 1005, false},      {p1_test::Row_Raw8, 40, false},
    };
    for (const Case& k : cases) {
        // Availability depends on the selected row as well as the id: 1003 is offered for RGB-24
        // and MONO-8 but not for the two raw rows, and 1004 for RAW-16 but not for RAW-8.
        p.Select_Pixel_Format(k.row);
        EXPECT_EQ(p.Is_Control_Available(k.id), k.available) << "row " << k.row << " id " << k.id;
    }
    // The exposure mode control is offered from just over three seconds.
    c.state.exposure = 3'000'000;
    // The processor reads the exposure from the shared capture state, so changing the field is
    // enough. Exactly 3,000,000 microseconds is still too short, and 3,001,000 is long enough.
    EXPECT_FALSE(p.Is_Control_Available(950003));
    c.state.exposure = 3'001'000;
    EXPECT_TRUE(p.Is_Control_Available(950003));
}

TEST_F(P1_Processor, ControlsReachTheCameraAndReadBack) {
    Attach({p1_test::Cooled_Camera()});
    Camera c;
    c.Open(p1_test::Row_Raw8, 16, 8);
    p1_Processor& p = c.processor;
    // The sensor at ambient temperature, in whole degrees and as it is.
    EXPECT_EQ(p.Read_Control(POA_TEMPERATURE), 20);
    EXPECT_NEAR(p.Get_Sensor_Temperature(), 20.0, 0.5);
    // The fan and the dew heater are set in tens of percent.
    p.Set_Control(POA_FAN_POWER, 7, "Fan");
    EXPECT_EQ(p.Read_Control(POA_FAN_POWER), 70);
    p.Set_Control(POA_HEATER_POWER, 4, "Heater");
    EXPECT_EQ(p.Read_Control(POA_HEATER_POWER), 40);
    p.Set_Control(POA_HEATER_POWER, 0, "Heater");
    EXPECT_EQ(p.Read_Control(POA_HEATER_POWER), 40) << "switched off, its power kept";
    p.Set_Control(POA_TARGET_TEMP, -10, "Target");
    EXPECT_EQ(p.Read_Control(POA_TARGET_TEMP), -10);
    p.Set_Control(POA_COOLER, 1, "Cooler");
    EXPECT_EQ(p.Read_Control(POA_COOLER), 1);
    // Id 1005 reads the cooler's on/off state too, so it follows what was written to POA_COOLER.
    EXPECT_EQ(p.Read_Control(1005), 1);
    p.Set_Control(POA_COOLER, 5, "Cooler");
    EXPECT_EQ(p.Read_Control(1005), 0) << "only 1 switches the cooler on";
    p.Set_Control(POA_GAIN, 250, "Gain");
    // -9999 means that there is no value to read. A real control such as gain and an unmapped id
    // give the same answer.
    EXPECT_EQ(p.Read_Control(POA_GAIN), -9999) << "gain cannot be read back";
    EXPECT_EQ(p.Read_Control(99999999), -9999);
    c.state.control_values.gain = 120;
    // These three calls only have to return. Nothing is read back, but an exception from one of
    // them would fail the test.
    p.Set_Control(1001, 1, "Auto gain");
    p.Set_Control(1002, 1, "Auto white balance");
    p.Set_Control(2021072801, 1, "Software white balance");
    // The refusal ends the text, after the control's id and value. The label passed in does not
    // appear in it.
    EXPECT_EQ(Thrown([&] { p.Set_Control(1003, 1, "Option"); }),
              "Unable to set the value for control  ID: control 1003 Value: 1: invalid config");

    int def = 0;
    int low = 0;
    int high = 0;
    int step = 0;
    // The range is in the unit that Set_Control takes, tens of percent, so its upper end is 10,
    // while Read_Control answers in percent.
    EXPECT_TRUE(p.Get_Control_Range(POA_FAN_POWER, def, low, high, step));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 10);
    EXPECT_TRUE(p.Get_Control_Range(POA_GAIN, def, low, high, step));
    EXPECT_EQ(high, 500);
    EXPECT_EQ(step, 1);
    EXPECT_FALSE(p.Get_Control_Range(40, def, low, high, step));
    int64_t e_def = 0;
    int64_t e_low = 0;
    int64_t e_high = 0;
    // Exposure limits have a call of their own with 64-bit results, in microseconds: from 32 up to
    // 2,000 seconds.
    EXPECT_TRUE(p.Discover_Exposure_Range(e_def, e_low, e_high, step));
    EXPECT_EQ(e_low, 32);
    EXPECT_EQ(e_high, 2000000000);
}

TEST_F(P1_Processor, TheReadTimeOutFollowsTheExposure) {
    Camera c;
    c.Open(p1_test::Row_Raw8, 16, 8, 1, false);
    bool retry = false;
    // Open finishes by setting an exposure, which changes the time-out. The frame set-up is run
    // again here to see the value that it leaves by itself.
    c.processor.Apply_Frame_Setup(retry);
    EXPECT_EQ(c.processor.Read_Timeout_Ms(), 1000000);
    c.state.exposure = 2'000'000;
    c.processor.Set_Exposure(2'000'000);
    // The exposure is given in microseconds and the time-out in milliseconds: 2,000,000 is 2000
    // ms, and the read may take 3000, so it outlasts the exposure.
    EXPECT_EQ(c.processor.Read_Timeout_Ms(), 3000);
}

TEST_F(P1_Processor, TheRegionStartIsSentPlusOne) {
    Camera c;
    c.Open(p1_test::Row_Raw8, 32, 24);
    c.state.roi_x = 3;
    c.state.roi_y = 5;
    // The start is taken from the capture state, not from arguments. 3 and 5 are stored there, and
    // 4 and 6 come back from the camera.
    c.processor.Set_Roi();
    int x = 0;
    int y = 0;
    EXPECT_TRUE(c.processor.Get_Roi_Start(x, y));
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 6);
    EXPECT_TRUE(c.processor.Has_Roi_Start());
    // The sensor is 64 pixels wide and the frame 32, so a start at 40 would end at 72, beyond the
    // right edge.
    c.state.roi_x = 40;
    EXPECT_EQ(Thrown([&] { c.processor.Set_Roi(); }), "ROI Error: value out of limit");
}

// ---- Long exposures and cancel.

class P1_Long_Exposure : public P1_Processor {
protected:
    // Starts a stream of 1 ms exposures and then turns the long exposure mode on. The frame is
    // filled with 0xAB, which is 171 and differs from the red level of 187, so a first sample of
    // R8 shows that a frame arrived.
    void SetUp() override {
        P1_Processor::SetUp();
        if (IsSkipped()) return;
        camera.Open(p1_test::Row_Raw8, 16, 8);
        camera.processor.Set_Long_Exposure_Mode(1);
        frame.assign(camera.Pixels(), 0xAB);
    }
    Camera camera;
    std::vector<uint8_t> frame;
};

TEST_F(P1_Long_Exposure, EachReadIsStampedForFits) {
    camera.state.output_format = 5;
    // Taken on the system clock, like the stamp, and before the read, so a stamp that is not
    // earlier was set by this fetch.
    const auto before = std::chrono::system_clock::now();
    camera.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(camera.processor.Take_No_Frame());
    EXPECT_EQ(frame[0], R8);
    EXPECT_GE(camera.state.last_frame_time.load(), before);
    EXPECT_TRUE(camera.processor.Is_Long_Exposure_Mode());
}

// One thread waits in a read of a 30 second exposure while the test's own thread cancels it. The
// cancel shortens the exposure so that the read returns, and the processor reports the result of
// that read as no frame.
TEST_F(P1_Long_Exposure, CancelEndsTheRunningExposureWithoutAFrame) {
    camera.state.exposure = 30'000'000;
    camera.processor.Set_Exposure(30'000'000);
    camera.processor.Fetch_Frame_8(frame.data());  // the last frame of the short exposures
    // The read blocks, so it needs a thread of its own. Take_No_Frame is asked there straight
    // after it, so the answer belongs to this read.
    auto fetch = std::async(std::launch::async, [&] {
        camera.processor.Fetch_Frame_8(frame.data());
        return camera.processor.Take_No_Frame();
    });
    // The first call was the fetch above, and the second is the one on the other thread.
    // Cancelling before it is made would not test a running read.
    ASSERT_TRUE(Wait_For_Calls(Maker::Player_One, "POAGetImageData", 2));
    // The count tells that the call was made, not that it is already waiting, so it gets a moment
    // to settle.
    std::this_thread::sleep_for(20ms);
    const auto start = Clock::now();
    const std::string log = Logged([&] { EXPECT_TRUE(camera.processor.Cancel_Exposure(1)); });
    // Five seconds is far less than the 30 second exposure, so a read that merely ran its course
    // would fail here.
    ASSERT_EQ(fetch.wait_for(5s), std::future_status::ready);
    EXPECT_LT(Ms_Since(start), 500.0) << "the shortened exposure ends the read";
    EXPECT_TRUE(fetch.get()) << "the exposure the cancel cut short is no frame";
    EXPECT_TRUE(camera.state.cancel_exposure.load());
    EXPECT_NE(log.find("[P1] Exposure successfully cancelled"), std::string::npos) << log;

    // The next read is a frame of the exposure in force.
    camera.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(camera.processor.Take_No_Frame());
    EXPECT_EQ(frame[0], R8);
}

// A cancel whose exposure change fails says so: nothing was cancelled.
TEST_F(P1_Long_Exposure, AFailedCancelIsNoSuccess) {
    // The cancel works by changing the exposure through POASetConfig, so making the next such call
    // fail makes the cancel fail.
    kvx_sim::Set_Result(Maker::Player_One, "POASetConfig", POA_ERROR_DEVICE_NOT_FOUND, 1);
    const std::string log = Logged([&] { EXPECT_FALSE(camera.processor.Cancel_Exposure(1)); });
    // The two messages are logged joined together with no space between them, and the search text
    // has to match that.
    EXPECT_NE(log.find("[P1] Unable to cancel exposureUnable to set exposure: device not found"), std::string::npos)
        << log;
    // The flag must stay down after a failed cancel. The fetch below then shows that the frame in
    // progress is still delivered.
    EXPECT_FALSE(camera.state.cancel_exposure.load());
    camera.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(camera.processor.Take_No_Frame()) << "the running exposure still gives its frame";
}

// ---- Errors and closing.

TEST_F(P1_Processor, LibraryFailuresAreThrownWithTheLibrarysText) {
    // One library call that is made to fail, the action that runs into it, and the text expected
    // from the processor, which ends in the library's own wording.
    struct Case {
        const char* call;
        int code;
        std::function<void(Camera&)> act;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"POAOpenCamera", POA_ERROR_ACCESS_DENIED, [](Camera& c) { c.Open(p1_test::Row_Raw8, 16, 8); },
         "Unable to open the camera: access denied"},
        {"POAInitCamera", POA_ERROR_OPERATION_FAILED, [](Camera& c) { c.Open(p1_test::Row_Raw8, 16, 8); },
         "Initialisation of the camera failed: operation failed"},
        {"POASetImageBin", POA_ERROR_INVALID_ARGU, [](Camera& c) { c.Open(p1_test::Row_Raw8, 16, 8); },
         "Unable to set binning level: invalid argument"},
        {"POASetImageSize", POA_ERROR_INVALID_ARGU, [](Camera& c) { c.Open(p1_test::Row_Raw8, 16, 8); },
         "Unable to set resolution: invalid argument"},
        {"POASetImageFormat", POA_ERROR_INVALID_ARGU, [](Camera& c) { c.Open(p1_test::Row_Raw8, 16, 8); },
         "Unable to set the pixel format: invalid argument"},
        {"POAStartExposure", POA_ERROR_EXPOSING, [](Camera& c) { c.Open(p1_test::Row_Raw8, 16, 8); },
         "Unable to start streaming: camera is exposing"},
        {"POAGetImageData", POA_ERROR_TIMEOUT,
         [](Camera& c) {
             c.Open(p1_test::Row_Raw8, 16, 8);
             std::vector<uint8_t> frame(c.Pixels());
             c.processor.Fetch_Frame_8(frame.data());
         },
         "Exposure error: timeout"},
        {"POAGetConfigsCount", POA_ERROR_NOT_OPENED,
         [](Camera& c) {
             c.Open(p1_test::Row_Raw8, 16, 8);
             c.processor.Is_Control_Available(POA_GAIN);
         },
         "Unable to parse camera attributes, error 1: camera not opened"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.call);
        Attach({p1_test::Colour_Camera()});
        Camera c;
        // Comes after Attach, which starts with a reset of the library, and before the action. The
        // last argument limits the failure to a single call.
        kvx_sim::Set_Result(Maker::Player_One, k.call, k.code, 1);
        std::string log;
        std::string thrown;
        // Thrown has to be the inner one. Logged ends the stderr capture and turns verbose logging
        // off only after its call returns, so an exception passing through it would leave both on.
        log = Logged([&] { thrown = Thrown([&] { k.act(c); }); });
        EXPECT_EQ(thrown, k.text);
        // A failure is reported twice with the same text: thrown to the caller and written to the
        // log.
        EXPECT_NE(log.find("[P1] Error: " + k.text), std::string::npos) << log;
    }
}

TEST_F(P1_Processor, RemovalMidStreamEndsTheReadWithAnError) {
    Camera c;
    c.Open(p1_test::Row_Raw8, 16, 8);
    std::vector<uint8_t> frame(c.Pixels(), 0);
    // Camera 0 disappears after two more frames, so the two reads in the loop succeed and the
    // third one fails.
    kvx_sim::Remove_After_Frames(Maker::Player_One, 0, 2);
    for (int i = 0; i < 2; ++i) {
        c.processor.Fetch_Frame_8(frame.data());
        ASSERT_FALSE(c.processor.Take_No_Frame());
    }
    EXPECT_EQ(Thrown([&] { c.processor.Fetch_Frame_8(frame.data()); }), "Exposure error: device not found");
    // The lock was let go: the next read fails at once too.
    auto next = std::async(std::launch::async, [&] { return Thrown([&] { c.processor.Fetch_Frame_8(frame.data()); }); });
    // The wait is limited so that a read stuck on a lock shows up as a time-out here.
    ASSERT_EQ(next.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(next.get(), "Exposure error: device not found");
    EXPECT_EQ(Thrown([&] { c.processor.Reset_Connection(); }), "Camera not found on the bus");
}

TEST_F(P1_Processor, ClosingNeedsTheEndOfTheLoop) {
    Camera c;
    c.Open(p1_test::Row_Raw8, 16, 8);
    // The loop has not been ended yet, so closing only logs and returns, and the library is not
    // asked to close anything.
    std::string log = Logged([&] { c.processor.Close_Camera(); });
    EXPECT_NE(log.find("[P1] Not closing or camera already closed"), std::string::npos) << log;
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Player_One, "POACloseCamera"), 0);

    c.processor.End_Camera_Loop(1);
    // Reads after the end of the loop return at once without a frame.
    std::vector<uint8_t> frame(c.Pixels(), 0);
    // The count is taken before the fetch, to show that a read after the end of the loop does not
    // reach the library at all.
    const int reads = kvx_sim::Call_Count(Maker::Player_One, "POAGetImageData");
    c.processor.Fetch_Frame_8(frame.data());
    EXPECT_TRUE(c.processor.Take_No_Frame());
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Player_One, "POAGetImageData"), reads);

    log = Logged([&] { c.processor.Close_Camera(); });
    EXPECT_NE(log.find("[P1] Camera closed"), std::string::npos) << log;
    // Both counts cover the whole test, so the early attempt to close added nothing to either of
    // them.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Player_One, "POAStopExposure"), 1);
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Player_One, "POACloseCamera"), 1);
}

}  // namespace
