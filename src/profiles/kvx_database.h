#pragma once
// The settings and object databases: one access class for the installed
// sky-object catalogue (read only), the user's own objects and the settings
// database of the observatory side (observing sites, focus presets and
// limits, INDI drivers per host, the stored SSH password, equipment
// profiles).
//
// An instance is opened for one kind, which decides the files it opens, the
// tables it creates and the mode name its error texts carry. Every user
// makes its own instance; an instance is never shared between threads (the
// capture thread makes its own for the capture log). Several instances may
// have one file open; SQLite's file locking orders them and a statement that
// meets a lock waits up to Busy_Timeout_Ms before it fails.
//
// Every value that comes from a caller is bound to its statement as a
// parameter; no caller text is ever part of a statement's text. Failures are
// logged and thrown as std::runtime_error (Report_Error); a stored text that
// should be a number and is not ends a read with boost::bad_lexical_cast. The
// instance stays usable after a failed operation.

#include <mutex>
#include <string>
#include <vector>
#include <wx/string.h>

struct sqlite3;

class Kvx_Database {
public:
    enum Kind : unsigned {
        Object_Catalogue = 0,
        Location_Data = 1,
        Focus_Database = 2,
        INDI_Drivers = 3,
        INDI_Configurator = 4,
        Equipment_Profile = 5,
    };

    // Opens both connections and creates the kind's tables; throws
    // std::runtime_error ("Invalid database engine" for a kind above 5).
    explicit Kvx_Database(unsigned kind);
    virtual ~Kvx_Database();

    Kvx_Database(const Kvx_Database&) = delete;
    Kvx_Database& operator=(const Kvx_Database&) = delete;

    // File names, as the program installs and keeps them.
    static constexpr const char* Catalogue_File = "KvxObjects-v1.5.db";
    static constexpr const char* Custom_Objects_File = "KvxObjects-Custom.db";
    static constexpr const char* Settings_File = "adv_settings.db";
    // How long a statement waits for another connection's lock.
    static constexpr int Busy_Timeout_Ms = 2000;

    // The executable's folder followed by "/../db/".
    static std::string Catalogue_Folder();

    // The name of an SQLite primary result code ("SQLITE_BUSY"), "Unknown
    // Error" for any other value, 0 included.
    static std::string Result_Code_Name(int code);

    // A number as a default-formatted stream writes it: integers in decimal,
    // doubles with 6 significant digits (51.476852 gives 51.4769).
    static std::string Number_Text(double value);
    static std::string Number_Text(int value);

    // ---- Sites (kind 1).
    void Get_Location_Names(std::vector<std::string>& names);
    // Writes the five outputs only when the site exists (found gets 4).
    void Get_Location(const std::string& name, double& latitude, double& longitude, int& elevation,
                      int& units, int& found);
    // Stores a new site or overwrites the values of the one of that name.
    void Save_Location(const std::string& name, double latitude, double longitude, int elevation,
                       int units);
    void Rename_Location(const std::string& old_name, const std::string& new_name);
    void Delete_Location(const std::string& name);
    void Set_Active_Location(const std::string& name);
    // With no active site, name keeps its value.
    void Get_Active_Location(std::string& name);

    // ---- Focus presets and focus limits (kind 2); names ignore case.
    void Get_Focus_Profiles(std::vector<std::string>& names, std::vector<int>& values);
    void Get_Focus_Limits(std::vector<std::string>& names, std::vector<int>& values);
    // -1, and a log line, when there is no such name.
    void Get_Focus_Profile_Value(const std::string& name, int& value);
    void Get_Focus_Limit_Value(const std::string& name, int& value);
    void Add_Focus_Profile(const std::string& name, int value);
    void Add_Focus_Limit(const std::string& name, int value);
    // A missing name changes nothing and is no error.
    void Update_Focus_Profile(const std::string& name, int value);
    void Delete_Focus_Profile(const std::string& name);
    void Delete_Focus_Limit(const std::string& name);
    void Set_Active_Focus_Profile(const std::string& name);
    void Set_Active_Focus_Limit(const std::string& name);
    void Get_Active_Focus_Profile(std::string& name);
    void Get_Active_Focus_Limit(std::string& name);

    // ---- INDI drivers per host (kind 3).
    void Get_INDI_Drivers(const std::string& host, std::vector<std::string>& devices,
                          std::vector<std::string>& drivers, std::vector<std::string>& custom_names);
    void Get_INDI_Custom_Name(const std::string& host, const std::string& device, std::string& custom_name);
    void Add_INDI_Driver(const std::string& host, const std::string& device, const std::string& driver,
                         const std::string& custom_name);
    // Refused when another device of the same host has that custom name.
    void Set_INDI_Custom_Name(const std::string& host, const std::string& device,
                              const std::string& custom_name);
    void Delete_INDI_Driver(const std::string& host, const std::string& device);

    // ---- The stored SSH password (kind 4): opaque bytes, kept whole.
    void Store_SSH_Password(const std::string& encrypted);
    // Empty when nothing is stored.
    std::string Get_SSH_Password();

    // ---- Equipment profiles (kind 5): five texts per profile (name, focal
    // length, aperture, reducer, Barlow).
    void Get_Equipment_Profiles(std::vector<std::string>& fields);
    void Get_Equipment_Names(std::vector<std::string>& names);
    void Get_Equipment(const std::string& name, std::vector<std::string>& fields);
    void Add_Equipment(const std::string& name, const std::string& focal_length, const std::string& aperture,
                       const std::string& reducer, const std::string& barlow);
    void Update_Equipment(const std::string& old_name, const std::string& new_name,
                          const std::string& focal_length, const std::string& aperture,
                          const std::string& reducer, const std::string& barlow);
    void Delete_Equipment(const std::string& name);
    void Set_Active_Equipment(const std::string& name);
    void Get_Active_Equipment(std::string& name);

    // ---- The object catalogue (kind 0).
    // Whether the HD and HIP star tables take part in searches and lookups.
    void Set_Star_Catalogues(bool on);
    // Five texts per found row: cat, id, desc, ra, dec (degrees, J2000). A
    // term with "*" lists a catalogue ("m*" the Messier objects).
    void Search_Objects(const std::string& term, std::vector<std::string>& results);
    // Six texts per row: cat, id, ra, dec, desc, V.
    void Find_Object(const std::string& cat, const std::string& id, std::vector<std::string>& results);
    // The object's common names.
    void Get_Object_Names(const std::string& cat, const std::string& id, std::vector<std::string>& names);
    // With no such abbreviation, name keeps its value.
    void Get_Constellation_Name(const std::string& abbr, wxString& name);
    // Throws std::out_of_range for an object in none of its tables.
    void Get_Object_Position(const std::string& cat, const std::string& id, double& ra, double& dec);
    // Six texts: id, common name, type, magnitude, right ascension
    // (hh:mm:ss, J2000), declination (dd:mm:ss). Throws std::out_of_range for
    // fewer texts, std::runtime_error for coordinates that do not read.
    void Add_Custom_Object(const std::vector<std::string>& fields);

    // Logs "[DATABASE_ENGINE] Database error: " and the text, then throws it.
    [[noreturn]] void Throw_Error(const std::string& text) const;
    // Logs the failure with the mode name and throws: code 19 as "Name already
    // exists, please chose an different name.", any other code as the text,
    // the code's name and the mode name (after two newlines when blank_lines
    // is set, one space otherwise).
    [[noreturn]] void Report_Error(const std::string& text, int code, bool blank_lines) const;

private:
    // A statement's value: a text, or bytes kept as a blob.
    struct Value {
        const std::string* text;
        bool blob;
    };
    using Row_Reader = void (Kvx_Database::*)(int count, const std::string* values,
                                              const char* const* names);
    struct Outcome {
        int code = 0;  // 0 done, otherwise SQLite's result code
        std::string message;
    };
    // Sets every result slot back to null when an operation ends, whichever way.
    class Slot_Guard {
    public:
        explicit Slot_Guard(Kvx_Database& db) : db_(db) {}
        ~Slot_Guard() { db_.Clear_Slots(); }
        Slot_Guard(const Slot_Guard&) = delete;
        Slot_Guard& operator=(const Slot_Guard&) = delete;

    private:
        Kvx_Database& db_;
    };

    void Create_Tables(unsigned kind);
    // Prepares, binds, steps to the end handing each row to the reader, and
    // finalises. Never throws for a failed statement: the outcome says.
    // Exceptions of a reader pass through after the statement is finalised.
    Outcome Try_Statement(sqlite3* db, const char* sql, std::initializer_list<Value> values,
                          Row_Reader reader);
    // The same, a failure reported through Report_Error.
    void Run_Statement(sqlite3* db, const char* sql, std::initializer_list<Value> values, Row_Reader reader,
                       bool blank_lines = true);
    // Replaces the one row of an active table: the delete and the insert
    // succeed together or the table keeps its row.
    void Replace_Active_Row(const char* delete_sql, const char* insert_sql, Value value);
    void Clear_Slots();

    void On_Row_Object(int count, const std::string* values, const char* const* names);
    void On_Row_Location(int count, const std::string* values, const char* const* names);
    void On_Row_Focus(int count, const std::string* values, const char* const* names);
    void On_Row_INDI_Driver(int count, const std::string* values, const char* const* names);
    void On_Row_Equipment(int count, const std::string* values, const char* const* names);
    void On_Row_Active_Equipment(int count, const std::string* values, const char* const* names);

    void Get_Focus_Value(const char* sql, const std::string& name, int& value);

    sqlite3* main_db = nullptr;
    sqlite3* second_db = nullptr;
    std::mutex result_lock;
    std::string mode_name;
    std::string catalogue_table = "'Kvx-Objects-v1.4'";
    bool star_catalogues = false;

    // Result slots: an operation points the ones it needs at its results for
    // the time of its statements; all are null between operations.
    std::vector<std::string>* out_rows = nullptr;
    std::vector<std::string>* out_equipment = nullptr;
    wxString* out_constellation = nullptr;
    double* out_latitude = nullptr;
    double* out_longitude = nullptr;
    int* out_elevation = nullptr;
    int* out_units = nullptr;
    int* out_found = nullptr;
    std::vector<int>* out_focus_values = nullptr;
    std::vector<std::string>* out_focus_names = nullptr;
    std::string* out_focus_current = nullptr;
    std::string* out_indi_custom_name = nullptr;
    std::string* out_ssh_password = nullptr;
    std::string* out_active_equipment = nullptr;
    std::string* out_active_location = nullptr;
    std::vector<std::string>* out_indi_devices = nullptr;
    std::vector<std::string>* out_indi_drivers = nullptr;
    std::vector<std::string>* out_indi_custom_names = nullptr;
};
