// The smaller settings files: the FITS header rows, the advanced settings of
// the observatory side and the plate solver's settings.
#include <boost/property_tree/ini_parser.hpp>
#include <cerrno>
#include <string>

#include "core/log.h"
#include "core/settings.h"
#include "core/settings_detail.h"
#include "core/texts.h"

namespace pt = boost::property_tree;
using namespace settings_detail;

namespace {

// Reads a whole settings file; logs the failure with the given prefix and
// throws it on.
Settings_Tree Read_Settings_File(const std::string& name, const char* error_prefix) {
    Settings_Tree tree;
    try {
        // Cleared first because the failure line ends with the text of errno: a syntax error sets
        // none, and an old value would then be logged as its cause.
        errno = 0;
        Read_Settings_Tree(Settings_File_Path(name), tree);
    } catch (const std::exception& e) {
        Log_Settings_File_Error(error_prefix, e);
        // A bare throw keeps the exception's own type, and the caller never gets an unfilled tree,
        // so its record stays as it was.
        throw;
    }
    return tree;
}

// An empty path is refused here, as it does not start with "/"; the target then keeps its value.
bool Is_Absolute_Path(const std::string& path) { return Is_Valid_Absolute_Path(path); }

// The variant for a path that may be left unset: "" and "/opt/x" are accepted, "opt/x" is refused.
// An accepted empty value does overwrite the target.
bool Is_Empty_Or_Absolute_Path(const std::string& path) {
    return path.empty() || Is_Valid_Absolute_Path(path);
}

// An empty host is refused too, since a label needs at least one character, so an emptied host in
// the file leaves the target's former one in place.
void Get_Host(const Settings_Tree& tree, std::string& target, const std::string& key) {
    Get_Checked_String(tree, target, key, Is_Valid_Host, "not a host name or address");
}

// Stores row n of the two lists under numbered keys that Get_Rows looks up again, so the stems and
// the numbering must stay the same in both. The length of keywords sets the number of rows;
// surplus values are not written.
void Put_Rows(Settings_Tree& tree, const std::vector<std::string>& keywords,
              const std::vector<std::string>& values, const std::string& keyword_stem,
              const std::string& value_stem) {
    for (std::size_t n = 0; n < keywords.size(); ++n) {
        // A row without its value is skipped; the next row keeps its own number.
        if (n >= values.size()) continue;
        // Keys count from 1 while the lists count from 0: with the stem "Metadata_FTIS.keyword",
        // keywords[0] goes to "Metadata_FTIS.keyword-1".
        const std::string number = std::to_string(n + 1);
        Put_String(tree, keyword_stem + "-" + number, keywords[n]);
        Put_String(tree, value_stem + "-" + number, values[n]);
    }
}

// Appends exactly count rows to both lists, whatever the file holds, so an index means the same
// row in both. Rows already in the lists stay in front, so the file's row 1 lands at index 0 only
// when they start empty.
void Get_Rows(const Settings_Tree& tree, std::vector<std::string>& keywords,
              std::vector<std::string>& values, std::size_t count,
              const std::string& keyword_stem, const std::string& value_stem) {
    for (std::size_t n = 1; n <= count; ++n) {
        // The empty string goes in before the read because a missing key leaves its target alone:
        // if only row 2 is stored, row 1 becomes an empty pair and row 2 still lands in second
        // place.
        keywords.emplace_back();
        values.emplace_back();
        const std::string number = std::to_string(n);
        Settings_Get_String(tree, keywords.back(), keyword_stem + "-" + number);
        Settings_Get_String(tree, values.back(), value_stem + "-" + number);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// FITS header rows

std::string Fits_Metadata::Standard_Text() const {
    Settings_Tree standard;
    Put_Rows(standard, keywords, values, "Metadata_FTIS.keyword", "Metadata_FTIS.value");
    return To_Ini_Text(standard);
}

// Uses the same section as Standard_Text but other key stems, for example "keyword_custom-1", so
// neither file's rows can be taken for the other's.
std::string Fits_Metadata::Custom_Text() const {
    Settings_Tree custom;
    Put_Rows(custom, custom_keywords, custom_values, "Metadata_FTIS.keyword_custom",
             "Metadata_FTIS.value_custom");
    return To_Ini_Text(custom);
}

// The two files are replaced one after the other, each whole in itself but not as a pair: if the
// second fails, the first already holds the new rows when the exception reaches the caller.
void Fits_Metadata::Write_File() const {
    try {
        errno = 0;
        // Must come before Replace_File, which makes its temporary file in this folder.
        Ensure_Settings_Folder();
        Replace_File(Settings_File_Path("korvinex_fits_metadata"), Standard_Text());
        Replace_File(Settings_File_Path("korvinex_fits_metadata_custom"), Custom_Text());
        Log_Line("[HELPER] Successfully written the main configuration", 37);
    } catch (const std::exception& e) {
        Log_Settings_File_Error("[HELPER] Error writing main configuration: ", e);
        throw;
    }
}

// A file that cannot be read or parsed does not throw here. Each of the two falls back to default
// rows on its own, so a lost custom file does not cost the standard rows.
void Fits_Metadata::Read_File() {
    Settings_Tree standard;
    bool standard_read = true;
    try {
        Read_Settings_Tree(Settings_File_Path("korvinex_fits_metadata"), standard);
    } catch (const std::exception&) {
        standard_read = false;
    }
    Settings_Tree custom;
    bool custom_read = true;
    try {
        Read_Settings_Tree(Settings_File_Path("korvinex_fits_metadata_custom"), custom);
    } catch (const std::exception&) {
        custom_read = false;
    }
    // Settings_Keys holds only a reference, so both trees are declared outside the try blocks and
    // live until Read_Keys returns.
    const Settings_Keys standard_keys{standard};
    const Settings_Keys custom_keys{custom};
    Read_Keys(standard_read ? &standard_keys : nullptr, custom_read ? &custom_keys : nullptr);
}

// Does for texts in memory what Read_File does for the two files, with the same fallback to
// default rows for each text.
void Fits_Metadata::Read_Texts(const std::string* standard_text, const std::string* custom_text) {
    // Text that is no INI file is read as a file that cannot be read.
    const auto parse = [](const std::string* text, Settings_Tree& tree) {
        // A null pointer stands for a file that is not there and leads to the default rows.
        if (text == nullptr) return false;
        try {
            Parse_Settings_Text(*text, tree, "korvinex_fits_metadata");
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    Settings_Tree standard;
    Settings_Tree custom;
    const bool standard_read = parse(standard_text, standard);
    const bool custom_read = parse(custom_text, custom);
    const Settings_Keys standard_keys{standard};
    const Settings_Keys custom_keys{custom};
    Read_Keys(standard_read ? &standard_keys : nullptr, custom_read ? &custom_keys : nullptr);
}

// A null argument selects default rows for that pair of lists, otherwise the rows come from the
// tree. Either way the standard lists grow by keyword_count and the custom lists by custom_count.
void Fits_Metadata::Read_Keys(const Settings_Keys* standard, const Settings_Keys* custom) {
    if (standard == nullptr) {
        for (std::size_t n = 0; n < keyword_count; ++n) {
            // Default names fill the first rows and the rest get an empty keyword: with 3 defaults
            // and a keyword_count of 5, rows 4 and 5 have no name but still the value "Not Set".
            keywords.push_back(n < default_keywords.size() ? default_keywords[n] : std::string());
            values.emplace_back("Not Set");
        }
    }
    if (custom == nullptr) {
        for (std::size_t n = 0; n < custom_count; ++n) {
            custom_keywords.emplace_back("Not Set");
            custom_values.emplace_back("Not Set");
        }
    }
    // A key missing from a file that did parse gives an empty string, not "Not Set" or a default
    // keyword; those are for a whole file that failed.
    if (standard != nullptr)
        Get_Rows(standard->tree, keywords, values, keyword_count, "Metadata_FTIS.keyword",
                 "Metadata_FTIS.value");
    if (custom != nullptr)
        Get_Rows(custom->tree, custom_keywords, custom_values, custom_count,
                 "Metadata_FTIS.keyword_custom", "Metadata_FTIS.value_custom");
}

// ---------------------------------------------------------------------------
// Advanced settings

std::string Adv_Config::File_Text() const {
    // The part before the dot becomes the section, so "host.ip_mount" is the line "ip_mount="
    // under [host], and the order of the puts is the order in the file. Texts go through
    // Put_String, which deals with line breaks and outer blanks; numbers and flags need neither.
    Settings_Tree t;
    Put_String(t, "host.ip_mount", ip_mount);
    Put_String(t, "host.ip_cam", ip_cam);
    Put_String(t, "host.ip_fw", ip_fw);
    Put_String(t, "host.ip_focuser", ip_focuser);
    Put_String(t, "host.ip_gui", ip_gui);
    t.put("host.port_mount", port_mount);
    t.put("host.port_cam", port_cam);
    t.put("host.port_fw", port_fw);
    t.put("host.port_focuser", port_focuser);
    t.put("host.port_gui", port_gui);
    t.put("dt.dst_mode", dst_mode);
    t.put("dt.utc_mode", utc_mode);
    t.put("dt.dt_last_set_year", dt_last_set_year);
    t.put("dt.dt_last_set_month", dt_last_set_month);
    t.put("dt.dt_last_set_day", dt_last_set_day);
    t.put("dt.dt_last_set_hour", dt_last_set_hour);
    t.put("dt.dt_last_set_min", dt_last_set_min);
    // The key is spelled differently from the member, and Read_Keys asks for this same spelling;
    // changing it on one side only would lose the stored seconds.
    t.put("dt.dt_last_sec_sec", dt_last_set_sec);
    t.put("dt.dst_offset_manual", dst_offset_manual);
    t.put("dt.utc_offset_manual", utc_offset_manual);
    t.put("dt.utc_auto_set_mount", utc_auto_set_mount);
    Put_String(t, "ssh.host", ssh_host);
    t.put("ssh.port", ssh_port);
    Put_String(t, "ssh.user", ssh_user);
    t.put("indi_configurator.connect_mode", connect_mode);
    Put_String(t, "indi_configurator.path_local", path_local);
    Put_String(t, "indi_configurator.path_remote", path_remote);
    return To_Ini_Text(t);
}

void Adv_Config::Write_File() const {
    try {
        errno = 0;
        Ensure_Settings_Folder();
        // The text is complete before Replace_File starts, so a failure while building it leaves
        // the old file untouched.
        Replace_File(Settings_File_Path("adv_config"), File_Text());
    } catch (const std::exception& e) {
        Log_Settings_File_Error("[HELPER] Error writing advanced configuration: ", e);
        throw;
    }
}

// Unlike the FITS rows, a failed read here is logged and thrown on before Read_Keys runs, so no
// member has changed.
void Adv_Config::Read_File() {
    const Settings_Tree t =
        Read_Settings_File("adv_config", "[HELPER] Error reading advanced configuration: ");
    Read_Keys(Settings_Keys{t});
}

// Parses the whole text before the first member is set. A syntax error goes to the caller without
// being logged here, with "adv_config" at the start of its text.
void Adv_Config::Read_Text(const std::string& text) {
    Settings_Tree t;
    Parse_Settings_Text(text, t, "adv_config");
    Read_Keys(Settings_Keys{t});
}

// Each key stands alone: a missing or refused one leaves its member at the value it had before the
// call, and the others are still taken. The result can therefore mix stored and former values.
void Adv_Config::Read_Keys(const Settings_Keys& keys) {
    const Settings_Tree& t = keys.tree;
    // Hosts, ports and folders go on to network connections and to the INDI
    // server commands, so only well-formed values are taken.
    Get_Host(t, ip_mount, "host.ip_mount");
    Get_Host(t, ip_cam, "host.ip_cam");
    Get_Host(t, ip_fw, "host.ip_fw");
    Get_Host(t, ip_focuser, "host.ip_focuser");
    Get_Host(t, ip_gui, "host.ip_gui");
    Get_Host(t, ssh_host, "ssh.host");
    Settings_Get_String(t, ssh_user, "ssh.user");
    Get_Checked_String(t, path_local, "indi_configurator.path_local", Is_Absolute_Path,
                       "not an absolute folder");
    Get_Checked_String(t, path_remote, "indi_configurator.path_remote", Is_Absolute_Path,
                       "not an absolute folder");

    // A port outside 1 to 65535, such as 0 or 70000, leaves the member's former port.
    Get_Port(t, port_mount, "host.port_mount");
    Get_Port(t, port_cam, "host.port_cam");
    Get_Port(t, port_fw, "host.port_fw");
    Get_Port(t, port_focuser, "host.port_focuser");
    Get_Port(t, port_gui, "host.port_gui");
    Get_Port(t, ssh_port, "ssh.port");
    Settings_Get_Int(t, connect_mode, "indi_configurator.connect_mode");
    Settings_Get_Int(t, dst_mode, "dt.dst_mode");
    Settings_Get_Int(t, utc_mode, "dt.utc_mode");
    Settings_Get_Int(t, dt_last_set_year, "dt.dt_last_set_year");
    Settings_Get_Int(t, dt_last_set_month, "dt.dt_last_set_month");
    Settings_Get_Int(t, dt_last_set_day, "dt.dt_last_set_day");
    Settings_Get_Int(t, dt_last_set_hour, "dt.dt_last_set_hour");
    Settings_Get_Int(t, dt_last_set_min, "dt.dt_last_set_min");
    Settings_Get_Int(t, dt_last_set_sec, "dt.dt_last_sec_sec");
    Settings_Get_Bool(t, utc_auto_set_mount, "dt.utc_auto_set_mount");
    Settings_Get_Double(t, dst_offset_manual, "dt.dst_offset_manual");
    Settings_Get_Double(t, utc_offset_manual, "dt.utc_offset_manual");
}

// ---------------------------------------------------------------------------
// Plate solver settings

std::string Solver_Config::File_Text() const {
    Settings_Tree t;
    t.put("Solver.type", type);
    t.put("Solver.astap_radius", astap_radius);
    t.put("Solver.timeout", timeout);
    // With no solver chosen this stores an empty value, which Read_Keys accepts back as empty.
    Put_String(t, "Solver.astap_path", astap_path);
    Put_String(t, "Solver.tmp_image_path", tmp_image_path);
    return To_Ini_Text(t);
}

void Solver_Config::Write_File() const {
    try {
        errno = 0;
        Log_Line("[HELPER] Writing plate solver configuration", 37);
        Ensure_Settings_Folder();
        Replace_File(Settings_File_Path("plate_solver"), File_Text());
        // Reached only once Replace_File has returned, so this line in the log means the new file
        // is in place.
        Log_Line("[HELPER] Successfully written plate solver configuration", 37);
    } catch (const std::exception& e) {
        Log_Settings_File_Error("[HELPER] Error writing plate solver configuration: ", e);
        throw;
    }
}

void Solver_Config::Read_File() {
    const Settings_Tree t =
        Read_Settings_File("plate_solver", "[HELPER] Error reading plate solver configuration: ");
    Read_Keys(Settings_Keys{t});
}

// As with the advanced settings, a syntax error is thrown before any member is touched, and only
// Read_File logs it.
void Solver_Config::Read_Text(const std::string& text) {
    Settings_Tree t;
    Parse_Settings_Text(text, t, "plate_solver");
    Read_Keys(Settings_Keys{t});
}

void Solver_Config::Read_Keys(const Settings_Keys& keys) {
    const Settings_Tree& t = keys.tree;
    Settings_Get_Int(t, type, "Solver.type");
    Settings_Get_Int(t, astap_radius, "Solver.astap_radius");
    Settings_Get_Int(t, timeout, "Solver.timeout");
    // The solver program is run and the image folder written to: only
    // absolute paths are taken (no solver chosen yet is an empty path).
    Get_Checked_String(t, astap_path, "Solver.astap_path", Is_Empty_Or_Absolute_Path,
                       "not an absolute path");
    // Empty is not accepted for the image folder, unlike the solver path above: the member keeps
    // its former folder.
    Get_Checked_String(t, tmp_image_path, "Solver.tmp_image_path", Is_Absolute_Path,
                       "not an absolute folder");
}

// ---------------------------------------------------------------------------
// Dark mode

void Write_Dark_Mode(bool dark) {
    // Nothing is caught or logged here. A caller that catches the exception can read the cause
    // from errno, which is cleared so that it holds no older error.
    errno = 0;
    Ensure_Settings_Folder();
    // Starts from an empty tree instead of the stored file, so the new file holds this one key and
    // anything else in the old one is dropped.
    Settings_Tree t;
    // The tree writes a flag as a word, giving "darkmode=true" or "darkmode=false" under
    // [General].
    t.put("General.darkmode", dark);
    Replace_File(Settings_File_Path("win32_darkmode"), To_Ini_Text(t));
}
