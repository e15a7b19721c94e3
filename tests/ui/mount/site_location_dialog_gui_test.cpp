// The observing site dialog on a settings database of the test's own: sites
// stored and made active through "Set Location" with its refusals, the
// hemisphere choices kept in step with the signs, adding, renaming and
// deleting profiles, the two ways of closing, and its content whole in its
// client area (also under a window manager's frame).
#include "ui/mount/site_location_dialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/paths.h"
#include "profiles/kvx_database.h"
#include "support/framed_windows.h"
#include "support/layout_checks.h"
#include "ui/mount/settings_home.h"

namespace kvx_test {
namespace {

using D = UI_GeographicalLocation;
using Strings = std::vector<std::string>;

// Takes the site dialog through scripted sessions and then checks what each left behind in the
// Site_Location record it was given, the table of stored profiles and the table naming the active
// one. Store fills the database before a dialog opens on it; Choose, Fill and Add_Name work the
// controls; Names, Active and Row read the tables with queries of their own, apart from the
// dialog. The fit tests at the end show the dialog without running it modally, to measure its
// layout at two font sizes.
void Choose(wxChoice* choice, int selection) {
    choice->SetSelection(selection);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetInt(selection);
    event.SetEventObject(choice);
    choice->GetEventHandler()->ProcessEvent(event);
}

// Degrees, minutes and seconds as they are typed. They are texts because "-0", a lone "-" and an
// empty field are cases of their own that a number could not hold.
struct Fields {
    const char* latitude[3];
    const char* longitude[3];
    const char* elevation;
};

// ChangeValue raises no text event, so filling does not move the hemisphere choices. The sign in
// the degrees text is what the dialog has to go by when it stores.
void Fill(D* d, const Fields& f) {
    for (int i = 0; i < 3; ++i) {
        d->latitude_text[i]->ChangeValue(f.latitude[i]);
        d->longitude_text[i]->ChangeValue(f.longitude[i]);
    }
    d->elevation_text->ChangeValue(f.elevation);
}

// Seven texts in a fixed order: three of latitude, three of longitude, then the elevation. An
// emptied dialog therefore compares equal to Strings(7, "").
Strings Texts(D* d) {
    Strings texts;
    for (int i = 0; i < 3; ++i) texts.push_back(std::string(d->latitude_text[i]->GetValue().ToUTF8()));
    for (int i = 0; i < 3; ++i) texts.push_back(std::string(d->longitude_text[i]->GetValue().ToUTF8()));
    texts.push_back(std::string(d->elevation_text->GetValue().ToUTF8()));
    return texts;
}

// The text inside an SQL literal of the test's own queries.
std::string Quoted(std::string text) {
    // Doubles each apostrophe, so O'Brien's becomes O''Brien''s. The search goes on at + 2, past
    // the pair just made; from at + 1 it would find the second apostrophe again and never end.
    for (size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at + 2)) text.insert(at, "'");
    return text;
}

// This lists and selects the name without storing it; a row appears once the location is set. When
// the name is refused the dialog stays in name mode, and the caller has to cancel before adding
// again.
void Add_Name(D* d, const std::string& name) {
    dialog_test::Click(d, D::Id_Add_Profile);
    d->name_entry->ChangeValue(wxString::FromUTF8(name));
    dialog_test::Click(d, D::Id_Apply_Add);
}

class Site_Dialog_Test : public Mount_Dialog_Home {
protected:
    // Call this before the dialog is built, so that its list has the profile. The database object
    // ends with the function and does not stay open beside the dialog's. Units are 0 for metres
    // and 1 for feet.
    void Store(const std::string& name, double latitude, double longitude, int elevation, int units,
               bool active = false) {
        Kvx_Database database(Kvx_Database::Location_Data);
        database.Save_Location(name, latitude, longitude, elevation, units);
        if (active) database.Set_Active_Location(name);
    }
    // Ordered by rowid, so a row changed in place keeps its position while one deleted and written
    // anew would normally move to the end.
    Strings Names() { return Query("SELECT Profile_Name FROM Geographical ORDER BY rowid"); }
    Strings Active() { return Query("SELECT Geographical_Profile FROM Active_Geographical"); }
    // latitude|longitude|elevation|units of the named row.
    Strings Row(const std::string& name) {
        // The name goes into the query as it is, so a name with an apostrophe needs Quoted first.
        return Query("SELECT Latitude || '|' || Longitude || '|' || Elevation || '|' || Units FROM Geographical "
                     "WHERE Profile_Name = '" + name + "'");
    }
    // The dialogs write to this record through a pointer. As a fixture member it outlives them and
    // can be checked after they are gone.
    Site_Location site;
};

// Adds a profile, fills it and presses "Set Location" for each row, all on one database. Rows
// therefore need names of their own, and after a refusal the active profile is still that of an
// earlier row.
TEST_F(Site_Dialog_Test, SetLocationStoresWhatIsInRangeAndRefusesTheRest) {
    // Minutes and seconds count away from zero in the direction of the sign: -180 0 1 is
    // -180.000278 and out of range, and -0 00 01.80 is -0.0005. Minutes above 59 carry over: 10 75
    // 0 is 11.25. The elevation of twenty digits exceeds a 64-bit integer and still has to end in
    // the ordinary range message.
    const struct Case {
        const char* name;
        Fields fields;
        int units;
        const char* message;  // null: stored
        // What is stored, when it is.
        double latitude = 0.0, longitude = 0.0;
        int elevation = 0;
    } cases[] = {
        {"Home", {{"51", "28", "36.67"}, {"-0", "00", "01.80"}, "46"}, 0, nullptr, 51.476853, -0.0005, 46},
        {"North pole", {{"90", "0", "0"}, {"180", "0", "0"}, "0"}, 0, nullptr, 90, 180, 0},
        {"South pole", {{"-90", "0", "0"}, {"-180", "0", "0"}, "2835"}, 0, nullptr, -90, -180, 2835},
        {"Minutes carry", {{"10", "75", "0"}, {"5", "0", "0"}, "10"}, 0, nullptr, 11.25, 5, 10},
        {"Highest in feet", {{"27", "59", "17"}, {"86", "55", "31"}, "32800"}, 1, nullptr, 27.988056, 86.925278,
         32800},
        {"Past the pole", {{"90", "0", "1"}, {"0", "0", "0"}, "0"}, 0,
         "Latitude is out of range. Check your latitude coordinate and try again."},
        {"Past the date line", {{"0", "0", "0"}, {"-180", "0", "1"}, "0"}, 0,
         "Longitude is out of range. Check your latitude coordinate and try again."},
        {"Lone minus", {{"-", "0", "0"}, {"0", "0", "0"}, "0"}, 0,
         "Latitude is out of range. Check your latitude coordinate and try again."},
        {"Empty seconds", {{"10", "0", ""}, {"0", "0", "0"}, "0"}, 0, "All fields must be populated."},
        {"Empty elevation", {{"10", "0", "0"}, {"0", "0", "0"}, ""}, 0, "All fields must be populated."},
        {"Too high", {{"10", "0", "0"}, {"0", "0", "0"}, "10001"}, 0,
         "Elevation is out of range. The elevation may be at most 10000 metres."},
        {"Far too high", {{"10", "0", "0"}, {"0", "0", "0"}, "99999999999999999999"}, 1,
         "Elevation is out of range. The elevation may be at most 32800 feet."},
        {"O'Brien's \"hill\"; DROP TABLE Geographical; -- Ünïcödé ☾", {{"1", "2", "3"}, {"4", "5", "6"}, "7"}, 0,
         nullptr, 1.034167, 4.085, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder keeps the boxes of all rows, so this row's own box is the one at this
        // index.
        const size_t shown = boxes.Shown().size();
        // A fresh record makes sure that set and the name found afterwards come from this row.
        site = Site_Location();
        const int result = Run_Dialog<D>(new D(&site, nullptr), {[&](D* d) {
                                      Add_Name(d, c.name);
                                      Fill(d, c.fields);
                                      // The unit is chosen after the number is typed, and the
                                      // number has to be stored as typed: 32800 stays 32800 and
                                      // only the unit goes with it.
                                      Choose(d->unit_choice, c.units);
                                      dialog_test::Click(d, D::Id_Set_Location);
                                      // A stored location ends the dialog by itself. A refusal
                                      // leaves it open, so the script has to close it or the run
                                      // would not finish.
                                      if (c.message != nullptr) dialog_test::Click(d, D::Id_Close);
                                  }});
        EXPECT_EQ(result, 0);
        const Strings found = Query("SELECT Latitude, Longitude, Elevation, Units FROM Geographical WHERE "
                                    "Profile_Name = '" + Quoted(c.name) + "'");
        Strings row;
        // No row is found after a refusal, and then row stays empty. The NUL given to wxSplit
        // switches off its escape character, so a backslash would not hide a separator.
        if (!found.empty())
            for (const wxString& part : wxSplit(wxString::FromUTF8(found[0]), '|', '\0'))
                row.push_back(std::string(part.ToUTF8()));
        if (c.message != nullptr) {
            // A fatal check, because the next line reads the message at this index.
            ASSERT_GT(boxes.Shown().size(), shown);
            EXPECT_EQ(Messages()[shown], c.message);
            // One box for the refusal and none for the closing: with a name selected, closing does
            // not warn or store Greenwich as it does with no profile at all.
            EXPECT_EQ(boxes.Shown().size(), shown + 1);
            EXPECT_TRUE(row.empty());
            EXPECT_FALSE(site.set);
            EXPECT_NE(Active(), Strings{c.name});
            continue;
        }
        EXPECT_EQ(boxes.Shown().size(), shown);
        EXPECT_EQ(Active(), Strings{c.name});
        EXPECT_TRUE(site.set);
        EXPECT_EQ(site.profile_name, c.name);
        // The record keeps the full precision, so it is held to 1e-5 degrees. The expected values
        // are themselves rounded to six decimals, as 27 59 17 is to 27.988056.
        EXPECT_NEAR(site.latitude, c.latitude, 1e-5);
        EXPECT_NEAR(site.longitude, c.longitude, 1e-5);
        EXPECT_EQ(site.elevation, c.elevation);
        EXPECT_EQ(site.units, c.units);
        // The file holds the values in six significant digits.
        ASSERT_EQ(row.size(), 4u);
        // The tolerance grows with the value: 51.476853 is stored as 51.4769, which is off by
        // 0.00005 and within the 0.0005 allowed, but would miss the 1e-5 used for the record. The
        // small constant leaves some room should a row expect 0.
        EXPECT_NEAR(std::stod(row[0]), c.latitude, std::fabs(c.latitude) * 1e-5 + 1e-9);
        EXPECT_NEAR(std::stod(row[1]), c.longitude, std::fabs(c.longitude) * 1e-5 + 1e-9);
        EXPECT_EQ(row[2], std::to_string(c.elevation));
        EXPECT_EQ(row[3], std::to_string(c.units));
    }
}

// The profile that should be selected is stored second, so a dialog that merely took the first in
// its list would be caught.
TEST_F(Site_Dialog_Test, OpensOnTheRecordsProfileWithItsCoordinates) {
    Store("Backyard", 10, 20, 30, 1);
    Store("Home", 51.476852, -0.0005, 46, 0, true);
    site.profile_name = "home";  // found whatever the letter case
    site.latitude = 51.476852;
    site.longitude = -0.0005;
    site.elevation = 46;
    Run_Dialog<D>(new D(&site, nullptr), {[&](D* d) {
               EXPECT_EQ(d->profile_choice->GetStringSelection(), "Home");
               // The fraction 0.476852 is 28.611 minutes, and 0.611 minutes is 36.67 seconds. The
               // longitude -0.0005 is 1.8 seconds west; its degrees must read "-0", as a plain "0"
               // would turn it into east.
               EXPECT_EQ(Texts(d), (Strings{"51", "28", "36.67", "-0", "00", "01.80", "46"}));
               EXPECT_EQ(d->north_south->GetStringSelection(), "N");
               EXPECT_EQ(d->east_west->GetStringSelection(), "W");
               EXPECT_TRUE(d->FindWindow(D::Id_Set_Location)->IsEnabled());
               // Without a mount client the mount buttons cannot be used.
               for (int id : {D::Id_Get_Mount, D::Id_Set_Mount}) {
                   EXPECT_FALSE(d->FindWindow(id)->IsEnabled());
                   EXPECT_EQ(d->FindWindow(id)->GetToolTipText(), "Mount not connected");
               }
               // Choosing another profile shows its stored values.
               Choose(d->profile_choice, d->profile_choice->FindString("Backyard"));
               // The elevation shows the stored 30 together with its stored unit, feet, and is not
               // converted to the metres shown before.
               EXPECT_EQ(Texts(d), (Strings{"10", "00", "00.00", "20", "00", "00.00", "30"}));
               EXPECT_EQ(d->unit_choice->GetStringSelection(), "Feet");
               dialog_test::Click(d, D::Id_Close);
           }});
    // Choosing is not setting.
    EXPECT_EQ(site.profile_name, "home");
    EXPECT_EQ(Active(), Strings{"Home"});
}

// The record names a profile the database does not have. The dialog then selects nothing and must
// not fall back on the one profile that exists.
TEST_F(Site_Dialog_Test, WithoutAKnownProfileOnlyChoosingAndAddingAreOpen) {
    Store("Home", 1, 2, 3, 0);
    site.profile_name = "Elsewhere";
    Run_Dialog<D>(new D(&site, nullptr), {[&](D* d) {
               EXPECT_EQ(d->profile_choice->GetSelection(), wxNOT_FOUND);
               for (int id : {D::Id_Set_Location, D::Id_Rename_Profile, D::Id_Delete_Profile})
                   EXPECT_FALSE(d->FindWindow(id)->IsEnabled()) << id;
               EXPECT_FALSE(d->latitude_text[0]->IsEnabled());
               for (int id : {D::Id_Add_Profile, D::Id_Close, D::Id_Profile_Choice, D::Id_North_South})
                   EXPECT_TRUE(d->FindWindow(id)->IsEnabled()) << id;
               // "Cancel" in name mode without a selection leaves nothing to store under.
               dialog_test::Click(d, D::Id_Add_Profile);
               // Cancelling enables the coordinate fields, which were disabled on opening, but
               // "Set Location" stays disabled because there is still no name to store under.
               dialog_test::Click(d, D::Id_Cancel_Name);
               EXPECT_FALSE(d->FindWindow(D::Id_Set_Location)->IsEnabled());
               EXPECT_TRUE(d->latitude_text[0]->IsEnabled());
               // The close box changes nothing.
               d->Close();
           }});
    // The close box leaves the record and both tables alone, whereas the Close button stores
    // Greenwich when the record names no profile.
    EXPECT_EQ(site.profile_name, "Elsewhere");
    EXPECT_FALSE(site.set);
    EXPECT_TRUE(Active().empty());
    EXPECT_EQ(Names(), Strings{"Home"});
}

// The record is empty and so is the database. The Close button then supplies a default site, warns
// about it, and writes it to the record, the stored profiles and the active one.
TEST_F(Site_Dialog_Test, CloseWithoutAProfileStoresGreenwich) {
    const int result = Run_Dialog<D>(new D(&site, nullptr), {[&](D* d) { dialog_test::Click(d, D::Id_Close); }});
    EXPECT_EQ(result, 0);
    ASSERT_EQ(Messages().size(), 1u);
    // rfind with position 0 can match at the very start alone, so this asks whether the message
    // begins with the text.
    EXPECT_EQ(Messages()[0].rfind("WARNING: The geographical coordinates are not set.", 0), 0u);
    EXPECT_TRUE(site.set);
    EXPECT_EQ(site.profile_name, "Royal Observatory Greenwich");
    EXPECT_EQ(Row("Royal Observatory Greenwich"), Strings{"51.4769|-0.0005|46|0"});
    EXPECT_EQ(Active(), Strings{"Royal Observatory Greenwich"});
}

// Runs the same checks on latitude and longitude. In both choices selection 0 is the positive
// side, N or E, and selection 1 the negative, S or W.
TEST_F(Site_Dialog_Test, TheHemisphereChoicesFollowTheSignsAndTheSignsTheChoices) {
    Store("Home", 1, 2, 3, 0);
    site.profile_name = "Home";
    Run_Dialog<D>(new D(&site, nullptr), {[&](D* d) {
               wxTextCtrl* degrees[2] = {d->latitude_text[0], d->longitude_text[0]};
               wxChoice* choices[2] = {d->north_south, d->east_west};
               for (int c = 0; c < 2; ++c) {
                   SCOPED_TRACE(c);
                   degrees[c]->SetValue("-");  // typing raises the text event
                   // A minus without digits already counts as the negative side, so the choice
                   // moves as soon as the sign is typed.
                   EXPECT_EQ(choices[c]->GetSelection(), 1);
                   degrees[c]->SetValue("12");
                   EXPECT_EQ(choices[c]->GetSelection(), 0);
                   // A minus is allowed at the front alone; one typed after the digits is taken
                   // out and the hemisphere stays.
                   degrees[c]->SetValue("12-");
                   EXPECT_EQ(degrees[c]->GetValue(), "12");
                   Choose(choices[c], 1);
                   EXPECT_EQ(degrees[c]->GetValue(), "-12");
                   Choose(choices[c], 0);
                   EXPECT_EQ(degrees[c]->GetValue(), "12");
                   // ChangeValue empties the field without an event, so the choice still stands at
                   // 0. Choosing 1 then has to write a lone "-", which keeps the hemisphere until
                   // digits are typed.
                   degrees[c]->ChangeValue("");
                   Choose(choices[c], 1);
                   EXPECT_EQ(degrees[c]->GetValue(), "-");
               }
               dialog_test::Click(d, D::Id_Close);
           }});
}

TEST_F(Site_Dialog_Test, AddingRefusesEmptyAndExistingNamesWhateverTheirCase) {
    Store("Home", 1, 2, 3, 0);
    Run_Dialog<D>(new D(&site, nullptr), {[&](D* d) {
               // An empty name has its own message; "HOME" gets the same one as "Home", since
               // names are compared without regard to case.
               for (const char* name : {"", "Home", "HOME"}) {
                   SCOPED_TRACE(name);
                   const size_t shown = boxes.Shown().size();
                   Add_Name(d, name);
                   ASSERT_EQ(boxes.Shown().size(), shown + 1);
                   EXPECT_EQ(Messages().back(), *name == '\0'
                                                    ? "You must specify a name for this geographical location "
                                                      "profile."
                                                    : "The name entered already exists, please select a different "
                                                      "name.");
                   // Still in name mode.
                   EXPECT_TRUE(d->name_entry->IsShown());
                   EXPECT_FALSE(d->latitude_text[0]->IsShown());
                   // Add_Name presses the add button first, so each round has to leave name mode
                   // for the next to begin.
                   dialog_test::Click(d, D::Id_Cancel_Name);
               }
               // A name added and chosen again before it was stored shows no values.
               Add_Name(d, "Field");
               Fill(d, {{"1", "1", "1"}, {"1", "1", "1"}, "1"});
               Choose(d->profile_choice, d->profile_choice->FindString("Home"));
               Choose(d->profile_choice, d->profile_choice->FindString("Field"));
               // The values typed for "Field" were not stored, so coming back to it must show
               // empty fields and not those of "Home".
               EXPECT_EQ(Texts(d), Strings(7, ""));
               d->Close();
           }});
    // Listing is not storing.
    EXPECT_EQ(Names(), Strings{"Home"});
}

// Tries a name already taken, then a free one, in a single stay in name mode. After the refusal
// the script types again without pressing the rename button, so it depends on name mode staying
// open.
TEST_F(Site_Dialog_Test, RenamingCarriesTheActiveSiteAndTheRecordAlong) {
    Store("Home", 1, 2, 3, 0, true);
    Store("Club", 4, 5, 6, 0);
    site.profile_name = "Home";
    Run_Dialog<D>(new D(&site, nullptr), {[&](D* d) {
               // A name another profile has is refused and nothing changes.
               dialog_test::Click(d, D::Id_Rename_Profile);
               // "club" differs from the stored "Club" only in case, which is enough to be
               // refused.
               d->name_entry->ChangeValue("club");
               dialog_test::Click(d, D::Id_Apply_Rename);
               EXPECT_EQ(Messages().back(), "The name entered already exists, please select a different name.");
               d->name_entry->ChangeValue("Garden");
               dialog_test::Click(d, D::Id_Apply_Rename);
               EXPECT_EQ(d->profile_choice->GetStringSelection(), "Garden");
               EXPECT_TRUE(d->latitude_text[0]->IsShown());
               d->Close();
           }});
    // "Garden" still comes before "Club" in rowid order: the row was changed in place and not
    // stored anew.
    EXPECT_EQ(Names(), (Strings{"Garden", "Club"}));
    EXPECT_EQ(Active(), Strings{"Garden"});
    // The record and the active table hold the profile by its name, so both have to change with
    // it; otherwise they would point to a profile that no longer exists.
    EXPECT_EQ(site.profile_name, "Garden");
    EXPECT_EQ(Row("Garden"), Strings{"1|2|3|0"});
}

TEST_F(Site_Dialog_Test, DeletingRemovesTheProfileAndLeavesTheRecord) {
    Store("Home", 1, 2, 3, 0);
    Store("Club", 4, 5, 6, 0);
    site.profile_name = "Club";
    Run_Dialog<D>(new D(&site, nullptr), {[&](D* d) {
               // This deletes the selected profile, "Club", which the dialog selected on opening
               // from the record's name.
               dialog_test::Click(d, D::Id_Delete_Profile);
               EXPECT_EQ(d->profile_choice->GetSelection(), wxNOT_FOUND);
               EXPECT_EQ(d->profile_choice->GetCount(), 1u);
               EXPECT_EQ(Texts(d), Strings(7, ""));
               EXPECT_FALSE(d->FindWindow(D::Id_Set_Location)->IsEnabled());
               // The list has to stay usable, as choosing another profile is a way on from the
               // empty state.
               EXPECT_TRUE(d->profile_choice->IsEnabled());
               d->Close();
           }});
    EXPECT_EQ(Names(), Strings{"Home"});
    // The record goes on naming the deleted profile; a dialog opened on it later would find no
    // such name and select nothing.
    EXPECT_EQ(site.profile_name, "Club");
}

TEST_F(Site_Dialog_Test, WithoutADatabaseOnlyTheRecordIsSet) {
    // A folder where the database file belongs: it cannot be opened.
    ASSERT_EQ(::mkdir(Settings_Db().c_str(), 0700), 0);
    const int result = Run_Dialog<D>(new D(&site, nullptr), {[&](D* d) {
                                         // The box is already there at the first step, so the
                                         // failure is reported while the dialog opens. The count
                                         // is fatal because the next lines read entry 0.
                                         ASSERT_EQ(boxes.Shown().size(), 1u);
                                         EXPECT_EQ(boxes.Shown()[0].caption, "Mount");
                                         EXPECT_EQ(Messages()[0].rfind("A critical error occurred while processing "
                                                                       "the database. The exact error is detailed "
                                                                       "below:\n\n",
                                                                       0),
                                                   0u);
                                         // Choosing and adding need the database, so both are
                                         // disabled here, though they stay open when it is merely
                                         // the profile that is unknown.
                                         EXPECT_FALSE(d->profile_choice->IsEnabled());
                                         EXPECT_FALSE(d->FindWindow(D::Id_Add_Profile)->IsEnabled());
                                         dialog_test::Click(d, D::Id_Close);
                                     }});
    EXPECT_EQ(result, 0);
    // Closing still supplies the Greenwich site, so the program has a location to work with even
    // when nothing can be stored.
    EXPECT_TRUE(site.set);
    EXPECT_EQ(site.profile_name, "Royal Observatory Greenwich");
}

// The dialog as a new user first opens it, with no profile stored yet, at
// the default font size and at "Largest", and in and out of name mode: every
// control and its text inside the client area, the client area the size the
// content needs whatever frame a window manager adds, and no warning of the
// toolkit's of a widget squeezed. Each case is the first window of its
// process (ctest runs each alone), as the toolkit knows no frame size yet at
// a user's first opening.
struct Fit_Case {
    const char* name;
    // The amount put into Font_Size_Addition for the case; 0 is the default size.
    int font_size;
    std::vector<int> clicks;  // the buttons pressed once it is shown
};

// The test framework finds this by the type of its argument, so it has to stay in the namespace of
// Fit_Case. Without it a failing case would be printed as raw bytes.
void PrintTo(const Fit_Case& c, std::ostream* os) { *os << c.name << " at +" << c.font_size; }

class Site_Dialog_Fit : public Site_Dialog_Test, public ::testing::WithParamInterface<Fit_Case> {
protected:
    void TearDown() override {
        // The addition is a global, so it is put back for any test that follows in the same
        // process.
        Font_Size_Addition = 0;
        Site_Dialog_Test::TearDown();
    }
};

TEST_P(Site_Dialog_Fit, ContentFitsTheClientArea) {
    ASSERT_TRUE(Window_Manager_As_Asked()) << "no window manager runs on the display";
    // Set before the dialog is built, so that its controls are created and laid out at this size.
    Font_Size_Addition = GetParam().font_size;
    // Made before the dialog, so that warnings given while it is being built are collected as
    // well.
    Toolkit_Warnings warnings;
    auto* dialog = new D(&site, nullptr);
    // An empty text means there is nothing to report. The dialog is shown but not run modally, so
    // the clicks below come straight from the test and not from steps.
    EXPECT_EQ(Show_At_Rest(dialog), "");
    for (int id : GetParam().clicks) {
        SCOPED_TRACE(id);
        dialog_test::Click(dialog, id);
        // Looked at after every click, because entering and leaving name mode hides some controls
        // and shows others, and each state needs its own layout.
        EXPECT_EQ(Show_At_Rest(dialog), "");
    }
    // The dialog was made with new and no modal run destroys it, so this call has to; the pointer
    // must not be used afterwards.
    Expect_Fitted_Then_Destroy(dialog, warnings);
    EXPECT_EQ(Messages(), Strings{});
}

std::vector<Fit_Case> Fit_Cases() {
    std::vector<Fit_Case> cases;
    // Two sizes with three states each make six cases. "BackFromNameMode" ends in the state
    // "FirstOpen" starts in, but reaches it through a change of layout.
    for (int font : {0, 3}) {
        cases.push_back({"FirstOpen", font, {}});
        cases.push_back({"NameMode", font, {D::Id_Add_Profile}});
        cases.push_back({"BackFromNameMode", font, {D::Id_Add_Profile, D::Id_Cancel_Name}});
    }
    return cases;
}

// Test names must be unique within the suite, and each case name occurs at both sizes, so the size
// has to be part of the name.
INSTANTIATE_TEST_SUITE_P(Font_Sizes, Site_Dialog_Fit, ::testing::ValuesIn(Fit_Cases()),
                         [](const ::testing::TestParamInfo<Fit_Case>& info) {
                             return Font_Case_Name(info.param.name, info.param.font_size);
                         });

}  // namespace
}  // namespace kvx_test
