#pragma once
// An X server of the test program's own for the programs it starts. The
// tests share one display; a started program's windows (its splash screen,
// its main window at the centre of the screen) would otherwise lie over the
// windows of tests running beside it and take their pointer and keyboard.
// While the environment is up, DISPLAY names the private server, so both
// the started programs and the test's own X11 and xdotool calls use it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kvx_test {

class Private_Display : public ::testing::Environment {
public:
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The server writes its display number to descriptor 3.
        posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"Xvfb",     "-displayfd", "3",           "-screen", "0",
                              "1920x1080x24", "-nolisten",  "tcp", "+extension", "GLX", nullptr};
        const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr,
                                           const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        ASSERT_EQ(spawned, 0) << "Xvfb could not be started";
        std::string number;
        char c = 0;
        while (::read(ends[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(ends[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb named no display";
        const char* old = std::getenv("DISPLAY");
        had_display_ = old != nullptr;
        if (had_display_) old_display_ = old;
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    void TearDown() override {
        if (had_display_)
            ::setenv("DISPLAY", old_display_.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
    bool had_display_ = false;
    std::string old_display_;
};

}  // namespace kvx_test
