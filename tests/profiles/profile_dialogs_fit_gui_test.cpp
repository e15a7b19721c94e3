// The equipment profile, sky-object browser and custom object dialogs as a
// user first opens them (a fresh home with the catalogue), at the default
// font size and at "Largest": every control and its text inside the client
// area, the client area the size the content needs whatever frame a window
// manager adds, and no warning of the toolkit's of a widget squeezed. Each
// case is the first window of its process (ctest runs each alone), as the
// toolkit knows no frame size yet at a user's first opening.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/paths.h"
#include "core/records.h"
#include "core/site_location.h"
#include "core/sky_target.h"
#include "profiles/custom_object_dialog.h"
#include "profiles/dialog_home.h"
#include "profiles/equipment_profile_dialog.h"
#include "profiles/kvx_database.h"
#include "profiles/object_browser_dialog.h"
#include "support/framed_windows.h"
#include "support/layout_checks.h"
#include "support/message_box_recorder.h"

namespace kvx_test {
namespace {

class Profile_Dialogs_Fit : public Dialog_Home_Test, public ::testing::WithParamInterface<Window_Font_Case> {
protected:
    void TearDown() override {
        Font_Size_Addition = 0;
        Dialog_Home_Test::TearDown();
    }
    wxDialog* Make(const std::string& name) {
        if (name == "EquipmentProfile") return new UI_Equipment_Profile(nullptr);
        if (name == "ObjectBrowser") return new UI_Objects(&target_, {}, &site_, &config_, UI_Objects::Mode_Use);
        if (name == "CustomObject") {
            catalogue_ = std::make_unique<Kvx_Database>(Kvx_Database::Object_Catalogue);
            return new UI_ObjectCustom(catalogue_.get());
        }
        return nullptr;
    }

    std::unique_ptr<Kvx_Database> catalogue_;  // outlives the dialog
    Site_Location site_;
    Adv_Config config_;
    Sky_Target target_;
    // The browser tells a new user that no site is set yet: answered with OK.
    Message_Box_Recorder boxes{{}, true};
};

TEST_P(Profile_Dialogs_Fit, ContentFitsTheClientArea) {
    Expect_Dialog_Fits(GetParam().font_size, [this] { return Make(GetParam().name); });
}

INSTANTIATE_TEST_SUITE_P(Font_Sizes, Profile_Dialogs_Fit,
                         ::testing::ValuesIn(Window_Font_Cases({"EquipmentProfile", "ObjectBrowser", "CustomObject"})),
                         Window_Font_Case_Name);

}  // namespace
}  // namespace kvx_test
