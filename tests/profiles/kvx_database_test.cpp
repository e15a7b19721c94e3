// The settings database: what each kind creates, the error texts, and the
// tables of sites, focus presets and limits, INDI drivers, the stored SSH
// password and equipment, looked into with the sqlite3 program.

#include "profiles/kvx_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/lexical_cast.hpp>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "profiles/database_fixture.h"
#include "profiles/profiles_db.h"

namespace kvx_test {
namespace {

using Db = Kvx_Database;
using Strings = std::vector<std::string>;

// Refusal text expected when a site is renamed, a focus profile added, or equipment added or
// updated to a name already taken. It is compared whole, so the wording and spelling must match
// the database class exactly.
const char* const Duplicate = "Name already exists, please chose an different name.";

// The exception text of a call, or "" when it does not throw.
template <class Call>
std::string Error_Of(Call call) {
    // Catches std::runtime_error and its subclasses. Any other exception passes through and fails
    // the calling test, so a conversion error such as boost::bad_lexical_cast needs EXPECT_THROW
    // instead.
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

class Settings_Database : public Database_Test {};

TEST_F(Settings_Database, EachKindCreatesOnlyItsOwnTablesInAPrivateFile) {
    struct Case {
        unsigned kind;
        Strings added;
    };
    // The vectors are compared element by element with what Tables returns, so each list must keep
    // its alphabetical order.
    const std::vector<Case> cases = {
        {Db::Location_Data, {"Active_Geographical", "Geographical"}},
        {Db::Focus_Database, {"Active_Focus_Limit", "Active_Focus_Profile", "Focus_Limits", "Focus_Profiles"}},
        {Db::INDI_Drivers, {"Kvx-INDI-Drivers"}},
        {Db::INDI_Configurator, {"Kvx-INDI-Configurator"}},
        {Db::Equipment_Profile, {"Active_Equipment", "Equipment"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Removes the file the previous case left, so the table list shows what this kind alone
        // creates. The result is ignored because there may be no file yet.
        std::remove(Settings_Db().c_str());
        { Db db(c.kind); }
        EXPECT_EQ(Tables(Settings_Db()), c.added);
        EXPECT_EQ(Mode_Of(Settings_Db()), 0600u);
        // Opening again changes nothing.
        const std::string schema = Sqlite(Settings_Db(), "SELECT group_concat(sql, ';') FROM sqlite_master")[0];
        { Db db(c.kind); }
        EXPECT_EQ(Sqlite(Settings_Db(), "SELECT group_concat(sql, ';') FROM sqlite_master")[0], schema);
    }
    // Kinds share the file: each adds its tables to what is there.
    { Db db(Db::Location_Data); }
    EXPECT_EQ(Tables(Settings_Db()), (Strings{"Active_Equipment", "Active_Geographical", "Equipment", "Geographical"}));
}

// Every database of the settings folder is its owner's only: made new under
// the usual umask, or left readable by others by an older version.
// A first start has no settings folder: each database is made there, with
// the folder, and that is no error. Every file there is its owner's alone.
TEST_F(Settings_Database, EveryDatabaseOfTheSettingsFolderIsMadeWhenMissingAndIsPrivate) {
    // The Object_Catalogue kind throws when the installed catalogue is missing, so one must exist
    // before that kind can open the database of own objects.
    Make_Small_Catalogue(Catalogue_Db());
    const struct {
        const char* what;
        std::string file;
        std::function<void()> open;
    } databases[] = {
        {"settings", Settings_Db(), [] { Db db(Db::INDI_Configurator); }},
        {"own sky objects", Custom_Db(), [] { Db db(Db::Object_Catalogue); }},
        {"camera profiles", Folder() + "/" + profiles_db::File_Name, [] { profiles_db db; }},
    };
    // No_Folder removes the folder and leaves it to the opening to make, New_File starts from an
    // empty folder, and Wide_File puts an empty file with mode 0644 there first.
    enum Start { No_Folder, New_File, Wide_File };
    // Under umask 022 an ordinary new file gets 0644 and a new folder 0755. The 0600 and 0700
    // expected below must therefore come from the database code and not from a strict umask of the
    // test run. The umask belongs to the whole process, so it is put back after the loops.
    const mode_t old_umask = ::umask(022);
    for (const auto& d : databases) {
        for (const Start start : {No_Folder, New_File, Wide_File}) {
            SCOPED_TRACE(std::string(d.what) + (start == No_Folder  ? ", no settings folder"
                                                : start == New_File ? ", new file"
                                                                    : ", existing 0644 file"));
            boost::system::error_code ec;
            // The overload with an error code does not throw, so a folder that cannot be removed
            // or is already gone does not end the test here.
            boost::filesystem::remove_all(Folder(), ec);
            if (start != No_Folder) Make_Folder();
            if (start == Wide_File) {
                // SQLite takes a file of zero bytes as an empty database, so this opens normally
                // and only its permissions differ from a new one.
                Write_Bytes(d.file, "");
                ::chmod(d.file.c_str(), 0644);
            }
            // The log is captured as well, because an opening that reports a database error and
            // then carries on would pass EXPECT_NO_THROW.
            Start_Log();
            EXPECT_NO_THROW(d.open());
            const std::string log = Stop_Log();
            EXPECT_EQ(log.find("Database error"), std::string::npos) << log;
            EXPECT_EQ(Mode_Of(Folder()), 0700u);
            EXPECT_EQ(Mode_Of(d.file), 0600u);
        }
    }
    ::umask(old_umask);
}

TEST_F(Settings_Database, OpeningErrorsSayWhatFailedAndInWhichMode) {
    // An unknown kind is refused before any file is made, which the next check confirms.
    EXPECT_EQ(Error_Of([] { Db db(6); }), "Invalid database engine");
    EXPECT_FALSE(File_Exists(Settings_Db()));

    // The installed catalogue is only read: a missing one is not made.
    EXPECT_EQ(Error_Of([] { Db db(Db::Object_Catalogue); }),
              "Can't open database ( SQLITE_CANTOPEN )\n\nDatabase mode was 'Object Catalogue'");
    EXPECT_FALSE(File_Exists(Catalogue_Db()));

    // A settings "folder" that is a file holds no database.
    ASSERT_EQ(::rmdir(Folder().c_str()), 0);
    Write_Bytes(Folder(), "");
    Start_Log();
    EXPECT_EQ(Error_Of([] { Db db(Db::Location_Data); }),
              "Can't open database ( SQLITE_CANTOPEN )\n\nDatabase mode was 'Location Data'");
    const std::string log = Stop_Log();
    // The log has the message and the mode on one line, while the exception text separates them
    // with two newlines. Both forms are checked.
    EXPECT_NE(log.find("[DATABASE_ENGINE] Database error: Can't open database ( SQLITE_CANTOPEN ) - DB Mode is: "
                       "'Location Data'"),
              std::string::npos)
        << log;
}

TEST_F(Settings_Database, ResultCodeNames) {
    // Zero is SQLite's code for success and has no name here. 29 lies just past 28, the last of
    // the low codes, and -1 below them all; 100 and 101 are the separate row and done codes.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "Unknown Error"},   {1, "SQLITE_ERROR"},  {5, "SQLITE_BUSY"},   {14, "SQLITE_CANTOPEN"},
        {19, "SQLITE_CONSTRAINT"}, {28, "SQLITE_WARNING"}, {29, "Unknown Error"}, {100, "SQLITE_ROW"},
        {101, "SQLITE_DONE"},   {-1, "Unknown Error"},
    };
    for (const auto& c : cases) EXPECT_EQ(Db::Result_Code_Name(c.first), c.second) << c.first;
}

TEST_F(Settings_Database, SitesAreStoredAsTextsAndOverwrittenByName) {
    Db db(Db::Location_Data);
    db.Save_Location("Greenwich", 51.476852, -0.0005, 46, 0);
    // Numbers are written with six significant digits: 51.476852 is stored as 51.4769, and 0.00001
    // below as 1e-05. What is read back later is this rounded value.
    EXPECT_EQ(Sqlite(Settings_Db(), "SELECT * FROM Geographical"), (Strings{"Greenwich|51.4769|-0.0005|46|0"}));
    db.Save_Location("Greenwich", 52, 0.00001, 120, 1);
    EXPECT_EQ(Sqlite(Settings_Db(), "SELECT * FROM Geographical"), (Strings{"Greenwich|52|1e-05|120|1"}));
    // Site names keep their case: a second site.
    db.Save_Location("greenwich", 1, 2, 3, 0);
    Strings names;
    db.Get_Location_Names(names);
    EXPECT_EQ(names, (Strings{"Greenwich", "greenwich"}));

    // The -1 values are markers: for an unknown name the outputs must stay untouched, and found is
    // what tells the caller.
    double latitude = -1, longitude = -1;
    int elevation = -1, units = -1, found = 0;
    db.Get_Location("Nowhere", latitude, longitude, elevation, units, found);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(latitude, -1);
    EXPECT_EQ(units, -1);
    db.Get_Location("Greenwich", latitude, longitude, elevation, units, found);
    // A site that is found gives 4, one for each of latitude, longitude, elevation and units.
    EXPECT_EQ(found, 4);
    EXPECT_EQ(latitude, 52);
    EXPECT_DOUBLE_EQ(longitude, 0.00001);
    EXPECT_EQ(elevation, 120);
    EXPECT_EQ(units, 1);

    // Names differing only in case are two sites, so this rename would collide with the existing
    // "Greenwich" and is refused. "Kew" is free.
    EXPECT_EQ(Error_Of([&] { db.Rename_Location("greenwich", "Greenwich"); }), Duplicate);
    db.Rename_Location("greenwich", "Kew");
    db.Delete_Location("Greenwich");
    names.clear();
    db.Get_Location_Names(names);
    EXPECT_EQ(names, Strings{"Kew"});
}

TEST_F(Settings_Database, ActiveEntriesHoldOneRowAndKeepItWhenTheNewOneIsRefused) {
    Db sites(Db::Location_Data);
    std::string active = "unchanged";
    // With no active site stored, the caller's string keeps its value and no error is raised.
    sites.Get_Active_Location(active);
    EXPECT_EQ(active, "unchanged");
    sites.Set_Active_Location("Home");
    sites.Set_Active_Location("Field");
    sites.Get_Active_Location(active);
    EXPECT_EQ(active, "Field");
    EXPECT_EQ(Sqlite(Settings_Db(), "SELECT count(*) FROM Active_Geographical"), Strings{"1"});

    Db equipment(Db::Equipment_Profile);
    equipment.Set_Active_Equipment("Refractor");
    equipment.Set_Active_Equipment("Newtonian");
    EXPECT_EQ(Sqlite(Settings_Db(), "SELECT * FROM Active_Equipment"), Strings{"Newtonian"});
    // An insert that fails leaves the active entry as it was.
    Sqlite(Settings_Db(), "CREATE TRIGGER refuse BEFORE INSERT ON Active_Equipment BEGIN SELECT RAISE(ABORT, "
                          "'refused'); END");
    // The trigger aborts the insert, so whatever was done to the old row before it must be undone
    // with it. If the old row were removed in a step of its own, the read below would find no
    // active entry.
    EXPECT_FALSE(Error_Of([&] { equipment.Set_Active_Equipment("Other"); }).empty());
    std::string name;
    equipment.Get_Active_Equipment(name);
    EXPECT_EQ(name, "Newtonian");
}

TEST_F(Settings_Database, FocusNamesIgnoreCase) {
    Db db(Db::Focus_Database);
    db.Add_Focus_Profile("Home", 1200);
    // Profiles and limits are separate tables, so "Home" may stand in both with different values.
    db.Add_Focus_Limit("Home", 50000);
    EXPECT_EQ(Error_Of([&] { db.Add_Focus_Profile("home", 5); }), Duplicate);
    int value = 0;
    db.Get_Focus_Profile_Value("HOME", value);
    EXPECT_EQ(value, 1200);
    db.Get_Focus_Limit_Value("home", value);
    EXPECT_EQ(value, 50000);

    Start_Log();
    db.Get_Focus_Profile_Value("Missing", value);
    EXPECT_NE(Stop_Log().find("[DATABASE_ENGINE] No focus position data"), std::string::npos);
    // A missing focus name sets the value to -1 and writes a log line, unlike Get_Location, which
    // leaves its outputs alone.
    EXPECT_EQ(value, -1);

    db.Update_Focus_Profile("Missing", 7);  // nothing to change, no error
    db.Update_Focus_Profile("HOME", 1300);
    db.Add_Focus_Profile("Far", 9000);
    Strings names;
    std::vector<int> values;
    db.Get_Focus_Profiles(names, values);
    // The update through "HOME" changed 1200 to 1300 but kept the stored spelling "Home" and its
    // place before "Far".
    EXPECT_EQ(names, (Strings{"Home", "Far"}));
    EXPECT_EQ(values, (std::vector<int>{1300, 9000}));
    db.Delete_Focus_Profile("FAR");
    db.Set_Active_Focus_Profile("Home");
    db.Set_Active_Focus_Limit("Home");
    std::string current;
    db.Get_Active_Focus_Profile(current);
    EXPECT_EQ(current, "Home");
    names.clear();
    values.clear();
    db.Get_Focus_Limits(names, values);
    EXPECT_EQ(names, Strings{"Home"});
    db.Delete_Focus_Limit("HOME");
    EXPECT_EQ(Sqlite(Settings_Db(), "SELECT count(*) FROM Focus_Limits"), Strings{"0"});
}

TEST_F(Settings_Database, ACustomNameIsRefusedOnlyWhenAnotherDeviceOfTheHostHasIt) {
    Db db(Db::INDI_Drivers);
    db.Add_INDI_Driver("127.0.0.1", "Mount", "indi_eqmod_telescope", "Scope");
    db.Add_INDI_Driver("127.0.0.1", "Focuser", "indi_moonlite", "Focus");
    db.Add_INDI_Driver("10.0.0.2", "Camera", "indi_asi_ccd", "Imager");
    const char* const in_use =
        "This custom name is already in use for the specified host. Please select a different name.";
    struct Case {
        const char* host;
        const char* device;
        const char* name;
        std::string error;
    };
    // The cases run in order on the same rows. The refused "Focus" leaves the mount as "Scope",
    // then "Imager" is accepted because the camera using it is on 10.0.0.2. That last name is the
    // one read back below.
    const std::vector<Case> cases = {
        {"127.0.0.1", "Mount", "Scope", ""},      // its own name
        {"127.0.0.1", "Mount", "Focus", in_use},  // the focuser's
        {"127.0.0.1", "Mount", "Imager", ""},     // used on another host only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Error_Of([&] { db.Set_INDI_Custom_Name(c.host, c.device, c.name); }), c.error);
    }
    std::string custom;
    db.Get_INDI_Custom_Name("127.0.0.1", "Mount", custom);
    EXPECT_EQ(custom, "Imager");
    Strings devices, drivers, names;
    // The three lists run in parallel: the same index gives the device, driver and custom name of
    // one row. The camera on the other host is left out.
    db.Get_INDI_Drivers("127.0.0.1", devices, drivers, names);
    EXPECT_EQ(devices, (Strings{"Mount", "Focuser"}));
    EXPECT_EQ(drivers, (Strings{"indi_eqmod_telescope", "indi_moonlite"}));
    EXPECT_EQ(names, (Strings{"Imager", "Focus"}));
    db.Delete_INDI_Driver("127.0.0.1", "Mount");
    // Three drivers were added and one deleted, so the focuser and the camera on the other host
    // remain.
    EXPECT_EQ(Sqlite(Settings_Db(), "SELECT count(*) FROM 'Kvx-INDI-Drivers'"), Strings{"2"});

    // A failing statement names the mode, after two newlines.
    Sqlite(Settings_Db(), "DROP TABLE 'Kvx-INDI-Drivers'");
    EXPECT_EQ(Error_Of([&] { db.Delete_INDI_Driver("127.0.0.1", "Focuser"); }),
              "no such table: Kvx-INDI-Drivers ( SQLITE_ERROR )\n\nDatabase mode was 'INDI Drivers'");
}

TEST_F(Settings_Database, TheStoredPasswordKeepsEveryByte) {
    Db db(Db::INDI_Configurator);
    EXPECT_EQ(db.Get_SSH_Password(), "");
    // The explicit length 16 is needed because the data contains zero bytes. Without it the string
    // would end at the first one, after a single byte.
    const std::string cipher("\x8f\x00\x12\xff\x00\x00\x41\x7f\x80\x00\x01\x02\x03\x04\x05\x00", 16);
    db.Store_SSH_Password("first");
    db.Store_SSH_Password(cipher);
    EXPECT_EQ(db.Get_SSH_Password(), cipher);
    // For a blob SQLite's length counts every byte, whereas for a text it stops at the first zero.
    // The single row also shows that the second store replaced "first".
    EXPECT_EQ(Sqlite(Settings_Db(), "SELECT typeof(SSH_Encrypted_Pass), length(SSH_Encrypted_Pass) FROM "
                                    "'Kvx-INDI-Configurator'"),
              Strings{"blob|16"});
}

TEST_F(Settings_Database, EquipmentNumbersComeBackAsStored) {
    Db db(Db::Equipment_Profile);
    db.Add_Equipment("Refractor", "1000", "100", "", "2");
    db.Add_Equipment("Newtonian", "1000.5", "200", "0.5", "NONE");
    EXPECT_EQ(Error_Of([&] { db.Add_Equipment("Refractor", "1", "1", "", ""); }), Duplicate);
    Strings fields;
    db.Get_Equipment_Profiles(fields);
    // One flat list with five fields per profile, the name first. Numeric text returns as a real
    // number, "1000" as "1000.0", while an empty field and "NONE" return unchanged.
    EXPECT_EQ(fields, (Strings{"Refractor", "1000.0", "100.0", "", "2.0", "Newtonian", "1000.5", "200.0", "0.5",
                               "NONE"}));
    fields.clear();
    db.Get_Equipment("Missing", fields);
    EXPECT_TRUE(fields.empty());
    // The first argument is the profile to change and the second its new name. Taking another
    // profile's name is refused, while the update below renames "Refractor" to "Apo".
    EXPECT_EQ(Error_Of([&] { db.Update_Equipment("Refractor", "Newtonian", "1", "1", "", ""); }), Duplicate);
    db.Update_Equipment("Refractor", "Apo", "600", "80", "0.8", "");
    db.Delete_Equipment("Newtonian");
    Strings names;
    db.Get_Equipment_Names(names);
    EXPECT_EQ(names, Strings{"Apo"});
}

TEST_F(Settings_Database, HostileNamesAreStoredAndFoundIntact) {
    // The names carry single and double quotes, statement ends, the wildcards of LIKE and GLOB,
    // and UTF-8 beyond ASCII. Each must be handled as plain data, for storing as well as for
    // finding.
    const Strings names = {"p'2", "x\"; DROP TABLE Geographical; --", "Robert'); DROP TABLE 'Equipment';--",
                           "%_*?", "Sternwarte M\xC3\xBCnchen"};
    Db sites(Db::Location_Data);
    Db focus(Db::Focus_Database);
    Db equipment(Db::Equipment_Profile);
    Db drivers(Db::INDI_Drivers);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        SCOPED_TRACE(name);
        // Each name gets its own latitude, 10 to 14, and its own focus value, 0 to 4, so a lookup
        // that hits the wrong row shows up.
        sites.Save_Location(name, 10.0 + double(i), 20, 30, 0);
        focus.Add_Focus_Profile(name, int(i));
        equipment.Add_Equipment(name, "500", "100", "", "");
        drivers.Add_INDI_Driver(name, name, "indi_simulator_ccd", name);
        double latitude = 0, longitude = 0;
        int elevation = 0, units = 0, found = 0;
        sites.Get_Location(name, latitude, longitude, elevation, units, found);
        EXPECT_EQ(found, 4);
        EXPECT_EQ(latitude, 10.0 + double(i));
        // -5 is neither a stored value nor the -1 given for a missing name, so a call that sets
        // nothing is noticed.
        int value = -5;
        focus.Get_Focus_Profile_Value(name, value);
        EXPECT_EQ(value, int(i));
        Strings fields;
        equipment.Get_Equipment(name, fields);
        // ASSERT ends the test here, as fields[0] must not be read from an empty list.
        ASSERT_EQ(fields.size(), 5u);
        EXPECT_EQ(fields[0], name);
        std::string custom;
        drivers.Get_INDI_Custom_Name(name, name, custom);
        EXPECT_EQ(custom, name);
        sites.Set_Active_Location(name);
        std::string active;
        sites.Get_Active_Location(active);
        EXPECT_EQ(active, name);
    }
    Strings stored;
    sites.Get_Location_Names(stored);  // in the order SQLite gives them
    Strings expected = names;
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
    // Two site, four focus, two equipment and one driver table make nine.
    EXPECT_EQ(Tables(Settings_Db()).size(), 9u);  // every table is still there
}

TEST_F(Settings_Database, AStoredTextThatIsNoNumberEndsTheReadAndTheInstanceGoesOn) {
    Db db(Db::Location_Data);
    Sqlite(Settings_Db(), "INSERT INTO Geographical VALUES ('Bad', 'north', '0', '0', '0')");
    double latitude = 0, longitude = 0;
    int elevation = 0, units = 0, found = 0;
    // boost::bad_lexical_cast derives from std::bad_cast, so Error_Of would not catch it.
    EXPECT_THROW(db.Get_Location("Bad", latitude, longitude, elevation, units, found), boost::bad_lexical_cast);
    // Writing and reading through the same instance shows that the read broken off by the
    // exception did not leave it unusable.
    db.Set_Active_Location("Bad");
    std::string active;
    db.Get_Active_Location(active);
    EXPECT_EQ(active, "Bad");
}

TEST_F(Settings_Database, AWriteWaitsForAnotherConnectionsLock) {
    Db db(Db::Location_Data);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(Settings_Db().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write, so other
    // connections cannot write until the COMMIT.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The lock is released from a second thread after 300 ms because the main thread is by then
    // waiting inside Save_Location.
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    // Without a wait this would fail at once with a busy error. EXPECT is used so that the join is
    // still reached after a failure, since destroying a joinable std::thread ends the program.
    EXPECT_EQ(Error_Of([&] { db.Save_Location("Home", 1, 2, 3, 0); }), "");
    // The thread uses the other connection until it finishes, so the join must come before the
    // close.
    release.join();
    sqlite3_close(other);
    std::string active;
    Strings names;
    db.Get_Location_Names(names);
    EXPECT_EQ(names, Strings{"Home"});
}

}  // namespace
}  // namespace kvx_test
