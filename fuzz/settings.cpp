// The settings files read at start-up: the first byte chooses the file (the
// main settings, the two FITS metadata files, the advanced settings, the
// plate solver's), and the rest serves twice: as the file's text, and as
// the values of every field that file stores. Either way the settings (read
// from the text, or made of the values) are written and read back into
// records that held other values in every field, and each field must then
// hold what was written: a key the reader misspells, skips or reads into
// another field loses what the user set, at every start. Whatever a file
// holds, the settings read from it are such settings too. Values are those
// the program itself stores: folders are absolute, hosts well formed, ports
// 1 to 65535 and so on; texts are any bytes, a line break in them written
// as a blank.
//
// The settings folder is in memory where the system offers a folder there
// (/dev/shm): the writers still replace each file whole and sync it, which
// costs next to nothing there.
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/statfs.h>
#include <wx/init.h>

#include "core/records.h"
#include "core/settings.h"
#include "fuzz_support.h"

namespace {

const char* const Names[] = {"korvinex_settings", "korvinex_fits_metadata", "korvinex_fits_metadata_custom",
                             "adv_config", "plate_solver"};

// What a field may hold, as the program stores it.
enum class Kind {
    Text,           // any bytes
    Folder,         // an absolute folder
    Name_Part,      // a part of a file name: no "/", not "." or ".."
    Host,           // a host name or an IPv4 or IPv6 address
    Path_Or_Empty,  // an absolute path, or none
    Number,         // any 32-bit number
    Port,           // 1 to 65535
    Circles,        // 1 to 10 circles of the custom reticle
    Mapping,        // 0 or 1: which bits of deeper samples are kept
    Flag,
    Marker,         // a first-run marker: whatever it held, the writer stores false
    Real,           // a finite double
};

std::string Without_Controls(const std::string& text) {
    std::string out;
    for (unsigned char c : text)
        if (c >= 0x20 && c != 0x7f) out += char(c);
    return out;
}

std::string Host_Label(kvx_fuzz::Byte_Source& source) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789-";
    const std::size_t length = 1 + source.Byte() % 12;
    std::string label;
    for (std::size_t i = 0; i < length; ++i) label += letters[source.Byte() % (sizeof letters - 1)];
    if (label.front() == '-') label.front() = 'a';
    if (label.back() == '-') label.back() = '0';
    return label;
}

std::string Host(kvx_fuzz::Byte_Source& source) {
    const uint8_t form = source.Byte() % 3;
    if (form == 0) {
        return std::to_string(source.Byte()) + "." + std::to_string(source.Byte()) + "." +
               std::to_string(source.Byte()) + "." + std::to_string(source.Byte());
    }
    if (form == 1) {
        unsigned char address[16];
        for (unsigned char& b : address) b = source.Byte();
        char text[INET6_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET6, address, text, sizeof text);
        return text;
    }
    std::string name = Host_Label(source);
    for (int labels = source.Byte() % 4; labels > 0; --labels) name += "." + Host_Label(source);
    return name;
}

// Sets each field to a value the input chooses.
struct Fill {
    kvx_fuzz::Byte_Source& source;

    void operator()(const char*, Kind kind, std::string& field, std::string&) {
        std::string text = source.Text(48);
        switch (kind) {
            case Kind::Folder: field = "/" + Without_Controls(text); break;
            case Kind::Name_Part: {
                std::string part;
                for (char c : Without_Controls(text))
                    if (c != '/') part += c;
                if (part == "." || part == "..") part += "x";
                field = part;
                break;
            }
            case Kind::Host: field = Host(source); break;
            case Kind::Path_Or_Empty: field = (text.size() % 3 == 0) ? "" : "/" + Without_Controls(text); break;
            default: field = text; break;
        }
    }
    void operator()(const char*, Kind kind, int32_t& field, int32_t&) {
        switch (kind) {
            case Kind::Port: field = int32_t(1 + source.Bytes(2) % 65535); break;
            case Kind::Circles: field = 1 + source.Byte() % 10; break;
            case Kind::Mapping: field = source.Byte() % 2; break;
            default: field = source.Int(); break;
        }
    }
    void operator()(const char*, Kind, bool& field, bool&) { field = source.Bool(); }
    void operator()(const char*, Kind, double& field, double&) { field = source.Double(); }
};

// Gives the second record, the one read into, a value other than the
// first's in every field, so that a field the reader leaves alone shows.
struct Unlike {
    void operator()(const char*, Kind, std::string& written, std::string& start) { start = written + "#"; }
    void operator()(const char*, Kind kind, int32_t& written, int32_t& start) {
        if (kind == Kind::Circles)
            start = written % 10 + 1;
        else if (kind == Kind::Mapping)
            start = 1 - written;
        else
            start = int32_t(uint32_t(written) ^ 1u);
    }
    void operator()(const char*, Kind kind, bool& written, bool& start) {
        start = kind == Kind::Marker ? true : !written;
    }
    void operator()(const char*, Kind, double& written, double& start) { start = written == 0 ? 1 : written * 2; }
};

// Each field of the record read back holds what was written.
struct Same {
    template <typename T>
    static std::string Shown(const T& value) {
        std::ostringstream out;
        out.precision(17);
        out << value;
        return out.str();
    }
    template <typename T>
    static void Expect(const char* name, const T& written, const T& read) {
        if (written == read) return;
        std::fprintf(stderr, "%s: written \"%s\", read back \"%s\"\n", name, Shown(written).c_str(),
                     Shown(read).c_str());
        FUZZ_CHECK(false, "a field written does not read back as written");
    }

    void operator()(const char* name, Kind, const std::string& written, const std::string& read) {
        // A line break would end the value: the writer puts a blank there.
        std::string expected = written;
        for (char& c : expected)
            if (c == '\n' || c == '\r') c = ' ';
        Expect(name, expected, read);
    }
    void operator()(const char* name, Kind, const int32_t& written, const int32_t& read) { Expect(name, written, read); }
    void operator()(const char* name, Kind kind, const bool& written, const bool& read) {
        Expect(name, kind == Kind::Marker ? false : written, read);
    }
    void operator()(const char* name, Kind, const double& written, const double& read) { Expect(name, written, read); }
};

// The main settings file and the records it fills besides the capture
// settings.
struct Main_Settings {
    Capture_Settings settings;
    Connection_Monitor_Settings monitor;
    V4L2_Buffer_Settings v4l2;
    int32_t preview_mode = 1;
    std::array<bool, 14> flags{};

    void Write() {
        Show_Again_Flags = flags;
        const std::atomic<int32_t> preview{preview_mode};
        settings.Write_File(monitor, v4l2, preview);
    }
    void Read() {
        Show_Again_Flags = flags;
        std::atomic<int32_t> preview{preview_mode};
        settings.Read_File(monitor, v4l2, preview);
        preview_mode = preview.load();
        flags = Show_Again_Flags;
    }
};

template <typename F>
void Fields(Main_Settings& a, Main_Settings& b, F&& f) {
    Capture_Settings& s = a.settings;
    Capture_Settings& t = b.settings;
    f("path", Kind::Folder, s.path, t.path);
    f("prefix", Kind::Name_Part, s.prefix, t.prefix);
    f("extension", Kind::Name_Part, s.extension, t.extension);
    f("index", Kind::Number, s.index, t.index);
    f("snapshot_index", Kind::Number, s.snapshot_index, t.snapshot_index);
    f("timestamp_toggle", Kind::Flag, s.timestamp_toggle, t.timestamp_toggle);
    f("timestamp_std", Kind::Flag, s.timestamp_std, t.timestamp_std);
    f("timestamp_adv", Kind::Flag, s.timestamp_adv, t.timestamp_adv);
    f("save_options_16bit", Kind::Number, s.save_options_16bit, t.save_options_16bit);
    f("save_options_8bit", Kind::Number, s.save_options_8bit, t.save_options_8bit);
    f("save_16bit_map", Kind::Mapping, s.save_16bit_map, t.save_16bit_map);
    f("save_directory_toggle", Kind::Flag, s.save_directory_toggle, t.save_directory_toggle);
    f("save_directory_option", Kind::Number, s.save_directory_option, t.save_directory_option);
    f("dslr_save", Kind::Number, s.dslr_save, t.dslr_save);
    f("run_duration_opt", Kind::Number, s.run_duration_opt, t.run_duration_opt);
    f("run_duration_frames", Kind::Number, s.run_duration_frames, t.run_duration_frames);
    f("run_duration_min", Kind::Number, s.run_duration_min, t.run_duration_min);
    f("run_duration_sec", Kind::Number, s.run_duration_sec, t.run_duration_sec);
    f("run_duration_tlaps_intervals", Kind::Number, s.run_duration_tlaps_intervals, t.run_duration_tlaps_intervals);
    f("run_duration_tlaps_min", Kind::Number, s.run_duration_tlaps_min, t.run_duration_tlaps_min);
    f("run_duration_tlaps_sec", Kind::Real, s.run_duration_tlaps_sec, t.run_duration_tlaps_sec);
    f("run_duration_tlaps_frames", Kind::Number, s.run_duration_tlaps_frames, t.run_duration_tlaps_frames);
    f("run_duration_tlaps_timer_stop", Kind::Flag, s.run_duration_tlaps_timer_stop, t.run_duration_tlaps_timer_stop);
    f("run_duration_tlaps_separate_files", Kind::Flag, s.run_duration_tlaps_separate_files,
      t.run_duration_tlaps_separate_files);
    f("run_duration_tlaps_immediate_start", Kind::Flag, s.run_duration_tlaps_immediate_start,
      t.run_duration_tlaps_immediate_start);
    f("bulb_time", Kind::Number, s.bulb_time, t.bulb_time);
    f("calibration_frame_format", Kind::Number, s.calibration_frame_format, t.calibration_frame_format);
    f("snapshot_format", Kind::Number, s.snapshot_format, t.snapshot_format);
    f("camera_name", Kind::Text, s.camera_name, t.camera_name);
    f("observer_name", Kind::Text, s.observer_name, t.observer_name);
    f("telescope_name", Kind::Text, s.telescope_name, t.telescope_name);
    f("ser_time_stamps", Kind::Flag, s.ser_time_stamps, t.ser_time_stamps);
    f("file_extension", Kind::Number, s.file_extension, t.file_extension);
    f("fits_colour_type", Kind::Number, s.fits_colour_type, t.fits_colour_type);
    f("monitor.primary_state", Kind::Flag, a.monitor.primary_state, b.monitor.primary_state);
    f("monitor.timeout_adaptive", Kind::Flag, a.monitor.timeout_adaptive, b.monitor.timeout_adaptive);
    f("monitor.timeout_long", Kind::Number, a.monitor.timeout_long, b.monitor.timeout_long);
    f("monitor.timeout_short", Kind::Number, a.monitor.timeout_short, b.monitor.timeout_short);
    f("monitor.timeout_connection", Kind::Number, a.monitor.timeout_connection, b.monitor.timeout_connection);
    f("monitor.timeout_frame_count", Kind::Number, a.monitor.timeout_frame_count, b.monitor.timeout_frame_count);
    f("v4l2.buffer_count", Kind::Number, a.v4l2.buffer_count, b.v4l2.buffer_count);
    f("v4l2.buffer_save", Kind::Flag, a.v4l2.buffer_save, b.v4l2.buffer_save);
    f("avi_frame_rate", Kind::Number, s.avi_frame_rate, t.avi_frame_rate);
    f("start_size_x", Kind::Number, s.start_size_x, t.start_size_x);
    f("start_size_y", Kind::Number, s.start_size_y, t.start_size_y);
    f("start_maximised", Kind::Flag, s.start_maximised, t.start_maximised);
    f("start_size_auto", Kind::Flag, s.start_size_auto, t.start_size_auto);
    f("ctrl_left_size", Kind::Number, s.ctrl_left_size, t.ctrl_left_size);
    f("ctrl_bottom_size", Kind::Number, s.ctrl_bottom_size, t.ctrl_bottom_size);
    f("ctrl_right_size", Kind::Number, s.ctrl_right_size, t.ctrl_right_size);
    f("ctrl_left_minimised", Kind::Flag, s.ctrl_left_minimised, t.ctrl_left_minimised);
    f("ctrl_right_minimised", Kind::Flag, s.ctrl_right_minimised, t.ctrl_right_minimised);
    f("ctrl_bottom_minimised", Kind::Flag, s.ctrl_bottom_minimised, t.ctrl_bottom_minimised);
    // Flag 0 is not stored.
    static const char* const flag_names[] = {"",          "flag 1",  "flag 2",  "flag 3",  "flag 4",
                                             "flag 5",    "flag 6",  "flag 7",  "flag 8",  "flag 9",
                                             "flag 10",   "flag 11", "flag 12", "flag 13"};
    for (std::size_t i = 1; i < a.flags.size(); ++i) f(flag_names[i], Kind::Flag, a.flags[i], b.flags[i]);
    f("gl_pan_speed", Kind::Number, s.gl_pan_speed, t.gl_pan_speed);
    f("gl_mouse_panning", Kind::Flag, s.gl_mouse_panning, t.gl_mouse_panning);
    f("version_check", Kind::Flag, s.version_check, t.version_check);
    f("font_size", Kind::Number, s.font_size, t.font_size);
    f("display_units", Kind::Flag, s.display_units, t.display_units);
    f("saturation_colour_red", Kind::Number, s.saturation_colour_red, t.saturation_colour_red);
    f("saturation_colour_green", Kind::Number, s.saturation_colour_green, t.saturation_colour_green);
    f("saturation_colour_blue", Kind::Number, s.saturation_colour_blue, t.saturation_colour_blue);
    f("reticle_colour_red", Kind::Number, s.reticle_colour_red, t.reticle_colour_red);
    f("reticle_colour_green", Kind::Number, s.reticle_colour_green, t.reticle_colour_green);
    f("reticle_colour_blue", Kind::Number, s.reticle_colour_blue, t.reticle_colour_blue);
    f("reticle_type", Kind::Number, s.reticle_type, t.reticle_type);
    f("fix_timeouts", Kind::Marker, s.fix_timeouts, t.fix_timeouts);
    f("startup_size", Kind::Marker, s.startup_size, t.startup_size);
    f("reticle.circle_count", Kind::Circles, s.reticle.circle_count, t.reticle.circle_count);
    f("reticle.crosshairs", Kind::Number, s.reticle.crosshairs, t.reticle.crosshairs);
    f("reticle.perimeter", Kind::Number, s.reticle.perimeter, t.reticle.perimeter);
    static const char* const radius_names[] = {"radius 1", "radius 2", "radius 3", "radius 4", "radius 5",
                                               "radius 6", "radius 7", "radius 8", "radius 9", "radius 10"};
    for (std::size_t i = 0; i < s.reticle.radii.size(); ++i)
        f(radius_names[i], Kind::Number, s.reticle.radii[i], t.reticle.radii[i]);
    f("preview_mode", Kind::Number, a.preview_mode, b.preview_mode);
}

template <typename F>
void Fields(Adv_Config& a, Adv_Config& b, F&& f) {
    f("ip_mount", Kind::Host, a.ip_mount, b.ip_mount);
    f("ip_cam", Kind::Host, a.ip_cam, b.ip_cam);
    f("ip_fw", Kind::Host, a.ip_fw, b.ip_fw);
    f("ip_focuser", Kind::Host, a.ip_focuser, b.ip_focuser);
    f("ip_gui", Kind::Host, a.ip_gui, b.ip_gui);
    f("port_mount", Kind::Port, a.port_mount, b.port_mount);
    f("port_cam", Kind::Port, a.port_cam, b.port_cam);
    f("port_fw", Kind::Port, a.port_fw, b.port_fw);
    f("port_focuser", Kind::Port, a.port_focuser, b.port_focuser);
    f("port_gui", Kind::Port, a.port_gui, b.port_gui);
    f("dst_mode", Kind::Number, a.dst_mode, b.dst_mode);
    f("utc_mode", Kind::Number, a.utc_mode, b.utc_mode);
    f("dt_last_set_year", Kind::Number, a.dt_last_set_year, b.dt_last_set_year);
    f("dt_last_set_month", Kind::Number, a.dt_last_set_month, b.dt_last_set_month);
    f("dt_last_set_day", Kind::Number, a.dt_last_set_day, b.dt_last_set_day);
    f("dt_last_set_hour", Kind::Number, a.dt_last_set_hour, b.dt_last_set_hour);
    f("dt_last_set_min", Kind::Number, a.dt_last_set_min, b.dt_last_set_min);
    f("dt_last_set_sec", Kind::Number, a.dt_last_set_sec, b.dt_last_set_sec);
    f("dst_offset_manual", Kind::Real, a.dst_offset_manual, b.dst_offset_manual);
    f("utc_offset_manual", Kind::Real, a.utc_offset_manual, b.utc_offset_manual);
    f("utc_auto_set_mount", Kind::Flag, a.utc_auto_set_mount, b.utc_auto_set_mount);
    f("ssh_host", Kind::Host, a.ssh_host, b.ssh_host);
    f("ssh_port", Kind::Port, a.ssh_port, b.ssh_port);
    f("ssh_user", Kind::Text, a.ssh_user, b.ssh_user);
    f("connect_mode", Kind::Number, a.connect_mode, b.connect_mode);
    f("path_local", Kind::Folder, a.path_local, b.path_local);
    f("path_remote", Kind::Folder, a.path_remote, b.path_remote);
}

template <typename F>
void Fields(Solver_Config& a, Solver_Config& b, F&& f) {
    f("type", Kind::Number, a.type, b.type);
    f("astap_radius", Kind::Number, a.astap_radius, b.astap_radius);
    f("timeout", Kind::Number, a.timeout, b.timeout);
    f("astap_path", Kind::Path_Or_Empty, a.astap_path, b.astap_path);
    f("tmp_image_path", Kind::Folder, a.tmp_image_path, b.tmp_image_path);
}

// Writes the record, reads it back into a record unlike it in every field,
// and compares them field by field. A record that cannot be written (a full
// disk) says nothing about the reader.
template <typename Record, typename Write, typename Read>
void Fields_Read_Back(Record& written, Record& read, Write&& write, Read&& read_file) {
    Fields(written, read, Unlike{});
    try {
        write(written);
    } catch (const std::exception&) {
        return;
    }
    try {
        read_file(read);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        FUZZ_CHECK(false, "the file the settings wrote cannot be read");
    }
    Fields(written, read, Same{});
}

// The record of the kind filled either from the input's values or by
// reading the input as its file; false when the reader refuses the file.
template <typename Record, typename Read>
bool Filled(Record& record, kvx_fuzz::Byte_Source* source, Read&& read_file) {
    if (source != nullptr) {
        Fields(record, record, Fill{*source});
        return true;
    }
    try {
        read_file(record);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// The FITS header rows, each list as long as the input says, or as read
// from the input. The reader takes 14 standard and 32 custom rows: a row
// written beyond them is not read, and a row not written reads as an empty
// keyword and value.
void Rows_Read_Back(kvx_fuzz::Byte_Source* source) {
    Fits_Metadata written;
    if (source != nullptr) {
        const auto fill = [&](std::vector<std::string>& keywords, std::vector<std::string>& values) {
            const std::size_t rows = source->Byte() % 40;
            for (std::size_t i = 0; i < rows; ++i) {
                keywords.push_back(source->Text(16));
                values.push_back(source->Text(48));
            }
        };
        fill(written.keywords, written.values);
        fill(written.custom_keywords, written.custom_values);
    } else {
        written.Read_File();
    }
    try {
        written.Write_File();
    } catch (const std::exception&) {
        return;
    }
    Fits_Metadata read;
    read.Read_File();
    const auto same = [](const char* what, const std::vector<std::string>& rows, std::size_t count,
                         const std::vector<std::string>& back) {
        if (back.size() != count) {
            std::fprintf(stderr, "%s: %zu rows read back, %zu expected\n", what, back.size(), count);
            FUZZ_CHECK(false, "the FITS rows read back are not as many as the reader takes");
        }
        for (std::size_t i = 0; i < count; ++i) Same{}(what, Kind::Text, i < rows.size() ? rows[i] : "", back[i]);
    };
    same("keywords", written.keywords, written.keyword_count, read.keywords);
    same("values", written.values, written.keyword_count, read.values);
    same("custom_keywords", written.custom_keywords, written.custom_count, read.custom_keywords);
    same("custom_values", written.custom_values, written.custom_count, read.custom_values);
}

// The record of the kind, from the input's values (source) or read from
// the file the input was written to (source null), read back.
void Read_Back(int kind, kvx_fuzz::Byte_Source* source) {
    if (kind == 0) {
        Main_Settings written, read;
        if (Filled(written, source, [](Main_Settings& m) { m.Read(); }))
            Fields_Read_Back(
                written, read, [](Main_Settings& m) { m.Write(); }, [](Main_Settings& m) { m.Read(); });
    } else if (kind == 1 || kind == 2) {
        Rows_Read_Back(source);
    } else if (kind == 3) {
        Adv_Config written, read;
        if (Filled(written, source, [](Adv_Config& c) { c.Read_File(); }))
            Fields_Read_Back(
                written, read, [](const Adv_Config& c) { c.Write_File(); }, [](Adv_Config& c) { c.Read_File(); });
    } else {
        Solver_Config written, read;
        if (Filled(written, source, [](Solver_Config& c) { c.Read_File(); }))
            Fields_Read_Back(
                written, read, [](const Solver_Config& c) { c.Write_File(); },
                [](Solver_Config& c) { c.Read_File(); });
    }
}

// A folder of the process's own for the settings: in memory when the
// system has a memory file system at /dev/shm, else in the temporary folder.
std::string Home_Folder() {
    struct statfs info {};
    constexpr long Tmpfs_Magic = 0x01021994;
    if (::statfs("/dev/shm", &info) == 0 && long(info.f_type) == Tmpfs_Magic && ::access("/dev/shm", W_OK) == 0)
        return kvx_fuzz::Private_Folder("/dev/shm");
    return kvx_fuzz::Private_Folder();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("HOME", Home_Folder().c_str(), 1);
    static wxInitializer toolkit;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int kind = data[0] % 5;
    Ensure_Settings_Folder();
    // The input as the file's text.
    for (const char* name : Names) std::remove(Settings_File_Path(name).c_str());
    {
        std::ofstream out(Settings_File_Path(Names[kind]), std::ios::binary);
        out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    Read_Back(kind, nullptr);
    // The input as the values of the fields.
    for (const char* name : Names) std::remove(Settings_File_Path(name).c_str());
    kvx_fuzz::Byte_Source source(data + 1, size - 1);
    Read_Back(kind, &source);
    return 0;
}
