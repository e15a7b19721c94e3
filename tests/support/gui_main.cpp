// Test main for tests that need the toolkit: starts the application object on
// the display given by DISPLAY (an Xvfb server during the test run), runs the
// tests on the UI thread, then shuts the toolkit down.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "support/gui_support.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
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
    return rc;
}
