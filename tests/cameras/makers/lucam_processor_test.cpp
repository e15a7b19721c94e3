/*
 * Drives the Lumenera camera processor against a simulated library, from listing and opening
 * through frames and controls to errors and closing. The tests attach model cameras, and most open
 * one through a helper that holds the processor together with the camera state it works from.
 * Results are checked from two sides: what the processor returns, throws or logs, and how often
 * the library was called. Failures are provoked by giving a library call a false result for one
 * use. Two orders matter throughout: cameras are counted before they are named, and the loop is
 * ended before the camera is closed.
 */
#include "cameras/makers/lucam_processor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "cameras/makers/lucam_test_support.h"

namespace {

using namespace std::chrono_literals;
using kvx_sim::Maker;
using Korvinex::lucam_Processor;
using lucam_test::Attach;
using lucam_test::Camera;
using makers_test::B8;
using makers_test::G8;
using makers_test::Logged;
using makers_test::R8;
using makers_test::Thrown;

class Lucam_Processor : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_LUMENERA
        GTEST_SKIP() << "built with the maker's own Lumenera library";
#endif
        // One default camera for every test. A test that needs others calls Attach again, which
        // replaces the list.
        Attach({lucam_test::Camera_Model()});
    }
    void TearDown() override { kvx_sim::Reset(); }
};

// ---- Listing and opening.

TEST_F(Lucam_Processor, ListsTheCamerasByTheirModelNumbers) {
    Attach({lucam_test::Camera_Model("Lumenera Test Infinity 2-2C"), lucam_test::Camera_Model("Lumenera Test 500")});
    lucam_Processor p;
    // Names exist once the cameras have been counted: before that even index 0 fails, with error
    // 1. After the count, an index past the end gives error 2, for naming and opening alike.
    EXPECT_EQ(Thrown([&] { p.Get_Camera_Name_At(0); }), "Internal error in the Lumenera subsystem, error 1");
    EXPECT_EQ(p.Count_Cameras(), 2);
    EXPECT_EQ(p.Get_Camera_Name_At(0), "LuCam: Infinity 2-2C");
    EXPECT_EQ(p.Get_Camera_Name_At(1), "LuCam: 500");
    EXPECT_EQ(Thrown([&] { p.Get_Camera_Name_At(2); }), "Internal error in the Lumenera subsystem, error 2");
    EXPECT_EQ(Thrown([&] { p.Open_Camera(2); }), "Internal error in the Lumenera subsystem, error 2");

    kvx_sim::Set_Result(Maker::Lumenera, "LucamEnumCameras", -1, 1);
    // Index 1 is valid, so the failure comes from the enumeration. Comparing with rfind at
    // position 0 checks the beginning of the message and leaves the library's part open.
    EXPECT_EQ(Thrown([&] { p.Get_Camera_Name_At(1); }).rfind("Unable to parse camera details | ", 0), 0u);

    kvx_sim::Set_Result(Maker::Lumenera, "LucamNumCameras", -3, 1);
    // A negative count is no exception: it is logged and becomes 0, so callers can loop over the
    // result.
    const std::string log = Logged([&] { EXPECT_EQ(p.Count_Cameras(), 0); });
    EXPECT_NE(log.find("[LUM] Driver returned a negative number"), std::string::npos) << log;
}

TEST_F(Lucam_Processor, OpeningReadsTheSensorSize) {
    Camera c;
    c.Open(lucam_test::Row_Raw8, 64, 48, 1, false);
    lucam_Processor& p = c.processor;
    uint16_t w = 0;
    uint16_t h = 0;
    p.Get_Max_Frame_Size(w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(p.Read_Control(LUCAM_PROP_MAX_WIDTH), 64) << "the sensor size is not scaled";
    EXPECT_EQ(p.Get_Sdk_Version(), "LUM");
    EXPECT_EQ(p.Get_Max_Binning(), 2);
    // Seven sizes, so index 6 is the last. The fixed sizes before it are not cut to the sensor:
    // the first, 320 x 240, is larger than this 64 x 48 one.
    EXPECT_EQ(p.Get_Resolution_Count(), 7);
    p.Get_Resolution(w, h, 6);
    EXPECT_EQ(w, 64) << "the sensor's size comes last";
    EXPECT_EQ(h, 48);
    p.Get_Resolution(w, h, 0);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);

    ASSERT_EQ(p.Get_Format_Count(), 2);
    EXPECT_EQ(p.Get_Format_Label(0), "RAW 8");
    EXPECT_EQ(p.Get_Format_Label(1), "RAW 16");
    for (int row : {0, 1}) {
        // Both rows report 12 bits, the depth alone therefore does not tell how pixels are stored.
        // The flag does: false for RAW 8, true for RAW 16.
        p.Select_Pixel_Format(row);
        EXPECT_TRUE(p.Is_Raw_Bayer());
        EXPECT_TRUE(p.Needs_Debayer());
        bool sixteen = false;
        int bits = 0;
        p.Get_Bit_Depth_Info(sixteen, bits);
        EXPECT_EQ(sixteen, row == 1);
        EXPECT_EQ(bits, 12);
    }
    // Opening twice is logged and otherwise ignored, so the library sees one open call.
    const std::string log = Logged([&] { p.Open_Camera(0); });
    EXPECT_NE(log.find("[LUM] Camera already open: 0"), std::string::npos) << log;
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Lumenera, "LucamCameraOpen"), 1);
}

TEST_F(Lucam_Processor, EachFormatDeliversItsLayoutInEitherMode) {
    struct Case {
        const char* name;
        int row;
        int stream_mode;
        // The first four pixels of the first two rows are enough to show the Bayer order: red and
        // green alternate in one, green and blue in the other.
        std::vector<int> first_row;
        std::vector<int> second_row;
        const char* call;  // the library call that took the frame
    };
    const std::vector<Case> cases = {
        {"RAW 8, video", lucam_test::Row_Raw8, 1, {R8, G8, R8, G8}, {G8, B8, G8, B8}, "LucamTakeVideo"},
        {"RAW 16, video", lucam_test::Row_Raw16, 1,
         {makers_test::Red_Level, makers_test::Green_Level, makers_test::Red_Level, makers_test::Green_Level},
         {makers_test::Green_Level, makers_test::Blue_Level, makers_test::Green_Level, makers_test::Blue_Level},
         "LucamTakeVideo"},
        {"RAW 8, snapshot", lucam_test::Row_Raw8, 0, {R8, G8, R8, G8}, {G8, B8, G8, B8}, "LucamTakeSnapshot"},
    };
    const uint16_t w = 16;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Attaching anew for each case also starts the call counts afresh, which the expected
        // count of 1 at the end needs.
        Attach({lucam_test::Camera_Model()});
        Camera c;
        // The mode has to be set before Open, because Open already starts the stream when the mode
        // is 1.
        c.processor.Set_Control(lucam_test::Id_Stream_Mode, k.stream_mode, "Stream mode");
        c.Open(k.row, w, 8);
        EXPECT_EQ(kvx_sim::Call_Count(Maker::Lumenera, "LucamStreamVideoControl"), k.stream_mode == 1 ? 1 : 0)
            << "snapshots start no stream";
        std::vector<int> first;
        std::vector<int> second;
        // The format decides which fetch is used and how wide a buffer element is: RAW 16 needs
        // two bytes per pixel.
        if (k.row == lucam_test::Row_Raw16) {
            std::vector<uint16_t> frame(c.Pixels(), 0);
            c.processor.Fetch_Frame_16(frame.data());
            first.assign(frame.begin(), frame.begin() + 4);
            // Rows follow each other without a gap, so pixel w, here 16, is the first of the
            // second row.
            second.assign(frame.begin() + w, frame.begin() + w + 4);
        } else {
            std::vector<uint8_t> frame(c.Pixels(), 0);
            c.processor.Fetch_Frame_8(frame.data());
            first.assign(frame.begin(), frame.begin() + 4);
            second.assign(frame.begin() + w, frame.begin() + w + 4);
        }
        // False means that a frame was delivered. A fetch that ends without one throws nothing, so
        // this has to be asked after it.
        EXPECT_FALSE(c.processor.Take_No_Frame());
        EXPECT_EQ(first, k.first_row);
        EXPECT_EQ(second, k.second_row);
        EXPECT_EQ(kvx_sim::Call_Count(Maker::Lumenera, k.call), 1);
    }
}

// Snapshots longer than a second arrive: the snapshot waits for its exposure.
TEST_F(Lucam_Processor, ASnapshotLongerThanASecondArrives) {
    Camera c;
    c.processor.Set_Control(lucam_test::Id_Stream_Mode, 0, "Stream mode");
    c.Open(lucam_test::Row_Raw8, 16, 8);
    // The exposure is held in two places, the shared state and the camera, and both are set to the
    // same value. In microseconds, 1,200,000 is 1.2 s.
    c.state.exposure = 1'200'000;
    c.processor.Set_Exposure(1'200'000);
    std::vector<uint8_t> frame(c.Pixels(), 0);
    const auto start = std::chrono::steady_clock::now();
    c.processor.Fetch_Frame_8(frame.data());
    // The lower bound shows that the fetch waited for the real exposure and did not hand over
    // something earlier.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1200ms);
    EXPECT_FALSE(c.processor.Take_No_Frame());
}

// ---- Controls.

TEST_F(Lucam_Processor, ExposureAndPropertiesReachTheCameraScaledBy1000) {
    Camera c;
    c.Open(lucam_test::Row_Raw8, 16, 8);
    lucam_Processor& p = c.processor;
    // Exposures are given in microseconds and the library counts milliseconds, so 20000 reaches it
    // as 20 and is multiplied back when read. A gain of 1500 travels as 1.5 in the same way.
    p.Set_Exposure(20000);
    EXPECT_EQ(p.Read_Control(LUCAM_PROP_EXPOSURE), 20000) << "20 ms";
    p.Set_Control(LUCAM_PROP_GAIN, 1500, "Gain");
    EXPECT_EQ(p.Read_Control(LUCAM_PROP_GAIN), 1500);
    p.Set_Control(LUCAM_PROP_GAMMA, 2250, "Gamma");
    EXPECT_EQ(p.Read_Control(LUCAM_PROP_GAMMA), 2250);
    // Values out of range are left to the library to refuse, and its error is thrown.
    EXPECT_EQ(Thrown([&] { p.Set_Control(LUCAM_PROP_GAIN, 999000, "Gain"); }),
              "Control error  | LucamInvalidParameter");
    EXPECT_EQ(Thrown([&] { p.Set_Exposure(-5); }), "Unable to set exposure | LucamInvalidParameter");

    // An id that Set_Control does not handle is logged, not thrown, and changes nothing: the width
    // is still 64 afterwards.
    std::string log = Logged([&] { p.Set_Control(LUCAM_PROP_MAX_WIDTH, 5, "Width"); });
    EXPECT_NE(log.find("[LUCAM] Control invalid, fall-through"), std::string::npos) << log;
    EXPECT_EQ(p.Read_Control(LUCAM_PROP_MAX_WIDTH), 64);

    // The one-shot actions over the whole frame.
    p.Set_Control(60047, 1, "One touch white balance");
    int red = 0, green = 0, blue = 0, balance = 0;
    // The action sets the white balance in the camera, so the result is read back from there and
    // not taken from the value passed in.
    p.Get_White_Balance(red, green, blue, balance);
    EXPECT_EQ(red, 1100);
    EXPECT_EQ(blue, 900);
    EXPECT_EQ(green, 0);
    p.Set_Control(60043, 1, "One shot exposure");
    // The one-shot action replaced the 20000 set above with the camera's own choice, 25 ms.
    EXPECT_EQ(p.Read_Control(LUCAM_PROP_EXPOSURE), 25000);
    kvx_sim::Set_Result(Maker::Lumenera, "LucamOneShotAutoGain", LucamBusy, 1);
    EXPECT_EQ(Thrown([&] { p.Set_Control(60044, 1, "One shot gain"); }), "Control error  | LucamBusy");
    // This id stands for "no such control", as Map_Control_Id shows. Reading it gives the id
    // itself back and does not throw.
    EXPECT_EQ(p.Read_Control(99999999), 99999999);
}

TEST_F(Lucam_Processor, RangesAreScaledBy1000) {
    Camera c;
    c.Open(lucam_test::Row_Raw8, 16, 8);
    int def = 0, low = 0, high = 0, step = 0;
    // The library's gamma range of 0.1 to 5.0 with default 1.0 becomes 100 to 5000 with default
    // 1000. The step is 1 in these scaled units.
    std::string log = Logged([&] { EXPECT_TRUE(c.processor.Get_Control_Range(LUCAM_PROP_GAMMA, def, low, high, step)); });
    EXPECT_EQ(low, 100);
    EXPECT_EQ(high, 5000);
    EXPECT_EQ(def, 1000);
    EXPECT_EQ(step, 1);
    EXPECT_NE(log.find("[LUM] Control values: GAMMA      : 100 | 5000"), std::string::npos) << log;
    // An unknown control answers false and clears the values, so the 5000 left from the call
    // before cannot be taken for its range.
    EXPECT_FALSE(c.processor.Get_Control_Range(99999999, def, low, high, step));
    EXPECT_EQ(high, 0);
    int64_t e_def = 0, e_low = 0, e_high = 0;
    EXPECT_TRUE(c.processor.Discover_Exposure_Range(e_def, e_low, e_high, step));
    EXPECT_EQ(e_low, 32);
    EXPECT_EQ(e_high, 60000000) << "a minute, in microseconds";
}

TEST_F(Lucam_Processor, ControlAvailability) {
    Camera c;
    c.Open(lucam_test::Row_Raw8, 16, 8, 1, false);
    lucam_Processor& p = c.processor;
    struct Case {
        int row;
        int id;
        bool available;
    };
    // Availability can depend on the pixel format: 60051 and 60052 are refused for row 0, RAW 8,
    // and offered for row 1, RAW 16.
    const std::vector<Case> cases = {
        {0, 60043, true},  {0, 60044, true},  {0, 60046, true},     {0, 60047, true},      {0, 60048, true},
        {0, 60042, false}, {0, 60045, false}, {0, 60049, false},    {0, 60050, false},     {0, 60051, false},
        {1, 60051, true},  {0, 60052, false}, {1, 60052, true},     {0, 950002, true},     {0, 950003, false},
        {0, 99999999, false}, {0, 2021072801, true}, {0, LUCAM_PROP_GAIN, true}, {0, 77, false},
    };
    for (const Case& k : cases) {
        // The row is chosen before each question, since the answer is for the format selected at
        // that moment.
        p.Select_Pixel_Format(k.row);
        EXPECT_EQ(p.Is_Control_Available(k.id), k.available) << "row " << k.row << " id " << k.id;
    }
    // Pairs of the program's general control number and the id used by this processor. Note that 6
    // maps to 0, so 0 is a valid id and cannot serve as "none".
    const std::vector<std::pair<int, int>> map = {{4, 40},     {5, 5},      {6, 0},      {9, 2},      {10, 3},
                                                  {11, 41},    {13, 42},    {21, 60048}, {22, 60051}, {36, 60049},
                                                  {37, 60050}, {40, 60052}, {41, 950002}, {45, 60045}, {46, 60042},
                                                  {47, 60046}, {49, 60044}, {50, 60043}, {51, 60047}, {77, 950003}};
    for (const auto& [generic, id] : map) EXPECT_EQ(p.Map_Control_Id(generic), id) << generic;
    // Numbers without a counterpart all give 99999999, which Is_Control_Available answers with
    // false.
    for (int generic : {1, 3, 12, 78}) EXPECT_EQ(p.Map_Control_Id(generic), 99999999) << generic;
}

// The offsets are raised to even numbers: on a sensor 119 pixels wide a
// 16-pixel frame may start at 103, but not at 104.
TEST_F(Lucam_Processor, TheRegionStartsOnWholeBayerCells) {
    kvx_sim::Camera_Model m = lucam_test::Camera_Model();
    // The odd width makes the last possible start odd as well: 119 - 16 = 103.
    m.width = 119;
    m.height = 64;
    Attach({m});
    Camera c;
    c.Open(lucam_test::Row_Raw8, 16, 8);
    c.state.roi_x = 101;
    c.state.roi_y = 50;
    // 101 is raised to 102, and 102 + 16 = 118 still fits into 119. 50 is even already and stays.
    c.processor.Set_Roi();  // (102, 50)
    // One call from opening, then a stop and a start around the change of region.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Lumenera, "LucamStreamVideoControl"), 3) << "stopped and started again";
    // 103 would fit, but it is raised to 104, and 104 + 16 = 120 is one pixel too wide. The stream
    // has already been stopped when the library refuses, so it must be started again on the
    // failing path too.
    c.state.roi_x = 103;
    EXPECT_EQ(Thrown([&] { c.processor.Set_Roi(); }), "Unable to set the format information | LucamInvalidFrameFormat");
    // The stream runs again after the refusal.
    std::vector<uint8_t> frame(c.Pixels(), 0);
    c.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(c.processor.Take_No_Frame());
}

// The library writes whole frames of the format it was given: a buffer
// declared smaller (the frame size changed without a new set-up) is refused.
TEST_F(Lucam_Processor, AFrameLargerThanItsBufferIsRefused) {
    Camera c;
    c.Open(lucam_test::Row_Raw8, 16, 8);
    // The camera still delivers 16 x 8 = 128 bytes, while the declared buffer now has 8 x 4 = 32.
    // The buffer size is worked out from the frame size, so it is set second.
    c.processor.Set_Frame_Size(8, 4, 1);
    c.processor.Set_Buffer_Size(1);
    std::vector<uint8_t> frame(32, 0xAB);
    EXPECT_EQ(Thrown([&] { c.processor.Fetch_Frame_8(frame.data()); }), "The frame is larger than its buffer");
    // The refusal has to come before the library is called, as the library would write past the
    // end of the 32 bytes.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Lumenera, "LucamTakeVideo"), 0);
}

// ---- Errors and closing.

TEST_F(Lucam_Processor, ErrorCodesBecomeTheirNames) {
    // Codes without a name of their own, such as 12 and 99, keep their number in the text, so
    // nothing is lost from a report.
    const std::vector<std::pair<uint32_t, std::string>> names = {
        {0, "LucamNoError"},       {5, "LucamBusy"},         {18, "LucamCameraNotFound"},
        {46, "Insufficient Light"}, {66, "Too much light"},   {85, "LucamUnknownError"},
        {12, "The error code was: 12"}, {99, "The error code was: 99"}};
    for (const auto& [code, name] : names) EXPECT_EQ(Korvinex::Lucam_Error_Name(code), name) << code;
}

TEST_F(Lucam_Processor, LibraryFailuresAreThrownWithWhatWasAttempted) {
    struct Case {
        const char* call;
        int code;
        std::function<void(Camera&)> act;
        std::string context;
        std::string name;
    };
    // Opens and then fetches, for a call that is not reached by opening alone.
    auto fetch = [](Camera& c) {
        c.Open(lucam_test::Row_Raw8, 16, 8);
        std::vector<uint8_t> frame(c.Pixels());
        c.processor.Fetch_Frame_8(frame.data());
    };
    // The first four cases fail at successive stages of Open, the other two after it. Each names
    // the library call that fails and the words expected for what was attempted.
    const std::vector<Case> cases = {
        {"LucamCameraOpen", LucamBusy, [](Camera& c) { c.Open(0, 16, 8); }, "Unable to open camera", "LucamBusy"},
        {"LucamGetFormat", LucamCameraNotFound, [](Camera& c) { c.Open(0, 16, 8); },
         "Unable to get format information", "LucamCameraNotFound"},
        {"LucamSetFormat", LucamInvalidFrameFormat, [](Camera& c) { c.Open(0, 16, 8); },
         "Unable to set the format information", "LucamInvalidFrameFormat"},
        {"LucamStreamVideoControl", LucamCannotRun, [](Camera& c) { c.Open(0, 16, 8); },
         "Unable to activate streaming", "LucamCannotRun"},
        {"LucamTakeVideo", LucamTimeout, fetch, "Exposure error", "LucamTimeout"},
        {"LucamGetProperty", LucamPropertyUnknown,
         [](Camera& c) {
             c.Open(0, 16, 8);
             c.processor.Read_Control(LUCAM_PROP_GAIN);
         },
         "Unable to get control value", "LucamPropertyUnknown"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.call);
        Attach({lucam_test::Camera_Model()});
        Camera c;
        // The false result applies to one call and is set after Attach, which starts the simulator
        // afresh for every case.
        kvx_sim::Set_Result(Maker::Lumenera, k.call, k.code, 1);
        std::string thrown;
        // The exception is caught inside the logged action, so one run yields both the thrown text
        // and the log line.
        const std::string log = Logged([&] { thrown = Thrown([&] { k.act(c); }); });
        EXPECT_EQ(thrown, k.context + " | " + k.name);
        EXPECT_NE(log.find("[LUM] " + k.context + " error code was: " + k.name), std::string::npos) << log;
    }
}

TEST_F(Lucam_Processor, RemovalMidStreamEndsTheRequestWithAnError) {
    Camera c;
    c.Open(lucam_test::Row_Raw8, 16, 8);
    std::vector<uint8_t> frame(c.Pixels(), 0);
    // Two frames are delivered and then the camera is gone, so the third fetch meets the removal
    // in a running stream.
    kvx_sim::Remove_After_Frames(Maker::Lumenera, 0, 2);
    for (int i = 0; i < 2; ++i) {
        c.processor.Fetch_Frame_8(frame.data());
        ASSERT_FALSE(c.processor.Take_No_Frame());
    }
    EXPECT_EQ(Thrown([&] { c.processor.Fetch_Frame_8(frame.data()); }), "Exposure error | LucamCameraNotFound");
    // The lock was let go: the camera still closes.
    EXPECT_EQ(Thrown([&] { c.processor.Reset_Connection(); }), "Camera offline, connection monitor not implemented");
    // Closing runs on a thread of its own so that the wait for it can have a limit. If the failed
    // fetch still held the lock, closing could not finish.
    auto closing = std::async(std::launch::async, [&] {
        c.processor.End_Camera_Loop(1);
        c.processor.Close_Camera();
    });
    ASSERT_EQ(closing.wait_for(5s), std::future_status::ready);
}

TEST_F(Lucam_Processor, ClosingNeedsTheEndOfTheLoop) {
    Camera c;
    c.Open(lucam_test::Row_Raw8, 16, 8);
    // Without End_Camera_Loop first, closing is refused with a log line and the library's close is
    // not called.
    std::string log = Logged([&] { c.processor.Close_Camera(); });
    EXPECT_NE(log.find("[LUM] Camera is not currently open or is not going to be closed"), std::string::npos) << log;
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Lumenera, "LucamCameraClose"), 0);

    // A request waiting for the stream is let go by the end of the loop.
    std::vector<uint8_t> frame(c.Pixels(), 0);
    // A 5 s exposure is far longer than the 2 s allowed below, so a request that returns in time
    // was released and did not simply get its frame.
    c.state.exposure = 5'000'000;
    c.processor.Set_Exposure(5'000'000);
    c.processor.Fetch_Frame_8(frame.data());  // the last frame of the short exposures
    auto request = std::async(std::launch::async, [&] {
        c.processor.Fetch_Frame_8(frame.data());
        return c.processor.Take_No_Frame();
    });
    // Gives the other thread time to enter its wait, so that End_Camera_Loop meets a request
    // already under way.
    std::this_thread::sleep_for(50ms);
    c.processor.End_Camera_Loop(1);
    ASSERT_EQ(request.wait_for(2s), std::future_status::ready);
    EXPECT_TRUE(request.get()) << "no frame, and no error";
    // Counted after the released request has finished, so the next fetch must leave the number as
    // it is: once the loop has ended, a fetch returns without asking the library.
    const int takes = kvx_sim::Call_Count(Maker::Lumenera, "LucamTakeVideo");
    c.processor.Fetch_Frame_8(frame.data());
    EXPECT_TRUE(c.processor.Take_No_Frame());
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Lumenera, "LucamTakeVideo"), takes) << "nothing waited for after the end";

    // The same call that was refused at the start now closes the camera, because the loop has been
    // ended in between.
    log = Logged([&] { c.processor.Close_Camera(); });
    EXPECT_NE(log.find("[LUM] Camera is closed"), std::string::npos) << log;
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Lumenera, "LucamCameraClose"), 1);
}

}  // namespace
