// The equipment profiles dialog on a settings database of the test's own:
// adding with its refusals, the list and the active profile, the optics
// summary with and without a camera, editing, deleting, and the export file
// with the import that takes a file whole or not at all.
#include "profiles/equipment_profile_dialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <wx/valtext.h>

#include "capture/fake_processor.h"
#include "core/dialog_test_support.h"
#include "profiles/dialog_home.h"
#include "profiles/kvx_database.h"
#include "support/message_box_recorder.h"

namespace kvx_test {
namespace {

using D = UI_Equipment_Profile;
using Strings = std::vector<std::string>;

// Answers the two path questions from a field, so export and import run through the dialog's own
// handlers without a file dialog on screen. A test must set path before it clicks Id_Export or
// Id_Import; both read the same field.
class Test_Dialog : public UI_Equipment_Profile {
public:
    using UI_Equipment_Profile::UI_Equipment_Profile;
    wxString path;  // what the file dialogs answer

protected:
    wxString Ask_Export_Path() override { return path; }
    wxString Ask_Import_Path() override { return path; }
};

// SetSelection changes the shown entry but sends no event, so the handler that follows a user's
// choice would not run. The event is therefore built by hand with the index and the control, and
// ProcessEvent has run the handler by the time this returns.
void Choose(wxChoice* choice, int selection) {
    choice->SetSelection(selection);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetInt(selection);
    event.SetEventObject(choice);
    choice->GetEventHandler()->ProcessEvent(event);
}

// Reads the control and not the database, top row first. The tests compare it with Stored(), which
// gives the rows in the order they were added, so the two lists run in opposite directions.
Strings List_Names(D* d) {
    Strings names;
    for (long row = 0; row < d->equipment_list->GetItemCount(); ++row)
        names.push_back(std::string(d->equipment_list->GetItemText(row).ToUTF8()));
    return names;
}

Strings Summary(D* d) {
    Strings lines;
    for (unsigned i = 0; i < d->summary_box->GetCount(); ++i)
        lines.push_back(std::string(d->summary_box->GetString(i).ToUTF8()));
    return lines;
}

// Selects by name because a row's number shifts as newer profiles are put above it.
void Select(D* d, const std::string& name) {
    for (long row = 0; row < d->equipment_list->GetItemCount(); ++row)
        if (d->equipment_list->GetItemText(row) == wxString::FromUTF8(name)) {
            // As a click does, also on the row the load selected.
            d->equipment_list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
            // Setting a state the row already has is no change and raises no selection event.
            // Clearing it in the step before makes this a real change, so the dialog's selection
            // handler runs even for the active profile that was selected on loading.
            d->equipment_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            return;
        }
    // Reached when no row bears the name. The failure is not fatal, so the caller's next steps
    // still run, on whatever row was selected before.
    ADD_FAILURE() << "no row " << name;
}

// Adds through the edit page; reducer and Barlow empty mean "NO".
void Add(D* d, const std::string& name, const std::string& focal, const std::string& aperture,
         const std::string& reducer = "", const std::string& barlow = "") {
    dialog_test::Click(d, D::Id_Add_New);
    // ChangeValue sends no text event and passes by the typing filter, which sees key presses.
    // That is how a comma or a minus sign gets into a field here, as a paste would bring it, and
    // reaches the checks made on confirming.
    d->name_entry->ChangeValue(wxString::FromUTF8(name));
    d->focal_length_entry->ChangeValue(focal);
    d->aperture_entry->ChangeValue(aperture);
    if (!reducer.empty()) {
        // Index 1 means a factor is fitted, index 0 that there is none. The edit test finds the
        // same index 1 for a profile stored with a reducer of 0.8.
        Choose(d->reducer_choice, 1);
        d->reducer_entry->ChangeValue(reducer);
    }
    if (!barlow.empty()) {
        Choose(d->barlow_choice, 1);
        d->barlow_entry->ChangeValue(barlow);
    }
    // The same button confirms adding and updating, so its id is asked for at the moment of the
    // click instead of being assumed here.
    dialog_test::Click(d, d->confirm_button->GetId());
}

// Gives each test its own home and settings database. A test stores its profiles through
// Kvx_Database, runs the dialog with steps that act on it while it is modal, and then reads the
// file back with the sqlite3 program, so the result does not rest on the dialog's own view of it.
class Equipment_Dialog_Test : public Dialog_Home_Test {
protected:
    // Runs the dialog with the steps; message boxes are answered and kept.
    int Run(Test_Dialog* dialog, std::vector<std::function<void(D*)>> steps) {
        // The answerer hands its steps a plain wxDialog, while the tests want the profile dialog's
        // members. The static cast holds because the steps are meant for the Test_Dialog given to
        // Run. Each wrapper keeps its own copy of the step; what a step captured by reference
        // stays alive because Run returns after the dialog has ended.
        std::vector<dialog_test::Modal_Answerer::Step> wrapped;
        for (auto& step : steps) wrapped.push_back([step](wxDialog* d) { step(static_cast<D*>(d)); });
        return dialog_test::Run_Self_Closing(dialog, wrapped);
    }
    // One line per profile in the order of insertion, for example "SCT|2000.0|203.0|0.63|NONE". In
    // SQL a NULL joined with || makes the whole result NULL, so a profile with a missing column
    // would show as an empty line and fail the comparison.
    Strings Stored() {
        return Sqlite(Settings_Db(),
                      "SELECT PROFILE_NAME || '|' || FOCAL_LENGTH || '|' || APERTURE || '|' || REDUCER || '|' || "
                      "BARLOW FROM 'Equipment' ORDER BY rowid");
    }
    // Tells two states apart: no row gives an empty list, while a row with an empty name gives a
    // list of one empty string. A new database has the first, a deletion leaves the second.
    Strings Active() { return Sqlite(Settings_Db(), "SELECT * FROM 'Active_Equipment'"); }
    // Collects over the whole test, not per step. A check for a new box therefore compares the
    // count before and after, or looks at the last one.
    Message_Box_Recorder boxes{{}, true};
};

TEST_F(Equipment_Dialog_Test, AddRefusesWhatItMustAndListsTheNewestFirst) {
    struct Case {
        const char* name;
        const char* focal;
        const char* aperture;
        const char* reducer;
        const char* barlow;
        const char* refusal;  // nullptr: stored
    };
    // The order matters: the first case stores "Refractor", so the last, with other figures, is
    // refused for its name alone. The name with a quote and an SQL statement must be stored letter
    // for letter, which shows that it is handled as data.
    const Case cases[] = {
        {"Refractor", "500", "80", "", "", nullptr},
        {"No aperture", "500", "", "", "", "Please enter a value for the profile name, focal length and aperture."},
        {"Big reducer", "500", "80", "1.5", "", "Focal reducer values must be less than 1.0."},
        {"Flat barlow", "500", "80", "", "1.0", "Barlow values much be greater than 1.0."},
        {"Zero reducer", "500", "80", "0", "", "Focal reducer values must be greater than 0."},
        // A pasted comma: the export file would split the name.
        {"Newt 8, f/5", "1000", "200", "", "", "cannot contain a comma"},
        {"SCT", "2000", "203", "0.63", "", nullptr},
        {"p'2; DROP TABLE Equipment", "1000", "100", "1.01", "2", nullptr},
        {"Refractor", "600", "90", "", "", "Name already exists, please chose an different name."},
    };
    // The null argument stands where the summary test passes a camera, so this dialog runs without
    // one.
    auto* dialog = new Test_Dialog(nullptr);
    const int result = Run(dialog, {[&](D* d) {
                                        for (const Case& c : cases) {
                                            const size_t before = boxes.Shown().size();
                                            Add(d, c.name, c.focal, c.aperture, c.reducer, c.barlow);
                                            if (c.refusal == nullptr) {
                                                EXPECT_EQ(boxes.Shown().size(), before) << c.name;
                                                continue;
                                            }
                                            // Guards the back() that follows: without a new box it
                                            // would read the box of an earlier case, or an empty
                                            // list. A failed ASSERT inside the lambda leaves this
                                            // step, not the whole test.
                                            ASSERT_EQ(boxes.Shown().size(), before + 1) << c.name;
                                            EXPECT_TRUE(boxes.Shown().back().text.Contains(c.refusal)) << c.name;
                                            // A refused entry is given up with Cancel, so that the
                                            // next Add can start from the list again with
                                            // Id_Add_New. A stored one needs no such click.
                                            dialog_test::Click(d, D::Id_Cancel);
                                        }
                                        // Three of the nine cases were stored; the last one stored
                                        // is on top.
                                        EXPECT_EQ(List_Names(d),
                                                  (Strings{"p'2; DROP TABLE Equipment", "SCT", "Refractor"}));
                                    },
                                    [](D* d) { dialog_test::Click(d, D::Id_OK); }});
    EXPECT_EQ(result, 0);
    // The figures went in as typed, "500", and come back as reals, "500.0". A factor left empty is
    // stored as the word NONE, not as zero or an empty text.
    EXPECT_EQ(Stored(), (Strings{"Refractor|500.0|80.0|NONE|NONE", "SCT|2000.0|203.0|0.63|NONE",
                                 "p'2; DROP TABLE Equipment|1000.0|100.0|1.01|2.0"}));
    EXPECT_TRUE(Active().empty()) << "a new profile is not made active";
}

TEST_F(Equipment_Dialog_Test, SummaryOfTheSelectedProfileWithAndWithoutACamera) {
    {
        // The inner block ends this instance before the dialog opens its own on the same file. The
        // other tests that store profiles beforehand do the same.
        Kvx_Database db(Kvx_Database::Equipment_Profile);
        db.Add_Equipment("Newtonian", "1000", "100", "NONE", "2");
        db.Set_Active_Equipment("Newtonian");
    }
    // Worked from 1000 mm, 100 mm and a Barlow of 2: the effective length is 1000 * 2 = 2000, the
    // ratios are 1000 / 100 = 10 and 2000 / 100 = 20. The limits agree with the usual rules for an
    // aperture in millimetres: 116 / 100 = 1.16, 138 / 100 = 1.38 and 2.7 + 5 * log10(100) = 12.7.
    const Strings common = {"Equipment          : Newtonian",
                            "FL (Native)        : 1000.0 ( mm )",
                            "FL (Effective)     : 2000 ( mm )",
                            "Ratio (Native)     : 10 ( ratio )",
                            "Ratio (Effective)  : 20 ( ratio )",
                            "Aperture           : 100.0 ( mm )",
                            "Barlow             : 2.0",
                            "Dawes Limit        : 1.16 ( arc seconds )",
                            "Rayleigh Limit     : 1.38 ( arc seconds )",
                            "Limiting Magnitude : 12.7 ( magnitude )"};
    // The active profile is selected and summed up as the list loads.
    Strings without = common;
    // Without a camera a single line takes the place of the two field of view lines.
    without.push_back("Field of view      : Camera not Connected");
    Run(new Test_Dialog(nullptr), {[&](D* d) {
            EXPECT_EQ(Summary(d), without);
            // Loading fills the summary but does not count as the user's choice, so Id_Set stays
            // off here. The second run selects the same row through Select and finds it on.
            EXPECT_FALSE(d->FindWindow(D::Id_Set)->IsEnabled()) << "buttons wait for the user's selection";
            d->Close();
        }});

    Fake_Processor camera(1920, 1080);
    camera.pixel_x = 3.75;
    camera.pixel_y = 3.75;
    Korvinex_INDI::maths m;
    Strings with = common;
    // The expected width and height come from the program's own maths class, so this checks what
    // the dialog passes to it, not the formula: the sensor side in pixels, the effective length of
    // 2000 and not the native 1000, and the pixel size. Both sides must use %g, since the texts
    // are compared exactly.
    with.push_back("FOV Width          : " + std::string(wxString::Format("%g", m.Field_Of_View(1920, 2000, 3.75)).ToUTF8()) +
                   " ( degrees )");
    with.push_back("FOV Height         : " + std::string(wxString::Format("%g", m.Field_Of_View(1080, 2000, 3.75)).ToUTF8()) +
                   " ( degrees )");
    const int result = Run(new Test_Dialog(&camera), {[&](D* d) {
                                                          Select(d, "Newtonian");
                                                          EXPECT_EQ(Summary(d), with);
                                                          EXPECT_TRUE(d->FindWindow(D::Id_Set)->IsEnabled());
                                                          d->Close();
                                                      }});
    EXPECT_EQ(result, 1) << "the close box ends with 1";
}

TEST_F(Equipment_Dialog_Test, SetEditAndDeleteKeepTheActiveProfileAsTheyShould) {
    {
        // A is stored first, so B stands above it in the list. B carries a reducer, so that the
        // edit page has a fitted factor to show and to take away.
        Kvx_Database db(Kvx_Database::Equipment_Profile);
        db.Add_Equipment("A", "500", "80", "NONE", "NONE");
        db.Add_Equipment("B", "800", "100", "0.8", "NONE");
    }
    Run(new Test_Dialog(nullptr), {[&](D* d) {
                                       Select(d, "B");
                                       dialog_test::Click(d, D::Id_Set);
                                       // Setting a profile active switches the button off again.
                                       // The check after it reads the file while the dialog is
                                       // still open, so the choice must be written at the click
                                       // and not on closing.
                                       EXPECT_FALSE(d->FindWindow(D::Id_Set)->IsEnabled());
                                       EXPECT_EQ(Active(), (Strings{"B"}));
                                       // Editing renames and changes figures; the active name stays.
                                       dialog_test::Click(d, D::Id_Edit_Selected);
                                       EXPECT_EQ(d->confirm_button->GetLabel(), "Update");
                                       EXPECT_EQ(d->reducer_choice->GetSelection(), 1);
                                       EXPECT_EQ(d->reducer_entry->GetValue(), "0.8");
                                       d->name_entry->ChangeValue("B2");
                                       // Takes the reducer off without emptying its field, which
                                       // still held 0.8. The choice decides: the profile must end
                                       // as "B2|800.0|100.0|NONE|NONE".
                                       Choose(d->reducer_choice, 0);
                                       dialog_test::Click(d, D::Id_Update);
                                       // The renamed profile keeps its place above A, and there is
                                       // no second row under the old name: an update changes the
                                       // row and does not add one.
                                       EXPECT_EQ(List_Names(d), (Strings{"B2", "A"}));
                                       EXPECT_EQ(Active(), (Strings{"B"}));
                                       // Deleting any profile leaves none active.
                                       Select(d, "A");
                                       // A was not the active profile, yet deleting it clears the
                                       // active entry. The row stays with an empty name, which is
                                       // why the check after the run expects one empty string and
                                       // not an empty list.
                                       dialog_test::Click(d, D::Id_Delete_Selected);
                                       EXPECT_EQ(List_Names(d), (Strings{"B2"}));
                                       dialog_test::Click(d, D::Id_OK);
                                   }});
    EXPECT_EQ(Stored(), (Strings{"B2|800.0|100.0|NONE|NONE"}));
    EXPECT_EQ(Active(), (Strings{""}));
    // Setting, editing and deleting all pass without a message box. The front() in the message is
    // evaluated when the check fails, that is when there is a box to show, so it does not touch an
    // empty list.
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown().front().text;
}

// Update refuses what adding refuses, the empty fields included.
TEST_F(Equipment_Dialog_Test, UpdateRefusesEmptyFieldsCommasAndAZeroReducer) {
    {
        Kvx_Database db(Kvx_Database::Equipment_Profile);
        db.Add_Equipment("B", "800", "100", "0.8", "NONE");
    }
    // Each case spoils one field of a page that is otherwise valid, so the refusal can be traced
    // to that field.
    struct Case {
        std::function<void(D*)> change;
        const char* refusal;
    };
    // The last two cases rest on the stored reducer of 0.8: it opens the page with the choice at
    // "fitted", so an empty field counts as a bad factor, not as no reducer.
    const std::vector<Case> cases = {
        {[](D* d) { d->aperture_entry->ChangeValue(""); },
         "Please enter a value for the profile name, focal length and aperture."},
        {[](D* d) { d->name_entry->ChangeValue(""); },
         "Please enter a value for the profile name, focal length and aperture."},
        {[](D* d) { d->name_entry->ChangeValue("Newt 8, f/5"); }, "cannot contain a comma"},
        {[](D* d) { d->reducer_entry->ChangeValue("0"); }, "Focal reducer values must be greater than 0."},
        {[](D* d) { d->reducer_entry->ChangeValue(""); }, "Focal reducer values must be greater than 0."},
    };
    Run(new Test_Dialog(nullptr), {[&](D* d) {
            // The name takes every character but the comma as it is typed.
            auto* validator = dynamic_cast<wxTextValidator*>(d->name_entry->GetValidator());
            ASSERT_NE(validator, nullptr);
            // IsValid returns the text of the complaint, so an empty result means the value is
            // accepted.
            EXPECT_TRUE(validator->IsValid("Newt 8 f/5 (200 mm)").empty());
            EXPECT_FALSE(validator->IsValid("Newt 8, f/5").empty());
            Select(d, "B");
            for (const Case& c : cases) {
                // Opening the page anew for each case must bring back the stored values; otherwise
                // an aperture emptied by the first case would still be missing in the later ones.
                // The row stays selected after Cancel, so one Select before the loop is enough.
                dialog_test::Click(d, D::Id_Edit_Selected);
                c.change(d);
                const size_t before = boxes.Shown().size();
                dialog_test::Click(d, D::Id_Update);
                ASSERT_EQ(boxes.Shown().size(), before + 1) << c.refusal;
                EXPECT_TRUE(boxes.Shown().back().text.Contains(c.refusal)) << boxes.Shown().back().text;
                dialog_test::Click(d, D::Id_Cancel);
            }
            dialog_test::Click(d, D::Id_OK);
        }});
    // Five refused updates leave the row as it was, with none of the changes written in part.
    EXPECT_EQ(Stored(), (Strings{"B|800.0|100.0|0.8|NONE"}));
}

// A name stored with a comma (by an older version) is not written into a
// file that would read back as other profiles.
TEST_F(Equipment_Dialog_Test, ExportRefusesANameWithAComma) {
    {
        Kvx_Database db(Kvx_Database::Equipment_Profile);
        db.Add_Equipment("Refractor", "500", "80", "NONE", "NONE");
        db.Add_Equipment("Newt 8, f/5", "1000", "200", "NONE", "NONE");
    }
    // The path already ends in .kvx, so it is also the name under which a written file would be
    // found.
    const std::string exported = home_ + "/set.kvx";
    Run(new Test_Dialog(nullptr), {[&](D* d) {
            static_cast<Test_Dialog*>(d)->path = exported;
            dialog_test::Click(d, D::Id_Export);
            ASSERT_FALSE(boxes.Shown().empty());
            EXPECT_TRUE(boxes.Shown().back().style & wxICON_ERROR);
            // The message has to name the profile at fault, since the user must find it in the
            // list to rename it. One such name stops the whole export, although "Refractor" alone
            // could be written.
            EXPECT_TRUE(boxes.Shown().back().text.Contains("\"Newt 8, f/5\" cannot be written"))
                << boxes.Shown().back().text;
            dialog_test::Click(d, D::Id_OK);
        }});
    EXPECT_FALSE(std::ifstream(exported).good()) << "no file written";
}

// The form and the import take a profile by the same rules: each profile
// the form refuses is refused, with the same words, when a file brings it,
// and the file adds nothing. A zero byte, which no form field can hold,
// refuses the file.
TEST_F(Equipment_Dialog_Test, FormAndImportRefuseTheSameProfiles) {
    // One set of values serves both ways in: typed into the form, then written as a line of a
    // file.
    struct Case {
        const char* name;
        const char* focal;
        const char* aperture;
        const char* reducer;  // empty: none fitted
        const char* barlow;
        const char* refusal;
    };
    const char* const lengths = "Focal length and aperture values must be numbers greater than 0.";
    // The hexadecimal texts and "500mm" are there because strtod would read them in full or in
    // part; both ways in must want a plain decimal number from the first character to the last.
    const Case cases[] = {
        {"Zero reducer", "500", "80", "0", "", "Focal reducer values must be greater than 0."},
        {"Half barlow", "500", "80", "", "0.5", "Barlow values much be greater than 1.0."},
        {"Big reducer", "500", "80", "1.5", "", "Focal reducer values must be less than 1.0."},
        {"Negative length", "-500", "80", "", "", lengths},
        {"Zero length", "0", "80", "", "", lengths},
        {"Zero aperture", "500", "0.0", "", "", lengths},
        {"Hexadecimal", "0x7f0", "80", "", "", lengths},
        {"Hexadecimal factor", "500", "80", "", "0x2", "Barlow values much be greater than 1.0."},
        {"Trailing text", "500mm", "80", "", "", lengths},
    };
    const std::string file = home_ + "/one.kvx";
    Run(new Test_Dialog(nullptr), {[&](D* d) {
            auto* t = static_cast<Test_Dialog*>(d);
            t->path = file;
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                Add(d, c.name, c.focal, c.aperture, c.reducer, c.barlow);
                ASSERT_FALSE(boxes.Shown().empty());
                EXPECT_EQ(boxes.Shown().back().caption, "Invalid Entry");
                // The form shows the bare rule, so the text must match exactly. The import wraps
                // the same words in a longer message about the file, so there it is enough that
                // they are contained.
                EXPECT_EQ(boxes.Shown().back().text, c.refusal);
                dialog_test::Click(d, D::Id_Cancel);

                // An empty factor becomes NONE, as an export writes it. The case "Half barlow"
                // gives "Half barlow,500,80,NONE,0.5,", five fields with the closing comma.
                Write_Bytes(file, std::string(c.name) + "," + c.focal + "," + c.aperture + "," +
                                      (*c.reducer != '\0' ? c.reducer : "NONE") + "," +
                                      (*c.barlow != '\0' ? c.barlow : "NONE") + ",");
                dialog_test::Click(d, D::Id_Import);
                EXPECT_TRUE(boxes.Shown().back().style & wxICON_ERROR);
                EXPECT_TRUE(boxes.Shown().back().text.Contains(c.refusal)) << boxes.Shown().back().text;
            }
            using namespace std::string_literals;
            // The s suffix keeps the bytes after \0; as plain C strings both texts would end
            // there. One has the zero byte in a number, the other in a name, and each begins with
            // a good profile that must not be taken either.
            for (const std::string& bytes : {"Good,500,80,NONE,NONE,Cut,0\0junk,80,NONE,NONE,"s,
                                             "Good,500,80,NONE,NONE,Na\0me,500,80,NONE,NONE,"s}) {
                Write_Bytes(file, bytes);
                dialog_test::Click(d, D::Id_Import);
                EXPECT_TRUE(boxes.Shown().back().text.Contains("holds a zero byte")) << boxes.Shown().back().text;
            }
            // Counts over the whole run: neither the refused forms, nor the refused files, nor the
            // good profiles at the head of the last two files have left a row.
            EXPECT_EQ(d->equipment_list->GetItemCount(), 0);
            dialog_test::Click(d, D::Id_OK);
        }});
    EXPECT_TRUE(Stored().empty());
}

TEST(Equipment_Export, PathAndFields) {
    // The ending is added unless the path already has it in lower case, so "set.KVX" gets a second
    // one. A dot in a folder's name, as in "/d.x/set", is not taken for an ending.
    const std::pair<const char*, const char*> paths[] = {
        {"/d/set.kvx", "/d/set.kvx"}, {"/d/set", "/d/set.kvx"}, {"/d/set.KVX", "/d/set.KVX.kvx"}, {"/d.x/set", "/d.x/set.kvx"}};
    for (const auto& p : paths) EXPECT_EQ(D::Export_Path(p.first), p.second) << p.first;
    // The input is one flat list, five texts per profile, and a comma follows each field, the last
    // one too.
    EXPECT_EQ(D::Export_Text({"Refractor", "500.0", "80.0", "NONE", "NONE", "SCT", "2000.0", "203.0", "0.63", "NONE"}),
              "Refractor,500.0,80.0,NONE,NONE,SCT,2000.0,203.0,0.63,NONE,");
    EXPECT_EQ(D::Export_Text({}), "");
    // An empty field between two commas is kept, so the fields after it do not move up. A closing
    // comma opens no further field; otherwise an export of two profiles would read back as 11
    // fields instead of 10.
    EXPECT_EQ(D::Import_Fields("a,b,,c"), (Strings{"a", "b", "", "c"}));
    EXPECT_EQ(D::Import_Fields("a,b,"), (Strings{"a", "b"}));
}

TEST_F(Equipment_Dialog_Test, ExportWritesTheFileAndImportTakesAFileWholeOrNotAtAll) {
    {
        Kvx_Database db(Kvx_Database::Equipment_Profile);
        db.Add_Equipment("Refractor", "500", "80", "NONE", "NONE");
        db.Add_Equipment("SCT", "2000", "203", "0.63", "NONE");
    }
    // Given without an ending, so that the export itself must add it; the file is read back as
    // "set.kvx".
    const std::string exported = home_ + "/set";
    const std::string two_new = home_ + "/two.kvx";
    Write_Bytes(two_new, "Mak,1500,127,NONE,NONE,Dob,1200,300,NONE,2,");
    struct Import_Case {
        const char* name;
        std::string bytes;
        const char* refusal;  // nullptr: imported
    };
    // The first two fail on the count, which must be a multiple of five. The name with five commas
    // splits into six parts and makes ten fields with the other four, so the count passes and "
    // f/5" in the place of the focal length gives it away. "Fresh" and the first "Z" are good by
    // themselves and must still not be stored.
    const std::vector<Import_Case> refused = {
        {"seven fields", "X,1,2,NONE,NONE,Y,3", "7 fields"},
        {"six fields of a name with a comma", "Newt 8, f/5,1000.0,200.0,NONE,NONE,", "6 fields"},
        // Ten fields, but the name's five commas shifted every field after it.
        {"a name with five commas", "Newt 8, f/5, a, b, c, d,1000.0,200.0,NONE,NONE,", "is not an equipment profile"},
        {"a text for a number", "X,long,2,NONE,NONE,", "is not an equipment profile"},
        {"no finite number", "X,nan,2,NONE,NONE,", "is not an equipment profile"},
        {"a stored name", "Fresh,1,2,NONE,NONE,SCT,1,2,NONE,NONE,", "Name already exists"},
        {"a name twice", "Z,1,2,NONE,NONE,Z,1,2,NONE,NONE,", "Name already exists"},
        {"oversized", std::string(D::Import_Limit + 1, 'x'), "larger than"},
    };
    Run(new Test_Dialog(nullptr),
        {[&](D* d) {
             auto* t = static_cast<Test_Dialog*>(d);
             t->path = exported;
             dialog_test::Click(d, D::Id_Export);
             ASSERT_FALSE(boxes.Shown().empty());
             EXPECT_EQ(boxes.Shown().back().text, "Successfully exported the equipment database.");
             // The file has the profiles in the order they were stored, not in the order of the
             // list, so importing it elsewhere gives the same order again.
             EXPECT_EQ(Read_Bytes(exported + ".kvx"), "Refractor,500.0,80.0,NONE,NONE,SCT,2000.0,203.0,0.63,NONE,");
             // The file just written cannot come back into the same database.
             t->path = exported + ".kvx";
             dialog_test::Click(d, D::Id_Import);
             EXPECT_TRUE(boxes.Shown().back().text.Contains("Name already exists")) << boxes.Shown().back().text;
             for (const Import_Case& c : refused) {
                 const std::string file = home_ + "/refused.kvx";
                 Write_Bytes(file, c.bytes);
                 t->path = file;
                 dialog_test::Click(d, D::Id_Import);
                 EXPECT_TRUE(boxes.Shown().back().text.Contains(c.refusal)) << c.name << ": " << boxes.Shown().back().text;
                 EXPECT_TRUE(boxes.Shown().back().style & wxICON_ERROR) << c.name;
             }
             // Checked after the last refused file and before the good one, so a profile left
             // behind by any of them would show up here.
             EXPECT_EQ(List_Names(d), (Strings{"SCT", "Refractor"}));
             t->path = two_new;
             dialog_test::Click(d, D::Id_Import);
             EXPECT_TRUE(boxes.Shown().back().style & wxICON_INFORMATION);
             // The profiles are added in the order of the file, so Dob, the second, ends on top.
             EXPECT_EQ(List_Names(d), (Strings{"Dob", "Mak", "SCT", "Refractor"}));
             // A folder is no file to import.
             t->path = home_;
             dialog_test::Click(d, D::Id_Import);
             EXPECT_TRUE(boxes.Shown().back().style & wxICON_ERROR);
             dialog_test::Click(d, D::Id_OK);
         }});
    // The imported figures pass through the same storage as typed ones: Dob's Barlow of "2" comes
    // back as "2.0".
    EXPECT_EQ(Stored(), (Strings{"Refractor|500.0|80.0|NONE|NONE", "SCT|2000.0|203.0|0.63|NONE",
                                 "Mak|1500.0|127.0|NONE|NONE", "Dob|1200.0|300.0|NONE|2.0"}));
}

}  // namespace
}  // namespace kvx_test
