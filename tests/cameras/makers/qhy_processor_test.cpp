/*
 * Runs the QHY processor against a simulated QHYCCD library and checks what its calls return,
 * throw, log and ask of that library. Attach sets which cameras the simulated bus holds, and a
 * Camera then joins a processor to the state it works with, and Open brings it to a format row and
 * frame size. Tests arm library failures by call name, and call counts show whether a fetch took
 * the live or the single-frame path. The simulator's cameras, armed results and counts are shared
 * by the whole process, so the fixture resets them after a test, and counts are cleared just
 * before the step they measure. Steps that could block on the camera lock run on a second thread
 * with a time limit, so a lock that is still held shows as a failed wait.
 */
#include "cameras/makers/qhy_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "capture/lookup_tables_fixture.h"
#include "cameras/makers/qhy_test_support.h"
#include "sim_scene.h"

namespace {

using namespace std::chrono_literals;
using kvx_sim::Maker;
using Korvinex::qhy_Processor;
using qhy_test::Attach;
using qhy_test::Camera;
using makers_test::B8;
using makers_test::G8;
using makers_test::Logged;
using makers_test::Ms_Since;
using makers_test::R8;
using makers_test::Thrown;
using makers_test::Wait_For_Calls;

using Clock = std::chrono::steady_clock;



// What a fetch ended with: "" for a frame, "none" without one, the thrown
// text, or "signal N" for a thrown integer.
template <class Fetch>
std::string Fetch_Outcome(Camera& camera, Fetch&& fetch) {
    // A thrown int does not derive from std::exception, so it needs a handler of its own; without
    // it the -9 of the exposure time fix would end the test instead of being compared.
    try {
        fetch();
    } catch (const std::exception& e) {
        return e.what();
    } catch (int signal) {
        return "signal " + std::to_string(signal);
    }
    // Reached only when the fetch returned normally, so a throw takes precedence over the no-frame
    // answer.
    return camera.processor.Take_No_Frame() ? "none" : "";
}

// Starts with one colour camera on the bus. Tests that need other models call Attach again, which
// replaces the list instead of adding to it: one camera here and two attached later count as 2,
// not 3.
class Qhy_Processor : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_QHY
        // The skip returns from SetUp at once, and GoogleTest then leaves out the test body but
        // still runs TearDown.
        GTEST_SKIP() << "built with the maker's own QHYCCD library";
#endif
        Attach({qhy_test::Colour_Camera()});
    }
    // Runs after failed assertions too, so results armed by one test cannot leak into the next.
    void TearDown() override { kvx_sim::Reset(); }
};

// ---- Listing and opening.

TEST_F(Qhy_Processor, ListsTheAttachedCamerasByTheirModelNames) {
    // One model answers with its own name, the other with a name derived from its id, so both ways
    // of naming are covered.
    Attach({qhy_test::Colour_Camera(), qhy_test::Guide_Camera()});
    qhy_Processor p;
    // The names come from the scan done by Count_Cameras. Before that the list is empty, and even
    // index 0 is refused.
    EXPECT_EQ(Thrown([&] { p.Get_Camera_Name_At(0); }), "No QHY cameras found");
    EXPECT_EQ(p.Count_Cameras(), 2);
    EXPECT_EQ(p.Get_Camera_Name_At(0), "QHY Test Colour");
    EXPECT_EQ(p.Get_Camera_Name_At(1), "QHY5LII-C") << "the id text is cut before its last dash";
    // With two cameras the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(Thrown([&] { p.Get_Camera_Name_At(2); }), "Internal error in the QHY subsystem");
    // The last argument is the number of calls that get the armed result; here only the next scan
    // fails.
    kvx_sim::Set_Result(Maker::Qhy, "ScanQHYCCD", -1, 1);
    EXPECT_EQ(Thrown([&] { p.Count_Cameras(); }), "Error scanning for QHY cameras");
}

TEST_F(Qhy_Processor, OpeningReadsTheCamera) {
    Camera c;
    c.Open(qhy_test::Row_Raw8, 64, 48, 1, false);
    qhy_Processor& p = c.processor;
    EXPECT_EQ(p.Get_Camera_Name(), "QHY Test Colour");
    EXPECT_EQ(p.Get_Binning_Count(), 3);
    EXPECT_EQ(p.Get_Sdk_Version(), "QHY SDK: 2023 / 4 / 7");
    double x = 0;
    double y = 0;
    p.Get_Pixel_Size(x, y);
    EXPECT_DOUBLE_EQ(x, 2.9);
    EXPECT_DOUBLE_EQ(y, 2.9);
    uint16_t w = 0;
    uint16_t h = 0;
    p.Get_Max_Frame_Size(w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    // Opening an open camera is a logged no-op: it neither throws nor asks the library for a
    // second handle, so the count of OpenQHYCCD stays at 1.
    const std::string log = Logged([&] { p.Open_Camera(0); });
    EXPECT_NE(log.find("[QHY] Camera already open: 0"), std::string::npos) << log;
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Qhy, "OpenQHYCCD"), 1);
}

TEST_F(Qhy_Processor, BayerPatternsInTheProgramsNumbering) {
    // Pairs the simulated sensor's pattern with the number the processor must answer for it.
    const std::vector<std::pair<int, int>> cases = {{kvx_sim::Bayer_Rggb, 0},
                                                    {kvx_sim::Bayer_Bggr, 1},
                                                    {kvx_sim::Bayer_Gbrg, 2},
                                                    {kvx_sim::Bayer_Grbg, 3}};
    for (const auto& [sensor, expected] : cases) {
        Attach({qhy_test::Colour_Camera(sensor)});
        // Built inside the loop, after Attach, so the pattern is read from the sensor just
        // attached and not kept from the previous one.
        Camera c;
        c.Open(qhy_test::Row_Raw8, 64, 48, 1, false);
        EXPECT_EQ(c.processor.Get_Bayer_Pattern(), expected) << sensor;
    }
    Attach({qhy_test::Mono_Camera()});
    Camera mono;
    mono.Open(qhy_test::Row_Mono_8, 64, 48, 1, false);
    EXPECT_EQ(mono.processor.Get_Bayer_Pattern(), 0) << "mono cameras answer RGGB";
}

TEST_F(Qhy_Processor, FormatsByColourAndSixteenBitTransfer) {
    // One line of the format list. In the tables below code 0 goes with 8-bit samples, 1 with
    // 16-bit samples and 2 with RGB24.
    struct Row {
        std::string label, name;
        int code;
    };
    struct Case {
        kvx_sim::Camera_Model model;
        std::vector<Row> rows;
    };
    kvx_sim::Camera_Model mono_8 = qhy_test::Mono_Camera();
    // Without 16-bit transfer the list must lose its 16-bit row and keep the 8-bit one.
    mono_8.transfer_16 = false;
    const std::vector<Case> cases = {
        {qhy_test::Colour_Camera(),
         {{"RGB24 (8-bit)", "Uncompressed", 2}, {"RAW 8", "Uncompressed (8-bit)", 0}, {"RAW 16", "Uncompressed (16-bit)", 1}}},
        {qhy_test::Guide_Camera(), {{"RGB24 (8-bit)", "Uncompressed", 2}, {"RAW 8", "Uncompressed (8-bit)", 0}}},
        {qhy_test::Mono_Camera(), {{"MONO 8", "Uncompressed (8-bit)", 0}, {"MONO 16", "Uncompressed (16-bit)", 1}}},
        {mono_8, {{"MONO 8", "Uncompressed (8-bit)", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.name);
        Attach({c.model});
        Camera camera;
        camera.Open(0, 64, 48, 1, false);
        qhy_Processor& p = camera.processor;
        // Fatal on purpose: the loop below uses the expected row count as index range and would
        // ask for formats that do not exist if the list were shorter.
        ASSERT_EQ(p.Get_Format_Count(), static_cast<int>(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(p.Get_Format_Label(static_cast<int>(i)), c.rows[i].label);
            EXPECT_EQ(p.Get_Format_Name(static_cast<int>(i)), c.rows[i].name);
            EXPECT_EQ(p.Get_Format_Code(static_cast<int>(i)), c.rows[i].code);
            // The four answers below describe the selected format, so the selection has to come
            // first.
            p.Select_Pixel_Format(static_cast<int>(i));
            EXPECT_EQ(p.Needs_Debayer(), c.model.colour) << "for every format";
            // Unlike Needs_Debayer this depends on the format: a colour camera gives raw Bayer
            // data for codes 0 and 1, but not for 2, where the pixels are already RGB.
            EXPECT_EQ(p.Is_Raw_Bayer(), c.model.colour && c.rows[i].code != 2);
            // Reads as 2 for mono cameras, 1 for a colour camera in RGB24 and 0 for a colour
            // camera in a raw format. RAW 16 on the colour camera has code 1 and so expects 0.
            EXPECT_EQ(p.Get_Sensor_Kind(), !c.model.colour ? 2 : c.rows[i].code == 2 ? 1 : 0);
            EXPECT_EQ(p.Is_16_Bit_Format(), c.rows[i].code == 1);
        }
    }
}

// ---- Controls.

TEST_F(Qhy_Processor, GenericControlsMapToLibraryAndProgramIds) {
    // No camera is opened here: the mapping depends on the generic number alone.
    qhy_Processor p;
    const std::vector<std::pair<int, int>> map = {
        {1, 12},  {2, 9},   {4, 6},   {5, 5},   {6, 0},   {7, 1},      {11, 2},  {12, 4},      {13, 3},
        {21, 75}, {22, 74}, {24, 18}, {25, 72}, {26, 73}, {27, 70},    {28, 71}, {29, 14},     {36, 68},
        {37, 69}, {40, 77}, {41, 950002}, {46, 39}, {47, 38}, {55, 76}, {77, 950003}};
    for (const auto& [generic, id] : map) EXPECT_EQ(p.Map_Control_Id(generic), id) << generic;
    // Numbers without a QHY counterpart, negative ones included, give 99999999. That id is itself
    // treated as a control no camera has: the tests below expect it to be unavailable and to have
    // no range.
    for (int unsupported : {0, 3, 8, 10, 15, 45, 51, 78, -1}) EXPECT_EQ(p.Map_Control_Id(unsupported), 99999999) << unsupported;
}

TEST_F(Qhy_Processor, ControlAvailabilityFollowsFormatAndCamera) {
    // The row is an index into the format list of that model, so row 0 means RGB24 on a colour
    // camera but 8-bit mono on a mono one.
    struct Case {
        kvx_sim::Camera_Model model;
        int row;
        int id;
        bool available;
    };
    const kvx_sim::Camera_Model colour = qhy_test::Colour_Camera();
    const kvx_sim::Camera_Model mono = qhy_test::Mono_Camera();
    const kvx_sim::Camera_Model ccd = qhy_test::Ccd_Camera();
    const kvx_sim::Camera_Model guide = qhy_test::Guide_Camera();
    // Availability can hang on the camera, the format or both. Id 18 is there for the CCD camera
    // but not for the colour one. Id 68 is there for the colour camera in row 0 but not in rows 1
    // and 2, while id 76 holds in rows 0 and 1 and is missing in row 2.
    const std::vector<Case> cases = {
        {colour, 0, 6, true},     {colour, 0, 2, true},      {mono, 0, 2, false},     {colour, 0, 12, true},
        {ccd, 0, 12, false},      {colour, 0, 14, true},     {guide, 0, 14, false},   {colour, 0, 18, false},
        {ccd, 0, 18, true},       {colour, 0, 68, true},     {colour, 1, 68, false},  {colour, 2, 68, false},
        {mono, 0, 68, true},      {colour, 0, 69, true},     {colour, 1, 69, false},  {colour, 0, 72, false},
        {ccd, 0, 72, true},       {ccd, 0, 73, true},        {colour, 0, 74, true},   {colour, 0, 950002, true},
        {colour, 0, 75, true},    {ccd, 0, 75, false},       {colour, 0, 76, true},   {colour, 1, 76, true},
        {colour, 2, 76, false},   {colour, 2, 77, true},     {colour, 1, 77, false},  {colour, 0, 950003, false},
        {colour, 0, 99999999, false}, {colour, 0, 2021072801, true}, {mono, 0, 2021072801, false},
        {colour, 0, 38, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.name + " row " + std::to_string(c.row) + " id " + std::to_string(c.id));
        // The camera is attached and opened anew for each case, so what an earlier case found out
        // about a control cannot affect this one.
        Attach({c.model});
        Camera camera;
        camera.Open(c.row, 64, 48, 1, false);
        EXPECT_EQ(camera.processor.Is_Control_Available(c.id), c.available);
    }
}

// Values are the library's divided by the step it reports: a range of 0 to
// 2550 in steps of 10 shows as 0 to 255, and 50 reaches the library as 500.
TEST_F(Qhy_Processor, ControlValuesAreScaledByTheLibrarysStep) {
    Camera c;
    c.Open(qhy_test::Row_Raw8, 64, 48, 1, false);
    qhy_Processor& p = c.processor;
    // Before its range is read a control's step is 1.
    p.Set_Control(CONTROL_WBR, 50, "WB - Red");
    // Both directions use step 1 at this point, so the library holds 50 and not 500.
    EXPECT_EQ(p.Read_Control(CONTROL_WBR), 50);
    int def = 0;
    int low = 0;
    int high = 0;
    int step = 0;
    // Reading the range has a lasting effect: the processor keeps the library's step of 10 for
    // this control and scales later reads and writes with it. Callers that need scaled values must
    // therefore ask for the range first.
    ASSERT_TRUE(p.Get_Control_Range(CONTROL_WBR, def, low, high, step));
    // The step handed out is 1, because the values shown are already divided by the library's
    // step: 2550 / 10 gives the upper end of 255.
    EXPECT_EQ((std::vector<int>{low, high, def, step}), (std::vector<int>{0, 255, 38, 1}));
    EXPECT_EQ(p.Read_Control(CONTROL_WBR), 5) << "the 50 sent before is 5 steps of 10";
    const std::string log = Logged([&] { p.Set_Control(CONTROL_WBR, 50, "WB - Red"); });
    // The log shows the value as the caller gave it, 50, not the 500 sent to the library.
    EXPECT_NE(log.find("[QHY] Camera accepted change: ControlID = 2 Value = 50"), std::string::npos) << log;
    EXPECT_EQ(p.Read_Control(CONTROL_WBR), 50) << "500 in the library";

    struct Case {
        int id;
        int low, high, def;
    };
    // The expected numbers are in the program's scale, after the division by each control's own
    // step.
    for (const Case& k : {Case{CONTROL_GAIN, 0, 100, 5}, Case{CONTROL_WBB, 0, 255, 37}, Case{CONTROL_WBG, 0, 255, 26},
                          Case{CONTROL_SPEED, 0, 2, 1}, Case{CONTROL_USBTRAFFIC, 0, 60, 0},
                          Case{CONTROL_CONTRAST, 0, 100, 50}, Case{CONTROL_GAMMA, 1, 20, 10}}) {
        SCOPED_TRACE(k.id);
        ASSERT_TRUE(p.Get_Control_Range(k.id, def, low, high, step));
        EXPECT_EQ((std::vector<int>{low, high, def}), (std::vector<int>{k.low, k.high, k.def}));
    }
    // A control the camera lacks.
    const std::string failed = Logged([&] { EXPECT_FALSE(p.Get_Control_Range(CONTROL_COOLER, def, low, high, step)); });
    // A control the camera does not have is logged and answered with false. That differs from a
    // library failure on a control it does have, which throws, as the table of failures near the
    // end shows.
    EXPECT_NE(failed.find("[QHY] Control failed, control ID was: 18"), std::string::npos) << failed;
    EXPECT_FALSE(p.Get_Control_Range(99999999, def, low, high, step));

    // The target temperature's range is fixed: the library is not asked.
    const int asked = kvx_sim::Call_Count(Maker::Qhy, "GetQHYCCDParamMinMaxStep");
    // Id 72 is the target temperature. This camera has no cooler and still gets the range, which
    // fits the fixed numbers: nothing is read from the camera.
    ASSERT_TRUE(p.Get_Control_Range(72, def, low, high, step));
    EXPECT_EQ((std::vector<int>{low, high, def}), (std::vector<int>{-30, 30, 0}));
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Qhy, "GetQHYCCDParamMinMaxStep"), asked);

    int64_t edef = 0;
    int64_t emin = 0;
    int64_t emax = 0;
    // Exposures have a range call of their own with 64-bit limits, while the step stays a plain
    // int.
    ASSERT_TRUE(p.Discover_Exposure_Range(edef, emin, emax, step));
    EXPECT_EQ(emin, 32);
    EXPECT_EQ(edef, 5000);
    EXPECT_EQ(step, 1);
}

TEST_F(Qhy_Processor, CoolerControlsOfACooledCamera) {
    Attach({qhy_test::Ccd_Camera()});
    Camera c;
    c.Open(qhy_test::Row_Mono_8, 64, 48, 1, false);
    qhy_Processor& p = c.processor;
    // Until detection has run, the three cooler ids answer with fixed placeholders: -9999, 1 and
    // -1. A caller must not take them for readings.
    EXPECT_EQ(p.Read_Control(70), -9999) << "until the cooler was found";
    EXPECT_EQ(p.Read_Control(71), 1);
    EXPECT_EQ(p.Read_Control(72), -1);
    // The availability question is more than a query: it is what detects the cooler, and it
    // changes what Read_Control answers from then on. Id 70 goes from -9999 to 4 on the next line
    // without any other call in between.
    const std::string log = Logged([&] { EXPECT_TRUE(p.Is_Control_Available(72)); });
    EXPECT_NE(log.find("[QHY] Found cooler"), std::string::npos) << log;
    EXPECT_EQ(p.Read_Control(70), 4);

    p.Set_Control(72, -10, "Target");
    // The target reads back in whole degrees as set; -10 lies within the fixed range of -30 to 30.
    EXPECT_EQ(p.Read_Control(72), -10);
    p.Set_Control(73, 40, "Cooler power");
    int def = 0;
    int low = 0;
    int high = 0;
    int step = 0;
    ASSERT_TRUE(p.Get_Control_Range(73, def, low, high, step)) << "the range of the manual power";
    EXPECT_EQ(high, 100);
    // Only the sign is checked, so the test does not depend on how the simulated cooler has
    // reacted to the 40 set above.
    EXPECT_GE(p.Read_Control(73), 0);
    EXPECT_DOUBLE_EQ(p.Get_Sensor_Temperature(), 20.0);
    // This camera cannot stream, so its stream mode is 0 from the start.
    EXPECT_EQ(p.Read_Control(75), 0) << "single frames only";
}

TEST_F(Qhy_Processor, ACameraWithoutSensorModelSkipsTemperatureAndClose) {
    Attach({qhy_test::Guide_Camera()});
    Camera c;
    c.Open(qhy_test::Row_Raw8, 64, 48);
    EXPECT_FALSE(c.processor.Is_Control_Available(CONTROL_CURTEMP));
    // Without a temperature control the processor answers a fixed -273.2 and does not throw.
    EXPECT_DOUBLE_EQ(c.processor.Get_Sensor_Temperature(), -273.2);
    // The loop is ended first because closing is refused before that on any camera. The zero count
    // below is thus down to this camera model and not to a missing end of the loop.
    c.processor.End_Camera_Loop(1);
    c.processor.Close_Camera();
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Qhy, "CloseQHYCCD"), 0);
}

// ---- Frames.

TEST_F(Qhy_Processor, EachFormatDeliversItsLayout) {
    const uint16_t w = 16;
    const uint16_t h = 8;
    const int luminance =
        kvx_sim::Luminance(makers_test::Red_Level, makers_test::Green_Level, makers_test::Blue_Level);
    // The 8-bit formats carry the sensor level shifted right by four bits, the 16-bit ones carry
    // it unshifted. A level of 1600 would come out as 100 in 8 bits and as 1600 in 16.
    const int l8 = luminance >> 4;
    // Four samples from two neighbouring rows are enough to tell the layouts apart: the Bayer rows
    // differ from each other, the RGB24 and mono rows do not.
    struct Case {
        const char* name;
        bool colour;
        int row;
        std::vector<int> first_row;   // the first four samples of the first row
        std::vector<int> second_row;  // and of the second
    };
    // RGB24 stores three bytes per pixel with blue first, so its fourth sample is the blue of the
    // second pixel. In the raw formats a sample is a pixel, and RGGB makes the first row alternate
    // red and green and the second green and blue.
    const std::vector<Case> cases = {
        {"RAW 8, RGGB", true, qhy_test::Row_Raw8, {R8, G8, R8, G8}, {G8, B8, G8, B8}},
        {"RGB24, demosaiced by the library", true, qhy_test::Row_Rgb24, {B8, G8, R8, B8}, {B8, G8, R8, B8}},
        {"RAW 16", true, qhy_test::Row_Raw16,
         {makers_test::Red_Level, makers_test::Green_Level, makers_test::Red_Level, makers_test::Green_Level},
         {makers_test::Green_Level, makers_test::Blue_Level, makers_test::Green_Level, makers_test::Blue_Level}},
        {"MONO 8", false, qhy_test::Row_Mono_8, {l8, l8, l8, l8}, {l8, l8, l8, l8}},
        {"MONO 16", false, qhy_test::Row_Mono_16, {luminance, luminance, luminance, luminance},
         {luminance, luminance, luminance, luminance}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attach({c.colour ? qhy_test::Colour_Camera() : qhy_test::Mono_Camera()});
        Camera camera;
        camera.Open(c.row, w, h);
        // Counts samples, not bytes. A row of 16 pixels has 48 samples in RGB24 and 16 in the
        // other formats, 16-bit ones included, since their buffer holds uint16_t elements.
        const size_t row_samples = static_cast<size_t>(w) * (camera.Bytes_Per_Pixel() == 3 ? 3 : 1);
        std::vector<int> first;
        std::vector<int> second;
        // The format decides which fetch call fits: 16-bit formats fill uint16_t samples, the
        // others fill bytes.
        if (camera.processor.Is_16_Bit_Format()) {
            std::vector<uint16_t> frame(camera.Pixels(), 0);
            camera.processor.Fetch_Frame_16(frame.data());
            first.assign(frame.begin(), frame.begin() + 4);
            second.assign(frame.begin() + row_samples, frame.begin() + row_samples + 4);
        } else {
            std::vector<uint8_t> frame(camera.Pixels() * camera.Bytes_Per_Pixel(), 0);
            camera.processor.Fetch_Frame_8(frame.data());
            first.assign(frame.begin(), frame.begin() + 4);
            second.assign(frame.begin() + row_samples, frame.begin() + row_samples + 4);
        }
        // Without this check a fetch that ended with no frame would show up only as wrong pixels.
        EXPECT_FALSE(camera.processor.Take_No_Frame());
        EXPECT_EQ(first, c.first_row);
        EXPECT_EQ(second, c.second_row);
    }
}

TEST_F(Qhy_Processor, SoftwareControlsRewriteEightBitFramesUnderTheLock) {
    // Declared before the camera so that it is destroyed after it: the processor is handed a
    // pointer to these tables.
    const kvx_test::Lookup_Table_Store store;
    Camera camera;
    camera.processor.Set_Lookup_Tables(&store.tables);
    // The tables and the saved settings are in place before the camera opens, so they already
    // apply to the first frame fetched.
    camera.state.software_controls_saved = true;
    camera.state.software_gain = 1.5f;
    camera.state.software_gamma = 14;
    camera.state.software_brightness = 280;
    camera.state.software_contrast = 300;
    camera.Open(qhy_test::Row_Rgb24, 16, 8);
    std::vector<uint8_t> frame(camera.Pixels() * 3);
    camera.processor.Fetch_Frame_8(frame.data());
    // Byte 0 is blue and byte 2 is red in the first RGB24 pixel, so two different input levels go
    // through the tables. The helper takes contrast before brightness, hence 300 before 280.
    EXPECT_EQ(frame[0], store.Expected(static_cast<uint8_t>(B8), 1.5f, 14, 300, 280));
    EXPECT_EQ(frame[2], store.Expected(static_cast<uint8_t>(R8), 1.5f, 14, 300, 280));
}

// A live fetch asks again until a frame has come.
TEST_F(Qhy_Processor, LiveFetchesPollUntilAFrameComes) {
    Camera c;
    c.Open(qhy_test::Row_Raw8, 16, 8);
    // The next five requests for a live frame fail, which the fetch must treat as no frame yet and
    // not as an error to throw.
    kvx_sim::Set_Result(Maker::Qhy, "GetQHYCCDLiveFrame", static_cast<int>(QHYCCD_ERROR), 5);
    kvx_sim::Reset_Call_Counts();
    std::vector<uint8_t> frame(c.Pixels(), 0);
    c.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(c.processor.Take_No_Frame());
    // Five failed requests and the one that brings the frame make six. More are allowed, because
    // the simulated camera may also be asked before its next frame is ready.
    EXPECT_GE(kvx_sim::Call_Count(Maker::Qhy, "GetQHYCCDLiveFrame"), 6);
    EXPECT_EQ(frame[0], R8);
}

// A live camera unplugged mid-stream gives no frames; ending the loop lets
// the waiting fetch go, and the camera lock with it.
TEST_F(Qhy_Processor, RemovalMidStreamIsReleasedByTheEndOfTheLoop) {
    Camera c;
    c.Open(qhy_test::Row_Raw8, 16, 8);
    std::vector<uint8_t> frame(c.Pixels(), 0);
    // The camera disappears after two frames, which the loop below uses up, so the third fetch is
    // the one that waits.
    kvx_sim::Remove_After_Frames(Maker::Qhy, 0, 2);
    for (int i = 0; i < 2; ++i) {
        c.processor.Fetch_Frame_8(frame.data());
        ASSERT_FALSE(c.processor.Take_No_Frame());
    }
    // Runs on its own thread because it is expected to block until the loop is ended below.
    auto fetch = std::async(std::launch::async, [&] { return Fetch_Outcome(c, [&] { c.processor.Fetch_Frame_8(frame.data()); }); });
    // The timeout is the wanted result: the fetch is still polling and has neither returned nor
    // thrown on account of the missing camera.
    EXPECT_EQ(fetch.wait_for(50ms), std::future_status::timeout);
    c.processor.End_Camera_Loop(1);
    ASSERT_EQ(fetch.wait_for(5s), std::future_status::ready);
    // A fetch let go by the end of the loop returns normally without a frame, so the caller sees
    // no error.
    EXPECT_EQ(fetch.get(), "none");
    // Closing needs the lock the fetch was holding. On a second thread, a lock that was never
    // released shows as a wait that runs out.
    auto closing = std::async(std::launch::async, [&] { return Thrown([&] { c.processor.Close_Camera(); }); });
    ASSERT_EQ(closing.wait_for(5s), std::future_status::ready);
    // The lock is free, but the library can no longer close a camera that is gone, so the close
    // gets through to it and reports the failure.
    EXPECT_EQ(closing.get(), "Unable to release camera - code is -1");

    // Single frames of an unplugged camera fail at once.
    Attach({qhy_test::Ccd_Camera()});
    Camera ccd;
    ccd.Open(qhy_test::Row_Mono_8, 16, 8);
    kvx_sim::Remove_Camera(Maker::Qhy, 0);
    // In contrast to the live path, a single-frame fetch must first start an exposure. That call
    // fails on the missing camera and is thrown, so there is no polling to wait out.
    EXPECT_EQ(Fetch_Outcome(ccd, [&] { ccd.processor.Fetch_Frame_8(frame.data()); }),
              "Unable to start long exposure mode - code is -1");
}

// ---- Single frames and long exposures.

class Qhy_Single_Frames : public Qhy_Processor {
protected:
    void SetUp() override {
        Qhy_Processor::SetUp();
        // The skip in the base class returns only from the base SetUp. Without this check the code
        // below would still run in a build that is meant to skip it.
        if (IsSkipped()) return;
        Attach({qhy_test::Ccd_Camera()});
        const std::string log = Logged([&] { camera.Open(qhy_test::Row_Mono_8, 16, 8); });
        // The tests of this fixture rest on the single-frame path, so a camera that opened for
        // streaming stops them here.
        ASSERT_NE(log.find("[QHY] Streaming not supported, operating in single frame mode"), std::string::npos)
            << log;
        // Sized after Open, because the pixel count follows from the frame size chosen there.
        frame.assign(camera.Pixels(), 0xAB);
    }
    std::string Fetch() {
        return Fetch_Outcome(camera, [&] { camera.processor.Fetch_Frame_8(frame.data()); });
    }
    // Created together with the fixture, before SetUp attaches the CCD camera. That works because
    // cameras are looked up on opening and not on construction.
    Camera camera;
    std::vector<uint8_t> frame;
};

TEST_F(Qhy_Single_Frames, EachFetchExposesOneFrame) {
    kvx_sim::Reset_Call_Counts();
    EXPECT_EQ(Fetch(), "");
    EXPECT_EQ(Fetch(), "");
    // Each fetch starts one exposure and reads one frame, so two fetches give two of both, and the
    // live calls stay at zero.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Qhy, "ExpQHYCCDSingleFrame"), 2);
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Qhy, "GetQHYCCDSingleFrame"), 2);
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Qhy, "GetQHYCCDLiveFrame"), 0);
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Qhy, "BeginQHYCCDLive"), 0);
}

// In long-exposure mode a new exposure or gain cancels the running frame;
// the next fetch is spent on the exposure time fix and says so with -9.
TEST_F(Qhy_Single_Frames, ChangesInLongExposureModeRunTheExposureTimeFix) {
    camera.processor.Set_Long_Exposure_Mode(1);
    // Switching the mode on does not by itself call for the fix: this fetch still gives a frame.
    EXPECT_EQ(Fetch(), "");
    // The two kinds of change take turns against the same open camera, which also shows that the
    // fix can be triggered again after it has run.
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { camera.processor.Set_Exposure(2000); },
             [&] { camera.processor.Set_Control(CONTROL_GAIN, 20, "Gain"); }}) {
        change();
        // Cleared after the change, so the counts below belong to the fetch alone and leave out
        // what the change itself asked of the library.
        kvx_sim::Reset_Call_Counts();
        const std::string log = Logged([&] { EXPECT_EQ(Fetch(), "signal -9"); });
        EXPECT_NE(log.find("[QHY] Running exposure time fix"), std::string::npos) << log;
        // The fix takes two rounds within one fetch: two cancels and two parameter writes. The
        // fetch then throws -9, so the caller gets a signal in place of a frame and has to fetch
        // again.
        EXPECT_EQ(kvx_sim::Call_Count(Maker::Qhy, "CancelQHYCCDExposing"), 2);
        EXPECT_EQ(kvx_sim::Call_Count(Maker::Qhy, "SetQHYCCDParam"), 2);
        EXPECT_EQ(Fetch(), "") << "the fix runs once";
    }
    // Outside long-exposure mode a change needs no fix.
    camera.processor.Set_Long_Exposure_Mode(0);
    camera.processor.Set_Exposure(1000);
    EXPECT_EQ(Fetch(), "");
}

TEST_F(Qhy_Single_Frames, CancelEndsTheRunningExposure) {
    camera.processor.Set_Long_Exposure_Mode(1);
    // The exposure is set in the shared state and in the processor alike, so that the two agree.
    // It is long enough that the fetch below can end within the time limit only by being
    // cancelled.
    camera.state.exposure = 30'000'000;
    camera.processor.Set_Exposure(30'000'000);
    // This fetch has to be spent first, or the fetch on the other thread would end with the fix's
    // signal and there would be no exposure to cancel.
    EXPECT_EQ(Fetch(), "signal -9") << "the fix of the new exposure";
    std::atomic<bool> cancel_seen{false};
    auto fetch = std::async(std::launch::async, [&] {
        const std::string outcome = Fetch();
        // Read on the fetching thread as soon as the fetch has ended, as its caller would do, and
        // before the main thread can change the state again.
        cancel_seen = camera.state.cancel_exposure.load();
        return outcome;
    });
    // Cancelling too early would hit a fetch that has not begun to read. Waiting for the counted
    // read call and 20 ms more puts the cancel inside the running exposure.
    ASSERT_TRUE(Wait_For_Calls(Maker::Qhy, "GetQHYCCDSingleFrame", 2));
    std::this_thread::sleep_for(20ms);
    const auto start = Clock::now();
    EXPECT_TRUE(camera.processor.Cancel_Exposure(1));
    ASSERT_EQ(fetch.wait_for(5s), std::future_status::ready);
    EXPECT_LT(Ms_Since(start), 500.0);
    // A cancelled exposure ends as a thrown library error. The raised cancel flag is what lets a
    // caller tell it from a real failure.
    EXPECT_EQ(fetch.get(), "Unable to get exposure - code is -1");
    EXPECT_TRUE(cancel_seen.load()) << "the engine sees the cancel when the fetch throws";
    EXPECT_EQ(Fetch(), "none") << "fetches wait for the next exposure setting";
    camera.processor.Set_Long_Exposure_Mode(0);
    // A new exposure setting lets fetches through again. Long-exposure mode is left first, so this
    // change does not trigger the fix and the next fetch gives a frame.
    camera.processor.Set_Exposure(1000);
    EXPECT_EQ(Fetch(), "");
}

TEST_F(Qhy_Single_Frames, AFailedCancelReportsFalse) {
    kvx_sim::Set_Result(Maker::Qhy, "CancelQHYCCDExposing", static_cast<int>(QHYCCD_ERROR), 1);
    const std::string log = Logged([&] { EXPECT_FALSE(camera.processor.Cancel_Exposure(1)); });
    EXPECT_NE(log.find("[QHY] Unable to cancel exposure - code is -1"), std::string::npos) << log;
    // The flag must not stay raised after a failed cancel, or a later error would be taken for a
    // cancelled exposure.
    EXPECT_FALSE(camera.state.cancel_exposure.load());
}

TEST_F(Qhy_Single_Frames, AResetDuringALongExposureIsRefused) {
    camera.processor.Set_Long_Exposure_Mode(1);
    // No fetch is running here: the mode alone is enough for the refusal.
    EXPECT_EQ(Thrown([&] { camera.processor.Reset_Connection(); }),
              "Connection to camera lost, connection monitor not implemented for long exposure frame mode.");
}

// A failure raised during a fetch lets go of the camera lock: the next fetch
// and closing do not wait for ever.
TEST_F(Qhy_Single_Frames, FailuresAreThrownAndLeaveTheCameraFree) {
    kvx_sim::Fail_Exposures(Maker::Qhy, 0, true);
    EXPECT_EQ(Fetch(), "Unable to get exposure - code is -1");
    kvx_sim::Fail_Exposures(Maker::Qhy, 0, false);
    // On a second thread for the same reason as the close below: a lock left behind by the failed
    // fetch would block for ever.
    auto next = std::async(std::launch::async, [&] { return Fetch(); });
    ASSERT_EQ(next.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(next.get(), "");
    camera.processor.End_Camera_Loop(1);
    auto closing = std::async(std::launch::async, [&] { camera.processor.Close_Camera(); });
    EXPECT_EQ(closing.wait_for(5s), std::future_status::ready);
}

// ---- Stream mode.

// The stream mode takes effect when the main window sets the stream up again.
TEST_F(Qhy_Processor, TheStreamModeChangesAtTheNextSetUp) {
    Camera c;
    c.Open(qhy_test::Row_Raw8, 16, 8);
    std::vector<uint8_t> frame(c.Pixels());
    // The order in which a stream is set up again: end the loop, open, apply the frame setup,
    // start streaming. The counts are cleared last, so that calls made during the set-up are not
    // taken for those of the fetch that follows.
    auto restart = [&] {
        c.processor.End_Camera_Loop(0);
        c.processor.Open_Camera(0);
        bool retry = false;
        c.processor.Apply_Frame_Setup(retry);
        c.processor.Start_Streaming();
        kvx_sim::Reset_Call_Counts();
    };
    // Only 0, single frames, and 1, live, are modes. Other values are refused by a throw and not
    // clamped.
    EXPECT_EQ(Thrown([&] { c.processor.Set_Control(75, 2, "Stream mode"); }), "Invalid video mode");
    c.processor.Set_Control(75, 0, "Stream mode");
    // The new mode reads back at once, although the running stream changes only with the restart
    // below.
    EXPECT_EQ(c.processor.Read_Control(75), 0);
    restart();
    EXPECT_EQ(Fetch_Outcome(c, [&] { c.processor.Fetch_Frame_8(frame.data()); }), "");
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Qhy, "ExpQHYCCDSingleFrame"), 1);
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Qhy, "GetQHYCCDLiveFrame"), 0);

    c.processor.Set_Control(75, 1, "Stream mode");
    restart();
    EXPECT_EQ(Fetch_Outcome(c, [&] { c.processor.Fetch_Frame_8(frame.data()); }), "");
    // At least one, since a live fetch may poll several times before its frame is ready.
    EXPECT_GE(kvx_sim::Call_Count(Maker::Qhy, "GetQHYCCDLiveFrame"), 1);
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Qhy, "ExpQHYCCDSingleFrame"), 0);
}

// ---- Reset and closing.

// A reset releases the library's resources: the open handle is closed first
// and the camera opens anew afterwards.
TEST_F(Qhy_Processor, AResetClosesTheHandleAndTheCameraOpensAgain) {
    Camera c;
    c.Open(qhy_test::Row_Raw8, 16, 8);
    std::vector<uint8_t> frame(c.Pixels());
    const std::string log = Logged([&] { c.processor.Reset_Connection(); });
    EXPECT_NE(log.find("[QHY] Force connection completed"), std::string::npos) << log;
    // The reset is called on a streaming camera without ending the loop first, and the handle is
    // closed all the same, unlike with Close_Camera.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Qhy, "CloseQHYCCD"), 1);
    c.processor.Open_Camera(0);
    // The second open reaches the library, which shows that the reset also cleared the processor's
    // own note of an open camera.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Qhy, "OpenQHYCCD"), 2);
    bool retry = false;
    // The new handle knows nothing of the earlier setup, so the frame setup and the start of the
    // stream have to be repeated before a fetch.
    c.processor.Apply_Frame_Setup(retry);
    c.processor.Start_Streaming();
    EXPECT_EQ(Fetch_Outcome(c, [&] { c.processor.Fetch_Frame_8(frame.data()); }), "");

    kvx_sim::Remove_Camera(Maker::Qhy, 0);
    // The reset looks for cameras again, and with the only one unplugged it throws instead of
    // reporting success.
    EXPECT_EQ(Thrown([&] { c.processor.Reset_Connection(); }), "No QHY cameras found on the bus");
}

TEST_F(Qhy_Processor, ClosingNeedsTheEndOfTheLoop) {
    Camera c;
    c.Open(qhy_test::Row_Raw8, 16, 8);
    // Closing while the loop still runs only logs a line. It does not throw, so a caller cannot
    // tell from the call alone that the handle is still open.
    std::string log = Logged([&] { c.processor.Close_Camera(); });
    EXPECT_NE(log.find("[QHY] Camera already closed or not is not going to be closed"), std::string::npos) << log;
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Qhy, "CloseQHYCCD"), 0);
    c.processor.End_Camera_Loop(0);
    log = Logged([&] { c.processor.Close_Camera(); });
    EXPECT_NE(log.find("[QHY] Camera Closed"), std::string::npos) << log;
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Qhy, "CloseQHYCCD"), 1);
}

// ---- Errors.

// A library failure becomes a thrown text: what was attempted and the
// code, logged in red after the family's tag.
TEST_F(Qhy_Processor, LibraryFailuresAreThrownWithWhatWasAttempted) {
    using Step = std::function<void(Camera&)>;
    // For failures inside the opening or the scan, where the action itself is the first use of the
    // camera.
    const Step nothing = [](Camera&) {};
    const Step open = [](Camera& c) { c.Open(qhy_test::Row_Raw8, 64, 48); };
    // Stops short of streaming, for calls that need an open camera only. The cases for stopping
    // the stream and closing use the step above instead.
    const Step open_only = [](Camera& c) { c.Open(qhy_test::Row_Raw8, 64, 48, 1, false); };
    const int error = static_cast<int>(QHYCCD_ERROR);
    struct Case {
        const char* call;
        Step prepare;  // runs before the failure is armed
        Step act;
        std::string text;
    };
    // The text names the step that failed, followed in most rows by the library's code. A failed
    // OpenQHYCCD is the exception: it shows as a null handle, so there is no code to report.
    const std::vector<Case> cases = {
        {"GetQHYCCDId", nothing, open, "Unable to query the QHY camera ID - code is -1"},
        {"OpenQHYCCD", nothing, open, "QHY camera handle is null"},
        {"SetQHYCCDStreamMode", nothing, open, "Unable to set stream mode - code is -1"},
        {"InitQHYCCD", nothing, open, "Unable to initialise the Camera - code is -1"},
        {"GetQHYCCDChipInfo", nothing, open, "Unable to get parameters from the camera - code is -1"},
        {"SetQHYCCDBitsMode", nothing, open, "Unable to set the bit depth - code is -1"},
        {"SetQHYCCDBinMode", nothing, open, "Unable to set the binning level - code is -1"},
        {"SetQHYCCDResolution", nothing, open, "Unable to set the camera resolution - code is -1"},
        {"SetQHYCCDDebayerOnOff", nothing, open, "Unable to activate internal debayering - code is -1"},
        {"BeginQHYCCDLive", nothing, open, "Unable to start the streaming mode - code is -1"},
        {"SetQHYCCDParam", open_only, [](Camera& c) { c.processor.Set_Control(CONTROL_GAIN, 5, "Gain"); },
         "Unable to set control value: -1"},
        {"GetQHYCCDParamMinMaxStep", open_only,
         [](Camera& c) {
             // The gain exists on this camera, so the failure comes from the library call itself
             // and is thrown, not answered with false.
             int a = 0, b = 0, d = 0, s = 0;
             c.processor.Get_Control_Range(CONTROL_GAIN, a, b, d, s);
         },
         "Unable to get the QHY control parameters for control ID: 6"},
        {"SetQHYCCDResolution", open_only, [](Camera& c) { c.processor.Set_Roi(); },
         "Unable to set the ROI Information - code is -1"},
        {"StopQHYCCDLive", open, [](Camera& c) { c.processor.Pause_Streaming(0); },
         "Unable to terminate streaming mode - code is -1"},
        {"CloseQHYCCD", open,
         [](Camera& c) {
             // Without this the close would only log its refusal, and the armed failure would
             // never be reached.
             c.processor.End_Camera_Loop(1);
             c.processor.Close_Camera();
         },
         "Unable to release camera - code is -1"},
        {"ScanQHYCCD", nothing, [](Camera& c) { c.processor.Count_Cameras(); }, "Error scanning for QHY cameras"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call + std::string(": ") + c.text);
        Attach({qhy_test::Colour_Camera()});
        Camera camera;
        c.prepare(camera);
        // Armed after the preparation, so the camera gets as far as the case needs. With -1 as the
        // count the failure lasts until it is cleared, so a repeated call inside the processor
        // cannot hide it.
        kvx_sim::Set_Result(Maker::Qhy, c.call, error, -1);
        std::string thrown;
        const std::string log = Logged([&] { thrown = Thrown([&] { c.act(camera); }); });
        // Cleared before the camera goes out of scope at the end of this round, so its clean-up
        // does not meet the armed failure.
        kvx_sim::Clear_Results();
        EXPECT_EQ(thrown, c.text);
        // The line break is part of the search, so the logged line must end where the thrown text
        // ends.
        EXPECT_NE(log.find("[QHY] " + c.text + "\n"), std::string::npos) << log;
    }
    // A failed opening leaves the camera free for the next attempt.
    Attach({qhy_test::Colour_Camera()});
    Camera camera;
    kvx_sim::Set_Result(Maker::Qhy, "InitQHYCCD", error, 1);
    // Only the first attempt fails. The same object then opens without trouble, so the failed
    // attempt must have left neither a held lock nor a note of an open camera.
    EXPECT_EQ(Thrown([&] { camera.Open(qhy_test::Row_Raw8, 64, 48); }), "Unable to initialise the Camera - code is -1");
    EXPECT_NO_THROW(camera.Open(qhy_test::Row_Raw8, 64, 48));

    kvx_sim::Set_Result(Maker::Qhy, "InitQHYCCDResource", error, 1);
    // The library's resources are claimed in the constructor, so this failure is thrown before a
    // processor exists.
    EXPECT_EQ(Thrown([] { qhy_Processor p; }), "Unable to allocate sdk resources");
}

}  // namespace
