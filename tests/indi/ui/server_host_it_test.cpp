// What the INDI configurator needs of a server host, asked of both: this
// computer, and a remote computer over SSH (the test's own sshd on loopback,
// so the "remote" files and processes are this machine's). Arguments reach
// the program unchanged, exit codes and output are the program's, waits are
// bounded, detached programs get their environment, processes are found by
// program and by plain text, the control FIFO is written only when it is
// ours and read, and files are copied without following a link.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "indi/ui/host_makers.h"
#include "support/process.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;

// A typed fixture: the suite runs once for each maker in Host_Makers. The base class depends on a
// template parameter, so test bodies must reach its members through this->.
template <class Maker>
class Server_Host_Contract : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here leaves host null, and gtest then skips the test body, so no test
        // has to check host itself.
        ASSERT_TRUE(maker.Start());
        host = maker.Make();
        ASSERT_FALSE(folder.Path().empty());
    }
    void TearDown() override {
        // Runs even when an ASSERT ended the body early, so a spawned process does not outlive its
        // test.
        for (pid_t pid : started) kill(pid, SIGKILL);
    }
    std::string File(const std::string& name) const { return folder.File(name); }
    // Waits (bounded) until the file holds something.
    std::string Wait_For_File(const std::string& path) {
        // At most 250 waits of 20 ms, about 5 seconds. On a timeout the empty text is returned and
        // the caller's comparison fails.
        for (int i = 0; i < 250 && Read_Text(path).empty(); ++i) std::this_thread::sleep_for(20ms);
        return Read_Text(path);
    }

    // Declared before host, so it is destroyed after it: members go in reverse order, and a host
    // never outlives the maker it came from.
    Maker maker;
    std::unique_ptr<Server_Host> host;
    Temp_Folder folder{"kvx_host"};
    std::vector<pid_t> started;
};

TYPED_TEST_SUITE(Server_Host_Contract, Host_Makers, Host_Maker_Names);

TYPED_TEST(Server_Host_Contract, ArgumentsReachTheProgramUnchanged) {
    const std::vector<std::string> words = {"a b",  "'quoted'", "it's", "\"double\"", "$(id)", "`id`", ";",
                                            "*",    "&&",       "|",    "\\",         "-n",    "",     "line\nbreak",
                                            "~",    "${HOME}",  "#"};
    // printf repeats its format for the remaining arguments, so each word comes out in brackets on
    // its own line. A lost empty word would show as a missing "[]", a split "a b" as two lines.
    std::vector<std::string> args = {"printf", "[%s]\\n"};
    args.insert(args.end(), words.begin(), words.end());
    std::string output;
    EXPECT_EQ(this->host->Run(args, output, false), 0u);
    std::string expected;
    for (const std::string& w : words) expected += "[" + w + "]\n";
    EXPECT_EQ(output, expected);
}

TYPED_TEST(Server_Host_Contract, TheExitCodeIsTheProgramsOrTheShellsWordForAFailedStart) {
    // The shell's convention: 127 for a program that is not found, 126 for one that is found but
    // cannot be executed (here a folder), and 128 plus the signal number for a killed one, so
    // signal 9 gives 137. The local host has to report the same numbers as the remote one.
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
        EXPECT_EQ(this->host->Run(c.first, output, false), c.second) << c.first[0];
    }
}

TYPED_TEST(Server_Host_Contract, StandardErrorIsJoinedOnlyWhenAsked) {
    // The two echoes run one after the other, so the joined text has a fixed order. With standard
    // error apart, "err" must not show up in the output at all.
    const std::vector<std::string> args = {"sh", "-c", "echo out; echo err >&2"};
    std::string apart, joined;
    this->host->Run(args, apart, false);
    this->host->Run(args, joined, true);
    EXPECT_EQ(apart, "out\n");
    EXPECT_EQ(joined, "out\nerr\n");
}

TYPED_TEST(Server_Host_Contract, AProgramThatDoesNotEndIsGivenUp) {
    // A second host from the same maker, with a limit of 300 ms against a sleep of 30 seconds. The
    // fixture's own host keeps its usual limit and is used below.
    const std::unique_ptr<Server_Host> impatient = this->maker.Make(300ms);
    std::string output;
    try {
        impatient->Run({"sleep", "30"}, output, false);
        FAIL() << "returned";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("in time"), std::string::npos) << e.what();
    }
    // The host still answers afterwards.
    output.clear();
    EXPECT_EQ(this->host->Run({"echo", "next"}, output, false), 0u);
    EXPECT_EQ(output, "next\n");
}

TYPED_TEST(Server_Host_Contract, OutputIsKeptUpToItsLimit) {
    std::string output;
    // The program writes 3000000 bytes but 1048576 (1 MiB) are kept. Exit code 0 shows that the
    // rest is still read and dropped: if reading stopped, head would block or die of a broken
    // pipe.
    EXPECT_EQ(this->host->Run({"head", "-c", "3000000", "/dev/zero"}, output, false), 0u);
    EXPECT_EQ(output.size(), size_t{1048576});
}

TYPED_TEST(Server_Host_Contract, ADetachedProgramGetsItsEnvironmentAndAMissingOneIs127) {
    const std::string seen = this->File("environment");
    // After sh -c the word behind the script becomes $0, so the file's path needs no quoting
    // inside the script. The values hold a blank, a quote and command substitutions, which must
    // arrive as plain text.
    EXPECT_EQ(this->host->Start_Detached({"sh", "-c", "printf %s \"$LD_LIBRARY_PATH|$KVX_ODD\" > \"$0\"", seen},
                                         {"LD_LIBRARY_PATH=/opt/my indi/lib64:/opt/indi/lib",
                                          "KVX_ODD=it's $(id) `id`"}),
              0u);
    // The program runs on its own, so its file may not exist yet when the start returns.
    EXPECT_EQ(this->Wait_For_File(seen), "/opt/my indi/lib64:/opt/indi/lib|it's $(id) `id`");
    EXPECT_EQ(this->host->Start_Detached({"/tmp/kvx/no/such/indiserver"}, {}), 127u);
}

TYPED_TEST(Server_Host_Contract, ProcessesAreFoundByProgramAndByPlainText) {
    // A command line of this test's own: tests run side by side.
    const std::string seconds = "987." + std::to_string(getpid());
    const pid_t sleeper = Spawn_Process({"sleep", seconds}, {}, "/dev/null");
    ASSERT_GT(sleeper, 0);
    // Noted before the next assertion can end the test, so that TearDown kills it.
    this->started.push_back(sleeper);
    std::vector<Host_Process> by_program;
    // Right after the spawn the child may not be running sleep yet, so the search is repeated for
    // up to 2 seconds.
    for (int i = 0; i < 100; ++i) {
        by_program = this->host->Find_Processes("sleep");
        if (std::any_of(by_program.begin(), by_program.end(), [&](const Host_Process& p) { return p.pid == sleeper; }))
            break;
        std::this_thread::sleep_for(20ms);
    }
    const auto mine = std::find_if(by_program.begin(), by_program.end(),
                                   [&](const Host_Process& p) { return p.pid == sleeper; });
    ASSERT_NE(mine, by_program.end());
    EXPECT_TRUE(mine->own);
    EXPECT_EQ(mine->args, (std::vector<std::string>{"sleep", seconds}));

    // Exactly one match also means that the search does not report itself, though the text may
    // stand in its own command line.
    const std::vector<Host_Process> by_text = this->host->Find_Processes_Containing(seconds);
    ASSERT_EQ(by_text.size(), 1u);
    EXPECT_EQ(by_text[0].pid, sleeper);
    // Plain text, not a pattern.
    std::string as_pattern = seconds;
    // Index 3 is the dot of "987.". As a wildcard, "987?4321" would match the sleeper; as plain
    // text it occurs nowhere.
    as_pattern[3] = '?';
    EXPECT_TRUE(this->host->Find_Processes_Containing(as_pattern).empty());
    as_pattern[3] = '.';
    // The same for a regular expression: "987[.]4321" would match the sleeper if it were read as a
    // pattern.
    EXPECT_TRUE(this->host->Find_Processes_Containing(as_pattern.substr(0, 3) + "[.]" + as_pattern.substr(4)).empty());
}

TYPED_TEST(Server_Host_Contract, AFifoIsWrittenOnlyWhenItIsOursAndSomeoneReadsIt) {
    const std::string fifo = this->File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    try {
        // Nobody has the FIFO open for reading, so an ordinary blocking open for writing would
        // hang here. The call has to throw instead.
        this->host->Write_Fifo(fifo, "start indi_simulator_ccd\n");
        ADD_FAILURE() << "written without a reader";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "No INDI server reads the control FIFO " + fifo);
    }

    // O_NONBLOCK lets the reading end open without a writer, so one thread can hold both ends.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const std::string line = "start /usr/bin/indi_simulator_ccd -n \"CCD 'A' $(id)\"\n";
    this->host->Write_Fifo(fifo, line);
    char buffer[256] = {};
    const ssize_t got = read(reader, buffer, sizeof buffer - 1);
    // read gives -1 or 0 when nothing arrived; both become an empty text, which fails the
    // comparison.
    EXPECT_EQ(std::string(buffer, got > 0 ? got : 0), line);

    const std::string plain = this->File("plain");
    std::ofstream(plain) << "";
    const std::string link = this->File("link");
    // The link leads to a FIFO that is ours and has a reader, so the link itself is the one reason
    // left to refuse it.
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    for (const std::string& path : {plain, link}) {
        try {
            this->host->Write_Fifo(path, "start x\n");
            ADD_FAILURE() << path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "The control FIFO " + path + " is not a FIFO of this user");
        }
    }
    EXPECT_EQ(Read_Text(plain), "");
    // Changing the owner takes root. The reader is still open, so a missing reader cannot be what
    // makes the call throw.
    if (geteuid() == 0) {  // a FIFO that another user made
        ASSERT_EQ(chown(fifo.c_str(), 65534, 65534), 0);
        EXPECT_THROW(this->host->Write_Fifo(fifo, "start x\n"), std::runtime_error);
    }
    close(reader);
}

TYPED_TEST(Server_Host_Contract, AFileIsCopiedPrivatelyAndNeverThroughALink) {
    const std::string source = this->File("drivers.xml");
    std::string content = "<driversList>";
    content += std::string(40000, 'x');  // more than one block
    content += "</driversList>\n";
    std::ofstream(source) << content;
    const std::string target = this->File("copy.xml");
    this->host->Copy_File(source, target);
    EXPECT_EQ(Read_Text(target), content);
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The source got its mode from the umask; the copy must be 0600 whatever that was.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Copied again, the old content goes.
    std::ofstream(source, std::ios::trunc) << "short";
    // The target now holds over 40000 bytes and the new content has 5, so without truncation the
    // old tail would remain.
    this->host->Copy_File(source, target);
    EXPECT_EQ(Read_Text(target), "short");

    const std::string victim = this->File("victim");
    std::ofstream(victim) << "keep";
    const std::string planted = this->File("planted.xml");
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    // Writing through the link would replace the victim's text, which is checked next.
    EXPECT_THROW(this->host->Copy_File(source, planted), std::runtime_error);
    EXPECT_EQ(Read_Text(victim), "keep");

    EXPECT_THROW(this->host->Copy_File(this->File("missing.xml"), this->File("never.xml")), std::runtime_error);
}

}  // namespace
}  // namespace kvx_test
