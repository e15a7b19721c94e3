// The camera profile database: its schema and the migration of older files,
// the statements of every operation, and how stored numbers are read back.

#include "profiles/profiles_db.h"

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "capture/capture_state.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/settings.h"

namespace {

const char* const Tag = "[PROFILE_DATABASE] ";
// NOCASE applies to uniqueness and to every WHERE on the name, so "Night" and "night" are one
// profile. It folds ASCII letters only. NOT NULL is spelt out because SQLite otherwise accepts
// NULL in a text primary key.
const char* const Key_Definition = "(PROFILE_NAME TEXT PRIMARY KEY NOT NULL UNIQUE COLLATE NOCASE)";

// A group of columns: its name and the columns it has after the name.
enum Group_Shape { Range_Group, Flag_Group, Pair_Group };  // 5, 3 or 2 columns
// One stored control. The shape decides how many columns it takes, and so how many values a writer
// must supply and a reader gets back for it.
struct Group {
    const char* name;
    Group_Shape shape;
};

// A shape takes the first 5, 3 or 2 of these, so the order is part of the layout: the flag shape
// ends at _SUPT and the pair shape at _ID. The writers push their values in this same order.
const char* const Range_Suffixes[] = {"_VALUE", "_ID", "_SUPT", "_MIN", "_MAX"};

// {"GAIN", Flag_Group} would give GAIN_VALUE, GAIN_ID, GAIN_SUPT; with Range_Group, GAIN_MIN and
// GAIN_MAX follow.
std::vector<std::string> Columns_Of(const Group& group) {
    const int count = group.shape == Range_Group ? 5 : group.shape == Flag_Group ? 3 : 2;
    std::vector<std::string> columns;
    for (int i = 0; i < count; ++i) columns.push_back(std::string(group.name) + Range_Suffixes[i]);
    return columns;
}

// Strings the groups' columns together in the order given. For the readers this order is also the
// order of the values they return.
std::vector<std::string> Columns_Of(std::initializer_list<Group> groups) {
    std::vector<std::string> columns;
    for (const Group& group : groups)
        for (std::string& column : Columns_Of(group)) columns.push_back(std::move(column));
    return columns;
}

// The camera table, in the order of its columns in a new file.
const Group Camera_Groups[] = {
    {"EXPOSURE", Range_Group},      {"GAIN", Range_Group},        {"GAMMA", Range_Group},
    {"BRIGHTNESS", Range_Group},    {"CONTRAST", Range_Group},    {"SHARPNESS", Range_Group},
    {"SATURATION", Range_Group},    {"HUE", Range_Group},         {"BLACK_LEVEL", Range_Group},
    {"WB_GENERAL", Range_Group},    {"WB_RED", Range_Group},      {"WB_GREEN", Range_Group},
    {"WB_BLUE", Range_Group},       {"AUTO_EXPOSURE", Flag_Group}, {"AUTO_GAIN", Flag_Group},
    {"AUTO_WB", Flag_Group},
};
// Generic control numbers of the camera table's groups, in its order.
const int Camera_Numbers[] = {3, 4, 5, 6, 7, 8, 10, 9, 15, 14, 11, 12, 13, 46, 45, 47};

// The functions table. The 16-bit transform is spelt as files have always held it.
const Group Function_Groups[] = {
    {"GREYSCALE_TRANSFORM", Flag_Group},   {"BIT_MAPPING", Flag_Group},
    {"USB_BANDWIDTH", Flag_Group},         {"USB_SPEED", Flag_Group},
    {"DEBAYER_ALGORITHM", Flag_Group},     {"DEBAYER_MODE", Flag_Group},
    {"BAYER_PATTERN", Flag_Group},         {"SOFTWARE_CTRL_ACTIVE", Pair_Group},
    {"SOFTWARE_CTRL_SAVE", Pair_Group},    {"SOFTWARE_CTRL_GAIN", Pair_Group},
    {"SOFTWARE_CTRL_GAMMA", Pair_Group},   {"SOFTWARE_CTRL_BRIGHTNESS", Pair_Group},
    {"SOFTWARE_CTRL_CONTRAST", Pair_Group}, {"FLIP", Flag_Group},
    {"BIN16_TRAMSFORM", Flag_Group},       {"BIN16_BRIGHT", Flag_Group},
    {"BIN16_COEF", Flag_Group},            {"PREVIEW_PERFORMANCE", Pair_Group},
};

// The separator goes before each part but the first, so an empty list gives an empty text and a
// single part stands alone.
std::string Join(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : separator) + parts[i];
    return text;
}

// "UPDATE table SET a = ?, b = ? WHERE PROFILE_NAME = ?"
std::string Update_Statement(const char* table, const std::vector<std::string>& columns) {
    // Table and column names cannot be bound as parameters, so they are written into the SQL and
    // must come from the constants here. The values are bound in column order, with the profile
    // name last for the WHERE.
    std::vector<std::string> sets;
    for (const std::string& column : columns) sets.push_back(column + " = ?");
    return std::string("UPDATE ") + table + " SET " + Join(sets, ", ") + " WHERE PROFILE_NAME = ?";
}

// A stored number as the control holds it; empty when the column is NULL,
// holds a text without a leading number, or a number the control cannot
// hold. A text is read as far as it is a decimal integer ("123.5" gives 123).
Profile_Value Stored_Number(sqlite3_stmt* statement, int column, bool wide) {
    // A wide control may use the full 64 bits; any other must fit 32 bits, which lets callers
    // narrow the result without a further check.
    const int64_t low = wide ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int32_t>::min();
    const int64_t high = wide ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL:
            return std::nullopt;
        case SQLITE_INTEGER:
            value = sqlite3_column_int64(statement, column);
            break;
        case SQLITE_FLOAT: {
            // The fraction goes before the range test, so 2147483647.9 still fits a 32-bit control
            // as 2147483647. The test is written as a negated "inside" because a NaN fails both
            // comparisons and is refused that way.
            const double number = std::trunc(sqlite3_column_double(statement, column));
            if (!(number >= double(low) && number <= double(high))) return std::nullopt;
            value = static_cast<int64_t>(number);
            break;
        }
        default: {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            if (text == nullptr) return std::nullopt;
            char* end = nullptr;
            // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE
            // would otherwise reject a good number.
            errno = 0;
            const long long parsed = std::strtoll(text, &end, 10);
            // An unmoved end pointer means no digits were found, as in "abc"; without this test
            // such a text would read as 0.
            if (end == text || errno == ERANGE) return std::nullopt;
            value = parsed;
        }
    }
    // Catches integers and texts that fit 64 bits but not the control, such as 3000000000 in a
    // 32-bit one.
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::string Column_Text(sqlite3_stmt* statement, int column) {
    // The text is fetched before its length, so that the byte count belongs to the UTF-8 form. It
    // is copied because SQLite's pointer does not outlive the next step or the end of the
    // statement. NULL becomes an empty string, so callers that must tell the two apart test the
    // column type first.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text != nullptr ? std::string(text, size_t(sqlite3_column_bytes(statement, column))) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening

profiles_db::profiles_db() {
    // If any step here throws, the destructor does not run, so each failure path after the opening
    // has to close the connection itself.
    const std::string path = Config_Dir() + File_Name;
    if (sqlite3_initialize() != SQLITE_OK) Throw_Error("Unable to initialise the database engine");
    // A first start has no settings folder yet: it is made, as the file is.
    try {
        Ensure_Settings_Folder();
    } catch (const std::exception& e) {
        // Rethrown through Throw_Error so that a folder failure is logged and reported like any
        // other database error.
        Throw_Error(std::string("Unable to open the database: ") + e.what());
    }
    // The settings folder's files are its owner's alone, as the other
    // databases there are.
    Make_Private_File(path);
    if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it must still be
        // closed.
        sqlite3_close(connection);
        connection = nullptr;
        Throw_Error("Unable to open the database");
    }
    sqlite3_extended_result_codes(connection, 1);
    // Set before the first statement, so that creating tables and columns also waits for a lock
    // held by another connection instead of failing at once.
    sqlite3_busy_timeout(connection, Busy_Timeout_Ms);
    try {
        // The tables must exist before columns are added: on a missing table the probe in
        // Add_Column fails, and so would the ALTER TABLE after it.
        Create_Tables();
        // New and older files take the same path: a new table starts with its key alone and
        // receives its columns here, while an older one gains just those it lacks. Existing
        // columns are skipped, so an interrupted run is completed at the next opening. Statements
        // address columns by name, so their position in an older file does not matter.
        for (const char* column : {"CAMERA_NAME TEXT", "PIXEL_FORMAT TEXT", "WIDTH INT", "HEIGHT INT"})
            Add_Column(column, Primary_Table);
        for (const Group& group : Camera_Groups)
            for (const std::string& column : Columns_Of(group)) Add_Column(column + " INT", Camera_Table);
        for (const Group& group : Function_Groups)
            for (const std::string& column : Columns_Of(group)) Add_Column(column + " INT", Functions_Table);
    } catch (...) {
        // Closes the half-prepared connection, then passes the original exception on unchanged.
        sqlite3_close(connection);
        connection = nullptr;
        throw;
    }
    open = true;
}

profiles_db::~profiles_db() {
    if (connection != nullptr) Close();
}

// sqlite3_close refuses with SQLITE_BUSY while a statement is unfinished and leaves the connection
// usable; the pointer is then kept so that Close can be tried again. The open flag drops either
// way. Closing a second time after success is a no-op in SQLite, and Run refuses work once the
// pointer is null.
int profiles_db::Close() {
    const int result = sqlite3_close(connection);
    if (result == SQLITE_OK) connection = nullptr;
    open = false;
    return result;
}

// Creates tables with their key column only; the constructor adds the rest. The current profile
// has a table of its own, with its own key column, so it takes no part in the statements run over
// the three profile tables.
void profiles_db::Create_Tables() {
    for (const char* table : {Primary_Table, Camera_Table, Functions_Table})
        Execute(std::string("CREATE TABLE IF NOT EXISTS ") + table + Key_Definition, {});
    Execute(std::string("CREATE TABLE IF NOT EXISTS ") + Current_Table +
                "(PROFILE_CURRENT TEXT PRIMARY KEY NOT NULL UNIQUE COLLATE NOCASE)",
            {});
}

void profiles_db::Add_Column(const std::string& definition, const char* table) {
    // The type word reads as a column alias, so the probe compiles exactly
    // when the column exists; it is never run.
    const std::string probe = "SELECT " + definition + " FROM " + table;
    sqlite3_stmt* statement = nullptr;
    // For "WIDTH INT" the probe selects WIDTH under the name INT. Finalizing is right on both
    // outcomes, as a failed prepare leaves a null statement, which SQLite ignores.
    const int result = sqlite3_prepare_v2(connection, probe.c_str(), -1, &statement, nullptr);
    sqlite3_finalize(statement);
    if (result == SQLITE_OK) return;
    // Reached on any probe failure, not just a missing column; another problem then surfaces as
    // the error of this statement.
    Execute(std::string("ALTER TABLE ") + table + " ADD COLUMN " + definition, {});
}

// ---------------------------------------------------------------------------
// Statements

profiles_db::Bound profiles_db::Scaled(double value) {
    // A stream prints six significant digits by default, which removes float noise: a gain of 1.1f
    // times 100 is about 110.000002 and becomes "110". The INT column's affinity turns that text
    // back into a number when it is stored.
    std::ostringstream text;
    text << value;
    return {Bound::Kind::Number_Text, text.str(), 0};
}

// Prepares, binds and steps one statement, calling on_row for each result row. Returns 0 on
// success, otherwise the extended SQLite code with its message in error. Database errors are
// returned rather than thrown, which lets the Transaction destructor use it; Execute and the
// readers turn them into exceptions.
template <class Row>
int profiles_db::Run(const std::string& sql, const std::vector<Bound>& values, Row&& on_row, std::string& error) {
    if (connection == nullptr) {
        error = "The database is closed";
        return SQLITE_MISUSE;
    }
    sqlite3_stmt* raw = nullptr;
    int result = sqlite3_prepare_v2(connection, sql.c_str(), -1, &raw, nullptr);
    // Finalizes the statement on every way out, including an exception from on_row. A statement
    // left open would make Close fail.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    if (result != SQLITE_OK) {
        error = sqlite3_errmsg(connection);
        return sqlite3_extended_errcode(connection);
    }
    for (size_t i = 0; i < values.size() && result == SQLITE_OK; ++i) {
        const Bound& value = values[i];
        // SQLite counts parameters from 1. Text is passed with its length and SQLITE_TRANSIENT, so
        // SQLite makes its own copy.
        const int position = static_cast<int>(i) + 1;
        if (value.kind == Bound::Kind::Integer)
            result = sqlite3_bind_int64(raw, position, value.integer);
        else
            result = sqlite3_bind_text64(raw, position, value.text.data(), value.text.size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
    }
    // Entered with SQLITE_OK once the binding has succeeded. A failed bind skips the loop and is
    // reported below like a failed step.
    while (result == SQLITE_OK || result == SQLITE_ROW) {
        result = sqlite3_step(raw);
        if (result == SQLITE_ROW) on_row(raw);
    }
    if (result == SQLITE_DONE) return 0;
    // Read while the statement is still alive, since a later call on the connection may replace
    // the message.
    error = sqlite3_errmsg(connection);
    return sqlite3_extended_errcode(connection);
}

void profiles_db::Execute(const std::string& sql, const std::vector<Bound>& values, bool duplicate_text) {
    std::string error;
    // Result rows, if any, are dropped; statements whose rows matter go through Run.
    const int code = Run(sql, values, [](sqlite3_stmt*) {}, error);
    if (code == 0) return;
    // A name already taken, in any letter case, breaks the key's uniqueness.
    if (duplicate_text && (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE))
        Throw_Error(Duplicate_Text);
    // Other failures carry SQLite's own message, and so does a key clash when the caller did not
    // ask for the duplicate text.
    Throw_Error(error);
}

// Runs one statement on each profile table, with "%T" standing for the table name. The transaction
// gives a profile its row in all three tables or in none: if the second insert throws, the first
// is rolled back as the transaction goes out of scope.
void profiles_db::In_Profile_Tables(const std::string& statement, const std::vector<Bound>& values,
                                    bool duplicate_text) {
    Transaction transaction(*this);
    for (const char* table : {Primary_Table, Camera_Table, Functions_Table}) {
        std::string sql = statement;
        // Replaces the first "%T" only. A statement without one makes replace throw
        // std::out_of_range.
        sql.replace(sql.find("%T"), 2, table);
        Execute(sql, values, duplicate_text);
    }
    transaction.Commit();
}

// IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and not
// halfway through the changes. If BEGIN fails the constructor throws and no ROLLBACK follows.
// SQLite does not nest BEGIN, so two of these must not overlap on one connection.
profiles_db::Transaction::Transaction(profiles_db& db) : db_(db) { db_.Execute("BEGIN IMMEDIATE", {}); }

// Rolls back unless Commit succeeded. It uses Run and drops the error, because an exception
// leaving a destructor, perhaps during another exception, would end the program.
profiles_db::Transaction::~Transaction() {
    if (!open_) return;
    std::string error;
    db_.Run("ROLLBACK", {}, [](sqlite3_stmt*) {}, error);
}

void profiles_db::Transaction::Commit() {
    db_.Execute("COMMIT", {});
    // Cleared after COMMIT has succeeded; if COMMIT throws, the destructor still rolls back.
    open_ = false;
}

// Does not return. The log line gets the tag and prefix, while the exception carries the bare
// text.
void profiles_db::Throw_Error(const std::string& text) {
    Log_Line(std::string(Tag) + "Database error: " + text, 31);
    throw std::runtime_error(text);
}

// ---------------------------------------------------------------------------
// Profiles and the current profile

void profiles_db::Add_Profile(const std::string& name) {
    // Stores the name alone. The other columns stay NULL until the Update functions fill them, and
    // those need this row to exist.
    In_Profile_Tables("INSERT INTO %T (PROFILE_NAME) VALUES (?)", {Text(name)}, true);
}

// The new name is bound first because SET stands before WHERE. Changing just the letter case of a
// name is allowed, as a row does not clash with itself. The current-profile table is not touched
// here.
void profiles_db::Rename_Profile(const std::string& old_name, const std::string& new_name) {
    In_Profile_Tables("UPDATE %T SET PROFILE_NAME = ? WHERE PROFILE_NAME = ?", {Text(new_name), Text(old_name)},
                      true);
}

void profiles_db::Delete_Profile(const std::string& name) {
    // An unknown name matches no row and is not an error.
    In_Profile_Tables("DELETE FROM %T WHERE PROFILE_NAME = ?", {Text(name)}, false);
}

void profiles_db::Set_Current_Profile(const std::string& name) {
    // Deleting and inserting in one transaction keeps the table at a single row, and other
    // connections see either the old name or the new one, not an empty table. The name is not
    // compared with the stored profiles.
    Transaction transaction(*this);
    Execute(std::string("DELETE FROM ") + Current_Table, {});
    Execute(std::string("INSERT INTO ") + Current_Table + " (PROFILE_CURRENT) VALUES (?)", {Text(name)});
    transaction.Commit();
}

// The member is overwritten only when a row is found, so with an empty table the value it already
// held is returned.
std::string profiles_db::Get_Current_Profile() {
    std::string error;
    const int code = Run(std::string("SELECT PROFILE_CURRENT FROM ") + Current_Table, {},
                         [&](sqlite3_stmt* row) {
                             if (sqlite3_column_type(row, 0) != SQLITE_NULL) current_name = Column_Text(row, 0);
                         },
                         error);
    if (code != 0) Throw_Error(error);
    return current_name;
}

// Appends to the caller's list without clearing it. There is no ORDER BY, so callers should not
// rely on the order.
void profiles_db::Get_Profile_Names(std::vector<std::string>& names) {
    std::string error;
    const int code = Run(std::string("SELECT PROFILE_NAME FROM ") + Primary_Table, {},
                         [&](sqlite3_stmt* row) { names.push_back(Column_Text(row, 0)); }, error);
    if (code != 0) Throw_Error(error);
}

void profiles_db::Get_Primary(std::string& camera_name, std::string& pixel_format, int32_t& width,
                              int32_t& height, const std::string& name) {
    // The outputs change only where a usable value is stored. With an unknown profile, a NULL
    // column or an unreadable size, the caller's own values remain and serve as defaults.
    std::string error;
    const int code = Run(std::string("SELECT CAMERA_NAME, PIXEL_FORMAT, WIDTH, HEIGHT FROM ") + Primary_Table +
                             " WHERE PROFILE_NAME = ?",
                         {Text(name)},
                         [&](sqlite3_stmt* row) {
                             if (sqlite3_column_type(row, 0) != SQLITE_NULL) camera_name = Column_Text(row, 0);
                             if (sqlite3_column_type(row, 1) != SQLITE_NULL) pixel_format = Column_Text(row, 1);
                             if (Profile_Value w = Stored_Number(row, 2, false)) width = int32_t(*w);
                             if (Profile_Value h = Stored_Number(row, 3, false)) height = int32_t(*h);
                         },
                         error);
    if (code != 0) Throw_Error(error);
}

// ---------------------------------------------------------------------------
// Value readers

void profiles_db::Read_Values(const char* table, const std::vector<std::string>& columns, bool wide,
                              Profile_Values& values, const std::string& name) {
    // Appends one entry per column, in column order, to whatever the list already holds. An
    // unknown profile has no row and adds nothing, so a caller must check the size before using
    // positions.
    std::string error;
    const int code =
        Run("SELECT " + Join(columns, ", ") + " FROM " + table + " WHERE PROFILE_NAME = ?", {Text(name)},
            [&](sqlite3_stmt* row) {
                for (int c = 0; c < int(columns.size()); ++c) {
                    Profile_Value value = Stored_Number(row, c, wide);
                    // A NULL column and an unusable value both come back empty; only the second is
                    // worth a log line, since NULL is normal for a profile not yet filled.
                    if (!value && sqlite3_column_type(row, c) != SQLITE_NULL)
                        Log_Line(std::string(Tag) + "Stored value not usable: " + columns[size_t(c)], 35);
                    // An empty value is pushed too, otherwise every later value would move to the
                    // wrong position.
                    values.push_back(value);
                }
            },
            error);
    if (code != 0) Throw_Error(error);
}

// Adds nine entries: value, number and support flag for exposure, gain and white balance in turn.
void profiles_db::Get_Auto_Values(Profile_Values& values, const std::string& name) {
    Read_Values(Camera_Table,
                Columns_Of({{"AUTO_EXPOSURE", Flag_Group}, {"AUTO_GAIN", Flag_Group}, {"AUTO_WB", Flag_Group}}),
                false, values, name);
}

// The one reader that asks for 64-bit values. It adds five entries: value, number, support flag,
// minimum and maximum.
void profiles_db::Get_Exposure_Values(Profile_Values& values, const std::string& name) {
    Read_Values(Camera_Table, Columns_Of({{"EXPOSURE", Range_Group}}), true, values, name);
}

// Adds 60 entries, five for each of twelve groups. The order is this list's own and differs from
// the table's: BLACK_LEVEL comes last, from position 55 of the added entries. Reordering the list
// changes what callers find at each position.
void profiles_db::Get_Camera_Values(Profile_Values& values, const std::string& name) {
    Read_Values(Camera_Table,
                Columns_Of({{"GAIN", Range_Group},
                            {"GAMMA", Range_Group},
                            {"BRIGHTNESS", Range_Group},
                            {"CONTRAST", Range_Group},
                            {"SHARPNESS", Range_Group},
                            {"SATURATION", Range_Group},
                            {"HUE", Range_Group},
                            {"WB_GENERAL", Range_Group},
                            {"WB_RED", Range_Group},
                            {"WB_GREEN", Range_Group},
                            {"WB_BLUE", Range_Group},
                            {"BLACK_LEVEL", Range_Group}}),
                false, values, name);
}

// Adds 33 entries, three per group, leaving out the pair-shaped groups of the same table. FLIP,
// for example, begins at position 21 of them.
void profiles_db::Get_Function_Values(Profile_Values& values, const std::string& name) {
    Read_Values(Functions_Table,
                Columns_Of({{"GREYSCALE_TRANSFORM", Flag_Group},
                            {"BIT_MAPPING", Flag_Group},
                            {"USB_BANDWIDTH", Flag_Group},
                            {"USB_SPEED", Flag_Group},
                            {"DEBAYER_ALGORITHM", Flag_Group},
                            {"DEBAYER_MODE", Flag_Group},
                            {"BAYER_PATTERN", Flag_Group},
                            {"FLIP", Flag_Group},
                            {"BIN16_TRAMSFORM", Flag_Group},
                            {"BIN16_BRIGHT", Flag_Group},
                            {"BIN16_COEF", Flag_Group}}),
                false, values, name);
}

// Adds twelve entries, a value and a number per group with no support flag; the gain value is at
// position 4 of them, still in hundredths.
void profiles_db::Get_Software_Values(Profile_Values& values, const std::string& name) {
    Read_Values(Functions_Table,
                Columns_Of({{"SOFTWARE_CTRL_ACTIVE", Pair_Group},
                            {"SOFTWARE_CTRL_SAVE", Pair_Group},
                            {"SOFTWARE_CTRL_GAIN", Pair_Group},
                            {"SOFTWARE_CTRL_GAMMA", Pair_Group},
                            {"SOFTWARE_CTRL_BRIGHTNESS", Pair_Group},
                            {"SOFTWARE_CTRL_CONTRAST", Pair_Group}}),
                false, values, name);
}

// Adds two entries, the level and its control number.
void profiles_db::Get_Preview_Values(Profile_Values& values, const std::string& name) {
    Read_Values(Functions_Table, Columns_Of({{"PREVIEW_PERFORMANCE", Pair_Group}}), false, values, name);
}

// ---------------------------------------------------------------------------
// Writers

void profiles_db::Update_Primary(const std::string& camera_name, const std::string& pixel_format, int32_t width,
                                 int32_t height, const std::string& name) {
    // Like the other writers, this changes nothing and reports no error when the profile has no
    // row, so Add_Profile must come first.
    Execute(Update_Statement(Primary_Table, {"CAMERA_NAME", "PIXEL_FORMAT", "WIDTH", "HEIGHT"}),
            {Text(camera_name), Text(pixel_format), Integer(width), Integer(height), Text(name)});
}

// Builds the column list and the value list side by side from Camera_Groups and Camera_Numbers,
// then writes them in a single UPDATE. feature_flags is indexed by control number, so it must
// reach at least 47, and ranges must reach 15.
void profiles_db::Update_Camera_Values(Capture_State& state, const uint8_t* feature_flags,
                                       const Control_Range (&ranges)[Control_Range_Count],
                                       const Exposure_Limits& exposure_range, const std::string& name) {
    std::vector<std::string> columns;
    std::vector<Bound> values;
    // In the order of the last three camera groups: 46, 45, 47.
    const bool autos[] = {state.control_46_on.load(), state.control_45_on.load(), state.control_47_on.load()};
    for (size_t g = 0; g < std::size(Camera_Groups); ++g) {
        const int number = Camera_Numbers[g];
        for (std::string& column : Columns_Of(Camera_Groups[g])) columns.push_back(std::move(column));
        if (number == 3) {
            values.push_back(Integer(state.exposure.load()));
        } else if (Camera_Groups[g].shape == Flag_Group) {
            // Thirteen range groups come first, so the flag groups sit at 13 to 15 and map to
            // entries 0 to 2. Adding a range group means changing this offset.
            values.push_back(Integer(autos[g - 13] ? 1 : 0));
        } else {
            // The result is dereferenced directly, so Control_Field must know each number from 4
            // to 15.
            values.push_back(Integer(state.Control_Field(number)->load()));
        }
        // The pushes follow Range_Suffixes: value, number, support flag, then the limits for range
        // groups.
        values.push_back(Integer(number));
        values.push_back(Integer(feature_flags[number] != 0 ? 1 : 0));
        // Exposure limits come from their own argument, not from the ranges array, and its value
        // was likewise taken from state.exposure above.
        if (number == 3) {
            values.push_back(Integer(exposure_range.minimum));
            values.push_back(Integer(exposure_range.maximum));
        } else if (Camera_Groups[g].shape == Range_Group) {
            values.push_back(Integer(ranges[number].minimum));
            values.push_back(Integer(ranges[number].maximum));
        }
    }
    values.push_back(Text(name));
    Execute(Update_Statement(Camera_Table, columns), values);
}

void profiles_db::Update_Function_Values(Capture_State& state, const uint8_t* feature_flags, bool is_16bit,
                                         const std::string& name) {
    // The three debayer rows share this one flag, and the 16-bit rows depend on the image format
    // instead of a feature flag.
    const int raw_bayer = feature_flags[43] != 0 ? 1 : 0;
    const int wide = is_16bit ? 1 : 0;
    const auto flag = [&](int number) { return Integer(feature_flags[number] != 0 ? 1 : 0); };
    // Per group in the table's order: value, number and (where the group has
    // one) whether it applies to the camera.
    struct Row {
        Bound value;
        int number;
        // Must be present exactly for the flag-shaped groups and absent for the pair-shaped ones.
        std::optional<Bound> supported;
    };
    // Matched to Function_Groups by position, so both lists need the same length and order.
    // Software gain and the transform coefficient are stored in hundredths, 1.5 as 150, to suit
    // the integer readers. FLIP is marked as supported regardless of the camera's flags.
    const Row rows[] = {
        {Integer(state.greyscale.load() ? 1 : 0), 37, flag(37)},
        {Integer(state.adc_mapping.load()), 40, flag(40)},
        {Integer(state.control_values.bandwidth.load()), 1, flag(1)},
        {Integer(state.control_values.high_speed_mode.load()), 2, flag(2)},
        {Integer(state.debayer_algorithm.load()), 999009, Integer(raw_bayer)},
        {Integer(state.debayer_mode.load()), 999010, Integer(raw_bayer)},
        {Integer(state.bayer_pattern.load()), 999011, Integer(raw_bayer)},
        {Integer(state.software_controls_active.load() ? 1 : 0), 999000, std::nullopt},
        {Integer(state.software_controls_saved.load() ? 1 : 0), 999001, std::nullopt},
        {Scaled(double(state.software_gain.load()) * 100.0), 999002, std::nullopt},
        {Integer(state.software_gamma.load()), 999003, std::nullopt},
        {Integer(state.software_brightness.load()), 999004, std::nullopt},
        {Integer(state.software_contrast.load()), 999005, std::nullopt},
        {Integer(state.flip_mode.load()), 41, Integer(1)},
        {Integer(state.display_transform.load()), 999006, Integer(wide)},
        {Integer(state.brightness_16.load()), 999007, Integer(wide)},
        {Scaled(state.transform_coefficient.load() * 100.0), 999008, Integer(wide)},
        // The display-performance level, 1 (full quality) to 6.
        {Integer(state.display_quality.load()), 999012, std::nullopt},
    };
    std::vector<std::string> columns;
    std::vector<Bound> values;
    for (size_t g = 0; g < std::size(Function_Groups); ++g) {
        for (std::string& column : Columns_Of(Function_Groups[g])) columns.push_back(std::move(column));
        values.push_back(rows[g].value);
        values.push_back(Integer(rows[g].number));
        // The values must come out one per column. If a flag group lacked this one, the later
        // values would shift, the profile name would be bound to a column and the WHERE parameter
        // would stay NULL, matching no row.
        if (rows[g].supported) values.push_back(*rows[g].supported);
    }
    values.push_back(Text(name));
    Execute(Update_Statement(Functions_Table, columns), values);
}
