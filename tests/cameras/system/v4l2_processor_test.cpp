// The V4L2 processor on the fake device set: listing and naming, formats,
// sizes and rates, stream set-up and buffers, fetching frames (what is
// copied, bounded by what the driver filled and the engine's room), the
// controls, reconnection by the port and closing.
#include "cameras/system/v4l2_processor.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "cameras/system/v4l2_test_support.h"
#include "support/error_text.h"
#include "capture/jpeg_fixture.h"
#include "capture/lookup_tables_fixture.h"
#include "capture/uvc_convert.h"
#include "support/joined_thread.h"
#include "support/log_capture.h"

namespace {

using namespace std::chrono_literals;
using Korvinex::v4l2_Processor;
using kvx_test::Fake_Device;
using kvx_test::Fake_Format;
using kvx_test::Fake_Size;
using kvx_test::Fake_V4l2;
using kvx_test::V4l2_Camera;
using kvx_test::V4l2_Rig;

using kvx_test::Error_Of;

// ---- Listing and naming.

TEST(V4l2_Listing, CountsAndNamesTheNodesThatCapture) {
    // Lists no capture format at all, so it must not be counted.
    Fake_Device no_formats = V4l2_Camera(2, "Metadata", "usb-1");
    no_formats.formats.clear();
    Fake_Device locked = V4l2_Camera(5, "Locked", "usb-2");
    locked.open_errno = EACCES;
    // Its format listing ends in EACCES. Such a node is counted all the same, but a waiting text
    // stands in for its card name.
    Fake_Device starting = V4l2_Camera(9, "Starting", "usb-3");
    starting.format_end_errno = EACCES;
    struct Case {
        const char* name;
        std::vector<Fake_Device> devices;
        std::vector<std::string> names;
    };
    // A name ends at the first colon followed by a space: "Astro: Cam: Mono" gives "Astro", while
    // "Odd:name" stays whole. The card field of a V4L2 capability holds 32 bytes, so 40 letters
    // come back as 32 and the reader must not count on a terminating zero. Nodes 0 to 63 are
    // tried, which leaves out node 64.
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"four among the 64 nodes, named before the first colon and space",
         {V4l2_Camera(0, "HD Webcam C270: HD Webcam C270", "usb-a"), V4l2_Camera(3, "USB2.0 Grabber", "usb-b"),
          V4l2_Camera(17, "Astro: Cam: Mono", "usb-c"), V4l2_Camera(63, "Odd:name", "usb-d")},
         {"HD Webcam C270", "USB2.0 Grabber", "Astro", "Odd:name"}},
        {"a node without capture formats and one that does not open are skipped",
         {no_formats, locked, V4l2_Camera(7, "Kept", "usb-e")},
         {"Kept"}},
        {"a card text that fills its field is read to the field's end",
         {V4l2_Camera(1, std::string(40, 'C'), "usb-f")},
         {std::string(32, 'C')}},
        {"a device still starting up", {starting}, {"v4l2 Camera Initialising (Please Wait)"}},
        {"a node past the 64 is not looked at", {V4l2_Camera(64, "Far", "usb-g")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_V4l2 devices(c.devices);
        // The processor works on this very device set, so later changes to the set are seen by it;
        // the set is declared first and so outlives it.
        v4l2_Processor p(devices);
        ASSERT_EQ(p.Count_Cameras(), c.names.size());
        std::vector<std::string> names;
        for (size_t i = 0; i < c.names.size(); ++i) names.push_back(p.Get_Camera_Name(static_cast<int>(i)));
        EXPECT_EQ(names, c.names);
        // The count tries all 64 nodes once, and every name asked for tries them all again: four
        // cameras make 64 * 5 = 320 opens, none makes 64. Opens that fail are in the number too.
        EXPECT_EQ(devices.Count_Prefix("open /dev/video"), 64 * static_cast<int>(1 + c.names.size()));
        EXPECT_EQ(devices.Open_Descriptors(), 0) << "every node looked at is closed again";
    }
}

// An index is refused before anything was counted, when it is negative or past the count, and when
// its camera has gone since the count.
TEST(V4l2_Listing, IndexErrorsAndUnpluggedDevices) {
    Fake_V4l2 devices({V4l2_Camera(0, "One", "usb-1"), V4l2_Camera(1, "Two", "usb-2")});
    v4l2_Processor p(devices);
    EXPECT_EQ(Error_Of([&] { p.Get_Camera_Name(0); }), "No V4L2 cameras found") << "nothing counted yet";
    ASSERT_EQ(p.Count_Cameras(), 2);
    EXPECT_EQ(Error_Of([&] { p.Get_Camera_Name(2); }), "Internal error in the V4L2 subsystem");
    EXPECT_EQ(Error_Of([&] { p.Open_Camera(-1); }), "Internal error in the V4L2 subsystem");
    // One unplugged between the count and the names.
    devices.Set_Devices({V4l2_Camera(0, "One", "usb-1")});
    // Naming looks at the nodes again instead of answering from the count, which is still 2 here.
    // Index 1 is therefore within the count but finds no camera.
    EXPECT_EQ(p.Get_Camera_Name(0), "One");
    EXPECT_EQ(Error_Of([&] { p.Get_Camera_Name(1); }), "Internal error in the V4L2 subsystem");
}

// ---- Opening and capabilities.

TEST(V4l2_Opening, OpensTheNamedNodeAndChecksItsCapabilities) {
    struct Case {
        const char* name;
        uint32_t capabilities;
        int querycap_errno;
        std::string error;
    };
    // Both flags are needed. Read and write access does not stand in for streaming, and each
    // missing flag has its own message.
    const std::vector<Case> cases = {
        {"capture and streaming", V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, 0, "(no error)"},
        {"no capture", V4L2_CAP_STREAMING, 0, "Camera does not support video capture"},
        {"no streaming", V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE, 0, "Camera does not support video streaming"},
        {"query fails", 0, EIO, std::string("Unable to query the camera: ") + std::strerror(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Device camera = V4l2_Camera(4, "Cam: x", "usb-1");
        // Listing and opening do not look at these flags: a camera without capture or streaming
        // still gets its index and opens, and only Query_Capabilities refuses it.
        camera.capabilities = c.capabilities;
        // The camera under test sits at node 4 but has index 1, since indices count the cameras
        // found and not the node numbers.
        Fake_V4l2 devices({V4l2_Camera(1, "Other", "usb-0"), camera});
        v4l2_Processor p(devices);
        p.Count_Cameras();
        p.Get_Camera_Name(1);
        p.Open_Camera(1);
        EXPECT_EQ(p.Get_Camera_Name(), "Cam");
        EXPECT_EQ(p.Get_Device_Path(), "/dev/video4");
        // Set only once the camera is open, so that the failure falls on Query_Capabilities and
        // not on the listing before it.
        devices.Change(4, [&](Fake_Device& d) { d.querycap_errno = c.querycap_errno; });
        EXPECT_EQ(Error_Of([&] { p.Query_Capabilities(); }), c.error);
        // Closing has to work after a refused query as well, and must leave no descriptor open in
        // either case.
        p.Close_Camera();
        EXPECT_EQ(devices.Open_Descriptors(), 0);
    }
}

TEST(V4l2_Opening, AFailedOpenNamesTheSystemError) {
    Fake_V4l2 devices({V4l2_Camera(0, "Cam", "usb-1")});
    v4l2_Processor p(devices);
    p.Count_Cameras();
    p.Get_Camera_Name(0);
    // The node opens while it is counted and named and turns busy only afterwards, so the error
    // comes from Open_Camera itself.
    devices.Change(0, [](Fake_Device& d) { d.open_errno = EBUSY; });
    const std::string expected = std::string("Cannot open camera: ") + std::strerror(EBUSY);
    EXPECT_EQ(Error_Of([&] { p.Open_Camera(0); }), expected);
    // The text thrown is also kept, for callers that ask after the exception is gone.
    EXPECT_EQ(p.Get_Last_Error(), expected);
}

// ---- Formats, sizes and rates.

TEST(V4l2_Formats, EveryFourccHasItsCode) {
    // The two JPEG fourccs share code 50003. NV12 and H.264 have no code of their own and both get
    // 429496700, so that number does not identify a format.
    const std::vector<std::pair<uint32_t, int32_t>> cases = {
        {V4L2_PIX_FMT_GREY, 50000},   {V4L2_PIX_FMT_YUYV, 50001},   {V4L2_PIX_FMT_YUV420, 50002},
        {V4L2_PIX_FMT_MJPEG, 50003},  {V4L2_PIX_FMT_JPEG, 50003},   {V4L2_PIX_FMT_SRGGB8, 50005},
        {V4L2_PIX_FMT_SGBRG8, 50006}, {V4L2_PIX_FMT_SGRBG8, 50007}, {V4L2_PIX_FMT_SBGGR8, 50008},
        {V4L2_PIX_FMT_Y16, 50010},    {V4L2_PIX_FMT_RGB565, 50011}, {V4L2_PIX_FMT_NV12, 429496700},
        {V4L2_PIX_FMT_H264, 429496700},
    };
    for (const auto& [fourcc, code] : cases) EXPECT_EQ(Korvinex::V4l2_Format_Code(fourcc), code) << fourcc;
}

TEST(V4l2_Formats, ListsTheFormatsAndDropsTheGuidDescriptionOnce) {
    Fake_Device camera = V4l2_Camera(0, "Cam", "usb-1");
    Fake_Format mjpeg{V4L2_PIX_FMT_MJPEG, "Motion-JPEG", true, camera.formats[0].sizes};
    // The description is 31 characters long, all that the 32-byte field of the V4L2 listing can
    // hold beside its terminating zero. The entry is known by this text, not by its fourcc.
    Fake_Format guid{V4L2_PIX_FMT_NV12, "70323159-0000-0010-8000-00aa003", false, {}};
    Fake_Format h264{V4L2_PIX_FMT_H264, "H.264", true, {}};
    // The GUID entry appears twice, and both times it is left out. Of five entries three remain
    // and move up: Motion-JPEG becomes index 1 and H.264 index 2.
    camera.formats = {camera.formats[0], guid, mjpeg, guid, h264};
    V4l2_Rig rig({camera});
    v4l2_Processor& p = rig.Open();
    ASSERT_EQ(p.Get_Format_Count(), 3);
    EXPECT_EQ(p.Get_Format_Name(0), "Uncompressed");
    EXPECT_EQ(p.Get_Format_Label(1), "Motion-JPEG");
    // The name comes from the compressed flag and the label from the driver's description.
    EXPECT_EQ(p.Get_Format_Name(1), "Compressed");
    EXPECT_EQ(p.Get_Format_Code(1), 50003);
    EXPECT_EQ(p.Get_Format_Code(2), 429496700) << "listed, refused later by the engine";

    // Nothing left once the GUID format is dropped.
    Fake_Device bare = V4l2_Camera(0, "Cam", "usb-1");
    bare.formats = {guid};
    // Opened step by step, as the rig's Open already goes through the format discovery and would
    // throw before the check. A camera with only the GUID format is still counted and opened.
    V4l2_Rig none({bare});
    none.processor->Count_Cameras();
    none.processor->Get_Camera_Name(0);
    none.processor->Open_Camera(0);
    // Only the start of the message is compared; the system's error text follows it.
    EXPECT_EQ(Error_Of([&] { none.processor->Discover_Pixel_Formats(); }).rfind("No camera pixel formats found: ", 0), 0u);
}

TEST(V4l2_Formats, SizesFromDiscreteAndStepwiseListings) {
    struct Case {
        const char* name;
        std::vector<Fake_Size> sizes;
        std::vector<std::pair<int, int>> rows;
        std::pair<int, int> largest;
        std::string error;
    };
    // For a stepwise listing the width and height given here are expected back as the first row.
    Fake_Size step;
    step.type = V4L2_FRMSIZE_TYPE_STEPWISE;
    step.width = 1280;
    step.height = 1024;
    Fake_Size continuous = step;
    continuous.type = V4L2_FRMSIZE_TYPE_CONTINUOUS;
    // The largest size is taken for each side on its own: 640 x 480 and 320 x 960 give 640 x 960,
    // a size the camera does not list. Sizes are handed out as 16-bit numbers, so 70000 is
    // dropped; cut to 16 bits it would turn into 4464. An empty listing reports EINVAL, the errno
    // with which a V4L2 listing ends.
    const std::vector<Case> cases = {
        {"discrete", {{V4L2_FRMSIZE_TYPE_DISCRETE, 640, 480, {}}, {V4L2_FRMSIZE_TYPE_DISCRETE, 320, 960, {}}},
         {{640, 480}, {320, 960}}, {640, 960}, ""},
        {"stepwise adds 640 x 480", {step}, {{1280, 1024}, {640, 480}}, {1280, 1024}, ""},
        {"a size too large for the frame geometry is left out",
         {{V4L2_FRMSIZE_TYPE_DISCRETE, 70000, 480, {}}, {V4L2_FRMSIZE_TYPE_DISCRETE, 32, 16, {}}},
         {{32, 16}}, {32, 16}, ""},
        {"continuous", {continuous}, {}, {0, 0}, "Unsupported resolution mode"},
        {"none", {}, {}, {0, 0}, std::string("No camera resolution formats found: ") + std::strerror(EINVAL)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Device camera = V4l2_Camera(0, "Cam", "usb-1");
        camera.formats[0].sizes = c.sizes;
        Fake_V4l2 devices({camera});
        v4l2_Processor p(devices);
        p.Count_Cameras();
        p.Get_Camera_Name(0);
        p.Open_Camera(0);
        p.Discover_Pixel_Formats();
        p.Select_Pixel_Format(0);
        const std::string error = Error_Of([&] { p.Discover_Resolutions(); });
        // After a refused listing there are no rows to compare, so the case ends with its message.
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        std::vector<std::pair<int, int>> rows;
        for (int i = 0; i < p.Get_Resolution_Count(); ++i) {
            uint16_t w = 0;
            uint16_t h = 0;
            p.Get_Resolution(w, h, i);
            rows.emplace_back(w, h);
        }
        EXPECT_EQ(rows, c.rows);
        // The 1 x 1 asked for here is not a listed size. The maximum read next must still come
        // from the listing and not from this request.
        p.Set_Frame_Size(1, 1, 1);
        uint16_t w = 0;
        uint16_t h = 0;
        p.Get_Max_Frame_Size(w, h);
        EXPECT_EQ(std::make_pair(int{w}, int{h}), c.largest);
    }
}

// V4L2 gives the seconds per frame as a fraction, so the rate is the denominator divided by the
// numerator. The test checks both the rate answered and the interval that reaches the driver.
TEST(V4l2_Formats, FrameRateAndTheIntervalHandedToTheDriver) {
    struct Case {
        const char* name;
        std::vector<v4l2_fract> intervals;
        bool stepwise;
        int rate;
        v4l2_fract chosen;
    };
    // The shortest interval wins: 2/15 is 7.5 frames a second and loses to 1/60. An interval of
    // 0/30 would divide by zero and is passed over, which leaves 1/5. Without discrete intervals
    // the rate is 9999; a stepwise listing still sends 1/25 to the driver, an empty one leaves
    // 0/0.
    const std::vector<Case> cases = {
        {"1/30 and 1/15", {{1, 30}, {1, 15}}, false, 30, {1, 30}},
        {"2/15 and 1/60", {{2, 15}, {1, 60}}, false, 60, {1, 60}},
        {"a zero interval is passed over", {{0, 30}, {1, 5}}, false, 5, {1, 5}},
        {"stepwise", {}, true, 9999, {1, 25}},
        {"none", {}, false, 9999, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Device camera = V4l2_Camera(0, "Cam", "usb-1");
        camera.formats[0].sizes[0].intervals = c.intervals;
        camera.formats[0].sizes[0].stepwise_intervals = c.stepwise;
        V4l2_Rig rig({camera});
        v4l2_Processor& p = rig.Open();
        EXPECT_EQ(p.Query_Frame_Rates(), c.rate);
        bool retry = false;
        p.Apply_Frame_Setup(retry);
        const v4l2_fract set = rig.devices.Interval_Set(0);
        EXPECT_EQ(set.numerator, c.chosen.numerator);
        EXPECT_EQ(set.denominator, c.chosen.denominator);
    }
    // Nothing has been opened and no size set here, and the rate query depends on a size.
    Fake_V4l2 devices({V4l2_Camera(0, "Cam", "usb-1")});
    v4l2_Processor p(devices);
    EXPECT_EQ(Error_Of([&] { p.Query_Frame_Rates(); }), "Output size not initialised");
}

// ---- Stream set-up.

TEST(V4l2_Setup, FailuresOfTheFormatAndIntervalSteps) {
    {
        Fake_Device camera = V4l2_Camera(0, "Cam", "usb-1", V4L2_PIX_FMT_YUYV, 640, 480);
        // The fake answers a request for 640 x 480 with 320 x 240. A V4L2 driver may adjust a size
        // without failing the call, so the answer has to be compared with the request.
        camera.halve_size = true;
        V4l2_Rig rig({camera});
        rig.Open();
        bool retry = false;
        // A driver that changes the size would deliver frames larger or
        // smaller than the engine's buffers: refused.
        EXPECT_EQ(Error_Of([&] { rig.processor->Apply_Frame_Setup(retry); }),
                  "Critical initialisation error #1: The camera gives 320 x 240 YUYV frames instead of 640 x 480 YUYV");
        // With retry left false the error is final, unlike the interval failure below.
        EXPECT_FALSE(retry);
    }
    {
        Fake_Device camera = V4l2_Camera(0, "Cam", "usb-1");
        // ENOTTY is what a driver without frame interval support answers. The size has been
        // accepted by then, so streaming is still possible and retry tells the caller so.
        camera.s_parm_errno = ENOTTY;
        V4l2_Rig rig({camera});
        rig.Open();
        bool retry = false;
        EXPECT_EQ(Error_Of([&] { rig.processor->Apply_Frame_Setup(retry); }),
                  std::string("Critical initialisation error #3: ") + std::strerror(ENOTTY));
        EXPECT_TRUE(retry) << "a capture card may stream without it";
    }
}

TEST(V4l2_Setup, BufferCountsAskedAndGranted) {
    // One request for buffers: the count asked through the capture state, the most the driver
    // grants, the buffers then mapped, and the count left in the state.
    struct Case {
        const char* name;
        int asked;
        uint32_t driver_most;
        uint32_t mapped;
        bool warning;
        int32_t stored;
        std::vector<std::string> requests;
        std::string error;
    };
    // Whenever the first request yields one buffer or none, a second one for a single buffer
    // follows, and success with one buffer raises the warning. That is why asking for 1 shows two
    // requests. Counts of 43 and -1 are replaced by 32, in the state too, while a smaller grant
    // leaves the state alone: 8 asked and 3 granted keeps 8.
    const std::vector<Case> cases = {
        {"several", 4, 32, 4, false, 4, {"REQBUFS 4"}, ""},
        {"the driver grants fewer", 8, 3, 3, false, 8, {"REQBUFS 8"}, ""},
        {"the driver grants one", 8, 1, 1, true, 8, {"REQBUFS 8", "REQBUFS 1"}, ""},
        {"none asked: one buffer", 0, 32, 1, true, 0, {"REQBUFS 0", "REQBUFS 1"}, ""},
        {"one asked", 1, 32, 1, true, 1, {"REQBUFS 1", "REQBUFS 1"}, ""},
        {"too many asked", 43, 64, 32, false, 32, {"REQBUFS 32"}, ""},
        {"a negative count", -1, 64, 32, false, 32, {"REQBUFS 32"}, ""},
        {"the driver grants none", 4, 0, 0, false, 4, {"REQBUFS 4", "REQBUFS 1"},
         "Buffer Error #2: The camera gave no buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Device camera = V4l2_Camera(0, "Cam", "usb-1");
        camera.max_buffers = c.driver_most;
        V4l2_Rig rig({camera});
        rig.Open();
        rig.state.transfer_buffers = c.asked;
        bool retry = false;
        rig.processor->Apply_Frame_Setup(retry);
        // Drops the calls made while opening and setting up, so that only the requests of
        // Init_Transfer_Buffers are compared.
        rig.devices.Clear_Calls();
        bool warning = false;
        std::string text;
        const std::string error = Error_Of([&] { rig.processor->Init_Transfer_Buffers(warning, text); });
        EXPECT_EQ(error, c.error.empty() ? "(no error)" : c.error);
        std::vector<std::string> requests;
        for (const std::string& call : rig.devices.Calls())
            if (call.rfind("REQBUFS", 0) == 0) requests.push_back(call);
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(rig.state.transfer_buffers.load(), c.stored);
        EXPECT_EQ(rig.devices.Mapped_Buffers(), static_cast<int>(c.mapped));
        EXPECT_EQ(rig.devices.Queued(0), static_cast<int>(c.mapped)) << "every mapped buffer is queued";
        // The warning and its text mean something only when the buffers were set up. In the
        // failing case nothing is mapped or queued, as checked above.
        if (!c.error.empty()) continue;
        EXPECT_EQ(warning, c.warning);
        // The text opens with the alert exactly when the warning is raised.
        EXPECT_EQ(text.rfind("Camera Connection Alert", 0) == 0, c.warning);
        rig.processor->Close_Camera();
        EXPECT_EQ(rig.devices.Mapped_Buffers(), 0);
        EXPECT_EQ(rig.devices.Open_Descriptors(), 0);
    }
}

// ---- Frames.

// A device whose every frame is the given bytes.
Fake_Device Device_With_Frame(uint32_t fourcc, uint32_t width, uint32_t height, std::vector<uint8_t> frame,
                              uint32_t used = 0) {
    Fake_Device camera = V4l2_Camera(0, "Cam", "usb-1", fourcc, width, height);
    kvx_test::Repeat_Frame(camera, std::move(frame), used);
    return camera;
}

// Counts up byte by byte from the start value and wraps from 255 to 0, so that a shifted or
// missing byte shows. Ramp(64, 1) gives 1 to 64.
std::vector<uint8_t> Ramp(std::size_t n, int start = 0) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), static_cast<uint8_t>(start));
    return v;
}

// The number of bytes copied must not rest on the driver's word alone: the frame size, the
// buffer's real length and the filled count all limit it.
TEST(V4l2_Frames, CopiesWhatTheDriverFilledWithinTheEnginesRoom) {
    const uint32_t w = 8;
    const uint32_t h = 4;
    const std::size_t frame = w * h * 2;  // YUYV
    struct Case {
        const char* name;
        uint32_t used;        // bytes the driver says it filled (0: the frame)
        uint32_t extra;       // bytes the buffer holds past the frame
        std::string error;
    };
    // The frame is 8 * 4 * 2 = 64 bytes. In the third case the driver claims 1048576 bytes while
    // the buffer holds 64 + 64 = 128, and still just the 64 of the frame may be copied. A count of
    // 54 is under the frame size and is refused rather than passed on half filled.
    const std::vector<Case> cases = {
        {"a frame", 0, 0, "(no error)"},
        {"a buffer larger than the frame: the frame alone", 0, 4096, "(no error)"},
        {"the driver claims more than its buffer holds", 1 << 20, 64, "(no error)"},
        {"a short frame is refused", static_cast<uint32_t>(frame - 10), 0,
         "Incomplete frame from the camera (54 of 64 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Device camera = Device_With_Frame(V4L2_PIX_FMT_YUYV, w, h, Ramp(frame, 1), c.used);
        camera.buffer_extra = c.extra;
        V4l2_Rig rig({camera});
        rig.Open();
        rig.Stream();
        // Exactly the engine's room, so a write past it shows under the sanitizer.
        std::vector<uint8_t> room(Korvinex::Uvc_Fetch_Bytes(50001, w, h), 0x11);
        EXPECT_EQ(Error_Of([&] { rig.processor->Fetch_Frame_8(room.data()); }), c.error);
        if (c.error == "(no error)") {
            EXPECT_EQ(room, Ramp(frame, 1));
        }
        // Holds for the refused frame too. A buffer kept back after an error would be lost to the
        // driver, and after four such errors the stream would have none left.
        EXPECT_EQ(rig.devices.Queued(0), 4) << "the buffer went back to the driver";
    }
}

// A driver may make its rows longer than the picture needs. The engine expects them packed, so
// each row has to be copied on its own, with the driver's row length as the step.
TEST(V4l2_Frames, PaddedRowsArriveWithoutTheirPadding) {
    const uint32_t w = 6;
    const uint32_t h = 4;
    const uint32_t pad = 10;
    struct Case {
        uint32_t fourcc;
        int32_t code;
        std::vector<uint8_t> expected;
        std::vector<uint8_t> padded;
    };
    std::vector<Case> cases;
    for (uint32_t fourcc : {V4L2_PIX_FMT_GREY, V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_YUV420}) {
        Case c{fourcc, Korvinex::V4l2_Format_Code(fourcc), {}, {}};
        // Writes one plane twice, packed into expected and with filler after each row into padded.
        // The values depend on row and column and differ within a frame, and 0xEE is none of them,
        // so misplaced bytes and copied filler both show.
        auto plane = [&](std::size_t row, std::size_t stride, std::size_t rows, int mark) {
            for (std::size_t y = 0; y < rows; ++y) {
                for (std::size_t x = 0; x < row; ++x) {
                    const uint8_t v = static_cast<uint8_t>(mark + 16 * y + x);
                    c.expected.push_back(v);
                    c.padded.push_back(v);
                }
                c.padded.insert(c.padded.end(), stride - row, 0xEE);
            }
        };
        if (fourcc == V4L2_PIX_FMT_YUV420) {
            // The padding is given for the luma rows, and the two chroma planes have half of it:
            // luma rows are 6 bytes in a step of 16, chroma rows 3 in a step of 8. The packed
            // frame has 24 + 6 + 6 = 36 bytes, the padded one 64 + 16 + 16 = 96.
            plane(w, w + pad, h, 0);
            plane(w / 2, (w + pad) / 2, h / 2, 100);
            plane(w / 2, (w + pad) / 2, h / 2, 200);
        } else {
            // YUYV takes two bytes a pixel, so its 6 pixels make rows of 12 bytes in a step of 22.
            const std::size_t row = fourcc == V4L2_PIX_FMT_YUYV ? w * 2 : w;
            plane(row, row + pad, h, 0);
        }
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Fake_Device camera = Device_With_Frame(c.fourcc, w, h, c.padded);
        camera.line_padding = pad;
        V4l2_Rig rig({camera});
        rig.Open();
        rig.Stream();
        std::vector<uint8_t> room(Korvinex::Uvc_Fetch_Bytes(c.code, w, h), 0x11);
        rig.processor->Fetch_Frame_8(room.data());
        // The room may be larger than the packed frame, so only the frame's own bytes are
        // compared.
        EXPECT_EQ(std::vector<uint8_t>(room.begin(), room.begin() + c.expected.size()), c.expected);
    }
}

TEST(V4l2_Frames, ABufferTheDriverWasNotGivenIsRefused) {
    Fake_Device camera = V4l2_Camera(0, "Cam", "usb-1");
    // The stream has four buffers, numbered 0 to 3. Taken unchecked, index 40 would reach past the
    // mapped ones.
    camera.dqbuf_index = 40;
    V4l2_Rig rig({camera});
    rig.Open();
    rig.Stream();
    std::vector<uint8_t> room(16 * 8 * 2);
    EXPECT_EQ(Error_Of([&] { rig.processor->Fetch_Frame_8(room.data()); }),
              "The camera returned a buffer it was not given");
}

TEST(V4l2_Frames, AFetchWaitsNoLongerThanTheStreamRuns) {
    Fake_Device camera = V4l2_Camera(0, "Cam", "usb-1");
    // The device streams but never has a frame ready, so the fetch can end only by noticing that
    // the capture has stopped.
    camera.hold_frames = true;
    V4l2_Rig rig({camera});
    rig.Open();
    rig.Stream();
    std::vector<uint8_t> room(16 * 8 * 2, 7);
    // Clears the running flag from another thread while the fetch is waiting, as a stop during a
    // capture does.
    kvx_test::Joined_Thread stopper([&] {
        std::this_thread::sleep_for(150ms);
        rig.state.running = false;
    });
    const auto start = std::chrono::steady_clock::now();
    rig.processor->Fetch_Frame_8(room.data());
    const auto waited = std::chrono::steady_clock::now() - start;
    stopper.Join();
    // The flag falls after 150 ms; the wide limit leaves room for a busy machine and still catches
    // a fetch that ignores it.
    EXPECT_LT(waited, 2s);
    EXPECT_TRUE(rig.processor->Take_No_Frame()) << "no frame came, and the engine is told so";
    // The room keeps its old bytes, so without Take_No_Frame a caller would take the previous
    // contents for a new picture.
    EXPECT_EQ(room, std::vector<uint8_t>(16 * 8 * 2, 7));
    // The wait happens before a buffer is taken from the driver. A dequeue tried without a frame
    // could block and miss the stop.
    EXPECT_EQ(rig.devices.Count("DQBUF"), 0);
}

TEST(V4l2_Frames, ABlockedExposureReturnsWithoutAFrame) {
    V4l2_Rig rig({V4l2_Camera(0, "Cam", "usb-1")});
    rig.Open();
    rig.Stream();
    // Only the next attempt to set the exposure fails, so the Set_Exposure further down succeeds.
    rig.devices.Change(0, [](Fake_Device& d) { d.controls[V4L2_CID_EXPOSURE_ABSOLUTE].failures = 1; });
    // The cancel blocks exposures; the exposure it sets fails, so they stay blocked.
    EXPECT_THROW(rig.processor->Cancel_Exposure(1), std::runtime_error);
    rig.devices.Clear_Calls();
    std::vector<uint8_t> room(16 * 8 * 2);
    const auto start = std::chrono::steady_clock::now();
    rig.processor->Fetch_Frame_8(room.data());
    // Frames are ready on this device, so the quick return without one comes from the block and
    // not from a wait that ran out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_TRUE(rig.processor->Take_No_Frame());
    EXPECT_EQ(rig.devices.Count("DQBUF"), 0);
    // A working exposure lifts the block.
    rig.processor->Set_Exposure(500);
    rig.processor->Fetch_Frame_8(room.data());
    EXPECT_FALSE(rig.processor->Take_No_Frame());
}

// A JPEG of a red left half and a blue right half, made with the library.
std::vector<uint8_t> Jpeg_Of_Halves(int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int i = 0; i < width * height; ++i) {
        const bool left = i % width < width / 2;
        rgb[3 * i] = left ? 230 : 10;
        rgb[3 * i + 1] = 40;
        rgb[3 * i + 2] = left ? 10 : 230;
    }
    // 4:4:4 sampling keeps a colour value for every pixel, so red and blue do not mix where the
    // halves meet, and quality 95 keeps the values near those written.
    return kvx_test::Encode_Jpeg(rgb, width, height, TJSAMP_444, 95);
}

TEST(V4l2_Frames, JpegFramesAreDecodedInTheOutputsByteOrder) {
    const int w = 32;
    const int h = 16;
    struct Case {
        const char* name;
        int output_format;
        int first_left;  // the first byte of a pixel of the red half
    };
    // The red half is 230, 40, 10 in red, green and blue. Stored blue first a pixel begins with
    // 10, stored red first with 230.
    const std::vector<Case> cases = {
        {"AVI: blue first", 0, 10},
        {"SER: red first", 3, 230},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> jpeg = Jpeg_Of_Halves(w, h);
        V4l2_Rig rig({Device_With_Frame(V4L2_PIX_FMT_MJPEG, w, h, jpeg)});
        rig.state.output_format = c.output_format;
        rig.Open();
        rig.Stream();
        std::vector<uint8_t> room(Korvinex::Uvc_Fetch_Bytes(50003, w, h), 0);
        rig.processor->Fetch_Frame_8(room.data());
        // Row 8, column 4, and below it column 28 of the same row: both lie well inside their
        // half, away from the border in the middle.
        const uint8_t* left = &room[(8 * w + 4) * 3];
        const uint8_t* right = &room[(8 * w + w - 4) * 3];
        // JPEG is lossy, so the values may be off by a few steps; 8 is still far less than the
        // distance between 10 and 230.
        EXPECT_NEAR(left[0], c.first_left, 8);
        EXPECT_NEAR(left[1], 40, 8);
        // The blue half has red and blue exchanged, so its first byte is the other of 10 and 230,
        // and the two add up to 240.
        EXPECT_NEAR(right[0], 240 - c.first_left, 8);
    }
}

TEST(V4l2_Frames, Y16LevelsFollowTheTrimAndMapping) {
    std::vector<uint8_t> frame(8 * 4 * 2);
    // 32 samples rising by 7 from 300 to 517, each written low byte first.
    for (std::size_t i = 0; i < frame.size() / 2; ++i) {
        const uint16_t v = static_cast<uint16_t>(300 + 7 * i);
        frame[2 * i] = v & 0xFF;
        frame[2 * i + 1] = v >> 8;
    }
    struct Case {
        bool trim;
        int mapping;
        uint16_t brightest;
        uint16_t dimmest;
    };
    // With the trim on, the levels are those found in the frame, 517 and 300. With it off they are
    // the ends of the scale: 0 and 4095 for the 12 bits reported, or 0 and 65535 with mapping 1.
    for (const Case& c : std::vector<Case>{{false, 0, 4095, 0}, {false, 1, 65535, 0}, {true, 0, 300 + 7 * 31, 300}}) {
        SCOPED_TRACE(c.trim);
        V4l2_Rig rig({Device_With_Frame(V4L2_PIX_FMT_Y16, 8, 4, frame)});
        rig.state.endpoint_trim = c.trim;
        rig.state.adc_mapping = c.mapping;
        v4l2_Processor& p = rig.Open();
        bool sixteen = false;
        int bits = 0;
        p.Get_Bit_Depth_Info(sixteen, bits);
        EXPECT_TRUE(sixteen);
        EXPECT_EQ(bits, 12);
        // Both start at 1, a level no case expects, so an output never written cannot pass. The
        // processor keeps the pointers and writes through them during the fetch, so the variables
        // must live until then.
        uint16_t brightest = 1;
        uint16_t dimmest = 1;
        p.Set_Level_Outputs(&brightest, &dimmest);
        rig.Stream();
        std::vector<uint16_t> room(8 * 4);
        p.Fetch_Frame_16(room.data());
        // Sample 1 is 300 + 7, stored as the bytes 0x33 and 0x01. Read in the wrong order it would
        // be 13057. The samples themselves are not stretched to the scale of the levels.
        EXPECT_EQ(room[1], 307) << "little-endian samples as delivered";
        EXPECT_EQ(brightest, c.brightest);
        EXPECT_EQ(dimmest, c.dimmest);
    }
}

// Gain works on brightness. Applied to the chroma bytes as well, it would shift the colours of the
// picture.
TEST(V4l2_Frames, SoftwareControlsChangeOnlyTheLumaOfYuvFrames) {
    // The processor is given a pointer to these tables, so they are declared before the rig and
    // outlive it.
    kvx_test::Lookup_Table_Store tables;
    const uint32_t w = 4;
    const uint32_t h = 2;
    struct Case {
        uint32_t fourcc;
        std::size_t size;
        std::vector<bool> changed;  // which bytes the controls may touch
    };
    std::vector<Case> cases;
    {
        Case yuyv{V4L2_PIX_FMT_YUYV, w * h * 2, {}};
        // In YUYV every even byte is luma and every odd one chroma. In the 4 x 2 frame of YUV420
        // the first 8 of the 12 bytes are luma and the last 4 chroma.
        for (std::size_t i = 0; i < yuyv.size; ++i) yuyv.changed.push_back(i % 2 == 0);
        cases.push_back(yuyv);
        Case yu12{V4L2_PIX_FMT_YUV420, w * h * 3 / 2, {}};
        for (std::size_t i = 0; i < yu12.size; ++i) yu12.changed.push_back(i < w * h);
        cases.push_back(yu12);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourcc);
        // Every byte starts at the same 100, so whatever differs afterwards was changed by the
        // gain and nothing else.
        const std::vector<uint8_t> frame(c.size, 100);
        V4l2_Rig rig({Device_With_Frame(c.fourcc, w, h, frame)});
        v4l2_Processor& p = rig.Open();
        p.Set_Lookup_Tables(&tables.tables);
        rig.state.software_controls_saved = true;
        rig.state.software_gain = 2.0f;
        rig.Stream();
        std::vector<uint8_t> room(Korvinex::Uvc_Fetch_Bytes(Korvinex::V4l2_Format_Code(c.fourcc), w, h), 0);
        p.Fetch_Frame_8(room.data());
        // Checked both ways: luma must have changed and chroma must not have.
        for (std::size_t i = 0; i < c.size; ++i) EXPECT_EQ(room[i] != 100, c.changed[i]) << "byte " << i;
    }
}

// ---- Controls.

TEST(V4l2_Controls, GainExposureAndWhiteBalance) {
    V4l2_Rig rig({V4l2_Camera(0, "Cam", "usb-1")});
    v4l2_Processor& p = rig.Open();
    Fake_V4l2& d = rig.devices;

    d.Clear_Calls();
    // The flag may be 0 or 1. It is checked before the first call to the driver, so a wrong one
    // leaves the camera as it was.
    EXPECT_EQ(Error_Of([&] { p.Set_Control(V4L2_CID_AUTOGAIN, 2, "Auto Gain"); }), "Invalid gain flag");
    EXPECT_TRUE(d.Calls().empty()) << "the device is not touched";

    // Automatic gain falls back to the private control.
    d.Change(0, [](Fake_Device& f) {
        f.controls.erase(V4L2_CID_AUTOGAIN);
        f.controls[0x0199E205] = {0, 1, 0, 0, 0};
    });
    p.Set_Control(V4L2_CID_AUTOGAIN, 1, "Auto Gain");
    EXPECT_EQ(d.Control_Value(0, 0x0199E205), 1);

    // Automatic exposure is tried up to 20 times; once manual, the exposure is set.
    rig.state.exposure = 420;
    // Five attempts fail and the sixth succeeds, which is within the 20 allowed.
    d.Change(0, [](Fake_Device& f) { f.controls[V4L2_CID_EXPOSURE_AUTO].failures = 5; });
    p.Set_Control(V4L2_CID_EXPOSURE_AUTO, 0, "Auto Exposure");
    // The flag and the V4L2 value run opposite ways: flag 0 means automatic off, and
    // V4L2_EXPOSURE_MANUAL is 1. The 420 from the capture state follows at once, since the camera
    // takes a fixed exposure only in manual mode.
    EXPECT_EQ(d.Control_Value(0, V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_MANUAL);
    EXPECT_EQ(d.Control_Value(0, V4L2_CID_EXPOSURE_ABSOLUTE), 420);
    // Now all 20 attempts fail. The setting is given up without an exception, and the calls
    // counted show that there is no 21st.
    d.Change(0, [](Fake_Device& f) { f.controls[V4L2_CID_EXPOSURE_AUTO].failures = 20; });
    d.Clear_Calls();
    EXPECT_NO_THROW(p.Set_Control(V4L2_CID_EXPOSURE_AUTO, 1, "Auto Exposure"));
    EXPECT_EQ(d.Count_Prefix("S_CTRL " + std::to_string(V4L2_CID_EXPOSURE_AUTO)), 20);

    // Hue has neither a second control to fall back on nor a prefix to its message: the system's
    // text is passed on as it is.
    EXPECT_EQ(Error_Of([&] { p.Set_Control(V4L2_CID_HUE, 3, "Hue"); }), std::strerror(EINVAL));

    // White balance: the colour balances, else the temperature, else none.
    int red = -1, green = -1, blue = -1, temperature = -1;
    EXPECT_EQ(Error_Of([&] { p.Get_White_Balance(red, green, blue, temperature); }), "White balance not available");
    // The first two numbers are the range and the fourth is the current value, so 5000 is what
    // must be read back.
    d.Change(0, [](Fake_Device& f) { f.controls[V4L2_CID_WHITE_BALANCE_TEMPERATURE] = {2800, 6500, 4600, 5000, 0}; });
    p.Get_White_Balance(red, green, blue, temperature);
    EXPECT_EQ(std::vector<int>({red, green, blue, temperature}), std::vector<int>({0, 0, 0, 5000}));
    // The temperature control is still there, but the balances now take precedence and the
    // temperature is answered as 0. Green has no control and stays 0.
    d.Change(0, [](Fake_Device& f) {
        f.controls[V4L2_CID_RED_BALANCE] = {0, 255, 128, 90, 0};
        f.controls[V4L2_CID_BLUE_BALANCE] = {0, 255, 128, 160, 0};
    });
    p.Get_White_Balance(red, green, blue, temperature);
    EXPECT_EQ(std::vector<int>({red, green, blue, temperature}), std::vector<int>({90, 0, 160, 0}));
}

// Covers a camera that has only the older exposure control: range and value must both come from
// that one.
TEST(V4l2_Controls, RelativeExposureWhenTheAbsoluteControlIsMissing) {
    Fake_Device camera = V4l2_Camera(0, "Cam", "usb-1");
    camera.controls.erase(V4L2_CID_EXPOSURE_ABSOLUTE);
    camera.controls[V4L2_CID_EXPOSURE] = {1, 500, 100, 100, 0};
    V4l2_Rig rig({camera});
    v4l2_Processor& p = rig.Open();
    // Must be in place before the range is looked up, because the messages are written during that
    // call.
    kvx_test::Log_Stderr_Capture log;
    int64_t def = 0, lo = 0, hi = 0;
    int flag = 0;
    EXPECT_TRUE(p.Discover_Exposure_Range(def, lo, hi, flag));
    const std::string text = log.Text();
    EXPECT_LT(text.find("[V4L2] Exposure is operating in relative mode"),
              text.find("[V4L2] Absolute exposure control not found, will try relative"));
    EXPECT_EQ(std::vector<int64_t>({def, lo, hi}), std::vector<int64_t>({100, 1, 500}));
    // The answer is false in relative mode, yet Set_Exposure still works: it writes 250 unchanged
    // to the relative control.
    EXPECT_FALSE(p.Can_Set_Exposure());
    p.Set_Exposure(250);
    EXPECT_EQ(rig.devices.Control_Value(0, V4L2_CID_EXPOSURE), 250);
}

TEST(V4l2_Controls, BayerPatternFollowsTheFormat) {
    struct Case {
        uint32_t fourcc;
        std::string driver;
        int pattern;
    };
    // The Bayer formats decide the pattern by themselves: RGGB is 0, BGGR 1, GBRG 2 and GRBG 3.
    // For YUYV, which has no pattern, the answer is 2, or 1 with the gspca_sn9c20x driver. The
    // last case shows that this driver does not override a Bayer format.
    const std::vector<Case> cases = {
        {V4L2_PIX_FMT_SRGGB8, "uvcvideo", 0}, {V4L2_PIX_FMT_SBGGR8, "uvcvideo", 1},
        {V4L2_PIX_FMT_SGBRG8, "uvcvideo", 2}, {V4L2_PIX_FMT_SGRBG8, "uvcvideo", 3},
        {V4L2_PIX_FMT_YUYV, "uvcvideo", 2},   {V4L2_PIX_FMT_YUYV, "gspca_sn9c20x", 1},
        {V4L2_PIX_FMT_SRGGB8, "gspca_sn9c20x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver + " " + std::to_string(c.fourcc));
        Fake_Device camera = V4l2_Camera(0, "Cam", "usb-1", c.fourcc);
        camera.driver = c.driver;
        V4l2_Rig rig({camera});
        EXPECT_EQ(rig.Open().Get_Bayer_Pattern(), c.pattern);
    }
}

// Gaps in the driver's frame numbers are the frames it dropped (its queue
// was full): counted as they show, started again by a reset, and a stream
// started again numbers its frames afresh without a false gap.
TEST(V4l2_Frames, GapsInTheFrameNumbersAreDroppedFrames) {
    Fake_Device camera = V4l2_Camera(0, "Cam", "usb-1");
    // Each entry is the number of frames lost before the frame at that place. The frames thus
    // arrive numbered 0, 1, 5, 6, 8 and 9: the step from 1 to 5 hides three, the one from 6 to 8
    // hides one.
    camera.dropped_before = {0, 0, 3, 0, 1};
    V4l2_Rig rig({camera});
    rig.Open();
    rig.Stream();
    v4l2_Processor& p = *rig.processor;
    std::vector<uint8_t> room(16 * 8 * 2);
    std::vector<int> counts;
    for (int i = 0; i < 6; ++i) {
        p.Fetch_Frame_8(room.data());
        counts.push_back(p.Get_Dropped_Frames(0));
    }
    // The count is a running total, so it stays at 3 and then at 4 through the frames that arrive
    // without a gap.
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 3, 3, 4, 4}));
    // The argument 1 starts the count again, and 0 above only reads it.
    EXPECT_EQ(p.Get_Dropped_Frames(1), 0);
    // Paused and resumed: the driver numbers from 0 again and drops as before.
    p.Pause_Streaming(0);
    p.Pause_Streaming(1);
    counts.clear();
    for (int i = 0; i < 3; ++i) {
        p.Fetch_Frame_8(room.data());
        counts.push_back(p.Get_Dropped_Frames(0));
    }
    // The last number before the pause was 9 and the first one after it is 0. Had the old number
    // been kept for comparison, this step back would count as lost frames.
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 3}));
}

// ---- Pause, reconnection and closing.

TEST(V4l2_Stream, PauseReleasesTheBuffersAndResumeMakesThemAgain) {
    V4l2_Rig rig({V4l2_Camera(0, "Cam", "usb-1")});
    rig.Open();
    rig.Stream();
    v4l2_Processor& p = *rig.processor;
    p.Pause_Streaming(0);
    // A pause while already paused must not reach the driver, since the buffers are already
    // released.
    p.Pause_Streaming(0);
    EXPECT_FALSE(rig.devices.Streaming(0));
    EXPECT_EQ(rig.devices.Mapped_Buffers(), 0);
    EXPECT_EQ(rig.devices.Count("STREAMOFF"), 1) << "a second pause does nothing";
    p.Pause_Streaming(1);
    EXPECT_TRUE(rig.devices.Streaming(0));
    EXPECT_EQ(rig.devices.Mapped_Buffers(), 4);
    std::vector<uint8_t> room(16 * 8 * 2);
    // A delivered frame shows that the new buffers were also queued, which the mapped count alone
    // does not tell.
    p.Fetch_Frame_8(room.data());
    EXPECT_FALSE(p.Take_No_Frame());
}

// The camera is known by its port, the last argument of V4l2_Camera, because the node number and
// the index can both change when it is plugged in again.
TEST(V4l2_Stream, ReconnectionFindsTheCameraOnItsPort) {
    struct Case {
        const char* name;
        std::vector<Fake_Device> after;  // the devices once the camera is back
        std::string error;
        std::string path;
        int index;
    };
    // In the first case the camera moves from node 1 to node 2, and as another one now sits before
    // it, its index goes from 0 to 1. In the second the name matches but the port is usb-4 instead
    // of usb-3, so it is refused: two cameras of one model share a name.
    const std::vector<Case> cases = {
        {"back on the same port under another node",
         {V4l2_Camera(0, "Other", "usb-9"), V4l2_Camera(2, "Webcam", "usb-3")}, "", "/dev/video2", 1},
        {"on another port",
         {V4l2_Camera(0, "Other", "usb-9"), V4l2_Camera(2, "Webcam", "usb-4")},
         "not on expected port: Unable to find the camera", "", 0},
        {"gone", {}, "No v4l2 cameras found", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V4l2_Rig rig({V4l2_Camera(1, "Webcam", "usb-3")});
        rig.Open();
        rig.Stream();
        // The devices change while the stream is running, as when a cable is pulled during a
        // capture.
        rig.devices.Set_Devices(c.after);
        const std::string error = Error_Of([&] { rig.processor->Reset_Connection(); });
        EXPECT_EQ(error, c.error.empty() ? "(no error)" : c.error);
        // The buffers of the lost device are unmapped whether or not the camera is found again.
        EXPECT_EQ(rig.devices.Mapped_Buffers(), 0);
        if (!c.error.empty()) {
            EXPECT_EQ(rig.devices.Open_Descriptors(), 0);
            continue;
        }
        EXPECT_EQ(rig.processor->Get_Device_Path(), c.path);
        EXPECT_EQ(rig.processor->Get_Camera_Index(), c.index);
        // Just the reopened device: the descriptor of the lost one has been closed.
        EXPECT_EQ(rig.devices.Open_Descriptors(), 1);
        // The engine sets the stream up again on the reopened device.
        rig.processor->Open_Camera(rig.processor->Get_Camera_Index());
        rig.Stream();
        std::vector<uint8_t> room(16 * 8 * 2);
        rig.processor->Fetch_Frame_8(room.data());
        // Node 2 is where the camera is now, so the frame came from the reopened device.
        EXPECT_EQ(rig.devices.Frames_Delivered(2), 1u);
    }
}

// The port to look for belongs to the processor. If it were shared, the first one's reconnection
// would leave usb-1 behind and send the second to the wrong camera.
TEST(V4l2_Stream, EachProcessorReconnectsToItsOwnCamera) {
    Fake_V4l2 devices({V4l2_Camera(0, "First", "usb-1"), V4l2_Camera(1, "Second", "usb-2")});
    v4l2_Processor first(devices);
    first.Count_Cameras();
    first.Get_Camera_Name(0);
    first.Open_Camera(0);
    first.Reset_Connection();
    first.Close_Camera();

    v4l2_Processor second(devices);
    second.Count_Cameras();
    second.Get_Camera_Name(1);
    second.Open_Camera(1);
    second.Set_Camera_Index(1);
    // Both cameras return on new nodes and in swapped order. Going by the old index 1 would open
    // node 5, the first camera; going by the port finds usb-2 at node 4.
    devices.Set_Devices({V4l2_Camera(4, "Second", "usb-2"), V4l2_Camera(5, "First", "usb-1")});
    second.Reset_Connection();
    EXPECT_EQ(second.Get_Device_Path(), "/dev/video4");
    second.Close_Camera();
}

TEST(V4l2_Stream, ClosingLeavesNothingBehind) {
    V4l2_Rig rig({V4l2_Camera(0, "Cam", "usb-1")});
    rig.Open();
    rig.Stream();
    rig.devices.Clear_Calls();
    rig.processor->Close_Camera();
    const std::vector<std::string> calls = rig.devices.Calls();
    // A call that was not made gets the position past the end, which is less than nothing here, so
    // a missing call on the left side fails the comparison too.
    const auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    // The controls are put back before the stream stops: exposure to manual, which V4L2 writes as
    // 1, and automatic gain to off.
    EXPECT_LT(at("S_CTRL " + std::to_string(V4L2_CID_EXPOSURE_AUTO) + " 1"), at("STREAMOFF"));
    EXPECT_LT(at("S_CTRL " + std::to_string(V4L2_CID_AUTOGAIN) + " 0"), at("STREAMOFF"));
    EXPECT_LT(at("STREAMOFF"), at("close"));
    EXPECT_EQ(rig.devices.Mapped_Buffers(), 0);
    EXPECT_EQ(rig.devices.Open_Descriptors(), 0);

    // A processor deleted with its device open lets go of it too.
    V4l2_Rig left({V4l2_Camera(0, "Cam", "usb-1")});
    left.Open();
    left.Stream();
    // Only the processor goes. The fake devices stay in the rig, so what is still mapped or open
    // can be counted afterwards.
    left.processor.reset();
    EXPECT_EQ(left.devices.Mapped_Buffers(), 0);
    EXPECT_EQ(left.devices.Open_Descriptors(), 0);
}

}  // namespace
