// The Atik processor of the Artemis functions on the stand-in library:
// listing and opening, the colour decision, the exposure and its status
// polling, cancel, the watchdog, the cooler and temperature readings, the
// shutter, library failures and a camera unplugged mid-exposure.
#include "cameras/makers/artemis_processor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "cameras/makers/atik_test_support.h"
#include "sim_scene.h"

namespace {

using namespace std::chrono_literals;
using atik_test::Artemis_Camera;
using Korvinex::artemis_Processor;
using kvx_sim::Maker;
using makers_test::Logged;
using makers_test::Thrown;
using makers_test::Wait_For_Calls;

using Clock = std::chrono::steady_clock;

// The processor's ids of the generic controls.
constexpr int Temperature = 2;
// Selects the sensor that both Read_Control(Temperature) and Get_Sensor_Temperature use.
constexpr int Sensor_Choice = 3;
constexpr int Sensor_Count = 4;
// Reads 0 or 1 as last set, and 2 while Shutter_Mode hands the shutter to the exposures. Setting 2
// directly throws.
constexpr int Shutter_State = 5;
constexpr int Shutter_Mode = 6;
constexpr int Fast_Preview = 8;
// 1 starts cooling and 0 starts the warm-up.
constexpr int Cooler_Switch = 9;
// Writing the set point also switches the cooler on.
constexpr int Set_Point = 10;
// Given in percent. Get_Control_Range reports no range for it, although it can be read and set.
constexpr int Cooler_Power = 11;
// Reads 1 while cooling and 0 before the cooler was used or on a camera without one.
constexpr int Cooler_Status = 12;
constexpr int Bit_Mapping = 18;

// Milliseconds. Kept short so that the tests run fast; the watchdog test adds it to its margin.
constexpr int Exposure_Ms = 5;

// Has a cooler, which the close warms up. The shutter is optional because its controls are offered
// just when the camera has one.
kvx_sim::Camera_Model Mono(bool shutter = false) {
    return atik_test::Ccd(Maker::Atik_Artemis, "Atik Test 414EX", false, shutter);
}
kvx_sim::Camera_Model Colour() { return atik_test::Ccd(Maker::Atik_Artemis, "Atik Test 460EX", true); }


// Holds one processor with its shared state and a frame buffer. SetUp attaches a camera to the
// simulated library, Open connects to it, and Fetch runs one exposure. Googletest builds a new
// fixture for each test, but the library's state belongs to the process and has to be reset
// between tests.
class Artemis : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_ATIK_ARTEMIS
        // The tests steer the library through kvx_sim, so they need the simulated one. Skipping in
        // SetUp also keeps the test body from running.
        GTEST_SKIP() << "built with the maker's own Atik library";
#endif
        // A test that needs other cameras attaches again, which replaces this list.
        atik_test::Attach(Maker::Atik_Artemis, {Mono(true)});
    }
    void TearDown() override { kvx_sim::Reset(); }

    // Opens camera 0 at the full size, binned, with short exposures.
    void Open(uint16_t binning = 1) {
        camera.Open(atik_test::Row, 64, 48, binning, false);
        Expose_For(Exposure_Ms);
        // Sized after the opening, because the pixel count depends on the binning: 64x48 at 2x2
        // leaves 32x24, or 768 pixels.
        frame.assign(camera.Pixels(), 0);
    }
    // Sets the time in the shared state and in the processor, so the two agree. Set_Exposure also
    // lifts the block that a cancel during an exposure leaves behind.
    void Expose_For(int ms) {
        camera.state.exposure = ms;
        camera.processor.Set_Exposure(ms);
    }
    // One fetch: true when it gave a frame.
    bool Fetch() {
        // The fetch itself does not say whether it delivered; Take_No_Frame, asked right after it,
        // does. Exceptions pass through to the test.
        camera.processor.Fetch_Frame_16(frame.data());
        return !camera.processor.Take_No_Frame();
    }
    // A fetch on its own thread, for the calls that must come while it runs.
    std::future<bool> Fetch_Async() {
        // Without launch::async the call could be put off until get(), and a cancel or close meant
        // for a running exposure would come too early. An exception in the fetch is kept and
        // thrown again by get().
        return std::async(std::launch::async, [this] { return Fetch(); });
    }

    Artemis_Camera camera;
    std::vector<uint16_t> frame;
};

// ---- Listing and opening.

TEST_F(Artemis, ListsTheAttachedCamerasAndRefusesOtherIndices) {
    atik_test::Attach(Maker::Atik_Artemis, {Mono(), Colour()});
    artemis_Processor p;
    // Names can be asked for after Count_Cameras has run; before that, the attached cameras are
    // unknown to the processor.
    EXPECT_EQ(Thrown([&] { p.Get_Camera_Name_At(0); }), "No ATIK cameras found");
    EXPECT_EQ(p.Count_Cameras(), 2);
    EXPECT_EQ(p.Get_Camera_Name_At(0), "Atik Test 414EX");
    EXPECT_EQ(p.Get_Camera_Name_At(1), "Atik Test 460EX");
    EXPECT_EQ(Thrown([&] { p.Get_Camera_Name_At(2); }), "Internal error in the ATIK subsystem");
    // 65536 cut to 16 bits is 0, the first camera.
    EXPECT_EQ(p.Get_Camera_Name_At(65536), "Atik Test 414EX") << "the index is taken as 16 bits";
    // ArtemisDeviceName reports failure by 0, unlike the calls where 0 is ARTEMIS_OK. Device_Name
    // turns that into the text "Error" and does not throw.
    kvx_sim::Set_Result(Maker::Atik_Artemis, "ArtemisDeviceName", 0, 1);
    EXPECT_EQ(p.Device_Name(0), "Error");
}

TEST_F(Artemis, OpeningReadsTheCamera) {
    Open();
    artemis_Processor& p = camera.processor;
    EXPECT_EQ(p.Get_Camera_Name(), "Atik Test 414EX");
    EXPECT_EQ(p.Get_Max_Binning(), 4);
    EXPECT_EQ(p.Get_Sdk_Version(), "ATIK SDK: 1 (Artemis)");
    double x = 0;
    double y = 0;
    p.Get_Pixel_Size(x, y);
    EXPECT_FLOAT_EQ(x, 6.45f);
    EXPECT_FLOAT_EQ(y, 6.45f);
    int64_t def = 0, low = 0, high = 0;
    int step = 0;
    EXPECT_TRUE(p.Discover_Exposure_Range(def, low, high, step));
    // 36,000,000 milliseconds are 10 hours.
    EXPECT_EQ(high, 36'000'000);
    EXPECT_EQ(p.Get_Exposure_Units(), 1);
    int d = 0, mn = 0, mx = 0, st = 0;
    EXPECT_TRUE(p.Get_Control_Range(Set_Point, d, mn, mx, st));
    // Default, minimum, maximum and step.
    EXPECT_EQ(std::vector<int>({d, mn, mx, st}), std::vector<int>({0, -30, 25, 1}));
    EXPECT_FALSE(p.Get_Control_Range(Cooler_Power, d, mn, mx, st));
    // A second opening leaves the open camera as it is.
    const std::string log = Logged([&] { p.Open_Camera(0); });
    EXPECT_NE(log.find("[ATIK_ARTEMIS] Camera is already open"), std::string::npos) << log;
}

TEST_F(Artemis, TheColourAnswerOrTheCameraDecidesTheFormat) {
    struct Case {
        const char* name;
        kvx_sim::Camera_Model model;
        // 0 asks the camera, 1 forces grey and 2 forces colour. Other values make the opening
        // throw.
        int colour_mode;
        bool colour;
    };
    const Case cases[] = {
        {"mono camera asked", Mono(), 0, false},   {"colour camera asked", Colour(), 0, true},
        {"forced grey", Colour(), 1, false},       {"forced colour", Mono(), 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        atik_test::Attach(Maker::Atik_Artemis, {c.model});
        Artemis_Camera cam;
        // Has to come before the opening, which decides the sensor type.
        cam.processor.Set_Colour_Mode(c.colour_mode);
        cam.Open(atik_test::Row, 64, 48, 1, false);
        EXPECT_EQ(cam.processor.Needs_Debayer(), c.colour);
        EXPECT_EQ(cam.processor.Get_Sensor_Kind(), c.colour ? 0 : 2);
        EXPECT_EQ(cam.processor.Get_Pixel_Format(), c.colour ? 1 : 0);
        // Closed before the next round attaches a different camera.
        cam.processor.Close_Camera();
    }
    artemis_Processor p;
    // Fills the camera list that Open_Camera(0) picks from.
    p.Count_Cameras();
    p.Set_Colour_Mode(3);
    EXPECT_EQ(Thrown([&] { p.Open_Camera(0); }), "Unable to determine sensor type");
    // The failed opening let the camera go: it opens again.
    p.Set_Colour_Mode(0);
    EXPECT_NO_THROW(p.Open_Camera(0));
    p.Close_Camera();
}

// The pattern depends on the whole name: "Atik 320E+" must not match, so a test for the beginning
// of the name would pick the wrong Bayer pattern, 0 instead of 3.
TEST_F(Artemis, OnlyTheAtik320EIsRggb) {
    for (const auto& [name, pattern] : std::vector<std::pair<std::string, int>>{
             {"Atik 320E", 0}, {"Atik 320E+", 3}, {"Atik 414EX", 3}}) {
        SCOPED_TRACE(name);
        kvx_sim::Camera_Model m = Colour();
        m.name = name;
        atik_test::Attach(Maker::Atik_Artemis, {m});
        Artemis_Camera cam;
        cam.Open(atik_test::Row, 64, 48, 1, false);
        EXPECT_EQ(cam.processor.Get_Bayer_Pattern(), pattern);
        cam.processor.Close_Camera();
    }
}

// ---- Exposures.

TEST_F(Artemis, EachFetchIsOneExposureOfTheFlatLevels) {
    atik_test::Attach(Maker::Atik_Artemis, {Colour()});
    Open();
    camera.state.output_format = 5;
    // Taken before the fetch, so that a stamp written during it cannot be earlier.
    const auto before = std::chrono::system_clock::now();
    ASSERT_TRUE(Fetch());
    // GRBG: green then red on the first row, blue then green on the second.
    EXPECT_EQ(frame[0], makers_test::Green_Level);
    EXPECT_EQ(frame[1], makers_test::Red_Level);
    // The frame is 64 pixels wide, so index 64 is the first pixel of the second row.
    EXPECT_EQ(frame[64], makers_test::Blue_Level);
    EXPECT_GE(camera.state.last_frame_time.load(), before) << "FITS frames are stamped";
    // Without endpoint_trim the reported range is the full 16 bits; with it, the levels found in
    // the frame.
    EXPECT_EQ(camera.brightest, 65535);
    EXPECT_EQ(camera.dimmest, 0);
    camera.state.endpoint_trim = true;
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(camera.brightest, makers_test::Red_Level);
    EXPECT_EQ(camera.dimmest, makers_test::Blue_Level);
    // One start for each of the two fetches, so no exposure is begun in advance.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Artemis, "ArtemisStartExposureMS"), 2);
}

// The status the camera reports while it exposes and downloads: a long
// exposure tells the main window it began and logs each stage once.
TEST_F(Artemis, ALongExposureFollowsTheCamerasStatus) {
    kvx_sim::Camera_Model slow = Mono();
    // 64 x 48 pixels of 2 bytes are 6144 bytes. The slow readout stretches the download so that
    // polling once a millisecond can see that stage.
    slow.readout_mb_per_s = 0.2;  // about 30 ms of download
    atik_test::Attach(Maker::Atik_Artemis, {slow});
    Open();
    camera.processor.Set_Long_Exposure_Mode(1);
    Expose_For(40);
    bool got = false;
    const auto start = Clock::now();
    const std::string log = Logged([&] { got = Fetch(); });
    EXPECT_TRUE(got);
    EXPECT_GE(Clock::now() - start, 40ms);
    // The newline in the last text keeps it from matching "Exposure complete, downloading".
    const std::vector<std::string> stages = {
        "[ATIK_ARTEMIS] Starting exposure", "[ATIK_ARTEMIS] Exposure complete, downloading",
        "[ATIK_ARTEMIS] Download complete, processing", "[ATIK_ARTEMIS] Exposure complete\n"};
    size_t at = 0;
    for (const std::string& stage : stages) {
        // Searching from the previous hit proves the order of the stages; the second search proves
        // that the stage is not logged again.
        const size_t found = log.find(stage, at);
        ASSERT_NE(found, std::string::npos) << stage << " in\n" << log;
        EXPECT_EQ(log.find(stage, found + 1), std::string::npos) << stage << " once";
        at = found;
    }
    // The camera was polled, about once a millisecond.
    const int polls = kvx_sim::Call_Count(Maker::Atik_Artemis, "ArtemisCameraState");
    // Wide bounds for some 70 ms of exposure and download: a loop that does not sleep would go far
    // past the upper one.
    EXPECT_GT(polls, 10);
    EXPECT_LT(polls, 500);
}

TEST_F(Artemis, CancelStopsTheExposureAndGivesNoFrame) {
    Open();
    // Thirty seconds cannot run out within the 5 second wait, so a fetch that ends was ended by
    // the cancel.
    Expose_For(30'000);
    auto fetch = Fetch_Async();
    // Two state polls show that the exposure has started and is being watched. A cancel before the
    // start would take the other path, tested below.
    ASSERT_TRUE(Wait_For_Calls(Maker::Atik_Artemis, "ArtemisCameraState", 2));
    const auto start = Clock::now();
    const std::string log = Logged([&] {
        EXPECT_TRUE(camera.processor.Cancel_Exposure(1));
        // A failed assertion leaves just the lambda; the checks after it still run.
        ASSERT_EQ(fetch.wait_for(5s), std::future_status::ready);
    });
    EXPECT_LT(Clock::now() - start, 500ms);
    EXPECT_FALSE(fetch.get()) << "the exposure the cancel cut short is no frame";
    EXPECT_TRUE(camera.state.cancel_exposure.load());
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Artemis, "ArtemisStopExposure"), 1);
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Artemis, "ArtemisGetImageData"), 0) << "nothing downloaded";
    EXPECT_NE(log.find("[ATIK_ARTEMIS] Exposure is being cancelled"), std::string::npos) << log;

    // Blocked until the next exposure setting; then exposures run again.
    EXPECT_FALSE(Fetch());
    // The blocked fetch did not reach the camera, so the count is still that of the cancelled
    // exposure.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Artemis, "ArtemisStartExposureMS"), 1);
    Expose_For(Exposure_Ms);
    EXPECT_TRUE(Fetch());
    EXPECT_EQ(frame[0], atik_test::Mono_Level());
}

// The first fetch uses up this cancel. Unlike after a cancel during an exposure, no new exposure
// setting is needed.
TEST_F(Artemis, ACancelBetweenExposuresSkipsOnlyTheNextFetch) {
    Open();
    camera.processor.Cancel_Exposure(0);
    EXPECT_FALSE(Fetch());
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Artemis, "ArtemisStartExposureMS"), 0);
    EXPECT_TRUE(Fetch());
}

TEST_F(Artemis, TheWatchdogEndsAnExposureThatNeverEnds) {
    Open();
    // The limit is the exposure time plus this margin, here 5 + 30 = 35 ms. The default margin
    // would hold up the test.
    camera.processor.Set_Watchdog_Margin(30ms);
    // Without a count the forced result stays until Clear_Results, so the image does not become
    // ready however long the fetch polls.
    kvx_sim::Set_Result(Maker::Atik_Artemis, "ArtemisImageReady", 0);
    kvx_sim::Set_Result(Maker::Atik_Artemis, "ArtemisCameraState", CAMERA_EXPOSING);
    const auto start = Clock::now();
    EXPECT_THROW(Fetch(), Korvinex::Artemis_Exposure_Timeout);
    EXPECT_GE(Clock::now() - start, 30ms + std::chrono::milliseconds(Exposure_Ms));
    EXPECT_LT(Clock::now() - start, 2s);
    // The exposure is stopped on the camera too, or the next start would meet a busy one.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Artemis, "ArtemisStopExposure"), 1);
    // The camera mutex was let go: the camera exposes and closes again.
    kvx_sim::Clear_Results();
    EXPECT_TRUE(Fetch());
    camera.processor.Close_Camera();
}

// A failed exposure and the library's failures: each is thrown with what
// was attempted, logged with the code's name, and leaves the camera free
// for the next fetch and for the close (an exposure the camera reported in
// error is stopped, so that the next one can start).
TEST_F(Artemis, FailuresAreThrownAndLeaveTheCameraFree) {
    struct Case {
        const char* call;
        int code;
        std::string thrown;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"ArtemisStartExposureMS", ARTEMIS_OPERATION_FAILED, "Unable to start exposure",
         "[ATIK_ARTEMIS] Unable to start exposure : ARTEMIS_OPERATION_FAILED"},
        {"ArtemisGetImageData", ARTEMIS_NO_RESPONSE, "Unable to get image data",
         "[ATIK_ARTEMIS] Unable to get image data : ARTEMIS_NO_RESPONSE"},
        {"ArtemisImageBuffer", 1, "Image data buffer was null", "[ATIK_ARTEMIS] Image data buffer was null"},
        {"ArtemisCameraState", CAMERA_ERROR, "Exposure error", "[ATIK_ARTEMIS] Exposure error"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The image is reported as not ready once, so the fetch has to look again and the forced
        // camera state can be read.
        kvx_sim::Set_Result(Maker::Atik_Artemis, "ArtemisImageReady", 0, 1);
        kvx_sim::Set_Result(Maker::Atik_Artemis, c.call, c.code, 1);
        std::string thrown;
        const std::string log = Logged([&] { thrown = Thrown([&] { Fetch(); }); });
        EXPECT_EQ(thrown, c.thrown);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // Drops a forced result that was not used up, so that the next fetch shows whether the
        // processor itself recovered.
        kvx_sim::Clear_Results();
        EXPECT_TRUE(Fetch());
    }
    // A failed exposure on the camera ends in its error state.
    kvx_sim::Fail_Exposures(Maker::Atik_Artemis, 0, true);
    EXPECT_EQ(Thrown([&] { Fetch(); }), "Exposure error");
    kvx_sim::Fail_Exposures(Maker::Atik_Artemis, 0, false);
    EXPECT_TRUE(Fetch());

    // Codes 0 to 7 lie inside the table. 8 and -1 are the first values beyond its two ends and
    // must not index it.
    EXPECT_EQ(Korvinex::Artemis_Error_Name(0), "ARTEMIS_OK");
    EXPECT_EQ(Korvinex::Artemis_Error_Name(7), "ARTEMIS_OPERATION_FAILED");
    EXPECT_EQ(Korvinex::Artemis_Error_Name(8), "UNDEFINED ERROR");
    EXPECT_EQ(Korvinex::Artemis_Error_Name(-1), "UNDEFINED ERROR");
}

TEST_F(Artemis, RemovalMidExposureEndsTheFetchWithAnError) {
    Open();
    Expose_For(30'000);
    // The error is turned into text on the fetching thread, so get() returns it as a string.
    auto fetch = std::async(std::launch::async, [this] { return Thrown([this] { Fetch(); }); });
    ASSERT_TRUE(Wait_For_Calls(Maker::Atik_Artemis, "ArtemisCameraState", 2));
    kvx_sim::Remove_Camera(Maker::Atik_Artemis, 0);
    ASSERT_EQ(fetch.wait_for(5s), std::future_status::ready) << "the poll sees the camera gone";
    EXPECT_EQ(fetch.get(), "Exposure error");
    // The close does not wait for anything and lets the handle go, though
    // the camera cannot warm up any more.
    auto close = std::async(std::launch::async, [this] { return Thrown([this] { camera.processor.Close_Camera(); }); });
    // Closing on another thread lets a close that waits for the vanished camera show up as a
    // failed assertion.
    ASSERT_EQ(close.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(close.get(), "Unable to start the warm up procedure");
    // The warm-up error is reported, yet the handle was still released: the exception must not
    // skip the disconnect.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Artemis, "ArtemisDisconnect"), 1);
}

// Binning reaches the camera, which then delivers frames of the binned size
// the engine's buffer holds.
TEST_F(Artemis, BinnedFramesFitTheFrameBuffer) {
    Open(2);
    EXPECT_EQ(frame.size(), 32u * 24u);
    ASSERT_TRUE(Fetch());
    // The last pixel shows that the whole binned frame was filled, since the buffer started out as
    // zeros.
    EXPECT_EQ(frame.back(), atik_test::Mono_Level());
    // A camera that delivers less than the frame is refused.
    camera.processor.Set_Frame_Size(64, 48, 1);
    frame.assign(64 * 48, 0);
    kvx_sim::Set_Result(Maker::Atik_Artemis, "ArtemisBin", ARTEMIS_OK, 1);  // the camera stays at 2x2
    bool retry = false;
    // The processor now expects 64 x 48 = 3072 pixels while the camera still delivers 768. The
    // fetch must refuse, as copying the full frame would read past the delivered image.
    camera.processor.Apply_Frame_Setup(retry);
    EXPECT_EQ(Thrown([&] { Fetch(); }), "Unable to get image data");
}

// ---- Controls.

TEST_F(Artemis, CoolerControlsAndReadings) {
    Open();
    artemis_Processor& p = camera.processor;
    // This query asks the library about its sensors; a refusal there is thrown from here, as the
    // forced failure near the end shows.
    EXPECT_TRUE(p.Is_Control_Available(Temperature));
    EXPECT_EQ(p.Read_Control(Sensor_Count), 2);
    for (int id : {Cooler_Switch, Set_Point, Cooler_Power}) EXPECT_TRUE(p.Is_Control_Available(id)) << id;
    // The sensor's temperature, not the number of sensors.
    EXPECT_DOUBLE_EQ(p.Get_Sensor_Temperature(), 20.0);
    EXPECT_EQ(p.Read_Control(Temperature), 20);
    p.Set_Control(Sensor_Choice, 1, "Sensor");
    EXPECT_EQ(p.Read_Control(Temperature), 20) << "the ambient sensor";
    // With two sensors, choice 5 is accepted when it is set and shows up as -9999 when the
    // temperature is read.
    p.Set_Control(Sensor_Choice, 5, "Sensor");
    EXPECT_EQ(p.Read_Control(Temperature), -9999) << "a sensor the camera lacks";
    EXPECT_DOUBLE_EQ(p.Get_Sensor_Temperature(), -9999.0);
    p.Set_Control(Sensor_Choice, 0, "Sensor");

    EXPECT_EQ(p.Read_Control(Cooler_Status), 0);
    p.Set_Control(Set_Point, -10, "Set point");
    EXPECT_EQ(p.Read_Control(Set_Point), -10);
    // Nothing switched the cooler on explicitly; the set point did.
    EXPECT_EQ(p.Read_Control(Cooler_Status), 1);
    p.Set_Control(Cooler_Power, 50, "Power");
    // Gives the simulated cooler time to change its power before the state is read again.
    std::this_thread::sleep_for(50ms);
    p.Read_Control(Temperature);  // reads the cooler's state again
    const int power = p.Read_Control(Cooler_Power);
    EXPECT_GE(power, 0);
    EXPECT_LE(power, 100) << "in percent of the library's levels";
    p.Set_Control(Cooler_Switch, 0, "Cooler");
    // The sensor may have little or no way to warm up, so the test accepts any state but cooling.
    EXPECT_NE(p.Read_Control(Cooler_Status), 1) << "warming up, or warm already";
    p.Set_Control(Cooler_Switch, 1, "Cooler");
    EXPECT_EQ(p.Read_Control(Cooler_Status), 1);

    // Each failure is forced for one call, so that it hits the very next control and does not leak
    // into the following check.
    kvx_sim::Set_Result(Maker::Atik_Artemis, "ArtemisSetCooling", ARTEMIS_INVALID_PARAMETER, 1);
    EXPECT_EQ(Thrown([&] { p.Set_Control(Set_Point, 5, "Set point"); }), "Unable to control the cooler");
    kvx_sim::Set_Result(Maker::Atik_Artemis, "ArtemisCoolerWarmUp", ARTEMIS_NO_RESPONSE, 1);
    EXPECT_EQ(Thrown([&] { p.Set_Control(Cooler_Switch, 0, "Cooler"); }), "Warming sensor instruction failed");
    kvx_sim::Set_Result(Maker::Atik_Artemis, "ArtemisTemperatureSensorInfo", ARTEMIS_NO_RESPONSE, 1);
    EXPECT_EQ(Thrown([&] { p.Is_Control_Available(Temperature); }), "Unable to discover temperature sensors");
    EXPECT_EQ(Thrown([&] { p.Set_Control(77, 0, "Unknown"); }), "Control not implemented");
}

TEST_F(Artemis, ACameraWithoutCoolerOffersNone) {
    atik_test::Attach(Maker::Atik_Artemis, {atik_test::Guide(Maker::Atik_Artemis)});
    Open();
    artemis_Processor& p = camera.processor;
    for (int id : {Cooler_Switch, Set_Point, Cooler_Power, Shutter_State, Fast_Preview})
        EXPECT_FALSE(p.Is_Control_Available(id)) << id;
    // Reading the status works without a cooler and gives 0, although the cooler's controls are
    // reported as unavailable.
    EXPECT_EQ(p.Read_Control(Cooler_Status), 0);
    // Closing does not ask a camera without a cooler to warm up.
    const std::string log = Logged([&] { p.Close_Camera(); });
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Artemis, "ArtemisCoolerWarmUp"), 0);
    EXPECT_NE(log.find("[ATIK_ARTEMIS] Camera is now disconnected"), std::string::npos) << log;
}

TEST_F(Artemis, ShutterAndFastPreview) {
    Open();
    artemis_Processor& p = camera.processor;
    EXPECT_TRUE(p.Is_Control_Available(Shutter_State));
    EXPECT_TRUE(p.Is_Control_Available(Fast_Preview));
    // The argument belongs to the generic numbering, the result to the processor's own. 10 is
    // Set_Point in the second but has no counterpart in the first.
    EXPECT_EQ(p.Map_Control_Id(34), Shutter_State);
    EXPECT_EQ(p.Map_Control_Id(23), Fast_Preview);
    EXPECT_EQ(p.Map_Control_Id(10), Korvinex::Control_Not_Available);

    p.Set_Control(Shutter_State, 1, "Shutter");
    EXPECT_EQ(p.Read_Control(Shutter_State), 1);
    EXPECT_EQ(Thrown([&] { p.Set_Control(Shutter_State, 2, "Shutter"); }),
              "Internal error while trying to control the camera's shutter");
    p.Set_Control(Shutter_State, 0, "Shutter");
    EXPECT_EQ(p.Read_Control(Shutter_State), 0);

    // Automatic: opened before each exposure and closed after it.
    p.Set_Control(Shutter_Mode, 1, "Shutter mode");
    EXPECT_EQ(p.Read_Control(Shutter_State), 2);
    // The manual shutter commands above were counted as well; from here the counts are those of
    // the automatic shutter.
    kvx_sim::Reset_Call_Counts();
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Artemis, "ArtemisOpenShutter"), 1);
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Artemis, "ArtemisCloseShutter"), 1);
    // Also when the exposure fails.
    kvx_sim::Set_Result(Maker::Atik_Artemis, "ArtemisStartExposureMS", ARTEMIS_NO_RESPONSE, 1);
    EXPECT_EQ(Thrown([&] { Fetch(); }), "Unable to start exposure");
    // The second close belongs to the failed start: a shutter opened for an exposure is closed on
    // the error path too.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Artemis, "ArtemisCloseShutter"), 2);
    EXPECT_EQ(p.Read_Control(Shutter_State), 2);
    p.Set_Control(Shutter_Mode, 0, "Shutter mode");
    // Leaving the automatic mode ends the reading of 2 and leaves the state at 0.
    EXPECT_EQ(p.Read_Control(Shutter_State), 0);

    p.Set_Control(Fast_Preview, 1, "Preview");
    EXPECT_EQ(p.Read_Control(Fast_Preview), 1);
    kvx_sim::Set_Result(Maker::Atik_Artemis, "ArtemisSetPreview", ARTEMIS_INVALID_FUNCTION, 1);
    EXPECT_EQ(Thrown([&] { p.Set_Control(Fast_Preview, 0, "Preview"); }), "Unable to change the preview mode");
    // The stored setting may change only after the library has accepted it.
    EXPECT_EQ(p.Read_Control(Fast_Preview), 1) << "unchanged by the refusal";
}

TEST_F(Artemis, BitMappingIsOnlyAnswered) {
    Open();
    camera.state.adc_mapping = 0;
    // The query has a side effect: it answers that the control is unavailable and sets adc_mapping
    // to 1. That is why the test first puts 0 there.
    EXPECT_FALSE(camera.processor.Is_Control_Available(Bit_Mapping));
    EXPECT_EQ(camera.state.adc_mapping.load(), 1);
    EXPECT_TRUE(camera.processor.Is_Control_Available(950002));
    EXPECT_FALSE(camera.processor.Is_Control_Available(950003));
    // This processor does not offer a connection reset and says so by throwing.
    EXPECT_THROW(camera.processor.Reset_Connection(), std::runtime_error);
}

// ---- Closing.

TEST_F(Artemis, ClosingWaitsForTheExposureAndWarmsTheSensor) {
    Open();
    Expose_For(100);
    auto fetch = Fetch_Async();
    // Waits until the exposure has started; a close before that would have nothing to wait for.
    ASSERT_TRUE(Wait_For_Calls(Maker::Atik_Artemis, "ArtemisStartExposureMS", 1));
    camera.processor.Close_Camera();
    // The fetch still delivers its frame, so the close waited for the exposure and did not cancel
    // it.
    EXPECT_TRUE(fetch.get()) << "the running exposure ended before the close";
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Artemis, "ArtemisCoolerWarmUp"), 1);
    // A failed warm-up is reported after the camera was let go.
    atik_test::Attach(Maker::Atik_Artemis, {Mono()});
    Artemis_Camera again;
    again.Open(atik_test::Row, 64, 48, 1, false);
    kvx_sim::Set_Result(Maker::Atik_Artemis, "ArtemisCoolerWarmUp", ARTEMIS_NO_RESPONSE, 1);
    EXPECT_EQ(Thrown([&] { again.processor.Close_Camera(); }), "Unable to start the warm up procedure");
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Artemis, "ArtemisDisconnect"), 1);
    // A second close is just logged. It must not repeat the warm-up or throw, since the first one
    // released the camera despite its error.
    const std::string log = Logged([&] { again.processor.Close_Camera(); });
    EXPECT_NE(log.find("[ATIK_ARTEMIS] Camera is not open"), std::string::npos) << log;
}

}  // namespace
