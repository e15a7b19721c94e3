// The local computer as an INDI server host: programs run from an argument
// list and bounded in time, detached starts, the process list, and FIFO
// writes that never wait for a reader.
#include "indi/ui/local_server_host.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A private folder for the test's files, removed at the end.
class Folder {
public:
    Folder() {
        char pattern[] = "/tmp/kvx_host_XXXXXX";
        if (mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~Folder() {
        std::string output;
        Local_Server_Host().Run({"rm", "-rf", path_}, output, false);
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string Read_File(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Local_Server_Host, ArgumentsReachTheProgramUnchanged) {
    Local_Server_Host host;
    const std::vector<std::string> words = {"a b", "'quoted'", "\"double\"", "$(id)", "`id`", ";", "*", "&&"};
    std::vector<std::string> args = {"printf", "%s\\n"};
    args.insert(args.end(), words.begin(), words.end());
    std::string output;
    EXPECT_EQ(host.Run(args, output, false), 0u);
    std::string expected;
    for (const std::string& w : words) expected += w + "\n";
    EXPECT_EQ(output, expected);
}

TEST(Local_Server_Host, TheExitCodeIsTheProgramsOrTheShellsWordForAFailedStart) {
    Local_Server_Host host;
    const std::pair<std::vector<std::string>, unsigned> cases[] = {
        {{"sh", "-c", "exit 3"}, 3},
        {{"true"}, 0},
        {{"kvx_no_such_program"}, 127},
        {{"/tmp/kvx/no/such/indiserver"}, 127},
        {{"/tmp"}, 126},
        {{"sh", "-c", "kill -9 $$"}, 137},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(host.Run(c.first, output, false), c.second) << c.first[0];
    }
}

TEST(Local_Server_Host, StandardErrorIsJoinedOnlyWhenAsked) {
    Local_Server_Host host;
    const std::vector<std::string> args = {"sh", "-c", "echo out; echo err >&2"};
    std::string apart, joined;
    host.Run(args, apart, false);
    host.Run(args, joined, true);
    EXPECT_EQ(apart, "out\n");
    EXPECT_EQ(joined, "out\nerr\n");
}

TEST(Local_Server_Host, AProgramThatDoesNotEndIsStoppedAndReported) {
    Local_Server_Host host(200ms);
    std::string output;
    try {
        host.Run({"sleep", "30"}, output, false);
        FAIL() << "returned";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Command did not end in time: sleep");
    }
}

TEST(Local_Server_Host, OutputIsKeptUpToItsLimit) {
    Local_Server_Host host;
    std::string output;
    EXPECT_EQ(host.Run({"head", "-c", "3000000", "/dev/zero"}, output, false), 0u);
    EXPECT_EQ(output.size(), Local_Server_Host::Output_Limit);
}

TEST(Local_Server_Host, ADetachedProgramRunsApartWithItsEnvironment) {
    Folder folder;
    const std::string sleeper = folder.File("kvx_detached_sleeper");
    ASSERT_EQ(symlink("/bin/sleep", sleeper.c_str()), 0);
    const std::string seen = folder.File("environment");
    Local_Server_Host host;

    EXPECT_EQ(host.Start_Detached({"sh", "-c", "printf %s \"$LD_LIBRARY_PATH\" > '" + seen + "'"},
                                  {"LD_LIBRARY_PATH=/opt/indi/lib64:/opt/indi/lib"}),
              0u);
    EXPECT_TRUE([&] {
        for (int i = 0; i < 250 && Read_File(seen).empty(); ++i) std::this_thread::sleep_for(20ms);
        return Read_File(seen) == "/opt/indi/lib64:/opt/indi/lib";
    }()) << Read_File(seen);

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
    EXPECT_EQ(host.Start_Detached({folder.File("missing")}, {}), 127u);
}

TEST(Local_Server_Host, AFifoIsWrittenOnlyWhenItIsOursAndSomeoneReadsIt) {
    Folder folder;
    Local_Server_Host host;
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    try {
        host.Write_Fifo(fifo, "start indi_simulator_ccd\n");
        ADD_FAILURE() << "written without a reader";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "No INDI server reads the control FIFO " + fifo);
    }

    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    host.Write_Fifo(fifo, "start /usr/bin/indi_simulator_ccd -n \"CCD A\"\n");
    char buffer[256] = {};
    const ssize_t got = read(reader, buffer, sizeof buffer - 1);
    EXPECT_EQ(std::string(buffer, got > 0 ? got : 0), "start /usr/bin/indi_simulator_ccd -n \"CCD A\"\n");

    const std::string plain = folder.File("plain");
    std::ofstream(plain) << "";
    const std::string link = folder.File("link");
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    for (const std::string& path : {plain, link}) {
        try {
            host.Write_Fifo(path, "start x\n");
            ADD_FAILURE() << path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "The control FIFO " + path + " is not a FIFO of this user");
        }
    }
    EXPECT_EQ(Read_File(plain), "");
    if (geteuid() == 0) {  // a FIFO that another user made
        ASSERT_EQ(chown(fifo.c_str(), 65534, 65534), 0);
        EXPECT_THROW(host.Write_Fifo(fifo, "start x\n"), std::runtime_error);
    }
    close(reader);
}

}  // namespace
