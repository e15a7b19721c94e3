// The digital camera processor's minor errors and battery warnings: what
// reaches the main window, how often, and what is only logged.
#include "cameras/system/dslr_processor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <wx/event.h>

#include <gphoto2/gphoto2-result.h>
#include <turbojpeg.h>

#include "cameras/system/fake_gphoto_cameras.h"
#include "support/gui_support.h"
#include "support/log_capture.h"

namespace {

using Korvinex::dslr_Processor;

// One event as the window received it. Comparing id and text together lets a test check a whole
// list at once, its order and length included.
struct Told {
    int id;
    std::string text;
    bool operator==(const Told& o) const { return id == o.id && text == o.text; }
};

// Lets a failed comparison print the events in readable form; without it googletest would show raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Told& t) { return out << t.id << " \"" << t.text << "\""; }

// Stands in for the main window.
class Window : public wxEvtHandler {
public:
    // Copies the id and text out of each event as it is handled, since the event does not outlive
    // the handler.
    Window() { Bind(wxEVT_TEXT, [this](wxCommandEvent& e) { got.push_back({e.GetId(), e.GetString().ToStdString()}); }); }
    std::vector<Told> got;
};

// The window is declared before the processor. Members are destroyed in reverse order, so the
// event target outlives the processor that sends to it.
struct Warning_Rig {
    kvx_test::Fake_Gphoto gphoto;
    Window window;
    dslr_Processor processor{gphoto};

    Warning_Rig() {
        gphoto.cameras = {kvx_test::Canon_Camera()};
        // Set before the count and the opening, so a warning raised by either would be received
        // too.
        processor.Set_Event_Target(Event_Target(&window));
        processor.Count_Cameras();
        processor.Open_Camera(0);
    }
    void Battery(const std::string& text) {
        gphoto.cameras[0].Find("batterylevel")->value = text;
        processor.Read_Parameter(Korvinex::Dslr_Battery_Level);
    }
    // Handles the waiting events first; without that, warnings already sent might not have reached
    // the list yet.
    std::vector<Told> Told_So_Far() {
        kvx_test::Pump_Events();
        return window.got;
    }
};

const std::string Closing = "\n\nThere will be no further warnings about this error.";

TEST(Dslr_Warnings, EachMinorErrorIsShownOnceAndLoggedEveryTime) {
    struct Case {
        int kind;
        const char* message;
        std::string text;
        const char* identifier;
    };
    const std::string io = gp_result_as_string(GP_ERROR_IO);
    // The first three texts end with the message for the code passed in. The JPEG case ignores
    // that code and takes TurboJPEG's own error text.
    const std::vector<Case> cases = {
        {3, "Saving raw file",
         "An error occurred while trying to save the camera's raw file. The only files saved will be Korvinex "
         "formatted output.\n\nError = " + io + Closing,
         "ERROR_MINOR_SAVE_RAW"},
        {4, "Deleting file from camera",
         "An error occurred while trying to delete the image from the camera, the in-camera memory card could "
         "fill.\n\nError = " + io + Closing,
         "ERROR_MINOR_DELETE"},
        {5, "DSLR event error",
         "An error occurred while waiting for an event from the camera. Korvinex could be unstable.\n\nError = " +
             io + Closing,
         "ERROR_MINOR_EVENT"},
        {6, "Deallocating jpeg object",
         "An error occurred while trying to deallocate the JPEG decompresser, memory may leak.\n\nError = " +
             std::string(tjGetErrorStr2(nullptr)) + Closing,
         "ERROR_MINOR_JPEG_DEALLOCATION"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        // A new processor for each case, since a kind already shown stays silent for as long as
        // the processor lives.
        Warning_Rig rig;
        kvx_test::Log_File_Capture log;
        for (int i = 0; i < 3; ++i) rig.processor.Report_Status(GP_ERROR_IO, c.kind, c.message);
        EXPECT_EQ(rig.Told_So_Far(), (std::vector<Told>{{Korvinex::Event_Dslr_Minor_Error, c.text}}));
        // The message follows the type number directly, as in "Type = 3Saving raw file |
        // ERROR_MINOR_SAVE_RAW".
        const std::string line = "[DSLR] Minor error flagged: Code = " + std::to_string(GP_ERROR_IO) +
                                 " Type = " + std::to_string(c.kind) + c.message + " | " + c.identifier;
        int logged = 0;
        // Adds one for each line that contains the text, so whatever the log puts before it does
        // not matter.
        for (const std::string& l : log.Lines()) logged += l.find(line) != std::string::npos;
        EXPECT_EQ(logged, 3) << log.Text();
    }
}

TEST(Dslr_Warnings, AnUnreadableBatteryIsToldThreeTimes) {
    Warning_Rig rig;
    rig.Battery("Full");
    rig.Battery("Unknown");
    // A failed read shares its counter with the unreadable texts: it is the third failure and
    // carries the closing note, and the fourth is no longer told.
    rig.processor.Report_Status(GP_ERROR_IO, Korvinex::Dslr_Battery_Unreadable,
                                "Deallocating dslr object (query_txt_obj)");
    rig.Battery("Full");
    const std::vector<Told> told = rig.Told_So_Far();
    const std::string head = "Unable to get the battery level from the camera.\n\n";
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].text, head + "The battery level \"Full\" is not a number.");
    EXPECT_EQ(told[1].text, head + "The battery level \"Unknown\" is not a number.");
    // A failed read is told by the library's text.
    EXPECT_EQ(told[2].text, head + gp_result_as_string(GP_ERROR_IO) + "\n\nThere will be no further warnings.");
    for (const Told& t : told) EXPECT_EQ(t.id, Korvinex::Event_Dslr_Minor_Error);
    // Counting goes on after the warnings have stopped: four failures, three of them told.
    EXPECT_EQ(rig.processor.Parameters().battery_error_count, 4);
    // The level keeps its last good value.
    EXPECT_EQ(rig.processor.Parameters().battery_level, -999);
}

TEST(Dslr_Warnings, TheBatteryIsWarnedOfOncePerRangeAsItRunsDown) {
    struct Case {
        const char* name;
        std::vector<const char*> levels;
        std::vector<std::string> warnings;
    };
    // The texts name the limit passed and not the level read, so a reading of 40% is told as 50%.
    const std::string w50 = "Battery Level: 50%\n\nThe next battery warning will be at 25%.";
    const std::string w25 = "Battery Level: 25%\n\nThe next battery warning will be at 10%.";
    const std::string w10 = "Battery Level: Less than 10% (CRITICAL)\n\nThe battery is critical.";
    // Running down, 60 is silent, 40 warns at 50%, 35 lies in the same range, 20 warns at 25%, 5
    // is critical and 3 adds nothing. Going straight from 60 to 5 gives the critical warning
    // alone. Exactly 10 as the first reading gives no warning.
    const std::vector<Case> cases = {
        {"running down", {"60%", "40%", "35%", "20%", "5%", "3%"}, {w50, w25, w10}},
        {"exactly ten, then above fifty", {"10%", "55%", "100%"}, {}},
        {"low at once", {"Low"}, {w10}},
        {"a range jumped over is not warned of", {"60%", "5%"}, {w10}},
        {"not read yet", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Warning_Rig rig;
        rig.processor.Check_Battery();  // before the first reading: nothing
        for (const char* level : c.levels) {
            rig.Battery(level);
            rig.processor.Check_Battery();
        }
        std::vector<std::string> warned;
        for (const Told& t : rig.Told_So_Far()) {
            // Battery warnings travel under an id of their own, apart from the minor errors.
            EXPECT_EQ(t.id, Korvinex::Event_Dslr_Battery_Warning);
            warned.push_back(t.text);
        }
        EXPECT_EQ(warned, c.warnings);
    }
}

TEST(Dslr_Warnings, OtherKindsAreIgnored) {
    Warning_Rig rig;
    kvx_test::Log_File_Capture log;
    // None of these kinds has a minor error text, so they reach neither the window nor the log as
    // one.
    for (int kind : {0, 2, 9, 12}) rig.processor.Report_Status(GP_ERROR_IO, kind, "x");
    EXPECT_TRUE(rig.Told_So_Far().empty());
    EXPECT_EQ(log.Text().find("Minor error flagged"), std::string::npos);
}

}  // namespace
