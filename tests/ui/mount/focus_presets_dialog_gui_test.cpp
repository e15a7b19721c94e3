// The focus presets dialog on a settings database of the test's own: the
// position it shows, presets stored and made active, the duplicate refused
// by the database with the dialog left open, and closing without storing.
#include "ui/mount/focus_presets_dialog.h"

#include <gtest/gtest.h>

#include "profiles/kvx_database.h"
#include "ui/mount/settings_home.h"

namespace kvx_test {
namespace {

using D = UI_FocusProfiles;
using Strings = std::vector<std::string>;

// Both helpers read the tables with SQL, so the tests compare what was really stored and not what
// the dialog shows.
class Focus_Presets_Test : public Mount_Dialog_Home {
protected:
    // Rows come in rowid order, here the order of adding, each joined to one string such as
    // "Near|12345".
    Strings Presets() { return Query("SELECT Profile_Name || '|' || Focus_Value FROM Focus_Profiles ORDER BY rowid"); }
    Strings Active() { return Query("SELECT Profile_Current FROM Active_Focus_Profile"); }
};

TEST_F(Focus_Presets_Test, StoresNamesAsTypedAndMakesThemActive) {
    const struct Case {
        const char* name;
        int position;
    } cases[] = {
        {"Near", 12345},
        {"", 0},  // the dialog puts no rule of its own on names
        {"It's \"far\"; DROP TABLE Focus_Profiles; -- Ünïcödé", 99999},
        {"Negative", -5},
    };
    Strings expected;
    // All cases share one database, so the expected list grows: after the second case it is
    // "Near|12345" and "|0".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = Run_Dialog<D>(new D(c.position), {[&](D* d) {
                                      EXPECT_EQ(d->value_label->GetLabel(), wxString::Format("%d", c.position));
                                      // The name goes in as UTF-8 and is compared as UTF-8 bytes
                                      // below, so the accented case also checks the conversion.
                                      d->name_entry->ChangeValue(wxString::FromUTF8(c.name));
                                      dialog_test::Click(d, D::Id_Add);
                                  }});
        // The dialog ends with 0 after storing; the closing test below expects 1.
        EXPECT_EQ(result, 0);
        expected.push_back(std::string(c.name) + "|" + std::to_string(c.position));
        EXPECT_EQ(Presets(), expected);
        // Exactly one row is expected each time: a new active preset replaces the one before it.
        EXPECT_EQ(Active(), Strings{c.name});
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Focus_Presets_Test, ADuplicateIsRefusedAndTheDialogStaysForAnotherName) {
    // Differs from the name typed below only in case, so the refusal shows that names are compared
    // without regard to case.
    Kvx_Database(Kvx_Database::Focus_Database).Add_Focus_Profile("near", 100);
    // Both steps act on the same open dialog, the second after the first was refused, so position
    // 200 is stored under the second name.
    const int result = Run_Dialog<D>(new D(200), {[&](D* d) {
                                               d->name_entry->ChangeValue("Near");
                                               dialog_test::Click(d, D::Id_Add);
                                               // Guards the index 0 below. A failed ASSERT leaves
                                               // only this lambda, not the test.
                                               ASSERT_EQ(boxes.Shown().size(), 1u);
                                               EXPECT_EQ(boxes.Shown()[0].caption, "Database Error");
                                               EXPECT_EQ(Messages()[0],
                                                         "Name already exists, please chose an different name.");
                                           },
                                           [&](D* d) {
                                               EXPECT_TRUE(d->IsModal());
                                               d->name_entry->ChangeValue("Nearer");
                                               dialog_test::Click(d, D::Id_Add);
                                           }});
    EXPECT_EQ(result, 0);
    // The extra parentheses keep the macro from splitting the braced list at its comma. The first
    // row still holds 100, so the refused attempt did not overwrite it.
    EXPECT_EQ(Presets(), (Strings{"near|100", "Nearer|200"}));
    EXPECT_EQ(Active(), Strings{"Nearer"});
}

TEST_F(Focus_Presets_Test, ClosingStoresNothing) {
    Kvx_Database(Kvx_Database::Focus_Database);  // the tables, empty
    // The first pass clicks the dialog's own button, the second calls Close(); both must end with
    // 1 on the same database.
    for (bool close_box : {false, true}) {
        SCOPED_TRACE(close_box);
        const int result = Run_Dialog<D>(new D(300), {[&](D* d) {
                                      // A name is filled in so that a close which stored the entry
                                      // would leave a "Kept out|300" row for the checks at the
                                      // end.
                                      d->name_entry->ChangeValue("Kept out");
                                      if (close_box)
                                          d->Close();
                                      else
                                          dialog_test::Click(d, D::Id_Close);
                                  }});
        EXPECT_EQ(result, 1);
    }
    EXPECT_TRUE(Presets().empty());
    EXPECT_TRUE(Active().empty());
}

}  // namespace
}  // namespace kvx_test
