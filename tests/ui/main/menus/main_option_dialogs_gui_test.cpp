// The Metadata menu, "Frame Lag Control", "Motion Detection" and the donation
// commands of the main window: each opens its dialog on the window's records,
// the FITS metadata files are written when the FITS or SER dialog closes, and
// the frame lag dialog is refused while the stream is not a plain short one.

#include <string>
#include <vector>
#include <wx/choice.h>

#include "capture/fake_processor.h"
#include "core/dialog_test_support.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/main_window_test_support.h"
#include "ui/options/avi_frame_rate_dialog.h"
#include "ui/options/options_test_support.h"
#include "ui/options/ser_metadata_dialog.h"

namespace kvx_test {
namespace {

using namespace Main_Id;

// Sends the command alone and leaves ticks as they are. The handler has finished when this
// returns, so a dialog it opened modally is already closed.
void Menu(Test_Window* w, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(w);
    w->ProcessWindowEvent(event);
}

class Option_Menus : public Main_Window_Test {
protected:
    // A fatal failure in here keeps the test body from running, so the tests can use window_
    // without checking it again.
    void SetUp() override {
        Main_Window_Test::SetUp();
        Write_Settings("");
        window_ = Open();
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        // A test may have lent the window a camera that lives on its own stack. That object is
        // gone by now, so the pointer is cleared before the base fixture takes the window down.
        window_->Camera_Processor = nullptr;
        Main_Window_Test::TearDown();
    }

    Test_Window* window_ = nullptr;
};

TEST_F(Option_Menus, EachCommandOpensItsDialog) {
    const std::vector<std::pair<int, const char*>> cases = {
        {Menu_Fits_Metadata, "FITS Metadata"}, {Menu_Ser_Metadata, "Observer Information"},
        {Menu_Avi_Frame_Rate, "AVI Options"},  {Menu_Motion_Detection, "Motion Detection"},
        {Menu_Frame_Lag, "Frame Lag Control"}, {Menu_Donate, "Donate"},
    };
    for (const auto& [id, title] : cases) {
        SCOPED_TRACE(title);
        // The count is compared before and after, so a dialog shown by an earlier command cannot
        // satisfy a later row.
        const int before = Count_Shown(title);
        Menu(window_, id);
        EXPECT_EQ(Count_Shown(title), before + 1);
    }
    // The MISC section's button opens the donation dialog too.
    wxCommandEvent button(wxEVT_BUTTON, Button_Misc_Donate);
    window_->ProcessWindowEvent(button);
    // One from the table above and one from the button.
    EXPECT_EQ(Count_Shown("Donate"), 2);
    EXPECT_EQ(Count_Shown("Information"), 0) << "no \"not available\" notice";
    // The motion dialog made the motion settings.
    EXPECT_NE(window_->capture_state.motion_settings, nullptr);
}

TEST_F(Option_Menus, MetadataDialogsWriteTheFitsFilesAndStoreTheirValues) {
    // The dialogs have to really run here, since the steps below type into their controls and
    // press their buttons.
    Let_Dialogs_Open();
    // The steps are handed over before the command is sent, because the command does not return
    // until the dialog closes. The first step fills in the name, the second closes with OK.
    dialog_test::Modal_Answerer ser({[](wxDialog* d) {
                                         Type(Named<wxTextCtrl>(d, UI_Options_SER::Observer_Name), "Ann");
                                     },
                                     [](wxDialog* d) { Press(d, UI_Options_SER::Id_Ok); }});
    Menu(window_, Menu_Ser_Metadata);
    // Both steps must have run; otherwise the values checked next would say nothing about the
    // dialog.
    EXPECT_EQ(ser.Steps_Run(), 2u);
    EXPECT_EQ(window_->capture_settings.observer_name, "Ann");
    // The header rows are written as the SER dialog closes.
    const std::string rows = Read_Text(Settings_File("korvinex_fits_metadata"));
    EXPECT_NE(rows.find("keyword-1=OBSERVER"), std::string::npos) << rows;
    EXPECT_FALSE(Read_Text(Settings_File("korvinex_fits_metadata_custom")).empty());

    dialog_test::Modal_Answerer avi({[](wxDialog* d) {
                                         // Picks the second entry of the list, counted from 0; it
                                         // stands for the rate of 10 checked below.
                                         Choose(dynamic_cast<wxChoice*>(d->FindWindow(UI__Options_AVI::Id_Rate)), 1);
                                     },
                                     [](wxDialog* d) { Press(d, UI__Options_AVI::Id_Ok); }});
    Menu(window_, Menu_Avi_Frame_Rate);
    EXPECT_EQ(avi.Steps_Run(), 2u);
    EXPECT_EQ(window_->capture_settings.avi_frame_rate, 10);
}

TEST_F(Option_Menus, MetadataFilesThatCannotBeWrittenAreShown) {
    // A folder where the metadata file belongs cannot be replaced by a file.
    const std::string path = Settings_File("korvinex_fits_metadata");
    // A file already there would keep the folder from being created. The result is ignored, as
    // there may be none.
    std::remove(path.c_str());
    // The inner folder keeps the outer one from being empty, so it cannot simply be removed to
    // make room for the file either.
    boost::filesystem::create_directories(path + "/in_the_way");
    Menu(window_, Menu_Fits_Metadata);
    const Shown_Message* warning = Box("Warning");
    ASSERT_NE(warning, nullptr);
    // Compares the opening only, so the rest of the message may change freely.
    EXPECT_TRUE(warning->text.StartsWith("The application has been unable to save your user options.\n\n"))
        << warning->text;
    // The folder is not empty, so it takes remove_all to clear the path for what runs later.
    boost::filesystem::remove_all(path);
}

TEST_F(Option_Menus, FrameLagNeedsAPlainShortStream) {
    const std::string tail =
        "\n\nDisable this function before using Frame Lag Control. You can re-enable this function once you are "
        "happy with the camera lag settings.";
    // One stream state with the exact warnings it must raise, in order, and whether the dialog
    // then opens.
    struct Case {
        const char* what;
        bool greyscale;
        int32_t calibration;
        bool integration;
        int64_t exposure;  // camera units, 1000 per millisecond
        std::vector<std::string> warnings;
        bool opens;
    };
    // The exposure rows sit on both sides of the limit: 1000000 units are 1000 ms and still
    // accepted, 1001000 units are 1001 ms and refused. The row with two obstacles expects both
    // warnings, so the checks must not stop at the first.
    const std::vector<Case> cases = {
        {"plain stream of 1000 ms", false, 6, false, 1000000, {}, true},
        {"greyscale mapping", true, 6, false, 1000, {"You are currently using the Mapped to Greyscale function." + tail},
         false},
        {"realtime calibration and integration: both are told", false, 7, true, 1000,
         {"You are currently using Realtime Calibration." + tail, "You are currently using Frame Integration." + tail},
         false},
        {"exposure over a second", false, 6, false, 1001000,
         {"Your exposure must be as short as possible while using Frame Lag Control.\n\nCurrently, your exposure is "
          "greater than 1000ms which is not supported. Drop your exposure to be as fast as possible."},
         false},
    };
    Fake_Processor camera;
    // Matches the table's unit of 1000 per millisecond, which the window needs to turn an exposure
    // into milliseconds.
    camera.exposure_units = 1000;
    window_->Camera_Processor = &camera;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the record, so the warnings and the dialog count belong to this row alone.
        Answer({});
        Capture_State& s = window_->capture_state;
        s.greyscale = c.greyscale;
        s.realtime_calibration = c.calibration;
        s.integration = c.integration;
        s.exposure = c.exposure;
        Menu(window_, Menu_Frame_Lag);
        std::vector<std::string> warnings;
        for (const Shown_Message& m : Shown())
            if (m.caption == "Warning") warnings.push_back(m.text.ToStdString());
        // Comparing whole lists catches a missing, an extra and a misordered warning alike.
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(Count_Shown("Frame Lag Control"), c.opens ? 1 : 0);
    }
    // The last row leaves an exposure behind, but the three switches go back to the plain values
    // before the fixture takes the window down.
    Capture_State& s = window_->capture_state;
    s.greyscale = false;
    s.realtime_calibration = 6;
    s.integration = false;
}

}  // namespace
}  // namespace kvx_test
