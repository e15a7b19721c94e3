// The mount clock dialog, its date and time picker and the focus presets
// dialog as a user first opens them (no mount, settings as they start), at
// the default font size and at "Largest": every control and its text inside
// the client area, the client area the size the content needs whatever
// frame a window manager adds, and no warning of the toolkit's of a widget
// squeezed. Each case is the first window of its process (ctest runs each
// alone), as the toolkit knows no frame size yet at a user's first opening.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/paths.h"
#include "core/records.h"
#include "support/framed_windows.h"
#include "support/layout_checks.h"
#include "ui/mount/date_time_picker_dialog.h"
#include "ui/mount/focus_presets_dialog.h"
#include "ui/mount/mount_time_dialog.h"
#include "ui/mount/settings_home.h"

namespace kvx_test {
namespace {

class Mount_Dialogs_Fit : public Mount_Dialog_Home, public ::testing::WithParamInterface<Window_Font_Case> {
protected:
    void TearDown() override {
        Font_Size_Addition = 0;
        Mount_Dialog_Home::TearDown();
    }
    wxDialog* Make(const std::string& name) {
        if (name == "DateAndTime") return new UI_MountTime(nullptr, &config);
        if (name == "DateTimePicker") return new UI_MountTime_Selector(&picked);
        if (name == "FocusPresets") return new UI_FocusProfiles(12345);
        return nullptr;
    }

    Adv_Config config;
    Picked_Date_Time picked{2025, 3, 9, 22, 5, 7, 1.0};
};

TEST_P(Mount_Dialogs_Fit, ContentFitsTheClientArea) {
    Expect_Dialog_Fits(GetParam().font_size, [this] { return Make(GetParam().name); });
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Font_Sizes, Mount_Dialogs_Fit,
                         ::testing::ValuesIn(Window_Font_Cases({"DateAndTime", "DateTimePicker", "FocusPresets"})),
                         Window_Font_Case_Name);

}  // namespace
}  // namespace kvx_test
