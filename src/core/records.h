#pragma once
// The records that the main window owns and hands to dialogs, engines and
// panels by address, and that the settings files keep from one run to the
// next. They are plain data: the settings readers and writers live in
// core/settings.cpp and core/settings_other.cpp, and nothing here depends on
// the toolkit.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A parsed settings file (core/settings_detail.h).
struct Settings_Keys;

// The custom reticle that the preview draws when the custom reticle type is
// chosen ("Reticle_Custom" section of the main settings file).
struct Reticle_Settings {
    int32_t circle_count = 5;
    int32_t circle_limit = 10;  // not stored
    int32_t crosshairs = 1;     // 0 full lines, 1 up to the innermost circle, 2 none
    int32_t perimeter = 0;      // 0 shown, 1 hidden
    std::array<int32_t, 10> radii = {30, 50, 100, 150, 250, 270, 290, 310, 320, 340};
};

// The FITS header rows: the standard rows (one per default keyword) and the
// user's own rows. A keyword list and its value list always have equal length.
struct Fits_Metadata {
    std::vector<std::string> keywords;
    std::vector<std::string> values;
    std::vector<std::string> custom_keywords;
    std::vector<std::string> custom_values;
    std::vector<std::string> default_keywords;
    std::size_t keyword_count = 14;
    std::size_t custom_count = 32;

    Fits_Metadata();

    // Appends the rows of the two metadata files ("Not Set" rows for a file
    // that cannot be read). Run once, on empty lists. Never throws.
    void Read_File();
    // Writes both metadata files whole; logs and throws on failure.
    void Write_File() const;

    // The same from and to the files' bytes: Read_Texts takes what the two
    // files hold (null for a file that cannot be read; text that breaks the
    // INI syntax counts as such a file) and appends as Read_File does;
    // Standard_Text and Custom_Text are the bytes Write_File writes.
    void Read_Texts(const std::string* standard, const std::string* custom);
    std::string Standard_Text() const;
    std::string Custom_Text() const;

private:
    void Read_Keys(const Settings_Keys* standard, const Settings_Keys* custom);
};

// The connection monitor's settings ("Connection_Monitor" section).
struct Connection_Monitor_Settings {
    int32_t timeout_long = 20;        // seconds
    int32_t timeout_short = 8;        // seconds
    int32_t timeout_connection = 30;  // seconds
    int32_t timeout_frame_count = 3;
    int32_t support_level = 2;        // not stored: set when a camera connects
    bool timeout_adaptive = true;
    bool run_state = true;            // not stored: the monitor switch for this run
    bool primary_state = true;        // the user's stored choice
};

// The V4L2 buffer settings ("v4l2_buffers" section).
struct V4L2_Buffer_Settings {
    int32_t buffer_count = 32;
    bool buffer_save = true;
};

// The persisted capture configuration.
struct Capture_Settings {
    std::string path;          // save folder
    std::string Sub_Folder;    // folder of the current capture, set by the save handler
    std::string naming_text;   // not stored
    std::string prefix = "Object_Name";  // object name at the start of file names
    std::string extension = ".tiff";     // file-name ending, with its point
    std::string spare_text_1;  // not stored
    std::string spare_text_2;  // not stored
    std::string spare_text_3;  // not stored
    std::string observer_name = "Observer Name";
    std::string telescope_name = "Telescope Name";
    std::string camera_name = "Camera Name";
    int32_t fits_colour_type = 0;
    int32_t file_extension = 0;  // FITS: 0 ".fits", 1 ".fit", 2 ".fts"
    int32_t index = 1;
    int32_t snapshot_index = 1;
    int32_t snapshot_format = 4;  // 4 TIFF, 5 FITS, 6 PNG
    int32_t save_directory_option = 0;
    int32_t save_options_16bit = 0;
    int32_t save_options_8bit = 4;
    int32_t run_duration_tlaps_intervals = 100;
    int32_t run_duration_tlaps_frames = 10;
    int32_t run_duration_frames = 100;
    int32_t run_duration_tlaps_min = 0;
    int32_t run_duration_min = 0;
    int32_t run_duration_sec = 30;
    int32_t run_duration_opt = 0;  // 0 Frame Limit, 1 Time Limit, 2 Timelapse, 3 Manual
    int32_t spare_int_1 = 30;      // not stored
    int32_t avi_frame_rate = 30;
    int32_t spare_int_2 = 0;       // not stored
    int32_t startup_delay = 0;     // seconds, from the camera connection; not stored
    int32_t save_16bit_map = 1;    // 0 lower, 1 upper
    int32_t saturation_colour_red = 255;
    int32_t saturation_colour_green = 0;
    int32_t saturation_colour_blue = 0;
    int32_t reticle_colour_red = 0;
    int32_t reticle_colour_green = 255;
    int32_t reticle_colour_blue = 0;
    int32_t reticle_type = 5;
    int32_t dslr_save = 1;
    int32_t bulb_time = 30;
    int32_t gl_pan_speed = 1;
    int32_t font_size = 0;
    int32_t calibration_frame_format = 0;
    double run_duration_tlaps_sec = 30.0;
    bool timestamp_toggle = true;
    bool spare_flag = false;  // not stored
    bool save_directory_toggle = true;
    bool timestamp_std = true;
    bool timestamp_adv = false;
    bool ser_time_stamps = true;
    bool auto_minimise = false;  // capture window; not stored
    bool version_check = true;
    bool display_units = false;  // false native camera units, true percentages
    bool gl_mouse_panning = false;
    bool run_duration_tlaps_timer_stop = true;
    bool run_duration_tlaps_separate_files = true;
    bool run_duration_tlaps_immediate_start = true;
    bool fix_timeouts = true;  // first-run marker
    bool startup_size = true;  // first-run marker
    Fits_Metadata fits;
    Reticle_Settings reticle;
    int32_t start_size_x = 1120;
    int32_t start_size_y = 690;
    int32_t ctrl_left_size = 340;
    int32_t ctrl_right_size = -400;
    int32_t ctrl_bottom_size = -250;
    bool start_maximised = true;
    bool start_size_auto = true;
    bool ctrl_left_minimised = false;
    bool ctrl_right_minimised = false;
    bool ctrl_bottom_minimised = false;

    // Assigns the named strings, empties the unnamed ones and writes every
    // scalar default (the values above). Leaves the save folder, the FITS
    // rows, the custom reticle and the window geometry alone.
    void Set_Defaults();

    // The main settings file. The reader loads every key it finds and keeps
    // the field's value for a missing or malformed key; it throws (after
    // logging) only when the file as a whole cannot be read. The writer
    // clears the two first-run markers and replaces the file whole; it
    // throws (after logging) when the file cannot be written.
    void Read_File(Connection_Monitor_Settings& monitor, V4L2_Buffer_Settings& v4l2,
                   std::atomic<int32_t>& preview_mode);
    void Write_File(const Connection_Monitor_Settings& monitor, const V4L2_Buffer_Settings& v4l2,
                    const std::atomic<int32_t>& preview_mode);

    // The same from and to the file's bytes. Read_Text loads every key of
    // the text as Read_File loads the file's; it throws
    // boost::property_tree::ini_parser_error, changing nothing, when the text
    // breaks the INI syntax, and logs nothing for that. File_Text is the
    // bytes Write_File writes (first-run markers as they stand).
    void Read_Text(const std::string& text, Connection_Monitor_Settings& monitor,
                   V4L2_Buffer_Settings& v4l2, std::atomic<int32_t>& preview_mode);
    std::string File_Text(const Connection_Monitor_Settings& monitor, const V4L2_Buffer_Settings& v4l2,
                          const std::atomic<int32_t>& preview_mode) const;

private:
    void Read_Keys(const Settings_Keys& keys, Connection_Monitor_Settings& monitor,
                   V4L2_Buffer_Settings& v4l2, std::atomic<int32_t>& preview_mode);
};

// The advanced settings of the observatory side: INDI hosts and ports, the
// INDI configurator's mode and folders, the mount date and time options and
// the SSH login ("adv_config" settings file).
struct Adv_Config {
    std::string ip_mount = "127.0.0.1";
    std::string ip_cam = "127.0.0.1";
    std::string ip_fw = "127.0.0.1";
    std::string ip_focuser = "127.0.0.1";
    std::string ip_gui = "127.0.0.1";
    std::string path_local = "/usr";
    std::string path_remote = "/usr";
    int32_t port_mount = 7624;
    int32_t port_cam = 7624;
    int32_t port_fw = 7624;
    int32_t port_focuser = 7624;
    int32_t port_gui = 7624;
    bool show_star_catalogues = false;  // the sky-object browser's switch; not stored
    int32_t dst_mode = 2;               // 0 no, 1 yes, 2 automatic
    int32_t utc_mode = 0;               // 0 computer clock, 1 manual
    int32_t dt_last_set_year = 2023;
    int32_t dt_last_set_month = 1;
    int32_t dt_last_set_day = 1;
    int32_t dt_last_set_hour = 0;
    int32_t dt_last_set_min = 0;
    int32_t dt_last_set_sec = 1;
    double Utc_Offset = 0.0;  // hours without daylight saving; not stored
    double Dst_Hours = 0.0;   // daylight-saving hours in effect; not stored
    double dst_offset_manual = 1.0;
    double utc_offset_manual = 0.0;
    bool utc_auto_set_mount = false;
    int32_t connect_mode = 0;  // 0 local, 1 remote over SSH
    std::string ssh_host = "127.0.0.1";
    std::string ssh_user;
    int32_t ssh_port = 22;

    // Both log and throw on failure; the reader keeps a field's value for a
    // missing, malformed or unsafe key.
    void Read_File();
    void Write_File() const;

    // The same from and to the file's bytes: Read_Text throws
    // boost::property_tree::ini_parser_error, changing nothing, when the
    // text breaks the INI syntax; File_Text is the bytes Write_File writes.
    void Read_Text(const std::string& text);
    std::string File_Text() const;

private:
    void Read_Keys(const Settings_Keys& keys);
};

// The plate solver's settings ("plate_solver" settings file).
struct Solver_Config {
    std::string astap_path;      // the solver program
    std::string tmp_image_path;  // folder for the images handed to the solver
    int32_t type = 0;            // 0 ASTAP
    int32_t astap_radius = 20;   // degrees
    int32_t timeout = 10;        // seconds

    // Starts with the system's temporary folder: TMPDIR, else TMP, else
    // TEMP, else "/tmp".
    Solver_Config();

    // Both log and throw on failure; the reader keeps a field's value for a
    // missing, malformed or unsafe key.
    void Read_File();
    void Write_File() const;

    // The same from and to the file's bytes, as for Adv_Config.
    void Read_Text(const std::string& text);
    std::string File_Text() const;

private:
    void Read_Keys(const Settings_Keys& keys);
};

// The 14 flags that switch informational notices off; true while the notice
// is still to be shown. Flag 0 is not stored.
extern std::array<bool, 14> Show_Again_Flags;
