#include "core/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string Read_File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class Log_Test : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kvx_log_test_XXXXXX";
        dir_ = mkdtemp(tmpl);
        path_ = dir_ + "/kvx_log_1-1-1__0-0-0.log";
    }
    void TearDown() override {
        Close_Log_File();
        Log_To_File = Log_Verbose = Log_Colour = false;
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_;
    std::string path_;
};

struct Log_Case {
    const char* name;
    bool to_file, verbose, colour;
    std::string text;
    bool with_value;
    int value;
    int colour_number;
    std::string file_expected;
    std::string stderr_expected;
};

TEST_F(Log_Test, WritesExactBytesToEachDestination) {
    const std::string swap = "[PREVIEW] Swap buffer problem, no further errors will be flagged";
    const std::vector<Log_Case> cases = {
        {"all off", false, false, false, swap, false, 0, 31, "", ""},
        {"file and -D1", true, true, true, swap, false, 0, 31, swap + "\n",
         "\033[1;31m" + swap + "\033[0m\n"},
        {"-D2 plain", false, true, false, swap, false, 0, 31, "", swap + "\n"},
        {"file only", true, false, false, "[MAIN] x", false, 0, 33, "[MAIN] x\n", ""},
        {"value form", true, true, false, "[MAIN] FW Current position: ", true, 3, 37,
         "[MAIN] FW Current position: 3\n", "[MAIN] FW Current position: 3\n"},
        {"negative value coloured", true, true, true, "[FITS] status: ", true, -104, 31,
         "[FITS] status: -104\n", "\033[1;31m[FITS] status: -104\033[0m\n"},
        {"leading line breaks", true, true, true, "\n\n[INIT] Initialising wxWidgets", false, 0, 33,
         "\n\n[INIT] Initialising wxWidgets\n", "\033[1;33m\n\n[INIT] Initialising wxWidgets\033[0m\n"},
        {"empty text", true, true, true, "", false, 0, 37, "\n", "\033[1;37m\033[0m\n"},
    };
    for (const Log_Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log_To_File = c.to_file;
        Log_Verbose = c.verbose;
        Log_Colour = c.colour;
        ASSERT_TRUE(Open_Log_File(path_));
        ::testing::internal::CaptureStderr();
        if (c.with_value)
            Log_Line_Value(c.text, c.value, c.colour_number);
        else
            Log_Line(c.text, c.colour_number);
        const std::string err = ::testing::internal::GetCapturedStderr();
        Close_Log_File();
        EXPECT_EQ(Read_File(path_), c.file_expected);
        EXPECT_EQ(err, c.stderr_expected);
    }
}

TEST_F(Log_Test, InfoUsesColour37) {
    Log_Verbose = Log_Colour = true;
    ::testing::internal::CaptureStderr();
    Log_Line_Info("[MAIN] Successfully loaded main config");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\033[1;37m[MAIN] Successfully loaded main config\033[0m\n");
}

TEST_F(Log_Test, LinesBeforeOpenAndAfterCloseAreDropped) {
    Log_To_File = true;
    Log_Verbose = true;
    ::testing::internal::CaptureStderr();
    Log_Line("[INIT] before open", 37);
    ASSERT_TRUE(Open_Log_File(path_));
    Log_Line("[MAIN] while open", 37);
    Close_Log_File();
    Log_Line("[MAIN] after close", 37);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Read_File(path_), "[MAIN] while open\n");
    EXPECT_EQ(err, "[INIT] before open\n[MAIN] while open\n[MAIN] after close\n");
}

TEST_F(Log_Test, FileIsOwnerOnlyAndTruncated) {
    {
        std::ofstream old(path_);
        old << "old contents that must go\n";
    }
    chmod(path_.c_str(), 0644);
    Log_To_File = true;
    ASSERT_TRUE(Open_Log_File(path_));
    Log_Line("[MAIN] fresh", 37);
    Close_Log_File();
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Read_File(path_), "[MAIN] fresh\n");
}

TEST_F(Log_Test, FailedOpenDropsFileLinesButKeepsStandardError) {
    Log_To_File = true;
    Log_Verbose = true;
    EXPECT_FALSE(Open_Log_File(dir_ + "/missing/folder/kvx_log.log"));
    ::testing::internal::CaptureStderr();
    Log_Line("[MAIN] still here", 37);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[MAIN] still here\n");
}

TEST_F(Log_Test, LinesFromManyThreadsNeverMix) {
    Log_To_File = true;
    ASSERT_TRUE(Open_Log_File(path_));
    const int threads = 8, lines = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            const std::string text = "[T" + std::to_string(t) + "] " + std::string(100, 'a' + t) + " ";
            for (int i = 0; i < lines; ++i) Log_Line_Value(text, i, 37);
        });
    }
    for (auto& w : workers) w.join();
    Close_Log_File();
    std::istringstream in(Read_File(path_));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        ASSERT_GE(line.size(), 105u) << line;
        const int t = line[2] - '0';
        EXPECT_EQ(line.substr(5, 100), std::string(100, 'a' + t)) << line;
    }
    EXPECT_EQ(count, threads * lines);
}

}  // namespace
