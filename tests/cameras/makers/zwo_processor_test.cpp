/*
 * These tests drive a zwo_Processor against the simulated ZWO library and check two sides at once:
 * what the processor returns, throws or logs, and which library calls reach the simulator. The
 * Camera helper opens the processor at a given format row and size; the tests that pass false as
 * Open's last argument fetch no frames. The simulator is state shared by all tests in the process:
 * attached cameras, call counts and armed results. So the order of attaching, opening, arming a
 * failure and counting matters in each test. Several tests run a fetch on a second thread and
 * cancel, unplug or end the loop from the first, with a time limit to detect a lock or wait that
 * is not released.
 */
#include "cameras/makers/zwo_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "capture/lookup_tables_fixture.h"
#include "cameras/makers/zwo_test_support.h"
#include "core/log.h"
#include "sim_scene.h"

namespace {

using namespace std::chrono_literals;
using kvx_sim::Maker;
using Korvinex::zwo_Processor;
using zwo_test::Attach;
using zwo_test::Camera;

using Clock = std::chrono::steady_clock;


using makers_test::Logged;
using makers_test::Ms_Since;
using makers_test::Thrown;
using makers_test::Wait_For_Calls;

// Each test starts with one attached colour camera, and TearDown resets the simulator so that
// cameras and armed failures do not reach the next test. A test that needs another model calls
// Attach itself, which replaces the list instead of adding to it.
class Zwo_Processor : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_ZWO_ASI
        // GTEST_SKIP returns from SetUp, so nothing is attached, and GoogleTest then leaves out
        // the test body. The failures and call counts used below exist in the simulated library.
        GTEST_SKIP() << "built with the maker's own ZWO ASI library";
#endif
        Attach({zwo_test::Colour_Camera()});
    }
    void TearDown() override { kvx_sim::Reset(); }
};

// ---- Listing and opening.

TEST_F(Zwo_Processor, ListsTheAttachedCamerasAndRefusesOtherIndices) {
    // Replaces the camera of SetUp: the count below is 2, not 3.
    Attach({zwo_test::Colour_Camera(), zwo_test::Mono_Usb2_Camera()});
    zwo_Processor p;
    // The processor has not counted yet, so a name lookup finds no cameras although two are
    // attached. Count_Cameras has to run before an index means anything.
    EXPECT_EQ(Thrown([&] { p.Get_Camera_Name_At(0); }), "No ZWO cameras found");
    EXPECT_EQ(p.Count_Cameras(), 2);
    EXPECT_EQ(p.Get_Camera_Name_At(0), "Test ASI Colour");
    EXPECT_EQ(p.Get_Camera_Name_At(1), "Test ASI Mono USB2");
    // With two cameras the valid indices are 0 and 1. An index outside them gives a different
    // error from an empty list, which the next assertion also checks below zero.
    EXPECT_EQ(Thrown([&] { p.Get_Camera_Name_At(2); }), "Internal error in the ZWO subsystem");
    EXPECT_EQ(Thrown([&] { p.Open_Camera(-1); }), "Internal error in the ZWO subsystem");

    // A failed count counts as no camera.
    kvx_sim::Set_Result(Maker::Zwo_Asi, "ASIGetNumOfConnectedCameras", -1, 1);
    // The last argument of Set_Result is the number of calls it affects, here one. The negative
    // count is stored as 0, so opening index 0 afterwards reports an empty list and not a bad
    // index.
    EXPECT_EQ(p.Count_Cameras(), 0);
    EXPECT_EQ(Thrown([&] { p.Open_Camera(0); }), "No ZWO cameras found");
}

// A second Open_Camera on an open camera must be a logged no-op: opening again would show as
// another ASIOpenCamera call.
TEST_F(Zwo_Processor, OpeningReadsTheCameraOnce) {
    Camera c;
    c.Open(zwo_test::Row_Raw8, 64, 48);
    zwo_Processor& p = c.processor;
    EXPECT_EQ(p.Get_Camera_Name(), "Test ASI Colour");
    EXPECT_EQ(p.Get_Binning_Count(), 2);
    EXPECT_TRUE(p.Is_Usb3_Camera());
    double x = 0;
    double y = 0;
    p.Get_Pixel_Size(x, y);
    EXPECT_EQ(x, 2.9);
    EXPECT_EQ(y, 2.9);
    EXPECT_EQ(p.Get_Sdk_Version(), "ZWO SDK: 1.31.0");
    uint16_t w = 0;
    uint16_t h = 0;
    p.Get_Max_Frame_Size(w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);

    // The first opening has already called ASIOpenCamera, so the check compares against this
    // baseline instead of a fixed number.
    const int opens = kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIOpenCamera");
    const std::string log = Logged([&] { p.Open_Camera(0); });
    EXPECT_NE(log.find("[ZWO] Camera already open: 0"), std::string::npos) << log;
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIOpenCamera"), opens);
}

// After a camera listed before it was unplugged, the listing index and the
// library's id of a camera differ; opening must reach the camera that was listed.
TEST_F(Zwo_Processor, OpensTheListedCameraAfterAnEarlierOneWasUnplugged) {
    // The two cameras get library ids 0 and 1. Once id 0 is removed, the remaining camera is at
    // listing index 0 but keeps id 1, so an index used as an id would address the removed one.
    Attach({zwo_test::Colour_Camera(), zwo_test::Mono_Usb2_Camera()});
    kvx_sim::Remove_Camera(Maker::Zwo_Asi, 0);
    Camera c;
    c.Open(zwo_test::Row_Raw8, 128, 64);
    EXPECT_EQ(c.processor.Get_Camera_Name(), "Test ASI Mono USB2");
    std::vector<uint8_t> frame(c.Pixels());
    c.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(c.processor.Take_No_Frame());
    // The simulator counts frames by library id, so a frame counted under id 1 proves that the
    // stream came from the remaining camera.
    EXPECT_EQ(kvx_sim::Frames_Delivered(Maker::Zwo_Asi, 1), 1u);
}

// Checks the format table of a colour and a mono camera. The getters without an index describe the
// selected format, so each row must be selected before its flags are read.
TEST_F(Zwo_Processor, FormatsOfColourAndMonoCameras) {
    struct Row {
        std::string label;
        int code;
        bool debayer, raw_bayer;
        int sensor_kind;
        bool sixteen_bit;
    };
    Camera colour;
    colour.Open(zwo_test::Row_Raw8, 64, 48, 1, false);
    // Row number and library code differ: row 1 is RAW 16 with code 2, and row 2 is RGB24 with
    // code 1. RGB24 also answers true to Needs_Debayer although its pixels are no mosaic, so
    // Is_Raw_Bayer is the flag that tells mosaic data apart.
    const std::vector<Row> colour_rows = {{"RAW 8", 0, true, true, 0, false},
                                          {"RAW 16", 2, true, true, 0, true},
                                          {"RGB24 (8-bit)", 1, true, false, 1, false},
                                          {"Y800", 3, false, false, 2, false}};
    // An assertion that stops the test, because the loop below indexes four expected rows and asks
    // the processor for the same four.
    ASSERT_EQ(colour.processor.Get_Format_Count(), 4);
    for (int i = 0; i < 4; ++i) {
        const Row& r = colour_rows[i];
        SCOPED_TRACE(r.label);
        zwo_Processor& p = colour.processor;
        EXPECT_EQ(p.Get_Format_Label(i), r.label);
        EXPECT_EQ(p.Get_Format_Name(i), "Uncompressed");
        p.Select_Pixel_Format(i);
        EXPECT_EQ(p.Get_Pixel_Format(), r.code);
        EXPECT_EQ(p.Needs_Debayer(), r.debayer);
        EXPECT_EQ(p.Is_Raw_Bayer(), r.raw_bayer);
        EXPECT_EQ(p.Get_Sensor_Kind(), r.sensor_kind);
        EXPECT_EQ(p.Is_16_Bit_Format(), r.sixteen_bit);
        // The ADC depth belongs to the camera and not to the format: it stays 12 for the 8-bit
        // rows too.
        EXPECT_EQ(p.Get_Adc_Bits(), 12);
    }

    Attach({zwo_test::Mono_Usb2_Camera()});
    Camera mono;
    mono.Open(zwo_test::Row_Raw8, 128, 64, 1, false);
    ASSERT_EQ(mono.processor.Get_Format_Count(), 2);
    EXPECT_EQ(mono.processor.Get_Format_Label(0), "MONO 8");
    EXPECT_EQ(mono.processor.Get_Format_Label(1), "MONO 16");
    // A mono camera has two rows, so MONO 16 is row 1, yet it carries the same library code 2 as
    // RAW 16 on a colour camera.
    EXPECT_EQ(mono.processor.Get_Format_Code(1), 2);
    // -1 stands for a sensor without a colour mosaic; 0 would mean RGGB.
    EXPECT_EQ(mono.processor.Get_Bayer_Pattern(), -1);
    EXPECT_FALSE(mono.processor.Needs_Debayer());
    EXPECT_EQ(mono.processor.Get_Sensor_Kind(), 2);
    EXPECT_FALSE(mono.processor.Is_Usb3_Camera());
}

TEST_F(Zwo_Processor, BayerPatternsInTheProgramsNumbering) {
    // The library names a pattern by its first row; the program numbers
    // 0 RGGB, 1 BGGR, 2 GBRG, 3 GRBG.
    const std::vector<std::pair<int, int>> cases = {{kvx_sim::Bayer_Rggb, 0},
                                                    {kvx_sim::Bayer_Bggr, 1},
                                                    {kvx_sim::Bayer_Gbrg, 2},
                                                    {kvx_sim::Bayer_Grbg, 3}};
    // The ZWO library counts GR before GB while the program has GBRG before GRBG, so the last two
    // patterns change places and a plain copy of the library's number would be wrong for them.
    for (const auto& [sensor, expected] : cases) {
        Attach({zwo_test::Colour_Camera(sensor)});
        Camera c;
        c.Open(zwo_test::Row_Raw8, 64, 48, 1, false);
        EXPECT_EQ(c.processor.Get_Bayer_Pattern(), expected) << sensor;
    }
}

// ---- Sizes.

TEST_F(Zwo_Processor, BinnedSizesFitTheCamerasUsb) {
    // The requested size is in unbinned pixels. The processor divides it by the binning and then
    // lowers it to what the connection accepts: width to a multiple of 8, height to an even
    // number, and on USB2 the pixel count to a multiple of 1024.
    struct Case {
        bool usb3;
        uint16_t width, height, binning;
        uint16_t expected_width, expected_height;
    };
    // First row: 1280 / 3 = 426 and 960 / 3 = 320. Width 424 gives 135680 pixels, which is 132.5 x
    // 1024, so it drops by another 8 to 416, and 416 x 320 = 133120 = 130 x 1024. Fourth row: 1000
    // / 2 = 500 becomes 496, and 751 / 2 = 375 becomes the even 374.
    const std::vector<Case> cases = {
        {false, 1280, 960, 3, 416, 320},  // 426 x 320 lowered to a multiple of 1024 pixels
        {true, 1280, 960, 3, 424, 320},   // width to a multiple of 8
        {true, 1283, 963, 1, 1283, 963},  // no binning, no change
        {true, 1000, 751, 2, 496, 374},
        {false, 1280, 960, 2, 640, 480},  // already a multiple of 1024
    };
    for (const Case& c : cases) {
        kvx_sim::Camera_Model model = zwo_test::Colour_Camera();
        model.width = 1280;
        model.height = 960;
        model.usb3 = c.usb3;
        // The colour model offers two binnings by default, so the list is widened here for the
        // cases that bin by 3.
        model.bins = {1, 2, 3};
        Attach({model});
        Camera camera;
        camera.Open(zwo_test::Row_Raw8, 1280, 960, 1, false);
        camera.processor.Set_Frame_Size(c.width, c.height, c.binning);
        uint16_t w = 0;
        uint16_t h = 0;
        camera.processor.Get_Frame_Size(w, h);
        EXPECT_EQ(w, c.expected_width) << c.width << "/" << c.binning << " usb3 " << c.usb3;
        EXPECT_EQ(h, c.expected_height);
    }
}

TEST_F(Zwo_Processor, AUsb2CameraStreamsAFittedBinnedSize) {
    kvx_sim::Camera_Model model = zwo_test::Mono_Usb2_Camera();
    model.width = 1280;
    model.height = 960;
    model.bins = {1, 2, 3};
    Attach({model});
    Camera c;
    c.Open(zwo_test::Row_Raw8, 1280, 960, 3);
    // Buffers must be sized from the fitted region, 133120 pixels, and not from the plain
    // division, 426 x 320 = 136320.
    EXPECT_EQ(c.Pixels(), 416u * 320u);
    std::vector<uint8_t> frame(c.Pixels());
    c.processor.Fetch_Frame_8(frame.data());
    // Take_No_Frame answers false when the last fetch filled the buffer. A fetch that returns
    // without throwing has not necessarily delivered an image.
    EXPECT_FALSE(c.processor.Take_No_Frame());
}

// ---- Controls.

TEST_F(Zwo_Processor, GenericControlsMapToLibraryAndProgramIds) {
    // The mapping needs no camera: this processor has neither listed nor opened one.
    zwo_Processor p;
    // Each pair is a generic control number and the id the processor uses for it. Some ids are the
    // library's own control types, such as 0 for gain and 17 for the cooler switch. Others belong
    // to the program and are translated later: 27 acts on library control 0, 28 on 3, and 29 reads
    // 17.
    const std::vector<std::pair<int, int>> map = {
        {1, 6},      {2, 14},     {3, 1},      {4, 0},      {5, 2},      {6, 5},
        {11, 3},     {13, 4},     {22, 33},    {24, 17},    {25, 16},    {26, 15},
        {27, 29},    {28, 30},    {29, 8},     {32, 19},    {33, 21},    {36, 32},
        {37, 31},    {40, 35},    {41, 950002}, {45, 27},   {46, 26},    {47, 28},
        {55, 34},    {77, 950003}};
    for (const auto& [generic, id] : map) EXPECT_EQ(p.Map_Control_Id(generic), id) << generic;
    // 99999999 marks a control this family does not have. Gaps in the table, negative numbers and
    // numbers past its end all map to it, and the other methods treat it as a harmless id: it is
    // unavailable, has no range, reads as -9999 and is ignored when set.
    for (int unsupported : {0, 7, 12, 14, 17, 23, 30, 78, -1, 1000})
        EXPECT_EQ(p.Map_Control_Id(unsupported), 99999999) << unsupported;
}

// Availability depends on the camera model, the format row and the id together, so each case
// attaches its own model and opens it at its own row.
TEST_F(Zwo_Processor, ControlAvailabilityFollowsFormatAndCamera) {
    struct Case {
        kvx_sim::Camera_Model model;
        int row;
        int id;
        bool available;
    };
    kvx_sim::Camera_Model sixteen = zwo_test::Colour_Camera();
    sixteen.adc_bits = 16;
    const kvx_sim::Camera_Model colour = zwo_test::Colour_Camera();
    const kvx_sim::Camera_Model mono = zwo_test::Mono_Usb2_Camera();
    // Rows are 0 RAW 8, 1 RAW 16, 2 RGB24 and 3 Y800 on a colour camera, and 0 MONO 8 on the mono
    // one. Control 32, for example, is offered for RGB24, Y800 and MONO 8 but not for colour
    // mosaic data. Control 35 is offered for RAW 16 from a 12-bit sensor but not from a 16-bit
    // one, so the ADC depth counts as well as the format.
    const std::vector<Case> cases = {
        {colour, 0, 26, true},     {colour, 0, 27, true},     {colour, 0, 33, true},
        {colour, 0, 950002, true}, {colour, 0, 950003, false}, {colour, 0, 99999999, false},
        {colour, 0, 28, true},     {colour, 3, 28, false},    {mono, 0, 28, false},
        {colour, 0, 2021072801, true}, {colour, 3, 2021072801, false},
        {colour, 2, 31, true},     {colour, 0, 31, false},
        {colour, 2, 32, true},     {colour, 3, 32, true},     {colour, 1, 32, false},
        {colour, 0, 32, false},    {mono, 0, 32, true},
        {colour, 0, 34, true},     {colour, 1, 34, false},
        {colour, 1, 35, true},     {sixteen, 1, 35, false},   {colour, 0, 35, false},
        // Ids the library lists, and ones it does not.
        {colour, 0, 0, true},      {colour, 0, 3, true},      {mono, 0, 3, false},
        {colour, 0, 17, false},    {zwo_test::Cooled_Camera(), 0, 17, true},
        {colour, 0, 14, true},     {mono, 0, 14, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.name + " row " + std::to_string(c.row) + " id " + std::to_string(c.id));
        Attach({c.model});
        Camera camera;
        camera.Open(c.row, 64, 48, 1, false);
        EXPECT_EQ(camera.processor.Is_Control_Available(c.id), c.available);
    }
}

TEST_F(Zwo_Processor, ControlsReachTheCameraAndReadBack) {
    // A cooled model, because the default colour camera has no cooler switch and control 17 would
    // be refused.
    Attach({zwo_test::Cooled_Camera()});
    Camera c;
    c.Open(zwo_test::Row_Raw8, 64, 48, 1, false);
    zwo_Processor& p = c.processor;

    const std::string log = Logged([&] { p.Set_Control(0, 150, "Gain"); });
    EXPECT_NE(log.find("[ZWO] Camera accepted change: ControlID = 0 Value = 150"), std::string::npos)
        << log;
    EXPECT_EQ(p.Read_Control(0), 150);
    p.Set_Control(17, 1, "Cooler");
    EXPECT_EQ(p.Read_Control(29), 1) << "cooler state is the cooler switch";
    p.Set_Control(17, 0, "Cooler");
    EXPECT_EQ(p.Read_Control(29), 0);

    // 30: one temperature sensor, without asking the library.
    const int reads = kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIGetControlValue");
    // The answer is a constant, and the unsupported id on the next line reads as -9999. The
    // unchanged call count after both shows that neither went to the library.
    EXPECT_EQ(p.Read_Control(30), 1);
    EXPECT_EQ(p.Read_Control(99999999), -9999);
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIGetControlValue"), reads);

    // Temperatures: tenths of a degree from the library.
    EXPECT_EQ(p.Read_Control(8), 20);
    // The library's reading is divided by 10: 200 tenths give 20 from Read_Control as an integer
    // and 20.0 here as a double.
    EXPECT_DOUBLE_EQ(p.Get_Sensor_Temperature(), 20.0);
    kvx_sim::Set_Result(Maker::Zwo_Asi, "ASIGetControlValue", 5, 1);
    EXPECT_EQ(p.Read_Control(8), -9999) << "an unreadable temperature is not an error";
    kvx_sim::Set_Result(Maker::Zwo_Asi, "ASIGetControlValue", 5, 1);
    // The same library failure has two outcomes: Read_Control answers -9999, while
    // Get_Sensor_Temperature throws. The failure is armed twice because each arming covers one
    // call.
    EXPECT_EQ(Thrown([&] { p.Get_Sensor_Temperature(); }),
              "Unable to get control value for the sensor temperature: Camera Removed");

    // Automatic modes: the value the main window holds goes with the switch.
    c.state.control_values.gain = 120;
    // The 1 passed here is just the on switch. The value written to the library is the gain from
    // the shared state, so a stale state would make automatic gain start from the wrong level.
    p.Set_Control(27, 1, "Auto gain");
    long value = 0;
    bool is_auto = false;
    // Asks the library directly instead of the processor, so the check covers what really arrived:
    // the value and the automatic flag.
    ASSERT_EQ(ASIGetControlValue(0, ASI_GAIN, &value, &is_auto), ASI_SUCCESS);
    EXPECT_EQ(value, 120);
    EXPECT_TRUE(is_auto);
    c.state.exposure = 5000;
    p.Set_Control(26, 1, "Auto exposure");
    ASSERT_EQ(ASIGetControlValue(0, ASI_EXPOSURE, &value, &is_auto), ASI_SUCCESS);
    EXPECT_EQ(value, 5000);
    EXPECT_TRUE(is_auto);

    // The software white balance switch is the main window's own.
    const int writes = kvx_sim::Call_Count(Maker::Zwo_Asi, "ASISetControlValue");
    // Both ids are accepted without an exception and without a library write. Callers may pass
    // them without checking first.
    p.Set_Control(2021072801, 1, "");
    p.Set_Control(99999999, 1, "");
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Asi, "ASISetControlValue"), writes);

    int red = -1;
    int green = -1;
    int blue = -1;
    int wb = -1;
    // The outputs start at -1 so that an unwritten one would show. Red and blue come from the
    // camera, while green and the last value are set to 0.
    p.Get_White_Balance(red, green, blue, wb);
    EXPECT_EQ(red, 52);
    EXPECT_EQ(blue, 95);
    EXPECT_EQ(green, 0);
    EXPECT_EQ(wb, 0);

    int low = 0;
    int high = 0;
    int def = 0;
    int step = 0;
    // The default is the first output, before low and high: 100 within 0 to 300. Swapping the
    // arguments would still compile, since all of them are ints.
    ASSERT_TRUE(p.Get_Control_Range(0, def, low, high, step));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 300);
    EXPECT_EQ(def, 100);
    EXPECT_EQ(step, 1);
    EXPECT_FALSE(p.Get_Control_Range(99999999, def, low, high, step));
    int64_t emin = 0;
    int64_t emax = 0;
    int64_t edef = 0;
    // Exposure limits are in microseconds and use 64-bit values, unlike the int range of the other
    // controls.
    ASSERT_TRUE(p.Discover_Exposure_Range(edef, emin, emax, step));
    EXPECT_EQ(emin, 32);
    EXPECT_EQ(edef, 10000);
    EXPECT_TRUE(p.Has_Auto_Mode(6));
    EXPECT_TRUE(p.Has_Auto_Mode(14));
    // Gain answers false although id 27 has just switched it to automatic: that switch is a
    // control id of its own.
    EXPECT_FALSE(p.Has_Auto_Mode(0));
    EXPECT_TRUE(p.Is_Control_Enabled(47));
    EXPECT_FALSE(p.Is_Control_Enabled(45));
}

// A mono camera lacks white balance, a cooler and a movable region. Queries answer with neutral
// values, while reading or setting a missing control throws with the id that was looked for.
TEST_F(Zwo_Processor, MissingControlsAnswerFalseAndNamedErrors) {
    Attach({zwo_test::Mono_Usb2_Camera()});
    Camera c;
    c.Open(zwo_test::Row_Raw8, 128, 64, 1, false);
    zwo_Processor& p = c.processor;
    int red = -1;
    int green = -1;
    int blue = -1;
    int wb = -1;
    p.Get_White_Balance(red, green, blue, wb);
    EXPECT_EQ(red, 0);
    EXPECT_EQ(blue, 0);
    int def = 0;
    int low = 0;
    int high = 0;
    int step = 0;
    // A control the camera lacks is no failure; a library call that fails is.
    const std::string missing = Logged([&] { EXPECT_FALSE(p.Get_Control_Range(17, def, low, high, step)); });
    // Logged collects what the call writes to the log, so finding nothing here separates a control
    // that is absent from a library call that failed.
    EXPECT_EQ(missing.find("Unable to get exposure"), std::string::npos) << missing;
    const struct {
        const char* call;
        int code;
        const char* line;
    } failures[] = {
        {"ASIGetNumOfControls", ASI_ERROR_CAMERA_CLOSED, "[ZWO] Unable to get exposure Camera Closed"},
        {"ASIGetControlCaps", ASI_ERROR_INVALID_ID, "[ZWO] Unable to get exposure Invalid ID"},
    };
    for (const auto& f : failures) {
        kvx_sim::Set_Result(Maker::Zwo_Asi, f.call, f.code, 1);
        const std::string log = Logged([&] { EXPECT_FALSE(p.Get_Control_Range(17, def, low, high, step)); });
        EXPECT_NE(log.find(f.line), std::string::npos) << f.call << ": " << log;
        // Clears anything still armed before the next row, so that each log line can be put down
        // to the call named in that row.
        kvx_sim::Clear_Results();
    }
    EXPECT_EQ(Thrown([&] { p.Set_Control(950002, 1, "Flip"); }),
              "Unable to set control ID 950002: Invalid Control Type");
    // The message names control 3 and not 28, because the processor has already translated the
    // automatic switch into the library control it acts on. Reading 29 below reports 17 for the
    // same reason.
    EXPECT_EQ(Thrown([&] { p.Set_Control(28, 1, "Auto WB"); }),
              "Unable to set the requested automatic control, the control id was: 3: Invalid "
              "Control Type");
    EXPECT_EQ(Thrown([&] { p.Read_Control(17); }),
              "Unable to get control info, the id was: 17: Invalid Control Type");
    EXPECT_EQ(Thrown([&] { p.Read_Control(29); }),
              "Unable to get control info, the id was: 17: Invalid Control Type");
    int x = 0;
    int y = 0;
    // A result of 0 means no region start is available, and both outputs are then set to 99999999.
    // Callers must test the result before they use the coordinates.
    EXPECT_EQ(p.Get_Roi_Start(x, y), 0);
    EXPECT_EQ(x, 99999999);
    EXPECT_EQ(y, 99999999);
    EXPECT_FALSE(p.Has_Roi_Start());
}

TEST_F(Zwo_Processor, ErrorCodesBecomeTheirNames) {
    const std::vector<std::string> names = {
        "Success",         "Invalid Index",      "Invalid ID",          "Invalid Control Type",
        "Camera Closed",   "Camera Removed",     "Invalid Camera Path", "Invalid File Format",
        "Invalid Size",    "Invalid Image Type", "Out of Boundary",     "Camera Timeout",
        "Invalid Sequence", "Buffer too small",  "Video mode Active",   "Exposure in progress",
        "General Error"};
    // The position in the list is the library's code: 17 names cover codes 0 to 16, so 17 is the
    // first undefined one.
    for (int code = 0; code < static_cast<int>(names.size()); ++code)
        EXPECT_EQ(Korvinex::Asi_Error_Name(code), names[code]);
    for (int code : {17, 100, -1}) EXPECT_EQ(Korvinex::Asi_Error_Name(code), "Undefined Error");
}

// A library failure becomes a thrown text: what was attempted and the code's
// name, logged in red with the family's tag first.
TEST_F(Zwo_Processor, LibraryFailuresAreThrownWithWhatWasAttempted) {
    using Step = std::function<void(Camera&)>;
    // The prepare step decides what the armed failure can hit. Calls made while opening need
    // nothing before them. For later calls the camera is opened first, because opening also uses
    // calls such as ASISetControlValue and would fail in the wrong place.
    const Step nothing = [](Camera&) {};
    const Step open = [](Camera& c) { c.Open(0, 64, 48); };
    const Step open_only = [](Camera& c) { c.Open(0, 64, 48, 1, false); };
    struct Case {
        const char* call;
        int code;
        Step prepare;  // runs before the failure is armed
        Step act;
        std::string text;
    };
    // The number in each row is the library code whose name ends the text: code 5 on ASIOpenCamera
    // gives "Connect error: Camera Removed".
    const std::vector<Case> cases = {
        {"ASIGetCameraProperty", 1, nothing, open, "Unable to get camera properties: Invalid Index"},
        {"ASIOpenCamera", 5, nothing, open, "Connect error: Camera Removed"},
        {"ASIInitCamera", 2, nothing, open, "Cannot initialise the connected camera: Invalid ID"},
        {"ASISetROIFormat", 8, nothing, open, "Cannot set the camera parameters: Invalid Size"},
        {"ASIStartVideoCapture", 14, nothing, open, "Unable to start streaming: Video mode Active"},
        {"ASISetStartPos", 10, nothing, open, "Unable to set the ROI value: Out of Boundary"},
        {"ASIGetStartPos", 16, nothing, open, "Unable to get ROI information: General Error"},
        {"ASISetControlValue", 3, open_only, [](Camera& c) { c.processor.Set_Exposure(2000); },
         "Invalid Control Type"},
        {"ASIGetControlValue", 4, open_only,
         [](Camera& c) {
             int value = 0;
             c.processor.Get_Control_Value(0, value, 0);
         },
         "Unable to get a control value from the camera: Camera Closed"},
        {"ASICloseCamera", 16, open_only, [](Camera& c) { c.processor.Close_Camera(); },
         "Unable to close the camera: General Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Attach({zwo_test::Colour_Camera()});
        Camera camera;
        c.prepare(camera);
        // A count of -1 keeps the failure armed until Clear_Results, so it still holds however
        // many times the action makes this call.
        kvx_sim::Set_Result(Maker::Zwo_Asi, c.call, c.code, -1);
        std::string thrown;
        // One run of the action supplies both results: the inner capture keeps the exception text
        // and the outer one the log.
        const std::string log = Logged([&] { thrown = Thrown([&] { c.act(camera); }); });
        // The failure is lifted before the camera object goes out of scope, so that its clean-up
        // meets a working library.
        kvx_sim::Clear_Results();
        EXPECT_EQ(thrown, c.text);
        // The newline in the search text makes sure the logged line ends where the thrown text
        // does.
        EXPECT_NE(log.find("[ZWO] " + c.text + "\n"), std::string::npos) << log;
    }
}

// A camera without the automatic USB control must still be usable. The refusal is logged and the
// set-up continues, which the later log line with size, binning and format confirms.
TEST_F(Zwo_Processor, FrameSetUpGoesOnWithoutUsbControls) {
    Attach({zwo_test::Mono_Usb2_Camera()});
    Camera c;
    const std::string log = Logged([&] { c.Open(zwo_test::Row_Raw8, 128, 64, 1, false); });
    EXPECT_NE(log.find("[ZWO] Unable to deactivate auto usb controls"), std::string::npos) << log;
    EXPECT_NE(log.find("[ZWO] Camera set: Resolution: 128 x 64 Binning Level: 1 Format: 0"),
              std::string::npos)
        << log;
    // Bandwidth was still set, to its lowest value, with its automatic mode off.
    long value = 0;
    bool is_auto = true;
    // is_auto starts as true, so false afterwards shows that the library's answer was written and
    // that the automatic mode is off.
    ASSERT_EQ(ASIGetControlValue(0, ASI_BANDWIDTHOVERLOAD, &value, &is_auto), ASI_SUCCESS);
    EXPECT_EQ(value, 40);
    EXPECT_FALSE(is_auto);
}

TEST_F(Zwo_Processor, StreamingMovesTheRegionWhereTheCameraCan) {
    Camera c;
    // The wanted start is placed in the shared state before Open, since starting the stream is
    // what applies it. The 32 x 24 region leaves room on the 64 x 48 sensor: 5 becomes 6 and 3
    // becomes 4.
    c.state.roi_x = 5;
    c.state.roi_y = 3;
    c.Open(zwo_test::Row_Raw8, 32, 24);
    int x = 0;
    int y = 0;
    ASSERT_EQ(c.processor.Get_Roi_Start(x, y), 1);
    EXPECT_EQ(x, 6) << "odd starts are raised by one";
    EXPECT_EQ(y, 4);
    EXPECT_TRUE(c.processor.Has_Roi_Start());

    // A camera whose region cannot be moved streams its centred region.
    Attach({zwo_test::Mono_Usb2_Camera()});
    Camera fixed;
    fixed.state.roi_x = 8;
    // A region start is requested on a camera that cannot move its region. Opening must not turn
    // this into an error, and the fetch below must still deliver an image.
    EXPECT_NO_THROW(fixed.Open(zwo_test::Row_Raw8, 64, 32));
    std::vector<uint8_t> frame(fixed.Pixels());
    fixed.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(fixed.processor.Take_No_Frame());
}

// ---- Frames.

// Each format arrives in its own layout: the mosaic, blue-green-red, 16-bit
// samples brought down to the ADC depth (or kept as delivered), luminance.
TEST_F(Zwo_Processor, EachFormatDeliversItsLayout) {
    // The scene levels are 12-bit values, so the 8-bit formats carry them shifted down by 4 bits.
    const int r8 = zwo_test::Red_Level >> 4;
    const int g8 = zwo_test::Green_Level >> 4;
    const int b8 = zwo_test::Blue_Level >> 4;
    const int luminance = kvx_sim::Luminance(zwo_test::Red_Level, zwo_test::Green_Level,
                                             zwo_test::Blue_Level);
    const uint16_t w = 16;
    const uint16_t h = 8;

    Camera raw8;
    raw8.Open(zwo_test::Row_Raw8, w, h);
    std::vector<uint8_t> mosaic(raw8.Pixels(), 0);
    raw8.processor.Fetch_Frame_8(mosaic.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // RGGB: red at even row and column, blue at odd row and column.
            const int expected = (y % 2 == 0 && x % 2 == 0) ? r8 : (y % 2 == 1 && x % 2 == 1) ? b8 : g8;
            ASSERT_EQ(mosaic[y * w + x], expected) << x << "," << y;
        }
    // The argument 1 ends the loop and permits closing; after 0, Close_Camera leaves the camera
    // open. Each block closes its camera here because the next one opens the same simulated camera
    // in another format.
    raw8.processor.End_Camera_Loop(1);
    raw8.processor.Close_Camera();

    Camera rgb;
    rgb.Open(zwo_test::Row_Rgb24, w, h);
    std::vector<uint8_t> bgr(rgb.Pixels() * 3, 0);
    rgb.processor.Fetch_Frame_8(bgr.data());
    for (size_t p = 0; p < rgb.Pixels(); ++p) {
        // RGB24 is stored in the order blue, green, red despite its name, so a reader that takes
        // the first byte as red gets the colours exchanged.
        ASSERT_EQ(bgr[3 * p], b8) << "blue first";
        ASSERT_EQ(bgr[3 * p + 1], g8);
        ASSERT_EQ(bgr[3 * p + 2], r8) << "red last";
    }
    rgb.processor.End_Camera_Loop(1);
    rgb.processor.Close_Camera();

    Camera y8;
    y8.Open(zwo_test::Row_Y8, w, h);
    std::vector<uint8_t> grey(y8.Pixels(), 0);
    y8.processor.Fetch_Frame_8(grey.data());
    EXPECT_TRUE(std::all_of(grey.begin(), grey.end(), [&](uint8_t v) { return v == luminance >> 4; }));
    y8.processor.End_Camera_Loop(1);
    y8.processor.Close_Camera();

    for (int mapping : {0, 1}) {
        SCOPED_TRACE("ADC mapping " + std::to_string(mapping));
        Camera raw16;
        raw16.state.adc_mapping = mapping;
        raw16.Open(zwo_test::Row_Raw16, w, h);
        std::vector<uint16_t> samples(raw16.Pixels(), 0);
        raw16.processor.Fetch_Frame_16(samples.data());
        // With mapping 0 the processor shifts each sample down by 4, so the values match the
        // 12-bit scene and the brightest possible value is 4095. With mapping 1 the samples stay
        // aligned to the top, 16 times larger, and the scale ends at 65535.
        const int shift = mapping == 0 ? 0 : 4;  // the library aligns 12 bits to the top
        EXPECT_EQ(samples[0], zwo_test::Red_Level << shift);
        EXPECT_EQ(samples[1], zwo_test::Green_Level << shift);
        // Index w + 1 is row 1, column 1, the blue position of an RGGB mosaic.
        EXPECT_EQ(samples[w + 1], zwo_test::Blue_Level << shift);
        EXPECT_EQ(raw16.brightest, mapping == 0 ? 4095 : 65535);
        raw16.processor.End_Camera_Loop(1);
        raw16.processor.Close_Camera();
    }
}

// The software controls change the frame itself when they are to be saved; otherwise the buffer
// keeps the library's bytes. The test compares each fetched byte with a reference frame passed
// through the expected table.
TEST_F(Zwo_Processor, SoftwareControlsRewriteEightBitFramesWhenAppliedToSavedData) {
    const kvx_test::Lookup_Table_Store store;
    struct Case {
        int row;
        size_t bytes_per_pixel;
        bool applied;
    };
    for (const Case& c : {Case{zwo_test::Row_Raw8, 1, true}, Case{zwo_test::Row_Rgb24, 3, true},
                          Case{zwo_test::Row_Y8, 1, true}}) {
        // The engine may ask for red and blue exchanged: a fetch that applies
        // the controls to 3-byte frames exchanges them in the same pass, any
        // other leaves the order as delivered.
        for (bool save : {false, true})
        for (bool exchange : {false, true}) {
            SCOPED_TRACE(std::to_string(c.row) + (save ? " saved" : " preview only") +
                         (exchange ? ", exchange asked" : ""));
            Camera camera;
            camera.processor.Ask_Red_Blue_Exchange(exchange);
            camera.processor.Set_Lookup_Tables(&store.tables);
            camera.state.software_controls_saved = save;
            camera.state.software_gain = 1.5f;
            camera.state.software_gamma = 14;
            camera.state.software_brightness = 280;
            camera.state.software_contrast = 300;
            camera.Open(c.row, 16, 8);
            std::vector<uint8_t> plain(camera.Pixels() * c.bytes_per_pixel);
            std::vector<uint8_t> frame(plain.size());
            // The reference frame is taken straight from the library, past the processor. The
            // comparison relies on the simulated scene giving the same picture in consecutive
            // frames.
            ASSERT_EQ(ASIGetVideoData(0, plain.data(), static_cast<long>(plain.size()), 2000),
                      ASI_SUCCESS);
            camera.processor.Fetch_Frame_8(frame.data());
            // Three conditions must hold together: the exchange was asked for, the controls are
            // applied to saved data, and the format has 3 bytes per pixel. A request alone
            // promises nothing, so the engine has to read the note after the fetch.
            const bool exchanged = exchange && save && c.bytes_per_pixel == 3;
            EXPECT_EQ(camera.processor.Take_Red_Blue_Exchanged(), exchanged);
            EXPECT_FALSE(camera.processor.Take_Red_Blue_Exchanged()) << "reading clears the note";
            for (size_t i = 0; i < frame.size(); ++i) {
                // Finds the source byte of position i. In an exchanged pixel, bytes 0, 1 and 2
                // come from 2, 1 and 0, so the first byte takes i + 2, the last i - 2, and green
                // stays in place.
                const size_t from = !exchanged ? i : i % 3 == 0 ? i + 2 : i % 3 == 2 ? i - 2 : i;
                // Expected takes contrast before brightness, hence 300 and then 280, the reverse
                // of the order in which the state was filled above.
                const uint8_t expected =
                    save ? store.Expected(plain[from], 1.5f, 14, 300, 280) : plain[from];
                ASSERT_EQ(frame[i], expected) << i;
            }
            camera.processor.End_Camera_Loop(1);
            camera.processor.Close_Camera();
        }
    }
    // 16-bit frames are never touched.
    Camera raw16;
    raw16.processor.Set_Lookup_Tables(&store.tables);
    raw16.state.software_controls_saved = true;
    raw16.state.software_gain = 3.0f;
    raw16.Open(zwo_test::Row_Raw16, 16, 8);
    std::vector<uint16_t> samples(raw16.Pixels());
    raw16.processor.Fetch_Frame_16(samples.data());
    // A gain of 3.0 would change this sample if the controls were applied, so the plain red level
    // shows that they were left out.
    EXPECT_EQ(samples[0], zwo_test::Red_Level);
}

TEST_F(Zwo_Processor, NotReadyFetchesReturnWithoutAFrameAndLogOnce) {
    Camera c;
    c.Open(zwo_test::Row_Raw8, 16, 8);
    // 0xAB is a marker: if it is still there after the fetches, the buffer was not written.
    std::vector<uint8_t> frame(c.Pixels(), 0xAB);
    c.processor.Cancel_Exposure(1);  // in video mode: fetches wait for the next exposure setting
    const auto start = Clock::now();
    const std::string log = Logged([&] {
        c.processor.Fetch_Frame_8(frame.data());
        EXPECT_TRUE(c.processor.Take_No_Frame());
        c.processor.Fetch_Frame_8(frame.data());
        EXPECT_TRUE(c.processor.Take_No_Frame());
    });
    // Two fetches with 1 ms each give the lower limit of 2 ms. Without the pause, a capture loop
    // that keeps calling would spin at full speed while it waits.
    EXPECT_GE(Ms_Since(start), 2.0) << "each not-ready fetch pauses 1 ms";
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t v) { return v == 0xAB; }));
    size_t lines = 0;
    for (size_t at = log.find("[ZWO] Not ready for new frame"); at != std::string::npos;
         at = log.find("[ZWO] Not ready for new frame", at + 1))
        ++lines;
    // Two fetches but one line: the message is logged on entering the state and not for each call,
    // which would flood the log.
    EXPECT_EQ(lines, 1u) << log;

    c.processor.Set_Exposure(1000);  // clears the not-ready state
    c.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(c.processor.Take_No_Frame());
    EXPECT_EQ(frame[0], zwo_test::Red_Level >> 4);
}

TEST_F(Zwo_Processor, EmptyWaitsAreRetriedUntilAFrameComes) {
    Camera c;
    c.Open(zwo_test::Row_Raw8, 16, 8);
    kvx_sim::Set_Result(Maker::Zwo_Asi, "ASIGetVideoData", ASI_ERROR_TIMEOUT, 3);
    // Resets the counters after opening, so that just the fetch below is counted. The three armed
    // timeouts stay in force.
    kvx_sim::Reset_Call_Counts();
    std::vector<uint8_t> frame(c.Pixels(), 0);
    c.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(c.processor.Take_No_Frame());
    // Three timeouts and one success make four calls within a single fetch. A timeout is therefore
    // not reported to the caller.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIGetVideoData"), 4);
    EXPECT_EQ(frame[0], zwo_test::Red_Level >> 4);
}

// A camera unplugged while it streams ends the fetch with an error instead
// of a loop that asks the library again and again.
TEST_F(Zwo_Processor, RemovalMidStreamEndsTheFetchWithAnError) {
    Camera c;
    c.Open(zwo_test::Row_Raw8, 16, 8);
    std::vector<uint8_t> frame(c.Pixels(), 0);
    kvx_sim::Remove_After_Frames(Maker::Zwo_Asi, 0, 3);
    for (int i = 0; i < 3; ++i) {
        c.processor.Fetch_Frame_8(frame.data());
        ASSERT_FALSE(c.processor.Take_No_Frame());
    }
    kvx_sim::Reset_Call_Counts();
    EXPECT_EQ(Thrown([&] { c.processor.Fetch_Frame_8(frame.data()); }),
              "Unable to get a frame from the camera: Camera Removed");
    // One call, in contrast to the timeouts above: a removed camera will not recover by asking
    // again, so the fetch has to stop at the first such answer.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIGetVideoData"), 1);
    // The camera lock was let go: closing does not wait.
    auto closing = std::async(std::launch::async, [&] { c.processor.Close_Camera(); });
    // Closing needs the same lock as the fetch. It runs on another thread with a time limit, so
    // that a lock kept after the exception shows as a failure here.
    EXPECT_EQ(closing.wait_for(5s), std::future_status::ready);
}

// ---- Long exposures.

class Long_Exposure : public Zwo_Processor {
protected:
    void SetUp() override {
        // The base SetUp has to run first, because it attaches the camera that the next line
        // opens.
        Zwo_Processor::SetUp();
        camera.Open(zwo_test::Row_Raw8, 16, 8);
        camera.processor.Set_Long_Exposure_Mode(1);
        ASSERT_TRUE(camera.processor.Is_Long_Exposure_Mode());
        // Filled with a marker so that a test can tell an untouched buffer from a delivered image.
        frame.assign(camera.Pixels(), 0xAB);
    }
    // Fixture members are constructed before SetUp runs, when no camera is attached yet. That is
    // why opening happens in SetUp.
    Camera camera;
    std::vector<uint8_t> frame;
};

TEST_F(Long_Exposure, EachFetchIsOneExposure) {
    kvx_sim::Reset_Call_Counts();
    camera.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(camera.processor.Take_No_Frame());
    EXPECT_EQ(frame[0], zwo_test::Red_Level >> 4);
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIStartExposure"), 1);
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIGetDataAfterExp"), 1);
    // In this mode an image comes from start, status and download calls. A video read here would
    // mean that the fetch took the wrong path.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIGetVideoData"), 0);
    // For FITS output the frame time is taken when the exposure starts.
    camera.state.output_format = 5;
    // Uses the system clock because the frame time in the shared state is a wall-clock time and
    // has to be comparable with it.
    const auto before = std::chrono::system_clock::now();
    camera.processor.Fetch_Frame_8(frame.data());
    EXPECT_GE(camera.state.last_frame_time.load(), before);

    camera.processor.Set_Long_Exposure_Mode(0);
    EXPECT_FALSE(camera.processor.Is_Long_Exposure_Mode());
    camera.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(camera.processor.Take_No_Frame());
    // The counter was zero before the switch back, so a positive number shows that fetches read
    // the video stream again.
    EXPECT_GT(kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIGetVideoData"), 0);
}

// Every failure of an exposure is thrown, and the camera lock is let go on
// each of these ways out: the next fetch and closing do not wait for ever.
TEST_F(Long_Exposure, FailuresAreThrownAndLeaveTheCameraFree) {
    // Each case arms one failing step of an exposure: start, the exposure itself, the status query
    // or the download. A failed exposure gives the bare text, while a failed library call adds the
    // name of its code.
    struct Case {
        const char* name;
        std::function<void()> arm;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"start refused",
         [] { kvx_sim::Set_Result(Maker::Zwo_Asi, "ASIStartExposure", ASI_ERROR_GENERAL_ERROR, 1); },
         "Exposure start error: General Error"},
        {"exposure failed", [] { kvx_sim::Fail_Exposures(Maker::Zwo_Asi, 0, true); },
         "Exposure error"},
        {"status unreadable",
         [] { kvx_sim::Set_Result(Maker::Zwo_Asi, "ASIGetExpStatus", ASI_ERROR_INVALID_ID, 1); },
         "Exposure error: Invalid ID"},
        // The download fails: the buffer still holds the last image, which
        // must not be handed on as a new one.
        {"download failed",
         [] { kvx_sim::Set_Result(Maker::Zwo_Asi, "ASIGetDataAfterExp", ASI_ERROR_INVALID_SEQUENCE, 1); },
         "Exposure error: Invalid Sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arm();
        std::fill(frame.begin(), frame.end(), 0xAB);
        EXPECT_EQ(Thrown([&] { camera.processor.Fetch_Frame_8(frame.data()); }), c.text);
        // Unlike the results armed for one call, failing exposures last until switched off, so
        // without this line the next fetch would fail as well.
        kvx_sim::Fail_Exposures(Maker::Zwo_Asi, 0, false);
        auto next = std::async(std::launch::async, [&] { camera.processor.Fetch_Frame_8(frame.data()); });
        ASSERT_EQ(next.wait_for(5s), std::future_status::ready) << "the camera lock was kept";
        // get rethrows an exception from the other thread, so this also checks that the next
        // exposure succeeded and did not just return in time.
        next.get();
        EXPECT_EQ(frame[0], zwo_test::Red_Level >> 4);
    }
    auto closing = std::async(std::launch::async, [&] { camera.processor.Close_Camera(); });
    EXPECT_EQ(closing.wait_for(5s), std::future_status::ready);
}

TEST_F(Long_Exposure, CancelEndsTheRunningExposureAtOnce) {
    // 30 s is far longer than the 5 s limit below, so a fetch that ends in time was ended by the
    // cancel and not by a finished exposure.
    camera.processor.Set_Exposure(30'000'000);  // 30 s
    auto fetch = std::async(std::launch::async, [&] {
        return Thrown([&] { camera.processor.Fetch_Frame_8(frame.data()); });
    });
    // Wait until the exposure runs.
    EXPECT_TRUE(Wait_For_Calls(Maker::Zwo_Asi, "ASIGetExpStatus", 1));
    const auto start = Clock::now();
    EXPECT_TRUE(camera.processor.Cancel_Exposure(1));
    ASSERT_EQ(fetch.wait_for(5s), std::future_status::ready);
    EXPECT_LT(Ms_Since(start), 500.0);
    // A cancelled exposure reaches the fetching thread as the same text as a failed one. The flag
    // checked next stays set after a successful cancel, and the buffer keeps its marker.
    EXPECT_EQ(fetch.get(), "Exposure error");
    EXPECT_TRUE(camera.state.cancel_exposure.load());
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t v) { return v == 0xAB; }));

    // Fetches wait for the next exposure setting.
    camera.processor.Fetch_Frame_8(frame.data());
    EXPECT_TRUE(camera.processor.Take_No_Frame());
    // A new exposure setting ends the waiting state that the cancel left behind, even when the
    // mode stays the same.
    camera.processor.Set_Exposure(1000);
    camera.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(camera.processor.Take_No_Frame());
}

TEST_F(Long_Exposure, AFailedCancelLetsTheExposureRun) {
    kvx_sim::Set_Result(Maker::Zwo_Asi, "ASIStopExposure", ASI_ERROR_CAMERA_CLOSED, 1);
    // The flag is set beforehand so that the test can see a failed cancel clear it. Left set, it
    // would claim that the exposure had been cancelled.
    camera.state.cancel_exposure = true;
    const std::string log = Logged([&] { EXPECT_FALSE(camera.processor.Cancel_Exposure(1)); });
    EXPECT_NE(log.find("[ZWO[ Long exposure cancel failed: Camera Closed"), std::string::npos) << log;
    EXPECT_FALSE(camera.state.cancel_exposure.load());
}

TEST_F(Long_Exposure, RemovalDuringAnExposureEndsIt) {
    camera.processor.Set_Exposure(30'000'000);
    auto fetch = std::async(std::launch::async, [&] {
        return Thrown([&] { camera.processor.Fetch_Frame_8(frame.data()); });
    });
    // Gives the fetch time to get into its 30 s exposure before the camera disappears. Here the
    // status query itself fails, so the error carries a code name, unlike the cancel above.
    std::this_thread::sleep_for(20ms);
    kvx_sim::Remove_Camera(Maker::Zwo_Asi, 0);
    ASSERT_EQ(fetch.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(fetch.get(), "Exposure error: Camera Removed");
}

TEST_F(Long_Exposure, AFailedSwitchLeavesFetchesWithoutFrames) {
    // Leaving long exposure mode restarts the video stream. When that is refused, the processor is
    // in neither working mode, and fetches report no frame until a later switch succeeds. The
    // failure is armed once, so the second attempt works.
    kvx_sim::Set_Result(Maker::Zwo_Asi, "ASIStartVideoCapture", ASI_ERROR_CAMERA_CLOSED, 1);
    EXPECT_EQ(Thrown([&] { camera.processor.Set_Long_Exposure_Mode(0); }),
              "Unable to start video capture: Camera Closed");
    camera.processor.Fetch_Frame_8(frame.data());
    EXPECT_TRUE(camera.processor.Take_No_Frame());
    camera.processor.Set_Long_Exposure_Mode(0);
    camera.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(camera.processor.Take_No_Frame());
}

// ---- End of the loop and closing.

TEST_F(Zwo_Processor, EndingTheLoopReleasesAWaitingFetch) {
    Camera c;
    c.Open(zwo_test::Row_Raw8, 16, 8);
    // The 20 s exposure keeps the fetch retrying empty waits, which is the loop that
    // End_Camera_Loop has to break.
    c.processor.Set_Exposure(20'000'000);  // no video frame within a wait
    std::vector<uint8_t> frame(c.Pixels(), 0);
    // A frame of the opening exposure may have completed before the change
    // (a slow machine): taken here, so that the fetch below has none.
    while (ASIGetVideoData(0, frame.data(), static_cast<long>(frame.size()), 0) == ASI_SUCCESS) {
    }
    auto fetch = std::async(std::launch::async, [&] { c.processor.Fetch_Frame_8(frame.data()); });
    std::this_thread::sleep_for(20ms);
    // The argument 0 ends the loop without permission to close, so the Close_Camera below must
    // leave the camera open until Allow_Close is called.
    c.processor.End_Camera_Loop(0);
    ASSERT_EQ(fetch.wait_for(5s), std::future_status::ready);
    // get would rethrow an exception, so this shows that a fetch released in video mode returns
    // normally and is marked as having no frame.
    fetch.get();
    EXPECT_TRUE(c.processor.Take_No_Frame());

    // Not allowed to close: the camera stays open until closing is re-armed.
    c.processor.Close_Camera();
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Asi, "ASICloseCamera"), 0);
    c.processor.Allow_Close();
    c.processor.Close_Camera();
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Asi, "ASICloseCamera"), 1);
    const std::string log = Logged([&] { c.processor.Close_Camera(); });
    EXPECT_NE(log.find("[ZWO] Camera already closed or not is not going to be closed"),
              std::string::npos);
    // A second close is logged and makes no library call, so closing twice does no harm.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Asi, "ASICloseCamera"), 1);
}

}  // namespace

namespace {

// A change the capture thread applies after the loop was ended re-arms the
// fetches (an exposure change clears the abort), but the stream is stopped:
// the next fetch must still return instead of waiting for a frame forever,
// or the disconnect that joins the thread never ends.
TEST_F(Zwo_Processor, FetchAfterTheLoopEndedReturnsWhateverAChangeReArmed) {
    for (const int long_exposure : {0, 1}) {
        SCOPED_TRACE(long_exposure);
        // Starts each mode from a fresh simulator, so that the second pass does not inherit the
        // stopped stream of the first.
        kvx_sim::Reset();
        zwo_test::Attach({zwo_test::Colour_Camera()});
        Camera c;
        c.Open(zwo_test::Row_Raw8, 16, 8);
        if (long_exposure == 1) c.processor.Set_Long_Exposure_Mode(1);
        // The order is the point of the test: the loop ends first, and the exposure change comes
        // after it, as when the capture thread still has a change to apply.
        c.processor.End_Camera_Loop(0);
        // 60 s cannot finish within the 5 s limit, so in long exposure mode a fetch that waited
        // for its exposure would be noticed. In video mode 1 ms rules out a slow exposure as the
        // reason for a late return.
        c.processor.Set_Exposure(long_exposure == 1 ? 60'000'000 : 1000);
        std::vector<uint8_t> frame(c.Pixels(), 0);
        auto fetch = std::async(std::launch::async, [&] {
            try {
                c.processor.Fetch_Frame_8(frame.data());
            } catch (const std::exception&) {
                // An exposure ended by the loop's end is an exposure error.
            }
        });
        const bool returned = fetch.wait_for(5s) == std::future_status::ready;
        // get below blocks until the other thread is done, so a fetch that is still waiting has to
        // be released first or the whole test run would hang. The result was stored before this,
        // so the failure is still reported.
        if (!returned) c.processor.End_Camera_Loop(0);  // let the test end
        fetch.get();
        EXPECT_TRUE(returned);
    }
}

}  // namespace
