// The connection dialog: choosing a camera, its format and resolution, what
// Connect and Cancel hand back, the notices, and failures while a camera
// opens.
#include <gtest/gtest.h>

#include <thread>

#include "cameras/system/connection_test_support.h"

namespace {

using kvx_test::Connection_Test;
using kvx_test::Pump_Until;

// Drives the connection dialog through its own controls, with fake camera libraries whose switches
// and counters each test sets and reads. Choices run in the order camera, format, resolution,
// because each one fills the next list, and Connect is enabled only after the last. Results are
// checked on two sides: the texts, lists, buttons and message boxes of the dialog, and the values
// it writes for its caller, such as slot_, delay_, monitor_ and advice_. Tests that hold an open
// must release it again, since the camera is opened on another thread. Hint is the text between
// the headline and the library's own message in an error box.
const std::string Hint =
    "\n\nPlease check the camera connection and then restart the software. The specific error "
    "message is detailed below.\n\n";

TEST_F(Connection_Test, CameraThenFormatThenResolutionEnablesConnect) {
    auto zwo = Library(4, {"ZWO ASI120MC"});
    // This is what adds the "Custom Resolution" row expected further down; without it the list
    // ends after the two fixed sizes, as in the plain lists of the next test.
    zwo->roi_start = true;
    Open();
    EXPECT_FALSE(Dialog()->Connect_Button()->IsEnabled());

    // While the camera opens the dialog says so and offers nothing to choose.
    zwo->hold_open = true;
    // The false means do not wait for the open to finish. Waiting here would never end, because
    // the open is held until Release_Open below.
    Choose_Camera(0, false);
    // The checks that follow describe the state in the middle of an open, so the other thread must
    // really be inside the library before they run.
    ASSERT_TRUE(zwo->Wait_Until_Held());
    EXPECT_TRUE(Dialog()->Is_Connecting());
    EXPECT_EQ("Connecting, please wait...", Dialog()->Sdk_Field()->GetValue());
    EXPECT_EQ(std::vector<std::string>{"Connecting, please wait..."}, Formats());
    EXPECT_EQ(std::vector<std::string>{"Connecting, please wait..."}, Resolutions());
    EXPECT_FALSE(Dialog()->Camera_Choice()->IsEnabled());
    EXPECT_FALSE(Dialog()->Format_Choice()->IsEnabled());
    // The caller's slot stays empty until the open has succeeded, so nobody can use a half-opened
    // camera through it.
    EXPECT_EQ(nullptr, slot_);
    // Releasing the open only lets the other thread go on. The dialog learns of the result through
    // the event loop, so events must be pumped before the lists are looked at.
    zwo->Release_Open();
    ASSERT_TRUE(Pump_Until([&] { return !Dialog()->Is_Connecting(); }));

    ASSERT_NE(nullptr, slot_);
    EXPECT_EQ(Korvinex::Camera_Mode_Zwo, slot_->Get_Camera_Mode());
    EXPECT_EQ(0, slot_->Get_Camera_Index());
    EXPECT_EQ((std::vector<std::string>{"RAW8 (8-Bit Bayer)", "RAW16 (16-Bit Bayer)",
                                        "RGB24 (8-Bit Colour)"}),
              Formats());
    // The formats are filled in but none is preselected: the user has to pick one, and until then
    // the resolution list stays empty.
    EXPECT_EQ(wxNOT_FOUND, Dialog()->Format_Choice()->GetSelection());
    EXPECT_TRUE(Resolutions().empty());
    EXPECT_EQ("Fake SDK: 1.0", Dialog()->Sdk_Field()->GetValue());
    EXPECT_EQ(std::vector<std::string>{"Camera: ZWO ASI120MC"}, Status());
    EXPECT_FALSE(Dialog()->Connect_Button()->IsEnabled());

    Choose_Format(1);
    EXPECT_EQ((std::vector<std::string>{"1920 x 1080", "640 x 480", "Custom Resolution"}),
              Resolutions());
    EXPECT_EQ(wxNOT_FOUND, Dialog()->Resolution_Choice()->GetSelection());
    EXPECT_EQ((std::vector<std::string>{"Camera: ZWO ASI120MC", "Stream: RAW16"}), Status());
    EXPECT_EQ("RAW16 (16-Bit Bayer)", slot_->Get_Format_Text());
    EXPECT_FALSE(Dialog()->Connect_Button()->IsEnabled());

    Choose_Resolution(1);
    uint16_t width = 0;
    uint16_t height = 0;
    slot_->Get_Frame_Size(width, height);
    EXPECT_EQ(640, width);
    EXPECT_EQ(480, height);
    // With the rate line added the labels are padded to one width, so "Camera:" becomes "Camera
    // :". Tests that compare status lines need the form that belongs to their step.
    EXPECT_EQ((std::vector<std::string>{"Camera : ZWO ASI120MC", "Stream : RAW16",
                                        "FPS    : 30 fps"}),
              Status());
    EXPECT_TRUE(Dialog()->Connect_Button()->IsEnabled());

    // Another format undoes the resolution: Connect waits for a new one.
    Choose_Format(0);
    EXPECT_FALSE(Dialog()->Connect_Button()->IsEnabled());
    Choose_Resolution(0);
    EXPECT_TRUE(Dialog()->Connect_Button()->IsEnabled());
}

TEST_F(Connection_Test, RateTextsAndResolutionLinesByLibrary) {
    struct Case {
        int library;
        int rate;
        std::string rate_text;
        std::vector<std::string> resolutions;  // of the second format: 1920 x 1080, 640 x 480
    };
    const std::vector<std::string> plain = {"1920 x 1080", "640 x 480"};
    // The rate text depends on the library as well as the number. For library 4, 9999 reads as
    // unknown, and 65535 and -1 both read as undefined; library 6 turns 65535 into "N/A fps".
    // Library 8 shows "N/A fps" even for a plain 30, and its second resolution line reads "Camera
    // Native" instead of 640 x 480.
    const std::vector<Case> cases = {
        {4, 25, "25 fps", plain},
        {4, 9999, "Unknown fps", plain},
        {4, 65535, "Undefined", plain},
        {4, -1, "Undefined", plain},
        {6, 65535, "N/A fps", plain},  // Atik
        {6, 15, "15 fps", plain},
        {8, 30, "N/A fps", {"1920 x 1080", "Camera Native"}},  // digital camera
        {8, 65535, "N/A fps", {"1920 x 1080", "Camera Native"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.library) + " rate " + std::to_string(c.rate));
        // The library number changes from case to case. Starting from a fresh set keeps the camera
        // of the case before out of the list, so that row 0 is the camera under test.
        setup_.libraries = kvx_test::Test_Library_Ops();
        auto library = Library(c.library, {"Camera"});
        library->frame_rate = c.rate;
        Open();
        Choose_Camera(0);
        Choose_Format(1);
        EXPECT_EQ(c.resolutions, Resolutions());
        Choose_Resolution(0);
        // The rate is the third status line, after camera and stream. at() throws if the line is
        // missing, where an index would read past the end.
        EXPECT_EQ("FPS    : " + c.rate_text, Status().at(2));
        Press(Dialog()->Cancel_Button());
        EXPECT_TRUE(Dialog_Gone());
    }
}

TEST_F(Connection_Test, ConnectHandsOverTheOpenedCamera) {
    struct Case {
        std::string delay_text;
        int delay;
        bool monitor;
    };
    // The delay is typed as text: an empty field counts as 0, and leading zeros are dropped, so
    // "007" arrives as 7.
    const std::vector<Case> cases = {{"12", 12, true}, {"", 0, false}, {"007", 7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("delay '" + c.delay_text + "'");
        slot_.reset();
        auto library = Library(18, {"Mars-C"});
        Open();
        Choose_All();
        Dialog()->Delay_Field()->SetValue(c.delay_text);
        Dialog()->Monitor_Check()->SetValue(c.monitor);
        Press(Dialog()->Connect_Button());

        // The return code tells the caller how the dialog ended: 0 for Connect, 1 for Cancel.
        EXPECT_EQ(0, Dialog()->GetReturnCode());
        EXPECT_TRUE(Dialog_Gone());
        ASSERT_NE(nullptr, slot_);
        EXPECT_EQ("Mars-C", slot_->Get_Camera_Name());
        EXPECT_EQ(0, slot_->Get_Resolution_Index());
        // The chosen size is checked with the camera once, at Connect. A refused Connect does not
        // get that far, see the count of 0 in the rebuilt list test.
        EXPECT_EQ(1, library->size_checks);
        EXPECT_EQ(c.delay, delay_);
        EXPECT_EQ(c.monitor, monitor_);
        // Made at the enumeration; the dialog deleted nothing it handed over.
        EXPECT_EQ(1, library->made);
        EXPECT_EQ(0, library->deleted);
        // The slot is now the only owner. Emptying it deletes the camera, which moves the count
        // from 0 to 1; a second owner in the dialog would show up here as a wrong count.
        slot_.reset();
        EXPECT_EQ(1, library->deleted);
    }
}

TEST_F(Connection_Test, CancelDeletesTheCameraAndEmptiesTheSlot) {
    auto library = Library(18, {"Mars-C"});
    Open();
    Choose_All();
    Press(Dialog()->Cancel_Button());
    EXPECT_EQ(1, Dialog()->GetReturnCode());
    EXPECT_EQ(nullptr, slot_);
    EXPECT_EQ(1, library->deleted);
    EXPECT_TRUE(Dialog_Gone());
    const auto cancelled = Log_Containing("[CONNECT] UI Cancelled, all objects destroyed");
    // The size is asserted, not just expected, because the next line reads element 0.
    ASSERT_EQ(1u, cancelled.size());
    EXPECT_EQ(34, cancelled[0].colour);
    EXPECT_EQ(1u, Log_Containing("[CONENCT] Connect UI Destroyed").size());

    // Closing the window is a cancel too.
    library = Library(18, {"Mars-C"});
    Open();
    // Only the camera is chosen this time, so closing has to release an opened camera that has no
    // format or resolution yet.
    Choose_Camera(0);
    Dialog()->Close();
    EXPECT_TRUE(Dialog_Gone());
    EXPECT_EQ(nullptr, slot_);
    EXPECT_EQ(1, library->deleted);
}

TEST_F(Connection_Test, ChoosingAnotherCameraClosesAndDeletesTheFirst) {
    auto zwo = Library(4, {"ZWO ASI120MC"});
    auto player = Library(18, {"Mars-C"});
    Open();
    Choose_All(0);
    // Kept only as an address to compare with later. The camera is deleted by the second choice,
    // so this pointer must not be followed after that.
    Korvinex::Cam_Processor* first = slot_.get();
    Dropdown();
    // Opening the list already cleans up the running camera and disables Connect, before another
    // row is picked. The close is checked after the new choice.
    EXPECT_EQ(1, zwo->cleanups);
    EXPECT_FALSE(Dialog()->Connect_Button()->IsEnabled());
    Choose_Camera(1);
    EXPECT_EQ(1, zwo->closes);
    ASSERT_NE(nullptr, slot_);
    EXPECT_NE(first, slot_.get());
    EXPECT_EQ("Mars-C", slot_->Get_Camera_Name());
    // Made at two enumerations; the library object and the opened camera are gone.
    EXPECT_EQ(2, zwo->made);
    EXPECT_EQ(1, zwo->deleted);
    Press(Dialog()->Cancel_Button());
    EXPECT_TRUE(Dialog_Gone());
    EXPECT_EQ(2, zwo->deleted);
    // How many objects the second library made does not matter here, only that each one made was
    // also deleted.
    EXPECT_EQ(player->made.load(), player->deleted.load());
}

TEST_F(Connection_Test, RebuiltListRefusesConnectUntilChosenAgain) {
    auto library = Library(18, {"Mars-C"});
    Open();
    Choose_All();
    ASSERT_TRUE(Dialog()->Connect_Button()->IsEnabled());
    Dropdown();
    EXPECT_EQ(1, library->cleanups);
    EXPECT_TRUE(Formats().empty());
    EXPECT_TRUE(Resolutions().empty());
    EXPECT_FALSE(Dialog()->Connect_Button()->IsEnabled());

    // A Connect that arrives anyway hands nothing over.
    Dialog()->Confirm();
    // The button is disabled, so Confirm is called directly. The dialog must stay open, delay_
    // must keep the -1 it had before any Connect, and the camera must not even be asked about its
    // size.
    EXPECT_FALSE(Dialog_Gone());
    EXPECT_EQ(-1, delay_);
    EXPECT_EQ(0, library->size_checks);

    Choose_All();
    Press(Dialog()->Connect_Button());
    EXPECT_TRUE(Dialog_Gone());
    ASSERT_NE(nullptr, slot_);
    EXPECT_EQ(0, delay_);
}

TEST_F(Connection_Test, CameraThatFailsToOpenReportsAndLeavesConnectDisabled) {
    auto library = Library(4, {"ZWO ASI120MC"});
    // Far more failures than there are attempts, so no retry can succeed.
    library->open_failures = 100;
    library->open_error = "Camera not found";
    Open();
    Choose_Camera(0);

    EXPECT_EQ(2, library->opens);  // both attempts
    EXPECT_EQ(std::vector<std::string>{"Camera Initialisation Error" + Hint + "Camera not found"},
              Boxes("Connection Error"));
    EXPECT_EQ(1, library->cleanups);
    ASSERT_NE(nullptr, slot_);  // stays until another choice or Cancel
    EXPECT_EQ("Connecting, please wait...", Dialog()->Sdk_Field()->GetValue());
    EXPECT_EQ(std::vector<std::string>{"Connecting, please wait..."}, Formats());
    EXPECT_FALSE(Dialog()->Format_Choice()->IsEnabled());
    EXPECT_FALSE(Dialog()->Connect_Button()->IsEnabled());
    EXPECT_TRUE(Dialog()->Camera_Choice()->IsEnabled());
    // The searched text stops just before the attempt number, so the lines of both attempts match
    // and the count is 2.
    EXPECT_EQ(2u, Log_Containing("[CONNECT] Unable to open the camera (attempt ").size());

    // The slot is not empty at this point, so a filled slot alone must not be enough for Connect
    // to go through.
    Dialog()->Confirm();
    EXPECT_FALSE(Dialog_Gone());
    Press(Dialog()->Cancel_Button());
    EXPECT_TRUE(Dialog_Gone());
    EXPECT_EQ(nullptr, slot_);
    EXPECT_EQ(library->made.load(), library->deleted.load());
}

TEST_F(Connection_Test, OpenFailingWithoutAnErrorTextIsReportedAsUncaught) {
    auto library = Library(4, {"ZWO ASI120MC"});
    library->open_failures = 100;
    // The library now throws something that carries no error text. That ends in the general
    // "Error" box instead of "Connection Error", but the camera is still cleaned up and Connect
    // stays disabled.
    library->open_throws_code = true;
    Open();
    Choose_Camera(0);
    EXPECT_EQ(std::vector<std::string>{"Uncaught Exception while running camera select.\n\nPlease "
                                       "contact the software developer"},
              Boxes("Error"));
    EXPECT_TRUE(Boxes("Connection Error").empty());
    EXPECT_EQ(1, library->cleanups);
    EXPECT_FALSE(Dialog()->Connect_Button()->IsEnabled());
}

TEST_F(Connection_Test, OpenIsTriedAgainAfterAFailure) {
    auto library = Library(4, {"ZWO ASI120MC"});
    library->open_failures = 1;
    // Three attempts are allowed and one fails, so the open succeeds on the second. The count of 2
    // shows that the dialog stops trying at the first success.
    setup_.retry.attempts = 3;
    Open();
    Choose_Camera(0);
    EXPECT_EQ(2, library->opens);
    EXPECT_EQ(1, library->closes);  // the failed attempt is released first
    EXPECT_TRUE(Boxes("Connection Error").empty());
    EXPECT_EQ(3u, Formats().size());
}

TEST_F(Connection_Test, FailuresAfterTheOpenAreReported) {
    struct Case {
        std::string formats_error;
        std::string resolutions_error;
        std::string box;
    };
    // The two errors strike at different steps: the formats are read as soon as the camera is
    // open, the resolutions only when a format is chosen. Each step has its own headline in the
    // box.
    const std::vector<Case> cases = {
        {"No pixel formats", "", "Camera Initialisation Error" + Hint + "No pixel formats"},
        {"", "Bad format", "Unable to initialise selected camera." + Hint + "Bad format"},
    };
    for (const auto& c : cases) {
        auto library = Library(4, {"ZWO ASI120MC"});
        library->formats_error = c.formats_error;
        library->resolutions_error = c.resolutions_error;
        setup_.retry.attempts = 1;
        Open();
        // Boxes collects over the whole test, so each round compares with the count it started
        // from.
        const size_t before = Boxes("Connection Error").size();
        Choose_Camera(0);
        // Only the second case gets this far without a box; in the first one choosing the camera
        // has already failed.
        if (c.formats_error.empty()) Choose_Format(0);
        ASSERT_EQ(before + 1, Boxes("Connection Error").size());
        EXPECT_EQ(c.box, Boxes("Connection Error").back());
        // A resolution choice after the failure must not enable Connect by itself.
        Choose_Resolution(0);
        EXPECT_FALSE(Dialog()->Connect_Button()->IsEnabled());
        Press(Dialog()->Cancel_Button());
        EXPECT_TRUE(Dialog_Gone());
    }
}

TEST_F(Connection_Test, CustomResolutionAsksForTheSize) {
    auto library = Library(4, {"ZWO ASI120MC"});
    library->roi_start = true;
    bool answer = false;
    wxString title;
    // Stands in for the window that asks for the size. It writes 800 x 600 whatever the answer is,
    // so the first round proves that the dialog goes by the returned value and not by the numbers.
    // answer is captured by reference and can be changed between the rounds.
    setup_.custom_resolution = [&](wxWindow*, const wxString& t, Korvinex::Cam_Processor&,
                                   uint16_t& width, uint16_t& height) {
        title = t;
        width = 800;
        height = 600;
        return answer;
    };
    Open();
    Choose_Camera(0);
    Choose_Format(0);
    ASSERT_EQ("Custom Resolution", Resolutions().back());
    Choose_Resolution(2);
    EXPECT_EQ("Custom Resolution", title);
    EXPECT_FALSE(Dialog()->Connect_Button()->IsEnabled());

    answer = true;
    // Choosing the row that was refused before has to ask again, otherwise the user could not
    // correct a cancelled entry.
    Choose_Resolution(2);
    uint16_t width = 0;
    uint16_t height = 0;
    slot_->Get_Frame_Size(width, height);
    EXPECT_EQ(800, width);
    EXPECT_EQ(600, height);
    EXPECT_TRUE(Dialog()->Connect_Button()->IsEnabled());
}

TEST_F(Connection_Test, AdviceKindAndMonitorByLibrary) {
    struct Case {
        int library;
        bool usb3;
        int advice;
        bool monitor_ticked;
    };
    // The monitor box is ticked exactly in the rows whose advice is 2. The two rows for library 4
    // differ only in the USB speed, and that alone moves the advice from 4 to 2.
    const std::vector<Case> cases = {
        {2, true, 2, true},    // V4L2: no advice
        {1, true, 4, false},   // UVC
        {4, false, 4, false},  // ZWO USB 2
        {4, true, 2, true},    // ZWO USB 3
        {5, true, 2, true},    // QHY
        {7, true, 3, false},   // Atik
        {13, true, 4, false},  // ToupTek family
        {17, true, 4, false},
        {19, true, 3, false},  // simulated camera
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("library " + std::to_string(c.library));
        setup_.libraries = kvx_test::Test_Library_Ops();
        // Put back for each case, as the value would otherwise carry over from the camera before.
        // The row without advice expects this starting value.
        advice_ = 2;
        auto library = Library(c.library, {"Camera"});
        library->usb3 = c.usb3;
        Open();
        if (c.library == 1) Set_Libuvc(false);
        Choose_Camera(0);
        EXPECT_EQ(c.advice, advice_);
        EXPECT_EQ(c.monitor_ticked, Dialog()->Monitor_Check()->GetValue());
        Press(Dialog()->Cancel_Button());
        EXPECT_TRUE(Dialog_Gone());
    }
}

TEST_F(Connection_Test, ConnectShowsTheNoticeOfTheCamera) {
    const std::string usb =
        "Please take care with the USB settings as these can cause significant dropped frames or "
        "even cause the camera to go offline.\n\nIf you are using the Korvinex's connection "
        "monitor and the camera goes offline it will reinitialise and continue from the point of "
        "failure";
    struct Case {
        int library;
        std::string camera;
        bool usb3;
        int flag;
        std::string notice_start;  // empty: no notice
    };
    // A notice depends on more than the library. The two cameras of library 2 differ only by name
    // and have different flags, while the two ZWO cameras share flag 1 and only the USB 2 one gets
    // a notice.
    const std::vector<Case> cases = {
        {2, "DFx 21AU04", true, 3, "You are connecting to a Imaging Source DFK camera."},
        {2, "USB Camera", true, 10, "Due to problems with some UVC drivers"},
        {4, "ZWO ASI120MC", false, 1,
         "You are connecting to a ZWO USB2 camera.\n\n" + usb +
             "\n\nPlease see the Korvinex website for more information about using USB2 ZWO "
             "cameras."},
        {4, "ZWO ASI294MC", true, 1, ""},
        {5, "QHY5III462C", true, 2, "You are connecting to a QHY camera.\n\n" + usb},
        {18, "Mars-C", true, 0, ""},
    };
    for (bool switched_off : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.camera + (switched_off ? " (switched off)" : ""));
            setup_.libraries = kvx_test::Test_Library_Ops();
            // The flags outlive a dialog, so all are switched on again before the one of this case
            // is switched off.
            Show_Again_Flags.fill(true);
            if (switched_off) Show_Again_Flags[c.flag] = false;
            auto library = Library(c.library, {c.camera});
            library->usb3 = c.usb3;
            Open();
            Choose_All();
            const size_t before = Boxes("Notice").size();
            Press(Dialog()->Connect_Button());
            EXPECT_TRUE(Dialog_Gone());
            const auto notices = Boxes("Notice");
            if (c.notice_start.empty() || switched_off) {
                EXPECT_EQ(before, notices.size());
            } else {
                ASSERT_EQ(before + 1, notices.size());
                // Position 0 means that the box starts with the expected text; what follows it is
                // not compared.
                EXPECT_EQ(0u, notices.back().find(kvx_test::Words(c.notice_start)))
                    << notices.back();
            }
            slot_.reset();
        }
    }
}

TEST_F(Connection_Test, SecondQhyChoiceWarns) {
    Library(5, {"QHY5III462C"});
    Open();
    Choose_Camera(0);
    EXPECT_TRUE(Boxes("Warning").empty());
    // The list has to be opened again for the second choice. The warning is tied to the repeat, as
    // the first choice gave none.
    Dropdown();
    Choose_Camera(0);
    ASSERT_EQ(1u, Boxes("Warning").size());
    EXPECT_EQ(0u, Boxes("Warning")[0].find("You have selected a QHY camera twice."));
}

TEST_F(Connection_Test, AtikColourIsHandedOverBeforeTheOpen) {
    auto atik = Library(6, {"Atik 460EX"});
    Open();
    Choose_Camera(0);
    EXPECT_EQ(0, atik->colour_mode);  // AUTO
    EXPECT_EQ(1u, Log_Containing("[CONNECT] Atik colour mode is 0").size());
}

TEST_F(Connection_Test, ClosingWhileACameraOpensWaitsForIt) {
    auto library = Library(4, {"ZWO ASI120MC"});
    library->hold_open = true;
    Open();
    Choose_Camera(0, false);
    ASSERT_TRUE(library->Wait_Until_Held());
    Press(Dialog()->Cancel_Button());
    // Gives a dialog that closes too early the time to do so. It has to stay until the open
    // returns, with Cancel disabled so that it cannot be pressed twice.
    kvx_test::Pump_For(std::chrono::milliseconds(50));
    EXPECT_FALSE(Dialog_Gone());
    EXPECT_FALSE(Dialog()->Cancel_Button()->IsEnabled());

    library->Release_Open();
    // No second press is needed: the dialog remembers the cancel and closes itself once the open
    // returns.
    ASSERT_TRUE(Pump_Until([&] { return Dialog_Gone(); }));
    EXPECT_EQ(nullptr, slot_);
    EXPECT_EQ(library->made.load(), library->deleted.load());
    EXPECT_TRUE(Boxes("Connection Error").empty());
}

TEST_F(Connection_Test, ClosingGivesUpOnACameraThatDoesNotAnswer) {
    auto library = Library(4, {"ZWO ASI120MC"});
    library->hold_open = true;
    // The longest time a closing dialog waits for a held open, kept short here so that the test
    // sees it run out.
    setup_.close_wait = std::chrono::milliseconds(50);
    Open();
    Choose_Camera(0, false);
    ASSERT_TRUE(library->Wait_Until_Held());
    Press(Dialog()->Cancel_Button());
    ASSERT_TRUE(Pump_Until([&] { return Dialog_Gone(); }));
    EXPECT_EQ(nullptr, slot_);
    EXPECT_EQ(0, library->deleted);  // still inside the library

    // When the library answers, nobody takes the camera: it is deleted and
    // the thread joined.
    library->Release_Open();
    // The deletion follows the release on another thread, so it is polled for instead of checked
    // at once.
    ASSERT_TRUE(Pump_Until([&] { return library->deleted == 1; }));
    // Returns 0 once no abandoned thread is left. Waiting for that keeps a thread from running on
    // into the next test.
    ASSERT_TRUE(Pump_Until([] { return Korvinex::Camera_Connect_Worker::Reap_Abandoned() == 0; }));
}

TEST_F(Connection_Test, DestroyingWhileACameraOpensWaitsForIt) {
    auto library = Library(4, {"ZWO ASI120MC"});
    library->hold_open = true;
    Open();
    Choose_Camera(0, false);
    ASSERT_TRUE(library->Wait_Until_Held());
    // Deleting the dialog blocks this thread until the open returns, so the release has to come
    // from another one; calling it after the delete would never be reached. The short sleep lets
    // the delete begin first.
    std::thread answer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        library->Release_Open();
    });
    delete Dialog();
    // A std::thread that is destroyed without being joined ends the program.
    answer.join();
    EXPECT_EQ(nullptr, slot_);
    EXPECT_EQ(library->made.load(), library->deleted.load());
}

}  // namespace
