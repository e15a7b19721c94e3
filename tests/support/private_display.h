#pragma once
// An X server of the test program's own for the programs it starts. The
// tests share one display; a started program's windows (its splash screen,
// its main window at the centre of the screen) would otherwise lie over the
// windows of tests running beside it and take their pointer and keyboard.
// While the environment is up, DISPLAY names the private server, so both
// the started programs and the test's own xdotool calls use it; the
// toolkit stays on the display it started on.
//
// The session bus the started programs use is the test program's own
// (tests/support/session_bus.h), which outlives this server: nothing they or
// the test need ends with it. The server ends with the test program should
// that die first.

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>

// Xlib's connection, without its headers' short macros.
struct _XDisplay;

namespace kvx_test {

class Private_Display : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    // The test's one connection to the private server, kept open while the
    // environment is up (nullptr otherwise): a window of a started program
    // is closed through it without a new connection to wait for.
    static _XDisplay* Connection() { return connection_; }

private:
    pid_t pid_ = -1;
    bool had_display_ = false;
    std::string old_display_;
    static inline _XDisplay* connection_ = nullptr;
};

}  // namespace kvx_test
