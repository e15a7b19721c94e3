// What only the local computer as an INDI server host does: a detached
// program lives apart from this one. What every host does is in
// server_host_it_test.cpp.
#include "indi/ui/local_server_host.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

TEST(Local_Server_Host, ADetachedProgramIsNotAChildOfThisProgram) {
    kvx_test::Temp_Folder folder("kvx_host");
    const std::string sleeper = folder.File("kvx_detached_sleeper");
    ASSERT_EQ(symlink("/bin/sleep", sleeper.c_str()), 0);
    Local_Server_Host host;

    ASSERT_EQ(host.Start_Detached({sleeper, "30"}, {}), 0u);
    std::vector<Host_Process> found;
    for (int i = 0; i < 250 && found.empty(); ++i) {
        found = host.Find_Processes("kvx_detached_sleeper");
        if (found.empty()) std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].own);
    EXPECT_EQ(found[0].args, (std::vector<std::string>{sleeper, "30"}));
    // Not a child of this program: it lives on when the program ends.
    std::ifstream stat("/proc/" + std::to_string(found[0].pid) + "/stat");
    std::string pid, name, state;
    long parent = 0;
    stat >> pid >> name >> state >> parent;
    EXPECT_NE(parent, static_cast<long>(getpid()));
    kill(static_cast<pid_t>(found[0].pid), SIGKILL);
    EXPECT_EQ(host.Start_Detached({"kvx_no_such_program"}, {}), 127u);
}

}  // namespace
