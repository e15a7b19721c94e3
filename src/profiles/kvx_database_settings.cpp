// The settings database's tables: observing sites, focus presets and
// limits, INDI drivers per host, the stored SSH password and equipment
// profiles, each with its active entry.

#include <sqlite3.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "profiles/kvx_database.h"

// ---- Sites.

void Kvx_Database::Get_Location_Names(std::vector<std::string>& names) {
    // The guard comes before the slot is set, so the pointer to the caller's vector is cleared
    // even when the statement throws. The other reads in this file follow the same pattern.
    Slot_Guard guard(*this);
    out_rows = &names;
    Run_Statement(main_db, "SELECT PROFILE_NAME FROM 'Geographical'", {}, &Kvx_Database::On_Row_Location);
}

// Without a matching row the reader is not called, so the caller must give found a value other
// than 4 beforehand to recognise a missing site.
void Kvx_Database::Get_Location(const std::string& name, double& latitude, double& longitude, int& elevation,
                                int& units, int& found) {
    Slot_Guard guard(*this);
    out_latitude = &latitude;
    out_longitude = &longitude;
    out_elevation = &elevation;
    out_units = &units;
    out_found = &found;
    Run_Statement(main_db,
                  "SELECT LATITUDE, LONGITUDE, ELEVATION, UNITS FROM 'Geographical' WHERE PROFILE_NAME = ?",
                  {{&name, false}}, &Kvx_Database::On_Row_Location);
}

void Kvx_Database::Save_Location(const std::string& name, double latitude, double longitude, int elevation,
                                 int units) {
    // A statement value holds only a pointer to its string, so the number texts need names and
    // must live until the last statement here has run. Six significant digits are kept:
    // -123.456789 is stored as -123.457.
    const std::string lat = Number_Text(latitude);
    const std::string lon = Number_Text(longitude);
    const std::string elev = Number_Text(elevation);
    const std::string unit = Number_Text(units);
    // Trying the insert first lets the table itself decide whether the name is taken.
    // Try_Statement is used because Run_Statement would throw on the very failure that leads to
    // the update.
    const Outcome inserted = Try_Statement(
        main_db,
        "INSERT INTO 'Geographical' (PROFILE_NAME, LATITUDE, LONGITUDE, ELEVATION, UNITS) VALUES (?, ?, ?, ?, ?)",
        {{&name, false}, {&lat, false}, {&lon, false}, {&elev, false}, {&unit, false}}, nullptr);
    if (inserted.code == 0) return;
    // Report_Error does not return, so only a constraint failure reaches the update; a lock or a
    // disk error never does.
    if (inserted.code != SQLITE_CONSTRAINT) Report_Error(inserted.message, inserted.code, true);
    // A site of that name exists: its values are replaced.
    Run_Statement(main_db,
                  "UPDATE 'Geographical' SET LATITUDE = ?, LONGITUDE = ?, ELEVATION = ?, UNITS = ? WHERE "
                  "PROFILE_NAME = ?",
                  {{&lat, false}, {&lon, false}, {&elev, false}, {&unit, false}, {&name, false}}, nullptr);
}

// The new name is bound first because SET precedes WHERE, and both are texts, so swapping them
// would raise no error. A new name that another site already has fails with the "Name already
// exists" message; an unknown old name changes nothing. The statement does not write the active
// entry, which holds a name of its own.
void Kvx_Database::Rename_Location(const std::string& old_name, const std::string& new_name) {
    Run_Statement(main_db, "UPDATE 'Geographical' SET PROFILE_NAME = ? WHERE PROFILE_NAME = ?",
                  {{&new_name, false}, {&old_name, false}}, nullptr);
}

// An unknown name deletes nothing and is no error. The active entry is a separate table that this
// statement does not write.
void Kvx_Database::Delete_Location(const std::string& name) {
    Run_Statement(main_db, "DELETE FROM 'Geographical' WHERE PROFILE_NAME = ?", {{&name, false}}, nullptr);
}

// The table holds at most the one current name, so the delete has no condition. The name is stored
// as given, without a lookup among the sites.
void Kvx_Database::Set_Active_Location(const std::string& name) {
    Replace_Active_Row("DELETE FROM 'Active_Geographical'",
                       "INSERT INTO 'Active_Geographical' (Geographical_Profile) VALUES (?)", {&name, false});
}

// Shares its reader with the other site queries; which slot is set differs from call to call.
void Kvx_Database::Get_Active_Location(std::string& name) {
    Slot_Guard guard(*this);
    out_active_location = &name;
    Run_Statement(main_db, "SELECT Geographical_Profile FROM 'Active_Geographical'", {},
                  &Kvx_Database::On_Row_Location);
}

// ---- Focus presets and focus limits.

void Kvx_Database::Get_Focus_Profiles(std::vector<std::string>& names, std::vector<int>& values) {
    Slot_Guard guard(*this);
    out_focus_names = &names;
    out_focus_values = &values;
    Run_Statement(main_db, "SELECT PROFILE_NAME, FOCUS_VALUE FROM 'focus_profiles'", {},
                  &Kvx_Database::On_Row_Focus);
}

void Kvx_Database::Get_Focus_Limits(std::vector<std::string>& names, std::vector<int>& values) {
    Slot_Guard guard(*this);
    out_focus_names = &names;
    out_focus_values = &values;
    Run_Statement(main_db, "SELECT PROFILE_NAME, FOCUS_VALUE FROM 'focus_limits'", {},
                  &Kvx_Database::On_Row_Focus);
}

// The table differs between the two callers, and SQL cannot take a table name as a parameter, so
// each passes a complete literal statement. It must select FOCUS_VALUE and have exactly one
// placeholder, for the name.
void Kvx_Database::Get_Focus_Value(const char* sql, const std::string& name, int& value) {
    std::vector<int> found;
    {
        // The inner block clears the slot as soon as the query ends. The vector is declared
        // outside it, so it outlives the pointer to it.
        Slot_Guard guard(*this);
        out_focus_values = &found;
        Run_Statement(main_db, sql, {{&name, false}}, &Kvx_Database::On_Row_Focus);
    }
    // The local vector is what tells a missing name from a stored value. If the query throws,
    // value is left untouched, because it is written only from here on.
    if (found.empty()) {
        Log_Line("[DATABASE_ENGINE] No focus position data", 31);
        value = -1;
        return;
    }
    value = found.front();
}

void Kvx_Database::Get_Focus_Profile_Value(const std::string& name, int& value) {
    Get_Focus_Value("SELECT FOCUS_VALUE FROM 'focus_profiles' WHERE PROFILE_NAME = ?", name, value);
}

void Kvx_Database::Get_Focus_Limit_Value(const std::string& name, int& value) {
    Get_Focus_Value("SELECT FOCUS_VALUE FROM 'focus_limits' WHERE PROFILE_NAME = ?", name, value);
}

// The column list puts the value first, the reverse of the parameters of this method; the bound
// order has to follow the columns. A row refused by a table constraint is reported as a name that
// already exists.
void Kvx_Database::Add_Focus_Profile(const std::string& name, int value) {
    const std::string number = Number_Text(value);
    Run_Statement(main_db, "INSERT INTO 'focus_profiles' (FOCUS_VALUE, PROFILE_NAME) VALUES (?, ?)",
                  {{&number, false}, {&name, false}}, nullptr);
}

// Limits and presets live in separate tables, so one name can be used in both.
void Kvx_Database::Add_Focus_Limit(const std::string& name, int value) {
    const std::string number = Number_Text(value);
    Run_Statement(main_db, "INSERT INTO 'focus_limits' (FOCUS_VALUE, PROFILE_NAME) VALUES (?, ?)",
                  {{&number, false}, {&name, false}}, nullptr);
}

// Presets alone can be changed in place; the class has no such method for limits, which are
// replaced by a delete and an add.
void Kvx_Database::Update_Focus_Profile(const std::string& name, int value) {
    const std::string number = Number_Text(value);
    Run_Statement(main_db, "UPDATE 'focus_profiles' SET FOCUS_VALUE = ? WHERE PROFILE_NAME = ?",
                  {{&number, false}, {&name, false}}, nullptr);
}

// Removes the preset only. The name in Active_Focus_Profile is not written by this statement.
void Kvx_Database::Delete_Focus_Profile(const std::string& name) {
    Run_Statement(main_db, "DELETE FROM 'focus_profiles' WHERE PROFILE_NAME = ?", {{&name, false}}, nullptr);
}

void Kvx_Database::Delete_Focus_Limit(const std::string& name) {
    Run_Statement(main_db, "DELETE FROM 'focus_limits' WHERE PROFILE_NAME = ?", {{&name, false}}, nullptr);
}

// Stores the name, not the focus value. A later change of the preset's value therefore takes
// effect without setting it active again.
void Kvx_Database::Set_Active_Focus_Profile(const std::string& name) {
    Replace_Active_Row("DELETE FROM 'Active_Focus_Profile'",
                       "INSERT INTO 'Active_Focus_Profile' (PROFILE_CURRENT) VALUES (?)", {&name, false});
}

void Kvx_Database::Set_Active_Focus_Limit(const std::string& name) {
    Replace_Active_Row("DELETE FROM 'Active_Focus_Limit'",
                       "INSERT INTO 'Active_Focus_Limit' (PROFILE_CURRENT) VALUES (?)", {&name, false});
}

// With no active preset there is no row, and name keeps what the caller put in it. The caller
// should clear it first if it has to notice that case.
void Kvx_Database::Get_Active_Focus_Profile(std::string& name) {
    Slot_Guard guard(*this);
    out_focus_current = &name;
    Run_Statement(main_db, "SELECT PROFILE_CURRENT FROM 'Active_Focus_Profile'", {}, &Kvx_Database::On_Row_Focus);
}

// Uses the same slot and reader as the active preset; the table in the statement is the only
// difference.
void Kvx_Database::Get_Active_Focus_Limit(std::string& name) {
    Slot_Guard guard(*this);
    out_focus_current = &name;
    Run_Statement(main_db, "SELECT PROFILE_CURRENT FROM 'Active_Focus_Limit'", {}, &Kvx_Database::On_Row_Focus);
}

// ---- INDI drivers per host.

void Kvx_Database::Get_INDI_Drivers(const std::string& host, std::vector<std::string>& devices,
                                    std::vector<std::string>& drivers, std::vector<std::string>& custom_names) {
    Slot_Guard guard(*this);
    out_indi_devices = &devices;
    out_indi_drivers = &drivers;
    out_indi_custom_names = &custom_names;
    Run_Statement(main_db,
                  "SELECT INDI_DEVICE_NAME, INDI_DRIVER, INDI_CUSTOM_NAME FROM 'Kvx-INDI-Drivers' WHERE "
                  "INDI_HOST = ?",
                  {{&host, false}}, &Kvx_Database::On_Row_INDI_Driver);
}

// Uses the slot for a single text, not the similarly named one for a list, although the reader is
// the same. An unknown device leaves custom_name unchanged.
void Kvx_Database::Get_INDI_Custom_Name(const std::string& host, const std::string& device,
                                        std::string& custom_name) {
    Slot_Guard guard(*this);
    out_indi_custom_name = &custom_name;
    Run_Statement(main_db,
                  "SELECT INDI_CUSTOM_NAME FROM 'Kvx-INDI-Drivers' WHERE INDI_HOST = ? AND INDI_DEVICE_NAME = ?",
                  {{&host, false}, {&device, false}}, &Kvx_Database::On_Row_INDI_Driver);
}

// A device is filed under its host, so the same device name can be used for different hosts. All
// four values are texts, so the compiler would not notice two of them swapped.
void Kvx_Database::Add_INDI_Driver(const std::string& host, const std::string& device, const std::string& driver,
                                   const std::string& custom_name) {
    Run_Statement(main_db,
                  "INSERT INTO 'Kvx-INDI-Drivers' (INDI_HOST, INDI_DEVICE_NAME, INDI_DRIVER, INDI_CUSTOM_NAME) "
                  "VALUES (?, ?, ?, ?)",
                  {{&host, false}, {&device, false}, {&driver, false}, {&custom_name, false}}, nullptr);
}

// Works in two steps: it reads the custom names of the host's other devices, then updates the one
// row if none of them matches. An unknown device ends in an update of no rows, without an error.
void Kvx_Database::Set_INDI_Custom_Name(const std::string& host, const std::string& device,
                                        const std::string& custom_name) {
    std::vector<std::string> others;
    {
        Slot_Guard guard(*this);
        out_indi_custom_names = &others;
        // The device itself is left out, so saving a device again with the name it already has is
        // accepted. The host condition lets two hosts use the same custom name.
        Run_Statement(main_db,
                      "SELECT INDI_CUSTOM_NAME FROM 'Kvx-INDI-Drivers' WHERE INDI_HOST = ? AND "
                      "INDI_DEVICE_NAME <> ?",
                      {{&host, false}, {&device, false}}, &Kvx_Database::On_Row_INDI_Driver);
    }
    // The comparison is exact: "Mount" and "mount" count as different names. A match throws before
    // the update, so the stored name stays.
    for (const std::string& other : others)
        if (other == custom_name)
            Throw_Error("This custom name is already in use for the specified host. Please select a different name.");
    Run_Statement(main_db,
                  "UPDATE 'Kvx-INDI-Drivers' SET INDI_CUSTOM_NAME = ? WHERE INDI_HOST = ? AND INDI_DEVICE_NAME = ?",
                  {{&custom_name, false}, {&host, false}, {&device, false}}, nullptr);
}

// Needs both host and device to match; the same device under another host keeps its entry.
void Kvx_Database::Delete_INDI_Driver(const std::string& host, const std::string& device) {
    Run_Statement(main_db, "DELETE FROM 'Kvx-INDI-Drivers' WHERE INDI_HOST = ? AND INDI_DEVICE_NAME = ?",
                  {{&host, false}, {&device, false}}, nullptr);
}

// ---- The stored SSH password. The cipher bytes may hold zero bytes, so
// they are kept as a blob and read back with their full length.

void Kvx_Database::Store_SSH_Password(const std::string& encrypted) {
    // The true flag binds the value as a blob. Replacing the row in one unit means a failed insert
    // leaves the earlier password in place instead of none.
    Replace_Active_Row("DELETE FROM 'Kvx-INDI-Configurator'",
                       "INSERT INTO 'Kvx-INDI-Configurator' (SSH_ENCRYPTED_PASS) VALUES (?)", {&encrypted, true});
}

std::string Kvx_Database::Get_SSH_Password() {
    std::string stored;
    // Declared after the string, so it is destroyed first and the slot never points at a string
    // that is gone.
    Slot_Guard guard(*this);
    out_ssh_password = &stored;
    Run_Statement(main_db, "SELECT SSH_ENCRYPTED_PASS FROM 'Kvx-INDI-Configurator'", {},
                  &Kvx_Database::On_Row_Object);
    return stored;
}

// ---- Equipment profiles.

void Kvx_Database::Get_Equipment_Profiles(std::vector<std::string>& fields) {
    Slot_Guard guard(*this);
    out_equipment = &fields;
    Run_Statement(main_db, "SELECT PROFILE_NAME, FOCAL_LENGTH, APERTURE, REDUCER, BARLOW FROM 'Equipment'", {},
                  &Kvx_Database::On_Row_Equipment);
}

// Same slot and reader as the full listing, but one selected column gives one text per profile, so
// here the index is the profile number.
void Kvx_Database::Get_Equipment_Names(std::vector<std::string>& names) {
    Slot_Guard guard(*this);
    out_equipment = &names;
    Run_Statement(main_db, "SELECT PROFILE_NAME FROM 'Equipment'", {}, &Kvx_Database::On_Row_Equipment);
}

// An unknown name gives no row, so the caller has to check the size before it reads any of the
// five fields.
void Kvx_Database::Get_Equipment(const std::string& name, std::vector<std::string>& fields) {
    Slot_Guard guard(*this);
    out_equipment = &fields;
    Run_Statement(main_db,
                  "SELECT PROFILE_NAME, FOCAL_LENGTH, APERTURE, REDUCER, BARLOW FROM 'Equipment' WHERE "
                  "PROFILE_NAME = ?",
                  {{&name, false}}, &Kvx_Database::On_Row_Equipment);
}

// The optical values are passed on as text without being parsed, so a caller that needs numbers
// must convert and check them itself.
void Kvx_Database::Add_Equipment(const std::string& name, const std::string& focal_length,
                                 const std::string& aperture, const std::string& reducer,
                                 const std::string& barlow) {
    Run_Statement(main_db,
                  "INSERT INTO 'Equipment' (PROFILE_NAME, FOCAL_LENGTH, APERTURE, REDUCER, BARLOW) VALUES (?, ?, ?, "
                  "?, ?)",
                  {{&name, false}, {&focal_length, false}, {&aperture, false}, {&reducer, false}, {&barlow, false}},
                  nullptr);
}

// The row is found by its old name, bound last because the WHERE clause comes last. To change only
// the optical values, pass the same name twice. All five columns are written, so the caller must
// supply the unchanged ones too.
void Kvx_Database::Update_Equipment(const std::string& old_name, const std::string& new_name,
                                    const std::string& focal_length, const std::string& aperture,
                                    const std::string& reducer, const std::string& barlow) {
    Run_Statement(main_db,
                  "UPDATE 'Equipment' SET PROFILE_NAME = ?, FOCAL_LENGTH = ?, APERTURE = ?, REDUCER = ?, BARLOW = ? "
                  "WHERE PROFILE_NAME = ?",
                  {{&new_name, false},
                   {&focal_length, false},
                   {&aperture, false},
                   {&reducer, false},
                   {&barlow, false},
                   {&old_name, false}},
                  nullptr);
}

// Removes the profile's row only; the name in Active_Equipment is not written by this statement,
// and an unknown name is no error.
void Kvx_Database::Delete_Equipment(const std::string& name) {
    Run_Statement(main_db, "DELETE FROM 'Equipment' WHERE PROFILE_NAME = ?", {{&name, false}}, nullptr);
}

// Keeps only the profile's name. Its five texts are fetched separately with Get_Equipment.
void Kvx_Database::Set_Active_Equipment(const std::string& name) {
    Replace_Active_Row("DELETE FROM 'Active_Equipment'", "INSERT INTO 'Active_Equipment' (Profile_Name) VALUES (?)",
                       {&name, false});
}

// Has a reader and a slot of its own, apart from the profile queries. With no active profile, name
// keeps its value.
void Kvx_Database::Get_Active_Equipment(std::string& name) {
    Slot_Guard guard(*this);
    out_active_equipment = &name;
    Run_Statement(main_db, "SELECT Profile_Name FROM 'Active_Equipment'", {}, &Kvx_Database::On_Row_Active_Equipment);
}
