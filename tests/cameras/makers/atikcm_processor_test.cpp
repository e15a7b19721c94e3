// The Atik processor of the camera class on the stand-in library: listing
// and opening, the exposure the processor times itself, cancel, the cooler
// and temperature readings, the shutter, the camera's refusals and a camera
// unplugged mid-exposure.
#include "cameras/makers/atikcm_processor.h"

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
using atik_test::Class_Camera;
using Korvinex::atikcm_Processor;
using kvx_sim::Maker;
using makers_test::Logged;
using makers_test::Thrown;
using makers_test::Wait_For_Calls;

using Clock = std::chrono::steady_clock;

// The processor's ids of the generic controls.
constexpr int Offset = 3;
constexpr int Temperature = 4;
constexpr int Fast_Preview = 5;
constexpr int Sensor_Choice = 6;
constexpr int Sensor_Count = 7;
constexpr int Shutter_State = 8;
constexpr int Shutter_Mode = 9;
constexpr int Cooler_Status = 10;
constexpr int Cooler_Switch = 11;
constexpr int Set_Point = 12;
constexpr int Cooler_Power = 13;
constexpr int Bit_Mapping = 16;

// Short enough to keep the suite quick. Tests that must catch an exposure while it runs set a
// longer one through Expose_For.
constexpr int Exposure_Ms = 5;

kvx_sim::Camera_Model Mono(bool shutter = false) {
    return atik_test::Ccd(Maker::Atik_Camera, "Atik Test 11000M", false, shutter);
}
kvx_sim::Camera_Model Colour() { return atik_test::Ccd(Maker::Atik_Camera, "Atik Test Infinity", true); }
// A CMOS camera with gain and offset.
kvx_sim::Camera_Model Cmos() {
    // Starts from the colour CCD, so it keeps the cooler, the fast preview and the RGGB pattern;
    // only the name, live video, gain and offset differ.
    kvx_sim::Camera_Model m = Colour();
    m.name = "Atik Test Horizon";
    m.live_video = true;
    m.gain_max = 60;
    m.offset_max = 511;
    return m;
}


// Each test gets a fresh processor that is not opened yet and one attached mono camera with a
// shutter. A test that needs other cameras attaches its own before it calls Open, which replaces
// the one from SetUp.
class Atik_Class : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp at once, so with the maker's library nothing is attached and
    // the test body does not run. The expected values below hold only for the simulated camera.
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_ATIK_CAMERA
        GTEST_SKIP() << "built with the maker's own Atik library";
#endif
        atik_test::Attach(Maker::Atik_Camera, {Mono(true)});
    }
    // The simulator is shared by the whole test program, so attached cameras, forced refusals and
    // call counts must not leak into the next test.
    void TearDown() override { kvx_sim::Reset(); }

    // Opens the 64 x 48 format and sizes the buffer only afterwards, because the pixel count
    // depends on the binning: binning 2 gives 32 x 24 = 768 samples.
    void Open(uint16_t binning = 1) {
        camera.Open(atik_test::Row, 64, 48, binning, false);
        Expose_For(Exposure_Ms);
        frame.assign(camera.Pixels(), 0);
    }
    // The exposure is set both in the shared state and in the processor, so the two agree. The
    // call to the processor also lifts the block that Cancel_Exposure(1) leaves behind.
    void Expose_For(int ms) {
        camera.state.exposure = ms;
        camera.processor.Set_Exposure(ms);
    }
    // Turns the processor's "no frame" answer round: true means the buffer holds a new image,
    // false that the fetch was skipped or cancelled. Refusals by the camera are not caught here
    // and reach the test as exceptions.
    bool Fetch() {
        camera.processor.Fetch_Frame_16(frame.data());
        return !camera.processor.Take_No_Frame();
    }

    Class_Camera camera;
    // Written by Fetch, in some tests on a second thread. There the test must wait for the future
    // before it reads the samples.
    std::vector<uint16_t> frame;
};

// ---- Listing and opening.

TEST_F(Atik_Class, ListsTheAttachedCamerasAndRefusesOtherIndices) {
    atik_test::Attach(Maker::Atik_Camera, {Mono(), Colour()});
    atikcm_Processor p;
    // Names and opening work from the list that Count_Cameras builds. Until it has run, even index
    // 0 is refused although two cameras are attached.
    EXPECT_EQ(Thrown([&] { p.Get_Camera_Name_At(0); }), "No ATIK cameras found");
    EXPECT_EQ(Thrown([&] { p.Open_Camera(0); }), "No ATIK cameras found");
    EXPECT_EQ(p.Count_Cameras(), 2);
    EXPECT_EQ(p.Get_Camera_Name_At(0), "Atik Test 11000M");
    EXPECT_EQ(p.Get_Camera_Name_At(1), "Atik Test Infinity");
    // With two cameras the valid indices are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(Thrown([&] { p.Get_Camera_Name_At(2); }), "Internal error in the ATIK subsystem");
    EXPECT_EQ(Thrown([&] { p.Open_Camera(-1); }), "Internal error in the ATIK subsystem");
}

TEST_F(Atik_Class, OpeningReadsTheCapabilities) {
    Open();
    atikcm_Processor& p = camera.processor;
    EXPECT_EQ(p.Get_Camera_Name(), "Atik Test 11000M");
    EXPECT_EQ(p.Get_Max_Binning(), 4);
    EXPECT_EQ(p.Get_Sdk_Version(), "ATIK SDK: 1.32 (Cloudmakers)");
    EXPECT_EQ(p.Get_Bayer_Pattern(), 0);
    double x = 0;
    double y = 0;
    p.Get_Pixel_Size(x, y);
    EXPECT_DOUBLE_EQ(x, 6.45);
    uint16_t w = 0;
    uint16_t h = 0;
    p.Get_Resolution(w, h, 0);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    p.Get_Max_Frame_Size(w, h);
    EXPECT_EQ(w, 0) << "the sensor maximum is not kept";
    EXPECT_EQ(h, 0);
    int d = 0, mn = 0, mx = 0, st = 0;
    EXPECT_TRUE(p.Get_Control_Range(Set_Point, d, mn, mx, st));
    // The values come in the order default, minimum, maximum, step: a set point of 0 degrees, from
    // -30 to 25 in steps of 1.
    EXPECT_EQ(std::vector<int>({d, mn, mx, st}), std::vector<int>({0, -30, 25, 1}));
    EXPECT_FALSE(p.Get_Control_Range(Offset, d, mn, mx, st)) << "a CCD has no offset";
    // Opening an open camera is only logged, not thrown, and leaves it open.
    const std::string log = Logged([&] { p.Open_Camera(0); });
    EXPECT_NE(log.find("[ATIK_CM]: Camera already open"), std::string::npos) << log;

    // A camera that will not open.
    atik_test::Attach(Maker::Atik_Camera, {Mono()});
    atikcm_Processor refused;
    refused.Count_Cameras();
    // The refusal is used up by one call, so the second Open_Camera succeeds without counting the
    // cameras again.
    kvx_sim::Set_Result(Maker::Atik_Camera, "AtikCamera::open", 0, 1);
    EXPECT_EQ(Thrown([&] { refused.Open_Camera(0); }), "Unable to connect to the camera - Simulated failure");
    EXPECT_NO_THROW(refused.Open_Camera(0));
    refused.Close_Camera();
}

TEST_F(Atik_Class, TheColourAnswerOrTheCameraDecidesTheFormat) {
    // Colour mode 0 takes the camera's own answer, 1 forces grey and 2 forces colour. Any other
    // value, such as 3 here, counts as grey even on a colour camera.
    struct Case {
        const char* name;
        kvx_sim::Camera_Model model;
        int colour_mode;
        bool colour;
    };
    const Case cases[] = {
        {"mono camera asked", Mono(), 0, false}, {"colour camera asked", Colour(), 0, true},
        {"forced grey", Colour(), 1, false},     {"forced colour", Mono(), 2, true},
        {"unknown answer", Colour(), 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        atik_test::Attach(Maker::Atik_Camera, {c.model});
        Class_Camera cam;
        // The mode has to be set before Open, since the format is decided while opening. A new
        // processor for each case keeps the previous choice out.
        cam.processor.Set_Colour_Mode(c.colour_mode);
        cam.Open(atik_test::Row, 64, 48, 1, false);
        EXPECT_EQ(cam.processor.Needs_Debayer(), c.colour);
        EXPECT_EQ(cam.processor.Is_Control_Available(2021072801), c.colour);
        EXPECT_EQ(cam.processor.Get_Sensor_Kind(), c.colour ? 0 : 2);
        EXPECT_EQ(cam.processor.Get_Pixel_Format(), c.colour ? 1 : 0);
        cam.processor.Close_Camera();
    }
}

// ---- Exposures.

TEST_F(Atik_Class, EachFetchIsOneTimedExposure) {
    atik_test::Attach(Maker::Atik_Camera, {Colour()});
    Open();
    Expose_For(40);
    camera.state.output_format = 5;
    camera.state.endpoint_trim = true;
    // Two clocks on purpose: the frame's time stamp is wall-clock time, while the duration needs
    // the steady clock, which is never set back.
    const auto before = std::chrono::system_clock::now();
    const auto start = Clock::now();
    ASSERT_TRUE(Fetch());
    EXPECT_GE(Clock::now() - start, 40ms) << "the processor times the exposure";
    // RGGB: red then green on the first row, green then blue on the second.
    EXPECT_EQ(frame[0], makers_test::Red_Level);
    EXPECT_EQ(frame[1], makers_test::Green_Level);
    // Index 65 is the second pixel of the second row (64 + 1), the blue corner of the first RGGB
    // cell.
    EXPECT_EQ(frame[65], makers_test::Blue_Level);
    EXPECT_GE(camera.state.last_frame_time.load(), before);
    EXPECT_EQ(camera.brightest, makers_test::Red_Level);
    EXPECT_EQ(camera.dimmest, makers_test::Blue_Level);
    // Exactly one call of each step shows that a fetch neither repeats an exposure nor reads the
    // image twice.
    for (const char* call : {"AtikCamera::startExposure", "AtikCamera::readCCD", "AtikCamera::getImage"})
        EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Camera, call), 1) << call;
}

TEST_F(Atik_Class, ALongExposureTellsTheMainWindowAndLogsItsStages) {
    Open();
    // The exposure is still 5 ms: it is this mode, not the duration, that turns the log lines on.
    camera.processor.Set_Long_Exposure_Mode(1);
    bool got = false;
    const std::string log = Logged([&] { got = Fetch(); });
    EXPECT_TRUE(got);
    const size_t capturing = log.find("[ATIK_CM] Capturing");
    ASSERT_NE(capturing, std::string::npos) << log;
    // The search begins at the first message, so this also checks that the download is logged
    // after the capture.
    EXPECT_NE(log.find("[ATIK_CM] Downloading data", capturing), std::string::npos) << log;
    camera.processor.Set_Long_Exposure_Mode(0);
    const std::string quiet = Logged([&] { got = Fetch(); });
    EXPECT_TRUE(got);
    EXPECT_EQ(quiet.find("[ATIK_CM] Capturing"), std::string::npos) << "short exposures log nothing";
}

TEST_F(Atik_Class, BinnedFramesFitTheFrameBuffer) {
    Open(2);
    EXPECT_EQ(frame.size(), 32u * 24u);
    ASSERT_TRUE(Fetch());
    // The buffer started as zeros, so the right level in the last sample shows that the binned
    // frame fills it to the end.
    EXPECT_EQ(frame.back(), atik_test::Mono_Level());
}

TEST_F(Atik_Class, CancelEndsTheWaitAndGivesNoFrame) {
    Open();
    // Far longer than the 5 s wait below, so the fetch can only end in time because of the cancel.
    Expose_For(30'000);
    auto fetch = std::async(std::launch::async, [this] { return Fetch(); });
    // Without this wait the cancel could arrive before the exposure has begun and would test the
    // skipped fetch instead of the cut-short one.
    ASSERT_TRUE(Wait_For_Calls(Maker::Atik_Camera, "AtikCamera::startExposure", 1));
    std::this_thread::sleep_for(10ms);
    const auto start = Clock::now();
    const std::string log = Logged([&] { EXPECT_TRUE(camera.processor.Cancel_Exposure(1)); });
    ASSERT_EQ(fetch.wait_for(5s), std::future_status::ready);
    EXPECT_LT(Clock::now() - start, 500ms);
    EXPECT_FALSE(fetch.get()) << "the exposure the cancel cut short is no frame";
    EXPECT_TRUE(camera.state.cancel_exposure.load());
    EXPECT_NE(log.find("[ATIK_CM] Exposure Cancelled"), std::string::npos) << log;
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Camera, "AtikCamera::readCCD"), 1) << "the camera was read out";
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Camera, "AtikCamera::getImage"), 0) << "but the image not taken";

    EXPECT_FALSE(Fetch()) << "blocked until the next exposure setting";
    // Cancel_Exposure(1) blocks fetches until an exposure is set, even the same value again.
    // Cancel_Exposure(0), used below, needs no such call.
    Expose_For(Exposure_Ms);
    EXPECT_TRUE(Fetch());
    EXPECT_EQ(frame[0], atik_test::Mono_Level());

    // A cancel between two exposures skips only the next fetch.
    camera.processor.Cancel_Exposure(0);
    EXPECT_FALSE(Fetch());
    EXPECT_TRUE(Fetch());
}

TEST_F(Atik_Class, RefusalsAreThrownWithTheCamerasLastError) {
    struct Case {
        const char* call;
        std::string thrown;
    };
    const std::vector<Case> cases = {
        {"AtikCamera::startExposure", "Exposure - Simulated failure"},
        {"AtikCamera::getImage", "Databuffer - Simulated failure"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Only the next call is refused, which lets the Fetch at the end of the loop succeed with
        // no clean-up.
        kvx_sim::Set_Result(Maker::Atik_Camera, c.call, 0, 1);
        std::string thrown;
        const std::string log = Logged([&] { thrown = Thrown([&] { Fetch(); }); });
        EXPECT_EQ(thrown, c.thrown);
        // The same text goes to the log and into the exception; the log only adds the processor's
        // prefix.
        EXPECT_NE(log.find("[ATIK_CM] " + c.thrown), std::string::npos) << log;
        EXPECT_TRUE(Fetch()) << "the next exposure runs";
    }
    // A failed exposure on the camera: its read-out is refused.
    kvx_sim::Fail_Exposures(Maker::Atik_Camera, 0, true);
    // Here the start is accepted and the failure shows only at the read-out. Unlike a forced
    // result, this setting has to be switched off again.
    EXPECT_EQ(Thrown([&] { Fetch(); }), "CCD Read - Exposure failed");
    kvx_sim::Fail_Exposures(Maker::Atik_Camera, 0, false);
    EXPECT_TRUE(Fetch());
}

TEST_F(Atik_Class, RemovalMidExposureEndsTheFetchWithAnError) {
    Open();
    // Leaves time to remove the camera while the exposure still runs.
    Expose_For(200);
    // Thrown runs inside the task, so the future carries the message text rather than the
    // exception.
    auto fetch = std::async(std::launch::async, [this] { return Thrown([this] { Fetch(); }); });
    ASSERT_TRUE(Wait_For_Calls(Maker::Atik_Camera, "AtikCamera::startExposure", 1));
    kvx_sim::Remove_Camera(Maker::Atik_Camera, 0);
    ASSERT_EQ(fetch.wait_for(5s), std::future_status::ready);
    // The removal is noticed at the read-out after the wait; the next fetch already fails when it
    // starts the exposure.
    EXPECT_EQ(fetch.get(), "CCD Read - Device removed");
    EXPECT_EQ(Thrown([&] { Fetch(); }), "Exposure - Device removed");
    camera.processor.Close_Camera();
}

// ---- Controls.

TEST_F(Atik_Class, CoolerControlsAndReadings) {
    Open();
    atikcm_Processor& p = camera.processor;
    EXPECT_TRUE(p.Is_Control_Available(Temperature));
    EXPECT_EQ(p.Read_Control(Sensor_Count), 2);
    EXPECT_TRUE(p.Is_Control_Available(Cooler_Switch));
    EXPECT_TRUE(p.Is_Control_Available(Set_Point));
    // Degrees Celsius as the camera reads them.
    EXPECT_NEAR(p.Get_Sensor_Temperature(), 20.0, 0.01);
    EXPECT_EQ(p.Read_Control(Temperature), 20);
    p.Set_Control(Sensor_Choice, 1, "Sensor");
    EXPECT_EQ(p.Read_Control(Temperature), 20) << "the ambient sensor";
    // Sensor 4 lies beyond the two the camera has. Choosing it is accepted, and only the reading
    // that follows is refused.
    p.Set_Control(Sensor_Choice, 4, "Sensor");
    EXPECT_EQ(Thrown([&] { p.Get_Sensor_Temperature(); }),
              "Unable to get the temperature - Invalid temperature sensor");
    // Back to a valid sensor, or the temperature reading further down would fail for the wrong
    // reason.
    p.Set_Control(Sensor_Choice, 0, "Sensor");

    EXPECT_EQ(p.Read_Control(Cooler_Status), 0);
    // Setting a target is enough to start the cooling: the status goes from 0 to 2 without
    // touching the switch.
    p.Set_Control(Set_Point, -12, "Set point");
    EXPECT_EQ(p.Read_Control(Set_Point), -12);
    EXPECT_EQ(p.Read_Control(Cooler_Status), 2);
    const int power = p.Read_Control(Cooler_Power);
    EXPECT_GE(power, 0);
    EXPECT_LE(power, 100);
    // Switching off goes through the camera's warm-up call, after which the status is no longer 2.
    p.Set_Control(Cooler_Switch, 0, "Cooler");
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Camera, "AtikCamera::initiateWarmUp"), 1);
    EXPECT_NE(p.Read_Control(Cooler_Status), 2);
    p.Set_Control(Cooler_Switch, 1, "Cooler");
    EXPECT_EQ(p.Read_Control(Set_Point), 1) << "switched on with a target of 1";
    const std::string log = Logged([&] { p.Set_Control(Cooler_Power, 40, "Power"); });
    EXPECT_NE(log.find("[ATIK_CM] Setpower cooler not implemented"), std::string::npos) << log;

    kvx_sim::Set_Result(Maker::Atik_Camera, "AtikCamera::setCooling", 0, 1);
    EXPECT_EQ(Thrown([&] { p.Set_Control(Set_Point, 5, "Set point"); }),
              "Unable to set the cooling value - Simulated failure");
    kvx_sim::Set_Result(Maker::Atik_Camera, "AtikCamera::getCoolingStatus", 0, 1);
    EXPECT_EQ(Thrown([&] { p.Read_Control(Temperature); }), "Unable to get cooling status - Simulated failure");
    // Reading the status does not throw; it answers -9999, the same value a camera without a
    // temperature sensor gives.
    EXPECT_EQ(p.Read_Control(Cooler_Status), -9999);
    EXPECT_EQ(Thrown([&] { p.Set_Control(77, 0, "Unknown"); }), "Control not implemented");
}

TEST_F(Atik_Class, ACameraWithoutSensorsOrCoolerOffersNone) {
    kvx_sim::Camera_Model bare = atik_test::Guide(Maker::Atik_Camera);
    bare.temperature_sensor = false;
    atik_test::Attach(Maker::Atik_Camera, {bare});
    Open();
    atikcm_Processor& p = camera.processor;
    for (int id : {Temperature, Cooler_Switch, Set_Point, Shutter_State})
        EXPECT_FALSE(p.Is_Control_Available(id)) << id;
    // Clears the calls made while opening, so the zero below speaks for the temperature reading
    // alone.
    kvx_sim::Reset_Call_Counts();
    EXPECT_DOUBLE_EQ(p.Get_Sensor_Temperature(), -9999.0);
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Camera, "AtikCamera::getTemperatureSensorStatus"), 0);
    // The preview switch is always offered; the camera's refusal is only logged.
    EXPECT_TRUE(p.Is_Control_Available(Fast_Preview));
    const std::string log = Logged([&] { p.Set_Control(Fast_Preview, 1, "Preview"); });
    EXPECT_NE(log.find("[ATIK_CM] Cooler failed to activate"), std::string::npos) << log;
    EXPECT_EQ(p.Read_Control(Fast_Preview), 0);
}

TEST_F(Atik_Class, ShutterAndFastPreview) {
    Open();
    atikcm_Processor& p = camera.processor;
    EXPECT_TRUE(p.Is_Control_Available(Shutter_State));
    // Map_Control_Id turns the program's generic numbers into the processor's ids; 14 has no
    // counterpart here.
    EXPECT_EQ(p.Map_Control_Id(34), Shutter_State);
    EXPECT_EQ(p.Map_Control_Id(23), Fast_Preview);
    EXPECT_EQ(p.Map_Control_Id(14), Korvinex::Control_Not_Available);

    p.Set_Control(Shutter_State, 1, "Shutter");
    EXPECT_EQ(p.Read_Control(Shutter_State), 1);
    EXPECT_EQ(Thrown([&] { p.Set_Control(Shutter_State, 3, "Shutter"); }),
              "Internal error while trying to control the camera's shutter");
    // Manual mode leaves the shutter where it is.
    kvx_sim::Reset_Call_Counts();
    p.Set_Control(Shutter_Mode, 0, "Shutter mode");
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Camera, "AtikCamera::setShutter"), 0);

    p.Set_Control(Shutter_Mode, 1, "Shutter mode");
    EXPECT_EQ(p.Read_Control(Shutter_State), 2);
    ASSERT_TRUE(Fetch());
    // Counted from the reset above, so switching to mode 1 made no shutter call itself: both
    // belong to the one fetch.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Camera, "AtikCamera::setShutter"), 2) << "opened, then closed";
    kvx_sim::Fail_Exposures(Maker::Atik_Camera, 0, true);
    EXPECT_EQ(Thrown([&] { Fetch(); }), "CCD Read - Exposure failed");
    kvx_sim::Fail_Exposures(Maker::Atik_Camera, 0, false);
    // The failed fetch adds its own pair, 2 + 2 = 4, so an error at the read-out does not leave
    // the shutter open.
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Camera, "AtikCamera::setShutter"), 4) << "closed after a failure too";

    p.Set_Control(Fast_Preview, 1, "Preview");
    EXPECT_EQ(p.Read_Control(Fast_Preview), 1);
    p.Set_Control(Fast_Preview, 0, "Preview");
    EXPECT_EQ(p.Read_Control(Fast_Preview), 0);
}

TEST_F(Atik_Class, OffsetOfACmosCamera) {
    atik_test::Attach(Maker::Atik_Camera, {Cmos()});
    Open();
    atikcm_Processor& p = camera.processor;
    int d = 0, mn = 0, mx = 0, st = 0;
    EXPECT_TRUE(p.Get_Control_Range(Offset, d, mn, mx, st));
    EXPECT_EQ(std::vector<int>({d, mn, mx}), std::vector<int>({100, 0, 512}));
    camera.state.control_values.brightness = 30;
    EXPECT_NO_THROW(p.Set_Control(Offset, 200, "Offset"));
    // The model's largest offset is 511, so the camera refuses 600 and the processor throws with
    // the camera's last error.
    EXPECT_EQ(Thrown([&] { p.Set_Control(Offset, 600, "Offset"); }), "Offset Not Working - Value out of range");
}

TEST_F(Atik_Class, BitMappingIsOnlyAnswered) {
    Open();
    // Starts from 0 so that the 1 below can only come from the query: asking for this control
    // writes the shared state although the answer is no.
    camera.state.adc_mapping = 0;
    EXPECT_FALSE(camera.processor.Is_Control_Available(Bit_Mapping));
    EXPECT_EQ(camera.state.adc_mapping.load(), 1);
    EXPECT_TRUE(camera.processor.Is_Control_Available(950002));
    EXPECT_FALSE(camera.processor.Is_Control_Available(Offset));
    EXPECT_FALSE(camera.processor.Is_Control_Available(Sensor_Choice));
}

TEST_F(Atik_Class, ClosingAndLettingGo) {
    Open();
    std::string log = Logged([&] { camera.processor.Close_Camera(); });
    EXPECT_NE(log.find("[ATIK_CM] Closed camera"), std::string::npos) << log;
    // A second close is harmless and only logged, so callers need not track whether the camera is
    // open.
    log = Logged([&] { camera.processor.Close_Camera(); });
    EXPECT_NE(log.find("[ATIK_CM] Camera already closed"), std::string::npos) << log;
    {
        // The inner scope destroys this processor before the count is checked. It only named the
        // camera and never opened it, yet it must release it. The count covers the whole test, so
        // the two closes above added no release.
        atikcm_Processor named;
        named.Count_Cameras();
        named.Get_Camera_Name_At(0);
    }
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Atik_Camera, "AtikCamera::release"), 1)
        << "the processor lets the camera it named go";
}

}  // namespace
