// The digital camera processor on the fake libgphoto2 cameras: detection and
// naming, opening the camera chosen by its model and port, the image size,
// the parameters read from the configuration widgets, the parameters written
// back (a busy camera retried), the capabilities, and the composed errors.
#include "cameras/system/dslr_processor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <gphoto2/gphoto2-result.h>

#include "cameras/system/dslr_test_support.h"
#include "cameras/system/fake_gphoto_cameras.h"
#include "capture/capture_state.h"
#include "support/log_capture.h"

namespace {

using namespace std::chrono_literals;
using Korvinex::dslr_Processor;
using kvx_test::Canon_Camera;
using kvx_test::Dslr_Rig;
using kvx_test::Error_Of;
using kvx_test::Fake_Gphoto_Camera;
using kvx_test::Fake_Gphoto;
using kvx_test::Fake_Widget;

// Closes most of the error texts expected below. The exceptions are a text raised with the false
// flag of Raise_Error_Text and a capture error in live view, both compared without it. Texts are
// compared whole, so the two leading newlines count as well.
const std::string Advice = "\n\nYou may need to close the software and power cycle your camera.";
// Stands between the library's text and the advice when the last battery level read is under 20.
const std::string Hint =
    "\n\nThe battery change is below 20%, this could be the reason for this error message.";

// Takes the wording from the libgphoto2 the test is linked with, so the expected texts follow the
// library and not a copy of its messages.
std::string Gp_Text(int result) { return gp_result_as_string(result); }

// Compares whole entries of the call record. A call recorded with its argument must be asked for
// with it, such as "set_config " followed by the result code; "set_config" alone would not match.
int Count(const std::vector<std::string>& calls, const std::string& call) {
    int n = 0;
    for (const std::string& c : calls) n += c == call;
    return n;
}

// ---- Detection and naming.

TEST(Dslr_Listing, NoCameraIsCountedAndRefusedByIndex) {
    // The empty list has to be spelled out, because the rig's default argument attaches one Canon
    // camera.
    Dslr_Rig rig(std::vector<Fake_Gphoto_Camera>{});
    EXPECT_EQ(rig.processor.Count_Cameras(), 0);
    // Each lambda has a type of its own, so both are wrapped in std::function to share one list
    // and one expected text.
    for (auto call : {std::function<void()>([&] { rig.processor.Get_Camera_Name(0); }),
                      std::function<void()>([&] { rig.processor.Open_Camera(0); })})
        EXPECT_EQ(Error_Of(call), "No DSLR cameras found" + Advice);
}

TEST(Dslr_Listing, MissingDriversGiveTheInitialisationText) {
    Dslr_Rig rig;
    // The rig's constructor does not count cameras, so a failure set here is still in time for the
    // detection that Count_Cameras runs.
    rig.gphoto.autodetect_result = GP_ERROR_LIBRARY;
    EXPECT_EQ(Error_Of([&] { rig.processor.Count_Cameras(); }),
              "DSLR Initialisation Error\n\nThe application has been unable to initialise libgphoto2, "
              "this could be because camlibs or iolibs are not being loaded.\n\nYou should start the "
              "application with the launcher and not the korvinex_capture binary. The exact error is "
              "detailed below:\n\n" +
                  Gp_Text(GP_ERROR_LIBRARY));
}

TEST(Dslr_Listing, NamesTheCamerasAndRefusesAnIndexPastThem) {
    Dslr_Rig rig({Canon_Camera("Canon EOS 600D", "usb:001,004"),
                  Canon_Camera("Nikon DSC D5300", "usb:001,007")});
    // An assertion and not an expectation, since the indices below mean nothing unless both
    // cameras were found.
    ASSERT_EQ(rig.processor.Count_Cameras(), 2);
    EXPECT_EQ(rig.processor.Get_Camera_Name(0), "Canon EOS 600D");
    EXPECT_EQ(rig.processor.Get_Camera_Name(1), "Nikon DSC D5300");
    // Index 2 is the first past a list of two. It gives the internal error, whereas any index into
    // an empty list gives "No DSLR cameras found".
    EXPECT_EQ(Error_Of([&] { rig.processor.Get_Camera_Name(2); }),
              "Internal error in the DSLR subsystem" + Advice);
    // Naming a camera by its model does not open it.
    EXPECT_EQ(Count(rig.gphoto.Calls(), "new"), 0);
}

TEST(Dslr_Listing, GenericNamesAreProbedForTheModelEachCameraReports) {
    // Two cameras that libgphoto2 knows only by a generic name: each is
    // opened for its model, the one before it closed first.
    Fake_Gphoto_Camera first = Canon_Camera("USB PTP Class Camera", "usb:002,003");
    // The model differs from the listed name, so this answer can only have come from the camera's
    // own configuration.
    first.Find("cameramodel")->value = "Nikon D3200";
    Fake_Gphoto_Camera second = Canon_Camera("USB PTP Class Camera", "usb:002,009");
    second.Find("cameramodel")->value = "Nikon D7500";
    Fake_Gphoto_Camera broken = Canon_Camera("USB PTP Class Camera", "usb:002,011");
    // This camera is still detected and counted; it fails only when it is initialised, which
    // happens when its name is probed.
    broken.init_result = GP_ERROR_IO_USB_CLAIM;
    Dslr_Rig rig({first, second, broken});
    ASSERT_EQ(rig.processor.Count_Cameras(), 3);
    EXPECT_EQ(rig.processor.Get_Camera_Name(0), "Nikon D3200");
    EXPECT_EQ(rig.processor.Get_Camera_Name(1), "Nikon D7500");
    // The probed camera stays open for the connection that follows.
    ASSERT_NE(rig.gphoto.Open_Camera(), nullptr);
    // Camera 0 was opened for its name just before, so finding the second port here shows that the
    // probe of camera 1 took its place.
    EXPECT_EQ(rig.gphoto.Open_Camera()->port, "usb:002,009");
    // Without an index the name is that of the camera now open.
    EXPECT_EQ(rig.processor.Get_Camera_Name(), "Nikon D7500");
    // The probe of a camera that cannot be opened names it "Error".
    EXPECT_EQ(rig.processor.Get_Camera_Name(2), "Error");
    // The probe of the broken camera closed the one open before it and left nothing open itself.
    EXPECT_EQ(rig.gphoto.Open_Camera(), nullptr);
    // The names found stay.
    EXPECT_EQ(rig.processor.Get_Camera_Name(0), "Nikon D3200");
}

// ---- Opening.

TEST(Dslr_Open, TheChosenCameraOpensWhenTwoAreAttached) {
    Fake_Gphoto_Camera canon = Canon_Camera("Canon EOS 600D", "usb:001,004");
    Fake_Gphoto_Camera nikon = Canon_Camera("Nikon DSC D5300", "usb:001,007");
    // Differs from the fake Canon's 400, so the ISO read later tells which camera's configuration
    // was used.
    nikon.Find("iso")->value = "800";
    Dslr_Rig rig({canon, nikon});
    // Open counts the cameras before it opens one, which accounts for the "autodetect" at the head
    // of the calls below.
    rig.Open(1);
    // The record must match exactly and in order: model and port are selected before the camera is
    // initialised, and the configuration is read after. One call more, such as a second detection,
    // would fail the test.
    EXPECT_EQ(rig.gphoto.Calls(),
              (std::vector<std::string>{"autodetect", "new", "select Nikon DSC D5300 usb:001,007",
                                        "init usb:001,007", "get_config"}));
    EXPECT_FALSE(rig.Camera(0).open);
    EXPECT_TRUE(rig.Camera(1).open);
    EXPECT_EQ(rig.processor.Get_Camera_Name(), "Nikon DSC D5300");
    rig.processor.Discover_Dslr_Parameters(Korvinex::Dslr_Id_Iso);
    EXPECT_EQ(rig.processor.Get_Dslr_Value_Text(Korvinex::Dslr_Id_Iso), "800");

    // Asking for the other camera closes this one and opens that one.
    rig.processor.Open_Camera(0);
    // Goes to the processor directly, without a new count: the list from the first detection still
    // serves.
    EXPECT_TRUE(rig.Camera(0).open);
    EXPECT_FALSE(rig.Camera(1).open);
    EXPECT_EQ(rig.processor.Get_Camera_Name(), "Canon EOS 600D");
}

TEST(Dslr_Open, ACameraGoneFromItsPortIsNotReplacedByAnother) {
    Dslr_Rig rig({Canon_Camera("Canon EOS 600D", "usb:001,004"), Canon_Camera("Canon EOS 80D", "usb:001,005")});
    ASSERT_EQ(rig.processor.Count_Cameras(), 2);
    // Moved after the count, so the processor still holds port usb:001,005 while the fake has
    // nothing there. The 600D stays attached on its own port, and a fallback to it would show as
    // an open camera below.
    rig.Camera(1).port = "usb:001,009";  // unplugged and plugged in again
    const std::string error = Error_Of([&] { rig.processor.Open_Camera(1); });
    EXPECT_EQ(error, "Unable to select the camera Canon EOS 80D on port usb:001,005. Check that it is "
                     "still connected.\n\nError = " +
                         Gp_Text(GP_ERROR_UNKNOWN_PORT) + Advice);
    // Neither camera may be open, the one still attached included.
    EXPECT_EQ(rig.gphoto.Open_Camera(), nullptr);
    EXPECT_FALSE(rig.processor.Is_Open());
}

TEST(Dslr_Open, AFailedInitialisationNamesTheFilesystemAndReleasesTheCamera) {
    Fake_Gphoto_Camera busy = Canon_Camera();
    busy.init_result = GP_ERROR_IO_USB_CLAIM;
    Dslr_Rig rig({busy});
    ASSERT_EQ(rig.processor.Count_Cameras(), 1);
    EXPECT_EQ(Error_Of([&] { rig.processor.Open_Camera(0); }),
              "Error = " + Gp_Text(GP_ERROR_IO_USB_CLAIM) +
                  "\n\nCheck to see if the camera is mounted in the filesystem. If so, unmount and "
                  "restart the software." +
                  Advice);
    const std::vector<std::string> calls = rig.gphoto.Calls();
    // The camera object made for the attempt is released as the last call, although the open
    // itself failed.
    EXPECT_EQ(calls.back(), "unref");
    // A second open is tried afresh.
    rig.Camera().init_result = GP_OK;
    // The recovery is set through the rig because the rig holds its own copy; changing the local
    // camera would do nothing. No new count is needed either, as the failed open left the list in
    // place.
    rig.processor.Open_Camera(0);
    EXPECT_TRUE(rig.processor.Is_Open());
}

TEST(Dslr_Open, TheFrameSizeComesFromTheImageSizeOrDefaults) {
    struct Case {
        const char* name;
        // Edits a fresh Canon camera before the rig is built from it, so the cases cannot affect
        // each other.
        std::function<void(Fake_Gphoto_Camera&)> change;
        uint16_t width;
        uint16_t height;
    };
    // A size that cannot be used falls back as a whole: "6000xL" gives 640 x 480, not 6000 x 480.
    // The width 70000 is above 65535 and would become 4464 if it were cut to 16 bits, so it must
    // be refused before it is stored.
    const std::vector<Case> cases = {
        {"a text width x height", [](Fake_Gphoto_Camera&) {}, 5184, 3456},
        {"a menu of sizes",
         [](Fake_Gphoto_Camera& c) {
             *c.Find("imagesize") = {"imagesize", GP_WIDGET_MENU, "6000x4000", {"6000x4000", "3008x2000"}};
         },
         6000, 4000},
        {"a size named in words", [](Fake_Gphoto_Camera& c) { c.Find("imagesize")->value = "Large"; }, 640, 480},
        {"a height that is not a number", [](Fake_Gphoto_Camera& c) { c.Find("imagesize")->value = "6000xL"; }, 640, 480},
        {"a size past 16 bits", [](Fake_Gphoto_Camera& c) { c.Find("imagesize")->value = "70000x400"; }, 640, 480},
        {"no image size at all", [](Fake_Gphoto_Camera& c) { c.Remove("imagesize"); }, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Gphoto_Camera camera = Canon_Camera();
        c.change(camera);
        Dslr_Rig rig({camera});
        rig.Open();
        EXPECT_TRUE(rig.processor.Is_Open());
        // Zero is not the expected size of any case, so a call that left these untouched would be
        // caught.
        uint16_t width = 0;
        uint16_t height = 0;
        rig.processor.Get_Frame_Size(width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        // The camera offers one resolution, the size found on opening. The two calls below each
        // overwrite both variables; the width is checked after the first and the height after the
        // second.
        rig.processor.Discover_Resolutions();
        ASSERT_EQ(rig.processor.Get_Resolution_Count(), 1);
        rig.processor.Get_Resolution(width, height, 0);
        EXPECT_EQ(width, c.width);
        rig.processor.Get_Max_Frame_Size(width, height);
        EXPECT_EQ(height, c.height);
    }
}

TEST(Dslr_Open, OpeningAgainAndClosingTwiceAreHarmless) {
    Dslr_Rig rig;
    rig.Open();
    // The camera is already open, so this must not make a second camera object; the count of "new"
    // stays at one.
    rig.processor.Open_Camera(0);
    EXPECT_EQ(Count(rig.gphoto.Calls(), "new"), 1);
    rig.processor.Close_Camera();
    // The second close finds nothing open and must not reach the library: another "exit" or
    // "unref" would act on an object already given up.
    rig.processor.Close_Camera();
    EXPECT_EQ(Count(rig.gphoto.Calls(), "exit"), 1);
    EXPECT_EQ(Count(rig.gphoto.Calls(), "unref"), 1);
    EXPECT_FALSE(rig.Camera().open);
    // The names survive a close; a clean-up forgets them.
    EXPECT_EQ(rig.processor.Get_Camera_Name(0), "Canon EOS 600D");
    // The camera is still attached, but with the list forgotten and no new count index 0 is
    // refused just as if there were none.
    rig.processor.Class_Cleanup();
    EXPECT_EQ(Error_Of([&] { rig.processor.Open_Camera(0); }), "No DSLR cameras found" + Advice);
}

TEST(Dslr_Open, FormatsAndFixedAnswers) {
    Dslr_Rig rig;
    rig.Open();
    // Fills the format list that the counts, labels and selections below rely on.
    rig.processor.Discover_Pixel_Formats();
    ASSERT_EQ(rig.processor.Get_Format_Count(), 2);
    EXPECT_EQ(rig.processor.Get_Format_Label(0), "Camera RAW");
    EXPECT_EQ(rig.processor.Get_Format_Label(1), "JPEG");
    EXPECT_EQ(rig.processor.Get_Format_Name(1), "Compressed");
    // The sample depth and the Bayer answer follow the selected format: format 0 is 16-bit and raw
    // Bayer, format 1 is neither.
    rig.processor.Select_Pixel_Format(0);
    EXPECT_TRUE(rig.processor.Is_16_Bit_Format());
    EXPECT_EQ(rig.processor.Get_Adc_Bits(), 12);
    EXPECT_TRUE(rig.processor.Is_Raw_Bayer());
    rig.processor.Select_Pixel_Format(1);
    EXPECT_FALSE(rig.processor.Is_16_Bit_Format());
    EXPECT_FALSE(rig.processor.Is_Raw_Bayer());
    EXPECT_EQ(rig.processor.Get_Bayer_Pattern(), 0);
    EXPECT_EQ(rig.processor.Get_Exposure_Units(), 1);
    // A search from the back limited to position 0 tests for a prefix: it gives 0 only if the text
    // starts this way, and leaves the rest of the version open.
    EXPECT_EQ(rig.processor.Get_Sdk_Version().rfind("Libgphoto SDK: 2.", 0), 0u);
    EXPECT_EQ(Error_Of([&] { rig.processor.Reset_Connection(); }),
              "Connection reset not implemented for this camera type" + Advice);
}

// ---- Reading parameters.

TEST(Dslr_Parameters, EachKindIsReadFromItsWidget) {
    // The count is that of the texts and current is a zero-based index into them. For id 11500,
    // current 3 is "1/60", which must also be the value text.
    struct Case {
        int id;
        int count;
        int current;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {11500, 5, 3, {"bulb", "30", "1", "1/60", "1/125"}},
        {11501, 3, 1, {"5.6", "8", "11"}},
        {11502, 5, 3, {"Auto", "100", "200", "400", "800"}},
        {11503, 3, 1, {"Large Fine JPEG", "RAW", "RAW + Large Fine JPEG"}},
        {11504, 3, 0, {"Auto", "Daylight", "Tungsten"}},
        {11506, 2, 0, {"Internal RAM", "Memory card"}},
        {11507, 2, 0, {"sRGB", "AdobeRGB"}},
        {11508, 3, 1, {"0", "30", "60"}},
    };
    Dslr_Rig rig;
    rig.Open();
    // All kinds are discovered on one rig, one after the other, and each is checked right after
    // its own discovery.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        rig.processor.Discover_Dslr_Parameters(c.id);
        // Starts outside every valid index, so a call that did not set it would fail the
        // comparison.
        int current = -1;
        ASSERT_EQ(rig.processor.Get_Dslr_Choice_Count(c.id, current), c.count);
        EXPECT_EQ(current, c.current);
        std::vector<std::string> texts;
        for (int i = 0; i < c.count; ++i) texts.push_back(rig.processor.Get_Dslr_Choice_Text(c.id, i));
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(rig.processor.Get_Dslr_Value_Text(c.id), c.texts[static_cast<size_t>(c.current)]);
        // Of the ids in the table, 11506 and 11507 are not available as controls, even though
        // their choices and values can be read.
        EXPECT_EQ(rig.processor.Is_Control_Available(c.id), c.id == 11500 || (c.id != 11506 && c.id != 11507));
    }
    // Not an id with choices.
    int current = 0;
    // Id 11505 has no list of choices, so the count is -1 and not 0. Unknown ids give the text
    // "Err" and do not throw.
    EXPECT_EQ(rig.processor.Get_Dslr_Choice_Count(11505, current), -1);
    EXPECT_EQ(rig.processor.Get_Dslr_Choice_Text(11499, 0), "Err");
    EXPECT_EQ(rig.processor.Get_Dslr_Value_Text(11499), "Err");
    // A choice past the list is refused, not read past its end.
    EXPECT_EQ(Error_Of([&] { rig.processor.Get_Dslr_Choice_Text(11502, 5); }),
              "Internal error in the DSLR subsystem" + Advice);
}

TEST(Dslr_Parameters, WidgetsAreFoundByTheirOtherNamesOrTheirLabels) {
    struct Case {
        const char* name;
        std::function<void(Fake_Gphoto_Camera&)> change;
        int id;
        std::string value;
    };
    // The first four cases add a widget and leave the usual one in place, so both could answer.
    // The value expected is the added widget's, which fixes the order of the search; with the
    // order turned round, the first case would read the aperture and not "f/4".
    const std::vector<Case> cases = {
        {"the f-number widget before the aperture",
         [](Fake_Gphoto_Camera& c) { c.widgets.push_back({"F-Number", GP_WIDGET_RADIO, "f/4", {"f/2.8", "f/4"}}); },
         11501, "f/4"},
        {"image quality before image format",
         [](Fake_Gphoto_Camera& c) { c.widgets.push_back({"imagequality", GP_WIDGET_RADIO, "Fine", {"Basic", "Fine"}}); },
         11503, "Fine"},
        {"the colour model before the colour space",
         [](Fake_Gphoto_Camera& c) { c.widgets.push_back({"colormodel", GP_WIDGET_RADIO, "Mono", {"Colour", "Mono"}}); },
         11507, "Mono"},
        {"the remote time-out before automatic power-off",
         [](Fake_Gphoto_Camera& c) { c.widgets.push_back({"remotetimeout", GP_WIDGET_RADIO, "5 min", {"1 min", "5 min"}}); },
         11508, "5 min"},
        {"a widget whose label is the name looked for",
         [](Fake_Gphoto_Camera& c) {
             // The pointer leads into the camera's own widgets, so the edits take effect there.
             // With the name changed, a search by name misses the widget and only the one by label
             // can find it; its value is still 400.
             Fake_Widget* iso = c.Find("iso");
             iso->name = "d01c";
             iso->label = "iso";
         },
         11502, "400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Gphoto_Camera camera = Canon_Camera();
        c.change(camera);
        Dslr_Rig rig({camera});
        rig.Open();
        rig.processor.Discover_Dslr_Parameters(c.id);
        EXPECT_EQ(rig.processor.Get_Dslr_Value_Text(c.id), c.value);
    }
}

TEST(Dslr_Parameters, AMissingWidgetFailsItsKindAndNamesEveryWidgetLookedFor) {
    Fake_Gphoto_Camera camera = Canon_Camera();
    // The fake Canon has no "imagequality" widget, so without this one neither of the two names
    // tried for 11503 exists.
    camera.Remove("imageformat");
    camera.Remove("autopoweroff");
    camera.Remove("whitebalance");
    Dslr_Rig rig({camera});
    rig.Open();
    // The error is that of the last search, by label, which finds nothing.
    EXPECT_EQ(Error_Of([&] { rig.processor.Discover_Dslr_Parameters(11503); }),
              "An error occurred while looking up a camera id. ( imagequality imageformat )\n\nError = "
              "5: Image Quality: " +
                  Gp_Text(GP_ERROR_BAD_PARAMETERS) + Advice);
    // The white balance has no label of its own in the error.
    const std::string wb = Error_Of([&] { rig.processor.Discover_Dslr_Parameters(11504); });
    // Searches for the label part alone; the rest of the message has the same form as the one
    // compared above.
    EXPECT_NE(wb.find("\n\nError = Undefined: "), std::string::npos) << wb;
    // A kind the camera lacks has no value, and none to choose from.
    EXPECT_THROW(rig.processor.Discover_Dslr_Parameters(11508), std::runtime_error);
    // Both kinds have had a failed discovery by now. The questions still answer without throwing,
    // so a caller can show the missing control as unsupported.
    for (int id : {11503, 11508}) {
        EXPECT_EQ(rig.processor.Get_Dslr_Value_Text(id), "Not Supported");
        EXPECT_FALSE(rig.processor.Is_Control_Available(id));
    }
}

TEST(Dslr_Parameters, ABatteryTextGivesTheLevel) {
    struct Case {
        const char* text;
        int level;
    };
    // Leading blanks and a percent sign do not hinder the number: "  8%" gives 8. "Low" in either
    // case stands for 1. A text with no number leaves the level at -999, the value that means
    // nothing has been read.
    const std::vector<Case> cases = {
        {"75%", 75}, {"100", 100}, {"  8%", 8}, {"Low", 1}, {"low", 1}, {"Full", -999}, {"", -999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Fake_Gphoto_Camera camera = Canon_Camera();
        camera.Find("batterylevel")->value = c.text;
        Dslr_Rig rig({camera});
        rig.Open();
        rig.processor.Read_Parameter(Korvinex::Dslr_Battery_Level);
        EXPECT_EQ(rig.processor.Parameters().battery_level, c.level);
    }
}

// ---- Writing parameters.

TEST(Dslr_Set_Control, TheChosenTextIsWrittenAndAnEqualChoiceIsNot) {
    Dslr_Rig rig;
    rig.Open();
    rig.processor.Discover_Dslr_Parameters(11502);
    // The value is an index into the discovered choices, not an ISO number: choice 1 of Auto, 100,
    // 200, 400, 800 is "100".
    rig.processor.Set_Control(11502, 1, "ISO");
    EXPECT_EQ(rig.Camera().Find("iso")->value, "100");
    EXPECT_EQ(rig.processor.Get_Dslr_Value_Text(11502), "100");
    EXPECT_EQ(rig.Camera().set_configs, 1);

    // Capturing starts after the first write, so the line looked for can only come from the
    // repeated call. That call is logged although it sends nothing.
    kvx_test::Log_File_Capture log;
    rig.processor.Set_Control(11502, 1, "ISO");
    EXPECT_EQ(rig.Camera().set_configs, 1);
    EXPECT_TRUE(log.Has("[DSLR] Set control: 11502 Value: 1")) << log.Text();

    // The exposure picks a shutter speed.
    rig.processor.Discover_Dslr_Parameters(11500);
    // The argument is an index as well and not a time: choice 4 of the shutter speeds is "1/125".
    // It works only because 11500 was discovered just before.
    rig.processor.Set_Exposure(4);
    EXPECT_EQ(rig.Camera().Find("shutterspeed")->value, "1/125");
}

TEST(Dslr_Set_Control, AChoiceOutsideTheListIsRefusedUnsent) {
    Dslr_Rig rig;
    rig.Open();
    rig.processor.Discover_Dslr_Parameters(11502);
    // Five choices make 0 to 4 valid, so -1 and 5 lie just outside at either end.
    for (int value : {-1, 5, 1000}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(Error_Of([&] { rig.processor.Set_Control(11502, value, "ISO"); }),
                  "Internal error in the DSLR subsystem" + Advice);
    }
    // Nothing discovered yet: every choice is outside the list.
    EXPECT_EQ(Error_Of([&] { rig.processor.Set_Exposure(2); }), "Internal error in the DSLR subsystem" + Advice);
    // The index is checked before anything is sent: no write has reached the camera after four
    // refusals.
    EXPECT_EQ(rig.Camera().set_configs, 0);
    EXPECT_EQ(rig.processor.Get_Dslr_Value_Text(11502), "400");
    // Ids without a parameter are let through without a write.
    rig.processor.Set_Control(Korvinex::Control_Not_Available, 3, "");
    // 11505 is the bulb mode, which has no choices to write, so the call returns without an error.
    rig.processor.Set_Control(11505, 3, "");
    EXPECT_EQ(rig.Camera().set_configs, 0);
}

TEST(Dslr_Set_Control, ABusyCameraIsAskedFiveTimesHalfASecondApart) {
    struct Case {
        const char* name;
        // Results the fake camera gives to the writes one after another; when they are used up, a
        // write succeeds.
        std::deque<int> answers;
        bool written;
        size_t pauses;
    };
    const int busy = GP_ERROR_CAMERA_BUSY;
    // At most five attempts are made, and each busy answer is followed by a pause, the fifth
    // included. Four busy answers therefore give four pauses and a write at the fifth attempt,
    // while five give five pauses and an error. Any other failure ends at the first attempt with
    // no pause.
    const std::vector<Case> cases = {
        {"busy twice, then it takes it", {busy, busy}, true, 2},
        {"busy four times, then it takes it", {busy, busy, busy, busy}, true, 4},
        {"busy five times", {busy, busy, busy, busy, busy}, false, 5},
        {"another failure is not retried", {GP_ERROR_IO}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dslr_Rig rig;
        rig.Open();
        rig.processor.Discover_Dslr_Parameters(11502);
        // Set after opening and discovery, so the answers are kept for the write under test.
        rig.Camera().set_config_answers = c.answers;
        const std::string error = Error_Of([&] { rig.processor.Set_Control(11502, 4, "ISO"); });
        EXPECT_EQ(rig.Camera().Find("iso")->value, c.written ? "800" : "400");
        // Compares the number of pauses and the length of each in one step.
        EXPECT_EQ(rig.gphoto.Pauses(), std::vector<std::chrono::milliseconds>(c.pauses, 500ms));
        if (c.written) {
            EXPECT_EQ(error, "(no error)");
            EXPECT_EQ(rig.processor.Get_Dslr_Value_Text(11502), "800");
        } else {
            // Within a failing case all answers are the same, so the last one is also the code
            // under which every attempt was recorded.
            const int last = c.answers.back();
            EXPECT_EQ(error, "An error occurred while trying to set the camera's configuration (char).\n\nError = "
                             "4: ISO: " +
                                 Gp_Text(last) + Advice);
            EXPECT_EQ(Count(rig.gphoto.Calls(), "set_config " + std::to_string(last)),
                      static_cast<int>(c.answers.size()));
            // The camera keeps its choice, and so does the record.
            EXPECT_EQ(rig.processor.Get_Dslr_Value_Text(11502), "400");
        }
    }
}

TEST(Dslr_Set_Control, TheShutterIsOpenedAndClosedThroughEitherWidget) {
    // Remote release: choices 2 and 4; a bulb switch: on and off.
    Dslr_Rig canon;
    canon.Open();
    // The value 0 passed here is not what is sent; opening or closing the shutter decides the
    // choice written to the widget.
    canon.processor.Write_Parameter(Korvinex::Dslr_Bulb_Open, 0, false);
    EXPECT_EQ(canon.Camera().Find("eosremoterelease")->value, "Press Full");
    canon.processor.Write_Parameter(Korvinex::Dslr_Bulb_Close, 0, false);
    EXPECT_EQ(canon.Camera().Find("eosremoterelease")->value, "Release Full");

    Fake_Gphoto_Camera nikon = Canon_Camera("Nikon DSC D7000");
    // With the remote release gone, the processor has to use the bulb switch added next.
    nikon.Remove("eosremoterelease");
    // The toggle starts at 0, so the 1 expected after opening must have been written. It has
    // neither a text nor choices.
    nikon.widgets.push_back({"bulb", GP_WIDGET_TOGGLE, "", {}, 0});
    Dslr_Rig rig({nikon});
    rig.Open();
    rig.processor.Write_Parameter(Korvinex::Dslr_Bulb_Open, 0, false);
    EXPECT_EQ(rig.Camera().Find("bulb")->toggle, 1);
    rig.processor.Write_Parameter(Korvinex::Dslr_Bulb_Close, 0, false);
    EXPECT_EQ(rig.Camera().Find("bulb")->toggle, 0);

    // A refused write in bulb mode carries the note on tethered bulb.
    rig.processor.Set_Long_Exposure_Mode(1);
    // One answer is enough, because a failure other than busy is not tried again.
    rig.Camera().set_config_answers = {GP_ERROR_NOT_SUPPORTED};
    const std::string error = Error_Of([&] { rig.processor.Write_Parameter(Korvinex::Dslr_Bulb_Open, 0, false); });
    // A switch is written as a number, hence "(int)" here, where a choice written as text reports
    // "(char)".
    EXPECT_EQ(error, "An error occurred while trying to set the camera's configuration (int).\n\n*** NOTE: Many "
                     "Nikon DSLRs do not support tethered bulb.***\n\nError = 9: Bulb/open: " +
                         Gp_Text(GP_ERROR_NOT_SUPPORTED) + Advice);
}

// ---- Capabilities.

TEST(Dslr_Capabilities, BulbModeAndTheFeatureAnswers) {
    Dslr_Rig rig;
    rig.Open();
    rig.processor.Discover_Pixel_Formats();
    // 11505 has no choices, yet its value text tells whether bulb mode is on.
    EXPECT_EQ(rig.processor.Get_Dslr_Value_Text(11505), "Inactive");
    rig.processor.Set_Long_Exposure_Mode(1);
    EXPECT_EQ(rig.processor.Get_Dslr_Value_Text(11505), "Active");
    // In bulb mode the request is accepted and raises the flag in the shared capture state, where
    // the exposure can see it. With the mode off the call returns false.
    EXPECT_TRUE(rig.processor.Cancel_Exposure(1));
    EXPECT_TRUE(rig.state.cancel_exposure.load());
    rig.processor.Set_Long_Exposure_Mode(0);
    EXPECT_FALSE(rig.processor.Cancel_Exposure(1));

    Fake_Gphoto_Camera without = Canon_Camera();
    // Bulb needs a widget that works the shutter. This camera now has neither the remote release
    // nor a bulb switch, so the mode is reported as unsupported.
    without.Remove("eosremoterelease");
    Dslr_Rig plain({without});
    plain.Open();
    EXPECT_FALSE(plain.processor.Is_Control_Available(11505));
    EXPECT_EQ(plain.processor.Get_Dslr_Value_Text(11505), "Not supported by camera");

    struct Case {
        int generic;
        int id;
    };
    // The last pair is a number with no counterpart here, which maps to the unavailable id and
    // does not pass through unchanged.
    for (const Case& c : std::vector<Case>{{22, 11511}, {36, 11509}, {37, 11510}, {40, 13},
                                           {41, 950002}, {77, 950003}, {1, Korvinex::Control_Not_Available}})
        EXPECT_EQ(rig.processor.Map_Control_Id(c.generic), c.id) << c.generic;
    // The flip is offered for JPEG only; the ADC question keeps 16-bit samples as they come.
    rig.processor.Select_Pixel_Format(1);
    EXPECT_TRUE(rig.processor.Is_Control_Available(950002));
    EXPECT_TRUE(rig.processor.Is_Control_Available(11510));
    rig.processor.Select_Pixel_Format(0);
    EXPECT_FALSE(rig.processor.Is_Control_Available(950002));
    // With format 0 selected, 11510 is still offered under this debayer mode.
    rig.state.debayer_mode = 2;
    EXPECT_TRUE(rig.processor.Is_Control_Available(11510));
    rig.state.adc_mapping = 0;
    // Asking is not free of effects: the answer is no, and the mapping set to 0 just above is put
    // back to 1 by the question itself.
    EXPECT_FALSE(rig.processor.Is_Control_Available(13));
    EXPECT_EQ(rig.state.adc_mapping.load(), 1);
}

// ---- Composed errors.

TEST(Dslr_Errors, TheBatteryHintStandsBeforeTheAdvice) {
    struct Case {
        const char* battery;
        bool hint;
        const char* line;
    };
    // The limit is strict: 15 brings the hint, 20 does not. "Low" counts as 1 and brings it too.
    // "Full" gives no level, so the hint is left out and the log says that none is known.
    const std::vector<Case> cases = {
        {"15%", true, nullptr},
        {"Low", true, nullptr},
        {"20%", false, "[DSLR] Battery previously at: 20"},
        {"Full", false, "[DSLR] Battery level not yet calculated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.battery);
        Fake_Gphoto_Camera camera = Canon_Camera();
        camera.Find("batterylevel")->value = c.battery;
        Dslr_Rig rig({camera});
        rig.Open();
        rig.processor.Read_Parameter(Korvinex::Dslr_Battery_Level);
        // Broken only now, because opening the camera and reading the battery both need the
        // configuration. From here on the hint has to rest on the level read before.
        rig.Camera().get_config_result = GP_ERROR_IO;
        kvx_test::Log_File_Capture log;
        const std::string error = Error_Of([&] { rig.processor.Discover_Dslr_Parameters(11502); });
        EXPECT_EQ(error, "An error occurred while querying the camera's configuration for read access.\n\nError = 4: "
                         "ISO: " +
                             Gp_Text(GP_ERROR_IO) + (c.hint ? Hint : "") + Advice);
        // The record holds the complete message, hint and advice included, just as it was thrown.
        EXPECT_EQ(rig.processor.Get_Last_Error(), error);
        if (c.line != nullptr) {
            EXPECT_TRUE(log.Has(c.line)) << log.Text();
        }
    }
}

TEST(Dslr_Errors, ComposedTexts) {
    Dslr_Rig rig;
    auto& p = rig.processor;
    EXPECT_EQ(dslr_Processor::Kind_Label(4), "4: ISO");
    EXPECT_EQ(dslr_Processor::Kind_Label(7), "7: Vuvadur Target");
    // Numbers without a label, negative ones included, give "Undefined" and are not used to index
    // past the labels.
    for (int kind : {6, 11, 12, 13, -1}) EXPECT_EQ(dslr_Processor::Kind_Label(kind), "Undefined") << kind;

    // The flag sets the order of the parts: true puts the explanation before the error, false puts
    // it after. The advice follows either way.
    EXPECT_EQ(Error_Of([&] { p.Raise_Error_Code("I/O problem", "Unable to get the image file from the camera.", true); }),
              "Unable to get the image file from the camera.\n\nError = I/O problem" + Advice);
    EXPECT_EQ(Error_Of([&] { p.Raise_Error_Code("I/O problem", "Check the camera.", false); }),
              "Error = I/O problem\n\nCheck the camera." + Advice);
    // In this method the flag decides on the advice instead: false leaves the text as it is, true
    // appends the advice with nothing trimmed, not even the trailing space below.
    EXPECT_EQ(Error_Of([&] { p.Raise_Error_Text("JPEG / RAW Mismatch.\n\nUse RAW.", false); }),
              "JPEG / RAW Mismatch.\n\nUse RAW.");
    EXPECT_EQ(Error_Of([&] { p.Raise_Error_Text("Unable to save the camera RAW file. ", true); }),
              "Unable to save the camera RAW file. " + Advice);

    // Expected for two codes only, the general error and a busy camera, each named in the
    // processor's own words. Other codes get the short text without the focus explanation,
    // followed by the library's message.
    const std::string start =
        "Unable to start the image capture routine.\n\nThis could be because the camera was unable to obtain a "
        "focus lock, the image was under-exposed or the 'Vuvadur Target' parameter was incorrectly set.\n\nError = ";
    EXPECT_EQ(Error_Of([&] { p.Raise_Capture_Error(GP_ERROR); }), start + "Unspecified Error" + Advice);
    EXPECT_EQ(Error_Of([&] { p.Raise_Capture_Error(GP_ERROR_CAMERA_BUSY); }), start + "Camera Busy" + Advice);
    EXPECT_EQ(Error_Of([&] { p.Raise_Capture_Error(GP_ERROR_IO); }),
              "Unable to start the image capture routine.\n\nError = " + Gp_Text(GP_ERROR_IO) + Advice);

    // Live view reports the library's text alone, and keeps the last error.
    const std::string last = p.Get_Last_Error();
    // Switched on after the last error was copied, so the comparison at the end can show that a
    // live view failure does not overwrite it.
    rig.state.live_view = true;
    EXPECT_EQ(Error_Of([&] { p.Raise_Capture_Error(GP_ERROR_IO); }), Gp_Text(GP_ERROR_IO));
    EXPECT_EQ(p.Get_Last_Error(), last);
}

}  // namespace
