// The custom object dialog on a catalogue of the test's own: the checks
// before anything is stored, the confirmation, what is stored (and found by
// a search), and a catalogue id stored twice.
#include "profiles/custom_object_dialog.h"

#include <gtest/gtest.h>

#include <wx/valtext.h>

#include "core/dialog_test_support.h"
#include "profiles/dialog_home.h"
#include "profiles/kvx_database.h"
#include "support/layout_checks.h"
#include "support/message_box_recorder.h"

namespace kvx_test {
namespace {

using Strings = std::vector<std::string>;

class Custom_Object_Test : public Dialog_Home_Test {
protected:
    Strings Stored() {
        // Joining the columns makes each row one string. Type comes before magnitude here, the
        // reverse of the order in Fill and Values. The table name is quoted because of its
        // hyphens, and rowid gives the order of insertion.
        return Sqlite(Custom_Db(),
                      "SELECT cat || '|' || id || '|' || n || '|' || desc || '|' || V || '|' || ra || '|' || dec "
                      "FROM 'Kvx-Objects-Custom' ORDER BY rowid");
    }
};

void Fill(UI_ObjectCustom* d, const Strings& values) {
    // Values lists the fields in this same order, and so do the cases; a change in one place has
    // to be made in all. The caller must pass six values.
    wxTextCtrl* fields[] = {d->id_field, d->name_field, d->magnitude_field, d->type_field, d->ra_field, d->dec_field};
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    for (size_t i = 0; i < 6; ++i) fields[i]->ChangeValue(wxString::FromUTF8(values[i]));
}

Strings Values(UI_ObjectCustom* d) {
    Strings values;
    for (wxTextCtrl* f : {d->id_field, d->name_field, d->magnitude_field, d->type_field, d->ra_field, d->dec_field})
        values.push_back(std::string(f->GetValue().ToUTF8()));
    return values;
}

TEST_F(Custom_Object_Test, ChecksConfirmsStoresAndRefusesAStoredId) {
    Kvx_Database catalogue(Kvx_Database::Object_Catalogue);
    // Quotes, a semicolon and a comment mark must be stored as plain text, and the comma must not
    // split the type.
    const Strings hostile = {"my'obj 1", "Ob'ject \"x\"; DROP TABLE x; --", "4.5", "Nebula, bright", "5:35:17.3",
                             "-5:23:28"};
    struct Case {
        const char* name;
        Strings values;
        int answer;              // the answer to the box it shows
        const char* caption;     // of the box it shows
        const char* text_start;  // of that box
        bool stored;
    };
    // The order matters: the last case needs the store made by the one before it. With no colon in
    // either position RA is reported, so it is checked before DEC; "1:2" shows that one colon is
    // enough for RA.
    const std::vector<Case> cases = {
        {"empty magnitude", {"X1", "n", "", "t", "1:2:3", "4:5:6"}, wxID_OK, "Information", "You must populate all fields.", false},
        {"no colon anywhere", {"X1", "n", "1", "t", "123", "456"}, wxID_OK, "Information", "RA must be entered", false},
        {"no colon in dec", {"X1", "n", "1", "t", "1:2", "456"}, wxID_OK, "Information", "DEC must be entered", false},
        {"answered no", hostile, wxID_NO, "Confirm",
         "Add the following object to the database?\n\nObject: Ob'ject \"x\"; DROP TABLE x; --\n\nRA = 5h 35' 17.3''", false},
        {"answered yes", hostile, wxID_YES, "Confirm", "Add the following object", true},
        {"the same id again", {"MY'OBJ 1", "other", "1", "t", "1:2", "4:5"}, wxID_YES, "Confirm", "Add the following", false},
    };
    std::deque<int> answers;
    for (const Case& c : cases) answers.push_back(c.answer);
    // The last case shows two boxes, the confirmation and then the error, so there is one answer
    // more than there are cases.
    answers.push_back(wxID_OK);  // the error of the id stored twice
    Message_Box_Recorder boxes(answers, true);
    std::vector<dialog_test::Modal_Answerer::Step> steps = {[&](wxDialog* dialog) {
        auto* d = static_cast<UI_ObjectCustom*>(dialog);
        for (const Case& c : cases) {
            // The index of the first box this click causes. The assertion after the click makes
            // sure it exists before it is read.
            const size_t before = boxes.Shown().size();
            Fill(d, c.values);
            // The recorder answers the boxes within the click, so their texts and the fields can
            // be checked straight afterwards.
            dialog_test::Click(d, UI_ObjectCustom::Id_Add_Object);
            ASSERT_GT(boxes.Shown().size(), before) << c.name;
            EXPECT_EQ(boxes.Shown()[before].caption, c.caption) << c.name;
            EXPECT_TRUE(boxes.Shown()[before].text.StartsWith(wxString::FromUTF8(c.text_start)))
                << c.name << ": " << boxes.Shown()[before].text;
            // Fields are emptied only after a store.
            EXPECT_EQ(Values(d), c.stored ? Strings(6, "") : c.values) << c.name;
        }
        EXPECT_EQ(boxes.Shown().back().caption, "Error") << "the id stored twice";
        // The position fields take digits, signs, points and colons only.
        auto* validator = dynamic_cast<wxTextValidator*>(d->ra_field->GetValidator());
        ASSERT_NE(validator, nullptr);
        // IsValid returns an error message, so an empty string means the text is accepted.
        EXPECT_TRUE(validator->IsValid("+12:34:56.7-").empty());
        EXPECT_FALSE(validator->IsValid("12h34").empty());
        dialog_test::Click(d, UI_ObjectCustom::Id_Close);
    }};
    EXPECT_EQ(dialog_test::Run_Self_Closing(new UI_ObjectCustom(&catalogue), steps), 1);

    const Strings stored = Stored();
    // Two cases were answered Yes, but the second repeats the id and must add no row.
    ASSERT_EQ(stored.size(), 1u);
    // The typed "my'obj 1" is stored as MY'OBJ1, in capitals and without its space, which is why
    // "MY'OBJ 1" counts as the same id. Searching from position 0 for a match at 0 tests the
    // prefix only, so the stored form of RA and DEC is left open.
    EXPECT_TRUE(stored[0].rfind("CUSTOM|MY'OBJ1|Ob'ject \"x\"; DROP TABLE x; --|Nebula, bright|4.5|", 0) == 0) << stored[0];
    std::vector<std::string> found;
    catalogue.Search_Objects("Ob'ject", found);
    // One object found fills five strings in a flat list, the first being its catalogue.
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0], "CUSTOM");
}

// Every field and button can be reached: the dialog is as tall as its
// content, with the program's own font, and cannot be made shorter.
TEST_F(Custom_Object_Test, EveryControlLiesInsideTheDialogAndOverlapsNoOther) {
    Kvx_Database catalogue(Kvx_Database::Object_Catalogue);
    // Set up before the dialog is made, so that its layout is worked out with these fonts.
    dialog_test::Staged_Fonts fonts;
    std::vector<dialog_test::Modal_Answerer::Step> steps = {[&](wxDialog* d) {
        for (const std::string& fault : Layout_Faults(d)) ADD_FAILURE() << fault;
        // A height of 100 is asked for to test the dialog's minimum size; if it did give way, the
        // second check would report the controls that no longer fit.
        d->SetSize(d->GetSize().GetWidth(), 100);
        d->Layout();
        for (const std::string& fault : Layout_Faults(d)) ADD_FAILURE() << "made shorter: " << fault;
        dialog_test::Click(d, UI_ObjectCustom::Id_Close);
    }};
    dialog_test::Run_Self_Closing(new UI_ObjectCustom(&catalogue), steps);
}

TEST(Custom_Object, NoCatalogueNoDialog) {
    // Catching by hand lets the message be compared as well as the type. If the constructor
    // returns normally, the failure line after it runs.
    try {
        UI_ObjectCustom dialog(nullptr);
        ADD_FAILURE() << "made without a catalogue";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Database object is null");
    }
}

}  // namespace
}  // namespace kvx_test
