// The object browser's links for a window with the mount client. Slews of a
// real mount through them are tested with the mount panel's object list.
#include "ui/mount/object_browser_links.h"

#include <gtest/gtest.h>

#include "core/records.h"
#include "core/site_location.h"
#include "ui/mount/mount_time_dialog.h"
#include "ui/mount/settings_home.h"
#include "ui/mount/site_location_dialog.h"

namespace kvx_test {
namespace {

class Object_Browser_Links_Test : public Mount_Dialog_Home {};

// Without a mount client there is nothing to slew; the Setup links open the
// site and the clock dialogs, each ending when the dialog ends.
TEST_F(Object_Browser_Links_Test, WithoutAMountTheSetupLinksStillOpenTheSiteAndClockDialogs) {
    Site_Location site;
    Adv_Config config;
    const Object_Browser_Links links = Mount_Object_Browser_Links(nullptr, &site, &config);
    EXPECT_FALSE(links.slew);
    ASSERT_TRUE(links.open_site_setup);
    ASSERT_TRUE(links.open_time_setup);

    bool site_dialog = false;
    {
        dialog_test::Modal_Answerer answer({[&](wxDialog* d) {
            site_dialog = dynamic_cast<UI_GeographicalLocation*>(d) != nullptr;
            d->Close();
        }});
        links.open_site_setup();
        EXPECT_EQ(answer.Steps_Run(), 1u);
    }
    EXPECT_TRUE(site_dialog);

    bool time_dialog = false;
    {
        dialog_test::Modal_Answerer answer({[&](wxDialog* d) {
            time_dialog = dynamic_cast<UI_MountTime*>(d) != nullptr;
            dialog_test::Click(d, UI_MountTime::Id_OK);
        }});
        links.open_time_setup();
        EXPECT_EQ(answer.Steps_Run(), 1u);
    }
    EXPECT_TRUE(time_dialog);
}

}  // namespace
}  // namespace kvx_test
