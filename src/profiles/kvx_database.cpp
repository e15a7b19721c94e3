// The database engine: opening the files of a kind, the schemas, how every
// operation runs its statements and hands the rows to the row readers, and
// the error reports.

#include "profiles/kvx_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/lexical_cast.hpp>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "core/log.h"
#include "core/paths.h"
#include "core/settings.h"

namespace {

const char* const Tag = "[DATABASE_ENGINE] ";
// Report_Error throws this in place of SQLite's own message for a SQLITE_CONSTRAINT result;
// SQLite's text goes to the log only.
const char* const Duplicate_Text = "Name already exists, please chose an different name.";

// The kinds' files and mode names.
struct Kind_Entry {
    const char* mode_name;
    bool catalogue;  // kind 0: the installed catalogue and the custom objects
};
// Indexed by the kind number, as Schemas is, so an entry added or moved here needs the same change
// there.
const Kind_Entry Kinds[] = {
    {"'Object Catalogue'", true},  {"'Location Data'", false},     {"'Focus Database'", false},
    {"'INDI Drivers'", false},     {"'INDI Configurator'", false}, {"'Equipment Profile'", false},
};

// The CREATE statements of each kind, in the order they run.
const std::vector<const char*> Schemas[] = {
    {"CREATE TABLE IF NOT EXISTS 'Kvx-Objects-Custom' (Cat TEXT NOT NULL, Id TEXT NOT NULL PRIMARY KEY, "
     "RA DOUBLE NOT NULL, DEC DOUBLE NOT NULL, Desc TEXT NOT NULL, V DOUBLE NOT NULL, N TEXT NOT NULL)"},
    {"CREATE TABLE IF NOT EXISTS Geographical (Profile_Name TEXT PRIMARY KEY NOT NULL UNIQUE, Latitude TEXT "
     "NOT NULL, Longitude TEXT NOT NULL, Elevation TEXT NOT NULL, Units TEXT NOT NULL)",
     "CREATE TABLE IF NOT EXISTS 'Active_Geographical' (Geographical_Profile TEXT)"},
    {"CREATE TABLE IF NOT EXISTS Focus_Profiles (Profile_Name TEXT PRIMARY KEY NOT NULL UNIQUE COLLATE "
     "NOCASE, Focus_Value INTEGER)",
     "CREATE TABLE IF NOT EXISTS Active_Focus_Profile (Profile_Current TEXT NOCASE)",
     "CREATE TABLE IF NOT EXISTS Active_Focus_Limit (Profile_Current TEXT NOCASE)",
     "CREATE TABLE IF NOT EXISTS Focus_Limits (Profile_Name TEXT PRIMARY KEY NOT NULL UNIQUE COLLATE NOCASE, "
     "Focus_Value INTEGER)"},
    {"CREATE TABLE IF NOT EXISTS 'Kvx-INDI-Drivers' (INDI_Host TEXT NOT NULL, INDI_Device_Name TEXT NOT NULL, "
     "INDI_Driver TEXT NOT NULL, INDI_Custom_Name TEXT NOT NULL)"},
    {"CREATE TABLE IF NOT EXISTS 'Kvx-INDI-Configurator' (SSH_Encrypted_Pass)"},
    {"CREATE TABLE IF NOT EXISTS 'Equipment' (Profile_Name TEXT PRIMARY KEY NOT NULL, Focal_Length DOUBLE NOT "
     "NULL, Aperture DOUBLE NOT NULL, Reducer DOUBLE, Barlow DOUBLE)",
     "CREATE TABLE IF NOT EXISTS 'Active_Equipment' (Profile_Name TEXT)"},
};

}  // namespace

// Relative to the program's own folder, so the working directory the program was started from does
// not matter.
std::string Kvx_Database::Catalogue_Folder() { return Executable_Folder() + "/../db/"; }

// main_db is the file most statements are meant for: the installed catalogue for kind 0, the
// settings file for the others. second_db holds the custom objects for kind 0; for the other kinds
// its name is empty, which SQLite opens as a private temporary database, so both handles are open
// whichever kind was asked for.
Kvx_Database::Kvx_Database(unsigned kind) {
    const std::string catalogue_folder = Catalogue_Folder();
    std::cerr << "---->>> " << catalogue_folder << "\n";
    // Must come before Kinds and Schemas are indexed. It uses Throw_Error because Report_Error
    // would quote mode_name, which is not set yet.
    if (kind > Equipment_Profile) Throw_Error("Invalid database engine");

    const Kind_Entry& entry = Kinds[kind];
    // Set before the first call that can fail, since Report_Error puts it into each message.
    mode_name = entry.mode_name;
    const std::string first = entry.catalogue ? catalogue_folder + Catalogue_File : Config_Dir() + Settings_File;
    const std::string second = entry.catalogue ? Config_Dir() + Custom_Objects_File : std::string();
    Log_Line(std::string(Tag) + "Database path is: " + first, 37);

    // A constructor that throws does not get its destructor run, so the handler below has to close
    // whatever was opened by then.
    try {
        const int init = sqlite3_initialize();
        if (init != SQLITE_OK) Report_Error("Initialisation error", init, true);

        // The installed catalogue is only read: a missing file is an error,
        // not a new empty catalogue in the program's folder. An instance is
        // never shared between threads, so its connection goes without
        // SQLite's own lock, which every value read of a listing's thousands
        // of rows would otherwise take and give back.
        // A first start has no settings folder yet: it is made, as the
        // files there are.
        try {
            Ensure_Settings_Folder();
        } catch (const std::exception& e) {
            // Turns a folder failure into the same kind of message as a failed open, with the
            // reason after the colon and SQLITE_CANTOPEN as the code.
            Report_Error(std::string("Can't open database: ") + e.what(), SQLITE_CANTOPEN, true);
        }
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        if (entry.catalogue) {
            flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
        } else {
            Make_Private_File(first);
        }
        int result = sqlite3_open_v2(first.c_str(), &main_db, flags, nullptr);
        // SQLite normally hands back a handle even when opening fails. It is still owned here, and
        // the handler below closes it.
        if (result != SQLITE_OK) Report_Error("Can't open database", result, true);

        if (!second.empty()) Make_Private_File(second);
        result = sqlite3_open_v2(second.c_str(), &second_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
        if (result != SQLITE_OK) Report_Error("Can't open database", result, true);

        // A lock held by another connection is waited for up to this long before SQLITE_BUSY is
        // returned. It is set before Create_Tables, the first work that may meet such a lock.
        sqlite3_busy_timeout(main_db, Busy_Timeout_Ms);
        sqlite3_busy_timeout(second_db, Busy_Timeout_Ms);
        Create_Tables(kind);
    } catch (...) {
        // Closing a null handle does nothing, so this is right however far the opening got.
        sqlite3_close(main_db);
        sqlite3_close(second_db);
        main_db = nullptr;
        second_db = nullptr;
        throw;
    }
}

Kvx_Database::~Kvx_Database() {
    // sqlite3_close refuses while a statement is still open; Try_Statement finalises each of its
    // own before it returns, so none is left here.
    sqlite3_close(main_db);
    sqlite3_close(second_db);
}

// Kind 0 creates its table in second_db because its main_db is opened read-only. The statements
// run at each opening, and IF NOT EXISTS leaves a table that is already there as it is: a column
// changed in Schemas does not reach existing files.
void Kvx_Database::Create_Tables(unsigned kind) {
    sqlite3* db = kind == Object_Catalogue ? second_db : main_db;
    for (const char* sql : Schemas[kind]) Run_Statement(db, sql, {}, nullptr, true);
}

// ---- Statements.

Kvx_Database::Outcome Kvx_Database::Try_Statement(sqlite3* db, const char* sql,
                                                  std::initializer_list<Value> values, Row_Reader reader) {
    // SQLite failures are returned, not thrown, so that Replace_Active_Row can roll back before it
    // reports. Code 0 means success. An exception from a row reader still passes through to the
    // caller.
    Outcome outcome;
    sqlite3_stmt* raw = nullptr;
    // The text is read up to its zero byte, and only its first statement is compiled: the null
    // last argument drops the rest. Several statements need several calls, as in Create_Tables.
    int result = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    // Finalises the statement on each way out, including an exception thrown by a reader.
    // Finalising null, as after a failed prepare, does nothing.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    if (result != SQLITE_OK) {
        // The low byte of an extended result code is its primary code: 1555, a primary key
        // violation, gives 19, SQLITE_CONSTRAINT, which Report_Error compares with.
        outcome.code = result & 0xFF;
        outcome.message = sqlite3_errmsg(db);
        return outcome;
    }
    // SQLite numbers parameters from 1, so the values must be listed in the order of the
    // statement's parameters.
    int position = 1;
    for (const Value& value : values) {
        const std::string& text = *value.text;
        // Numbers are bound as text too, and the column's type converts them: in a DOUBLE column
        // "1000" is stored as a real and reads back as "1000.0", while "NONE" stays text. The
        // explicit size keeps zero bytes inside a value, and SQLITE_TRANSIENT makes SQLite take
        // its own copy.
        result = value.blob ? sqlite3_bind_blob64(raw, position, text.data(), text.size(), SQLITE_TRANSIENT)
                            : sqlite3_bind_text64(raw, position, text.data(), text.size(), SQLITE_TRANSIENT,
                                                  SQLITE_UTF8);
        if (result != SQLITE_OK) {
            outcome.code = result & 0xFF;
            outcome.message = sqlite3_errmsg(db);
            return outcome;
        }
        ++position;
    }

    // Kept outside the loop so that the strings' memory is reused from row to row. A reader must
    // therefore copy what it wants to keep, as the next row overwrites these values.
    std::vector<std::string> row;
    std::vector<const char*> names;
    while ((result = sqlite3_step(raw)) == SQLITE_ROW) {
        // Without a reader the rows are still stepped through, so the statement runs to its end
        // and a late error is seen.
        if (reader == nullptr) continue;
        const int count = sqlite3_column_count(raw);
        row.resize(static_cast<size_t>(count));
        // A statement's column names stay as they are from row to row.
        if (names.size() != static_cast<size_t>(count)) {
            names.resize(static_cast<size_t>(count));
            for (int c = 0; c < count; ++c) {
                const char* name = sqlite3_column_name(raw, c);
                // SQLite returns null for a name when it runs out of memory; the readers compare
                // names as C strings and need a real one.
                names[size_t(c)] = name != nullptr ? name : "";
            }
        }
        for (int c = 0; c < count; ++c) {
            // Values are read with their full length, so bytes after a zero
            // byte are kept; an SQL NULL reads as an empty text.
            const void* bytes = sqlite3_column_type(raw, c) == SQLITE_BLOB
                                    ? sqlite3_column_blob(raw, c)
                                    : static_cast<const void*>(sqlite3_column_text(raw, c));
            // Asked for after the text or blob call, since fetching a number as text converts it
            // and the length must be that of the converted form.
            const int length = sqlite3_column_bytes(raw, c);
            row[size_t(c)].assign(bytes != nullptr ? static_cast<const char*>(bytes) : "",
                                  bytes != nullptr ? size_t(length) : 0);
        }
        (this->*reader)(count, row.data(), names.data());
    }
    // The loop ends on anything but a row, so only SQLITE_DONE means that the statement finished.
    if (result != SQLITE_DONE) {
        outcome.code = result & 0xFF;
        outcome.message = sqlite3_errmsg(db);
    }
    return outcome;
}

void Kvx_Database::Run_Statement(sqlite3* db, const char* sql, std::initializer_list<Value> values,
                                 Row_Reader reader, bool blank_lines) {
    const Outcome outcome = Try_Statement(db, sql, values, reader);
    // Throws on failure, so a caller that goes on after Run_Statement knows the statement
    // succeeded.
    if (outcome.code != 0) Report_Error(outcome.message, outcome.code, blank_lines);
}

// Swaps the content of an "active" table for one row inside a transaction, so a failure between
// the delete and the insert cannot leave the table empty.
void Kvx_Database::Replace_Active_Row(const char* delete_sql, const char* insert_sql, Value value) {
    // IMMEDIATE takes the write lock now, so waiting for another writer happens before anything is
    // changed. A failure here may throw at once, as there is no transaction to undo.
    Run_Statement(main_db, "BEGIN IMMEDIATE", {}, nullptr);
    Outcome outcome = Try_Statement(main_db, delete_sql, {}, nullptr);
    // Each step runs only if the one before succeeded, so outcome holds the first failure.
    if (outcome.code == 0) outcome = Try_Statement(main_db, insert_sql, {value}, nullptr);
    if (outcome.code == 0) outcome = Try_Statement(main_db, "COMMIT", {}, nullptr);
    // A failed COMMIT comes here too, as a busy database can leave the transaction open.
    if (outcome.code != 0) {
        // The table keeps the row it had.
        Try_Statement(main_db, "ROLLBACK", {}, nullptr);
        // Reported after the rollback because this throws; outcome still carries the message of
        // the step that failed.
        Report_Error(outcome.message, outcome.code, true);
    }
}

// The slots tell the row readers where to put their values, and a null slot means its column is
// skipped. A slot left set would let a later statement's rows be written through an earlier
// operation's pointer.
void Kvx_Database::Clear_Slots() {
    out_rows = nullptr;
    out_equipment = nullptr;
    out_constellation = nullptr;
    out_latitude = nullptr;
    out_longitude = nullptr;
    out_elevation = nullptr;
    out_units = nullptr;
    out_found = nullptr;
    out_focus_values = nullptr;
    out_focus_names = nullptr;
    out_focus_current = nullptr;
    out_indi_custom_name = nullptr;
    out_ssh_password = nullptr;
    out_active_equipment = nullptr;
    out_active_location = nullptr;
    out_indi_devices = nullptr;
    out_indi_drivers = nullptr;
    out_indi_custom_names = nullptr;
}

// ---- Errors.

void Kvx_Database::Throw_Error(const std::string& text) const {
    Log_Line(std::string(Tag) + "Database error: " + text, 31);
    throw std::runtime_error(text);
}

void Kvx_Database::Report_Error(const std::string& text, int code, bool blank_lines) const {
    const std::string name = Result_Code_Name(code);
    // Logged before the constraint case below replaces the text.
    Log_Line(std::string(Tag) + "Database error: " + text + " ( " + name + " ) - DB Mode is: " + mode_name, 31);
    if (code == SQLITE_CONSTRAINT) throw std::runtime_error(Duplicate_Text);
    // Reads, for example, "Can't open database ( SQLITE_CANTOPEN )", then a blank line or a space,
    // then the mode.
    throw std::runtime_error(text + " ( " + name + " )" + (blank_lines ? "\n\n" : " ") + "Database mode was " +
                             mode_name);
}

std::string Kvx_Database::Result_Code_Name(int code) {
    static const char* const names[] = {
        "SQLITE_ERROR",    "SQLITE_INTERNAL", "SQLITE_PERM",     "SQLITE_ABORT",  "SQLITE_BUSY",
        "SQLITE_LOCKED",   "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT", "SQLITE_IOERR",
        "SQLITE_CORRUPT",  "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN", "SQLITE_PROTOCOL",
        "SQLITE_EMPTY",    "SQLITE_SCHEMA",   "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT", "SQLITE_MISMATCH",
        "SQLITE_MISUSE",   "SQLITE_NOLFS",    "SQLITE_AUTH",     "SQLITE_FORMAT", "SQLITE_RANGE",
        "SQLITE_NOTADB",   "SQLITE_NOTICE",   "SQLITE_WARNING",
    };
    // The table starts at code 1, so 14 is names[13], SQLITE_CANTOPEN. It knows primary codes
    // only; an extended one gives "Unknown Error".
    if (code >= 1 && code <= 28) return names[code - 1];
    if (code == 100) return "SQLITE_ROW";
    if (code == 101) return "SQLITE_DONE";
    return "Unknown Error";
}

std::string Kvx_Database::Number_Text(double value) {
    // A stream's default format keeps six significant digits: 0.1234567 becomes "0.123457" and
    // 1234567.0 becomes "1.23457e+06".
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string Kvx_Database::Number_Text(int value) { return std::to_string(value); }

// ---- Row readers.

void Kvx_Database::On_Row_Object(int count, const std::string* values, const char* const* names) {
    // The password row is told apart by its column name and never reaches out_rows.
    if (count > 0 && std::strcmp(names[0], "SSH_Encrypted_Pass") == 0) {
        if (out_ssh_password != nullptr) *out_ssh_password = values[0];
        return;
    }
    if (out_rows == nullptr && out_constellation == nullptr) return;
    for (int c = 0; c < count; ++c) {
        const char* name = names[c];
        // Matches exactly "n1" to "n6". The tests run left to right and stop at the first
        // mismatch, so a shorter name is not read past its end.
        const bool common_name = name[0] == 'n' && name[1] >= '1' && name[1] <= '6' && name[2] == '\0';
        if (common_name) {
            // Empty common names are left out while other columns are added even when empty, so
            // the number of entries per object varies.
            if (out_rows != nullptr && !values[c].empty()) out_rows->push_back(values[c]);
            continue;
        }
        if (std::strcmp(name, "constellation") == 0 && out_constellation != nullptr) {
            // The conversion by the C library's locale gives an empty string when it fails; the
            // text is then read as UTF-8.
            wxString wide(values[c].c_str(), wxConvLibc);
            if (wide.empty() && !values[c].empty()) wide = wxString::FromUTF8(values[c]);
            *out_constellation = wide;
        }
        if (out_rows != nullptr) out_rows->push_back(values[c]);
    }
}

void Kvx_Database::On_Row_Location(int count, const std::string* values, const char* const* names) {
    // Columns are matched by name, so one reader serves both the profile table and the
    // active-profile table, in any column order.
    for (int c = 0; c < count; ++c) {
        const std::string name = names[c];
        if (name == "Profile_Name") {
            if (out_rows != nullptr) out_rows->push_back(values[c]);
        } else if (name == "Latitude") {
            // lexical_cast takes the whole text or throws, also for an empty one; the exception
            // ends the listing at this row.
            if (out_latitude != nullptr) *out_latitude = boost::lexical_cast<double>(values[c]);
        } else if (name == "Longitude") {
            if (out_longitude != nullptr) *out_longitude = boost::lexical_cast<double>(values[c]);
        } else if (name == "Elevation") {
            if (out_elevation != nullptr) *out_elevation = boost::lexical_cast<int>(values[c]);
        } else if (name == "Units") {
            if (out_units != nullptr) *out_units = boost::lexical_cast<int>(values[c]);
        } else if (name == "Geographical_Profile") {
            if (out_active_location != nullptr) *out_active_location = values[c];
        }
    }
    // Written only when a row arrives, so the caller must set it beforehand to tell "not found"
    // from "found".
    if (out_found != nullptr) *out_found = count;
}

void Kvx_Database::On_Row_Focus(int count, const std::string* values, const char* const* names) {
    for (int c = 0; c < count; ++c) {
        const std::string name = names[c];
        if (name == "Profile_Name") {
            if (out_focus_names != nullptr) out_focus_names->push_back(values[c]);
        } else if (name == "Focus_Value") {
            // Filled in step with out_focus_names: when both slots are set and both columns
            // selected, equal indexes belong to the same profile.
            if (out_focus_values != nullptr) out_focus_values->push_back(boost::lexical_cast<int>(values[c]));
        } else if (name == "Profile_Current") {
            if (out_focus_current != nullptr) *out_focus_current = values[c];
        }
    }
}

void Kvx_Database::On_Row_INDI_Driver(int count, const std::string* values, const char* const* names) {
    for (int c = 0; c < count; ++c) {
        const std::string name = names[c];
        if (name == "INDI_Device_Name") {
            if (out_indi_devices != nullptr) out_indi_devices->push_back(values[c]);
        } else if (name == "INDI_Driver") {
            if (out_indi_drivers != nullptr) out_indi_drivers->push_back(values[c]);
        } else if (name == "INDI_Custom_Name") {
            // The list slot takes precedence; the single slot is used only without it and ends up
            // with the last row's name.
            if (out_indi_custom_names != nullptr)
                out_indi_custom_names->push_back(values[c]);
            else if (out_indi_custom_name != nullptr)
                *out_indi_custom_name = values[c];
        }
    }
}

void Kvx_Database::On_Row_Equipment(int count, const std::string* values, const char* const*) {
    if (out_equipment == nullptr) return;
    // The rows are laid end to end, empty values included, so the stride stays even: with all five
    // columns selected the third profile starts at index 10.
    for (int c = 0; c < count; ++c) out_equipment->push_back(values[c]);
}

void Kvx_Database::On_Row_Active_Equipment(int count, const std::string* values, const char* const*) {
    // An empty table leaves the caller's string untouched.
    if (count > 0 && out_active_equipment != nullptr) *out_active_equipment = values[0];
}
