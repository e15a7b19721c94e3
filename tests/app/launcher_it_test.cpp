// The staged program starts only through its launcher and shows its window.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <string>

#include "support/process.h"

namespace {

const std::string Stage = KVX_STAGE_DIR;

TEST(Launcher, DirectStartIsRefused) {
    const auto r = kvx_test::Run_Process({Stage + "/bin/korvinex-vuvadur"}, {"KVX_LAUNCHER"});
    EXPECT_FALSE(r.timed_out);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.output.find("launcher"), std::string::npos) << r.output;
}

TEST(Launcher, LauncherStartsTheProgramWhichShowsItsWindow) {
    char tmpl[] = "/tmp/kvx_launch_XXXXXX";
    const std::string home = mkdtemp(tmpl);
    const pid_t pid = kvx_test::Spawn_Process({Stage + "/bin/korvinex"}, {"HOME=" + home},
                                              home + "/out.txt");
    ASSERT_GT(pid, 0);
    // Poll for the window: the program may take a while to start under the sanitizers.
    kvx_test::Process_Result found;
    for (int attempt = 0; attempt < 300; ++attempt) {
        found = kvx_test::Run_Process(
            {"xdotool", "search", "--onlyvisible", "--name", "^Korvinex Vuvadur$"}, {}, 10000);
        if (found.exit_code == 0 && !found.output.empty()) break;
        usleep(100000);
    }
    EXPECT_EQ(found.exit_code, 0) << found.output;
    kill(pid, SIGTERM);
    kvx_test::Wait_Process(pid, 10000);
}

}  // namespace
