// The camera list: which rows the libraries give, in which order and with
// which keys, what is logged, and how counting and naming failures are
// reported.
#include <gtest/gtest.h>

#include "cameras/system/connection_test_support.h"
#include "cameras/system/dslr_processor.h"
#include "cameras/system/libuvc_processor.h"
#include "cameras/system/v4l2_processor.h"
#include "cameras/makers/touptek/touptek_processor.h"

namespace {

using kvx_test::Connection_Test;
using kvx_test::Pump_Events;

// The rows "Altair" to "RisingCam".
bool Touptek_Row(int i) { return i >= 13 && i <= 17; }

// Sizes are compared first, so want[i] stays in range. After that, library and camera must agree
// position by position, so the same rows in another order count as different.
bool Same_Rows(const std::vector<Camera_Row>& got, const std::vector<Camera_Row>& want) {
    if (got.size() != want.size()) return false;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i].library != want[i].library || got[i].camera != want[i].camera) return false;
    return true;
}

TEST(Camera_Library_Table, RowsListingOrderAndDefaults) {
    using Korvinex::Camera_Libraries;
    // Tables such as ops are read by library number, so each entry's index has to equal its
    // position.
    for (int i = 0; i < Korvinex::Camera_Library_Count; ++i) EXPECT_EQ(Camera_Libraries[i].index, i);
    const std::vector<std::string> names = {
        "TIS", "UVC", "V4L2", "WinUVC", "ZWO", "QHY", "ATIK Cloudmakers", "ATIK Artemis", "DSLR",
        "SVBONY", "Deprecated Driver", "LuCam", "PiCam", "Altair", "Toupcam", "Omegon Pro",
        "Orion Starshoot", "RisingCam", "PlayerCam", "Simulated Camera"};
    // One mode for each name above, by position. Rows may share a mode: both ATIK rows have 3,
    // SVBONY and the deprecated driver 5, and rows 13 to 17 have 9.
    const std::vector<int> modes = {0, 0, 0, 0, 1, 2, 3, 3, 4, 5, 5, 7, 8, 9, 9, 9, 9, 9, 10, 12};
    for (int i = 0; i < Korvinex::Camera_Library_Count; ++i) {
        EXPECT_EQ(names[i], Camera_Libraries[i].name);
        EXPECT_EQ(modes[i], Camera_Libraries[i].camera_mode) << names[i];
    }
    // The listing runs in table order except that 0 and 2 change places, which puts V4L2 first,
    // then UVC, then TIS.
    const std::array<uint16_t, 20> order = {2, 1, 0, 3, 4, 5, 6, 7, 8, 9,
                                            10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    EXPECT_EQ(order, Korvinex::Camera_Listing_Order);

    // Every library but the deprecated one has an object. libuvc, V4L2, the
    // ZWO, QHY, both Atik and SVBONY libraries, libgphoto2 and the simulated camera name
    // their cameras; the simulated camera and the families not built here
    // count none (libuvc, V4L2 and the makers' libraries count what this
    // machine has; libgphoto2 is not asked here, it would load every camera
    // driver).
    const auto ops = Korvinex::Default_Camera_Library_Ops();
    // False for 0, 3, 10 and 12. Row 10 leaves the loop before this is asked, so TIS, WinUVC and
    // PiCam are the rows expected to have no name function.
    auto names_cameras = [](int i) {
        return i == 1 || i == 2 || (i >= 4 && i <= 9) || i == 19 || i == 11 || i == 18 || Touptek_Row(i);
    };
    for (int i = 0; i < Korvinex::Camera_Library_Count; ++i) {
        SCOPED_TRACE(names[i]);
        // The deprecated row has no make function, so the loop must move on before the call to
        // make below.
        if (i == Korvinex::Deprecated_Library) {
            EXPECT_FALSE(ops[i].make);
            continue;
        }
        // An assertion rather than an expectation, because the next lines call make and then use
        // the object it returns.
        ASSERT_TRUE(ops[i].make);
        auto processor = ops[i].make();
        ASSERT_NE(nullptr, processor);
        EXPECT_EQ(names_cameras(i), static_cast<bool>(ops[i].name));
        if (i == 1) {
            EXPECT_NE(nullptr, dynamic_cast<Korvinex::libuvc_Processor*>(processor.get()));
        }
        if (i == 2) {
            EXPECT_NE(nullptr, dynamic_cast<Korvinex::v4l2_Processor*>(processor.get()));
        }
        if (i == 8) {
            EXPECT_NE(nullptr, dynamic_cast<Korvinex::dslr_Processor*>(processor.get()));
        }
        // The five builds of the ToupTek library, each its own processor.
        if (Touptek_Row(i)) {
            EXPECT_NE(nullptr, dynamic_cast<Korvinex::touptek_Processor*>(processor.get()));
        }
        // Counts are asked only where the answer cannot depend on the cameras attached to this
        // machine: rows 0, 3 and 12 if they have a count function, and the simulated camera.
        if (ops[i].count && (!names_cameras(i) || i == 19)) {
            EXPECT_EQ(0, ops[i].count(*processor));
        }
    }
    auto simulator = ops[19].make();
    // The camera index starts at 0 and the number in the name at 1, so index 3 gives "Simulator
    // 4".
    EXPECT_EQ("Simulator 4 (M27)", ops[19].name(*simulator, 3));
}

TEST_F(Connection_Test, RowsFollowTheListingOrderWithTheirKeys) {
    // The second and third names carry control characters that the expected rows lack: "\tHD
    // Pro\x01 C920" is listed as "HD Pro C920". The space after \x01 also ends the hex escape,
    // which would otherwise take in the C920 that follows.
    Library(2, {"USB Camera", "Webcam\n", "\tHD Pro\x01 C920"});
    Library(1, {"Access Denied"});
    Library(4, {"ZWO ASI120MC"});
    // A library that is present but has no cameras adds no row, so neither case below lists QHY.
    Library(5, {});
    Library(13, {"AltairGP224C"});
    Library(18, {"Mars-C"});
    Library(19, {"Simulator 1 (Horse)"});

    // One state of the libuvc box with the row texts and the keys it must give. A key is the
    // library number and the camera's position within that library, so {2, 1} is the V4L2 camera
    // "Webcam".
    struct Case {
        bool libuvc_hidden;
        std::vector<std::string> rows;
        std::vector<Camera_Row> keys;
    };
    const std::vector<Case> cases = {
        {true,
         {"USB Camera ( V4L2 )", "Webcam ( V4L2 )", "HD Pro C920 ( V4L2 )", "ZWO ASI120MC ( ZWO )",
          "AltairGP224C ( Altair )", "Mars-C ( PlayerCam )",
          "Simulator 1 (Horse) ( Simulated Camera )"},
         {{2, 0}, {2, 1}, {2, 2}, {4, 0}, {13, 0}, {18, 0}, {19, 0}}},
        {false,
         {"USB Camera ( V4L2 )", "Webcam ( V4L2 )", "HD Pro C920 ( V4L2 )", "Access Denied ( UVC )",
          "ZWO ASI120MC ( ZWO )", "AltairGP224C ( Altair )", "Mars-C ( PlayerCam )",
          "Simulator 1 (Horse) ( Simulated Camera )"},
         {{2, 0}, {2, 1}, {2, 2}, {1, 0}, {4, 0}, {13, 0}, {18, 0}, {19, 0}}},
    };

    Open();
    ASSERT_TRUE(Dialog()->Libuvc_Check()->GetValue());
    for (const auto& c : cases) {
        // The box starts ticked, so the first case checks the list made on opening. The second
        // unticks it, which must relist the cameras and put the UVC row between V4L2 and ZWO, 8
        // rows in place of 7.
        if (Dialog()->Libuvc_Check()->GetValue() != c.libuvc_hidden) Set_Libuvc(c.libuvc_hidden);
        EXPECT_EQ(c.rows, Rows());
        EXPECT_TRUE(Same_Rows(Dialog()->Rows(), c.keys));
        EXPECT_EQ(static_cast<int>(c.keys.size()), Dialog()->Row_Total());
        // The whole status list is compared, so a relisting has to replace the earlier lines and
        // not add to them.
        const std::vector<std::string> status = {
            "System Ready", "-----> Active Devices Found: " + std::to_string(c.keys.size()),
            "Click the drop down box to refresh."};
        EXPECT_EQ(status, Status());
    }
    EXPECT_TRUE(Boxes("Error").empty());
}

TEST_F(Connection_Test, NoCameraListsOneLineThatDoesNothing) {
    auto zwo = Library(4, {});
    Open();
    // The placeholder takes up a line in the drop-down but is not a device, hence the count of 0
    // below.
    EXPECT_EQ(std::vector<std::string>{"No Cameras Found"}, Rows());
    EXPECT_EQ("-----> Active Devices Found: 0", Status().at(1));
    // Selecting the placeholder must stop before any camera work: the slot stays empty, the
    // library is not opened and the selection routine logs nothing.
    Choose_Camera(0);
    EXPECT_EQ(nullptr, slot_);
    EXPECT_EQ(0, zwo->opens);
    EXPECT_TRUE(Log_Containing("Camera selection routine started").empty());
    EXPECT_FALSE(Dialog()->Connect_Button()->IsEnabled());
}

TEST_F(Connection_Test, EveryEnumerationLogsEachLibraryCountInListingOrder) {
    Library(2, {"A", "B"});
    Library(4, {"ZWO ASI120MC"});
    Open();
    Dropdown();
    // Taking the log ends the capture of stderr, so both enumerations have to run before this
    // line.
    const auto& log = Take_Log();

    std::vector<std::string> expected_counts;
    // Built in listing order, not table order, so the first line expected is "[CONNECT] V4L2 Count
    // is = 2". Libraries without cameras, the deprecated one included, still log a count of 0.
    for (uint16_t library : Korvinex::Camera_Listing_Order) {
        const int count = library == 2 ? 2 : library == 4 ? 1 : 0;
        expected_counts.push_back(std::string("[CONNECT] ") + Korvinex::Camera_Libraries[library].name +
                                  " Count is = " + std::to_string(count));
    }
    std::vector<std::string> counts;
    int nulls = 0;
    int populating = 0;
    for (const auto& line : log) {
        if (line.text.find(" Count is = ") != std::string::npos) {
            EXPECT_EQ(37, line.colour);
            counts.push_back(line.text);
        }
        if (line.text == "[CONNECT] Object is null, returning zero during camera count operation") {
            EXPECT_EQ(31, line.colour);
            ++nulls;
        }
        if (line.text == "[CONNECT] Populating camera drop-down box") {
            EXPECT_EQ(37, line.colour);
            ++populating;
        }
        if (line.text == "[CONENCT] Connect UI Constructed") {
            EXPECT_EQ(33, line.colour);
        }
    }
    // Two enumerations: construction and the drop-down.
    std::vector<std::string> twice = expected_counts;
    // Comparing the joined list checks the order within each enumeration as well as the number of
    // lines.
    twice.insert(twice.end(), expected_counts.begin(), expected_counts.end());
    EXPECT_EQ(twice, counts);
    EXPECT_EQ(2, nulls);  // the deprecated driver, once per enumeration
    EXPECT_EQ(2, populating);
}

TEST_F(Connection_Test, FailedCountLogsEachTimeAndShowsItsBoxOncePerRun) {
    auto qhy = Library(5, {"QHY5III462C"});
    // The blank line in this text tells the two outputs apart: the message box keeps it, while the
    // log line drops both line breaks and runs "cameras" and "Is" together.
    qhy->count_error = "Error scanning for QHY cameras\n\nIs the camera plugged in?";
    Library(18, {"Mars-C"});

    Open();
    Dropdown();
    // The QHY camera is not listed once its count fails, but libraries later in the order still
    // are.
    EXPECT_EQ(std::vector<std::string>{"Mars-C ( PlayerCam )"}, Rows());
    EXPECT_EQ(std::vector<std::string>{qhy->count_error}, Boxes("Error"));
    Dialog()->Destroy();
    Pump_Events();

    // A second dialog in the same run does not show the box again.
    Open();
    // The recorder belongs to the fixture and keeps the boxes of both dialogs, so a total of 1
    // means that the second dialog added none.
    EXPECT_EQ(1u, Boxes("Error").size());

    const auto lines = Log_Containing("unable to count all cameras");
    // Three enumerations ran: the first opening, the drop-down and the second opening.
    ASSERT_EQ(3u, lines.size());
    for (const auto& line : lines) {
        EXPECT_EQ(31, line.colour);
        EXPECT_EQ("[CONNECT] The application was unable to count all cameras for this class: "
                  "Error scanning for QHY camerasIs the camera plugged in?",
                  line.text);
    }
}

TEST_F(Connection_Test, FailedNameKeepsEarlierRowsAndLaterKeys) {
    auto qhy = Library(5, {"QHY5III462C", "QHY268M", "QHY600M"});
    // Naming fails at position 1, so QHY5III462C stays listed while QHY268M and the camera after
    // it, QHY600M, are left out.
    qhy->name_error_at = 1;
    qhy->name_error = "Unable to query the QHY camera name";
    auto player = Library(18, {"Mars-C"});

    Open();
    EXPECT_EQ((std::vector<std::string>{"QHY5III462C ( QHY )", "Mars-C ( PlayerCam )"}), Rows());
    // Mars-C is the second row but keeps the key {18, 0}: the key does not depend on how many rows
    // the failed library gave.
    EXPECT_TRUE(Same_Rows(Dialog()->Rows(), {{5, 0}, {18, 0}}));
    // The total follows the rows listed, 2, and not the 4 cameras attached.
    EXPECT_EQ("-----> Active Devices Found: 2", Status().at(1));
    EXPECT_EQ(std::vector<std::string>{"QHY: Initialisation problem\n\nUnable to query the QHY "
                                       "camera name"},
              Boxes("Error"));
    const auto problem = Log_Containing("[CONNECT] QHY: Initialisation problem: ");
    ASSERT_EQ(1u, problem.size());
    EXPECT_EQ(37, problem[0].colour);
    // A library whose naming fails logs the problem in place of its count line.
    EXPECT_TRUE(Log_Containing("QHY Count is =").empty());

    // The row after the failure opens the camera it names.
    Choose_Camera(1);
    EXPECT_EQ(1, player->opens);
    ASSERT_NE(nullptr, slot_);
    EXPECT_EQ("Mars-C", slot_->Get_Camera_Name());
}

TEST_F(Connection_Test, UnbuildableProcessorIsLoggedAndCountsZero) {
    auto qhy = Library(5, {"QHY5III462C"});
    // Library returns the same shared object that the table's functions use, so settings made here
    // still take effect, provided they come before Open.
    qhy->make_throws = true;
    Library(4, {"ZWO ASI120MC"});
    Open();
    EXPECT_EQ(std::vector<std::string>{"ZWO ASI120MC ( ZWO )"}, Rows());
    EXPECT_EQ(nullptr, Dialog()->Library_Processor(5));
    const auto made = Log_Containing("Error instantiating camera class");
    ASSERT_EQ(1u, made.size());
    EXPECT_EQ("[CONNECT] Error instantiating camera class 5 No library installed", made[0].text);
    EXPECT_EQ(31, made[0].colour);
    // The deprecated driver and QHY have no object.
    EXPECT_EQ(2u, Log_Containing("Object is null").size());
}

TEST_F(Connection_Test, EnumerationReplacesEveryProcessor) {
    auto zwo = Library(4, {"ZWO ASI120MC"});
    Open();
    Dropdown();
    Dropdown();
    // Opening and two drop-downs each make a processor, and each new one replaces the last: 3
    // made, 2 deleted, 1 still held by the dialog.
    EXPECT_EQ(3, zwo->made);
    EXPECT_EQ(2, zwo->deleted);
    EXPECT_NE(nullptr, Dialog()->Library_Processor(4));
    // Destroying the dialog must release the remaining processor. The events are pumped because
    // the toolkit may delete a destroyed window later, from its event loop.
    Dialog()->Destroy();
    Pump_Events();
    EXPECT_EQ(3, zwo->deleted);
}

TEST_F(Connection_Test, ManyCamerasAreAllListed) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("Cam " + std::to_string(i));
    Library(2, names);
    Library(4, {"ZWO ASI120MC"});
    Open();
    // 40 V4L2 cameras and one ZWO make 41 rows, so the ZWO camera is row 40, the one chosen below
    // to show that the last row opens its own camera.
    ASSERT_EQ(41u, Rows().size());
    EXPECT_EQ("ZWO ASI120MC ( ZWO )", Rows().back());
    EXPECT_EQ(4, Dialog()->Rows().back().library);
    EXPECT_EQ("-----> Active Devices Found: 41", Status().at(1));
    Choose_Camera(40);
    ASSERT_NE(nullptr, slot_);
    EXPECT_EQ("ZWO ASI120MC", slot_->Get_Camera_Name());
}

}  // namespace
