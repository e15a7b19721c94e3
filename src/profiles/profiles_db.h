#pragma once
// The camera profile database "kvx_profiles.db" in the settings folder. A
// profile is one row, under its name, in each of three tables: the camera's
// identity (camera name, pixel format, frame size), the camera controls and
// the program's own functions, each control stored as its value, its control
// number, whether the camera offered it and (camera controls) its range. A
// fourth table holds the name of the current profile.
//
// Each opening creates missing tables and appends missing columns, so a file
// of an older version is brought up to date in place with its rows kept.
// Names, camera names and pixel formats are always bound to their statements
// as parameters. An operation that changes several tables does so in one
// transaction: it is done in full or not at all.
//
// Stored numbers are read back with their full width: each value reader
// gives one entry per column it selects, empty where the column holds NULL,
// a text that is no number, or a number the control cannot hold (only the
// exposure and its range are 64-bit; everything else is 32-bit).
//
// User-interface thread only; every owner opens its own connection.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct Capture_State;

// One stored value: empty when the profile holds none.
using Profile_Value = std::optional<int64_t>;
using Profile_Values = std::vector<Profile_Value>;

// The limits of one generic control, by generic control number 0 to 17.
struct Control_Range {
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t default_value = 0;
};
constexpr int Control_Range_Count = 18;

// The camera's exposure limits, in camera units.
struct Exposure_Limits {
    int64_t minimum = 0;
    int64_t maximum = 0;
};

class profiles_db {
public:
    static constexpr const char* File_Name = "kvx_profiles.db";
    static constexpr const char* Primary_Table = "KVX_PROFILES_PRIMARY";
    static constexpr const char* Camera_Table = "KVX_PROFILES_CAMERA";
    static constexpr const char* Functions_Table = "KVX_PROFILES_FUNCTIONS";
    static constexpr const char* Current_Table = "KVX_PROFILES_CURRENT";
    static constexpr const char* Duplicate_Text =
        "The record already exists in the database, please choose a different name.";
    // How long a statement waits for another connection's lock.
    static constexpr int Busy_Timeout_Ms = 2000;

    // Opens or creates the file and brings its tables up to date; throws
    // std::runtime_error ("Unable to open the database", or SQLite's text).
    profiles_db();
    virtual ~profiles_db();
    profiles_db(const profiles_db&) = delete;
    profiles_db& operator=(const profiles_db&) = delete;

    // Closes the connection; SQLite's result code. The destructor closes a
    // connection that is still open.
    int Close();

    // A new profile with no values; refused with Duplicate_Text when a
    // profile has the name in any letter case.
    void Add_Profile(const std::string& name);
    void Rename_Profile(const std::string& old_name, const std::string& new_name);
    // A name that names no profile changes nothing. The current profile's
    // name is left as it is by both.
    void Delete_Profile(const std::string& name);
    // The current profile's name is replaced whole, or kept when that fails.
    void Set_Current_Profile(const std::string& name);
    // The stored current name; with none stored, the name this object last read.
    std::string Get_Current_Profile();
    // Appends every profile name, in the order the file keeps them.
    void Get_Profile_Names(std::vector<std::string>& names);
    // The profile's identity; an output keeps its value when the profile or
    // its column holds none.
    void Get_Primary(std::string& camera_name, std::string& pixel_format, int32_t& width, int32_t& height,
                     const std::string& name);

    // Value readers: append one entry per column, in the order the column
    // lists below give; append nothing when there is no such profile.
    // AUTO_EXPOSURE, AUTO_GAIN, AUTO_WB: value, number, supported.
    void Get_Auto_Values(Profile_Values& values, const std::string& name);
    // EXPOSURE: value, number, supported, minimum, maximum (64-bit).
    void Get_Exposure_Values(Profile_Values& values, const std::string& name);
    // GAIN, GAMMA, BRIGHTNESS, CONTRAST, SHARPNESS, SATURATION, HUE,
    // WB_GENERAL, WB_RED, WB_GREEN, WB_BLUE, BLACK_LEVEL: value, number,
    // supported, minimum, maximum.
    void Get_Camera_Values(Profile_Values& values, const std::string& name);
    // GREYSCALE_TRANSFORM, BIT_MAPPING, USB_BANDWIDTH, USB_SPEED,
    // DEBAYER_ALGORITHM, DEBAYER_MODE, BAYER_PATTERN, FLIP, BIN16_TRAMSFORM,
    // BIN16_BRIGHT, BIN16_COEF: value, number, supported.
    void Get_Function_Values(Profile_Values& values, const std::string& name);
    // SOFTWARE_CTRL_ACTIVE, _SAVE, _GAIN, _GAMMA, _BRIGHTNESS, _CONTRAST: value, number.
    void Get_Software_Values(Profile_Values& values, const std::string& name);
    // PREVIEW_PERFORMANCE: value, number.
    void Get_Preview_Values(Profile_Values& values, const std::string& name);

    // Writers of one table each; a name that names no profile changes nothing.
    void Update_Primary(const std::string& camera_name, const std::string& pixel_format, int32_t width,
                        int32_t height, const std::string& name);
    // feature_flags has an entry for every generic number up to 47.
    void Update_Camera_Values(Capture_State& state, const uint8_t* feature_flags,
                              const Control_Range (&ranges)[Control_Range_Count],
                              const Exposure_Limits& exposure_range, const std::string& name);
    void Update_Function_Values(Capture_State& state, const uint8_t* feature_flags, bool is_16bit,
                                const std::string& name);

    // Several writes made as one: committed by Commit, rolled back when the
    // object goes without it.
    class Transaction {
    public:
        explicit Transaction(profiles_db& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void Commit();

    private:
        profiles_db& db_;
        bool open_ = true;
    };

    // Logs "[PROFILE_DATABASE] Database error: " and the text, then throws it.
    [[noreturn]] static void Throw_Error(const std::string& text);

private:
    // A value bound to a statement: a text, or a number.
    struct Bound {
        enum class Kind { Text, Integer, Number_Text } kind;
        std::string text;
        int64_t integer = 0;
    };
    static Bound Text(const std::string& text) { return {Bound::Kind::Text, text, 0}; }
    static Bound Integer(int64_t value) { return {Bound::Kind::Integer, std::string(), value}; }
    // A scaled value written as a default-formatted stream writes it
    // (six significant digits: 1.235 as 123.5); the column keeps a number.
    static Bound Scaled(double value);

    // Prepares, binds, steps to the end (each row to on_row, when given)
    // and finalises. Returns SQLite's extended result code, 0 when done;
    // the text of a failure goes to error.
    template <class Row>
    int Run(const std::string& sql, const std::vector<Bound>& values, Row&& on_row, std::string& error);
    // The same, a failure thrown; duplicate_text turns a taken name into
    // Duplicate_Text.
    void Execute(const std::string& sql, const std::vector<Bound>& values, bool duplicate_text = false);
    // The same statement in each of the three profile tables, in one transaction.
    void In_Profile_Tables(const std::string& statement, const std::vector<Bound>& values, bool duplicate_text);
    // Selects the columns of the profile's row and appends one entry per column.
    void Read_Values(const char* table, const std::vector<std::string>& columns, bool wide,
                     Profile_Values& values, const std::string& name);
    void Create_Tables();
    void Add_Column(const std::string& definition, const char* table);

    sqlite3* connection = nullptr;
    std::string current_name;
    bool open = false;
};
