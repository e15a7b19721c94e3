// The object catalogue: searches, lookups and custom objects on a small
// catalogue made by the test, and a few checks of the staged catalogue that
// the build makes from Debian's sky data.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "profiles/database_fixture.h"
#include "profiles/kvx_database.h"

namespace kvx_test {
namespace {

using Db = Kvx_Database;
using Strings = std::vector<std::string>;

// The cat and id of each found row (five texts per row).
Strings Ids(const Strings& rows) {
    Strings ids;
    for (size_t i = 0; i + 4 < rows.size(); i += 5) ids.push_back(rows[i] + " " + rows[i + 1]);
    return ids;
}

class Object_Catalogue : public Database_Test {
protected:
    void SetUp() override {
        Database_Test::SetUp();
        Make_Small_Catalogue(Catalogue_Db());
    }
    Strings Search(Db& db, const std::string& term) {
        Strings rows;
        db.Search_Objects(term, rows);
        return Ids(rows);
    }
};

TEST_F(Object_Catalogue, SearchesFindByIdNameTypeConstellationAndCatalogue) {
    Db db(Db::Object_Catalogue);
    db.Add_Custom_Object({"MY COMET 1", "Comet Lovejoy", "Comet", "6.5", "05:35:17.3", "-05:23:28"});
    struct Case {
        const char* term;
        bool stars;
        Strings found;
    };
    const std::vector<Case> cases = {
        {"m*", false, {"Messier M31", "Messier M42"}},
        {"M *", false, {"Messier M31", "Messier M42"}},
        {"c*", false, {"Caldwell C14"}},
        {"custom*", false, {"CUSTOM MYCOMET1"}},
        {"NGC*", false, {"NGC NGC224", "NGC NGC1976"}},
        {"M**", false, {}},
        // The id with the blanks taken out, then the search text as typed,
        // which finds M 31 a second time.
        {"m 31", false, {"Messier M31", "Messier M31", "NGC NGC224"}},
        {"andromeda", false, {"Messier M31", "NGC NGC224"}},
        {"Orion", false, {"Messier M42", "NGC NGC1976"}},
        {"Canis Major", false, {"Star HD48915"}},
        {"nebula", false, {"Messier M42", "NGC NGC1976"}},
        {"hd 1234", false, {}},
        {"hd 1234", true, {"HD HD1234"}},
        {"hip32349", true, {"HIP HIP32349"}},
        {"my comet 1", false, {"CUSTOM MYCOMET1"}},
        {"lovejoy", false, {"CUSTOM MYCOMET1"}},
        {"x'; DROP TABLE 'Kvx-Objects-v1.4'; --", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        db.Set_Star_Catalogues(c.stars);
        EXPECT_EQ(Search(db, c.term), c.found);
    }
    EXPECT_EQ(Tables(Catalogue_Db()).size(), 4u);

    // An empty term adds nothing.
    Strings rows = {"kept"};
    db.Search_Objects("", rows);
    EXPECT_EQ(rows, Strings{"kept"});
    // Rows are five texts: cat, id, type, ra, dec.
    rows.clear();
    db.Search_Objects("M42", rows);
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(Strings(rows.begin(), rows.begin() + 5), (Strings{"Messier", "M42", "Nebula", "83.8187", "-5.3897"}));
}

TEST_F(Object_Catalogue, LookupsOfOneObject) {
    Db db(Db::Object_Catalogue);
    Strings rows;
    db.Find_Object("Messier", "M31", rows);
    EXPECT_EQ(rows, (Strings{"Messier", "M31", "10.6848", "41.2691", "Galaxy", "4.36"}));
    // Without the star tables an HD id is looked for in the other tables only.
    rows.clear();
    db.Find_Object("HD", "HD1234", rows);
    EXPECT_TRUE(rows.empty());
    db.Set_Star_Catalogues(true);
    db.Find_Object("HD", "HD1234", rows);
    EXPECT_EQ(rows, (Strings{"HD", "HD1234", "4.0", "-10.5", "Star", "7.9"}));

    Strings names;
    db.Get_Object_Names("Messier", "M42", names);
    EXPECT_EQ(names, (Strings{"Great Orion Nebula", "Orion Nebula"}));

    wxString constellation = "kept";
    db.Get_Constellation_Name("Ori", constellation);
    EXPECT_EQ(constellation, "Orion");
    db.Get_Constellation_Name("Xyz", constellation);
    EXPECT_EQ(constellation, "Orion");

    double ra = -1, dec = -1;
    db.Get_Object_Position("HIP", "HIP32349", ra, dec);
    EXPECT_DOUBLE_EQ(ra, 101.2872);
    db.Get_Object_Position("Messier", "M42", ra, dec);
    EXPECT_DOUBLE_EQ(ra, 83.8187);
    EXPECT_DOUBLE_EQ(dec, -5.3897);
    EXPECT_THROW(db.Get_Object_Position("Messier", "M999", ra, dec), std::out_of_range);
    EXPECT_DOUBLE_EQ(ra, 83.8187);
}

TEST_F(Object_Catalogue, CustomObjectsAreStoredInDegreesUnderIdsWithoutBlanks) {
    Db db(Db::Object_Catalogue);
    db.Add_Custom_Object({"MY COMET 1", "Comet 'Hale'", "Comet", "6.5", "05:35:17.3", "-05:23:28"});
    db.Add_Custom_Object({"Target2", "", "Nebula", "", "16:41:41.6", "36:27:41"});
    EXPECT_EQ(Sqlite(Custom_Db(), "SELECT Cat, Id, RA, DEC, Desc, V, N FROM 'Kvx-Objects-Custom' ORDER BY Id"),
              (Strings{"CUSTOM|MYCOMET1|83.8221|-5.39111|Comet|6.5|Comet 'Hale'",
                       "CUSTOM|Target2|250.423|36.4614|Nebula||"}));
    EXPECT_EQ(Mode_Of(Custom_Db()), 0600u);

    try {
        db.Add_Custom_Object({"MYCOMET1", "again", "Comet", "1", "01:00:00", "01:00:00"});
        ADD_FAILURE() << "a second object of the same id was stored";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Name already exists, please chose an different name.");
    }
    // A position that is not on the sky is refused.
    for (const auto& position : std::vector<std::pair<const char*, const char*>>{
             {"1::", "00:00:00"}, {"24:00:01", "00:00:00"}, {"01:00:00", "91:00:00"}, {"ab", "cd"}}) {
        SCOPED_TRACE(position.first);
        EXPECT_THROW(db.Add_Custom_Object({"Bad", "", "", "", position.first, position.second}), std::runtime_error);
    }
    EXPECT_THROW(db.Add_Custom_Object({"Short", "", "", ""}), std::out_of_range);
    EXPECT_EQ(Sqlite(Custom_Db(), "SELECT count(*) FROM 'Kvx-Objects-Custom'"), Strings{"2"});

    Strings names;
    db.Get_Object_Names("CUSTOM", "MYCOMET1", names);
    EXPECT_EQ(names, Strings{"Comet 'Hale'"});
}

TEST_F(Object_Catalogue, AFailedSearchNamesTheModeAfterOneSpace) {
    std::remove(Catalogue_Db().c_str());
    Make_Small_Catalogue(Catalogue_Db(), false);
    Db db(Db::Object_Catalogue);
    db.Set_Star_Catalogues(true);
    Strings rows;
    try {
        db.Search_Objects("hd1", rows);
        ADD_FAILURE() << "the search of a missing star table did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no such table: Kvx-HD-Stars ( SQLITE_ERROR ) Database mode was 'Object Catalogue'");
    }
    // The instance stays usable.
    db.Set_Star_Catalogues(false);
    db.Search_Objects("m42", rows);
    EXPECT_EQ(Ids(rows), (Strings{"Messier M42", "NGC NGC1976"}));
}

// ---- The staged catalogue.

class Installed_Catalogue : public Database_Test {
protected:
    void SetUp() override {
        Database_Test::SetUp();
        Override_Executable_Folder(std::string(KVX_STAGE_DIR) + "/bin");
    }
};

TEST_F(Installed_Catalogue, HoldsTheMessierAndNgcObjectsStarsAndConstellations) {
    Db db(Db::Object_Catalogue);
    Strings rows;
    db.Search_Objects("m 31", rows);
    EXPECT_EQ(Ids(rows), (Strings{"Messier M31", "Messier M31", "NGC NGC224"}));

    Strings names;
    db.Get_Object_Names("Messier", "M31", names);
    EXPECT_EQ(names, Strings{"Andromeda Galaxy"});
    double ra = 0, dec = 0;
    db.Get_Object_Position("NGC", "NGC224", ra, dec);
    // M 31 at 00h 42m 44.3s +41° 16' 9" (J2000).
    EXPECT_NEAR(ra, 10.6846, 0.1);
    EXPECT_NEAR(dec, 41.2692, 0.1);

    rows.clear();
    db.Search_Objects("m*", rows);
    EXPECT_EQ(rows.size(), 110u * 5);

    db.Set_Star_Catalogues(true);
    db.Get_Object_Position("HD", "HD48915", ra, dec);  // Sirius
    EXPECT_NEAR(ra, 101.2872, 0.1);
    EXPECT_NEAR(dec, -16.7161, 0.1);
    names.clear();
    db.Get_Object_Names("Star", "HD48915", names);
    EXPECT_EQ(names, (Strings{"Sirius", "alp CMa"}));

    wxString constellation;
    db.Get_Constellation_Name("CVn", constellation);
    EXPECT_EQ(constellation, "Canes Venatici");

    rows.clear();
    db.Search_Objects("Jupiter", rows);
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[0] + " " + rows[1], "Solar System Jupiter");
}

}  // namespace
}  // namespace kvx_test
