// The sky-object browser on a small catalogue of the test's own and a stored
// observing site: what opening with a target shows, searches and their
// filters, the details of an object, the refusals, the hand-back in USE
// mode, and what it asks of the window that opens it (the slew and the two
// set-up dialogs). Slews of a real mount are tested with the mount panel.
#include "profiles/object_browser_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sqlite3.h>

#include "astro/maths.h"
#include "astro/sun_exception.h"
#include "core/dialog_test_support.h"
#include "core/records.h"
#include "core/site_location.h"
#include "core/sky_target.h"
#include "profiles/dialog_home.h"
#include "profiles/kvx_database.h"
#include "support/message_box_recorder.h"

namespace kvx_test {
namespace {

using Strings = std::vector<std::string>;
using B = UI_Objects;

Strings Rows(B* b, int column) {
    Strings rows;
    for (long row = 0; row < b->result_list->GetItemCount(); ++row)
        rows.push_back(std::string(b->result_list->GetItemText(row, column).ToUTF8()));
    return rows;
}

Strings Lines(wxListBox* list) {
    Strings lines;
    for (unsigned i = 0; i < list->GetCount(); ++i) lines.push_back(std::string(list->GetString(i).ToUTF8()));
    return lines;
}

void Type(B* b, const std::string& text) { b->search_field->SetValue(wxString::FromUTF8(text)); }

void Select_Row(B* b, long row) {
    b->result_list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    b->result_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void Choose(wxChoice* choice, int selection) {
    choice->SetSelection(selection);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetInt(selection);
    event.SetEventObject(choice);
    choice->GetEventHandler()->ProcessEvent(event);
}

class Object_Browser_Test : public Dialog_Home_Test {
protected:
    void SetUp() override {
        Dialog_Home_Test::SetUp();
        const std::string catalogue = Catalogue_Db();
        // The Moon, and an object whose stored position cannot be on the sky.
        Sqlite(catalogue,
               "INSERT INTO 'Kvx-Objects-v1.4' VALUES ('Solar System','Moon','Moon',0,0,-9999,'','','','','','',"
               "'Moon Luna'),('NGC','NGC9999','Galaxy',400,10,12,'','','','','','','NGC9999 Broken')");
        Kvx_Database sites(Kvx_Database::Location_Data);
        sites.Save_Location("Home", 52.0, 0.5, 20, 0);
        sites.Save_Location("Far South", -60.0, 170.0, 0, 0);
        site_.latitude = 52.0;
        site_.longitude = 0.5;
        site_.profile_name = "Home";
        site_.set = true;
    }
    int Run(B* browser, std::vector<std::function<void(B*)>> steps) {
        std::vector<dialog_test::Modal_Answerer::Step> wrapped;
        for (auto& step : steps) wrapped.push_back([step](wxDialog* d) { step(static_cast<B*>(d)); });
        return dialog_test::Run_Self_Closing(browser, wrapped);
    }

    Site_Location site_;
    Adv_Config config_;
    Sky_Target target_;
    Message_Box_Recorder boxes{{}, true};
};

TEST_F(Object_Browser_Test, OpensOnTheTargetAndShowsItsDetails) {
    target_.Name = "M42";
    const int result = Run(new B(&target_, {}, &site_, &config_, B::Mode_Use), {[&](B* b) {
        EXPECT_EQ(b->goto_button->GetLabel(), "USE");
        EXPECT_EQ(b->search_field->GetValue(), "M42");
        EXPECT_EQ(b->site_choice->GetStringSelection(), "Home");
        EXPECT_EQ(Rows(b, 1), (Strings{"NGC1976", "M42"})) << "newest row on top";
        // The top row was selected and shown.
        const Strings details = Lines(b->details);
        ASSERT_GE(details.size(), 14u);
        EXPECT_EQ(details[0], "Catalogue         : NGC");
        EXPECT_EQ(details[1], "Object            : NGC1976");
        EXPECT_EQ(details[2], "Object Type       : Nebula");
        EXPECT_EQ(details[3], "Constellation     : Ori ( Orion )");
        EXPECT_EQ(details[4], "Magnitude         : 4.0");
        EXPECT_EQ(details[5], "Common Name 1     : Great Orion Nebula");
        EXPECT_EQ(details.back().rfind("Object Visibility : ", 0), 0u);
        EXPECT_TRUE(b->goto_button->IsEnabled());
        // The log is made ready after the first search.
        EXPECT_EQ(Lines(b->search_log).front(), "Object Search Ready!");
        // USE hands the position back without a mount.
        dialog_test::Click(b, B::Id_Goto);
    }});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(target_.Name, "NGC1976");
    EXPECT_NEAR(target_.Ra, 83.8187, 1e-9);
    EXPECT_NEAR(target_.Dec, -5.3897, 1e-9);
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown().front().text;
}

TEST_F(Object_Browser_Test, SearchesFiltersAndRefusals) {
    const int result = Run(new B(&target_, {}, &site_, &config_, B::Mode_Goto), {[&](B* b) {
        EXPECT_EQ(b->goto_button->GetLabel(), "GOTO");
        EXPECT_TRUE(b->search_field->GetValue().empty()) << "NONE searches nothing";
        EXPECT_EQ(Lines(b->search_log).front(), "Object Search Ready!");
        EXPECT_EQ(b->search_log->GetSelection(), wxNOT_FOUND);

        Type(b, "m*");
        EXPECT_EQ(Rows(b, 1), (Strings{"M42", "M31"}));
        EXPECT_EQ(Lines(b->search_log), (Strings{"Objects found: 2"}));
        // From far south, Andromeda (+41) never rises: the filter hides it.
        Choose(b->site_choice, b->site_choice->FindString("Far South"));
        EXPECT_EQ(Rows(b, 5)[1], "NO");
        Choose(b->filter_choice, 1);
        const Strings shown = Rows(b, 1);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "M31"), 0);
        Type(b, "c*");
        EXPECT_TRUE(Rows(b, 1).empty()) << "the Double Cluster (+57) never rises there";
        EXPECT_EQ(Lines(b->search_log), (Strings{"Objects found: 0"}));
        Choose(b->filter_choice, 0);
        Type(b, "m*");
        // GOTO with another site than the primary one is refused.
        Select_Row(b, 0);
        ASSERT_TRUE(b->goto_button->IsEnabled());
        dialog_test::Click(b, B::Id_Goto);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_TRUE(boxes.Shown().back().text.StartsWith("Unable to goto this object."));

        // The star catalogues take part only when switched on.
        Type(b, "HD1234");
        EXPECT_TRUE(Rows(b, 1).empty());
        b->stars_check->SetValue(true);
        wxCommandEvent check(wxEVT_CHECKBOX, B::Id_Stars);
        b->stars_check->GetEventHandler()->ProcessEvent(check);
        EXPECT_EQ(Rows(b, 1), (Strings{"HD1234"}));
        EXPECT_TRUE(config_.show_star_catalogues);

        // The Moon has its phase as the third line and no magnitude.
        Type(b, "Moon");
        ASSERT_EQ(Rows(b, 1), (Strings{"Moon"}));
        Select_Row(b, 0);
        const Strings moon = Lines(b->details);
        ASSERT_GE(moon.size(), 5u);
        EXPECT_EQ(moon[2].rfind("Phase             : ", 0), 0u);
        EXPECT_EQ(moon[5], "Magnitude         : No Data");

        // A stored position off the sky is refused and nothing is selected.
        Type(b, "NGC9999");
        ASSERT_EQ(Rows(b, 1), (Strings{"NGC9999"}));
        Select_Row(b, 0);
        EXPECT_EQ(Lines(b->search_log).front(), "Object has invalid RA and/or DEC value");
        EXPECT_EQ(boxes.Shown().back().text, "This object has an invalid RA and/or DEC value.");
        EXPECT_FALSE(b->goto_button->IsEnabled());
        EXPECT_TRUE(Lines(b->details).empty());

        // A hostile search text is only a text.
        Type(b, "'; DROP TABLE 'Kvx-Objects-v1.4'; --");
        Type(b, "M*");
        EXPECT_EQ(Rows(b, 1).size(), 2u);
        dialog_test::Click(b, B::Id_Cancel);
    }});
    EXPECT_EQ(result, 1);
    EXPECT_EQ(target_.Name, "NONE") << "a cancel leaves the target";
}

// A listing shows its rows last first, with their texts; a row whose stored
// position is not a number ends it, the rows before it shown.
TEST_F(Object_Browser_Test, ListingShowsTheRowsLastFirstUpToARowThatIsNotANumber) {
    Sqlite(Catalogue_Db(),
           "INSERT INTO 'Kvx-Objects-v1.4' VALUES "
           "('Test','T1','Open Cluster',10.5,-20.25,5,'','','','','','','T1'),"
           "('Test','T2','Galaxy \xC3\xA9',359.99999,89.999,5,'','','','','','','T2'),"
           "('Test','T3','Star','12h',1,5,'','','','','','','T3'),"
           "('Test','T4','Star',1,1,5,'','','','','','','T4')");
    const int result = Run(new B(&target_, {}, &site_, &config_, B::Mode_Use), {[&](B* b) {
        Type(b, "test*");
        EXPECT_EQ(Rows(b, 1), (Strings{"T2", "T1"}));
        EXPECT_EQ(Rows(b, 2), (Strings{"Galaxy \xC3\xA9", "Open Cluster"}));
        Korvinex_INDI::maths maths;
        EXPECT_EQ(b->result_list->GetItemText(0, 3), maths.Format_Coordinate_W(0, true, true, 359.99999));
        EXPECT_EQ(b->result_list->GetItemText(0, 4), maths.Format_Coordinate_W(1, true, false, 89.999));
        EXPECT_EQ(b->result_list->GetItemText(1, 3), maths.Format_Coordinate_W(0, true, true, 10.5));
        EXPECT_EQ(b->result_list->GetItemText(1, 4), maths.Format_Coordinate_W(1, true, false, -20.25));
        EXPECT_EQ(Lines(b->search_log).front(), "Database Error: The catalogue value \"12h\" is not a number.");
        dialog_test::Click(b, B::Id_Cancel);
    }});
    EXPECT_EQ(result, 1);
}

TEST_F(Object_Browser_Test, WithoutAnySiteItWarnsAndUsesThePrimarySite) {
    {
        Kvx_Database sites(Kvx_Database::Location_Data);
        sites.Delete_Location("Home");
        sites.Delete_Location("Far South");
    }
    site_.profile_name.clear();
    Run(new B(&target_, {}, &site_, &config_, B::Mode_Use), {[&](B* b) {
            EXPECT_EQ(b->site_choice->GetCount(), 0u);
            EXPECT_FALSE(b->latitude_text->GetValue().empty());
            b->Close();
        }});
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Korvinex - Object List");
    EXPECT_TRUE(boxes.Shown()[0].text.StartsWith("You have not set your geographical location."));
}

// GOTO slews through the opener's link; while the Sun is up the link refuses
// and the browser asks before it slews again, forced.
TEST_F(Object_Browser_Test, GotoSlewsThroughTheOpenersLinkAndAsksWhileTheSunIsUp) {
    struct Case {
        const char* name;
        bool sun_up;
        int answer;
        std::vector<bool> forced;  // the force of each slew asked for
        int result;
    };
    const Case cases[] = {
        {"Sun down", false, wxID_YES, {false}, 0},
        {"Sun up, slew anyway", true, wxID_YES, {false, true}, 0},
        {"Sun up, no slew", true, wxID_NO, {false}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target_ = Sky_Target{};
        target_.Name = "M42";
        std::vector<bool> forced;
        Object_Browser_Links links;
        links.slew = [&](const std::string& object, bool force, double ra, double dec) {
            forced.push_back(force);
            EXPECT_EQ(object, "NGC1976");
            EXPECT_NEAR(ra, 83.8187, 1e-9);
            EXPECT_NEAR(dec, -5.3897, 1e-9);
            if (c.sun_up && !force) throw Korvinex_INDI::Sun_Exception("The Sun is up.");
        };
        // Asked before the fixture's recorder, which answers OK to everything.
        Message_Box_Recorder question({c.answer}, true);
        const int result = Run(new B(&target_, links, &site_, &config_, B::Mode_Goto), {[&](B* b) {
            ASSERT_TRUE(b->goto_button->IsEnabled());
            dialog_test::Click(b, B::Id_Goto);
            if (c.result == 0) return;  // the browser has ended
            EXPECT_EQ(Lines(b->search_log).front(), "WARNING: Sun is above the horizon");
            dialog_test::Click(b, B::Id_Cancel);
        }});
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(forced, c.forced);
        if (c.sun_up) {
            ASSERT_EQ(question.Shown().size(), 1u);
            EXPECT_EQ(question.Shown()[0].caption, "SUN WARNING");
            EXPECT_EQ(question.Shown()[0].text, "The Sun is up.");
        } else {
            EXPECT_TRUE(question.Shown().empty());
        }
        EXPECT_EQ(target_.Name, c.result == 0 ? "NGC1976" : "M42") << "the target changes only with a slew";
    }
}

// The two Setup buttons open the opener's dialogs; the browser then follows
// the primary site the site dialog chose and the clock the time dialog set.
TEST_F(Object_Browser_Test, SetupButtonsOpenTheOpenersDialogsAndFollowTheirChanges) {
    int site_dialogs = 0;
    int time_dialogs = 0;
    Object_Browser_Links links;
    links.open_site_setup = [&] {
        ++site_dialogs;
        site_.latitude = -60.0;
        site_.longitude = 170.0;
        site_.profile_name = "Far South";
    };
    links.open_time_setup = [&] {
        ++time_dialogs;
        config_.Utc_Offset = 3.0;
        config_.Dst_Hours = 1.0;
    };
    Korvinex_INDI::maths maths;
    Run(new B(&target_, links, &site_, &config_, B::Mode_Goto), {[&](B* b) {
        EXPECT_EQ(b->site_choice->GetStringSelection(), "Home");
        EXPECT_TRUE(b->zone_text->GetValue().Contains("DST: INACTIVE"));
        dialog_test::Click(b, B::Id_Site_Setup);
        EXPECT_EQ(site_dialogs, 1);
        EXPECT_EQ(time_dialogs, 0);
        EXPECT_EQ(b->site_choice->GetStringSelection(), "Far South");
        EXPECT_EQ(b->latitude_text->GetValue(), maths.Format_Coordinate_W(1, true, false, -60.0));
        EXPECT_EQ(b->longitude_text->GetValue(), maths.Format_Coordinate_W(1, true, false, 170.0));

        dialog_test::Click(b, B::Id_Time_Setup);
        EXPECT_EQ(time_dialogs, 1);
        EXPECT_TRUE(b->zone_text->GetValue().EndsWith("( UTC Offset: 4.0h DST: In Effect )"))
            << b->zone_text->GetValue();
        dialog_test::Click(b, B::Id_Cancel);
    }});
    EXPECT_EQ(site_dialogs, 1);
}

}  // namespace
}  // namespace kvx_test
