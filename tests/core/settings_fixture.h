#pragma once
// A home folder of the test's own for the settings files, log capture and
// small file helpers shared by the settings tests.

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <wx/app.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/init.h>

#include "core/log.h"

namespace kvx_test {

inline std::string Read_Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void Write_Bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline bool File_Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

inline unsigned Mode_Of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return 0xFFFF;
    return st.st_mode & 07777;
}

inline std::string Fixture(const std::string& name) {
    return Read_Bytes(std::string(KVX_TEST_SOURCE_DIR) + "/fixtures/settings/" + name);
}

inline int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Points HOME at a fresh temporary folder for the test's life, so that the
// settings folder is "<temp>/.Korvinex". Starts the toolkit's base once
// (the home folder is asked of it).
class Settings_Home_Test : public ::testing::Test {
protected:
    void SetUp() override {
        // A test program that runs the toolkit already has its base started.
        if (wxApp::GetInstance() == nullptr) {
            static wxInitializer toolkit;
            ASSERT_TRUE(toolkit.IsOk());
        }
        char tmpl[] = "/tmp/kvx_settings_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home_ = tmpl;
        const char* old = std::getenv("HOME");
        had_home_ = old != nullptr;
        if (had_home_) old_home_ = old;
        setenv("HOME", home_.c_str(), 1);
    }

    void TearDown() override {
        Stop_Log();
        if (had_home_)
            setenv("HOME", old_home_.c_str(), 1);
        else
            unsetenv("HOME");
        boost::system::error_code ec;
        boost::filesystem::remove_all(home_, ec);
        if (ec) ADD_FAILURE() << "cannot remove " << home_;
    }

    std::string Folder() const { return home_ + "/.Korvinex"; }
    std::string File(const std::string& name) const { return Folder() + "/" + name + ".conf"; }

    void Make_Folder() const { ASSERT_EQ(::mkdir(Folder().c_str(), 0700), 0); }

    // Log lines go to standard error, without colour, while captured.
    void Start_Log() {
        Log_Verbose = true;
        Log_Colour = false;
        ::testing::internal::CaptureStderr();
        capturing_ = true;
    }
    std::string Stop_Log() {
        if (!capturing_) return std::string();
        capturing_ = false;
        Log_Verbose = false;
        return ::testing::internal::GetCapturedStderr();
    }

    std::string home_;

private:
    std::string old_home_;
    bool had_home_ = false;
    bool capturing_ = false;
};

// Runs the call on a thread of its own and waits a few seconds for it. A
// call that is still blocked opening one of the FIFOs is then released (the
// FIFOs' other ends are opened and closed, which gives the reader an empty
// file), so that a failing test ends. True when the call finished in time.
template <class Call>
bool Finishes_Promptly(Call call, const std::vector<std::string>& fifos) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        call();
        done.set_value();
    });
    const bool in_time = finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        for (const std::string& fifo : fifos) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    }
    worker.join();
    return in_time;
}

constexpr const char* Key_Line =
    "[HELPER] Error processing a specific key in the configuration file, a default value will "
    "be used: ";

}  // namespace kvx_test
