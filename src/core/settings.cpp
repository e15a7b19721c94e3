// Per-key reading, the value checks, the settings folder and the safe file
// replacement shared by every settings file, and the main settings file.
#include "core/settings.h"

#include <algorithm>
#include <arpa/inet.h>
#include <boost/filesystem.hpp>
#include <boost/property_tree/ini_parser.hpp>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"
#include "core/paths.h"
#include "core/settings_detail.h"
#include "core/texts.h"

namespace pt = boost::property_tree;

namespace settings_detail {

// The stored text is unquoted before `valid` sees it, so the check judges the very text that would
// be used. `target` is assigned only after both steps succeed: a missing key or a refused value is
// logged and leaves it as it was. For the prefix, "night/1" is refused for its slash and the
// earlier prefix stays.
void Get_Checked_String(const Settings_Tree& tree, std::string& target, const std::string& key,
                        bool (*valid)(const std::string&), const char* what) {
    std::string value;
    try {
        value = Stored_String(tree.get<std::string>(key));
    } catch (const std::exception& e) {
        Log_Settings_Key_Error(e.what());
        return;
    }
    if (!valid(value)) {
        Log_Settings_Key_Error(key + ": " + what);
        return;
    }
    target = value;
}

// Two kinds of bad value are caught in two places: "abc" is no number, so the tree's get throws,
// while 70000 is read without error and is then refused by Is_Valid_Port. Both are logged and
// leave `target` unchanged.
void Get_Port(const Settings_Tree& tree, int32_t& target, const std::string& key) {
    int32_t value = target;
    try {
        value = tree.get<int32_t>(key);
    } catch (const std::exception& e) {
        Log_Settings_Key_Error(e.what());
        return;
    }
    if (!Is_Valid_Port(value)) {
        Log_Settings_Key_Error(key + ": not a port number (1 to 65535)");
        return;
    }
    target = value;
}

// `value` is taken by copy because it is altered here; the caller's text stays as it was.
// Stored_String undoes the quoting, but a line break turned into a blank stays a blank.
void Put_String(Settings_Tree& tree, const std::string& key, std::string value) {
    // A line break would end the value and start a line of its own, which
    // could make the whole file unreadable on the next start.
    for (char& c : value)
        if (c == '\n' || c == '\r') c = ' ';
    // std::isspace is undefined for negative values, which bytes above 0x7f have where char is
    // signed; hence the cast.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    // The INI reader trims blanks around a value, so quotes keep them. A value that itself starts
    // with a quote is wrapped too, or Stored_String could take its own quotes for added ones:
    // "M31" with its quotes is stored as ""M31"" and comes back as "M31". The test for empty comes
    // first because front() and back() need a character.
    if (!value.empty() && (blank(value.front()) || blank(value.back()) || value.front() == '"'))
        value = '"' + value + '"';
    tree.put(key, value);
}

// Takes off one pair of quotes at most, the pair Put_String adds. The size test keeps a single
// quote character from counting as both the opening and the closing one. Text with a quote at one
// end only, such as 12", is returned unchanged.
std::string Stored_String(const std::string& value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// The reason in brackets comes from errno as it stands at this call, not from the exception.
// Callers therefore set errno to 0 before they start, and the file functions below save and
// restore it around any cleanup that could change it.
void Log_Settings_File_Error(const char* prefix, const std::exception& e) {
    Log_Line(std::string(prefix) + e.what() + " (" + Errno_Text() + ")", 31);
}

// The whole text is made in memory first, so if write_ini throws, no file has been touched yet.
std::string To_Ini_Text(const Settings_Tree& tree) {
    std::ostringstream out;
    pt::write_ini(out, tree);
    return out.str();
}

}  // namespace settings_detail

using namespace settings_detail;

namespace {

// The one key for which Settings_Get_String has a fallback value of its own.
const char* const Path_Key = "Filename_Parameters.path";

// get throws both for a missing key and for text that does not convert as a whole ("12abc" as a
// number), and it does so before the assignment, so `target` keeps the value it came with. Callers
// put the default there beforehand.
template <typename T>
void Get_Value(const Settings_Tree& tree, T& target, const std::string& key) {
    try {
        target = tree.get<T>(key);
    } catch (const std::exception& e) {
        Log_Settings_Key_Error(e.what());
    }
}

// The bytes are compared as unsigned: as signed chars, the bytes of a UTF-8 letter such as é (0xC3
// 0xA9) would be negative, fall below 0x20 and count as control characters.
bool Has_Control_Character(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// One part of a host name between dots: 1 to 63 letters, digits or hyphens, with no hyphen at
// either end. Refusing an empty label is what makes Is_Valid_Host refuse "a..b", ".a" and "a.".
bool Is_Valid_Host_Label(const std::string& label) {
    if (label.empty() || label.size() > 63) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    for (unsigned char c : label)
        if (!(std::isalnum(c) || c == '-')) return false;
    return true;
}

}  // namespace

// Does not judge the text, only unquotes it. When the key is missing, the save folder becomes the
// default data folder, while any other target keeps its value.
void Settings_Get_String(const Settings_Tree& tree, std::string& target, const std::string& key) {
    try {
        target = Stored_String(tree.get<std::string>(key));
    } catch (const std::exception& e) {
        if (key == Path_Key) target = Default_Data_Dir();
        Log_Settings_Key_Error(e.what());
    }
}

// A number too large for 32 bits fails the conversion like any malformed text, so it is logged and
// the old value stays. No other range is checked here; that is left to the caller.
void Settings_Get_Int(const Settings_Tree& tree, int32_t& target, const std::string& key) {
    Get_Value(tree, target, key);
}

void Settings_Get_Double(const Settings_Tree& tree, double& target, const std::string& key) {
    Get_Value(tree, target, key);
}

// The tree's conversion takes 0 and 1 as well as true and false; other text counts as malformed
// and keeps the old value.
void Settings_Get_Bool(const Settings_Tree& tree, bool& target, const std::string& key) {
    Get_Value(tree, target, key);
}

bool Is_Valid_Host(const std::string& host) {
    if (host.empty() || host.size() > 253 || Has_Control_Character(host)) return false;
    // A colon cannot occur in a host name, so it marks an IPv6 address, and inet_pton decides. The
    // address bytes it fills in are not used. Forms with brackets or a port, such as [::1]:80, are
    // refused.
    if (host.find(':') != std::string::npos) {
        unsigned char address[sizeof(struct in6_addr)];
        return inet_pton(AF_INET6, host.c_str(), address) == 1;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        // For the last label `dot` is npos, and the huge count that npos - start gives is cut by
        // substr at the end of the text. "cam.local" runs as: start 0, dot 3, label "cam"; start
        // 4, no dot, label "local"; then true.
        if (!Is_Valid_Host_Label(host.substr(start, dot - start))) return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

// Takes the number in 32 bits, so that values such as 0, -1 or 65536 can be seen and refused
// before anything narrows them to a port's 16 bits.
bool Is_Valid_Port(int32_t port) { return port >= 1 && port <= 65535; }

// Looks at the text alone; whether the folder exists or can be written is not checked.
bool Is_Valid_Absolute_Path(const std::string& path) {
    return !path.empty() && path.front() == '/' && !Has_Control_Character(path);
}

// The part becomes a piece of a file name, so a slash, which would lead into another folder, is
// refused, as are the two names that stand for folders. An empty part passes: a prefix may be left
// out.
bool Is_Valid_File_Name_Part(const std::string& part) {
    return part.find('/') == std::string::npos && !Has_Control_Character(part) && part != "." &&
           part != "..";
}

// Trailing slashes are dropped so that the folder has one spelling, but the size test keeps a bare
// "/" from becoming empty.
std::string Settings_Folder() {
    std::string dir = Config_Dir();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// An existing folder is left alone, its permissions included. Only the last folder of the path is
// made, so its parent must exist. EEXIST is no error, since another process may have made the
// folder between the check and mkdir.
void Ensure_Settings_Folder() {
    const std::string dir = Settings_Folder();
    // With an error code given, exists does not throw: on an error it returns false, and mkdir
    // then fails with the reason in errno.
    boost::system::error_code exists_error;
    if (boost::filesystem::exists(dir, exists_error)) return;
    // Made owner-only from the start: mkdir with 0700 cannot give more than
    // that, and the permissions are then set exactly.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error(dir + ": cannot create the settings folder");
    boost::system::error_code ec;
    boost::filesystem::permissions(dir, boost::filesystem::owner_all, ec);
    if (ec) {
        // Boost reports through `ec`, while Log_Settings_File_Error reads errno, so the reason is
        // carried over.
        errno = ec.value();
        throw std::runtime_error(dir + ": cannot set the permissions of the settings folder");
    }
}

// Writes a temporary file beside the target, syncs it and renames it over the target. Until the
// rename, the old file stays whole, so a crash or a full disk midway costs only the new version.
// On failure it throws with errno still telling why. If `path` is a symbolic link, the link itself
// is replaced, not the file it points to.
void Replace_File(const std::string& path, const std::string& bytes) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // It must lie in the target's folder, since rename does not work across file systems. mkstemp
    // needs the six X's at the end and overwrites them in place, which gives two writers at the
    // same time different files. For "/a/b" the pattern is "/a/.b.XXXXXX".
    std::string temp = dir + "/." + name + ".XXXXXX";

    int fd = ::mkstemp(temp.data());
    if (fd < 0) throw std::runtime_error(path + ": cannot write file");

    // Every failure after mkstemp goes through here, so that no temporary file is left behind. It
    // always throws, so the code after a call to it does not run. errno is saved because close and
    // unlink may overwrite the reason the caller logs.
    auto fail = [&]() {
        const int saved = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        errno = saved;
        throw std::runtime_error(path + ": cannot write file");
    };

    // Sets the mode exactly, whatever the umask. As the new file takes the old one's place, this
    // is also the mode the settings file has after each write, even if it was wider before.
    if (::fchmod(fd, 0600) != 0) fail();
    // write may take fewer bytes than asked, so the loop goes on from `done`. Empty `bytes` skip
    // the loop and give an empty file.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail();
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise, after a power cut, the name could
    // point to a file that is empty or cut short.
    if (::fsync(fd) != 0) fail();
    const int closed = ::close(fd);
    // Marked as closed before the result is looked at: the descriptor must not be closed a second
    // time in fail(), since its number may by then belong to a file another thread has opened.
    fd = -1;
    if (closed != 0) fail();
    if (::rename(temp.c_str(), path.c_str()) != 0) fail();

    // Make the new name itself durable. The file is already in place, so a
    // failure here is not reported as a failed write.
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    // Syncing the folder may have failed and left a reason in errno, which a later log line would
    // then show for an unrelated error.
    errno = 0;
}

// Does what it can and reports nothing: if the file cannot be opened or made, it simply returns.
// Reading rights are enough here, because fchmod depends on who owns the file, not on how it was
// opened.
void Make_Private_File(const std::string& path) {
    // Created owner-only; an existing file, perhaps made by an older
    // version under a wider umask, is narrowed. O_NONBLOCK: a FIFO in its
    // place must not hang the start.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return;
    struct stat info {};
    // Acts only on a regular file that gives the group or others some right. The mask then keeps
    // the owner's bits and drops the rest: 0644 becomes 0600 and 0755 becomes 0700.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0077) != 0)
        ::fchmod(fd, info.st_mode & 0700);
    ::close(fd);
}

namespace {

const char* Kind_Of_File(mode_t mode) {
    if (S_ISFIFO(mode)) return "not a regular file (a FIFO)";
    if (S_ISCHR(mode)) return "not a regular file (a character device)";
    if (S_ISBLK(mode)) return "not a regular file (a block device)";
    if (S_ISSOCK(mode)) return "not a regular file (a socket)";
    if (S_ISDIR(mode)) return "not a regular file (a folder)";
    return "not a regular file";
}

}  // namespace

// On success the caller owns the descriptor and must close it. On failure `reason` holds the text
// and errno the system's reason, or 0 if the file was opened but is of the wrong kind.
int Open_Regular_File(const std::string& path, std::string& reason) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer, for ever, before any window is up. It changes nothing for a
    // regular file.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        reason = "cannot open file";
        return -1;
    }
    struct stat st;
    // The open descriptor is checked, not the path, so the file judged here is the very one that
    // will be read, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        const int saved = errno;
        ::close(fd);
        reason = "cannot open file";
        errno = saved;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        reason = Kind_Of_File(st.st_mode);
        // No system call failed here and `reason` says it all; an errno left from close or earlier
        // would add a wrong explanation to the log.
        errno = 0;
        return -1;
    }
    return fd;
}

// `text` may be used only when this returns true: if the file cannot be opened it still holds its
// old content, and after a read error it holds the part read so far.
bool Read_Regular_File(const std::string& path, std::string& text, std::string& reason) {
    const int fd = Open_Regular_File(path, reason);
    if (fd < 0) return false;
    text.clear();
    char buffer[8192];
    for (;;) {
        // Reads until read returns 0 instead of trusting a size asked for beforehand, so a file
        // that changes length meanwhile is still read to its end.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int saved = errno;
            ::close(fd);
            reason = "cannot read file";
            errno = saved;
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// A file that cannot be read and one that cannot be parsed both reach the caller as an
// ini_parser_error naming the path, so one handler does for both.
void Read_Settings_Tree(const std::string& path, Settings_Tree& tree) {
    std::string text;
    std::string reason;
    if (!Read_Regular_File(path, text, reason)) {
        // Building the exception allocates memory and may change errno, which the caller's log
        // line still needs.
        const int saved = errno;
        pt::ini_parser_error error(reason, path, 0);
        errno = saved;
        throw error;
    }
    Parse_Settings_Text(text, tree, path);
}

void Parse_Settings_Text(const std::string& text, Settings_Tree& tree, const std::string& source) {
    std::istringstream in(text);
    try {
        // read_ini also refuses a key given twice in one section, not only lines it cannot
        // understand. One such error rejects the whole text, whereas a bad value is met later, key
        // by key.
        pt::read_ini(in, tree);
    } catch (const pt::ini_parser_error& e) {
        // The stream has no name: the error takes the source's.
        throw pt::ini_parser_error(e.message(), source, e.line());
    }
}

std::string Settings_File_Path(const std::string& name) {
    const wxString path = Config_File_Path(wxString::FromUTF8(name.c_str()), true);
    // Back to bytes as the home folder came: the locale's conversion, or
    // UTF-8 when the locale cannot take the text.
    const wxScopedCharBuffer bytes = path.mb_str(wxConvLibc);
    // A conversion that fails gives an empty buffer, and this test sends that case on to UTF-8.
    if (bytes.data() != nullptr && bytes.length() > 0)
        return std::string(bytes.data(), bytes.length());
    return path.utf8_string();
}

// ---------------------------------------------------------------------------
// The main settings file

namespace {

// The show-again flags with a key of their own, in the writer's order.
// Flag 0 is not stored; flag 6 (the high-megapixel performance tip) has its
// own key, so that dismissing one of the two tips does not dismiss the other.
struct Flag_Key {
    const char* key;
    // Index into Show_Again_Flags.
    int flag;
};
// File_Text and Read_Keys both walk this table, so a new row is saved and read back without
// further code. The keys must stay spelled as they are, "qhy_mgs" included: under another spelling
// the flag stored in an existing file would not be found.
const Flag_Key Flag_Keys[] = {
    {"General.qhy_mgs", 2},        {"General.zwo_msg", 1},
    {"General.dfk_msg", 3},        {"General.roi_msg", 4},
    {"General.perf_msg", 6},       {"General.rgb24_msg", 7},
    {"General.save_msg", 5},       {"General.dslr_auto_warning", 9},
    {"General.uvc_con_warning", 10}, {"General.debayer_msg", 8},
    {"General.picam_msg", 11},     {"General.deprecated_warning", 12},
    {"General.cpu_warn", 13},
};

// Entry i belongs to reticle.radii[i], while the key counts from 1: entry 0 is circle_1_radius.
// The loops that write and read the radii run over exactly these ten.
const char* const Radius_Keys[10] = {
    "Reticle_Custom.circle_1_radius", "Reticle_Custom.circle_2_radius",
    "Reticle_Custom.circle_3_radius", "Reticle_Custom.circle_4_radius",
    "Reticle_Custom.circle_5_radius", "Reticle_Custom.circle_6_radius",
    "Reticle_Custom.circle_7_radius", "Reticle_Custom.circle_8_radius",
    "Reticle_Custom.circle_9_radius", "Reticle_Custom.circle_10_radius",
};

}  // namespace

// Sections and keys appear in the file in the order they are first put. Each key must be spelled
// as in Read_Keys, or the value is written but not read back. Free text goes through Put_String,
// since a line break or outer blanks in it would not survive a plain put.
std::string Capture_Settings::File_Text(const Connection_Monitor_Settings& monitor,
                                        const V4L2_Buffer_Settings& v4l2,
                                        const std::atomic<int32_t>& preview_mode) const {
    Settings_Tree t;
    Put_String(t, "Filename_Parameters.path", path);
    Put_String(t, "Filename_Parameters.prefix", prefix);
    Put_String(t, "Filename_Parameters.extension", extension);
    t.put("Filename_Parameters.index", index);
    t.put("Filename_Parameters.snapshot_index", snapshot_index);

    t.put("Capture_Parameters.timestamp_toggle", timestamp_toggle);
    t.put("Capture_Parameters.timestamp_std", timestamp_std);
    t.put("Capture_Parameters.timestamp_adv", timestamp_adv);
    t.put("Capture_Parameters.save_options_16bit", save_options_16bit);
    t.put("Capture_Parameters.save_options_8bit", save_options_8bit);
    t.put("Capture_Parameters.save_16bit_map", save_16bit_map);
    t.put("Capture_Parameters.save_directory_toggle", save_directory_toggle);
    t.put("Capture_Parameters.save_directory_option", save_directory_option);
    t.put("Capture_Parameters.dslr_save", dslr_save);
    t.put("Capture_Parameters.run_duration_opt", run_duration_opt);
    t.put("Capture_Parameters.run_duration_frames", run_duration_frames);
    t.put("Capture_Parameters.run_duration_min", run_duration_min);
    t.put("Capture_Parameters.run_duration_sec", run_duration_sec);
    t.put("Capture_Parameters.run_duration_tlaps_intervals", run_duration_tlaps_intervals);
    t.put("Capture_Parameters.run_duration_tlaps_min", run_duration_tlaps_min);
    t.put("Capture_Parameters.run_duration_tlaps_sec", run_duration_tlaps_sec);
    t.put("Capture_Parameters.run_duration_tlaps_frames", run_duration_tlaps_frames);
    t.put("Capture_Parameters.run_duration_tlaps_timer_stop", run_duration_tlaps_timer_stop);
    t.put("Capture_Parameters.run_duration_tlaps_separate_files",
          run_duration_tlaps_separate_files);
    t.put("Capture_Parameters.run_duration_tlaps_immediate_start",
          run_duration_tlaps_immediate_start);
    t.put("Capture_Parameters.bulb_time", bulb_time);
    t.put("Capture_Parameters.calibration_frame_format", calibration_frame_format);
    t.put("Capture_Parameters.snapshot_format", snapshot_format);

    Put_String(t, "Metadata_SER.camera_name", camera_name);
    Put_String(t, "Metadata_SER.observer_name", observer_name);
    Put_String(t, "Metadata_SER.telescope_name", telescope_name);
    t.put("Metadata_SER.ser_time_stamps", ser_time_stamps);

    t.put("Metadata_FITS.file_extension", file_extension);
    t.put("Metadata_FITS.fits_colour_type", fits_colour_type);

    t.put("Connection_Monitor.primary_state", monitor.primary_state);
    t.put("Connection_Monitor.timeout_adaptive", monitor.timeout_adaptive);
    t.put("Connection_Monitor.timeout_long", monitor.timeout_long);
    t.put("Connection_Monitor.timeout_short", monitor.timeout_short);
    t.put("Connection_Monitor.timeout_connection", monitor.timeout_connection);
    t.put("Connection_Monitor.timeout_frame_count", monitor.timeout_frame_count);

    t.put("v4l2_buffers.buffer_count", v4l2.buffer_count);
    t.put("v4l2_buffers.buffer_save", v4l2.buffer_save);

    // This put creates the General section at this place. Later puts with the same section name
    // join it, even with other sections put in between.
    t.put("General.avi_frame_rate", avi_frame_rate);
    t.put("General.start_size_x", start_size_x);
    t.put("General.start_size_y", start_size_y);
    t.put("General.start_maximised", start_maximised);
    t.put("General.start_size_auto", start_size_auto);
    t.put("General.ctrl_left_size", ctrl_left_size);
    t.put("General.ctrl_bottom_size", ctrl_bottom_size);
    t.put("General.ctrl_right_size", ctrl_right_size);
    t.put("General.ctrl_left_minimised", ctrl_left_minimised);
    t.put("General.ctrl_right_minimised", ctrl_right_minimised);
    t.put("General.ctrl_bottom_minimised", ctrl_bottom_minimised);
    // The cast gives put a plain bool however the flags are held, so the file gets true or false.
    for (const Flag_Key& f : Flag_Keys) t.put(f.key, static_cast<bool>(Show_Again_Flags[f.flag]));
    t.put("General.control_gl_pan_speed", gl_pan_speed);
    t.put("General.control_gl_pan_mode", gl_mouse_panning);
    t.put("General.version_check", version_check);
    t.put("General.font_size", font_size);
    t.put("General.display_units", display_units);

    t.put("Saturation_Markers.colour_red", saturation_colour_red);
    t.put("Saturation_Markers.colour_green", saturation_colour_green);
    t.put("Saturation_Markers.colour_blue", saturation_colour_blue);

    t.put("Reticle.colour_red", reticle_colour_red);
    t.put("Reticle.colour_green", reticle_colour_green);
    t.put("Reticle.colour_blue", reticle_colour_blue);
    t.put("Reticle.type", reticle_type);

    // Written as they stand. Write_File clears both before it asks for this text, so a file it
    // saves holds false for each.
    t.put("FirstRun.fix_timeouts", fix_timeouts);
    t.put("FirstRun.startup_size", startup_size);

    t.put("Reticle_Custom.circle_count", reticle.circle_count);
    t.put("Reticle_Custom.crosshairs", reticle.crosshairs);
    t.put("Reticle_Custom.perimeter", reticle.perimeter);
    for (int i = 0; i < 10; ++i) t.put(Radius_Keys[i], reticle.radii[i]);

    // Put last, so that it is the General section's last line.
    t.put("General.preview_screen_mode", static_cast<int32_t>(preview_mode.load()));
    return To_Ini_Text(t);
}

// A failure is logged here and then thrown on, so the caller learns of it too and must be ready to
// catch it.
void Capture_Settings::Write_File(const Connection_Monitor_Settings& monitor,
                                  const V4L2_Buffer_Settings& v4l2,
                                  const std::atomic<int32_t>& preview_mode) {
    try {
        // Not every exception below comes from a system call; without this, the log could add the
        // reason of some earlier, unrelated failure.
        errno = 0;
        Ensure_Settings_Folder();
        // Both must be cleared before File_Text runs. Were they saved as true, each start would
        // raise the time-outs and maximise the window again, over what the user has since chosen.
        fix_timeouts = false;
        startup_size = false;
        Replace_File(Settings_File_Path("korvinex_settings"), File_Text(monitor, v4l2, preview_mode));
        Log_Line("[HELPER] Successfully written the main configuration", 37);
    } catch (const std::exception& e) {
        Log_Settings_File_Error("[HELPER] Error writing main configuration: ", e);
        throw;
    }
}

// If the file cannot be read or parsed, only the save folder is changed, to the default; all other
// settings keep the values they had, and the exception goes on to the caller.
void Capture_Settings::Read_File(Connection_Monitor_Settings& monitor, V4L2_Buffer_Settings& v4l2,
                                 std::atomic<int32_t>& preview_mode) {
    Settings_Tree t;
    try {
        errno = 0;
        Read_Settings_Tree(Settings_File_Path("korvinex_settings"), t);
    } catch (const std::exception& e) {
        // Default_Data_Dir may change errno, and the log line below needs the reason the read
        // failed.
        const int saved = errno;
        path = Default_Data_Dir();
        errno = saved;
        Log_Settings_File_Error("[HELPER] Error reading main configuration: ", e);
        throw;
    }
    Read_Keys(Settings_Keys{t}, monitor, v4l2, preview_mode);
}

// Text that cannot be parsed throws before any setting is touched; unlike Read_File, this neither
// logs the error nor resets the save folder. The name given to the parser only appears in its
// error message.
void Capture_Settings::Read_Text(const std::string& text, Connection_Monitor_Settings& monitor,
                                 V4L2_Buffer_Settings& v4l2, std::atomic<int32_t>& preview_mode) {
    Settings_Tree t;
    Parse_Settings_Text(text, t, "korvinex_settings");
    Read_Keys(Settings_Keys{t}, monitor, v4l2, preview_mode);
}

// Each key stands alone: a missing or malformed one is logged and its setting keeps its value (the
// save folder takes its default), so a file that lacks some keys still loads. The corrections
// further down depend on the order, as each changes values read above it.
void Capture_Settings::Read_Keys(const Settings_Keys& keys, Connection_Monitor_Settings& monitor,
                                 V4L2_Buffer_Settings& v4l2, std::atomic<int32_t>& preview_mode) {
    const Settings_Tree& t = keys.tree;
    // The save folder must be an absolute folder; anything else counts as a
    // malformed key and gives the default data folder. It is read back as
    // every text is, without the quotes that keep its blanks.
    {
        std::string value;
        // Tells a missing key, already handled and logged in the catch, from one that was read but
        // is no absolute path, so that each case is logged once.
        bool ok = false;
        try {
            value = Stored_String(t.get<std::string>(Path_Key));
            ok = true;
        } catch (const std::exception& e) {
            path = Default_Data_Dir();
            Log_Settings_Key_Error(e.what());
        }
        if (ok && !Is_Valid_Absolute_Path(value)) {
            path = Default_Data_Dir();
            Log_Settings_Key_Error(std::string(Path_Key) + ": not an absolute folder");
        } else if (ok) {
            path = value;
        }
    }
    Get_Checked_String(t, prefix, "Filename_Parameters.prefix", Is_Valid_File_Name_Part,
                       "not usable in a file name");
    Get_Checked_String(t, extension, "Filename_Parameters.extension", Is_Valid_File_Name_Part,
                       "not usable in a file name");
    Settings_Get_Int(t, index, "Filename_Parameters.index");
    Settings_Get_Int(t, snapshot_index, "Filename_Parameters.snapshot_index");

    Settings_Get_Bool(t, timestamp_toggle, "Capture_Parameters.timestamp_toggle");
    Settings_Get_Bool(t, timestamp_std, "Capture_Parameters.timestamp_std");
    Settings_Get_Bool(t, timestamp_adv, "Capture_Parameters.timestamp_adv");
    Settings_Get_Int(t, save_options_16bit, "Capture_Parameters.save_options_16bit");
    Settings_Get_Int(t, save_options_8bit, "Capture_Parameters.save_options_8bit");
    Settings_Get_Int(t, save_16bit_map, "Capture_Parameters.save_16bit_map");
    Settings_Get_Bool(t, save_directory_toggle, "Capture_Parameters.save_directory_toggle");
    Settings_Get_Int(t, save_directory_option, "Capture_Parameters.save_directory_option");
    Settings_Get_Int(t, dslr_save, "Capture_Parameters.dslr_save");
    Settings_Get_Int(t, run_duration_opt, "Capture_Parameters.run_duration_opt");
    Settings_Get_Int(t, run_duration_frames, "Capture_Parameters.run_duration_frames");
    Settings_Get_Int(t, run_duration_min, "Capture_Parameters.run_duration_min");
    Settings_Get_Int(t, run_duration_sec, "Capture_Parameters.run_duration_sec");
    Settings_Get_Int(t, run_duration_tlaps_intervals,
                     "Capture_Parameters.run_duration_tlaps_intervals");
    Settings_Get_Int(t, run_duration_tlaps_min, "Capture_Parameters.run_duration_tlaps_min");
    // The one setting here read as a floating-point number: "0.5" is taken, whereas in an integer
    // setting it would count as malformed.
    Settings_Get_Double(t, run_duration_tlaps_sec, "Capture_Parameters.run_duration_tlaps_sec");
    Settings_Get_Int(t, run_duration_tlaps_frames, "Capture_Parameters.run_duration_tlaps_frames");
    Settings_Get_Bool(t, run_duration_tlaps_timer_stop,
                      "Capture_Parameters.run_duration_tlaps_timer_stop");
    Settings_Get_Bool(t, run_duration_tlaps_separate_files,
                      "Capture_Parameters.run_duration_tlaps_separate_files");
    Settings_Get_Bool(t, run_duration_tlaps_immediate_start,
                      "Capture_Parameters.run_duration_tlaps_immediate_start");
    Settings_Get_Int(t, bulb_time, "Capture_Parameters.bulb_time");
    Settings_Get_Int(t, calibration_frame_format, "Capture_Parameters.calibration_frame_format");
    Settings_Get_Int(t, snapshot_format, "Capture_Parameters.snapshot_format");

    Settings_Get_String(t, camera_name, "Metadata_SER.camera_name");
    Settings_Get_String(t, observer_name, "Metadata_SER.observer_name");
    Settings_Get_String(t, telescope_name, "Metadata_SER.telescope_name");
    Settings_Get_Bool(t, ser_time_stamps, "Metadata_SER.ser_time_stamps");

    Settings_Get_Int(t, file_extension, "Metadata_FITS.file_extension");
    Settings_Get_Int(t, fits_colour_type, "Metadata_FITS.fits_colour_type");

    Settings_Get_Bool(t, monitor.primary_state, "Connection_Monitor.primary_state");
    Settings_Get_Bool(t, monitor.timeout_adaptive, "Connection_Monitor.timeout_adaptive");
    Settings_Get_Int(t, monitor.timeout_long, "Connection_Monitor.timeout_long");
    Settings_Get_Int(t, monitor.timeout_short, "Connection_Monitor.timeout_short");
    Settings_Get_Int(t, monitor.timeout_connection, "Connection_Monitor.timeout_connection");
    Settings_Get_Int(t, monitor.timeout_frame_count, "Connection_Monitor.timeout_frame_count");

    Settings_Get_Int(t, v4l2.buffer_count, "v4l2_buffers.buffer_count");
    Settings_Get_Bool(t, v4l2.buffer_save, "v4l2_buffers.buffer_save");

    Settings_Get_Int(t, avi_frame_rate, "General.avi_frame_rate");
    Settings_Get_Int(t, start_size_x, "General.start_size_x");
    Settings_Get_Int(t, start_size_y, "General.start_size_y");
    Settings_Get_Bool(t, start_maximised, "General.start_maximised");
    Settings_Get_Bool(t, start_size_auto, "General.start_size_auto");
    Settings_Get_Int(t, ctrl_left_size, "General.ctrl_left_size");
    Settings_Get_Int(t, ctrl_bottom_size, "General.ctrl_bottom_size");
    Settings_Get_Int(t, ctrl_right_size, "General.ctrl_right_size");
    Settings_Get_Bool(t, ctrl_left_minimised, "General.ctrl_left_minimised");
    Settings_Get_Bool(t, ctrl_right_minimised, "General.ctrl_right_minimised");
    Settings_Get_Bool(t, ctrl_bottom_minimised, "General.ctrl_bottom_minimised");
    for (const Flag_Key& f : Flag_Keys) {
        // Settings_Get_Bool needs a bool to refer to. It starts as the current flag, so a missing
        // key writes the same flag back.
        bool value = Show_Again_Flags[f.flag];
        Settings_Get_Bool(t, value, f.key);
        Show_Again_Flags[f.flag] = value;
    }
    Settings_Get_Int(t, gl_pan_speed, "General.control_gl_pan_speed");
    Settings_Get_Bool(t, gl_mouse_panning, "General.control_gl_pan_mode");
    Settings_Get_Bool(t, version_check, "General.version_check");
    Settings_Get_Int(t, font_size, "General.font_size");
    Settings_Get_Bool(t, display_units, "General.display_units");

    Settings_Get_Int(t, saturation_colour_red, "Saturation_Markers.colour_red");
    Settings_Get_Int(t, saturation_colour_green, "Saturation_Markers.colour_green");
    Settings_Get_Int(t, saturation_colour_blue, "Saturation_Markers.colour_blue");

    Settings_Get_Int(t, reticle_colour_red, "Reticle.colour_red");
    Settings_Get_Int(t, reticle_colour_green, "Reticle.colour_green");
    Settings_Get_Int(t, reticle_colour_blue, "Reticle.colour_blue");
    Settings_Get_Int(t, reticle_type, "Reticle.type");

    Settings_Get_Int(t, reticle.circle_count, "Reticle_Custom.circle_count");
    Settings_Get_Int(t, reticle.crosshairs, "Reticle_Custom.crosshairs");
    Settings_Get_Int(t, reticle.perimeter, "Reticle_Custom.perimeter");
    // All ten radii are read whatever the circle count is, so the circles not shown keep theirs
    // for when the count is raised.
    for (int i = 0; i < 10; ++i) Settings_Get_Int(t, reticle.radii[i], Radius_Keys[i]);
    // The dialog and the preview work with 1 to 10 circles.
    reticle.circle_count = std::clamp<int32_t>(reticle.circle_count, 1, 10);

    // Only 0 (lower bits) and 1 (upper bits) are mappings; anything else,
    // negative values included, becomes 1.
    if (static_cast<uint32_t>(save_16bit_map) > 1) save_16bit_map = 1;

    // First run: older files held shorter connection-monitor time-outs.
    Settings_Get_Bool(t, fix_timeouts, "FirstRun.fix_timeouts");
    // Must follow the reading of the monitor's keys, which would otherwise overwrite the raised
    // values. Only low values are raised: a long time-out of 10 becomes 20 but 15 stays, and a
    // short one of 5 becomes 8 but 6 stays.
    if (fix_timeouts) {
        if (monitor.timeout_long <= 10) monitor.timeout_long = 20;
        if (monitor.timeout_short <= 5) monitor.timeout_short = 8;
        Log_Line("[HELPER] Increased connection monitor default timeouts, long is now 20, short "
                 "is now 8",
                 37);
    }
    // First run: start maximised and sized automatically.
    Settings_Get_Bool(t, startup_size, "FirstRun.startup_size");
    // Overrides the two General settings read above, so it has to come after them.
    if (startup_size) {
        start_maximised = true;
        start_size_auto = true;
    }

    // An atomic cannot be passed as an int32_t reference, so the mode goes through a local. It
    // starts as the current mode, which is therefore put back if the key is missing or malformed.
    int32_t mode = preview_mode.load();
    Settings_Get_Int(t, mode, "General.preview_screen_mode");
    preview_mode.exchange(mode);

    Log_Line("[HELPER] Successfully read the main configuration", 37);
}
