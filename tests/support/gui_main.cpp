// Test main for tests that need the toolkit: starts the application object on
// the display given by DISPLAY (an Xvfb server during the test run), with a
// session bus and settings of the program's own, runs the tests on the UI
// thread, then shuts the toolkit down.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "support/gui_support.h"
#include "support/session_bus.h"

// Last: the X headers define short macros (None, Status) that other headers
// use as names.
#include <X11/Xlib.h>

// Leaks inside the toolkit and its system libraries are not ours; these
// apply however the test program is started (ctest, discovery, by hand).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgtk-3\nleak:libgdk-3\nleak:libglib-2.0\nleak:libgobject-2.0\n"
           "leak:libfontconfig\nleak:libpango\nleak:libcairo\nleak:libX11\nleak:libdbus\n"
           "leak:libatk\nleak:libEGL\nleak:libGLX\nleak:libGL\nleak:swrast\nleak:libgallium\n";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // Before the toolkit or any other thread starts: the bus is started by a
    // fork, and the environment is read by the libraries as they start. The
    // bus is stopped last, when the toolkit has shut down.
    kvx_test::Session_Bus bus;
    std::string error;
    if (!kvx_test::Own_Session(bus, error)) {
        fprintf(stderr, "The test program's session bus did not start: %s\n", error.c_str());
        return 1;
    }
    // As in the program: the preview and the histogram draw from threads of
    // their own on the toolkit's X connection, which Xlib must guard.
    XInitThreads();
    wxApp::SetInstance(new kvx_test::Test_App());
    int wx_argc = 1;
    char* wx_argv[] = {argv[0], nullptr};
    if (!wxEntryStart(wx_argc, wx_argv)) {
        fprintf(stderr, "The toolkit could not start (is DISPLAY set?)\n");
        return 1;
    }
    // Toolkit messages go to standard error: a log window would wait for a
    // click at exit and hang the test program.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxTheApp->CallOnInit();
    int rc;
    {
        kvx_test::Event_Loop_Scope loop;
        rc = RUN_ALL_TESTS();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    bus.Stop();
    return rc;
}
