// The camera profile database: the schema of a new file and the migration of
// an older one, the profile operations and their errors (looked into with the
// sqlite3 program), the stored numbers read back at full width, and changes
// that span the three profile tables done in full or not at all.

#include "profiles/profiles_db.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/capture_state.h"
#include "profiles/database_fixture.h"
#include "support/log_capture.h"

namespace kvx_test {
namespace {

using Strings = std::vector<std::string>;

const char* const Duplicate = "The record already exists in the database, please choose a different name.";

template <class Call>
std::string Error_Of(Call call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

class Profiles_Database : public Database_Test {
protected:
    std::string Db_File() const { return Folder() + "/kvx_profiles.db"; }
    Strings Query(const std::string& sql) const { return Sqlite(Db_File(), sql); }
    Strings Names() const { return Query("SELECT PROFILE_NAME FROM KVX_PROFILES_PRIMARY ORDER BY PROFILE_NAME"); }
    // The profile's name as each of the three tables holds it, "-" where missing.
    std::string Rows_Of(const std::string& name) const {
        std::string rows;
        for (const char* table : {"KVX_PROFILES_PRIMARY", "KVX_PROFILES_CAMERA", "KVX_PROFILES_FUNCTIONS"}) {
            const Strings found = Query(std::string("SELECT PROFILE_NAME FROM ") + table +
                                        " WHERE PROFILE_NAME = '" + name + "' COLLATE BINARY");
            rows += (found.empty() ? std::string("-") : found[0]) + ";";
        }
        return rows;
    }
};

TEST_F(Profiles_Database, NewFileHasEveryTableAndColumnAndOpeningAgainChangesNothing) {
    { profiles_db db; }
    EXPECT_EQ(Tables(Db_File()), (Strings{"KVX_PROFILES_CAMERA", "KVX_PROFILES_CURRENT", "KVX_PROFILES_FUNCTIONS",
                                          "KVX_PROFILES_PRIMARY"}));
    const auto columns = [&](const char* table) {
        return Query(std::string("SELECT group_concat(name || ' ' || type, ',') FROM pragma_table_info('") + table +
                     "')")[0];
    };
    EXPECT_EQ(columns("KVX_PROFILES_PRIMARY"),
              "PROFILE_NAME TEXT,CAMERA_NAME TEXT,PIXEL_FORMAT TEXT,WIDTH INT,HEIGHT INT");
    // 13 groups of five and three automatic groups of three, after the key.
    EXPECT_EQ(Query("SELECT count(*) FROM pragma_table_info('KVX_PROFILES_CAMERA')")[0], "75");
    EXPECT_EQ(Query("SELECT name FROM pragma_table_info('KVX_PROFILES_CAMERA') WHERE cid IN (1, 5, 66, 74)"),
              (Strings{"EXPOSURE_VALUE", "EXPOSURE_MAX", "AUTO_EXPOSURE_VALUE", "AUTO_WB_SUPT"}));
    // 11 groups of three and 7 of two, after the key.
    EXPECT_EQ(Query("SELECT count(*) FROM pragma_table_info('KVX_PROFILES_FUNCTIONS')")[0], "48");
    EXPECT_EQ(Query("SELECT count(*) FROM pragma_table_info('KVX_PROFILES_FUNCTIONS') WHERE name LIKE "
                    "'BIN16_TRAMSFORM_%'")[0],
              "3");
    const std::string schema = Query("SELECT group_concat(sql, ';') FROM sqlite_master")[0];
    { profiles_db db; }
    EXPECT_EQ(Query("SELECT group_concat(sql, ';') FROM sqlite_master")[0], schema);
}

TEST_F(Profiles_Database, AnOlderFileGetsTheMissingColumnsAndKeepsItsRows) {
    Sqlite(Db_File(),
           "CREATE TABLE KVX_PROFILES_PRIMARY(PROFILE_NAME TEXT PRIMARY KEY NOT NULL UNIQUE COLLATE NOCASE, "
           "CAMERA_NAME TEXT, WIDTH INT);"
           "INSERT INTO KVX_PROFILES_PRIMARY VALUES ('Moon', 'ZWO ASI120MM', 1280);"
           "CREATE TABLE KVX_PROFILES_CAMERA(PROFILE_NAME TEXT PRIMARY KEY NOT NULL UNIQUE COLLATE NOCASE, "
           "GAIN_VALUE INT);"
           "INSERT INTO KVX_PROFILES_CAMERA VALUES ('Moon', 77);");
    profiles_db db;
    EXPECT_EQ(Query("SELECT group_concat(name, ',') FROM pragma_table_info('KVX_PROFILES_PRIMARY')")[0],
              "PROFILE_NAME,CAMERA_NAME,WIDTH,PIXEL_FORMAT,HEIGHT");
    EXPECT_EQ(Query("SELECT PROFILE_NAME, CAMERA_NAME, WIDTH, quote(HEIGHT) FROM KVX_PROFILES_PRIMARY"),
              Strings{"Moon|ZWO ASI120MM|1280|NULL"});
    EXPECT_EQ(Query("SELECT count(*) FROM pragma_table_info('KVX_PROFILES_CAMERA')")[0], "75");
    // The row kept its value; every group reads with an entry per column,
    // empty where the older file had none.
    Profile_Values values;
    db.Get_Camera_Values(values, "Moon");
    ASSERT_EQ(values.size(), 60u);
    EXPECT_EQ(values[0], Profile_Value(77));
    EXPECT_FALSE(values[1].has_value());
    // The functions table did not exist: the profile has no row there.
    values.clear();
    db.Get_Function_Values(values, "Moon");
    EXPECT_TRUE(values.empty());
}

TEST_F(Profiles_Database, ProfileOperationsBindTheirNames) {
    profiles_db db;
    Log_Stderr_Capture log;
    struct Step {
        const char* what;
        std::function<void()> run;
        const char* error;     // "" when it succeeds
        Strings names_after;   // the primary table, in name order
    };
    const std::vector<Step> steps = {
        {"add p'2", [&] { db.Add_Profile("p'2"); }, "", {"p'2"}},
        {"add Moon", [&] { db.Add_Profile("Moon"); }, "", {"Moon", "p'2"}},
        {"add moon", [&] { db.Add_Profile("moon"); }, Duplicate, {"Moon", "p'2"}},
        {"add a statement", [&] { db.Add_Profile("x'); DROP TABLE KVX_PROFILES_CAMERA; --"); }, "",
         {"Moon", "p'2", "x'); DROP TABLE KVX_PROFILES_CAMERA; --"}},
        {"rename onto another", [&] { db.Rename_Profile("p'2", "MOON"); }, Duplicate,
         {"Moon", "p'2", "x'); DROP TABLE KVX_PROFILES_CAMERA; --"}},
        {"rename to its own name in capitals", [&] { db.Rename_Profile("Moon", "MOON"); }, "",
         {"MOON", "p'2", "x'); DROP TABLE KVX_PROFILES_CAMERA; --"}},
        {"delete the statement", [&] { db.Delete_Profile("x'); DROP TABLE KVX_PROFILES_CAMERA; --"); }, "",
         {"MOON", "p'2"}},
        {"delete a missing name", [&] { db.Delete_Profile("Jupiter"); }, "", {"MOON", "p'2"}},
        {"rename p'2", [&] { db.Rename_Profile("p'2", "Saturn \"rings\""); }, "", {"MOON", "Saturn \"rings\""}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(Error_Of(step.run), step.error);
        EXPECT_EQ(Names(), step.names_after);
        // The three tables always hold the same names.
        EXPECT_EQ(Query("SELECT PROFILE_NAME FROM KVX_PROFILES_CAMERA ORDER BY PROFILE_NAME"), step.names_after);
        EXPECT_EQ(Query("SELECT PROFILE_NAME FROM KVX_PROFILES_FUNCTIONS ORDER BY PROFILE_NAME"),
                  step.names_after);
    }
    EXPECT_NE(log.Text().find(std::string("[PROFILE_DATABASE] Database error: ") + Duplicate), std::string::npos);
    EXPECT_EQ(Tables(Db_File()).size(), 4u);

    Strings read;
    db.Get_Profile_Names(read);
    EXPECT_EQ(read.size(), 2u);
}

TEST_F(Profiles_Database, TheCurrentProfileIsOneRowThatRenameAndDeleteLeaveAlone) {
    profiles_db db;
    EXPECT_EQ(db.Get_Current_Profile(), "");
    db.Add_Profile("p'2");
    db.Set_Current_Profile("p'2");
    db.Set_Current_Profile("p'2");
    EXPECT_EQ(Query("SELECT PROFILE_CURRENT FROM KVX_PROFILES_CURRENT"), Strings{"p'2"});
    EXPECT_EQ(db.Get_Current_Profile(), "p'2");
    db.Rename_Profile("p'2", "Mars");
    EXPECT_EQ(db.Get_Current_Profile(), "p'2");
    db.Delete_Profile("Mars");
    EXPECT_EQ(Query("SELECT PROFILE_CURRENT FROM KVX_PROFILES_CURRENT"), Strings{"p'2"});
    // A second connection sees the same current name.
    profiles_db other;
    EXPECT_EQ(other.Get_Current_Profile(), "p'2");
}

TEST_F(Profiles_Database, AFailureHalfWayThroughTheTablesLeavesNothingChanged) {
    profiles_db db;
    db.Add_Profile("Moon");
    db.Add_Profile("Sun");
    // A row left behind in one table only, as an older version could leave it.
    Sqlite(Db_File(), "INSERT INTO KVX_PROFILES_FUNCTIONS (PROFILE_NAME) VALUES ('Orphan')");

    EXPECT_EQ(Error_Of([&] { db.Add_Profile("orphan"); }), Duplicate);
    EXPECT_EQ(Rows_Of("orphan"), "-;-;-;");
    EXPECT_EQ(Error_Of([&] { db.Rename_Profile("Moon", "ORPHAN"); }), Duplicate);
    EXPECT_EQ(Rows_Of("Moon"), "Moon;Moon;Moon;");
    EXPECT_EQ(Rows_Of("ORPHAN"), "-;-;-;");
    // The database is usable afterwards: no transaction was left open.
    db.Rename_Profile("Sun", "Sol");
    EXPECT_EQ(Rows_Of("Sol"), "Sol;Sol;Sol;");
}

TEST_F(Profiles_Database, ReadersGiveAnEntryPerColumnWithEveryStoredNumberAtFullWidth) {
    profiles_db db;
    db.Add_Profile("Deep");
    // A freshly added profile reads back empty and leaves the outputs alone.
    std::string camera = "keep";
    std::string format = "keep";
    int32_t width = -5;
    int32_t height = -6;
    db.Get_Primary(camera, format, width, height, "Deep");
    EXPECT_EQ(camera + format + std::to_string(width) + std::to_string(height), "keepkeep-5-6");
    Profile_Values values;
    db.Get_Exposure_Values(values, "Deep");
    ASSERT_EQ(values.size(), 5u);
    for (const Profile_Value& v : values) EXPECT_FALSE(v.has_value());

    Capture_State state;
    state.exposure = 3000000000LL;
    state.control_values.gain = 150;
    state.control_values.black_level = 12;
    state.control_46_on = true;
    state.software_gain = 1.5f;
    state.transform_coefficient = 0.25;
    state.greyscale = true;
    uint8_t flags[90] = {};
    flags[3] = flags[4] = flags[46] = 1;
    Control_Range ranges[Control_Range_Count];
    ranges[4] = {0, 300, 50};
    db.Update_Primary("ZWO ASI462MC", "RAW16", 1936, 1096, "Deep");
    db.Update_Camera_Values(state, flags, ranges, Exposure_Limits{32, 4000000000LL}, "Deep");
    db.Update_Function_Values(state, flags, true, "Deep");

    EXPECT_EQ(Query("SELECT EXPOSURE_VALUE, EXPOSURE_MAX, GAIN_VALUE, GAIN_MAX, GAIN_SUPT, BLACK_LEVEL_SUPT, "
                    "AUTO_EXPOSURE_VALUE FROM KVX_PROFILES_CAMERA"),
              Strings{"3000000000|4000000000|150|300|1|0|1"});
    EXPECT_EQ(Query("SELECT SOFTWARE_CTRL_GAIN_VALUE, BIN16_COEF_VALUE, BIN16_COEF_SUPT, GREYSCALE_TRANSFORM_VALUE "
                    "FROM KVX_PROFILES_FUNCTIONS"),
              Strings{"150|25|1|1"});

    db.Get_Primary(camera, format, width, height, "Deep");
    EXPECT_EQ(camera + "|" + format + "|" + std::to_string(width) + "x" + std::to_string(height),
              "ZWO ASI462MC|RAW16|1936x1096");
    values.clear();
    db.Get_Exposure_Values(values, "Deep");
    EXPECT_EQ(values, (Profile_Values{3000000000LL, 3, 1, 32, 4000000000LL}));

    // What a 32-bit control cannot hold, or a text that is no number, reads
    // as missing in its place; a decimal is read as far as it is whole.
    Sqlite(Db_File(), "UPDATE KVX_PROFILES_CAMERA SET GAIN_VALUE = 3000000000, GAIN_ID = 'abc', "
                      "GAIN_MIN = '12.7', GAIN_MAX = ' -4'");
    values.clear();
    db.Get_Camera_Values(values, "Deep");
    ASSERT_EQ(values.size(), 60u);
    EXPECT_EQ((Profile_Values{values[0], values[1], values[2], values[3], values[4]}),
              (Profile_Values{std::nullopt, std::nullopt, 1, 12, -4}));

    values.clear();
    db.Get_Software_Values(values, "Deep");
    EXPECT_EQ(values.size(), 12u);
    values.clear();
    db.Get_Auto_Values(values, "Missing");
    EXPECT_TRUE(values.empty());
}

}  // namespace
}  // namespace kvx_test
