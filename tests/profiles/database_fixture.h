#pragma once
// A settings folder of the test's own (under a temporary home), the
// catalogue folder pointed at a folder of the test's own, a small object
// catalogue made by the test, and the sqlite3 program to look into the
// files the databases write.

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/paths.h"
#include "core/settings_fixture.h"
#include "support/process.h"

namespace kvx_test {

// Runs one statement through the sqlite3 program; its output lines.
inline std::vector<std::string> Sqlite(const std::string& file, const std::string& sql) {
    const Process_Result result = Run_Process({"sqlite3", "-batch", file, sql});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    std::vector<std::string> lines;
    std::string line;
    for (char c : result.output) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The names of a database file's tables, in name order.
inline std::vector<std::string> Tables(const std::string& file) {
    return Sqlite(file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
}

// Writes a small object catalogue with the tables and columns the searches
// read: two Messier objects with their NGC entries, a Caldwell object, a
// named star, one HD and one HIP star and three constellations.
inline void Make_Small_Catalogue(const std::string& file, bool with_star_tables = true) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE 'Kvx-Objects-v1.4' (cat TEXT, id TEXT, desc TEXT, ra DOUBLE, dec DOUBLE, V DOUBLE, "
        "n1 TEXT, n2 TEXT, n3 TEXT, n4 TEXT, n5 TEXT, n6 TEXT, search_data TEXT);"
        "INSERT INTO 'Kvx-Objects-v1.4' VALUES "
        "('Messier','M31','Galaxy',10.6848,41.2691,4.36,'Andromeda Galaxy','','','','','',"
        " 'M31 Galaxy Andromeda Galaxy M 31 NGC 224 NGC224 And Andromeda'),"
        "('NGC','NGC224','Galaxy',10.6848,41.2691,4.36,'Andromeda Galaxy','','','','','',"
        " 'NGC224 Galaxy Andromeda Galaxy NGC 224 M 31 M31 And Andromeda'),"
        "('Messier','M42','Nebula',83.8187,-5.3897,4.0,'Great Orion Nebula','','Orion Nebula','','','',"
        " 'M42 Nebula Great Orion Nebula Orion Nebula M 42 NGC 1976 NGC1976 Ori Orion'),"
        "('NGC','NGC1976','Nebula',83.8187,-5.3897,4.0,'Great Orion Nebula','','Orion Nebula','','','',"
        " 'NGC1976 Nebula Great Orion Nebula Orion Nebula NGC 1976 M 42 M42 Ori Orion'),"
        "('Caldwell','C14','Open Cluster',34.75,57.13,4.3,'Double Cluster','','','','','',"
        " 'C14 Open Cluster Double Cluster Per Perseus'),"
        "('Star','HD48915','Star',101.2885,-16.7131,-1.44,'Sirius','alp CMa','','','','',"
        " 'HD48915 Star Sirius alp CMa HD 48915 CMa Canis Major');"
        "CREATE TABLE 'Kvx-Constellations-v1.0' (constellation TEXT, abbr TEXT);"
        "INSERT INTO 'Kvx-Constellations-v1.0' VALUES ('Andromeda','And'),('Orion','Ori'),('Canis Major','CMa');";
    if (with_star_tables)
        sql +=
            "CREATE TABLE 'Kvx-HD-Stars' (cat TEXT, id TEXT, desc TEXT, ra DOUBLE, dec DOUBLE, V DOUBLE);"
            "INSERT INTO 'Kvx-HD-Stars' VALUES ('HD','HD1234','Star',4.0,-10.5,7.9);"
            "CREATE TABLE 'Kvx-HIP-Stars' (cat TEXT, id TEXT, desc TEXT, ra DOUBLE, dec DOUBLE, V DOUBLE);"
            "INSERT INTO 'Kvx-HIP-Stars' VALUES ('HIP','HIP32349','Star',101.2872,-16.7161,-1.44);";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// A temporary home whose settings folder exists, and a catalogue folder of
// the test's own ("<home>/bin/../db/").
class Database_Test : public Settings_Home_Test {
protected:
    void SetUp() override {
        Settings_Home_Test::SetUp();
        Make_Folder();
        ASSERT_EQ(::mkdir((home_ + "/bin").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((home_ + "/db").c_str(), 0700), 0);
        Override_Executable_Folder(home_ + "/bin");
    }
    void TearDown() override {
        Override_Executable_Folder("");
        Settings_Home_Test::TearDown();
    }

    std::string Settings_Db() const { return Folder() + "/adv_settings.db"; }
    std::string Custom_Db() const { return Folder() + "/KvxObjects-Custom.db"; }
    std::string Catalogue_Db() const { return home_ + "/db/KvxObjects-v1.5.db"; }
};

}  // namespace kvx_test
