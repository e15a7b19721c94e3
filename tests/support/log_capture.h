#pragma once
// Catches the log lines written while a test runs: either through the debug
// log file (Log_File_Capture) or from standard error, verbose and without
// colour (Log_Stderr_Capture).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/log.h"

namespace kvx_test {

// Sends the log to a debug log file of its own for the life of the object.
class Log_File_Capture {
public:
    Log_File_Capture() {
        char pattern[] = "/tmp/kvx_log_XXXXXX";
        if (const char* made = mkdtemp(pattern)) dir_ = made;
        path_ = dir_ + "/debug.log";
        Open_Log_File(path_);
        Log_To_File = true;
    }
    ~Log_File_Capture() {
        Log_To_File = false;
        Close_Log_File();
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }
    Log_File_Capture(const Log_File_Capture&) = delete;
    Log_File_Capture& operator=(const Log_File_Capture&) = delete;

    std::string Text() const {
        std::ifstream in(path_);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::vector<std::string> Lines() const {
        std::ifstream in(path_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    bool Has(const std::string& line) const {
        for (const std::string& l : Lines())
            if (l == line) return true;
        return false;
    }
    int Count(const std::string& line) const {
        int n = 0;
        for (const std::string& l : Lines()) n += l == line;
        return n;
    }

private:
    std::string dir_;
    std::string path_;
};

// Catches standard error, with verbose lines on and colour off, until Text()
// is first called or the object ends.
class Log_Stderr_Capture {
public:
    Log_Stderr_Capture() {
        Log_Verbose = true;
        Log_Colour = false;
        ::testing::internal::CaptureStderr();
    }
    ~Log_Stderr_Capture() { Text(); }
    Log_Stderr_Capture(const Log_Stderr_Capture&) = delete;
    Log_Stderr_Capture& operator=(const Log_Stderr_Capture&) = delete;

    std::string Text() {
        if (!done_) {
            text_ = ::testing::internal::GetCapturedStderr();
            done_ = true;
            Log_Verbose = false;
        }
        return text_;
    }

private:
    bool done_ = false;
    std::string text_;
};

}  // namespace kvx_test
