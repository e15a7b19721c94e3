/*
 * Exercises the SVBONY processor against a simulated camera library, checking what it reports,
 * which library calls it makes, what frames it hands over and what it throws or logs. The
 * simulator is state shared by the whole process: a test attaches camera models, lets the Camera
 * helper open a processor on them, then bends the library with forced results, delays or removals.
 * Fetches fill the caller's buffer, and Take_No_Frame tells afterwards whether a frame really
 * came. Closing has an order of its own: the loop has to be ended, or closing allowed, before the
 * library is asked to close. Tests of blocking and locks run the call on a second thread and give
 * it five seconds.
 */
#include "cameras/makers/svb_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "capture/lookup_tables_fixture.h"
#include "cameras/makers/svb_test_support.h"
#include "sim_scene.h"

namespace {

using namespace std::chrono_literals;
using kvx_sim::Maker;
using Korvinex::svb_Processor;
using svb_test::Attach;
using svb_test::Camera;
using makers_test::B8;
using makers_test::G8;
using makers_test::Logged;
using makers_test::Ms_Since;
using makers_test::R8;
using makers_test::Thrown;
using makers_test::Wait_For_Calls;

using Clock = std::chrono::steady_clock;



// Gives each test one attached colour camera and wipes the simulator afterwards, so forced results
// and call counts do not leak into the next test. Tests that need other models call Attach again.
class Svb_Processor : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_SVBONY
        GTEST_SKIP() << "built with the maker's own SVBONY library";
#endif
        // GTEST_SKIP returns from SetUp, so this is not reached when the maker's own library is
        // built in; googletest then leaves out the test body too.
        Attach({svb_test::Colour_Camera()});
    }
    void TearDown() override { kvx_sim::Reset(); }
};

// ---- Listing and opening.

TEST_F(Svb_Processor, ListsTheAttachedCamerasAndRefusesOtherIndices) {
    Attach({svb_test::Colour_Camera(), svb_test::Mono_Camera()});
    svb_Processor p;
    // Two cameras are attached, yet the lookup is refused: the processor knows of cameras only
    // after Count_Cameras has run. An index past the counted ones, such as 2 here, fails with a
    // different text.
    EXPECT_EQ(Thrown([&] { p.Get_Camera_Name_At(0); }), "No SVB cameras found");
    EXPECT_EQ(p.Count_Cameras(), 2);
    EXPECT_EQ(p.Get_Camera_Name_At(0), "SVBONY Test Colour");
    EXPECT_EQ(p.Get_Camera_Name_At(1), "SVBONY Test Mono");
    EXPECT_EQ(Thrown([&] { p.Get_Camera_Name_At(2); }), "Internal error in the SVB subsystem");
    // The last argument is how many calls get the forced result, here one. The failure is not
    // thrown to the caller but turned into a count of 0.
    kvx_sim::Set_Result(Maker::Svbony, "SVBGetNumOfConnectedCameras", -1, 1);
    EXPECT_EQ(p.Count_Cameras(), 0) << "a failed count counts as none";
}

TEST_F(Svb_Processor, OpeningReadsTheCameraOnce) {
    Camera c;
    // The final false opens the camera without starting the stream, which is enough for tests that
    // only ask for properties or controls.
    c.Open(svb_test::Row_Raw8, 64, 48, 1, false);
    svb_Processor& p = c.processor;
    EXPECT_EQ(p.Get_Camera_Name(), "SVBONY Test Colour");
    EXPECT_EQ(p.Get_Binning_Count(), 3);
    EXPECT_EQ(p.Get_Sdk_Version(), "SVBONY SDK: 1.11.4");
    double x = 0;
    double y = 0;
    p.Get_Pixel_Size(x, y);
    // 2.9 has no exact binary form; the tolerance still accepts a value that passed through a
    // float, which is about 2.9000001.
    EXPECT_NEAR(x, 2.9, 1e-6);
    EXPECT_NEAR(y, 2.9, 1e-6);
    uint16_t w = 0;
    uint16_t h = 0;
    p.Get_Max_Frame_Size(w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    // Opening twice is harmless to the caller: the second call only logs and returns before it
    // reaches SVBOpenCamera, so the library's count stays at 1.
    const std::string log = Logged([&] { p.Open_Camera(0); });
    EXPECT_NE(log.find("[SVB] Camera is already open"), std::string::npos) << log;
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Svbony, "SVBOpenCamera"), 1);
}

// Walks through the format rows on one open camera, selecting each in turn, because the answers
// about debayering, sensor kind and depth depend on the selected row. RGB24 shows why two
// questions are needed: it answers yes to Needs_Debayer but no to Is_Raw_Bayer.
TEST_F(Svb_Processor, FormatsOfColourAndMonoCameras) {
    struct Row {
        std::string label;
        int code;
        bool debayer, raw_bayer;
        int sensor_kind;
        bool sixteen_bit;
    };
    Camera colour;
    colour.Open(svb_test::Row_Raw8, 64, 48, 1, false);
    const std::vector<Row> colour_rows = {{"RGB24 (8-bit)", 50000, true, false, 1, false},
                                          {"RAW 8", 50001, true, true, 0, false},
                                          {"RAW 16", 50002, true, true, 0, true},
                                          {"MONO8", 50003, false, false, 0, false}};
    // An assertion that stops the test, since the loop below indexes both the processor's rows and
    // the four expected ones.
    ASSERT_EQ(colour.processor.Get_Format_Count(), 4);
    for (int i = 0; i < 4; ++i) {
        const Row& r = colour_rows[i];
        SCOPED_TRACE(r.label);
        svb_Processor& p = colour.processor;
        EXPECT_EQ(p.Get_Format_Label(i), r.label);
        EXPECT_EQ(p.Get_Format_Name(i), "Uncompressed");
        p.Select_Pixel_Format(i);
        EXPECT_EQ(p.Get_Pixel_Format(), r.code);
        EXPECT_EQ(p.Needs_Debayer(), r.debayer);
        EXPECT_EQ(p.Is_Raw_Bayer(), r.raw_bayer);
        EXPECT_EQ(p.Get_Sensor_Kind(), r.sensor_kind);
        EXPECT_EQ(p.Is_16_Bit_Format(), r.sixteen_bit);
        EXPECT_EQ(p.Get_Bayer_Pattern(), 3);
    }

    Attach({svb_test::Mono_Camera()});
    Camera mono;
    mono.Open(svb_test::Row_Mono_8, 64, 48, 1, false);
    ASSERT_EQ(mono.processor.Get_Format_Count(), 2);
    EXPECT_EQ(mono.processor.Get_Format_Label(0), "MONO8");
    EXPECT_EQ(mono.processor.Get_Format_Label(1), "MONO16");
    EXPECT_EQ(mono.processor.Get_Format_Code(1), 50004);
    EXPECT_EQ(mono.processor.Get_Bayer_Pattern(), 3) << "fixed, for mono cameras too";
    EXPECT_FALSE(mono.processor.Needs_Debayer());
    EXPECT_EQ(mono.processor.Get_Sensor_Kind(), 2);
}

// The depth is decided by the camera's name. Text after the model number does not matter, so
// "SVBONY SV405 Test" has 14 bits, but the maker's name has to be there: a bare "SV405" gets the
// 12 bits of the other cameras, as does the shorter "SVBONY SV40".
TEST_F(Svb_Processor, AdcDepthFollowsTheCameraFamily) {
    struct Case {
        std::string name;
        int bits;
    };
    for (const Case& c : {Case{"SVBONY SV405 Test", 14}, Case{"SVBONY SV605CC", 14}, Case{"SVBONY SV305", 12},
                          Case{"SVBONY SV40", 12}, Case{"SV405", 12}}) {
        kvx_sim::Camera_Model model = svb_test::Colour_Camera();
        model.name = c.name;
        // A model's name is read from the attached list, so the changed model has to be attached
        // before a new Camera opens it.
        Attach({model});
        Camera camera;
        camera.Open(svb_test::Row_Raw16, 64, 48, 1, false);
        bool sixteen = false;
        int bits = 0;
        camera.processor.Get_Bit_Depth_Info(sixteen, bits);
        EXPECT_TRUE(sixteen);
        EXPECT_EQ(bits, c.bits) << c.name;
    }
}

// Binning divides with the remainder dropped, and only level 3 then rounds down, the width to a
// multiple of 8 and the height to a multiple of 2. For 1000 x 750 at level 3 the width is 333, cut
// to 328, and the height stays 250. At level 2, 1001 x 751 becomes 500 x 375, although 500 is no
// multiple of 8 and 375 is odd.
TEST_F(Svb_Processor, BinnedSizesAlignOnlyAtLevelThree) {
    struct Case {
        uint16_t width, height, binning, expected_width, expected_height;
    };
    const std::vector<Case> cases = {
        {1920, 1080, 3, 640, 360}, {1920, 1080, 2, 960, 540}, {1000, 750, 3, 328, 250},
        {1001, 751, 2, 500, 375},  {1000, 751, 3, 328, 250},
    };
    svb_Processor p;
    for (const Case& c : cases) {
        // Bin_Frame_Size changes its first two arguments in place, so it gets copies and the case
        // keeps the original size for the failure message.
        uint16_t w = c.width;
        uint16_t h = c.height;
        p.Bin_Frame_Size(w, h, c.binning);
        EXPECT_EQ(w, c.expected_width) << c.width << "/" << c.binning;
        EXPECT_EQ(h, c.expected_height) << c.height << "/" << c.binning;
    }
}

// ---- Controls.

TEST_F(Svb_Processor, GenericControlsMapToLibraryAndProgramIds) {
    // No camera is opened: the mapping from generic numbers is fixed and does not depend on a
    // model. Small results are the library's own control ids, while the long ones are ids that the
    // program handles itself.
    svb_Processor p;
    const std::vector<std::pair<int, int>> map = {
        {2, 8},         {4, 0},         {5, 2},         {7, 9},         {8, 10},        {10, 11},
        {11, 4},        {12, 5},        {13, 6},        {15, 13},       {21, 20200409}, {22, 20200407},
        {24, 14},       {25, 15},       {26, 17},       {27, 20200411}, {29, 16},       {36, 20200405},
        {37, 20200406}, {40, 20200410}, {41, 950002},   {45, 20200402}, {46, 20200401}, {47, 20200403},
        {51, 20200404}, {55, 20200408}, {77, 950003}};
    for (const auto& [generic, id] : map) EXPECT_EQ(p.Map_Control_Id(generic), id) << generic;
    // 0 and 1 lie below the lowest mapped number, 78 lies above the highest, and the others
    // between are gaps. 99999999 is the id for "no such control", which the other control calls
    // also accept without a library write.
    for (int unsupported : {0, 1, 3, 6, 9, 14, 28, 78, -1})
        EXPECT_EQ(p.Map_Control_Id(unsupported), 99999999) << unsupported;
}

// The same id can be offered or not depending on the selected row and on the camera. For instance
// 20200405 is there for RGB24 (row 0) but not RAW 8 (row 1), 20200408 for the 8-bit rows but not
// RAW 16, and 20200410 only for the 16-bit rows tried here. Plain library ids depend on what the
// attached model lists, so 14 needs the cooled camera.
TEST_F(Svb_Processor, ControlAvailabilityFollowsFormatAndCamera) {
    struct Case {
        kvx_sim::Camera_Model model;
        int row;
        int id;
        bool available;
    };
    const kvx_sim::Camera_Model colour = svb_test::Colour_Camera();
    const kvx_sim::Camera_Model mono = svb_test::Mono_Camera();
    const kvx_sim::Camera_Model cooled = svb_test::Cooled_Camera();
    const std::vector<Case> cases = {
        {colour, 0, 950002, true},   {colour, 0, 20200401, true}, {colour, 0, 20200402, true},
        {colour, 0, 20200403, true}, {mono, 0, 20200403, false},  {colour, 0, 20200404, true},
        {colour, 0, 2021072801, true}, {mono, 0, 2021072801, false},
        {colour, 0, 20200405, true}, {colour, 1, 20200405, false}, {colour, 0, 20200406, true},
        {colour, 3, 20200406, false}, {colour, 0, 20200407, false}, {colour, 0, 99999999, false},
        {colour, 0, 20200408, true}, {colour, 1, 20200408, true}, {colour, 3, 20200408, true},
        {colour, 2, 20200408, false}, {colour, 0, 20200409, true}, {mono, 0, 20200409, false},
        {colour, 2, 20200410, true}, {mono, 1, 20200410, true},   {colour, 1, 20200410, false},
        // Ids the library lists, and ones it does not.
        {colour, 0, 0, true},        {colour, 0, 4, true},        {mono, 0, 4, false},
        {colour, 0, 14, false},      {cooled, 0, 14, true},       {cooled, 0, 20200411, false},
        {colour, 0, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.name + " row " + std::to_string(c.row) + " id " + std::to_string(c.id));
        // Each case gets its own attached model and a freshly opened Camera, so a row selected for
        // one case cannot affect the next.
        Attach({c.model});
        Camera camera;
        camera.Open(c.row, 64, 48, 1, false);
        EXPECT_EQ(camera.processor.Is_Control_Available(c.id), c.available);
    }
}

// The limit is exclusive: an exposure of exactly 3'000'000 microseconds, 3 seconds, does not yet
// offer the control, and 3'001'000 does. Going back to 1000 withdraws it.
TEST_F(Svb_Processor, LongExposuresOfferTheExposureModeControl) {
    Camera c;
    c.Open(svb_test::Row_Raw8, 64, 48, 1, false);
    for (const auto& [exposure, available] :
         std::vector<std::pair<int64_t, bool>>{{3'000'000, false}, {3'001'000, true}, {1000, false}}) {
        // Only the shared state is changed, with no Set_Exposure, so the answer must be worked out
        // from the state at the moment of the question.
        c.state.exposure = exposure;
        EXPECT_EQ(c.processor.Is_Control_Available(950003), available) << exposure;
    }
}

TEST_F(Svb_Processor, ControlsReachTheCameraAndReadBack) {
    Attach({svb_test::Cooled_Camera()});
    Camera c;
    c.Open(svb_test::Row_Raw8, 64, 48, 1, false);
    svb_Processor& p = c.processor;
    // Asks the library directly, past the processor, so that the units on both sides can be
    // compared.
    auto library_value = [](int control) {
        long value = 0;
        bool is_auto = false;
        EXPECT_EQ(SVBGetControlValue(0, control, &value, &is_auto), SVB_SUCCESS);
        return value;
    };

    const std::string log = Logged([&] { p.Set_Control(0, 150, "Gain"); });
    EXPECT_NE(log.find("[SVB] Camera accepted change: ControlID = 0 Value = 150"), std::string::npos) << log;
    EXPECT_EQ(p.Read_Control(0), 150);

    // Temperatures in tenths of a degree in the library.
    p.Set_Control(15, -10, "Target");
    // Whole degrees are multiplied by ten on the way in, -10 becoming -100. The write of 50 below
    // goes straight to the library and comes back as 5, which checks the division separately from
    // the multiplication.
    EXPECT_EQ(library_value(SVB_TARGET_TEMPERATURE), -100);
    EXPECT_EQ(p.Read_Control(15), -10);
    ASSERT_EQ(SVBSetControlValue(0, SVB_TARGET_TEMPERATURE, 50, false), SVB_SUCCESS);
    EXPECT_EQ(p.Read_Control(15), 5);
    // Id 16 is the measured temperature, and it gives the same 20 degrees as
    // Get_Sensor_Temperature, which returns it as a double.
    EXPECT_EQ(p.Read_Control(16), 20);
    EXPECT_DOUBLE_EQ(p.Get_Sensor_Temperature(), 20.0);

    // The cooler switch and its state.
    EXPECT_EQ(p.Read_Control(20200411), 0);
    p.Set_Control(14, 1, "Cooler");
    EXPECT_EQ(p.Read_Control(14), 1);
    EXPECT_EQ(p.Read_Control(20200411), 1);

    // Nothing reaches the library for the cooler power, the missing and the
    // main window's own ids; the stream mode waits for the next set-up.
    const int writes = kvx_sim::Call_Count(Maker::Svbony, "SVBSetControlValue");
    for (int id : {17, 99999999, 2021072801, 20200409}) p.Set_Control(id, 0, "");
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Svbony, "SVBSetControlValue"), writes);
    // The loop above has just set this to 0, but the read still gives 1, the mode in force until
    // the next frame set-up.
    EXPECT_EQ(p.Read_Control(20200409), 1);
    // Reading a missing control does not throw; it returns -9999.
    EXPECT_EQ(p.Read_Control(99999999), -9999);

    // Automatic modes send the value the main window holds.
    c.state.control_values.gain = 120;
    p.Set_Control(20200402, 1, "Auto gain");
    bool is_auto = false;
    long value = 0;
    ASSERT_EQ(SVBGetControlValue(0, SVB_GAIN, &value, &is_auto), SVB_SUCCESS);
    EXPECT_EQ(value, 120);
    EXPECT_TRUE(is_auto);
    c.state.control_values.wb_red = 90;
    c.state.control_values.wb_green = 100;
    c.state.control_values.wb_blue = 110;
    p.Set_Control(20200403, 1, "Auto WB");
    int red = 0;
    int green = 0;
    int blue = 0;
    // Starts at -1, so that the expected 0 proves the fourth result was written.
    int wb = -1;
    p.Get_White_Balance(red, green, blue, wb);
    EXPECT_EQ((std::vector<int>{red, green, blue, wb}), (std::vector<int>{90, 100, 110, 0}));
    p.Set_Control(20200404, 1, "One push");
    p.Get_White_Balance(red, green, blue, wb);
    // These differ from the 90, 100 and 110 held in the state, so a one-push balance leaves the
    // camera with values of its own rather than sending the held ones.
    EXPECT_EQ((std::vector<int>{red, green, blue}), (std::vector<int>{140, 128, 118}));
}

// A control the camera lacks gives false, yet its results are still filled in: default, low and
// high become 99999999 and the step is 1. Temperature limits come in whole degrees, as Set_Control
// takes them.
TEST_F(Svb_Processor, ControlRangesWithTheProgramsDefaults) {
    Attach({svb_test::Cooled_Camera()});
    Camera c;
    c.Open(svb_test::Row_Raw8, 64, 48, 1, false);
    svb_Processor& p = c.processor;
    struct Case {
        int id;
        bool found;
        int def, low, high;
    };
    const std::vector<Case> cases = {
        {0, true, 100, 0, 720},   {4, true, 41, 0, 255},    {6, true, 41, 0, 255},
        {5, true, 25, 0, 255},    {15, true, 0, -35, 30},   {13, true, 10, 0, 255},
        {7, false, 99999999, 99999999, 99999999},            {99999999, false, 99999999, 99999999, 99999999},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        // Zeroed for each case, so values left by the one before cannot pass for results of this
        // one.
        int def = 0;
        int low = 0;
        int high = 0;
        int step = 0;
        EXPECT_EQ(p.Get_Control_Range(k.id, def, low, high, step), k.found);
        EXPECT_EQ(step, 1);
        EXPECT_EQ((std::vector<int>{def, low, high}), (std::vector<int>{k.def, k.low, k.high}));
    }
    // Exposure has its own call with 64-bit values: a 32-bit count of microseconds would end at
    // 2'147'483'647, not quite 36 minutes.
    int64_t def = 0;
    int64_t low = 0;
    int64_t high = 0;
    int step = 0;
    ASSERT_TRUE(p.Discover_Exposure_Range(def, low, high, step));
    EXPECT_EQ(low, 32);
    EXPECT_EQ(def, 10000);
}

// ---- Frames.

// Each format arrives in its own layout; colour frames blue first.
TEST_F(Svb_Processor, EachFormatDeliversItsLayout) {
    const uint16_t w = 16;
    const uint16_t h = 8;
    // Computed from the 12-bit scene levels. The 8-bit formats are expected to carry the same
    // value shifted right by 4, as 4095 >> 4 is 255, while the 16-bit ones carry it unchanged.
    const int luminance =
        kvx_sim::Luminance(makers_test::Red_Level, makers_test::Green_Level, makers_test::Blue_Level);
    struct Case {
        const char* name;
        bool colour;
        int row;
        std::vector<int> first_row;   // the first four samples of the first row
        std::vector<int> second_row;  // and of the second
    };
    const std::vector<Case> cases = {
        // GRBG mosaic.
        {"RAW 8", true, svb_test::Row_Raw8, {G8, R8, G8, R8}, {B8, G8, B8, G8}},
        {"RGB24", true, svb_test::Row_Rgb24, {B8, G8, R8, B8}, {B8, G8, R8, B8}},
        {"MONO8 of a colour camera", true, svb_test::Row_Mono8, {luminance >> 4, luminance >> 4, luminance >> 4, luminance >> 4},
         {luminance >> 4, luminance >> 4, luminance >> 4, luminance >> 4}},
        {"RAW 16", true, svb_test::Row_Raw16,
         {makers_test::Green_Level, makers_test::Red_Level, makers_test::Green_Level, makers_test::Red_Level},
         {makers_test::Blue_Level, makers_test::Green_Level, makers_test::Blue_Level, makers_test::Green_Level}},
        {"MONO16", false, svb_test::Row_Mono_16, {luminance, luminance, luminance, luminance},
         {luminance, luminance, luminance, luminance}},
        {"MONO8", false, svb_test::Row_Mono_8, {luminance >> 4, luminance >> 4, luminance >> 4, luminance >> 4},
         {luminance >> 4, luminance >> 4, luminance >> 4, luminance >> 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attach({c.colour ? svb_test::Colour_Camera() : svb_test::Mono_Camera()});
        Camera camera;
        camera.Open(c.row, w, h);
        std::vector<int> first;
        std::vector<int> second;
        // Counts vector elements, not bytes. An RGB24 row has 16 * 3 = 48 of them, so the second
        // row starts at index 48; a 16-bit row has one uint16_t for each pixel, so there it starts
        // at 16 despite the two bytes per pixel.
        const size_t row_samples = static_cast<size_t>(w) * (camera.Bytes_Per_Pixel() == 3 ? 3 : 1);
        if (camera.processor.Is_16_Bit_Format()) {
            std::vector<uint16_t> frame(camera.Pixels(), 0);
            camera.processor.Fetch_Frame_16(frame.data());
            first.assign(frame.begin(), frame.begin() + 4);
            second.assign(frame.begin() + row_samples, frame.begin() + row_samples + 4);
            // 4095 is 2^12 - 1: samples stay in the range of the 12-bit sensor and are not
            // stretched to fill 16 bits.
            EXPECT_EQ(camera.brightest, 4095);
        } else {
            std::vector<uint8_t> frame(camera.Pixels() * camera.Bytes_Per_Pixel(), 0);
            camera.processor.Fetch_Frame_8(frame.data());
            first.assign(frame.begin(), frame.begin() + 4);
            second.assign(frame.begin() + row_samples, frame.begin() + row_samples + 4);
        }
        EXPECT_FALSE(camera.processor.Take_No_Frame());
        EXPECT_EQ(first, c.first_row);
        EXPECT_EQ(second, c.second_row);
    }
}

TEST_F(Svb_Processor, SoftwareControlsRewriteEightBitFormatsOnly) {
    const kvx_test::Lookup_Table_Store store;
    for (int row : {svb_test::Row_Rgb24, svb_test::Row_Raw8, svb_test::Row_Mono8}) {
        SCOPED_TRACE(row);
        Camera camera;
        // The processor only gets a pointer to the tables, so the store is declared outside the
        // loop and outlives the cameras that use it.
        camera.processor.Set_Lookup_Tables(&store.tables);
        camera.state.software_controls_saved = true;
        camera.state.software_gain = 1.5f;
        camera.state.software_gamma = 14;
        camera.state.software_brightness = 280;
        camera.state.software_contrast = 300;
        camera.Open(row, 16, 8);
        std::vector<uint8_t> frame(camera.Pixels() * camera.Bytes_Per_Pixel());
        camera.processor.Fetch_Frame_8(frame.data());
        const int luminance =
            kvx_sim::Luminance(makers_test::Red_Level, makers_test::Green_Level, makers_test::Blue_Level) >> 4;
        // The first byte as the camera delivers it, before any rewriting: green in the GRBG
        // mosaic, blue in a blue-first RGB24 frame, and the luminance in MONO8.
        const int plain = row == svb_test::Row_Raw8 ? G8 : row == svb_test::Row_Rgb24 ? B8 : luminance;
        // Expected takes contrast before brightness, so 300 comes before 280, the reverse of the
        // order in which they are set above.
        EXPECT_EQ(frame[0], store.Expected(static_cast<uint8_t>(plain), 1.5f, 14, 300, 280));
        // Close_Camera does nothing but log while the loop has not been ended, so without this
        // line the camera would still be open when the next row opens it.
        camera.processor.End_Camera_Loop(1);
        camera.processor.Close_Camera();
    }
    Camera raw16;
    raw16.processor.Set_Lookup_Tables(&store.tables);
    raw16.state.software_controls_saved = true;
    raw16.state.software_gain = 3.0f;
    raw16.Open(svb_test::Row_Raw16, 16, 8);
    std::vector<uint16_t> samples(raw16.Pixels());
    raw16.processor.Fetch_Frame_16(samples.data());
    // Sample 1 is the first red one of the GRBG row. A gain of 3 would have moved it away from the
    // scene's red level.
    EXPECT_EQ(samples[1], makers_test::Red_Level) << "16-bit frames are never touched";
}

// In trigger mode each fetch is one triggered exposure.
TEST_F(Svb_Processor, TriggerModeSendsOneTriggerPerFrame) {
    Camera c;
    c.Open(svb_test::Row_Raw8, 16, 8, 1, false);
    c.processor.Set_Control(20200409, 0, "Stream mode");  // trigger mode from the next set-up
    const std::string log = Logged([&] {
        bool retry = false;
        // Set_Control has only noted the wish; the set-up is where trigger mode takes effect, and
        // the stream is started after it.
        c.processor.Apply_Frame_Setup(retry);
    });
    EXPECT_NE(log.find("[SVB] Will operate in trigger mode"), std::string::npos) << log;
    c.processor.Set_Exposure(1000);
    c.processor.Start_Streaming();
    // Clears what opening and set-up have counted, so the 3 below stands for the three fetches
    // alone. The delivered frames are checked as well, because a trigger without a frame would
    // satisfy the first count.
    kvx_sim::Reset_Call_Counts();
    std::vector<uint8_t> frame(c.Pixels());
    for (int i = 0; i < 3; ++i) {
        c.processor.Fetch_Frame_8(frame.data());
        ASSERT_FALSE(c.processor.Take_No_Frame());
    }
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Svbony, "SVBSendSoftTrigger"), 3);
    EXPECT_EQ(kvx_sim::Frames_Delivered(Maker::Svbony, 0), 3u);
}

// After a connection reset in trigger mode, the next empty wait sends one
// new trigger (the one before it may have been lost).
TEST_F(Svb_Processor, AResetRetriggersOnTheNextEmptyWait) {
    Camera c;
    // Set before Open, so the set-up made while opening already uses trigger mode.
    c.processor.Set_Control(20200409, 0, "Stream mode");
    c.Open(svb_test::Row_Raw8, 16, 8);
    c.processor.Reset_Connection();
    c.processor.Set_Exposure(1000);  // lets fetches through again
    // The first trigger gets no frame: its wait ends empty.
    kvx_sim::Set_Result(Maker::Svbony, "SVBGetVideoData", SVB_ERROR_TIMEOUT, 1);
    kvx_sim::Reset_Call_Counts();
    std::vector<uint8_t> frame(c.Pixels());
    c.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(c.processor.Take_No_Frame());
    // The one fetch sends its usual trigger, waits in vain, sends the extra trigger and waits
    // again: two triggers and two waits. The second fetch then adds a single trigger, making 3.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Svbony, "SVBSendSoftTrigger"), 2);
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Svbony, "SVBGetVideoData"), 2);
    // Only once.
    c.processor.Fetch_Frame_8(frame.data());
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Svbony, "SVBSendSoftTrigger"), 3);
}

TEST_F(Svb_Processor, ResetRefusesWhenNoCameraIsLeft) {
    Camera c;
    c.Open(svb_test::Row_Raw8, 16, 8);
    kvx_sim::Remove_Camera(Maker::Svbony, 0);
    EXPECT_EQ(Thrown([&] { c.processor.Reset_Connection(); }), "No SVB cameras found on the USB bus");
    // The camera lock was let go.
    auto closing = std::async(std::launch::async, [&] { c.processor.End_Camera_Loop(1); });
    ASSERT_EQ(closing.wait_for(5s), std::future_status::ready);
    // A future's get rethrows what its thread threw. The removed camera makes the stop fail, but
    // the call does come back, which is what the lock check needs.
    EXPECT_EQ(Thrown([&] { closing.get(); }), "Unable to stop streaming : SVB_ERROR_CAMERA_REMOVED");
}

TEST_F(Svb_Processor, NotReadyFetchesReturnWithoutAFrameAndLogOnce) {
    Camera c;
    c.Open(svb_test::Row_Raw8, 16, 8);
    c.processor.Pause_Streaming(0);
    // 0xAB is a marker: a blocked fetch must leave the buffer as it was, which the check after the
    // loop reads back byte by byte.
    std::vector<uint8_t> frame(c.Pixels(), 0xAB);
    const std::string log = Logged([&] {
        for (int i = 0; i < 3; ++i) {
            c.processor.Fetch_Frame_8(frame.data());
            EXPECT_TRUE(c.processor.Take_No_Frame());
        }
    });
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t v) { return v == 0xAB; }));
    // The first and the last position are equal only if the text does not occur twice, so three
    // blocked fetches may not log it again and again.
    EXPECT_EQ(log.find("[SVB] Blocking exposure"), log.rfind("[SVB] Blocking exposure")) << log;
    c.processor.Pause_Streaming(1);
    c.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(c.processor.Take_No_Frame());
}

// A camera unplugged while it streams ends the fetch with an error, and the
// camera lock is let go.
TEST_F(Svb_Processor, RemovalMidStreamEndsTheFetchWithAnError) {
    Camera c;
    c.Open(svb_test::Row_Raw8, 16, 8);
    std::vector<uint8_t> frame(c.Pixels(), 0);
    // The camera goes away after its third delivered frame, so the loop below succeeds throughout
    // and the fourth fetch meets the removal.
    kvx_sim::Remove_After_Frames(Maker::Svbony, 0, 3);
    for (int i = 0; i < 3; ++i) {
        c.processor.Fetch_Frame_8(frame.data());
        ASSERT_FALSE(c.processor.Take_No_Frame());
    }
    EXPECT_EQ(Thrown([&] { c.processor.Fetch_Frame_8(frame.data()); }), "Exposure Error : SVB_ERROR_CAMERA_REMOVED");
    auto closing = std::async(std::launch::async, [&] {
        // Allow_Close takes the place of End_Camera_Loop, which would first try to stop the stream
        // and throw because the camera has gone.
        c.processor.Allow_Close();
        c.processor.Close_Camera();
    });
    ASSERT_EQ(closing.wait_for(5s), std::future_status::ready);
}

// ---- Long exposures.

class Svb_Long_Exposure : public Svb_Processor {
protected:
    void SetUp() override {
        Svb_Processor::SetUp();
        // A skip in the base SetUp leaves only that function. Without this check the lines below
        // would go on to open a camera through the maker's own library.
        if (IsSkipped()) return;
        camera.processor.Set_Control(20200409, 0, "Stream mode");  // triggered exposures
        camera.Open(svb_test::Row_Raw8, 16, 8);
        camera.processor.Set_Long_Exposure_Mode(1);
        frame.assign(camera.Pixels(), 0xAB);
    }
    // As a member it is built before SetUp attaches any camera and destroyed after TearDown has
    // reset the simulator, unlike the local Camera objects of the other tests.
    Camera camera;
    std::vector<uint8_t> frame;
};

TEST_F(Svb_Long_Exposure, EachFetchIsOneExposureStampedForFits) {
    camera.state.output_format = 5;
    // Taken from the system clock, the one the stored frame time is compared on; the steady clock
    // used for measuring durations here could not be compared with it.
    const auto before = std::chrono::system_clock::now();
    camera.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(camera.processor.Take_No_Frame());
    EXPECT_EQ(frame[1], R8);
    EXPECT_GE(camera.state.last_frame_time.load(), before);
    camera.processor.Set_Long_Exposure_Mode(0);
    EXPECT_FALSE(camera.processor.Cancel_Exposure(1)) << "a video-mode cancel changes nothing";
}

// The fetch runs on its own thread because it blocks for the whole exposure. Take_No_Frame is
// asked on that same thread, directly after the fetch, and its answer travels back through the
// future.
TEST_F(Svb_Long_Exposure, CancelEndsTheRunningExposureWithoutAFrame) {
    camera.state.exposure = 30'000'000;
    camera.processor.Set_Exposure(30'000'000);
    auto fetch = std::async(std::launch::async, [&] {
        camera.processor.Fetch_Frame_8(frame.data());
        return camera.processor.Take_No_Frame();
    });
    // The cancel has to meet an exposure that is already running, so the test first waits until
    // the fetch has entered the library's frame call.
    ASSERT_TRUE(Wait_For_Calls(Maker::Svbony, "SVBGetVideoData", 1));
    std::this_thread::sleep_for(20ms);
    const auto start = Clock::now();
    std::string log;
    log = Logged([&] { EXPECT_TRUE(camera.processor.Cancel_Exposure(1)); });
    ASSERT_EQ(fetch.wait_for(5s), std::future_status::ready);
    // Left alone, the exposure would last 30 seconds, so half a second is a wide margin that still
    // tells a cancelled wait from a full one.
    EXPECT_LT(Ms_Since(start), 500.0) << "the shortened exposure ends the wait";
    EXPECT_TRUE(fetch.get()) << "the exposure the cancel cut short is no frame";
    EXPECT_TRUE(camera.state.cancel_exposure.load());
    EXPECT_NE(log.find("[SVB] Exposure cancelled"), std::string::npos) << log;

    // Fetches wait for the next exposure setting.
    camera.processor.Fetch_Frame_8(frame.data());
    EXPECT_TRUE(camera.processor.Take_No_Frame());
    camera.processor.Set_Exposure(1000);
    camera.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(camera.processor.Take_No_Frame());
}

TEST_F(Svb_Long_Exposure, AFailedCancelChangesNothing) {
    // A cancel writes a shorter exposure through SVBSetControlValue, so one refused write is
    // enough to make it fail. It then returns false instead of throwing, leaves the cancel flag
    // unset and does not block the next fetch.
    kvx_sim::Set_Result(Maker::Svbony, "SVBSetControlValue", SVB_ERROR_CAMERA_REMOVED, 1);
    const std::string log = Logged([&] { EXPECT_FALSE(camera.processor.Cancel_Exposure(1)); });
    EXPECT_NE(log.find("[SVB[ Unable to cancel exposure"), std::string::npos) << log;
    EXPECT_FALSE(camera.state.cancel_exposure.load());
    camera.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(camera.processor.Take_No_Frame());
}

// A frame that never comes ends the exposure once the watchdog (exposure
// plus its margin) runs out: the integer the engine knows as an overrun.
TEST_F(Svb_Long_Exposure, TheWatchdogEndsAnExposureThatNeverEnds) {
    camera.processor.Set_Watchdog_Margin(60ms);
    kvx_sim::Set_Result(Maker::Svbony, "SVBGetVideoData", SVB_ERROR_TIMEOUT);
    // Forced timeouts would otherwise return at once. At 5 ms each, about twelve empty waits fill
    // the 60 ms margin.
    kvx_sim::Set_Delay(Maker::Svbony, "SVBGetVideoData", 5ms);
    const auto start = Clock::now();
    int thrown = 0;
    testing::internal::CaptureStderr();
    // The overrun is thrown as a plain int, not as a text like the library failures, so it needs a
    // handler of its own. Any other exception would pass through and fail the test.
    try {
        camera.processor.Fetch_Frame_8(frame.data());
    } catch (int code) {
        thrown = code;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(thrown, -2);
    EXPECT_GE(Ms_Since(start), 60.0);
    EXPECT_NE(err.find("Throwing\n"), std::string::npos);
    // The camera lock was let go.
    kvx_sim::Clear_Results();
    auto next = std::async(std::launch::async, [&] { camera.processor.Fetch_Frame_8(frame.data()); });
    EXPECT_EQ(next.wait_for(5s), std::future_status::ready);

    // Outside long-exposure mode an empty wait is only retried.
    camera.processor.Set_Long_Exposure_Mode(0);
    kvx_sim::Set_Result(Maker::Svbony, "SVBGetVideoData", SVB_ERROR_TIMEOUT, 20);
    kvx_sim::Reset_Call_Counts();
    camera.processor.Fetch_Frame_8(frame.data());
    EXPECT_FALSE(camera.processor.Take_No_Frame());
    // Twenty forced timeouts and then the call that delivers make 21, all within a single fetch.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Svbony, "SVBGetVideoData"), 21);
}

// ---- Errors and closing.

TEST_F(Svb_Processor, ErrorCodesBecomeTheirNames) {
    // 18 and 19 fall in the gap between named codes and -1 lies below them all; these must give
    // the fallback text.
    const std::vector<std::pair<int, std::string>> names = {
        {0, "SVB_SUCCESS"},
        {1, "SVB_ERROR_INVALID_INDEX"},
        {5, "SVB_ERROR_CAMERA_REMOVED"},
        {11, "SVB_ERROR_TIMEOUT"},
        {16, "SVB_ERROR_GENERAL_ERROR"},
        {17, "SVB_ERROR_INVALID_MODE"},
        {18, "Undefined Error"},
        {19, "Undefined Error"},
        {20, "SVB_ERROR_END"},
        {-1, "Undefined Error"},
    };
    for (const auto& [code, name] : names) EXPECT_EQ(Korvinex::Svb_Error_Name(code), name) << code;
}

// A library failure becomes a thrown text: what was attempted and the code's
// name, logged with the family's tag first.
TEST_F(Svb_Processor, LibraryFailuresAreThrownWithWhatWasAttempted) {
    using Step = std::function<void(Camera&)>;
    const Step nothing = [](Camera&) {};
    // Opening with the stream runs through most of the library calls in the table, so the same
    // step serves many rows and the armed call decides where it stops.
    const Step open = [](Camera& c) { c.Open(svb_test::Row_Raw8, 64, 48); };
    const Step open_only = [](Camera& c) { c.Open(svb_test::Row_Raw8, 64, 48, 1, false); };
    struct Case {
        const char* call;
        int code;
        Step prepare;  // runs before the failure is armed
        Step act;
        // Compared character for character. A failed Set_Exposure gives the code's name alone,
        // with no words about the attempt before it.
        std::string text;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"SVBGetCameraInfo", 1, nothing, open, "Unable to get the camera name : SVB_ERROR_INVALID_INDEX", "[SVB] "},
        {"SVBOpenCamera", 5, nothing, open, "Unable to open the camera : SVB_ERROR_CAMERA_REMOVED", "[SVB] "},
        {"SVBGetCameraProperty", 2, nothing, open, "Unable to get camera properties : SVB_ERROR_INVALID_ID",
         "[SVB] "},
        {"SVBSetROIFormat", 8, nothing, open, "Unable to set the camera format : SVB_ERROR_INVALID_SIZE", "[SVB] "},
        {"SVBSetCameraMode", 17, nothing, open, "Unable to set the camera mode : SVB_ERROR_INVALID_MODE", "[SVB] "},
        {"SVBSetOutputImageType", 9, nothing, open, "Unable to set the pixel format : SVB_ERROR_INVALID_IMGTYPE",
         "[SVB] "},
        {"SVBGetNumOfControls", 16, nothing, open,
         "Unable to obtain the number of supported controls : SVB_ERROR_GENERAL_ERROR", "[SVB] "},
        {"SVBStartVideoCapture", 14, nothing, open, "Unable to start streaming : SVB_ERROR_VIDEO_MODE_ACTIVE",
         "[SVB] "},
        {"SVBSetControlValue", 3, open_only, [](Camera& c) { c.processor.Set_Exposure(2000); },
         "SVB_ERROR_INVALID_CONTROL_TYPE", "[SVB] "},
        {"SVBSetControlValue", 10, open_only, [](Camera& c) { c.processor.Set_Control(0, 5, "Gain"); },
         "Unable to set  Control: 0 Value 5 : SVB_ERROR_OUTOF_BOUNDARY", "[SVB] "},
        {"SVBWhiteBalanceOnce", 16, open_only, [](Camera& c) { c.processor.Set_Control(20200404, 1, ""); },
         "Unable to set one touch white balance : SVB_ERROR_GENERAL_ERROR", "[SVB] "},
        {"SVBGetControlValue", 4, open_only, [](Camera& c) { c.processor.Read_Control(0); },
         "Unable to get a control value from the camera : SVB_ERROR_CAMERA_CLOSED", "[SVB] "},
        {"SVBGetVideoData", 16, open,
         [](Camera& c) {
             std::vector<uint8_t> frame(c.Pixels());
             c.processor.Fetch_Frame_8(frame.data());
         },
         "Exposure Error : SVB_ERROR_GENERAL_ERROR", "[SVB] "},
        {"SVBStopVideoCapture", 4, open, [](Camera& c) { c.processor.End_Camera_Loop(1); },
         "Unable to stop streaming : SVB_ERROR_CAMERA_CLOSED", "[SVB] "},
        {"SVBCloseCamera", 16, open,
         [](Camera& c) {
             // Without this, Close_Camera would only log its refusal and never reach the library
             // call that is meant to fail.
             c.processor.Allow_Close();
             c.processor.Close_Camera();
         },
         "Unable to close the camera : SVB_ERROR_GENERAL_ERROR", "[SVB] "},
        {"SVBGetCameraInfo", 1, nothing, [](Camera& c) {
             // Counting comes first; otherwise the lookup would end with "No SVB cameras found"
             // before it asks the library for a name.
             c.processor.Count_Cameras();
             c.processor.Get_Camera_Name_At(0);
         },
         "Unable to get the camera name : SVB_ERROR_INVALID_INDEX", "[SVB] "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call + std::string(" ") + c.text);
        Attach({svb_test::Colour_Camera()});
        Camera camera;
        c.prepare(camera);
        // -1 keeps the failure armed for every further call until Clear_Results, so a repeated
        // attempt cannot hide it. It is set after the preparation, which may need the same call to
        // work.
        kvx_sim::Set_Result(Maker::Svbony, c.call, c.code, -1);
        std::string thrown;
        const std::string log = Logged([&] { thrown = Thrown([&] { c.act(camera); }); });
        kvx_sim::Clear_Results();
        EXPECT_EQ(thrown, c.text);
        // The line break pins the end of the logged text, so extra words after the code's name
        // would be noticed.
        EXPECT_NE(log.find(c.logged + c.text + "\n"), std::string::npos) << log;
    }
    // Texts of the processor's own.
    Attach({});
    // With nothing attached, opening fails before any library error code is involved, and the log
    // starts with "SVB: " in place of the bracketed tag.
    svb_Processor p;
    const std::string log = Logged([&] { EXPECT_EQ(Thrown([&] { p.Open_Camera(0); }), "No SVB cameras found"); });
    EXPECT_NE(log.find("SVB: No SVB cameras found\n"), std::string::npos) << log;
}

TEST_F(Svb_Processor, ClosingNeedsTheEndOfTheLoop) {
    Camera c;
    c.Open(svb_test::Row_Raw8, 16, 8);
    // A close that comes too early is not an error: it logs and returns, and the camera stays open
    // for the later, real one.
    std::string log = Logged([&] { c.processor.Close_Camera(); });
    EXPECT_NE(log.find("[SVB] Camera is not going to be closed"), std::string::npos) << log;
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Svbony, "SVBCloseCamera"), 0);
    c.processor.End_Camera_Loop(1);
    log = Logged([&] { c.processor.Close_Camera(); });
    EXPECT_NE(log.find("[SVB] Camera closed"), std::string::npos) << log;
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Svbony, "SVBCloseCamera"), 1);
}

// Ending the loop releases a fetch that waits for a frame.
TEST_F(Svb_Processor, EndingTheLoopReleasesAWaitingFetch) {
    Camera c;
    c.Open(svb_test::Row_Raw8, 16, 8);
    c.processor.Set_Exposure(20'000'000);  // no frame within a wait
    std::vector<uint8_t> frame(c.Pixels(), 0);
    auto fetch = std::async(std::launch::async, [&] { c.processor.Fetch_Frame_8(frame.data()); });
    ASSERT_TRUE(Wait_For_Calls(Maker::Svbony, "SVBGetVideoData", 1));
    c.processor.End_Camera_Loop(0);
    ASSERT_EQ(fetch.wait_for(5s), std::future_status::ready);
    // Ending the loop is no failure for the fetch: get would rethrow an exception here, so the
    // test also requires a quiet return.
    fetch.get();
    EXPECT_TRUE(c.processor.Take_No_Frame());
}

}  // namespace

namespace {

// A change the capture thread applies after the loop was ended re-arms the
// fetches (an exposure change clears the abort), but the stream is stopped:
// the next fetch must still return instead of waiting for a frame forever,
// or the disconnect that joins the thread never ends.
TEST_F(Svb_Processor, FetchAfterTheLoopEndedReturnsWhateverAChangeReArmed) {
    Camera c;
    c.Open(svb_test::Row_Raw8, 16, 8);
    // The order matters: ending the loop stops the stream, and the exposure change after it lifts
    // the block on fetches, so only the stopped stream is left to turn the fetch away.
    c.processor.End_Camera_Loop(0);
    c.processor.Set_Exposure(1000);
    std::vector<uint8_t> frame(c.Pixels(), 0);
    auto fetch = std::async(std::launch::async, [&] { c.processor.Fetch_Frame_8(frame.data()); });
    const bool returned = fetch.wait_for(5s) == std::future_status::ready;
    // The get below waits without a limit, and so would the destructor of a future from
    // std::async. A fetch that is still running is therefore released first, and the failure is
    // reported afterwards through the saved result.
    if (!returned) c.processor.End_Camera_Loop(0);  // let the test end
    fetch.get();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(c.processor.Take_No_Frame());
}

}  // namespace
