/*
 * Checks how the FITS header rows, the advanced settings and the plate solver settings are written
 * to their files and read back. Every test works in the temporary home of the shared fixture, and
 * those that look at the log put Start_Log and Stop_Log around the call under test. Written files
 * are compared byte for byte with stored fixtures, and the advanced settings fixture also serves
 * as good text to spoil one line at a time. The readers differ when a file cannot be read: the
 * FITS rows fall back to defaults, while the other two log the reason and throw.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/records.h"
#include "core/settings.h"
#include "settings_fixture.h"

namespace {

using kvx_test::Count;
using kvx_test::Fixture;
using kvx_test::Key_Line;
using kvx_test::Mode_Of;
using kvx_test::Read_Bytes;
using kvx_test::Write_Bytes;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class Other_Settings_Test : public kvx_test::Settings_Home_Test {};

// ---------------------------------------------------------------------------
// FITS header rows

const std::vector<std::string> Default_Keywords = {
    "OBSERVER", "SITELAT", "SITELONG", "INSTRUME", "XPIXSZ",   "YPIXSZ",   "TELESCOP",
    "FOCALLEN", "APERTURE", "OBJECT",  "OBJCTRA",  "OBJCTDEC", "FILTER",   "COMMENT1"};

TEST_F(Other_Settings_Test, FitsRowsWithoutFilesAreDefaultsAndWriteTheGoldenFiles) {
    Fits_Metadata m;
    Start_Log();
    // A record that was never read writes empty files, as a later test shows. Reading is what
    // fills in the 14 standard and 32 custom rows, even when neither file exists.
    m.Read_File();
    // A missing file is not reported as a series of missing keys.
    EXPECT_EQ(Count(Stop_Log(), Key_Line), 0);
    EXPECT_EQ(m.keywords, Default_Keywords);
    EXPECT_EQ(m.values, std::vector<std::string>(14, "Not Set"));
    EXPECT_EQ(m.custom_keywords, std::vector<std::string>(32, "Not Set"));
    EXPECT_EQ(m.custom_values, std::vector<std::string>(32, "Not Set"));

    m.Write_File();
    // The folder did not exist before, so Write_File created it, open to its owner only.
    EXPECT_EQ(Mode_Of(Folder()), 0700u);
    EXPECT_EQ(Read_Bytes(File("korvinex_fits_metadata")), Fixture("korvinex_fits_metadata.conf"));
    EXPECT_EQ(Read_Bytes(File("korvinex_fits_metadata_custom")),
              Fixture("korvinex_fits_metadata_custom.conf"));

    // Edited rows survive a round trip.
    m.values[0] = "A. Observer";
    // Index 31 is the last custom row, so a loop that stops one short would lose this edit.
    m.custom_keywords[31] = "GAIN";
    m.custom_values[31] = "120";
    m.Write_File();
    Fits_Metadata back;
    back.Read_File();
    EXPECT_EQ(back.keywords, m.keywords);
    EXPECT_EQ(back.values, m.values);
    EXPECT_EQ(back.custom_keywords, m.custom_keywords);
    EXPECT_EQ(back.custom_values, m.custom_values);
}

TEST_F(Other_Settings_Test, FitsFilesWithTooFewOrTooManyRows) {
    Make_Folder();
    // Only the first row: 13 rows come back empty, with a line per missing key.
    Write_Bytes(File("korvinex_fits_metadata"),
                "[Metadata_FTIS]\nkeyword-1=OBSERVER\nvalue-1=Me\n");
    std::string twenty = "[Metadata_FTIS]\n";
    // The file offers 40 custom rows, numbered from 1, to a record that holds 32.
    for (int n = 1; n <= 40; ++n)
        twenty += "keyword_custom-" + std::to_string(n) + "=K" + std::to_string(n) +
                  "\nvalue_custom-" + std::to_string(n) + "=V\n";
    Write_Bytes(File("korvinex_fits_metadata_custom"), twenty);

    Fits_Metadata m;
    Start_Log();
    m.Read_File();
    const std::string log = Stop_Log();
    ASSERT_EQ(m.keywords.size(), 14u);
    ASSERT_EQ(m.values.size(), 14u);
    EXPECT_EQ(m.keywords[0], "OBSERVER");
    EXPECT_EQ(m.values[0], "Me");
    // Once the file exists, a row missing from it comes back empty and does not take its default
    // keyword: row 1 is "" here, not "SITELAT".
    for (std::size_t n = 1; n < 14; ++n) {
        EXPECT_EQ(m.keywords[n], "");
        EXPECT_EQ(m.values[n], "");
    }
    // 13 missing rows with a keyword and a value each make 26 lines. The custom file has every row
    // the record asks for and adds none.
    EXPECT_EQ(Count(log, Key_Line), 26);
    EXPECT_NE(log.find(std::string(Key_Line) + "No such node (Metadata_FTIS.keyword-14)"),
              std::string::npos);
    // Only as many custom rows as the record holds.
    ASSERT_EQ(m.custom_keywords.size(), 32u);
    // Rows are numbered from 1 in the file and from 0 in the record, so K32 sits at index 31 and
    // K33 to K40 are ignored.
    EXPECT_EQ(m.custom_keywords[31], "K32");
}

TEST_F(Other_Settings_Test, FitsRowsWithoutRowsWriteEmptyFiles) {
    Fits_Metadata m;
    // Without a Read_File before it, the record has no rows to write; both files are still
    // created.
    m.Write_File();
    EXPECT_EQ(Read_Bytes(File("korvinex_fits_metadata")), "");
    EXPECT_EQ(Read_Bytes(File("korvinex_fits_metadata_custom")), "");
}

// ---------------------------------------------------------------------------
// Advanced settings

Adv_Config Golden_Adv_Config() {
    // The values must match the stored adv_config.conf, since the round trip compares the written
    // file with it byte for byte. The five ports all differ, so two keys written in each other's
    // place would show, and the offsets carry a fraction and a sign that must survive.
    Adv_Config c;
    c.ip_mount = "192.168.1.20";
    c.ip_cam = "indi-pi.local";
    c.ip_fw = "::1";
    c.ip_focuser = "10.0.0.5";
    c.ip_gui = "observatory";
    c.port_mount = 7625;
    c.port_cam = 7626;
    c.port_fw = 7627;
    c.port_focuser = 7628;
    c.port_gui = 7629;
    c.dst_mode = 1;
    c.utc_mode = 1;
    c.dt_last_set_year = 2024;
    c.dt_last_set_month = 11;
    c.dt_last_set_day = 30;
    c.dt_last_set_hour = 23;
    c.dt_last_set_min = 59;
    // Its key in the file is spelled dt_last_sec_sec, unlike the field, and the stored fixture
    // holds that spelling.
    c.dt_last_set_sec = 58;
    c.dst_offset_manual = 0.5;
    c.utc_offset_manual = -3.5;
    c.utc_auto_set_mount = true;
    c.ssh_host = "pi.example.org";
    c.ssh_port = 2222;
    c.ssh_user = "astro";
    c.connect_mode = 1;
    c.path_local = "/opt/indi";
    c.path_remote = "/usr/local";
    return c;
}

// Compares the fields listed here and no others: a new field needs a line here and a value in
// Golden_Adv_Config to be covered. The macro adds the field's name to the message, so a failure
// tells which one differs.
void Expect_Same(const Adv_Config& a, const Adv_Config& b) {
#define KVX_SAME(field) EXPECT_EQ(a.field, b.field) << #field
    KVX_SAME(ip_mount); KVX_SAME(ip_cam); KVX_SAME(ip_fw); KVX_SAME(ip_focuser); KVX_SAME(ip_gui);
    KVX_SAME(path_local); KVX_SAME(path_remote); KVX_SAME(port_mount); KVX_SAME(port_cam);
    KVX_SAME(port_fw); KVX_SAME(port_focuser); KVX_SAME(port_gui); KVX_SAME(dst_mode);
    KVX_SAME(utc_mode); KVX_SAME(dt_last_set_year); KVX_SAME(dt_last_set_month);
    KVX_SAME(dt_last_set_day); KVX_SAME(dt_last_set_hour); KVX_SAME(dt_last_set_min);
    KVX_SAME(dt_last_set_sec); KVX_SAME(dst_offset_manual); KVX_SAME(utc_offset_manual);
    KVX_SAME(utc_auto_set_mount); KVX_SAME(connect_mode); KVX_SAME(ssh_host);
    KVX_SAME(ssh_user); KVX_SAME(ssh_port);
#undef KVX_SAME
}

TEST_F(Other_Settings_Test, AdvancedSettingsGoldenRoundTrip) {
    const Adv_Config written = Golden_Adv_Config();
    Start_Log();
    written.Write_File();
    EXPECT_EQ(Stop_Log().find("Error"), std::string::npos);
    EXPECT_EQ(Mode_Of(Folder()), 0700u);
    // The file itself is readable and writable by its owner alone.
    EXPECT_EQ(Mode_Of(File("adv_config")), 0600u);
    EXPECT_EQ(Read_Bytes(File("adv_config")), Fixture("adv_config.conf"));

    // Reading starts from a fresh record, so the golden values can come only from the file.
    Adv_Config read;
    Start_Log();
    read.Read_File();
    EXPECT_EQ(Count(Stop_Log(), Key_Line), 0);
    Expect_Same(written, read);
}

TEST_F(Other_Settings_Test, AdvancedSettingsKeepDefaultsForBadOrUnsafeKeys) {
    // Each case replaces one line of the good file with another, or removes it when "with" is
    // empty. The reason is the text expected right after Key_Line in the log, and check looks at
    // the field that must keep its default.
    struct Case {
        const char* line;
        const char* with;
        const char* reason;
        std::function<void(const Adv_Config&)> check;
    };
    // The first two checks refer to this untouched record for their defaults, so it must outlive
    // the cases.
    const Adv_Config d;
    // Two kinds of bad value are told apart by their reasons: port=twenty fails in the conversion
    // to a number, while port=70000 converts and is then refused for its range. Both leave the
    // default of 22.
    const std::vector<Case> cases = {
        {"ip_mount=192.168.1.20", "ip_mount=x;reboot", "host.ip_mount: not a host name or address",
         [&](const Adv_Config& c) { EXPECT_EQ(c.ip_mount, d.ip_mount); }},
        {"host=pi.example.org", "host=-oProxyCommand=x", "ssh.host: not a host name or address",
         [&](const Adv_Config& c) { EXPECT_EQ(c.ssh_host, d.ssh_host); }},
        {"port_cam=7626", "port_cam=0", "host.port_cam: not a port number (1 to 65535)",
         [&](const Adv_Config& c) { EXPECT_EQ(c.port_cam, 7624); }},
        {"port=2222", "port=70000", "ssh.port: not a port number",
         [&](const Adv_Config& c) { EXPECT_EQ(c.ssh_port, 22); }},
        {"port=2222", "port=twenty", "conversion of data to type",
         [&](const Adv_Config& c) { EXPECT_EQ(c.ssh_port, 22); }},
        {"path_local=/opt/indi", "path_local=opt/indi",
         "indi_configurator.path_local: not an absolute folder",
         [&](const Adv_Config& c) { EXPECT_EQ(c.path_local, "/usr"); }},
        {"dt_last_sec_sec=58", "", "No such node (dt.dt_last_sec_sec)",
         [&](const Adv_Config& c) { EXPECT_EQ(c.dt_last_set_sec, 1); }},
        {"utc_offset_manual=-3.5", "utc_offset_manual=UTC", "conversion of data to type",
         [&](const Adv_Config& c) { EXPECT_EQ(c.utc_offset_manual, 0.0); }},
    };
    Make_Folder();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " -> " + c.with);
        std::string text = Fixture("adv_config.conf");
        // The newlines on both sides make the search match a whole line, never the tail of a
        // longer one.
        const std::size_t at = text.find("\n" + std::string(c.line) + "\n");
        ASSERT_NE(at, std::string::npos);
        // Starting at at + 1 keeps the newline before the line, and the extra 1 in the length
        // takes in the one after it. For "port=2222", 9 characters long, 10 are replaced, so a
        // removed line leaves no blank one behind.
        text.replace(at + 1, std::string(c.line).size() + 1,
                     *c.with ? std::string(c.with) + "\n" : "");
        Write_Bytes(File("adv_config"), text);
        Adv_Config config;
        Start_Log();
        config.Read_File();
        const std::string log = Stop_Log();
        // Exactly one line: the spoiled key is reported once and the untouched keys are not
        // reported.
        EXPECT_EQ(Count(log, Key_Line), 1) << log;
        EXPECT_NE(log.find(std::string(Key_Line) + c.reason), std::string::npos) << log;
        c.check(config);
        // A bad key does not stop the reading; the other keys still get their values from the
        // file.
        EXPECT_EQ(config.ip_focuser, "10.0.0.5");
    }
}

TEST_F(Other_Settings_Test, AdvancedSettingsWithoutTheSshSection) {
    Make_Folder();
    std::string text = Fixture("adv_config.conf");
    // Cuts from the [ssh] header up to the next one named, so this relies on [indi_configurator]
    // coming after [ssh] in the fixture.
    text.erase(text.find("[ssh]"), text.find("[indi_configurator]") - text.find("[ssh]"));
    Write_Bytes(File("adv_config"), text);
    Adv_Config c;
    Start_Log();
    c.Read_File();
    // One line each for the missing host, port and user.
    EXPECT_EQ(Count(Stop_Log(), Key_Line), 3);
    EXPECT_EQ(c.ssh_host, "127.0.0.1");
    EXPECT_EQ(c.ssh_port, 22);
    EXPECT_EQ(c.ssh_user, "");
    EXPECT_EQ(c.path_local, "/opt/indi");
}

// ---------------------------------------------------------------------------
// Plate solver settings

TEST_F(Other_Settings_Test, SolverSettingsGoldenRoundTrip) {
    // The type is left alone, so the 0 expected after reading is also its default.
    Solver_Config written;
    written.astap_radius = 30;
    written.timeout = 45;
    written.astap_path = "/opt/astap/astap";
    written.tmp_image_path = "/var/tmp/solve";
    Start_Log();
    written.Write_File();
    const std::string log = Stop_Log();
    EXPECT_NE(log.find("[HELPER] Writing plate solver configuration\n"), std::string::npos);
    EXPECT_NE(log.find("[HELPER] Successfully written plate solver configuration\n"),
              std::string::npos);
    EXPECT_EQ(Read_Bytes(File("plate_solver")), Fixture("plate_solver.conf"));
    EXPECT_EQ(Mode_Of(Folder()), 0700u);

    Solver_Config read;
    read.Read_File();
    EXPECT_EQ(read.type, 0);
    EXPECT_EQ(read.astap_radius, 30);
    EXPECT_EQ(read.timeout, 45);
    EXPECT_EQ(read.astap_path, "/opt/astap/astap");
    EXPECT_EQ(read.tmp_image_path, "/var/tmp/solve");
}

TEST_F(Other_Settings_Test, SolverSettingsKeepDefaults) {
    Make_Folder();
    // The default folder for temporary images comes from TMPDIR, so it is set before the record is
    // made and read. It is removed again below to keep it from later tests.
    setenv("TMPDIR", "/scratch/tmp", 1);
    Write_Bytes(File("plate_solver"),
                "[Solver]\ntimeout=45\nastap_path=astap\ntmp_image_path=~/solve\n");
    Solver_Config c;
    Start_Log();
    c.Read_File();
    const std::string log = Stop_Log();
    unsetenv("TMPDIR");
    EXPECT_EQ(c.timeout, 45);
    EXPECT_EQ(c.type, 0);
    EXPECT_EQ(c.astap_radius, 20);
    EXPECT_EQ(c.astap_path, "");
    EXPECT_EQ(c.tmp_image_path, "/scratch/tmp");
    // Of the five keys only timeout is good. The type and the radius are missing, "astap" is a
    // relative path, and "~/solve" is refused too because the tilde is not expanded.
    EXPECT_EQ(Count(log, Key_Line), 4) << log;
    EXPECT_NE(log.find(std::string(Key_Line) + "Solver.astap_path: not an absolute path"),
              std::string::npos);
}

// The readers that throw when their file cannot be read, with their log line.
struct Throwing_Reader {
    // Also the file's name without ".conf", as File() takes it.
    const char* name;
    std::function<void()> read;
    // Only the start of the log line; the file's path and the reason follow it.
    const char* line;
};

const std::vector<Throwing_Reader>& Throwing_Readers() {
    // Built once at the first call and shared by the tests for missing files and for FIFOs.
    static const std::vector<Throwing_Reader> readers = {
        {"adv_config", [] { Adv_Config c; c.Read_File(); },
         "[HELPER] Error reading advanced configuration: "},
        {"plate_solver", [] { Solver_Config c; c.Read_File(); },
         "[HELPER] Error reading plate solver configuration: "},
    };
    return readers;
}

TEST_F(Other_Settings_Test, MissingFilesMakeTheReadersThrow) {
    for (const Throwing_Reader& c : Throwing_Readers()) {
        SCOPED_TRACE(c.name);
        Start_Log();
        EXPECT_ANY_THROW(c.read());
        const std::string log = Stop_Log();
        // The reader both throws and logs, and the line must name the full path and the system's
        // reason.
        EXPECT_NE(log.find(std::string(c.line) + File(c.name) +
                           ": cannot open file (No such file or directory)\n"),
                  std::string::npos)
            << log;
    }
}

// Opening a FIFO for reading normally blocks until something opens it for writing, so a reader
// that did not refuse one would hang. Finishes_Promptly puts a limit on that.
TEST_F(Other_Settings_Test, FifosAreRefusedWithoutWaiting) {
    Make_Folder();
    // The whole list goes to Finishes_Promptly, which opens the other ends to release a reader
    // that is stuck.
    std::vector<std::string> fifos;
    for (const char* name : {"korvinex_fits_metadata", "korvinex_fits_metadata_custom", "adv_config",
                             "plate_solver"}) {
        fifos.push_back(File(name));
        ASSERT_EQ(::mkfifo(fifos.back().c_str(), 0600), 0) << name;
    }

    // The FITS rows take their defaults, silently, as for a missing file.
    Fits_Metadata m;
    ASSERT_TRUE(kvx_test::Finishes_Promptly([&] { m.Read_File(); }, fifos));
    EXPECT_EQ(m.keywords, Default_Keywords);
    EXPECT_EQ(m.custom_values, std::vector<std::string>(32, "Not Set"));

    for (const Throwing_Reader& c : Throwing_Readers()) {
        SCOPED_TRACE(c.name);
        Start_Log();
        // Written on the worker thread and read here only after Finishes_Promptly has joined it,
        // so a plain bool is enough. The log is collected after the join for the same reason.
        bool threw = false;
        ASSERT_TRUE(kvx_test::Finishes_Promptly(
            [&] {
                // An exception that left the worker's function would end the whole program, so it
                // is caught there and carried out in the flag.
                try {
                    c.read();
                } catch (const std::exception&) {
                    threw = true;
                }
            },
            fifos));
        const std::string log = Stop_Log();
        EXPECT_TRUE(threw);
        EXPECT_NE(log.find(std::string(c.line) + File(c.name) + ": not a regular file (a FIFO)"),
                  std::string::npos)
            << log;
    }
}

TEST_F(Other_Settings_Test, WritersReportAFolderTheyCannotCreate) {
    // A plain file where the settings folder should be.
    Write_Bytes(Folder(), "not a folder");
    struct Case {
        const char* name;
        std::function<void()> write;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"fits", [] { Fits_Metadata().Write_File(); },
         "[HELPER] Error writing main configuration: "},
        {"adv_config", [] { Adv_Config().Write_File(); },
         "[HELPER] Error writing advanced configuration: "},
        {"plate_solver", [] { Solver_Config().Write_File(); },
         "[HELPER] Error writing plate solver configuration: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start_Log();
        // Each writer has to do both: log its own line and let the failure reach the caller.
        EXPECT_ANY_THROW(c.write());
        const std::string log = Stop_Log();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
    // The file in the way is neither replaced nor changed by the failed writes.
    EXPECT_EQ(Read_Bytes(Folder()), "not a folder");
}

}  // namespace
