// The connection dialog with the program's own camera libraries: the makers'
// processors on their stand-in libraries, which present the cameras chosen
// here.
#include <gtest/gtest.h>

#include <functional>

#include "cameras/system/connection_test_support.h"
#include "cameras/makers/lucam_processor.h"
#include "cameras/makers/p1_processor.h"
#include "cameras/makers/artemis_processor.h"
#include "cameras/makers/atikcm_processor.h"
#include "cameras/makers/qhy_processor.h"
#include "cameras/makers/svb_processor.h"
#include "cameras/makers/touptek/touptek_processor.h"
#include "cameras/makers/zwo_processor.h"

namespace {

// Connects simulated cameras through the whole path from the device list to the caller's slot,
// using the real processor classes. The models are set before the dialog opens, because that is
// when the list is built. Each test then picks a row, the first format and the first resolution,
// presses Connect, and checks name, camera mode and processor class of what arrives in slot_. The
// slot is emptied before the next round, which closes one camera before another is opened. The
// small frame size is enough, and fields not set here keep the defaults of the model.
kvx_sim::Camera_Model Small_Camera(const std::string& name, bool usb3) {
    kvx_sim::Camera_Model m;
    m.name = name;
    m.width = 64;
    m.height = 48;
    m.usb3 = usb3;
    m.has_start_pos = true;
    return m;
}

class Zwo_Connection_Test : public kvx_test::Connection_Test {
protected:
    // The order of the two models is the order of the rows, so the row doubles as the camera index
    // that the test expects. A test opens the dialog itself, after this has run.
    void SetUp() override {
        Connection_Test::SetUp();
        kvx_sim::Set_Cameras(kvx_sim::Maker::Zwo_Asi, {Small_Camera("ZWO ASI Test USB3", true),
                                                        Small_Camera("ZWO ASI Test USB2", false)});
    }
};

TEST_F(Zwo_Connection_Test, StandInCamerasAreListedAndConnect) {
    struct Case {
        int row;
        std::string name;
        int advice;
        bool monitor_ticked;
        size_t notices;
    };
    // The two models differ in name and USB speed only. The USB 3 camera gets advice 2, a ticked
    // monitor box and no notice; the USB 2 one gets advice 4, an unticked box and one notice.
    const std::vector<Case> cases = {
        {0, "ZWO ASI Test USB3", 2, true, 0},
        {1, "ZWO ASI Test USB2", 4, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first round's advice must not be mistaken for that of the second.
        advice_ = 2;
        Open();
        ASSERT_EQ((std::vector<std::string>{"ZWO ASI Test USB3 ( ZWO )", "ZWO ASI Test USB2 ( ZWO )"}),
                  Rows());
        EXPECT_EQ("-----> Active Devices Found: 2", Status().at(1));

        Choose_Camera(c.row);
        ASSERT_TRUE(Boxes("Connection Error").empty());
        ASSERT_NE(nullptr, slot_);
        // The cast gives null for any other processor class, so this shows which library the
        // dialog used, which the name alone would not.
        EXPECT_NE(nullptr, dynamic_cast<Korvinex::zwo_Processor*>(slot_.get()));
        EXPECT_EQ(std::vector<std::string>{"Camera: " + c.name}, Status());
        EXPECT_FALSE(Formats().empty());
        const wxString sdk = Dialog()->Sdk_Field()->GetValue();
        // The text comes from the library and may change with it, so the test asks only that there
        // is one and that it is no longer the waiting text.
        EXPECT_FALSE(sdk.empty());
        EXPECT_NE("Connecting, please wait...", sdk);
        EXPECT_EQ(c.advice, advice_);
        EXPECT_EQ(c.monitor_ticked, Dialog()->Monitor_Check()->GetValue());

        Choose_Format(0);
        ASSERT_FALSE(Resolutions().empty());
        EXPECT_EQ("Custom Resolution", Resolutions().back());
        Choose_Resolution(0);
        ASSERT_TRUE(Dialog()->Connect_Button()->IsEnabled());
        // Notices from the round before are still in the list, so only the difference belongs to
        // this Connect.
        const size_t notices = Boxes("Notice").size();
        Press(Dialog()->Connect_Button());
        EXPECT_TRUE(Dialog_Gone());
        EXPECT_EQ(c.notices, Boxes("Notice").size() - notices);

        ASSERT_NE(nullptr, slot_);
        EXPECT_EQ(c.name, slot_->Get_Camera_Name());
        EXPECT_EQ(Korvinex::Camera_Mode_Zwo, slot_->Get_Camera_Mode());
        EXPECT_EQ(c.row, slot_->Get_Camera_Index());
        slot_.reset();
    }
    // Two rounds, one open each. Listing the cameras, which happens in both rounds, must not open
    // any.
    EXPECT_EQ(2, kvx_sim::Call_Count(kvx_sim::Maker::Zwo_Asi, "ASIOpenCamera"));
}

// Makers' cameras are listed after their library's name, and the chosen one
// connects through that library's processor in its camera mode.
class Maker_Connection_Test : public kvx_test::Connection_Test {
protected:
    // The processor class is hidden behind a function, so cameras of different makers fit in one
    // table.
    struct Case {
        int row;
        std::string name;
        uint16_t mode;
        std::function<bool(Korvinex::Cam_Processor*)> is_family;
    };
    // Fixes the class to test for at compile time and stores the cast as a plain yes or no
    // question. Row<qhy_Processor>(0, ...) gives a case that is true only for a processor of that
    // class or one derived from it.
    template <class Processor>
    static Case Row(int row, const std::string& name, uint16_t mode) {
        return {row, name, mode, [](Korvinex::Cam_Processor* p) { return dynamic_cast<Processor*>(p) != nullptr; }};
    }
    // Takes each case from the choice of its row to the emptied slot. A failed ASSERT leaves only
    // this function, not the test that called it, so callers should do nothing afterwards that
    // relies on its success.
    void Connect_Each(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The caller has usually opened the dialog to look at the rows, and the first case
            // uses that one. Connect closes it, so later cases open their own.
            if (!Dialog()) Open();
            Choose_Camera(c.row);
            ASSERT_TRUE(Boxes("Connection Error").empty());
            ASSERT_NE(nullptr, slot_);
            EXPECT_TRUE(c.is_family(slot_.get()));
            EXPECT_EQ(std::vector<std::string>{"Camera: " + c.name}, Status());
            EXPECT_FALSE(Formats().empty());
            Choose_Format(0);
            ASSERT_FALSE(Resolutions().empty());
            Choose_Resolution(0);
            Press(Dialog()->Connect_Button());
            EXPECT_TRUE(Dialog_Gone());
            ASSERT_NE(nullptr, slot_);
            EXPECT_EQ(c.name, slot_->Get_Camera_Name());
            EXPECT_EQ(c.mode, slot_->Get_Camera_Mode());
            slot_.reset();
        }
    }
};

TEST_F(Maker_Connection_Test, SvbonyAndQhyStandInCamerasAreListedAndConnect) {
    kvx_sim::Camera_Model svb = Small_Camera("SVBONY Test Camera", true);
    kvx_sim::Camera_Model qhy = Small_Camera("QHY Test Camera", true);
    // SVBONY is set first and still appears second: the order of the list comes from the
    // libraries, not from these calls.
    kvx_sim::Set_Cameras(kvx_sim::Maker::Svbony, {svb});
    kvx_sim::Set_Cameras(kvx_sim::Maker::Qhy, {qhy});
    Open();
    // QHY is listed before SVBONY.
    ASSERT_EQ((std::vector<std::string>{"QHY Test Camera ( QHY )", "SVBONY Test Camera ( SVBONY )"}), Rows());
    Connect_Each({Row<Korvinex::qhy_Processor>(0, "QHY Test Camera", Korvinex::Camera_Mode_Qhy),
                  Row<Korvinex::svb_Processor>(1, "SVBONY Test Camera", Korvinex::Camera_Mode_Svbony)});
}

// Both Atik libraries, each with its own processor; the colour question is
// answered with its default (the camera decides).
TEST_F(Maker_Connection_Test, AtikStandInCamerasOfBothLibrariesAreListedAndConnect) {
    // Without simulated models there is nothing to list, and front() below must not be called on
    // an empty catalogue.
    if (kvx_sim::Catalogue(kvx_sim::Maker::Atik_Artemis).empty() ||
        kvx_sim::Catalogue(kvx_sim::Maker::Atik_Camera).empty())
        GTEST_SKIP() << "built with the maker's own Atik libraries";
    kvx_sim::Camera_Model artemis = kvx_sim::Catalogue(kvx_sim::Maker::Atik_Artemis).front();
    kvx_sim::Camera_Model atik_class = kvx_sim::Catalogue(kvx_sim::Maker::Atik_Camera).front();
    // The models come from the catalogue with their own names; fixed names make the expected rows
    // independent of which model is first there.
    artemis.name = "Atik Test 414EX";
    atik_class.name = "Atik Test Infinity";
    kvx_sim::Set_Cameras(kvx_sim::Maker::Atik_Artemis, {artemis});
    kvx_sim::Set_Cameras(kvx_sim::Maker::Atik_Camera, {atik_class});
    Open();
    ASSERT_EQ((std::vector<std::string>{"Atik Test Infinity ( ATIK Cloudmakers )",
                                        "Atik Test 414EX ( ATIK Artemis )"}),
              Rows());
    // Both libraries report the same camera mode, so only the processor class tells whether each
    // camera went through its own library.
    Connect_Each({Row<Korvinex::atikcm_Processor>(0, "Atik Test Infinity", Korvinex::Camera_Mode_Atik),
                  Row<Korvinex::artemis_Processor>(1, "Atik Test 414EX", Korvinex::Camera_Mode_Atik)});
}

// Lumenera cameras are named after their model number.
TEST_F(Maker_Connection_Test, PlayerOneAndLumeneraStandInCamerasAreListedAndConnect) {
    kvx_sim::Set_Cameras(kvx_sim::Maker::Player_One, {Small_Camera("Player One Test Camera", true)});
    kvx_sim::Set_Cameras(kvx_sim::Maker::Lumenera, {Small_Camera("Lumenera Test 500", true)});
    Open();
    // LuCam is listed before PlayerCam.
    ASSERT_EQ((std::vector<std::string>{"LuCam: 500 ( LuCam )", "Player One Test Camera ( PlayerCam )"}), Rows());
    struct Case {
        int row;
        std::string name;
        uint16_t mode;
        std::function<bool(Korvinex::Cam_Processor*)> is_family;
    };
    // The model named "Lumenera Test 500" is expected as "LuCam: 500", in the list as well as from
    // the connected camera.
    const std::vector<Case> cases = {
        {0, "LuCam: 500", Korvinex::Camera_Mode_Lumenera,
         [](Korvinex::Cam_Processor* p) { return dynamic_cast<Korvinex::lucam_Processor*>(p) != nullptr; }},
        {1, "Player One Test Camera", Korvinex::Camera_Mode_PlayerOne,
         [](Korvinex::Cam_Processor* p) { return dynamic_cast<Korvinex::p1_Processor*>(p) != nullptr; }},
    };
    // The same steps as Connect_Each, without its check of the status lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!Dialog()) Open();
        Choose_Camera(c.row);
        ASSERT_TRUE(Boxes("Connection Error").empty());
        ASSERT_NE(nullptr, slot_);
        EXPECT_TRUE(c.is_family(slot_.get()));
        EXPECT_FALSE(Formats().empty());
        Choose_Format(0);
        ASSERT_FALSE(Resolutions().empty());
        Choose_Resolution(0);
        Press(Dialog()->Connect_Button());
        EXPECT_TRUE(Dialog_Gone());
        ASSERT_NE(nullptr, slot_);
        EXPECT_EQ(c.name, slot_->Get_Camera_Name());
        EXPECT_EQ(c.mode, slot_->Get_Camera_Mode());
        slot_.reset();
    }
}

// Each of the five builds of the ToupTek library lists its cameras under
// its own library's name, and the chosen one connects through the ToupTek
// processor of that build.
TEST_F(Maker_Connection_Test, EachToupTekBuildListsAndConnectsItsOwnCameras) {
    struct Build {
        kvx_sim::Maker maker;
        std::string library;
        const char* open_call;
    };
    // The order matters: the expected rows are built from this table and compared as a whole, and
    // the row number is later used as the index into it.
    const std::vector<Build> builds = {{kvx_sim::Maker::Altaircam, "Altair", "Altaircam_Open"},
                                       {kvx_sim::Maker::Toupcam, "Toupcam", "Toupcam_Open"},
                                       {kvx_sim::Maker::Omegonprocam, "Omegon Pro", "Omegonprocam_Open"},
                                       {kvx_sim::Maker::Starshootg, "Orion Starshoot", "Starshootg_Open"},
                                       {kvx_sim::Maker::Nncam, "RisingCam", "Nncam_Open"}};
    std::vector<std::string> rows;
    for (const Build& b : builds) {
        kvx_sim::Camera_Model m = Small_Camera(b.library + " Test Camera", true);
        m.bayer = kvx_sim::Bayer_Rggb;
        kvx_sim::Set_Cameras(b.maker, {m});
        // For the first build this gives "Altair Test Camera ( Altair )", the camera's name
        // followed by its library.
        rows.push_back(b.library + " Test Camera ( " + b.library + " )");
    }
    Open();
    ASSERT_EQ(rows, Rows());
    for (size_t row = 0; row < builds.size(); ++row) {
        const std::string name = builds[row].library + " Test Camera";
        SCOPED_TRACE(name);
        if (!Dialog()) Open();
        Choose_Camera(static_cast<int>(row));
        ASSERT_TRUE(Boxes("Connection Error").empty());
        ASSERT_NE(nullptr, slot_);
        // All five builds share this class, and the camera mode below too, so neither can show
        // that the right build was used.
        EXPECT_NE(nullptr, dynamic_cast<Korvinex::touptek_Processor*>(slot_.get()));
        EXPECT_EQ(std::vector<std::string>{"Camera: " + name}, Status());
        EXPECT_FALSE(Formats().empty());
        Choose_Format(0);
        ASSERT_FALSE(Resolutions().empty());
        Choose_Resolution(0);
        Press(Dialog()->Connect_Button());
        EXPECT_TRUE(Dialog_Gone());
        ASSERT_NE(nullptr, slot_);
        EXPECT_EQ(name, slot_->Get_Camera_Name());
        EXPECT_EQ(Korvinex::Camera_Mode_Touptek, slot_->Get_Camera_Mode());
        // This is the check that tells the builds apart. Each has an open function of its own, and
        // exactly one call to it means the camera was neither opened by another build nor opened
        // twice.
        EXPECT_EQ(1, kvx_sim::Call_Count(builds[row].maker, builds[row].open_call)) << "opened through its own build";
        slot_.reset();
    }
}


}  // namespace
