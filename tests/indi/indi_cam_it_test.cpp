// The INDI camera client against indiserver: the scripted driver for the
// cameras and cases the simulators lack (colour 8-bit cameras, refused
// driver names, a property deleted under the client, images of the wrong
// size, depth or length, aborts confirmed late or never), and the CCD
// simulator for what a real driver does.
#include "indi/indi_cam.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "indi/indi_event_recorder.h"
#include "indi/property_snapshot.h"
#include "indi/indi_test_clients.h"
#include "indi/scripted_driver.h"
#include "support/fits_images.h"
#include "support/indi_server.h"
#include "support/temp_folder.h"
#include "support/joined_thread.h"

namespace {

using Korvinex_INDI::Frame_Request;
using Korvinex_INDI::indi_cam;
using kvx_test::INDI_Event_Recorder;
using kvx_test::Indi_Test_Server;
using kvx_test::Scripted_Driver;
using namespace std::chrono_literals;

// The client of a test, connected to its server and following one camera.
struct Camera_Client {
    // Connects to the server at once but follows no device yet; Connect chooses the camera. The
    // window is handed over first because the client reports its events to it.
    explicit Camera_Client(const Indi_Test_Server& server) : client(&window) {
        client.Connect_Server(server.Host(), server.Port());
    }

    // Connects the device and waits until it is connected and the property
    // the scripted driver defines last has come.
    ::testing::AssertionResult Connect(const std::string& device) {
        // The device's announcement first, as the camera panel offers it:
        // the device can be connected then.
        Note_Announced();
        // A device may have been announced before this call or before the window was last cleared,
        // so the set is asked first; waiting for a second announcement could fail although the
        // device is there.
        if (announced.count(device) == 0 && !window.Wait_For(INDI_Device_Added, device))
            return ::testing::AssertionFailure() << device << " is not on the server";
        announced.insert(device);
        client.Set_Device_Name(device);
        client.Connect_Device(device);
        // SCRIPT_ACTION is defined last, so once it is valid the camera's other properties are
        // known to the client and a test can ask for them without waiting.
        if (!kvx_test::Wait_Until([&] { return client.getDevice(device.c_str()).getSwitch("SCRIPT_ACTION").isValid(); }))
            return ::testing::AssertionFailure() << device << " did not connect";
        return ::testing::AssertionSuccess();
    }

    // Disconnects the device and waits until the client has let go of it;
    // the notices so far are dropped.
    ::testing::AssertionResult Disconnect(const std::string& device) {
        client.Disconnect_Device(device);
        // Any lost notice in the window satisfies this, which is why the window is cleared below:
        // a notice left from one camera would make the next Disconnect return too early.
        if (!kvx_test::Wait_Until([&] { return window.Count(INDI_Camera_Lost) > 0; }))
            return ::testing::AssertionFailure() << device << " did not disconnect";
        // Has to come before Clear, or announcements not yet noted would be gone and a later
        // Connect would wait for them in vain.
        Note_Announced();
        window.Clear();
        return ::testing::AssertionSuccess();
    }

    // Reads until a frame comes or the limit passes; false when none came.
    template <typename Sample>
    bool Read_Frame(Sample*& buffer, const Frame_Request& request, std::chrono::milliseconds limit = 10s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int count = 0;
            // The type of the buffer picks the 8-bit or the 16-bit overload of Read. The client
            // makes the buffer when it is null, and the caller frees it with delete[]. A read that
            // gives nothing is tried again after 10 ms until the limit passes.
            if (Read(buffer, count, request)) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Connects the device, checks that its pixel format is the request's and
    // reads its first frame.
    template <typename Sample>
    ::testing::AssertionResult First_Frame(const std::string& device, Sample*& buffer, const Frame_Request& request) {
        ::testing::AssertionResult connected = Connect(device);
        if (!connected) return connected;
        // INDI sends no images to a client until it asks for them, so without this no frame would
        // come.
        client.Enable_Blob();
        // Checked before reading, since the request names a format and a frame of another format
        // would not fit it. A mismatch is then reported as such and not as a missing frame.
        if (client.Get_Pixel_Format() != request.pixel_format)
            return ::testing::AssertionFailure() << "pixel format " << client.Get_Pixel_Format();
        if (!Read_Frame(buffer, request)) return ::testing::AssertionFailure() << "no frame came";
        return ::testing::AssertionSuccess();
    }
    bool Read(uint8_t*& buffer, int& count, const Frame_Request& request) {
        return client.Get_Frame_8(buffer, count, request);
    }
    bool Read(uint16_t*& buffer, int& count, const Frame_Request& request) {
        return client.Get_Frame_16(buffer, count, request);
    }

    // Declared before the client, which keeps reporting to it: members are destroyed in reverse
    // order, so the client goes first and the window outlives it.
    INDI_Event_Recorder window;
    indi_cam client;
    // The devices whose announcement came (the window may be cleared since).
    std::set<std::string> announced;
    // Adds the names of all announcements now in the window. Names already noted stay, and as this
    // is a set, noting one twice does no harm.
    void Note_Announced() {
        for (const Kvx_INDI_Event& e : window.With_Id(INDI_Device_Added))
            announced.insert(std::string(e.GetString().utf8_str()));
    }
};

// Asks the scripted driver for one of its actions on the device; the test
// waits for what the action does.
void Script_Action(indi_cam& client, const char* device, const char* action) {
    kvx_test::Send_Switch(client, device, "SCRIPT_ACTION", action);
}

// The panel's records of the scripted camera's gain (a number) and fan (an
// at-most-one switch, its first element).
Korvinex_INDI::INDI_Control_Entry Gain_Entry() {
    return {"CCD_GAIN", "Gain", "GAIN", "Gain", 0, true};
}
// The labels "Fan" and "Low" come back in the refusal texts, as in "control: Fan not applied" and
// "out of range: Fan Low", so changing them here breaks those checks.
Korvinex_INDI::INDI_Control_Entry Fan_Entry() {
    return {"FAN", "Fan", "FAN_LOW", "Low", 0, false};
}

// The fields are pasted in as JSON text, without escaping. The comma is added only when there are
// fields, as JSON allows none before the closing brace: an empty string gives {"name": "Wheel"}.
std::string Camera_Device(const std::string& name, const std::string& fields) {
    return R"({"name": ")" + name + R"(")" + (fields.empty() ? "" : ", " + fields) + "}";
}

std::string Scenario(const std::vector<std::string>& devices) {
    std::string text = R"({"devices": [)";
    // The comma goes before each device but the first, so the list has no trailing comma.
    for (size_t i = 0; i < devices.size(); ++i) text += (i ? ", " : "") + devices[i];
    return text + "]}";
}

// One colour camera with fixed properties is checked from discovery through to its setters. The
// first part reads what the client worked out at connection; the last part changes settings and
// waits for the device's answers.
TEST(Indi_Cam, ControlsAreDiscoveredFromTheCamerasProperties) {
    Scripted_Driver driver(Scenario({Camera_Device(
        "Colour Camera", R"("width": 40, "height": 30, "bits": 8, "cfa": "GRBG",
                           "formats": [["FORMAT_RAW", "Raw 8"], ["FORMAT_RGB", "RGB 24"]],
                           "gain": {"min": 0, "max": 400, "step": 1, "value": 120.7},
                           "offset": {"min": -5, "max": 250, "step": 5, "value": 15})")}));
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    Camera_Client camera(server);
    ASSERT_TRUE(camera.Connect("Colour Camera"));
    indi_cam& client = camera.client;

    // The cooler target is -273 until a cooler is found.
    EXPECT_EQ(client.Get_Control_Value(Korvinex_INDI::Control_Cooler_Target), -273);

    struct Range_Case {
        int kind;
        bool exists;
        int64_t minimum, maximum, default_value;
        int32_t step;
    };
    // Exposure is in microseconds: from 1000, which is 1 ms, to 3600000000, which is an hour and
    // more than 32 bits can hold as a signed number. The gain's value of 120.7 is cut to a default
    // of 120. A control without a range answers false and gives zeros.
    const Range_Case ranges[] = {
        {Korvinex_INDI::Control_Exposure, true, 1000, 3600000000LL, 36000, 1000},
        {Korvinex_INDI::Control_Gain, true, 0, 400, 120, 1},
        {Korvinex_INDI::Control_Offset, true, -5, 250, 15, 5},
        {Korvinex_INDI::Control_Cooler_Target, true, -30, 30, 0, 1},
        {Korvinex_INDI::Control_Cooler_Switch, false, 0, 0, 0, 0},
        {Korvinex_INDI::Control_Temperature, false, 0, 0, 0, 0},
    };
    for (const Range_Case& c : ranges) {
        SCOPED_TRACE(c.kind);
        // Starting from -1 shows that the client writes all four values even when it answers
        // false; left alone, they would not match the zeros expected.
        int64_t minimum = -1, maximum = -1, default_value = -1;
        int32_t step = -1;
        EXPECT_EQ(client.Get_Control_Range(c.kind, minimum, maximum, default_value, step), c.exists);
        EXPECT_EQ(minimum, c.minimum);
        EXPECT_EQ(maximum, c.maximum);
        EXPECT_EQ(default_value, c.default_value);
        EXPECT_EQ(step, c.step);
    }

    struct Value_Case {
        int kind;
        bool available;
        int32_t value;
    };
    // Has_Control and the value are separate answers: the cooler switch is available and still
    // reads -9999, the cooler's state is not available and reads 0. The gain has a range but no
    // value to be read this way.
    const Value_Case values[] = {
        {Korvinex_INDI::Control_Cooler_Switch, true, -9999}, {Korvinex_INDI::Control_Cooler_State, false, 0},
        {Korvinex_INDI::Control_Temperature, true, 20},      {Korvinex_INDI::Control_Cooler_Power, true, 42},
        {Korvinex_INDI::Control_Cooler_Target, true, 0},     {Korvinex_INDI::Control_Gain, false, -9999},
        {Korvinex_INDI::Control_Exposure, false, -9999},
    };
    for (const Value_Case& c : values) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(client.Has_Control(c.kind), c.available);
        EXPECT_EQ(client.Get_Control_Value(c.kind), c.value);
    }
    EXPECT_DOUBLE_EQ(client.Get_Temperature(), 20.0);

    uint16_t width = 0, height = 0;
    client.Get_Frame_Size(width, height);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 30);
    double x = 0, y = 0, size = 0;
    client.Get_Pixel_Size(x, y, size);
    // The two sides differ on purpose in this check, so swapped axes would show; the single size
    // agrees with the horizontal one.
    EXPECT_DOUBLE_EQ(x, 3.75);
    EXPECT_DOUBLE_EQ(y, 4.5);
    EXPECT_DOUBLE_EQ(size, 3.75);
    EXPECT_EQ(client.Get_Bit_Depth(), 8);
    EXPECT_FALSE(client.Is_High_Bit_Depth());
    int32_t max_h = 0, max_v = 0, h = 0, v = 0;
    client.Get_Max_Binning(max_h, max_v, h, v);
    // The first two are the largest binning across and down, the last two the binning now in use.
    EXPECT_EQ(std::vector<int32_t>({max_h, max_v, h, v}), std::vector<int32_t>({4, 3, 1, 1}));
    EXPECT_TRUE(client.Has_Bayer());
    EXPECT_EQ(client.Get_Bayer_Pattern(), 3) << "GRBG";

    std::vector<std::string> labels;
    std::vector<int> codes;
    client.Get_Pixel_Format_List(labels, codes);
    EXPECT_EQ(labels, std::vector<std::string>({"Raw 8", "RGB 24"}));
    // Both formats carry the same code, so a caller has to tell them apart by label or by index.
    EXPECT_EQ(codes, std::vector<int>({65535, 65535}));
    EXPECT_EQ(client.Get_Capture_Format_Index(), 0);
    std::vector<uint16_t> widths, heights;
    uint16_t max_width = 0, max_height = 0;
    client.Get_Resolution_List(widths, heights, max_width, max_height);
    EXPECT_EQ(widths, std::vector<uint16_t>({40}));
    EXPECT_EQ(heights, std::vector<uint16_t>({30}));

    // Setters reach the device, whose answers come back through the callbacks.
    client.Set_Control(Korvinex_INDI::Control_Cooler_Target, -10);
    EXPECT_EQ(client.Get_Control_Value(Korvinex_INDI::Control_Cooler_Target), -10);
    EXPECT_TRUE(kvx_test::Wait_Until([&] { return client.Get_Control_Value(Korvinex_INDI::Control_Temperature) == -10; }));
    // The switch takes 1 for on and 2 for off, while the state reads 1 and 0. The state was 0
    // before, so waiting for 1 first makes sure that the 0 seen afterwards comes from switching
    // off.
    client.Set_Control(Korvinex_INDI::Control_Cooler_Switch, 1);
    EXPECT_TRUE(kvx_test::Wait_Until([&] { return client.Get_Control_Value(Korvinex_INDI::Control_Cooler_State) == 1; }));
    client.Set_Control(Korvinex_INDI::Control_Cooler_Switch, 2);
    EXPECT_TRUE(kvx_test::Wait_Until([&] { return client.Get_Control_Value(Korvinex_INDI::Control_Cooler_State) == 0; }));
    client.Set_Pixel_Format("RGB 24");
    // The index follows the device's answer and not the request, hence the wait before the checks
    // below.
    EXPECT_TRUE(kvx_test::Wait_Until([&] { return client.Get_Capture_Format_Index() == 1; }));
    EXPECT_TRUE(camera.window.Wait_For(INDI_Camera_Format, "RGB 24")) << "the applied format is reported";
    EXPECT_THROW(client.Set_Pixel_Format("rgb 24"), std::runtime_error) << "labels are compared exactly";
    EXPECT_EQ(client.Get_Capture_Format_Index(), 1) << "an unknown label changes nothing";
}

TEST(Indi_Cam, PixelFormatFollowsDepthColourFilterAndCaptureFormat) {
    struct Case {
        const char* device;
        const char* fields;
        int code;
    };
    // "Raw 8" and "Colour 8" differ in the format that is on: the first by default, or the second
    // with format_on 1, which gives RGB in place of raw. A depth of 12 bits has the 16-bit code,
    // as its samples do not fit in 8.
    const Case cases[] = {
        {"Mono 8", R"("bits": 8)", Korvinex_INDI::Pixel_Mono_8},
        {"Raw 8", R"("bits": 8, "cfa": "RGGB", "formats": [["RAW", "Raw 8"], ["RGB", "RGB 24"]])",
         Korvinex_INDI::Pixel_Raw_8},
        {"Colour 8", R"("bits": 8, "cfa": "RGGB", "formats": [["RAW", "Raw 8"], ["RGB", "rgb colour"]], "format_on": 1)",
         Korvinex_INDI::Pixel_Rgb_24},
        {"Mono 12", R"("bits": 12)", Korvinex_INDI::Pixel_Mono_16},
        {"Raw 16", R"("bits": 16, "cfa": "BGGR")", Korvinex_INDI::Pixel_Raw_16},
    };
    std::vector<std::string> devices;
    // All cameras are on one driver and followed by one client in turn, so a code left over from
    // the camera before would show.
    for (const Case& c : cases) devices.push_back(Camera_Device(c.device, c.fields));
    Scripted_Driver driver(Scenario(devices));
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    Camera_Client camera(server);
    EXPECT_EQ(camera.client.Get_Pixel_Format(), -1) << "nothing is computed before a camera connects";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        ASSERT_TRUE(camera.Connect(c.device));
        EXPECT_EQ(camera.client.Get_Pixel_Format(), c.code);
        EXPECT_EQ(camera.client.Is_Colour(), c.code == 0 || c.code == 2 || c.code == 4);
        ASSERT_TRUE(camera.Disconnect(c.device));
        // A caller cannot take a valid code as a sign that a camera is connected: it changes when
        // the next one connects, not when this one goes.
        EXPECT_EQ(camera.client.Get_Pixel_Format(), c.code) << "while disconnected the last code stays";
    }
}

// Short exposures, the images only the client asks for.
const char* const Quick = R"("exposure": [0.001, 10, 0.001], "exposure_value": 0.001)";

// Shows that samples come out in the right order and place, by comparing each with the value the
// driver's pattern has there. The colour images also have to be turned from three planes into one
// run of pixels.
TEST(Indi_Cam, FramesOfColourAndSixteenBitCamerasAreDecodedSampleBySample) {
    // The second colour camera sends its files without the zeros that pad
    // their data to a whole record: the image ends with its last sample.
    const std::string colour = R"("width": 12, "height": 5, "bits": 8, "cfa": "RGGB",
                                  "formats": [["RGB", "RGB 24"]], )";
    Scripted_Driver driver(Scenario(
        {Camera_Device("Colour Camera", colour + Quick),
         Camera_Device("Unpadded Camera", colour + Quick + R"(, "images": ["unpadded"])"),
         Camera_Device("Deep Camera", std::string(R"("width": 9, "height": 7, "bits": 16, )") + Quick)}));
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    Camera_Client camera(server);

    for (const char* device : {"Colour Camera", "Unpadded Camera"}) {
        SCOPED_TRACE(device);
        uint8_t* rgb = nullptr;
        // The request must match the camera's size and format. First_Frame connects, so each turn
        // ends with Disconnect before the next camera is followed.
        ASSERT_TRUE(camera.First_Frame(device, rgb, {12, 5, Korvinex_INDI::Pixel_Rgb_24}));
        // The client made the buffer with new[] and leaves it to the caller; the owner frees it
        // even when a check below ends the test.
        std::unique_ptr<uint8_t[]> owned_rgb(rgb);
        // Pixel by pixel, red, green and blue from the image's three planes.
        const int image = rgb[0];
        // In the frame the three colours of a pixel lie side by side: green (p 1) at x 2, y 1 is
        // sample (1 * 12 + 2) * 3 + 1 = 43. The pattern is asked by plane, as the file stores it.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 12; ++x)
                for (int p = 0; p < 3; ++p)
                    ASSERT_EQ(rgb[(y * 12 + x) * 3 + p], kvx_test::Sample_8(x, y, p, image))
                        << x << "," << y << "," << p;
        ASSERT_TRUE(camera.Disconnect(device));
    }

    uint16_t* deep = nullptr;
    ASSERT_TRUE(camera.First_Frame("Deep Camera", deep, {9, 7, Korvinex_INDI::Pixel_Mono_16}));
    std::unique_ptr<uint16_t[]> owned_deep(deep);
    // The first sample of a 16-bit image is 11 times the image's number, so 22 would mean image 2.
    const int deep_image = deep[0] / 11;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_EQ(deep[y * 9 + x], kvx_test::Sample_16(x, y, deep_image)) << x << "," << y;
}

// A camera binned by its driver or another client sends images of its frame
// divided by its binning: the client's frame sizes are its images', read and
// set, and the largest is binned too.
TEST(Indi_Cam, ABinnedCamerasFrameSizesAreThoseOfItsImages) {
    Scripted_Driver driver(
        Scenario({Camera_Device("Mono Camera", std::string(R"("width": 40, "height": 30, "bits": 8, )") + Quick)}));
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    Camera_Client camera(server);
    ASSERT_TRUE(camera.Connect("Mono Camera"));
    indi_cam& client = camera.client;
    uint16_t width = 0, height = 0;
    ASSERT_TRUE(client.Get_Image_Size(width, height));
    EXPECT_EQ(std::vector<uint16_t>({width, height}), std::vector<uint16_t>({40, 30}));

    // Different binning across and down shows up swapped axes: 40 / 2 is 20 and 30 / 3 is 10.
    kvx_test::Send_Number(client, "Mono Camera", "CCD_BINNING", "HOR_BIN", 2);
    kvx_test::Send_Number(client, "Mono Camera", "CCD_BINNING", "VER_BIN", 3);
    // The height is waited for because the vertical binning is sent second; once it has taken
    // effect the width must be right too, and is checked without a wait.
    ASSERT_TRUE(kvx_test::Wait_Until([&] { return client.Get_Image_Size(width, height) && height == 10; }));
    EXPECT_EQ(width, 20);
    client.Get_Frame_Size(width, height);
    EXPECT_EQ(std::vector<uint16_t>({width, height}), std::vector<uint16_t>({20, 10}));
    std::vector<uint16_t> widths, heights;
    uint16_t max_width = 0, max_height = 0;
    client.Get_Resolution_List(widths, heights, max_width, max_height);
    EXPECT_EQ(std::vector<uint16_t>({max_width, max_height}), std::vector<uint16_t>({20, 10}));

    // A size set is that of the images: the frame asked for is binned to it.
    client.Set_Frame_Size(10, 5, 1);
    client.Enable_Blob();
    uint8_t* frame = nullptr;
    ASSERT_TRUE(camera.Read_Frame(frame, {10, 5, Korvinex_INDI::Pixel_Mono_8}));
    std::unique_ptr<uint8_t[]> owned(frame);
    const int image = frame[0];
    // The 50 samples are taken row by row with a row length of 10, so sample 23 is at x 3, y 2. A
    // frame read with a wrong row length would not match.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(frame[i], kvx_test::Sample_8(i % 10, i / 10, 0, image)) << i;
    // Elements 2 and 3 of CCD_FRAME are its width and height. The Ok state is asked for as well,
    // so that values the device has not yet confirmed do not count.
    ASSERT_TRUE(kvx_test::Wait_Until([&] {
        const INDI::PropertyNumber sent = client.getDevice("Mono Camera").getNumber("CCD_FRAME");
        return sent.isValid() && sent.getState() == IPS_OK && sent[2].getValue() == 20 && sent[3].getValue() == 15;
    })) << "the frame in the sensor's pixels";
}

TEST(Indi_Cam, ImagesThatDoNotFitTheFrameAreRefusedAndTheStreamGoesOn) {
    // Each camera sends image 0 good, image 1 bad, image 2 good. The buffer
    // is made for the first image; the bad one must not reach it, and the
    // stream must go on past it. The read that meets the bad one says why.
    const std::pair<const char*, const char*> kinds[] = {
        {"larger", "32 x 18 does not match"}, {"smaller", "does not match"},
        {"truncated", "shorter than the image"}, {"wrong_depth", "16 bits"},
        {"not_fits", "Unable to open FITS file"}, {"jpeg", "the format \".jpg\""}};
    std::vector<std::string> devices;
    for (const auto& [kind, reason] : kinds)
        devices.push_back(Camera_Device(kind, std::string(R"("width": 16, "height": 10, "bits": 8, )") + Quick +
                                                  R"(, "images": ["normal", ")" + kind + R"(", "normal"])"));
    Scripted_Driver driver(Scenario(devices));
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    Camera_Client camera(server);
    const Frame_Request request{16, 10, Korvinex_INDI::Pixel_Mono_8};

    for (const auto& [kind, reason] : kinds) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(camera.Connect(kind));
        camera.client.Enable_Blob();
        uint8_t* frame = nullptr;
        std::vector<int> images;
        std::vector<std::string> refusals;
        // Ends when both good images have come. The count of turns keeps a stream that stopped at
        // the bad image from hanging the test; the checks after the loop then fail.
        for (int turn = 0; turn < 400 && images.size() < 2; ++turn) {
            int count = 0;
            uint8_t* before = frame;
            // Text put in beforehand shows that the client empties it: a good frame must leave it
            // empty, and a read that finds no image yet must not look like a refusal.
            std::string refusal = "not emptied";
            if (!camera.client.Get_Frame_8(frame, count, request, &refusal)) {
                // An empty reason means that there was no image to read yet; only a reason marks
                // an image that was turned down.
                if (!refusal.empty()) refusals.push_back(refusal);
                std::this_thread::sleep_for(5ms);
                continue;
            }
            EXPECT_EQ(refusal, "");
            // The first good frame makes the buffer, so there is nothing to compare until the
            // second. After that the same memory has to be used again, even with a refused image
            // in between.
            if (before != nullptr) {
                EXPECT_EQ(frame, before) << "the buffer is kept";
            }
            const int image = frame[0];
            // Every sample is checked, so data of the refused image left in the buffer would be
            // found.
            for (int i = 0; i < 160; ++i) ASSERT_EQ(frame[i], kvx_test::Sample_8(i % 16, i / 16, 0, image)) << i;
            images.push_back(image);
        }
        delete[] frame;
        EXPECT_EQ(images, std::vector<int>({0, 2})) << "image 1 is refused";
        // One refusal, not several: the reads that follow must not report the same image again.
        ASSERT_EQ(refusals.size(), 1u) << ::testing::PrintToString(refusals);
        EXPECT_NE(refusals[0].find(reason), std::string::npos) << refusals[0];
        ASSERT_TRUE(camera.Disconnect(kind));
    }
}

TEST(Indi_Cam, HostileCompressedImagesAreRefusedAndTheStreamGoesOn) {
    // A driver sends tile-compressed images (".fits.fz"), a good one between
    // each of those that once crashed the program or made CFITSIO read past
    // a tile or ask for gigabytes. Each bad one is refused with its reason,
    // the buffer keeps the last good frame, and the stream goes on.
    kvx_test::Temp_Folder folder;
    kvx_test::Tiled_Fits_Shape shape;
    std::vector<kvx_test::Hostile_Fits> hostile;
    // The helper makes more cases than are wanted here; these are picked by name, and the count
    // below fails if a name no longer matches.
    for (kvx_test::Hostile_Fits& h : kvx_test::Hostile_Tiled_Fits(BYTE_IMG))
        if (h.name == "ZTILE1 0" || h.name == "ZTILE2 0" || h.name == "tile of 4 GB" ||
            h.name == "tile stream of zeros" || h.name == "tile stream cut in half" || h.name == "ZNAXIS2 huge")
            hostile.push_back(h);
    ASSERT_EQ(hostile.size(), 6u);
    // Writes one image to the folder and gives its entry for the driver's list, in quotes as JSON
    // needs. The stream is a temporary, so the file is closed and complete before the path is
    // returned.
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder.Path() + "/" + name + ".fits.fz";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return "\"file:" + path + "\"";
    };
    std::string images = write("good", kvx_test::Tiled_Fits(shape));
    const std::string good = images;
    // Builds good, bad0, good, bad1, good and so on: six bad images make a list of 13, with a good
    // one first and last. The good entry is the same file each time.
    for (size_t i = 0; i < hostile.size(); ++i) images += ", " + write("bad" + std::to_string(i), hostile[i].bytes) + ", " + good;
    Scripted_Driver driver(Scenario({Camera_Device(
        "Packed Camera", std::string(R"("width": 8, "height": 6, "bits": 8, )") + Quick + R"(, "images": [)" + images + "]")}));
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    Camera_Client camera(server);
    ASSERT_TRUE(camera.Connect("Packed Camera"));
    camera.client.Enable_Blob();

    const Frame_Request request{8, 6, Korvinex_INDI::Pixel_Mono_8};
    uint8_t* frame = nullptr;
    size_t frames = 0;
    std::vector<std::string> refusals;
    // Each image comes when the driver's exposure ends; a loaded machine may
    // take long over all of them.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The good images number one more than the bad ones, so seven frames mean that the stream has
    // passed all six.
    while (std::chrono::steady_clock::now() < give_up && frames < hostile.size() + 1) {
        int count = 0;
        uint8_t* before = frame;
        std::string refusal;
        if (!camera.client.Get_Frame_8(frame, count, request, &refusal)) {
            if (!refusal.empty()) refusals.push_back(refusal);
            std::this_thread::sleep_for(5ms);
            continue;
        }
        if (before != nullptr) {
            EXPECT_EQ(frame, before) << "the buffer is kept";
        }
        // 8 * 6 samples of one byte each. The count is checked first, as the loop below reads that
        // many.
        ASSERT_EQ(count, 48);
        for (size_t i = 0; i < 48; ++i) ASSERT_EQ(frame[i], kvx_test::Tiled_Fits_Sample(shape, i)) << i;
        ++frames;
    }
    delete[] frame;
    EXPECT_EQ(frames, hostile.size() + 1) << "the stream went on past every refused image";
    // Refusals come in the order of the images, so with equal numbers the entry at i belongs to
    // hostile[i]; without this check the loop below could read past the end.
    ASSERT_EQ(refusals.size(), hostile.size()) << ::testing::PrintToString(refusals);
    for (size_t i = 0; i < hostile.size(); ++i)
        EXPECT_NE(refusals[i].find(hostile[i].reason), std::string::npos) << hostile[i].name << ": " << refusals[i];
    ASSERT_TRUE(camera.Disconnect("Packed Camera"));
}

TEST(Indi_Cam, CamerasOfRefusedDriversAreReportedAndNotOffered) {
    // The first three names are the refused ones, the fourth is an ordinary camera and the last is
    // a device of another kind, which must be neither offered nor reported as refused.
    Scripted_Driver driver(Scenario({Camera_Device("Canon DSLR", R"("camera": false)"),
                                     Camera_Device("Sony DSLR", R"("camera": false)"),
                                     Camera_Device("V4L2 CCD", R"("camera": false)"),
                                     Camera_Device("Colour Camera", ""),
                                     Camera_Device("Wheel", R"("camera": false, "interface": 16)")}));
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    Camera_Client camera(server);
    for (const char* refused : {"Canon DSLR", "Sony DSLR", "V4L2 CCD"})
        EXPECT_TRUE(camera.window.Wait_For(INDI_Camera_Refused, refused)) << refused;
    ASSERT_TRUE(camera.window.Wait_For(INDI_Device_Added, "Colour Camera"));
    // That something does not come cannot be waited for; the pause gives wrong notices time to
    // arrive before they are counted.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(camera.window.Count(INDI_Device_Added), 1u) << "refused cameras and other kinds are not offered";
    EXPECT_EQ(camera.window.Count(INDI_Camera_Refused), 3u);

    const std::string refusal =
        "UVC cameras are not currently implemented.\n\nIn order to use a UVC camera, you must connect via the "
        "native implementation.";
    // Watching and connecting must both refuse, with the same text. It is compared in full, blank
    // line included.
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { camera.client.Watch_Device("V4L2 CCD"); }, [&] { camera.client.Connect_Device("V4L2 CCD"); }}) {
        try {
            operation();
            ADD_FAILURE() << "V4L2 CCD was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), refusal);
        }
    }
    // A refusal has to come before the name is taken over, or the client would be left following a
    // camera it cannot use.
    EXPECT_TRUE(camera.client.Get_Device_Name().empty()) << "the refused name is not followed";
}

TEST(Indi_Cam, APropertyDeletedUnderTheClientIsLetGoAndTakenAgainWhenDefined) {
    Scripted_Driver driver(Scenario({Camera_Device("Colour Camera", "")}));
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    Camera_Client camera(server);
    ASSERT_TRUE(camera.Connect("Colour Camera"));
    indi_cam& client = camera.client;
    // Asks for the range just to learn whether the client has a gain property; the numbers it gets
    // are dropped.
    const auto gain_known = [&] {
        int64_t minimum = 0, maximum = 0, value = 0;
        int32_t step = 0;
        return client.Get_Control_Range(Korvinex_INDI::Control_Gain, minimum, maximum, value, step);
    };
    ASSERT_TRUE(gain_known());

    Script_Action(client, "Colour Camera", "DELETE_GAIN");
    // The deletion reaches the client some time after the request. Setting the gain before that
    // could still succeed, so the test waits until it is gone.
    ASSERT_TRUE(kvx_test::Wait_Until([&] { return !gain_known(); }));
    try {
        client.Set_Control(Korvinex_INDI::Control_Gain, 50);
        ADD_FAILURE() << "a deleted gain was set";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SCC-A02: Unable to set gain");
    }
    // The record holds names and not the property itself, so the same one can be refused now and
    // work again after the gain is defined anew.
    const Korvinex_INDI::INDI_Control_Entry gain = Gain_Entry();
    EXPECT_THROW(client.Set_Generic_Control(&gain, 50), std::runtime_error) << "the panel's control is refused too";

    Script_Action(client, "Colour Camera", "DEFINE_GAIN");
    ASSERT_TRUE(kvx_test::Wait_Until(gain_known));
    // Both ways of setting are used on the new property, the panel's record first and the
    // control's number second. The values differ, so the wait for 60 is met by the second one.
    client.Set_Generic_Control(&gain, 55);
    client.Set_Control(Korvinex_INDI::Control_Gain, 60);
    // Events without a property exist too, so the pointer is tested before the name is read. The
    // element is read from the event, which shows the value as it was reported.
    EXPECT_TRUE(camera.window.Wait_For_Match([](const Kvx_INDI_Event& e) {
        return e.GetId() == INDI_Camera_Number_Changed && e.Property && e.Property->name == "CCD_GAIN" &&
               e.Property->elements.at(0).value == 60;
    })) << "the device took the value of the gain defined again";
}

TEST(Indi_Cam, AnAbortCountsOnlyWhenTheCameraConfirmsItInTime) {
    Scripted_Driver driver(Scenario({Camera_Device("Late Abort", R"("abort_confirm_ms": 1500)"),
                                     Camera_Device("No Abort", R"("abort_confirm_ms": -1)")}));
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    Camera_Client camera(server);
    EXPECT_FALSE(camera.client.Cancel_Exposure()) << "no camera yet";

    struct Case {
        const char* device;
        bool confirmed;
        std::chrono::milliseconds at_least, at_most;
    };
    // The client waits about 2 s for the confirmation. One that comes after 1500 ms is in time and
    // the call returns true then; without one it returns false, and not before 2000 ms. The lower
    // limit of 1400 ms leaves room for timing, but still shows that the call waited for the
    // answer.
    for (const Case& c : {Case{"Late Abort", true, 1400ms, 2100ms}, Case{"No Abort", false, 2000ms, 3000ms}}) {
        SCOPED_TRACE(c.device);
        ASSERT_TRUE(camera.Connect(c.device));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(camera.client.Cancel_Exposure(), c.confirmed);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, c.at_least);
        EXPECT_LE(took, c.at_most);
        ASSERT_TRUE(camera.Disconnect(c.device));
    }
}

// One thread waits in a read that has no frame to come, the other interrupts it. The promise
// carries what the read threw back to the test's thread.
TEST(Indi_Cam, AWaitingReadGivesUpAtOnceWhenInterrupted) {
    Scripted_Driver driver(Scenario({Camera_Device("Colour Camera", R"("width": 8, "height": 4)")}));
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    Camera_Client camera(server);
    ASSERT_TRUE(camera.Connect("Colour Camera"));
    // Far longer than the test runs, so the read cannot end with a frame of its own.
    camera.client.Set_Control(Korvinex_INDI::Control_Exposure, 30000000);  // 30 s
    std::promise<int> thrown;
    kvx_test::Joined_Thread reader([&] {
        uint8_t* frame = nullptr;
        int count = 0;
        try {
            camera.client.Get_Frame_8(frame, count, {8, 4, Korvinex_INDI::Pixel_Mono_8});
            // A read that returns without throwing gives 0, so the test fails on the value and
            // need not wait for a result that never comes.
            thrown.set_value(0);
        } catch (int code) {
            thrown.set_value(code);
        }
        delete[] frame;
    }, [&] { camera.client.Interrupt(); });
    // Gives the reader time to enter the read, so that the interrupt meets a read that is waiting.
    std::this_thread::sleep_for(300ms);
    const auto start = std::chrono::steady_clock::now();
    camera.client.Interrupt();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "Interrupt returns once the read has ended";
    auto result = thrown.get_future();
    // The wait has a limit because get alone would block for as long as no value is set.
    ASSERT_EQ(result.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(result.get(), -9999);
    reader.Join();
}

TEST(Indi_Cam, StreamingIsSwitchedOffAndControlsOfTheControlGroupsAnnounced) {
    Scripted_Driver driver(Scenario({Camera_Device("Streaming Camera", R"("stream_on": true)"),
                                     Camera_Device("Exposing Camera", R"("stream_on": false)")}));
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    Camera_Client camera(server);

    ASSERT_TRUE(camera.Connect("Streaming Camera"));
    // The client gives one of two answers after looking at the stream switch: 65535 when it had to
    // switch streaming off, as here, and 1 for the camera below, which was not streaming.
    auto stream = camera.window.Wait_For_Match([](const Kvx_INDI_Event& e) { return e.GetId() == INDI_Camera_Stream; });
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Int_2, 65535) << "the client switched streaming off";
    EXPECT_TRUE(kvx_test::Wait_Until([&] {
        // This asks the device's own switch, not the notice: index 1 is STREAM_OFF, and it changes
        // when the driver has answered.
        return camera.client.getDevice("Streaming Camera").getSwitch("CCD_VIDEO_STREAM").findOnSwitchIndex() == 1;
    })) << "the camera reports STREAM_OFF";
    // Disconnect also clears the window, so the stream notice found next, and the controls
    // gathered after it, belong to the second camera.
    ASSERT_TRUE(camera.Disconnect("Streaming Camera"));

    ASSERT_TRUE(camera.Connect("Exposing Camera"));
    stream = camera.window.Wait_For_Match([](const Kvx_INDI_Event& e) { return e.GetId() == INDI_Camera_Stream; });
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Int_2, 1);

    // Number and switch properties of "Main Control" and "Controls" are
    // announced with a copy of the property; CCD_EXPOSURE and the guider's
    // abort are not, nor anything of other groups.
    std::map<std::string, int> announced;
    // Gathered by name, so a property announced twice counts once. The maps are compared whole: a
    // control missing, one too many, or one announced as the wrong kind all fail.
    for (const Kvx_INDI_Event& e : camera.window.All())
        if ((e.GetId() == INDI_Camera_Number_Control || e.GetId() == INDI_Camera_Switch_Control) && e.Property)
            announced[e.Property->name] = e.GetId();
    const std::map<std::string, int> expected = {
        {"CCD_ABORT_EXPOSURE", INDI_Camera_Switch_Control},
        {"CCD_GAIN", INDI_Camera_Number_Control},        {"CCD_OFFSET", INDI_Camera_Number_Control},
        {"CCD_COOLER", INDI_Camera_Switch_Control},      {"CCD_COOLER_POWER", INDI_Camera_Number_Control},
        {"CCD_TEMPERATURE", INDI_Camera_Number_Control}, {"ADC", INDI_Camera_Number_Control},
        {"FAN", INDI_Camera_Switch_Control},
    };
    EXPECT_EQ(announced, expected);

    // The fan, an at-most-one switch, through the panel's operations.
    const Korvinex_INDI::INDI_Control_Entry fan = Fan_Entry();
    // Gives the index of the element that is on, or -1 when none is, which an at-most-one switch
    // allows.
    const auto fan_on = [&] {
        return camera.client.getDevice("Exposing Camera").getSwitch("FAN").findOnSwitchIndex();
    };
    camera.client.Set_Generic_Control(&fan, 1);
    EXPECT_TRUE(kvx_test::Wait_Until([&] { return fan_on() == 1; }));
    // 65535 is the panel's value for no element on. It is not the same as -1, which is refused
    // below.
    camera.client.Set_Generic_Control(&fan, 65535);
    EXPECT_TRUE(kvx_test::Wait_Until([&] { return fan_on() == -1; }));
    // The other way to set the switch names the element by its index and gives its state; index 0
    // is FAN_LOW.
    camera.client.Set_Switch_Element(&fan, 0, true);
    EXPECT_TRUE(kvx_test::Wait_Until([&] { return fan_on() == 0; }));
    struct Refusal {
        std::function<void()> operation;
        const char* text;
    };
    // The fan has two elements, so index 2 is the first beyond the end. The texts are compared
    // exactly, and a null record is refused with a text that depends on the operation.
    const Refusal refusals[] = {
        {[&] { camera.client.Set_Generic_Control(&fan, 2); }, "SSC-D02 ( Out of range ) control: Fan not applied"},
        {[&] { camera.client.Set_Generic_Control(&fan, -1); }, "SSC-D02 ( Out of range ) control: Fan not applied"},
        {[&] { camera.client.Set_Generic_Control(nullptr, 0); }, "SSC-B05 ( Data structure ) is null"},
        {[&] { camera.client.Set_Switch_Element(&fan, 2, true); },
         "SCC-C01 ( Boolean Control ) out of range: Fan Low"},
        {[&] { camera.client.Set_Switch_Element(nullptr, 0, true); }, "SSC-C03 ( Data structure ) is null"},
    };
    for (const Refusal& r : refusals) {
        try {
            r.operation();
            ADD_FAILURE() << r.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), r.text);
        }
    }
}

TEST(Indi_Cam, RequestsAreSentAsAskedWhileTheDeviceReportsThePropertyAgain) {
    // After every answer the driver reports the property again and again,
    // so its reports are being taken in while the next request is made;
    // what it was asked comes back in REQUESTS.
    Scripted_Driver driver(Scenario({Camera_Device("Colour Camera", R"("echoes": 200)")}));
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    Camera_Client camera(server);
    ASSERT_TRUE(camera.Connect("Colour Camera"));
    indi_cam& client = camera.client;
    // Counts the requests made so far and has to keep step with the driver's COUNT, so every
    // request must go through answer_to. It is a double because INDI numbers are.
    double asked = 0;
    // Sends a request and gives the driver's record of it: the next request
    // follows at once, while the echoes of this one still come.
    const auto answer_to = [&](const std::function<void()>& request, const char* element) {
        // Cleared before the request, so older records are not searched again and the window does
        // not fill up with echoes.
        camera.window.Clear();
        request();
        ++asked;
        const auto answer = camera.window.Wait_For_Match([&](const Kvx_INDI_Event& e) {
            // A record counts when COUNT has reached this request. Records of earlier requests,
            // which may still come in, have a lower count and are passed over.
            return e.GetId() == INDI_Camera_Number_Changed && e.Property && e.Property->name == "REQUESTS" &&
                   e.Property->Find("COUNT") != nullptr && e.Property->Find("COUNT")->value >= asked;
        });
        if (!answer) {
            ADD_FAILURE() << "request " << asked << " was not answered";
            // A value that no check below expects, so a missing answer also fails the comparison.
            return -99.0;
        }
        return answer->Property->Find(element)->value;
    };

    const Korvinex_INDI::INDI_Control_Entry fan = Fan_Entry();
    const Korvinex_INDI::INDI_Control_Entry gain = Gain_Entry();
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const bool high = round % 2 == 0;
        // The request alternates between FAN_HIGH's index 1 and 65535, which the driver records as
        // -1. As the two follow each other, a request overwritten by an echo of the last one would
        // come back as the other value.
        EXPECT_EQ(answer_to([&] { client.Set_Generic_Control(&fan, high ? 1 : 65535); }, "FAN"), high ? 1 : -1);
    }
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const auto request = [&] {
            // Even rounds set the gain through the panel's record and odd ones through the
            // control, so both ways are tried against the echoes. The value grows from 100 to 139,
            // and a stale one cannot pass for the one asked.
            if (round % 2 == 0)
                client.Set_Generic_Control(&gain, 100 + round);
            else
                client.Set_Control(Korvinex_INDI::Control_Gain, 100 + round);
        };
        EXPECT_EQ(answer_to(request, "GAIN"), 100 + round);
    }
}

}  // namespace
