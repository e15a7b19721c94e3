// The time zone worked out from the date and time settings, and the
// observing site loaded from the location profiles of the settings database.

#include <gtest/gtest.h>

#include "profiles/kvx_database.h"
#include "ui/main/main_window_test_support.h"

namespace kvx_test {
namespace {

class Mount_Site_Test : public Main_Window_Test {
protected:
    // The on-screen log's lines from the newest, as many as were added since
    // the count was taken.
    static std::vector<std::string> New_Lines(Test_Window* w, unsigned before) {
        std::vector<std::string> lines;
        for (unsigned i = 0; i + before < w->Kvx_Log_List->GetCount(); ++i)
            lines.push_back(std::string(w->Kvx_Log_List->GetString(i).utf8_str()));
        return lines;
    }
};

struct Zone_Case {
    int utc_mode;
    double utc_manual;
    int dst_mode;
    double dst_manual;
    double utc_offset, dst_hours;    // expected
    std::vector<std::string> lines;  // newest first; empty texts are not compared
};

TEST_F(Mount_Site_Test, ManualTimeZones) {
    Write_Settings("");
    Test_Window* w = Open();
    const Zone_Case cases[] = {
        {1, -5.0, 0, 1.0, -5.0, 0.0,
         {"[SYSTEM] UTC Offset including daylight saving is: -5.0h",
          "[SYSTEM] Daylight Saving is in Manual Mode ( Not In Effect )"}},
        {1, 5.5, 1, 1.0, 5.5, 1.0,
         {"[SYSTEM] UTC Offset including daylight saving is: 6.5h",
          "[SYSTEM] Daylight Saving is in Manual Mode ( 1.0h )"}},
    };
    for (const Zone_Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        w->Last_Tagged_Text.clear();
        Adv_Config& config = w->Advanced_Config;
        config.utc_mode = c.utc_mode;
        config.utc_offset_manual = c.utc_manual;
        config.dst_mode = c.dst_mode;
        config.dst_offset_manual = c.dst_manual;
        const unsigned before = w->Kvx_Log_List->GetCount();
        w->Update_Time_Zone();
        EXPECT_DOUBLE_EQ(config.Utc_Offset, c.utc_offset);
        EXPECT_DOUBLE_EQ(config.Dst_Hours, c.dst_hours);
        EXPECT_EQ(New_Lines(w, before), c.lines) << "a manual offset logs no zone and no clock";
    }
}

TEST_F(Mount_Site_Test, TheActiveLocationProfileIsTheSite) {
    Write_Settings("");
    {
        Kvx_Database database(Kvx_Database::Location_Data);
        database.Save_Location("Home", 48.5, 9.25, 410, 0);
    }
    Test_Window* w = Open();
    const Site_Location defaults;
    // No active profile: the site keeps its start values.
    EXPECT_FALSE(w->Observing_Site.set);
    EXPECT_EQ(w->Observing_Site.latitude, defaults.latitude);
    EXPECT_EQ(w->Kvx_Log_List->GetString(1), "[SYSTEM] Geographical Location NOT Set");

    Kvx_Database(Kvx_Database::Location_Data).Set_Active_Location("Home");
    w->Set_Site_Location();
    EXPECT_TRUE(w->Observing_Site.set);
    EXPECT_EQ(w->Observing_Site.profile_name, "Home");
    EXPECT_DOUBLE_EQ(w->Observing_Site.latitude, 48.5);
    EXPECT_DOUBLE_EQ(w->Observing_Site.longitude, 9.25);
    EXPECT_EQ(w->Observing_Site.elevation, 410);
    EXPECT_TRUE(w->Kvx_Log_List->GetString(0).StartsWith(
        wxString::FromUTF8("[SYSTEM] Geographical Location SET (Profile Name = Home) Latitude = 48° 30m 00.00s")))
        << w->Kvx_Log_List->GetString(0);

    // The active name without its row: told, not set, the name kept.
    Kvx_Database(Kvx_Database::Location_Data).Delete_Location("Home");
    Kvx_Database(Kvx_Database::Location_Data).Set_Active_Location("Home");
    w->Set_Site_Location();
    EXPECT_FALSE(w->Observing_Site.set);
    EXPECT_EQ(w->Observing_Site.profile_name, "Home");
    EXPECT_EQ(w->Kvx_Log_List->GetString(0), "[SYSTEM] Error setting your geographical location, you will need to "
                                             "setup your geographical location again.");
}

}  // namespace
}  // namespace kvx_test
