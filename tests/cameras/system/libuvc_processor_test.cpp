// The USB video class processor on fake cameras: listing and naming (a
// camera whose descriptor cannot be read, one without access rights),
// opening the chosen camera, formats and sizes, the answers by format, the
// control map, discovery and writes, the automatic modes, the frame
// timeout, fetching (what is copied, the levels, a time-out, a stop, a
// camera that goes), reconnection and closing.
#include "cameras/system/libuvc_processor.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "cameras/system/libuvc_test_support.h"
#include "capture/jpeg_fixture.h"
#include "capture/lookup_tables_fixture.h"
#include "capture/uvc_convert.h"

namespace {

using namespace std::chrono_literals;
using Korvinex::libuvc_Processor;
using Korvinex::Libuvc_Control;
using kvx_test::Error_Of;
using kvx_test::Fake_Libuvc;
using kvx_test::Fake_Uvc_Control;
using kvx_test::Fake_Uvc_Device;
using kvx_test::Fake_Uvc_Format;
using kvx_test::Uvc_Camera;
using kvx_test::Uvc_Rig;
namespace Kind = Korvinex::Uvc_Control_Kind;

// The expected messages take their endings from the library's own uvc_strerror, so the tests hold
// whatever wording the installed libuvc uses. Returning a std::string lets a table row join it to
// a literal with +.
std::string Uvc_Text(uvc_error_t code) { return uvc_strerror(code); }

// ---- Listing and naming.

TEST(Libuvc_Listing, CountsAndNamesTheCamerasWhoseDescriptorReads) {
    Fake_Uvc_Device locked = Uvc_Camera(5, "Locked");
    // A reset name stands for strings that cannot be read. Such a camera still takes a row, shown
    // as "Access Denied", while a camera whose descriptor fails, like the one below, takes none.
    locked.name.reset();
    Fake_Uvc_Device broken = Uvc_Camera(6, "Broken");
    broken.descriptor_error = UVC_ERROR_IO;
    struct Case {
        const char* name;
        std::vector<Fake_Uvc_Device> cameras;
        std::vector<std::string> names;
        std::vector<uint8_t> opened;  // the address each row opens
    };
    // The last row is the one that separates a row number from a position in the library's list.
    // The list holds addresses 2, 6 and 7, but 6 gives no descriptor, so row 1 is "Third" and must
    // open address 7. Using the row as an index into the list would pick 6.
    const std::vector<Case> cases = {
        {"none", {}, {}, {}},
        {"two", {Uvc_Camera(2, "HD Webcam"), Uvc_Camera(3, "Astro Cam")}, {"HD Webcam", "Astro Cam"}, {2, 3}},
        {"strings unreadable without access rights", {locked}, {"Access Denied"}, {}},
        {"a descriptor that never reads is left out, the rows still open their own camera",
         {Uvc_Camera(2, "First"), broken, Uvc_Camera(7, "Third")},
         {"First", "Third"},
         {2, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Libuvc cameras(c.cameras);
        {
            // The inner block ends this processor before the counters after it are read, so
            // whatever it holds until its destruction must have been released by then.
            libuvc_Processor p(cameras);
            ASSERT_EQ(p.Count_Cameras(), c.names.size());
            std::vector<std::string> names;
            for (size_t i = 0; i < c.names.size(); ++i) names.push_back(p.Get_Camera_Name(static_cast<int>(i)));
            EXPECT_EQ(names, c.names);
            EXPECT_EQ(cameras.Descriptors(), 0) << "every descriptor read is freed";
            // A fresh processor opens each row, and it has to count first, as Open_Camera refuses
            // while nothing is counted. The address is read while that processor is still alive.
            // Rows that expect no opening leave the list empty and skip the loop.
            for (size_t i = 0; i < c.opened.size(); ++i) {
                libuvc_Processor opener(cameras);
                opener.Count_Cameras();
                opener.Open_Camera(static_cast<int>(i));
                EXPECT_EQ(cameras.Opened_Address(), c.opened[i]);
            }
        }
        EXPECT_EQ(cameras.Contexts(), 0) << "the library ends with the processor";
        EXPECT_EQ(cameras.Lists(), 0);
        EXPECT_EQ(cameras.References(), 0);
        EXPECT_EQ(cameras.Open_Handles(), 0);
    }
}

// The table makes one of the two library calls fail at a time, UVC_SUCCESS leaving the other one
// alone. The second half, on a working library, covers calls made too early and indexes out of
// range.
TEST(Libuvc_Listing, LibraryAndIndexErrors) {
    struct Case {
        const char* name;
        uvc_error_t init_error;
        uvc_error_t list_error;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no library", UVC_ERROR_OTHER, UVC_SUCCESS, "Unable to initialise the UVC library, " + Uvc_Text(UVC_ERROR_OTHER)},
        {"no list", UVC_SUCCESS, UVC_ERROR_IO, "Unable to get the list of UVC cameras, " + Uvc_Text(UVC_ERROR_IO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Libuvc cameras({Uvc_Camera(2, "Cam")});
        cameras.init_error = c.init_error;
        cameras.list_error = c.list_error;
        libuvc_Processor p(cameras);
        EXPECT_EQ(Error_Of([&] { p.Count_Cameras(); }), c.error);
        // The processor is still alive here, so Count_Cameras itself must have given the context
        // back on its way out, without waiting for the destructor.
        EXPECT_EQ(cameras.Contexts(), 0) << "a context without a list is not kept";
    }

    Fake_Libuvc cameras({Uvc_Camera(2, "One"), Uvc_Camera(3, "Two")});
    libuvc_Processor p(cameras);
    // Index 0 would be valid after a count, so the answer depends on the count having been made
    // and not on the cameras plugged in. Once two are counted, valid indexes are 0 and 1; the
    // checks below take 2, the first past the end, and -1.
    EXPECT_EQ(Error_Of([&] { p.Get_Camera_Name(0); }), "No UVC cameras found") << "nothing counted yet";
    EXPECT_EQ(Error_Of([&] { p.Open_Camera(0); }), "No UVC cameras found");
    ASSERT_EQ(p.Count_Cameras(), 2);
    EXPECT_EQ(Error_Of([&] { p.Get_Camera_Name(2); }), "Internal error in the UVC subsystem");
    EXPECT_EQ(Error_Of([&] { p.Open_Camera(-1); }), "Internal error in the UVC subsystem");
    EXPECT_EQ(Error_Of([&] { p.Discover_Pixel_Formats(); }), "Internal error while processing UVC subsystem.")
        << "no camera open";
}

// ---- Opening.

TEST(Libuvc_Opening, OpensTheChosenCameraOrSaysWhyNot) {
    Fake_Uvc_Device locked = Uvc_Camera(4, "Locked");
    locked.name.reset();
    Fake_Uvc_Device busy = Uvc_Camera(4, "Busy");
    // This camera's strings can be read and only the open itself is refused, so the error carries
    // the library's text. The locked camera above gets the udev advice instead, although both are
    // matters of access.
    busy.open_error = UVC_ERROR_ACCESS;
    struct Case {
        const char* name;
        Fake_Uvc_Device second;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a twin of the first camera: the twin opens", Uvc_Camera(4, "Twin"), "(no error)"},
        {"strings unreadable",
         locked,
         "Access denied. You camera is missing a udev rule, create a udev rule to use this device. Consult the "
         "Korvinex website for more information."},
        {"the open refused", busy, "Unable to open the UVC camera, " + Uvc_Text(UVC_ERROR_ACCESS)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Same vendor and product ids for both.
        Fake_Libuvc cameras({Uvc_Camera(2, "First"), c.second});
        libuvc_Processor p(cameras);
        p.Count_Cameras();
        EXPECT_EQ(Error_Of([&] { p.Open_Camera(1); }), c.error);
        // Error_Of gives "(no error)" when the call throws nothing, so the expected text also
        // tells whether a handle should be open afterwards.
        const bool opened = c.error == "(no error)";
        EXPECT_EQ(cameras.Open_Handles(), opened ? 1 : 0);
        if (opened) {
            // The first camera sits at address 2 with the same ids, so only the address shows that
            // row 1 was opened and not the first match by vendor and product.
            EXPECT_EQ(cameras.Opened_Address(), 4);
            EXPECT_EQ(p.Get_Camera_Name(), "Twin");
            EXPECT_EQ(p.Get_Camera_Index(), 1);
            // Opening again leaves the open camera as it is.
            cameras.Clear_Calls();
            p.Open_Camera(1);
            EXPECT_TRUE(cameras.Calls().empty());
        }
        // Checked for the refused rows as well: an open that ends in an error must still free the
        // descriptors it read.
        EXPECT_EQ(cameras.Descriptors(), 0);
    }
}

// ---- Formats and sizes.

TEST(Libuvc_Formats, TableOfTheCamerasFormatDescriptors) {
    struct Case {
        std::string fourcc;
        int subtype;
        std::string name;
        int32_t code;
    };
    // The name follows the subtype alone and the code follows the fourcc alone. YUY2 keeps 50001
    // under subtypes 4, 0, 12, 13, 18 and 17 while its name changes each time, MJPG keeps 50003
    // under 6, 7 and 10, and YUYV shares the code of YUY2.
    const std::vector<Case> cases = {
        {"YUY2", 4, "Uncompressed", 50001}, {"YUYV", 16, "Uncompressed", 50001}, {"Y800", 5, "Uncompressed", 50000},
        {"BY8 ", 4, "Uncompressed", 50009}, {"MJPG", 6, "Compressed", 50003},    {"Y16 ", 4, "Uncompressed", 50010},
        {"MJPG", 7, "Compressed", 50003},   {"MJPG", 10, "Compressed", 50003},   {"YUY2", 0, "Undefined", 50001},
        {"YUY2", 12, "Format DV", 50001},   {"YUY2", 13, "Colour Format", 50001}, {"YUY2", 18, "Stream Based", 50001},
        {"YUY2", 17, "Unknown", 50001},
    };
    Fake_Uvc_Device camera = Uvc_Camera(2, "Cam");
    // The camera's ready-made format is removed first, so that format i of the processor is row i
    // of the table.
    camera.formats.clear();
    for (const Case& c : cases) camera.formats.push_back({c.fourcc, c.subtype, {{8, 4}}});
    Uvc_Rig rig({camera});
    libuvc_Processor& p = *rig.processor;
    // The three steps depend on each other: opening refuses before a count, and discovering
    // formats refuses without an open camera.
    p.Count_Cameras();
    p.Open_Camera(0);
    p.Discover_Pixel_Formats();
    ASSERT_EQ(p.Get_Format_Count(), static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.Get_Format_Name(static_cast<int>(i)), cases[i].name);
        // The label keeps all four characters of the fourcc, the trailing blank of "BY8 " and "Y16
        // " included.
        EXPECT_EQ(p.Get_Format_Label(static_cast<int>(i)), cases[i].fourcc);
        EXPECT_EQ(p.Get_Format_Code(static_cast<int>(i)), cases[i].code);
    }
}

// The camera offers a usable format first and the bad one after it, and the count must still end
// at 0: one format without a code discards the whole table, not just its own entry. In the message
// an unprintable character becomes "?" and a zero byte ends the text, so "RG\0B" reads "RG". The
// explicit length of 4 keeps that zero byte in the std::string, where a plain literal would be cut
// at it.
TEST(Libuvc_Formats, AFormatWithoutACodeEndsTheDiscovery) {
    for (const auto& [fourcc, text] : std::vector<std::pair<std::string, std::string>>{
             {"H264", "H264"}, {std::string("NV\x01\x02", 4), "NV??"}, {std::string("RG\0B", 4), "RG"}}) {
        SCOPED_TRACE(text);
        Fake_Uvc_Device camera = Uvc_Camera(2, "Cam");
        camera.formats.push_back({fourcc, 16, {{8, 4}}});
        Uvc_Rig rig({camera});
        libuvc_Processor& p = *rig.processor;
        p.Count_Cameras();
        p.Open_Camera(0);
        EXPECT_EQ(Error_Of([&] { p.Discover_Pixel_Formats(); }), "Invalid fourcc code: " + text);
        EXPECT_EQ(p.Get_Format_Count(), 0);
    }
}

TEST(Libuvc_Formats, SizesAreThoseOfTheChosenFormat) {
    Fake_Uvc_Device camera = Uvc_Camera(2, "Cam", "YUY2", {{640, 480}, {320, 240}});
    // The third size has a width of 0 and must not appear among the sizes. The first two are
    // chosen so that neither is the largest in both directions.
    camera.formats.push_back({"MJPG", UVC_VS_FORMAT_MJPEG, {{1280, 720}, {800, 1024}, {0, 600}}});
    Uvc_Rig rig({camera});
    struct Case {
        int format;
        std::vector<std::pair<int, int>> sizes;
        int max_width;
        int max_height;
    };
    for (const Case& c : std::vector<Case>{{0, {{640, 480}, {320, 240}}, 640, 480},
                                           {1, {{1280, 720}, {800, 1024}}, 1280, 1024}}) {
        SCOPED_TRACE(c.format);
        // The same processor serves both rows, so choosing the second format must replace the
        // sizes of the first and not add to them.
        libuvc_Processor& p = rig.Open(0, c.format);
        std::vector<std::pair<int, int>> sizes;
        for (int i = 0; i < p.Get_Resolution_Count(); ++i) {
            uint16_t w = 0;
            uint16_t h = 0;
            p.Get_Resolution(w, h, i);
            sizes.emplace_back(w, h);
        }
        EXPECT_EQ(sizes, c.sizes) << "a size of zero is not offered";
        uint16_t w = 0;
        uint16_t h = 0;
        // The greatest width and the greatest height are found separately. For the second format
        // they come from 1280x720 and 800x1024, giving 1280x1024, which is not a size the camera
        // offers; a buffer of that size still has room for either frame.
        p.Get_Max_Frame_Size(w, h);
        EXPECT_EQ(w, c.max_width);
        EXPECT_EQ(h, c.max_height);
    }
}

TEST(Libuvc_Formats, AnswersByFormat) {
    struct Case {
        std::string fourcc;
        bool debayer;
        bool raw_bayer;
        int sensor_kind;
        bool sixteen_bit;
        int bits;
    };
    // Needs_Debayer is not the same question as Is_Raw_Bayer: YUY2 and MJPG answer yes to the
    // first and no to the second, and only BY8 answers yes to both. Sensor kind 2 goes with the
    // two grey formats, 0 with the three others.
    const std::vector<Case> cases = {
        {"Y800", false, false, 2, false, 8}, {"YUY2", true, false, 0, false, 8}, {"BY8 ", true, true, 0, false, 8},
        {"MJPG", true, false, 0, false, 8},  {"Y16 ", false, false, 2, true, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourcc);
        Uvc_Rig rig({Uvc_Camera(2, "Cam", c.fourcc)});
        libuvc_Processor& p = rig.Open();
        EXPECT_EQ(p.Needs_Debayer(), c.debayer);
        EXPECT_EQ(p.Is_Raw_Bayer(), c.raw_bayer);
        EXPECT_EQ(p.Get_Sensor_Kind(), c.sensor_kind);
        // The pattern and the exposure units are the same for all five formats, even those that
        // hold no mosaic.
        EXPECT_EQ(p.Get_Bayer_Pattern(), 2);
        EXPECT_EQ(p.Get_Exposure_Units(), 10);
        // Starting from the opposite of the expected answer, and from 0 bits, makes a call that
        // leaves its outputs untouched fail the test.
        bool sixteen = !c.sixteen_bit;
        int bits = 0;
        p.Get_Bit_Depth_Info(sixteen, bits);
        EXPECT_EQ(sixteen, c.sixteen_bit);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(p.Is_16_Bit_Format(), c.sixteen_bit) << "kept when the format is chosen";
        EXPECT_EQ(p.Get_Sdk_Version(), "Libuvc SDK: 0.0.6");
    }
}

// ---- Controls.

// A camera with every control the processor maps, at distinct ranges.
Fake_Uvc_Device Camera_With_All_Controls() {
    Fake_Uvc_Device d = Uvc_Camera(2, "Cam");
    using C = Libuvc_Control;
    // Minimum and maximum come first; the last two values are equal in each entry here, so the
    // default expected by the tests is that number. Saturation has both a minimum and a default of
    // 0 and must still count as present, because its maximum is 100.
    d.controls[C::Gain] = {1, 200, 20, 20};
    d.controls[C::Gamma] = {72, 500, 100, 100};
    d.controls[C::Brightness] = {-64, 64, 0, 0};
    d.controls[C::Contrast] = {0, 95, 32, 32};
    d.controls[C::Sharpness] = {0, 7, 2, 2};
    d.controls[C::Hue] = {-2000, 2000, 0, 0};
    d.controls[C::Saturation] = {0, 100, 0, 0};
    d.controls[C::White_Balance_Temperature] = {2800, 6500, 4600, 4600};
    // The component control carries blue and red in a single write, so the fake keeps a range for
    // each half. The ranges differ, so that swapped halves would show.
    d.wb_blue = Fake_Uvc_Control{10, 90, 50, 50};
    d.wb_red = Fake_Uvc_Control{20, 80, 40, 40};
    return d;
}

// Follows each generic number through Map_Control_Id, then asks for availability and range with
// the kind that came back. A mapped number is not a promise of a control: 45, 22 and 77 map to
// kinds of their own and are still unavailable, while 12, 3 and 78 have no kind at all.
TEST(Libuvc_Controls, GenericNumbersMapToTheirRanges) {
    struct Case {
        int generic;
        int kind;
        bool available;
        int minimum;
        int maximum;
        int default_value;
    };
    const std::vector<Case> cases = {
        {4, Kind::Gain, true, 1, 200, 20},
        {5, Kind::Gamma, true, 72, 500, 100},
        {6, Kind::Brightness, true, -64, 64, 0},
        {7, Kind::Contrast, true, 0, 95, 32},
        {8, Kind::Sharpness, true, 0, 7, 2},
        {9, Kind::Hue, true, -2000, 2000, 0},
        {10, Kind::Saturation, true, 0, 100, 0},
        {11, Kind::White_Balance_Red, true, 20, 80, 40},
        {13, Kind::White_Balance_Blue, true, 10, 90, 50},
        {14, Kind::White_Balance, true, 2800, 6500, 4600},
        {12, Korvinex::Control_Not_Available, false, 0, 0, 0},
        {45, Kind::Auto_Gain, false, 0, 0, 0},
        {22, 1018, false, 0, 0, 0},
        {77, 950003, false, 0, 0, 0},
        {3, Korvinex::Control_Not_Available, false, 0, 0, 0},
        {78, Korvinex::Control_Not_Available, false, 0, 0, 0},
    };
    Uvc_Rig rig({Camera_With_All_Controls()});
    libuvc_Processor& p = rig.Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generic);
        const int kind = p.Map_Control_Id(c.generic);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(p.Is_Control_Available(kind), c.available);
        // None of the expected ranges contains -1 as a limit or default, and the flag must become
        // 1, so an output left unwritten is noticed.
        int d = -1, lo = -1, hi = -1, flag = 0;
        // The return value has to agree with Is_Control_Available. When it is false the outputs
        // are not looked at.
        EXPECT_EQ(p.Get_Control_Range(kind, d, lo, hi, flag), c.available);
        if (!c.available) continue;
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(lo, c.minimum);
        EXPECT_EQ(hi, c.maximum);
        EXPECT_EQ(d, c.default_value);
    }
}

// A control counts as absent when its reads fail or when minimum, maximum and default are all
// zero. The last row marks the border: 0, 1, 0 has a zero minimum and default, but its maximum of
// 1 makes it a real control, as an on/off switch would look.
TEST(Libuvc_Controls, AMissingControlLooksLikeAFailureOrThreeZeros) {
    struct Case {
        const char* name;
        std::function<void(Fake_Uvc_Control&)> change;
        bool present;
        bool available;
    };
    const std::vector<Case> cases = {
        {"missing", nullptr, false, false},
        {"three zeros", [](Fake_Uvc_Control& c) { c = {0, 0, 0, 0}; }, true, false},
        {"reads fail", [](Fake_Uvc_Control& c) { c.get_error = UVC_ERROR_PIPE; }, true, false},
        {"zero default and minimum", [](Fake_Uvc_Control& c) { c = {0, 1, 0, 0}; }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Uvc_Device camera = Uvc_Camera(2, "Cam");
        // Erased first so that "missing" really means missing, whatever the ready-made camera came
        // with. The other rows put an entry back and alter it; the guard on present also keeps the
        // empty function of the first row from being called, which would throw.
        camera.controls.erase(Libuvc_Control::Sharpness);
        if (c.present) {
            camera.controls[Libuvc_Control::Sharpness] = {};
            c.change(camera.controls[Libuvc_Control::Sharpness]);
        }
        Uvc_Rig rig({camera});
        libuvc_Processor& p = rig.Open();
        EXPECT_EQ(p.Is_Control_Available(p.Map_Control_Id(8)), c.available);
    }
}

// The absolute control wins when both exist. One that answers three zeros is passed over in favour
// of the relative control, and when that is empty too the answer is false.
TEST(Libuvc_Controls, ExposureRangeFromTheAbsoluteOrRelativeControl) {
    struct Case {
        const char* name;
        std::optional<Fake_Uvc_Control> absolute;
        std::optional<Fake_Uvc_Control> relative;
        bool found;
        int64_t minimum;
        int64_t maximum;
        int64_t default_value;
    };
    const std::vector<Case> cases = {
        {"absolute", Fake_Uvc_Control{3, 2047, 250, 250}, Fake_Uvc_Control{-3, 3, 0, 0}, true, 3, 2047, 250},
        {"absolute all zeros, relative", Fake_Uvc_Control{0, 0, 0, 0}, Fake_Uvc_Control{-3, 3, 1, 1}, true, -3, 3, 1},
        {"relative only", std::nullopt, Fake_Uvc_Control{-5, 5, 0, 0}, true, -5, 5, 0},
        {"neither", std::nullopt, Fake_Uvc_Control{0, 0, 0, 0}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Uvc_Device camera = Uvc_Camera(2, "Cam");
        camera.controls.erase(Libuvc_Control::Exposure_Abs);
        if (c.absolute) camera.controls[Libuvc_Control::Exposure_Abs] = *c.absolute;
        if (c.relative) camera.controls[Libuvc_Control::Exposure_Rel] = *c.relative;
        Uvc_Rig rig({camera});
        libuvc_Processor& p = rig.Open();
        int64_t d = -1, lo = -1, hi = -1;
        int flag = 0;
        EXPECT_EQ(p.Discover_Exposure_Range(d, lo, hi, flag), c.found);
        // Checked before the row is skipped: the flag is 1 even when no exposure control was
        // found.
        EXPECT_EQ(flag, 1);
        if (!c.found) continue;
        EXPECT_EQ(lo, c.minimum);
        EXPECT_EQ(hi, c.maximum);
        EXPECT_EQ(d, c.default_value);
    }
}

// Compares the whole call log after each write, so a write to the wrong control and an extra write
// both fail. Values are not limited to the control's range: hue 70000 goes out as 70000 - 65536 =
// 4464 although the maximum is 2000, and a negative brightness stays negative.
TEST(Libuvc_Controls, WritesGoToTheirControlAsSixteenBits) {
    struct Case {
        int kind;
        int value;
        std::string call;
    };
    // The order of the last two rows matters. Writing red 70 sends the camera's blue of 50 with
    // it; writing blue 30 afterwards sends red 70, the value the row before left, and not the
    // original 40.
    const std::vector<Case> cases = {
        {Kind::Gain, 40, "set Gain 40"},
        {Kind::Gamma, 300, "set Gamma 300"},
        {Kind::Brightness, -20, "set Brightness -20"},
        {Kind::Contrast, 50, "set Contrast 50"},
        {Kind::Sharpness, 3, "set Sharpness 3"},
        {Kind::Hue, 70000, "set Hue 4464"},  // 16 bits of 70000
        {Kind::Saturation, 60, "set Saturation 60"},
        {Kind::White_Balance, 5000, "set White_Balance_Temperature 5000"},
        // The other part of the component: the user's value, else the camera's own.
        {Kind::White_Balance_Red, 70, "set White_Balance_Component 50 70"},
        {Kind::White_Balance_Blue, 30, "set White_Balance_Component 30 70"},
    };
    Uvc_Rig rig({Camera_With_All_Controls()});
    libuvc_Processor& p = rig.Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        rig.cameras.Clear_Calls();
        p.Set_Control(c.kind, c.value, "");
        EXPECT_EQ(rig.cameras.Calls(), std::vector<std::string>{c.call});
    }
    // A blue value in the shared state takes precedence over the camera's own, which is 30 after
    // the last row of the table. The red write must therefore carry 61.
    rig.state.control_values.wb_blue = 61;
    rig.cameras.Clear_Calls();
    p.Set_Control(Kind::White_Balance_Red, 21, "");
    EXPECT_EQ(rig.cameras.Calls(), std::vector<std::string>{"set White_Balance_Component 61 21"});

    // Writes that do nothing, and the fall-through.
    rig.cameras.Clear_Calls();
    // These kinds are accepted and ignored without a library call, so callers may pass them
    // freely. A number that is not known at all, such as 950002 below, throws instead of being
    // ignored.
    for (int kind : {Kind::Auto_Gain, Korvinex::Control_Not_Available, 2021072801}) p.Set_Control(kind, 1, "");
    EXPECT_TRUE(rig.cameras.Calls().empty());
    EXPECT_EQ(Error_Of([&] { p.Set_Control(950002, 1, "Flip"); }), "Unable to set camera control, fall-through");

    // A refused write names its kind.
    rig.cameras.Change(2, [](Fake_Uvc_Device& d) { d.controls[Libuvc_Control::Gain].set_error = UVC_ERROR_PIPE; });
    // The message gives the kind's number, 1002 for Kind::Gain, and not the generic number 4 that
    // maps to it.
    EXPECT_EQ(Error_Of([&] { p.Set_Control(Kind::Gain, 5, ""); }),
              "Unable to set camera control number: 1002, " + Uvc_Text(UVC_ERROR_PIPE));
}

// Switching on tries modes 2, 4 and 8 in that order and stops at the first one the camera accepts;
// only when all three are refused is the error raised. Switching off has a single mode, 1, and no
// fallback. Any flag other than 0 and 1 is turned down before the camera is touched.
TEST(Libuvc_Controls, AutomaticExposureTriesTheModesInTurn) {
    struct Case {
        const char* name;
        int on;
        std::set<int64_t> refused;
        std::vector<std::string> calls;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"auto, first mode", 1, {}, {"set Ae_Mode 2"}, "(no error)"},
        {"auto, third mode", 1, {2, 4}, {"set Ae_Mode 2", "set Ae_Mode 4", "set Ae_Mode 8"}, "(no error)"},
        {"auto refused",
         1,
         {2, 4, 8},
         {"set Ae_Mode 2", "set Ae_Mode 4", "set Ae_Mode 8"},
         "Unable to set auto exposure mode, " + Uvc_Text(UVC_ERROR_PIPE)},
        {"manual, the exposure set again", 0, {}, {"set Ae_Mode 1", "set Exposure_Abs 420"}, "(no error)"},
        {"manual refused", 0, {1}, {"set Ae_Mode 1"}, "Unable to set auto exposure mode, " + Uvc_Text(UVC_ERROR_PIPE)},
        {"bad flag", 2, {}, {}, "Invalid exposure flag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Uvc_Device camera = Uvc_Camera(2, "Cam");
        camera.controls[Libuvc_Control::Ae_Mode].refused = c.refused;
        Uvc_Rig rig({camera});
        libuvc_Processor& p = rig.Open();
        // Returning to manual must send this exposure again, right after the mode. When mode 1 is
        // refused the exposure is not sent, as the call list of that row shows.
        rig.state.exposure = 420;
        int64_t d, lo, hi;
        int flag;
        // Done before the log is cleared, so that nothing it does is counted among the calls of
        // the mode change.
        ASSERT_TRUE(p.Discover_Exposure_Range(d, lo, hi, flag));
        rig.cameras.Clear_Calls();
        EXPECT_EQ(Error_Of([&] { p.Set_Control(Kind::Auto_Exposure, c.on, ""); }), c.error);
        EXPECT_EQ(rig.cameras.Calls(), c.calls);
    }
}

// The kind is chosen by which automatic control reads as on, not by which one exists. In the
// second row the camera has both, but the temperature one is off, so the component one is written.
// With neither on, the write goes to the temperature kind as a last resort.
TEST(Libuvc_Controls, AutomaticWhiteBalanceOfTheKindTheCameraHas) {
    using C = Libuvc_Control;
    struct Case {
        const char* name;
        std::map<C, Fake_Uvc_Control> controls;
        // This also serves as the expected availability: the automatic mode is offered only when
        // one of the two kinds reads as on.
        bool on;
        std::string call;
    };
    const std::vector<Case> cases = {
        {"temperature kind on", {{C::White_Balance_Temperature_Auto, {0, 1, 1, 1}}}, true,
         "set White_Balance_Temperature_Auto 0"},
        {"component kind on",
         {{C::White_Balance_Temperature_Auto, {0, 1, 0, 0}}, {C::White_Balance_Component_Auto, {0, 1, 1, 1}}},
         true,
         "set White_Balance_Component_Auto 0"},
        {"neither on: the temperature kind", {{C::White_Balance_Component_Auto, {0, 1, 0, 0}}}, false,
         "set White_Balance_Temperature_Auto 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Uvc_Device camera = Uvc_Camera(2, "Cam");
        for (const auto& [control, value] : c.controls) camera.controls[control] = value;
        Uvc_Rig rig({camera});
        libuvc_Processor& p = rig.Open();
        // Is_Control_Enabled says yes to generic number 47 in every row, including the one where
        // Is_Control_Available says no; the two answers are not interchangeable.
        EXPECT_TRUE(p.Is_Control_Enabled(47));
        EXPECT_EQ(p.Is_Control_Available(p.Map_Control_Id(47)), c.on);
        rig.cameras.Clear_Calls();
        // The error is caught and kept, because the write in the last row fails and the call log
        // has to be compared all the same.
        const std::string error = Error_Of([&] { p.Set_Control(Kind::Auto_White_Balance, 0, ""); });
        EXPECT_EQ(rig.cameras.Calls(), std::vector<std::string>{c.call});
        // Picks the row whose camera lacks the temperature control altogether. The write to it is
        // refused, and the message has no text of the processor's own in front.
        if (!c.on && c.controls.count(C::White_Balance_Temperature_Auto) == 0) {
            EXPECT_EQ(error, Uvc_Text(UVC_ERROR_PIPE)) << "libuvc's text alone";
        }
    }
    Uvc_Rig rig({Uvc_Camera(2, "Cam")});
    libuvc_Processor& p = rig.Open();
    EXPECT_EQ(Error_Of([&] { p.Set_Control(Kind::Auto_White_Balance, 3, ""); }), "Invalid white balance flag");
}

TEST(Libuvc_Controls, FeaturesAvailableByFormat) {
    struct Case {
        std::string fourcc;
        bool yuyv_features;   // 1016, 1017
        bool feature_1019;
        bool feature_1020;
    };
    // Raw Bayer and 16-bit formats get none of these features. Features 1016 and 1017 are for YUY2
    // alone: MJPG, although a colour format too, does not get them.
    for (const Case& c : std::vector<Case>{{"Y800", false, true, true},
                                           {"YUY2", true, true, true},
                                           {"MJPG", false, true, true},
                                           {"BY8 ", false, false, false},
                                           {"Y16 ", false, false, false}}) {
        SCOPED_TRACE(c.fourcc);
        Uvc_Rig rig({Uvc_Camera(2, "Cam", c.fourcc)});
        libuvc_Processor& p = rig.Open();
        EXPECT_EQ(p.Is_Control_Available(p.Map_Control_Id(36)), c.yuyv_features);
        EXPECT_EQ(p.Is_Control_Available(p.Map_Control_Id(37)), c.yuyv_features);
        // The generic numbers run the other way round from the features here: 55 leads to 1019 and
        // 54 to 1020.
        EXPECT_EQ(p.Is_Control_Available(p.Map_Control_Id(55)), c.feature_1019);
        EXPECT_EQ(p.Is_Control_Available(p.Map_Control_Id(54)), c.feature_1020);
        EXPECT_TRUE(p.Is_Control_Available(p.Map_Control_Id(41))) << "flip";
        // This number is used as a kind directly, without Map_Control_Id. Its availability follows
        // Needs_Debayer, so it is offered for YUY2, BY8 and MJPG and not for the two grey formats.
        EXPECT_EQ(p.Is_Control_Available(2021072801), p.Needs_Debayer());
    }
}

// ---- Exposure and the frame timeout.

TEST(Libuvc_Exposure, TheFrameTimeoutCoversLongExposures) {
    struct Case {
        const char* name;
        int long_mode;
        int64_t exposure;  // 100 µs units
        int64_t timeout_us;
        std::string error;
    };
    // With long exposures on, the timeout is the exposure plus 8 s: 100000 units of 100 µs are 10
    // s, giving 18 s. An hour is 3600000000 µs, and with 8000000 more it passes the 2147483647 of
    // a signed 32-bit integer, so the sum needs 64 bits. With the mode off the timeout stays at 5
    // s whatever the exposure, and a negative exposure throws and leaves it there.
    const std::vector<Case> cases = {
        {"short exposures", 0, 100000, 5000000, "(no error)"},
        {"10 s", 1, 100000, 18000000, "(no error)"},
        {"an hour, past 32 bits of microseconds", 1, 36000000, 3608000000LL, "(no error)"},
        {"negative", 1, -5, 5000000, "Integer overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Uvc_Rig rig({Uvc_Camera(2, "Cam")});
        libuvc_Processor& p = rig.Open();
        // The mode comes before the exposure, because Set_Exposure works out the timeout according
        // to it.
        p.Set_Long_Exposure_Mode(c.long_mode);
        rig.state.exposure = c.exposure;
        rig.cameras.Clear_Calls();
        EXPECT_EQ(Error_Of([&] { p.Set_Exposure(c.exposure); }), c.error);
        EXPECT_EQ(p.Frame_Timeout_Us(), c.timeout_us);
        if (c.exposure >= 0) {
            EXPECT_EQ(rig.cameras.Count("set Exposure_Abs " + std::to_string(c.exposure)), 1);
        }
    }
    // A refused exposure still sets the timeout, then says so.
    Fake_Uvc_Device camera = Uvc_Camera(2, "Cam");
    camera.controls[Libuvc_Control::Exposure_Abs].set_error = UVC_ERROR_PIPE;
    Uvc_Rig rig({camera});
    libuvc_Processor& p = rig.Open();
    p.Set_Long_Exposure_Mode(1);
    // 20000 units are 2 s, so the timeout must become 2 + 8 = 10 s even though the camera refuses
    // the write.
    rig.state.exposure = 20000;
    EXPECT_EQ(Error_Of([&] { p.Set_Exposure(20000); }),
              "Unable to set camera control: Exposure, " + Uvc_Text(UVC_ERROR_PIPE));
    EXPECT_EQ(p.Frame_Timeout_Us(), 10000000);
}

// ---- Frames.

TEST(Libuvc_Frames, CopiesWholeFramesBoundedByTheEnginesBuffer) {
    const uint16_t w = 8;
    const uint16_t h = 4;
    struct Case {
        std::string fourcc;
        int32_t code;
        std::size_t delivered;  // bytes the camera sends
        std::string error;
    };
    // A frame here is 8 x 4 = 32 pixels. BY8 delivers 132 bytes, of which the first 32 are kept;
    // YUY2 needs 64, and 63 are refused as incomplete. A long frame is thus cut to size, while a
    // short one is an error and not a partly filled picture.
    const std::vector<Case> cases = {
        {"Y800", 50000, w * h, "(no error)"},
        {"BY8 ", 50009, w * h + 100, "(no error)"},  // more than a frame: the frame is kept
        {"YUY2", 50001, w * h * 2, "(no error)"},
        {"YUY2", 50001, w * h * 2 - 1, "Incomplete frame from the camera (63 of 64 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourcc + " " + std::to_string(c.delivered));
        std::vector<uint8_t> frame(c.delivered);
        // Steps of 7 modulo 256 repeat no value within 256 bytes, and the longest frame has 132,
        // so a copy from a wrong offset cannot match by chance.
        for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + 1);
        Fake_Uvc_Device camera = Uvc_Camera(2, "Cam", c.fourcc, {{w, h}});
        kvx_test::Repeat_Uvc_Frame(camera, frame);
        Uvc_Rig rig({camera});
        libuvc_Processor& p = rig.Open();
        rig.Stream();
        // Exactly the engine's buffer: a write past it shows under the sanitizer.
        std::vector<uint8_t> room(Korvinex::Uvc_Fetch_Bytes(c.code, w, h), 0);
        EXPECT_EQ(Error_Of([&] { p.Fetch_Frame_8(room.data()); }), c.error);
        if (c.error == "(no error)") {
            EXPECT_TRUE(std::equal(room.begin(), room.end(), frame.begin()));
            EXPECT_FALSE(p.Take_No_Frame());
        }
    }
}

// The library hands out the newest frame: gaps in its frame numbers are
// the frames that came while the capture thread was busy. A new stream
// numbers its frames from 0 again.
TEST(Libuvc_Frames, GapsInTheFrameNumbersAreDroppedFrames) {
    Fake_Uvc_Device camera = Uvc_Camera(2, "Cam", "Y800", {{8, 4}});
    // Each entry is the number of frames lost before the one delivered. Numbered from 0, the
    // frames fetched are 0, 3, 4, 10 and 11.
    camera.dropped_before = {0, 2, 0, 5};
    Uvc_Rig rig({camera});
    libuvc_Processor& p = rig.Open();
    rig.Stream();
    std::vector<uint8_t> room(8 * 4);
    std::vector<int> counts;
    for (int i = 0; i < 5; ++i) {
        p.Fetch_Frame_8(room.data());
        counts.push_back(p.Get_Dropped_Frames(0));
    }
    // The count is a running total and not the loss of the latest fetch: 0, then 2, still 2, then
    // 2 + 5 = 7, and 7 again once the list of gaps is used up.
    EXPECT_EQ(counts, (std::vector<int>{0, 2, 2, 7, 7}));
    p.Stop_Streaming();
    p.Start_Streaming();
    p.Fetch_Frame_8(room.data());
    // The total survives the restart, but the last frame number must not: the new stream begins at
    // 0 again, and its first frame has nothing before it to compare with. The fake then repeats
    // its gaps, so the next fetch adds 2 and gives 9.
    EXPECT_EQ(p.Get_Dropped_Frames(0), 7) << "no gap between two streams";
    p.Fetch_Frame_8(room.data());
    EXPECT_EQ(p.Get_Dropped_Frames(0), 9);
}

TEST(Libuvc_Frames, MjpegFramesAreDecodedInTheOutputsByteOrder) {
    const int w = 32;
    const int h = 16;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    // One flat colour with three clearly different components: the first byte of a decoded pixel
    // tells the byte order, 10 for blue first and 230 for red first, while green stays in the
    // middle in both.
    for (int i = 0; i < w * h; ++i) {
        rgb[3 * i] = 230;
        rgb[3 * i + 1] = 40;
        rgb[3 * i + 2] = 10;
    }
    const std::vector<uint8_t> jpeg = kvx_test::Encode_Jpeg(rgb, w, h, TJSAMP_444, 95);
    for (const auto& [output_format, first] : std::vector<std::pair<int, int>>{{0, 10}, {3, 230}}) {
        SCOPED_TRACE(output_format);
        Fake_Uvc_Device camera = Uvc_Camera(2, "Cam", "MJPG", {{w, h}});
        kvx_test::Repeat_Uvc_Frame(camera, jpeg);
        Uvc_Rig rig({camera});
        rig.state.output_format = output_format;
        libuvc_Processor& p = rig.Open();
        rig.Stream();
        std::vector<uint8_t> room(Korvinex::Uvc_Fetch_Bytes(50003, w, h), 0);
        p.Fetch_Frame_8(room.data());
        // Looks at column 4 of row 8, well inside the picture. JPEG is lossy, so the values are
        // compared with a tolerance of 8, far less than the distance between the components.
        EXPECT_NEAR(room[(8 * w + 4) * 3], first, 8);
        EXPECT_NEAR(room[(8 * w + 4) * 3 + 1], 40, 8);
    }
}

TEST(Libuvc_Frames, Y16SamplesWithTheLevelsOfSixteenBits) {
    // Samples past a 12-bit ADC's range.
    std::vector<uint8_t> frame(8 * 4 * 2);
    // The samples run from 3000 to 3000 + 50 * 31 = 4550 and pass 4095, the top of 12 bits, from
    // sample 22 on. Each is stored low byte first: sample 1 is 3050, or 0x0BEA, stored as EA 0B.
    for (std::size_t i = 0; i < frame.size() / 2; ++i) {
        const uint16_t v = static_cast<uint16_t>(3000 + 50 * i);
        frame[2 * i] = v & 0xFF;
        frame[2 * i + 1] = v >> 8;
    }
    Fake_Uvc_Device camera = Uvc_Camera(2, "Cam", "Y16 ", {{8, 4}});
    kvx_test::Repeat_Uvc_Frame(camera, frame);
    Uvc_Rig rig({camera});
    libuvc_Processor& p = rig.Open();
    // Both start at 1, a value that neither fetch should produce, so levels that are never written
    // would be noticed.
    uint16_t brightest = 1;
    uint16_t dimmest = 1;
    p.Set_Level_Outputs(&brightest, &dimmest);
    rig.Stream();
    std::vector<uint16_t> room(8 * 4);
    p.Fetch_Frame_16(room.data());
    EXPECT_EQ(room[1], 3050) << "little-endian samples as delivered";
    EXPECT_EQ(brightest, 65535) << "the whole 16-bit range, not a 12-bit ADC's";
    EXPECT_EQ(dimmest, 0);
    // With the trim on, the levels become the brightest and dimmest samples of the frame itself,
    // 4550 and 3000, where before they were the ends of the 16-bit range.
    rig.state.endpoint_trim = true;
    p.Fetch_Frame_16(room.data());
    EXPECT_EQ(brightest, 3000 + 50 * 31);
    EXPECT_EQ(dimmest, 3000);
}

TEST(Libuvc_Frames, SoftwareControlsByFormat) {
    // The processor is given only a pointer to these tables, so they are declared ahead of the
    // rigs and outlive them.
    kvx_test::Lookup_Table_Store tables;
    const uint16_t w = 4;
    const uint16_t h = 2;
    struct Case {
        std::string fourcc;
        int32_t code;
        std::function<bool(std::size_t)> changed;  // which bytes the controls touch
    };
    // In YUY2 the even bytes are brightness and the odd ones colour, so a gain may touch only
    // every second byte. Y800 changes throughout, and a raw mosaic must pass untouched.
    const std::vector<Case> cases = {
        {"Y800", 50000, [](std::size_t) { return true; }},
        {"YUY2", 50001, [](std::size_t i) { return i % 2 == 0; }},
        {"BY8 ", 50009, [](std::size_t) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourcc);
        const std::size_t size = Korvinex::Uvc_Fetch_Bytes(c.code, w, h);
        Fake_Uvc_Device camera = Uvc_Camera(2, "Cam", c.fourcc, {{w, h}});
        // With each byte at 100, a gain of 2 moves any byte it is applied to, and the comparison
        // below can tell touched from untouched without knowing the exact result.
        kvx_test::Repeat_Uvc_Frame(camera, std::vector<uint8_t>(size, 100));
        Uvc_Rig rig({camera});
        libuvc_Processor& p = rig.Open();
        p.Set_Lookup_Tables(&tables.tables);
        rig.state.software_controls_saved = true;
        rig.state.software_gain = 2.0f;
        rig.Stream();
        std::vector<uint8_t> room(size, 0);
        p.Fetch_Frame_8(room.data());
        for (std::size_t i = 0; i < size; ++i) EXPECT_EQ(room[i] != 100, c.changed(i)) << "byte " << i;
    }
}

// No long exposure is set, so the timeout is the basic 5 s. In waits of a tenth of a second that
// is about 50 fetches. The bounds of 40 and 60 leave room for a slow machine, yet a loop that
// polls without waiting would go far beyond the upper one.
TEST(Libuvc_Frames, ATimeOutIsAnErrorAfterTheFrameTimeoutWithoutSpinning) {
    Fake_Uvc_Device camera = Uvc_Camera(2, "Cam");
    camera.hold_frames = true;
    Uvc_Rig rig({camera});
    libuvc_Processor& p = rig.Open();
    rig.Stream();
    std::vector<uint8_t> room(16 * 8 * 2, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Error_Of([&] { p.Fetch_Frame_8(room.data()); }),
              "Unable to get frame from the connected camera, " + Uvc_Text(UVC_ERROR_TIMEOUT));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 5s);
    EXPECT_LT(waited, 7s);
    // The wait was spent in the library's timed waits, a tenth of a second each.
    EXPECT_LE(rig.cameras.Frame_Fetches(), 60);
    EXPECT_GE(rig.cameras.Frame_Fetches(), 40);
}

// The fetch must notice the cleared running flag between its short waits and return without an
// error, long before the 5 s timeout. Because it does not throw, Take_No_Frame is the only sign
// that the buffer holds no new picture, and the caller has to ask it before using the buffer.
TEST(Libuvc_Frames, AStopEndsTheWaitWithoutAFrame) {
    Fake_Uvc_Device camera = Uvc_Camera(2, "Cam");
    camera.hold_frames = true;
    Uvc_Rig rig({camera});
    libuvc_Processor& p = rig.Open();
    rig.Stream();
    std::vector<uint8_t> room(16 * 8 * 2, 7);
    std::thread stop([&] {
        std::this_thread::sleep_for(200ms);
        rig.state.running = false;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(p.Fetch_Frame_8(room.data()));
    const auto waited = std::chrono::steady_clock::now() - start;
    // Joined before the checks, so the helper thread is finished with the shared state by the time
    // the camera is closed.
    stop.join();
    EXPECT_LT(waited, 1s);
    EXPECT_TRUE(p.Take_No_Frame());
    EXPECT_EQ(room, std::vector<uint8_t>(room.size(), 7)) << "the buffer keeps the last frame";
    // The close takes the lock the fetch held.
    p.Close_Camera();
    EXPECT_EQ(rig.cameras.Open_Handles(), 0);
}

// Runs one camera through the whole cycle of fetching, unplugging, closing, a reconnection that is
// too early and one that succeeds. The other camera has the same name, so the serial number has to
// tell them apart.
TEST(Libuvc_Frames, ACameraThatGoesMidStreamIsClosedCleanlyAndFoundAgain) {
    Fake_Uvc_Device camera = Uvc_Camera(2, "Cam");
    camera.serial = "SN-42";
    Fake_Uvc_Device other = Uvc_Camera(3, "Cam");  // the same model, another serial
    other.serial = "SN-7";
    Uvc_Rig rig({other, camera});
    libuvc_Processor& p = rig.Open(1);
    rig.Stream();
    std::vector<uint8_t> room(16 * 8 * 2, 0);
    p.Fetch_Frame_8(room.data());
    EXPECT_FALSE(p.Take_No_Frame());

    rig.cameras.Unplug_All();
    EXPECT_EQ(Error_Of([&] { p.Fetch_Frame_8(room.data()); }),
              "Unable to get frame from the connected camera, " + Uvc_Text(UVC_ERROR_INVALID_PARAM));
    // The stop fails on a stream that no longer runs; the camera is closed all the same.
    EXPECT_NO_THROW(p.Close_Camera());
    EXPECT_EQ(rig.cameras.Open_Handles(), 0);
    EXPECT_EQ(rig.cameras.Contexts(), 0);
    EXPECT_EQ(rig.cameras.Lists(), 0);
    EXPECT_EQ(rig.cameras.References(), 0);
    // The library context may only end after the camera handle is closed. The fake logs this text
    // when the order is wrong, which the counters above could not show, as they only see the final
    // state.
    EXPECT_EQ(rig.cameras.Count("exit with a camera open"), 0);

    // Not back yet: the reconnection says so.
    rig.cameras.Set_Devices({other});
    // A camera of the same model is plugged in, but with serial SN-7. Reporting that the device is
    // gone is right here; opening the lookalike would carry on with the wrong camera.
    EXPECT_EQ(Error_Of([&] { p.Reset_Connection(); }),
              "Unable to get the descriptor, " + Uvc_Text(UVC_ERROR_NO_DEVICE));
    // Plugged in again at another address, after the other camera.
    camera.address = 9;
    rig.cameras.Set_Devices({other, camera});
    // Set in the shared state only, not written to the camera, so the "set Gain 33" expected below
    // can come only from the reconnection restoring the settings.
    rig.state.control_values.gain = 33;
    rig.cameras.Clear_Calls();
    p.Reset_Connection();
    // Neither the old address 2 nor the other camera's 3 will do: the camera is recognised by its
    // serial at its new address.
    EXPECT_EQ(rig.cameras.Opened_Address(), 9);
    EXPECT_EQ(rig.cameras.Count("set Ae_Mode 1"), 1) << "the automatic exposure mode restored";
    EXPECT_EQ(rig.cameras.Count("set Gain 33"), 1);
    rig.Stream();
    p.Fetch_Frame_8(room.data());
    EXPECT_FALSE(p.Take_No_Frame());
}

// Index 1 stood for B when the cameras were counted. The new list is New, A, B, where position 1
// is A at address 2, and there is no new count before the reopening. The processor must therefore
// go by the camera it remembers and not by the position, and open address 3.
TEST(Libuvc_Lifecycle, ReopensTheSameCameraAfterTheCaptureThreadClosedIt) {
    Fake_Uvc_Device first = Uvc_Camera(2, "A");
    Fake_Uvc_Device second = Uvc_Camera(3, "B");
    Uvc_Rig rig({first, second});
    libuvc_Processor& p = rig.Open(1);
    p.Close_Camera();
    // A camera plugged in meanwhile comes first in the library's list.
    rig.cameras.Set_Devices({Uvc_Camera(1, "New"), first, second});
    p.Open_Camera(p.Get_Camera_Index());
    EXPECT_EQ(rig.cameras.Opened_Address(), 3);
}

// Here the set-up succeeds and only the start fails, which leaves a camera that is open but not
// streaming. Closing must skip the stop, yet still close the handle and end the context.
TEST(Libuvc_Lifecycle, CloseAfterAStreamThatFailedToStart) {
    Fake_Uvc_Device camera = Uvc_Camera(2, "Cam");
    camera.stream_start_error = UVC_ERROR_NO_MEM;
    Uvc_Rig rig({camera});
    libuvc_Processor& p = rig.Open();
    bool retry = true;
    p.Apply_Frame_Setup(retry);
    EXPECT_EQ(Error_Of([&] { p.Start_Streaming(); }), "Unable to start streaming, " + Uvc_Text(UVC_ERROR_NO_MEM));
    rig.cameras.Clear_Calls();
    p.Close_Camera();
    EXPECT_EQ(rig.cameras.Count("stream stop"), 0) << "nothing was streaming";
    EXPECT_EQ(rig.cameras.Count("close"), 1);
    EXPECT_EQ(rig.cameras.Open_Handles(), 0);
    EXPECT_EQ(rig.cameras.Contexts(), 0);
}

TEST(Libuvc_Lifecycle, StreamSetUpNegotiatesTheChosenFormatAndSize) {
    Fake_Uvc_Device camera = Uvc_Camera(2, "Cam", "YUY2", {{640, 480}, {320, 240}});
    camera.formats.push_back({"Y16 ", UVC_VS_FORMAT_UNCOMPRESSED, {{1280, 960}}});
    struct Case {
        const char* name;
        int failures;
        std::string error;
        int negotiations;
    };
    // One refused negotiation is tried again within the same call, and a second refusal is final,
    // so there are never more than two. The retry flag comes back false in all three rows, whether
    // the set-up succeeded or not.
    const std::vector<Case> cases = {
        {"first time", 0, "(no error)", 1},
        {"second time", 1, "(no error)", 2},
        {"refused twice", 2, "Unable to get the streaming format, " + Uvc_Text(UVC_ERROR_IO), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.stream_ctrl_failures = c.failures;
        Uvc_Rig rig({camera});
        // Chooses camera 0, its second format and that format's first size. The log must then name
        // GRAY16 at 1280x960, so a set-up that stayed with the YUY2 sizes would fail the count.
        rig.Open(0, 1, 0);
        rig.cameras.Clear_Calls();
        bool retry = true;
        EXPECT_EQ(Error_Of([&] { rig.processor->Apply_Frame_Setup(retry); }), c.error);
        EXPECT_FALSE(retry);
        EXPECT_EQ(rig.cameras.Count("stream ctrl GRAY16 1280x960 0"), c.negotiations);
        // A set-up that gives up must not leave a stream behind.
        EXPECT_EQ(rig.cameras.Open_Streams(), c.error == "(no error)" ? 1 : 0);
    }
    // A second set-up replaces the first stream.
    camera.stream_ctrl_failures = 0;
    Uvc_Rig rig({camera});
    rig.Open();
    rig.Stream();
    bool retry = false;
    // The first stream is still running when this set-up is asked for. It has to be closed on the
    // way, or two would be open at the end.
    rig.processor->Apply_Frame_Setup(retry);
    rig.processor->Start_Streaming();
    EXPECT_EQ(rig.cameras.Open_Streams(), 1);
}

// Debian's libuvc itself, on whatever this machine has: a count, or the
// library's own refusal when the machine has no USB.
TEST(Libuvc_System, CountsWithTheRealLibrary) {
    // Built without a fake, so the processor uses the installed libuvc.
    libuvc_Processor p;
    const std::string error = Error_Of([&] { p.Count_Cameras(); });
    if (error != "(no error)") {
        // Only the beginning of the message is compared, since the reason after it depends on the
        // machine. If the count succeeds, its value is left unchecked for the same reason.
        EXPECT_EQ(error.rfind("Unable to initialise the UVC library, ", 0), 0u) << error;
    }
}

}  // namespace
