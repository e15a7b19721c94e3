// The capture log: its file name, its fixed-width layout, and what each
// section writes from the camera, the shared records and the settings
// database of a temporary home.

#include "output/capture_log.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <ctime>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "astro/maths.h"
#include "capture/capture_state.h"
#include "capture/fake_processor.h"
#include "core/records.h"
#include "core/settings_fixture.h"
#include "core/texts.h"
#include "output/capture_log_reading.h"
#include "profiles/kvx_database.h"

namespace kvx_test {
namespace {

using Korvinex::Capture_Log;
using Strings = std::vector<std::string>;

// Produces capture logs in a temporary home and checks the text that lands on disk.
// Capture_Log_File holds the settings, state and fake camera that a log is built from; a test
// changes those fields, calls Write, and gets back the lines of the file just written. Log_Values
// turns the lines into a map by label, which Expect_Log_Values compares with a table. What the map
// cannot show, such as heading order, empty lines and a label used twice, is checked on the lines
// or the raw text.
std::time_t Local_Time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 9 March 2024 goes in as year 124 and
    // month 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime work out whether summer time applies. With 0, a summer date
    // would come back an hour off in a zone that uses it.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// The output tests have a byte reader of their own under the settings
// fixture's name, so the file is read here.
std::string Read_Text(const std::string& path) {
    // A file that cannot be opened gives an empty text here, not an error, so a missing log
    // reaches the caller as zero lines.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Splits at each newline and keeps empty lines, which the layout checks depend on. Text after the
// last newline is dropped: "a", two newlines and "b" give {"a", ""}.
Strings Lines_Of(const std::string& text) {
    Strings lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

TEST(Capture_Log_Layout, TheEqualsSignStandsInColumn27) {
    struct Case {
        std::string label;
        std::string line;
    };
    // The label is padded to 26 columns before the equals sign: "Version" has 7 characters and
    // gets 19 blanks, a label of 24 gets two and one of 25 gets one. A label that already fills 26
    // columns still gets one blank, which pushes its equals sign to column 28 so that the two
    // never touch.
    const std::vector<Case> cases = {
        {"Version", "Version" + std::string(19, ' ') + "= 2.1.0\n"},
        {"Focal Length (Effective)", "Focal Length (Effective)  = 2.1.0\n"},
        {"Twenty-five characters...", "Twenty-five characters... = 2.1.0\n"},
        {"Twenty-six characters.....", "Twenty-six characters..... = 2.1.0\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Capture_Log::Value_Line(c.label, "2.1.0"), c.line);
    EXPECT_EQ(Capture_Log::Heading("Observing Site"), "Observing Site\n" + std::string(67, '-') + "\n");
}

// A home with a settings folder, a mono camera and the records a capture
// of ten SER frames leaves.
class Capture_Log_File : public Settings_Home_Test {
protected:
    void SetUp() override {
        Settings_Home_Test::SetUp();
        Make_Folder();
        settings.path = home_ + "/data";
        settings.Sub_Folder = "/2024-03-09";
        settings.prefix = "Moon";
        // The log is named after the index before this one: 8 here gives Moon-000007, the name
        // Log_Path expects.
        settings.index = 8;
        settings.timestamp_toggle = false;
        settings.run_duration_opt = 0;
        settings.run_duration_frames = 10;
        // mkdir makes one level at a time, so the data folder has to exist before the dated folder
        // inside it.
        ASSERT_EQ(::mkdir(settings.path.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((settings.path + settings.Sub_Folder).c_str(), 0700), 0);
        state.output_format = 3;
        state.capture_mode = 0;
        state.exposure = 20000;  // 20 ms in microseconds
        camera.Set_Format_Text("MONO8");
        // With the flags at zero the camera offers no controls and lines such as Exposure stay out
        // of the log. A test sets the flag of each control it wants to see.
        flags.fill(0);
        ranges.fill(-9999);
    }

    // Writes the log and returns its lines.
    Strings Write(int32_t frames = 10, int32_t integration = 0, int32_t dropped = 0) {
        // The log is handed the addresses of the fixture's fields, so those must outlive it; it is
        // a local of this call and they belong to the test. A second call in the same test writes
        // to the same path and replaces the first log.
        Capture_Log log(&state, &settings, &camera, {&flat, &dark}, {&target, &target_ra, &target_dec},
                        &preview_mode);
        log.Set_Control_Flags(flags.data());
        log.Set_Control_Ranges(ranges.data());
        log.Mark_Start();
        log.Write_Log(frames, integration, dropped, 25.0);
        return Lines_Of(Read_Text(Log_Path()));
    }
    // Spelled out for index 8, the prefix Moon, the dated folder and time stamps off. A test that
    // changes one of these cannot use Write, which would look for the log in the wrong place.
    std::string Log_Path() const { return settings.path + "/2024-03-09/Moon-000007__log.txt"; }

    Capture_State state;
    Capture_Settings settings;
    Fake_Processor camera{64, 48};
    // The flat has a folder in its path and the dark has none. With calibration on, the log shows
    // the flat's bare file name but ERROR for the dark.
    std::string flat = "/masters/flat_1.fits";
    std::string dark = "dark_master.fits";
    // NONE means that no target is chosen, which the log shows as Object "Not Defined"; the
    // coordinates below come into play once a test names a target.
    std::string target = "NONE";
    double target_ra = 83.82;
    double target_dec = -5.39;
    std::atomic<int32_t> preview_mode{0};
    std::array<uint8_t, 90> flags{};
    // Three entries for each of 18 controls, the minimum first and the maximum second: control 5
    // starts at entry 15.
    std::array<int32_t, 54> ranges{};
};

TEST_F(Capture_Log_File, FileNamesFollowTheIndexAndTheTimeStampSettings) {
    // Built from local time because the file name shows local time, so the expected 21-06-10 holds
    // in whatever zone the test runs.
    const std::time_t at = Local_Time(2024, 3, 9, 21, 6, 10);
    struct Case {
        bool time_stamps;
        bool standard;
        int32_t index;
        std::string tail;
    };
    // The standard form adds the time alone, the other form the date and the time. The number is
    // the index less one, padded to six digits.
    const std::vector<Case> cases = {
        {false, false, 8, "/Moon-000007__log.txt"},
        {true, true, 8, "/Moon-000007__21-06-10__log.txt"},
        {true, false, 8, "/Moon-000007__2024-03-09__21-06-10__log.txt"},
        {false, false, 0, "/Moon-099999__log.txt"},  // the index wrapped after file 99999
    };
    for (const Case& c : cases) {
        settings.timestamp_toggle = c.time_stamps;
        settings.timestamp_std = c.standard;
        settings.index = c.index;
        // File_Name needs no masters, target or preview mode, so those are left empty or null;
        // nothing is written in this test.
        Capture_Log log(&state, &settings, &camera, {}, {}, nullptr);
        EXPECT_EQ(log.File_Name(at), settings.path + "/2024-03-09" + c.tail);
    }
}

TEST_F(Capture_Log_File, EverySectionInOrderWithNotDefinedWhereNothingIsSet) {
    // The temporary stream closes at the end of this statement, before Write opens the same path.
    // The old text must be gone afterwards: the first line checked below is the new log's title.
    std::ofstream(Log_Path()) << "an older log of the same name";
    const Strings lines = Write();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(Strings(lines.begin(), lines.begin() + 6),
              (Strings{"Korvinex Vuvadur Log",
                       "NB: This file should be viewed using a fixed width font or the formatting will be lost", "",
                       "Connection Monitor resets: 0 events", "", ""}));
    // A heading is recognised by the rule of 67 dashes under it. The loop starts at 1 because it
    // looks back one line, and comparing the whole list checks the order as well as the names.
    Strings headings;
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i] == std::string(67, '-')) headings.push_back(lines[i - 1]);
    EXPECT_EQ(headings, (Strings{"Application Information", "Observing Site", "Observing Session",
                                 "Telescope Information", "Camera Information", "Vuvadur Settings",
                                 "Camera Settings", "Frame Calibration Settings"}));
    const std::map<std::string, std::string> values = Log_Values(lines);
    // "Object" and "Object Name" have different sources: the first is the chosen target, here
    // NONE, and the second is the file prefix Moon. "Mode" follows preview_mode, where 0 is
    // software and 1 is hardware.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Application", "Korvinex Vuvadur"},
        {"Version", "2.1.0"},
        {"Platform", "Linux (x86-64)"},
        {"Mode", "Software Acceleration"},
        {"Site Name", "Not Defined"},
        {"Object", "Not Defined"},
        {"Lunar Position", "Geographical coordinates not set"},
        {"Equipment", "Not Defined"},
        {"Camera Name", "Fake Camera"},
        {"Pixel Size", "-1 x -1 ( micrometres )"},
        {"Pixel Format", "MONO8"},
        {"Resolution", "64 x 48"},
        {"Camera Type", "Mono Camera"},
        {"Colour Mode", "Greyscale"},
        {"Bit Depth", "8-Bit"},
        {"Object Name", "Moon"},
        {"Output Format", "SER (8-Bit)"},
        {"Vuvadur Mode", "Frame Limit (Frames Requested 10)"},
        {"Flip Position", "NOT ACTIVE"},
        {"Average Frame Rate", "25"},
        {"Frames Captured", "10"},
        {"Frames Dropped", "0"},
        {"Realtime Calibration", "NOT ACTIVE"},
    };
    Expect_Log_Values(values, expected);
    // Expect_Log_Values looks just at labels it is given, so a line that must be absent has to be
    // counted here.
    EXPECT_EQ(values.count("Lunar Phase"), 1u);
    EXPECT_EQ(values.count("Calibration FLAT"), 0u);
    EXPECT_EQ(values.count("Exposure"), 0u);  // the camera offers no exposure control
}

TEST_F(Capture_Log_File, SiteTelescopeAndTargetComeFromTheSettingsDatabase) {
    {
        // The scope ends both database objects before Write makes the log read the same data.
        Kvx_Database sites(Kvx_Database::Location_Data);
        sites.Save_Location("Greenwich", 51.476852, -0.0005, 46, 0);
        sites.Set_Active_Location("Greenwich");
        Kvx_Database equipment(Kvx_Database::Equipment_Profile);
        equipment.Add_Equipment("Newtonian", "1000", "100", "NONE", "2");
        equipment.Set_Active_Equipment("Newtonian");
    }
    target = "M 42";
    camera.pixel_x = 3.75;
    camera.pixel_y = 3.75;
    preview_mode = 1;
    const std::map<std::string, std::string> values = Log_Values(Write());
    Korvinex_INDI::maths maths;
    // Worked from a 1000 mm focal length, a 100 mm aperture and a Barlow of 2: the effective
    // length is 2000 mm and the ratio 2000 / 100 = f/20. The Dawes limit is 116 / 100, the
    // Rayleigh limit 138 / 100, and the magnitude 2.7 + 5 log10(100) = 12.7. Coordinates go
    // through Format_Coordinate on the expected side too, so these rows check which value and kind
    // reach the log, not the formatting.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Mode", "Hardware Acceleration"},
        {"Site Name", "Greenwich"},
        {"Latitude", maths.Format_Coordinate(2, true, true, 51.4769)},
        {"Longitude", maths.Format_Coordinate(3, true, true, -0.0005)},
        {"Elevation", "46 ( metres )"},
        {"Object", "M 42"},
        {"Object RA", maths.Format_Coordinate(0, true, true, 83.82) + "( J2000 )"},
        {"Object DEC", maths.Format_Coordinate(1, true, true, -5.39) + "( J2000 )"},
        {"Equipment", "Newtonian"},
        {"Focal Length", "1000.0 ( mm )"},
        {"Focal Ratio", "f/10"},
        {"Aperture", "100.0 ( mm )"},
        {"Focal Reducer", "NONE"},
        {"Barlow", "2.0"},
        {"Focal Length (Effective)", "2000 ( mm )"},  // a reducer of NONE counts as 1
        {"Focal Ratio (Effective)", "f/20"},
        {"Dawes Limit", "1.16 ( arc seconds )"},
        {"Rayleigh Limit", "1.38 ( arc seconds )"},
        {"Limiting Magnitude", "12.7 ( magnitude )"},
        {"FOV - Width", "0.00687549 ( Degrees )"},  // 64 x 3.75 um over 2000 mm
        {"FOV - Height", "0.00515662 ( Degrees )"},
    };
    Expect_Log_Values(values, expected);
    // The Moon's position changes with time, so no exact text can be expected; it is enough that
    // the site's coordinates were found.
    EXPECT_NE(values.at("Lunar Position"), "Geographical coordinates not set");
}

TEST_F(Capture_Log_File, ATelescopeThatCannotBeReadLeavesAnErrorLineAndTheFileGoesOn) {
    {
        Kvx_Database equipment(Kvx_Database::Equipment_Profile);
        // "long" stands where the focal length in millimetres belongs and cannot be read as a
        // number.
        equipment.Add_Equipment("Broken", "long", "100", "NONE", "NONE");
        equipment.Set_Active_Equipment("Broken");
    }
    Start_Log();
    const Strings lines = Write();
    const std::string log = Stop_Log();
    size_t at = 0;
    while (at < lines.size() && lines[at] != "Telescope Information") ++at;
    // The dashes are at + 1, the error at + 2 and the next heading at + 3, so the bound covers the
    // lines read below.
    ASSERT_LT(at + 3, lines.size());
    EXPECT_EQ(lines[at + 2].rfind("Error: ", 0), 0u) << lines[at + 2];
    EXPECT_EQ(lines[at + 3], "Camera Information");
    EXPECT_NE(log.find("[LOG] Telescope Log Error: "), std::string::npos);
}

// The USB values are those the camera works with: under its automatic mode
// the camera chooses them, and the values last asked for may not be in use.
// The values asked for stand only when the camera cannot tell.
TEST_F(Capture_Log_File, UsbValuesAreThoseInUse) {
    flags[1] = 1;
    flags[2] = 1;
    state.control_values.bandwidth = 50;
    state.control_values.high_speed_mode = 1;
    struct Case {
        int read_value;
        const char* bandwidth;
        const char* speed;
    };
    // The fake camera gives one reading for both controls, hence 40 twice. A reading of -9999
    // means it cannot tell, and the log falls back to the 50 and 1 set above.
    for (const Case& c : {Case{40, "40", "40"}, Case{-9999, "50", "1"}}) {
        SCOPED_TRACE(c.read_value);
        camera.read_value = c.read_value;
        const std::map<std::string, std::string> values = Log_Values(Write());
        Expect_Log_Values(values, {{"USB Bandwidth", c.bandwidth}, {"USB Speed", c.speed}});
    }
}

// The frames the capture lost stand beside the frames it saved.
TEST_F(Capture_Log_File, DroppedFramesStandBesideTheFramesCaptured) {
    Expect_Log_Values(Log_Values(Write(10, 0, 6)), {{"Frames Captured", "10"}, {"Frames Dropped", "6"}});
}

TEST_F(Capture_Log_File, CameraAndCaptureSettingsAsTheCaptureHadThem) {
    camera.needs_debayer = true;
    camera.Set_16_Bit_Format(true);
    camera.Set_Adc_Bits(12);
    state.raw_bayer = true;
    state.debayer_mode = 2;
    state.debayer_algorithm = 1026;
    state.bayer_pattern = 3;
    state.output_format = 0;
    state.adc_mapping = 0;
    state.flip_mode = 3;
    state.exposure = 2500000;  // 2.5 s in microseconds
    state.control_45_on = true;
    // The log is expected to say AUTO for the gain, so this 300 must not appear on its line.
    state.control_values.gain = 300;
    state.control_values.gamma = 160;
    state.realtime_calibration = 9;
    state.software_controls_active = true;
    state.software_gamma = 15;
    state.software_contrast = 265;
    state.software_brightness = 245;
    state.software_wb = 2;
    settings.display_units = true;
    // Option 2 is the timed series: 10 frames, one every 0 min 30 s. Option 0, the fixture's
    // choice, gives the plain frame limit text.
    settings.run_duration_opt = 2;
    settings.run_duration_tlaps_intervals = 10;
    settings.run_duration_tlaps_min = 0;
    settings.run_duration_tlaps_sec = 30;
    // Exposure, gain, gamma and fan, in that order.
    for (int control : {3, 4, 5, 32}) flags[size_t(control)] = 1;
    // Gives gamma the range 0 to 255, from which 160 becomes 62 %: 160 / 255 is 62.7 and the
    // fraction is cut.
    ranges[5 * 3] = 0;
    ranges[5 * 3 + 1] = 255;
    camera.read_value = 40;

    const Strings lines = Write(10, 0);
    const std::map<std::string, std::string> values = Log_Values(lines);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Camera Type", "Colour Camera"},
        {"Colour Mode", "BGR (Debayered in Application)"},
        {"Debayer Algorithm", "HQ Linear Interpolation"},
        {"Bayer Pattern", "GRBG"},
        {"Bit Depth", "12-Bit ADC (Mapped to LOWER)"},
        {"Output Format", "AVI (Standard) (16-Bit)"},
        {"Vuvadur Mode", "Frame Limit (Frames Requested: 10 1 every 0m 30s)"},
        {"Flip Position", "HORIZONTAL and VERTICAL"},
        {"Exposure", Duration_Text_Ms(2500, true).ToStdString()},
        {"Gain", "AUTO"},
        {"Gamma", "62 % (native: 160)"},
        {"Fan", "40"},
        {"Save", "INACTIVE (Not Applied to Saved Data)"},
        {"Korvinex White Balance", "ACTIVE (Applied to Saved Data)"},
        {"Calibration FLAT", "flat_1.fits"},
        {"Calibration DARK", "ERROR"},  // a path without a folder
        {"Realtime Calibration", "Realtime FLATS, Realtime DARKS"},
    };
    Expect_Log_Values(values, expected);
    // A fan alone: no thermal heading, the line, then an empty line.
    for (size_t i = 0; i < lines.size(); ++i) {
        // Matches a line that starts with the label and a blank. Looking back one line is fine
        // because the first line of the log is its title.
        if (lines[i].rfind("Fan ", 0) != 0) continue;
        EXPECT_NE(lines[i - 1], std::string(67, '-'));
        ASSERT_LT(i + 1, lines.size());
        EXPECT_EQ(lines[i + 1], "");
    }
    // The software controls' values: gamma in tenths, the others less 255.
    const std::string text = Read_Text(Log_Path());
    // Searched in the raw text because "Gamma" appears twice in this log: Log_Values keeps the
    // camera's 62 % and drops the software value.
    EXPECT_NE(text.find(Capture_Log::Value_Line("Gamma", "1.5")), std::string::npos);
    EXPECT_NE(text.find(Capture_Log::Value_Line("Contrast", "10")), std::string::npos);
    EXPECT_NE(text.find(Capture_Log::Value_Line("Brightness", "-10")), std::string::npos);

    // Integrated 8-bit frames are saved as 16-bit sums; a short exposure is
    // shown in microseconds.
    camera.Set_16_Bit_Format(false);
    state.exposure = 500;
    state.control_46_on = false;
    // Integrating is what calls for the wider samples: four 8-bit values can add up to 4 x 255 =
    // 1020. This second log overwrites the first, whose text was read above.
    const std::map<std::string, std::string> integrated = Log_Values(Write(3, 4));
    EXPECT_EQ(integrated.at("Bit Depth"), "16-Bit (Integrating 8-bit Streams)");
    EXPECT_EQ(integrated.at("Exposure"), "500 Microseconds");
}

TEST_F(Capture_Log_File, AFolderThatCannotBeWrittenIsReported) {
    settings.Sub_Folder = "/missing";
    Capture_Log log(&state, &settings, &camera, {}, {}, nullptr);
    log.Mark_Start();
    Start_Log();
    // Caught by hand so that the message can be compared as well as the type. The log does not
    // create the folder: the system's reason must reach both the caller and the program's log.
    try {
        log.Write_Log(1, 0, 0, 1.0);
        ADD_FAILURE() << "the log was written into a missing folder";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
    EXPECT_NE(Stop_Log().find("[LOG] Unable to open output file for the camera log settings: No such file or "
                              "directory"),
              std::string::npos);
}

}  // namespace
}  // namespace kvx_test
