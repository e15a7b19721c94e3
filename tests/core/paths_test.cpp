/*
 * Checks the paths the program builds from HOME and from the folder of its executable, and the
 * characters its text entries let in. The path tests share a fixture that sends the debug log to a
 * temporary file and afterwards puts HOME and the executable folder back, so a test may change
 * either one freely. Expected paths are written out in full rather than built with the functions
 * under test.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/log.h"

namespace {

std::string Read_File(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Runs each test with a HOME and an executable folder of its own, and the
// debug log going to a file the test can read.
class Paths_Test : public ::testing::Test {
protected:
    void SetUp() override {
        // HOME is only remembered here; a test that needs another value sets it itself. The text
        // is copied because setenv may invalidate the pointer from getenv, and had_home_ tells an
        // unset HOME from an empty one.
        const char* home = std::getenv("HOME");
        had_home_ = home != nullptr;
        if (had_home_) saved_home_ = home;
        // mkdtemp replaces the X's in place, so this has to be a writable array.
        char tmpl[] = "/tmp/kvx_paths_XXXXXX";
        dir_ = mkdtemp(tmpl);
        log_path_ = dir_ + "/debug.log";
        ASSERT_TRUE(Open_Log_File(log_path_));
        Log_To_File = true;
    }
    void TearDown() override {
        // Logging is switched off before the file is closed, so that no line is sent to a closed
        // log.
        Log_To_File = false;
        Close_Log_File();
        Override_Executable_Folder("");
        if (had_home_) setenv("HOME", saved_home_.c_str(), 1);
        else unsetenv("HOME");
        // rmdir removes only an empty folder, so the log file has to go first.
        std::remove(log_path_.c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_;
    std::string log_path_;

private:
    bool had_home_ = false;
    std::string saved_home_;
};

TEST_F(Paths_Test, SettingsAndSaveFoldersFollowHome) {
    struct Case {
        std::string home;
        std::string base;  // the home folder the paths are built on
    };
    // A trailing slash is dropped, and the root becomes an empty base: "/" gives "/.Korvinex/",
    // not "//.Korvinex/".
    const std::vector<Case> cases = {
        {"/home/ann", "/home/ann"},
        {"/home/ann/", "/home/ann"},
        {"/media/star party", "/media/star party"},
        {"/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        setenv("HOME", c.home.c_str(), 1);
        EXPECT_EQ(Home_Folder(), c.base);
        EXPECT_EQ(Config_Dir(), c.base + "/.Korvinex/");
        // The flag decides whether ".conf" is added to the name.
        EXPECT_EQ(Config_File_Path("adv_config", true).ToStdString(),
                  c.base + "/.Korvinex/adv_config.conf");
        EXPECT_EQ(Config_File_Path("korvinex_settings", false).ToStdString(),
                  c.base + "/.Korvinex/korvinex_settings");
        EXPECT_EQ(Default_Data_Dir(), c.base + "/Korvinex_DATA");
    }
}

TEST_F(Paths_Test, PathFunctionsLogWhatTheyFoundAndCreateNothing) {
    setenv("HOME", dir_.c_str(), 1);
    Config_Dir();
    Config_File_Path("plate_solver", true);
    Default_Data_Dir();
    App_Font_Path();
    // The whole log is compared, so four calls may leave just these two lines. It is read while
    // still open, which means each line must already have reached the file.
    EXPECT_EQ(Read_File(log_path_),
              "[HELPER] System config path is: " + dir_ + "\n" +
                  "[HELPER] By default, data will be saved to: " + dir_ + "/Korvinex_DATA\n");
    EXPECT_FALSE(Exists(dir_ + "/.Korvinex"));
    EXPECT_FALSE(Exists(dir_ + "/Korvinex_DATA"));
}

TEST_F(Paths_Test, FontsLieInTheShareFolderBesideTheExecutableFolder) {
    Override_Executable_Folder("/opt/korvinex/bin");
    EXPECT_EQ(Executable_Folder(), "/opt/korvinex/bin");
    EXPECT_EQ(App_Font_Path(), "/opt/korvinex/bin/../share/Ubuntu-R.ttf");
    EXPECT_EQ(App_Face_File_Path(), "/opt/korvinex/bin/../share/NotoSans-Regular.ttf");

    // The staged tree holds both fonts where the program looks for them.
    Override_Executable_Folder(std::string(KVX_STAGE_DIR) + "/bin");
    // The path goes through "bin/..", so the staged tree needs a bin folder even though the fonts
    // lie in share.
    EXPECT_TRUE(Exists(App_Font_Path()));
    EXPECT_TRUE(Exists(App_Face_File_Path()));
}

TEST_F(Paths_Test, ExecutableFolderIsTheRunningProgramsFolder) {
    char exe[PATH_MAX] = {};
    // readlink writes no terminating zero; the zeroed array and the byte held back provide it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::string path = exe;
    EXPECT_EQ(Executable_Folder(), path.substr(0, path.rfind('/')));
}

TEST(Entry_Validators, AdmitOnlyTheirCharacters) {
    struct Case {
        const char* name;
        wxTextValidator validator;
        const char* typed;
        bool admitted;
    };
    const std::vector<Case> cases = {
        {"time", Time_Entry_Validator(), "250ms", true},
        {"time", Time_Entry_Validator(), "2m", true},
        {"time", Time_Entry_Validator(), "500US", true},
        {"time", Time_Entry_Validator(), "10S", true},
        {"time", Time_Entry_Validator(), "1.5s", false},
        {"time", Time_Entry_Validator(), "-3s", false},
        {"time", Time_Entry_Validator(), "2h", false},
        {"decimal", Numeric_Entry_Validator(true), "-1.25", true},
        {"decimal", Numeric_Entry_Validator(true), "1e5", false},
        {"integer", Numeric_Entry_Validator(false), "125", true},
        {"integer", Numeric_Entry_Validator(false), "-1", false},
        {"integer", Numeric_Entry_Validator(false), "1.5", false},
    };
    // IsValid returns an error text that is empty for accepted input, hence the comparison of
    // empty() with admitted.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.validator.HasFlag(wxFILTER_INCLUDE_CHAR_LIST)) << c.name;
        EXPECT_EQ(c.validator.IsValid(c.typed).empty(), c.admitted) << c.name << " " << c.typed;
    }
}

}  // namespace
