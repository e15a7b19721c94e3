// The object catalogue: searches, lookups and custom objects on a small
// catalogue made by the test, and a few checks of the staged catalogue that
// the build makes from Debian's sky data.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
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

// The Caldwell objects: found by their number as "C 14" (the id) or
// "Caldwell 14" (the search words), listed by "c*", each at the place of its
// NGC object.
TEST_F(Installed_Catalogue, FindsTheCaldwellObjectsByNumber) {
    Db db(Db::Object_Catalogue);
    struct Case {
        std::string term;
        std::string id;
        std::string ngc;  // the NGC entry it stands for
        std::string name;
    };
    for (const Case& c : {Case{"C 14", "C14", "NGC869", "h Persei Cluster"}, Case{"c14", "C14", "NGC869", ""},
                          Case{"C 65", "C65", "NGC253", "Sculptor Filament"}}) {
        SCOPED_TRACE(c.term);
        Strings rows;
        db.Search_Objects(c.term, rows);
        const Strings ids = Ids(rows);
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ids.front(), "Caldwell " + c.id);
        double ra = 0, dec = 0, ngc_ra = 1, ngc_dec = 1;
        db.Get_Object_Position("Caldwell", c.id, ra, dec);
        db.Get_Object_Position("NGC", c.ngc, ngc_ra, ngc_dec);
        EXPECT_EQ(ra, ngc_ra);
        EXPECT_EQ(dec, ngc_dec);
        if (!c.name.empty()) {
            Strings names;
            db.Get_Object_Names("Caldwell", c.id, names);
            EXPECT_NE(std::find(names.begin(), names.end(), c.name), names.end());
        }
    }
    // NGC 869 and NGC 884 make C 14, the Double Cluster: one row names both.
    Strings rows;
    db.Search_Objects("Caldwell 14", rows);
    EXPECT_EQ(Ids(rows), (Strings{"Caldwell C14", "NGC NGC869"}));
    rows.clear();
    db.Search_Objects("NGC 884", rows);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "C14"), rows.end());

    rows.clear();
    db.Search_Objects("c*", rows);
    const Strings listed = Ids(rows);
    EXPECT_EQ(listed.size(), 109u);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), 109u);
    EXPECT_EQ(listed.front(), "Caldwell C1");
    EXPECT_EQ(listed.back(), "Caldwell C109");

    // One without an NGC or IC number: the Coalsack, with its own place.
    Strings names;
    db.Get_Object_Names("Caldwell", "C99", names);
    EXPECT_EQ(names, (Strings{"Coalsack Nebula", "Coal Sack"}));
    Strings found;
    db.Find_Object("Caldwell", "C99", found);
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(found[4], "Dark Nebula");
    EXPECT_NEAR(std::stod(found[2]), 192.5, 0.1);
    EXPECT_NEAR(std::stod(found[3]), -62.5, 0.1);
}

// The Hipparcos stars: the HIP table when the star tables are on, and the
// named stars by their HIP numbers in any case; places for J2000.
TEST_F(Installed_Catalogue, FindsTheHipparcosStarsByNumber) {
    Db db(Db::Object_Catalogue);
    Strings rows;
    db.Search_Objects("HIP 32349", rows);
    EXPECT_EQ(Ids(rows), Strings{"Star HD48915"}) << "Sirius by its HIP number";

    db.Set_Star_Catalogues(true);
    rows.clear();
    db.Search_Objects("HIP 32349", rows);
    EXPECT_EQ(Ids(rows), (Strings{"HIP HIP32349", "Star HD48915"}));
    double ra = 0, dec = 0;
    db.Get_Object_Position("HIP", "HIP32349", ra, dec);
    // Sirius at 06h 45m 08.9s -16° 42' 58" (J2000).
    const double want_ra = (6 + 45 / 60.0 + 8.9 / 3600.0) * 15.0;
    const double want_dec = -(16 + 42 / 60.0 + 58 / 3600.0);
    EXPECT_LT(std::fabs(ra - want_ra) * std::cos(want_dec * M_PI / 180.0) * 3600.0, 1.0) << ra;
    EXPECT_LT(std::fabs(dec - want_dec) * 3600.0, 1.0) << dec;
    Strings found;
    db.Find_Object("HIP", "HIP32349", found);
    ASSERT_EQ(found.size(), 6u);
    EXPECT_NEAR(std::stod(found[5]), -1.44, 0.05);

    // Arcturus, a star of large proper motion: 14h 15m 39.7s +19° 10' 57".
    db.Get_Object_Position("HIP", "HIP69673", ra, dec);
    EXPECT_LT(std::fabs(ra - 213.91530) * std::cos(19.18 * M_PI / 180.0) * 3600.0, 1.0) << ra;
    EXPECT_LT(std::fabs(dec - 19.18242) * 3600.0, 1.0) << dec;

    // Every Hipparcos star down to the faintest HD star and beyond.
    const std::string file = std::string(KVX_STAGE_DIR) + "/db/KvxObjects-v1.5.db";
    const Strings counts = Sqlite(file,
                                  "SELECT count(*), (SELECT max(V) FROM 'Kvx-HD-Stars') <= max(V) FROM "
                                  "'Kvx-HIP-Stars'");
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_GT(std::stoi(counts[0]), 110000) << counts[0];
    EXPECT_EQ(counts[0].substr(counts[0].find('|')), "|1");
}

}  // namespace
}  // namespace kvx_test
