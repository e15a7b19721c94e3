// The camera profiles dialog worked as the user works it: naming a new
// profile (with its refusals), and the manager's table, rename, delete and
// default, looked into with the sqlite3 program.

#include "profiles/camera_profiles_dialog.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>
#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/textctrl.h>

#include "capture/capture_state.h"
#include "core/dialog_test_support.h"
#include "core/message_box.h"
#include "profiles/database_fixture.h"
#include "profiles/profiles_db.h"
#include "support/message_box_recorder.h"

namespace kvx_test {
namespace {

using Strings = std::vector<std::string>;
using Steps = std::vector<std::pair<wxString, dialog_test::Modal_Answerer::Step>>;

// Each test writes its profiles through profiles_db, works the dialog in scripted steps, and then
// reads the tables back as text with Query, so numbers are compared as strings such as "0".
class Profiles_Dialog : public Database_Test {
protected:
    std::string Db_File() const { return Folder() + "/kvx_profiles.db"; }
    Strings Query(const std::string& sql) const { return Sqlite(Db_File(), sql); }

    // A profile written as the controller writes it from a camera.
    void Store(const std::string& name, int64_t exposure, int gain, bool software) {
        // The handle is closed when Store returns, before a test opens the dialog. Add_Profile
        // comes first because the updates below name the profile they fill in.
        profiles_db db;
        db.Add_Profile(name);
        Capture_State state;
        state.exposure = exposure;
        state.control_values.gain = gain;
        state.software_controls_active = software;
        state.software_gain = 1.5f;
        state.bayer_pattern = 2;
        state.display_quality = 3;
        // Flags that are not named in the next line stay 0, and the same array goes to both the
        // camera and the function values.
        uint8_t flags[90] = {};
        flags[3] = flags[4] = flags[43] = 1;
        Control_Range ranges[Control_Range_Count];
        // This is the one range filled in. With a top of 255, a gain of 128 is 50.2 percent, which
        // the manager test expects to read as "Gain = 50% (native: 128)".
        ranges[4] = {0, 255, 0};
        db.Update_Primary("ZWO ASI224MC", "RAW8", 1304, 976, name);
        db.Update_Camera_Values(state, flags, ranges, Exposure_Limits{32, 2000000000LL}, name);
        db.Update_Function_Values(state, flags, false, name);
    }
    void Set_Current(const std::string& name) {
        profiles_db db;
        // The name is not checked against the stored profiles here, and one test relies on that to
        // make a missing profile the current one.
        db.Set_Current_Profile(name);
    }

    // Message boxes are answered in turn and recorded; the program's own
    // dialogs open for the steps to work them.
    void Answer_Boxes(std::deque<int> answers) {
        // Box and Count read through boxes_ without a null check, so a test must call this before
        // either of them. A second call replaces the recorder, and the messages recorded so far go
        // with it.
        boxes_ = std::make_unique<Message_Box_Recorder>(std::move(answers), true);
    }
    const Shown_Message* Box(const wxString& caption) const {
        // The first box with the caption wins; a repeat shows up only in Count. The result is null
        // when there was no such box, so a test that reads the text asserts on the pointer first.
        for (const Shown_Message& m : boxes_->Shown())
            if (m.caption == caption) return &m;
        return nullptr;
    }
    int Count(const wxString& caption) const {
        int n = 0;
        for (const Shown_Message& m : boxes_->Shown()) n += m.caption == caption;
        return n;
    }

    // The first text entry inside the window.
    static wxTextCtrl* Entry(wxWindow* window) {
        // The search goes depth first and looks at a child before its own children, so in nested
        // panels the entry that comes first in child order is found. Null means there is no text
        // entry at all.
        for (wxWindow* child : window->GetChildren()) {
            if (auto* text = dynamic_cast<wxTextCtrl*>(child)) return text;
            if (wxTextCtrl* inner = Entry(child)) return inner;
        }
        return nullptr;
    }
    static wxChoice* Choice(wxDialog* dialog) {
        return dynamic_cast<wxChoice*>(dialog->FindWindow(UI_Profiles::Id_Profile_Choice));
    }
    // The grid's rows as "label = value", up to the first empty row.
    static Strings Rows(wxDialog* dialog) {
        auto* grid = dynamic_cast<wxGrid*>(dialog->FindWindow(UI_Profiles::Id_Grid));
        Strings rows;
        // A missing grid gives the same empty list as a grid without rows, so a test that needs
        // rows has to check the size or use at().
        if (grid == nullptr) return rows;
        // The row count is tested before the cell is read, so a grid filled to its last row ends
        // the loop without reading past it.
        for (int r = 0; r < grid->GetNumberRows() && !grid->GetCellValue(r, 0).empty(); ++r)
            rows.push_back((grid->GetCellValue(r, 0) + " = " + grid->GetCellValue(r, 1)).ToStdString());
        return rows;
    }
    // A click whose handler opens a box of its own runs once the step has
    // returned, so that the steps can answer that box too.
    static void Click_Later(wxDialog* dialog, int id) {
        // CallAfter queues the click on the dialog's own event handler. Both values are captured
        // by copy because the step has returned by the time the click runs; the dialog must still
        // exist then.
        dialog->CallAfter([dialog, id] { dialog_test::Click(dialog, id); });
    }
    static void Select(wxDialog* dialog, const wxString& name) {
        wxChoice* choice = Choice(dialog);
        // A failed assertion here returns from Select alone, and the calling step carries on with
        // the old selection.
        ASSERT_TRUE(choice->SetStringSelection(name));
        // SetStringSelection changes the choice without sending an event, so the event a user's
        // pick would cause is built and processed by hand. Without it the grid would keep the rows
        // of the previous profile.
        wxCommandEvent chosen(wxEVT_CHOICE, UI_Profiles::Id_Profile_Choice);
        chosen.SetEventObject(choice);
        choice->GetEventHandler()->ProcessEvent(chosen);
    }

    // Held by the fixture rather than by the dialog, so the messages can still be read after the
    // dialog has closed.
    std::unique_ptr<Message_Box_Recorder> boxes_;
};

TEST_F(Profiles_Dialog, NewProfileNeedsAFreeNameAndBecomesTheCurrentOne) {
    Store("Moon", 20000, 10, false);
    Answer_Boxes({});
    std::string name;
    bool cancelled = false;
    // The dialog reports back through the two pointers, so name and cancelled must outlive the
    // run.
    auto* dialog = new UI_Profiles("Create New Profile", &name, UI_Profiles::Mode_New, 1000, &cancelled, true);
    // A refusal leaves the dialog open, so the same title serves three steps in a row; only the
    // third click is expected to close it.
    const Steps steps = {
        // Nothing typed.
        {"Create New Profile", [](wxDialog* d) { dialog_test::Click(d, UI_Profiles::Id_Add); }},
        // A name taken in another letter case.
        {"Create New Profile",
         [](wxDialog* d) {
             Entry(d)->SetValue("moon");
             dialog_test::Click(d, UI_Profiles::Id_Add);
         }},
        {"Create New Profile",
         [](wxDialog* d) {
             // The apostrophe would end an SQL string literal early if the name were pasted into a
             // statement unescaped.
             Entry(d)->SetValue("p'2");
             dialog_test::Click(d, UI_Profiles::Id_Add);
         }},
    };
    dialog_test::Run_Self_Closing(dialog, steps);

    ASSERT_NE(Box("Data Error"), nullptr);
    EXPECT_EQ(Box("Data Error")->text, "You must enter a name");
    ASSERT_NE(Box("Database Error"), nullptr);
    EXPECT_EQ(Box("Database Error")->text,
              "The requested operation has failed.\n\nThe record already exists in the database, please choose a "
              "different name.");
    EXPECT_EQ(name, "p'2");
    EXPECT_FALSE(cancelled);
    // The sort is by bytes, so the capital M comes before the small p.
    EXPECT_EQ(Query("SELECT PROFILE_NAME FROM KVX_PROFILES_PRIMARY ORDER BY PROFILE_NAME"), (Strings{"Moon", "p'2"}));
    EXPECT_EQ(Query("SELECT PROFILE_CURRENT FROM KVX_PROFILES_CURRENT"), Strings{"p'2"});
}

TEST_F(Profiles_Dialog, CancelAndTheCloseBoxLeaveNothingToWrite) {
    // Both ways out have to set cancelled and leave name untouched, even with text already typed
    // in the entry.
    for (bool close_box : {false, true}) {
        SCOPED_TRACE(close_box);
        Answer_Boxes({});
        std::string name;
        bool cancelled = false;
        auto* dialog = new UI_Profiles("Create New Profile", &name, UI_Profiles::Mode_New, 1000, &cancelled, true);
        const Steps steps = {{"Create New Profile", [close_box](wxDialog* d) {
                                  Entry(d)->SetValue("Typed but not added");
                                  if (close_box)
                                      d->Close();
                                  else
                                      dialog_test::Click(d, UI_Profiles::Id_Close);
                              }}};
        dialog_test::Run_Self_Closing(dialog, steps);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(name, "");
        // No profile is stored beforehand, so any row here would have come from the dialog.
        EXPECT_TRUE(Query("SELECT PROFILE_NAME FROM KVX_PROFILES_PRIMARY").empty());
    }
}

TEST_F(Profiles_Dialog, ManagerShowsTheStoredValuesInWords) {
    Store("Moon", 20000, 128, true);
    Store("Jupiter", 2000000, 64, false);
    Set_Current("Moon");
    Answer_Boxes({});
    // The rows are copied out while the dialog is open, because its grid is gone once the run
    // ends.
    Strings moon;
    Strings jupiter;
    // The manager hands back neither a name nor a cancel flag, so both pointers are null.
    auto* dialog = new UI_Profiles("Manage Profiles", nullptr, UI_Profiles::Mode_Manage, 1000, nullptr, true);
    const Steps steps = {
        {"Manage Profiles",
         [&](wxDialog* d) {
             EXPECT_EQ(Choice(d)->GetStringSelection(), "Moon");
             moon = Rows(d);
             Select(d, "Jupiter");
             jupiter = Rows(d);
             dialog_test::Click(d, UI_Profiles::Id_Close);
         }},
    };
    dialog_test::Run_Self_Closing(dialog, steps);
    // Store's values in words: an exposure of 20000 becomes 20 ms, pattern 2 becomes GBRG and
    // quality 3 becomes "Favour Speed". Gamma, brightness and contrast are not set by Store, so
    // they show what a fresh Capture_State and the writing of it give.
    EXPECT_EQ(moon, (Strings{"PROFILE NAME = Moon", "Camera Name = ZWO ASI224MC", "Pixel Format = RAW8",
                             "Resolution = 1304 x 976", "Exposure = 20 ms", "Gain = 50% (native: 128)",
                             "Debayer Algorithm = HQ Linear Interpolation", "Debayer Mode = Display / RAW Out", "Debayer Pattern = GBRG",
                             "FLIP State = NONE", "Display Performance = Favour Speed",
                             "SOFTWARE CONTROLS = ACTIVE", "SOFTWARE CONTROLS: SAVE = INACTIVE",
                             "SOFTWARE CONTROLS: GAIN = 1.5", "SOFTWARE CONTROLS: GAMMA = 10",
                             "SOFTWARE CONTROLS: BRIGHTNESS = 256", "SOFTWARE CONTROLS: CONTRAST = 256"}));
    // Software controls off: only their switch is shown.
    ASSERT_GE(jupiter.size(), 6u);
    // An exposure of 2000000 is shown in seconds where 20000 was shown in milliseconds, so both
    // units are covered.
    EXPECT_EQ(jupiter[4], "Exposure = 2 s");
    EXPECT_EQ(jupiter.back(), "SOFTWARE CONTROLS = INACTIVE");
    EXPECT_EQ(Box("Critical Error"), nullptr);
    EXPECT_EQ(Box("Database Error"), nullptr);
}

TEST_F(Profiles_Dialog, RenameDeleteAndDefault) {
    Store("Moon", 20000, 10, false);
    Store("Sun", 20000, 20, false);
    Store("Mars", 20000, 30, false);
    // Only the deletion needs a Yes.
    Set_Current("Moon");
    // Delete "Mars": Yes. Then "OK" while no default is set, and once it is.
    Answer_Boxes({wxID_YES});
    auto* dialog = new UI_Profiles("Manage Profiles", nullptr, UI_Profiles::Mode_Manage, 1000, nullptr, false);
    const Steps steps = {
        {"Manage Profiles",
         [](wxDialog* d) {
             Select(d, "Sun");
             // Rename opens a modal box, and a direct click would not return until it was closed.
             // Queued, it lets this step end so that the "Rename Profile" step can run.
             Click_Later(d, UI_Profiles::Id_Rename);
         }},
        // An empty answer changes nothing; the second rename gives the new name.
        {"Rename Profile", [](wxDialog* box) { dialog_test::Click(box, YQ_MB_Id_Ok); }},
        {"Manage Profiles", [](wxDialog* d) { Click_Later(d, UI_Profiles::Id_Rename); }},
        {"Rename Profile",
         [](wxDialog* box) {
             ASSERT_NE(Entry(box), nullptr);
             // The quotes check that renaming also copes with names that need escaping in SQL.
             Entry(box)->SetValue("Sol 'b'");
             dialog_test::Click(box, YQ_MB_Id_Ok);
         }},
        {"Manage Profiles",
         [](wxDialog* d) {
             // The renamed profile is the current one and shown.
             EXPECT_EQ(Choice(d)->GetStringSelection(), "Sol 'b'");
             EXPECT_EQ(Rows(d).at(0), "PROFILE NAME = Sol 'b'");
             Select(d, "Mars");
             // This uses up the queued Yes. Afterwards no profile is selected, so the grid is
             // empty and there is nothing to set as default.
             dialog_test::Click(d, UI_Profiles::Id_Delete_Selected);
             EXPECT_FALSE(d->FindWindow(UI_Profiles::Id_Set_Default)->IsEnabled());
             EXPECT_TRUE(Rows(d).empty());
             // The button and then the close box are each refused with an "Information" box, which
             // makes the count of 2 checked below. The dialog is still open for the selection of
             // "Moon".
             dialog_test::Click(d, UI_Profiles::Id_Close);
             d->Close();
             Select(d, "Moon");
             dialog_test::Click(d, UI_Profiles::Id_Set_Default);
             dialog_test::Click(d, UI_Profiles::Id_Close);
         }},
    };
    dialog_test::Run_Self_Closing(dialog, steps);

    EXPECT_EQ(Query("SELECT PROFILE_NAME FROM KVX_PROFILES_PRIMARY ORDER BY PROFILE_NAME"),
              (Strings{"Moon", "Sol 'b'"}));
    // The camera values sit in a table of their own, so deleting the primary row alone would leave
    // them behind.
    EXPECT_EQ(Query("SELECT count(*) FROM KVX_PROFILES_CAMERA WHERE PROFILE_NAME = 'Mars'"), Strings{"0"});
    // The rename had made "Sol 'b'" current, so "Moon" here comes from the Set Default click and
    // not from the setup.
    EXPECT_EQ(Query("SELECT PROFILE_CURRENT FROM KVX_PROFILES_CURRENT"), Strings{"Moon"});
    ASSERT_NE(Box("Delete Profile"), nullptr);
    EXPECT_EQ(Box("Delete Profile")->text, "Delete:Mars\n\nDo you want to delete this profile and its associated data?");
    // "OK" and the close box were both refused until a default was set.
    EXPECT_EQ(Count("Information"), 2);
    EXPECT_EQ(Box("Information")->text, "You have deleted a profile, please select a new default");
}

TEST_F(Profiles_Dialog, AnEmptyOrMissingCurrentProfileStillOpensTheManager) {
    // The temporary closes the database at the end of the statement. No update follows, so this
    // profile has a name but no camera or function values.
    profiles_db().Add_Profile("Never written");
    Set_Current("Deleted long ago");
    Answer_Boxes({wxID_YES});
    auto* dialog = new UI_Profiles("Manage Profiles", nullptr, UI_Profiles::Mode_Manage, 0, nullptr, true);
    Strings shown;
    const Steps steps = {
        {"Manage Profiles",
         [&](wxDialog* d) {
             shown = Rows(d);
             Select(d, "Never written");
             EXPECT_EQ(Rows(d).at(0), "PROFILE NAME = Never written");
             dialog_test::Click(d, UI_Profiles::Id_Delete_All);
             EXPECT_FALSE(d->FindWindow(UI_Profiles::Id_Delete_All)->IsEnabled());
             // Deleting every profile leaves none to choose as default, so a single click is
             // expected to close the dialog here, unlike after the deletion of one profile.
             dialog_test::Click(d, UI_Profiles::Id_Close);
         }},
    };
    dialog_test::Run_Self_Closing(dialog, steps);
    // Guards the reads of elements 0 and 3 below.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[0], "PROFILE NAME = Deleted long ago");
    // A current name without a stored profile shows zeros under that name and raises no critical
    // error.
    EXPECT_EQ(shown[3], "Resolution = 0 x 0");
    EXPECT_EQ(Box("Critical Error"), nullptr);
    EXPECT_TRUE(Query("SELECT PROFILE_NAME FROM KVX_PROFILES_PRIMARY").empty());
}

}  // namespace
}  // namespace kvx_test
