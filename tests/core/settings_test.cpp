/*
 * Checks that settings survive a trip to disk and back: records are filled, written, compared with
 * a stored golden file, read again and compared field by field. Other tests change single lines of
 * the golden text, or put something other than a settings file in its place, then check both the
 * resulting records and the captured log lines. The tip flags are a global array and not part of
 * any record, so tests set them to true before a read whose effect on them matters. A last group
 * makes writes fail or die part-way and expects the old bytes to remain. Defaults and the value
 * checks are tested without files.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/property_tree/ini_parser.hpp>
#include <csignal>
#include <dirent.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/log.h"
#include "core/records.h"
#include "settings_fixture.h"

namespace {

using kvx_test::Count;
using kvx_test::Fixture;
using kvx_test::Key_Line;
using kvx_test::Mode_Of;
using kvx_test::Read_Bytes;
using kvx_test::Write_Bytes;

// The records as the golden file holds them.
struct Main_Records {
    Capture_Settings settings;
    Connection_Monitor_Settings monitor;
    V4L2_Buffer_Settings v4l2;
    // Starts at 1 while the golden value is 0, so a test can tell a mode that was read from one
    // that was left alone. It is passed to the reader and writer beside the other three records.
    std::atomic<int32_t> preview_mode{1};
};

// Rows 4 and 6 differ on purpose of use: flag 4 is stored as roi_msg=true and flag 6 as
// perf_msg=false. Because flag 6 is false here, a test that removes its line and still finds it
// true knows that the value did not come from the file.
const std::array<bool, 14> Golden_Flags = {true, false, true,  false, true,  false, false,
                                           true, false, true,  false, true,  false, true};

// Sets the values that the golden text spells out, so a change here needs the same change in the
// fixture file and in the lines that tests pass to Golden_With. It also overwrites the global
// Show_Again_Flags. The two first-run markers, fix_timeouts and startup_size, are left alone
// because writing clears them.
void Fill_Golden(Main_Records& r) {
    Capture_Settings& s = r.settings;
    s.path = "/data/sky captures";
    s.prefix = "Jupiter";
    s.extension = ".ser";
    s.index = 42;
    s.snapshot_index = 7;
    s.timestamp_toggle = false;
    s.timestamp_std = false;
    s.timestamp_adv = true;
    s.save_options_16bit = 2;
    s.save_options_8bit = 3;
    s.save_16bit_map = 0;
    s.save_directory_toggle = false;
    s.save_directory_option = 1;
    s.dslr_save = 2;
    s.run_duration_opt = 2;
    s.run_duration_frames = 500;
    s.run_duration_min = 3;
    s.run_duration_sec = 15;
    s.run_duration_tlaps_intervals = 12;
    s.run_duration_tlaps_min = 1;
    // 0.1 has no exact binary form. The file holds it as 0.10000000000000001, enough digits for
    // the reader to get the identical double, which is why the comparison can use plain equality
    // instead of a tolerance.
    s.run_duration_tlaps_sec = 0.1;
    s.run_duration_tlaps_frames = 5;
    s.run_duration_tlaps_timer_stop = false;
    s.run_duration_tlaps_separate_files = false;
    s.run_duration_tlaps_immediate_start = false;
    s.bulb_time = 120;
    s.calibration_frame_format = 1;
    s.snapshot_format = 6;
    s.camera_name = "ZWO ASI224MC";
    s.observer_name = "A. Observer";
    s.telescope_name = "C11 Edge";
    s.ser_time_stamps = false;
    s.file_extension = 2;
    s.fits_colour_type = 1;
    r.monitor.primary_state = false;
    r.monitor.timeout_adaptive = false;
    r.monitor.timeout_long = 45;
    r.monitor.timeout_short = 12;
    // A negative number has to survive the trip too, as do the two negative panel sizes further
    // down.
    r.monitor.timeout_connection = -1;
    r.monitor.timeout_frame_count = 6;
    r.v4l2.buffer_count = 8;
    r.v4l2.buffer_save = false;
    s.avi_frame_rate = 60;
    s.start_size_x = 1600;
    s.start_size_y = 900;
    s.start_maximised = false;
    s.start_size_auto = false;
    s.ctrl_left_size = 300;
    s.ctrl_bottom_size = -200;
    s.ctrl_right_size = -350;
    s.ctrl_left_minimised = true;
    s.ctrl_right_minimised = true;
    s.ctrl_bottom_minimised = true;
    // These flags live outside r, so a second Main_Records does not start with fresh ones. Whoever
    // reads the file back must reset them first, or the comparison would only see what was
    // assigned here.
    Show_Again_Flags = Golden_Flags;
    s.gl_pan_speed = 3;
    s.gl_mouse_panning = true;
    s.version_check = false;
    s.font_size = 2;
    s.display_units = true;
    r.preview_mode = 0;
    s.saturation_colour_red = 10;
    s.saturation_colour_green = 20;
    s.saturation_colour_blue = 30;
    s.reticle_colour_red = 40;
    s.reticle_colour_green = 50;
    s.reticle_colour_blue = 60;
    s.reticle_type = 9;
    s.reticle.circle_count = 3;
    s.reticle.crosshairs = 2;
    s.reticle.perimeter = 1;
    // Gives the radii 5, 15, 25 up to 95. Keys count from 1 and the array from 0, so
    // circle_10_radius=95 in the file is radii[9].
    for (int i = 0; i < 10; ++i) s.reticle.radii[i] = 5 + 10 * i;
}

// Every stored field, compared field by field so a failure names the field.
void Expect_Same_Stored(const Main_Records& a, const Main_Records& b) {
    // The macro below relies on the names x and y, so it reaches only the capture settings. The
    // monitor, buffer and preview values are compared by hand after it. Show_Again_Flags is global
    // and cannot differ between a and b, so callers check it themselves.
    const Capture_Settings& x = a.settings;
    const Capture_Settings& y = b.settings;
#define KVX_SAME(field) EXPECT_EQ(x.field, y.field) << #field
    KVX_SAME(path); KVX_SAME(prefix); KVX_SAME(extension); KVX_SAME(index);
    KVX_SAME(snapshot_index); KVX_SAME(timestamp_toggle); KVX_SAME(timestamp_std);
    KVX_SAME(timestamp_adv); KVX_SAME(save_options_16bit); KVX_SAME(save_options_8bit);
    KVX_SAME(save_16bit_map); KVX_SAME(save_directory_toggle); KVX_SAME(save_directory_option);
    KVX_SAME(dslr_save); KVX_SAME(run_duration_opt); KVX_SAME(run_duration_frames);
    KVX_SAME(run_duration_min); KVX_SAME(run_duration_sec); KVX_SAME(run_duration_tlaps_intervals);
    KVX_SAME(run_duration_tlaps_min); KVX_SAME(run_duration_tlaps_sec);
    KVX_SAME(run_duration_tlaps_frames); KVX_SAME(run_duration_tlaps_timer_stop);
    KVX_SAME(run_duration_tlaps_separate_files); KVX_SAME(run_duration_tlaps_immediate_start);
    KVX_SAME(bulb_time); KVX_SAME(calibration_frame_format); KVX_SAME(snapshot_format);
    KVX_SAME(camera_name); KVX_SAME(observer_name); KVX_SAME(telescope_name);
    KVX_SAME(ser_time_stamps); KVX_SAME(file_extension); KVX_SAME(fits_colour_type);
    KVX_SAME(avi_frame_rate); KVX_SAME(start_size_x); KVX_SAME(start_size_y);
    KVX_SAME(start_maximised); KVX_SAME(start_size_auto); KVX_SAME(ctrl_left_size);
    KVX_SAME(ctrl_bottom_size); KVX_SAME(ctrl_right_size); KVX_SAME(ctrl_left_minimised);
    KVX_SAME(ctrl_right_minimised); KVX_SAME(ctrl_bottom_minimised); KVX_SAME(gl_pan_speed);
    KVX_SAME(gl_mouse_panning); KVX_SAME(version_check); KVX_SAME(font_size);
    KVX_SAME(display_units); KVX_SAME(saturation_colour_red); KVX_SAME(saturation_colour_green);
    KVX_SAME(saturation_colour_blue); KVX_SAME(reticle_colour_red);
    KVX_SAME(reticle_colour_green); KVX_SAME(reticle_colour_blue); KVX_SAME(reticle_type);
    // Fill_Golden does not set fix_timeouts and startup_size. They match because writing turns
    // them false in the written record and the file then hands false to the one that is read.
    KVX_SAME(fix_timeouts); KVX_SAME(startup_size); KVX_SAME(reticle.circle_count);
    KVX_SAME(reticle.crosshairs); KVX_SAME(reticle.perimeter); KVX_SAME(reticle.radii);
#undef KVX_SAME
    EXPECT_EQ(a.monitor.primary_state, b.monitor.primary_state);
    EXPECT_EQ(a.monitor.timeout_adaptive, b.monitor.timeout_adaptive);
    EXPECT_EQ(a.monitor.timeout_long, b.monitor.timeout_long);
    EXPECT_EQ(a.monitor.timeout_short, b.monitor.timeout_short);
    EXPECT_EQ(a.monitor.timeout_connection, b.monitor.timeout_connection);
    EXPECT_EQ(a.monitor.timeout_frame_count, b.monitor.timeout_frame_count);
    EXPECT_EQ(a.v4l2.buffer_count, b.v4l2.buffer_count);
    EXPECT_EQ(a.v4l2.buffer_save, b.v4l2.buffer_save);
    EXPECT_EQ(a.preview_mode.load(), b.preview_mode.load());
}

// Resets the global tip flags around every test, since a flag switched off by one test would
// otherwise leak into the next one in the same process. The base class is set up first and torn
// down last, so its folder and paths are there for the whole test.
class Main_Settings_Test : public kvx_test::Settings_Home_Test {
protected:
    void SetUp() override {
        Settings_Home_Test::SetUp();
        Show_Again_Flags.fill(true);
    }
    void TearDown() override {
        Show_Again_Flags.fill(true);
        Settings_Home_Test::TearDown();
    }

    // Exceptions from the reader pass straight through, which the tests of unreadable files depend
    // on.
    void Read(Main_Records& r) { r.settings.Read_File(r.monitor, r.v4l2, r.preview_mode); }
    void Write(Main_Records& r) { r.settings.Write_File(r.monitor, r.v4l2, r.preview_mode); }

    // The golden file with one line replaced (or removed when with is empty).
    std::string Golden_With(const std::string& line, const std::string& with) {
        // The search includes the line breaks on both sides, so only a whole line matches:
        // "index=42" cannot hit the tail of a longer key. In return, the line must exist in the
        // golden text and must not be its first one.
        std::string text = Fixture("korvinex_settings.conf");
        const std::size_t at = text.find("\n" + line + "\n");
        EXPECT_NE(at, std::string::npos) << line;
        // Starting at at + 1 keeps the line break before the line, and size() + 1 takes the one
        // after it. A replacement brings its own line break again, while an empty one makes the
        // line vanish without leaving a blank line.
        text.replace(at + 1, line.size() + 1, with.empty() ? "" : with + "\n");
        return text;
    }

    std::string Settings_File() const { return File("korvinex_settings"); }

    // Treats every dot-file in the settings folder as a leftover of an unfinished write. A folder
    // that cannot be opened gives an empty list, so the result means something only once a write
    // has created the folder.
    std::vector<std::string> Temp_Files() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(Folder().c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] == '.' && std::string(e->d_name) != "." &&
                    std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
};

TEST_F(Main_Settings_Test, WritesTheGoldenFileAndReadsItBack) {
    Main_Records written;
    Fill_Golden(written);
    Write(written);

    // The folder is made owner-only, the file readable by its owner only.
    EXPECT_EQ(Mode_Of(Folder()), 0700u);
    EXPECT_EQ(Mode_Of(Settings_File()), 0600u);
    EXPECT_EQ(Read_Bytes(Settings_File()), Fixture("korvinex_settings.conf"));
    // Writing changes the record as well as the file: both markers start out true and are false
    // afterwards.
    EXPECT_FALSE(written.settings.fix_timeouts);
    EXPECT_FALSE(written.settings.startup_size);
    EXPECT_TRUE(Temp_Files().empty());

    // Without this reset the flags would still hold the golden pattern from Fill_Golden, and the
    // check after the read would pass even if the reader ignored them.
    Show_Again_Flags.fill(true);
    Main_Records read;
    Start_Log();
    Read(read);
    const std::string log = Stop_Log();
    // Key_Line is the text that starts a complaint about one key, so a count of zero means that
    // each key was found and converted.
    EXPECT_EQ(Count(log, Key_Line), 0) << log;
    EXPECT_NE(log.find("[HELPER] Successfully read the main configuration\n"), std::string::npos);
    Expect_Same_Stored(written, read);
    EXPECT_EQ(Show_Again_Flags, Golden_Flags);

    // Writing what was read gives the same bytes again.
    Write(read);
    EXPECT_EQ(Read_Bytes(Settings_File()), Fixture("korvinex_settings.conf"));
}

// Damages one golden line per case and expects exactly one complaint, the default for that key and
// file values for the rest. A bad key must therefore neither stop the reading nor disturb its
// neighbours.
TEST_F(Main_Settings_Test, MalformedOrMissingKeysKeepTheirDefaults) {
    struct Case {
        const char* line;  // the golden line to replace
        const char* with;  // its replacement; empty removes it
        // Has to follow Key_Line directly in the log, because the two are joined before searching.
        // It may be just the beginning of the message.
        const char* reason;
        std::function<void(const Main_Records&)> check;
    };
    // Supplies the expected defaults. The lambdas below hold it by reference, so it must be
    // declared before the table and live as long as it.
    const Capture_Settings d;
    // The index cases cover three ways to fail: trailing letters, a number too large for a 32-bit
    // integer (99999999999 against a maximum of 2147483647) and a missing key. An empty number
    // such as "timeout_long=" counts as malformed and gives 20, not 0. For radii[9] the fallback
    // is 340 where the file has 95, so the two cannot be confused.
    const std::vector<Case> cases = {
        {"index=42", "index=12abc", "conversion of data to type",
         [&](const Main_Records& r) { EXPECT_EQ(r.settings.index, d.index); }},
        {"index=42", "index=99999999999", "conversion of data to type",
         [&](const Main_Records& r) { EXPECT_EQ(r.settings.index, d.index); }},
        {"index=42", "", "No such node (Filename_Parameters.index)",
         [&](const Main_Records& r) { EXPECT_EQ(r.settings.index, d.index); }},
        {"timestamp_toggle=false", "timestamp_toggle=yes", "conversion of data to type",
         [&](const Main_Records& r) { EXPECT_TRUE(r.settings.timestamp_toggle); }},
        {"run_duration_tlaps_sec=0.10000000000000001", "run_duration_tlaps_sec=1.5s",
         "conversion of data to type",
         [&](const Main_Records& r) { EXPECT_EQ(r.settings.run_duration_tlaps_sec, 30.0); }},
        {"timeout_long=45", "timeout_long=", "conversion of data to type",
         [&](const Main_Records& r) { EXPECT_EQ(r.monitor.timeout_long, 20); }},
        {"camera_name=ZWO ASI224MC", "", "No such node (Metadata_SER.camera_name)",
         [&](const Main_Records& r) { EXPECT_EQ(r.settings.camera_name, "Camera Name"); }},
        {"circle_10_radius=95", "circle_10_radius=big", "conversion of data to type",
         [&](const Main_Records& r) { EXPECT_EQ(r.settings.reticle.radii[9], 340); }},
        {"roi_msg=true", "roi_msg=maybe", "conversion of data to type",
         [&](const Main_Records&) { EXPECT_TRUE(Show_Again_Flags[4]); }},
        // Values that would name a file outside the save folder.
        {"prefix=Jupiter", "prefix=../../etc/cron.d/x",
         "Filename_Parameters.prefix: not usable in a file name",
         [&](const Main_Records& r) { EXPECT_EQ(r.settings.prefix, "Object_Name"); }},
        {"extension=.ser", "extension=/x", "Filename_Parameters.extension: not usable",
         [&](const Main_Records& r) { EXPECT_EQ(r.settings.extension, ".tiff"); }},
        // A save folder that is not absolute, or missing, gives the default data folder.
        {"path=/data/sky captures", "path=captures",
         "Filename_Parameters.path: not an absolute folder",
         [&](const Main_Records& r) { EXPECT_EQ(r.settings.path, home_ + "/Korvinex_DATA"); }},
        {"path=/data/sky captures", "", "No such node (Filename_Parameters.path)",
         [&](const Main_Records& r) { EXPECT_EQ(r.settings.path, home_ + "/Korvinex_DATA"); }},
        // A missing preview mode keeps the mode the program runs with.
        {"preview_screen_mode=0", "", "No such node (General.preview_screen_mode)",
         [&](const Main_Records& r) { EXPECT_EQ(r.preview_mode.load(), 1); }},
    };
    Make_Folder();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " -> " + c.with);
        // The flags are global and every read of a golden text switches some of them off, so each
        // case has to start from true again for the roi_msg case to show a kept default.
        Show_Again_Flags.fill(true);
        Write_Bytes(Settings_File(), Golden_With(c.line, c.with));
        Main_Records r;
        Start_Log();
        Read(r);
        const std::string log = Stop_Log();
        EXPECT_EQ(Count(log, Key_Line), 1) << log;
        EXPECT_NE(log.find(std::string(Key_Line) + c.reason), std::string::npos) << log;
        c.check(r);
        // Everything else still comes from the file.
        EXPECT_EQ(r.settings.snapshot_index, 7);
        // radii[0] is checked on purpose beside the case that breaks circle 10: one bad radius
        // must not throw away the others.
        EXPECT_EQ(r.settings.reticle.radii[0], 5);
    }
}

// Accepts blanks around the equals sign, 1 for true and padding around a number. None of these may
// log a complaint. The next write then brings the value to its normal form, so "timestamp_toggle =
// 1" ends up as "timestamp_toggle=true".
TEST_F(Main_Settings_Test, LenientValueFormsAreAccepted) {
    Make_Folder();
    std::string text = Golden_With("timestamp_toggle=false", "timestamp_toggle = 1");
    // 13 is the length of "bulb_time=120", so exactly that text is swapped and its line break
    // stays. Changing the golden bulb time to another number of digits needs a new length here.
    text = text.replace(text.find("bulb_time=120"), 13, "bulb_time=  -7  ");
    Write_Bytes(Settings_File(), text);
    Main_Records r;
    Start_Log();
    Read(r);
    EXPECT_EQ(Count(Stop_Log(), Key_Line), 0);
    EXPECT_TRUE(r.settings.timestamp_toggle);
    EXPECT_EQ(r.settings.bulb_time, -7);
    Write(r);
    EXPECT_NE(Read_Bytes(Settings_File()).find("\ntimestamp_toggle=true\n"), std::string::npos);
}

TEST_F(Main_Settings_Test, FileWithOnlyTheFontSize) {
    Make_Folder();
    Write_Bytes(Settings_File(), "[General]\nfont_size=2\n");
    Main_Records r;
    // Both values are set to the opposite of what a fresh record or the first-run step gives. The
    // mode must stay 0, because a missing key keeps the running mode, while start_maximised must
    // turn true, because the missing startup_size marker counts as a first run.
    r.preview_mode = 0;
    r.settings.start_maximised = false;
    Start_Log();
    Read(r);
    const std::string log = Stop_Log();

    const Capture_Settings d;
    EXPECT_EQ(r.settings.font_size, 2);
    EXPECT_EQ(r.settings.prefix, d.prefix);
    EXPECT_EQ(r.settings.index, d.index);
    EXPECT_EQ(r.settings.path, home_ + "/Korvinex_DATA");
    EXPECT_EQ(r.preview_mode.load(), 0);
    EXPECT_EQ(r.monitor.timeout_long, 20);
    // First run: both markers are still true.
    EXPECT_TRUE(r.settings.fix_timeouts);
    EXPECT_TRUE(r.settings.start_maximised);
    EXPECT_NE(log.find("[HELPER] Increased connection monitor default timeouts, long is now 20, "
                       "short is now 8\n"),
              std::string::npos);
    EXPECT_NE(log.find("[HELPER] By default, data will be saved to: " + home_ + "/Korvinex_DATA"),
              std::string::npos);
    // One line for every key of a full file except the font size.
    const std::string golden = Fixture("korvinex_settings.conf");
    // Counting equals signs gives the number of keys, since each key has one line and none of the
    // golden values contains that sign. A text value with "=" in Fill_Golden would make this count
    // too high.
    const int keys = Count(golden, "=");
    EXPECT_EQ(Count(log, Key_Line), keys - 1);
}

// Covers what the reader adjusts after parsing. With fix_timeouts set, timeouts of 10 and 5 or
// less become 20 and 8, while 11 and 6 stay. With startup_size set, the window starts maximised
// and sized automatically. A mapping value other than 0 or 1 becomes 1, so -3 gives 1 and not the
// nearer 0.
TEST_F(Main_Settings_Test, FirstRunMigrationsAndTheMappingClamp) {
    struct Case {
        bool fix_timeouts;
        int timeout_long, timeout_short;
        int expect_long, expect_short;
        bool startup_size;
        bool expect_maximised;
        int map, expect_map;
    };
    const std::vector<Case> cases = {
        {true, 10, 5, 20, 8, false, false, 7, 1},
        {true, 11, 6, 11, 6, false, false, -3, 1},
        {true, 2, 1, 20, 8, true, true, 0, 0},
        {false, 10, 5, 10, 5, true, true, 1, 1},
        {false, 4, 4, 4, 4, false, false, 2, 1},
    };
    Make_Folder();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "fix " << c.fix_timeouts << " long "
                                          << c.timeout_long << " map " << c.map);
        std::string text = Fixture("korvinex_settings.conf");
        // Replaces a golden line inside text and leaves both line breaks in place, so several
        // calls can be applied one after the other. Each from must be a line that is still
        // unchanged in the text.
        auto set = [&](const std::string& from, const std::string& to) {
            text.replace(text.find("\n" + from + "\n") + 1, from.size(), to);
        };
        set("timeout_long=45", "timeout_long=" + std::to_string(c.timeout_long));
        set("timeout_short=12", "timeout_short=" + std::to_string(c.timeout_short));
        set("save_16bit_map=0", "save_16bit_map=" + std::to_string(c.map));
        set("fix_timeouts=false", std::string("fix_timeouts=") + (c.fix_timeouts ? "true" : "false"));
        set("startup_size=false",
            std::string("startup_size=") + (c.startup_size ? "true" : "false"));
        Write_Bytes(Settings_File(), text);

        Main_Records r;
        Start_Log();
        Read(r);
        const std::string log = Stop_Log();
        EXPECT_EQ(r.monitor.timeout_long, c.expect_long);
        EXPECT_EQ(r.monitor.timeout_short, c.expect_short);
        // The message depends on the marker alone. The case with 11 and 6 logs it once although
        // neither timeout changes.
        EXPECT_EQ(Count(log, "[HELPER] Increased connection monitor default timeouts"),
                  c.fix_timeouts ? 1 : 0);
        EXPECT_EQ(r.settings.start_maximised, c.expect_maximised);
        // Shares the expectation of start_maximised because the first-run step sets both together,
        // and the golden file has false for both when the step is skipped.
        EXPECT_EQ(r.settings.start_size_auto, c.expect_maximised);
        EXPECT_EQ(r.settings.save_16bit_map, c.expect_map);
        EXPECT_EQ(Count(log, Key_Line), 0) << log;

        // The next write records that the first run is over.
        Write(r);
        const std::string written = Read_Bytes(Settings_File());
        EXPECT_NE(written.find("\n[FirstRun]\nfix_timeouts=false\nstartup_size=false\n"),
                  std::string::npos);
    }
}

TEST_F(Main_Settings_Test, FilesWithoutTheOwnKeyOfTheMegapixelTipStayReadable) {
    // Older files keep both tips under roi_msg; the tip of flag 6 then stays on.
    Make_Folder();
    // Only perf_msg is removed, while roi_msg=true stays. Flag 6 was set to true in SetUp and
    // would be false with the full golden file, so finding it true below proves that a missing key
    // leaves the flag alone.
    Write_Bytes(Settings_File(), Golden_With("perf_msg=false", ""));
    Main_Records r;
    Start_Log();
    Read(r);
    const std::string log = Stop_Log();
    EXPECT_TRUE(Show_Again_Flags[4]);
    EXPECT_TRUE(Show_Again_Flags[6]);
    EXPECT_NE(log.find(std::string(Key_Line) + "No such node (General.perf_msg)"),
              std::string::npos);
}

// When the file as a whole cannot be used, the reader logs one error, points path at the default
// data folder and throws. Other fields keep what they held before, and no complaints about single
// keys appear.
TEST_F(Main_Settings_Test, UnreadableFileThrowsAndSetsTheDefaultDataFolder) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file at all
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"missing", nullptr, "korvinex_settings.conf: cannot open file ("},
        {"line without =", "[General]\nfont_size\n", "korvinex_settings.conf(2): "},
        {"repeated key", "[General]\nfont_size=1\nfont_size=2\n", "duplicate key name"},
        {"unclosed section", "[General\nfont_size=1\n", "korvinex_settings.conf(1): "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.content) {
            if (!kvx_test::File_Exists(Folder())) Make_Folder();
            Write_Bytes(Settings_File(), c.content);
        }
        Main_Records r;
        // Neither value is a default, so the checks can tell a field that was replaced (path) from
        // one that was left alone (font_size).
        r.settings.path = "/somewhere";
        r.settings.font_size = 3;
        Start_Log();
        EXPECT_ANY_THROW(Read(r));
        const std::string log = Stop_Log();
        EXPECT_EQ(r.settings.path, home_ + "/Korvinex_DATA");
        // The repeated-key case has a valid font_size=1 before the error. That the record still
        // holds 3 shows that nothing is stored until the whole text has been parsed.
        EXPECT_EQ(r.settings.font_size, 3);
        EXPECT_NE(log.find("[HELPER] Error reading main configuration: "), std::string::npos);
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        EXPECT_EQ(Count(log, Key_Line), 0);
    }
}

TEST_F(Main_Settings_Test, OnlyARegularFileIsRead) {
    // A FIFO in the file's place once kept the program from starting at all.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;  // nullptr: read as a settings file
    };
    // Both link targets lie outside the settings folder, so clearing the settings path between
    // cases removes the link and not what it points to.
    const std::string target = home_ + "/elsewhere.conf";
    const std::string fifo = home_ + "/fifo";
    const std::vector<Case> cases = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "korvinex_settings.conf: not a regular file (a FIFO) ("},
        {"link to a FIFO", [&](const std::string& p) { ASSERT_EQ(::symlink(fifo.c_str(), p.c_str()), 0); },
         "korvinex_settings.conf: not a regular file (a FIFO) ("},
        {"folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); },
         "korvinex_settings.conf: not a regular file (a folder) ("},
        {"link to a regular file",
         [&](const std::string& p) {
             Write_Bytes(target, "[Filename_Parameters]\nprefix=Saturn\n");
             ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0);
         },
         nullptr},
    };
    Make_Folder();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Each round first clears what the last one left at the settings path. unlink removes a FIFO,
    // a link or a file but not a folder, and rmdir does the reverse, so one of the two calls is
    // expected to fail and its result is ignored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(Settings_File().c_str());
        ::rmdir(Settings_File().c_str());
        c.make(Settings_File());
        Main_Records r;
        r.settings.path = "/somewhere";
        Start_Log();
        bool threw = false;
        // Opening a FIFO for reading normally blocks until some process opens it for writing, so a
        // reader that did not check the file type could hang here. The time-limited call turns
        // such a hang into a failed test.
        ASSERT_TRUE(kvx_test::Finishes_Promptly(
            [&] {
                // The exception is caught inside the callback and kept as a flag, so that the
                // outcome can be checked after the timed call, together with the log.
                try {
                    Read(r);
                } catch (const std::exception&) {
                    threw = true;
                }
            },
            {fifo, Settings_File()}));
        const std::string log = Stop_Log();
        if (c.reason) {
            EXPECT_TRUE(threw);
            EXPECT_EQ(r.settings.path, home_ + "/Korvinex_DATA");
            EXPECT_NE(log.find(std::string("[HELPER] Error reading main configuration: ") + Settings_File()),
                      std::string::npos)
                << log;
            EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        } else {
            // A link is followed: what counts is the type of the file at its end, so settings kept
            // elsewhere and linked here still load.
            EXPECT_FALSE(threw) << log;
            EXPECT_EQ(r.settings.prefix, "Saturn");
        }
    }
}

TEST_F(Main_Settings_Test, ExistingFolderKeepsItsPermissions) {
    ASSERT_EQ(::mkdir(Folder().c_str(), 0755), 0);
    // The mode given to mkdir is reduced by the process umask, so 0755 is set again explicitly.
    // Otherwise the later comparison would depend on the environment of the test run. The mode
    // 0700 applies only to a folder that the writer creates itself.
    ASSERT_EQ(::chmod(Folder().c_str(), 0755), 0);
    Main_Records r;
    Write(r);
    EXPECT_EQ(Mode_Of(Folder()), 0755u);
    EXPECT_TRUE(kvx_test::File_Exists(Settings_File()));
}

TEST_F(Main_Settings_Test, LineBreaksInTextsCannotAddKeys) {
    Main_Records r;
    // The path must be absolute, because any other one would log a complaint when read back and
    // spoil the count of zero below.
    r.settings.path = "/data";
    // Written as it is, this text would end its own line and open a section with a real font_size
    // key. The writer puts a blank in place of each line break, so it stays one value and
    // font_size keeps its default of 0.
    r.settings.observer_name = "Me\n[General]\nfont_size=3";
    Write(r);
    Main_Records back;
    Start_Log();
    Read(back);
    EXPECT_EQ(Count(Stop_Log(), Key_Line), 0);
    EXPECT_EQ(back.settings.observer_name, "Me [General] font_size=3");
    EXPECT_EQ(back.settings.font_size, 0);
}

// Every text that a settings file keeps comes back from a restart as it was
// typed, blanks around it included: the reader trims, so such values are
// written quoted and must be read through the same unquoting. Each text key
// of each file gets each sample its own check takes (a host takes no
// blanks, a folder must start with "/", a file-name part takes no tab).
struct Saved_Records {
    // Bundles the records of all settings files, so that one Write and one Read stand for a
    // program that ends and starts again. An exception from one record keeps the later ones from
    // being written or read.
    Main_Records main;
    Fits_Metadata fits;
    Adv_Config adv;
    Solver_Config solver;

    void Write() {
        main.settings.Write_File(main.monitor, main.v4l2, main.preview_mode);
        fits.Write_File();
        adv.Write_File();
        solver.Write_File();
    }
    void Read() {
        main.settings.Read_File(main.monitor, main.v4l2, main.preview_mode);
        fits.Read_File();
        adv.Read_File();
        solver.Read_File();
    }
};

// Describes one text key by plain function pointers, so the table can hold lambdas only if they
// capture nothing. value_of turns a sample into a value for this key, accepts tells whether the
// key takes it, and field returns a reference used both to set the value and to compare it.
struct Text_Key {
    const char* name;
    std::string (*value_of)(const std::string& sample);
    bool (*accepts)(const std::string& value);
    std::string& (*field)(Saved_Records& r);
};

std::string As_Is(const std::string& sample) { return sample; }
// Makes an absolute path while keeping the blanks at the end of the sample: "Jupiter 2024 "
// becomes "/home/u/Jupiter 2024 ". Blanks at the start end up inside the path, so for folders only
// trailing ones test the quoting.
std::string In_Folder(const std::string& sample) { return "/home/u/" + sample; }
bool Any_Text(const std::string&) { return true; }

// A FITS row's keyword or value, by list and row.
template <std::vector<std::string> Fits_Metadata::*List, std::size_t Row>
std::string& Fits_Row(Saved_Records& r) {
    // Vector indexing is not checked, so the row must exist already. Tests call fits.Read_File()
    // first, which gives the standard lists 14 rows and the custom lists 32.
    return (r.fits.*List)[Row];
}

// A new text key in a settings file needs a row here to be covered by the two round-trip tests.
// The FITS rows are picked from both ends of their lists, and names count from 1 where rows count
// from 0, so value-14 is row 13 and value_custom-32 is row 31.
const Text_Key Text_Keys[] = {
    {"Filename_Parameters.path", In_Folder, Is_Valid_Absolute_Path,
     [](Saved_Records& r) -> std::string& { return r.main.settings.path; }},
    {"Filename_Parameters.prefix", As_Is, Is_Valid_File_Name_Part,
     [](Saved_Records& r) -> std::string& { return r.main.settings.prefix; }},
    {"Filename_Parameters.extension", As_Is, Is_Valid_File_Name_Part,
     [](Saved_Records& r) -> std::string& { return r.main.settings.extension; }},
    {"Metadata_SER.camera_name", As_Is, Any_Text,
     [](Saved_Records& r) -> std::string& { return r.main.settings.camera_name; }},
    {"Metadata_SER.observer_name", As_Is, Any_Text,
     [](Saved_Records& r) -> std::string& { return r.main.settings.observer_name; }},
    {"Metadata_SER.telescope_name", As_Is, Any_Text,
     [](Saved_Records& r) -> std::string& { return r.main.settings.telescope_name; }},
    {"Metadata_FTIS.keyword-1", As_Is, Any_Text, Fits_Row<&Fits_Metadata::keywords, 0>},
    {"Metadata_FTIS.value-14", As_Is, Any_Text, Fits_Row<&Fits_Metadata::values, 13>},
    {"Metadata_FTIS.keyword_custom-1", As_Is, Any_Text, Fits_Row<&Fits_Metadata::custom_keywords, 0>},
    {"Metadata_FTIS.value_custom-32", As_Is, Any_Text, Fits_Row<&Fits_Metadata::custom_values, 31>},
    {"host.ip_mount", As_Is, Is_Valid_Host, [](Saved_Records& r) -> std::string& { return r.adv.ip_mount; }},
    {"host.ip_cam", As_Is, Is_Valid_Host, [](Saved_Records& r) -> std::string& { return r.adv.ip_cam; }},
    {"host.ip_fw", As_Is, Is_Valid_Host, [](Saved_Records& r) -> std::string& { return r.adv.ip_fw; }},
    {"host.ip_focuser", As_Is, Is_Valid_Host,
     [](Saved_Records& r) -> std::string& { return r.adv.ip_focuser; }},
    {"host.ip_gui", As_Is, Is_Valid_Host, [](Saved_Records& r) -> std::string& { return r.adv.ip_gui; }},
    {"ssh.host", As_Is, Is_Valid_Host, [](Saved_Records& r) -> std::string& { return r.adv.ssh_host; }},
    {"ssh.user", As_Is, Any_Text, [](Saved_Records& r) -> std::string& { return r.adv.ssh_user; }},
    {"indi_configurator.path_local", In_Folder, Is_Valid_Absolute_Path,
     [](Saved_Records& r) -> std::string& { return r.adv.path_local; }},
    {"indi_configurator.path_remote", In_Folder, Is_Valid_Absolute_Path,
     [](Saved_Records& r) -> std::string& { return r.adv.path_remote; }},
    {"Solver.astap_path", In_Folder, Is_Valid_Absolute_Path,
     [](Saved_Records& r) -> std::string& { return r.solver.astap_path; }},
    {"Solver.tmp_image_path", In_Folder, Is_Valid_Absolute_Path,
     [](Saved_Records& r) -> std::string& { return r.solver.tmp_image_path; }},
};

TEST_F(Main_Settings_Test, EveryTextComesBackFromANewStartAsItWasWritten) {
    // Chosen around the quoting: outer blanks and tabs, a lone quote, quotes on both sides or just
    // one, quotes inside, and characters with a meaning in INI files. The two host names are there
    // because the host keys refuse blanks and quotes, and the empty text must come back empty.
    const std::string samples[] = {"Jupiter 2024 ", " Jupiter", "  both  ", "\tC11\t", "\"", "\"quoted\"",
                                   "\"half", "half\"", "a \"b\" c", "x=y ;z #w", "Plain Name",
                                   "obs-pi.local", "::1", ""};
    for (const std::string& sample : samples) {
        SCOPED_TRACE("sample [" + sample + "]");
        Saved_Records written;
        written.main.settings.path = "/data";  // for a sample no folder takes
        written.fits.Read_File();               // the rows of a first start
        // Remembers which keys took this sample. The others keep their earlier values, which this
        // round says nothing about.
        std::vector<const Text_Key*> taken;
        for (const Text_Key& key : Text_Keys) {
            const std::string value = key.value_of(sample);
            if (!key.accepts(value)) continue;
            key.field(written) = value;
            taken.push_back(&key);
        }
        written.Write();

        Saved_Records read;
        Start_Log();
        read.Read();
        const std::string log = Stop_Log();
        for (const Text_Key* key : taken) EXPECT_EQ(key->field(read), key->field(written)) << key->name;
        // Equal values are not enough: a key that was refused could still match if both records
        // held the same default, but it would leave a complaint in the log.
        EXPECT_EQ(Count(log, Key_Line), 0) << log;
        // Compares whole lists, so a value that slipped into a neighbouring row is noticed even
        // though Text_Keys names only single rows.
        EXPECT_EQ(read.fits.keywords, written.fits.keywords);
        EXPECT_EQ(read.fits.custom_values, written.fits.custom_values);
    }
}

// The same through the bytes of each file: what a record writes, a record
// reads back, and writes again byte for byte.
TEST_F(Main_Settings_Test, TextsOfEveryFileReadBackToTheSameBytes) {
    Saved_Records written;
    written.fits.Read_File();
    for (const Text_Key& key : Text_Keys)
        if (key.accepts(key.value_of(" Jupiter 2024 "))) key.field(written) = key.value_of(" Jupiter 2024 ");
    written.main.settings.path = "/home/u/Jupiter 2024 ";

    Saved_Records read;
    // From here on the texts are handed over in memory, without a settings file in between.
    // Comparing the second text with the first covers every stored key, including those without a
    // row in Text_Keys.
    const std::string main = written.main.settings.File_Text(written.main.monitor, written.main.v4l2,
                                                             written.main.preview_mode);
    read.main.settings.Read_Text(main, read.main.monitor, read.main.v4l2, read.main.preview_mode);
    EXPECT_EQ(read.main.settings.path, "/home/u/Jupiter 2024 ");
    EXPECT_EQ(read.main.settings.File_Text(read.main.monitor, read.main.v4l2, read.main.preview_mode), main);

    const std::string standard = written.fits.Standard_Text();
    const std::string custom = written.fits.Custom_Text();
    // Takes pointers because either FITS file may be absent, which a null pointer stands for.
    read.fits.Read_Texts(&standard, &custom);
    EXPECT_EQ(read.fits.Standard_Text(), standard);
    EXPECT_EQ(read.fits.Custom_Text(), custom);

    read.adv.Read_Text(written.adv.File_Text());
    EXPECT_EQ(read.adv.File_Text(), written.adv.File_Text());
    read.solver.Read_Text(written.solver.File_Text());
    EXPECT_EQ(read.solver.File_Text(), written.solver.File_Text());

    // Text that is no INI file changes nothing; a FITS file of it counts as
    // one that cannot be read.
    Solver_Config untouched;
    // The text is the simplest picture of the whole record: if it is equal before and after the
    // exception, no stored field was touched.
    const std::string before = untouched.File_Text();
    EXPECT_THROW(untouched.Read_Text("[Solver\nastap_path=/x"), boost::property_tree::ini_parser_error);
    EXPECT_EQ(untouched.File_Text(), before);
    Fits_Metadata broken;
    const std::string bad = "[Metadata_FTIS\n";
    // One text is broken and the other absent, and both lead to the same result without an
    // exception: 14 standard values and 32 custom keywords, all "Not Set". This differs from the
    // solver record, which throws.
    broken.Read_Texts(&bad, nullptr);
    EXPECT_EQ(broken.values, std::vector<std::string>(14, "Not Set"));
    EXPECT_EQ(broken.custom_keywords, std::vector<std::string>(32, "Not Set"));
}

// Files written before values were quoted read as they always did.
TEST_F(Main_Settings_Test, UnquotedTextsOfOlderFilesReadAsBefore) {
    // Without quotes the outer blanks are trimmed, so "  spaced  " reads as "spaced". A quote in
    // the middle, as in x"y, is an ordinary character, because only a value enclosed in quotes is
    // unquoted.
    const struct {
        const char* line;
        const char* observer;
    } cases[] = {
        {"observer_name=A. Observer", "A. Observer"},
        {"observer_name=  spaced  ", "spaced"},
        {"observer_name=", ""},
        {"observer_name=x\"y", "x\"y"},
    };
    Make_Folder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Write_Bytes(Settings_File(), Golden_With("observer_name=A. Observer", c.line));
        Main_Records back;
        Read(back);
        EXPECT_EQ(back.settings.observer_name, c.observer);
        EXPECT_EQ(back.settings.telescope_name, "C11 Edge");
    }
}

// The old file must survive a write that cannot finish. The file-size limit
// makes the write of the new content fail part-way, as a full disk would.
class File_Size_Limit {
public:
    // Lowers only the soft limit. The hard limit stays, since an ordinary process may raise its
    // soft limit again only up to the hard one, and the destructor needs to do that. The limit
    // holds for the whole process, so the object should live no longer than the write under test.
    explicit File_Size_Limit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~File_Size_Limit() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

TEST_F(Main_Settings_Test, FailedWriteLeavesTheOldFileIntact) {
    Main_Records old_records;
    Fill_Golden(old_records);
    Write(old_records);
    const std::string before = Read_Bytes(Settings_File());

    Main_Records r;
    // Differs from the golden "Jupiter", so new content that reached the old file would change its
    // bytes.
    r.settings.prefix = "Saturn";
    std::string log;
    {
        struct sigaction ignore {}, previous{};
        // Going over the limit normally raises SIGXFSZ, which ends the process. With the signal
        // ignored, the write call fails with "File too large" instead, and the writer gets to
        // handle the error.
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previous);
        // 512 bytes must stay below the size of a full settings file, or the write would finish
        // and nothing would be tested. The limit is lifted at the end of this block, before the
        // checks.
        File_Size_Limit limit(512);
        Start_Log();
        EXPECT_ANY_THROW(Write(r));
        log = Stop_Log();
        sigaction(SIGXFSZ, &previous, nullptr);
    }
    EXPECT_EQ(Read_Bytes(Settings_File()), before);
    // After an error that the writer can handle, it also has to remove its unfinished file.
    EXPECT_TRUE(Temp_Files().empty());
    EXPECT_NE(log.find("[HELPER] Error writing main configuration: " + Settings_File() +
                       ": cannot write file (File too large)"),
              std::string::npos)
        << log;
}

TEST_F(Main_Settings_Test, CrashDuringWriteLeavesTheOldFileIntact) {
    Main_Records old_records;
    Fill_Golden(old_records);
    Write(old_records);
    const std::string before = Read_Bytes(Settings_File());

    // The child dies of the file-size signal in the middle of writing.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Dying of SIGXFSZ would normally leave a core dump, so its size is set to zero.
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        // Makes sure that the signal kills, even if the child inherited a setting that ignores it.
        signal(SIGXFSZ, SIG_DFL);
        // The hard limit is lowered too, which is fine here because the child never needs to raise
        // it again.
        rlimit limit{512, 512};
        setrlimit(RLIMIT_FSIZE, &limit);
        Main_Records r;
        r.settings.prefix = "Saturn";
        try {
            Write(r);
        } catch (...) {
        }
        // Reached only if the write finished or threw, and the parent then fails on WIFSIGNALED.
        // _exit leaves at once, so the child does not run the rest of the tests or the exit
        // handlers copied from the parent.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Must hold before the next line, because WTERMSIG has a meaning only for a child that was
    // ended by a signal.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    EXPECT_EQ(Read_Bytes(Settings_File()), before);
    // Reading once more shows that an interrupted write does not get in the way of the next start.
    // Leftover temporary files are not checked here, since a killed process has no chance to
    // remove them.
    Main_Records back;
    Read(back);
    EXPECT_EQ(back.settings.prefix, "Jupiter");
}

// Gives every field involved a value other than its default, then checks both sides of the split.
// The save folder, window size, reticle and FITS rows stay, while names, counters, durations and
// the subfolder go back. The fix_timeouts marker becomes true again as well.
TEST(Capture_Settings_Test, SetDefaultsKeepsFolderGeometryRowsAndReticle) {
    Capture_Settings s;
    s.path = "/data";
    s.prefix = "M42";
    s.Sub_Folder = "/2024-01-01";
    s.index = 99;
    s.run_duration_tlaps_sec = 2.5;
    s.fix_timeouts = false;
    s.auto_minimise = true;
    s.startup_delay = 5;
    s.start_size_x = 800;
    s.reticle.circle_count = 2;
    s.fits.keywords = {"OBSERVER"};
    s.fits.values = {"Me"};
    s.Set_Defaults();
    EXPECT_EQ(s.path, "/data");
    EXPECT_EQ(s.prefix, "Object_Name");
    EXPECT_EQ(s.Sub_Folder, "");
    EXPECT_EQ(s.index, 1);
    EXPECT_EQ(s.run_duration_tlaps_sec, 30.0);
    EXPECT_TRUE(s.fix_timeouts);
    EXPECT_FALSE(s.auto_minimise);
    EXPECT_EQ(s.startup_delay, 0);
    EXPECT_EQ(s.start_size_x, 800);
    EXPECT_EQ(s.reticle.circle_count, 2);
    // One row was put in and one is still there, so the list was neither emptied nor filled up to
    // its usual 14 rows.
    EXPECT_EQ(s.fits.keywords.size(), 1u);
}

// Pins the edges of the value checks that the readers apply. Host names may not contain blanks,
// shell characters, empty parts or a hyphen at either end, while IPv6 addresses such as ::1 pass
// and ::: does not.
TEST(Settings_Checks_Test, HostsPortsAndPaths) {
    for (const char* host : {"127.0.0.1", "indi-pi.local", "localhost", "::1", "fe80::1",
                             "Observatory-2.example.org"})
        EXPECT_TRUE(Is_Valid_Host(host)) << host;
    for (const char* host : {"", "-bad", "bad-", "a..b", "host;reboot", "$(id)", "a b", ":::",
                             "x.", "tab\there"})
        EXPECT_FALSE(Is_Valid_Host(host)) << host;
    // A single part of a host name may have at most 63 characters, the DNS limit for a label, so
    // 64 is the first length refused.
    EXPECT_FALSE(Is_Valid_Host(std::string(64, 'a')));
    EXPECT_TRUE(Is_Valid_Host(std::string(63, 'a')));

    // The valid range is 1 to 65535 with both ends included. Zero and negative numbers are
    // refused, not wrapped into the range.
    EXPECT_TRUE(Is_Valid_Port(1));
    EXPECT_TRUE(Is_Valid_Port(65535));
    EXPECT_FALSE(Is_Valid_Port(0));
    EXPECT_FALSE(Is_Valid_Port(65536));
    EXPECT_FALSE(Is_Valid_Port(-7624));

    EXPECT_TRUE(Is_Valid_Absolute_Path("/usr"));
    EXPECT_TRUE(Is_Valid_Absolute_Path("/home/me/my captures"));
    EXPECT_FALSE(Is_Valid_Absolute_Path("usr"));
    EXPECT_FALSE(Is_Valid_Absolute_Path(""));
    // Starts with a slash and still fails, because it contains the escape control character.
    // Blanks inside a path are allowed, as the example above shows.
    EXPECT_FALSE(Is_Valid_Absolute_Path("/usr\x1b[2J"));

    EXPECT_TRUE(Is_Valid_File_Name_Part("Object_Name"));
    EXPECT_TRUE(Is_Valid_File_Name_Part(".tiff"));
    // A leading dot is fine, since extensions such as .tiff need it, but the name of the parent
    // folder is not. Together with the ban on slashes this keeps a prefix or extension from
    // leading out of the save folder.
    EXPECT_FALSE(Is_Valid_File_Name_Part(".."));
    EXPECT_FALSE(Is_Valid_File_Name_Part("a/b"));
}

}  // namespace
